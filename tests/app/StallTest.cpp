// The window never waits on the network. A database host that hangs (the test's own server process
// stopped: its sessions stay open and silent, new connections wait in its backlog) with the overview, a
// jig-machine graph (F6) and the work-time table (Alt+F6) open and their loads started: every tick of the
// state timer and every key is handled at once, for longer than the read time-out of the connections;
// the clock follows the test's clock, the lamps age to red from the times they had and the status rows
// the screens copy stay as they were; a graph screen asked for another day meanwhile keeps the day it
// shows named over its curves and its wait panel up. When the host goes on, the connections come back
// by themselves, the lamps go green and the screens load again (the graph screen the day asked for). The same with the host hanging while the screens'
// first loads and a day the operator asks for meanwhile are on their way: once the host answers again
// each screen loads that day by itself.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "app/FormMainMenu.h"
#include "charts/LevelGraph.h"
#include "testlib/ConnectionThreads.h"
#include "screens/diagrams/Mnemo.h"
#include "screens/diagrams/MnemoReach.h"
#include "screens/diagrams/TotalMnemo.h"
#include "screens/graphs/FormGraph3Zoom.h"
#include "screens/tables/SvodTable.h"
#include "testlib/PrivateServer.h"
#include "testlib/TestDb.h"
#include "testlib/Wait.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

namespace {

// The read and connect time-outs of the window's connections here (seconds), and the most the GUI thread
// may sleep in a round of the event loop (a tick, a key, what came back): far less than a wait for the
// network.
constexpr int kTimeoutSeconds = 8;
constexpr long long kRoundMs = kTimeoutSeconds * 1000 / 2;
#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

class StallTest : public apptest::StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        REQUIRE_TEST_DB();
        ASSERT_TRUE(server.Start()) << server.Error();
        db = std::make_unique<testdb::ScratchDatabase>(server.Coords());
        State("2024-05-01 10:00:00");
        // Jig machine 1's history of the day the screens show, and its work times.
        for (int m = 0; m < 60; m += 5)
            db->Exec("insert into pu1 (PostMoment, TPST_1, RAB, NRAB) values ('2024-05-01 09:" +
                     std::string(m < 10 ? "0" : "") + std::to_string(m) + ":00', 50, 1, 1)");

        guitest::EnsureApp();
        apptest::WriteFile(IniPath(), apptest::QuietIni);
        form = testlib::MainWindowFixture::Open();
        Application->FormCreated(form);
        form->TimerRefreshState->SetEnabled(false);
        form->TimerGetLog->SetEnabled(false);
        FormMainMenu = NewForm<TFormMainMenu>(nullptr);
        FormMnemoReach = NewForm<TFormMnemoReach>(nullptr);
        FormMnemo = NewForm<TFormMnemo>(nullptr);
        FormTotalMnemo = NewForm<TFormTotalMnemo>(nullptr);
        FormSvodTable = NewForm<TFormSvodTable>(nullptr);
        for (TTimer* t : {FormMnemoReach->TimerUpdate, FormMnemoReach->TimerStep, FormMnemoReach->Timer1000Ms,
                          FormMnemo->TimerUpdate, FormTotalMnemo->TimerUpdate, FormSvodTable->TimerUpdate})
            t->SetEnabled(false);

        // The window's own start: its connects (to the server with short time-outs), its screens.
        const testdb::Coordinates c = server.Coords();
        form->HostName = server.HostWithPort().c_str();
        form->UserName = c.user.c_str();
        form->Password = c.password.c_str();
        for (TSQLConnection* conn : {form->SQLConnection1, form->SQLConnectionUser}) {
            SetConnectionParam(form, "HostName", form->HostName, conn);
            SetConnectionParam(form, "User_Name", form->UserName, conn);
            SetConnectionParam(form, "Password", form->Password, conn);
            SetConnectionParam(form, "Database", db->Name().c_str(), conn);
            SetConnectionParam(form, "ReadTimeout", std::to_string(kTimeoutSeconds).c_str(), conn);
            SetConnectionParam(form, "ConnectTimeout", std::to_string(kTimeoutSeconds).c_str(), conn);
        }
        clock.Set(10, 0, 0);
        form->FormCreate(form);
        ASSERT_TRUE(testlib::WaitUntil(
            [&] {
                Application->ProcessMessages();
                return form->SQLConnection1->Connected() && form->SQLConnectionUser->Connected();
            },
            120000));
        form->OnShow = TNotifyEvent(form, &TFormMain::FormShow);
        form->Show();
        guitest::ShowForm(form);
        ASSERT_NE(FormGraph3Zoom1, nullptr);
        FormGraph3Zoom1->TimerUpdate->SetEnabled(false);
        FormGraph3Zoom1->DateTimePicker1->SetDate(EncodeDate(2024, 5, 1));
        FormGraph3Zoom1->ComboBox1->SetItemIndex(2);
        FormSvodTable->DateTimePicker1->SetDate(EncodeDate(2024, 5, 1));
    }
    void TearDown() override {
        if (form) {
            Application->OnMessage = nullptr;
            for (TForm** f : {reinterpret_cast<TForm**>(&FormSvodTable), reinterpret_cast<TForm**>(&FormTotalMnemo),
                              reinterpret_cast<TForm**>(&FormMnemo), reinterpret_cast<TForm**>(&FormMnemoReach),
                              reinterpret_cast<TForm**>(&FormMainMenu)})
                if (*f) {
                    (*f)->Free();
                    *f = nullptr;
                }
            Application->FormDestroyed(form);
            testlib::MainWindowFixture::Close(form);
            guitest::FlushDeletes();
        }
        server.Resume();
        // The connections' threads end once what they wait on does.
        EXPECT_TRUE(testlib::WaitForConnectionThreads(0));
        db.reset();
        StationTest::TearDown();
    }
    void State(const std::string& moment) { testlib::StatusRows(*db, moment); }
    // One round of the window's life at the test's next second: the state timer's tick, the screens'
    // own ticks, a key that brings up a screen, and whatever has come back meanwhile. Each must be over
    // at once, whatever the host does.
    void Round() {
        static const struct {
            WORD key;
            TShiftState shift;
            TForm** screen;
        } keys[] = {{VK_F2, 0, reinterpret_cast<TForm**>(&FormTotalMnemo)},
                    {VK_F6, 0, reinterpret_cast<TForm**>(&FormGraph3Zoom1)},
                    {VK_F6, ssAlt, reinterpret_cast<TForm**>(&FormSvodTable)}};
        ++second;
        clock.Set(EncodeDateTime(2024, 5, 1, 10, 0, 0, 0) + second / 86400.0);
        const testlib::ThreadTime round;
        form->TimerRefreshStateTimer(form->TimerRefreshState);
        EXPECT_EQ(form->LabelClock->Caption(), FormatDateTime("hh:nn:ss", clock.Get()));
        FormGraph3Zoom1->TimerUpdateTimer(FormGraph3Zoom1->TimerUpdate);
        FormSvodTable->TimerUpdateTimer(FormSvodTable->TimerUpdate);
        const auto& k = keys[second % 3];
        guitest::Key(k.key, k.shift, form);
        EXPECT_EQ(form->CurrentForm, *k.screen) << second;
        Application->ProcessMessages();
        // The time the thread slept: a wait on the network shows there whatever the machine does; on a
        // busy machine it may wait for a core for seconds, and under ThreadSanitizer it runs for seconds,
        // which says nothing of whether it waited on the network.
        const long long took = round.SleptMs();
        longest = std::max(longest, took);
        // Under ThreadSanitizer this thread also sleeps where nothing waits on the network: a thread it
        // starts is waited for until the new one has run its first steps (which on a busy machine waits
        // for a core), and the sanitizer's memory, many times the program's, is paged in on a machine
        // short of it (seen in CI: a round that slept 6 s and ran 45 ms). There the rounds run for the
        // races they may show; the sleep is bounded in the other builds.
        if (!kUnderThreadSanitizer) {
            EXPECT_LT(took, kRoundMs) << "round " << second << ", " << round.Ms() << " ms on the clock, "
                                      << round.RanMs() << " ms running";
        }
    }
    // Rounds until cond holds, with a little real time between them (the network's time-outs are real).
    bool RoundsUntil(const std::function<bool()>& cond, int timeoutMs = 120000) {
        return testlib::WaitUntil([&] {
            Round();
            return cond();
        }, timeoutMs);
    }
    std::vector<TColor> Lamps() const {
        std::vector<TColor> out;
        for (TShape* s : {form->ShapeLinkPU1, form->ShapeLinkPU2, form->ShapeLinkPuf, form->ShapeLinkGS})
            out.push_back(s->Brush()->Color());
        return out;
    }
    // The operator asks a screen for 30 April: its picker, and Enter.
    void AskFor30April(TForm* screen, TDateTimePicker* picker) {
        form->ShowFormMaximized(screen);
        picker->SetDate(EncodeDate(2024, 4, 30));
        picker->SetFocus();
        guitest::Key(VK_RETURN, 0, picker);
    }
    // The day before has rows of its own: twice the work, another bed height.
    void Rows30April() {
        for (int m = 0; m < 60; m += 5)
            db->Exec("insert into pu1 (PostMoment, TPST_1, RAB, NRAB) values ('2024-04-30 09:" +
                     std::string(m < 10 ? "0" : "") + std::to_string(m) + ":00', 70, 2, 2)");
    }
    // Time slots with a value on the first chart of the graph screen (its machine's bed heights).
    static int Points() {
        int n = 0;
        for (const TLevelGraphSlot& s : FormGraph3Zoom1->GraphList[0]->Slots()[0]) n += s.HasMin ? 1 : 0;
        return n;
    }

    testdb::PrivateServer server;
    std::unique_ptr<testdb::ScratchDatabase> db;
    testlib::TestClock clock;
    TFormMain* form = nullptr;
    int second = 0;
    long long longest = 0;
};

const std::vector<TColor> AllGreen{clGreen, clGreen, clGreen, clGreen};
const std::vector<TColor> AllRed{clRed, clRed, clRed, clRed};

TEST_F(StallTest, AHostThatHangsNeverHoldsTheWindowAndEverythingComesBackByItself) {
    Rows30April();
    // Healthy: one round loads everything.
    Round();
    // (The day's twelve rows of one minute's work each.)
    ASSERT_TRUE(RoundsUntil([&] {
        return Lamps() == AllGreen && Points() > 0 && FormSvodTable->ValueLabel(5, 1)->Caption() == "00:12" &&
               !FormSvodTable->ReloadBusy && !FormGraph3Zoom1->LoadBusy;
    }));
    const int pointsBefore = Points();
    const AnsiString cellBefore = FormSvodTable->ValueLabel(5, 1)->Caption();

    // The host hangs, for far longer than the read time-out: the statements of the next ticks stall, end
    // by their time-out on the connections' threads, and the connections are down and tried again there.
    server.Pause();
    const TDateTime shownState = form->SQLQueryPu1State->FieldByName("PostMoment")->AsDateTime();
    bool tried = false;
    ASSERT_TRUE(RoundsUntil([&] {
        tried = tried || form->SQLConnectionUser->ConnectingInBackground();
        return form->SQLConnectionUser->Down() && form->SQLConnection1->Down() && tried;
    }, 120000)) << "longest round " << longest << " ms";
    // The graph screen asked for another day meanwhile: its load fails at once, and it keeps the day it
    // shows named over that day's curves, its wait panel up for the day asked for.
    const TDateTime shownStart = FormGraph3Zoom1->PeriodStart;
    AskFor30April(FormGraph3Zoom1, FormGraph3Zoom1->DateTimePicker1);
    // On past two minutes of the test's clock: a count of rounds, however slowly a busy machine runs them.
    while (second <= 130) Round();
    EXPECT_TRUE(FormGraph3Zoom1->ReloadPending);
    EXPECT_TRUE(FormGraph3Zoom1->WaitPanel->Visible());
    EXPECT_EQ(FormGraph3Zoom1->PeriodStart, shownStart);
    // The lamps aged from what they had; the screens kept what they showed; the status rows the screens
    // copy are those of before.
    EXPECT_EQ(Lamps(), AllRed);
    for (int flag = 1; flag <= 5; ++flag) EXPECT_FALSE(form->StateFlags[flag]) << flag;
    EXPECT_EQ(Points(), pointsBefore);
    EXPECT_EQ(FormSvodTable->ValueLabel(5, 1)->Caption(), cellBefore);
    ASSERT_TRUE(form->SQLQueryPu1State->Active());
    EXPECT_EQ(form->SQLQueryPu1State->FieldByName("PostMoment")->AsDateTime(), shownState);

    // The host goes on: the connections come back by themselves, the lamps go green on the new rows and
    // the screens load again (the table with the hours added meanwhile).
    server.Resume();
    const std::string now = FormatDateTime("yyyy-mm-dd hh:nn:ss", clock.Get() + 5 / 86400.0).str();
    State(now);
    db->Exec("insert into pu1 (PostMoment, TPST_1, RAB, NRAB) values ('2024-05-01 09:59:00', 50, 600, 1)");
    EXPECT_TRUE(RoundsUntil([&] {
        return form->SQLConnectionUser->Connected() && form->SQLConnection1->Connected() && Lamps() == AllGreen &&
               FormSvodTable->ValueLabel(5, 1)->Caption() != cellBefore;
    })) << "longest round " << longest << " ms";
    // The graph screen loads the day asked for, named, and lets its panel go.
    EXPECT_TRUE(RoundsUntil([&] { return !FormGraph3Zoom1->ReloadPending && !FormGraph3Zoom1->LoadBusy; }));
    EXPECT_EQ(FormGraph3Zoom1->PeriodStart, EncodeDateTime(2024, 4, 30, 7, 0, 0, 0));
    EXPECT_EQ(FormGraph3Zoom1->LevelGraphP->GetPoint(0, EncodeDateTime(2024, 4, 30, 9, 0, 0, 0)), 70);
    EXPECT_FALSE(FormGraph3Zoom1->WaitPanel->Visible());
}

TEST_F(StallTest, ScreensOpenedAsTheHostHangsLoadTheDayAskedForOnceItAnswers) {
    Rows30April();
    {
        // The screens' first loads, and the day the operator asks each for meanwhile, reach the host
        // after it hangs: held behind work that holds the general connection's thread until then.
        testlib::HeldThread held(form->SQLConnection1);
        Round();
        ASSERT_TRUE(FormGraph3Zoom1->LoadBusy);
        ASSERT_TRUE(FormSvodTable->ReloadBusy);
        AskFor30April(FormGraph3Zoom1, FormGraph3Zoom1->DateTimePicker1);
        AskFor30April(FormSvodTable, FormSvodTable->DateTimePicker1);
        server.Pause();
    }
    EXPECT_TRUE(FormGraph3Zoom1->WaitPanel->Visible());
    EXPECT_TRUE(FormSvodTable->WaitPanel->Visible());
    // The loads wait for their rows, the window does not (each round is over at once); the wait panel
    // is up over empty charts until their time-out ends them. The screens are free again then, and what
    // they were asked for stands: their wait panels stay up, nothing else being shown.
    ASSERT_TRUE(RoundsUntil([&] { return !FormGraph3Zoom1->LoadBusy && !FormSvodTable->ReloadBusy; }, 120000))
        << "longest " << longest;
    EXPECT_TRUE(FormGraph3Zoom1->WaitPanel->Visible());
    EXPECT_TRUE(FormSvodTable->WaitPanel->Visible());
    EXPECT_EQ(Points(), 0);
    EXPECT_EQ(FormSvodTable->ValueLabel(5, 1)->Caption(), ".");
    EXPECT_TRUE(form->SQLConnection1->Down());
    EXPECT_TRUE(FormGraph3Zoom1->ReloadPending);
    EXPECT_TRUE(FormSvodTable->ReloadRequested);

    // The host goes on: each screen loads the day its picker shows, with nobody asking again.
    server.Resume();
    EXPECT_TRUE(RoundsUntil([&] {
        return form->SQLConnection1->Connected() && !FormGraph3Zoom1->LoadBusy && !FormGraph3Zoom1->ReloadPending &&
               !FormSvodTable->ReloadBusy && !FormSvodTable->ReloadRequested && Points() > 0 &&
               FormSvodTable->ValueLabel(5, 1)->Caption() == "00:24";
    })) << "longest round " << longest << " ms";
    EXPECT_EQ(FormGraph3Zoom1->PeriodStart, EncodeDateTime(2024, 4, 30, 7, 0, 0, 0));
    EXPECT_EQ(FormGraph3Zoom1->LevelGraphP->GetPoint(0, EncodeDateTime(2024, 4, 30, 9, 0, 0, 0)), 70);
    EXPECT_EQ(FormSvodTable->ShownDate, EncodeDate(2024, 4, 30));
    EXPECT_FALSE(FormGraph3Zoom1->WaitPanel->Visible());
    EXPECT_FALSE(FormSvodTable->WaitPanel->Visible());
}

}  // namespace
