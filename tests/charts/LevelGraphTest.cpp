// The trend chart: slots and the time axis, automatic limits, the value scale, the line rule,
// cursor input, image export and the pen colour file.
#include "charts/LevelGraph.h"

#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

TDateTime At(int day, int h, int m, int s, int ms = 0) { return EncodeDateTime(2010, 3, day, h, m, s, ms); }

// A chart with a window from 07:00:00 to 06:59:59 of the next day, one-minute slots, a 1000 x 300
// picture and the geometry pass run.
struct DayChart {
    std::unique_ptr<TLevelGraph> g;
    TDateTime start = At(15, 7, 0, 0);
    TDateTime stop = At(16, 6, 59, 59);
    DayChart(TDateTime from = 0, TDateTime to = 0) {
        guitest::EnsureApp();
        if (from != 0 || to != 0) {
            start = from;
            stop = to;
        }
        g = std::make_unique<TLevelGraph>(nullptr);
        g->SetXLabelStep(2 * OneHour);
        g->SetYLabelStep(50);
        g->SetYMax(400);
        g->SetNewIntervalAccepted(false);
        g->SetNewStartTime(start);
        g->SetNewStopTime(stop);
        g->SetNewCursorTime((start + stop) / 2);
        g->SetNewIntervalAccepted(true);
        g->Bitmap->SetSize(1000, 300);
        g->CalcRegion();
    }
};

// ---- Slots and the time axis -----------------------------------------------------------------------

TEST(LevelGraphSlots, TimesLandInTheSlotTheyNameAtEveryBoundary) {
    DayChart c;
    ASSERT_EQ(c.g->IntervalPointCount(), 1439);
    struct Case {
        const char* what;
        TDateTime t;
        int slot;  // -1: dropped
    } cases[] = {
        {"one second before the start", At(15, 6, 59, 59), 0},
        {"the start", At(15, 7, 0, 0), 0},
        {"a millisecond before a minute", At(15, 7, 0, 59, 999), 0},
        {"on the minute", At(15, 7, 1, 0), 1},
        {"on the minute one hour on", At(15, 8, 1, 0), 61},
        {"the last full minute", At(16, 6, 58, 59), 1438},
        {"the last, incomplete minute", At(16, 6, 59, 0), -1},
        {"the stop itself", At(16, 6, 59, 59), -1},
        {"after the stop", At(16, 7, 0, 0), -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.g->ResetData();
        c.g->AddPoint(0, k.t, 42);
        int found = -1;
        for (int j = 0; j < TLevelGraph::MaxSlots; ++j)
            if (c.g->Slots()[0][j].HasMin) found = j;
        EXPECT_EQ(found, k.slot);
    }
    EXPECT_EQ(c.g->GetPoint(0, At(16, 7, 0, 0)), -1);
}

TEST(LevelGraphSlots, MinuteStampsBuiltByAdditionStayInTheirSlot) {
    // start + k minutes computed in doubles lands a hair below the boundary for many k; every row
    // stamped on a whole minute must still land in slot k.
    DayChart c;
    int wrong = 0;
    for (int k = 0; k < 1439; ++k) {
        TDateTime t = c.start + k * (1.0 / 1440);
        c.g->AddPoint(1, t, k);
        if (c.g->TimeToIndex(t) < k) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    for (int k = 0; k < 1439; ++k) ASSERT_TRUE(c.g->Slots()[1][k].HasMin) << "slot " << k;
}

TEST(LevelGraphSlots, PointsMergeIntoTheirSlot) {
    DayChart c;
    TDateTime t = At(15, 9, 30, 10);
    struct Case {
        const char* what;
        std::vector<std::pair<double, bool>> points;
        double min, max;
        bool hasMax, alarm;
    } cases[] = {
        {"one value", {{7, false}}, 7, 0, false, false},
        {"7 then 3", {{7, false}, {3, false}}, 3, 7, true, false},
        {"7, 3, then 5 inside", {{7, false}, {3, false}, {5, false}}, 3, 7, true, false},
        {"3 then 7", {{3, false}, {7, false}}, 3, 7, true, false},
        {"equal values", {{4, false}, {4, false}}, 4, 0, false, false},
        {"a later extreme widens", {{7, false}, {3, false}, {9, false}, {1, false}}, 1, 9, true, false},
        {"one alarm marks the slot", {{5, false}, {6, true}, {7, false}}, 5, 7, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.g->ResetGraph(2);
        for (auto [v, alarm] : k.points) c.g->AddPoint(2, t, v, alarm);
        const TLevelGraphSlot& s = c.g->Slots()[2][150];
        EXPECT_TRUE(s.HasMin);
        EXPECT_EQ(s.Min, k.min);
        EXPECT_EQ(s.HasMax, k.hasMax);
        if (k.hasMax) {
            EXPECT_EQ(s.Max, k.max);
        }
        EXPECT_EQ(s.Alarm, k.alarm);
        EXPECT_EQ(c.g->GetPoint(2, t), k.min);
    }
    c.g->DelPoint(2, t);
    EXPECT_EQ(c.g->GetPoint(2, t), -1);
}

// A value that is no number has no place on the scale: it leaves its slot as it was, so the
// automatic limits come from the other values and the curve is drawn (a slot holding one made every
// paint beep and drew no curve at all).
TEST(LevelGraphSlots, AValueThatIsNoNumberLeavesItsSlotAsItWas) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<double> first;  // added to the first slot before the NaN
        double point;               // the first slot's point afterwards
    } cases[] = {
        {"into an empty slot", {}, -1},
        {"after one value", {20}, 20},
        {"after two values", {20, 30}, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DayChart c;
        c.g->SetAutoYMin(true);
        c.g->SetAutoYMax(true);
        c.g->SetAutoYScale(true);
        c.g->SetBestNetLineCount(4);
        for (double v : k.first) c.g->AddPoint(0, c.start, v);
        c.g->AddPoint(0, c.start, nan, true);
        EXPECT_EQ(c.g->GetPoint(0, c.start), k.point);
        EXPECT_FALSE(c.g->Slots()[0][0].Alarm);
        c.g->AddPoint(0, c.start + OneMinute, 20);
        c.g->AddPoint(0, c.start + 2 * OneMinute, 380);
        c.g->CheckAutoLimits();
        EXPECT_NEAR(c.g->YMin(), -34, 1e-9);
        EXPECT_NEAR(c.g->YMax(), 434, 1e-9);
        c.g->CalcRegion();
        TRecordingCanvas canvas(TSize(1000, 300));
        EXPECT_NO_THROW(c.g->PaintGraphs(&canvas));
    }
}

TEST(LevelGraphSlots, PointsOutsideTheGraphsOrBeforeTheGeometryPassAreDropped) {
    guitest::EnsureApp();
    TLevelGraph g(nullptr);
    g.SetNewStartTime(At(15, 7, 0, 0));
    g.SetNewStopTime(At(15, 18, 59, 59));
    g.SetNewIntervalAccepted(true);
    g.AddPoint(0, At(15, 8, 0, 0), 1);  // no geometry pass yet: no slots in use
    EXPECT_EQ(g.GetPoint(0, At(15, 8, 0, 0)), -1);
    g.Bitmap->SetSize(400, 100);
    g.SetYLabelStep(10);
    g.SetXLabelStep(OneHour);
    g.CalcRegion();
    EXPECT_EQ(g.IntervalPointCount(), 719);  // a shift
    for (int graph : {-1, 16, 100}) {
        g.AddPoint(graph, At(15, 8, 0, 0), 1);
        EXPECT_EQ(g.GetPoint(graph, At(15, 8, 0, 0)), -1);
        g.DelPoint(graph, At(15, 8, 0, 0));
        g.ResetGraph(graph);
    }
}

TEST(LevelGraphSlots, AWindowLongerThanTheSlotTableStaysInsideIt) {
    // 30-second slots over a whole day would need 2879 slots; 10-second ones 8639.
    DayChart c;
    c.g->SetSecondStep(10);
    c.g->CalcRegion();
    EXPECT_EQ(c.g->IntervalPointCount(), TLevelGraph::MaxSlots);
    TDateTime last = c.start + 2999 * 10 * OneSecond;
    TDateTime beyond = c.start + 3000 * 10 * OneSecond;
    TDateTime far = At(16, 6, 0, 0);
    c.g->AddPoint(0, last, 5);
    c.g->AddPoint(0, beyond, 6);
    c.g->AddPoint(0, far, 7);
    EXPECT_EQ(c.g->GetPoint(0, last), 5);
    EXPECT_EQ(c.g->GetPoint(0, beyond), -1);
    EXPECT_EQ(c.g->GetPoint(0, far), -1);
    c.g->DelPoint(0, far);  // nothing to clear, and nothing written past the table
    EXPECT_EQ(c.g->GetPoint(0, last), 5);
    // Painting and the automatic pass read only the slots that exist.
    c.g->SetAutoYMax(true);
    c.g->CheckAutoLimits();
    TRecordingCanvas canvas(TSize(1000, 300));
    c.g->PaintGraphs(&canvas);
}

// Demonstration data fills the slots in use, one point a step, and no more: over a window of thousands
// of years walked in 10-millisecond steps the walk went on through every step of the window (hours),
// though only the first 30 seconds have slots.
TEST(LevelGraphSlots, DemonstrationDataFillsTheSlotsInUseAndEnds) {
    struct Case {
        const char* what;
        TDateTime first, last, every;
        int slotCount;
    } cases[] = {
        {"a day in minutes", At(15, 7, 0, 0), At(16, 6, 59, 59), OneMinute, 1439},
        {"ages in 10 ms", EncodeDate(1900, 1, 1), EncodeDate(9999, 1, 1), 10 * OneMillisecond, TLevelGraph::MaxSlots},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DayChart c(k.first, k.last);
        c.g->SetGraphCount(2);
        c.g->SetDataStep(k.every);
        c.g->CalcRegion();
        ASSERT_EQ(c.g->IntervalPointCount(), k.slotCount);
        c.g->SetDemoData(true);
        for (int graph : {0, 1}) {
            EXPECT_NE(c.g->GetPoint(graph, k.first), -1);
            EXPECT_NE(c.g->GetPoint(graph, k.first + (k.slotCount - 1) * k.every), -1);
        }
        EXPECT_EQ(c.g->GetPoint(2, k.first), -1);  // only the graphs shown
    }
}

TEST(LevelGraphProperties, SettersKeepTheirRules) {
    guitest::EnsureApp();
    TLevelGraph g(nullptr);
    g.SetSecondStep(0.005);
    EXPECT_EQ(g.SecondStep(), 1.0);
    EXPECT_DOUBLE_EQ(g.DataStep(), OneSecond);
    g.SetDataStep(5 * OneMillisecond);
    EXPECT_DOUBLE_EQ(g.DataStep(), OneSecond);
    g.SetDataStep(1.6 * OneSecond);
    EXPECT_EQ(g.SecondStep(), 2.0);
    g.SetDataStep(OneMinute);
    EXPECT_EQ(g.SecondStep(), 60.0);

    g.SetYMax(5);
    g.SetYMin(10);
    EXPECT_DOUBLE_EQ(g.YMax(), 10.001);
    g.SetYMax(3);
    EXPECT_DOUBLE_EQ(g.YMin(), 2.999);

    // Graph count and current graph index the pens and the slot table: out of range is refused.
    struct Case {
        int value;
        bool countTaken, currentTaken;
    } cases[] = {{16, true, false}, {15, true, true}, {0, true, true}, {17, false, false}, {-1, false, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        int count = g.GraphCount(), current = g.CurrentGraph();
        g.SetGraphCount(k.value);
        g.SetCurrentGraph(k.value);
        EXPECT_EQ(g.GraphCount(), k.countTaken ? k.value : count);
        EXPECT_EQ(g.CurrentGraph(), k.currentTaken ? k.value : current);
    }

    // The staged window moves in only when accepted.
    g.SetNewIntervalAccepted(false);
    g.SetNewStartTime(At(15, 7, 0, 0));
    g.SetNewStopTime(At(15, 19, 0, 0));
    g.SetNewCursorTime(At(15, 13, 0, 0));
    EXPECT_EQ(g.StartTime(), 0);
    g.SetNewIntervalAccepted(true);
    EXPECT_EQ(g.StartTime(), At(15, 7, 0, 0));
    EXPECT_EQ(g.CursorTime(), At(15, 13, 0, 0));
    g.SetNewStopTime(At(15, 20, 0, 0));
    EXPECT_FALSE(g.NewIntervalAccepted());
}

TEST(LevelGraphProperties, ReadOnlyFieldsAndArraySizeAnswerWithTheirMessages) {
    guitest::EnsureApp();
    guitest::MessageBoxRecorder boxes;
    TLevelGraph g(nullptr);
    g.SetIntervalPointCount(5);
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, AnsiString("Это поле только для чтения 2."));
    EXPECT_EQ(boxes.Last().Caption, AnsiString("Справка"));
    EXPECT_EQ(g.IntervalPointCount(), 0);
    g.SetArraySize(5000);
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text, AnsiString("Допускаются целые числа в диапазоне от 10 до 3000"));
    EXPECT_EQ(g.ArraySize(), 1000);
    g.SetArraySize(3000);
    EXPECT_EQ(g.ArraySize(), 3000);
}

TEST(LevelGraphAxis, GridPointsAndScreenConversions) {
    struct Case {
        double origin, step, first;
    } cases[] = {{0, 50, 0}, {12, 5, 15}, {13, 5, 20}, {-13, 5, -15}, {10, 5, 15}, {7, 0, 0}};
    for (const Case& k : cases)
        EXPECT_EQ(TLevelGraph::CalcStartNetPoint(k.origin, k.step), k.first) << k.origin << "/" << k.step;

    DayChart c;
    EXPECT_EQ(c.g->ScreenToTime(c.g->RegionLeft), c.start);
    EXPECT_LT(c.g->ScreenToTime(c.g->RegionLeft - 10), c.start);
    EXPECT_EQ(c.g->IndexToScreenX(-5), c.g->RegionLeft);
    EXPECT_EQ(c.g->IndexToScreenX(5000), c.g->RegionRight);
    // A day from 07:00 with a two-hour grid: labels from 10:00 (one step past the nearest multiple).
    EXPECT_EQ(FormatDateTime("hh:nn:ss", c.g->FirstXLabel), AnsiString("10:00:00"));
}

TEST(LevelGraphAxis, GeometryPassFailsWithoutSlotsOrSteps) {
    DayChart c;
    EXPECT_TRUE(c.g->CalcRegion());
    c.g->SetXLabelStep(50 * OneMillisecond);
    EXPECT_FALSE(c.g->CalcRegion());
    c.g->SetXLabelStep(OneHour);
    c.g->SetYLabelStep(0);
    EXPECT_FALSE(c.g->CalcRegion());
    // An automatic label step is found by the automatic pass, so a stored 0 must not stop the redraw.
    c.g->SetAutoYScale(true);
    EXPECT_TRUE(c.g->CalcRegion());
    c.g->SetNewIntervalAccepted(false);
    c.g->SetNewStopTime(c.start);
    c.g->SetNewIntervalAccepted(true);
    EXPECT_FALSE(c.g->CalcRegion());
    EXPECT_EQ(c.g->IntervalPointCount(), 0);
}

// ---- Automatic limits ------------------------------------------------------------------------------

TEST(LevelGraphScales, AutomaticLimitsStepAndFormat) {
    struct Case {
        const char* what;
        std::vector<double> values;
        bool positive;
        double minDelta;
        double yMin, yMax, step;
        const char* format;
    } cases[] = {
        {"20..380", {20, 380}, false, 0, -34, 434, 115, "###0"},
        {"flat 100", {100}, false, 0, 95.5, 104.5, 2.25, "#0.0"},
        {"flat 0", {0}, false, 0, -0.15, 1.15, 0.3, "#0.00"},
        {"empty chart", {}, false, 0, -0.15, 1.15, 0.3, "#0.00"},
        {"positive 0..10", {0, 10}, true, 0, 0, 11.5, 2.5, "###0"},
        {"least range 50", {10, 20}, false, 50, -10, 40, 12.5, "###0"},
        {"range 2.0 gives two decimals", {0, 2.0 / 1.3}, false, 0, -0.230769, 1.769231, -1, "#0.00"},
        {"range 0.4 gives three decimals", {0, 0.4 / 1.3}, false, 0, -0.0461538, 0.353846, -1, "#0.000"},
        {"a narrow range widens by part of a step", {0, 0.011 / 1.3}, false, 0, -0.00264423077, 0.01110576923,
         0.005, "#0.000"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DayChart c;
        c.g->SetAutoYMin(true);
        c.g->SetAutoYMax(true);
        c.g->SetAutoYScale(true);
        c.g->SetPositiveY(k.positive);
        c.g->SetMinDeltaY(k.minDelta);
        c.g->SetBestNetLineCount(4);
        for (std::size_t i = 0; i < k.values.size(); ++i) c.g->AddPoint(0, c.start + i * OneMinute, k.values[i]);
        c.g->CheckAutoLimits();
        EXPECT_NEAR(c.g->YMin(), k.yMin, 1e-5);
        EXPECT_NEAR(c.g->YMax(), k.yMax, 1e-5);
        if (k.step > 0) {
            EXPECT_NEAR(c.g->YLabelStep(), k.step, 1e-9);
        }
        EXPECT_EQ(c.g->ScaleYFormat(), AnsiString(k.format));
    }
}

// One limit fixed by the operator and the other automatic: data wholly beyond the fixed limit put the
// automatic one past it (a fixed minimum of 300 over a day of 0..50 gave 300..13.6), and the chart drew
// every curve flat on its bottom edge with no value scale at all. The automatic limit now stops short
// of crossing: it opens from the fixed one as a flat range does.
TEST(LevelGraphScales, AnAutomaticLimitNeverCrossesTheFixedOne) {
    struct Case {
        const char* what;
        double fixedMin, fixedMax;
        bool autoMin, autoMax, positive;
        std::vector<double> values;
        double yMin, yMax, step;
        const char* format;
    } cases[] = {
        {"data under a fixed minimum", 300, 400, false, true, false, {0, 50}, 300, 345, 11, "###0"},
        {"data over a fixed maximum", 0, 100, true, false, false, {150, 200}, 85, 100, 3.5, "###0"},
        {"negative data over a fixed minimum of 0", 0, 400, false, true, false, {-20, -5}, 0, 1, 0.25, "#0.00"},
        {"negative data kept positive", 0, 400, true, true, true, {-20, -5}, 0, 1, 0.25, "#0.00"},
        {"data above a fixed minimum stay as they were", 0, 400, false, true, false, {20, 380}, 0, 437, 105, "###0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DayChart c;
        c.g->SetYMin(k.fixedMin);
        c.g->SetYMax(k.fixedMax);
        c.g->SetAutoYMin(k.autoMin);
        c.g->SetAutoYMax(k.autoMax);
        c.g->SetPositiveY(k.positive);
        c.g->SetAutoYScale(true);
        c.g->SetBestNetLineCount(4);
        for (std::size_t i = 0; i < k.values.size(); ++i) c.g->AddPoint(0, c.start + i * OneMinute, k.values[i]);
        c.g->CheckAutoLimits();
        EXPECT_NEAR(c.g->YMin(), k.yMin, 1e-9);
        EXPECT_NEAR(c.g->YMax(), k.yMax, 1e-9);
        EXPECT_NEAR(c.g->YLabelStep(), k.step, 1e-9);
        EXPECT_EQ(c.g->ScaleYFormat(), AnsiString(k.format));
    }
}

// A chart 300 high on a form of its own, to be shown, with hourly time labels.
struct ChartOnForm {
    std::unique_ptr<TForm> form;
    TLevelGraph* g = nullptr;
    ChartOnForm(int formWidth, int chartWidth) {
        guitest::EnsureApp();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, formWidth, 400);
        g = new TLevelGraph(form.get());
        g->SetParent(form.get());
        g->SetBounds(0, 0, chartWidth, 300);
        g->SetXLabelStep(OneHour);
    }
};

// The value label step given; the caller sets its scale before SetShift gives it the day shift.
struct ShiftChartOnForm : ChartOnForm {
    explicit ShiftChartOnForm(double yLabelStep) : ChartOnForm(640, 600) { g->SetYLabelStep(yLabelStep); }
    void SetShift() {
        g->SetNewStartTime(At(15, 7, 0, 0));
        g->SetNewStopTime(At(15, 18, 59, 59));
        g->SetNewIntervalAccepted(true);
        g->CalcRegion();
    }
};

// Limits from a scale file so far apart that their difference is no finite number: the automatic
// step has no range to divide and leaves the stored step, and the picture is drawn (every paint beeped
// and showed nothing but the background).
TEST(LevelGraphScales, AnAutomaticStepOverLimitsTooFarApartKeepsTheStoredOne) {
    struct Case {
        const char* what;
        double yMin, yMax;
    } cases[] = {
        {"both ends of the double range", -1.7e308, 1.7e308},
        {"the lowest and the highest double", std::numeric_limits<double>::lowest(),
         std::numeric_limits<double>::max()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ShiftChartOnForm c(50);
        TLevelGraph* g = c.g;
        g->SetYMax(k.yMax);
        g->SetYMin(k.yMin);
        g->SetAutoYScale(true);
        c.SetShift();
        g->AddPoint(0, At(15, 9, 0, 0), 20);
        guitest::ShowForm(c.form.get());
        const int beeps = BeepCount("trend chart paint");
        g->Repaint();
        EXPECT_EQ(BeepCount("trend chart paint"), beeps);
        EXPECT_EQ(g->YLabelStep(), 50);
        EXPECT_EQ(guitest::Pixel(g, 310, 150), clWhite);  // the plot area is drawn
    }
}

// A plot without a value factor (as tall as its margins, or between limits whose difference is no number)
// stands its values on the bottom edge, infinite ones and those whose distance from YMin is no number
// too; the distance times 0 was no number, and every paint beeped and showed nothing of the chart.
TEST(LevelGraphScales, WithoutAValueFactorValuesStandOnTheBottomEdge) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        int height;
        double yMin, yMax, value;
    } cases[] = {
        {"a plot no pixel high", 24, 0, 400, inf},
        {"limits at both ends of the double range", 300, -1.7e308, 1.7e308, 1e308},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ShiftChartOnForm c(50);
        TLevelGraph* g = c.g;
        g->SetBounds(0, 0, 600, k.height);
        g->SetYMax(k.yMax);
        g->SetYMin(k.yMin);
        g->GetGraphPen(0)->SetColor(clRed);
        c.SetShift();
        for (int minute = 60; minute < 600; ++minute) g->AddPoint(0, At(15, 7, 0, 0) + minute * OneMinute, 20);
        g->AddPoint(0, At(15, 9, 0, 0), k.value);
        guitest::ShowForm(c.form.get());
        const int beeps = BeepCount("trend chart paint");
        g->Repaint();
        EXPECT_EQ(BeepCount("trend chart paint"), beeps);
        QImage shown = guitest::Grab(g);
        const int x = static_cast<int>(g->TimeToScreenX(At(15, 12, 0, 0)));
        bool red = false;
        for (int y = 0; y < shown.height(); ++y) red = red || guitest::PixelOf(shown, x, y) == clRed;
        EXPECT_TRUE(red);
    }
}

TEST(LevelGraphScales, RangeTenPointOneKeepsWholeNumbers) {
    DayChart c;
    c.g->SetAutoYScale(true);
    c.g->SetYMin(0);
    c.g->SetYMax(10.1);
    c.g->CheckAutoLimits();
    EXPECT_EQ(c.g->ScaleYFormat(), AnsiString("###0"));
    c.g->SetYMax(10.09);
    c.g->CheckAutoLimits();
    EXPECT_EQ(c.g->ScaleYFormat(), AnsiString("#0.0"));
}

TEST(LevelGraphScales, AStoredStepOfZeroWithAutomaticScaleStillDraws) {
    ShiftChartOnForm c(0);
    TLevelGraph* g = c.g;
    g->SetAutoYScale(true);
    g->SetAutoYMin(true);
    g->SetAutoYMax(true);
    c.SetShift();
    g->AddPoint(0, At(15, 9, 0, 0), 20);
    g->AddPoint(0, At(15, 9, 1, 0), 380);
    guitest::ShowForm(c.form.get());
    g->Repaint();
    EXPECT_EQ(g->YLabelStep(), 115);
    EXPECT_EQ(guitest::Pixel(g, 310, 150), clWhite);  // the plot area is drawn
}

std::vector<std::string> texts(const TRecordingCanvas& c) {
    std::vector<std::string> out;
    for (const TCanvasOp& op : c.Ops())
        if (op.Kind == TCanvasOpKind::TextOut) out.push_back(op.Text.str());
    return out;
}

// The chart's value scale and right column set, and the scale painted into canvas.
void PaintScale(DayChart& c, TRecordingCanvas& canvas, double yMin, double yMax, double step, bool right,
                double rightMin, double rightStep) {
    c.g->SetYMax(1e9);
    c.g->SetYMin(yMin);
    c.g->SetYMax(yMax);
    c.g->SetYLabelStep(step);
    c.g->SetScaleYFormat("###0");
    c.g->SetShowRightScale(right);
    c.g->SetRightYMin(rightMin);
    c.g->SetRightScaleStep(rightStep);
    c.g->CalcRegion();
    c.g->PaintYScale(&canvas);
}

TEST(LevelGraphScales, ValueGridLinesAndLabels) {
    struct Case {
        const char* what;
        double yMin, yMax, step;
        bool right;
        std::vector<std::string> labels;
        int firstLineUp;  // pixels from the plot's bottom edge up to the lowest grid line
    } cases[] = {
        {"0..401 by 50", 0, 401, 50, false, {"50", "100", "150", "200", "250", "300", "350", "400"}, 35},
        {"0..10 by 50", 0, 10, 50, false, {"0"}, 0},
        {"a step wider than the range above 0 draws no line below the scale", 10, 20, 50, false, {}, -1},
        {"right column", 0, 35, 10, true, {"10", "150", "20", "300", "30", "450"}, 79},
        {"a scale from 100 whose middle rounds onto it: a line on the bottom edge", 100, 150, 100, false, {"100"}, 0},
        {"a scale from 110 by 90: the lowest line 70 above it", 110, 470, 90, false, {"180", "270", "360", "450"}, 54},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DayChart c;
        TRecordingCanvas canvas(TSize(1000, 300));
        PaintScale(c, canvas, k.yMin, k.yMax, k.step, k.right, 150, 150);
        EXPECT_EQ(texts(canvas), k.labels);
        std::vector<int> lines;
        for (const TCanvasOp& op : canvas.Ops())
            if (op.Kind == TCanvasOpKind::LineTo) lines.push_back(op.Points.back().y);
        if (k.firstLineUp < 0) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(c.g->RegionBottom - 1 - lines.front(), k.firstLineUp);
        }
        // Each label sits 4 pixels left of the plot, centred on its grid line (one above it).
        for (const TCanvasOp& op : canvas.Ops()) {
            if (op.Kind != TCanvasOpKind::TextOut || op.Points[0].x > c.g->RegionLeft) continue;
            int w = 7 * op.Text.Length();
            EXPECT_EQ(op.Points[0].x, c.g->RegionLeft - w - 4) << op.Text;
        }
    }
}

// A quantity shown against the right-hand column is mapped by the lines that carry its labels: each
// painted right label's value maps onto the line it stands on, and a left value reads back as the
// right value that maps onto it. Without two distinct labels to go by, values lie at YMin.
TEST(LevelGraphScales, TheRightScaleMapsValuesOntoTheLinesOfTheirLabels) {
    struct Case {
        const char* what;
        double yMin, yMax, step, rightMin, rightStep;
        int labels;
    } cases[] = {
        {"frother's scales", 0, 60, 10, 50, 50, 5},
        {"collector's scales", 0, 1200, 200, 1500, 1500, 5},
        {"a scale from 5: its lowest line at 10", 5, 65, 10, 50, 50, 6},
        {"a scale from 110 by 90: its lowest line at 180", 110, 470, 90, 0, 25, 4},
        {"a falling right column", 0, 35, 10, 300, -100, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DayChart c;
        TRecordingCanvas canvas(TSize(1000, 300));
        PaintScale(c, canvas, k.yMin, k.yMax, k.step, true, k.rightMin, k.rightStep);
        int right = 0;
        for (const TCanvasOp& op : canvas.Ops()) {
            if (op.Kind != TCanvasOpKind::TextOut || op.Points[0].x < c.g->RegionRight) continue;
            ++right;
            const double label = std::stod(op.Text.str());
            const double v = c.g->RightScaleToY(label);
            const int line = static_cast<int>(c.g->YToScreen(v));
            EXPECT_EQ(op.Points[0].y, line - canvas.TextExtent(op.Text).cy / 2) << op.Text;
            EXPECT_NEAR(c.g->YToRightScale(v), label, 1e-9) << op.Text;
        }
        EXPECT_EQ(right, k.labels);
    }

    DayChart c;
    c.g->SetYMin(20);
    c.g->SetRightYMin(50);
    c.g->SetRightScaleStep(0);
    EXPECT_EQ(c.g->RightScaleToY(400), 20);
    EXPECT_EQ(c.g->YToRightScale(300), 50);
    c.g->SetRightScaleStep(50);
    c.g->SetYLabelStep(0);
    EXPECT_EQ(c.g->RightScaleToY(400), 20);
    EXPECT_EQ(c.g->YToRightScale(300), 50);
}

// ---- The line rule ---------------------------------------------------------------------------------

// The LineTo ends (and MoveTo starts) of graph drawing, as (kind, x, y, colour).
struct Stroke {
    char kind;
    int x, y;
    TColor color;
    bool operator==(const Stroke&) const = default;
};

std::vector<Stroke> strokes(const TRecordingCanvas& c) {
    std::vector<Stroke> out;
    for (const TCanvasOp& op : c.Ops()) {
        if (op.Kind == TCanvasOpKind::MoveTo) out.push_back({'M', op.Points[0].x, op.Points[0].y, op.PenColor});
        if (op.Kind == TCanvasOpKind::LineTo) out.push_back({'L', op.Points.back().x, op.Points.back().y, op.PenColor});
    }
    return out;
}

TEST(LevelGraphPaint, LinesBreakAtEmptySlotsStrokeMinMaxNearestFirstAndColourAlarms) {
    // Plot 0..100 over 100 pixels and 10 slots of 10 pixels: slot j at x = 10 j, value v at y = 99 - v.
    guitest::EnsureApp();
    TLevelGraph g(nullptr);
    g.SetGraphLeft(0);
    g.SetGraphTop(0);
    g.SetGraphSubWidth(0);
    g.SetGraphSubHeight(0);
    g.SetYMax(100);
    g.SetYLabelStep(10);
    g.SetXLabelStep(OneHour);
    g.SetNewStartTime(At(15, 7, 0, 0));
    g.SetNewStopTime(At(15, 7, 10, 0));
    g.SetNewIntervalAccepted(true);
    g.Bitmap->SetSize(99, 99);
    g.CalcRegion();
    ASSERT_EQ(g.IntervalPointCount(), 10);
    ASSERT_EQ(g.XScaleK, 10);
    ASSERT_EQ(g.YScaleK, 1);
    g.GetGraphPen(0)->SetColor(clBlue);
    auto at = [](int slot) { return At(15, 7, slot, 0); };
    // Slot 0 alone (isolated: nothing drawn), slot 2 = 45, slot 3 = 10..50, slot 4 = 30 alarm, slot 5 = 20.
    g.AddPoint(0, at(0), 70);
    g.AddPoint(0, at(2), 45);
    g.AddPoint(0, at(3), 10);
    g.AddPoint(0, at(3), 50);
    g.AddPoint(0, at(4), 30, true);
    g.AddPoint(0, at(5), 20);
    TRecordingCanvas canvas(TSize(100, 100));
    g.PaintGraphs(&canvas);
    std::vector<Stroke> want = {
        {'M', 0, 29, clBlue},   // slot 0 starts a line and draws nothing
        {'M', 20, 54, clBlue},  // slot 2 after the empty slot 1 starts again
        {'L', 30, 49, clBlue},  // to 50, nearer to 45 ...
        {'L', 30, 89, clBlue},  // ... then down to 10
        {'L', 40, 69, clRed},   // the alarm slot in the alarm colour
        {'L', 50, 79, clBlue},  // and the next one in the pen's colour again
    };
    EXPECT_EQ(strokes(canvas), want);

    // Without the presence flags, empty slots pull the line to 0.
    g.SetEnablePresentArray(false);
    canvas.Log().Clear();
    g.PaintGraphs(&canvas);
    std::vector<Stroke> all = strokes(canvas);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[1].y, 99);  // slot 1, value 0, at the bottom edge
}

// ---- Cursor, keys and mouse ------------------------------------------------------------------------

struct ShownChart : ChartOnForm {
    int changes = 0;
    std::vector<TMouseButton> handled;
    void onChange(TObject*) { ++changes; }
    void onMouse(TObject*, TMouseButton b, TShiftState, int, int) { handled.push_back(b); }
    ShownChart() : ChartOnForm(800, 764) {
        g->SetTabStop(true);
        g->SetShowCursor(true);
        g->SetYMax(100);
        g->SetYLabelStep(20);
        g->SetGraphLeft(50);
        g->SetNewStartTime(At(15, 7, 0, 0));
        g->SetNewStopTime(At(15, 18, 59, 59));
        g->SetNewCursorTime(At(15, 7, 0, 0));
        g->SetNewIntervalAccepted(true);
        g->OnChange = TNotifyEvent(this, &ShownChart::onChange);
        guitest::ShowForm(form.get());
        g->SetFocus();
        guitest::Pump();
    }
};

TEST(LevelGraphInput, ArrowKeysStepTheCursorInsideTheWindow) {
    ShownChart c;
    guitest::Key(VK_LEFT, 0, c.g);
    EXPECT_EQ(c.g->CursorTime(), At(15, 7, 0, 0));  // at the start: consumed, not moved
    EXPECT_EQ(c.changes, 0);
    guitest::Key(VK_RIGHT, 0, c.g);
    EXPECT_EQ(FormatDateTime("hh:nn:ss", c.g->CursorTime()), AnsiString("07:01:00"));
    EXPECT_EQ(c.changes, 1);
    guitest::Key(VK_LEFT, 0, c.g);
    EXPECT_EQ(c.changes, 2);
    EXPECT_EQ(MilliSecondsBetweenRounded(At(15, 7, 0, 0), c.g->CursorTime()), 0);

    // Half a step before the stop the cursor may still step once, past the stop.
    c.g->SetCursorTime(At(15, 18, 59, 29));
    guitest::Key(VK_RIGHT, 0, c.g);
    EXPECT_EQ(FormatDateTime("hh:nn:ss", c.g->CursorTime()), AnsiString("19:00:29"));
    guitest::Key(VK_RIGHT, 0, c.g);
    EXPECT_EQ(FormatDateTime("hh:nn:ss", c.g->CursorTime()), AnsiString("19:00:29"));
}

// A report's export or a print draws the chart at another size; a click before the next paint still
// finds the time under the mouse on the screen, not under that point of the other picture.
TEST(LevelGraphInput, AClickAfterAnExportOrAPrintFindsTheTimeUnderIt) {
    ShownChart c;
    c.g->Repaint();
    guitest::Pump();
    guitest::Click(c.g, TPoint(400, 100));
    const TDateTime onScreen = c.g->CursorTime();
    ASSERT_GT(onScreen, At(15, 7, 0, 0));
    struct Case {
        const char* what;
        std::function<void()> draw;
    } cases[] = {
        {"export", [&] { c.g->ExportImage(1000, 500, true); }},
        {"print",
         [&] {
             TRecordingCanvas canvas(TSize(2000, 600));
             c.g->PaintTo(&canvas, 100, 50, 1800, 500, true);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.g->SetCursorTime(At(15, 7, 0, 0));
        k.draw();
        guitest::Click(c.g, TPoint(400, 100));
        EXPECT_EQ(c.g->CursorTime(), onScreen);
        c.g->Repaint();
        guitest::Pump();
        EXPECT_EQ(c.g->Bitmap->Width(), 764);
    }
}

TEST(LevelGraphInput, ClicksMoveTheCursorUnlessARightPressHasAHandler) {
    ShownChart c;
    c.g->CalcRegion();
    guitest::Click(c.g, TPoint(c.g->RegionLeft, 100));
    EXPECT_EQ(c.g->CursorTime(), At(15, 7, 0, 0));
    EXPECT_EQ(c.changes, 1);

    TDateTime before = c.g->CursorTime();
    c.g->OnMouseDown = TMouseEvent(&c, &ShownChart::onMouse);
    guitest::Click(c.g, TPoint(400, 100), mbRight);
    EXPECT_EQ(c.handled, std::vector<TMouseButton>{mbRight});
    EXPECT_EQ(c.g->CursorTime(), before);
    EXPECT_EQ(c.changes, 1);

    // A left press goes to the cursor even with a handler.
    guitest::Click(c.g, TPoint(400, 100));
    EXPECT_GT(c.g->CursorTime(), before);
    EXPECT_EQ(c.handled.size(), 1u);
}

// ---- Export and painting ---------------------------------------------------------------------------

TEST(LevelGraphPaint, ExportedPictureHasTheAskedSizeAndTheScreenGetsItsOwnBack) {
    ShownChart c;
    c.g->SetGraphSubWidth(40);
    c.g->GetGraphPen(0)->SetColor(clRed);
    c.g->GetGraphPen(0)->SetWidth(3);
    c.g->CalcRegion();
    for (int m = 0; m < 720; ++m) c.g->AddPoint(0, At(15, 7, 0, 0) + m * OneMinute, 50);
    c.g->ExportImage(1000, 200, true);
    EXPECT_EQ(c.g->Bitmap->Width(), 1000);
    EXPECT_EQ(c.g->Bitmap->Height(), 200);
    EXPECT_EQ(c.g->RegionRight, 1000 - 40);
    // The line at 50 runs through the middle of the plot in the pen's colour; the white background.
    TCanvas* bc = c.g->Bitmap->Canvas();
    int y = static_cast<int>(c.g->YToScreen(50));
    bool red = false;
    for (int dy = -2; dy <= 2; ++dy) red = red || ColorToRGB(bc->Pixels(500, y + dy)) == clRed;
    EXPECT_TRUE(red);
    EXPECT_EQ(ColorToRGB(bc->Pixels(500, c.g->RegionTop + 5)), clWhite);
    EXPECT_EQ(ColorToRGB(bc->Pixels(5, 5)), clWhite);

    c.g->Repaint();
    guitest::Pump();
    EXPECT_EQ(c.g->Bitmap->Width(), 764);
    EXPECT_EQ(c.g->Bitmap->Height(), 300);
    EXPECT_EQ(c.g->RegionRight, 764 - 40);
    EXPECT_EQ(guitest::Pixel(c.g, 5, 5), ColorToRGB(clSilver));
}

// A transparent chart paints nothing outside its plot, and its picture is copied whole onto the
// screen: what shows there is the control's own colour, as on a chart made anew with the window and
// scale it has now. The time and value labels of the window and scale before stayed beside the new.
TEST(LevelGraphPaint, ATransparentChartShowsNoLabelsOfAnEarlierWindowOrScale) {
    auto show = [](ChartOnForm& c, TDateTime from, TDateTime to, double yMax, double step) {
        c.g->SetTransparent(true);
        c.g->SetMinXLabel(true);
        c.g->SetMaxXLabel(true);
        c.g->SetYMax(yMax);
        c.g->SetYLabelStep(step);
        c.g->SetNewIntervalAccepted(false);
        c.g->SetNewStartTime(from);
        c.g->SetNewStopTime(to);
        c.g->SetNewIntervalAccepted(true);
        c.g->UpdateChanges();
        guitest::ShowForm(c.form.get());
        c.g->Repaint();
        guitest::Pump();
    };
    ChartOnForm reused(640, 600);
    show(reused, At(15, 7, 0, 0), At(15, 18, 59, 59), 400, 50);
    show(reused, At(15, 13, 30, 0), At(15, 16, 59, 59), 100, 20);
    ChartOnForm fresh(640, 600);
    show(fresh, At(15, 13, 30, 0), At(15, 16, 59, 59), 100, 20);
    EXPECT_EQ(guitest::Grab(reused.g), guitest::Grab(fresh.g));
}

TEST(LevelGraphPaint, StopLabelSitsAnEighthOfItsWidthLeftOfThePlotEdge) {
    DayChart c;
    c.g->SetMaxXLabel(true);
    c.g->SetMinXLabel(false);
    c.g->SetGraphSubWidth(40);
    c.g->SetScaleXFormat("hh:mm");
    c.g->CalcRegion();
    TRecordingCanvas canvas(TSize(1000, 300));
    c.g->PaintXScale(&canvas, -1);
    std::vector<TCanvasOp> ops = canvas.Log().OfKind(TCanvasOpKind::TextOut);
    ASSERT_FALSE(ops.empty());
    const TCanvasOp& stop = ops.back();
    EXPECT_EQ(stop.Text, AnsiString("06:59"));
    EXPECT_EQ(stop.Points[0], TPoint(c.g->RegionRight - 35 / 8, c.g->RegionBottom + 2));
    // The grid labels every two hours, from 10:00.
    EXPECT_EQ(ops.front().Text, AnsiString("10:00"));
    EXPECT_EQ(ops.size(), 12u);  // 10:00 .. 06:00 and the stop
}

// Painted onto another canvas (a print's page), the stop's label keeps within that canvas, not within
// the width of the chart's own picture.
TEST(LevelGraphPaint, PaintedElsewhereTheStopLabelKeepsWithinTheTarget) {
    DayChart c;
    c.g->SetBounds(0, 0, 1000, 300);
    c.g->SetMaxXLabel(true);
    c.g->SetMinXLabel(false);
    c.g->SetGraphSubWidth(20);
    c.g->SetScaleXFormat("hh:mm");
    TRecordingCanvas canvas(TSize(500, 200));
    c.g->PaintTo(&canvas, 0, 0, 500, 200, true);
    std::vector<TCanvasOp> ops = canvas.Log().OfKind(TCanvasOpKind::TextOut);
    const auto stop = std::find_if(ops.begin(), ops.end(), [](const TCanvasOp& op) { return op.Text == "06:59"; });
    ASSERT_NE(stop, ops.end());
    EXPECT_LE(stop->Points[0].x + 5 * 7, 500);
    EXPECT_EQ(c.g->Bitmap->Width(), 1000);
}

// The time axis's labels of a day chart the given width, left to right ("hh:mm", a 40-pixel margin).
void PaintedTimeLabels(DayChart& c, int width, std::vector<TCanvasOp>& ops) {
    c.g->SetGraphSubWidth(40);
    c.g->SetScaleXFormat("hh:mm");
    c.g->Bitmap->SetSize(width, 300);
    ASSERT_TRUE(c.g->CalcRegion());
    TRecordingCanvas canvas(TSize(width, 300));
    c.g->PaintXScale(&canvas, -1);
    ops = canvas.Log().OfKind(TCanvasOpKind::TextOut);
    std::sort(ops.begin(), ops.end(), [](const TCanvasOp& a, const TCanvasOp& b) { return a.Points[0].x < b.Points[0].x; });
}

// At least a space (7 pixels on the recording canvas) between each five-character label and the next.
void ExpectApart(const std::vector<TCanvasOp>& ops) {
    for (std::size_t i = 1; i < ops.size(); ++i)
        EXPECT_GE(ops[i].Points[0].x - (ops[i - 1].Points[0].x + 5 * 7), 7)
            << ops[i - 1].Text.str() << " meets " << ops[i].Text.str();
}

// A narrow chart has the row's last label close to the stop's, which stands past the plot's right
// edge: a label that would meet it (less than a space between them) is left out, the stop's kept; a
// wider chart, or one without the stop's label, keeps it. The recording canvas measures 7 pixels a
// character, a space included.
TEST(LevelGraphPaint, ALabelThatWouldMeetTheStopsIsLeftOut) {
    const std::vector<std::string> row = {"10:00", "12:00", "14:00", "16:00", "18:00", "20:00",
                                          "22:00", "00:00", "02:00", "04:00"};
    auto with = [&](std::vector<std::string> end) {
        std::vector<std::string> all = row;
        all.insert(all.end(), end.begin(), end.end());
        return all;
    };
    struct Case {
        const char* what;
        int width;
        bool stopLabel;
        std::vector<std::string> labels;  // left to right
    } cases[] = {
        {"1000 wide: 06:00 38 px left of the plot's edge", 1000, true, with({"06:00", "06:59"})},
        {"700 wide: 06:00 25 px left of it", 700, true, with({"06:59"})},
        {"700 wide without the stop's label", 700, false, with({"06:00"})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DayChart c;
        c.g->SetMaxXLabel(k.stopLabel);
        c.g->SetMinXLabel(false);
        std::vector<TCanvasOp> ops;
        ASSERT_NO_FATAL_FAILURE(PaintedTimeLabels(c, k.width, ops));
        std::vector<std::string> labels;
        for (const TCanvasOp& op : ops) labels.push_back(op.Text.str());
        EXPECT_EQ(labels, k.labels);
        ExpectApart(ops);
    }
}

// However narrow the chart, no two labels of its time axis run into each other: the period's start and
// stop keep theirs, and a label of the row that would come closer than a space to one kept before it
// is left out. Hourly labels over a day on a chart a quarter of an 800-pixel screen wide.
TEST(LevelGraphPaint, NoTwoTimeLabelsMeetOnANarrowChart) {
    struct Case {
        const char* what;
        int width;
        long long stepHours;
    } cases[] = {{"200 wide, every hour", 200, 1}, {"200 wide, every two hours", 200, 2},
                 {"400 wide, every hour", 400, 1}, {"2000 wide, every hour", 2000, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DayChart c;
        c.g->SetXLabelStep(k.stepHours * OneHour);
        c.g->SetMaxXLabel(true);
        c.g->SetMinXLabel(true);
        std::vector<TCanvasOp> ops;
        ASSERT_NO_FATAL_FAILURE(PaintedTimeLabels(c, k.width, ops));
        ASSERT_GE(ops.size(), 2u);
        EXPECT_EQ(ops.front().Text, AnsiString("07:00")) << "the start's label";
        EXPECT_EQ(ops.back().Text, AnsiString("06:59")) << "the stop's label";
        ExpectApart(ops);
        // Only what would meet is left out: a wide chart keeps every hour.
        if (k.width == 2000) {
            EXPECT_EQ(ops.size(), 24u + 1u);
        }
    }
}

// ---- Pen colour file -------------------------------------------------------------------------------

TEST(LevelGraphPens, ColourFileRoundTripKeepsSystemColours) {
    guitest::EnsureApp();
    AnsiString dir = GetCurrentDir();
    AnsiString file = dir + "/GraphColorsTest_" + IntToStr(::getpid()) + ".INI";
    DeleteFile(file);
    WritePrivateProfileString("LevelGraphP", "pc1", "16711680", file);
    WritePrivateProfileString("LevelGraphP", "pw1", "3", file);
    {
        TLevelGraph g(nullptr);
        g.SetName("LevelGraphP");
        g.SetIniName(file);
        EXPECT_EQ(g.GetGraphPen(1)->Color(), clBlue);
        EXPECT_EQ(g.GetGraphPen(1)->Width(), 3);
        EXPECT_EQ(g.GetGraphPen(2)->Color(), clBlack);  // missing keys leave the pen
        g.GetGraphPen(2)->SetColor(clBtnFace);
        g.GetGraphPen(3)->SetColor(clWindowText);
    }  // saved on destruction
    EXPECT_EQ(GetPrivateProfileString("LevelGraphP", "pc1", "", file), AnsiString("16711680"));
    {
        TLevelGraph g(nullptr);
        g.SetName("LevelGraphP");
        g.SetIniName(".\\" + ExtractFileName(file));
        EXPECT_EQ(g.GetGraphPen(2)->Color(), clBtnFace);
        EXPECT_EQ(g.GetGraphPen(3)->Color(), clWindowText);
        g.SetIniName("");
    }
    DeleteFile(file);
}

// The pen file may hold any width: a pen keeps within a control's side either way, as a widget's
// colour file gives it, and the chart paints its curves with it. A number beyond 32 bits reads as the
// profile functions read it (3000000000 as a negative width).
TEST(LevelGraphPens, AStoredPenWidthKeepsWithinAControlsSideAndIsDrawnWithinThePlot) {
    guitest::EnsureApp();
    const AnsiString file = GetCurrentDir() + "/GraphPensTest_" + IntToStr(::getpid()) + ".INI";
    DeleteFile(file);
    const struct {
        const char* stored;
        int kept;
        TColor color;
    } pens[] = {{"2147483647", MaxControlSide, 0x102030},
                  {"3000000000", -MaxControlSide, 0x405060},
                  {"5", 5, 0x708090}};  // colours no other line of the chart has
    for (int i = 0; i < 3; ++i) {
        WritePrivateProfileString("LevelGraphW", "pw" + IntToStr(i), pens[i].stored, file);
        WritePrivateProfileString("LevelGraphW", "pc" + IntToStr(i), IntToStr(pens[i].color), file);
    }
    {
        DayChart c;
        c.g->SetName("LevelGraphW");
        c.g->SetGraphCount(3);
        c.g->SetIniName(file);
        for (int i = 0; i < 3; ++i)
            for (int m = 0; m < 600; ++m) c.g->AddPoint(i, c.start + m * OneMinute, 100 + 100 * i + m % 50);
        TCanvasRecorder recorder;
        recorder.PassThrough = true;
        c.g->Bitmap->Canvas()->SetRecorder(&recorder);
        c.g->ExportImage(400, 150, false);
        c.g->Bitmap->Canvas()->SetRecorder(nullptr);
        // The line is drawn at most an eighth of the plot wide, which a width of 5 is well within.
        const int widest = (c.g->RegionBottom - c.g->RegionTop + 1) / 8;
        ASSERT_GT(widest, 5);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(pens[i].stored);
            EXPECT_EQ(c.g->GetGraphPen(i)->Width(), pens[i].kept);
            int lines = 0;
            for (const TCanvasOp& op : recorder.OfKind(TCanvasOpKind::LineTo)) {
                if (op.PenColor != pens[i].color) continue;
                ++lines;
                EXPECT_EQ(op.PenWidth, std::min(pens[i].kept, widest));
            }
            EXPECT_GT(lines, 0);
        }
        c.g->SetIniName("");
    }
    DeleteFile(file);
}

}  // namespace
