// Chart scales: the scale dialog's edits, reading it back into the chart, the scale sections of a
// screen's file, and legends drawn into an exported picture.
#include "GraphsTestSupport.h"

#include "charts/LevelGraph.h"
#include "rtl/IniFiles.h"
#include "screens/graphs/FormEditGraph.h"
#include "screens/graphs/GraphScales.h"
#include "widgets/Arrow.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using graphstest::GraphStation;

// A form with one chart, as a screen holds them.
struct ChartForm {
    std::unique_ptr<TForm> form;
    TLevelGraph* g = nullptr;
    ChartForm() {
        form = std::make_unique<TForm>(nullptr);
        form->SetBounds(0, 0, 640, 400);
        g = new TLevelGraph(form.get());
        g->SetName("LevelGraphN");
        g->SetParent(form.get());
        g->SetBounds(0, 0, 400, 200);
        g->SetYMax(150);
        g->SetYLabelStep(25);
        g->SetRightYMin(150);
        g->SetRightYMax(50);
        g->SetRightScaleStep(150);
    }
    // The legend drawn into the exported picture, its drawing kept by rec.
    void DrawLegend(TCanvasRecorder& rec, int wrapColumn) {
        TCanvasRecorder* previous = SetDefaultCanvasRecorder(&rec);
        DrawLegendToBitmap(g, form.get(), wrapColumn);
        SetDefaultCanvasRecorder(previous);
    }
};

TEST_F(GraphStation, TheDialogShowsTheEditsOfValuesThatAreNotAutomatic) {
    ChartForm c;
    c.g->SetAutoYMin(true);
    c.g->SetAutoYScale(true);
    c.g->SetYLabelStep(12.5);
    guitest::ModalDriver modal;
    modal.Then([](TCustomForm* f) {
        auto* d = static_cast<TFormEditGraph*>(f);
        EXPECT_EQ(d->Caption(), "Параметры шкалы графика");
        EXPECT_FALSE(d->EditYMin->Visible());
        EXPECT_TRUE(d->EditYMax->Visible());
        EXPECT_FALSE(d->EditYLabelStep->Visible());
        EXPECT_FALSE(d->EditRightYMin->Visible());
        EXPECT_FALSE(d->EditRightScaleStep->Visible());
        d->CheckBoxAutoYScale->SetChecked(false);
        EXPECT_TRUE(d->EditYLabelStep->Visible());
        EXPECT_EQ(d->EditYLabelStep->Text(), "12,5");
        d->CheckBoxShowRightScale->SetChecked(true);
        EXPECT_TRUE(d->EditRightYMin->Visible());
        EXPECT_TRUE(d->EditRightScaleStep->Visible());
        d->SetModalResult(mrCancel);
    });
    EXPECT_FALSE(EditGraphScales(c.g));
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_TRUE(c.g->AutoYScale());
    EXPECT_FALSE(c.g->ShowRightScale());
}

// The chart takes every value of the dialog or, when one text is no number or the numbers make no
// scale, none of them: a half applied scale would be reloaded as if the operator had meant it, and a
// minimum typed above the maximum left a scale a thousandth wide with every curve pressed to an edge.
TEST_F(GraphStation, TheDialogSetsEveryValueOrNoneWhenATextIsNoNumber) {
    struct Case {
        const char* what;
        const char* yMin;
        const char* yMax;
        const char* step;
        bool autoMax;
        const char* rightStep;
        bool message;  // and nothing changed
        double wantMin, wantMax, wantStep;
        bool wantAutoMax, wantRight;
    } cases[] = {
        {"all numbers", "-10", "500", "100", true, "150", false, -10, 500, 100, true, true},
        {"a letter in the step", "5", "400", "x", true, "150", true, 0, 150, 25, false, false},
        {"a letter in the upper limit", "5", "4o0", "50", true, "150", true, 0, 150, 25, false, false},
        {"a letter in the minimum", "a", "400", "50", true, "150", true, 0, 150, 25, false, false},
        {"a number too large for any", "5", "1e400", "50", false, "150", true, 0, 150, 25, false, false},
        {"the minimum above the maximum", "500", "100", "50", false, "150", true, 0, 150, 25, false, false},
        {"the minimum equal to the maximum", "100", "100", "50", false, "150", true, 0, 150, 25, false, false},
        {"limits no number spans", "-1e308", "1e308", "50", false, "150", true, 0, 150, 25, false, false},
        {"a step of nought", "0", "400", "0", false, "150", true, 0, 150, 25, false, false},
        {"a step below nought", "0", "400", "-50", false, "150", true, 0, 150, 25, false, false},
        {"a step the chart draws nothing with", "0", "400", "1e-200", false, "150", true, 0, 150, 25, false, false},
        {"a right-hand step of nought", "0", "400", "50", false, "0", true, 0, 150, 25, false, false},
        {"manual limits in order", "-5", "5", "0,5", false, "-10", false, -5, 5, 0.5, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChartForm c;
        guitest::ModalDriver modal;
        guitest::MessageBoxRecorder boxes;
        modal.Then([&](TCustomForm* f) {
            auto* d = static_cast<TFormEditGraph*>(f);
            d->EditYMin->SetText(k.yMin);
            d->EditYMax->SetText(k.yMax);
            d->EditYLabelStep->SetText(k.step);
            d->EditRightYMin->SetText("300");
            d->EditRightScaleStep->SetText(k.rightStep);
            d->CheckBoxAutoYMax->SetChecked(k.autoMax);
            d->CheckBoxShowRightScale->SetChecked(true);
            d->BitBtn1->Click();
        });
        EXPECT_EQ(EditGraphScales(c.g), !k.message) << "true only when the chart took the values";
        EXPECT_EQ(boxes.Count(), k.message ? 1 : 0);
        if (k.message) {
            EXPECT_EQ(boxes.Last().Text, "Правильно вводите числа.");
            EXPECT_EQ(boxes.Last().Caption, "Ошибка");
        }
        EXPECT_DOUBLE_EQ(c.g->YMin(), k.wantMin);
        EXPECT_DOUBLE_EQ(c.g->YMax(), k.wantMax);
        EXPECT_DOUBLE_EQ(c.g->YLabelStep(), k.wantStep);
        EXPECT_EQ(c.g->AutoYMax(), k.wantAutoMax);
        EXPECT_EQ(c.g->ShowRightScale(), k.wantRight);
        EXPECT_EQ(c.g->RightYMax(), 50);  // the dialog has no edit for it
        EXPECT_EQ(c.g->RightYMin(), k.message ? 150 : 300);
    }
    // Only a TLevelGraph opens the dialog.
    TPanel panel(nullptr);
    EXPECT_FALSE(EditGraphScales(&panel));
    EXPECT_FALSE(EditGraphScales(nullptr));
}

// A limit the operator types beside an automatic one is the chart's, whatever the automatic one stood
// at when the dialog opened (its hidden edit is read all the same): a minimum typed above the
// automatic maximum of the moment was pushed down under that maximum, a thousandth below it.
TEST_F(GraphStation, ALimitTypedBesideAnAutomaticOneIsTheOneTyped) {
    struct Case {
        const char* what;
        bool autoMin, autoMax;
        const char* yMin;
        const char* yMax;
        bool wantMinTyped;  // else the maximum is the one typed
        double want;
    } cases[] = {
        {"a minimum above the automatic maximum", false, true, "500", "150", true, 500},
        {"a maximum below the automatic minimum", true, false, "0", "-50", false, -50},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChartForm c;
        c.g->SetAutoYMin(k.autoMin);
        c.g->SetAutoYMax(k.autoMax);
        guitest::ModalDriver modal;
        guitest::MessageBoxRecorder boxes;
        modal.Then([&](TCustomForm* f) {
            auto* d = static_cast<TFormEditGraph*>(f);
            d->EditYMin->SetText(k.yMin);
            d->EditYMax->SetText(k.yMax);
            d->BitBtn1->Click();
        });
        EXPECT_TRUE(EditGraphScales(c.g));
        EXPECT_EQ(boxes.Count(), 0);
        EXPECT_EQ(c.g->AutoYMin(), k.autoMin);
        EXPECT_EQ(c.g->AutoYMax(), k.autoMax);
        if (k.wantMinTyped)
            EXPECT_DOUBLE_EQ(c.g->YMin(), k.want);
        else
            EXPECT_DOUBLE_EQ(c.g->YMax(), k.want);
        EXPECT_LT(c.g->YMin(), c.g->YMax());
    }
}

TEST_F(GraphStation, ScaleSectionsKeepTheRightScaleOnlyWhileItIsShown) {
    ChartForm c;
    std::string file = dir / "GraphTS_K.INI";
    {
        TIniFile ini{AnsiString(file)};
        SaveGraphScales(&ini, c.form.get());
        TStringList keys;
        ini.ReadSection("LevelGraphN", &keys);
        EXPECT_EQ(keys.Count(), 7);
        EXPECT_FALSE(ini.ValueExists("LevelGraphN", "RightYMax"));
    }
    // A chart that shows its right scale now keeps its right values when the old file loads.
    ChartForm d;
    d.g->SetShowRightScale(true);
    d.g->SetRightYMax(1500);
    {
        TIniFile ini{AnsiString(file)};
        ini.WriteFloat("LevelGraphN", "YMin", 7);
        ini.WriteFloat("LevelGraphN", "YMax", 7);
        ini.WriteBool("LevelGraphN", "ShowRightScale", true);
        LoadGraphScales(&ini, d.form.get());
    }
    EXPECT_EQ(d.g->RightYMax(), 1500);
    EXPECT_EQ(d.g->RightScaleStep(), 150);
    // Equal limits in the file come back 0.001 apart, as the chart keeps them.
    EXPECT_NEAR(d.g->YMin(), 6.999, 1e-12);
    EXPECT_DOUBLE_EQ(d.g->YMax(), 7);

    SaveGraphScales(nullptr, d.form.get());
    LoadGraphScales(nullptr, d.form.get());
}

// A screen's scale file may hold any numbers: whatever it gives, the chart's picture (as a print
// exports it) walks no more labels and grid lines than it has pixels, and a value on the right scale
// is placed within the value range.
TEST_F(GraphStation, AScaleFileOfAnyNumbersCostsAPictureOfWhatCanShow) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> keys;
    } cases[] = {
        {"a step below any the chart takes: the time labels were never placed", {{"YLabelStep", "1e-320"}}},
        {"grid lines a value apart up to a hundred thousand", {{"YMax", "100000"}, {"YLabelStep", "1"}}},
        {"limits whose grid lines lie beyond any line's index",
         {{"YMin", "-1e19"}, {"YMax", "1e19"}, {"YLabelStep", "1"}, {"ShowRightScale", "1"}}},
    };
    std::string file = dir / "GraphTS_K.INI";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove(file);
        {
            TIniFile ini{AnsiString(file)};
            for (const auto& [key, value] : k.keys) ini.WriteString("LevelGraphN", key, value);
        }
        ChartForm c;
        c.g->SetXLabelStep(OneHour);
        c.g->SetNewStartTime(EncodeDateTime(2010, 3, 15, 7, 0, 0, 0));
        c.g->SetNewStopTime(EncodeDateTime(2010, 3, 15, 19, 0, 0, 0));
        c.g->SetNewIntervalAccepted(true);
        {
            TIniFile ini{AnsiString(file)};
            LoadGraphScales(&ini, c.form.get());
        }
        const double right = c.g->RightScaleToY(300);
        EXPECT_TRUE(c.g->YMin() <= right && right <= c.g->YMax()) << right;
        TCanvasRecorder recorder;
        c.g->Bitmap->Canvas()->SetRecorder(&recorder);
        c.g->ExportImage(400, 200, true);
        c.g->Bitmap->Canvas()->SetRecorder(nullptr);
        EXPECT_LE(recorder.OfKind(TCanvasOpKind::TextOut).size(), 400u);
        EXPECT_LE(recorder.OfKind(TCanvasOpKind::LineTo).size(), 400u + 200u);
    }
}

// A label step or right-hand step in a scale file that the scale dialog would refuse (edited by
// hand, or a damaged file) is read as missing: the chart keeps its own, instead of a label step
// with which it draws nothing at all, or a right column whose labels all read its minimum. Both
// kinds of section read the steps this way.
TEST_F(GraphStation, AStepInAScaleFileThatMakesNoScaleKeepsTheChartsOwn) {
    struct Case {
        const char* key;
        const char* stored;
        double (TLevelGraph::*value)() const;
        double own;
    } cases[] = {
        {"YLabelStep", "0", &TLevelGraph::YLabelStep, 25},
        {"YLabelStep", "-50", &TLevelGraph::YLabelStep, 25},
        {"YLabelStep", "1e-200", &TLevelGraph::YLabelStep, 25},
        {"RightScaleStep", "0", &TLevelGraph::RightScaleStep, 150},
    };
    struct Layout {
        const char* what;
        const char* suffix;
        void (*load)(TCustomIniFile*, TForm*, TLevelGraph*);
    } layouts[] = {
        {"one section per chart", "",
         [](TCustomIniFile* ini, TForm* form, TLevelGraph*) { LoadGraphScales(ini, form); }},
        {"limit sections", "Limits",
         [](TCustomIniFile* ini, TForm*, TLevelGraph* g) { LoadLimitSections(ini, &g, 1); }},
    };
    std::string file = dir / "GraphTS_K.INI";
    for (const Layout& l : layouts) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(l.what) + ": " + k.key + "=" + k.stored);
            std::filesystem::remove(file);
            {
                TIniFile ini{AnsiString(file)};
                const AnsiString section = AnsiString("LevelGraphN") + l.suffix;
                ini.WriteString(section, "ShowRightScale", "1");
                ini.WriteString(section, k.key, k.stored);
            }
            ChartForm c;
            c.g->SetShowRightScale(true);
            c.g->SetXLabelStep(OneHour);
            c.g->SetNewStartTime(EncodeDateTime(2010, 3, 15, 7, 0, 0, 0));
            c.g->SetNewStopTime(EncodeDateTime(2010, 3, 15, 19, 0, 0, 0));
            c.g->SetNewIntervalAccepted(true);
            {
                TIniFile ini{AnsiString(file)};
                l.load(&ini, c.form.get(), c.g);
            }
            EXPECT_EQ((c.g->*k.value)(), k.own);
            // The chart draws its picture, and a right-hand value stands a line above the minimum's.
            EXPECT_TRUE(c.g->CalcRegion());
            EXPECT_DOUBLE_EQ(c.g->RightScaleToY(300) - c.g->RightScaleToY(150), 25);
        }
    }
}

TEST_F(GraphStation, LegendsAreDrawnIntoThePictureAtItsScale) {
    ChartForm c;
    auto* label = new TLabel(c.form.get());
    label->SetName("LabelLegend1");
    label->SetParent(c.g);
    label->SetAutoSize(false);
    label->SetBounds(100, 10, 200, 40);
    label->SetAlignment(taCenter);
    label->SetCaption("Давления проточки");
    label->Font()->SetHeight(-16);
    auto* arrow = new TArrow(c.form.get());
    arrow->SetName("ArrowLegend1");
    arrow->SetParent(c.g);
    arrow->SetBounds(10, 50, 30, 10);
    arrow->SetColor(clRed);
    arrow->SetArrowWidth(3);
    auto* hidden = new TLabel(c.form.get());
    hidden->SetName("LabelLegend2");
    hidden->SetParent(c.g);
    hidden->SetCaption("Исходное питание");
    hidden->SetVisible(false);
    auto* elsewhere = new TLabel(c.form.get());
    elsewhere->SetName("LabelLegend3");
    elsewhere->SetParent(c.form.get());
    elsewhere->SetCaption("не на графике");

    c.g->ExportImage(800, 300, true);  // twice the chart's width, one and a half its height
    TCanvasRecorder rec;
    c.DrawLegend(rec, 15);

    std::vector<TCanvasOp> texts = rec.OfKind(TCanvasOpKind::TextOut);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].Text, "Давления");
    EXPECT_EQ(texts[1].Text, "проточки");
    for (const TCanvasOp& t : texts) {
        int width = 7 * 8;  // the recorder's fixed metrics: 7 pixels a character
        EXPECT_EQ(t.Points[0].x, (200 + (400 - width) / 2)) << t.Text;
        EXPECT_EQ(t.FontHeight, -16);
    }
    EXPECT_EQ(texts[0].Points[0].y, 15);
    EXPECT_EQ(texts[1].Points[0].y, 15 + 13 + 4);

    std::vector<TCanvasOp> lines = rec.OfKind(TCanvasOpKind::LineTo);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Points.front(), TPoint(20, 82));
    EXPECT_EQ(lines[0].Points.back(), TPoint(80, 82));
    EXPECT_EQ(lines[0].PenColor, clRed);
    EXPECT_EQ(lines[0].PenWidth, 3);
}

// A legend stands at the right of its chart, its box as wide as its text (the hydrosizer's densities).
// In a picture narrower than the chart (a report made on a screen wider than the picture) its place
// moves in proportion but its text keeps its size: a line that would run past the picture's right
// edge ends two pixels short of it instead, whole; a line with room keeps its place at the picture's
// scale.
TEST_F(GraphStation, ALegendLineKeepsWholeInsideAPictureNarrowerThanItsChart) {
    struct Case {
        const char* what;
        int chartWidth, labelLeft;
        TAlignment alignment;
        int pictureWidth, x;  // where the line starts in the picture
    } cases[] = {
        {"twice the width: the place at the picture's scale", 400, 285, taLeftJustify, 800, 570},
        {"the screen's width: room enough", 1016, 901, taLeftJustify, 1000, 886},
        {"a wide screen: past the edge", 1920, 1805, taLeftJustify, 1000, 1000 - 70 - 2},
        {"a wider one still", 3000, 2885, taLeftJustify, 1000, 1000 - 70 - 2},
        {"a wide screen, right-justified in its box", 1920, 1805, taRightJustify, 1000, 909},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ChartForm c;
        c.form->SetBounds(0, 0, k.chartWidth + 20, 400);
        c.g->SetBounds(0, 0, k.chartWidth, 200);
        auto* label = new TLabel(c.form.get());
        label->SetName("LabelLegend12");
        label->SetParent(c.g);
        label->SetAutoSize(false);
        label->SetBounds(k.labelLeft, 24, 80, 16);
        label->SetAlignment(k.alignment);
        label->SetCaption("Концентрат");
        c.g->ExportImage(k.pictureWidth, 200, true);
        TCanvasRecorder rec;
        c.DrawLegend(rec, 0);
        std::vector<TCanvasOp> texts = rec.OfKind(TCanvasOpKind::TextOut);
        ASSERT_EQ(texts.size(), 1u);
        const int width = 7 * 10;  // the recorder's fixed metrics: 7 pixels a character
        EXPECT_EQ(texts[0].Points[0].x, k.x);
        EXPECT_LE(texts[0].Points[0].x + width + 2, k.pictureWidth);
    }
}

// A legend arrow shows on screen only within its box, however wide the width its colour file (or the
// operator's dialog) gives it. Drawn into an exported picture it keeps to its box's height there too,
// at the picture's scale: a band as wide as the width would cover the curves and labels of a printed
// chart that the screen shows clear.
TEST_F(GraphStation, ALegendArrowWiderThanItsBoxKeepsToItsBoxInThePicture) {
    struct Case {
        int width;
        int drawn;
    } cases[] = {{3, 3}, {15, 15}, {16, 15}, {500, 15}, {INT_MAX, 15}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.width);
        ChartForm c;
        auto* arrow = new TArrow(c.form.get());
        arrow->SetName("ArrowLegend1");
        arrow->SetParent(c.g);
        arrow->SetBounds(10, 50, 30, 10);
        arrow->SetColor(clRed);
        arrow->SetArrowWidth(k.width);
        c.g->ExportImage(800, 300, true);  // the box is 15 pixels high in the picture
        TCanvas* picture = c.g->Bitmap->Canvas();
        const TColor above = picture->Pixels(50, 40), below = picture->Pixels(50, 140);
        TCanvasRecorder rec;
        c.DrawLegend(rec, 0);
        std::vector<TCanvasOp> lines = rec.OfKind(TCanvasOpKind::LineTo);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].PenWidth, k.drawn);
        EXPECT_EQ(lines[0].Points.front(), TPoint(20, 82));
        EXPECT_EQ(arrow->ArrowWidth(), k.width) << "the arrow keeps its own";
        DrawLegendToBitmap(c.g, c.form.get(), 0);
        EXPECT_EQ(picture->Pixels(50, 82), clRed);
        EXPECT_EQ(picture->Pixels(50, 40), above);
        EXPECT_EQ(picture->Pixels(50, 140), below);
    }
}

}  // namespace
