// The connects of the process to one server go through its gate, whichever connection makes them: at
// most one is on its way at a time, the patient one waits for the server's greeting, a server left
// unanswered is asked again after a pause that grows, and whoever waits follows the attempt on its way.
// The server here is the test server behind a host that accepts connections and holds them without a
// word, and later lets them through as a server that continues; the pauses run on the test's clock.
#include "testlib/DbFixture.h"

#include "rtl/MainThread.h"
#include "rtl/SysUtils.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"
#include "testlib/Wait.h"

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
    // A connection through the host: with a thread of its own (the window's kind) or not (a link
    // thread's kind); its connects wait connectTimeout, in the background patience (seconds).
    TSQLConnection* Through(bool ownThread, int connectTimeout, int patience) {
        connections.push_back(NewConnection());
        TSQLConnection* c = connections.back().get();
        c->Params()->SetValue("HostName", host->HostName());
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
    // without a connect of its own.
    std::optional<bool> opened;
    onPurpose->OpenAsync([&](std::exception_ptr e) { opened = e == nullptr; });
    ASSERT_TRUE(testlib::SettleConnections([&] { return opened.has_value(); }));
    EXPECT_FALSE(*opened);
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

}  // namespace
