// The connects of the process to one server go through its gate, whichever connection makes them and
// however it spells the server: at most one is on its way at a time, the patient one waits for the
// server's greeting, a server left unanswered is asked again after a pause that grows, and whoever waits
// follows the attempt on its way. The server here is the test server behind a host that accepts
// connections and holds them without a word, and later lets them through as a server that continues;
// the pauses run on the test's clock.
#include "testlib/DbFixture.h"

#include "db/ConnectGate.h"

#include "rtl/MainThread.h"
#include "rtl/SysUtils.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"
#include "testlib/Wait.h"

#include <arpa/inet.h>
#include <errmsg.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

class ConnectGateTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        threadsBefore = TSQLConnection::RunningThreads();
        host = std::make_unique<testlib::SilentHost>(db->Server().host, db->Server().port);
        ASSERT_NE(host->Port(), 0u);
    }
    void TearDown() override {
        connections.clear();
        // What the host still holds is let go: the patient attempts end, and their threads with them.
        host.reset();
        EXPECT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
        RunMainThreadWork();
        SetTickCountSource(nullptr);
    }
    // A connection through the host (reached by the name given, else by its address): with a thread of
    // its own (the window's kind) or not (a link thread's kind); its connects wait connectTimeout, in the
    // background patience (seconds).
    TSQLConnection* Through(bool ownThread, int connectTimeout, int patience, const std::string& name = "") {
        connections.push_back(NewConnection());
        TSQLConnection* c = connections.back().get();
        c->Params()->SetValue("HostName", name.empty() ? host->HostName() : name + ":" + std::to_string(host->Port()));
        c->Params()->SetValue("ConnectTimeout", IntToStr(connectTimeout));
        c->Params()->SetValue("BackgroundConnectTimeout", IntToStr(patience));
        c->SetOwnThread(ownThread);
        return c;
    }
    // Opens a connection without a thread of its own on a thread of the test's, as a link thread does;
    // true when it connected.
    static bool OpenOnAThread(TSQLConnection* c) {
        bool opened = false;
        std::thread([&] {
            try {
                c->Open();
                opened = true;
            } catch (const Exception&) {
            }
        }).join();
        return opened;
    }

    std::unique_ptr<testlib::SilentHost> host;
    std::vector<std::unique_ptr<TSQLConnection>> connections;
    int threadsBefore = 0;
};

TEST_F(ConnectGateTest, OneConnectAtATimeWhicheverConnectionAsksAndTheOthersFollowIt) {
    host->Silence();
    TSQLConnection* first = Through(true, 2, 60);
    TSQLConnection* second = Through(true, 2, 60);
    TSQLConnection* onPurpose = Through(true, 2, 60);
    TSQLConnection* link = Through(false, 2, 60);

    // The patient attempt waits on the host; a second connection asking in the background follows it.
    first->ConnectInBackground();
    ASSERT_TRUE(testlib::WaitUntil([&] { return host->HeldOpen() == 1; }));
    second->ConnectInBackground();
    EXPECT_TRUE(second->ConnectingInBackground());
    // An open on purpose waits for it as long as its own connect would have waited, and fails then
    // without a connect of its own, saying so in the operator's language.
    std::optional<bool> opened;
    std::string why;
    onPurpose->OpenAsync([&](std::exception_ptr e) {
        opened = e == nullptr;
        try {
            if (e) std::rethrow_exception(e);
        } catch (const Exception& x) {
            why = x.Message().str();
        }
    });
    ASSERT_TRUE(testlib::SettleConnections([&] { return opened.has_value(); }));
    EXPECT_FALSE(*opened);
    EXPECT_EQ(why, "Сервер не ответил на подключение за 2 с");
    EXPECT_TRUE(onPurpose->Down());
    // The server is away now: a link thread's connect fails at once, connecting nowhere.
    EXPECT_FALSE(OpenOnAThread(link));
    EXPECT_EQ(host->Held(), 1);
    EXPECT_TRUE(first->ConnectingInBackground());

    // The server continues: the attempt on its way gets in, the follower comes right after it, and a
    // link thread's connect goes through again.
    host->Answer();
    EXPECT_TRUE(testlib::SettleConnections([&] { return first->Connected() && second->Connected(); }, 10000));
    EXPECT_FALSE(first->Down());
    EXPECT_TRUE(OpenOnAThread(link));
    EXPECT_EQ(host->Held(), 1);
    std::optional<bool> again;
    onPurpose->OpenAsync([&](std::exception_ptr e) { again = e == nullptr; });
    ASSERT_TRUE(testlib::SettleConnections([&] { return again.has_value(); }));
    EXPECT_TRUE(*again);
}

// After an attempt that gave up waiting, the next starts no earlier than 5 s after its start, then 10,
// 20 ... up to 5 minutes; an attempt that gets in ends the pauses.
TEST_F(ConnectGateTest, AServerLeftUnansweredIsAskedAgainAfterAPauseThatGrowsUntilItAnswers) {
    std::atomic<std::uint32_t> ticks{1000};
    SetTickCountSource([&] { return ticks.load(); });
    host->Silence();
    TSQLConnection* c = Through(true, 1, 1);
    // Asks in the background; true when that started an attempt (waited for until it gave up).
    auto asked = [&] {
        const int held = host->Held();
        c->ConnectInBackground();
        if (!c->ConnectingInBackground()) return false;
        EXPECT_TRUE(testlib::SettleConnections([&] { return !c->ConnectingInBackground(); }));
        EXPECT_EQ(host->Held(), held + 1);
        EXPECT_FALSE(c->Connected());
        return true;
    };
    ASSERT_TRUE(asked());
    std::uint32_t started = ticks;
    for (std::uint32_t pause : {5u, 10u, 20u, 40u, 80u, 160u, 300u}) {
        SCOPED_TRACE(pause);
        ticks = started + pause * 1000 - 1;
        EXPECT_FALSE(asked());
        ticks = started + pause * 1000;
        EXPECT_TRUE(asked());
        started = ticks;
    }

    // It answers, after the longest pause: in. Left unanswered once more, the pause is 5 s again.
    host->Speak();
    ticks = started + 300000;
    c->ConnectInBackground();
    ASSERT_TRUE(testlib::SettleConnections([&] { return c->Connected(); }));
    c->Close();
    ASSERT_TRUE(testlib::SettleConnections([&] { return !c->Connected() && !c->Busy(); }));
    host->Silence();
    ASSERT_TRUE(asked());
    started = ticks;
    ticks = started + 4999;
    EXPECT_FALSE(asked());
    ticks = started + 5000;
    EXPECT_TRUE(asked());
}

// However the server is named, the process makes one connect to it at a time: the connections that
// name the host by its address, by "localhost" in either case or by this machine's own name (when it
// is one of the loopback addresses) follow one patient attempt; an open on purpose meanwhile waits for
// it and fails without a connect of its own. Once the server continues, every spelling gets in at the
// server it names.
TEST_F(ConnectGateTest, EverySpellingOfTheServerFollowsOneGate) {
    host->Silence();
    std::vector<std::string> names = {"", "localhost", "LocalHost"};
    // This machine's name, looked up (off the caller's thread) when it reaches a loopback address.
    char own[256] = {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::gethostname(own, sizeof own - 1) == 0 && ::getaddrinfo(own, nullptr, &hints, &found) == 0 && found &&
        (ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr) >> 24) == 127)
        names.push_back(own);
    if (found) ::freeaddrinfo(found);

    std::vector<TSQLConnection*> background;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TSQLConnection* c = Through(true, 2, 60, name);
        background.push_back(c);
        // A name not looked up yet is looked up first; a later call finds its gate.
        ASSERT_TRUE(testlib::WaitUntil([&] {
            c->ConnectInBackground();
            return c->ConnectingInBackground();
        }));
        ASSERT_TRUE(testlib::WaitUntil([&] { return host->Held() >= 1; }));
        EXPECT_EQ(host->Held(), 1);
    }
    std::optional<bool> opened;
    Through(true, 1, 60, "LOCALHOST")->OpenAsync([&](std::exception_ptr e) { opened = e == nullptr; });
    ASSERT_TRUE(testlib::SettleConnections([&] { return opened.has_value(); }));
    EXPECT_FALSE(*opened);
    EXPECT_EQ(host->Held(), 1);

    host->Answer();
    EXPECT_TRUE(testlib::SettleConnections([&] {
        for (TSQLConnection* c : background)
            if (!c->Connected()) return false;
        return true;
    }, 20000));
    EXPECT_EQ(host->Held(), 1);
}

// A host that is off takes no connection at all: the connect ends at its own time-out before any
// greeting. Such an attempt leaves the server away, as one the server left unanswered does: an open on
// purpose then fails at once with its failure instead of waiting out a time-out of its own (ten
// minutes here), and the next attempt in the background waits for the pause. The host is a port
// whose queue of connections is full, so the system drops what more comes.
TEST_F(ConnectGateTest, AConnectThatEndsAtItsTimeOutWithoutAGreetingLeavesTheServerAway) {
    const int off = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(off, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(off, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(off, 0), 0);
    ASSERT_EQ(::getsockname(off, reinterpret_cast<sockaddr*>(&a), &len), 0);
    // The queue filled: a connection the system has taken, never accepted.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(filler, 0);
    (void)::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a);
    pollfd p{filler, POLLOUT, 0};
    ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the first connection was not taken";
    const std::string name = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    std::atomic<std::uint32_t> ticks{1000};
    SetTickCountSource([&] { return ticks.load(); });
    struct ClockBack {
        ~ClockBack() { SetTickCountSource(nullptr); }
    } clockBack;
    TSQLConnection* asker = Through(true, 1, 1);
    asker->Params()->SetValue("HostName", name);
    asker->ConnectInBackground();
    ASSERT_TRUE(asker->ConnectingInBackground());
    ASSERT_TRUE(testlib::SettleConnections([&] { return !asker->ConnectingInBackground(); }));
    EXPECT_TRUE(asker->Down());

    TSQLConnection* onPurpose = Through(true, 600, 600);
    onPurpose->Params()->SetValue("HostName", name);
    std::optional<bool> opened;
    onPurpose->OpenAsync([&](std::exception_ptr e) { opened = e == nullptr; });
    ASSERT_TRUE(testlib::SettleConnections([&] { return opened.has_value(); }, 60000))
        << "the open waited for the host itself";
    EXPECT_FALSE(*opened);

    ticks += 4999;
    asker->ConnectInBackground();
    EXPECT_FALSE(asker->ConnectingInBackground());
    ticks += 1;
    asker->ConnectInBackground();
    EXPECT_TRUE(asker->ConnectingInBackground());
    ASSERT_TRUE(testlib::SettleConnections([&] { return !asker->ConnectingInBackground(); }));
    connections.clear();
    ::close(filler);
    ::close(off);
}

// A connect that finds the server away asks for the patient attempt, counted as on its way at the gate
// it found. That attempt ends at the same gate even when a lookup of the server's name made meanwhile
// would reach another address (an answer that changes, a lookup that fails while the network is away):
// left counted as on its way there, the gate would hold every later connect to the server behind an
// attempt nobody makes, and the connections would never come back. The lookup here answers with the
// address of the test's own gate first, and with another one after that.
TEST_F(ConnectGateTest, ThePatientAttemptAConnectAsksForEndsAtTheGateItWasCountedAt) {
    // The connects themselves reach the test server by this machine's own name, when that is a loopback
    // address.
    char own[256] = {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const bool loopback = ::gethostname(own, sizeof own - 1) == 0 && ::getaddrinfo(own, nullptr, &hints, &found) == 0 &&
                          found &&
                          (ntohl(reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr) >> 24) == 127;
    if (found) ::freeaddrinfo(found);
    if (!loopback) GTEST_SKIP() << "this machine's name is no loopback address";

    std::atomic<int> lookups{0};
    TConnectGate::SetLookup([&](const std::string&) {
        return std::string(++lookups <= 2 ? "gate test, first answer" : "gate test, later answer");
    });
    std::atomic<std::uint32_t> ticks{1000};
    SetTickCountSource([&] { return ticks.load(); });
    struct Back {
        ~Back() {
            TConnectGate::SetLookup(nullptr);
            SetTickCountSource(nullptr);
        }
    } back;

    TSQLConnection* c = Through(false, 2, 2);
    c->Params()->SetValue("HostName", std::string(own) + ":" + std::to_string(db->Server().port));
    mariadb::ConnectOptions o;
    mariadb::ParseHostName(c->Params()->Values("HostName").str(), o.Host, o.Port, o.Socket);
    // The server away at the first answer's gate: an attempt there gave up waiting for it.
    TConnectGate& gate = TConnectGate::Of(o);
    mariadb::Error failure;
    bool probe = false;
    ASSERT_EQ(gate.Enter(1000, false, failure, probe), TConnectGate::Verdict::Go);
    const mariadb::Error silent{CR_SERVER_LOST, "HY000", "Lost connection to server at 'handshake'"};
    gate.Done(&silent, true);

    // Past the pause, a connect finds it away and asks for the patient attempt.
    ticks += 5000;
    EXPECT_FALSE(OpenOnAThread(c));
    ASSERT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
    // The attempt has ended there: the gate takes the next one.
    const TConnectGate::Verdict next = gate.EnterBackground([](bool) {});
    EXPECT_NE(next, TConnectGate::Verdict::Follow);
    if (next == TConnectGate::Verdict::Go) gate.Cancel();
}

}  // namespace
