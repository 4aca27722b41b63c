/*
 * Implements the Variant value type: a tagged value holding an integer, float, Currency, Boolean,
 * date, text, error code or a multidimensional array, with conversions between kinds, comparison,
 * arithmetic and array access. Conversions run through the As... methods, which parse text with
 * the current format settings and then the invariant ones, and raise EVariantTypeCastError when a
 * value cannot be converted. compareScalars and arith first bring both operands to one kind (Empty
 * to the other's neutral value, text to the other's kind, Boolean to -1 or 0), then work in
 * integers, Currency or double. Copies of an array share their element storage, and mutableArray
 * copies it before a write, so writing through one copy leaves the others as they were.
 */
#include "rtl/Variant.h"

#include "rtl/MathUtils.h"

#include <cmath>
#include <limits>
#include <ostream>

// Gives this file's helpers the stored fields and array data of a Variant without conversion; the
// raw readers return whichever field is asked for, so callers check the kind first.
struct VariantAccess {
    static const Variant::ArrayData& array(const Variant& v) {
        // Every array reader in this file goes through here, so each one raises the same
        // EVariantError when given a scalar.
        if (!v.arr_) throw EVariantError("Значение Variant не является массивом");
        return *v.arr_;
    }
    // Through Variant::mutableArray, so storage shared with other copies is copied before the
    // caller writes.
    static Variant::ArrayData& mutableArray(Variant& v) { return v.mutableArray(); }
    static Variant makeArray(std::vector<TVarArrayBound> bounds, TVarType elementType);
    static long long rawInt(const Variant& v) { return v.i_; }
    static double rawDouble(const Variant& v) { return v.d_; }
    static float rawSingle(const Variant& v) { return v.f_; }
    static bool rawBool(const Variant& v) { return v.b_; }
    static const AnsiString& rawString(const Variant& v) { return v.s_; }
};

namespace {

using i128 = __int128;

// Kind groups used below: Date counts as a floating kind, and Currency is a number that is neither
// integral nor floating.
bool isIntegral(TVarType t) { return t == varSmallint || t == varInteger || t == varInt64; }
bool isFloatKind(TVarType t) { return t == varSingle || t == varDouble || t == varDate; }
bool isStr(TVarType t) { return t == varString || t == varOleStr; }
bool isNumber(TVarType t) { return isIntegral(t) || isFloatKind(t) || t == varCurrency; }

// [[noreturn]] lets the As... switches end a case with this call and no return or break after it.
[[noreturn]] void castError(const Variant& v, TVarType to) {
    throw EVariantTypeCastError("Значение типа " + VarTypeAsText(v.Type()) + " нельзя преобразовать в тип " +
                                VarTypeAsText(to));
}
[[noreturn]] void invalidOp() { throw EVariantError("Недопустимая операция над значением Variant"); }
[[noreturn]] void overflow() { throw EVariantError("Арифметическое переполнение"); }

// Trims the text, rejects an empty one, then tries the current format settings before the
// invariant ones, so "1.5" parses even where the decimal separator is a comma.
bool textToDouble(const AnsiString& s, double& out) {
    AnsiString t = Trim(s);
    if (t.IsEmpty()) return false;
    if (TryStrToFloat(t, out, FormatSettings())) return true;
    return TryStrToFloat(t, out, TFormatSettings::Invariant());
}

// Integer syntax first; otherwise a finite float inside the Int64 range is rounded, so "3.7" gives
// 4 and "1e19" fails.
bool textToInt64(const AnsiString& s, long long& out) {
    AnsiString t = Trim(s);
    if (TryStrToInt64(t, out)) return true;
    double d;
    // The upper limit is 2^63, which long long cannot hold, so it is excluded; -2^63 itself fits
    // and is kept.
    if (!textToDouble(t, d) || !std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18)
        return false;
    out = Round(d);
    return true;
}

// True and False are accepted in any case and any parsable number is accepted as nonzero-is-true:
// " 0.0 " gives false, "abc" fails.
bool textToBool(const AnsiString& s, bool& out) {
    AnsiString t = Trim(s);
    if (SameText(t, "True")) {
        out = true;
        return true;
    }
    if (SameText(t, "False")) {
        out = false;
        return true;
    }
    double d;
    if (textToDouble(t, d)) {
        out = d != 0;
        return true;
    }
    return false;
}

// The locale's date format is tried first; only a text of at least ten characters with dashes at
// indexes 5 and 8 is also tried as SQL date text, and a zero result from that counts as failure.
bool textToDate(const AnsiString& s, TDateTime& out) {
    AnsiString t = Trim(s);
    if (TryStrToDateTime(t, out)) return true;
    if (t.Length() >= 10 && t[5] == '-' && t[8] == '-') {
        TDateTime d = SqlTextToDateTime(t);
        if (d != 0) {
            out = d;
            return true;
        }
    }
    return false;
}

// Three-way result -1, 0 or 1; when either value is NaN neither comparison holds and the result is
// 0.
int sign3(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
template <class T>
int sign3i(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The neutral value of a kind, used for Empty next to it.
Variant zeroOf(TVarType t) {
    // Text gives '', Boolean false, Date 0 and any other kind Integer 0, so Empty next to 5 acts
    // as 0 and next to 'x' as ''.
    if (isStr(t)) return Variant(AnsiString());
    if (t == varBoolean) return Variant(false);
    if (t == varDate) return Variant::FromDateTime(0);
    return Variant(0);
}

// Returns -1, 0 or 1 after bringing both values to a common kind step by step: Empty takes the
// other's neutral value, text is parsed into the other's kind and the comparison repeats, Boolean
// becomes -1 or 0, integers compare exactly, integers against Currency compare in Currency's
// scaled units, and the rest compare as doubles. Error values and arrays raise; the callers handle
// Null before calling.
int compareScalars(const Variant& a0, const Variant& b0) {
    TVarType ta = a0.Type(), tb = b0.Type();
    if (ta == varError || tb == varError || a0.IsArray() || b0.IsArray()) invalidOp();
    if (ta == varEmpty && tb == varEmpty) return 0;
    const Variant a = ta == varEmpty ? zeroOf(tb) : a0;
    const Variant b = tb == varEmpty ? zeroOf(ta) : b0;
    ta = a.Type();
    tb = b.Type();
    // Two texts compare with AnsiCompareStr, its result narrowed to -1, 0 or 1.
    if (isStr(ta) && isStr(tb)) {
        int c = AnsiCompareStr(VariantAccess::rawString(a), VariantAccess::rawString(b));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Only one side is text here: it is parsed into the other side's kind. For '10' against
    // Integer 9, TryStrToInt64 gives Int64 10 and the repeated call returns 1.
    if (isStr(ta) || isStr(tb)) {
        bool aIsText = isStr(ta);
        const Variant& text = aIsText ? a : b;
        const Variant& other = aIsText ? b : a;
        Variant conv;
        TVarType to = other.Type();
        if (to == varBoolean) {
            bool v;
            if (!textToBool(VariantAccess::rawString(text), v)) castError(text, varBoolean);
            conv = Variant(v);
        } else if (to == varDate) {
            TDateTime d;
            if (!textToDate(VariantAccess::rawString(text), d)) castError(text, varDate);
            conv = Variant::FromDateTime(d);
        } else if (isIntegral(to)) {
            long long i;
            double d;
            if (TryStrToInt64(Trim(VariantAccess::rawString(text)), i)) conv = Variant(i);
            else if (textToDouble(VariantAccess::rawString(text), d)) conv = Variant(d);
            else castError(text, varDouble);
        } else {
            double d;
            if (!textToDouble(VariantAccess::rawString(text), d)) castError(text, varDouble);
            conv = Variant(d);
        }
        // The operand order is kept so the sign stays right; conv is never text and neither is
        // other, so the repeated call does not parse again.
        return aIsText ? compareScalars(conv, other) : compareScalars(other, conv);
    }
    // Two Booleans compare as 1 and 0, so True is greater than False; against a number True counts
    // as -1, so True is less than 0.
    if (ta == varBoolean && tb == varBoolean) return sign3i<int>(VariantAccess::rawBool(a), VariantAccess::rawBool(b));
    if (ta == varBoolean) return compareScalars(Variant(VariantAccess::rawBool(a) ? -1 : 0), b);
    if (tb == varBoolean) return compareScalars(a, Variant(VariantAccess::rawBool(b) ? -1 : 0));
    if (isIntegral(ta) && isIntegral(tb)) return sign3i(VariantAccess::rawInt(a), VariantAccess::rawInt(b));
    // Integers are multiplied by Currency::Scale in 128 bits, so even the largest Int64 cannot
    // overflow before comparing with the Currency's raw scaled value.
    if ((ta == varCurrency || isIntegral(ta)) && (tb == varCurrency || isIntegral(tb))) {
        i128 x = ta == varCurrency ? i128(VariantAccess::rawInt(a)) : i128(VariantAccess::rawInt(a)) * Currency::Scale;
        i128 y = tb == varCurrency ? i128(VariantAccess::rawInt(b)) : i128(VariantAccess::rawInt(b)) * Currency::Scale;
        return sign3i(x, y);
    }
    // Every remaining pair, such as Integer against Double or Date against Currency, compares as
    // doubles.
    return sign3(a.AsDouble(), b.AsDouble());
}

// The kind that chooses the arithmetic path, with Boolean counted as Integer.
TVarType arithmeticKind(const Variant& v) {
    TVarType t = v.Type();
    if (t == varBoolean) return varInteger;
    return t;
}

// Picks the narrowest kind that holds the 128-bit result: Integer unless wide or outside int, then
// Int64, then Double. Integer 2147483647 + 1 gives Int64 2147483648.
Variant intResult(i128 r, bool wide) {
    if (!wide && r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max())
        return Variant(static_cast<int>(r));
    if (r >= std::numeric_limits<long long>::min() && r <= std::numeric_limits<long long>::max())
        return Variant(static_cast<long long>(r));
    return Variant(static_cast<double>(r));
}

// Computes +, - and *, with '/' as the default case. Null in either operand gives Null and two
// Empties give Empty; otherwise Empty counts as 0, texts are parsed, Booleans become -1 or 0, and
// the pair is computed exactly in integers, else in Currency, else in double.
Variant arith(const Variant& a0, const Variant& b0, char op) {
    if (a0.IsArray() || b0.IsArray() || a0.Type() == varError || b0.Type() == varError) invalidOp();
    if (a0.IsNull() || b0.IsNull()) return Variant::Null();
    if (a0.IsEmpty() && b0.IsEmpty()) return Variant();
    // Concatenates only when both sides are text or Empty: '1' + '2' gives '12', while '1' + 2
    // gives Double 3 because text next to a number is parsed.
    if (op == '+' && (isStr(a0.Type()) || a0.IsEmpty()) && (isStr(b0.Type()) || b0.IsEmpty()))
        return Variant(VarToStr(a0) + VarToStr(b0));
    Variant a = a0.IsEmpty() ? Variant(0) : a0;
    Variant b = b0.IsEmpty() ? Variant(0) : b0;
    // texts become numbers (dates next to a date)
    auto fromText = [](const Variant& text, const Variant& other) -> Variant {
        // Next to a Date a text is tried as a date first; otherwise it must parse as a double or a
        // cast error is raised.
        if (other.Type() == varDate) {
            TDateTime d;
            if (textToDate(VariantAccess::rawString(text), d)) return Variant::FromDateTime(d);
        }
        double d;
        if (!textToDouble(VariantAccess::rawString(text), d)) castError(text, varDouble);
        return Variant(d);
    };
    if (isStr(a.Type())) a = fromText(a, b);
    // b is parsed after a has been replaced, so when both are text b's target kind is already a's
    // parsed kind.
    if (isStr(b.Type())) b = fromText(b, a);
    if (a.Type() == varBoolean) a = Variant(VariantAccess::rawBool(a) ? -1 : 0);
    if (b.Type() == varBoolean) b = Variant(VariantAccess::rawBool(b) ? -1 : 0);
    TVarType ta = arithmeticKind(a), tb = arithmeticKind(b);
    // Division never takes the integer path, so Integer 7 / 2 gives Double 3.5.
    if (isIntegral(ta) && isIntegral(tb) && op != '/') {
        i128 x = VariantAccess::rawInt(a), y = VariantAccess::rawInt(b);
        i128 r = op == '+' ? x + y : op == '-' ? x - y : x * y;
        // An Int64 operand keeps the result Int64 even when it fits in int.
        return intResult(r, ta == varInt64 || tb == varInt64);
    }
    bool curA = ta == varCurrency || isIntegral(ta), curB = tb == varCurrency || isIntegral(tb);
    // Currency with an integer or another Currency computes in Currency, turning its EOverflow
    // into EVariantError; Currency with Single, Double or Date falls through to doubles.
    if (curA && curB && (ta == varCurrency || tb == varCurrency)) {
        Currency x = a.AsCurrency(), y = b.AsCurrency();
        try {
            switch (op) {
            case '+': return Variant(x + y);
            case '-': return Variant(x - y);
            case '*': return Variant(x * y);
            default: return Variant(x / y);
            }
        } catch (const EOverflow&) {
            overflow();
        }
    }
    double x = a.AsDouble(), y = b.AsDouble();
    double r = 0;
    switch (op) {
    case '+': r = x + y; break;
    case '-': r = x - y; break;
    case '*': r = x * y; break;
    default:
        // The double path raises EZeroDivide on a zero divisor instead of producing an infinity.
        if (y == 0) throw EZeroDivide("Деление на ноль");
        r = x / y;
    }
    // A Date plus or minus a non-date number stays a Date; Date minus Date, and every product or
    // quotient, gives a plain Double.
    if ((op == '+' || op == '-') && ((ta == varDate) != (tb == varDate))) return Variant::FromDateTime(r);
    return Variant(r);
}

// Turns Currency's EOverflow into the EVariantError this file raises for overflow.
Currency intToCurrency(long long v) {
    try {
        return Currency(v);
    } catch (const EOverflow&) {
        overflow();
    }
}

// Same overflow translation for negation.
Currency negateCurrency(Currency c) {
    try {
        return -c;
    } catch (const EOverflow&) {
        overflow();
    }
}

// Product of the dimensions' counts: 1 for no dimensions and 0 when any dimension is empty.
std::size_t elementCount(const std::vector<TVarArrayBound>& bounds) {
    std::size_t n = 1;
    for (const auto& b : bounds) n *= static_cast<std::size_t>(b.ElementCount);
    return n;
}

// Row-major offset with the last index varying fastest; a wrong number of indices or any index
// outside its bounds raises. For bounds [1..2][0..2] and indices (2, 1): off = 1, then 1 * 3 + 1 =
// 4.
std::size_t offsetOf(const Variant::ArrayData& a, const int* idx, std::size_t n) {
    if (n != a.bounds.size()) throw EVariantError("Индекс массива Variant вне его границ");
    std::size_t off = 0;
    for (std::size_t d = 0; d < n; ++d) {
        const auto& b = a.bounds[d];
        // The subtraction is done in long long so an index far below a negative low bound cannot
        // overflow int.
        long long k = static_cast<long long>(idx[d]) - b.LowBound;
        if (k < 0 || k >= b.ElementCount) throw EVariantError("Индекс массива Variant вне его границ");
        off = off * static_cast<std::size_t>(b.ElementCount) + static_cast<std::size_t>(k);
    }
    return off;
}

}  // namespace

// Builds an array of the given bounds and fills each element with the element kind's zero: Empty
// for Variant elements, '' for texts, otherwise 0 converted to the kind.
Variant VariantAccess::makeArray(std::vector<TVarArrayBound> bounds, TVarType elementType) {
    Variant v;
    // The kind carries the varArray flag next to the element kind, which is why scalar switches
    // send arrays to their default case.
    v.type_ = static_cast<TVarType>(varArray | elementType);
    v.arr_ = std::make_shared<Variant::ArrayData>();
    v.arr_->elementType = elementType;
    v.arr_->bounds = std::move(bounds);
    Variant init = elementType == varVariant ? Variant() : VarAsType(Variant(0), elementType);
    // Converting 0 to a text kind would give '0', so text elements start empty.
    if (isStr(elementType)) init = Variant(AnsiString());
    v.arr_->items.assign(elementCount(v.arr_->bounds), init);
    return v;
}

// ---- construction ----------------------------------------------------------------------------
Variant::Variant(bool v) noexcept : type_(varBoolean), b_(v) {}
Variant::Variant(short v) noexcept : type_(varSmallint), i_(v) {}
Variant::Variant(int v) noexcept : type_(varInteger), i_(v) {}
// long is tagged Int64 whatever its width on the platform.
Variant::Variant(long v) noexcept : type_(varInt64), i_(v) {}
Variant::Variant(long long v) noexcept : type_(varInt64), i_(v) {}
Variant::Variant(float v) noexcept : type_(varSingle), f_(v) {}
Variant::Variant(double v) noexcept : type_(varDouble), d_(v) {}
// Currency is kept as its raw scaled integer in i_, which is why integer tests such as i_ != 0
// also work for it.
Variant::Variant(Currency v) noexcept : type_(varCurrency), i_(v.Raw()) {}
Variant::Variant(const char* s) : type_(varString), i_(0), s_(s) {}
Variant::Variant(const AnsiString& s) : type_(varString), i_(0), s_(s) {}
Variant::Variant(const std::string& s) : type_(varString), i_(0), s_(s) {}

Variant Variant::Null() {
    Variant v;
    v.type_ = varNull;
    return v;
}

// Constructed from dt, then retagged as Date; the date is read back from d_.
Variant Variant::FromDateTime(TDateTime dt) {
    Variant v(dt);
    v.type_ = varDate;
    return v;
}

// The code is stored in i_ as for an Integer and retagged Error; ErrorCode reads it back.
Variant Variant::FromError(int code) {
    Variant v(code);
    v.type_ = varError;
    return v;
}

// Copy-on-write: when another Variant shares the array data, this one gets its own copy first, so
// a following write does not reach the others.
Variant::ArrayData& Variant::mutableArray() {
    if (!arr_) throw EVariantError("Значение Variant не является массивом");
    if (arr_.use_count() > 1) arr_ = std::make_shared<ArrayData>(*arr_);
    return *arr_;
}

// ---- conversions -----------------------------------------------------------------------------
long long Variant::AsInt64() const {
    // Boolean True gives -1, Currency rounds through RoundToInt64, floats that are not finite or
    // lie outside Int64 raise a cast error, and text parses as in textToInt64; Null, Error and
    // arrays raise.
    switch (type_) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varInt64: return i_;
    case varBoolean: return b_ ? -1 : 0;
    case varCurrency: return Currency::FromRaw(i_).RoundToInt64();
    case varSingle:
    case varDouble:
    case varDate: {
        double d = type_ == varSingle ? static_cast<double>(f_) : d_;
        if (!std::isfinite(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) castError(*this, varInt64);
        return Round(d);
    }
    case varString:
    case varOleStr: {
        long long v;
        if (!textToInt64(s_, v)) castError(*this, varInt64);
        return v;
    }
    default: castError(*this, varInt64);
    }
}

// Converts through AsInt64 and raises the overflow EVariantError, not a cast error, when the value
// is outside int, as '3000000000' is.
int Variant::AsInteger() const {
    long long v = AsInt64();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) overflow();
    return static_cast<int>(v);
}

// The same conversions as AsInt64 without range checks or rounding; Boolean True is again -1.
double Variant::AsDouble() const {
    switch (type_) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varInt64: return static_cast<double>(i_);
    case varBoolean: return b_ ? -1 : 0;
    case varCurrency: return Currency::FromRaw(i_).ToDouble();
    case varSingle: return f_;
    case varDouble:
    case varDate: return d_;
    case varString:
    case varOleStr: {
        double d;
        if (!textToDouble(s_, d)) castError(*this, varDouble);
        return d;
    }
    default: castError(*this, varDouble);
    }
}

// Integer kinds convert exactly, texts parse under the current then the invariant settings, and
// Empty, Boolean and the floating kinds go through AsDouble, so True gives -1 and a double beyond
// Currency's range raises overflow.
Currency Variant::AsCurrency() const {
    switch (type_) {
    case varCurrency: return Currency::FromRaw(i_);
    case varSmallint:
    case varInteger:
    case varInt64: return intToCurrency(i_);
    case varString:
    case varOleStr: {
        Currency c;
        if (TryStrToCurr(Trim(s_), c) || TryStrToCurr(Trim(s_), c, TFormatSettings::Invariant())) return c;
        // castError does not return, so the text case never falls into the cases below.
        castError(*this, varCurrency);
    }
    case varEmpty:
    case varBoolean:
    case varSingle:
    case varDouble:
    case varDate: {
        Currency c;
        if (!TryFloatToCurr(AsDouble(), c)) overflow();
        return c;
    }
    default: castError(*this, varCurrency);
    }
}

// Texts parse as dates; Boolean, Null and Error raise; other scalars give their number as a date,
// so Empty gives 0 and Integer 1 gives date 1.
TDateTime Variant::AsDateTime() const {
    switch (type_) {
    case varString:
    case varOleStr: {
        TDateTime d;
        if (!textToDate(s_, d)) castError(*this, varDate);
        return d;
    }
    case varBoolean:
    case varNull:
    case varError: castError(*this, varDate);
    default:
        // Arrays reach the default case because their kind carries the array flag.
        if (IsArray()) castError(*this, varDate);
        return AsDouble();
    }
}

// Any nonzero number is true; Currency tests its raw scaled value, which is zero only when the
// amount is zero.
bool Variant::AsBoolean() const {
    switch (type_) {
    case varEmpty: return false;
    case varBoolean: return b_;
    case varSmallint:
    case varInteger:
    case varInt64:
    case varCurrency: return i_ != 0;
    case varSingle: return f_ != 0;
    case varDouble:
    case varDate: return d_ != 0;
    case varString:
    case varOleStr: {
        bool b;
        if (!textToBool(s_, b)) castError(*this, varBoolean);
        return b;
    }
    default: castError(*this, varBoolean);
    }
}

AnsiString Variant::AsString() const {
    switch (type_) {
    case varEmpty: return AnsiString();
    case varSmallint:
    case varInteger:
    case varInt64: return IntToStr(i_);
    // These are the words textToBool reads back, so a Boolean survives a round trip through text.
    case varBoolean: return b_ ? "True" : "False";
    case varCurrency: return CurrToStr(Currency::FromRaw(i_));
    // Single is formatted to 7 significant digits so a float such as 0.1f shows as 0.1 rather than
    // its longer double expansion.
    case varSingle: return FloatToStrF(f_, ffGeneral, 7, 0);
    case varDouble: return FloatToStr(d_);
    case varDate: return DateTimeToStr(d_);
    case varString:
    case varOleStr: return s_;
    default: castError(*this, varString);
    }
}

// Raises a cast error for any kind other than Error.
int Variant::ErrorCode() const {
    if (type_ != varError) castError(*this, varError);
    return static_cast<int>(i_);
}

// ---- arrays ----------------------------------------------------------------------------------
int Variant::DimCount() const noexcept { return IsArray() && arr_ ? static_cast<int>(arr_->bounds.size()) : 0; }

// Dimensions are numbered from 1; a scalar raises through VariantAccess::array.
int Variant::LowBound(int dim) const {
    const auto& a = VariantAccess::array(*this);
    if (dim < 1 || dim > static_cast<int>(a.bounds.size())) throw EVariantError("Нет такого измерения массива Variant");
    return a.bounds[dim - 1].LowBound;
}

// Low bound plus count minus one, so an empty dimension starting at 0 reports high bound -1.
int Variant::HighBound(int dim) const {
    const auto& a = VariantAccess::array(*this);
    if (dim < 1 || dim > static_cast<int>(a.bounds.size())) throw EVariantError("Нет такого измерения массива Variant");
    return a.bounds[dim - 1].LowBound + a.bounds[dim - 1].ElementCount - 1;
}

// Returns a copy of the element after offsetOf has checked the index.
Variant Variant::GetElement(int index) const {
    const auto& a = VariantAccess::array(*this);
    return a.items[offsetOf(a, &index, 1)];
}

Variant Variant::GetElement(std::initializer_list<int> indices) const {
    const auto& a = VariantAccess::array(*this);
    return a.items[offsetOf(a, indices.begin(), indices.size())];
}

void Variant::PutElement(int index, const Variant& value) { PutElement({index}, value); }

// The indices are checked on the shared data first, so a bad index raises before mutableArray
// makes a copy; unless elements are Variants the value is converted, so '5' put into an Integer
// array stores Integer 5.
void Variant::PutElement(std::initializer_list<int> indices, const Variant& value) {
    {
        const auto& ro = VariantAccess::array(*this);
        (void)offsetOf(ro, indices.begin(), indices.size());  // check before copying
    }
    auto& a = mutableArray();
    std::size_t off = offsetOf(a, indices.begin(), indices.size());
    a.items[off] = a.elementType == varVariant ? value : VarAsType(value, a.elementType);
}

// Changes only the last dimension's high bound. Within each slice of the other dimensions the
// first min(old, new) elements are kept and new slots get the element kind's zero. For
// [0..1][0..2] redimmed to 1: outer 2, keep 2, element (o, k) moves from o * 3 + k to o * 2 + k.
void Variant::Redim(int highBound) {
    auto& a = mutableArray();
    auto& last = a.bounds.back();
    int newCount = highBound - last.LowBound + 1;
    if (newCount < 0) throw EVariantError("Недопустимые границы массива Variant");
    std::size_t outer = 1;
    for (std::size_t d = 0; d + 1 < a.bounds.size(); ++d) outer *= static_cast<std::size_t>(a.bounds[d].ElementCount);
    Variant init = a.elementType == varVariant ? Variant() : zeroOf(a.elementType);
    // zeroOf gives Integer 0 for numeric kinds, so 0 is converted to the exact element kind, such
    // as Double or Currency.
    if (a.elementType != varVariant && !isStr(a.elementType)) init = VarAsType(Variant(0), a.elementType);
    std::vector<Variant> items(outer * static_cast<std::size_t>(newCount), init);
    std::size_t keep = static_cast<std::size_t>(std::min(newCount, last.ElementCount));
    for (std::size_t o = 0; o < outer; ++o)
        for (std::size_t k = 0; k < keep; ++k)
            items[o * newCount + k] = a.items[o * static_cast<std::size_t>(last.ElementCount) + k];
    last.ElementCount = newCount;
    a.items = std::move(items);
}

// ---- comparison and arithmetic -------------------------------------------------------------
bool operator==(const Variant& a, const Variant& b) {
    // Null equals only Null; any other pair goes to compareScalars, which raises for arrays,
    // errors and texts that do not parse.
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
    return compareScalars(a, b) == 0;
}

bool operator<(const Variant& a, const Variant& b) {
    // Null sorts before every non-Null value, and Null < Null is false.
    if (a.IsNull() || b.IsNull()) return a.IsNull() && !b.IsNull();
    return compareScalars(a, b) < 0;
}

Variant operator+(const Variant& a, const Variant& b) { return arith(a, b, '+'); }
Variant operator-(const Variant& a, const Variant& b) { return arith(a, b, '-'); }
Variant operator*(const Variant& a, const Variant& b) { return arith(a, b, '*'); }
Variant operator/(const Variant& a, const Variant& b) { return arith(a, b, '/'); }

// Null and Empty are returned unchanged. Integers are negated in 128 bits, so -(-2147483648)
// becomes Int64 and negating the smallest Int64 gives Double; Boolean True (-1) gives Integer 1,
// False gives 0; text is negated as a double.
Variant Variant::operator-() const {
    switch (type_) {
    case varNull:
    case varEmpty: return *this;
    case varSmallint:
    case varInteger: return intResult(-static_cast<i128>(i_), false);
    case varInt64: return intResult(-static_cast<i128>(i_), true);
    case varBoolean: return Variant(b_ ? 1 : 0);
    case varCurrency: return Variant(negateCurrency(Currency::FromRaw(i_)));
    case varSingle: return Variant(-f_);
    case varDouble: return Variant(-d_);
    case varDate: return Variant::FromDateTime(-d_);
    case varString:
    case varOleStr: return Variant(-AsDouble());
    default: invalidOp();
    }
}

// ---- free functions --------------------------------------------------------------------------
Variant Null() { return Variant::Null(); }
Variant Unassigned() { return Variant(); }

// Date is a number for isNumber but is excluded here; VarIsFloat below counts Currency but not
// Date.
bool VarIsNumeric(const Variant& v) { return isNumber(v.Type()) && v.Type() != varDate; }
bool VarIsOrdinal(const Variant& v) { return isIntegral(v.Type()) || v.Type() == varBoolean; }
bool VarIsFloat(const Variant& v) { return v.Type() == varSingle || v.Type() == varDouble || v.Type() == varCurrency; }
bool VarIsStr(const Variant& v) { return isStr(v.Type()); }
bool VarIsError(const Variant& v) { return v.Type() == varError; }
Variant VarAsError(int code) { return Variant::FromError(code); }

// An Empty target gives Empty, a Null source or target gives Null, the same kind is returned as
// is, and otherwise the target's As... method converts. Smallint's range is checked here, so 40000
// raises overflow.
Variant VarAsType(const Variant& v, TVarType type) {
    if (type == varEmpty) return Variant();
    if (v.IsNull() || type == varNull) return Variant::Null();
    if (v.Type() == type) return v;
    switch (type) {
    case varSmallint: {
        long long x = v.AsInt64();
        if (x < -32768 || x > 32767) overflow();
        return Variant(static_cast<short>(x));
    }
    case varInteger: return Variant(v.AsInteger());
    case varInt64: return Variant(v.AsInt64());
    case varSingle: return Variant(static_cast<float>(v.AsDouble()));
    case varDouble: return Variant(v.AsDouble());
    case varCurrency: return Variant(v.AsCurrency());
    case varDate: return Variant::FromDateTime(v.AsDateTime());
    case varBoolean: return Variant(v.AsBoolean());
    case varString:
    case varOleStr: return Variant(v.AsString());
    // The error code comes from AsInteger, so text such as '5' gives Error 5.
    case varError: return Variant::FromError(v.AsInteger());
    case varVariant: return v;
    default: castError(v, type);
    }
}

// Null gives ''; Empty also gives '' through AsString, while errors and arrays raise.
AnsiString VarToStr(const Variant& v) { return v.IsNull() ? AnsiString() : v.AsString(); }

// Both Null and Empty give def.
AnsiString VarToStrDef(const Variant& v, const AnsiString& def) {
    return v.IsNull() || v.IsEmpty() ? def : v.AsString();
}

TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }
Variant VarFromDateTime(TDateTime dt) { return Variant::FromDateTime(dt); }

// Names the kind under varTypeMask and prefixes "Array " when the array flag is set; castError
// builds its messages from these names.
AnsiString VarTypeAsText(TVarType t) {
    AnsiString base;
    switch (t & varTypeMask) {
    case varEmpty: base = "Empty"; break;
    case varNull: base = "Null"; break;
    case varSmallint: base = "Smallint"; break;
    case varInteger: base = "Integer"; break;
    case varSingle: base = "Single"; break;
    case varDouble: base = "Double"; break;
    case varCurrency: base = "Currency"; break;
    case varDate: base = "Date"; break;
    case varOleStr: base = "OleStr"; break;
    case varError: base = "Error"; break;
    case varBoolean: base = "Boolean"; break;
    case varVariant: base = "Variant"; break;
    case varInt64: base = "Int64"; break;
    case varString: base = "String"; break;
    default: base = "Unknown"; break;
    }
    return (t & varArray) ? "Array " + base : base;
}

Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType) {
    return VarArrayCreate(std::vector<int>(bounds), elementType);
}

// Bounds come as low/high pairs, one pair per dimension: {1, 3, 0, 1} gives a 3-by-2 array. A high
// bound one below the low gives an empty dimension; anything lower raises.
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType) {
    if (bounds.empty() || bounds.size() % 2 != 0) throw EVariantError("Недопустимые границы массива Variant");
    std::vector<TVarArrayBound> b;
    for (std::size_t k = 0; k < bounds.size(); k += 2) {
        int count = bounds[k + 1] - bounds[k] + 1;
        if (count < 0) throw EVariantError("Недопустимые границы массива Variant");
        b.push_back({bounds[k], count});
    }
    return VariantAccess::makeArray(std::move(b), elementType);
}

Variant VarArrayOf(std::initializer_list<Variant> values) { return VarArrayOf(std::vector<Variant>(values)); }

Variant VarArrayOf(const std::vector<Variant>& values) {
    // The bound is {low 0, count n}, so three values give indices 0..2; the Empty elements from
    // makeArray are then replaced by copies of values.
    Variant v = VariantAccess::makeArray({{0, static_cast<int>(values.size())}}, varVariant);
    VariantAccess::mutableArray(v).items = values;
    return v;
}

int VarArrayDimCount(const Variant& v) { return v.DimCount(); }
int VarArrayLowBound(const Variant& v, int dim) { return v.LowBound(dim); }
int VarArrayHighBound(const Variant& v, int dim) { return v.HighBound(dim); }
void VarArrayRedim(Variant& v, int highBound) { v.Redim(highBound); }

// Empty equals only Empty and Null only Null, and either is simply unequal to anything else with
// no order; arrays are equal only with identical bounds and pairwise equal elements; scalars are
// ordered through compareScalars.
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty() ? vrEqual : vrNotEqual;
    if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull() ? vrEqual : vrNotEqual;
    if (a.IsArray() || b.IsArray()) {
        if (!a.IsArray() || !b.IsArray()) return vrNotEqual;
        const auto& x = VariantAccess::array(a);
        const auto& y = VariantAccess::array(b);
        if (x.bounds.size() != y.bounds.size()) return vrNotEqual;
        for (std::size_t d = 0; d < x.bounds.size(); ++d)
            if (x.bounds[d].LowBound != y.bounds[d].LowBound || x.bounds[d].ElementCount != y.bounds[d].ElementCount)
                return vrNotEqual;
        for (std::size_t k = 0; k < x.items.size(); ++k)
            if (VarCompareValue(x.items[k], y.items[k]) != vrEqual) return vrNotEqual;
        return vrEqual;
    }
    int c = compareScalars(a, b);
    return c == 0 ? vrEqual : (c < 0 ? vrLessThan : vrGreaterThan);
}

// Any Exception raised by the comparison, such as unparsable text against a number, counts as not
// the same value.
bool VarSameValue(const Variant& a, const Variant& b) {
    try {
        return VarCompareValue(a, b) == vrEqual;
    } catch (const Exception&) {
        return false;
    }
}

// Arrays print their flat item list as [a, b, ...] without dimension structure, so a 2-by-2 array
// prints four items; nested arrays print recursively.
std::ostream& operator<<(std::ostream& os, const Variant& v) {
    if (v.IsNull()) return os << "Null";
    if (v.IsEmpty()) return os << "Unassigned";
    if (v.IsArray()) {
        os << "[";
        const auto& a = VariantAccess::array(v);
        for (std::size_t k = 0; k < a.items.size(); ++k) os << (k ? ", " : "") << a.items[k];
        return os << "]";
    }
    if (v.Type() == varError) return os << "Error(" << v.ErrorCode() << ")";
    return os << v.AsString().str();
}
