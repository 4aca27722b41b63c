/*
 * Splits an edit mask of the form pattern;save;blank and turns the pattern into one position per
 * character of the edit text, each either a literal or an input slot with a kind and a case rule.
 * split separates the pattern from its two option sections, and the constructor builds the
 * positions. Accept, EditChars, TextOf and FirstMissing all index those positions to check typed
 * characters, lay a value out for editing and read it back. Characters are taken as whole UTF-8
 * sequences, so a Cyrillic literal or letter fills a single position.
 */
#include "rtl/MaskUtils.h"

#include "rtl/SysUtils.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Reads the sequence length from the lead byte's high bits. 0xxxxxxx gives 1, 110xxxxx gives 2,
// 1110xxxx gives 3 and 11110xxx gives 4; for example 0xD0 >> 5 is 6, so 2. A continuation or
// invalid byte counts as 1, so callers always move forward.
std::size_t utf8SeqLength(unsigned char b) {
    return b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
}

// The pattern and its two option sections; ';' inside the pattern is escaped with '\'.
struct MaskParts {
    std::string pattern;
    bool save = true;
    char blank = '_';
};

// The escape is checked before ';', so "\;" stays in the pattern as a pair that the constructor
// turns into a literal ';'. An empty save section (";;") keeps the default. Example: "00-00;0;*"
// stops at index 5, reads '0' at 6 (save false), finds ';' at 7 and takes '*' as the blank.
MaskParts split(const std::string& m) {
    MaskParts p;
    std::size_t i = 0;
    for (; i < m.size(); ++i) {
        if (m[i] == '\\' && i + 1 < m.size()) {
            p.pattern += m[i];
            p.pattern += m[++i];
            continue;
        }
        if (m[i] == ';') break;
        p.pattern += m[i];
    }
    if (i < m.size()) {
        ++i;
        if (i < m.size() && m[i] != ';') p.save = m[i] != '0';
        std::size_t semi = m.find(';', i);
        if (semi != std::string::npos && semi + 1 < m.size()) p.blank = m[semi + 1];
    }
    return p;
}

bool isDigit(const std::string& ch) { return ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9'; }

// A letter is a character with an upper and a lower case (Latin, Cyrillic, ...).
bool isLetter(const std::string& ch) {
    // A single byte counts as a letter only when it is an ASCII letter. A multibyte character
    // counts when its upper and lower case differ, which refuses digits and symbols outside ASCII.
    if (ch.size() == 1) {
        char c = ch[0];
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    AnsiString s(ch);
    return AnsiUpperCase(s) != AnsiLowerCase(s);
}

}  // namespace

// A sequence cut short by the end of the string is taken byte by byte, so the pieces always join
// back into s.
std::vector<std::string> Utf8Chars(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = utf8SeqLength(static_cast<unsigned char>(s[i]));
        if (i + len > s.size()) len = 1;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

bool MaskGetMaskSave(const AnsiString& editMask) { return split(editMask.str()).save; }
char MaskGetMaskBlank(const AnsiString& editMask) { return split(editMask.str()).blank; }

TEditMaskPattern::TEditMaskPattern(const AnsiString& editMask) {
    MaskParts m = split(editMask.str());
    save_ = m.save;
    blank_ = m.blank;
    const TFormatSettings& fs = FormatSettings();
    // The case rule applies to every input position that follows, until the next '>', '<' or "<>".
    Case letterCase = Case::AsTyped;
    auto literal = [&](std::string text) {
        Position p;
        p.literal = true;
        p.text = std::move(text);
        positions_.push_back(std::move(p));
    };
    const std::string& pat = m.pattern;
    for (std::size_t i = 0; i < pat.size(); ++i) {
        char c = pat[i];
        switch (c) {
        case '\\':
            // The next whole character becomes a literal, and a lone trailing '\' is dropped.
            if (i + 1 < pat.size()) {
                std::size_t len = utf8SeqLength(static_cast<unsigned char>(pat[i + 1]));
                literal(pat.substr(i + 1, len));
                i += len;
            }
            break;
        case '>': letterCase = Case::Upper; break;
        case '<':
            if (i + 1 < pat.size() && pat[i + 1] == '>') {
                letterCase = Case::AsTyped;
                ++i;
            } else {
                letterCase = Case::Lower;
            }
            break;
        case '!': break;
        // The separators are copied from FormatSettings now, so a later change of settings leaves
        // a built pattern as it is.
        case ':': literal(std::string(1, fs.TimeSeparator)); break;
        case '/': literal(std::string(1, fs.DateSeparator)); break;
        case '_': literal(" "); break;
        case 'L':
        case 'l':
        case 'A':
        case 'a':
        case 'C':
        case 'c':
        case '0':
        case '9':
        case '#': {
            Position p;
            p.kind = c;
            p.letterCase = letterCase;
            positions_.push_back(p);
            break;
        }
        // Any other character, a multibyte one taken whole, is a literal; the loop's own ++i makes
        // up the last of len.
        default: {
            std::size_t len = utf8SeqLength(static_cast<unsigned char>(c));
            literal(pat.substr(i, len));
            i += len - 1;
        }
        }
    }
}

bool TEditMaskPattern::IsLiteral(int pos) const {
    return pos >= 0 && pos < Count() && positions_[static_cast<std::size_t>(pos)].literal;
}

const std::string& TEditMaskPattern::Literal(int pos) const { return positions_.at(static_cast<std::size_t>(pos)).text; }

// Upper-case kinds and '0' must be filled, while 'l', 'a', 'c', '9' and '#' may stay blank.
bool TEditMaskPattern::IsRequired(int pos) const {
    if (pos < 0 || pos >= Count()) return false;
    const Position& p = positions_[static_cast<std::size_t>(pos)];
    return !p.literal && (p.kind == 'L' || p.kind == 'A' || p.kind == 'C' || p.kind == '0');
}

// Returns the character as this position takes it, with case applied, or empty when it is refused.
// 'C'/'c' take anything whose first byte is not a control code. For example, "a" at an 'L'
// position after '>' gives "A".
std::string TEditMaskPattern::Accept(int pos, const std::string& ch) const {
    if (pos < 0 || pos >= Count() || ch.empty()) return {};
    const Position& p = positions_[static_cast<std::size_t>(pos)];
    if (p.literal) return {};
    bool ok = false;
    switch (p.kind) {
    case 'L':
    case 'l': ok = isLetter(ch); break;
    case 'A':
    case 'a': ok = isLetter(ch) || isDigit(ch); break;
    case 'C':
    case 'c': ok = static_cast<unsigned char>(ch[0]) >= 32; break;
    case '0':
    case '9': ok = isDigit(ch); break;
    case '#': ok = isDigit(ch) || ch == "+" || ch == "-"; break;
    default: break;
    }
    if (!ok) return {};
    if (p.letterCase == Case::Upper) return AnsiUpperCase(AnsiString(ch)).str();
    if (p.letterCase == Case::Lower) return AnsiLowerCase(AnsiString(ch)).str();
    return ch;
}

// Returns Count() when no input position remains at or after pos; PriorInput returns -1 when none
// lies before it.
int TEditMaskPattern::NextInput(int pos) const {
    if (pos < 0) pos = 0;
    while (pos < Count() && positions_[static_cast<std::size_t>(pos)].literal) ++pos;
    return pos;
}

int TEditMaskPattern::PriorInput(int pos) const {
    for (int i = std::min(pos, Count()) - 1; i >= 0; --i)
        if (!positions_[static_cast<std::size_t>(i)].literal) return i;
    return -1;
}

// Walks the positions and the value together. With save, a value character equal to a literal is
// consumed by that literal; without save, the value holds input characters only. A blank, a space
// or a refused character still uses up its value character and shows as blank. Example:
// "00-00;1;_" with "12-3" gives 1,2,-,3,_.
std::vector<std::string> TEditMaskPattern::EditChars(const AnsiString& value) const {
    std::vector<std::string> text = Utf8Chars(value.str());
    std::vector<std::string> out;
    out.reserve(positions_.size());
    std::size_t vi = 0;
    for (int i = 0; i < Count(); ++i) {
        const Position& p = positions_[static_cast<std::size_t>(i)];
        if (p.literal) {
            out.push_back(p.text);
            if (save_ && vi < text.size() && text[vi] == p.text) ++vi;
            continue;
        }
        std::string ch;
        if (vi < text.size()) {
            const std::string& v = text[vi++];
            if (v != std::string(1, blank_) && v != " ") ch = Accept(i, v);
        }
        out.push_back(ch.empty() ? std::string(1, blank_) : ch);
    }
    return out;
}

// Gives a blank back as a space and keeps literals only with save, so the example above gives
// "12-3 ". It stops at the shorter of the pattern and editChars.
AnsiString TEditMaskPattern::TextOf(const std::vector<std::string>& editChars) const {
    std::string out;
    for (int i = 0; i < Count() && i < static_cast<int>(editChars.size()); ++i) {
        const Position& p = positions_[static_cast<std::size_t>(i)];
        if (p.literal) {
            if (save_) out += p.text;
            continue;
        }
        const std::string& ch = editChars[static_cast<std::size_t>(i)];
        out += ch == std::string(1, blank_) ? std::string(" ") : ch;
    }
    return AnsiString(out);
}

// A required position past the end of editChars, or holding a blank or a space, counts as missing.
int TEditMaskPattern::FirstMissing(const std::vector<std::string>& editChars) const {
    for (int i = 0; i < Count(); ++i) {
        if (!IsRequired(i)) continue;
        if (i >= static_cast<int>(editChars.size())) return i;
        const std::string& ch = editChars[static_cast<std::size_t>(i)];
        if (ch == std::string(1, blank_) || ch == " ") return i;
    }
    return -1;
}

// Literals always appear here, whatever save says. Example: "00-00;0;_" with "1234" gives "12-34".
AnsiString FormatMaskText(const AnsiString& editMask, const AnsiString& value) {
    TEditMaskPattern m(editMask);
    if (m.Empty()) return value;
    std::string out;
    for (const std::string& ch : m.EditChars(value)) out += ch;
    return AnsiString(out);
}
