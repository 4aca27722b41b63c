// A link station's flotation link connects without holding the window: "Пуск" in the link console
// while the database host hangs leaves the clock going and the keys acting, and the failure box comes
// once the connect gives up; at start-up the connects' box comes first and the link's after it,
// whichever connect gives up first.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "links/FormPUF_Link.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"
#include "testlib/TestDb.h"
#include "testlib/Wait.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>

namespace {

// The link connection's connect time-out here (seconds), and the most a round of the event loop (a
// tick, a key, what came back) may take.
constexpr int kTimeoutSeconds = 5;
constexpr long long kRoundMs = 4000;

// A link station (no LAN client) whose link threads find no port and end at once: what is left of a
// start is the flotation link's connect.
class LinkStationStartTest : public apptest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        threadsBefore = TSQLConnection::RunningThreads();
        LinkStation();
    }
    void TearDown() override {
        release.Now();
        Application->OnMessage = nullptr;
        if (console) console->Free();
        FrameTest::TearDown();
        EXPECT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
        db.reset();
    }
    // Nothing the tests of this file start waits for a port.
    void LinkStation() {
        form->LanClientMode = false;
        form->PufComPort = "/nonexistent/plantmon-puf";
        form->V120ComPort = "/nonexistent/plantmon-vision";
    }
    // A fresh main window of the station, as SetUp made the first; the held thread is let go.
    void Renew() {
        release.Now();
        release = Release();
        Application->OnMessage = nullptr;
        Application->FormDestroyed(form);
        testlib::MainWindowFixture::Close(form);
        form = testlib::MainWindowFixture::Open();
        Application->FormCreated(form);
        form->TimerRefreshState->SetEnabled(false);
        form->TimerGetLog->SetEnabled(false);
        LinkStation();
    }
    // Holds a connection's thread until released: what is handed to it waits behind.
    void Hold(TSQLConnection* conn) {
        conn->Run([held = release.Held()](TSQLSession&) { held.wait(); }, nullptr);
    }
    // Runs the event loop until nothing handed to the connection is on its way.
    static bool Back(TSQLConnection* conn) {
        return testlib::WaitUntil([conn] {
            Application->ProcessMessages();
            return !conn->Busy();
        }, 60000);
    }

    struct Release {
        std::promise<void> promise;
        std::shared_future<void> future = promise.get_future().share();
        bool done = false;
        std::shared_future<void> Held() const { return future; }
        void Now() {
            if (done) return;
            done = true;
            promise.set_value();
        }
    } release;
    std::unique_ptr<testdb::ScratchDatabase> db;
    TFormPUF_Link* console = nullptr;
    int threadsBefore = 0;
};

TEST_F(LinkStationStartTest, StartInTheConsoleWhileTheHostHangsHoldsNeitherTheClockNorTheKeys) {
    // The link's host takes the connection and never answers.
    testlib::SilentHost host("127.0.0.1", 1);
    ASSERT_NE(host.Port(), 0u);
    host.Silence();
    SetConnectionParam(form, "HostName", host.HostName().c_str(), form->SQLConnectionPUF_Link);
    SetConnectionParam(form, "ConnectTimeout", std::to_string(kTimeoutSeconds).c_str(), form->SQLConnectionPUF_Link);
    testlib::TestClock clock;
    console = NewForm<TFormPUF_Link>(nullptr);
    console->TimerUpdate->SetEnabled(false);
    guitest::ShowForm(console);
    guitest::MessageBoxRecorder boxes;

    auto t0 = testlib::Clock::now();
    guitest::Click(console->ButPusk);
    EXPECT_LT(testlib::MsSince(t0), kRoundMs);
    EXPECT_EQ(boxes.Count(), 0) << "the connect did not wait for the host";

    // Meanwhile every tick shows the test's clock and every key types at once.
    int second = 0;
    AnsiString typed;
    long long longest = 0;
    ASSERT_TRUE(testlib::WaitUntil([&] {
        ++second;
        clock.Set(EncodeDateTime(2024, 5, 1, 10, 0, 0, 0) + second / 86400.0);
        t0 = testlib::Clock::now();
        form->TimerRefreshStateTimer(form->TimerRefreshState);
        EXPECT_EQ(form->LabelClock->Caption(), FormatDateTime("hh:nn:ss", clock.Get()));
        guitest::Type("1", console->EditNewVal);
        typed += "1";
        EXPECT_EQ(console->EditNewVal->Text(), typed);
        Application->ProcessMessages();
        longest = std::max(longest, testlib::MsSince(t0));
        return boxes.Count() > 0;
    }, 60000));
    EXPECT_LT(longest, kRoundMs);
    EXPECT_GT(second, 1) << "the box came before the clock could go on";
    // Once the connect has given up, the failure is reported in the box the start always showed, and
    // why beneath it (nobody listens where the connection points).
    ASSERT_EQ(boxes.Count(), 1);
    const AnsiString lead = "не могу подключиться к MySQL серверу.\n";
    EXPECT_EQ(boxes.Last().Text.Pos(lead), 1) << boxes.Last().Text;
    EXPECT_GT(boxes.Last().Text.Length(), lead.Length()) << "the box does not say why";
    EXPECT_EQ(boxes.Last().Caption, "Ошибка");
    EXPECT_EQ(boxes.Last().Flags, static_cast<UINT>(MB_OK | MB_ICONERROR));
}

// The start-up's boxes in their order, with one connection's thread held so that the other connect
// gives up first: the general connection held while nobody listens where the connections point (its box
// comes last, the link's waits for it), or the link's held while the general and status connections
// reach the server (its box comes alone, when it comes). A link failure that waited for the connects'
// box is not shown once the link's connection is there by the time that box is answered.
TEST_F(LinkStationStartTest, AtStartUpTheLinksBoxFollowsTheConnectsBoxWhicheverGivesUpFirst) {
    REQUIRE_TEST_DB();
    db = std::make_unique<testdb::ScratchDatabase>();
    const AnsiString generalBox = "Не удается подключиться к MySQL серверу 127.0.0.1:1.";
    const AnsiString linkBox = "не могу подключиться к MySQL серверу.\n";
    struct Case {
        const char* name;
        bool holdGeneral;  // else the link's connection is held
        bool linkBackMeanwhile;  // the link's connection gets in while the connects' box is up
        std::vector<AnsiString> boxes;
    };
    const Case cases[] = {
        {"the connects give up last", true, false, {generalBox, linkBox}},
        {"the link gives up last", false, false, {linkBox}},
        {"the link is back before the connects' box is answered", true, true, {generalBox}},
    };
    bool first = true;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!first) Renew();
        first = false;
        // The configuration points every connection where nobody listens: a connect fails at once.
        if (!k.holdGeneral) {
            for (TSQLConnection* conn : {form->SQLConnection1, form->SQLConnectionUser})
                testlib::ConnectToScratch(form, *db, conn);
            // What the create handler gives the general connection again.
            const testdb::Coordinates& c = db->Server();
            form->HostName = (c.host + ":" + std::to_string(c.port)).c_str();
            form->UserName = c.user.c_str();
            form->Password = c.password.c_str();
        }
        TSQLConnection* held = k.holdGeneral ? form->SQLConnection1 : form->SQLConnectionPUF_Link;
        guitest::MessageBoxRecorder boxes;
        if (k.linkBackMeanwhile)
            boxes.OnBox = [&](const TMessageBoxRequest& box) {
                if (box.Text.Pos(generalBox) != 1) return 0;
                TSQLConnection* link = form->SQLConnectionPUF_Link;
                testlib::ConnectToScratch(form, *db, link);
                link->OpenAsync(nullptr);
                EXPECT_TRUE(testlib::WaitUntil([link] { return link->Connected(); }, 30000));
                return 0;
            };
        Hold(held);
        form->FormCreate(form);
        // What is not held is back (given up or connected); nothing is shown before the held one is.
        for (TSQLConnection* conn : {form->SQLConnection1, form->SQLConnectionUser, form->SQLConnectionPUF_Link}) {
            // (The status connection connects after the general one, behind the hold.)
            if (conn == held || (k.holdGeneral && conn == form->SQLConnectionUser)) continue;
            ASSERT_TRUE(Back(conn));
        }
        EXPECT_EQ(boxes.Count(), 0) << boxes.Last().Text;
        release.Now();
        ASSERT_TRUE(testlib::WaitUntil([&] {
            Application->ProcessMessages();
            return boxes.Count() >= static_cast<int>(k.boxes.size()) && !held->Busy();
        }, 30000));
        ASSERT_EQ(boxes.Count(), static_cast<int>(k.boxes.size()));
        for (std::size_t i = 0; i < k.boxes.size(); ++i)
            EXPECT_EQ(boxes.Boxes()[i].Text.SubString(1, k.boxes[i].Length()), k.boxes[i]) << i;
    }
}

}  // namespace
