// A link thread's statement that its connection does not run for it (the connection's thread held by
// the test, or the connection taking no more reads): the waiting link thread must come back as soon as
// it is told to stop or the statement is dropped, never hang on it. A link thread's connect never holds
// its cycle, and a server that refuses it or is down is asked no more often than its gate lets a
// connect in the background go.
#include "links/LinkDatabase.h"

#include "db/SqlConnection.h"
#include "gui/Forms.h"
#include "rtl/SysUtils.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"
#include "testlib/TestDb.h"
#include "testlib/Wait.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errmsg.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LinkDatabaseTest, AStatementThatDoesNotRunGivesUpOnStopOrWhenTheConnectionDropsIt) {
    const int threadsBefore = TSQLConnection::RunningThreads();
    struct Case {
        const char* name;
        bool dropReads;  // else the thread is told to stop while its statement waits behind a held one
        const char* raised;
    };
    const Case cases[] = {
        {"told to stop", false, "ELinkStopped"},
        {"dropped by the connection", true, "EDatabaseError"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto conn = std::make_unique<TSQLConnection>(nullptr);
        conn->SetOwnThread(true);
        std::promise<void> release;
        std::shared_future<void> held = release.get_future().share();
        std::atomic<bool> started{false};
        conn->Run([held, &started](TSQLSession&) {
            started = true;
            held.wait();
        }, nullptr);
        ASSERT_TRUE(testlib::WaitUntil([&] { return started.load(); }, 30000));
        if (k.dropReads) conn->DropReads();

        std::atomic<bool> stop{false};
        std::atomic<bool> back{false};
        std::string raised;
        std::thread link([&] {
            try {
                LinkExecute(conn.get(), stop, "select 1");
                raised = "nothing";
            } catch (const Exception& e) {
                raised = e.ClassName().str();
            }
            back = true;
        });
        if (!k.dropReads) stop = true;
        const bool cameBack = testlib::WaitUntil([&] { return back.load(); }, 30000);
        stop = true;
        // The statement never runs: the connection goes before its thread is let go.
        conn.reset();
        release.set_value();
        link.join();
        EXPECT_TRUE(cameBack) << "the link thread hung on its statement";
        EXPECT_EQ(raised, k.raised);
    }
    EXPECT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
}

// The link connects of a test: its clock, connections with a thread of their own (the link threads'
// kind) to a host of its own, and a link thread's cycle on that clock.
class LinkConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        threadsBefore = TSQLConnection::RunningThreads();
        SetTickCountSource([this] { return ticks.load(); });
    }
    void TearDown() override {
        connections.clear();
        EXPECT_TRUE(Settle([&] { return TSQLConnection::RunningThreads() <= threadsBefore; }));
        SetTickCountSource(nullptr);
    }
    TSQLConnection* Connection(const std::string& hostName, const std::string& user, const std::string& password) {
        connections.push_back(std::make_unique<TSQLConnection>(nullptr));
        TSQLConnection* conn = connections.back().get();
        conn->SetOwnThread(true);
        conn->Params()->SetValue("HostName", hostName);
        conn->Params()->SetValue("User_Name", user);
        conn->Params()->SetValue("Password", password);
        return conn;
    }
    // Waits for cond while what the connections hand back runs.
    static bool Settle(const std::function<bool()>& cond) {
        return testlib::WaitUntil([&] {
            Application->ProcessMessages();
            return cond();
        }, 30000);
    }
    // A cycle of a link thread: its connect, which has ended before the next cycle.
    bool Cycle(TSQLConnection* conn) {
        ticks += 250;
        const bool in = LinkConnect(conn);
        EXPECT_TRUE(Settle([&] { return !conn->ConnectingInBackground(); }));
        return in;
    }
    // Opens conn on purpose; the failure it met (null when it got in).
    static std::optional<std::exception_ptr> OpenOnPurpose(TSQLConnection* conn) {
        std::optional<std::exception_ptr> opened;
        conn->OpenAsync([&](std::exception_ptr e) { opened = e; });
        EXPECT_TRUE(Settle([&] { return opened.has_value(); }));
        return opened;
    }

    std::atomic<std::uint32_t> ticks{1000};
    std::vector<std::unique_ptr<TSQLConnection>> connections;
    int threadsBefore = 0;
};

// The link thread's cycle (every 250 ms) asks for its connect while the server turns its login away:
// 10 s of cycles on the test's clock make a connect at the first and one after the 5-s pause, not one
// a cycle. Another connection of the process asking in the background meanwhile waits for the pause
// too; an open on purpose goes at once. Each cycle's connect has ended before the clock moves on, so
// the machine's speed decides nothing; the connects are counted where they reach the server.
TEST_F(LinkConnectTest, ARefusedLoginIsAskedAgainAfterAPauseWhileAnOpenOnPurposeGoesAtOnce) {
    REQUIRE_TEST_DB();
    const testdb::Coordinates c = testdb::Coords();
    testlib::SilentHost host(c.host, c.port);
    ASSERT_NE(host.Port(), 0u);
    TSQLConnection* link = Connection(host.HostName(), c.user, c.password + "-wrong");
    TSQLConnection* other = Connection(host.HostName(), c.user, c.password);

    for (int i = 0; i < 40; ++i) EXPECT_FALSE(Cycle(link)) << i;
    EXPECT_EQ(host.Accepted(), 2) << "a refused login was asked again before the pause had passed";
    EXPECT_TRUE(link->Down());
    // The pause after the second refusal (10 s) holds every connection's connects in the background.
    EXPECT_FALSE(Cycle(other));
    EXPECT_EQ(host.Accepted(), 2);
    // An open on purpose is not held: it connects at once, and gets in.
    const std::optional<std::exception_ptr> opened = OpenOnPurpose(other);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, nullptr);
    EXPECT_EQ(host.Accepted(), 3);
}

// A server that is down: nothing listens at its port (the system refuses the connection at once), or
// a host takes the connection and closes it before any greeting (a proxy whose server is down). Neither
// is asked every cycle: 10 s of a link thread's cycles make a connect at the first and after pauses of
// 1, 2 and 4 s, short at first so that a server that comes back is taken up within seconds. Another
// connection asking in the background meanwhile waits for the pause too; an open on purpose connects at
// once and fails with what the host did. The connects nobody accepts are counted where their threads
// start (each patient attempt in the background has one of its own), the others where they reach the
// host.
TEST_F(LinkConnectTest, AServerThatIsDownIsAskedAgainAfterAPauseThatGrowsWhileAnOpenOnPurposeGoesAtOnce) {
    // A port nothing listens at: bound, so that nothing else takes it meanwhile, and never listening.
    const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(closed, 0);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{closed};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const unsigned closedPort = ntohs(a.sin_port);
    std::atomic<int> threadsStarted{0};
    SetSQLThreadStarter([&](std::function<void()> body) {
        ++threadsStarted;
        return std::thread(std::move(body));
    });
    struct StarterBack {
        ~StarterBack() { SetSQLThreadStarter(nullptr); }
    } starterBack;

    struct Case {
        const char* name;
        bool hostCloses;  // else nothing listens
        unsigned code;    // what the client library says of it
    };
    const Case cases[] = {
        {"nothing listening", false, CR_CONNECTION_ERROR},
        {"closed before a greeting", true, CR_SERVER_LOST},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Passes each connection on to the closed port: it closes it at once, having nowhere to pass it.
        std::optional<testlib::SilentHost> host;
        if (k.hostCloses) host.emplace("127.0.0.1", closedPort);
        const std::string hostName = host ? host->HostName() : "127.0.0.1:" + std::to_string(closedPort);
        auto connects = [&] { return host ? host->Accepted() : threadsStarted.load(); };
        TSQLConnection* link = Connection(hostName, "link", "");
        TSQLConnection* other = Connection(hostName, "link", "");

        const std::uint32_t first = ticks + 250;
        std::vector<std::uint32_t> startedAt;
        for (int i = 0; i < 40; ++i) {
            const int before = connects();
            EXPECT_FALSE(Cycle(link)) << i;
            if (connects() > before) startedAt.push_back(ticks - first);
        }
        EXPECT_EQ(startedAt, (std::vector<std::uint32_t>{0, 1000, 3000, 7000}));
        EXPECT_TRUE(link->Down());
        const int afterCycles = connects();
        EXPECT_FALSE(Cycle(other));
        EXPECT_EQ(connects(), afterCycles);
        // Not held by the pause: the open makes a connect of its own and hears what the host did.
        const std::optional<std::exception_ptr> opened = OpenOnPurpose(other);
        ASSERT_TRUE(opened.has_value());
        ASSERT_NE(*opened, nullptr);
        try {
            std::rethrow_exception(*opened);
        } catch (const ESQLError& e) {
            EXPECT_EQ(e.ErrorCode(), k.code) << e.Message();
        } catch (...) {
            ADD_FAILURE() << "the open failed otherwise than by its connect";
        }
        if (host) {
            EXPECT_EQ(host->Accepted(), afterCycles + 1);
        }

        connections.clear();
        ASSERT_TRUE(Settle([&] { return TSQLConnection::RunningThreads() <= threadsBefore; }));
    }
}

}  // namespace
