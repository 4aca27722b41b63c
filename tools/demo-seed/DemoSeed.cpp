/*
 * Generates simulated plant history and live rows in a MariaDB database through the C client
 * library. The `Db` wrapper runs statements and reads single rows, and `Inserter` batches rows
 * into multi-row INSERTs. Section models (two jig machines, flotation, two belts, a hydrosizer)
 * each turn one minute into a value row plus journal lines, driven by bounded random walks and
 * random outages. `SeedHistory` resumes each table after its newest row and fills minutes up to an
 * end minute. `ReadHandover` turns the newest rows into command-line state for the simulators, and
 * `JigLive` keeps adding jig minutes and state rows as the clock advances.
 */
#include "tools/demo-seed/DemoSeed.h"

#include "db/MariaSession.h"
#include "rtl/DateUtils.h"
#include "tools/pufsim/PufSimulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <tuple>

namespace demoseed {

// ---- database ------------------------------------------------------------------------------------------

Db::Db(const Connection& c) {
    // mysql_init(nullptr) allocates a fresh handle that the destructor later closes; a null result
    // means allocation failed, so nothing needs closing before the throw.
    m_ = mysql_init(nullptr);
    if (!m_) throw std::runtime_error("mysql_init failed");
    unsigned timeout = 10;
    // The connect timeout is in seconds, so a server that never answers fails the constructor
    // after about 10 seconds.
    mysql_optionsv(m_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_optionsv(m_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // An empty socket path means a TCP connection to the given host and port; a socket path forces
    // the host to "localhost", which the client library needs in order to use the Unix socket.
    if (!mysql_real_connect(m_, c.socket.empty() ? c.host.c_str() : "localhost", c.user.c_str(), c.password.c_str(),
                            c.database.c_str(), c.port, c.socket.empty() ? nullptr : c.socket.c_str(), 0)) {
        // The error text is copied before mysql_close, because closing frees the handle that owns
        // the message.
        std::string e = mysql_error(m_);
        mysql_close(m_);
        throw std::runtime_error("cannot connect: " + e);
    }
    // An empty sql_mode turns off strict checks for the session, so every later statement runs
    // without them.
    Exec("SET SESSION sql_mode=''");
}

Db::~Db() { mysql_close(m_); }

// Runs one statement and discards any result set; every failure goes through fail(), which always
// throws.
void Db::Exec(const std::string& sql) {
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) fail(sql);
    // The result has to be stored and freed, or the next query on this connection fails with
    // commands out of sync. A null result with a nonzero field count means the statement did
    // return rows but they could not be read.
    if (MYSQL_RES* r = mysql_store_result(m_)) mysql_free_result(r);
    else if (mysql_field_count(m_) > 0) fail(sql);  // its rows were lost on the way
}

void Db::fail(const std::string& sql) {
    // Only the first 300 characters of the statement go into the message, so a batch of 1000 rows
    // does not flood the error text.
    const std::string what = std::string(mysql_error(m_)) + "\nin: " + sql.substr(0, 300);
    // Session-lost error numbers get their own exception type, so callers can tell a dropped
    // connection apart from a bad statement.
    if (mariadb::IsSessionLost(mysql_errno(m_))) throw ConnectionLost(what);
    throw std::runtime_error(what);
}

// Returns the first row as a column-to-text map. No row, or a statement without a result set,
// gives an empty map. Only the first row is read; any later rows are freed unread.
std::map<std::string, std::string> Db::Row(const std::string& sql) {
    if (mysql_real_query(m_, sql.data(), sql.size()) != 0) fail(sql);
    std::map<std::string, std::string> out;
    MYSQL_RES* r = mysql_store_result(m_);
    if (!r) {
        if (mysql_field_count(m_) > 0) fail(sql);  // its rows were lost on the way: not "no row"
        return out;
    }
    if (MYSQL_ROW row = mysql_fetch_row(r)) {
        MYSQL_FIELD* fields = mysql_fetch_fields(r);
        // NULL columns are left out of the map, so get() falls back to its default for them, the
        // same as for a missing column.
        for (unsigned i = 0; i < mysql_num_fields(r); ++i)
            if (row[i]) out[fields[i].name] = row[i];
    }
    mysql_free_result(r);
    return out;
}

// Escapes a string and wraps it in single quotes, for example it's becomes 'it\'s'.
std::string Db::Quote(const std::string& s) {
    // Escaping can at most double each byte. The extra three bytes hold the two quotes and the
    // terminating NUL the escape function writes.
    std::string out(s.size() * 2 + 3, '\0');
    // The escaped text is written from offset 1, leaving room for the opening quote; n is its
    // length without the NUL.
    unsigned long n = mysql_real_escape_string(m_, &out[1], s.data(), s.size());
    out[0] = '\'';
    out[n + 1] = '\'';
    out.resize(n + 2);
    return out;
}

namespace {

// Collects the rows of one table and writes them as multi-row INSERTs; Flush() writes the rest.
class Inserter {
public:
    Inserter(Db& db, const std::string& table, const std::string& columns)
        : db_(db), head_("INSERT INTO " + table + " (" + columns + ") VALUES ") {}
    // Each call adds one parenthesised row, and the thousandth row sends the batch. Rows left in
    // the buffer are lost unless Flush() is called afterwards.
    void Row(const std::string& values) {
        if (!buf_.empty()) buf_ += ",";
        buf_ += "(" + values + ")";
        if (++rows_ >= 1000) Flush();
    }
    void Flush() {
        // With nothing buffered there is no statement to send; an INSERT with no rows would be a
        // syntax error.
        if (rows_ == 0) return;
        db_.Exec(head_ + buf_);
        buf_.clear();
        rows_ = 0;
    }

private:
    Db& db_;
    std::string head_;
    std::string buf_;
    int rows_ = 0;
};

// Fixed-point text with the given number of decimals, for example num(12.345, 1) gives "12.3"; it
// never uses exponent form.
std::string num(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// Joins the parts with ", ", which gives both column lists and VALUES lists.
std::string list(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts) {
        if (!s.empty()) s += ", ";
        s += p;
    }
    return s;
}

// Wraps without escaping. It is used only for moments built by Stamp, which contain no quotes.
std::string quoted(const std::string& moment) { return "'" + moment + "'"; }

// Reads a column as a number. A missing column, or text stod cannot parse, gives the fallback.
double get(const Stored& row, const char* column, double fallback) {
    auto it = row.find(column);
    if (it == row.end()) return fallback;
    try {
        return std::stod(it->second);
    } catch (const std::exception&) {
        return fallback;
    }
}

// Rounds down even for negative a, which plain division would round toward zero. For example,
// floorDiv(-1, 60) is -1, where -1 / 60 is 0. It assumes b is positive.
long long floorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Minute within its day, always 0 to 1439; minuteOfDay(-1) is -1 - (-1) * 1440 = 1439.
int minuteOfDay(long long minute) { return static_cast<int>(minute - floorDiv(minute, 1440) * 1440); }

// The minute counts start at 1970-01-01; the calendar's day numbers at 1899-12-30.
constexpr long long kUnixEpochDay = 25569;

}  // namespace

// ---- time -----------------------------------------------------------------------------------------------

long long NowSecond() {
    std::time_t t = std::time(nullptr);
    std::tm lt{};
    localtime_r(&t, &lt);
    // Uses the local calendar date and clock, so the count is local wall time in seconds since the
    // epoch, not UTC seconds.
    const long long day = DateToDayNumber(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) - kUnixEpochDay;
    return (day * 1440 + lt.tm_hour * 60 + lt.tm_min) * 60 + lt.tm_sec;
}

long long NowMinute() { return floorDiv(NowSecond(), 60); }

// Formats a minute count plus a second as "YYYY-MM-DD HH:MM:SS". floorDiv keeps the day and the
// minute of the day consistent for minutes before the epoch.
std::string Stamp(long long minute, int second) {
    const long long day = floorDiv(minute, 1440);
    const int mod = minuteOfDay(minute);
    int y = 0, m = 0, d = 0;
    DayNumberToDate(day + kUnixEpochDay, y, m, d);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, mod / 60, mod % 60, second);
    return b;
}

bool ParseStamp(const std::string& text, long long& minute) {
    int y, mo, d, h = 0, mi = 0;
    // A date alone (three fields) means midnight, because h and mi start at zero. Four fields, a
    // date and an hour with no minute, is rejected.
    const int n = std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    if (n != 3 && n != 5) return false;
    if (y < 1 || y > 9999 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59) return false;
    // A day the month does not have (the 31st of April) is no date, not the first of the next month.
    const long long day = DateToDayNumber(y, mo, d);
    int cy = 0, cm = 0, cd = 0;
    // Converting the day number back to a date is how an impossible day is detected.
    DayNumberToDate(day, cy, cm, cd);
    if (cm != mo || cd != d) return false;
    // The inverse of Stamp for whole minutes; seconds in the text are ignored.
    minute = (day - kUnixEpochDay) * 1440 + h * 60 + mi;
    return true;
}

// ---- values -----------------------------------------------------------------------------------------------

double Walk::Step(Random& r, double minutes) {
    // Mean-reverting walk: the pull closes the gap to the target in proportion to the elapsed
    // minutes, and the noise grows with their square root, so one 4-minute step spreads like four
    // 1-minute steps. For example, value 200, target 260, pull 0.08 over 1 minute drifts by 4.8
    // before noise.
    value += pull * minutes * (target - value) + noise * std::sqrt(minutes) * r.Gauss();
    // The clamp keeps every walk inside [lo, hi], however large the noise draw.
    value = std::clamp(value, lo, hi);
    return value;
}

// True while the section is off. During an outage it stays off until `until`. Otherwise each
// minute has a chance of perDay/1440 of starting one, so perDay 2 gives about two outages a day.
bool Outage::Off(long long minute, Random& r, long long quietAfter) {
    if (minute < until) return true;
    if (!r.Chance(perDay / 1440)) return false;
    const int len = r.Int(minLen, maxLen);
    // An outage that would run past quietAfter is never started, so the section is running at that
    // minute. This is how history ends in the state the simulators take over.
    if (minute + len > quietAfter) return false;
    until = minute + len;
    return true;
}

// ---- jig machines ---------------------------------------------------------------------------------------

const char* const JigMachine::kColumns =
    "PostMoment, TPST_1, TPST_2, TPST_3, ZPST_1, ZPST_2, ZPST_3, TIN, TOUT, TPAUSA, KKP, TS_1, TS_2, TS_3, RAB, NRAB";

// Machine 1 gets set-points 260, 240 and 220, and the other machine 210, 190 and 170; each bed
// walk begins at its compartment's set-point.
JigMachine::JigMachine(int machine) : machine_(machine) {
    // The coarse machine carries a deeper bed than the fine one.
    const double base = machine == 1 ? 260 : 210;
    for (int k = 0; k < 3; ++k) {
        setp_[k] = base - 20 * k;
        bed_[k] = Walk{setp_[k], setp_[k], 0.08, 4, 60, 400};
        ts_[k] = Walk{45.0 - 5 * k, 45.0 - 5 * k, 0.05, 2, 5, 95};
    }
    tin_ = Walk{34, 34, 0.1, 0.6, 20, 45};
    tout_ = Walk{36, 36, 0.1, 0.6, 20, 45};
    // The two machines run at different base stroke frequencies, 52 and 58.
    const double f = machine == 1 ? 52.0 : 58.0;
    kkp_ = Walk{f, f, 0.1, 0.5, 35, 70};
}

void JigMachine::Resume(const Stored& row) {
    static const char* const bed[3] = {"TPST_1", "TPST_2", "TPST_3"};
    static const char* const setp[3] = {"ZPST_1", "ZPST_2", "ZPST_3"};
    static const char* const ts[3] = {"TS_1", "TS_2", "TS_3"};
    // A missing RAB or NRAB counts as running and fed. Fed is never true while stopped.
    running_ = get(row, "RAB", 1) != 0;
    fed_ = running_ && get(row, "NRAB", 1) != 0;
    for (int k = 0; k < 3; ++k) {
        setp_[k] = std::clamp(get(row, setp[k], setp_[k]), 120.0, 340.0);
        bed_[k].value = std::clamp(get(row, bed[k], bed_[k].value), bed_[k].lo, bed_[k].hi);
        // A stopped machine writes zeros for these columns, so they are read back only from a
        // running row. Otherwise the walks would restart from a stopped row's zero, which is
        // clamped to their lower bound.
        if (running_) ts_[k].value = std::clamp(get(row, ts[k], ts_[k].value), ts_[k].lo, ts_[k].hi);
    }
    if (running_) {
        tin_.value = std::clamp(get(row, "TIN", tin_.value), tin_.lo, tin_.hi);
        tout_.value = std::clamp(get(row, "TOUT", tout_.value), tout_.lo, tout_.hi);
        kkp_.value = std::clamp(get(row, "KKP", kkp_.value), kkp_.lo, kkp_.hi);
    }
}

Minute JigMachine::Step(long long minute, Random& r) {
    Minute out;
    const int mod = minuteOfDay(minute);
    // Shift changes are at 07:00 and 19:00. A 30% chance then moves each set-point by -20, -10, 0,
    // 10 or 20 within 120 to 340.
    if (mod == 7 * 60 || mod == 19 * 60) {
        out.log.emplace_back(Stamp(minute), mod == 7 * 60 ? "Смена №1 принята" : "Смена №2 принята");
        if (r.Chance(0.3))  // the shift sometimes changes a bed-height set-point
            for (double& s : setp_) s = std::clamp(s + 10 * std::round(r.Uniform(-2, 2)), 120.0, 340.0);
    }
    // Jig stops and feed gaps are drawn without a quietAfter minute. Jig history can therefore end
    // stopped or unfed, and JigLive continues from whatever state it ends in.
    const bool running = !stops_.Off(minute, r);
    const bool fed = running && !feed_.Off(minute, r);
    // The journal line carries a second inside the minute: 12 for start or stop, 30 for feed. When
    // both change in the same minute, only the start or stop line is written.
    if (running != running_)
        out.log.emplace_back(Stamp(minute, 12), running ? "Машина запущена" : "Машина остановлена");
    else if (fed != fed_)
        out.log.emplace_back(Stamp(minute, 30), fed ? "Подача питания возобновлена" : "Подача питания прекращена");
    running_ = running;
    fed_ = fed;
    for (int k = 0; k < 3; ++k) {
        // Without feed the bed settles 40 below its set-point, and the stroke walks head for 10.
        bed_[k].target = fed ? setp_[k] : setp_[k] - 40;
        v_[k] = bed_[k].Step(r);
        ts_[k].target = fed ? 45 - 5 * k : 10;
        // While stopped the stroke walks are not stepped, so they resume from their last value;
        // only the written value is 0.
        s_[k] = running ? ts_[k].Step(r) : 0;
    }
    in_ = running ? tin_.Step(r) : 0;
    out_ = running ? tout_.Step(r) : 0;
    freq_ = running ? kkp_.Step(r) : 0;
    out.values = Values(Stamp(minute));
    return out;
}

// Advances the walks by a fraction of a minute for the state row, without changing set-points,
// running or feed. The row is stamped with the exact second, not the minute.
std::string JigMachine::StateValues(long long second, Random& r, double minutes) {
    if (minutes > 0) {
        for (int k = 0; k < 3; ++k) {
            v_[k] = bed_[k].Step(r, minutes);
            if (running_) s_[k] = ts_[k].Step(r, minutes);
        }
        if (running_) {
            in_ = tin_.Step(r, minutes);
            out_ = tout_.Step(r, minutes);
            freq_ = kkp_.Step(r, minutes);
        }
    }
    // Splits the second count into minute and second, with floorDiv keeping negative counts
    // consistent.
    return Values(Stamp(floorDiv(second, 60), static_cast<int>(second - floorDiv(second, 60) * 60)));
}

std::string JigMachine::Values(const std::string& moment) const {
    // The pause share is what the in and out phases leave of 100, never below 0. For example, 34
    // and 36 give 30.
    const double pause = running_ ? std::max(0.0, 100 - in_ - out_) : 0;
    // The sixteen values follow the order of kColumns: moment, three beds, three set-points, in,
    // out, pause, frequency, three strokes, then the running and fed flags.
    return list({quoted(moment), num(v_[0], 1), num(v_[1], 1), num(v_[2], 1), num(setp_[0], 0), num(setp_[1], 0),
                 num(setp_[2], 0), num(in_, 1), num(out_, 1), num(pause, 1), num(freq_, 1), num(s_[0], 1),
                 num(s_[1], 1), num(s_[2], 1), running_ ? "1" : "0", fed_ ? "1" : "0"});
}

// ---- flotation --------------------------------------------------------------------------------------------

const char* const Flotation::kColumns =
    "RecMoment, PLF, RVF, RGF, TRRS, TRRP, SOF, URS, URP, ZRRS, ZRRP, F1AS, F1RS, F1AP, F1RP, DSF1, DPF1, ALARMP, ALARMS";

Flotation::Flotation() = default;

void Flotation::Resume(const Stored& row) {
    // A stopped section shows no flow; its walks keep their targets until the feed comes back.
    running_ = get(row, "RVF", rvf_.value) >= 100;
    plf_.value = std::clamp(get(row, "PLF", plf_.value), plf_.lo, plf_.hi);
    if (running_) {
        rvf_.value = std::clamp(get(row, "RVF", rvf_.value), rvf_.lo, rvf_.hi);
        sof_.value = std::clamp(get(row, "SOF", sof_.value), sof_.lo, sof_.hi);
    }
    zrrs_ = std::clamp(get(row, "ZRRS", zrrs_), 1500.0, 6000.0);
    zrrp_ = std::clamp(get(row, "ZRRP", zrrp_), 120.0, 320.0);
    urs_ = std::clamp(get(row, "URS", urs_), 18.0, 95.0);
    urp_ = std::clamp(get(row, "URP", urp_), 18.0, 95.0);
    autoS_ = get(row, "F1AS", 1) != 0;
    autoP_ = get(row, "F1AP", 1) != 0;
}

Minute Flotation::Step(long long minute, Random& r, long long quietAfter) {
    Minute out;
    const int mod = minuteOfDay(minute);
    // Flotation outages respect quietAfter, so history always ends with the feed on.
    const bool running = !stops_.Off(minute, r, quietAfter);
    if (running != running_)
        out.log.emplace_back(Stamp(minute, 5), running ? "Подача пульпы на флотацию возобновлена"
                                                       : "Подача пульпы на флотацию прекращена");
    running_ = running;
    // At 07:30 and 19:30 the collector set-point moves by up to ±500 in steps of 250, and the
    // frother's by up to ±20 in steps of 10. Only the collector change is journalled.
    if (mod == 7 * 60 + 30 || mod == 19 * 60 + 30) {  // the shift adjusts the reagent set-points
        zrrs_ = std::clamp(zrrs_ + 250 * std::round(r.Uniform(-2, 2)), 1500.0, 6000.0);
        zrrp_ = std::clamp(zrrp_ + 10 * std::round(r.Uniform(-2, 2)), 120.0, 320.0);
        out.log.emplace_back(Stamp(minute), "Задан удельный расход собирателя " + num(zrrs_, 0) + " мл/т");
    }
    // About once a day on average the collector pump flips between automatic and manual; the
    // frother pump flips slightly less often.
    if (r.Chance(1.0 / 1440)) {  // now and then a dosing pump goes to manual and back
        autoS_ = 1 - autoS_;
        out.log.emplace_back(Stamp(minute, 40), autoS_ ? "Дозатор собирателя: автоматический режим"
                                                       : "Дозатор собирателя: ручной режим");
    }
    if (r.Chance(1.0 / 2000)) {
        autoP_ = 1 - autoP_;
        out.log.emplace_back(Stamp(minute, 45), autoP_ ? "Дозатор вспенивателя: автоматический режим"
                                                       : "Дозатор вспенивателя: ручной режим");
    }
    // When stopped, the flow reads a residual 0.2 to 0.8 and the solids, reagent and froth values
    // are 0.
    const double pl = plf_.Step(r), rv = running ? rvf_.Step(r) : r.Uniform(0.2, 0.8);
    // Solids rate from density and flow, divided by 1000; for example, a density of 250 and a flow
    // of 800 give 200.
    const double rg = running ? pl * rv / 1000 : 0;
    // Reagent consumption is the set-point per unit of solids times the solids rate, within ±5%. A
    // set-point of 3500 at a rate of 200 gives about 700.
    const double trrs = running ? zrrs_ * rg / 1000 * r.Uniform(0.95, 1.05) : 0;
    const double trrp = running ? zrrp_ * rg / 1000 * r.Uniform(0.95, 1.05) : 0;
    // Tanks of a day's reagent stock run down with the flow and are refilled when low.
    urs_ -= trrs / 60 * 0.012;
    // Each minute draws a sixtieth of the hourly consumption from the tank level. At 700 the
    // collector tank falls by 0.14 a minute.
    urp_ -= trrp / 60 * 0.25;
    // A tank refills as soon as it drops below 20, so its level stays above 20 after every step.
    if (urs_ < 20) {
        urs_ = 92;
        out.log.emplace_back(Stamp(minute, 20), "Бак собирателя заправлен");
    }
    if (urp_ < 20) {
        urp_ = 90;
        out.log.emplace_back(Stamp(minute, 25), "Бак вспенивателя заправлен");
    }
    // The flags after the set-points are automatic then manual for each pump (manual as 1 minus
    // automatic), two running flags, and low-tank alarms below 25 for frother then collector.
    out.values = list({quoted(Stamp(minute)), num(pl, 2), num(rv, 2), num(rg, 2), num(trrs, 2), num(trrp, 2),
                       num(running ? sof_.Step(r) : 0, 2), num(urs_, 2), num(urp_, 2), num(zrrs_, 0), num(zrrp_, 0),
                       std::to_string(autoS_), std::to_string(1 - autoS_), std::to_string(autoP_),
                       std::to_string(1 - autoP_), running ? "1" : "0", running ? "1" : "0",
                       urp_ < 25 ? "1" : "0", urs_ < 25 ? "1" : "0"});
    return out;
}

// ---- belts and hydrosizer -----------------------------------------------------------------------------

const char* const Belt::kColumns = "RecMoment, BKK, TNK, I_1T1, G_1T1";

// The load walk is bounded to 70% to 130% of the nominal rate, with noise 3% of it.
Belt::Belt(std::string name, double rate, double counterKg)
    : name_(std::move(name)), tnk_{rate, rate, 0.08, rate * 0.03, rate * 0.7, rate * 1.3}, counter_(counterKg) {}

void Belt::Resume(const Stored& row) {
    counter_ = get(row, "I_1T1", counter_);
    const double load = get(row, "TNK", 0);
    // A load of 0 comes from a stopped belt and is not resumed, so the walk keeps its starting
    // value.
    if (load > 0) tnk_.value = std::clamp(load, tnk_.lo, tnk_.hi);
}

Minute Belt::Step(long long minute, Random& r, long long quietAfter) {
    const int bkk = stops_.Off(minute, r, quietAfter) ? 0 : 1;
    const double load = bkk ? tnk_.Step(r) : 0;
    const double before = counter_;
    // Load in tonnes per hour becomes kilograms per minute: 600 t/h adds 10000 kg. The counter is
    // rounded after each minute.
    counter_ = std::round(counter_ + load / 60 * 1000);  // the counter totals kilograms
    Minute out;
    out.values = list({quoted(Stamp(minute)), std::to_string(bkk), num(load, 1), num(counter_, 0),
                       num((counter_ - before) * 0.001, 3)});
    return out;
}

const char* const Hydrosizer::kColumns = "RecMoment, PL2_GS, RV2_GS, PL3_GS, TRTW_GS, RG2_GS";

Hydrosizer::Hydrosizer()
    : pl2_{1250, 1250, 0.05, 12, 1125, 1375},
      rv2_{400, 400, 0.05, 4, 360, 440},
      pl3_{1320, 1320, 0.05, 13, 1190, 1450},
      trtw_{180, 180, 0.05, 2, 162, 198} {}

void Hydrosizer::Resume(const Stored& row) {
    // Each stored value above zero resumes its walk. A 0, from a stopped row or a missing column,
    // leaves the walk as it was.
    for (auto [walk, column] : {std::pair{&pl2_, "PL2_GS"}, std::pair{&rv2_, "RV2_GS"}, std::pair{&pl3_, "PL3_GS"},
                                std::pair{&trtw_, "TRTW_GS"}}) {
        const double v = get(row, column, 0);
        if (v > 0) walk->value = std::clamp(v, walk->lo, walk->hi);
    }
}

Minute Hydrosizer::Step(long long minute, Random& r, long long quietAfter) {
    const bool running = !stops_.Off(minute, r, quietAfter);
    // The controller delivers whole numbers; the solids load is computed from them.
    const double p2 = std::round(pl2_.Step(r)), v2 = running ? std::round(rv2_.Step(r)) : 0;
    const double p3 = std::round(pl3_.Step(r)), w = running ? std::round(trtw_.Step(r)) : 0;
    Minute out;
    // Solids load is density times flow divided by 1000; 1250 and 400 give 500.
    out.values = list({quoted(Stamp(minute)), num(p2, 0), num(v2, 0), num(p3, 0), num(w, 0), num(p2 * v2 * 0.001, 3)});
    return out;
}

// ---- history ----------------------------------------------------------------------------------------------

namespace {

// The table's newest row, and the first minute to add: after that row, but not before `earliest`.
long long FirstMinute(Db& db, const std::string& table, const char* timeColumn, long long earliest, Stored& newest) {
    newest = db.Row("SELECT * FROM " + table + " ORDER BY " + timeColumn + " DESC LIMIT 1");
    long long m = 0;
    // No row, or a stamp that does not parse, clears `newest`, so the caller resumes nothing and
    // the section starts fresh at `earliest`.
    if (newest.empty() || !ParseStamp(newest[timeColumn], m)) {
        newest.clear();
        return earliest;
    }
    // A newest row older than the window still starts the fill at `earliest`, leaving a gap
    // instead of filling every missing minute.
    return std::max(earliest, m + 1);
}

std::string Report(const std::string& table, long long first, long long last) {
    // A first minute past the last means the table already reaches the end.
    if (last < first) return table + ": up to date";
    return table + ": " + std::to_string(last - first + 1) + " minutes from " + Stamp(first) + " to " + Stamp(last);
}

// Minute rows of one section from `first` to `last` and its journal lines (when it has a journal);
// the last row's values.
template <class Section, class StepFn>
std::string WriteMinutes(Db& db, const std::string& table, const std::string& logTable, const char* columns,
                         long long first, long long last, Section& section, StepFn step) {
    // Value rows and journal lines go through separate batches. A section without a journal table
    // gets no log batch.
    Inserter rows(db, table, columns);
    std::optional<Inserter> log;
    if (!logTable.empty()) log.emplace(db, logTable, "PostMoment, Message");
    std::string lastValues;
    // Minutes run from first to last inclusive. With no minutes the returned values are empty,
    // which AddMinutes guards against.
    for (long long m = first; m <= last; ++m) {
        Minute minute = step(section, m);
        rows.Row(minute.values);
        if (log)
            for (const auto& [moment, message] : minute.log) log->Row(quoted(moment) + ", " + db.Quote(message));
        lastValues = minute.values;
    }
    rows.Flush();
    if (log) log->Flush();
    return lastValues;
}

// The minutes of a section and then its state row with the last values.
template <class Section, class StepFn>
void AddMinutes(Db& db, const std::string& table, const std::string& stateTable, const std::string& logTable,
                const char* columns, long long first, long long last, Section& section, StepFn step) {
    // Without this check the state INSERT would get an empty VALUES list.
    if (last < first) return;
    const std::string lastValues = WriteMinutes(db, table, logTable, columns, first, last, section, step);
    // Each state table holds exactly one row, replaced here by the last minute's values.
    db.Exec("DELETE FROM " + stateTable);
    db.Exec("INSERT INTO " + stateTable + " (" + columns + ") VALUES (" + lastValues + ")");
}

void SeedBeltLog(Db& db, long long first, long long last) {
    Inserter log(db, "belt_log", "PostMoment, Message");
    // The operator measures the empty belt about every other day, at the start of the day shift.
    Random r(static_cast<std::uint64_t>(first));
    for (long long day = floorDiv(first, 1440); day <= floorDiv(last, 1440); ++day) {
        // Only even day numbers, counted from the epoch, get a measurement.
        if (day % 2 != 0) continue;
        const long long m = day * 1440 + 7 * 60 + 40;
        // A measurement is written only when its whole 20 minutes fall inside the range.
        if (m < first || m + 20 > last) continue;
        log.Row(quoted(Stamp(m, 3)) + ", " + db.Quote("Начало измерения веса ленты."));
        // One in five measurements is broken off after six minutes and never reaches the new
        // value.
        if (r.Chance(0.2)) {
            log.Row(quoted(Stamp(m + 6, 41)) + ", " + db.Quote("Измерение веса ленты прервано оператором."));
            continue;
        }
        log.Row(quoted(Stamp(m + 18, 17)) + ", " + db.Quote("Принято новое значение CLK."));
    }
    log.Flush();
}

void SeedSettings(Db& db) {
    struct Const {
        const char* name;
        double value;
        const char* comment;
    };
    const Const consts[] = {
        {"BELT_386_2_KP", 1000, "Коэффициент весов конвейера 386-2"},
        {"BELT_401_KP", 1000, "Коэффициент весов конвейера 401"},
        {"GS_PL2_MAX", 600, "Максимальная плотность концентрата гидросайзера, г/л"},
        {"GS_RV2_MAX", 100, "Максимальный объемный расход концентрата гидросайзера, м3/ч"},
        {"PUF_PLF_MAX", 300, "Максимальная плотность исходной пульпы флотации, г/л"},
        {"PUF_RVF_MAX", 1000, "Максимальный расход исходной пульпы флотации, м3/ч"},
        {"PUF_ZRRP_DEF", 180, "Удельный расход вспенивателя по умолчанию, мл/т"},
        {"PUF_ZRRS_DEF", 3500, "Удельный расход собирателя по умолчанию, мл/т"},
        {"PU_KKP_MAX", 125, "Максимальная частота колебаний отсадочной машины, колеб./мин"},
        {"PU_TPST_MAX", 400, "Максимальная высота постели отсадочной машины, мм"},
    };
    // A constant the settings dialog changed in an earlier demo keeps its value.
    for (const Const& c : consts)
        db.Exec("INSERT IGNORE INTO setup (ConstName, ConstVal, Comment) VALUES (" + db.Quote(c.name) + ", " +
                num(c.value, 3) + ", " + db.Quote(c.comment) + ")");

    // Two-point calibration of every signal of both machines: raw converter counts to physical values.
    // The dialog stores the last signal name with a trailing blank, so the seeded rows do the same.
    struct Signal {
        const char* name;
        double full;
    };
    // Each machine gets 13 signals.
    const Signal signals[] = {{"TPST_1", 400}, {"TPST_2", 400}, {"TPST_3", 400}, {"ZPST_1", 400}, {"ZPST_2", 400},
                              {"ZPST_3", 400}, {"TIN", 100},    {"TOUT", 100},   {"TPAUSA", 100}, {"KKP", 125},
                              {"TS_1", 100},   {"TS_2", 100},   {"TS_3 ", 100}};
    // Only a signal without points gets the two: the points the dialog set in an earlier demo stay.
    Inserter rows(db, "kalibr", "PultIndex, SignalName, AVal, FVal");
    for (int machine = 1; machine <= 2; ++machine)
        for (const Signal& s : signals) {
            // The check is per machine and per signal name, so a signal with any existing row
            // keeps all of its rows.
            if (!db.Row("SELECT 1 AS x FROM kalibr WHERE PultIndex = " + std::to_string(machine) +
                        " AND SignalName = " + db.Quote(s.name) + " LIMIT 1")
                     .empty())
                continue;
            // The two points map count 0 to 0 and count 4095 to the signal's full scale.
            rows.Row(list({std::to_string(machine), db.Quote(s.name), "0", "0"}));
            rows.Row(list({std::to_string(machine), db.Quote(s.name), "4095", num(s.full, 1)}));
        }
    rows.Flush();
}

}  // namespace

std::vector<std::string> SeedHistory(Db& db, long long endMinute, int days, Random& r) {
    // The window ends at endMinute inclusive; days = 1 gives exactly 1440 minutes.
    const long long earliest = endMinute - static_cast<long long>(days) * 1440 + 1;
    std::vector<std::string> report;
    Stored newest;
    // One section: from after its table's newest row, going on from it, up to the end. The first
    // minute added.
    auto seed = [&](auto& section, const std::string& table, const char* timeColumn, const std::string& stateTable,
                    const std::string& logTable, const char* columns, auto step) {
        // `newest` is shared by every section and overwritten by each FirstMinute call, so each
        // Resume sees only its own table's row.
        const long long first = FirstMinute(db, table, timeColumn, earliest, newest);
        if (!newest.empty()) section.Resume(newest);
        AddMinutes(db, table, stateTable, logTable, columns, first, endMinute, section, step);
        report.push_back(Report(table, first, endMinute));
        return first;
    };
    // The sections the simulators take over at the end are running then.
    auto untilTheEnd = [&](auto& section, long long m) { return section.Step(m, r, endMinute); };
    // All sections are seeded in one transaction. The shared generator is consumed in the order of
    // the sections below, so changing that order changes every later value.
    db.InTransaction([&] {
        for (int machine = 1; machine <= 2; ++machine) {
            JigMachine jig(machine);
            seed(jig, jig.Table(), "PostMoment", jig.Table() + "_state", jig.Table() + "_log", JigMachine::kColumns,
                 [&](JigMachine& s, long long m) { return s.Step(m, r); });
        }
        Flotation flot;
        seed(flot, "puf_data", "RecMoment", "puf_state", "puf_log", Flotation::kColumns, untilTheEnd);
        // The belt journal starts at the earlier of the two belts' first minutes. With both up to
        // date it starts after the end and writes nothing.
        long long beltFirst = endMinute + 1;
        for (auto [name, rate, counter] :
             {std::tuple{"386_2", kBeltRates[0], 48'250'000.0}, std::tuple{"401", kBeltRates[1], 21'730'000.0}}) {
            Belt belt(name, rate, counter);
            beltFirst = std::min(beltFirst, seed(belt, belt.Table(), "RecMoment", belt.Table() + "_state", "",
                                                 Belt::kColumns, untilTheEnd));
        }
        SeedBeltLog(db, beltFirst, endMinute);
        Hydrosizer pug;
        seed(pug, "pug", "RecMoment", "pug_state", "", Hydrosizer::kColumns, untilTheEnd);
        SeedSettings(db);
    });
    return report;
}

// ---- handover ---------------------------------------------------------------------------------------------

namespace {

// A number as the simulators' command lines take it: plain decimal, no exponent.
std::string plain(double v) {
    // Four decimals, then trailing zeros and a bare point are dropped: 12.5000 gives 12.5, and
    // 100.0000 gives 100.
    std::string s = num(v, 4);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative value rounds to -0.0000, which strips to "-0" and is written as 0.
    return s == "-0" ? "0" : s;
}

}  // namespace

Handover ReadHandover(Db& db) {
    Handover h;
    const Stored flot = db.Row("SELECT * FROM puf_data ORDER BY RecMoment DESC LIMIT 1");
    if (!flot.empty()) {
        std::string pairs;
        // Only default state columns present in the newest flotation row are passed on. A value
        // that does not parse falls back to that column's default.
        for (const pufsim::StateValue& c : pufsim::DefaultState()) {
            auto it = flot.find(c.column);
            if (it == flot.end()) continue;
            pairs += (pairs.empty() ? "" : ",") + c.column + "=" + plain(get(flot, c.column.c_str(), c.value));
        }
        if (!pairs.empty()) h.pufsim = "--state " + pairs;
    }
    std::string counters;
    for (const char* table : {"belt_386_2", "belt_401"}) {
        const Stored belt = db.Row(std::string("SELECT I_1T1 FROM ") + table + " ORDER BY RecMoment DESC LIMIT 1");
        // If either belt table is empty, the visionsim line stays empty, while any pufsim line
        // already built is kept.
        if (belt.empty()) return h;
        // The controller's counter is a 32-bit register that wraps.
        const auto kg = static_cast<std::int64_t>(std::llround(get(belt, "I_1T1", 0)));
        // The kilogram total is reduced modulo 2^32 and read as a signed 32-bit value. 48250000
        // passes unchanged, and 3000000000 becomes -1294967296.
        counters += (counters.empty() ? "" : ",") +
                    std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(kg))));
    }
    h.visionsim = "--counters " + counters + " --belt-rate " + plain(kBeltRates[0]) + "," + plain(kBeltRates[1]);
    return h;
}

// ---- live ---------------------------------------------------------------------------------------------------

JigLive::JigLive(Db& db, Random& r, int stateSeconds, long long nowSecond)
    : db_(db), r_(r), stateSeconds_(std::max(1, stateSeconds)) {
    // One moment for both machines: read twice, a minute turning between them would start one a row ahead.
    const long long freshStart = floorDiv(nowSecond, 60) - 1;
    // A machine with no readable newest row starts from the minute before now, so the first Tick
    // writes only the current minute for it.
    for (int machine = 1; machine <= 2; ++machine) {
        machines_.emplace_back(machine);
        const Stored newest = db.Row("SELECT * FROM " + machines_.back().Table() + " ORDER BY PostMoment DESC LIMIT 1");
        long long m = 0;
        if (!newest.empty() && ParseStamp(newest.at("PostMoment"), m)) {
            // A resumed machine continues from its newest minute, and Tick fills the minutes since
            // then.
            machines_.back().Resume(newest);
            lastMinute_.push_back(m);
        } else {
            lastMinute_.push_back(freshStart);
        }
    }
}

// Each call fills every machine's missing minutes up to the current one, then rewrites the state
// rows when they are due, all in one transaction.
void JigLive::Tick(long long nowSecond) {
    const long long minute = floorDiv(nowSecond, 60);
    db_.InTransaction([&] {
        for (std::size_t i = 0; i < machines_.size(); ++i) {
            JigMachine& jig = machines_[i];
            // The minutes since the newest row, a week at most.
            const long long first = std::max(lastMinute_[i] + 1, minute - 7 * 1440 + 1);
            // A clock that went back makes first greater than minute, so no minute rows are
            // written until the clock passes the newest row again.
            if (first > minute) continue;
            WriteMinutes(db_, jig.Table(), jig.Table() + "_log", JigMachine::kColumns, first, minute, jig,
                         [&](JigMachine& s, long long m) { return s.Step(m, r_); });
            // Set to the current minute even when the week cap skipped older minutes, so those are
            // never filled in later.
            lastMinute_[i] = minute;
        }
        // A clock that went back (the end of summer time) gets its state rows at once: waiting until it
        // is past the last one again would leave them an hour old, and the station's lamps red.
        if (lastStateSecond_ == LLONG_MIN || nowSecond - lastStateSecond_ >= stateSeconds_ ||
            nowSecond < lastStateSecond_) {
            // The first state write advances nothing. Later writes advance by the elapsed time,
            // and the StateValues call caps that at one minute, so a long pause does not jump the
            // walks.
            const double minutes =
                lastStateSecond_ == LLONG_MIN ? 0 : std::max(0.0, (nowSecond - lastStateSecond_) / 60.0);
            for (JigMachine& jig : machines_) {
                db_.Exec("DELETE FROM " + jig.Table() + "_state");
                db_.Exec("INSERT INTO " + jig.Table() + "_state (" + JigMachine::kColumns + ") VALUES (" +
                         jig.StateValues(nowSecond, r_, std::min(minutes, 1.0)) + ")");
            }
            // Recorded only when state rows were written, so the interval counts from the last
            // write.
            lastStateSecond_ = nowSecond;
        }
    });
}

}  // namespace demoseed
