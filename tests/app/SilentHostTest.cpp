// The main window over a database host that stops answering (a dropped network: the host accepts
// connections and never says a word). The state timer waits at most for the one statement that finds
// the host silent; it tries the status connection again on a thread of its own, so the clock and the
// keys go on while that connect waits, and the lamps age to red meanwhile. When the host answers
// again, the status connection comes back by itself.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "app/Config.h"
#include "app/FormMainMenu.h"
#include "testlib/SilentHost.h"
#include "testlib/TestDb.h"
#include "testlib/Wait.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

namespace {

class SilentHostTest : public apptest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        FormMainMenu = NewForm<TFormMainMenu>(nullptr);
    }
    void TearDown() override {
        if (FormMainMenu) FormMainMenu->Free();
        FrameTest::TearDown();
    }
    void Tick() { form->TimerRefreshStateTimer(form->TimerRefreshState); }
    TShape* const* Lamps() const {
        lamps_[0] = form->ShapeLinkPU1;
        lamps_[1] = form->ShapeLinkPU2;
        lamps_[2] = form->ShapeLinkPuf;
        lamps_[3] = form->ShapeLinkV120;
        lamps_[4] = form->ShapeLinkGS;
        return lamps_;
    }
    // Every link's newest row at that moment.
    void Rows(const std::unique_ptr<testdb::ScratchDatabase>& db, const std::string& moment) {
        for (const char* table : {"pu1_state", "pu2_state"}) {
            db->Exec(std::string("delete from ") + table);
            db->Exec(std::string("insert into ") + table + " (PostMoment) values ('" + moment + "')");
        }
        for (const char* table : {"puf_state", "pug_state"}) {
            db->Exec(std::string("delete from ") + table);
            db->Exec(std::string("insert into ") + table + " (RecMoment) values ('" + moment + "')");
        }
    }

    testlib::TestClock clock;
    mutable TShape* lamps_[5] = {};
};

TEST_F(SilentHostTest, TheClockAndTheKeysGoOnWhileTheStatusConnectionIsTriedAgain) {
    REQUIRE_TEST_DB();
    auto db = std::make_unique<testdb::ScratchDatabase>();
    const testdb::Coordinates c = db->Server();
    testlib::SilentHost host(c.host, c.port);
    ASSERT_NE(host.Port(), 0u);
    // The status connection reaches the server through the host; a statement gives up after a
    // second, a connect would wait far longer.
    testlib::ConnectToScratch(form, *db, form->SQLConnectionUser);
    SetConnectionParam(form, "HostName", host.HostName().c_str(), form->SQLConnectionUser);
    SetConnectionParam(form, "ReadTimeout", "1", form->SQLConnectionUser);
    SetConnectionParam(form, "ConnectTimeout", "20", form->SQLConnectionUser);
    form->SQLConnectionUser->Open();
    form->Show();
    guitest::ShowForm(form);

    clock.Set(10, 0, 0);
    Rows(db, "2024-05-01 10:00:00");
    Tick();
    EXPECT_EQ(form->LabelClock->Caption(), "10:00:00");
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Lamps()[i]->Brush()->Color(), clGreen) << i;

    // Silent: the statement that finds it so waits for its read time-out, the one wait the window
    // has; nothing connects on this thread.
    host.Silence();
    clock.Set(10, 0, 1);
    Tick();
    EXPECT_FALSE(form->SQLConnectionUser->Connected());
    EXPECT_EQ(host.Held(), 0);

    // The next tick starts a connect and is over while that connect still waits on the host.
    clock.Set(10, 0, 2);
    Tick();
    ASSERT_TRUE(testlib::WaitUntil([&] { return host.HeldOpen() == 1; }, 10000)) << host.Held() << " held";
    // Meanwhile the clock goes on, the lamps age to red, and a key brings up its screen.
    // (A LAN client's lamps stay alive for two minutes.)
    for (int s = 3; s <= 10; ++s) {
        clock.Set(10, 0, s);
        Tick();
        EXPECT_EQ(form->LabelClock->Caption(), FormatDateTime("hh:nn:ss", clock.Get()));
    }
    EXPECT_EQ(form->ShapeLinkPU1->Brush()->Color(), clGreen);
    clock.Set(10, 2, 1);
    Tick();
    EXPECT_EQ(form->LabelClock->Caption(), "10:02:01");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Lamps()[i]->Brush()->Color(), clRed) << i;
    for (int flag = 1; flag <= 5; ++flag) EXPECT_FALSE(form->StateFlags[flag]) << flag;
    form->CurrentForm = nullptr;
    guitest::Key(VK_F1, 0, form);
    EXPECT_EQ(form->CurrentForm, FormMainMenu);
    EXPECT_TRUE(FormMainMenu->Visible());
    // One connect at a time, and it is still waiting.
    EXPECT_EQ(host.Held(), 1);
    EXPECT_EQ(host.HeldOpen(), 1);

    // The host answers again: the status connection comes back by itself, and the lamps with it.
    host.Speak();
    Rows(db, "2024-05-01 10:02:01");
    EXPECT_TRUE(testlib::WaitUntil([&] {
        Tick();
        return form->SQLConnectionUser->Connected() && form->ShapeLinkPU1->Brush()->Color() == clGreen;
    }, 30000));
    EXPECT_EQ(form->ShapeLinkPU2->Brush()->Color(), clGreen);
}

}  // namespace
