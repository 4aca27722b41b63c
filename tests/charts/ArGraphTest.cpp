// The array plot: its setters and their limits, whole series and single points, and what a paint
// draws (series as joined runs above YMin, pens by series, the beep of a range that cannot scale).
#include "charts/ArGraph.h"

#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <vector>

namespace {

// A plot shown on a form, 400 x 200: plot rectangle 30..385 x 15..180.
struct ShownPlot {
    std::unique_ptr<TForm> form;
    TArGraph* g = nullptr;
    ShownPlot() {
        guitest::EnsureApp();
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 500, 300);
        g = new TArGraph(form.get());
        g->SetParent(form.get());
        g->SetBounds(0, 0, 400, 200);
        guitest::ShowForm(form.get());
        guitest::Pump();
    }
    // The canvas calls of one paint.
    std::vector<TCanvasOp> Paint() {
        TCanvasRecorder rec;
        SetDefaultCanvasRecorder(&rec);
        g->Repaint();
        SetDefaultCanvasRecorder(nullptr);
        return rec.Ops;
    }
};

std::vector<TCanvasOp> Polylines(const std::vector<TCanvasOp>& ops, TColor pen) {
    std::vector<TCanvasOp> out;
    for (const TCanvasOp& op : ops)
        if (op.Kind == TCanvasOpKind::Polyline && op.PenColor == pen) out.push_back(op);
    return out;
}

TEST(ArGraph, SettersKeepTheirLimits) {
    guitest::EnsureApp();
    TArGraph g(nullptr);
    EXPECT_EQ(g.Width(), 210);
    EXPECT_EQ(g.Height(), 100);
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<double()> get;
        double want;
    } cases[] = {
        {"GraphCount 0 ignored", [&] { g.SetGraphCount(0); }, [&] { return g.GraphCount(); }, 2},
        {"GraphCount 65 ignored", [&] { g.SetGraphCount(65); }, [&] { return g.GraphCount(); }, 2},
        {"GraphCount 64 taken", [&] { g.SetGraphCount(64); }, [&] { return g.GraphCount(); }, 64},
        {"GraphSize 2 ignored", [&] { g.SetGraphSize(2); }, [&] { return g.GraphSize(); }, 720},
        {"GraphSize 5000 ignored", [&] { g.SetGraphSize(5000); }, [&] { return g.GraphSize(); }, 720},
        {"GraphSize 4096 taken", [&] { g.SetGraphSize(4096); }, [&] { return g.GraphSize(); }, 4096},
        {"GraphSize 3 taken", [&] { g.SetGraphSize(3); }, [&] { return g.GraphSize(); }, 3},
        {"LabelDX 0 ignored", [&] { g.SetLabelDX(0); }, [&] { return g.LabelDX(); }, 60},
        {"LabelDY 0 ignored", [&] { g.SetLabelDY(0); }, [&] { return g.LabelDY(); }, 100},
        {"LabelDY below 0 ignored", [&] { g.SetLabelDY(-5); }, [&] { return g.LabelDY(); }, 100},
        {"NetDX 0 ignored", [&] { g.SetNetDX(0); }, [&] { return g.NetDX(); }, 10},
        {"NetDY below 0 ignored", [&] { g.SetNetDY(-1); }, [&] { return g.NetDY(); }, 20},
        {"CurrentGraph past the series ignored", [&] { g.SetCurrentGraph(64); }, [&] { return g.CurrentGraph(); }, 0},
        {"CurrentGraph 63 taken", [&] { g.SetCurrentGraph(63); }, [&] { return g.CurrentGraph(); }, 63},
        {"CursorX past the points ignored", [&] { g.SetCursorX(3); }, [&] { return g.CursorX(); }, 0},
        {"CursorX 2 taken", [&] { g.SetCursorX(2); }, [&] { return g.CursorX(); }, 2},
    };
    for (const Case& k : cases) {
        k.set();
        EXPECT_EQ(k.get(), k.want) << k.what;
    }
    // A new count or size discards the values and puts the cursor and the current series back.
    const double three[] = {1, 2, 3};
    ASSERT_TRUE(g.SetGraphData(three, 5));
    g.SetGraphSize(4);
    EXPECT_EQ(g.CursorX(), 0);
    EXPECT_EQ(g.CurrentGraph(), 0);
    EXPECT_EQ(g.GraphData(5)[0], 0);
    EXPECT_EQ(g.GraphData(5).size(), 4u);
}

TEST(ArGraph, SeriesAreReplacedWholeAndPointsThroughTheCursor) {
    guitest::EnsureApp();
    TArGraph g(nullptr);
    g.SetGraphSize(5);
    const std::vector<double> five = {1, 2, 3, 4, 5};
    const std::vector<double> six = {9, 9, 9, 9, 9, 7};
    const std::vector<double> four = {8, 8, 8, 8};
    struct Case {
        const char* what;
        const std::vector<double>& data;
        int graph;
        bool ok;
    } cases[] = {
        {"series 1", five, 1, true},
        {"graph = GraphCount", six, 2, false},
        {"a negative graph", six, -1, false},
        {"a buffer shorter than the series", four, 0, false},
        {"a longer buffer: its first GraphSize values", six, 0, true},
    };
    for (const Case& k : cases) EXPECT_EQ(g.SetGraphData(k.data, k.graph), k.ok) << k.what;
    EXPECT_EQ(std::vector<double>(g.GraphData(0).begin(), g.GraphData(0).end()), std::vector<double>(5, 9));
    EXPECT_EQ(std::vector<double>(g.GraphData(1).begin(), g.GraphData(1).end()), five);
    EXPECT_TRUE(g.GraphData(2).empty());

    // CursorX picks the point, CursorY reads and writes it in the current series.
    g.SetCurrentGraph(1);
    g.SetCursorX(3);
    EXPECT_EQ(g.GetCursorY(), 4);
    g.SetCursorY(2000);
    EXPECT_EQ(g.GraphData(1)[3], 2000);
    EXPECT_EQ(g.GraphData(0)[3], 9);

    // Pens: the series colours by index, reading past the series gives 0, writing there nothing.
    g.SetGraphCount(8);
    const TColor want[] = {clRed, clBlue, clYellow, clGreen, clLime, clNavy, clBlack, clBlack};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g.GetGrColors(i), want[i]) << i;
    EXPECT_EQ(g.GetGrColors(8), 0);
    g.SetGrColors(8, clWhite);
    g.SetGrColors(7, clPurple);
    EXPECT_EQ(g.GetGrColors(7), clPurple);
    TPen thick;
    thick.SetWidth(4);
    thick.SetColor(clTeal);
    g.SetCurrentGraph(2);
    g.SetCurrentGraphPen(&thick);
    EXPECT_EQ(g.GetCurrentGraphPen()->Width(), 4);
    EXPECT_EQ(g.GetGrColors(2), clTeal);
}

TEST(ArGraph, APaintJoinsPointsAboveYMinInEachSeriesPen) {
    ShownPlot p;
    TArGraph* g = p.g;
    g->SetGraphSize(10);
    g->SetGraphCount(7);
    g->SetYMin(0);
    g->SetYMax(100);
    // Series 0 all zeros (at YMin: nothing); series 1 with a gap; series 6 in the new pen's black.
    const std::vector<double> zeros(10, 0.0);
    const std::vector<double> gap = {10, 20, 30, 0, 50, 60, 70, 80, 90, 100};
    const std::vector<double> high(10, 50.0);
    g->SetGraphData(zeros, 0);
    g->SetGraphData(gap, 1);
    g->SetGraphData(high, 6);
    std::vector<TCanvasOp> ops = p.Paint();
    EXPECT_TRUE(Polylines(ops, clRed).empty());
    std::vector<TCanvasOp> blue = Polylines(ops, clBlue);
    ASSERT_EQ(blue.size(), 2u);
    EXPECT_EQ(blue[0].Points.size(), 3u);  // points 0..2
    EXPECT_EQ(blue[1].Points.size(), 6u);  // points 4..9
    // Plot 30..385 x 15..180: point i at 30 + 35.5 i, value v at 180 - 1.65 v.
    EXPECT_EQ(blue[0].Points[0], TPoint(30, 163));
    EXPECT_EQ(blue[1].Points[5], TPoint(349, 15));
    std::vector<TCanvasOp> black = Polylines(ops, clBlack);
    ASSERT_EQ(black.size(), 1u);
    EXPECT_EQ(black[0].Points.size(), 10u);
    EXPECT_EQ(black[0].Points[0].y, 97);
    // Values outside the range lie on the plot's edges.
    EXPECT_EQ(g->XtoScreen(9), 349);
    EXPECT_EQ(g->YtoScreen(-5), 180);
    EXPECT_EQ(g->YtoScreen(500), 15);

    // The default YMin of 1700 puts a series of zeros and one of 1000s below the range: nothing drawn.
    g->SetYMin(1700);
    g->SetYMax(2200);
    const std::vector<double> thousands(10, 1000.0);
    g->SetGraphData(thousands, 1);
    g->SetGraphData(zeros, 6);
    ops = p.Paint();
    EXPECT_TRUE(Polylines(ops, clBlue).empty());
    EXPECT_TRUE(Polylines(ops, clBlack).empty());
}

// A point that is no number marks a gap as a point at YMin does; the rest of its series and the
// series after it are drawn (it made the whole paint fail with a beep).
TEST(ArGraph, APointThatIsNoNumberIsAGap) {
    ShownPlot p;
    TArGraph* g = p.g;
    g->SetGraphSize(10);
    g->SetYMin(0);
    g->SetYMax(100);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> gap = {10, 20, 30, nan, 50, 60, 70, 80, 90, 100};
    const std::vector<double> high(10, 50.0);
    g->SetGraphData(gap, 0);
    g->SetGraphData(high, 1);
    const int before = BeepCount("array plot paint");
    std::vector<TCanvasOp> ops = p.Paint();
    EXPECT_EQ(BeepCount("array plot paint"), before);
    std::vector<TCanvasOp> red = Polylines(ops, clRed);
    ASSERT_EQ(red.size(), 2u);
    EXPECT_EQ(red[0].Points.size(), 3u);  // points 0..2
    EXPECT_EQ(red[1].Points.size(), 6u);  // points 4..9
    EXPECT_EQ(Polylines(ops, clBlue).size(), 1u);
}

TEST(ArGraph, ARangeThatCannotScaleBeepsAndDrawsNothing) {
    ShownPlot p;
    TArGraph* g = p.g;
    g->SetGraphSize(10);
    g->SetYMin(0);
    g->SetYMax(100);
    ASSERT_FALSE(p.Paint().empty());
    struct Case {
        const char* what;
        double yMin, yMax;
    } cases[] = {
        {"YMax equal to YMin", 50, 50},
        {"an unbounded YMax", 0, std::numeric_limits<double>::infinity()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g->SetYMin(k.yMin);
        g->SetYMax(k.yMax);
        const int before = BeepCount("array plot paint");
        std::vector<TCanvasOp> ops = p.Paint();
        EXPECT_EQ(BeepCount("array plot paint"), before + 1);
        for (const TCanvasOp& op : ops) EXPECT_NE(op.Kind, TCanvasOpKind::Draw) << op.ToString();
    }
    // Back to a range: the paint goes through again.
    g->SetYMin(0);
    g->SetYMax(100);
    const int before = BeepCount("array plot paint");
    p.Paint();
    EXPECT_EQ(BeepCount("array plot paint"), before);
}

// A value step far below the range: the grid and the ticks cover every pixel row of the plot, as
// the lines would, but a paint costs what the plot's height allows, not one line per step (a
// range of 1e20 to 2e20 with a step of 20 never got past its first value).
TEST(ArGraph, AValueStepFarBelowTheRangeCoversEachRowOnce) {
    ShownPlot p;
    TArGraph* g = p.g;
    g->SetGraphSize(10);
    g->SetLabelNet(true);
    struct Case {
        const char* what;
        double yMin, yMax, step;
    } cases[] = {
        {"a hundred thousand steps", 0, 1e5, 1},
        {"a step lost in the value's rounding", 1e20, 2e20, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g->SetYMax(k.yMax);
        g->SetYMin(k.yMin);
        g->SetNetDY(k.step);
        g->SetLabelDY(k.step);
        std::vector<TCanvasOp> ops = p.Paint();
        // Plot rows 15..180: the grid's horizontal lines and the ticks (left of x 30) on each of them.
        std::set<int> gridRows, tickRows;
        std::size_t lines = 0;
        for (const TCanvasOp& op : ops) {
            if (op.Kind != TCanvasOpKind::LineTo) continue;
            ++lines;
            const TPoint a = op.Points[0], b = op.Points[1];
            if (a.y != b.y) continue;
            if (a.x == 30 && b.x == 385) gridRows.insert(a.y);
            if (a.x == 30 && b.x == 25) tickRows.insert(a.y);
        }
        ASSERT_EQ(gridRows.size(), 166u);
        EXPECT_EQ(*gridRows.begin(), 15);
        EXPECT_EQ(*gridRows.rbegin(), 180);
        EXPECT_EQ(tickRows, gridRows);
        EXPECT_LE(lines, 4u * 200u);
    }
}

// Limits at the ends of the double range, or closer together than the smallest normal double, are
// still a range: the points inside it stand at their share of the plot's height, as they would in
// any other range (their rows came out as no number, and the whole paint failed with a beep).
TEST(ArGraph, ExtremeButFiniteLimitsStillPlaceThePoints) {
    ShownPlot p;
    TArGraph* g = p.g;
    g->SetGraphSize(10);
    struct Case {
        const char* what;
        double yMin, yMax;
        double low, high;  // two values: at a tenth and at nine tenths of the range
    } cases[] = {
        {"limits whose distance overflows", -1e308, 1e308, -0.8e308, 0.8e308},
        {"limits closer than the smallest normal double", 0, 1e-310, 1e-311, 9e-311},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        g->SetYMax(k.yMax);
        g->SetYMin(k.yMin);
        std::vector<double> series(10, k.low);
        series[9] = k.high;
        g->SetGraphData(series, 0);
        const int before = BeepCount("array plot paint");
        std::vector<TCanvasOp> ops = p.Paint();
        EXPECT_EQ(BeepCount("array plot paint"), before);
        // Plot rows 15..180 (165 high): a tenth up is row 163.5, nine tenths up row 31.5.
        std::vector<TCanvasOp> red = Polylines(ops, clRed);
        ASSERT_EQ(red.size(), 1u);
        ASSERT_EQ(red[0].Points.size(), 10u);
        EXPECT_NEAR(red[0].Points[0].y, 163, 1);
        EXPECT_NEAR(red[0].Points[9].y, 31, 1);
        EXPECT_EQ(g->YtoScreen(k.yMin), 180);
        EXPECT_EQ(g->YtoScreen(k.yMax), 15);
    }
}

// The margins, the axis width and the lengths of ticks and arrowheads keep within a control's side
// either way, whatever is given: the plot's edges are computed from the control's sides with them,
// and a paint with one beyond (a tick of 2^31 - 1 pixels) computed rows that no int holds.
TEST(ArGraph, MarginsAndMarksKeepWithinAControlsSide) {
    ShownPlot p;
    TArGraph* g = p.g;
    constexpr int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    struct Case {
        const char* what;
        std::function<void(int)> set;
        std::function<int()> get;
        int kept;
    } cases[] = {
        {"AddX", [&](int v) { g->SetAddX(v); }, [&] { return g->AddX(); }, 30},
        {"AddY", [&](int v) { g->SetAddY(v); }, [&] { return g->AddY(); }, 20},
        {"AddScale", [&](int v) { g->SetAddScale(v); }, [&] { return g->AddScale(); }, 15},
        {"AxisWidth", [&](int v) { g->SetAxisWidth(v); }, [&] { return g->AxisWidth(); }, 2},
        {"LabelH", [&](int v) { g->SetLabelH(v); }, [&] { return g->LabelH(); }, 5},
        {"EdgeLen", [&](int v) { g->SetEdgeLen(v); }, [&] { return g->EdgeLen(); }, 10},
    };
    g->SetLabelNet(true);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (int v : {most, least}) {
            k.set(v);
            EXPECT_EQ(k.get(), v == most ? MaxControlSide : -MaxControlSide);
            const int before = BeepCount("array plot paint");
            p.Paint();
            EXPECT_EQ(BeepCount("array plot paint"), before);
        }
        k.set(k.kept);
        EXPECT_EQ(k.get(), k.kept);
    }
}

}  // namespace
