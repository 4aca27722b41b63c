/*
 * Simulates the plant controller's line protocol for a polling station, both over a
 * pseudo-terminal and over loopback TCP connections. One I/O thread (Loop) polls the wake pipe,
 * the listener and each open connection, and splits input at CR into lines. ProcessLine classifies
 * each line, records it, picks a fault, runs the command against the simulated state, log and
 * records, and queues a reply whose bytes ReleaseDue writes out when they fall due. The public
 * methods change behaviour, faults and controller data under the same mu, and the getters copy out
 * what was observed. Action lines are collected under mu and handed to the sink by Emit only after
 * mu is released, and Changed bumps the generation that WaitUntil watches.
 */
#include "tools/pufsim/PufSimulator.h"

#include "rtl/AnsiString.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pufsim {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr Days kUnixEpochDays = 25569.0;  // 1970-01-01 as a day count
constexpr Days kFirstDay = 2.0;           // 1900-01-01
constexpr Days kDayAfterLast = 2958466.0;  // 10000-01-01
// Two identical lines closer than this belong to one read of the station (a TCP resend).
constexpr milliseconds kDuplicateWindow{4500};
// Longest stretch without a CR that is buffered before it is cut off and taken as a line; ReadFrom
// also uses it as its read budget for one pass.
constexpr std::size_t kMaxLineBytes = 65536;
// Pause between the two halves of a reply under the Split fault.
constexpr milliseconds kSplitGap{100};
// Pause between single bytes under the Trickle fault: a reply of n bytes ends (n-1)*50 ms after
// its due time.
constexpr milliseconds kTrickleGap{50};
// "Kelvaron query server" CR NUL: the greeting of the plant's socket query servers.
const std::string kBanner = std::string("Kelvaron query server\r") + '\0';

// One column of the simulated state: its name, its starting value, and whether it is a flag, which
// ValuesText writes as a rounded integer instead of a decimal.
struct ColumnDefault {
    const char* name;
    double value;
    bool flag;
};

// The value and flag columns of puf_state / puf_data, in table order, with the values of a
// plausible running plant (collector and frother dosed automatically).
constexpr ColumnDefault kColumns[] = {
    {"PLF", 120.0, false},  {"RVF", 450.0, false},  {"RGF", 54.0, false},  {"TRRS", 35.1, false},
    {"TRRP", 11.88, false}, {"SOF", 72.5, false},   {"URS", 64.0, false},  {"URP", 58.0, false},
    {"ZRRS", 650.0, false}, {"ZRRP", 220.0, false}, {"F1AS", 1, true},     {"F1RS", 0, true},
    {"F1AP", 1, true},      {"F1RP", 0, true},      {"DSF1", 1, true},     {"DPF1", 1, true},
    {"ALARMP", 0, true},    {"ALARMS", 0, true},
};

// Strips every byte at or below 0x20 from both ends, which covers space, CR, LF and NUL; bytes
// above 0x7F stay, so CP1251 text is kept intact.
std::string Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
    return std::string(s);
}

// A plain decimal number: optional sign, digits, optional point and digits. No exponent, no
// thousands separator; a comma is taken as the point only when lenient.
bool ParseDecimal(std::string_view text, bool lenient, double& out) {
    // The shape check below runs before from_chars, so forms that from_chars would otherwise read,
    // such as "1e5" or "inf", are rejected; " -3,5" becomes -3.5 only when lenient.
    std::string s = Trim(text);
    if (lenient) std::replace(s.begin(), s.end(), ',', '.');
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0, points = 0;
    for (std::size_t j = i; j < s.size(); ++j) {
        if (s[j] >= '0' && s[j] <= '9') ++digits;
        else if (s[j] == '.') ++points;
        else return false;
    }
    if (digits == 0 || points > 1) return false;
    // from_chars does not take a leading '+', so it is stepped over, while a '-' is left for
    // from_chars to read.
    const std::size_t start = (i > 0 && s[0] == '+') ? 1 : 0;
    auto [ptr, ec] = std::from_chars(s.data() + start, s.data() + s.size(), out, std::chars_format::fixed);
    // Succeeds only when the whole string is consumed; a value out of the double's range gives an
    // error code and so false.
    return ec == std::errc() && ptr == s.data() + s.size();
}

// The trimmed text must be a whole base-10 int: a '+', a point or an overflowing value fails, and
// blank text fails before from_chars is reached.
bool ParseInt(std::string_view text, int& out) {
    const std::string s = Trim(text);
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Wire bytes made readable for the action lines.
std::string Printable(std::string_view wire) {
    // Converting to UTF-8 first lets every non-ASCII character pass through as readable text; only
    // ASCII control bytes are escaped, so CR LF shows as the four characters \r\n and a NUL as
    // \x00.
    const std::string utf8 = Cp1251ToUtf8(wire);
    std::string out;
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (b < 0x20 || b == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        } else out += c;
    }
    return out;
}

// Closes the descriptor only if it is open and leaves the field at -1 in every case, so a second
// call on the same field does nothing.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// Short lower-case names used in the "fault" action lines; "?" for a value outside the enum.
const char* FaultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::Silence: return "silence";
        case Fault::Delay: return "delay";
        case Fault::Garble: return "garble";
        case Fault::BadChecksum: return "checksum";
        case Fault::LowerCaseChecksum: return "lower-case-checksum";
        case Fault::Refuse: return "refuse";
        case Fault::StaleLine: return "stale-line";
        case Fault::Split: return "split";
        case Fault::Trickle: return "trickle";
        case Fault::Drop: return "drop";
    }
    return "?";
}

// A fresh copy of kColumns as state values, in table order; Impl starts from it.
std::vector<StateValue> DefaultState() {
    std::vector<StateValue> out;
    for (const auto& c : kColumns) out.push_back({c.name, c.value, c.flag});
    return out;
}

// Adds the local zone's offset (tm_gmtoff, daylight saving included) to the wall-clock seconds, so
// the day count reads as local time; noon local on 1970-01-02 gives 25570.5.
Days LocalNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm lt{};
    ::localtime_r(&ts.tv_sec, &lt);
    const double secs = static_cast<double>(ts.tv_sec + lt.tm_gmtoff) + ts.tv_nsec / 1e9;
    return kUnixEpochDays + secs / 86400.0;
}

std::string FormatMoment(Days moment) {
    // Rounds to the nearest second; gmtime_r applies no zone shift, so a value from LocalNow
    // prints as local wall time. Example: 25569.75 gives 64800 s, printed as "1970-01-01
    // 18:00:00".
    const auto secs = static_cast<std::time_t>(std::llround((moment - kUnixEpochDays) * 86400.0));
    std::tm t{};
    ::gmtime_r(&secs, &t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// Fixed notation with the shortest digits that read back exactly, always with a point: 5 gives
// "5.0", 11.88 gives "11.88", -0.0 gives "0.0", and NaN or an infinity gives "0.0" as well.
std::string FormatNumber(double value) {
    if (!std::isfinite(value)) return "0.0";
    if (value == 0) value = 0;  // no "-0"
    // Large enough for the longest fixed-notation double, which has about 310 integer digits.
    char buf[512];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (ec != std::errc()) return "0.0";
    std::string s(buf, ptr);
    if (s.find('.') == std::string::npos) s += ".0";
    return s;
}

// ------------------------------------------------------------------------------------------------

struct PufSimulator::Impl {
    // One peer: the pty master (id 0) or an accepted TCP socket. in holds bytes not yet ended by a
    // CR, out holds released bytes not yet written, and lastRaw with lastAt feed the duplicate
    // check.
    struct Conn {
        int fd = -1;
        int id = 0;
        Transport transport = Transport::Pty;
        std::string in;
        std::string out;
        std::string lastRaw;
        SteadyClock::time_point lastAt{};
    };
    // A chunk of reply waiting for its due time; seq keeps chunks with the same due time in the
    // order they were queued, which keeps split and trickled bytes in sequence.
    struct Pending {
        SteadyClock::time_point due;
        std::uint64_t seq = 0;
        int conn = 0;
        std::string bytes;
    };
    // A counted fault from InjectFault for the next remaining commands that match word; an empty
    // word matches every command.
    struct Injected {
        Fault fault;
        int remaining;
        std::string word;
    };
    // A canned reply for the next remaining commands named word.
    struct Override {
        std::string word;
        std::string bytes;  // payload (UTF-8) or raw line (wire bytes)
        bool raw = false;
        int remaining = 0;
    };
    // What Execute decided: success with a payload, or refusal with a reason; a default-built
    // Outcome is an empty success, which is what the commands without an answer return.
    struct Outcome {
        bool ok = true;
        std::string payload;  // UTF-8
        std::string reason;
    };

    // Guards every field below except sinkMu, sink and the wait members; both the I/O thread and
    // the public methods take it.
    mutable std::mutex mu;

    // I/O
    std::thread thread;
    // Set by Stop and checked by Loop before and after each poll.
    bool stopRequested = false;
    // A byte written to wakeWrite makes the thread's poll return early, so it picks up new
    // descriptors, new pending chunks or a stop without waiting out its timeout.
    int wakeRead = -1, wakeWrite = -1;
    // slaveFd stays open as long as the pty is up, so reads on the master never see end of stream.
    int masterFd = -1, slaveFd = -1, listenFd = -1;
    std::string slavePath;
    int tcpPort = 0;
    std::map<int, Conn> conns;  // 0 = the pty
    int nextConnId = 1;
    // Counts every accepted connection and never goes down; WaitForConnections relies on that.
    int connectionsAccepted = 0;
    std::vector<Pending> pending;
    // Last sequence number given to a Pending chunk.
    std::uint64_t seq = 0;
    std::string lastError;

    // behaviour
    milliseconds replyDelay{20};
    // While unset, FaultDelayFor picks a delay by transport.
    std::optional<milliseconds> faultDelay;
    ReplyStyle style;
    bool crlf = false, banner = false, lenient = false, badCrcRefusal = false, verbose = false;
    // 0 keeps all history.
    std::size_t historyLimit = 0;

    // faults
    std::mt19937_64 rng{1};
    FaultRates rates;
    std::deque<Injected> injected;
    // Keyed by command word; the empty key holds a fault for every word that has no entry of its
    // own.
    std::map<std::string, Fault> persistent;
    bool silentPty = false, silentTcp = false;
    std::deque<Override> overrides;

    // the controller
    std::vector<StateValue> state;
    // Added to LocalNow while the clock runs.
    Days clockOffset = 0;
    bool clockRunning = true;
    Days clockStoppedAt = 0;  // the reading while the clock stands
    std::deque<LogEntry> log;
    int nextLogId = 1;
    std::deque<DataRecord> records;
    // Last automatic record moment in whole seconds; LLONG_MIN lets the first one be taken as it
    // is.
    long long lastAutoSecs = LLONG_MIN;

    // observation
    std::deque<ReceivedLine> lines;
    // Counts every line ever recorded; the history limit does not lower it.
    int lineCount = 0;
    std::map<std::string, int> counts, dupCounts;
    std::map<Fault, int> faultCounts;
    int badCrc = 0, junk = 0, echo = 0;
    // One entry for each request of their kind: under a history limit only the newest are kept.
    std::deque<int> deletedIds;
    std::deque<std::string> saveFlagArgs, acked, setTimeArgs;
    std::deque<SetpointCommand> setpoints;

    // action lines collected under mu, handed to the sink after it is released
    std::vector<std::string> actions;
    // Recursive, so a sink that calls back into a method that emits on the same thread does not
    // deadlock; it also keeps sink calls from different threads from interleaving.
    std::recursive_mutex sinkMu;
    std::function<void(const std::string&)> sink;

    mutable std::mutex waitMu;
    mutable std::condition_variable waitCv;
    // Bumped by Changed; WaitUntil wakes when it moves.
    std::uint64_t generation = 0;

    Impl() {
        state = DefaultState();
        // If the pipe cannot be made, the wake descriptors stay -1, Wake does nothing, and the
        // thread notices changes only on its poll timeout of at most 1000 ms.
        int p[2];
        if (::pipe2(p, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeRead = p[0];
            wakeWrite = p[1];
        }
    }

    ~Impl() {
        // The thread and the other descriptors are handled by Stop, which the owning simulator's
        // destructor calls.
        CloseFd(wakeRead);
        CloseFd(wakeWrite);
    }

    // ---- plumbing -------------------------------------------------------------------------

    void Act(std::string line) { actions.push_back(std::move(line)); }

    // Hands the collected action lines to the sink in order; never called with mu held.
    void Emit() {
        // Holding sinkMu across both the swap and the calls keeps two threads' batches from
        // overtaking each other, so the sink sees actions in the order they were collected.
        std::lock_guard<std::recursive_mutex> sl(sinkMu);
        std::vector<std::string> out;
        std::function<void(const std::string&)> s;
        {
            std::lock_guard<std::mutex> l(mu);
            out.swap(actions);
            s = sink;
        }
        if (s)
            for (const auto& a : out) s(a);
    }

    void Changed() {
        {
            // The increment happens under waitMu, before notify, so a waiter that read the old
            // generation cannot miss the change.
            std::lock_guard<std::mutex> l(waitMu);
            ++generation;
        }
        waitCv.notify_all();
    }

    void Wake() {
        // The pipe is non-blocking: if it is full the write fails at once, and the bytes already
        // in it still wake the poll.
        if (wakeWrite >= 0) {
            const char b = 1;
            [[maybe_unused]] auto n = ::write(wakeWrite, &b, 1);
        }
    }

    void EnsureThreadLocked() {
        // Needs mu held. Starts the thread only once; Stop moves the thread object out, so a later
        // start creates a new one.
        if (thread.joinable()) return;
        stopRequested = false;
        thread = std::thread([this] { Loop(); });
    }

    // While the clock stands, the reading stays at clockStoppedAt and does not move.
    Days ClockLocked() const { return clockRunning ? LocalNow() + clockOffset : clockStoppedAt; }
    void SetClockLocked(Days moment) {
        // Storing both the offset and the stopped reading makes the setting hold whether the clock
        // runs or stands; setting 45000.5 while running makes the offset 45000.5 minus the current
        // local day count.
        clockOffset = moment - LocalNow();
        clockStoppedAt = moment;
    }

    StateValue* Column(const std::string& name) {
        // Linear search by exact name; nullptr for an unknown column.
        for (auto& v : state)
            if (v.column == name) return &v;
        return nullptr;
    }

    // Each column as ",NAME=value" in table order, for example ",PLF=120.0,...,F1AS=1", with flags
    // rounded to integers.
    std::string ValuesText() const {
        std::string s;
        for (const auto& v : state) {
            s += ',';
            s += v.column;
            s += '=';
            s += v.flag ? std::to_string(std::llround(v.value)) : FormatNumber(v.value);
        }
        return s;
    }

    // The state answer: the simulated clock as a quoted moment, then every column.
    std::string StateText() const { return "RecMoment='" + FormatMoment(ClockLocked()) + "'" + ValuesText(); }

    template <class T>
    void KeepNewest(std::deque<T>& list) const {
        // With no limit set, lists grow without bound.
        if (historyLimit == 0) return;
        while (list.size() > historyLimit) list.pop_front();
    }
    template <class T>
    void Note(std::deque<T>& list, T entry) {
        list.push_back(std::move(entry));
        KeepNewest(list);
    }

    // Cuts every history list to its newest entries and removes the oldest saved records until at
    // most the limit remain; unsaved records are never removed, so the station can still fetch
    // them.
    void Prune() {
        if (historyLimit == 0) return;
        KeepNewest(lines);
        KeepNewest(deletedIds);
        KeepNewest(saveFlagArgs);
        KeepNewest(acked);
        KeepNewest(setTimeArgs);
        KeepNewest(setpoints);
        std::size_t saved = 0;
        for (const auto& r : records) saved += r.saved ? 1 : 0;
        for (auto it = records.begin(); saved > historyLimit && it != records.end();) {
            if (it->saved) {
                it = records.erase(it);
                --saved;
            } else ++it;
        }
    }

    milliseconds FaultDelayFor(Transport t) const {
        // A set fault delay applies to both transports; otherwise TCP waits 300 ms and the pty
        // 1500 ms.
        if (faultDelay) return *faultDelay;
        return t == Transport::Tcp ? milliseconds(300) : milliseconds(1500);
    }

    // ---- faults ---------------------------------------------------------------------------

    Fault ChooseFault(const Conn& conn, const std::string& word) {
        // Precedence: a silenced transport, then a persistent fault for this word, then a
        // persistent fault for all words, then the oldest matching injected fault (one use
        // consumed), and last a random draw from the rates.
        if (conn.transport == Transport::Pty ? silentPty : silentTcp) return Fault::Silence;
        if (auto it = persistent.find(word); it != persistent.end()) return it->second;
        if (auto it = persistent.find(""); it != persistent.end()) return it->second;
        for (auto it = injected.begin(); it != injected.end(); ++it) {
            if (!it->word.empty() && it->word != word) continue;
            const Fault f = it->fault;
            // Erasing invalidates it, but the function returns straight away.
            if (--it->remaining <= 0) injected.erase(it);
            return f;
        }
        const double total = rates.silence + rates.delay + rates.garble + rates.badChecksum + rates.refuse + rates.drop;
        if (total <= 0) return Fault::None;
        // u lies in [0,1) and each fault owns a slice as wide as its rate, in table order: with
        // silence 0.1 and delay 0.2, u=0.25 gives Delay and u=0.35 gives None. SetFaultRates
        // scales the rates to total at most 1.
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
        double edge = 0;
        const std::pair<double, Fault> table[] = {
            {rates.silence, Fault::Silence}, {rates.delay, Fault::Delay},   {rates.garble, Fault::Garble},
            {rates.badChecksum, Fault::BadChecksum}, {rates.refuse, Fault::Refuse}, {rates.drop, Fault::Drop},
        };
        for (const auto& [rate, fault] : table) {
            edge += rate;
            if (u < edge) return fault;
        }
        return Fault::None;
    }

    std::optional<Override> TakeOverride(const std::string& word) {
        for (auto it = overrides.begin(); it != overrides.end(); ++it) {
            if (it->word != word) continue;
            // Copied before the count drops, so the caller still gets the entry when this use was
            // its last.
            Override o = *it;
            if (--it->remaining <= 0) overrides.erase(it);
            return o;
        }
        return std::nullopt;
    }

    // ---- the controller's commands --------------------------------------------------------

    Outcome Execute(const std::string& word, const std::string& arg) {
        // Runs one command against the simulated controller with mu held. Payloads and reasons are
        // UTF-8; the caller converts them to CP1251.
        if (word == "GetLogRecCount") return {true, std::to_string(log.size()), {}};
        if (word == "GetLogRec") {
            if (log.empty()) return {false, {}, "No log records"};
            // Only the oldest entry is offered, and reading it does not remove it; only
            // DeleteLogRec does.
            const LogEntry& e = log.front();
            // Entries added with AddLogEntryFields carry their whole field text in message, so no
            // moment is put in.
            if (e.fieldsOnly) return {true, std::to_string(e.id) + "\t" + e.message, {}};
            return {true, std::to_string(e.id) + "\t" + e.moment + "\t" + e.message, {}};
        }
        if (word == "DeleteLogRec") {
            int id = 0;
            if (!ParseInt(arg, id)) return {false, {}, "Bad record id"};
            auto it = std::find_if(log.begin(), log.end(), [id](const LogEntry& e) { return e.id == id; });
            // An id not in the log still returns success, so a repeated delete gets an OK answer.
            if (it == log.end()) {
                Act("delete-log " + std::to_string(id) + " (absent)");
            } else {
                log.erase(it);
                Note(deletedIds, id);
                Act("delete-log " + std::to_string(id));
            }
            return {};
        }
        if (word == "GetStateRec") return {true, StateText(), {}};
        if (word == "GetUnsavedCount") {
            const auto n = std::count_if(records.begin(), records.end(), [](const DataRecord& r) { return !r.saved; });
            return {true, std::to_string(n), {}};
        }
        if (word == "GetUnsavedRecord") {
            // Only the oldest unsaved record is offered until the station acknowledges it.
            for (const auto& r : records)
                if (!r.saved) return {true, r.text, {}};
            return {false, {}, "No unsaved records"};
        }
        if (word == "SetSaveFlag") {
            const std::string key = Trim(arg);
            // Only unsaved records match, so acknowledging the same key twice is "unknown" the
            // second time, but both answers succeed.
            auto it = std::find_if(records.begin(), records.end(),
                                   [&key](const DataRecord& r) { return !r.saved && r.key == key; });
            if (it == records.end()) {
                Act("ack " + key + " (unknown)");
            } else {
                it->saved = true;
                Note(acked, key);
                Act("ack " + key);
            }
            return {};
        }
        if (word == "SetTime") {
            double days = 0;
            // A clock outside the years a moment can be written in would only put broken moments
            // into the state and the records.
            if (!ParseDecimal(arg, false, days) || days < kFirstDay || days >= kDayAfterLast)
                return {false, {}, "Bad time"};
            // SetClockLocked works whether the clock runs or stands.
            SetClockLocked(days);
            Act("time " + FormatMoment(days));
            return {};
        }
        if (word == "SetTRRS" || word == "SetTRRP" || word == "SetZRRS" || word == "SetZRRP") {
            double v = 0;
            if (!ParseDecimal(arg, lenient, v)) return {false, {}, "Bad value"};
            // The four words name TRRS, TRRP, ZRRS and ZRRP, all present in kColumns, so Column
            // finds each of them.
            Column(word.substr(3))->value = v;
            Act("set " + word.substr(3) + " " + FormatNumber(v));
            return {};
        }
        // Any other word, including one this code only records, is refused with this reason.
        return {false, {}, "Unknown command"};
    }

    // An answer the controller could have given earlier: the station must skip it.
    std::string StaleLine(const std::string& word) {
        // Answers that belong to another command: a log count for GetLogRec, a state line for
        // GetLogRecCount, and a log count for every other word.
        if (word == "GetLogRec") return Seal(AnswerBody("GetLogRecCount", std::to_string(log.size()), style), style);
        if (word == "GetLogRecCount") return Seal(AnswerBody("GetStateRec", Utf8ToCp1251(StateText()), style), style);
        return Seal(AnswerBody("GetLogRecCount", std::to_string(log.size()), style), style);
    }

    // ---- output ---------------------------------------------------------------------------

    void Queue(Conn& conn, const std::string& line, milliseconds delay, Fault how, SteadyClock::time_point now) {
        // The verbose action shows the line before its terminator is added.
        if (verbose) Act("out #" + std::to_string(conn.id) + " " + Printable(line));
        // Each reply ends with CR, or with CR LF when SetCrLf is on.
        const std::string bytes = line + (crlf ? "\r\n" : "\r");
        const auto due = now + delay;
        // Split sends two chunks, the second kSplitGap later; a 9-byte reply goes as 4 bytes and
        // then 5. Trickle sends one chunk per byte, each kTrickleGap after the one before.
        if (how == Fault::Split && bytes.size() > 1) {
            const std::size_t half = bytes.size() / 2;
            pending.push_back({due, ++seq, conn.id, bytes.substr(0, half)});
            pending.push_back({due + kSplitGap, ++seq, conn.id, bytes.substr(half)});
        } else if (how == Fault::Trickle) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                pending.push_back({due + kTrickleGap * static_cast<int>(i), ++seq, conn.id, bytes.substr(i, 1)});
        } else {
            pending.push_back({due, ++seq, conn.id, bytes});
        }
    }

    void Flush(Conn& conn) {
        // Writes as much as the descriptor takes; on EAGAIN the rest waits for the POLLOUT that
        // Loop then asks for.
        while (!conn.out.empty()) {
            const ssize_t n = conn.transport == Transport::Tcp
                                  ? ::send(conn.fd, conn.out.data(), conn.out.size(), MSG_NOSIGNAL)
                                  : ::write(conn.fd, conn.out.data(), conn.out.size());
            if (n > 0) {
                conn.out.erase(0, static_cast<std::size_t>(n));
                continue;
            }
            // A zero-byte write, or any error other than EINTR or EAGAIN, falls through to the
            // broken-peer case below.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // A broken peer: nothing more can go out on this connection.
            conn.out.clear();
            // The pty only loses the unsent bytes; a TCP peer is closed. CloseConn leaves the map
            // entry, so conn stays valid for the caller.
            if (conn.transport == Transport::Tcp) CloseConn(conn.id, "disconnect");
            return;
        }
    }

    void CloseConn(int id, const char* verb) {
        auto it = conns.find(id);
        // The pty and connections that are already closed are left alone.
        if (it == conns.end() || it->second.transport != Transport::Tcp || it->second.fd < 0) return;
        CloseFd(it->second.fd);
        it->second.in.clear();  // nothing more is read from a closed connection
        Act(std::string(verb) + " #" + std::to_string(id));
        // Dropping this connection's queued chunks means no reply is sent after the close.
        pending.erase(std::remove_if(pending.begin(), pending.end(), [id](const Pending& p) { return p.conn == id; }),
                      pending.end());
        // The entry itself goes at the end of the loop pass; a closed fd marks it.
    }

    void ReleaseDue(SteadyClock::time_point now) {
        // Sorting by due time and then seq puts every chunk that is due at the front, in the order
        // it must go out.
        std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        std::size_t taken = 0;
        for (; taken < pending.size() && pending[taken].due <= now; ++taken) {
            auto it = conns.find(pending[taken].conn);
            // Chunks for closed or vanished connections are thrown away with the rest of the due
            // prefix.
            if (it != conns.end() && it->second.fd >= 0) it->second.out += pending[taken].bytes;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(taken));
        // Writes what was released; Flush may close a TCP connection, which only marks its fd.
        for (auto& [id, c] : conns)
            if (c.fd >= 0 && !c.out.empty()) Flush(c);
    }

    // ---- input ----------------------------------------------------------------------------

    void Record(ReceivedLine rec) {
        // Every classified line goes into the history, then the history limit is applied.
        lines.push_back(std::move(rec));
        ++lineCount;
        Prune();
    }

    void ProcessLine(Conn& conn, std::string raw, SteadyClock::time_point now) {
        while (!raw.empty() && raw.front() == '\n') raw.erase(0, 1);
        const ParsedLine p = ParseLine(raw);
        if (p.text.empty()) return;  // blank lines, such as the second CR after the probe

        ReceivedLine rec;
        rec.raw = raw;
        rec.transport = conn.transport;
        rec.connection = conn.id;
        rec.at = now;
        rec.kind = p.kind;
        rec.leadingBlanks = p.leadingBlanks;
        rec.word = Cp1251ToUtf8(p.word);
        rec.argument = Cp1251ToUtf8(p.argument);
        // A duplicate is the same raw bytes on the same connection within 4.5 s of the line
        // before. A line at t and again at t+3 s is a duplicate; a third at t+8 s is not, since
        // lastAt has moved to t+3 s.
        rec.duplicate = raw == conn.lastRaw && now - conn.lastAt <= kDuplicateWindow;
        conn.lastRaw = raw;
        conn.lastAt = now;
        const std::string tag = rec.duplicate ? " dup" : "";
        if (verbose) Act("in  #" + std::to_string(conn.id) + " " + Printable(raw));
        // A silenced transport gets no reply to bad-checksum lines or probes, just as ChooseFault
        // gives it Silence for commands.
        const bool silentLink = conn.transport == Transport::Pty ? silentPty : silentTcp;

        switch (p.kind) {
            case LineKind::Echo:
                ++echo;
                Act("echo " + Printable(p.text));
                Record(std::move(rec));
                return;
            case LineKind::Junk:
                ++junk;
                Act("junk " + Printable(p.text));
                Record(std::move(rec));
                return;
            case LineKind::BadChecksum:
                ++badCrc;
                Act("bad-crc " + Printable(p.text));
                if (!silentLink)
                    Queue(conn, badCrcRefusal ? Seal(RefusalBody(p.word, "BAD CRC", style), style) : BadCrcLine(),
                          replyDelay, Fault::None, now);
                Record(std::move(rec));
                return;
            case LineKind::Probe:
                ++counts[rec.word];
                if (rec.duplicate) ++dupCounts[rec.word];
                Act("recv " + rec.word + tag);
                // Probes bypass ChooseFault and get the simulated clock as a day count, for
                // example "GetTimeA_OK:45000.5".
                if (!silentLink) Queue(conn, "GetTimeA_OK:" + FormatNumber(ClockLocked()), replyDelay, Fault::None, now);
                Record(std::move(rec));
                return;
            case LineKind::Command: break;
        }

        const std::string word = rec.word;
        const std::string arg = rec.argument;
        const bool duplicate = rec.duplicate;
        ++counts[word];
        if (duplicate) ++dupCounts[word];
        Act("recv " + word + tag);
        // What the station sent, as it arrived; a TCP resend of the same line is not a new command.
        const bool isSetpoint = word == "SetTRRS" || word == "SetTRRP" || word == "SetZRRS" || word == "SetZRRP";
        // Duplicates are still counted and answered, but a resend is not noted again in the
        // command histories.
        if (!duplicate) {
            if (word == "SetSaveFlag")
                Note(saveFlagArgs, Trim(arg));
            else if (word == "SetTime")
                Note(setTimeArgs, arg);
            else if (isSetpoint)
                Note(setpoints, SetpointCommand{word, arg, false});
        }

        Fault fault = ChooseFault(conn, word);
        // A pty cannot be dropped, since CloseConn ignores it, so Drop there acts as Silence.
        if (fault == Fault::Drop && conn.transport == Transport::Pty) fault = Fault::Silence;
        rec.fault = fault;
        if (fault != Fault::None) {
            ++faultCounts[fault];
            Act(std::string("fault ") + FaultName(fault) + " " + word);
        }
        const Transport transport = conn.transport;
        // The line is recorded before any reply, so it shows up in the history even under Silence
        // or Drop.
        Record(std::move(rec));

        if (fault == Fault::Silence) return;
        if (fault == Fault::Drop) {
            CloseConn(conn.id, "drop");
            return;
        }

        std::string line;
        // Refuse skips Execute, so the command has no effect on the simulated controller.
        if (fault == Fault::Refuse) {
            line = Seal(RefusalBody(p.word, "Refused", style), style);
        } else {
            Outcome o = Execute(word, arg);
            if (!o.ok) Act("refuse " + word + " " + o.reason);
            // Marks the newest matching setpoint note as accepted; for a duplicate, that is the
            // note left by the first copy of the command.
            if (o.ok && isSetpoint)
                for (auto it = setpoints.rbegin(); it != setpoints.rend(); ++it)
                    if (it->word == word && it->argument == arg) {
                        it->accepted = true;
                        break;
                    }
            // The override is taken after Execute, so the command still takes effect and only the
            // reply changes.
            const auto ov = TakeOverride(word);
            if (ov && ov->raw) {
                // A raw override is sent as given, with no leading blanks or checksum, and can
                // still be garbled below.
                line = ov->bytes;
            } else {
                if (ov) o = {true, ov->bytes, {}};
                const std::string body = o.ok ? AnswerBody(p.word, Utf8ToCp1251(o.payload), style)
                                              : RefusalBody(p.word, Utf8ToCp1251(o.reason), style);
                // The tag is built here rather than through Seal so that BadChecksum can send the
                // sum plus one and LowerCaseChecksum can send a lower-case tag; a negative
                // leadingBlanks counts as none.
                const std::uint16_t sum = ByteSum(body);
                const std::string tagText = fault == Fault::BadChecksum ? TagOf(static_cast<std::uint16_t>(sum + 1))
                                            : fault == Fault::LowerCaseChecksum ? TagOf(sum, true)
                                                                                : TagOf(sum);
                line = std::string(static_cast<std::size_t>(std::max(0, style.leadingBlanks)), ' ') + body + tagText;
            }
            if (fault == Fault::Garble && !line.empty()) {
                // One byte changed always breaks the sum (or the shape) of the answer.
                const std::size_t at = std::uniform_int_distribution<std::size_t>(0, line.size() - 1)(rng);
                // The replacement byte is printable ASCII and is drawn again until it differs from
                // the byte it replaces.
                char repl;
                do repl = static_cast<char>(std::uniform_int_distribution<int>(0x21, 0x7E)(rng));
                while (repl == line[at]);
                line[at] = repl;
            }
        }
        // The stale answer is queued at replyDelay and the real reply 50 ms later, so the stale
        // one arrives first.
        if (fault == Fault::StaleLine) Queue(conn, StaleLine(word), replyDelay, Fault::None, now);
        const milliseconds delay = fault == Fault::Delay       ? FaultDelayFor(transport)
                                   : fault == Fault::StaleLine ? replyDelay + milliseconds(50)
                                                               : replyDelay;
        // Split and Trickle take effect inside Queue; every other fault queues the whole line.
        Queue(conn, line, delay, fault, now);
    }

    void ReadFrom(Conn& conn, SteadyClock::time_point now) {
        char buf[4096];
        bool closed = false;
        // A line's worth at most per pass: a peer that writes without pause must not keep the
        // thread here, growing the buffer, while the other peers wait. The rest is read next pass.
        std::size_t taken = 0;
        // The budget is checked before each read, so a pass takes at most kMaxLineBytes plus one
        // buffer (4096 bytes), and then stops at EAGAIN or end of stream.
        while (taken <= kMaxLineBytes) {
            const ssize_t n = ::read(conn.fd, buf, sizeof buf);
            if (n > 0) {
                conn.in.append(buf, static_cast<std::size_t>(n));
                taken += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // End of stream or a failed read ends a TCP connection; the pty never ends while the
            // simulator holds its own slave descriptor.
            closed = conn.transport == Transport::Tcp && (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK));
            break;
        }
        // The connection is looked up again by id for each line; a Drop fault's CloseConn clears
        // in, which ends the loop.
        const int id = conn.id;
        // Lines that arrived before the peer closed are still served (their replies are lost).
        for (;;) {
            auto it = conns.find(id);
            if (it == conns.end()) return;
            Conn& c = it->second;
            const std::size_t cr = c.in.find('\r');
            if (cr == std::string::npos) {
                // Up to kMaxLineBytes bytes without a CR are kept waiting for the rest of the
                // line; beyond that they are cut off.
                if (c.in.size() > kMaxLineBytes) {
                    // A runaway line without CR: take it as junk rather than grow without bound.
                    std::string raw = c.in.substr(0, kMaxLineBytes);
                    c.in.clear();
                    ProcessLine(c, raw, now);
                }
                break;
            }
            // The CR is dropped; the LF of a CR LF pair stays at the start of the next line, where
            // ProcessLine strips it.
            std::string raw = c.in.substr(0, cr);
            c.in.erase(0, cr + 1);
            ProcessLine(c, raw, now);
        }
        // The close comes after all complete lines are processed, so their replies are queued
        // first and then dropped with the connection.
        if (closed) CloseConn(id, "disconnect");
    }

    void Accept() {
        for (;;) {
            // Drains the backlog until accept4 fails, which on the non-blocking listener ends with
            // EAGAIN.
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Conn c;
            c.fd = fd;
            c.id = nextConnId++;
            c.transport = Transport::Tcp;
            // The banner goes straight into out, skipping pending and any reply delay.
            if (banner) c.out = kBanner;
            ++connectionsAccepted;
            Act("connect #" + std::to_string(c.id));
            auto& placed = conns[c.id] = std::move(c);
            Flush(placed);
        }
    }

    // ---- the I/O thread -------------------------------------------------------------------

    void Loop() {
        // Each pass builds the poll set under mu, polls without the lock, then under mu handles
        // ready descriptors, releases due chunks and erases closed connections; Emit and Changed
        // run after the lock is released.
        for (;;) {
            std::vector<pollfd> fds;
            std::vector<int> owners;  // -1 wake, -2 listener, else a connection id
            int timeout = 1000;
            {
                std::lock_guard<std::mutex> l(mu);
                if (stopRequested) return;
                fds.push_back({wakeRead, POLLIN, 0});
                owners.push_back(-1);
                if (listenFd >= 0) {
                    fds.push_back({listenFd, POLLIN, 0});
                    owners.push_back(-2);
                }
                for (auto& [id, c] : conns) {
                    if (c.fd < 0) continue;
                    // POLLOUT is asked for only while output waits, since a writable socket would
                    // otherwise make poll return at once on every pass.
                    fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
                    owners.push_back(id);
                }
                if (!pending.empty()) {
                    auto next = std::min_element(pending.begin(), pending.end(),
                                                 [](const Pending& a, const Pending& b) { return a.due < b.due; })
                                    ->due;
                    // Rounded up and clamped: a chunk due in 20.3 ms gives 21 ms, and one already
                    // overdue gives 0.
                    const auto wait = std::chrono::ceil<milliseconds>(next - SteadyClock::now()).count();
                    timeout = static_cast<int>(std::clamp<long long>(wait, 0, 1000));
                }
            }
            const int ready = ::poll(fds.data(), fds.size(), timeout);
            bool changed = false;
            {
                std::lock_guard<std::mutex> l(mu);
                if (stopRequested) return;
                const auto now = SteadyClock::now();
                for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
                    if (fds[i].revents == 0) continue;
                    if (owners[i] == -1) {
                        char b[64];
                        // The pipe is drained so the next poll blocks again.
                        while (::read(wakeRead, b, sizeof b) > 0) {
                        }
                    } else if (owners[i] == -2) {
                        Accept();
                        changed = true;
                    } else {
                        auto it = conns.find(owners[i]);
                        if (it == conns.end() || it->second.fd < 0) continue;
                        if (fds[i].revents & POLLOUT) Flush(it->second);
                        // Flush may have closed the connection, so it is looked up and checked
                        // again before reading.
                        it = conns.find(owners[i]);
                        if (it != conns.end() && it->second.fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                            ReadFrom(it->second, now);
                            changed = true;
                        }
                    }
                }
                // A fresh time, since handling input may have taken a while.
                ReleaseDue(SteadyClock::now());
                // Closed connections are erased only here, after the pass, so no reference held
                // during the pass points to an erased entry.
                for (auto it = conns.begin(); it != conns.end();) {
                    if (it->second.fd < 0) {
                        it = conns.erase(it);
                        changed = true;
                    } else ++it;
                }
                // Action lines alone also count as a change, so the sink gets them on this pass.
                changed = changed || !actions.empty();
            }
            if (changed) {
                Emit();
                Changed();
            }
        }
    }
};

// ------------------------------------------------------------------------------------------------

PufSimulator::PufSimulator() : d_(std::make_unique<Impl>()) {}

// Stops the thread and closes every descriptor before Impl goes away.
PufSimulator::~PufSimulator() { Stop(); }

bool PufSimulator::StartPty() {
    bool ok = false;
    {
        std::lock_guard<std::mutex> l(d_->mu);
        if (d_->masterFd >= 0) {
            d_->lastError = "the pseudo-terminal is already open";
        } else {
            // The master is made non-blocking for the I/O thread; the simulator opens the slave
            // itself and keeps it open.
            const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            char name[256] = {};
            int s = -1;
            if (m < 0 || ::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0 ||
                (s = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
                d_->lastError = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
                if (m >= 0) ::close(m);
            } else {
                ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
                ::ioctl(s, TIOCNXCL);
                d_->masterFd = m;
                d_->slaveFd = s;
                d_->slavePath = name;
                Impl::Conn c;
                c.fd = m;
                c.id = 0;
                c.transport = Transport::Pty;
                d_->conns[0] = std::move(c);
                d_->Act("pty " + d_->slavePath);
                d_->EnsureThreadLocked();
                ok = true;
            }
        }
    }
    // A running thread is woken to add the new descriptor; action lines go to the sink after mu is
    // released.
    d_->Wake();
    d_->Emit();
    d_->Changed();
    return ok;
}

// Listens on loopback only. Port 0 lets the system pick a free port, which getsockname reads back
// for TcpPort.
bool PufSimulator::StartTcp(int port) {
    bool ok = false;
    {
        std::lock_guard<std::mutex> l(d_->mu);
        if (d_->listenFd >= 0) {
            d_->lastError = "already listening";
        } else if (port < 0 || port > 65535) {
            d_->lastError = "no such TCP port: " + std::to_string(port);
        } else {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            const int one = 1;
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<std::uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
                ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
                // errno comes from whichever call in the chain failed.
                d_->lastError = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
                if (fd >= 0) ::close(fd);
            } else {
                d_->listenFd = fd;
                d_->tcpPort = ntohs(a.sin_port);
                d_->Act("tcp 127.0.0.1:" + std::to_string(d_->tcpPort));
                d_->EnsureThreadLocked();
                ok = true;
            }
        }
    }
    d_->Wake();
    d_->Emit();
    d_->Changed();
    return ok;
}

// The thread is moved out under mu and joined without it, since the thread needs mu to finish its
// pass.
void PufSimulator::Stop() {
    std::thread t;
    {
        std::lock_guard<std::mutex> l(d_->mu);
        d_->stopRequested = true;
        t = std::move(d_->thread);
    }
    d_->Wake();
    if (t.joinable()) t.join();
    bool any = false;
    {
        std::lock_guard<std::mutex> l(d_->mu);
        for (auto& [id, c] : d_->conns)
            if (c.transport == Transport::Tcp) CloseFd(c.fd);
        d_->conns.clear();
        d_->pending.clear();
        any = d_->masterFd >= 0 || d_->listenFd >= 0;
        CloseFd(d_->masterFd);
        CloseFd(d_->slaveFd);
        CloseFd(d_->listenFd);
        // "stop" is reported only when a pty or a listener was open.
        if (any) d_->Act("stop");
    }
    d_->Emit();
    d_->Changed();
}

std::string PufSimulator::SlavePath() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->slavePath;
}

int PufSimulator::TcpPort() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->tcpPort;
}

std::string PufSimulator::LastError() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->lastError;
}

void PufSimulator::ClearExclusiveMode() {
    std::lock_guard<std::mutex> l(d_->mu);
    // Clears exclusive mode on the slave again, so another process can open the pty.
    if (d_->slaveFd >= 0) ::ioctl(d_->slaveFd, TIOCNXCL);
}

// Closes every open TCP connection as a drop; the entries are erased on the thread's next pass.
void PufSimulator::DropConnections() {
    {
        std::lock_guard<std::mutex> l(d_->mu);
        for (auto& [id, c] : d_->conns)
            if (c.transport == Transport::Tcp && c.fd >= 0) d_->CloseConn(id, "drop");
    }
    d_->Wake();
    d_->Emit();
    d_->Changed();
}

void PufSimulator::SetActionSink(std::function<void(const std::string&)> sink) {
    // Takes sinkMu before mu, the same order Emit uses, so replacing the sink waits until any
    // batch in progress has been delivered.
    std::lock_guard<std::recursive_mutex> sl(d_->sinkMu);
    std::lock_guard<std::mutex> l(d_->mu);
    d_->sink = std::move(sink);
}

namespace {
// Sets one field under the given mutex.
template <class T>
void Assign(std::mutex& mu, T& field, T value) {
    std::lock_guard<std::mutex> l(mu);
    field = std::move(value);
}
}  // namespace

void PufSimulator::SetVerbose(bool verbose) { Assign(d_->mu, d_->verbose, verbose); }
// Negative delays are clamped to zero.
void PufSimulator::SetReplyDelay(milliseconds delay) { Assign(d_->mu, d_->replyDelay, std::max(delay, milliseconds(0))); }
void PufSimulator::SetFaultDelay(milliseconds delay) {
    // Once set, this delay holds for both transports.
    Assign(d_->mu, d_->faultDelay, std::optional<milliseconds>(std::max(delay, milliseconds(0))));
}
void PufSimulator::SetReplyStyle(const ReplyStyle& style) { Assign(d_->mu, d_->style, style); }
void PufSimulator::SetCrLf(bool crlf) { Assign(d_->mu, d_->crlf, crlf); }
void PufSimulator::SetBanner(bool banner) { Assign(d_->mu, d_->banner, banner); }
void PufSimulator::SetLenientDecimal(bool lenient) { Assign(d_->mu, d_->lenient, lenient); }
void PufSimulator::SetBadCrcRefusal(bool refusal) { Assign(d_->mu, d_->badCrcRefusal, refusal); }

// The new limit cuts the histories at once.
void PufSimulator::SetHistoryLimit(std::size_t limit) {
    std::lock_guard<std::mutex> l(d_->mu);
    d_->historyLimit = limit;
    d_->Prune();
}

// Reseeding makes later random faults and garbled bytes repeat from the same seed.
void PufSimulator::SetSeed(std::uint64_t seed) {
    std::lock_guard<std::mutex> l(d_->mu);
    d_->rng.seed(seed);
}

// Negative and NaN rates become 0, and when the sum exceeds 1 every rate is scaled down to sum to
// 1: 0.6 and 0.6 become 0.5 and 0.5, so every command gets a fault. Below a sum of 1, the rest of
// the draw means no fault.
void PufSimulator::SetFaultRates(const FaultRates& rates) {
    FaultRates r = rates;
    double* all[] = {&r.silence, &r.delay, &r.garble, &r.badChecksum, &r.refuse, &r.drop};
    double total = 0;
    for (double* p : all) {
        if (!(*p > 0)) *p = 0;  // negative or NaN
        total += *p;
    }
    if (total > 1)
        for (double* p : all) *p /= total;
    Assign(d_->mu, d_->rates, r);
}

void PufSimulator::InjectFault(Fault fault, int count, const std::string& word) {
    // A count of zero or less queues nothing.
    if (count <= 0) return;
    std::lock_guard<std::mutex> l(d_->mu);
    d_->injected.push_back({fault, count, word});
}

void PufSimulator::SetPersistentFault(Fault fault, const std::string& word) {
    std::lock_guard<std::mutex> l(d_->mu);
    // Fault::None removes the entry; an empty word sets a fault for every command without an entry
    // of its own.
    if (fault == Fault::None) d_->persistent.erase(word);
    else d_->persistent[word] = fault;
}

void PufSimulator::SetTransportSilent(Transport transport, bool silent) {
    std::lock_guard<std::mutex> l(d_->mu);
    (transport == Transport::Pty ? d_->silentPty : d_->silentTcp) = silent;
}

// The payload is UTF-8 and replaces Execute's answer; it is converted to CP1251 and given leading
// blanks and a checksum as usual.
void PufSimulator::OverridePayload(const std::string& word, const std::string& payload, int count) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> l(d_->mu);
    d_->overrides.push_back({word, payload, false, count});
}

// The bytes are sent as they are, in place of the whole reply line.
void PufSimulator::InjectRawLine(const std::string& word, const std::string& bytes, int count) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> l(d_->mu);
    d_->overrides.push_back({word, bytes, true, count});
}

// Resets every fault source, including the rates, but leaves delays, seed, style and controller
// data untouched.
void PufSimulator::ClearFaults() {
    std::lock_guard<std::mutex> l(d_->mu);
    d_->injected.clear();
    d_->persistent.clear();
    d_->overrides.clear();
    d_->silentPty = d_->silentTcp = false;
    d_->rates = FaultRates{};
}

std::vector<StateValue> PufSimulator::State() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->state;
}

// NaN for a column that does not exist.
double PufSimulator::Value(const std::string& column) const {
    std::lock_guard<std::mutex> l(d_->mu);
    const StateValue* v = d_->Column(column);
    return v ? v->value : std::nan("");
}

// Adds no action line, so nothing is emitted; Changed still wakes waiters.
bool PufSimulator::SetValue(const std::string& column, double value) {
    {
        std::lock_guard<std::mutex> l(d_->mu);
        StateValue* v = d_->Column(column);
        if (!v) return false;
        v->value = value;
    }
    d_->Changed();
    return true;
}

Days PufSimulator::Clock() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->ClockLocked();
}

void PufSimulator::SetClock(Days moment) {
    {
        std::lock_guard<std::mutex> l(d_->mu);
        d_->SetClockLocked(moment);
    }
    d_->Changed();
}

void PufSimulator::SetClockRunning(bool running) {
    {
        std::lock_guard<std::mutex> l(d_->mu);
        if (running == d_->clockRunning) return;
        // Freezes the current reading, or restarts running from it, so switching does not make the
        // clock jump.
        d_->SetClockLocked(d_->ClockLocked());
        d_->clockRunning = running;
    }
    d_->Changed();
}

int PufSimulator::AddLogEntry(const std::string& message, const std::string& moment) {
    int id;
    {
        std::lock_guard<std::mutex> l(d_->mu);
        id = d_->nextLogId++;
        // An empty moment takes the simulated clock, formatted; any other text is stored as it is.
        d_->log.push_back({id, moment.empty() ? FormatMoment(d_->ClockLocked()) : moment, message});
        d_->Act("log " + std::to_string(id) + " " + message);
    }
    d_->Emit();
    d_->Changed();
    return id;
}

int PufSimulator::AddLogEntryFields(const std::string& fields) {
    int id;
    {
        std::lock_guard<std::mutex> l(d_->mu);
        id = d_->nextLogId++;
        // Marked fields-only, so GetLogRec sends the fields without a moment.
        d_->log.push_back({id, std::string(), fields, true});
        d_->Act("log " + std::to_string(id) + " " + fields);
    }
    d_->Emit();
    d_->Changed();
    return id;
}

std::string PufSimulator::AddRecord(const std::string& moment) {
    std::string key;
    {
        std::lock_guard<std::mutex> l(d_->mu);
        key = moment;
        if (key.empty()) {
            // Automatic keys come from the simulated clock floored to the second and are kept
            // strictly increasing: two records within the same second get 12:00:00 and 12:00:01. A
            // given moment is used verbatim and does not move lastAutoSecs.
            long long secs = static_cast<long long>(std::floor((d_->ClockLocked() - kUnixEpochDays) * 86400.0));
            if (secs <= d_->lastAutoSecs) secs = d_->lastAutoSecs + 1;
            d_->lastAutoSecs = secs;
            key = FormatMoment(kUnixEpochDays + static_cast<double>(secs) / 86400.0);
        }
        // The record text is a snapshot of the state values at this moment.
        d_->records.push_back({key, "RecMoment='" + key + "'" + d_->ValuesText(), false});
        d_->Act("record " + key);
    }
    d_->Emit();
    d_->Changed();
    return key;
}

void PufSimulator::AddRecordText(const std::string& key, const std::string& text) {
    {
        std::lock_guard<std::mutex> l(d_->mu);
        // Key and text are stored as given, with no check for a key already present.
        d_->records.push_back({key, text, false});
        d_->Act("record " + key);
    }
    d_->Emit();
    d_->Changed();
}

std::vector<LogEntry> PufSimulator::LogEntries() const {
    std::lock_guard<std::mutex> l(d_->mu);
    // Copies, so callers can read them without holding the lock.
    return {d_->log.begin(), d_->log.end()};
}

std::vector<DataRecord> PufSimulator::Records() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return {d_->records.begin(), d_->records.end()};
}

std::vector<DataRecord> PufSimulator::UnsavedRecords() const {
    std::lock_guard<std::mutex> l(d_->mu);
    std::vector<DataRecord> out;
    for (const auto& r : d_->records)
        if (!r.saved) out.push_back(r);
    return out;
}

std::vector<ReceivedLine> PufSimulator::Lines() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return {d_->lines.begin(), d_->lines.end()};
}

int PufSimulator::LineCount() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->lineCount;
}

int PufSimulator::Count(const std::string& word) const {
    std::lock_guard<std::mutex> l(d_->mu);
    auto it = d_->counts.find(word);
    return it == d_->counts.end() ? 0 : it->second;
}

int PufSimulator::DuplicateCount(const std::string& word) const {
    std::lock_guard<std::mutex> l(d_->mu);
    // An empty word sums the duplicates of every word.
    if (word.empty()) {
        int n = 0;
        for (const auto& [w, c] : d_->dupCounts) n += c;
        return n;
    }
    auto it = d_->dupCounts.find(word);
    return it == d_->dupCounts.end() ? 0 : it->second;
}

int PufSimulator::FaultCount(Fault fault) const {
    std::lock_guard<std::mutex> l(d_->mu);
    auto it = d_->faultCounts.find(fault);
    return it == d_->faultCounts.end() ? 0 : it->second;
}

int PufSimulator::BadChecksumCount() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->badCrc;
}

int PufSimulator::JunkCount() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->junk;
}

int PufSimulator::EchoCount() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return d_->echo;
}

int PufSimulator::ConnectionCount() const {
    std::lock_guard<std::mutex> l(d_->mu);
    // Counts accepted connections, including ones that have closed since.
    return d_->connectionsAccepted;
}

std::vector<int> PufSimulator::DeletedLogIds() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return {d_->deletedIds.begin(), d_->deletedIds.end()};
}

std::vector<std::string> PufSimulator::SaveFlagArguments() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return {d_->saveFlagArgs.begin(), d_->saveFlagArgs.end()};
}

std::vector<std::string> PufSimulator::AcknowledgedKeys() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return {d_->acked.begin(), d_->acked.end()};
}

std::vector<std::string> PufSimulator::SetTimeArguments() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return {d_->setTimeArgs.begin(), d_->setTimeArgs.end()};
}

std::vector<SetpointCommand> PufSimulator::Setpoints() const {
    std::lock_guard<std::mutex> l(d_->mu);
    return {d_->setpoints.begin(), d_->setpoints.end()};
}

bool PufSimulator::WaitUntil(const std::function<bool()>& pred, milliseconds timeout) const {
    const auto deadline = SteadyClock::now() + timeout;
    std::unique_lock<std::mutex> l(d_->waitMu);
    for (;;) {
        // The generation is read under waitMu before pred runs unlocked, so a change that lands
        // between pred and the wait shows up as a new generation and is not missed.
        const std::uint64_t seen = d_->generation;
        l.unlock();
        // pred runs without waitMu, so it can call getters that take mu without holding both
        // locks.
        if (pred()) return true;
        l.lock();
        if (!d_->waitCv.wait_until(l, deadline, [&] { return d_->generation != seen; })) {
            l.unlock();
            // On timeout, pred gets one last check.
            return pred();
        }
    }
}

bool PufSimulator::WaitForCount(const std::string& word, int n, milliseconds timeout) const {
    // True once the word has been received at least n times, duplicates included.
    return WaitUntil([&] { return Count(word) >= n; }, timeout);
}

bool PufSimulator::WaitForLines(int n, milliseconds timeout) const {
    return WaitUntil([&] { return LineCount() >= n; }, timeout);
}

bool PufSimulator::WaitForAcknowledged(int n, milliseconds timeout) const {
    // Counts successful acknowledgements; the history limit can keep this list from reaching n.
    return WaitUntil([&] { return static_cast<int>(AcknowledgedKeys().size()) >= n; }, timeout);
}

bool PufSimulator::WaitForConnections(int n, milliseconds timeout) const {
    return WaitUntil([&] { return ConnectionCount() >= n; }, timeout);
}

}  // namespace pufsim
