// The main window over a database host that stops answering (a dropped network: the host accepts
// connections and never says a word). The state timer's statements wait on the status connection's own
// thread, never the window: the clock and the keys go on while a statement waits for its read time-out
// and while the connection is tried again, and the lamps age to red meanwhile. When the host answers
// again, the status connection comes back by itself. Nothing is tried before the configuration is
// loaded: the timer already runs while the login dialog of the start is open.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "app/Config.h"
#include "app/FormMainMenu.h"
#include "gui/DBLogDlg.h"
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
    // A tick of the state timer; its statements are handed over, not waited for.
    void Tick() { form->TimerRefreshStateTimer(form->TimerRefreshState); }
    TShape* const* Lamps() const {
        lamps_[0] = form->ShapeLinkPU1;
        lamps_[1] = form->ShapeLinkPU2;
        lamps_[2] = form->ShapeLinkPuf;
        lamps_[3] = form->ShapeLinkV120;
        lamps_[4] = form->ShapeLinkGS;
        return lamps_;
    }
    void Rows(const std::unique_ptr<testdb::ScratchDatabase>& db, const std::string& moment) {
        testlib::StatusRows(*db, moment);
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
    // few seconds, a connect would wait far longer.
    testlib::ConnectToScratch(form, *db, form->SQLConnectionUser);
    SetConnectionParam(form, "HostName", host.HostName().c_str(), form->SQLConnectionUser);
    SetConnectionParam(form, "ReadTimeout", "5", form->SQLConnectionUser);
    SetConnectionParam(form, "ConnectTimeout", "20", form->SQLConnectionUser);
    ASSERT_TRUE(testlib::OpenConnection(form->SQLConnectionUser));
    form->Show();
    guitest::ShowForm(form);

    clock.Set(10, 0, 0);
    Rows(db, "2024-05-01 10:00:00");
    Tick();
    ASSERT_TRUE(testlib::WaitForStatements(form));
    EXPECT_EQ(form->LabelClock->Caption(), "10:00:00");
    // Every lamp has its time from the database (the belt tables have no rows: red).
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Lamps()[i]->Brush()->Color(), i == 3 ? clRed : clGreen) << i;

    // Silent: the tick's statements wait on the connection's thread for their read time-out; the ticks
    // meanwhile show the time and start nothing more.
    host.Silence();
    clock.Set(10, 0, 1);
    Tick();
    EXPECT_EQ(form->LabelClock->Caption(), "10:00:01");
    EXPECT_TRUE(form->SQLConnectionUser->Busy());
    clock.Set(10, 0, 2);
    Tick();
    EXPECT_EQ(form->LabelClock->Caption(), "10:00:02");
    EXPECT_EQ(form->ShapeLinkPU1->Brush()->Color(), clGreen);
    // The time-out finds the session gone; nothing connects on this thread.
    ASSERT_TRUE(testlib::WaitUntil([&] {
        Application->ProcessMessages();
        return !form->SQLConnectionUser->Connected() && !form->SQLConnectionUser->Busy();
    }, 30000));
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
        Application->ProcessMessages();
        return form->SQLConnectionUser->Connected() && form->ShapeLinkPU1->Brush()->Color() == clGreen;
    }, 30000));
    EXPECT_TRUE(testlib::WaitForStatements(form));
    EXPECT_EQ(form->ShapeLinkPU2->Brush()->Color(), clGreen);
}

// While the login dialog of the start is open the connections still hold the built-in server and
// login; the state timer, which runs already, tries nothing then. Once the configuration is loaded it
// connects the status connection with the configured server and login.
using LoginTimeTest = apptest::StationTest;

TEST_F(LoginTimeTest, NothingIsTriedWhileTheLoginDialogIsOpenAndThenTheConfiguredLogin) {
    REQUIRE_TEST_DB();
    auto db = std::make_unique<testdb::ScratchDatabase>();
    const testdb::Coordinates c = db->Server();
    testlib::SilentHost host(c.host, c.port);
    ASSERT_NE(host.Port(), 0u);
    host.Silence();
    apptest::WriteFile(IniPath(), "[main]\r\nLanClientMode=1\r\n[MySQL]\r\nComp=" + testdb::HostWithPort() + "\r\nLogin=" +
                             c.user + "\r\n");
    guitest::ModalDriver modal;
    modal.Then([&](TCustomForm* f) {
        auto* dlg = dynamic_cast<TLoginDialog*>(f);
        auto* main = static_cast<TFormMain*>(MainView);
        ASSERT_NE(dlg, nullptr);
        ASSERT_NE(main, nullptr);
        // Whatever the status connection holds before the login (here a host that would keep a
        // connect waiting), a tick of the timer tries nothing.
        SetConnectionParam(main, "HostName", host.HostName().c_str(), main->SQLConnectionUser);
        SetConnectionParam(main, "ConnectTimeout", "20", main->SQLConnectionUser);
        main->TimerRefreshStateTimer(main->TimerRefreshState);
        SetConnectionParam(main, "Database", db->Name().c_str());
        dlg->Password->SetText(c.password.c_str());
        f->SetModalResult(mrOk);
    });
    TFormMain* form = testlib::MainWindowFixture::Open();
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_TRUE(testlib::WaitUntil([&] {
        form->TimerRefreshStateTimer(form->TimerRefreshState);
        Application->ProcessMessages();
        return form->SQLConnectionUser->Connected();
    }, 30000));
    // No connect ever went to the host of the built-in settings.
    EXPECT_EQ(host.Held(), 0);
    testlib::MainWindowFixture::Close(form);
}

}  // namespace
