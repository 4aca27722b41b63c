// The flotation trend screen over puf_data in the private database: loading a shift and a day,
// the 10-second fill and its gaps, the right-scale conversion and the value window, the timer that
// extends the period and reloads it, the scale dialog, zoom, Enter, and the printed report.
#include "GraphsTestSupport.h"

#include "core/EventLog.h"
#include "core/Global.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "screens/graphs/FormEditGraph.h"
#include "screens/graphs/FormFlotGraph.h"
#include "screens/graphs/FormGraphFLPoint.h"
#include "screens/graphs/GraphScales.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/StoredFiles.h"
#include "testlib/TempDir.h"
#include "widgets/OutField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using graphstest::GraphDbStation;
using graphstest::GridRows;

TDateTime At(int day, int h, int m, int s = 0) { return EncodeDateTime(2010, 3, day, h, m, s, 0); }

bool SameMs(TDateTime a, TDateTime b) { return MilliSecondsBetweenRounded(a, b) == 0; }

std::string Sql(TDateTime t) { return "'" + FormatDateTime("yyyy-mm-dd hh:nn:ss", t).str() + "'"; }

class FlotGraphTest : public GraphDbStation {
protected:
    void SetUp() override {
        GraphDbStation::SetUp();
        REQUIRE_TEST_DB();
        screen = NewForm<TFormFlotGraph>(nullptr);
        FormFlotGraph = screen;
        // The tests tick the timer themselves.
        screen->TimerUpdate->SetEnabled(false);
        screen->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    }
    void TearDown() override {
        SetClockSource(nullptr);
        if (screen) screen->Free();
        screen = nullptr;
        GraphDbStation::TearDown();
    }
    // One row; the other columns follow RVF so every curve has a value.
    void Row(TDateTime t, double rvf, double zrrs = 3000, double zrrp = 200) {
        db->Exec("insert into puf_data (RecMoment, PLF, RVF, RGF, TRRS, TRRP, ZRRS, ZRRP) values (" + Sql(t) + ", " +
                 std::to_string(rvf + 1) + ", " + std::to_string(rvf) + ", " + std::to_string(rvf + 2) + ", " +
                 std::to_string(rvf + 3) + ", " + std::to_string(rvf + 4) + ", " + std::to_string(zrrs) + ", " +
                 std::to_string(zrrp) + ")");
    }
    void Minutes(TDateTime from, int count) {
        std::string sql = "insert into puf_data (RecMoment, PLF, RVF, RGF, TRRS, TRRP, ZRRS, ZRRP) values ";
        for (int k = 0; k < count; ++k) {
            if (k) sql += ",";
            int v = k % 500;
            sql += "(" + Sql(IncMinute(from, k)) + "," + std::to_string(v + 1) + "," + std::to_string(v) + "," +
                   std::to_string(v + 2) + "," + std::to_string(v + 3) + "," + std::to_string(v + 4) + ",3000,200)";
        }
        db->Exec(sql);
    }
    // A tick of the screen's timer, and what its statements bring back.
    void Tick() {
        screen->TimerUpdateTimer(screen->TimerUpdate);
        testlib::WaitForStatements();
    }
    void Now(TDateTime t) {
        SetClockSource([t] { return t; });
    }
    TFormFlotGraph* screen = nullptr;
};

TEST_F(FlotGraphTest, LoadsAShiftAndADay) {
    Minutes(At(15, 7, 0), 1440);
    struct Case {
        int comboIndex;
        TDateTime start, stop;
        int slotCount;
        TDateTime labelStep;
    } cases[] = {
        {0, At(15, 7, 0), At(15, 18, 59, 59), 719, OneHour},
        {1, At(15, 19, 0), At(16, 6, 59, 59), 719, OneHour},
        {2, At(15, 7, 0), At(16, 6, 59, 59), 1439, 2 * OneHour},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.comboIndex);
        screen->ComboBox1->SetItemIndex(k.comboIndex);
        screen->Reload();
        testlib::WaitForStatements();
        EXPECT_EQ(screen->ShiftNumber, k.comboIndex + 1);
        EXPECT_TRUE(SameMs(screen->PeriodStart, k.start));
        EXPECT_TRUE(SameMs(screen->PeriodStop, k.stop));
        EXPECT_FALSE(screen->ReloadPending);
        EXPECT_FALSE(screen->LoadBusy);
        EXPECT_FALSE(screen->WaitPanel->Visible());
        for (int i = 0; i < 5; ++i) {
            TLevelGraph* g = screen->GraphList[i];
            EXPECT_EQ(g->IntervalPointCount(), k.slotCount) << g->Name();
            EXPECT_EQ(g->XLabelStep(), k.labelStep);
            EXPECT_TRUE(SameMs(g->StartTime(), k.start));
        }
    }
    // A minute's slot holds the next row's values (repeated every 10 s up to that row) and, at
    // its last 10 s, the row after: RVF k+1 and k+2 for the slot of minute k.
    for (int k : {1, 60, 61, 499 - 2}) {
        TDateTime t = IncMinute(At(15, 7, 0), k);
        EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, t), k + 1) << k;
        EXPECT_EQ(screen->LevelGraphPP->GetPoint(0, t), k + 2) << k;
        EXPECT_EQ(screen->LevelGraphRP->Slots()[0][k].Max, k + 2) << k;
    }
    EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, At(15, 7, 0)), 0);
    // The newest point: the last fill step before the day's last row.
    EXPECT_TRUE(SameMs(screen->LastPointTime, At(16, 6, 58, 50)));
}

TEST_F(FlotGraphTest, RowsAtMostFiveMinutesApartAreFilledFurtherApartLeaveAGap) {
    struct Case {
        const char* what;
        TDateTime first, second;
        TDateTime probe;
        double want;
    } cases[] = {
        {"five minutes apart: filled", At(15, 8, 0), At(15, 8, 5), At(15, 8, 2, 30), 20},
        {"five minutes and a second: a gap", At(15, 9, 0), At(15, 9, 5, 1), At(15, 9, 2, 30), -1},
        {"after the gap the row stands at its own time", At(15, 10, 0), At(15, 10, 5, 1), At(15, 10, 5, 1), 60},
    };
    int n = 0;
    for (const Case& k : cases) {
        Row(k.first, 10 + 20 * n);
        Row(k.second, 20 + 20 * n);
        ++n;
    }
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    for (const Case& k : cases) EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, k.probe), k.want) << k.what;
    // Nothing before the first row of a load is filled.
    EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, At(15, 7, 59)), -1);
}

TEST_F(FlotGraphTest, SpecificFlowsFollowTheRightScaleAndComeBackInTheValueWindow) {
    // The right-hand labels stand on the grid lines: LevelGraphRS's 1500, 3000 ... on 200, 400 ... of
    // 0..1200, so 0 -> 0 and 9000 -> 1200; LevelGraphRN's 50, 100 ... on 10, 20 ... of 0..60, so
    // 400 -> 80 (above the scale's top).
    Row(At(15, 8, 0), 10, 9000, 400);
    Row(At(15, 8, 10), 10, 4500, 50 - 50);
    Row(At(15, 8, 20), 10, -1500, 100);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    TLevelGraph* rs = screen->LevelGraphRS;
    TLevelGraph* rn = screen->LevelGraphRN;
    ASSERT_EQ(rs->YMax(), 1200);
    EXPECT_DOUBLE_EQ(rs->GetPoint(1, At(15, 8, 0)), 1200);
    EXPECT_DOUBLE_EQ(rn->GetPoint(1, At(15, 8, 0)), 80);
    EXPECT_DOUBLE_EQ(rs->GetPoint(1, At(15, 8, 10)), 600);
    EXPECT_DOUBLE_EQ(rn->GetPoint(1, At(15, 8, 10)), 0);
    EXPECT_DOUBLE_EQ(rs->GetPoint(1, At(15, 8, 20)), 0);  // below the scale: clamped to 0

    FormMain->CurrentForm = screen;
    screen->CmdShowSatelliteClick(nullptr);
    TFormGraphFLPoint* w = screen->PointWindow;
    ASSERT_NE(w, nullptr);
    for (TLevelGraph* g : screen->GraphList)
        if (g) g->SetCursorTime(At(15, 8, 10));
    w->Timer1Timer(w->Timer1);
    EXPECT_NEAR(w->OutFieldRS1->OutValue(), 4500, 1e-6);
    EXPECT_NEAR(w->OutFieldRP->OutValue(), 10, 1e-9);
    EXPECT_EQ(Trim(w->OutFieldRN1->Caption()), AnsiString(""));  // zero shows blank
    EXPECT_EQ(w->OutFieldRS0->Pen()->Color(), rs->GetGraphPen(0)->Color());
    EXPECT_NE(w->OutFieldDateTime->Caption().Pos("15.03.2010 08:10:00"), 0);

    // A minute without data reads blank; the buttons step the cursor of every graph.
    w->ButGoRightClick(nullptr);
    EXPECT_EQ(MilliSecondsBetweenRounded(At(15, 8, 11), rs->CursorTime()), 0);
    w->Timer1Timer(w->Timer1);
    EXPECT_LT(w->OutFieldRS1->OutValue(), 0);
    EXPECT_EQ(Trim(w->OutFieldRS1->Caption()), AnsiString(""));
    EXPECT_EQ(screen->LevelGraphWP->CursorTime(), rs->CursorTime());

    // Another screen in front: the window hides itself.
    FormMain->CurrentForm = nullptr;
    w->Timer1Timer(w->Timer1);
    EXPECT_FALSE(w->Visible());
}

// The specific flows stand where the right-hand labels read them: a value equal to a label is drawn
// on that label's grid line (the k-th line from the bottom carries RightYMin + k * RightScaleStep), on
// both reagent charts, at the screen's scales and after the scale dialog changed the steps; the value
// window reads the label's value back.
TEST_F(FlotGraphTest, ASpecificFlowEqualToARightLabelIsDrawnOnThatLabelsGridLine) {
    struct Case {
        const char* what;
        bool collector;
        // The dialog's new texts; none: the screen's own scales.
        const char *yLabelStep, *rightYMin, *rightScaleStep;
        double value;  // equal to a right-hand label
        int line;      // that label's grid line, counted from the bottom
    } cases[] = {
        {"frother, its own scales", false, nullptr, nullptr, nullptr, 200, 3},
        {"collector, its own scales", true, nullptr, nullptr, nullptr, 4500, 2},
        {"frother, steps changed", false, "20", "50", "100", 150, 1},
        {"collector, steps changed", true, "300", "1000", "1000", 2000, 1},
    };
    screen->SetBounds(0, 0, 1024, 900);
    screen->ShowAllGraphs();
    FormMain->CurrentForm = screen;
    screen->CmdShowSatelliteClick(nullptr);
    TFormGraphFLPoint* w = screen->PointWindow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TLevelGraph* g = c.collector ? screen->LevelGraphRS : screen->LevelGraphRN;
        TLabel* legend = c.collector ? screen->LabelLegendRSRight : screen->LabelLegendRPRight;
        db->Exec("delete from puf_data");
        // An hour of one specific flow; the current flows (TRRS, TRRP: 13, 14) lie between grid lines.
        for (int m = 0; m < 60; ++m) Row(At(15, 8, m), 10, c.collector ? c.value : 3000, c.collector ? 200 : c.value);
        screen->ComboBox1->SetItemIndex(0);
        if (c.yLabelStep) {
            guitest::ModalDriver modal;
            modal.Then([&](TCustomForm* f) {
                auto* d = static_cast<TFormEditGraph*>(f);
                d->EditYLabelStep->SetText(c.yLabelStep);
                d->EditRightYMin->SetText(c.rightYMin);
                d->EditRightScaleStep->SetText(c.rightScaleStep);
                d->SetModalResult(mrOk);
            });
            screen->OnLevelGraphMouseDown(g, mbRight, ssRight, 100, 50);
            testlib::WaitForStatements();
            ASSERT_EQ(modal.Shown(), 1);
        } else {
            screen->Reload();
            testlib::WaitForStatements();
        }
        const QImage picture = guitest::Grab(g);
        const std::vector<int> grid = GridRows(g, picture);
        ASSERT_GT(static_cast<int>(grid.size()), c.line);
        // The curve's rows in the middle of its hour.
        const int x = static_cast<int>(g->TimeToScreenX(At(15, 8, 30)));
        std::vector<int> curve;
        for (int y = g->RegionTop; y <= g->RegionBottom; ++y)
            if (guitest::PixelOf(picture, x, y) == legend->Font()->Color()) curve.push_back(y);
        ASSERT_FALSE(curve.empty()) << "no curve at x " << x;
        EXPECT_LE(curve.front(), grid[c.line] + 1) << "drawn at row " << curve.front() << ", its label's line at "
                                                   << grid[c.line];
        EXPECT_GE(curve.back(), grid[c.line] - 1) << "drawn at row " << curve.back() << ", its label's line at "
                                                  << grid[c.line];

        for (TLevelGraph* chart : screen->GraphList)
            if (chart) chart->SetCursorTime(At(15, 8, 30));
        w->Timer1Timer(w->Timer1);
        EXPECT_NEAR((c.collector ? w->OutFieldRS1 : w->OutFieldRN1)->OutValue(), c.value, 1e-6);
    }
}

TEST_F(FlotGraphTest, TheTimerPicksUpANewRowWithinOnePeriodAndReloadsAtTheFourthTick) {
    Minutes(At(15, 7, 0), 180);  // 07:00 .. 09:59
    screen->ComboBox1->SetItemIndex(2);
    Now(At(15, 10, 0, 30));
    Tick();  // tick 1: the first full load
    EXPECT_FALSE(screen->ReloadPending);
    EXPECT_TRUE(SameMs(screen->LastPointTime, At(15, 9, 58, 50)));
    EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, At(15, 10, 0)), -1);

    Row(At(15, 10, 0), 700);
    Row(At(15, 10, 1), 701);
    Now(At(15, 10, 1, 30));
    Tick();  // tick 2: the newest point is over a minute old, so the new rows come in
    EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, At(15, 10, 0)), 701);
    EXPECT_TRUE(SameMs(screen->LastPointTime, At(15, 10, 0, 50)));

    Row(At(15, 10, 2), 702);
    Tick();  // tick 3: the newest point is 40 s old: no query
    EXPECT_TRUE(SameMs(screen->LastPointTime, At(15, 10, 0, 50)));

    // A past period is never checked, only reloaded at the fourth tick.
    screen->DateTimePicker1->SetDate(EncodeDate(2010, 3, 14));
    Now(At(15, 10, 4));
    Tick();  // tick 4: the forced full reload, of the 14th now
    EXPECT_TRUE(SameMs(screen->PeriodStart, At(14, 7, 0)));
    Row(At(14, 12, 0), 5);
    Now(At(15, 12, 0));
    Tick();
    Tick();
    EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, At(14, 12, 0)), -1);
    EXPECT_EQ(screen->TimerTicks, 6);
}

TEST_F(FlotGraphTest, YMaxIsAtLeastFiveAfterALoadWithRowsAndUntouchedAfterAnEmptyOne) {
    screen->LevelGraphRP->SetYMax(3);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();  // no rows
    testlib::WaitForStatements();
    EXPECT_EQ(screen->LevelGraphRP->YMax(), 3);
    Row(At(15, 8, 0), 1);
    screen->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(screen->LevelGraphRP->YMax(), 5);
    EXPECT_EQ(screen->LevelGraphPP->YMax(), 300);
}

TEST_F(FlotGraphTest, WithoutAConnectionTheReloadStaysPending) {
    testlib::CloseConnection(FormMain->SQLConnection1);
    screen->ReloadPending = true;
    Tick();
    EXPECT_TRUE(screen->ReloadPending);
    EXPECT_FALSE(screen->LoadBusy);
    EXPECT_FALSE(screen->TimerBusy);
}

TEST_F(FlotGraphTest, NewScalesFromTheDialogReloadTheConvertedPoints) {
    Row(At(15, 8, 0), 10, 4500);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    TLevelGraph* rs = screen->LevelGraphRS;
    ASSERT_DOUBLE_EQ(rs->GetPoint(1, At(15, 8, 0)), 600);

    guitest::ModalDriver modal;
    modal.Then([](TCustomForm* f) {
        auto* d = static_cast<TFormEditGraph*>(f);
        EXPECT_TRUE(d->CheckBoxShowRightScale->Checked());
        EXPECT_TRUE(d->EditRightYMin->Visible());
        d->EditYLabelStep->SetText("100");
        d->SetModalResult(mrOk);
    });
    screen->OnLevelGraphMouseDown(rs, mbRight, ssRight, 100, 50);
    testlib::WaitForStatements();
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_EQ(rs->YLabelStep(), 100);
    // 4500, the third right-hand label, now stands on the third grid line: 300.
    EXPECT_DOUBLE_EQ(rs->GetPoint(1, At(15, 8, 0)), 300);

    // A cancelled dialog changes nothing and loads nothing.
    modal.ThenClose(mrCancel);
    Row(At(15, 9, 0), 10, 4500);
    screen->OnLevelGraphMouseDown(rs, mbRight, ssRight, 100, 50);
    testlib::WaitForStatements();
    EXPECT_EQ(rs->GetPoint(1, At(15, 9, 0)), -1);
}

// New scales while the connection is down: the reload that would convert the specific flows again
// waits for the connection, and until then the curves already drawn are placed on the new scale
// themselves, so the chart, the value window and a print read the flows the rows hold.
TEST_F(FlotGraphTest, NewScalesWhileTheConnectionIsDownPlaceTheDrawnSpecificFlowsOnThem) {
    // The 08:00 slot holds both rows' flows: 4500 of its own and 9000 of the row filled back to it.
    Row(At(15, 8, 0), 10, 4500);
    Row(At(15, 8, 1), 10, 9000);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    TLevelGraph* rs = screen->LevelGraphRS;
    const int slot = 60;  // 08:00 in the shift from 07:00
    ASSERT_DOUBLE_EQ(rs->GetPoint(1, At(15, 8, 0)), 600);
    ASSERT_TRUE(rs->Slots()[1][slot].HasMax);
    ASSERT_DOUBLE_EQ(rs->Slots()[1][slot].Max, 1200);

    testlib::CloseConnection(FormMain->SQLConnection1);
    guitest::ModalDriver modal;
    modal.Then([](TCustomForm* f) {
        static_cast<TFormEditGraph*>(f)->EditYLabelStep->SetText("100");
        f->SetModalResult(mrOk);
    });
    screen->OnLevelGraphMouseDown(rs, mbRight, ssRight, 100, 50);
    testlib::WaitForStatements();
    ASSERT_EQ(modal.Shown(), 1);
    EXPECT_TRUE(screen->ReloadPending);
    // 4500 and 9000 are the third and sixth right-hand labels: the third and sixth grid lines now.
    EXPECT_DOUBLE_EQ(rs->Slots()[1][slot].Min, 300);
    EXPECT_DOUBLE_EQ(rs->Slots()[1][slot].Max, 600);
    EXPECT_DOUBLE_EQ(rs->GetPoint(0, At(15, 8, 0)), 13);                    // the current flow is no right-hand value
    EXPECT_DOUBLE_EQ(screen->LevelGraphRN->GetPoint(1, At(15, 8, 0)), 40);  // nor the other chart's

    FormMain->CurrentForm = screen;
    screen->CmdShowSatelliteClick(nullptr);
    TFormGraphFLPoint* w = screen->PointWindow;
    for (TLevelGraph* g : screen->GraphList)
        if (g) g->SetCursorTime(At(15, 8, 0));
    w->Timer1Timer(w->Timer1);
    EXPECT_NEAR(w->OutFieldRS1->OutValue(), 4500, 1e-6);
}

// A load that would end while the scale dialog is open (the timer's check of the present shift) waits
// for the dialog: its rows would come with specific flows on the old scales, and the flows drawn before
// the dialog, placed on the new scales, would take their slots. With the connection gone by then, the
// collector chart would show current flows whose specific flows were lost.
TEST_F(FlotGraphTest, RowsOfALoadDueWhileTheScaleDialogIsOpenAreNotLostFromTheSpecificFlows) {
    Row(At(15, 8, 0), 10, 4500);
    Row(At(15, 8, 1), 10, 9000);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    TLevelGraph* rs = screen->LevelGraphRS;
    const int slot = 60;  // 08:00 in the shift from 07:00
    ASSERT_DOUBLE_EQ(rs->Slots()[1][slot].Min, 600);

    // The shift is the present one, and a row has come since the load.
    Now(At(15, 8, 5));
    Row(At(15, 8, 3), 10, 6000);
    guitest::ModalDriver modal;
    modal.Then([this](TCustomForm* f) {
        Tick();
        testlib::CloseConnection(FormMain->SQLConnection1);
        static_cast<TFormEditGraph*>(f)->EditYLabelStep->SetText("100");
        f->SetModalResult(mrOk);
    });
    screen->OnLevelGraphMouseDown(rs, mbRight, ssRight, 100, 50);
    testlib::WaitForStatements();
    ASSERT_EQ(modal.Shown(), 1);
    EXPECT_EQ(rs->YLabelStep(), 100);
    EXPECT_TRUE(screen->ReloadPending);
    EXPECT_DOUBLE_EQ(rs->Slots()[1][slot].Min, 300);
    EXPECT_DOUBLE_EQ(rs->Slots()[1][slot].Max, 600);
    // Every minute with a current flow has its specific flow.
    for (int j = 0; j < rs->IntervalPointCount(); ++j)
        EXPECT_EQ(rs->Slots()[0][j].HasMin, rs->Slots()[1][j].HasMin) << "slot " << j;
}

TEST_F(FlotGraphTest, ScaleLimitsAreKeptInTheScreensOwnFile) {
    screen->LevelGraphRS->SetYMax(1800);
    screen->LevelGraphRS->SetRightYMax(12000);
    screen->LevelGraphWP->SetYLabelStep(30);
    screen->SaveGraphScales();
    EXPECT_EQ(screen->IniFileName.str(), dir / "config/FormFlotGraph.INI");
    TIniFile ini(screen->IniFileName);
    EXPECT_EQ(ini.ReadFloat("LevelGraphRSLimits", "YMax", 0), 1800);
    EXPECT_EQ(ini.ReadFloat("LevelGraphRSLimits", "RightYMax", 0), 12000);
    EXPECT_FALSE(ini.ValueExists("LevelGraphWPLimits", "RightYMin"));
    EXPECT_TRUE(ini.ValueExists("LevelGraphWPLimits", "YLabelStep"));

    screen->Free();
    screen = NewForm<TFormFlotGraph>(nullptr);
    screen->TimerUpdate->SetEnabled(false);
    EXPECT_EQ(screen->LevelGraphRS->YMax(), 1800);
    EXPECT_EQ(screen->LevelGraphRS->RightYMax(), 12000);
    EXPECT_EQ(screen->LevelGraphWP->YLabelStep(), 30);
}

// The file is replaced once with every chart's values: a save that fails on the way (a full disk) leaves
// the file as it was, not with the values before the failure new.
TEST_F(FlotGraphTest, ASaveThatFailsLeavesTheScaleFileAsItWas) {
    screen->LevelGraphRS->SetYMin(1);
    screen->LevelGraphRS->SetYMax(1800);
    screen->SaveGraphScales();
    const std::string before = testlib::ReadFile(screen->IniFileName.str());
    screen->LevelGraphRS->SetYMin(2);
    screen->LevelGraphRS->SetYMax(18000);  // the file grows by a byte
    {
        testlib::FileSizeLimit limit(before.size());
        ASSERT_TRUE(limit.Set());
        EXPECT_THROW(screen->SaveGraphScales(), EIniFileException);
    }
    EXPECT_EQ(testlib::ReadFile(screen->IniFileName.str()), before);
}

// The screen's file may hold any numbers: limits whose grid lines lie beyond any line's index leave
// the right scale no lines to go by, so a row's right-hand value stands at the lowest value shown, 0,
// and the chart is drawn.
TEST_F(FlotGraphTest, ScaleLimitsBeyondAnyGridLineLeaveTheRightScaleValuesAtTheBottom) {
    screen->Free();
    {
        TIniFile ini{AnsiString(dir / "config/FormFlotGraph.INI")};
        ini.WriteFloat("LevelGraphRSLimits", "YMin", -1e19);
        ini.WriteFloat("LevelGraphRSLimits", "YMax", 1e19);
        ini.WriteFloat("LevelGraphRSLimits", "YLabelStep", 1);
    }
    screen = NewForm<TFormFlotGraph>(nullptr);
    FormFlotGraph = screen;
    screen->TimerUpdate->SetEnabled(false);
    screen->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
    TLevelGraph* rs = screen->LevelGraphRS;
    ASSERT_EQ(rs->YMin(), -1e19);
    ASSERT_EQ(rs->YLabelStep(), 1);
    Row(At(15, 8, 0), 10, 4500);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    EXPECT_EQ(rs->GetPoint(0, At(15, 8, 0)), 13);
    EXPECT_EQ(rs->GetPoint(1, At(15, 8, 0)), 0);
    rs->ExportImage(600, 200, true);
}

TEST_F(FlotGraphTest, ZoomButtonsToggleOneGraphAndAllGraphs) {
    // A window that holds a chart alone at a readable height (a smaller one would scroll it).
    screen->SetBounds(0, 0, 1024, 700);
    screen->ShowAllGraphs();
    auto visible = [&] {
        std::string v;
        for (int i = 0; i < 5; ++i) v += screen->GraphList[i]->Visible() ? '1' : '0';
        return v;
    };
    screen->SButLevelGraphPPZoom->Click();
    EXPECT_EQ(visible(), "01000");
    EXPECT_EQ(screen->LevelGraphPP->Align(), alClient);
    EXPECT_TRUE(screen->LevelGraphPP->ShowScaleX());
    screen->SButLevelGraphPPZoom->Click();
    EXPECT_EQ(visible(), "11111");
    EXPECT_FALSE(screen->LevelGraphPP->ShowScaleX());
    EXPECT_TRUE(screen->LevelGraphRN->ShowScaleX());
    // Zoomed, then all shown by the print: the next click of that button shows all, the one after zooms.
    screen->SButLevelGraphRSZoom->Click();
    screen->ShowAllGraphs();
    screen->SButLevelGraphRSZoom->Click();
    EXPECT_EQ(visible(), "11111");
    screen->SButLevelGraphRSZoom->Click();
    EXPECT_EQ(visible(), "00010");
}

// The reagent charts' legends sit above their plots, so that no grid line runs through them, however
// the graphs are laid out.
TEST_F(FlotGraphTest, TheLegendsStayAboveThePlotsGridLines) {
    struct Legend {
        TLabel* label;
        TLevelGraph* chart;
    } legends[] = {{screen->LabelLegendRSLeft, screen->LevelGraphRS},
                   {screen->LabelLegendRSRight, screen->LevelGraphRS},
                   {screen->LabelLegendRPLeft, screen->LevelGraphRN},
                   {screen->LabelLegendRPRight, screen->LevelGraphRN}};
    auto check = [&](const char* layout) {
        for (const Legend& l : legends) {
            if (!l.chart->Visible()) continue;
            EXPECT_EQ(l.label->Parent(), l.chart) << layout;
            EXPECT_GE(l.label->Top(), 0) << layout << " " << l.label->Name();
            EXPECT_LE(l.label->Top() + l.label->Height(), l.chart->GraphTop()) << layout << " " << l.label->Name();
        }
    };
    screen->SetBounds(0, 0, 1024, 700);
    screen->ShowAllGraphs();
    check("all graphs");
    screen->SButLevelGraphRSZoom->Click();
    check("collector flows zoomed");
    screen->SButLevelGraphRSZoom->Click();
    screen->SButLevelGraphRNZoom->Click();
    check("frother flows zoomed");
}

TEST_F(FlotGraphTest, EnterOnTheDatePickerReloads) {
    Row(At(15, 8, 0), 10);
    FormMain->Show();
    guitest::ShowForm(screen);
    screen->ComboBox1->SetItemIndex(0);
    screen->DateTimePicker1->SetFocus();
    guitest::Pump();
    guitest::Key(VK_RETURN);
    testlib::WaitForStatements();
    EXPECT_FALSE(screen->ReloadPending);
    EXPECT_TRUE(SameMs(screen->PeriodStart, At(15, 7, 0)));
    EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, At(15, 8, 0)), 10);
}

TEST_F(FlotGraphTest, PrintsTheFiveGraphsIntoAReport) {
    Minutes(At(15, 7, 0), 720);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    std::string pdf = dir / "flot.pdf";
    testlib::PrintDialogs dialogs(pdf);
    guitest::ModalDriver modal;
    std::string shown;
    modal.Then([&](TCustomForm* f) {
        shown = FormWebPrint->CppWebBrowser1->PlainText().str();
        FormWebPrint->ButPrint->Click();
        f->SetModalResult(mrCancel);
    });
    screen->PrintReport();
    ASSERT_EQ(modal.Shown(), 1);
    for (int i = 0; i < 5; ++i) {
        AnsiString pic = TempDir + "/FL_pic" + IntToStr(i) + ".bmp";
        TBitmap b;
        b.LoadFromFile(pic);
        EXPECT_EQ(b.Width(), 1000);
        EXPECT_EQ(b.Height(), 150);
    }
    std::string page = apptest::ReadFile(FormWebPrint->PagePath().str());
    EXPECT_NE(page.find(TempDir.str() + "/FL_pic4.bmp"), std::string::npos);
    EXPECT_NE(shown.find("Расход исходной пульпы, м3/ч"), std::string::npos);
    std::string text = testlib::PdfText(pdf);
    for (const char* want : {"Графики параметров процесса флотации", "15.03.2010", "Расход исходной пульпы, м3/ч",
                             "Плотность исходной пульпы, г/л", "Весовая нагрузка по твердому, т/ч", "Расход собирателя",
                             "Расход вспенивателя"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    EXPECT_EQ(testlib::PdfPages(pdf), 1);
    std::string images = testlib::Run("pdfimages -list '" + pdf + "' 2>/dev/null");
    int count = 0;
    for (std::size_t at = images.find(" image "); at != std::string::npos; at = images.find(" image ", at + 1)) ++count;
    EXPECT_EQ(count, 5) << images;
}

// A report asked for while a reload is on its way (the general connection's thread held) is made
// once the reload's rows are all there: the whole day asked for, under its date.
TEST_F(FlotGraphTest, AReportAskedForDuringALoadShowsThatLoadWhole) {
    Minutes(At(14, 7, 0), 720);
    Row(At(15, 8, 0), 10);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    auto points = [&] {
        int n = 0;
        for (const TLevelGraphSlot& s : screen->LevelGraphRP->Slots()[0]) n += s.HasMin ? 1 : 0;
        return n;
    };
    guitest::ModalDriver modal;
    std::string shown;
    int pointsShown = -1;
    modal.Then([&](TCustomForm* f) {
        shown = FormWebPrint->CppWebBrowser1->PlainText().str();
        pointsShown = points();
        f->SetModalResult(mrCancel);
    });
    {
        testlib::HeldThread held(FormMain->SQLConnection1);
        screen->DateTimePicker1->SetDate(EncodeDate(2010, 3, 14));
        screen->Reload();
        screen->PrintReport();
        EXPECT_EQ(modal.Shown(), 0);
    }
    testlib::WaitForStatements();
    ASSERT_EQ(modal.Shown(), 1);
    EXPECT_NE(shown.find("14.03.2010"), std::string::npos) << shown;
    EXPECT_GT(pointsShown, 700);
    EXPECT_EQ(pointsShown, points());
}

// A report that a load held back, whose load comes back while the operator reads another report, waits
// until that one is closed: the page shown stays the one asked for, and the held report follows in the
// window of its own. It took the window over, the other report's page replaced under the operator's
// eyes, and its own could not be shown.
TEST_F(FlotGraphTest, AReportHeldBackByALoadWaitsWhileAnotherReportIsShown) {
    Row(At(15, 8, 0), 10);
    screen->ComboBox1->SetItemIndex(0);
    screen->Reload();
    testlib::WaitForStatements();
    apptest::WriteFile(dir / "Other.html", "<html><body><p>QRLabelTitle</p></body></html>\n");
    TStringList names, values;
    names.Add("QRLabelTitle");
    values.Add("Другой отчёт");

    guitest::ModalDriver modal;
    guitest::MessageBoxRecorder boxes;
    std::vector<std::string> shown;
    auto held = std::make_unique<testlib::HeldThread>(FormMain->SQLConnection1);
    screen->Reload();
    screen->PrintReport();
    modal.Then([&](TCustomForm* f) {
        held.reset();
        testlib::WaitForStatements();
        EXPECT_FALSE(screen->LoadBusy) << "the load came back while this report was shown";
        shown.push_back(FormWebPrint->CppWebBrowser1->PlainText().str());
        f->SetModalResult(mrCancel);
    });
    modal.Then([&](TCustomForm* f) {
        shown.push_back(FormWebPrint->CppWebBrowser1->PlainText().str());
        f->SetModalResult(mrCancel);
    });
    EXPECT_TRUE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Other.html"), &names, &values));
    testlib::WaitForStatements();
    EXPECT_EQ(boxes.Count(), 0);
    ASSERT_EQ(modal.Shown(), 2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("Другой отчёт"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("Графики параметров процесса флотации"), std::string::npos) << shown[1];
    EXPECT_NE(shown[1].find("15.03.2010"), std::string::npos) << shown[1];
}

}  // namespace

namespace {

TEST_F(FlotGraphTest, TheEditModeIsTakenAtConstruction) {
    for (bool mode : {false, true}) {
        SCOPED_TRACE(mode);
        WidgetEditMode = mode;
        screen->Free();
        screen = NewForm<TFormFlotGraph>(nullptr);
        screen->TimerUpdate->SetEnabled(false);
        TNotifyEvent router(static_cast<TGraphScreen*>(screen), &TGraphScreen::ColorConfigClick);
        EXPECT_EQ(screen->LabelTitle1->OnClick == router, mode);
        EXPECT_EQ(screen->LabelLegendRSRight->OnClick == router, mode);
        EXPECT_EQ(screen->LevelGraphRS->OnMouseDown.Assigned(), mode);
        EXPECT_EQ(screen->LevelGraphRP->BackColor(), 16768494);
        EXPECT_EQ(screen->PanelTop->Color(), 16768494);
        // The curves take the legend colours whatever the pen file says.
        EXPECT_EQ(screen->LevelGraphRS->GetGraphPen(1)->Color(), screen->LabelLegendRSRight->Font()->Color());
        EXPECT_EQ(screen->LevelGraphRP->GetGraphPen(0)->Width(), 2);
    }
    WidgetEditMode = false;
}

}  // namespace

#include "app/FormMainMenu.h"

namespace {

TMenuItem* FindMenuItem(TMenuItem* item, TBasicAction* action) {
    for (int i = 0; i < item->Count(); ++i) {
        if (item->Items(i)->Action() == action) return item->Items(i);
        if (TMenuItem* found = FindMenuItem(item->Items(i), action)) return found;
    }
    return nullptr;
}

// The operator's road: the launcher, the flotation trends of today by their key, the newest rows
// on the charts after the first timer tick, and the report printed from the main menu into a PDF.
TEST_F(FlotGraphTest, FromTheLauncherToThePrintedTrendReport) {
    TDateTime now = At(15, 11, 30);
    Now(now);
    Minutes(At(15, 7, 0), 270);  // 07:00 .. 11:29
    FormMainMenu = NewForm<TFormMainMenu>(nullptr);
    FormMain->Show();
    guitest::ShowForm(FormMain);
    EXPECT_EQ(FormMain->CurrentForm, FormMainMenu);

    screen->DateTimePicker1->SetDate(Date());
    guitest::Key(VK_F12, 0, FormMain);
    EXPECT_EQ(FormMain->CurrentForm, screen);
    Tick();
    EXPECT_EQ(screen->ShiftNumber, 3);
    EXPECT_EQ(screen->LevelGraphRP->GetPoint(0, At(15, 11, 27)), 268);  // the 11:28 row fills 11:27

    std::string pdf = dir / "trends.pdf";
    testlib::PrintDialogs dialogs(pdf);
    guitest::ModalDriver modal;
    modal.Then([](TCustomForm* f) {
        FormWebPrint->ButPrint->Click();
        f->SetModalResult(mrCancel);
    });
    TMenuItem* item = FindMenuItem(FormMain->MainMenu1->Items(), FormMain->ActionPrintFlotGraph);
    ASSERT_NE(item, nullptr);
    item->Click();
    EXPECT_EQ(modal.Shown(), 1);
    std::string text = testlib::PdfText(pdf);
    EXPECT_NE(text.find("Графики параметров процесса флотации"), std::string::npos) << text;
    EXPECT_NE(text.find("15.03.2010"), std::string::npos) << text;

    FormMainMenu->Free();
}

}  // namespace
