// A link thread's statement that its connection does not run for it (the connection's thread held by
// the test, or the connection taking no more reads): the waiting link thread must come back as soon as
// it is told to stop or the statement is dropped, never hang on it. A link thread's connect never holds
// its cycle, and a server that refuses it is asked no more often than its gate lets a connect in the
// background go.
#include "links/LinkDatabase.h"

#include "db/SqlConnection.h"
#include "gui/Forms.h"
#include "rtl/SysUtils.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"
#include "testlib/TestDb.h"
#include "testlib/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>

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

// The link thread's cycle (every 250 ms) asks for its connect while the server turns its login away:
// 10 s of cycles on the test's clock make a connect at the first and one after the 5-s pause, not one
// a cycle. Another connection of the process asking in the background meanwhile waits for the pause
// too; an open on purpose goes at once. Each cycle's connect has ended before the clock moves on, so
// the machine's speed decides nothing; the connects are counted where they reach the server.
TEST(LinkConnectTest, ARefusedLoginIsAskedAgainAfterAPauseWhileAnOpenOnPurposeGoesAtOnce) {
    REQUIRE_TEST_DB();
    const int threadsBefore = TSQLConnection::RunningThreads();
    const testdb::Coordinates c = testdb::Coords();
    testlib::SilentHost host(c.host, c.port);
    ASSERT_NE(host.Port(), 0u);
    std::atomic<std::uint32_t> ticks{1000};
    SetTickCountSource([&] { return ticks.load(); });
    struct ClockBack {
        ~ClockBack() { SetTickCountSource(nullptr); }
    } clockBack;
    auto connection = [&](const std::string& password) {
        auto conn = std::make_unique<TSQLConnection>(nullptr);
        conn->SetOwnThread(true);
        conn->Params()->SetValue("HostName", host.HostName());
        conn->Params()->SetValue("User_Name", c.user);
        conn->Params()->SetValue("Password", password);
        return conn;
    };
    auto link = connection(c.password + "-wrong");
    auto other = connection(c.password);
    // What the connections hand back runs meanwhile.
    auto settle = [&](const std::function<bool()>& cond) {
        return testlib::WaitUntil([&] {
            Application->ProcessMessages();
            return cond();
        }, 30000);
    };
    // A cycle of a link thread: its connect, which has ended (refused) before the next cycle.
    auto cycle = [&](TSQLConnection* conn) {
        ticks += 250;
        const bool in = LinkConnect(conn);
        EXPECT_TRUE(settle([&] { return !conn->ConnectingInBackground(); }));
        return in;
    };

    for (int i = 0; i < 40; ++i) EXPECT_FALSE(cycle(link.get())) << i;
    EXPECT_EQ(host.Accepted(), 2) << "a refused login was asked again before the pause had passed";
    EXPECT_TRUE(link->Down());
    // The pause after the second refusal (10 s) holds every connection's connects in the background.
    EXPECT_FALSE(cycle(other.get()));
    EXPECT_EQ(host.Accepted(), 2);
    // An open on purpose is not held: it connects at once, and gets in.
    std::optional<bool> opened;
    other->OpenAsync([&](std::exception_ptr e) { opened = e == nullptr; });
    ASSERT_TRUE(settle([&] { return opened.has_value(); }));
    EXPECT_TRUE(*opened);
    EXPECT_EQ(host.Accepted(), 3);

    link.reset();
    other.reset();
    EXPECT_TRUE(settle([&] { return TSQLConnection::RunningThreads() <= threadsBefore; }));
}

}  // namespace
