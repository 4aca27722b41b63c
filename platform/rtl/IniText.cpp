#include "rtl/IniText.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Marker = "%~";

// What the reader trims from either end of a value, besides the control characters.
bool isBlank(unsigned char b) { return b <= 0x20; }
bool isControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

// The length of the well-formed UTF-8 sequence at s[i] (as IsValidUtf8 judges it: a file it rejects
// is read as Windows-1251 whole), 0 when the byte there starts none.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (b < 0x80) n = 1;
    else if ((b & 0xE0) == 0xC0) n = 2;
    else if ((b & 0xF0) == 0xE0) n = 3;
    else if ((b & 0xF8) == 0xF0) n = 4;
    if (n == 0 || i + n > s.size() || !IsValidUtf8(s.substr(i, n))) return 0;
    return n;
}

bool quotedPair(std::string_view s) {
    return s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front();
}

// The reason a text read plain would not come back as it is; null when it would.
const char* plainFault(std::string_view s) {
    for (unsigned char b : s)
        if (isControl(b)) return "содержит перевод строки или другой управляющий знак";
    if (!IsValidUtf8(s)) return "содержит байты не в кодировке UTF-8";
    if (!s.empty() && (isBlank(static_cast<unsigned char>(s.front())) || isBlank(static_cast<unsigned char>(s.back()))))
        return "начинается или кончается пробелом";
    if (quotedPair(s)) return "начинается и кончается кавычкой";
    return nullptr;
}

bool plainValue(std::string_view s) { return !plainFault(s) && s.substr(0, Marker.size()) != Marker; }

bool plainName(std::string_view s) {
    return plainValue(s) && !s.empty() && s.find_first_of("=]") == std::string_view::npos && s.front() != '[' &&
           s.front() != ';';
}

// asciiOnly: every byte beyond ASCII is written as a code too, UTF-8 letters included.
std::string encode(std::string_view s, bool asciiOnly = false) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out(Marker);
    out.reserve(Marker.size() + s.size() + s.size() / 4);
    auto escape = [&](unsigned char b) {
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    };
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const std::size_t n = utf8Length(s, i);
        if (n > 1 && !asciiOnly) {
            out.append(s.substr(i, n));
        } else if (n > 1) {
            for (std::size_t k = 0; k < n; ++k) escape(static_cast<unsigned char>(s[i + k]));
        } else if (n == 0 || isControl(b) || b == '%' || b == '=' || b == ']' || (b == ' ' && i + 1 == s.size())) {
            // A blank inside stays: only the last one would be trimmed away.
            escape(b);
        } else {
            out += static_cast<char>(b);
        }
        i += n == 0 ? 1 : n;
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

AnsiString EncodeIniValue(const AnsiString& text) {
    return plainValue(text.str()) ? text : AnsiString(encode(text.str()));
}

AnsiString EncodeIniValueAscii(const AnsiString& text) {
    const std::string_view s = text.str();
    const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii && plainValue(s) ? text : AnsiString(encode(s, true));
}

AnsiString EncodeIniName(const AnsiString& text) {
    return plainName(text.str()) ? text : AnsiString(encode(text.str()));
}

bool DecodeIniText(const AnsiString& stored, AnsiString& text) {
    const std::string_view s = stored.str();
    if (s.substr(0, Marker.size()) != Marker) {
        text = stored;
        return true;
    }
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = Marker.size(); i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        const int hi = i + 2 < s.size() ? hexDigit(s[i + 1]) : -1;
        const int lo = hi < 0 ? -1 : hexDigit(s[i + 2]);
        if (lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    text = AnsiString(std::move(out));
    return true;
}

AnsiString IniTextOf(const AnsiString& stored) {
    AnsiString text;
    return DecodeIniText(stored, text) ? text : stored;
}

AnsiString IniPlainTextFault(const AnsiString& text) {
    const char* fault = plainFault(text.str());
    return fault ? AnsiString(fault) : AnsiString();
}
