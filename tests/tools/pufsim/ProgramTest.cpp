// The pufsim program: its command line, its live mode, and one run as a script starts it.
#include "Peers.h"

#include "testlib/ChildGuard.h"
#include "testlib/TestDb.h"
#include "tools/pufsim/PufSimProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn is handed this so each spawned program gets the test's own environment.
extern char** environ;

using namespace pufsim;
using namespace pufsimtest;
using std::chrono::milliseconds;

// Parses every option once, mixing the "--opt value" and "--opt=value" forms, then reuses the same
// options object for a plain parse and a help parse, and ends with the error text of each refused
// command line.
TEST(PufSimOptions, ReadsTheCommandLine) {
    ProgramOptions o;
    std::string error;
    // Rates take a fraction or a percent, so "5%" comes back as 0.05 below. The two --state
    // options add up, in the order given.
    ASSERT_TRUE(ParseOptions({"--pty", "--tcp", "0", "--link-file", "/tmp/x", "--delay=5", "--fault-delay", "1500",
                              "--seed", "42", "--silence-rate", "0.1", "--delay-rate", "5%", "--garble-rate", "0.05",
                              "--checksum-rate", "0.02", "--refuse-rate", "0.03", "--drop-rate", "0",
                              "--records-per-minute", "2.5", "--banner", "--crlf", "--lenient", "--verbose",
                              "--state", "PLF=131.5,ZRRS=3000", "--state=DSF1=0"},
                             o, error))
        << error;
    EXPECT_TRUE(o.pty);
    EXPECT_EQ(o.tcpPort, 0);
    EXPECT_EQ(o.linkFile, "/tmp/x");
    EXPECT_EQ(o.replyDelayMs, 5);
    EXPECT_EQ(o.faultDelayMs, 1500);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_DOUBLE_EQ(o.rates.silence, 0.1);
    EXPECT_DOUBLE_EQ(o.rates.delay, 0.05);
    EXPECT_DOUBLE_EQ(o.rates.garble, 0.05);
    EXPECT_DOUBLE_EQ(o.rates.badChecksum, 0.02);
    EXPECT_DOUBLE_EQ(o.rates.refuse, 0.03);
    EXPECT_DOUBLE_EQ(o.recordsPerMinute, 2.5);
    EXPECT_TRUE(o.banner && o.crlf && o.lenient && o.verbose);
    using State = std::vector<std::pair<std::string, double>>;
    // The second --state's pair follows the first option's two pairs, so order is kept across
    // options.
    EXPECT_EQ(o.state, (State{{"PLF", 131.5}, {"ZRRS", 3000}, {"DSF1", 0}}));
    // The controller starts with them.
    PufSimulator sim;
    // Configure applies the parsed state pairs to the simulator. Columns not named keep their
    // start values, as RVF's 450 shows.
    Configure(sim, o);
    EXPECT_EQ(sim.Value("PLF"), 131.5);
    EXPECT_EQ(sim.Value("ZRRS"), 3000);
    EXPECT_EQ(sim.Value("DSF1"), 0);
    EXPECT_EQ(sim.Value("RVF"), 450);

    // The object still holds the first parse's values, so these checks show that a parse puts
    // every option it is not given back to its default.
    ASSERT_TRUE(ParseOptions({"--tcp", "7777"}, o, error));
    EXPECT_FALSE(o.pty);
    // Defaults: a 20 ms reply delay, and a fault delay of -1 when --fault-delay is not given.
    EXPECT_EQ(o.replyDelayMs, 20);
    EXPECT_EQ(o.faultDelayMs, -1);
    // --help is accepted on its own, without --pty or --tcp.
    ASSERT_TRUE(ParseOptions({"--help"}, o, error));
    EXPECT_TRUE(o.help);

    // Each refused command line, with a piece its error text must contain. Ports stop at 65535.
    // Rates stay within 0..1, and so does their sum: 0.6 plus 60% is 1.2. A --state pair needs a
    // known column, an '=' and a number. Options that take no value refuse one, and unknown names
    // are refused, even when they end like a rate.
    const std::pair<std::vector<std::string>, const char*> bad[] = {
        {{}, "--pty, --tcp"},
        {{"--tcp"}, "needs a value"},
        {{"--tcp", "65536"}, "port"},
        {{"--tcp", "x"}, "port"},
        {{"--pty", "--delay", "-1"}, "milliseconds"},
        {{"--pty", "--silence-rate", "1.5"}, "rate"},
        {{"--pty", "--silence-rate", "abc"}, "rate"},
        {{"--pty", "--silence-rate", "0.6", "--refuse-rate", "60%"}, "more than 1"},
        {{"--pty", "--records-per-minute", "-1"}, "records-per-minute"},
        {{"--pty", "--seed", "x"}, "seed"},
        {{"--pty", "--state", "NOPE=1"}, "state columns"},
        {{"--pty", "--state", "PLF"}, "state columns"},
        {{"--pty", "--state", "PLF=1,RVF=x"}, "RVF=x"},
        {{"--pty=1"}, "takes no value"},
        {{"--pty", "--colour"}, "unknown option --colour"},
        {{"--pty", "--foo-rate", "0.1"}, "unknown option --foo-rate"},
    };
    for (const auto& [args, message] : bad) {
        // The trace names the last argument, or "(none)" for the empty list.
        SCOPED_TRACE(args.empty() ? "(none)" : args.back());
        EXPECT_FALSE(ParseOptions(args, o, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(PufSimLive, ValuesWanderAndRecordsComeAtTheirRate) {
    // Builds the same run for any seed, so two runs with one seed can be compared value by value.
    auto run = [](std::uint64_t seed) {
        PufSimulator sim;
        // The collector dosed by hand: its flow is the operator's.
        sim.SetValue("F1AS", 0);
        sim.SetValue("F1RS", 1);
        // The hand-set collector flow that must survive the run unchanged.
        sim.SetValue("TRRS", 33.3);
        // The second argument is records per minute and the third the seed of the random walk.
        LiveDriver live(sim, 2, seed);
        for (int i = 0; i < 90; ++i) live.Advance(1.0);  // a minute and a half
        return std::make_pair(sim.State(), sim.Records());
    };
    const auto [state, records] = run(5);
    // Two records a minute for 90 seconds gives 1.5 × 2 = 3 records.
    ASSERT_EQ(records.size(), 3u);
    // Keys rise strictly, one record to the next.
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_LT(records[i - 1].key, records[i].key);
    // Each record's text opens with its own key as RecMoment, then PLF.
    for (const auto& r : records) EXPECT_TRUE(r.text.starts_with("RecMoment='" + r.key + "',PLF=")) << r.text;

    std::map<std::string, double> v;
    for (const auto& s : state) v[s.column] = s.value;
    // PLF has moved off its start value of 120 but stays within 80..160. RVF stays within
    // 350..550.
    EXPECT_NE(v["PLF"], 120.0);
    EXPECT_GE(v["PLF"], 80);
    EXPECT_LE(v["PLF"], 160);
    EXPECT_GE(v["RVF"], 350);
    EXPECT_LE(v["RVF"], 550);
    // RGF follows the other two. At the start values it is 120 × 450 / 1000 = 54.
    EXPECT_NEAR(v["RGF"], v["PLF"] * v["RVF"] / 1000.0, 0.01);
    EXPECT_EQ(v["TRRS"], 33.3);  // the operator's values stay as set
    // The walk leaves ZRRS at 650.
    EXPECT_EQ(v["ZRRS"], 650.0);
    EXPECT_LT(v["URS"], 64.0);   // the tanks drain

    // Seed 5 again must give every state value exactly as before.
    const auto again = run(5);
    EXPECT_EQ(again.first.size(), state.size());
    for (std::size_t i = 0; i < state.size(); ++i) EXPECT_EQ(again.first[i].value, state[i].value);
}

// Second by second for an hour: a stopped pump's flow is 0; a running pump in automatic mode doses its
// specific consumption of the solids load, moving with it; one dosed by hand keeps the operator's flow,
// also after a stop.
TEST(PufSimLive, ReagentFlowsFollowTheirDosingAndStopWithTheirPump) {
    PufSimulator sim;
    sim.SetValue("F1AP", 0);  // the frother by hand
    sim.SetValue("F1RP", 1);
    sim.SetValue("TRRP", 7.5);
    // No records this time, only the one-second steps of the model, seed 3.
    LiveDriver live(sim, 0, 3);
    // Index 0 is the collector pump (DSF1), index 1 the frother pump (DPF1).
    int stoppedSeconds[2] = {}, restarts[2] = {};
    bool wasStopped[2] = {};
    std::set<double> collectorFlows;
    for (int i = 0; i < 3600; ++i) {
        live.Advance(1.0);
        const double collector = sim.Value("TRRS"), frother = sim.Value("TRRP");
        // A pump counts as stopped while its flag column reads 0.
        const bool stopped[2] = {sim.Value("DSF1") == 0, sim.Value("DPF1") == 0};
        for (int k = 0; k < 2; ++k) {
            if (stopped[k]) ++stoppedSeconds[k];
            else if (wasStopped[k]) ++restarts[k];
            wasStopped[k] = stopped[k];
        }
        if (stopped[0]) {
            ASSERT_EQ(collector, 0) << "second " << i;
        } else {
            // The automatic dose is ZRRS × RGF / 1000. With ZRRS 650 and RGF 54 that is 35.1,
            // allowed 3% plus 0.01 either way.
            const double dosed = sim.Value("ZRRS") * sim.Value("RGF") / 1000;
            ASSERT_NEAR(collector, dosed, dosed * 0.03 + 0.01) << "second " << i;
            // Distinct automatic flows are collected to show that the dose moves with the solids
            // load.
            collectorFlows.insert(collector);
        }
        // The frother is dosed by hand, so it reads 7.5 whenever it runs, after every restart too,
        // and 0 while it stands.
        ASSERT_EQ(frother, stopped[1] ? 0 : 7.5) << "second " << i;
    }
    // Both pumps stood and ran again within the hour, and the automatic flow moved.
    for (int k = 0; k < 2; ++k) {
        EXPECT_GT(stoppedSeconds[k], 0) << k;
        EXPECT_GT(restarts[k], 0) << k;
    }
    // Over 3600 seconds the collector flow takes more than 100 different values.
    EXPECT_GT(collectorFlows.size(), 100u);
}

TEST(PufSimLive, TheControllersLogGetsAnEntryNowAndThen) {
    PufSimulator sim;
    sim.SetValue("URS", 20.5);  // about to run low
    // No records, seed 3, one simulated hour below.
    LiveDriver live(sim, 0, 3);
    for (int i = 0; i < 3600; ++i) live.Advance(1.0);
    std::map<std::string, int> counts;
    // Holds the collector pump's last logged event, so stops and starts must alternate, beginning
    // with a stop.
    std::string lastCollectorPump;
    for (const LogEntry& e : sim.LogEntries()) {
        ++counts[e.message];
        // Messages are matched by substring, so the text before the pump's name does not matter.
        if (e.message.find("собирателя остановлен") != std::string::npos) {
            EXPECT_NE(lastCollectorPump, "stopped") << "stopped twice without a start";
            lastCollectorPump = "stopped";
        } else if (e.message.find("собирателя включён") != std::string::npos) {
            EXPECT_EQ(lastCollectorPump, "stopped") << "started without a stop";
            lastCollectorPump = "started";
        }
    }
    // The low starting tank level must lead to at least one refill entry within the hour.
    EXPECT_GE(counts["Бак собирателя заправлен"], 1);
    // Both pumps together stop at least three times and start at least twice.
    EXPECT_GE(counts["Насос-дозатор собирателя остановлен"] + counts["Насос-дозатор вспенивателя остановлен"], 3);
    EXPECT_GE(counts["Насос-дозатор собирателя включён"] + counts["Насос-дозатор вспенивателя включён"], 2);
    // A stopped pump's dosing lamp is off while it stands.
    EXPECT_EQ(sim.Value("DSF1"), lastCollectorPump == "stopped" ? 0 : 1);

    // A controller that starts with a pump stopped (the newest stored row had it so) starts it again.
    PufSimulator restarted;
    restarted.SetValue("DPF1", 0);
    LiveDriver again(restarted, 0, 3);
    // The loop ends as soon as the frother pump runs again, after at most 90 seconds.
    for (int i = 0; i < 90 && restarted.Value("DPF1") == 0; ++i) again.Advance(1.0);
    EXPECT_EQ(restarted.Value("DPF1"), 1);
    ASSERT_FALSE(restarted.LogEntries().empty());
    // The restart is the newest log entry.
    EXPECT_EQ(restarted.LogEntries().back().message, "Насос-дозатор вспенивателя включён");
}

TEST(PufSimLive, AutomaticKeysStayUniqueWhenRecordsComeFasterThanSeconds) {
    PufSimulator sim;
    // The clock counts days, and this value falls within one second of its moment.
    sim.SetClock(46366.5);
    // 600 records a minute is ten a second, so half a second gives five records sharing one
    // second.
    LiveDriver live(sim, 600, 1);
    live.Advance(0.5);  // five records within one second of the clock
    const auto records = sim.Records();
    ASSERT_EQ(records.size(), 5u);
    // Even then each key is strictly greater than the one before.
    for (std::size_t i = 1; i < records.size(); ++i) EXPECT_LT(records[i - 1].key, records[i].key);
}

namespace {

// Reads the child's stdout until a line equal to `want` turns up.
bool WaitForOutput(int fd, const std::string& want, std::string& seen, milliseconds timeout) {
    // One deadline covers every read of this call, however many chunks arrive.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The whole of `seen` is scanned again each round. It is shared between calls, so a line
        // that came with an earlier call's read still matches.
        std::istringstream lines(seen);
        for (std::string line; std::getline(lines, line);)
            if (line == want) return true;
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left becomes the poll timeout in milliseconds. Once it runs out, the wait
        // fails.
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        // poll returns 0 on timeout and -1 on error; either ends the wait.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read of 0 means the child's end of the pipe has closed.
        if (n <= 0) return false;
        seen.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

TEST(PufSimProgram, RunsAsAScriptStartsIt) {
    // mkdtemp replaces the XXXXXX in place and creates the directory.
    char dir[] = "/tmp/pufsim-test-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string linkFile = std::string(dir) + "/link";
    int out[2];
    // The child's stdout goes into this pipe, and the test reads it from out[0].
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child closes its copy of the read end, keeping only stdout on the write end.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // --tcp 0 leaves the choice of port to the system. The port chosen is read back from the link
    // file.
    const char* argv[] = {PUFSIM_PROGRAM, "--pty", "--tcp", "0", "--link-file", linkFile.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawn takes a non-const argv, hence the cast.
    ASSERT_EQ(::posix_spawn(&pid, PUFSIM_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    // After the spawn the parent closes its write end, so reads see end of file once the child's
    // stdout closes.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // Guards the child's pid until the child is reaped below.
    testlib::ChildGuard guard{pid};

    // The program announces the link file once it is complete.
    std::string seen;
    // Only after this line is the link file read, so it is read whole.
    ASSERT_TRUE(WaitForOutput(out[0], "link-file " + linkFile, seen, milliseconds(5000))) << seen;
    // The link file's first line is the pty's slave path, its second the TCP port.
    std::ifstream f(linkFile);
    std::string path, port;
    std::getline(f, path);
    std::getline(f, port);
    ASSERT_TRUE(path.starts_with("/dev/pts/")) << path;
    ASSERT_FALSE(port.empty());
    // stdout also names both endpoints, each on a line of its own.
    EXPECT_NE(seen.find("pty " + path + "\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("tcp 127.0.0.1:" + port + "\n"), std::string::npos) << seen;

    PtyPeer serial(path);
    // A state request over the serial side must come back framed and with a valid checksum.
    serial.SendLine(Frame("GetStateRec:"));
    const std::string state = serial.ReadLine(milliseconds(3000)).value_or("");
    EXPECT_TRUE(state.starts_with("PUF1:GetStateRec_OK:RecMoment='")) << state;
    EXPECT_TRUE(ChecksOut(state));
    // The program logs each received command word as "recv <word>".
    EXPECT_TRUE(WaitForOutput(out[0], "recv GetStateRec", seen, milliseconds(3000))) << seen;

    TcpPeer lan(std::stoi(port));
    // The same program answers on TCP. An accepted set-point is logged with its column and value.
    lan.SendLine(Frame("SetTRRS:12.5"));
    EXPECT_EQ(lan.ReadLine(milliseconds(3000)).value_or(""), "PUF1:SetTRRS_OK:<0500>");
    EXPECT_TRUE(WaitForOutput(out[0], "set TRRS 12.5", seen, milliseconds(3000))) << seen;

    // SIGTERM must end the program with a "stop" line and exit status 0.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_TRUE(WaitForOutput(out[0], "stop", seen, milliseconds(5000))) << seen;
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child is reaped by now, so the guard's pid is cleared.
    guard.pid = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(::access(linkFile.c_str(), F_OK), 0);  // a stale link file would point at a dead pty
    ::close(out[0]);
    ::rmdir(dir);
}

TEST(PufSimProgram, RefusesABadCommandLine) {
    // No --pty or --tcp, and a rate above 1.
    const char* argv[] = {PUFSIM_PROGRAM, "--silence-rate", "2", nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stderr goes to /dev/null to keep the program's error text out of the test's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ASSERT_EQ(::posix_spawn(&pid, PUFSIM_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    // A refused command line ends with exit status 2.
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

namespace {

// Column names of one table in db/schema.sql, in order.
std::vector<std::string> SchemaColumns(const std::string& table) {
    std::ifstream f(testdb::SourcePath("db/schema.sql"));
    std::string text, line;
    while (std::getline(f, line)) text += line.substr(0, line.find("--")) + "\n";
    // The table is found by this exact opening text. A table written any other way gives an empty
    // list.
    const std::string head = "CREATE TABLE IF NOT EXISTS " + table + " (";
    const auto start = text.find(head);
    if (start == std::string::npos) return {};
    // The column list ends at the ") ENGINE" that opens the table options.
    const auto end = text.find(") ENGINE", start);
    std::istringstream body(text.substr(start + head.size(), end - start - head.size()));
    std::vector<std::string> columns;
    // Each comma piece's first word is taken as a column name. Pieces that open with INDEX, KEY,
    // UNIQUE or PRIMARY are skipped.
    for (std::string piece; std::getline(body, piece, ',');) {
        std::istringstream words(piece);
        std::string name;
        words >> name;
        if (!name.empty() && name != "INDEX" && name != "KEY" && name != "UNIQUE" && name != "PRIMARY")
            columns.push_back(name);
    }
    return columns;
}

}  // namespace

// The station only accepts assignments to real columns, so the controller's names must be the tables'.
TEST(PufSimSchema, StateAndRecordsNameTheColumnsOfTheirTables) {
    PufSimulator sim;
    // RecMoment comes first, then the state columns in the simulator's order.
    std::vector<std::string> names{"RecMoment"};
    for (const auto& v : sim.State()) names.push_back(v.column);
    // Both tables must hold exactly these columns, in this order.
    EXPECT_EQ(SchemaColumns("puf_state"), names);
    EXPECT_EQ(SchemaColumns("puf_data"), names);

    sim.AddRecord("2026-12-10 10:00:00");
    std::vector<std::string> sent;
    std::istringstream pairs(sim.Records().at(0).text);
    // The name in each assignment is its text before '='. The key contains no comma, so it splits
    // whole.
    for (std::string piece; std::getline(pairs, piece, ',');) sent.push_back(piece.substr(0, piece.find('=')));
    EXPECT_EQ(sent, names);
}
