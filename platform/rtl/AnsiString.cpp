/*
 * Implements AnsiString with 1-based positions: indexing throws on out-of-range indexes, while
 * substring, delete and insert clamp or ignore bad arguments. Trimming drops bytes up to 0x20,
 * plain case mapping touches only ASCII letters, and the Ansi forms and number parsing go to
 * SysUtils. Formatting measures a printf result first, then writes it. The Windows-1251 part maps
 * bytes to code points arithmetically for 0xC0..0xFF and through a table for 0x80..0xBF. A strict
 * UTF-8 decoder is shared by the conversion to Windows-1251 and by validation.
 */
#include "rtl/AnsiString.h"

#include "rtl/SysUtils.h"

#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <vector>

// Integers are formatted by std::to_string; a double goes through FloatToStr.
AnsiString::AnsiString(int v) : s_(std::to_string(v)) {}
AnsiString::AnsiString(unsigned v) : s_(std::to_string(v)) {}
AnsiString::AnsiString(long v) : s_(std::to_string(v)) {}
AnsiString::AnsiString(unsigned long v) : s_(std::to_string(v)) {}
AnsiString::AnsiString(long long v) : s_(std::to_string(v)) {}
AnsiString::AnsiString(unsigned long long v) : s_(std::to_string(v)) {}
AnsiString::AnsiString(double v) : s_(FloatToStr(v).str()) {}

// Valid indexes run from 1 to Length(); an empty string accepts none. The error message carries
// the bad index.
char AnsiString::operator[](int i) const {
    if (i < 1 || i > Length()) throw ERangeError("Индекс строки вне диапазона (" + std::to_string(i) + ")");
    return s_[static_cast<std::size_t>(i - 1)];
}

char& AnsiString::operator[](int i) {
    if (i < 1 || i > Length()) throw ERangeError("Индекс строки вне диапазона (" + std::to_string(i) + ")");
    return s_[static_cast<std::size_t>(i - 1)];
}

// 1-based; 0 when the text is not found or sub is empty. For example, "abcabc".Pos("ca") is 3.
int AnsiString::Pos(const AnsiString& sub) const noexcept {
    if (sub.s_.empty()) return 0;
    auto p = s_.find(sub.s_);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// An index below 1 shortens the count by the part before the string: SubString(-1, 4) becomes
// index 1, count 2. A count running past the end stops at the end.
AnsiString AnsiString::SubString(int index, int count) const {
    if (index < 1) {
        count += index - 1;
        index = 1;
    }
    if (count <= 0 || index > Length()) return AnsiString();
    return AnsiString(s_.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}

// An out-of-range index or a count of zero or less changes nothing. A count past the end erases to
// the end.
AnsiString& AnsiString::Delete(int index, int count) {
    if (index < 1 || index > Length() || count <= 0) return *this;
    s_.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
    return *this;
}

// The index is clamped to 1..Length()+1, so a large index appends.
AnsiString& AnsiString::Insert(const AnsiString& s, int index) {
    if (index < 1) index = 1;
    if (index > Length() + 1) index = Length() + 1;
    s_.insert(static_cast<std::size_t>(index - 1), s.s_);
    return *this;
}

// Every byte up to 0x20 counts as blank, covering space and all control characters. Bytes of 0x80
// and above are always kept.
AnsiString AnsiString::Trim() const {
    std::size_t b = 0, e = s_.size();
    while (b < e && static_cast<unsigned char>(s_[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s_[e - 1]) <= 0x20) --e;
    return AnsiString(s_.substr(b, e - b));
}

AnsiString AnsiString::TrimLeft() const {
    std::size_t b = 0;
    while (b < s_.size() && static_cast<unsigned char>(s_[b]) <= 0x20) ++b;
    return AnsiString(s_.substr(b));
}

AnsiString AnsiString::TrimRight() const {
    std::size_t e = s_.size();
    while (e > 0 && static_cast<unsigned char>(s_[e - 1]) <= 0x20) --e;
    return AnsiString(s_.substr(0, e));
}

// Only ASCII letters change; AnsiUpperCase and AnsiLowerCase handle the rest.
AnsiString AnsiString::UpperCase() const {
    std::string r = s_;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return AnsiString(std::move(r));
}

AnsiString AnsiString::LowerCase() const {
    std::string r = s_;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return AnsiString(std::move(r));
}

AnsiString AnsiString::AnsiUpperCase() const { return ::AnsiUpperCase(*this); }
AnsiString AnsiString::AnsiLowerCase() const { return ::AnsiLowerCase(*this); }
int AnsiString::ToInt() const { return StrToInt(*this); }
int AnsiString::ToIntDef(int def) const { return StrToIntDef(*this, def); }
double AnsiString::ToDouble() const { return StrToFloat(*this); }

// False for an index outside 1..Length().
bool AnsiString::IsDelimiter(const AnsiString& delims, int index) const {
    if (index < 1 || index > Length()) return false;
    return delims.s_.find(s_[static_cast<std::size_t>(index - 1)]) != std::string::npos;
}

// 1-based position of the last byte found in delims, or 0 when there is none.
int AnsiString::LastDelimiter(const AnsiString& delims) const {
    auto p = s_.find_last_of(delims.s_);
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// The first vsnprintf consumes its list, so it measures on a copy. The second writes n characters
// plus the terminator, and the terminator is dropped. A length of zero or less, meaning empty
// output or a format error, gives an empty string.
static std::string vformat(const char* fmt, va_list ap) {
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap2);
    va_end(ap2);
    if (n <= 0) return std::string();
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

AnsiString AnsiString::FormatC(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string r = vformat(fmt, ap);
    va_end(ap);
    return AnsiString(std::move(r));
}

// Appends to this string and returns it for chaining.
AnsiString& AnsiString::cat_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    s_ += vformat(fmt, ap);
    va_end(ap);
    return *this;
}

std::ostream& operator<<(std::ostream& os, const AnsiString& s) { return os << s.str(); }

// ---- Windows-1251 ----------------------------------------------------------------------------

namespace {
// Unicode code points of bytes 0x80..0xBF in Windows-1251 (0 = undefined byte 0x98).
const char32_t kCp1251High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// 0xC0..0xFF map straight onto U+0410..U+044F: 0xC0 gives U+0410 and 0xFF gives U+044F. A zero
// entry in the table becomes U+FFFD.
char32_t cp1251ToCode(unsigned char b) {
    if (b < 0x80) return b;
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);
    char32_t c = kCp1251High[b - 0x80];
    return c ? c : 0xFFFD;
}

// The reverse mapping; -1 when no byte maps to c. Code point 0 is handled by the first branch, so
// the table's zero entry never matches.
int codeToCp1251(char32_t c) {
    if (c < 0x80) return static_cast<int>(c);
    if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(c - 0x0410 + 0xC0);
    for (int i = 0; i < 64; ++i)
        if (kCp1251High[i] == c) return 0x80 + i;
    return -1;
}

// Decodes one UTF-8 sequence at s[i]; returns the length consumed, 0 when malformed.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& out) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    char32_t c;
    // The lead byte fixes the length: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4. A lone
    // continuation byte or a byte from 0xF8 up is rejected.
    if (b < 0x80) { out = b; return 1; }
    if ((b & 0xE0) == 0xC0) { n = 2; c = b & 0x1F; }
    else if ((b & 0xF0) == 0xE0) { n = 3; c = b & 0x0F; }
    else if ((b & 0xF8) == 0xF0) { n = 4; c = b & 0x07; }
    else return 0;
    // A sequence cut off at the end of the text is malformed.
    if (i + n > s.size()) return 0;
    // Each continuation byte adds 6 bits. For the bytes D0 96, c starts at 0x10, and (0x10 << 6) |
    // 0x16 gives U+0416, which codeToCp1251 turns into 0xC6.
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char t = static_cast<unsigned char>(s[i + k]);
        if ((t & 0xC0) != 0x80) return 0;
        c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms, surrogates and out-of-range values are malformed.
    if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800) || (n == 4 && c < 0x10000) || c > 0x10FFFF ||
        (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    out = c;
    return n;
}
}  // namespace

// ASCII bytes are copied as they are. A character with no Windows-1251 byte is replaced by
// missing(c) when given, and by '?' otherwise.
std::string Utf8ToCp1251(std::string_view utf8, std::string (*missing)(char32_t)) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        char32_t c;
        std::size_t n = decodeUtf8(utf8, i, c);
        if (n == 0) {  // a stray byte: keep it, it may already be Windows-1251
            out += utf8[i];
            ++i;
            continue;
        }
        if (const int b = codeToCp1251(c); b >= 0) out += static_cast<char>(b);
        else if (missing) out += missing(c);
        else out += '?';
        i += n;
    }
    return out;
}

// Every byte decodes to a code point. The 2x reserve is only an estimate, and three-byte
// characters can grow the string past it.
std::string Cp1251ToUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (char ch : cp1251) AppendUtf8(out, cp1251ToCode(static_cast<unsigned char>(ch)));
    return out;
}

// Empty input is valid; a single malformed sequence anywhere makes the result false.
bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        char32_t c;
        std::size_t n = decodeUtf8(bytes, i, c);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// Encodes by range: U+0416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
