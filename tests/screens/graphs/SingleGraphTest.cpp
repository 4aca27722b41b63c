// The one-chart trend screens (tailings ash, reagent tanks, belt loads) over the private database:
// their statements and files, the fill and its gaps, the value bar, the two belt tables each checked
// from its own newest point, the timer with the connection up and down, their failures, the edit
// mode switched at run time, and the printed report.
#include "GraphsTestSupport.h"

#include "core/Global.h"
#include "rtl/IniFiles.h"
#include "screens/graphs/FormEditGraph.h"
#include "screens/graphs/FormGraphBakLevel.h"
#include "screens/graphs/FormGraphBeltWork.h"
#include "screens/graphs/FormGraphZola.h"
#include "widgets/OutField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using graphstest::LogOf;
using graphstest::Logged;

// Fixture for the one-chart screens over the jig's private database; it adds a screen opener that
// leaves each screen idle on a known date, plus two small text helpers for assertions and failure
// messages.
class SingleGraphTest : public graphstest::JigDbStation {
protected:
    // A screen (its timer stopped, its picker on 15 March 2010), freed by the fixture.
    template <class Screen>
    Logged<Screen>* OpenScreen() {
        // No owner is passed, so nothing frees the screen but the fixture's list. A test that
        // frees a screen early must also erase it from that list, as the limits and
        // automatic-limit tests do.
        auto* s = NewForm<Logged<Screen>>(nullptr);
        // With the timer stopped, ticks happen only when a test calls TimerUpdateTimer itself, so
        // the logged statements stay deterministic.
        s->TimerUpdate->SetEnabled(false);
        // Every expected statement below starts from this date, for example '2010-03-15 07:00:00'
        // for the day shift.
        s->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
        screens.push_back(s);
        return s;
    }
    // Gives one event per line for failure output; an empty list gives an empty string.
    static std::string Joined(const std::vector<std::string>& events) {
        std::string out;
        for (const std::string& e : events) out += e + "\n";
        return out;
    }
    // The bar's value fields are compared character for character, because a single blank (empty
    // slot) and two blanks (zero) mean different things.
    static std::string Shown(TOutField* f) { return f->Caption().str(); }
};

// Each case pairs a screen with a picker index and the statements it must log. Index 0 reads
// 07:00:00..18:59:59, index 1 reads 19:00:00..06:59:59 the next morning, and the tank screen left
// at -1 reads the whole day 07:00:00..06:59:59.
TEST_F(SingleGraphTest, EachScreenReadsItsTablesForThePeriodAndKeepsItsFileUnderConfig) {
    struct Case {
        TSingleGraphScreen* screen;
        int comboIndex;
        std::vector<std::string> statements;
        const char* title;
        const char* ini;
        int curves;
    } cases[] = {
        {OpenScreen<TFormGraphZola>(), 0,
         {"select * from puf_data where RecMoment >= '2010-03-15 07:00:00' and RecMoment <= '2010-03-15 18:59:59' "
          "order by RecMoment"},
         "График зольности отходов флотации", "config/FormGraphZola.INI", 1},
        {OpenScreen<TFormGraphBakLevel>(), -1,
         {"select * from puf_data where RecMoment >= '2010-03-15 07:00:00' and RecMoment <= '2010-03-16 06:59:59' "
          "order by RecMoment"},
         "График уровней в баках суточных запасов реагентов", "config/FormGraphBakLevel.INI", 2},
        {OpenScreen<TFormGraphBeltWork>(), 1,
         {"select * from belt_386_2 where RecMoment >= '2010-03-15 19:00:00' and RecMoment <= '2010-03-16 06:59:59' "
          "order by RecMoment",
          "select * from belt_401 where RecMoment >= '2010-03-15 19:00:00' and RecMoment <= '2010-03-16 06:59:59' "
          "order by RecMoment"},
         "График изменения  нагрузки на конвейерах поз.386-2 и 401", "config/FormGraphBeltWork.INI", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        EXPECT_EQ(k.screen->Caption(), k.title);
        EXPECT_EQ(k.screen->LabelTop->Caption(), k.title);
        // The ini path is the fixture's directory joined with the screen's own file under config.
        EXPECT_EQ(k.screen->IniFileName.str(), dir / k.ini);
        EXPECT_EQ(k.screen->Graph->GraphCount(), k.curves);
        // A second value field exists exactly when the chart has two curves.
        EXPECT_EQ(k.screen->OutFieldCursorVal2 != nullptr, k.curves == 2);
        EXPECT_EQ(k.screen->Graph->GetGraphPen(0)->Color(), clBlue);
        EXPECT_EQ(k.screen->Graph->GetGraphPen(0)->Width(), 2);
        // The time labels (a 16-pixel font, 2 pixels under the plot) stay above the value bar.
        EXPECT_LE(k.screen->Graph->Height() - k.screen->Graph->GraphSubHeight() + 2 + 19, k.screen->PanelBottom->Top());
        // Before the first load the bar names no time (a server that does not answer keeps it so), also
        // when the operator clicks the empty chart: its cursor then stands at day nought.
        EXPECT_EQ(k.screen->OutFieldCurTime->Caption(), "");
        // The form is shown so the click below reaches a laid-out chart.
        guitest::ShowForm(k.screen);
        guitest::Click(k.screen->Graph, TPoint(k.screen->Graph->Width() / 2, k.screen->Graph->Height() / 3));
        EXPECT_EQ(k.screen->OutFieldCurTime->Caption(), "");
        // A single blank is what the value field holds for an empty slot.
        EXPECT_EQ(Shown(k.screen->OutFieldCursorVal), " ");
        k.screen->ComboBox1->SetItemIndex(k.comboIndex);
        k.screen->Reload();
        // Statements are awaited before the log is read, so the log holds the whole reload.
        testlib::WaitForStatements();
        EXPECT_EQ(LogOf(k.screen).statements, k.statements);
        // The tank screen, left at -1, ends on index 2; the others keep the index they were given.
        EXPECT_EQ(k.screen->ComboBox1->ItemIndex(), k.comboIndex < 0 ? 2 : k.comboIndex);
        EXPECT_FALSE(k.screen->ReloadPending);
        // A finished load leaves no reload queued and the wait panel hidden.
        EXPECT_FALSE(k.screen->WaitPanel->Visible());
    }
}

TEST_F(SingleGraphTest, RowsUpToFiveMinutesApartAreFilledOnEveryCurveAndTheBarShowsTheCursor) {
    // SOF feeds the ash chart; URS and URP feed the tank chart's curves 0 and 1, as the probes
    // below read them.
    Row("puf_data", At(15, 8, 0), "SOF, URS, URP", "10, 20, 30");
    // This row is exactly five minutes after the previous one, so the slots between them are
    // filled with this row's values; 08:02:30 reads 12.5, 1234 and 0.
    Row("puf_data", At(15, 8, 5), "SOF, URS, URP", "12.5, 1234, 0");
    Row("puf_data", At(15, 9, 0), "SOF, URS, URP", "40, 50, 60");
    // Five minutes and one second after 09:00, too far apart: 09:02:30 stays -1, the empty-slot
    // value, on all three curves.
    Row("puf_data", At(15, 9, 5, 1), "SOF, URS, URP", "70, 80, 90");
    auto* ash = OpenScreen<TFormGraphZola>();
    auto* tanks = OpenScreen<TFormGraphBakLevel>();
    // Both screens read the same puf_data rows and pick different columns from them.
    for (TSingleGraphScreen* s : {static_cast<TSingleGraphScreen*>(ash), static_cast<TSingleGraphScreen*>(tanks)}) {
        s->ComboBox1->SetItemIndex(0);
        s->Reload();
        testlib::WaitForStatements();
    }
    struct Probe {
        const char* what;
        TDateTime at;
        double ash, collector, frother;
    } probes[] = {
        {"five minutes apart: filled", At(15, 8, 2, 30), 12.5, 1234, 0},
        {"five minutes and a second: a gap", At(15, 9, 2, 30), -1, -1, -1},
        {"after the gap the row stands at its own time", At(15, 9, 5, 1), 70, 80, 90},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(ash->LevelGraphZola->GetPoint(0, p.at), p.ash);
        EXPECT_EQ(tanks->LevelGraphBakLevel->GetPoint(0, p.at), p.collector);
        EXPECT_EQ(tanks->LevelGraphBakLevel->GetPoint(1, p.at), p.frother);
    }

    // The value bar: one decimal and the unit; an empty slot one blank, zero two.
    struct Bar {
        TDateTime at;
        const char* collector;
        const char* frother;
    } bars[] = {
        {At(15, 8, 2), "1234,0 %", "  "},
        {At(15, 9, 0), "50,0 %", "60,0 %"},
        {At(15, 10, 0), " ", " "},
    };
    for (const Bar& b : bars) {
        // The change handler is called right after moving the cursor, as the chart's change event
        // would, so the bar is refreshed from the new cursor time.
        tanks->LevelGraphBakLevel->SetCursorTime(b.at);
        tanks->LevelGraphBakLevelChange(tanks->LevelGraphBakLevel);
        // Values use a decimal comma and one decimal, so 1234 is shown as "1234,0 %". The zero
        // frother value at 08:02 is shown as two blanks.
        EXPECT_EQ(Shown(tanks->OutFieldCursorVal), b.collector);
        EXPECT_EQ(Shown(tanks->OutFieldCursorVal2), b.frother);
        // The time field always names the cursor time, even where the slot is empty, as at 10:00.
        EXPECT_EQ(tanks->OutFieldCurTime->Caption(), FormatDateTime("dd.mm.yyyy hh:nn:ss", b.at));
    }
}

TEST_F(SingleGraphTest, TheBarShowsTheMiddleOfThePeriodAfterEachLoad) {
    // Five rows from 12:57 to 13:01 surround the cursor the load will set; belt_401 is zero over
    // the same minutes.
    for (int m = 0; m < 5; ++m) {
        Row("belt_386_2", IncMinute(At(15, 12, 57), m), "TNK", "120.5");
        Row("belt_401", IncMinute(At(15, 12, 57), m), "TNK", "0");
    }
    auto* belt = OpenScreen<TFormGraphBeltWork>();
    belt->ComboBox1->SetItemIndex(0);
    belt->Reload();
    testlib::WaitForStatements();
    // The cursor stands in the middle of the shift, 12:59:59.5.
    EXPECT_EQ(Shown(belt->OutFieldCursorVal), "120,5 т/час");
    // Curve 1 (belt_401) is zero there, so it is shown as two blanks.
    EXPECT_EQ(Shown(belt->OutFieldCursorVal2), "  ");
    EXPECT_EQ(belt->OutFieldCurTime->Caption(), "15.03.2010 12:59:59");
    // Label2 names belt 386-2, which curve 0 and OutFieldCursorVal show; Label1 names belt 401.
    EXPECT_EQ(belt->Label2->Caption(), "Нагрузка конвейера п.386-2:");
    EXPECT_EQ(belt->Label1->Caption(), "Нагрузка конвейера п.401:");

    // A period without rows: the bar shows the empty chart's cursor, not the shift shown before.
    belt->ComboBox1->SetItemIndex(1);
    belt->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(belt->LevelGraphBeltWork->GetPoint(0, belt->LevelGraphBeltWork->CursorTime()), -1);
    EXPECT_EQ(Shown(belt->OutFieldCursorVal), " ");
    EXPECT_EQ(Shown(belt->OutFieldCursorVal2), " ");
    // The night period starts at 19:00:00; adding 5:59:59.5 gives 00:59:59.5 on the 16th. The
    // cursor is still placed even though no slot holds data.
    EXPECT_EQ(belt->OutFieldCurTime->Caption(), "16.03.2010 00:59:59");
}

// A click left of the plot, or the left arrow from the period's first minute, puts the cursor before
// the period. The chart keeps such a time in its first slot; the bar names the earlier time and must
// not show the first slot's values under it.
TEST_F(SingleGraphTest, ACursorBeforeThePeriodShowsBlanksInTheBar) {
    // The row sits in the period's first minute, so the first slot holds values a cursor outside
    // the period could wrongly pick up.
    Row("puf_data", At(15, 7, 0), "SOF, URS, URP", "10, 20, 30");
    auto* tanks = OpenScreen<TFormGraphBakLevel>();
    tanks->ComboBox1->SetItemIndex(0);
    tanks->Reload();
    testlib::WaitForStatements();
    FormMain->Show();
    guitest::ShowForm(tanks);
    TLevelGraph* g = tanks->LevelGraphBakLevel;
    // A repaint and an event pump come before CalcRegion, so the region edges used for the clicks
    // are the painted ones.
    g->Repaint();
    guitest::Pump();
    // Without a valid region, RegionLeft and the middle row would not point at the plot.
    ASSERT_TRUE(g->CalcRegion());
    const int y = (g->RegionTop + g->RegionBottom) / 2;
    struct Case {
        const char* what;
        std::function<void()> move;
        const char* collector;
        const char* frother;
    } cases[] = {
        {"a click on the plot's left edge", [&] { guitest::Click(g, TPoint(g->RegionLeft, y)); }, "20,0 %", "30,0 %"},
        {"a click left of the plot", [&] { guitest::Click(g, TPoint(5, y)); }, " ", " "},
        {"the left arrow from the first minute",
         [&] {
             // Half a minute into the first slot, so a single left step lands before 07:00.
             g->SetCursorTime(At(15, 7, 0, 30));
             g->SetFocus();
             guitest::Key(VK_LEFT, 0, g);
         },
         " ", " "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.move();
        // The time field follows the cursor even when it lies before the period; only the value
        // fields are blanked.
        EXPECT_EQ(tanks->OutFieldCurTime->Caption(), FormatDateTime("dd.mm.yyyy hh:nn:ss", g->CursorTime()));
        EXPECT_EQ(Shown(tanks->OutFieldCursorVal), k.collector);
        EXPECT_EQ(Shown(tanks->OutFieldCursorVal2), k.frother);
    }
}

TEST_F(SingleGraphTest, AnEmptyBelt401LeavesCurveOneEmptyAndEachTableIsCheckedFromItsOwnNewestPoint) {
    // Ten one-minute rows only in belt_386_2; belt_401 stays empty for the whole test.
    for (int m = 0; m < 10; ++m) Row("belt_386_2", IncMinute(At(15, 8, 0), m), "TNK", "1");
    auto* belt = OpenScreen<TFormGraphBeltWork>();
    // The scale is lowered below 5 first, so the assertions can show it being raised back.
    belt->LevelGraphBeltWork->SetYMax(3);
    belt->ComboBox1->SetItemIndex(0);
    belt->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(belt->LevelGraphBeltWork->GetPoint(0, At(15, 8, 5)), 1);
    EXPECT_EQ(belt->LevelGraphBeltWork->GetPoint(1, At(15, 8, 5)), -1);
    EXPECT_EQ(belt->LevelGraphBeltWork->YMax(), 5);
    // The newest point of belt_386_2 is 08:08:50, ten seconds before its last row at 08:09.
    EXPECT_TRUE(SameMs(belt->LastPointTimes[0], At(15, 8, 8, 50)));
    // An empty table's newest point is 06:59, one minute before the period's 07:00 start.
    EXPECT_TRUE(SameMs(belt->LastPointTimes[1], At(15, 6, 59)));
    // The timer's one-minute test reads the earlier of the two.
    EXPECT_TRUE(SameMs(belt->LastPointTime, At(15, 6, 59)));
    // Only the statements of the check that follows are kept, so their start times can be matched.
    belt->statements.clear();
    belt->CheckForUpdates();
    testlib::WaitForStatements();
    ASSERT_EQ(belt->statements.size(), 2u);
    // Each check statement starts from its own table's newest point, not from the shared earlier
    // one.
    EXPECT_NE(belt->statements[0].find("from belt_386_2 where RecMoment >= '2010-03-15 08:08:50'"), std::string::npos);
    EXPECT_NE(belt->statements[1].find("from belt_401 where RecMoment >= '2010-03-15 06:59:00'"), std::string::npos);

    // No rows at all: the scale is raised all the same.
    db->Exec("delete from belt_386_2");
    belt->LevelGraphBeltWork->SetYMax(3);
    belt->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(belt->LevelGraphBeltWork->YMax(), 5);
    belt->LevelGraphBeltWork->SetYMax(3);
    // The check also raises the scale to 5 over an empty table, not only the reload.
    belt->CheckForUpdates();
    testlib::WaitForStatements();
    EXPECT_EQ(belt->LevelGraphBeltWork->YMax(), 5);
}

TEST_F(SingleGraphTest, ABelt401AheadOfBelt386LeavesNoHoleInCurveZero) {
    // belt_386_2 stops at 08:02 while belt_401 runs on to 08:07.
    for (int m = 0; m <= 2; ++m) Row("belt_386_2", IncMinute(At(15, 8, 0), m), "TNK", "100");
    for (int m = 0; m <= 7; ++m) Row("belt_401", IncMinute(At(15, 8, 0), m), "TNK", "200");
    auto* belt = OpenScreen<TFormGraphBeltWork>();
    belt->ComboBox1->SetItemIndex(0);
    // The clock is placed just after the newest rows, so the load sees belt_401 ahead of
    // belt_386_2.
    clock.Set(At(15, 8, 8));
    belt->Reload();
    testlib::WaitForStatements();
    // belt_386_2 catches up: its rows from 08:03 come in with the next check.
    for (int m = 3; m <= 8; ++m) Row("belt_386_2", IncMinute(At(15, 8, 0), m), "TNK", "110");
    clock.Set(At(15, 8, 9));
    // The timer test below shows a reload on the first tick. Starting the counter at 1 makes this
    // call a later tick, so it runs a check instead.
    belt->TimerTicks = 1;
    belt->TimerUpdateTimer(belt->TimerUpdate);
    testlib::WaitForStatements();
    for (int m = 0; m <= 7; ++m)
        EXPECT_GE(belt->LevelGraphBeltWork->GetPoint(0, IncMinute(At(15, 8, 0), m)), 100) << "08:0" << m;
    // 110 at 08:05 can only come from the rows added after the load, fetched by the check.
    EXPECT_EQ(belt->LevelGraphBeltWork->GetPoint(0, At(15, 8, 5)), 110);
    EXPECT_EQ(belt->LevelGraphBeltWork->GetPoint(1, At(15, 8, 5)), 200);
}

// Per tick: "R" a full reload statement, "C" a check statement; "D" marks a tick while the
// connection is down. A check that fails while down is posted.
TEST_F(SingleGraphTest, TimerTicksReloadAtTheFirstAndFifthAndChecksRunEvenWhileTheConnectionIsDown) {
    // Each tick string has the connection state in its first character, then after a blank the
    // expected "R" and "C" letters in order. The belt screen runs two statements per reload or
    // check, one per table. The past-day tank screen runs no checks at all.
    struct Case {
        TGraphScreen* screen;
        bool pastDay;
        std::vector<std::string> ticks;
    } cases[] = {
        {OpenScreen<TFormGraphZola>(), false, {"D ", "U R", "U C", "D C", "U R", "U C"}},
        {OpenScreen<TFormGraphBeltWork>(), false, {"U RR", "U CC", "D C", "U CC", "U RR", "U CC"}},
        {OpenScreen<TFormGraphBakLevel>(), true, {"U R", "U ", "U ", "U ", "U R", "U "}},
    };
    clock.Set(At(15, 10, 0));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.screen->Setup().ScreenName.str());
        if (k.pastDay) k.screen->DateTimePicker1->SetDate(EncodeDate(2010, 3, 14));
        // A reload reads from the period's start, so a statement containing this text counts as
        // "R"; any other statement counts as "C".
        const std::string start = k.pastDay ? "'2010-03-14 07:00:00' and" : "'2010-03-15 07:00:00' and";
        for (std::size_t t = 0; t < k.ticks.size(); ++t) {
            const bool down = k.ticks[t][0] == 'D';
            if (down) ConnectionDown();
            // The log is cleared before each tick, so only that tick's statements are compared.
            LogOf(k.screen).statements.clear();
            k.screen->TimerUpdateTimer(k.screen->TimerUpdate);
            testlib::WaitForStatements();
            // The connection is restored before the next tick, so each down tick affects only
            // itself.
            if (down) ConnectionUp();
            std::string did;
            for (const std::string& sql : LogOf(k.screen).statements)
                did += sql.find(start) != std::string::npos ? "R" : "C";
            // The expected letters begin after the two-character state prefix.
            EXPECT_EQ(did, k.ticks[t].substr(2)) << "tick " << t + 1;
            std::vector<std::string> events = testlib::TakeEvents();
            // Only a tick whose logged work was a single check, with the connection down, must
            // post the check error. The ash screen's first down tick, which logs nothing, posts
            // nothing.
            if (down && did == "C")
                EXPECT_EQ(events, std::vector<std::string>{"Ошибка в " + k.screen->Setup().ScreenName.str() +
                                                           "::CheckForUpdates()."});
            else
                EXPECT_TRUE(events.empty()) << "tick " << t + 1 << "\n" << Joined(events);
        }
        // The counter advances on every tick, also on ticks run while the connection is down.
        EXPECT_EQ(k.screen->TimerTicks, static_cast<int>(k.ticks.size()));
        EXPECT_FALSE(k.screen->TimerBusy);
        EXPECT_FALSE(k.screen->LoadBusy);
    }
}

// A table gone, and a value that is no number in the fourth row.
TEST_F(SingleGraphTest, FailuresArePostedWithTheScreensNameAndTheRowsBeforeStay) {
    struct Case {
        TGraphScreen* screen;
        const char* table;
        const char* column;
        const char* name;
    } cases[] = {
        {OpenScreen<TFormGraphZola>(), "puf_data", "SOF", "TFormGraphZola"},
        {OpenScreen<TFormGraphBakLevel>(), "puf_data", "URP", "TFormGraphBakLevel"},
        {OpenScreen<TFormGraphBeltWork>(), "belt_386_2", "TNK", "TFormGraphBeltWork"},
    };
    clock.Set(At(15, 10, 0));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The reload message has no final period, unlike the check message below.
        const std::string reload = std::string("Ошибка в ") + k.name + "::Reload()";
        // Renaming the table away makes every statement against it fail until it is renamed back.
        db->Exec(std::string("rename table ") + k.table + " to away");
        k.screen->ComboBox1->SetItemIndex(0);
        EXPECT_FALSE(graphstest::ReloadShowsFailure(k.screen));
        EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{reload});
        // Nothing shown yet: the screen shows that it waits for the period asked for.
        EXPECT_TRUE(k.screen->WaitPanel->Visible());
        EXPECT_FALSE(k.screen->LoadBusy);
        k.screen->CheckForUpdates();
        testlib::WaitForStatements();
        EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{std::string("Ошибка в ") + k.name + "::CheckForUpdates()."});
        db->Exec(std::string("rename table away to ") + k.table);

        // The column is made text so that a non-number can be stored in it.
        db->Exec(std::string("alter table ") + k.table + " modify " + k.column + " varchar(10)");
        db->Exec(std::string("delete from ") + k.table);
        // Rows run 08:00..08:04; only the fourth, 08:03, holds 'x'.
        for (int m = 0; m < 5; ++m) Row(k.table, IncMinute(At(15, 8, 0), m), k.column, m == 3 ? "'x'" : "'7'");
        EXPECT_FALSE(graphstest::ReloadShowsFailure(k.screen));
        EXPECT_EQ(testlib::TakeEvents(), std::vector<std::string>{reload});
        auto* s = static_cast<TSingleGraphScreen*>(k.screen);
        // URP is the tank screen's second curve; the other two columns feed curve 0.
        const int curve = std::string(k.column) == "URP" ? 1 : 0;
        // The row at 08:01, read before the bad row, stays on the chart with its value 7.
        EXPECT_EQ(s->Graph->GetPoint(curve, At(15, 8, 1)), 7);
        EXPECT_FALSE(k.screen->LoadBusy);
        // Rows are shown, so the wait panel is hidden again.
        EXPECT_FALSE(k.screen->WaitPanel->Visible());
    }
}

TEST_F(SingleGraphTest, TheEditModeSwitchedAtRunTimeHooksTheChartAndTheLabels) {
    FormMain->Show();
    for (TSingleGraphScreen* s : std::initializer_list<TSingleGraphScreen*>{
             OpenScreen<TFormGraphZola>(), OpenScreen<TFormGraphBakLevel>(), OpenScreen<TFormGraphBeltWork>()}) {
        SCOPED_TRACE(s->Name().str());
        guitest::ShowForm(s);
        for (bool mode : {true, false}) {
            SCOPED_TRACE(mode);
            // The mode is a global flag; SetEditMode re-reads it on a screen that is already open.
            WidgetEditMode = mode;
            s->SetEditMode();
            guitest::ModalDriver modal;
            // In edit mode, a right click on the chart must open the chart editor, which is
            // cancelled at once.
            modal.Then([](TCustomForm* f) {
                EXPECT_NE(dynamic_cast<TFormEditGraph*>(f), nullptr);
                f->SetModalResult(mrCancel);
            });
            guitest::DialogDriver dialogs;
            // The dialog the label click opens in edit mode is cancelled.
            dialogs.Cancel();
            guitest::MouseDown(s->Graph, TPoint(200, 100), mbRight, ssRight);
            guitest::MouseUp(s->Graph, TPoint(200, 100), mbRight);
            guitest::Click(s->Label2);
            // With the mode off, both counts are zero, so switching off removes the hooks set by
            // the previous pass.
            EXPECT_EQ(modal.Shown(), mode ? 1 : 0);
            EXPECT_EQ(dialogs.DialogsShown(), mode ? 1 : 0);
            // Output fields are never hooked.
            EXPECT_FALSE(s->OutFieldCursorVal->OnClick.Assigned());
        }
    }
    // The global flag is reset, so later tests start outside edit mode.
    WidgetEditMode = false;
}

TEST_F(SingleGraphTest, ScaleLimitsAreKeptInTheScreensLimitsSection) {
    auto* ash = OpenScreen<TFormGraphZola>();
    ash->LevelGraphZola->SetYMax(60);
    ash->LevelGraphZola->SetYLabelStep(15);
    // The limits are written to the ini when the screen is freed. The screen is also removed from
    // the fixture's list, so it is not freed twice.
    ash->Free();
    screens.erase(std::find(screens.begin(), screens.end(), ash));
    TIniFile ini{AnsiString(dir / "config/FormGraphZola.INI")};
    // The section is named after the chart with "Limits" appended.
    EXPECT_EQ(ini.ReadFloat("LevelGraphZolaLimits", "YMax", 0), 60);
    // Only the limits that were set are written; the right-axis minimum is absent.
    EXPECT_FALSE(ini.ValueExists("LevelGraphZolaLimits", "RightYMin"));
    // A new screen reads the stored limits back when it opens.
    auto* again = OpenScreen<TFormGraphZola>();
    EXPECT_EQ(again->LevelGraphZola->YMax(), 60);
    EXPECT_EQ(again->LevelGraphZola->YLabelStep(), 15);
}

// With automatic limits a chart fits its scale to the rows it shows: on the screen's first paint after
// the load and in the report's picture drawn before any paint, and with a stored value near the ends of
// the double range among the day's rows.
TEST_F(SingleGraphTest, AutomaticLimitsFollowTheLoadedDayOnTheScreenAndInTheReport) {
    struct Case {
        const char* what;
        std::vector<std::pair<TDateTime, const char*>> extra;
    } cases[] = {
        {"an ordinary day", {}},
        {"a day with 1e308 and -1e308 stored", {{At(15, 10, 0), "1e308"}, {At(15, 10, 4), "-1e308"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty table so the previous case's extreme rows do not carry
        // over.
        db->Exec("delete from puf_data");
        // Four-minute rows are filled: 1000 over 08:00..08:04, 2000 over 09:00..09:04.
        for (auto [t, v] : std::vector<std::pair<TDateTime, const char*>>{
                 {At(15, 8, 0), "1000"}, {At(15, 8, 4), "1000"}, {At(15, 9, 0), "2000"}, {At(15, 9, 4), "2000"}})
            Row("puf_data", t, "SOF", v);
        for (auto [t, v] : c.extra) Row("puf_data", t, "SOF", v);
        // The rows of the curve's pen in column x of a picture.
        auto curveRows = [](TLevelGraph* g, int x, const std::function<TColor(int, int)>& pixel) {
            std::vector<int> rows;
            for (int y = g->RegionTop + 2; y <= g->RegionBottom - 2; ++y)
                if (pixel(x, y) == g->GetGraphPen(0)->Color()) rows.push_back(y);
            return rows;
        };
        auto expectCurveAt = [&](TLevelGraph* g, const std::function<TColor(int, int)>& pixel, const char* where) {
            SCOPED_TRACE(where);
            // Finite limits and a positive label step are what stop the curves from collapsing
            // onto an edge.
            EXPECT_TRUE(std::isfinite(g->YMin()) && std::isfinite(g->YMax())) << g->YMin() << ".." << g->YMax();
            EXPECT_GT(g->YLabelStep(), 0);
            for (auto [t, v] : {std::pair{At(15, 8, 2), 1000.0}, std::pair{At(15, 9, 2), 2000.0}}) {
                const std::vector<int> rows = curveRows(g, static_cast<int>(g->TimeToScreenX(t)), pixel);
                ASSERT_FALSE(rows.empty()) << "no curve for " << v;
                const int y = static_cast<int>(g->YToScreen(v));
                // The pen must reach within two pixels of the value's own row from both sides, so
                // a line drawn a little off its row still passes.
                EXPECT_LE(rows.front(), y + 2) << v << " drawn from row " << rows.front() << ", its row " << y;
                EXPECT_GE(rows.back(), y - 2) << v << " drawn down to row " << rows.back() << ", its row " << y;
            }
        };
        // The false pass draws only the export picture, with no paint of the screen before it; the
        // true pass checks the painted screen.
        for (bool shown : {false, true}) {
            auto* ash = OpenScreen<TFormGraphZola>();
            TLevelGraph* g = ash->LevelGraphZola;
            g->SetAutoYMin(true);
            g->SetAutoYMax(true);
            g->SetAutoYScale(true);
            ash->ComboBox1->SetItemIndex(0);
            if (shown) guitest::ShowForm(ash);
            ash->Reload();
            testlib::WaitForStatements();
            if (shown) {
                g->Repaint();
                const QImage picture = guitest::Grab(g);
                expectCurveAt(g, [&](int x, int y) { return guitest::PixelOf(picture, x, y); }, "the screen");
            } else {
                // The report's picture, drawn as the print draws it, with no paint of the screen before.
                g->ExportImage(1000, 500, true);
                // The export is read back from the chart's bitmap, with colours converted to RGB
                // so they compare with the pen colour.
                TCanvas* bc = g->Bitmap->Canvas();
                expectCurveAt(g, [&](int x, int y) { return ColorToRGB(bc->Pixels(x, y)); }, "the report");
            }
            // Each pass frees its own screen and drops it from the list, so the next pass opens a
            // fresh one.
            ash->Free();
            screens.erase(std::find(screens.begin(), screens.end(), ash));
        }
    }
}

// The page's picture references, and the page itself.
std::vector<std::string> PagePictures(const std::string& page) {
    std::ifstream in(page);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> out;
    const std::string s = text.str(), open = "<img src=\"";
    // The search resumes one character after each match, so every occurrence is found once.
    for (std::size_t at = s.find(open); at != std::string::npos; at = s.find(open, at + 1)) {
        const std::size_t from = at + open.size();
        // Without a closing quote the length runs past the end, and substr clamps it to the rest
        // of the text.
        out.push_back(s.substr(from, s.find('"', from) - from));
    }
    return out;
}

TEST_F(SingleGraphTest, TheReportShowsTitleDateAndTheChartAt1000By500) {
    // Rows for both tables, so every screen has something to print on the 15th.
    Row("puf_data", At(15, 8, 0), "SOF, URS, URP", "10, 20, 30");
    Row("belt_386_2", At(15, 8, 0), "TNK", "100");
    for (TSingleGraphScreen* s : std::initializer_list<TSingleGraphScreen*>{
             OpenScreen<TFormGraphZola>(), OpenScreen<TFormGraphBakLevel>(), OpenScreen<TFormGraphBeltWork>()}) {
        SCOPED_TRACE(s->Name().str());
        // Before the first load the report loads first: its date is never one the screen has not shown.
        for (bool loaded : {false, true}) {
            if (loaded) {
                s->Reload();
                testlib::WaitForStatements();
            }
            std::string pdf = dir / (s->Name().str() + ".pdf");
            // The print dialogs are routed to this file, so its text can be read back.
            testlib::PrintDialogs print(pdf);
            guitest::ModalDriver modal;
            // The print button is pressed on the web print form before the modal is cancelled.
            modal.Then([](TCustomForm* f) {
                FormWebPrint->ButPrint->Click();
                f->SetModalResult(mrCancel);
            });
            s->PrintReport();
            testlib::WaitForStatements();
            ASSERT_EQ(modal.Shown(), 1);
            EXPECT_TRUE(s->Loaded);
            std::string text = testlib::SquashBlanks(testlib::PdfText(pdf));
            // Blanks are squashed on both sides, since the belt title holds a double space.
            for (const std::string& want : {testlib::SquashBlanks(s->LabelTop->Caption().str()), std::string("15.03.2010")})
                EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
            // 30.12.1899 is day nought of TDateTime; it would show up if the report printed before
            // any period was loaded.
            EXPECT_EQ(text.find("30.12.1899"), std::string::npos) << text;
            std::vector<std::string> pics = PagePictures(FormWebPrint->PagePath().str());
            ASSERT_EQ(pics.size(), 1u);
            const std::filesystem::path pic =
                std::filesystem::path(FormWebPrint->PagePath().str()).parent_path() / pics[0];
            // The page's single picture must be the one file in the Temp directory, whichever
            // relative path the page uses.
            EXPECT_EQ(std::filesystem::canonical(pic), std::filesystem::canonical(dir / "Temp/DIV_pic0.bmp"));
            TBitmap b;
            b.LoadFromFile(pic.string());
            // The picture keeps the report size whatever the screen's own chart size.
            EXPECT_EQ(b.Width(), 1000);
            EXPECT_EQ(b.Height(), 500);
        }
    }
}

}  // namespace
