// Filter expressions of datasets, and the comparison helpers shared by filters, searches and
// sorting.
#include "data/DataInternal.h"

#include <cctype>
#include <memory>
#include <vector>

// ---- helpers ---------------------------------------------------------------------------------
namespace dbdetail {

// Replaces each "%s" in the pattern with the next argument, in order. A "%s" with no argument left
// is dropped whole, and surplus arguments are ignored. A '%' that is not followed by 's' is copied
// as it is. Example: Msg("%s at %s", {"x"}) gives "x at ".
AnsiString Msg(const char* pattern, std::initializer_list<AnsiString> args) {
    std::string out;
    auto it = args.begin();
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (it != args.end()) out += (it++)->str();
            ++p;
        } else {
            out += *p;
        }
    }
    return AnsiString(std::move(out));
}

// Reduces either comparison's result to -1, 0 or 1, so callers can test order and equality the
// same way for both the case-insensitive and the case-sensitive paths.
int CompareTexts(const AnsiString& a, const AnsiString& b, bool caseInsensitive) {
    int c = caseInsensitive ? AnsiCompareText(a, b) : AnsiCompareStr(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {

// UTF-8 text as code points (a stray byte counts as one character).
std::u32string codePoints(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte sets the length: below 0x80 it is 1, 110xxxxx gives 2, 1110xxxx gives 3
        // and 11110xxx gives 4. Any other lead byte counts as 1. The following bytes are taken as
        // they are, keeping their low six bits.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut short by the end of the string is read as one single-byte character.
        if (i + len > s.size()) len = 1;
        // The mask keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3 and 0x07 for
        // 4. Example: 0xC3 0xA9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        char32_t cp = len == 1 ? c : (c & (0x7F >> len));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace

// In the pattern, '_' matches any one code point and '%' matches any run, including an empty one.
// Case-insensitive mode upper-cases both strings before splitting them into code points. Because
// matching runs on code points, '_' consumes a multibyte character as one.
bool LikeMatch(const AnsiString& text, const AnsiString& pattern, bool caseInsensitive) {
    std::u32string t = codePoints(caseInsensitive ? AnsiUpperCase(text).str() : text.str());
    std::u32string p = codePoints(caseInsensitive ? AnsiUpperCase(pattern).str() : pattern.str());
    // Greedy matching with backtracking to the last '%'.
    std::size_t ti = 0, pi = 0, starP = std::u32string::npos, starT = 0;
    // After a mismatch past a '%', the match restarts right after that '%' and the '%' absorbs one
    // more text character. Example: with "%b" against "abcb", the '%' takes "a", then "abc", and
    // the final 'b' matches, so the result is true.
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == U'_' || p[pi] == t[ti])) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == U'%') {
            starP = pi++;
            starT = ti;
        } else if (starP != std::u32string::npos) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'%') ++pi;
    // Once the text is used up, only trailing '%' may remain in the pattern. So "ab%%" matches
    // "ab", but "abc" does not.
    return pi == p.size();
}

// A null field gives a null Variant, so every comparison, LIKE and IN that sees it takes its null
// path and returns false.
Variant FieldCompareValue(const TField* f) {
    if (f->IsNull()) return Variant::Null();
    return f->AsVariant();
}

// Groups types into families: text, numbers (including boolean), date/time and binary. Types in
// the same family are compatible. A type outside the four families matches only itself, through
// the equality check. Examples: ftInteger with ftFloat gives true, ftDate with ftString gives
// false, and ftMemo with ftBlob gives true.
bool FieldTypesCompatible(TFieldType fieldType, TFieldType columnType) {
    if (fieldType == columnType) return true;
    auto family = [](TFieldType t) {
        switch (t) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftMemo:
        case ftFmtMemo: return 1;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftFMTBcd:
        case ftBoolean: return 2;
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftTimeStamp: return 3;
        case ftBlob:
        case ftGraphic:
        case ftBytes:
        case ftVarBytes: return 4;
        default: return 0;
        }
    };
    int a = family(fieldType), b = family(columnType);
    if (a == 0 || b == 0) return false;
    if (a == b) return true;
    // A blob field may show a text column and a memo field a blob column.
    return (a == 1 && b == 4) || (a == 4 && b == 1);
}

}  // namespace dbdetail

// ---- the expression --------------------------------------------------------------------------
namespace {

// Word is a recognised keyword, stored upper-cased. Name is a field name, written bare or in
// brackets.
enum class Tok { End, LParen, RParen, Comma, Op, Name, String, Number, Word };

// pos is the zero-based offset of the token's first character. Error messages report it plus one.
struct Token {
    Tok kind = Tok::End;
    AnsiString text;  // operator, name, string value, number text, upper-cased word
    int pos = 0;
};

// Bytes from 0x80 upward count as name characters, so a UTF-8 field name can be written without
// brackets.
bool isNameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

}  // namespace

// The kind decides which members are used. And and Or use a and b, and Not uses only a. Compare
// uses op with both operands. Like uses both operands, while IsNull, In and FieldTruth use only
// the left one. In also reads list. negate inverts IsNull, Like and In. A field operand is read
// again on every evaluation, while a value operand is a constant.
struct TDataSet::FilterExpr::Node {
    enum Kind { And, Or, Not, Compare, IsNull, Like, In, FieldTruth } kind = And;
    std::unique_ptr<Node> a, b;
    AnsiString op;                 // Compare: = <> < > <= >=
    const TField* field = nullptr; // left operand when it is a field
    Variant value;                 // left operand when it is a value
    const TField* rfield = nullptr;
    Variant rvalue;
    std::vector<Variant> list;     // In
    bool negate = false;

    Node() = default;
    // Children are owned through unique_ptr, so nodes are moved and never copied.
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // A chain of ANDs or ORs (a list of values written out as "[F] = a OR [F] = b ...") is as deep
    // as it is long: it is taken apart in a loop, not one nested destructor per link.
    ~Node() {
        // Each popped child has its own children moved out first. When it is destroyed at the end
        // of the iteration, its destructor finds a and b empty and goes no deeper.
        std::vector<std::unique_ptr<Node>> pending;
        if (a) pending.push_back(std::move(a));
        if (b) pending.push_back(std::move(b));
        while (!pending.empty()) {
            std::unique_ptr<Node> n = std::move(pending.back());
            pending.pop_back();
            if (n->a) pending.push_back(std::move(n->a));
            if (n->b) pending.push_back(std::move(n->b));
        }
    }

    // These return the field's current value when a field is set, and the constant otherwise.
    Variant left() const { return field ? dbdetail::FieldCompareValue(field) : value; }
    Variant right() const { return rfield ? dbdetail::FieldCompareValue(rfield) : rvalue; }
    // Comparison is textual when either side is a field stored as bytes (string, memo or blob), or
    // when both sides are string constants.
    bool textual() const {
        return (field && field->SlotKind() == skBytes) || (rfield && rfield->SlotKind() == skBytes) ||
               (!field && VarIsStr(value) && !rfield && VarIsStr(rvalue));
    }

    bool eval(TFilterOptions opts) const {
        const bool ci = (opts & foCaseInsensitive) != 0;
        switch (kind) {
        case And:
        case Or: {
            // Two terms (the common filter) need no walk.
            if (a->kind != kind) return kind == And ? a->eval(opts) && b->eval(opts) : a->eval(opts) || b->eval(opts);
            // The parser builds a chain left-deep: its links are walked down in a loop, so a long
            // list of values does not run the thread out of stack. The order and the short cut
            // stay those of the nested evaluation.
            std::vector<const Node*> rights;
            // Example: "A OR B OR C" parses as Or(Or(A,B),C). The loop collects C and then B, and
            // stops at A. A is evaluated first, then B, then C.
            const Node* n = this;
            for (; n->kind == kind; n = n->a.get()) rights.push_back(n->b.get());
            bool result = n->eval(opts);
            // The walk goes on only while the result is still the non-deciding one, which is true
            // for AND and false for OR. This keeps the short cut of nested evaluation.
            for (auto it = rights.rbegin(); it != rights.rend() && result == (kind == And); ++it)
                result = (*it)->eval(opts);
            return result;
        }
        case Not: return !a->eval(opts);
        // A bare field such as "[Active]" is a truth test, and a null value counts as false.
        case FieldTruth: {
            Variant v = left();
            return !v.IsNull() && v.AsBoolean();
        }
        // With negate this becomes IS NOT NULL. Example: a null left side gives true, or false
        // when negated.
        case IsNull: return left().IsNull() != negate;
        // A null on either side gives false even for NOT LIKE, so NOT LIKE never selects null
        // rows. Both sides are compared as text.
        case Like: {
            Variant l = left(), r = right();
            if (l.IsNull() || r.IsNull()) return false;
            return dbdetail::LikeMatch(VarToStr(l), VarToStr(r), ci) != negate;
        }
        // A null left side gives false for both IN and NOT IN. Items are matched with "=" through
        // compare, so a string item ending in '*' matches as a prefix unless partial comparison is
        // switched off.
        case In: {
            Variant l = left();
            if (l.IsNull()) return false;
            bool found = false;
            for (const Variant& item : list) {
                if (compare(l, item, "=", ci, opts)) {
                    found = true;
                    break;
                }
            }
            return found != negate;
        }
        case Compare: return compare(left(), right(), op, ci, opts);
        }
        return false;
    }

    // A null on either side gives false for every operator, including "<>".
    bool compare(const Variant& l, const Variant& r, const AnsiString& o, bool ci, TFilterOptions opts) const {
        if (l.IsNull() || r.IsNull()) return false;
        int c;
        if (textual() || (VarIsStr(l) && VarIsStr(r))) {
            AnsiString x = VarToStr(l), y = VarToStr(r);
            // 'abc*' compares as a prefix unless partial comparison is switched off
            if ((o == "=" || o == "<>") && !(opts & foNoPartialCompare) && !rfield && y.Length() > 0 &&
                y[y.Length()] == '*') {
                // SubString is one-based. Example: x "abcdef" with y "abc*" gives prefix "abc" and
                // head "abc", so "=" is true. x "ab" is shorter than the prefix, so "=" is false.
                // The prefix rule applies only to a constant right side, and only for = and <>.
                AnsiString prefix = y.SubString(1, y.Length() - 1);
                AnsiString head = x.SubString(1, prefix.Length());
                bool eq = x.Length() >= prefix.Length() && dbdetail::CompareTexts(head, prefix, ci) == 0;
                return o == "=" ? eq : !eq;
            }
            c = dbdetail::CompareTexts(x, y, ci);
        } else {
            // Any relationship other than equal, less or greater maps to 2, for which only "<>"
            // holds.
            TVariantRelationship rel = VarCompareValue(l, r);
            c = rel == vrEqual ? 0 : rel == vrLessThan ? -1 : rel == vrGreaterThan ? 1 : 2;
            if (c == 2) return o == "<>";
        }
        if (o == "=") return c == 0;
        if (o == "<>") return c != 0;
        if (o == "<") return c < 0;
        if (o == ">") return c > 0;
        if (o == "<=") return c <= 0;
        // The tokenizer yields only six operators, so whatever is left here is ">=".
        return c >= 0;
    }
};

namespace {

// A recursive-descent parser. OR binds loosest, then AND, then NOT and parentheses, then single
// predicates. The current token is held in tok_, and next() moves on from pos_. Field names are
// resolved against the dataset while parsing. Every error leaves through fail or DatabaseError.
class Parser {
public:
    Parser(const AnsiString& text, const TDataSet* ds) : s_(text.str()), ds_(ds) {}

    // The first token is read here, and the whole text must be used up, so trailing input such as
    // a stray ')' is an error.
    std::unique_ptr<TDataSet::FilterExpr::Node> parse() {
        next();
        auto n = parseOr();
        if (tok_.kind != Tok::End) fail("неожиданное '" + tok_.text + "'");
        return n;
    }

private:
    using Node = TDataSet::FilterExpr::Node;

    // tok_.pos is zero-based, so adding one gives a one-based position in the message.
    [[noreturn]] void fail(const AnsiString& what) const {
        DatabaseError(dbdetail::Msg(DBText::FilterSyntax, {what + " в позиции " + IntToStr(tok_.pos + 1)}), ds_);
    }

    // listContext is set inside an IN list, where a comma separates items and can never be a
    // decimal comma. Every byte up to ' ' counts as blank. At the end of the text the token stays
    // End.
    void next(bool listContext = false) {
        std::size_t i = pos_;
        while (i < s_.size() && static_cast<unsigned char>(s_[i]) <= ' ') ++i;
        tok_ = Token();
        tok_.pos = static_cast<int>(i);
        if (i >= s_.size()) {
            pos_ = i;
            return;
        }
        char c = s_[i];
        auto isDigitAt = [&](std::size_t k) { return k < s_.size() && s_[k] >= '0' && s_[k] <= '9'; };
        if (c == '(' || c == ')' || c == ',') {
            tok_.kind = c == '(' ? Tok::LParen : c == ')' ? Tok::RParen : Tok::Comma;
            tok_.text = AnsiString(c);
            pos_ = i + 1;
            return;
        }
        // Only "<=", ">=", "==", "!=" and "<>" are read as two characters. "!=" becomes "<>" and
        // "==" becomes "=", so compare sees six spellings. A lone '!' is an error.
        if (c == '=' || c == '<' || c == '>' || c == '!') {
            std::string op(1, c);
            if (i + 1 < s_.size() && (s_[i + 1] == '=' || (c == '<' && s_[i + 1] == '>'))) op += s_[i + 1];
            pos_ = i + op.size();
            if (op == "!") fail("неожиданное '!'");
            if (op == "!=") op = "<>";
            if (op == "==") op = "=";
            tok_.kind = Tok::Op;
            tok_.text = op;
            return;
        }
        // A doubled quote inside a string stands for one quote, so 'it''s' reads as it's. A string
        // that is never closed fails.
        if (c == '\'') {
            std::string v;
            std::size_t k = i + 1;
            for (;;) {
                if (k >= s_.size()) fail("нет закрывающей кавычки");
                if (s_[k] == '\'') {
                    if (k + 1 < s_.size() && s_[k + 1] == '\'') {
                        v += '\'';
                        k += 2;
                        continue;
                    }
                    break;
                }
                v += s_[k++];
            }
            tok_.kind = Tok::String;
            tok_.text = v;
            pos_ = k + 1;
            return;
        }
        // Everything up to the first ']' is the name, spaces included. The name itself cannot
        // contain ']'.
        if (c == '[') {
            std::size_t k = s_.find(']', i + 1);
            if (k == std::string::npos) fail("нет ']'");
            tok_.kind = Tok::Name;
            tok_.text = s_.substr(i + 1, k - i - 1);
            pos_ = k + 1;
            return;
        }
        // A sign belongs to the number only when a digit follows it directly. "-5" is a number,
        // "+5" reads as "5", and "- 5" fails on the '-'.
        bool signedNumber = (c == '-' || c == '+') && isDigitAt(i + 1);
        if (isDigitAt(i) || signedNumber || (c == '.' && isDigitAt(i + 1))) {
            std::size_t k = i + (signedNumber ? 1 : 0);
            std::string num = signedNumber && c == '-' ? "-" : "";
            // '.' always acts as the point, and so does a locale separator other than a comma. A
            // comma counts only under a comma locale, outside an IN list and before a digit. The
            // point is always written as '.'. Under a comma locale, "1,5" reads as 1.5, but "IN
            // (1,5)" gives the two items 1 and 5.
            const char dec = FormatSettings().DecimalSeparator;
            bool seenPoint = false;
            while (k < s_.size()) {
                char d = s_[k];
                if (d >= '0' && d <= '9') {
                    num += d;
                } else if (!seenPoint && (d == '.' || (d == dec && d != ',') ||
                                          (d == ',' && dec == ',' && !listContext && isDigitAt(k + 1)))) {
                    num += '.';
                    seenPoint = true;
                } else if ((d == 'e' || d == 'E') && (isDigitAt(k + 1) ||
                                                      ((k + 2 < s_.size()) && (s_[k + 1] == '-' || s_[k + 1] == '+') &&
                                                       isDigitAt(k + 2)))) {
                    // An exponent is taken only when a digit, or a sign and then a digit, follows
                    // the 'e'. Both characters are copied and skipped, so "2e-5" stays whole.
                    num += 'e';
                    num += s_[k + 1];
                    k += 2;
                    continue;
                } else {
                    break;
                }
                ++k;
            }
            tok_.kind = Tok::Number;
            tok_.text = num;
            pos_ = k;
            return;
        }
        // Keywords are matched without regard to case and stored upper-cased. Any other word stays
        // a Name as it was typed. A field whose name is a keyword therefore has to be written in
        // brackets.
        if (isNameChar(static_cast<unsigned char>(c))) {
            std::size_t k = i;
            while (k < s_.size() && isNameChar(static_cast<unsigned char>(s_[k]))) ++k;
            AnsiString word = s_.substr(i, k - i);
            AnsiString up = UpperCase(word);
            static const char* const keywords[] = {"AND", "OR", "NOT", "LIKE", "IN", "IS", "NULL", "TRUE", "FALSE"};
            tok_.kind = Tok::Name;
            tok_.text = word;
            for (const char* kw : keywords)
                if (up == kw) {
                    tok_.kind = Tok::Word;
                    tok_.text = up;
                }
            pos_ = k;
            return;
        }
        // Any other character, such as '*' or '"' outside a string, is rejected here.
        fail(AnsiString("недопустимый знак '") + AnsiString(c) + "'");
    }

    bool isWord(const char* w) const { return tok_.kind == Tok::Word && tok_.text == w; }

    // Each OR operand is a whole AND term, so AND binds tighter. The loop builds a left-deep
    // chain, Or(Or(A,B),C), which is the shape that eval and ~Node walk in loops.
    std::unique_ptr<Node> parseOr() {
        auto n = parseAnd();
        while (isWord("OR")) {
            next();
            auto m = std::make_unique<Node>();
            m->kind = Node::Or;
            m->a = std::move(n);
            m->b = parseAnd();
            n = std::move(m);
        }
        return n;
    }

    std::unique_ptr<Node> parseAnd() {
        auto n = parseNot();
        while (isWord("AND")) {
            next();
            auto m = std::make_unique<Node>();
            m->kind = Node::And;
            m->a = std::move(n);
            m->b = parseNot();
            n = std::move(m);
        }
        return n;
    }

    // NOT calls itself, so "NOT NOT x" nests. It applies to one parenthesised group or predicate.
    // Parentheses start again at OR precedence.
    std::unique_ptr<Node> parseNot() {
        if (isWord("NOT")) {
            next();
            auto m = std::make_unique<Node>();
            m->kind = Node::Not;
            m->a = parseNot();
            return m;
        }
        if (tok_.kind == Tok::LParen) {
            next();
            auto n = parseOr();
            if (tok_.kind != Tok::RParen) fail("ожидается ')'");
            next();
            return n;
        }
        return parsePredicate();
    }

    // Reads an operand: a field or a value.
    void operand(const TField*& field, Variant& value) {
        // Both outputs are reset, so only one of them is meaningful. A Name that is not a field of
        // the dataset fails. Number text that converts to a 64-bit integer becomes an integer, and
        // other number text is parsed with invariant settings, matching the '.' the tokenizer
        // writes. Of the keywords, only NULL, TRUE and FALSE are values. This function does not
        // advance to the next token.
        field = nullptr;
        value = Variant();
        switch (tok_.kind) {
        case Tok::Name: {
            field = ds_->FindField(tok_.text);
            if (!field) DatabaseError(dbdetail::Msg(DBText::FieldNotFound, {tok_.text}), ds_);
            break;
        }
        case Tok::String: value = Variant(tok_.text); break;
        case Tok::Number: {
            long long i;
            if (TryStrToInt64(tok_.text, i)) value = Variant(i);
            else value = Variant(StrToFloat(tok_.text, TFormatSettings::Invariant()));
            break;
        }
        case Tok::Word:
            if (tok_.text == "NULL") value = Variant::Null();
            else if (tok_.text == "TRUE") value = Variant(true);
            else if (tok_.text == "FALSE") value = Variant(false);
            else fail("неожиданное " + tok_.text);
            break;
        default: fail(tok_.kind == Tok::End ? AnsiString("неожиданный конец") : "неожиданное '" + tok_.text + "'");
        }
    }

    // The left operand comes first. It is followed by IS [NOT] NULL, [NOT] LIKE, [NOT] IN (...), a
    // comparison operator, or nothing at all, which is allowed only after a field.
    std::unique_ptr<Node> parsePredicate() {
        auto n = std::make_unique<Node>();
        operand(n->field, n->value);
        next();
        bool negate = false;
        // NOT after an operand is allowed only before LIKE or IN. For IS NOT NULL, the NOT is read
        // separately below.
        if (isWord("NOT")) {
            negate = true;
            next();
            if (!isWord("LIKE") && !isWord("IN")) fail("после NOT ожидается LIKE или IN");
        }
        if (isWord("IS")) {
            next();
            if (isWord("NOT")) {
                n->negate = true;
                next();
            }
            if (!isWord("NULL")) fail("ожидается NULL");
            next();
            n->kind = Node::IsNull;
            return n;
        }
        if (isWord("LIKE")) {
            next();
            n->kind = Node::Like;
            n->negate = negate;
            // The LIKE pattern can be either a field or a constant.
            operand(n->rfield, n->rvalue);
            next();
            return n;
        }
        if (isWord("IN")) {
            next();
            if (tok_.kind != Tok::LParen) fail("ожидается '('");
            // Commas here are read in list context. Items must be constants, and an empty "()"
            // fails because ')' is not an operand.
            next(true);
            n->kind = Node::In;
            n->negate = negate;
            for (;;) {
                const TField* f;
                Variant v;
                operand(f, v);
                if (f) fail("в списке IN ожидается значение");
                n->list.push_back(v);
                next(true);
                if (tok_.kind == Tok::Comma) {
                    next(true);
                    continue;
                }
                if (tok_.kind != Tok::RParen) fail("ожидается ')'");
                next();
                break;
            }
            return n;
        }
        if (tok_.kind == Tok::Op) {
            n->kind = Node::Compare;
            n->op = tok_.text;
            next();
            operand(n->rfield, n->rvalue);
            next();
            // "= NULL" and "<> NULL" are rewritten as IS NULL and IS NOT NULL, since compare would
            // return false for them. Other operators used with NULL stay as comparisons, and those
            // are always false.
            bool nullRight = !n->rfield && n->rvalue.IsNull();
            if (nullRight && (n->op == "=" || n->op == "<>")) {
                n->kind = Node::IsNull;
                n->negate = n->op == "<>";
            }
            return n;
        }
        // A bare field, as in "[Active] AND [X] > 1", becomes a truth test. A bare constant fails.
        if (n->field) {
            n->kind = Node::FieldTruth;
            return n;
        }
        fail("ожидается сравнение");
    }

    // s_ holds the text, pos_ marks the next unread byte and tok_ is the current token. ds_ is
    // used to look up fields and is passed along with errors.
    std::string s_;
    std::size_t pos_ = 0;
    Token tok_;
    const TDataSet* ds_;
};

}  // namespace

// Defined after Node is complete, so destroying root can run Node's destructor.
TDataSet::FilterExpr::~FilterExpr() = default;

// A syntax error or an unknown field leaves through DatabaseError, so a caller only ever receives
// a fully parsed tree.
std::shared_ptr<TDataSet::FilterExpr> TDataSet::FilterExpr::Parse(const AnsiString& text, const TDataSet* ds) {
    auto e = std::make_shared<FilterExpr>();
    Parser p(text, ds);
    e->root = p.parse();
    return e;
}

// An expression with no root accepts every record.
bool TDataSet::FilterExpr::Evaluate(TFilterOptions options) const { return root ? root->eval(options) : true; }
