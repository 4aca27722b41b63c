// The graph screens as the main window shows them, maximised in it, while the window changes its
// size: every chart laid out again for the new height, readable (its value labels a text line apart)
// or reached by scrolling, and every title whole inside the window.
#include "GraphsTestSupport.h"

#include "screens/graphs/FormFlotGraph.h"
#include "screens/graphs/FormGraph3Zoom.h"
#include "screens/graphs/FormGraphAir.h"
#include "screens/graphs/FormGraphBakLevel.h"
#include "screens/graphs/FormGraphBeltWork.h"
#include "screens/graphs/FormGraphGS.h"
#include "screens/graphs/FormGraphTS.h"
#include "screens/graphs/FormGraphZola.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

using graphstest::GraphDbStation;

// A pixel of black text, its smoothed edges included (grey, not the navy of units and times).
bool Ink(TColor c) {
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    return std::max({r, g, b}) < 170 && std::max({r, g, b}) - std::min({r, g, b}) < 40;
}

class GraphLayoutTest : public GraphDbStation {
protected:
    void SetUp() override {
        GraphDbStation::SetUp();
        REQUIRE_TEST_DB();
        // The start-up makes these; the main window's show the jig machines' and the hydrosizer's.
        FormFlotGraph = NewForm<TFormFlotGraph>(nullptr);
        FormGraphZola = NewForm<TFormGraphZola>(nullptr);
        FormGraphBakLevel = NewForm<TFormGraphBakLevel>(nullptr);
        FormGraphBeltWork = NewForm<TFormGraphBeltWork>(nullptr);
        own = {FormFlotGraph, FormGraphZola, FormGraphBakLevel, FormGraphBeltWork};
        FormMain->OnShow = TNotifyEvent(FormMain, &TFormMain::FormShow);
        FormMain->Show();
        guitest::ShowForm(FormMain);
        Application->OnMessage = TMessageEvent(FormMain, &TFormMain::AppMessageHook);
        // Each screen with its period loaded (no rows): the charts draw their scales.
        for (TGraphScreen* s : Screens()) {
            ASSERT_NE(s, nullptr);
            s->TimerUpdate->SetEnabled(false);
            s->DateTimePicker1->SetDate(EncodeDate(2010, 3, 15));
            s->Reload();
            testlib::WaitForStatements();
        }
    }
    void TearDown() override {
        Application->OnMessage = nullptr;
        for (TGraphScreen* s : own) s->Free();
        GraphDbStation::TearDown();
    }
    struct Key {
        WORD vk;
        TShiftState shift;
        const char* name;
    };
    static std::vector<Key> Keys() {
        return {{VK_F6, 0, "F6"},         {VK_F7, 0, "F7"},         {VK_F8, 0, "F8"},
                {VK_F9, 0, "F9"},         {VK_F10, 0, "F10"},       {VK_F11, 0, "F11"},
                {VK_F12, 0, "F12"},       {VK_F1, ssAlt, "Alt+F1"}, {VK_F2, ssAlt, "Alt+F2"},
                {VK_F3, ssAlt, "Alt+F3"}, {VK_F4, ssAlt, "Alt+F4"}};
    }
    static std::vector<TGraphScreen*> Screens() {
        return {FormGraph3Zoom1, FormGraph3Zoom2, FormGraphTS_1, FormGraphTS_2,     FormGraphAir_1, FormGraphAir_2,
                FormFlotGraph,   FormGraphZola,   FormGraphBakLevel, FormGraphBeltWork, FormGraphGS};
    }
    TGraphScreen* Bring(const Key& k) {
        guitest::Key(k.vk, k.shift, FormMain);
        guitest::Settle();
        return dynamic_cast<TGraphScreen*>(FormMain->CurrentForm);
    }
    void Resize(int width, int height) {
        FormMain->SetBounds(0, 0, width, height);
        guitest::Settle();
    }

    // Every chart shown: inside the screen's width, under the title bar, stacked without overlap,
    // reached (in the window or by scrolling its chart area), and its value labels at least a text
    // line apart as it paints them.
    static void CheckCharts(TGraphScreen* s) {
        std::vector<TLevelGraph*> shown;
        for (int i = 0; i < TGraphScreen::MaxGraphs && s->GraphList[i]; ++i)
            if (s->GraphList[i]->Visible()) shown.push_back(s->GraphList[i]);
        ASSERT_FALSE(shown.empty());
        // The charts lie on the form under its title bar, or in an area of their own that may scroll.
        TWinControl* area = shown[0]->Parent();
        auto* box = dynamic_cast<TScrollBox*>(area);
        const bool scrolls = box && box->VertScrollBar()->IsScrollBarVisible();
        const int reach = scrolls ? box->VertScrollBar()->Range() : area->ClientHeight();
        int below = area == s ? s->PanelTop->Height() : 0;
        for (TLevelGraph* g : shown) {
            SCOPED_TRACE(g->Name().str());
            ASSERT_EQ(g->Parent(), area);
            EXPECT_GE(g->Top(), below) << "overlaps the chart above it";
            EXPECT_LE(g->Top() + g->Height(), reach) << "out of reach";
            EXPECT_LE(g->Left() + g->Width(), area->ClientWidth());
            below = g->Top() + g->Height();
            EXPECT_GE(g->Height(), g->GraphTop() + g->GraphSubHeight());
            // The value labels as painted, left of the plot: each grid line's label is a run of rows
            // of its own, apart from its neighbours'.
            const QImage picture = guitest::Grab(g);
            ASSERT_EQ(g->YScaleFont()->Color(), clBlack);
            int labels = 0;
            bool inLabel = false;
            for (int y = 0; y < picture.height(); ++y) {
                bool row = false;
                for (int x = 0; x < g->RegionLeft - 3 && !row; ++x) row = Ink(guitest::PixelOf(picture, x, y));
                if (row && !inLabel) ++labels;
                inLabel = row;
            }
            // One label for each multiple of the step inside the scale.
            int lines = 0;
            for (double v = std::floor(g->YMin() / g->YLabelStep() + 1) * g->YLabelStep(); v < g->YMax();
                 v += g->YLabelStep())
                ++lines;
            EXPECT_GT(lines, 0);
            EXPECT_EQ(labels, lines) << "labels run into each other in a chart " << g->Height() << " px high, "
                                     << g->YLabelStep() * g->YScaleK << " px apart";
            CheckTimeLabels(g);
        }
        if (scrolls) {
            EXPECT_GT(reach, area->ClientHeight());
        }
    }

    // The time labels as the chart paints them under its plot, measured in their font: each at least a
    // space clear of the one before it, and the stop's the last.
    static void CheckTimeLabels(TLevelGraph* g) {
        if (!g->ShowScaleX()) return;
        TCanvasRecorder recorder;
        recorder.FixedMetrics = false;
        recorder.PassThrough = true;
        g->Bitmap->Canvas()->SetRecorder(&recorder);
        g->NeedRedraw = true;
        g->Invalidate();
        guitest::Grab(g);
        g->Bitmap->Canvas()->SetRecorder(nullptr);
        TBitmap measure(1, 1);
        measure.Canvas()->SetFont(g->XScaleFont());
        struct Label {
            int left, right;
            std::string text;
        };
        std::vector<Label> row;
        for (const TCanvasOp& op : recorder.OfKind(TCanvasOpKind::TextOut))
            if (op.Points[0].y == g->RegionBottom + 2)
                row.push_back({op.Points[0].x, op.Points[0].x + measure.Canvas()->TextWidth(op.Text), op.Text.str()});
        std::sort(row.begin(), row.end(), [](const Label& a, const Label& b) { return a.left < b.left; });
        ASSERT_FALSE(row.empty()) << "no time labels";
        EXPECT_EQ(row.back().text, FormatDateTime("hh:mm", g->StopTime()).str());
        const int space = measure.Canvas()->TextWidth(" ");
        for (std::size_t i = 1; i < row.size(); ++i)
            EXPECT_GE(row[i].left - row[i - 1].right, space) << row[i - 1].text << " meets " << row[i].text;
    }

    // The title's painted text whole inside its label, the title bar and the window, clear of the
    // period choice, which is whole inside the bar too.
    static void CheckTitle(TGraphScreen* s) {
        TPanel* bar = s->PanelTop;
        EXPECT_EQ(bar->Width(), s->ClientWidth());
        const QImage picture = guitest::Grab(bar);
        TLabel* title = s->LabelTop;
        const TRect label = title->BoundsRect();
        TRect text(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (guitest::PixelOf(picture, x, y) == title->Font()->Color()) {
                    text.Left = std::min(text.Left, x);
                    text.Top = std::min(text.Top, y);
                    text.Right = std::max(text.Right, x + 1);
                    text.Bottom = std::max(text.Bottom, y + 1);
                }
        ASSERT_LT(text.Left, INT_MAX) << "no title painted";
        // A line cut by its label or the bar would run up to their edges; its glyphs' lowest rows may
        // fill the label's, never the bar's.
        EXPECT_GT(text.Left, std::max(0, label.Left));
        EXPECT_LT(text.Right, std::min(bar->Width(), label.Right));
        EXPECT_GE(text.Top, label.Top);
        EXPECT_LE(text.Bottom, label.Bottom);
        EXPECT_GT(text.Top, 0);
        EXPECT_LT(text.Bottom, bar->Height());
        for (TControl* c : std::initializer_list<TControl*>{s->DateTimePicker1, s->ComboBox1}) {
            SCOPED_TRACE(c->Name().str());
            const TPoint at = c->ClientToParent(TPoint(0, 0), bar);
            EXPECT_GE(at.x, 0);
            EXPECT_LE(at.x + c->Width(), bar->Width()) << "cut at the window's edge";
            EXPECT_LE(at.y + c->Height(), bar->Height());
            const bool beside = at.x >= text.Right || at.x + c->Width() <= text.Left;
            const bool under = at.y >= text.Bottom || at.y + c->Height() <= text.Top;
            EXPECT_TRUE(beside || under) << "over the title";
        }
    }

    std::vector<TGraphScreen*> own;
};

// From a large screen down to the smallest window of the road: each graph screen brought by
// its key at each size, and then resized while it is in front.
TEST_F(GraphLayoutTest, EveryGraphScreenLaysItsChartsAndTitleOutAgainForEachWindowSize) {
    const std::pair<int, int> sizes[] = {{1280, 1024}, {1024, 748}, {800, 600}};
    for (const Key& k : Keys()) {
        Resize(1280, 1024);
        TGraphScreen* s = Bring(k);
        ASSERT_NE(s, nullptr) << k.name;
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(w) + "x" + std::to_string(h));
            Resize(w, h);
            ASSERT_EQ(FormMain->CurrentForm, s);
            CheckCharts(s);
            CheckTitle(s);
        }
    }
}

// A chart zoomed on a large window stays alone and readable when the window gets smaller, and all
// charts come back laid out for the small window.
TEST_F(GraphLayoutTest, AZoomedChartFollowsTheWindowAndTheOthersComeBackLaidOutForIt) {
    struct Case {
        Key key;
        int chart;
    } cases[] = {{{VK_F12, 0, "F12"}, 4}, {{VK_F4, ssAlt, "Alt+F4"}, 3}, {{VK_F6, 0, "F6"}, 1}, {{VK_F10, 0, "F10"}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.name);
        Resize(1280, 1024);
        TGraphScreen* s = Bring(c.key);
        ASSERT_NE(s, nullptr);
        s->ShowAllGraphs();
        s->InverseZoom(c.chart);
        guitest::Settle();
        Resize(800, 600);
        for (int i = 0; s->GraphList[i]; ++i) EXPECT_EQ(s->GraphList[i]->Visible(), i == c.chart) << i;
        TLevelGraph* alone = s->GraphList[c.chart];
        EXPECT_EQ(alone->Top() + alone->Height(), alone->Parent()->ClientHeight());
        CheckCharts(s);
        s->ShowAllGraphs();
        guitest::Settle();
        for (int i = 0; s->GraphList[i]; ++i) EXPECT_TRUE(s->GraphList[i]->Visible()) << i;
        CheckCharts(s);
        Resize(1024, 748);
        CheckCharts(s);
    }
}

}  // namespace

namespace {

// The hydrosizer screen with the scales of a plant's scale file (the demo's), whose readable charts
// just fill what an 800 x 600 main window leaves them.
class HydrosizerLayoutTest : public GraphLayoutTest {
protected:
    void SetUp() override {
        apptest::WriteFile(dir / "GraphGS.INI",
                           "[LevelGraphP]\nYMin=1000\nYMax=1500\nYLabelStep=100\n"
                           "[LevelGraphR]\nYMin=0\nYMax=500\nYLabelStep=100\n"
                           "[LevelGraphN]\nYMin=0\nYMax=700\nYLabelStep=100\n"
                           "[LevelGraphU]\nYMin=0\nYMax=250\nYLabelStep=50\n");
        GraphLayoutTest::SetUp();
    }
};

// The four charts' heights are shares of the area under the title bar: brought by Alt+F4 in the main
// window's own size and then in an 800 x 600 window (where the volume flow's height from the larger
// window would leave the water flow short), also with a chart zoomed and back, the last chart and its
// hour axis lie inside the window and nothing scrolls; every chart's labels stand apart. With the water
// flow's own scale (ten labels) they cannot stand apart there: the area scrolls, but no further than the
// charts' readable heights reach (a chart with a larger share gives it up).
TEST_F(HydrosizerLayoutTest, TheLastChartAndItsHourAxisStayInViewInASmallMainWindow) {
    Resize(1024, 740);
    TGraphScreen* s = Bring({VK_F4, ssAlt, "Alt+F4"});
    ASSERT_EQ(s, FormGraphGS);
    TLevelGraph* last = s->GraphList[3];
    ASSERT_EQ(last->YLabelStep(), 50);
    struct Step {
        const char* what;
        int width, height;
        bool zoom;  // a chart zoomed and the four shown again at that size
    } steps[] = {{"in the window's own size", 1024, 740, false}, {"made 800 x 600", 800, 600, false},
                 {"zoomed and back", 800, 600, true},           {"made 1280 x 1024", 1280, 1024, false},
                 {"made 800 x 600 again", 800, 600, false},     {"made 1024 x 748", 1024, 748, false}};
    for (const Step& k : steps) {
        SCOPED_TRACE(std::string(k.what));
        Resize(k.width, k.height);
        if (k.zoom) {
            s->InverseZoom(1);
            guitest::Settle();
            s->InverseZoom(1);
            guitest::Settle();
        }
        ASSERT_EQ(FormMain->CurrentForm, s);
        EXPECT_FALSE(s->ChartArea->VertScrollBar()->IsScrollBarVisible()) << "nothing to scroll";
        EXPECT_EQ(s->ChartArea->VertScrollBar()->Range(), 0);
        EXPECT_TRUE(last->Visible());
        EXPECT_TRUE(last->ShowScaleX()) << "the hour axis under the last chart";
        EXPECT_EQ(last->Top() + last->Height(), s->ChartArea->ClientHeight()) << "the charts fill the area";
        // The bottom of the hour axis inside the main window.
        const TPoint bottom = FormMain->ScreenToClient(last->ClientToScreen(TPoint(0, last->Height())));
        EXPECT_LE(bottom.y, FormMain->ClientHeight());
        CheckCharts(s);
    }

    SCOPED_TRACE("the water flow's own scale");
    last->SetYMax(101);
    last->SetYLabelStep(10);
    Resize(1024, 740);
    Resize(800, 600);
    int readable = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(s->GraphList[i]->Name().str());
        EXPECT_EQ(s->GraphList[i]->Height(), TGraphScreen::ReadableHeight(s->GraphList[i]));
        readable += s->GraphList[i]->Height();
    }
    ASSERT_GT(readable, s->ChartArea->ClientHeight());
    EXPECT_TRUE(s->ChartArea->VertScrollBar()->IsScrollBarVisible());
    EXPECT_EQ(s->ChartArea->VertScrollBar()->Range(), readable);
    CheckCharts(s);
}

}  // namespace
