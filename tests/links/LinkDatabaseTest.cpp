// A link thread's statement that its connection does not run for it (the connection's thread held by
// the test, or the connection taking no more reads): the waiting link thread must come back as soon as
// it is told to stop or the statement is dropped, never hang on it.
#include "links/LinkDatabase.h"

#include "db/SqlConnection.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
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

}  // namespace
