// The XML data packet: the file form of a client dataset.
//
//   <?xml version="1.0" encoding="UTF-8" standalone="yes"?>
//   <DATAPACKET Version="2.0"><METADATA><FIELDS>
//     <FIELD attrname="NPP" fieldtype="i4"/><FIELD attrname="Interval" fieldtype="string" WIDTH="50"/>
//   </FIELDS><PARAMS/></METADATA><ROWDATA>
//     <ROW NPP="1" Interval="07:00 - 19:00"/>
//   </ROWDATA></DATAPACKET>
//
// A row carries one attribute per non-null column. Numbers use a point; dates are written
// yyyymmdd, times hh:nn:ss (with milliseconds as three more digits when not zero), date-times
// yyyymmddThh:nn:ss; memos and blobs are base64. Files are written in UTF-8; a file that
// declares a Windows-1251 encoding, or declares none and is not valid UTF-8, is read as Windows-1251.
// A file that declares UTF-8 (or starts with its byte-order mark) must be valid UTF-8, and a character
// reference must name a character text may hold; anything else is refused.
//
// A column's name is also the name of its attribute in every row. A name an attribute name cannot hold
// as it is (a blank, a control character, one of = < > / & " ' %) stands there encoded: "%~" and the
// name with each such byte as '%' and two hexadecimal digits; the FIELD keeps the name itself. So any
// name comes back as it was. A name or a text value that is not valid UTF-8 or holds a NUL cannot be
// kept in the file at all: the write is refused (EDatabaseError), before the file is touched.
#include "data/DBClient.h"

#include "data/DataInternal.h"
#include "rtl/MathUtils.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// ---- type names ------------------------------------------------------------------------------
struct TypeInfo {
    const char* fieldtype;
    const char* subtype;  // nullptr: none
};

// Gives the FIELD attributes for a column type. Each type listed here maps back to itself through
// fieldTypeOf. Any type not listed, ftBlob included, is written as bin.hex with subtype Binary and
// reads back as ftBlob.
TypeInfo typeInfoOf(TFieldType t) {
    switch (t) {
    case ftString: return {"string", nullptr};
    case ftFixedChar: return {"string", "FixedChar"};
    case ftWideString: return {"string.uni", nullptr};
    case ftSmallint: return {"i2", nullptr};
    case ftInteger: return {"i4", nullptr};
    case ftWord: return {"ui2", nullptr};
    case ftAutoInc: return {"i4", "Autoinc"};
    case ftLargeint: return {"i8", nullptr};
    case ftBoolean: return {"boolean", nullptr};
    case ftFloat: return {"r8", nullptr};
    case ftCurrency: return {"r8", "Money"};
    case ftBCD: return {"fixed", nullptr};
    case ftFMTBcd: return {"fixedFMT", nullptr};
    case ftDate: return {"date", nullptr};
    case ftTime: return {"time", nullptr};
    case ftDateTime: return {"dateTime", nullptr};
    case ftTimeStamp: return {"SQLdateTime", nullptr};
    case ftMemo: return {"bin.hex", "Text"};
    case ftFmtMemo: return {"bin.hex", "Formatted"};
    case ftGraphic: return {"bin.hex", "Graphics"};
    case ftBytes: return {"bytes", nullptr};
    case ftVarBytes: return {"bin.hex", "VarBytes"};
    default: return {"bin.hex", "Binary"};
    }
}

// The reverse of typeInfoOf, matched without regard to case. It also takes forms the writer never
// emits: i1 and ui1 read as ftSmallint, ui4 and ui8 as ftLargeint, r4 as ftFloat. Only string, i4,
// r8 and bin.hex look at the subtype, and an absent subtype compares as empty.
TFieldType fieldTypeOf(const std::string& type, const std::string& subtype) {
    auto ieq = [](const std::string& a, const char* b) { return SameText(a, b); };
    if (ieq(type, "string")) return ieq(subtype, "FixedChar") ? ftFixedChar : ftString;
    if (ieq(type, "string.uni")) return ftWideString;
    if (ieq(type, "i1") || ieq(type, "ui1") || ieq(type, "i2")) return ftSmallint;
    if (ieq(type, "ui2")) return ftWord;
    if (ieq(type, "i4")) return ieq(subtype, "Autoinc") ? ftAutoInc : ftInteger;
    if (ieq(type, "ui4")) return ftLargeint;
    if (ieq(type, "i8") || ieq(type, "ui8")) return ftLargeint;
    if (ieq(type, "boolean")) return ftBoolean;
    if (ieq(type, "r8") || ieq(type, "r4")) return ieq(subtype, "Money") ? ftCurrency : ftFloat;
    if (ieq(type, "fixed")) return ftBCD;
    if (ieq(type, "fixedFMT")) return ftFMTBcd;
    if (ieq(type, "date")) return ftDate;
    if (ieq(type, "time")) return ftTime;
    if (ieq(type, "dateTime")) return ftDateTime;
    if (ieq(type, "SQLdateTime")) return ftTimeStamp;
    if (ieq(type, "bytes")) return ftBytes;
    if (ieq(type, "bin.hex")) {
        if (ieq(subtype, "Text")) return ftMemo;
        if (ieq(subtype, "Formatted")) return ftFmtMemo;
        if (ieq(subtype, "Graphics")) return ftGraphic;
        if (ieq(subtype, "VarBytes")) return ftVarBytes;
        return ftBlob;
    }
    // Any other fieldtype refuses the whole packet; there is no fallback type.
    DatabaseError("Пакет данных: столбец неизвестного типа '" + AnsiString(type) + "'");
}

// ---- base64 ------------------------------------------------------------------------------------
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and emits four 6-bit letters. Example: "Ma" is 0x4D 0x61, so v =
// 0x4D6100, which splits into 19, 22, 4 and gives "TWE=".
std::string toBase64(std::string_view in) {
    std::string out;
    std::size_t i = 0;
    while (i + 2 < in.size()) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
        i += 3;
    }
    // One or two bytes left over: two letters plus "==", or three letters plus "=".
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += i + 1 < in.size() ? kB64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Gathers 6 bits per alphabet letter in acc and emits a byte whenever 8 or more are pending. Fewer
// than 8 bits left at the end are dropped, so the '=' padding is never needed to decode.
std::string fromBase64(std::string_view in) {
    std::string out;
    unsigned acc = 0;
    int bits = 0;
    for (char c : in) {
        // c is tested first because strchr finds the terminating NUL for c == 0, which would count
        // as letter 64.
        const char* p = c ? std::strchr(kB64, c) : nullptr;
        if (!p) continue;  // padding, line breaks
        // acc keeps shifting left and loses its high bits, which does no harm: only the low 14
        // bits at most are ever read.
        acc = (acc << 6) | static_cast<unsigned>(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// ---- value texts -----------------------------------------------------------------------------
std::string doubleText(double d) {
    // to_chars with no format gives the shortest text that reads back to the same double, always
    // with a point. 64 chars is more than any such text needs, and infinities and NaN come out as
    // "inf", "-inf" and "nan".
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

// Zero-pads on the left up to width and keeps a longer number whole: pad(7, 2) = "07", pad(12345,
// 4) = "12345".
std::string pad(long long v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
    return s;
}

std::string dateText(TDateTime dt) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    return pad(y, 4) + pad(m, 2) + pad(d, 2);
}

std::string timeText(TDateTime dt) {
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    std::string out = pad(h, 2) + ":" + pad(n, 2) + ":" + pad(s, 2);
    // Milliseconds follow the seconds with no separator: 07:05:09.042 gives "07:05:09042".
    // parseTime reads this form back.
    if (ms) out += pad(ms, 3);
    return out;
}

// A real as the writer gives it: a number, or an infinity or a NaN in the words doubleText writes for
// them ("inf", "-inf", "nan"), which a computed value may hold and the file must give back.
bool parseReal(const std::string& s, double& out) {
    // Ordinary numbers are read in the invariant format, with a point as the decimal separator.
    if (TryStrToFloat(s, out, TFormatSettings::Invariant())) return true;
    const std::size_t letter = !s.empty() && s[0] == '-' ? 1 : 0;
    // Only text whose first letter after an optional minus is 'i' or 'n' goes on to from_chars. It
    // must take the whole text, so "info" is refused.
    if (letter >= s.size() || (s[letter] != 'i' && s[letter] != 'n')) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Reads exactly n decimal digits starting at position at. It fails when the text is too short or
// holds a non-digit. Callers ask for at most four digits, so out cannot overflow.
bool parseDigits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t k = at; k < at + n; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        out = out * 10 + (s[k] - '0');
    }
    return true;
}

// "yyyymmdd", "yyyy-mm-dd", optionally followed by 'T' or ' ' and a time.
bool parseDate(std::string_view s, TDateTime& out, std::size_t& next) {
    int y, m, d;
    // The compact form is tried first. For "2024-01-02" the month digits at index 4 hit '-', so
    // that fails and the dashed form matches, setting next to 10.
    if (parseDigits(s, 0, 4, y) && parseDigits(s, 4, 2, m) && parseDigits(s, 6, 2, d)) next = 8;
    else if (s.size() >= 10 && s[4] == '-' && s[7] == '-' && parseDigits(s, 0, 4, y) && parseDigits(s, 5, 2, m) &&
             parseDigits(s, 8, 2, d))
        next = 10;
    else return false;
    // TryEncodeDate refuses impossible dates such as month 13 or 30 February.
    return TryEncodeDate(y, m, d, out);
}

// "hh:nn:ss" with optional milliseconds ("zzz", ".zzz" or ",zzz").
bool parseTime(std::string_view s, TDateTime& out) {
    int h, n, sec = 0, ms = 0;
    // Hours and minutes are required. Seconds and milliseconds default to 0.
    if (!parseDigits(s, 0, 2, h) || s.size() < 5 || s[2] != ':' || !parseDigits(s, 3, 2, n)) return false;
    std::size_t k = 5;
    if (k < s.size() && s[k] == ':') {
        if (!parseDigits(s, k + 1, 2, sec)) return false;
        k += 3;
    }
    // The separator before the milliseconds is optional, so the writer's "hh:nn:sszzz" and ".zzz"
    // or ",zzz" all reach the digits.
    if (k < s.size() && (s[k] == '.' || s[k] == ',')) ++k;
    if (k < s.size()) {
        // At most three digits are read, and fewer are scaled to milliseconds: ".5" gives 5, then
        // 500.
        std::size_t digits = std::min<std::size_t>(3, s.size() - k);
        if (!parseDigits(s, k, digits, ms)) return false;
        for (std::size_t p = digits; p < 3; ++p) ms *= 10;
    }
    return TryEncodeTime(h, n, sec, ms, out);
}

bool parseDateTime(std::string_view s, TDateTime& out) {
    std::size_t next = 0;
    TDateTime d;
    if (!parseDate(s, d, next)) return false;
    // A date alone is a whole value; a time may follow only after 'T', 't' or a space.
    if (next >= s.size()) {
        out = d;
        return true;
    }
    if (s[next] != 'T' && s[next] != 't' && s[next] != ' ') return false;
    TDateTime t;
    if (!parseTime(s.substr(next + 1), t)) return false;
    // For a negative date the time is subtracted, so its size grows: d = -2 and t = 0.25 give
    // -2.25, keeping the fraction's magnitude as the time of day.
    out = d + (d >= 0 ? t : -t);
    return true;
}

// ---- XML -------------------------------------------------------------------------------------
void appendEscaped(std::string& out, std::string_view v) {
    for (char c : v) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "&#";
                out += std::to_string(static_cast<unsigned char>(c));
                out += ';';
            } else {
                out += c;
            }
        }
    }
}

// The name of a column's attribute in a row (see the header): the name itself when an attribute name
// can hold it, else its encoded form, which starts with '%' and so is never a plain one.
std::string rowAttrName(std::string_view name) {
    // Unsafe bytes are everything up to the space, DEL and the listed punctuation. Bytes from 0x80
    // up count as safe, so UTF-8 letters stay plain.
    auto unsafe = [](unsigned char b) { return b <= 0x20 || b == 0x7F || std::strchr("=<>/&\"'%", b); };
    bool plain = true;
    for (unsigned char b : name) plain = plain && !unsafe(b);
    if (plain) return std::string(name);
    static const char hex[] = "0123456789ABCDEF";
    // Example: "Start time" becomes "%~Start%20time", and "a%b" becomes "%~a%25b". '%' is unsafe,
    // so no plain name starts with it and no plain name equals an encoded one. The reader just
    // computes this same form for each FIELD name.
    std::string out = "%~";
    for (unsigned char b : name) {
        if (!unsafe(b)) {
            out += static_cast<char>(b);
            continue;
        }
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    }
    return out;
}

// Refuses a text no attribute value can keep whole: the file is UTF-8, and no reference names NUL.
void checkStorable(std::string_view text, const AnsiString& what) {
    // Validity is checked before the NUL test, so a text that fails both is reported as not UTF-8.
    if (!IsValidUtf8(text))
        DatabaseError("Пакет данных: " + what + " не в кодировке UTF-8, такой текст не сохранится в файле");
    if (text.find('\0') != std::string_view::npos)
        DatabaseError("Пакет данных: " + what + " содержит нулевой байт, такой текст не сохранится в файле");
}

// The character of a reference "#123" or "#x1F" (without & and ;). Only a character a text may hold
// is taken: no NUL, no half of a surrogate pair, nothing beyond U+10FFFF, and digits only.
char32_t characterReference(std::string_view ent) {
    // ent still holds the leading '#'. An 'x' or 'X' after it selects hexadecimal.
    const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
    const std::string_view digits = ent.substr(hex ? 2 : 1);
    unsigned long long cp = 0;
    // Ten digits at most keeps cp at or below 16^10, far from overflow, while longer texts are
    // refused. Example: "#x41" and "#65" both give 65 ('A'); "#", "#x", "#0" and "#xD800" are
    // refused.
    bool ok = !digits.empty() && digits.size() <= 10;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else {
            ok = false;
            break;
        }
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned>(d);
    }
    if (!ok || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        DatabaseError("Пакет данных: недопустимая ссылка на знак '&" + AnsiString(std::string(ent)) + ";'");
    return static_cast<char32_t>(cp);
}

// Decodes the five predefined entities and numeric references, the latter written out as UTF-8. An
// '&' with no ';' anywhere after it is copied alone. An unknown named entity is copied whole, from
// '&' to ';'.
std::string unescape(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '&') {
            out += v[i];
            continue;
        }
        // The first ';' after the '&' ends the reference, even when it lies far on.
        std::size_t semi = v.find(';', i);
        if (semi == std::string_view::npos) {
            out += v[i];
            continue;
        }
        std::string_view ent = v.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            AppendUtf8(out, characterReference(ent));
        } else {
            out.append(v.substr(i, semi - i + 1));
        }
        // Continue after the ';'; the loop's increment moves past it.
        i = semi;
    }
    return out;
}

// One start tag with its name and its already unescaped attribute values. Keys are case-sensitive,
// and a repeated attribute keeps its last value.
struct Tag {
    std::string name;
    std::map<std::string, std::string> attrs;
};

// Calls visit for every start (or empty) tag, in document order.
template <class F>
void scanTags(const std::string& xml, F visit) {
    // Only tags are read; text between tags is never looked at. Comments, declarations, processing
    // instructions and end tags are skipped by finding where they end.
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string::npos) {
        // Comments are matched before the general "<!" case because a comment may hold '>' and
        // must run to "-->".
        if (xml.compare(i, 4, "<!--") == 0) {
            std::size_t e = xml.find("-->", i + 4);
            if (e == std::string::npos) DatabaseError("Пакет данных: ошибка XML (незакрытый комментарий)");
            i = e + 3;
            continue;
        }
        if (xml.compare(i, 2, "<?") == 0 || xml.compare(i, 2, "<!") == 0 || xml.compare(i, 2, "</") == 0) {
            std::size_t e = xml.find('>', i);
            if (e == std::string::npos) DatabaseError("Пакет данных: ошибка XML (незакрытый тег)");
            i = e + 1;
            continue;
        }
        std::size_t k = i + 1;
        Tag tag;
        // The name stops at whitespace, '>' or '/', so "<PARAMS/>" gives "PARAMS".
        while (k < xml.size() && !std::isspace(static_cast<unsigned char>(xml[k])) && xml[k] != '>' && xml[k] != '/')
            tag.name += xml[k++];
        for (;;) {
            while (k < xml.size() && std::isspace(static_cast<unsigned char>(xml[k]))) ++k;
            if (k >= xml.size()) DatabaseError("Пакет данных: ошибка XML (незакрытый тег)");
            // '/' ends the attributes of an empty tag; everything up to '>' is then skipped.
            if (xml[k] == '>' || xml[k] == '/') break;
            std::string attr;
            while (k < xml.size() && xml[k] != '=' && !std::isspace(static_cast<unsigned char>(xml[k])) && xml[k] != '>')
                attr += xml[k++];
            while (k < xml.size() && std::isspace(static_cast<unsigned char>(xml[k]))) ++k;
            if (k >= xml.size() || xml[k] != '=') DatabaseError("Пакет данных: ошибка XML (атрибут " + AnsiString(attr) + ")");
            ++k;
            while (k < xml.size() && std::isspace(static_cast<unsigned char>(xml[k]))) ++k;
            if (k >= xml.size() || (xml[k] != '"' && xml[k] != '\''))
                DatabaseError("Пакет данных: ошибка XML (атрибут " + AnsiString(attr) + ")");
            char q = xml[k++];
            // The value runs to the next quote of the same kind, so the other quote may appear raw
            // inside it.
            std::size_t e = xml.find(q, k);
            if (e == std::string::npos) DatabaseError("Пакет данных: ошибка XML (незакрытое значение)");
            tag.attrs[attr] = unescape(std::string_view(xml).substr(k, e - k));
            k = e + 1;
        }
        std::size_t close = xml.find('>', k);
        if (close == std::string::npos) DatabaseError("Пакет данных: ошибка XML (незакрытый тег)");
        visit(tag);
        i = close + 1;
    }
}

// A lookup without regard to case that returns an empty string when the attribute is absent, so a
// missing attribute and an empty one read alike. With keys that differ only in case, the first in
// map order wins.
std::string attrOr(const Tag& t, const char* name) {
    for (const auto& [k, v] : t.attrs)
        if (SameText(k, name)) return v;
    return std::string();
}

}  // namespace

// ---- reading ---------------------------------------------------------------------------------
void ReadXmlDataPacket(const std::string& input, TDataPacket& packet) {
    // A copy, because the BOM is stripped and the text may be recoded.
    std::string xml = input;
    const bool bom = xml.size() >= 3 && static_cast<unsigned char>(xml[0]) == 0xEF &&
                     static_cast<unsigned char>(xml[1]) == 0xBB && static_cast<unsigned char>(xml[2]) == 0xBF;
    if (bom) xml.erase(0, 3);
    // The declared encoding decides; without one, text that is not UTF-8 is an old Windows-1251 file.
    std::string declared;
    if (xml.compare(0, 5, "<?xml") == 0) {
        std::size_t e = xml.find("?>");
        // The declaration is only the text before "?>". Without "?>" it is empty, so no encoding
        // is found.
        std::string decl = xml.substr(0, e == std::string::npos ? 0 : e);
        std::size_t p = decl.find("encoding");
        if (p != std::string::npos) {
            // The encoding's value is taken between the first quote after "encoding" and the next
            // quote of the same kind.
            std::size_t q = decl.find_first_of("\"'", p);
            if (q != std::string::npos) {
                std::size_t q2 = decl.find(decl[q], q + 1);
                if (q2 != std::string::npos) declared = decl.substr(q + 1, q2 - q - 1);
            }
        }
    }
    // Example: with no declaration, bytes that are not valid UTF-8 are recoded from Windows-1251.
    // Any other declared encoding is handled the same way: kept if it is valid UTF-8, recoded
    // otherwise.
    bool cp1251 = SameText(declared, "windows-1251") || SameText(declared, "cp1251") || SameText(declared, "win-1251");
    const bool utf8 = !cp1251 && (bom || SameText(declared, "UTF-8"));
    if (utf8) {
        // A file that says it is UTF-8 and is not would store bytes no text holds.
        if (!IsValidUtf8(xml)) DatabaseError("Пакет данных: текст не в кодировке UTF-8");
    } else if (cp1251 || !IsValidUtf8(xml)) {
        xml = Cp1251ToUtf8(xml);
    }

    // Any previous content is dropped. Columns and records then fill in as tags come.
    packet.FieldDefs.Clear();
    packet.Records.clear();
    bool sawPacket = false, inFields = false;
    std::vector<TFieldType> types;
    std::vector<std::string> names, rowNames;
    TRecordArena arena;
    // The column lists follow FIELD order. A ROW uses only the FIELDs seen before it, so ROWDATA
    // must come after METADATA.
    scanTags(xml, [&](const Tag& tag) {
        if (SameText(tag.name, "DATAPACKET")) {
            sawPacket = true;
        } else if (SameText(tag.name, "FIELDS")) {
            inFields = true;
        } else if (SameText(tag.name, "FIELD") && inFields) {
            std::string name = attrOr(tag, "attrname");
            if (name.empty()) DatabaseError("Пакет данных: столбец без имени");
            TFieldType t = fieldTypeOf(attrOr(tag, "fieldtype"), attrOr(tag, "SUBTYPE"));
            int width = 0;
            std::string w = attrOr(tag, "WIDTH");
            if (!w.empty()) width = StrToIntDef(w, 0);
            // The string.uni WIDTH counts bytes at two per character: WIDTH="100" gives 50. The
            // writer doubles it back.
            if (t == ftWideString) width /= 2;
            TFieldDef* d = packet.FieldDefs.Add(name, t, 0, SameText(attrOr(tag, "required"), "true"));
            // For fixed and fixedFMT, WIDTH is the precision and DECIMALS the scale, which is kept
            // as the size.
            if (t == ftBCD || t == ftFMTBcd) {
                d->SetPrecision(width);
                d->SetSize(StrToIntDef(attrOr(tag, "DECIMALS"), 0));
            } else if (SlotKindOf(t) == skBytes && t != ftMemo && t != ftFmtMemo && t != ftBlob && t != ftGraphic) {
                d->SetSize(width);
            }
            if (SameText(attrOr(tag, "readonly"), "true")) d->SetAttributes(d->Attributes() | faReadonly);
            types.push_back(t);
            // The attribute name the writer uses for this column in every row, computed once per
            // column.
            rowNames.push_back(rowAttrName(name));
            names.push_back(name);
        } else if (SameText(tag.name, "ROW")) {
            TRecordBuilder b(static_cast<int>(types.size()));
            for (std::size_t i = 0; i < types.size(); ++i) {
                // An exact, case-sensitive match. A missing attribute leaves the column unset,
                // which is the writer's form for null.
                auto it = tag.attrs.find(rowNames[i]);
                if (it == tag.attrs.end()) continue;
                const std::string& v = it->second;
                const int col = static_cast<int>(i);
                auto bad = [&]() {
                    DatabaseError("Пакет данных: значение '" + AnsiString(v) + "' не подходит для столбца " + AnsiString(names[i]));
                };
                switch (types[i]) {
                case ftSmallint:
                case ftInteger:
                case ftWord:
                case ftAutoInc:
                case ftLargeint: {
                    long long x;
                    if (!TryStrToInt64(v, x)) bad();
                    b.SetInt(col, x);
                    break;
                }
                // Any text other than TRUE (in any case) or "1" reads as false; it is never an
                // error.
                case ftBoolean: b.SetInt(col, SameText(v, "TRUE") || v == "1" ? 1 : 0); break;
                case ftFloat:
                case ftCurrency:
                // fixedFMT is read as a double, as the writer writes it. fixed goes through
                // Currency below.
                case ftFMTBcd: {
                    double x;
                    if (!parseReal(v, x)) bad();
                    b.SetFloat(col, x);
                    break;
                }
                case ftBCD: {
                    Currency c;
                    if (!TryStrToCurr(v, c, TFormatSettings::Invariant())) bad();
                    b.SetCurrency(col, c);
                    break;
                }
                case ftDate:
                case ftDateTime:
                case ftTimeStamp: {
                    TDateTime d;
                    if (!parseDateTime(v, d)) bad();
                    // Dates and date-times are kept in float slots as TDateTime numbers.
                    b.SetFloat(col, d);
                    break;
                }
                case ftTime: {
                    TDateTime t;
                    // A time column takes only the time form, with no date.
                    if (!parseTime(v, t)) bad();
                    b.SetFloat(col, t);
                    break;
                }
                case ftMemo:
                case ftFmtMemo:
                case ftBlob:
                case ftGraphic:
                case ftBytes:
                case ftVarBytes: b.SetBytes(col, fromBase64(v)); break;
                // Text columns keep the unescaped UTF-8 bytes as they are.
                default: b.SetBytes(col, v); break;
                }
            }
            // Every ROW adds one record, even when none of its attributes matched a column.
            packet.Records.push_back(b.Build(arena));
        }
    });
    // The check runs after the whole scan, so a document with no DATAPACKET tag anywhere is
    // refused.
    if (!sawPacket) DatabaseError("Файл не является пакетом данных");
}

// ---- writing ---------------------------------------------------------------------------------
std::string WriteXmlDataPacket(const TFieldDefs& defs, const std::vector<TRecordPtr>& records) {
    // The whole packet is built in memory and only returned at the end. A refused name or text
    // stops the call before any text leaves it.
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    out += "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    const int n = defs.Count();
    for (int i = 0; i < n; ++i) {
        const TFieldDef* d = defs.Items(i);
        // Names are checked before they are written. The error names the column by its 1-based
        // position.
        checkStorable(d->Name().str(), "имя столбца " + IntToStr(i + 1));
        TypeInfo ti = typeInfoOf(d->DataType());
        out += "<FIELD attrname=\"";
        appendEscaped(out, d->Name().str());
        out += "\" fieldtype=\"";
        out += ti.fieldtype;
        out += '"';
        if (d->DataType() == ftBCD || d->DataType() == ftFMTBcd) {
            // A precision of 0 is written as width 18.
            out += " DECIMALS=\"" + std::to_string(d->Size()) + "\" WIDTH=\"" +
                   std::to_string(d->Precision() > 0 ? d->Precision() : 18) + "\"";
        } else if (d->DataType() == ftString || d->DataType() == ftFixedChar || d->DataType() == ftBytes) {
            out += " WIDTH=\"" + std::to_string(d->Size()) + "\"";
        } else if (d->DataType() == ftWideString) {
            out += " WIDTH=\"" + std::to_string(d->Size() * 2) + "\"";
        }
        if (ti.subtype) {
            out += " SUBTYPE=\"";
            out += ti.subtype;
            out += '"';
        }
        if (d->Required()) out += " required=\"true\"";
        if (d->Attributes() & faReadonly) out += " readonly=\"true\"";
        out += "/>";
    }
    out += "</FIELDS><PARAMS/></METADATA><ROWDATA>\n";
    for (const TRecordPtr& r : records) {
        out += "<ROW";
        // Only columns present both in defs and in the record are written. Null columns get no
        // attribute at all.
        for (int i = 0; i < n && i < r->FieldCount(); ++i) {
            if (r->IsNull(i)) continue;
            const TFieldDef* d = defs.Items(i);
            std::string v;
            // Turns whatever slot kind the record holds into a double: a float as is, a Currency
            // from its raw integer, an integer, or text parsed with 0 on failure.
            auto num = [&]() -> double {
                switch (r->Kind(i)) {
                case skFloat: return r->Float(i);
                case skCurrency: return Currency::FromRaw(r->Int(i)).ToDouble();
                case skInteger: return static_cast<double>(r->Int(i));
                default: return StrToFloatDef(AnsiString(r->Bytes(i)), 0);
                }
            };
            switch (d->DataType()) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
            case ftLargeint:
                // An integer slot is written from its int64 directly. Going through a double would
                // change values above 2^53, such as 9007199254740993.
                v = r->Kind(i) == skInteger ? std::to_string(r->Int(i)) : std::to_string(Round(num()));
                break;
            case ftBoolean: v = num() != 0 ? "TRUE" : "FALSE"; break;
            case ftFloat:
            case ftCurrency:
            case ftFMTBcd: v = doubleText(num()); break;
            case ftBCD:
                // A Currency slot is written exactly with the invariant point. Other slot kinds
                // fall back to the double text.
                v = r->Kind(i) == skCurrency ? CurrToStr(Currency::FromRaw(r->Int(i)), TFormatSettings::Invariant()).str()
                                             : doubleText(num());
                break;
            case ftDate: v = dateText(num()); break;
            case ftTime: v = timeText(num()); break;
            case ftDateTime:
            // Date and time come from the same value: 1.5 gives "18991231T12:00:00".
            case ftTimeStamp: v = dateText(num()) + "T" + timeText(num()); break;
            case ftMemo:
            case ftFmtMemo:
            case ftBlob:
            case ftGraphic:
            case ftBytes:
            // Binary and memo content goes out as base64, so any byte, NUL included, survives.
            case ftVarBytes: v = toBase64(r->Bytes(i)); break;
            default:
                v = std::string(r->Bytes(i));
                // Text is written raw, so it must pass the same UTF-8 and NUL check as the names.
                checkStorable(v, "текст столбца " + d->Name());
                break;
            }
            out += ' ';
            // Plain names hold none of the escaped bytes and encoded names hold only safe bytes,
            // so escaping here leaves the name as rowAttrName built it.
            appendEscaped(out, rowAttrName(d->Name().str()));
            out += "=\"";
            appendEscaped(out, v);
            out += '"';
        }
        out += "/>\n";
    }
    out += "</ROWDATA></DATAPACKET>\n";
    return out;
}
