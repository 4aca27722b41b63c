// The journal screens against the private database: what a load shows for each shift choice (the
// period's ends included), the refresh rule over ticks, failing loads and failing ticks.
#include "screens/tables/BeltLog.h"
#include "screens/tables/LogView.h"
#include "screens/tables/PUF_Log.h"

#include "TablesTestSupport.h"

#include "gridlib/grid/DBGridGxFindDlgs.h"
#include "gui/WinApi.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"
#include "testlib/Wait.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

namespace {

using tablestest::TablesTest;

// The messages a dataset holds, in its order.
std::vector<std::string> Messages(TDataSet* ds) {
    std::vector<std::string> out;
    if (!ds->Active()) return out;
    for (ds->First(); !ds->Eof(); ds->Next()) out.push_back(ds->FieldByName("Message")->AsString().str());
    return out;
}

class JournalTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        At(2010, 3, 15);
    }
    void Insert(const std::string& table, const std::string& moment, const std::string& message) {
        db->Exec("insert into " + table + " (PostMoment, Message) values ('" + moment + "', '" + message + "')");
    }
    static void Load(TJournalForm* screen, int y, int mo, int d, int shiftIndex) {
        screen->DateTimePicker1->SetDate(EncodeDate(y, mo, d));
        if (shiftIndex >= 0) screen->ComboBox1->SetItemIndex(shiftIndex);
        else screen->ComboBox1->SetText("вся смена");  // typed, matching no item
        WORD key = VK_RETURN;
        screen->DateTimePicker1KeyDown(screen->DateTimePicker1, key, 0);
        testlib::WaitForStatements();
    }
    // A tick of the refresh timer, and what its statements bring back.
    static void Tick(TJournalForm* screen) {
        screen->TimerAutoRefreshTimer(screen->TimerAutoRefresh);
        testlib::WaitForStatements();
    }
};

TEST_F(JournalTest, EachShiftChoiceLoadsItsPeriodWithBothEnds) {
    REQUIRE_TEST_DB();
    InsertBoundaryRows("puf_log", "PostMoment, Message", [](int w) { return "'Пуск флотомашины №" + std::to_string(w) + "'"; });
    auto* puf = NewForm<TFormPUF_Log>(form);
    // Nothing is loaded until Enter.
    EXPECT_FALSE(puf->SQLClientDataSetPuf->Active());
    EXPECT_EQ(puf->ShiftNumber, -1);
    EXPECT_EQ(puf->ComboBox1->Text(), "Обе смены");
    const struct {
        int index;  // of the shift box; -1 a typed text
        int shift;
        std::vector<std::string> messages;
    } cases[] = {
        {0, 1, {"Пуск флотомашины №1", "Пуск флотомашины №2"}},  // 07:00:00 and 18:59:59, the shift's stop
        {1, 2, {"Пуск флотомашины №4", "Пуск флотомашины №8"}},  // 19:00:00 and 06:59:59 next day
        {2, 3, {"Пуск флотомашины №1", "Пуск флотомашины №2", "Пуск флотомашины №4", "Пуск флотомашины №8"}},
        {-1, 0, {"Пуск флотомашины №1", "Пуск флотомашины №2", "Пуск флотомашины №4", "Пуск флотомашины №8"}},
    };
    for (const auto& c : cases) {
        Load(puf, 2010, 3, 15, c.index);
        EXPECT_EQ(puf->ShiftNumber, c.shift);
        EXPECT_EQ(Messages(puf->SQLClientDataSetPuf), c.messages) << c.shift;
        EXPECT_TRUE(puf->DataSourceLog->Enabled());
    }
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", puf->StartTime), "15.03.2010 07:00:00");
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", puf->StopTime), "16.03.2010 06:59:59");
    // A typed text is a whole-day load that the timer leaves alone.
    Insert("puf_log", "2010-03-15 12:30:00", "Останов");
    Tick(puf);
    EXPECT_EQ(Messages(puf->SQLClientDataSetPuf).size(), 4u);
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

TEST_F(JournalTest, TheRefreshTakesOneNewerEntryInsideThePeriodPerTick) {
    REQUIRE_TEST_DB();
    Insert("pu1_log", "2010-03-15 08:00:00", "Пуск");
    Insert("pu2_log", "2010-03-15 09:00:00", "Пуск");
    auto* view = NewForm<TFormLogView>(form);
    testlib::WaitForStatements();
    // Its first showing loaded the day.
    ASSERT_EQ(view->ShiftNumber, 3);
    std::vector<TJournalForm::TJournal>& j = view->Journals();
    auto counts = [&] {
        return std::make_pair(view->SQLClientDataSetPU1->RecordCount(), view->SQLClientDataSetPU2->RecordCount());
    };
    EXPECT_EQ(counts(), std::make_pair(1, 1));

    Insert("pu1_log", "2010-03-15 10:00:00", "Останов");
    Insert("pu2_log", "2010-03-15 10:30:00", "Останов");
    // Machine 1's newest entry asks first, and alone.
    Tick(view);
    EXPECT_EQ(counts(), std::make_pair(2, 2));
    EXPECT_EQ(FormatDateTime("hh:nn", j[0].LastMaxTime), "10:00");
    EXPECT_EQ(j[1].LastMaxTime, 0);
    // Machine 2's is taken at the next tick (an older row added meanwhile shows the reload).
    Insert("pu1_log", "2010-03-15 07:30:00", "Авария");
    Tick(view);
    EXPECT_EQ(counts(), std::make_pair(3, 2));
    EXPECT_EQ(FormatDateTime("hh:nn", j[1].LastMaxTime), "10:30");
    // Nothing newer: no reload.
    Insert("pu1_log", "2010-03-15 07:40:00", "Авария");
    Tick(view);
    EXPECT_EQ(counts(), std::make_pair(3, 2));
    // An entry at exactly the period's stop counts.
    Insert("pu2_log", "2010-03-16 06:59:59", "Останов");
    Tick(view);
    EXPECT_EQ(counts(), std::make_pair(4, 3));

    // A period that ended before the newest entry: never.
    Load(view, 2010, 3, 14, 2);
    Insert("pu1_log", "2010-03-14 12:00:00", "Пуск");
    Tick(view);
    Tick(view);
    EXPECT_EQ(counts(), std::make_pair(0, 0));

    // An empty journal table has no newest entry.
    auto* belt = NewForm<TFormBeltLog>(form);
    Load(belt, 2010, 3, 15, 2);
    Tick(belt);
    EXPECT_EQ(belt->Journals()[0].LastMaxTime, 0);
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

TEST_F(JournalTest, AFailingLoadIsLoggedAndLeavesTheGridsTheirSource) {
    REQUIRE_TEST_DB();
    Insert("belt_log", "2010-03-15 10:00:00", "Тарировка весов п.386-2");
    auto* belt = NewForm<TFormBeltLog>(form);
    db->Exec("rename table belt_log to belt_log_away");
    {
        guitest::MessageBoxRecorder boxes;
        Load(belt, 2010, 3, 15, 2);
        EXPECT_EQ(boxes.Count(), 1);
    }
    EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{"Ошибка в TFormBeltLog::LoadJournal()"});
    EXPECT_TRUE(belt->DataSourceLog->Enabled());
    EXPECT_EQ(belt->LoadBusy, 0);
    db->Exec("rename table belt_log_away to belt_log");
    Load(belt, 2010, 3, 15, 2);
    EXPECT_EQ(Messages(belt->SQLClientDataSetLog), std::vector<std::string>{"Тарировка весов п.386-2"});
    EXPECT_TRUE(testlib::TakeEvents().empty());

    // Without the connection a load does nothing but wait for it, and Enter's box says so.
    testlib::CloseConnection(form->SQLConnection1);
    guitest::MessageBoxRecorder boxes;
    Load(belt, 2010, 3, 16, 0);
    EXPECT_EQ(belt->ShiftNumber, 3);
    EXPECT_TRUE(belt->LoadRequested);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, TJournalForm::NoConnectionLoadText);
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

// An empty grid must not pass for a journal without entries: a load the operator asked for with Enter
// that fails says so in a box (the server's words after the screen's), whether the grid let go of its
// rows (another period) or keeps them (the same period again). The tick that tries the load again
// logs it and shows nothing more.
TEST_F(JournalTest, ALoadAskedWithEnterThatFailsSaysSoInABox) {
    REQUIRE_TEST_DB();
    Insert("belt_log", "2010-03-15 10:00:00", "Тарировка весов п.386-2");
    auto* belt = NewForm<TFormBeltLog>(form);
    Load(belt, 2010, 3, 15, 2);
    ASSERT_EQ(Messages(belt->SQLClientDataSetLog), std::vector<std::string>{"Тарировка весов п.386-2"});
    db->Exec("rename table belt_log to belt_log_away");
    const struct {
        const char* what;
        int day;
        std::vector<std::string> shown;
    } cases[] = {
        {"the same period again", 15, {"Тарировка весов п.386-2"}},
        {"another period", 16, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        guitest::MessageBoxRecorder boxes;
        Load(belt, 2010, 3, c.day, 2);
        ASSERT_EQ(boxes.Count(), 1);
        EXPECT_EQ(boxes.Last().Text.Pos(TJournalForm::LoadFailedText), 1) << boxes.Last().Text.str();
        EXPECT_GT(boxes.Last().Text.Length(), AnsiString(TJournalForm::LoadFailedText).Length());
        EXPECT_EQ(Messages(belt->SQLClientDataSetLog), c.shown);
        EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{"Ошибка в TFormBeltLog::LoadJournal()"});
        // The tick tries it again: logged, no box.
        EXPECT_TRUE(belt->LoadRequested);
        Tick(belt);
        EXPECT_EQ(boxes.Count(), 1);
        EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{"Ошибка в TFormBeltLog::LoadJournal()"});
    }
    db->Exec("rename table belt_log_away to belt_log");
    guitest::MessageBoxRecorder boxes;
    Tick(belt);
    EXPECT_FALSE(belt->LoadRequested);
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

// The general connection over a host that stops answering (a dropped network: it accepts and never
// says a word). The journal's tick hands its statement over and is done; the ticks while it waits for
// its read time-out ask nothing more, and once the time-out has come (one box) the ticks do nothing
// without a connect. The main window's state timer tries the connection again on its thread, and once
// the host answers again the journal goes on by itself.
TEST_F(JournalTest, OverASilentHostOneTickWaitsAndTheJournalGoesOnWhenTheHostAnswers) {
    REQUIRE_TEST_DB();
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    testlib::CloseConnection(form->SQLConnection1);
    SetConnectionParam(form, "HostName", host.HostName().c_str(), form->SQLConnection1);
    SetConnectionParam(form, "ReadTimeout", "5", form->SQLConnection1);
    SetConnectionParam(form, "ConnectTimeout", "20", form->SQLConnection1);
    EXPECT_TRUE(testlib::OpenConnection(form->SQLConnection1));
    testlib::ConnectToScratch(form, *db, form->SQLConnectionUser);
    EXPECT_TRUE(testlib::OpenConnection(form->SQLConnectionUser));
    // A tick of the state timer: what it hands over runs on the connections' threads meanwhile.
    auto mainTick = [&] {
        form->TimerRefreshStateTimer(form->TimerRefreshState);
        Application->ProcessMessages();
    };

    Insert("puf_log", "2010-03-15 08:00:00", "Пуск флотомашины №1");
    auto* puf = NewForm<TFormPUF_Log>(form);
    Load(puf, 2010, 3, 15, 2);
    ASSERT_EQ(Messages(puf->SQLClientDataSetPuf), std::vector<std::string>{"Пуск флотомашины №1"});
    guitest::MessageBoxRecorder boxes;

    host.Silence();
    puf->TimerAutoRefreshTimer(puf->TimerAutoRefresh);
    EXPECT_TRUE(puf->TickBusy);
    puf->TimerAutoRefreshTimer(puf->TimerAutoRefresh);
    EXPECT_EQ(boxes.Count(), 0);
    testlib::WaitForStatements();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_FALSE(form->SQLConnection1->Connected());
    Tick(puf);
    Tick(puf);
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(host.Held(), 0);  // nothing connected on this thread

    // The state timer's connect waits on the host, not the window.
    mainTick();
    ASSERT_TRUE(testlib::WaitUntil([&] { return host.HeldOpen() == 1; }, 10000)) << host.Held() << " held";
    Tick(puf);
    mainTick();
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(host.Held(), 1);

    host.Speak();
    Insert("puf_log", "2010-03-15 09:00:00", "Останов");
    ASSERT_TRUE(testlib::WaitUntil([&] {
        mainTick();
        return form->SQLConnection1->Connected();
    }, 30000));
    Tick(puf);
    EXPECT_EQ(Messages(puf->SQLClientDataSetPuf), (std::vector<std::string>{"Пуск флотомашины №1", "Останов"}));
    EXPECT_EQ(boxes.Count(), 1);
}

// The connection goes down while a load of the period shown is on its way: the machine 1 journal's rows
// come back (taken after the operator has asked for another day, which lets go of the grids) and the
// machine 2 journal's statement fails. Nothing of the period shown stands under the day asked for
// while that day waits; once it can be loaded, a tick loads it.
TEST_F(JournalTest, RowsOfALoadCutShortByTheConnectionStayAwayWhileAnotherDayWaitsForIt) {
    REQUIRE_TEST_DB();
    Insert("pu1_log", "2010-03-15 10:00:00", "Пуск ОМ-1");
    Insert("pu1_log", "2010-03-16 10:00:00", "Останов ОМ-1");
    Insert("pu2_log", "2010-03-15 11:00:00", "Пуск ОМ-2");
    auto* log = NewForm<TFormLogView>(form);
    testlib::WaitForStatements();
    Load(log, 2010, 3, 15, 2);
    ASSERT_EQ(Messages(log->SQLClientDataSetPU1), std::vector<std::string>{"Пуск ОМ-1"});
    ASSERT_EQ(Messages(log->SQLClientDataSetPU2), std::vector<std::string>{"Пуск ОМ-2"});

    TSQLConnection* conn = form->SQLConnection1;
    {
        guitest::MessageBoxRecorder boxes;
        testlib::HeldThread held(conn);
        // The same period again: its first statement waits behind the held thread, the close behind it.
        WORD key = VK_RETURN;
        log->DateTimePicker1KeyDown(log->DateTimePicker1, key, 0);
        ASSERT_TRUE(log->LoadBusy);
        conn->Close();
        // The machine 2 statement fails once it runs.
        db->Exec("rename table pu2_log to pu2_log_away");
        held.Release();
        // Down before the statement's rows are taken: nothing of the event loop runs meanwhile.
        ASSERT_TRUE(testlib::WaitUntil([&] { return !conn->Connected(); }, 30000));
        log->DateTimePicker1->SetDate(EncodeDate(2010, 3, 16));
        key = VK_RETURN;
        log->DateTimePicker1KeyDown(log->DateTimePicker1, key, 0);
        ASSERT_TRUE(testlib::WaitUntil(
            [&] {
                Application->ProcessMessages();
                return !log->LoadBusy;
            },
            30000));
    }
    EXPECT_TRUE(log->LoadRequested);
    EXPECT_EQ(DateOf(log->ShownDate), EncodeDate(2010, 3, 15));
    EXPECT_EQ(Messages(log->SQLClientDataSetPU1), std::vector<std::string>{});
    EXPECT_EQ(Messages(log->SQLClientDataSetPU2), std::vector<std::string>{});
    EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{"Ошибка в TFormLogView::LoadJournal()"});

    db->Exec("rename table pu2_log_away to pu2_log");
    if (!conn->Connected()) {
        ASSERT_TRUE(testlib::OpenConnection(conn));
    }
    Tick(log);
    EXPECT_FALSE(log->LoadRequested);
    EXPECT_EQ(DateOf(log->ShownDate), EncodeDate(2010, 3, 16));
    EXPECT_EQ(Messages(log->SQLClientDataSetPU1), std::vector<std::string>{"Останов ОМ-1"});
    EXPECT_EQ(Messages(log->SQLClientDataSetPU2), std::vector<std::string>{});
}

TEST_F(JournalTest, AFailingTickShowsOneBoxWhileMoreTicksCome) {
    REQUIRE_TEST_DB();
    auto* puf = NewForm<TFormPUF_Log>(form);
    Load(puf, 2010, 3, 15, 2);
    db->Exec("rename table puf_log to puf_log_away");
    guitest::MessageBoxRecorder boxes;
    // The timer keeps firing while the box is open.
    boxes.OnBox = [&](const TMessageBoxRequest&) {
        puf->TimerAutoRefreshTimer(puf->TimerAutoRefresh);
        puf->TimerAutoRefreshTimer(puf->TimerAutoRefresh);
        return 0;
    };
    Tick(puf);
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(puf->TickBoxOpen, 0);
    // Closed, the next failing tick shows the fault again.
    Tick(puf);
    EXPECT_EQ(boxes.Count(), 2);
}

}  // namespace

namespace {

TEST_F(JournalTest, CtrlFInTheJournalsGridOpensTheFindDialog) {
    REQUIRE_TEST_DB();
    Insert("puf_log", "2010-03-15 08:00:00", "Пуск флотомашины №1");
    auto* puf = NewForm<TFormPUF_Log>(form);
    Load(puf, 2010, 3, 15, 2);
    TDBGridGx* grid = puf->Journals().front().Grid;
    guitest::ShowForm(form);
    guitest::ModalDriver modal;
    TCustomForm* shown = nullptr;
    modal.Then([&shown](TCustomForm* f) {
        shown = f;
        f->SetModalResult(mrCancel);
    });
    guitest::Key('F', ssCtrl, grid);
    EXPECT_EQ(modal.Shown(), 1);
    ASSERT_NE(dynamic_cast<TDBGridGxFindDlg*>(shown), nullptr);
    EXPECT_EQ(shown->Caption(), "Поиск");
}

}  // namespace
