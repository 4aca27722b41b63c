// A server that hangs for minutes sees few connects of the station, whatever runs on it, and the station
// is back as soon as the server answers again. The window (its state timer, the graph screen's loads)
// and both link threads (against the simulated controllers) reach the server through a host that, once
// silenced, takes every connection and holds it without a word, as a server whose process stopped does;
// answering again, it lets what it held through. Every connection it held is a connect the station
// made; one it held until the station gave up is one the server would count against the station. With a
// server of the test's own on an address other than loopback, one that counts them (max_connect_errors)
// lets the station in again after the hang.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "app/FormMainMenu.h"
#include "links/PufThread.h"
#include "links/VisionThread.h"
#include "rtl/SysUtils.h"
#include "screens/graphs/FormGraph3Zoom.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/PrivateServer.h"
#include "testlib/SilentHost.h"
#include "testlib/TestDb.h"
#include "testlib/VisionStation.h"
#include "testlib/Wait.h"
#include "testlib/gui/GuiHarness.h"
#include "tools/pufsim/PufSimulator.h"

#include <gtest/gtest.h>

#include <mysql.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// The connections of the main window, the link threads' included.
std::vector<TSQLConnection*> Connections(TFormMain* form) {
    return {form->SQLConnection1, form->SQLConnectionUser, form->SQLConnectionPUF_Link, form->SQLConnectionV120_Link};
}

class ServerAwayTest : public apptest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        REQUIRE_TEST_DB();
        db = std::make_unique<testdb::ScratchDatabase>();
        testlib::StatusRows(*db, "2024-05-01 10:00:00");
        host = std::make_unique<testlib::SilentHost>(db->Server().host, db->Server().port);
        ASSERT_NE(host->Port(), 0u);
        ASSERT_TRUE(puf.StartPty()) << puf.LastError();
        vision = std::make_unique<visionsim::VisionSimulator>(visiontest::StillPlant());
        vision->Start();
        ResetVisionStateChecks();
        // The test's clock counts the pauses between attempts: the real one, and the seconds the test adds.
        SetTickCountSource([this] { return static_cast<std::uint32_t>(GetTickCount64()) + added.load(); });

        FormMainMenu = NewForm<TFormMainMenu>(nullptr);
        // A link station: both threads run, against the simulated controllers.
        form->LanClientMode = false;
        form->PufComPort = puf.SlavePath().c_str();
        form->PufComSpeed = 38400;
        form->V120ComPort = vision->SlavePath().c_str();
        const testdb::Coordinates c = db->Server();
        form->HostName = host->HostName().c_str();
        form->UserName = c.user.c_str();
        form->Password = c.password.c_str();
        // Statements give up after two seconds (the sessions keep the read time-out they were made with).
        for (TSQLConnection* conn : Connections(form)) {
            testlib::ConnectToScratch(form, *db, conn);
            SetConnectionParam(form, "HostName", form->HostName, conn);
            SetConnectionParam(form, "ReadTimeout", "2", conn);
        }
        form->FormCreate(form);
        form->OnShow = TNotifyEvent(form, &TFormMain::FormShow);
        form->Show();
        guitest::ShowForm(form);
        ASSERT_NE(FormGraph3Zoom1, nullptr);
        FormGraph3Zoom1->TimerUpdate->SetEnabled(false);
        ASSERT_TRUE(RoundsUntil([&] { return AllConnected(); })) << "the station did not connect";
        // The start-up's steps are over too, so that none of its opens goes out once the host is silent.
        ASSERT_TRUE(testlib::WaitUntil([&] {
            if (!AllConnected()) form->TimerRefreshStateTimer(form->TimerRefreshState);
            Application->ProcessMessages();
            return AllConnected() && !form->SQLConnection1->Busy() && !form->SQLConnectionUser->Busy();
        }, 30000));
        // From now on connects give up after two seconds, a patient connect after one.
        for (TSQLConnection* conn : Connections(form)) {
            SetConnectionParam(form, "ConnectTimeout", "2", conn);
            SetConnectionParam(form, "BackgroundConnectTimeout", "1", conn);
        }
    }
    void TearDown() override {
        Application->OnMessage = nullptr;
        if (FormMainMenu) {
            FormMainMenu->Free();
            FormMainMenu = nullptr;
        }
        FrameTest::TearDown();
        host.reset();
        EXPECT_TRUE(testlib::WaitForConnectionThreads(0));
        SetTickCountSource(nullptr);
        puf.Stop();
        if (vision) vision->Stop();
        db.reset();
    }

    bool AllConnected() const {
        for (TSQLConnection* c : Connections(form))
            if (!c->Connected()) return false;
        return true;
    }
    bool NoneConnected() const {
        for (TSQLConnection* c : Connections(form))
            if (c->Connected()) return false;
        return true;
    }
    // A round of the station's life: the state timer's tick, the graph screen's (a load whenever the last
    // is over), what has come back; a second of the test's clock passes first when asked.
    void Round(bool aSecond = false) {
        if (aSecond) added += 1000;
        form->TimerRefreshStateTimer(form->TimerRefreshState);
        if (!FormGraph3Zoom1->LoadBusy) FormGraph3Zoom1->ReloadPending = true;
        FormGraph3Zoom1->TimerUpdateTimer(FormGraph3Zoom1->TimerUpdate);
        Application->ProcessMessages();
    }
    bool RoundsUntil(const std::function<bool()>& cond, int timeoutMs = 60000) {
        return testlib::WaitUntil([&] {
            Round();
            return cond();
        }, timeoutMs);
    }
    // Seconds of the station's life on the test's clock, each passing once no connect waits on the host
    // or is on its way to it: an attempt the host has not taken yet would otherwise let the test's clock
    // run on while it lasts, and a slow machine would see fewer attempts than the station makes.
    void Seconds(int n) {
        for (int i = 0; i < n; ++i) {
            Round(true);
            ASSERT_TRUE(testlib::WaitUntil([&] {
                Application->ProcessMessages();
                if (host->HeldOpen() != 0) return false;
                for (TSQLConnection* c : Connections(form))
                    if (c->ConnectingInBackground()) return false;
                return true;
            }, 30000));
        }
    }

    std::unique_ptr<testdb::ScratchDatabase> db;
    std::unique_ptr<testlib::SilentHost> host;
    pufsim::PufSimulator puf;
    std::unique_ptr<visionsim::VisionSimulator> vision;
    std::atomic<std::uint32_t> added{0};
    testlib::TestClock clock;
};

TEST_F(ServerAwayTest, MinutesOfSilenceCostAFewConnectsAndTheStationIsBackAsSoonAsTheServerAnswers) {
    // Silent: the statements on their way give up, and every connection is down.
    host->Silence();
    ASSERT_TRUE(RoundsUntil([&] { return NoneConnected(); })) << host->Held() << " held";
    // Five minutes more of the station's life. After an attempt the server left unanswered, the next one
    // waits 5 s from its start, then 10, 20 ... : at most one attempt in each of these pauses.
    Seconds(300);
    // (The attempt before and after 5, 15, 35, 75 and 155 s: the next one would come after 315 s.)
    EXPECT_GE(host->Held(), 4) << "the station stopped asking";
    EXPECT_LE(host->Held(), 6);

    // The patient attempt waits long enough for the server now; once one waits on the host, the server
    // continues, and every connection is back at once.
    for (TSQLConnection* c : Connections(form)) SetConnectionParam(form, "BackgroundConnectTimeout", "60", c);
    added += 300000;
    ASSERT_TRUE(RoundsUntil([&] {
        return host->HeldOpen() == 1 && form->SQLConnection1->ConnectingInBackground() &&
               form->SQLConnectionUser->ConnectingInBackground();
    }));
    const int held = host->Held();
    host->Answer();
    const auto answered = testlib::Clock::now();
    ASSERT_TRUE(RoundsUntil([&] { return AllConnected(); }, 30000));
    const long long backMs = testlib::MsSince(answered);
    EXPECT_LT(backMs, 10000);
    EXPECT_EQ(host->Held(), held);
    std::printf("[          ] %d connects in %d s of silence; every connection back %lld ms after the answer\n",
                held, 300, backMs);
}

// The first address of this machine's own that is not loopback, or "" when it has none.
std::string NonLoopbackAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return "";
    std::string found;
    for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
            !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const in_addr& ip = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr;
        if (::inet_ntop(AF_INET, &ip, text, sizeof text)) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// The window against a server of the test's own that counts every connection the station leaves in its
// backlog when it gives up waiting, and blocks the station's address after two (the server keeps no such
// count for loopback). The server's process stops for far longer than the window's time-outs, the state
// timer ticking and a screen's statement going out all along, and continues: the station connects
// again, and so does any other client from its address.
class BlockedHostTest : public apptest::FrameTest {
protected:
    // The window's create handler hooked the application's messages.
    void TearDown() override {
        Application->OnMessage = nullptr;
        FrameTest::TearDown();
    }
};

TEST_F(BlockedHostTest, AStationThatWaitsOutAHangingServerIsNotBlockedByIt) {
    REQUIRE_TEST_DB();
    const std::string address = NonLoopbackAddress();
    if (address.empty()) GTEST_SKIP() << "this machine has no IPv4 address but loopback";
    testdb::PrivateServer::Options options;
    options.bindAddress = address;
    options.resolveNames = true;
    options.more = {"--max-connect-errors=2"};
    testdb::PrivateServer server(options);
    ASSERT_TRUE(server.Start()) << server.Error();
    auto db = std::make_unique<testdb::ScratchDatabase>(server.Coords());
    testlib::StatusRows(*db, "2024-05-01 10:00:00");
    testlib::TestClock clock;
    const std::string abortedBefore = db->Scalar("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS "
                                                 "where VARIABLE_NAME = 'ABORTED_CONNECTS'").value_or("");

    form->HostName = server.HostWithPort().c_str();
    form->UserName = db->Server().user.c_str();
    form->Password = db->Server().password.c_str();
    for (TSQLConnection* conn : {form->SQLConnection1, form->SQLConnectionUser}) {
        testlib::ConnectToScratch(form, *db, conn);
        SetConnectionParam(form, "ReadTimeout", "1", conn);
    }
    form->FormCreate(form);
    // A second of the window: the state timer's tick and a screen's statement on the general connection.
    auto tick = [&] {
        form->TimerRefreshStateTimer(form->TimerRefreshState);
        if (!form->SQLConnection1->Busy())
            form->SQLConnection1->Run([](TSQLSession& s) { s.Execute("select 1", {}); }, [](std::exception_ptr) {});
        Application->ProcessMessages();
    };
    auto connected = [&] { return form->SQLConnection1->Connected() && form->SQLConnectionUser->Connected(); };
    ASSERT_TRUE(testlib::WaitUntil([&] {
        tick();
        return connected();
    }, 30000));
    // The start-up's steps are over too: an open of the start-up still on its way would otherwise go
    // out during the hang, and its box tell of that.
    ASSERT_TRUE(testlib::WaitUntil([&] {
        if (!connected()) form->TimerRefreshStateTimer(form->TimerRefreshState);
        Application->ProcessMessages();
        return connected() && !form->SQLConnection1->Busy() && !form->SQLConnectionUser->Busy();
    }, 30000));
    // From now on connects give up after a second, as statements do.
    for (TSQLConnection* conn : {form->SQLConnection1, form->SQLConnectionUser})
        SetConnectionParam(form, "ConnectTimeout", "1", conn);

    server.Pause();
    const auto paused = testlib::Clock::now();
    ASSERT_TRUE(testlib::WaitUntil([&] {
        tick();
        return !form->SQLConnection1->Connected() && !form->SQLConnectionUser->Connected() &&
               testlib::MsSince(paused) >= 12000;
    }, 60000));
    server.Resume();
    EXPECT_TRUE(testlib::WaitUntil([&] {
        tick();
        return connected();
    }, 30000)) << "the station did not come back";
    // Another client from the station's address is let in too.
    MYSQL* m = mysql_init(nullptr);
    const testdb::Coordinates c = server.Coords();
    const bool in = mysql_real_connect(m, c.host.c_str(), c.user.c_str(), c.password.c_str(), nullptr, c.port,
                                       nullptr, 0) != nullptr;
    EXPECT_TRUE(in) << mysql_error(m);
    mysql_close(m);
    if (in) {
        const std::string abortedAfter = db->Scalar("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS "
                                                    "where VARIABLE_NAME = 'ABORTED_CONNECTS'").value_or("");
        std::printf("[          ] aborted connects %s before the hang, %s after\n", abortedBefore.c_str(),
                    abortedAfter.c_str());
    }
    db.reset();
}

}  // namespace
