/*
 * Wraps the MariaDB client library for the rest of the program: it converts between TDateTime and
 * the server's civil date-times, parses money decimals and host names, describes result columns
 * and runs statements. A Session owns one MYSQL handle; Execute prepares each statement and has
 * PreparedStatement bind the parameters and hand the rows one at a time to a RowSink, falling back
 * to the text protocol for a parameterless statement the server cannot prepare. Without a caller's
 * sink, ResultSetSink packs the rows into a ResultSet: one 64-bit slot and one null flag per cell,
 * texts in an arena behind a 32-bit length. Statements kept by Prepared belong to the session's
 * handle and are dropped whenever the handle is closed or handed over. Failures are thrown as
 * Failure with the library's code, SQL state and message.
 */
#include "db/MariaSession.h"

#include <mysql.h>
#include <mysqld_error.h>
#include <errmsg.h>

#include <charconv>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <mutex>

namespace mariadb {

// ---- date-time conversion ------------------------------------------------------------------------

namespace {

// From a whole count of microseconds, in one division: a value with whole milliseconds is then the very
// double EncodeTime makes of it, so a time read back compares equal with the one written.
double timeOfDay(long long hour, long long min, long long sec, unsigned long long micro) {
    // The count is in microseconds and a day has 86,400,000,000 of them: 12:00:00 gives
    // 43,200,000,000 / 86,400,000,000 = 0.5. Hours above 23 give more than a whole day, as
    // fromMysqlTime passes for a TIME that spans days.
    return static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000000LL + static_cast<long long>(micro)) / 86400e6;
}

// Before the epoch the day count is negative and the time of day is subtracted, as TDateTime encodes it.
TDateTime onDay(long long days, double timeOfDay) {
    // Example: day -2 at 06:00 gives -2 - 0.25 = -2.25, where day 2 at 06:00 gives 2.25.
    return days >= 0 ? static_cast<double>(days) + timeOfDay : static_cast<double>(days) - timeOfDay;
}

}  // namespace

// Example of the zero date: 0000-00-00 10:30:00 gives 0.4375, the time of day alone, without
// asking DateToDayNumber for a day.
TDateTime CivilToDateTime(int year, int month, int day, int hour, int min, int sec, unsigned micro) {
    double t = timeOfDay(hour, min, sec, micro);
    if (year == 0 && month == 0 && day == 0) return t;  // a zero date: only the time of day counts
    return onDay(DateToDayNumber(year, month, day), t);
}

// The inverse of CivilToDateTime to the millisecond: the fraction is taken without its sign, since
// before the epoch the time of day was subtracted. Example: -1.25 splits into day -1 and |−0.25| ×
// 86,400,000 = 21,600,000 ms, which is 06:00:00.000. A NaN or an infinity reads as day 0 at
// midnight.
void DateTimeToCivil(TDateTime dt, int& year, int& month, int& day, int& hour, int& min, int& sec, int& msec) {
    if (!std::isfinite(dt)) dt = 0;
    double whole = std::trunc(dt);
    long long ms = std::llround(std::fabs(dt - whole) * 86400000.0);
    long long days = static_cast<long long>(whole);
    // Example: 0.9999999999 rounds to 86,400,000 ms, which becomes day 1 at 00:00:00.000.
    if (ms >= 86400000LL) {  // rounding carried into the next calendar day, whose number is one more
        ms -= 86400000LL;    // on either side of the epoch
        days += 1;
    }
    DayNumberToDate(days, year, month, day);
    hour = static_cast<int>(ms / 3600000);
    min = static_cast<int>(ms / 60000 % 60);
    sec = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

// Execute uses this to send a statement the server refuses to prepare through the text protocol
// instead.
bool IsNotPreparable(unsigned code) { return code == ER_UNSUPPORTED_PS; }

// True for the client library's codes for a connection gone or lost and for the server's codes for
// a killed connection or a shutdown; every other code, 0 included, is false.
bool IsSessionLost(unsigned code) {
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

// raw counts units of 1/10000. The magnitude is negated in unsigned arithmetic, so the most
// negative int64 still has one. Examples: -12345 gives "-1.2345", 50 gives "0.0050".
std::string DecimalText(std::int64_t raw) {
    std::uint64_t a = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%llu.%04u", raw < 0 ? "-" : "", static_cast<unsigned long long>(a / 10000),
                  static_cast<unsigned>(a % 10000));
    return buf;
}

// Reads a signed decimal text into units of 1/10000, rounding at the fifth decimal half to even;
// false when the value does not fit in int64. Example: "1.23456" pushes 1, 2, 3, 4, 5 into v =
// 12345, the fifth decimal 6 is above 5, so raw = 12346.
bool DecimalToCurrencyRaw(std::string_view s, std::int64_t& raw) {
    std::size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    // The magnitude, up to 2^63 for a negative value.
    const std::uint64_t limit = (std::uint64_t{1} << 63) - (neg ? 0 : 1);
    // The magnitude so far, in units of 1/10000 once the four decimals are in.
    std::uint64_t v = 0;
    // v * 10 + d fits under limit exactly when v <= (limit - d) / 10 in integer division. With
    // limit 9223372036854775807 and v = 922337203685477580, d = 7 passes and reaches the limit; d
    // = 8 fails.
    auto push = [&](unsigned d) {
        if (v > (limit - d) / 10) return false;
        v = v * 10 + d;
        return true;
    };
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (!push(static_cast<unsigned>(s[i] - '0'))) return false;
    // decimals counts the digits after the point already pushed (at most four); next is the fifth
    // decimal digit (-1 when there is none); restNonZero tells whether any digit after the fifth
    // is not 0, which breaks a tie upward.
    int decimals = 0;
    int next = -1;
    bool restNonZero = false;
    if (i < s.size() && s[i] == '.') {
        for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
            if (decimals < 4) {
                if (!push(static_cast<unsigned>(s[i] - '0'))) return false;
                ++decimals;
            } else if (next < 0) {
                next = s[i] - '0';
            } else if (s[i] != '0') {
                restNonZero = true;
            }
        }
    }
    // Fewer than four decimals are padded with zeros: "1.5" becomes 15 then 15000, and "7" becomes
    // 70000.
    for (; decimals < 4; ++decimals)
        if (!push(0)) return false;
    // Half to even: a fifth decimal above 5 rounds up; exactly 5 with nothing but zeros after it
    // rounds up only when v is odd. "0.00005" stays 0, "0.00015" becomes 2, "0.000051" becomes 1.
    if (next > 5 || (next == 5 && (restNonZero || (v & 1)))) {
        // Rounding the largest magnitude up would pass what int64 holds.
        if (v == limit) return false;
        ++v;
    }
    // For a negative value the unsigned negation wraps, so a magnitude of 2^63 becomes the most
    // negative int64.
    raw = static_cast<std::int64_t>(neg ? 0 - v : v);
    return true;
}

// ---- the library ---------------------------------------------------------------------------------

void InitLibrary() {
    // Connect calls this each time; call_once makes the library's set-up run once even when
    // sessions connect on several threads at once.
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// ---- host names ----------------------------------------------------------------------------------

void ParseHostName(const std::string& hostName, std::string& host, unsigned& port, std::string& socket) {
    // The outputs are cleared first, so every early return leaves them consistent: an empty or
    // blank text gives no host, no socket and port 0.
    host.clear();
    socket.clear();
    port = 0;
    // Characters up to the space (spaces, tabs, line ends) are trimmed from both ends.
    std::string h = hostName;
    while (!h.empty() && static_cast<unsigned char>(h.back()) <= ' ') h.pop_back();
    std::size_t b = 0;
    while (b < h.size() && static_cast<unsigned char>(h[b]) <= ' ') ++b;
    h = h.substr(b);
    if (h.empty()) return;
    // Example: "/tmp/db.sock" or "./db.sock" is taken whole as the socket, and no port is looked
    // for.
    if (h[0] == '/' || h[0] == '.') {  // a socket path
        socket = h;
        return;
    }
    // A port is one to five digits and nothing else, from 1 to 65535: "0", "65536", "+1" and "80x"
    // are all refused.
    auto portOf = [](const std::string& p, unsigned& out) {
        if (p.empty() || p.size() > 5) return false;
        unsigned v = 0;
        auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
        if (ec != std::errc() || ptr != p.data() + p.size() || v == 0 || v > 65535) return false;
        out = v;
        return true;
    };
    // Example: "[::1]:3307" gives host "::1" and port 3307, "[::1]" gives port 0. "[::1]:99999" is
    // refused here and, having more than one colon, ends as the host text whole.
    if (h[0] == '[') {  // [v6 address] or [v6 address]:port
        std::size_t close = h.find(']');
        if (close != std::string::npos) {
            const std::string rest = h.substr(close + 1);
            unsigned p = 0;
            // Anything else after the address is no port: the text stays the host and the server says
            // so, rather than the default port being reached in its place.
            if (rest.empty() || (rest[0] == ':' && portOf(rest.substr(1), p))) {
                host = h.substr(1, close - 1);
                port = p;
                return;
            }
        }
    }
    // Example: "db:3307" has one colon and gives host "db" and port 3307; "db:abc" keeps "db:abc"
    // as the host; "::1" has several colons and stays the host.
    std::size_t colon = h.rfind(':');
    // Exactly one colon followed by digits is a port; a bare IPv6 address has several colons.
    if (colon != std::string::npos && h.find(':') == colon) {
        unsigned p = 0;
        if (portOf(h.substr(colon + 1), p)) {
            host = h.substr(0, colon);
            port = p;
            return;
        }
    }
    host = h;
}

// ---- result sets ---------------------------------------------------------------------------------

ResultSet::ResultSet(std::vector<ColumnInfo> columns) : columns_(std::move(columns)), ncols_(columns_.size()) {}

// Cells are stored row by row: with 3 columns, row 2 column 1 is slot 7. A null cell reads 0 here,
// as AddRow fills every slot with 0.
std::int64_t ResultSet::Int(std::size_t row, std::size_t col) const noexcept {
    return static_cast<std::int64_t>(slots_[row * ncols_ + col]);
}

// The slot holds the double's bits, copied in by SetFloat.
double ResultSet::Float(std::size_t row, std::size_t col) const noexcept {
    double d;
    std::memcpy(&d, &slots_[row * ncols_ + col], sizeof d);
    return d;
}

// The slot of a text cell is its offset in the arena, where a 32-bit length comes before the
// bytes. The view points into the arena, so it is good only until a later SetText grows it.
std::string_view ResultSet::Text(std::size_t row, std::size_t col) const noexcept {
    std::size_t i = row * ncols_ + col;
    if (nulls_[i]) return {};
    std::uint64_t off = slots_[i];
    std::uint32_t n;
    std::memcpy(&n, arena_.data() + off, sizeof n);
    return std::string_view(arena_.data() + off + sizeof n, n);
}

// ExecuteText passes the stored row count; a prepared statement streams its rows and passes 0, so
// nothing is reserved.
void ResultSet::Reserve(std::size_t rows) {
    slots_.reserve(rows * ncols_);
    nulls_.reserve(rows * ncols_);
}

// A new row starts with every cell null and every slot 0; the setters write into this last row, so
// AddRow comes before them.
void ResultSet::AddRow() {
    slots_.resize(slots_.size() + ncols_, 0);
    nulls_.resize(nulls_.size() + ncols_, 1);
    ++rows_;
}

// Each setter clears the cell's null flag; a column never set stays null.
void ResultSet::SetInt(std::size_t col, std::int64_t v) noexcept {
    std::size_t i = (rows_ - 1) * ncols_ + col;
    slots_[i] = static_cast<std::uint64_t>(v);
    nulls_[i] = 0;
}

void ResultSet::SetFloat(std::size_t col, double v) noexcept {
    std::size_t i = (rows_ - 1) * ncols_ + col;
    std::memcpy(&slots_[i], &v, sizeof v);
    nulls_[i] = 0;
}

// Example: "abc" with the arena at 10 bytes writes its length at 10 to 13 and the text at 14 to
// 16; the slot holds 10 and the arena grows to 17.
void ResultSet::SetText(std::size_t col, const char* p, std::size_t n) {
    std::size_t i = (rows_ - 1) * ncols_ + col;
    std::uint32_t len = static_cast<std::uint32_t>(n);
    std::size_t off = arena_.size();
    arena_.resize(off + sizeof len + n);
    std::memcpy(arena_.data() + off, &len, sizeof len);
    if (n) std::memcpy(arena_.data() + off + sizeof len, p, n);
    slots_[i] = off;
    nulls_[i] = 0;
}

// ---- metadata ------------------------------------------------------------------------------------

namespace {

// Builds a column's description from the library's field; a missing name or table becomes an empty
// text. f.length counts bytes, so it is divided by the character set's widest character: a column
// reporting 200 bytes in a 4-byte character set gets Length 50. Charset number 63 marks the column
// as binary, which keeps the divisor at 1.
ColumnInfo describe(const MYSQL_FIELD& f) {
    ColumnInfo c;
    c.Name = AnsiString(f.name ? f.name : "", f.name_length);
    c.OrgName = AnsiString(f.org_name ? f.org_name : "", f.org_name_length);
    c.Table = AnsiString(f.table ? f.table : "", f.table_length);
    c.OrgTable = AnsiString(f.org_table ? f.org_table : "", f.org_table_length);
    c.Flags = f.flags;
    c.NotNull = (f.flags & NOT_NULL_FLAG) != 0;
    c.PrimaryKey = (f.flags & PRI_KEY_FLAG) != 0;
    c.Unsigned = (f.flags & UNSIGNED_FLAG) != 0;
    c.AutoIncrement = (f.flags & AUTO_INCREMENT_FLAG) != 0;
    c.Binary = f.charsetnr == 63;
    c.Decimals = f.decimals;
    unsigned mb = 1;
    if (!c.Binary) {
        if (const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr)) mb = cs->char_maxlen ? cs->char_maxlen : 1;
    }
    c.Length = f.length / mb;
    switch (f.type) {
    case MYSQL_TYPE_NULL: c.Type = ColumnType::Null; c.Kind = Storage::Text; break;
    case MYSQL_TYPE_TINY: c.Type = ColumnType::TinyInt; c.Kind = Storage::Int; break;
    case MYSQL_TYPE_SHORT: c.Type = ColumnType::SmallInt; c.Kind = Storage::Int; break;
    case MYSQL_TYPE_INT24: c.Type = ColumnType::MediumInt; c.Kind = Storage::Int; break;
    case MYSQL_TYPE_LONG: c.Type = ColumnType::Int; c.Kind = Storage::Int; break;
    case MYSQL_TYPE_LONGLONG: c.Type = ColumnType::BigInt; c.Kind = Storage::Int; break;
    case MYSQL_TYPE_YEAR: c.Type = ColumnType::Year; c.Kind = Storage::Int; break;
    // A BIT column's length is its count of bits, kept undivided.
    case MYSQL_TYPE_BIT: c.Type = ColumnType::Bit; c.Kind = Storage::Int; c.Length = f.length; break;
    case MYSQL_TYPE_FLOAT: c.Type = ColumnType::Float; c.Kind = Storage::Float; break;
    case MYSQL_TYPE_DOUBLE: c.Type = ColumnType::Double; c.Kind = Storage::Float; break;
    // f.length counts the sign and the point as well as the digits. Example: a signed column
    // reporting length 12 with 2 decimals loses 1 for the point and 1 for the sign, so Precision
    // is 10.
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: {
        c.Type = ColumnType::Decimal;
        c.Kind = Storage::Text;  // exact digits, converted on reading
        unsigned long len = f.length;
        if (f.decimals > 0 && len) --len;                 // the point
        if (!(f.flags & UNSIGNED_FLAG) && len) --len;     // the sign
        c.Precision = static_cast<unsigned>(len);
        c.Length = f.length;
        break;
    }
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE: c.Type = ColumnType::Date; c.Kind = Storage::DateTime; break;
    case MYSQL_TYPE_TIME: c.Type = ColumnType::Time; c.Kind = Storage::DateTime; break;
    case MYSQL_TYPE_DATETIME: c.Type = ColumnType::DateTime; c.Kind = Storage::DateTime; break;
    case MYSQL_TYPE_TIMESTAMP: c.Type = ColumnType::Timestamp; c.Kind = Storage::DateTime; break;
    case MYSQL_TYPE_ENUM: c.Type = ColumnType::Enum; c.Kind = Storage::Text; break;
    case MYSQL_TYPE_SET: c.Type = ColumnType::Set; c.Kind = Storage::Text; break;
    case MYSQL_TYPE_JSON: c.Type = ColumnType::Json; c.Kind = Storage::Text; break;
    // Geometry values are bytes, whatever the character set reports.
    case MYSQL_TYPE_GEOMETRY: c.Type = ColumnType::Geometry; c.Kind = Storage::Text; c.Binary = true; break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    // A blob-type field is a Text column unless its character set is binary.
    case MYSQL_TYPE_BLOB: c.Type = c.Binary ? ColumnType::Blob : ColumnType::Text; c.Kind = Storage::Text; break;
    case MYSQL_TYPE_STRING:
        c.Kind = Storage::Text;
        // An ENUM or SET column can arrive typed as a fixed string, told apart only by its flags.
        c.Type = (f.flags & ENUM_FLAG) ? ColumnType::Enum : (f.flags & SET_FLAG) ? ColumnType::Set : ColumnType::Char;
        break;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR: c.Type = ColumnType::VarChar; c.Kind = Storage::Text; break;
    default: c.Type = ColumnType::Other; c.Kind = Storage::Text; break;
    }
    return c;
}

// The structure is zeroed first, so the fields a kind does not set (the date of a TIME, the hours
// of a DATE) are sent as 0.
void toMysqlTime(const Value& v, MYSQL_TIME& t) {
    std::memset(&t, 0, sizeof t);
    int y, mo, d, h, mi, s, ms;
    if (v.kind == Value::Time) {
        // A time of day (or a duration): whole days become hours, as the server's TIME type holds them.
        double a = std::fabs(v.d);
        // Whole days become hours and the precision is the millisecond: 1.5 gives 36:00:00, -0.25
        // gives a negative 06:00:00.
        long long total = std::llround(a * 86400000.0);
        t.neg = v.d < 0;
        t.hour = static_cast<unsigned>(total / 3600000);
        t.minute = static_cast<unsigned>(total / 60000 % 60);
        t.second = static_cast<unsigned>(total / 1000 % 60);
        t.second_part = static_cast<unsigned long>(total % 1000) * 1000;
        t.time_type = MYSQL_TIMESTAMP_TIME;
        return;
    }
    // DateTimeToCivil rounds to the millisecond, so a value within half a millisecond of midnight
    // is sent as the next day.
    DateTimeToCivil(v.d, y, mo, d, h, mi, s, ms);
    t.year = static_cast<unsigned>(y);
    t.month = static_cast<unsigned>(mo);
    t.day = static_cast<unsigned>(d);
    if (v.kind == Value::Date) {
        t.time_type = MYSQL_TIMESTAMP_DATE;
        return;
    }
    t.hour = static_cast<unsigned>(h);
    t.minute = static_cast<unsigned>(mi);
    t.second = static_cast<unsigned>(s);
    t.second_part = static_cast<unsigned long>(ms) * 1000;
    t.time_type = MYSQL_TIMESTAMP_DATETIME;
}

// For a TIME the days are folded into the hours before dividing, and the sign applies to the
// whole: day 1, hour 2 gives 26 hours, 26/24 ≈ 1.0833. Other kinds go through CivilToDateTime, so
// a zero date gives its time of day alone.
TDateTime fromMysqlTime(const MYSQL_TIME& t) {
    if (t.time_type == MYSQL_TIMESTAMP_TIME) {
        double v = timeOfDay(static_cast<long long>(t.day) * 24 + t.hour, t.minute, t.second, t.second_part);
        return t.neg ? -v : v;
    }
    return CivilToDateTime(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day),
                           static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second),
                           static_cast<unsigned>(t.second_part));
}

// Parses the server's text for a temporal column: "yyyy-mm-dd[ hh:nn:ss[.ffffff]]" or "[-]h:nn:ss[.ffffff]".
bool parseTemporal(std::string_view s, ColumnType type, TDateTime& out) {
    // Reads a run of digits into v and moves i past it; false when no digit is there.
    auto num = [&](std::size_t& i, long long& v) {
        std::size_t b = i;
        v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
        return i > b;
    };
    std::size_t i = 0;
    long long a, b, c;
    // A TIME may be negative and its hours may pass 23; the sign is applied after the whole value
    // is built.
    if (type == ColumnType::Time) {
        bool neg = !s.empty() && s[0] == '-';
        if (neg) ++i;
        if (!num(i, a) || i >= s.size() || s[i++] != ':' || !num(i, b) || i >= s.size() || s[i++] != ':' || !num(i, c))
            return false;
        unsigned micro = 0;
        if (i < s.size() && s[i] == '.') {
            unsigned scale = 100000;
            // The first fraction digit counts 100000 microseconds, so ".5" is 500000; after six
            // digits scale is 0 and later digits add nothing.
            for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) micro += (s[i] - '0') * scale;
        }
        double v = timeOfDay(a, b, c, micro);
        out = neg ? -v : v;
        return true;
    }
    // A date may stand alone, the time of day then midnight; its time part follows a space or a
    // 'T'. "0000-00-00" reads as 0, as CivilToDateTime gives the zero date its time alone.
    if (!num(i, a) || i >= s.size() || s[i++] != '-' || !num(i, b) || i >= s.size() || s[i++] != '-' || !num(i, c))
        return false;
    long long h = 0, mi = 0, se = 0;
    unsigned micro = 0;
    if (i < s.size() && (s[i] == ' ' || s[i] == 'T')) {
        ++i;
        if (!num(i, h) || i >= s.size() || s[i++] != ':' || !num(i, mi) || i >= s.size() || s[i++] != ':' || !num(i, se))
            return false;
        if (i < s.size() && s[i] == '.') {
            unsigned scale = 100000;
            for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10) micro += (s[i] - '0') * scale;
        }
    }
    out = CivilToDateTime(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c), static_cast<int>(h),
                          static_cast<int>(mi), static_cast<int>(se), micro);
    return true;
}

// The big-endian bytes of a BIT value.
std::int64_t bitValue(const char* p, unsigned long n) {
    // Example: the bytes 0x01 0x02 give 258.
    std::uint64_t v = 0;
    for (unsigned long k = 0; k < n; ++k) v = (v << 8) | static_cast<unsigned char>(p[k]);
    return static_cast<std::int64_t>(v);
}

// One cell of the text protocol as its column's kind of cell (CellKindOf).
void textCell(Cell& cell, const ColumnInfo& c, const char* p, unsigned long n) {
    // Text that does not read as a number leaves the cell 0, as from_chars leaves its target
    // untouched on failure.
    switch (c.Kind) {
    case Storage::Int: {
        if (c.Type == ColumnType::Bit) {  // BIT arrives as big-endian bytes
            cell.i = bitValue(p, n);
            return;
        }
        std::int64_t v = 0;
        // An unsigned value keeps its 64 bits: one above 2^63 - 1 reads back negative unless the
        // reader takes ColumnInfo.Unsigned into account.
        if (c.Unsigned) {
            std::uint64_t u = 0;
            std::from_chars(p, p + n, u);
            v = static_cast<std::int64_t>(u);
        } else {
            std::from_chars(p, p + n, v);
        }
        cell.i = v;
        return;
    }
    case Storage::Float: {
        double v = 0;
        std::from_chars(p, p + n, v);
        cell.d = v;
        return;
    }
    // A temporal text that does not parse is stored as 0.
    case Storage::DateTime: {
        TDateTime v = 0;
        if (!parseTemporal(std::string_view(p, n), c.Type, v)) v = 0;
        cell.d = v;
        return;
    }
    // The cell points into the library's row buffer, good only until the next row is fetched;
    // ResultSetSink copies it.
    case Storage::Text:
        cell.p = p;
        cell.n = static_cast<std::uint32_t>(n);
        return;
    }
}

// Collects rows into a ResultSet.
class ResultSetSink : public RowSink {
public:
    // Null until Begin; one ResultSet for each result the sink is given.
    std::unique_ptr<ResultSet> rs;
    void Begin(const std::vector<ColumnInfo>& columns, std::size_t rowCount) override {
        rs = std::make_unique<ResultSet>(columns);
        rs->Reserve(rowCount);
    }
    // Texts are copied into the result's arena, since the cell points into a buffer the next fetch
    // overwrites. A null cell is skipped and keeps the null AddRow gave it.
    void Row(const Cell* cells, const char* nulls) override {
        rs->AddRow();
        for (std::size_t i = 0; i < rs->ColumnCount(); ++i) {
            if (nulls[i]) continue;
            const Cell& c = cells[i];
            switch (c.kind) {
            case Cell::Int: rs->SetInt(i, c.i); break;
            case Cell::Float: rs->SetFloat(i, c.d); break;
            case Cell::Text: rs->SetText(i, c.p, c.n); break;
            }
        }
    }
};

// A date-time cell's TDateTime, as fromMysqlTime gives it. Rows of one result mostly share their day
// with the row before, so the day number of the last date is kept.
class TemporalConverter {
public:
    // A TIME and a zero date need no day number and go through fromMysqlTime. The cache starts at
    // 0-0-0, which only the zero date matches, and that never reaches it, so the first date always
    // computes its day number.
    TDateTime operator()(const MYSQL_TIME& t) {
        if (t.time_type == MYSQL_TIMESTAMP_TIME || (t.year == 0 && t.month == 0 && t.day == 0)) return fromMysqlTime(t);
        if (t.year != year_ || t.month != month_ || t.day != day_) {
            year_ = t.year;
            month_ = t.month;
            day_ = t.day;
            days_ = DateToDayNumber(static_cast<int>(t.year), static_cast<int>(t.month), static_cast<int>(t.day));
        }
        return onDay(days_, timeOfDay(static_cast<int>(t.hour), static_cast<int>(t.minute), static_cast<int>(t.second),
                                      static_cast<unsigned>(t.second_part)));
    }

private:
    unsigned year_ = 0, month_ = 0, day_ = 0;
    long long days_ = 0;
};

}  // namespace

// ---- session -------------------------------------------------------------------------------------

Session::~Session() { Disconnect(); }

namespace {

// The last error of a session's handle (none without a handle).
Error handleError(MYSQL* m) {
    // Without a handle the Error is left as default-constructed.
    Error e;
    if (!m) return e;
    e.Code = mysql_errno(m);
    e.SqlState = mysql_sqlstate(m);
    e.Message = mysql_error(m);
    return e;
}

}  // namespace

Error Session::lastError() const { return handleError(mysql_); }

// Any current connection is closed first, along with its kept statements. A time-out of 0 leaves
// the library's default in place.
void Session::Connect(const ConnectOptions& o) {
    Disconnect();
    InitLibrary();
    MYSQL* m = mysql_init(nullptr);
    // No handle is kept yet, so nothing needs closing before the throw.
    if (!m) throw Failure(Error{CR_OUT_OF_MEMORY, "HY000", "Клиенту MySQL не хватило памяти"});
    unsigned ct = o.ConnectTimeout, rt = o.ReadTimeout, wt = o.WriteTimeout;
    if (ct) mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &ct);
    if (rt) mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &rt);
    if (wt) mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &wt);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A host is reached over TCP at the port given, "localhost" too (the library would take the default
    // socket for it, whatever the port): the server a configuration names is the one at that address.
    // A socket is named by its path.
    if (o.Socket.empty()) {
        unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
    }
    const char* host = o.Host.empty() ? (o.Socket.empty() ? "127.0.0.1" : "localhost") : o.Host.c_str();
    // Found rows instead of changed rows: an UPDATE that matches its row counts 1 even when no value changes,
    // so "0 rows" always means the row was not there.
    unsigned long flags = CLIENT_FOUND_ROWS;
    // No database when none is named; port 0 lets the library take its default.
    if (!mysql_real_connect(m, host, o.User.c_str(), o.Password.c_str(), o.Database.empty() ? nullptr : o.Database.c_str(),
                            o.Port, o.Socket.empty() ? nullptr : o.Socket.c_str(), flags)) {
        // The error is read before mysql_close, which frees the handle it lives in.
        Error e{mysql_errno(m), mysql_sqlstate(m), mysql_error(m)};
        mysql_close(m);
        throw Failure(std::move(e));
    }
    // The handle is kept before the next query, so the Disconnect on its failure closes it.
    mysql_ = m;
    // The session's sql_mode is replaced by the configured one; if the server refuses it, the
    // session is closed and the server's error thrown.
    std::string set = "SET SESSION sql_mode='" + o.SqlMode + "'";
    if (mysql_real_query(m, set.data(), set.size()) != 0) {
        Error e = lastError();
        Disconnect();
        throw Failure(std::move(e));
    }
}

void Session::Disconnect() noexcept {
    // Kept statements belong to the connection that prepared them.
    prepared_.clear();
    // The handle is nulled, so a second call and the destructor do nothing.
    if (mysql_) {
        mysql_close(mysql_);
        mysql_ = nullptr;
    }
}

// This session's own handle and statements go first; the other is left without a handle, so its
// Disconnect or destructor does not close the one taken over.
void Session::TakeOver(Session& other) noexcept {
    Disconnect();
    // The other's kept statements name the other session: they go.
    other.prepared_.clear();
    mysql_ = other.mysql_;
    other.mysql_ = nullptr;
}

// The statement is prepared anew on every call, not taken from Prepared's collection. Only a
// statement without parameters can fall back to the text protocol, which has nothing to bind them
// to.
Outcome Session::Execute(const std::string& sql, const std::vector<Value>& params, RowSink* sink) {
    if (!mysql_) throw Failure(Error{CR_SERVER_GONE_ERROR, "HY000", "Нет соединения с сервером MySQL", true});
    std::unique_ptr<PreparedStatement> st;
    try {
        st = std::make_unique<PreparedStatement>(*this, sql);
    } catch (const Failure& f) {
        if (params.empty() && IsNotPreparable(f.error().Code)) return ExecuteText(sql, sink);
        Error e = f.error();
        // NotExecuted marks a failure met before the statement ran.
        e.NotExecuted = true;
        throw Failure(std::move(e));
    }
    return st->Execute(params, sink);
}

unsigned Session::WarningCount() const noexcept { return mysql_ ? mysql_warning_count(mysql_) : 0; }

// The collection is keyed by the exact text. A reference returned here stays good until a later
// call with a new text clears the collection, or until Disconnect or TakeOver.
PreparedStatement& Session::Prepared(const std::string& sql) {
    auto it = prepared_.find(sql);
    if (it != prepared_.end()) return *it->second;
    // A few texts recur; a session that has met many starts its collection over.
    constexpr std::size_t kKept = 32;
    if (prepared_.size() >= kKept) prepared_.clear();
    // If preparing throws, nothing is added, though a full collection has already been cleared.
    auto st = std::make_unique<PreparedStatement>(*this, sql);
    return *prepared_.emplace(sql, std::move(st)).first->second;
}

Outcome Session::ExecuteText(const std::string& sql, RowSink* sink) {
    if (!mysql_) throw Failure(Error{CR_SERVER_GONE_ERROR, "HY000", "Нет соединения с сервером MySQL"});
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) throw Failure(lastError());
    Outcome out;
    MYSQL_RES* res = mysql_store_result(mysql_);
    // No stored result and no fields is a statement without rows (an INSERT, an UPDATE); fields
    // without a stored result is a failure.
    if (!res) {
        if (mysql_field_count(mysql_) != 0) throw Failure(lastError());
        out.RowsAffected = mysql_affected_rows(mysql_);
        out.InsertId = mysql_insert_id(mysql_);
        return out;
    }
    unsigned n = mysql_num_fields(res);
    MYSQL_FIELD* fields = mysql_fetch_fields(res);
    std::vector<ColumnInfo> cols;
    cols.reserve(n);
    for (unsigned i = 0; i < n; ++i) cols.push_back(describe(fields[i]));
    ResultSetSink own;
    RowSink& to = sink ? *sink : own;
    try {
        // The whole result is stored first, so its row count is known before the first row.
        to.Begin(cols, static_cast<std::size_t>(mysql_num_rows(res)));
        std::vector<Cell> cells(n);
        std::vector<char> nulls(n);
        // The cell kinds are fixed per column once; textCell only fills in the values for each
        // row.
        for (unsigned i = 0; i < n; ++i) cells[i].kind = CellKindOf(cols[i].Kind);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            unsigned long* len = mysql_fetch_lengths(res);
            for (unsigned i = 0; i < n; ++i) {
                // A null cell keeps the previous row's value in its Cell; the flag tells the sink
                // to ignore it.
                nulls[i] = row[i] == nullptr;
                if (row[i]) textCell(cells[i], cols[i], row[i], len[i]);
            }
            to.Row(cells.data(), nulls.data());
        }
    } catch (...) {
        mysql_free_result(res);
        throw;
    }
    mysql_free_result(res);
    // Drain any further results so the connection stays usable.
    while (mysql_more_results(mysql_) && mysql_next_result(mysql_) == 0) {
        if (MYSQL_RES* x = mysql_store_result(mysql_)) mysql_free_result(x);
    }
    out.HasResult = true;
    // Null when the caller's sink took the rows.
    out.Result = std::move(own.rs);
    return out;
}

// ---- prepared statements -------------------------------------------------------------------------

PreparedStatement::PreparedStatement(Session& s, const std::string& sql) : session_(s) {
    // A constructor that throws runs no destructor, so every failure below cleans up for itself.
    if (!s.Handle()) throw Failure(Error{CR_SERVER_GONE_ERROR, "HY000", "Нет соединения с сервером MySQL"});
    stmt_ = mysql_stmt_init(s.Handle());
    if (!stmt_) throw Failure(Error{CR_OUT_OF_MEMORY, "HY000", "Клиенту MySQL не хватило памяти"});
    if (mysql_stmt_prepare(stmt_, sql.data(), sql.size()) != 0) {
        // The error is read from the statement before closing it.
        Error e = lastError();
        mysql_stmt_close(stmt_);
        stmt_ = nullptr;
        throw Failure(std::move(e));
    }
    paramCount_ = mysql_stmt_param_count(stmt_);
}

PreparedStatement::~PreparedStatement() {
    if (stmt_) mysql_stmt_close(stmt_);
}

// A statement without a result set has no metadata and gets an empty list.
std::vector<ColumnInfo> PreparedStatement::Describe() {
    std::vector<ColumnInfo> cols;
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
    if (!meta) return cols;
    unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    for (unsigned i = 0; i < n; ++i) cols.push_back(describe(fields[i]));
    mysql_free_result(meta);
    return cols;
}

// The statement's own error, else the session's: a failure met while the rows stream in (the
// statement or its session killed, the network gone) is left on the session's handle. A failure
// never goes without a number, so that callers can tell a lost session from the rest.
Error PreparedStatement::lastError() const {
    Error e;
    e.Code = mysql_stmt_errno(stmt_);
    if (e.Code != 0) {
        e.SqlState = mysql_stmt_sqlstate(stmt_);
        e.Message = mysql_stmt_error(stmt_);
        return e;
    }
    e = handleError(session_.Handle());
    // A failure with no number on either side gets CR_UNKNOWN_ERROR, so its Code is never 0.
    if (e.Code == 0) e = Error{CR_UNKNOWN_ERROR, "HY000", "Неизвестная ошибка MySQL"};
    return e;
}

// Every bind points at params' own storage or at the local pt and pl vectors, all sized before any
// pointer is taken, so they stay put until the execute below has sent the values.
Outcome PreparedStatement::Execute(const std::vector<Value>& params, RowSink* sink) {
    if (params.size() != paramCount_)
        throw Failure(Error{CR_PARAMS_NOT_BOUND, "HY000",
                            "В запросе параметров: " + std::to_string(paramCount_) + ", значений дано: " +
                                std::to_string(params.size())});
    std::vector<MYSQL_BIND> pb(paramCount_);
    std::vector<MYSQL_TIME> pt(paramCount_);
    std::vector<unsigned long> pl(paramCount_);
    for (unsigned i = 0; i < paramCount_; ++i) {
        MYSQL_BIND& b = pb[i];
        std::memset(&b, 0, sizeof b);
        const Value& v = params[i];
        switch (v.kind) {
        case Value::Null: b.buffer_type = MYSQL_TYPE_NULL; break;
        case Value::Int:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = const_cast<std::int64_t*>(&v.i);
            break;
        case Value::Float:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = const_cast<double*>(&v.d);
            break;
        case Value::Text:
        case Value::Blob:
            b.buffer_type = v.kind == Value::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
            b.buffer = const_cast<char*>(v.s.data());
            // The length is kept in pl, whose entries stay in place for the execute.
            pl[i] = static_cast<unsigned long>(v.s.size());
            b.buffer_length = pl[i];
            b.length = &pl[i];
            break;
        case Value::DateTime:
        case Value::Date:
        case Value::Time:
            toMysqlTime(v, pt[i]);
            b.buffer_type = v.kind == Value::DateTime ? MYSQL_TYPE_DATETIME
                          : v.kind == Value::Date     ? MYSQL_TYPE_DATE
                                                      : MYSQL_TYPE_TIME;
            b.buffer = &pt[i];
            b.buffer_length = sizeof(MYSQL_TIME);
            break;
        }
    }
    // A statement without parameters binds nothing.
    if (paramCount_ && mysql_stmt_bind_param(stmt_, pb.data()) != 0) throw Failure(lastError());
    if (mysql_stmt_execute(stmt_) != 0) throw Failure(lastError());

    Outcome out;
    // No fields means no result set: the affected count (rows found, under the CLIENT_FOUND_ROWS
    // flag Connect sets) and the insert id.
    if (mysql_stmt_field_count(stmt_) == 0) {
        out.RowsAffected = mysql_stmt_affected_rows(stmt_);
        out.InsertId = mysql_stmt_insert_id(stmt_);
        return out;
    }
    // The rows are not stored first: each is handed on as it arrives, while the server still sends the
    // next ones.
    MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
    if (!meta) {
        Error e = lastError();
        mysql_stmt_free_result(stmt_);
        throw Failure(std::move(e));
    }
    unsigned n = mysql_num_fields(meta);
    MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    std::vector<ColumnInfo> cols;
    cols.reserve(n);
    for (unsigned i = 0; i < n; ++i) cols.push_back(describe(fields[i]));

    // Integers and reals are written straight into their cells; date-times, texts and BIT values are
    // turned into cells after each fetch.
    enum class After : std::uint8_t { None, Time, Text, Bit };
    // These vectors are sized once: the binds point into them, so none may be resized while the
    // rows are fetched; only the inner text buffers are, and are bound again when they are.
    std::vector<Cell> cells(n);
    std::vector<After> after(n);
    std::vector<MYSQL_BIND> binds(n);
    std::vector<MYSQL_TIME> times(n);
    std::vector<std::vector<char>> texts(n);
    std::vector<unsigned long> lengths(n);
    std::vector<char> nulls(n);  // what the driver sets through my_bool pointers
    std::vector<my_bool> errors(n);
    std::vector<unsigned> converted;  // the columns that are not None
    for (unsigned i = 0; i < n; ++i) {
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        b.is_null = &nulls[i];
        b.length = &lengths[i];
        b.error = &errors[i];
        const ColumnInfo& c = cols[i];
        // Integers go straight into the cell; is_unsigned tells the library how to take the
        // column's value into the 64-bit buffer.
        if (c.Kind == Storage::Int && c.Type != ColumnType::Bit) {
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &cells[i].i;
            b.is_unsigned = c.Unsigned;
        } else if (c.Kind == Storage::Float) {
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &cells[i].d;
        } else if (c.Kind == Storage::DateTime) {
            // Date-times are fetched in their own temporal type into a MYSQL_TIME and converted
            // after the fetch.
            b.buffer_type = fields[i].type;
            b.buffer = &times[i];
            b.buffer_length = sizeof(MYSQL_TIME);
            after[i] = After::Time;
        } else {
            // Room for the declared length (a long text's grows when a value needs more).
            constexpr unsigned long kFirstRoom = 4096;
            // The first buffer is the declared byte length kept between 8 and 4096, plus 1: a
            // field of length 80 gets 81 bytes, one of 4 gets 9, a long text of 65535 gets 4097.
            texts[i].resize(std::min<unsigned long>(std::max<unsigned long>(fields[i].length, 8), kFirstRoom) + 1);
            // BIT values arrive as big-endian bytes and are turned into an integer by bitValue
            // after the fetch.
            b.buffer_type = c.Binary || c.Type == ColumnType::Bit ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            b.buffer = texts[i].data();
            b.buffer_length = static_cast<unsigned long>(texts[i].size());
            after[i] = c.Type == ColumnType::Bit ? After::Bit : After::Text;
        }
        cells[i].kind = CellKindOf(c.Kind);
        // Only these columns are visited after each fetch; integers and reals are already in their
        // cells.
        if (after[i] != After::None) converted.push_back(i);
    }
    mysql_free_result(meta);
    // The rest of the result is freed before throwing, so the session stays usable.
    auto fail = [&]() {
        Error e = lastError();
        mysql_stmt_free_result(stmt_);
        throw Failure(std::move(e));
    };
    if (mysql_stmt_bind_result(stmt_, binds.data()) != 0) fail();
    ResultSetSink own;
    RowSink& to = sink ? *sink : own;
    TemporalConverter temporal;
    int rc;
    try {
        // The rows are not stored, so their count is not known up front.
        to.Begin(cols, 0);
        // The loop ends at MYSQL_NO_DATA when the rows run out, or at 1 on an error; a truncation
        // still delivers the row.
        while ((rc = mysql_stmt_fetch(stmt_)) == 0 || rc == MYSQL_DATA_TRUNCATED) {
            if (rc == MYSQL_DATA_TRUNCATED) {
                // A value longer than its column's buffer so far: the buffer grows, the value is fetched
                // again whole, and the later rows are fetched into the larger buffer.
                bool grown = false;
                for (unsigned i : converted) {
                    // errors marks the columns that did not fit. Example: a 4097-byte buffer and a
                    // 10000-byte value give lengths 10000, a 10001-byte buffer, and the value
                    // fetched again from offset 0.
                    if (!errors[i] || nulls[i] || (after[i] != After::Text && after[i] != After::Bit)) continue;
                    texts[i].resize(static_cast<std::size_t>(lengths[i]) + 1);
                    binds[i].buffer = texts[i].data();
                    binds[i].buffer_length = static_cast<unsigned long>(texts[i].size());
                    if (mysql_stmt_fetch_column(stmt_, &binds[i], i, 0) != 0) fail();
                    grown = true;
                }
                // The library keeps the binds as they were bound, so the grown buffers are bound
                // again for the later rows.
                if (grown && mysql_stmt_bind_result(stmt_, binds.data()) != 0) fail();
            }
            for (unsigned i : converted) {
                if (nulls[i]) continue;
                Cell& cell = cells[i];
                switch (after[i]) {
                case After::None: break;
                case After::Time: cell.d = temporal(times[i]); break;
                case After::Text:
                    cell.p = texts[i].data();
                    // The length never reaches past the buffer.
                    cell.n = static_cast<std::uint32_t>(std::min<unsigned long>(lengths[i], texts[i].size()));
                    break;
                case After::Bit: cell.i = bitValue(texts[i].data(), std::min<unsigned long>(lengths[i], texts[i].size())); break;
                }
            }
            // The text cells point into the fetch buffers, which the next fetch overwrites; the
            // sink has to copy what it keeps.
            to.Row(cells.data(), nulls.data());
        }
    } catch (...) {
        // Reads (and drops) the rest of the result, so the session stays usable.
        mysql_stmt_free_result(stmt_);
        throw;
    }
    // rc 1 is a failure met while the rows streamed in; MYSQL_NO_DATA is the normal end.
    if (rc == 1) fail();
    mysql_stmt_free_result(stmt_);
    out.HasResult = true;
    out.Result = std::move(own.rs);
    return out;
}

}  // namespace mariadb
