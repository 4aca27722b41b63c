// The jig machines' work-time table against the private database: the sums of each period at the
// shift boundaries and at the first of a month, an empty day, a failing query, and the refresh rule
// that all shift tables share.
#include "screens/tables/SvodTable.h"
#include "screens/tables/TableBelt.h"
#include "screens/tables/TableFlot.h"
#include "screens/tables/TableMain.h"
#include "screens/tables/Table_GS_work.h"

#include "TablesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>

namespace {

using tablestest::TablesTest;

class SvodTableTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        At(2010, 3, 15);
        screen = NewForm<TFormSvodTable>(form);
        if (!db) return;
        // RAB, NRAB of machine 1: the weight and twice it; machine 2 ten times those.
        InsertBoundaryRows("pu1", "PostMoment, RAB, NRAB",
                           [](int w) { return std::to_string(w) + ", " + std::to_string(2 * w); });
        InsertBoundaryRows("pu2", "PostMoment, RAB, NRAB",
                           [](int w) { return std::to_string(10 * w) + ", " + std::to_string(20 * w); });
    }
    // The sixteen cells, row by row, machine 1 before machine 2.
    std::array<std::string, 16> Cells() const {
        std::array<std::string, 16> out;
        for (int row = 1; row <= 8; ++row)
            for (int m = 1; m <= 2; ++m) out[2 * (row - 1) + m - 1] = screen->ValueLabel(row, m)->Caption().str();
        return out;
    }
    // Runs one tick; true when it reloaded (a marker put into the first cell was overwritten).
    bool TickReloads() {
        screen->ValueLabel(1, 1)->SetCaption("?");
        screen->TimerUpdateTimer(screen->TimerUpdate);
        testlib::WaitForStatements();
        EXPECT_EQ(screen->TimerBusy, 0);
        return screen->ValueLabel(1, 1)->Caption() != "?";
    }
    void ReloadFor(int y, int mo, int d) {
        screen->DateTimePicker1->SetDate(EncodeDate(y, mo, d));
        screen->Reload();
        testlib::WaitForStatements();
    }
    TFormSvodTable* screen = nullptr;
};

TEST(SvodTableText, WorkTimeShowsWholeDaysFromTheFirstFullDay) {
    const struct {
        double minutes;
        const char* text;
    } cases[] = {
        {0, "00:00"},
        {1439, "23:59"},
        {1440, "1 суток 00:00"},  // exactly one day
        {1441, "1 суток 00:01"},
        {2880, "2 суток 00:00"},
        // Minute rows that hold fractions (a minute's average) add up a hair under the whole day:
        // that is the whole day, shown with its count, not a day less over "00:00".
        {1439.9999999997858, "1 суток 00:00"},  // 14400 rows of 0.1
        {2880 - 1e-9, "2 суток 00:00"},
        {1500 - 1e-9, "1 суток 01:00"},
        // What no period can hold comes from a damaged row: a dash, not a failed reload.
        {999999.0 * 1440, "999999 суток 00:00"},
        {1e6 * 1440, "—"},
        {1e30, "—"},
        {-1e30, "—"},
        {std::numeric_limits<double>::infinity(), "—"},
        {std::numeric_limits<double>::quiet_NaN(), "—"},
    };
    for (const auto& c : cases) EXPECT_EQ(TFormSvodTable::MinutesText(c.minutes), c.text) << c.minutes;
}

TEST_F(SvodTableTest, SumsOfEachPeriodAtTheShiftBoundariesAndTheFirstOfAMonth) {
    REQUIRE_TEST_DB();
    struct {
        int y, mo, d;
        std::array<std::string, 16> cells;  // rows 1..8 (shift 1, shift 2, day, month; RAB then NRAB)
    } cases[] = {
        // 07:00:00 and 18:59:59 in shift 1, 19:00:00 and 06:59:59 in shift 2; the month takes the
        // 06:59:59 row of the 15th and everything from the 1st 07:00 on.
        {2010, 3, 15,
         {"00:03", "00:30", "00:06", "01:00", "00:12", "02:00", "00:24", "04:00", "00:15", "02:30", "00:30",
          "05:00", "1 суток 18:59", "17 суток 21:50", "3 суток 13:58", "35 суток 19:40"}},
        // The 1st: the month is that one day; the row at 06:59:59 belongs to February.
        {2010, 3, 1,
         {"01:04", "10:40", "02:08", "21:20", "00:00", "00:00", "00:00", "00:00", "01:04", "10:40", "02:08",
          "21:20", "01:04", "10:40", "02:08", "21:20"}},
        // A month without rows.
        {2010, 4, 20,
         {"00:00", "00:00", "00:00", "00:00", "00:00", "00:00", "00:00", "00:00", "00:00", "00:00", "00:00",
          "00:00", "00:00", "00:00", "00:00", "00:00"}},
    };
    for (const auto& c : cases) {
        ReloadFor(c.y, c.mo, c.d);
        EXPECT_EQ(Cells(), c.cells) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_EQ(screen->ShownDate, EncodeDate(c.y, c.mo, c.d));
        // The month period is the one left behind.
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", screen->StartTime), FormatDateTime("yyyy-mm-dd", EncodeDate(c.y, c.mo, 1)) + " 07:00:00");
    }
    EXPECT_TRUE(testlib::TakeEvents().empty());
    EXPECT_EQ(screen->ReloadBusy, 0);
}

TEST_F(SvodTableTest, AFailingQueryStopsTheReloadKeepsTheTableAndItsDayAndIsLogged) {
    REQUIRE_TEST_DB();
    ReloadFor(2010, 3, 15);
    const std::array<std::string, 16> fifteenth = Cells();
    EXPECT_FALSE(screen->WaitPanel->Visible());
    db->Exec("drop table pu2");
    ReloadFor(2010, 3, 1);
    // Machine 1 of the first row was summed before pu2 failed: its 01:04 of the 1st does not show
    // among the 15th's texts.
    EXPECT_EQ(Cells(), fifteenth);
    EXPECT_EQ(fifteenth[0], "00:03");
    EXPECT_EQ(screen->ShownDate, EncodeDate(2010, 3, 15));
    EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{"Ошибка в TFormSvodTable::Reload()"});
    EXPECT_EQ(screen->ReloadBusy, 0);
    // The 1st stays asked for, and the screen shows that it waits for it.
    EXPECT_TRUE(screen->ReloadRequested);
    EXPECT_TRUE(screen->WaitPanel->Visible());
}

// One damaged row (a sum past any period) shows as a dash in the cells whose periods hold it; every other
// cell of the day is read all the same, the day is shown and nothing is logged.
TEST_F(SvodTableTest, ADamagedRowShowsAsADashAndTheRestOfTheDayLoads) {
    REQUIRE_TEST_DB();
    db->Exec("insert into pu1 (PostMoment, RAB, NRAB) values ('2010-03-15 08:00:00', 1e30, 0)");
    ReloadFor(2010, 3, 15);
    const std::array<std::string, 16> cells = Cells();
    // Machine 1's work time of shift 1, the day and the month hold the row; its other column and machine 2
    // are as without it.
    EXPECT_EQ(cells[0], "—");
    EXPECT_EQ(cells[8], "—");
    EXPECT_EQ(cells[12], "—");
    EXPECT_EQ(cells[1], "00:30") << "shift 1, machine 2";
    EXPECT_EQ(cells[2], "00:06") << "shift 1, machine 1's other column";
    EXPECT_EQ(cells[15], "35 суток 19:40") << "the month, machine 2's other column";
    EXPECT_EQ(screen->ShownDate, EncodeDate(2010, 3, 15));
    EXPECT_FALSE(screen->WaitPanel->Visible());
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

TEST_F(SvodTableTest, FreshScreenShowsDotsAndTodaysWholeDayPeriod) {
    EXPECT_EQ(screen->ShownDate, EncodeDateTime(2010, 3, 15, 12, 0, 0, 0));
    EXPECT_EQ(screen->StartTime, EncodeDateTime(2010, 3, 15, 7, 0, 0, 0));
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", screen->StopTime), "2010-03-16 06:59:59");
    EXPECT_EQ(screen->DateTimePicker1->Date(), EncodeDate(2010, 3, 15));
    EXPECT_EQ(screen->ReloadRequested, 1);
    for (const std::string& c : Cells()) EXPECT_EQ(c, ".");
}

// A first-shift hour out of 0..23 in the configuration file leaves no shift period to work out. Each
// shift table is made all the same (they are made at start-up: a failure there would end the program
// before its window showed), says so in the event log, and its loads fail and are logged until the
// hour is put right.
TEST_F(SvodTableTest, AFirstShiftHourOutOfTheDayStillMakesEveryShiftTable) {
    REQUIRE_TEST_DB();
    struct RestoreHour {
        int hour = FirstChangeStart;
        ~RestoreHour() { FirstChangeStart = hour; }
    } restore;
    const std::function<TShiftTableForm*()> makers[] = {
        [&] { return NewForm<TFormSvodTable>(form); },     [&] { return NewForm<TFormTableFlot>(form); },
        [&] { return NewForm<TFormTableBelt>(form); },     [&] { return NewForm<TFormTableMain>(form); },
        [&] { return NewForm<TFormTable_GS_work>(form); },
    };
    // The fixture's own screen goes first: the screens' names are one a window.
    screen->Free();
    screen = nullptr;
    testlib::TakeEvents();
    for (int hour : {24, -1}) {
        for (const auto& make : makers) {
            FirstChangeStart = hour;
            TShiftTableForm* made = nullptr;
            EXPECT_NO_THROW(made = make()) << hour;
            if (!made) continue;
            SCOPED_TRACE(made->ClassName().str() + " at " + std::to_string(hour));
            EXPECT_EQ(testlib::TakeEvents(),
                      std::vector<std::string>{"Ошибка в " + made->ClassName().str() + "::FormCreate"});
            EXPECT_EQ(made->DateTimePicker1->Date(), EncodeDate(2010, 3, 15));
            made->Reload();
            testlib::WaitForStatements();
            EXPECT_EQ(testlib::TakeEvents(),
                      std::vector<std::string>{"Ошибка в " + made->ClassName().str() + "::Reload()"});
            EXPECT_FALSE(made->Loaded);
            made->Free();
        }
    }
}

// ---- The refresh rule (shared by every shift table) ----------------------------------------------

TEST_F(SvodTableTest, TicksReloadTwiceThenOnceAMinuteWhileThePeriodRuns) {
    REQUIRE_TEST_DB();
    struct {
        int h, mi, s;
        bool reloads;
    } ticks[] = {
        {12, 0, 0, true},    // asked for by the constructor
        {12, 0, 27, true},   // the second tick
        {12, 0, 54, false},  // 27 s since the last reload
        {12, 1, 21, false},  // 54 s
        {12, 1, 27, false},  // exactly one minute: not more
        {12, 1, 28, true},   // more than a minute, and now lies inside the month period
        {12, 2, 0, false},
    };
    for (const auto& t : ticks) {
        At(2010, 3, 15, t.h, t.mi, t.s);
        EXPECT_EQ(TickReloads(), t.reloads) << t.h << ":" << t.mi << ":" << t.s;
    }
    EXPECT_EQ(screen->TickCount, 7);

    // A day whose month is over: no more automatic reloads, however long ago the last one was.
    screen->DateTimePicker1->SetDate(EncodeDate(2010, 2, 10));
    screen->ButReloadClick(screen->ButReload);
    testlib::WaitForStatements();
    At(2010, 3, 15, 13, 0, 0);
    EXPECT_FALSE(TickReloads());
}

TEST_F(SvodTableTest, EarlyOnTheFirstTheMonthHasNotBegunSoNoTimedReload) {
    REQUIRE_TEST_DB();
    At(2010, 4, 1, 5, 0, 0);
    screen->DateTimePicker1->SetDate(EncodeDate(2010, 4, 1));
    EXPECT_TRUE(TickReloads());  // the first tick
    EXPECT_TRUE(TickReloads());  // the second
    for (int minutes = 2; minutes < 120; minutes += 2) {
        At(2010, 4, 1, 5 + minutes / 60, minutes % 60, 0);
        ASSERT_FALSE(TickReloads()) << "at 05:00 + " << minutes << " min";
    }
    // From 07:00 the month period runs and the screen follows it again.
    At(2010, 4, 1, 7, 0, 1);
    EXPECT_TRUE(TickReloads());
}

TEST_F(SvodTableTest, TicksDoNothingWithoutTheConnectionOrWhileATickRuns) {
    REQUIRE_TEST_DB();
    struct {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> restore;
    } cases[] = {
        {"connection closed", [&] { testlib::CloseConnection(form->SQLConnection1); }, [&] { EXPECT_TRUE(testlib::OpenConnection(form->SQLConnection1)); }},
        {"no main window", [&] { FormMain = nullptr; MainView = nullptr; }, [&] { FormMain = form; MainView = form; }},
        {"tick running", [&] { screen->TimerBusy = 1; }, [&] { screen->TimerBusy = 0; }},
    };
    for (const auto& c : cases) {
        c.arrange();
        screen->TimerUpdateTimer(screen->TimerUpdate);
        testlib::WaitForStatements();
        c.restore();
        EXPECT_EQ(screen->TickCount, 0) << c.what;
        EXPECT_EQ(screen->ReloadRequested, 1) << c.what;
        EXPECT_EQ(screen->ValueLabel(1, 1)->Caption(), ".") << c.what;
    }
    // A reload already running is not entered again.
    screen->ReloadBusy = 1;
    screen->ButReloadClick(screen->ButReload);
    testlib::WaitForStatements();
    EXPECT_EQ(screen->ValueLabel(1, 1)->Caption(), ".");
    screen->ReloadBusy = 0;
}

TEST_F(SvodTableTest, EnterOnTheScreenReloadsTheDayInThePicker) {
    REQUIRE_TEST_DB();
    guitest::ShowForm(form);
    form->ShowFormMaximized(screen);
    screen->DateTimePicker1->SetDate(EncodeDate(2010, 3, 1));
    screen->DateTimePicker1->SetFocus();
    guitest::Pump();
    guitest::Key(VK_RETURN);
    testlib::WaitForStatements();
    EXPECT_TRUE(guitest::WaitFor([&] { return screen->ValueLabel(1, 1)->Caption() == "01:04"; }))
        << screen->ValueLabel(1, 1)->Caption();
    EXPECT_EQ(screen->ShownDate, EncodeDate(2010, 3, 1));
}

TEST_F(SvodTableTest, TheTableBlockStaysCentred) {
    screen->SetClientSize(1025, 845);
    screen->CentreTable();
    EXPECT_EQ(screen->PanelLeft->Width(), 200);
    EXPECT_EQ(screen->PanelRight->Width(), 200);
    EXPECT_EQ(screen->PanelCenter->Width(), 625);
    EXPECT_EQ(screen->PanelTop->Height(), 200);
    EXPECT_EQ(screen->PanelCenter->Height(), 445);
    // Too low for the full top panel: it keeps 40 and the bottom one gives up the difference.
    screen->SetClientSize(1025, 505);
    screen->CentreTable();
    EXPECT_EQ(screen->PanelTop->Height(), 40);
    EXPECT_EQ(screen->PanelDown->Height(), 20);
}

// A window narrower than the block, after a wider one: the block starts at the window's left edge
// and shows what the window holds of it; the wider size's margins left it no room at all.
TEST_F(SvodTableTest, InANarrowWindowTheTableStartsAtTheLeftEdge) {
    for (const int width : {1600, 600, 1025, 630, 400}) {
        screen->SetClientSize(width, 845);
        screen->CentreTable();
        SCOPED_TRACE(width);
        EXPECT_EQ(screen->PanelLeft->Width() + screen->PanelCenter->Width() + screen->PanelRight->Width(),
                  screen->ClientWidth());
        EXPECT_GE(screen->PanelCenter->Width(), std::min(screen->ClientWidth(), TFormSvodTable::TableWidth));
    }
}

// The maximised screen in an 800x600 main window is about 479 pixels high: a few short of the full top
// panel and the block. The last line's frame must stay in the window, and the title with its picker;
// a window coming down from a large size must not keep the large size's margins.
TEST_F(SvodTableTest, InALowWindowTheLastLineKeepsItsFrameAndTheTitleStaysWhole) {
    auto* lastCell = dynamic_cast<TControl*>(screen->FindComponent("PanelLine8Val2"));
    ASSERT_NE(lastCell, nullptr);
    const int pickerBottom = screen->DateTimePicker1->Top() + screen->DateTimePicker1->Height();
    for (const int height : {845, 485, 479, 476}) {
        screen->SetClientSize(1025, height);
        screen->CentreTable();
        SCOPED_TRACE(height);
        EXPECT_GE(screen->PanelTop->Height(), pickerBottom);
        EXPECT_LE(lastCell->Top() + lastCell->Height(), screen->PanelCenter->ClientHeight());
        EXPECT_EQ(screen->PanelTop->Height() + screen->PanelCenter->Height() + screen->PanelDown->Height(),
                  screen->ClientHeight());
    }
}

}  // namespace
