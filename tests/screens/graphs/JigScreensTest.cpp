// What the operator sees of the jig machines' graph screens: the value-at-cursor windows, the
// water-air screen's cycle lengths, pie and zoom, the legends that give the curves their pens and
// the edit mode, the printed reports, and the screens reached from the main window.
#include "GraphsTestSupport.h"

#include "charts/PieChart.h"
#include "core/Global.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "screens/graphs/GraphScales.h"
#include "screens/graphs/FormGraph3Zoom.h"
#include "screens/graphs/FormGraph3ZoomPoint.h"
#include "screens/graphs/FormGraphAir.h"
#include "screens/graphs/FormGraphAirPoint.h"
#include "screens/graphs/FormGraphTS.h"
#include "screens/graphs/FormGraphTSPoint.h"
#include "screens/tables/PuState.h"
#include "widgets/Arrow.h"
#include "widgets/OutField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using graphstest::Logged;

// Trims the caption so padded output fields compare against plain text; a blank field compares
// equal to the empty string.
std::string Shown(TOutField* f) { return Trim(f->Caption()).str(); }

// Fixture over the jig machines' database station, adding a helper that moves every chart's cursor
// and one that counts the images in a printed PDF.
class JigScreensTest : public graphstest::JigDbStation {
protected:
    // GraphList ends at its first null entry, so this moves the cursor of every chart on the
    // screen at once, as the operator's click would before a value window reads them.
    void Cursor(TGraphScreen* s, TDateTime t) {
        for (int i = 0; s->GraphList[i]; ++i) s->GraphList[i]->SetCursorTime(t);
    }
    // Counts the occurrences of " image " in the listing that pdfimages prints, one per image row;
    // the search resumes one character past each hit, and empty output gives 0.
    int PdfImages(const std::string& pdf) {
        std::string images = testlib::Run("pdfimages -list '" + pdf + "' 2>/dev/null");
        int count = 0;
        for (std::size_t at = images.find(" image "); at != std::string::npos; at = images.find(" image ", at + 1))
            ++count;
        return count;
    }
};

// ---- Value windows -------------------------------------------------------------------------------------------

TEST_F(JigScreensTest, ValueWindowsShowTheCurvesAtTheCursorAndBlanksForEmptySlotsAndZeros) {
    // A full row at 08:00 with a zero set point and a thousands value, a row at 09:00 whose KKP of
    // 0 stands for a machine at rest, and a row at 07:00 in the period's first slot.
    Row("pu1", At(15, 8, 0), "TPST_1, ZPST_1, TPST_3, ZPST_3, TS_1, TS_2, TS_3, TIN, TOUT, TPAUSA, KKP",
        "120.5, 0, 1234.5, 150, 40, 0, 100, 40, 35, 25, 30");
    Row("pu1", At(15, 9, 0), "TIN, TOUT, TPAUSA, KKP", "50, 30, 20, 0");
    Row("pu1", At(15, 7, 0), "TPST_1, TS_1, TIN, KKP", "99, 30, 45, 20");
    auto* bed = Open<TFormGraph3Zoom>(1);
    auto* ts = Open<TFormGraphTS>(1);
    auto* air = Open<TFormGraphAir>(1);
    // Each screen loads the first shift with its timer not involved; WaitForStatements lets the
    // load's statement come back before the windows are opened.
    for (TGraphScreen* s : std::initializer_list<TGraphScreen*>{bed, ts, air}) {
        s->ComboBox1->SetItemIndex(0);
        s->Reload();
        testlib::WaitForStatements();
    }
    // The popup command makes each screen's value window, which is then reached through the
    // screen's typed PointWindow.
    bed->CmdShowSatelliteClick(nullptr);
    ts->CmdShowSatelliteClick(nullptr);
    air->CmdShowSatelliteClick(nullptr);
    TFormGraph3ZoomPoint* bw = bed->PointWindow;
    TFormGraphTSPoint* tw = ts->PointWindow;
    TFormGraphAirPoint* aw = air->PointWindow;
    ASSERT_TRUE(bw && tw && aw);
    // Before the period (a click left of a plot puts the cursor there) the first slot's values do
    // not belong to the time the window names.

    struct Case {
        const char* what;
        TGraphScreen* screen;
        TGraphPointWindow* window;
        TDateTime at;
        // Pairs of output field and the trimmed caption expected after one tick; an empty text
        // means the field must be blank.
        std::vector<std::pair<TOutField*, std::string>> fields;
    } cases[] = {
        {"bed height: a value, a zero set point, thousands",
         bed,
         bw,
         At(15, 8, 0),
         {{bw->OutFieldTPST1, "120,5"},
          {bw->OutFieldZPST1, ""},
          {bw->OutFieldTPST3, "1 234,5"},
          {bw->OutFieldZPST3, "150,0"},
          {bw->OutFieldTPST2, ""}}},
        {"bed height: an empty slot", bed, bw, At(15, 8, 30), {{bw->OutFieldTPST1, ""}, {bw->OutFieldZPST3, ""}}},
        {"bed height: the period's first slot", bed, bw, At(15, 7, 0), {{bw->OutFieldTPST1, "99,0"}}},
        {"bed height: before the period", bed, bw, At(15, 6, 58), {{bw->OutFieldTPST1, ""}}},
        {"unloaders: before the period", ts, tw, At(15, 6, 59, 30), {{tw->OutFieldTS1, ""}, {tw->OutFieldTS11, ""}}},
        {"unloaders: percent and rpm",
         ts,
         tw,
         At(15, 8, 0),
         {{tw->OutFieldTS1, "40,0%"},
          {tw->OutFieldTS11, "600 об/мин"},
          {tw->OutFieldTS2, ""},
          {tw->OutFieldTS22, ""},
          {tw->OutFieldTS3, "100,0%"},
          {tw->OutFieldTS33, "1500 об/мин"}}},
        {"unloaders: an empty slot", ts, tw, At(15, 10, 0), {{tw->OutFieldTS1, ""}, {tw->OutFieldTS11, ""}}},
        {"water-air: 30 a minute, intake 40 % is 0.8 s",
         air,
         aw,
         At(15, 8, 0),
         {{aw->OutFieldKKP, "30,0"},
          {aw->OutField1, "40,0%"},
          {aw->OutField11, "0,8 с"},
          {aw->OutField22, "0,7 с"},
          {aw->OutField33, "0,5 с"}}},
        {"water-air: before the period", air, aw, At(15, 6, 59), {{aw->OutFieldKKP, ""}, {aw->OutField1, ""}}},
        {"water-air: standing still, no lengths",
         air,
         aw,
         At(15, 9, 0),
         {{aw->OutFieldKKP, ""}, {aw->OutField1, "50,0%"}, {aw->OutField11, ""}, {aw->OutField33, ""}}},
        {"water-air: an empty slot", air, aw, At(15, 10, 0), {{aw->OutField2, ""}, {aw->OutField22, ""}}},
    };
    // Each case puts its screen in front (a window hides when another screen is in front), moves
    // that screen's cursors, and refreshes the window by calling its timer handler directly, so
    // the fields are read synchronously.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FormMain->CurrentForm = k.screen;
        Cursor(k.screen, k.at);
        k.window->Timer1Timer(k.window->Timer1);
        for (const auto& [field, text] : k.fields) EXPECT_EQ(Shown(field), text) << field->Name();
        // Pos is 1-based and returns 0 when absent, so a nonzero result means the time caption
        // holds the cursor's time to the second.
        EXPECT_NE(k.window->OutFieldDateTime->Caption().Pos(FormatDateTime("dd.mm.yyyy hh:nn:ss", k.at)), 0);
    }
    // The lengths of a standing machine are 0, not missing.
    EXPECT_EQ(aw->OutField11->OutValue(), 0);
    // Each field is framed in its curve's pen.
    EXPECT_EQ(bw->OutFieldZPST2->Pen()->Color(), bed->LevelGraphR->GetGraphPen(1)->Color());
    // The output fields take their frame colour from the pen of the curve they show, so both the
    // bed-height and the unloader windows are checked against the chart pens.
    EXPECT_EQ(tw->OutFieldTS33->Pen()->Color(), ts->LevelGraphN->GetGraphPen(2)->Color());
}

// TOUT is 0 in the only row, so the pie must leave that phase out instead of drawing an empty
// slice.
TEST_F(JigScreensTest, ThePieShowsThePhasesInTheirCurvesColoursAndNothingForAnEmptySlot) {
    Row("pu2", At(15, 8, 0), "TIN, TOUT, TPAUSA, KKP", "40, 0, 60, 30");
    auto* air = Open<TFormGraphAir>(2);
    air->ComboBox1->SetItemIndex(0);
    air->Reload();
    testlib::WaitForStatements();
    air->CmdShowSatelliteClick(nullptr);
    TFormGraphAirPoint* w = air->PointWindow;
    FormMain->CurrentForm = air;
    Cursor(air, At(15, 8, 0));
    w->Timer1Timer(w->Timer1);
    // Slices keep phase order with the zero phase dropped, so the pause phase moves up to index 1.
    const std::vector<TPieSlice>& slices = w->ChartAir->Slices();
    ASSERT_EQ(slices.size(), 2u);  // the exhaust phase of 0 has no slice
    EXPECT_EQ(slices[0].Label, "Впуск");
    EXPECT_EQ(slices[0].Color, air->LevelGraphAir->GetGraphPen(0)->Color());
    EXPECT_EQ(slices[1].Label, "Пауза");
    EXPECT_EQ(slices[1].Value, 60);
    EXPECT_EQ(slices[1].Color, air->ArrowLegendTPAUSA->Color());
    // 08:01 is an empty slot: the tick must clear the pie, not leave the 08:00 slices drawn.
    Cursor(air, At(15, 8, 1));
    w->Timer1Timer(w->Timer1);
    EXPECT_TRUE(w->ChartAir->Slices().empty());
}

// Stored shares near the ends of the double range still make a pie of their proportions: three
// equal phases are three thirds, however large.
TEST_F(JigScreensTest, ThePieOfHugeStoredPhasesKeepsTheirProportions) {
    // Each case stores three huge phases; thirds gives each slice's expected share of the circle,
    // so 1.5 means half the circle.
    struct Case {
        const char* what;
        const char* values;  // TIN, TOUT, TPAUSA
        double thirds[3];    // each slice's share of the circle, in thirds
    } cases[] = {
        {"three equal phases of 1e308", "1e308, 1e308, 1e308", {1, 1, 1}},
        {"1e308, its half and its half", "1e308, 5e307, 5e307", {1.5, 0.75, 0.75}},
    };
    // One screen and one window serve both cases; each case empties pu2 and reloads before the
    // tick.
    auto* air = Open<TFormGraphAir>(2);
    air->ComboBox1->SetItemIndex(0);
    air->CmdShowSatelliteClick(nullptr);
    TFormGraphAirPoint* w = air->PointWindow;
    FormMain->CurrentForm = air;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db->Exec("delete from pu2");
        Row("pu2", At(15, 8, 0), "TIN, TOUT, TPAUSA, KKP", std::string(c.values) + ", 30");
        air->Reload();
        testlib::WaitForStatements();
        Cursor(air, At(15, 8, 0));
        w->Timer1Timer(w->Timer1);
        ASSERT_EQ(w->ChartAir->Slices().size(), 3u);
        // The recording canvas logs drawing calls, so the pie's geometry is read from its Pie
        // operations instead of from pixels.
        TRecordingCanvas canvas(TSize(140, 130));
        w->ChartAir->PaintTo(&canvas, TRect(0, 0, 140, 130));
        std::vector<TCanvasOp> pies = canvas.Log().OfKind(TCanvasOpKind::Pie);
        ASSERT_EQ(pies.size(), 3u);
        // The slices follow each other round the whole circle from twelve o'clock.
        const TPoint& a = pies[0].Points[0];
        const TPoint& b = pies[0].Points[1];
        const double cx = (a.x + b.x) / 2.0, cy = (a.y + b.y) / 2.0;
        auto degrees = [&](const TPoint& p) {
            // The y difference is flipped because screen y grows downward; subtracting 90 measures
            // from twelve o'clock, so nine o'clock gives 90 and three o'clock gives -90, wrapped
            // to 270. Only values below -0.5 wrap, so twelve o'clock with rounding stays near 0.
            double d = std::atan2(cy - p.y, p.x - cx) * 180 / std::numbers::pi - 90;
            return d < -0.5 ? d + 360 : d;
        };
        double from = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // Every slice starts where the one before it ended, and the first starts where the
            // last ends, so the slices close the circle with no gap or overlap.
            EXPECT_EQ(pies[i].Points[2], i == 0 ? pies[2].Points[3] : pies[i - 1].Points[3]) << i;
            // The expected end is the running sum of thirds times 120 degrees; for 1.5, 0.75, 0.75
            // that is 180, 270 and 360, and 360 is compared as 0 because the end point lies back
            // at twelve o'clock.
            const double to = from + 120 * c.thirds[i];
            EXPECT_NEAR(degrees(pies[i].Points[3]), to >= 359.5 ? to - 360 : to, 0.5) << "slice " << i;
            from = to;
        }
    }
}

// The water-air value window holds its 140 x 130 pie beside the values, the time and the step buttons under
// both: nothing lies over anything else or beyond the window, and every caption and widest value is whole.
TEST_F(JigScreensTest, TheWaterAirValueWindowHoldsItsPieBesideItsValues) {
    // Only layout is checked here, so no rows are loaded; opening the window is enough to build
    // its controls.
    auto* air = Open<TFormGraphAir>(1);
    air->CmdShowSatelliteClick(nullptr);
    TFormGraphAirPoint* w = air->PointWindow;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ChartAir->Width(), 140);
    EXPECT_EQ(w->ChartAir->Height(), 130);
    const TRect client(0, 0, w->ClientWidth(), w->ClientHeight());
    for (int i = 0; i < w->ControlCount(); ++i) {
        TControl* c = w->Controls(i);
        SCOPED_TRACE(c->Name().str());
        const TRect r = c->BoundsRect();
        // Every control must lie fully inside the client area.
        EXPECT_TRUE(r.Left >= 0 && r.Top >= 0 && r.Right <= client.Right && r.Bottom <= client.Bottom) << "inside the window";
        // Each pair of controls is compared once (k starts after i); IntersectRect is nonzero only
        // when two rectangles really overlap.
        for (int k = i + 1; k < w->ControlCount(); ++k) {
            TRect both;
            EXPECT_FALSE(IntersectRect(both, r, w->Controls(k)->BoundsRect())) << "over " << w->Controls(k)->Name();
        }
        if (auto* l = dynamic_cast<TLabel*>(c)) {
            // CalcTextRect with an empty rectangle measures the caption's width, which must fit
            // the label's width.
            EXPECT_LE(CalcTextRect(l->Font(), l->Caption(), TRect(0, 0, 0, 0), 0).Width(), l->Width());
        }
    }
    // The widest value each kind of field can show; the frame pen is drawn on both sides, so twice
    // its width is added before comparing with the field's width.
    const std::pair<TOutField*, const char*> widest[] = {
        {w->OutField1, "100,0%"}, {w->OutField22, "60,0 с"}, {w->OutFieldKKP, "100,0"}};
    for (const auto& [field, text] : widest)
        EXPECT_LE(CalcTextRect(field->Font(), text, TRect(0, 0, 0, 0), 0).Width() + 2 * field->Pen()->Width(),
                  field->Width())
            << field->Name();
}

TEST_F(JigScreensTest, ValueWindowsStepWithinThePeriodAndHideBehindAnotherScreen) {
    auto* bed = Open<TFormGraph3Zoom>(1);
    auto* ts = Open<TFormGraphTS>(2);
    auto* air = Open<TFormGraphAir>(1);
    struct Case {
        TGraphScreen* screen;
        // Each screen type declares its own PointWindow, so a captureless lambda per type casts
        // back and returns it as the common window type.
        TGraphPointWindow* (*window)(TGraphScreen*);
    } cases[] = {
        {bed, [](TGraphScreen* s) -> TGraphPointWindow* { return static_cast<TFormGraph3Zoom*>(s)->PointWindow; }},
        {ts, [](TGraphScreen* s) -> TGraphPointWindow* { return static_cast<TFormGraphTS*>(s)->PointWindow; }},
        {air, [](TGraphScreen* s) -> TGraphPointWindow* { return static_cast<TFormGraphAir*>(s)->PointWindow; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.screen->Setup().ScreenName.str());
        // Each screen loads the first shift so that its period, and the limits the step buttons
        // keep, are set.
        k.screen->ComboBox1->SetItemIndex(0);
        k.screen->Reload();
        testlib::WaitForStatements();
        k.screen->CmdShowSatelliteClick(nullptr);
        TGraphPointWindow* w = k.window(k.screen);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Caption(), "Текущая точка графика");
        EXPECT_EQ(w->FormStyle(), fsStayOnTop);

        // Less than a step after the period's start: the left step is refused, then taken.
        Cursor(k.screen, At(15, 7, 0, 30));
        w->ButGoLeftClick(w->ButGoLeft);
        for (int i = 0; k.screen->GraphList[i]; ++i)
            EXPECT_TRUE(SameMs(k.screen->GraphList[i]->CursorTime(), At(15, 7, 0, 30)));
        Cursor(k.screen, At(15, 7, 1));
        w->ButGoLeftClick(w->ButGoLeft);
        for (int i = 0; k.screen->GraphList[i]; ++i)
            EXPECT_TRUE(SameMs(k.screen->GraphList[i]->CursorTime(), At(15, 7, 0)));
        // Right steps stop at the period's end.
        Cursor(k.screen, At(15, 18, 59));
        w->ButGoRightClick(w->ButGoRight);
        EXPECT_TRUE(SameMs(k.screen->GraphList[0]->CursorTime(), At(15, 18, 59)));
        Cursor(k.screen, At(15, 12, 0));
        w->ButGoRightClick(w->ButGoRight);
        for (int i = 0; k.screen->GraphList[i]; ++i)
            EXPECT_TRUE(SameMs(k.screen->GraphList[i]->CursorTime(), At(15, 12, 1)));

        // Its screen in front: it stays; another screen in front: one tick hides it, and it stays
        // hidden when its screen comes back.
        FormMain->CurrentForm = k.screen;
        // The window's timer shows or hides it by which form the main window has in front; once
        // hidden by another screen it is not brought back by its own screen's return.
        w->Timer1Timer(w->Timer1);
        EXPECT_TRUE(w->Visible());
        FormMain->CurrentForm = FormMain;
        w->Timer1Timer(w->Timer1);
        EXPECT_FALSE(w->Visible());
        FormMain->CurrentForm = k.screen;
        w->Timer1Timer(w->Timer1);
        EXPECT_FALSE(w->Visible());
        // The popup command shows the same window again.
        k.screen->CmdShowSatelliteClick(nullptr);
        EXPECT_EQ(k.window(k.screen), w);
        EXPECT_TRUE(w->Visible());
    }
}

// ---- Layout, pens and edit mode ----------------------------------------------------------------------------

TEST_F(JigScreensTest, TheWaterAirZoomSurvivesResizesAndReloadsAndTheCursorsGoTogether) {
    // The title label and the window caption carry the same text.
    auto* air = Open<TFormGraphAir>(2);
    EXPECT_EQ(air->LabelTop2->Caption(), "Графики водовоздушного режима отсадочной машины мелкого класса");
    EXPECT_EQ(air->Caption(), air->LabelTop2->Caption());
    // The zoom button lets the phase chart fill the client area and hides the frequency chart; the
    // resize and reload after it must not undo that.
    air->SetBounds(0, 0, 1000, 700);
    air->SButLevelGraphZoomAir->Click();
    EXPECT_TRUE(air->GraphZoomed);
    EXPECT_FALSE(air->LevelGraphKKP->Visible());
    EXPECT_EQ(air->LevelGraphAir->Align(), alClient);
    air->SetBounds(0, 0, 800, 600);
    air->FormResize(air);
    air->Reload();
    testlib::WaitForStatements();
    EXPECT_TRUE(air->GraphZoomed);
    EXPECT_FALSE(air->LevelGraphKKP->Visible());
    // Either button takes the zoom back.
    air->SButLevelGraphZoomKKP->Click();
    EXPECT_FALSE(air->GraphZoomed);
    EXPECT_TRUE(air->LevelGraphKKP->Visible());
    EXPECT_TRUE(air->LevelGraphAir->Visible());
    EXPECT_EQ(air->LevelGraphKKP->Height(), (air->ClientHeight() - air->PanelTop->Height()) / 2);
    EXPECT_FALSE(air->LevelGraphKKP->ShowScaleX());
    // A second press zooms the frequency chart alone, which then shows its own hour scale.
    air->SButLevelGraphZoomKKP->Click();
    EXPECT_FALSE(air->LevelGraphAir->Visible());
    EXPECT_TRUE(air->LevelGraphKKP->ShowScaleX());

    // The frequency chart's change handler carries its cursor to the phase chart.
    air->ShowBothGraphs();
    air->LevelGraphKKP->SetCursorTime(At(15, 9, 0));
    air->LevelGraphKKPChange(air->LevelGraphKKP);
    EXPECT_TRUE(SameMs(air->LevelGraphAir->CursorTime(), At(15, 9, 0)));
    // The bed-height screen's P handler serves all three charts: called with the R chart as sender
    // it copies R's cursor to P and N.
    auto* bed = Open<TFormGraph3Zoom>(1);
    bed->ComboBox1->SetItemIndex(0);
    bed->Reload();
    testlib::WaitForStatements();
    bed->LevelGraphR->SetCursorTime(At(15, 10, 0));
    bed->LevelGraphPChange(bed->LevelGraphR);
    EXPECT_TRUE(SameMs(bed->LevelGraphP->CursorTime(), At(15, 10, 0)));
    EXPECT_TRUE(SameMs(bed->LevelGraphN->CursorTime(), At(15, 10, 0)));
}

// The hour labels under a chart shown alone: the pixels of their digits (the time scale's own colour)
// below the plot.
int HourLabelPixels(TLevelGraph* g) {
    // Grabs the chart and counts the pixels in the time scale's font colour from two rows below
    // the plot's bottom to the image's bottom.
    const QImage picture = guitest::Grab(g);
    int pixels = 0;
    for (int y = g->RegionBottom + 2; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (guitest::PixelOf(picture, x, y) == g->XScaleFont()->Color()) ++pixels;
    return pixels;
}

// Two charts drawn alone at the same size must show the same hour labels, so their pixel counts
// must match.
TEST_F(JigScreensTest, TheFrequencyChartShownAloneShowsItsHourLabelsWhole) {
    auto* air = Open<TFormGraphAir>(1);
    air->SetBounds(0, 0, 1000, 700);
    air->Reload();
    testlib::WaitForStatements();
    // The phase chart alone: its hour labels stand whole under its plot.
    air->SButLevelGraphZoomAir->Click();
    const int whole = HourLabelPixels(air->LevelGraphAir);
    ASSERT_GT(whole, 0);
    // The frequency chart alone shows the same hours in the same font: as whole.
    air->SButLevelGraphZoomAir->Click();
    air->SButLevelGraphZoomKKP->Click();
    ASSERT_TRUE(air->LevelGraphKKP->ShowScaleX());
    EXPECT_EQ(HourLabelPixels(air->LevelGraphKKP), whole);
    // Both charts again: the frequency chart has no hour labels and its plot reaches down as before.
    air->SButLevelGraphZoomKKP->Click();
    EXPECT_FALSE(air->LevelGraphKKP->ShowScaleX());
    // With both charts shown the frequency chart keeps its plot's lower margin of 10 instead of
    // making room for hour labels.
    EXPECT_EQ(air->LevelGraphKKP->GraphSubHeight(), 10);
}

// Each INI section is named after a legend arrow; the saved colour and width must reach the
// matching curve's pen when the screen is made.
TEST_F(JigScreensTest, LegendArrowsGiveTheCurvesTheirPensAndTheEditModeHooksThem) {
    // Arrow colours the operator saved in the screens' own files.
    apptest::WriteFile(dir / "FormGraph3Zoom1.INI", "[ArrowLegend21]\r\nColor=65280\r\nArrowWidth=5\r\n");
    apptest::WriteFile(dir / "FormGraphTS.INI", "[ArrowTS_2]\r\nColor=32768\r\n");
    // The screens are made anew in each mode, since the edit-mode switch is read when a screen is
    // made.
    for (bool mode : {false, true}) {
        SCOPED_TRACE(mode);
        WidgetEditMode = mode;
        auto* bed = Open<TFormGraph3Zoom>(1);
        auto* ts = Open<TFormGraphTS>(1);
        auto* air = Open<TFormGraphAir>(1);
        EXPECT_EQ(bed->LevelGraphR->GetGraphPen(0)->Color(), 65280);
        EXPECT_EQ(bed->LevelGraphR->GetGraphPen(0)->Width(), 5);
        EXPECT_EQ(bed->LevelGraphN->GetGraphPen(1)->Color(), bed->ArrowLegend32->Color());
        EXPECT_EQ(ts->LevelGraphN->GetGraphPen(1)->Color(), 32768);
        EXPECT_EQ(ts->LabelTS_2->Font()->Color(), 32768);
        EXPECT_EQ(air->LevelGraphKKP->GetGraphPen(0)->Color(), clGreen);
        EXPECT_EQ(air->LabelLegendTOUT->Font()->Color(), air->ArrowLegendTOUT->Color());
        for (TGraphScreen* s : std::initializer_list<TGraphScreen*>{bed, ts, air}) {
            // A TNotifyEvent bound to the screen's ColorConfigClick; an arrow is hooked for
            // editing exactly when its OnClick equals it, and a chart when it has a mouse-down
            // handler.
            TNotifyEvent router(s, &TGraphScreen::ColorConfigClick);
            for (int i = 0; i < s->ComponentCount(); ++i) {
                TComponent* c = s->Components(i);
                if (c->ClassName() == "TArrow") {
                    EXPECT_EQ(static_cast<TArrow*>(c)->OnClick == router, mode) << c->Name();
                } else if (c->ClassName() == "TLevelGraph") {
                    EXPECT_EQ(static_cast<TLevelGraph*>(c)->OnMouseDown.Assigned(), mode) << c->Name();
                }
            }
        }
        // The switch turned off again at run time.
        WidgetEditMode = false;
        bed->SetEditMode();
        EXPECT_FALSE(bed->LabelLegend11->OnClick.Assigned());
        EXPECT_FALSE(bed->LevelGraphP->OnMouseDown.Assigned());
    }
}

// Machine 2's bed-height screen keeps its scale limits in a file of its own, named after the
// machine.
TEST_F(JigScreensTest, ScaleLimitsAreKeptInTheScreensFile) {
    auto* bed = Open<TFormGraph3Zoom>(2);
    EXPECT_EQ(bed->IniFileName.str(), dir / "FormGraph3Zoom2.INI");
    bed->LevelGraphR->SetYMax(250);
    // Freeing the screen writes its file; it is taken out of screens because it is already freed.
    bed->Free();
    screens.erase(std::find(screens.begin(), screens.end(), bed));
    // ReadFloat falls back to 0, so a missing key fails the check instead of passing by default.
    EXPECT_EQ(TIniFile(dir / "FormGraph3Zoom2.INI").ReadFloat("LevelGraphR", "YMax", 0), 250);
    auto* again = Open<TFormGraph3Zoom>(2);
    EXPECT_EQ(again->LevelGraphR->YMax(), 250);
}

// ---- Prints --------------------------------------------------------------------------------------------------

TEST_F(JigScreensTest, TheBedHeightReportPrintsTheThreeCompartments) {
    TemplateIntoProgramFolder("PrintWeb3.html");
    // 120 minutes of rows, 08:00 to 09:59, so all three compartment charts have curves to print.
    for (int m = 0; m < 120; ++m)
        Row("pu1", IncMinute(At(15, 8, 0), m), "TPST_1, ZPST_1, TPST_2, TPST_3", "200, 210, 150, 100");
    auto* bed = Open<TFormGraph3Zoom>(1);
    bed->ComboBox1->SetItemIndex(0);
    bed->Reload();
    testlib::WaitForStatements();
    bed->SButLevelGraphRZoom->Click();  // zoomed: the print shows all three again
    std::string pdf = dir / "bed.pdf";
    // The print dialogs write to the given PDF; the modal driver answers the print preview by
    // pressing print and then closing it.
    testlib::PrintDialogs dialogs(pdf);
    guitest::ModalDriver modal;
    modal.Then([](TCustomForm* f) {
        FormWebPrint->ButPrint->Click();
        f->SetModalResult(mrCancel);
    });
    // During the print all three charts are shown again even though one was zoomed.
    bed->PrintReport();
    ASSERT_EQ(modal.Shown(), 1);
    EXPECT_TRUE(bed->LevelGraphP->Visible() && bed->LevelGraphR->Visible() && bed->LevelGraphN->Visible());
    // Each compartment's picture is written at 1000 by 200 before it goes into the report.
    for (int i = 0; i < 3; ++i) {
        TBitmap b;
        b.LoadFromFile(dir / ("HS_pic" + std::to_string(i) + ".bmp"));
        EXPECT_EQ(b.Width(), 1000);
        EXPECT_EQ(b.Height(), 200);
    }
    std::string text = testlib::SquashBlanks(testlib::PdfText(pdf));
    for (const char* want : {"Графики высоты постели в отсадочной машине крупного класса", "15.03.2010", "Отделение №1",
                             "Отделение №2", "Отделение №3"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // The PDF holds exactly the three chart pictures.
    EXPECT_EQ(PdfImages(pdf), 3);
    // The chart zoomed before the print zooms again at the first press of its button.
    bed->SButLevelGraphRZoom->Click();
    EXPECT_TRUE(!bed->LevelGraphP->Visible() && bed->LevelGraphR->Visible() && !bed->LevelGraphN->Visible());
}

// The water-air report prints both charts and must hand back the screen's plot margins and legend
// place as they were.
TEST_F(JigScreensTest, TheWaterAirReportPrintsBothChartsAndGivesTheScreenItsLayoutBack) {
    TemplateIntoProgramFolder("PrintWeb2.html");
    Row("pu1", At(15, 8, 0), "TIN, TOUT, TPAUSA, KKP", "40, 35, 25, 30");
    auto* air = Open<TFormGraphAir>(1);
    air->ComboBox1->SetItemIndex(0);
    air->Reload();
    testlib::WaitForStatements();
    air->ShowBothGraphs();
    air->PanelTopResize(air->PanelTop);
    // The legend's place is read after the top panel has laid it out, so it can be compared after
    // each print.
    const int legendLeft = air->LabelLegendKKP->Left();
    std::string pdf = dir / "air.pdf";
    {
        testlib::PrintDialogs dialogs(pdf);
        guitest::ModalDriver modal;
        modal.Then([](TCustomForm* f) {
            FormWebPrint->ButPrint->Click();
            f->SetModalResult(mrCancel);
        });
        air->PrintReport();
        ASSERT_EQ(modal.Shown(), 1);
    }
    for (int i = 0; i < 2; ++i) {
        TBitmap b;
        // The water-air pictures are 1000 by 400, twice the bed-height ones' height.
        b.LoadFromFile(dir / ("AIR_pic" + std::to_string(i) + ".bmp"));
        EXPECT_EQ(b.Width(), 1000);
        EXPECT_EQ(b.Height(), 400);
    }
    std::string text = testlib::SquashBlanks(testlib::PdfText(pdf));
    EXPECT_NE(text.find("Графики водовоздушного режима отсадочной машины крупного класса"), std::string::npos) << text;
    EXPECT_NE(text.find("15.03.2010"), std::string::npos) << text;
    EXPECT_EQ(PdfImages(pdf), 2);
    // The report changes the charts' right margins and the legend's place for its pictures; both
    // charts must be back at 120 afterwards.
    EXPECT_EQ(air->LevelGraphKKP->GraphSubWidth(), 120);
    EXPECT_EQ(air->LevelGraphAir->GraphSubWidth(), 120);
    EXPECT_EQ(air->LabelLegendKKP->Left(), legendLeft);

    // A picture that cannot be written: the print fails, the screen is itself again all the same.
    std::filesystem::remove(dir / "AIR_pic1.bmp");
    std::filesystem::create_directory(dir / "AIR_pic1.bmp");
    guitest::ModalDriver none;
    EXPECT_ANY_THROW(air->PrintReport());
    EXPECT_EQ(none.Shown(), 0);
    // Even after the throw, margins and legend place are restored.
    EXPECT_EQ(air->LevelGraphKKP->GraphSubWidth(), 120);
    EXPECT_EQ(air->LevelGraphAir->GraphSubWidth(), 120);
    EXPECT_EQ(air->LabelLegendKKP->Left(), legendLeft);
    EXPECT_EQ(air->ArrowLegendKKP->Left(), legendLeft);
}

// On a screen wider than the report's picture the legend's place shrinks with the chart but its text
// does not: the frequency's name, at the chart's right on the screen, ends at the picture's edge,
// not cut by it.
TEST_F(JigScreensTest, OnAWideScreenTheWaterAirReportsLegendStandsWholeInItsPicture) {
    TemplateIntoProgramFolder("PrintWeb2.html");
    Row("pu1", At(15, 8, 0), "TIN, TOUT, TPAUSA, KKP", "40, 35, 25, 30");
    auto* air = Open<TFormGraphAir>(1);
    // Normal window state so the 1920-pixel width holds instead of the maximised size.
    air->SetWindowState(wsNormal);
    air->SetBounds(0, 0, 1920, 1050);
    guitest::ShowForm(air);
    air->Reload();
    testlib::WaitForStatements();
    {
        guitest::ModalDriver modal;
        // The preview is closed without printing; only the picture written before it matters.
        modal.Then([](TCustomForm* f) { f->SetModalResult(mrCancel); });
        air->PrintReport();
        ASSERT_EQ(modal.Shown(), 1);
    }
    TBitmap b;
    b.LoadFromFile(dir / "AIR_pic0.bmp");
    ASSERT_EQ(b.Width(), 1000);
    // The name's ink: its green, and the lighter greens its letters' edges are smoothed with.
    auto ink = [&](int x, int y) {
        const TColor c = ColorToRGB(b.Canvas()->Pixels(x, y));
        return GetGValue(c) > GetRValue(c) + 40 && GetGValue(c) > GetBValue(c) + 40;
    };
    // Right of the plot (which ends 150 pixels from the edge) and above the legend's arrow; a line
    // that ends two pixels short of the edge leaves the last two columns clear.
    int inLegend = 0, atEdge = 0;
    // Scans the top 40 rows from x 860 to the edge; the last two columns count as the edge, where
    // no ink may be found.
    for (int y = 0; y < 40; ++y)
        for (int x = 860; x < 1000; ++x) (x < 998 ? inLegend : atEdge) += ink(x, y);
    EXPECT_EQ(atEdge, 0) << "no letter is cut at the picture's edge";
}

// ---- The main window -----------------------------------------------------------------------------------------

class JigScreensFromTheMainWindow : public JigScreensTest {
protected:
    // The base setup may leave db null; then nothing here runs. Hooking FormShow makes the first
    // Show build the six screens, and their timers are stopped so no tick loads during the test.
    void SetUp() override {
        JigScreensTest::SetUp();
        if (!db) return;
        FormMain->OnShow = TNotifyEvent(FormMain, &TFormMain::FormShow);
        FormMain->Show();
        for (TGraphScreen* s : six()) {
            ASSERT_NE(s, nullptr);
            s->TimerUpdate->SetEnabled(false);
        }
    }
    void TearDown() override {
        // Some tests route the application's messages through the main window, so the hook is
        // cleared before the window goes.
        Application->OnMessage = nullptr;
        JigScreensTest::TearDown();
    }
    // The six screens in the order of the keys F6 to F11 and of the print actions.
    static std::vector<TGraphScreen*> six() {
        return {FormGraph3Zoom1, FormGraph3Zoom2, FormGraphTS_1, FormGraphTS_2, FormGraphAir_1, FormGraphAir_2};
    }
};

TEST_F(JigScreensFromTheMainWindow, TheFirstShowMakesTheSixScreensWithTheirFilesAndTitles) {
    struct Case {
        TGraphScreen* screen;
        const char* ini;
        const char* title;
    } cases[] = {
        {FormGraph3Zoom1, "Graph3ZoomK.INI", "Графики высоты постели в отсадочной машине крупного класса"},
        {FormGraph3Zoom2, "Graph3ZoomM.INI", "Графики высоты постели в отсадочной машине мелкого класса"},
        {FormGraphTS_1, "GraphTS_K.INI", "Графики работы разгрузчиков отсадочной машины крупного класса"},
        {FormGraphTS_2, "GraphTS_M.INI", "Графики работы разгрузчиков отсадочной машины мелкого класса"},
        {FormGraphAir_1, "GraphAir_K.INI", "Графики водовоздушного режима отсадочной машины крупного класса"},
        {FormGraphAir_2, "GraphAir_M.INI", "Графики водовоздушного режима отсадочной машины мелкого класса"},
    };
    // Rising component indexes show that the main window made the screens in this order.
    int previous = -1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.ini);
        EXPECT_EQ(k.screen->IniFileName.str(), dir / k.ini);
        EXPECT_EQ(k.screen->Caption(), k.title);
        EXPECT_EQ(k.screen->Owner(), FormMain);
        EXPECT_EQ(k.screen->FormStyle(), fsMDIChild);
        EXPECT_GT(k.screen->ComponentIndex(), previous);  // made in this order
        previous = k.screen->ComponentIndex();
    }
    EXPECT_EQ(std::string(FormGraph3Zoom2->Setup().Selects[0].c_str()), "select * from pu2");
}

TEST_F(JigScreensFromTheMainWindow, TheFirstShowAlsoMakesTheTwoMachineStateWindowsHidden) {
    const std::pair<TFormPuState*, int> windows[] = {{FormPu1State, 1}, {FormPu2State, 2}};
    for (const auto& [window, machine] : windows) {
        SCOPED_TRACE(machine);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->Machine(), machine);
        EXPECT_EQ(window->Owner(), FormMain);
        EXPECT_FALSE(window->Visible()) << "shown only when asked for";
    }
    EXPECT_NE(FormPu1State, FormPu2State);
    // Shown again (restored from minimized), the window makes no second pair.
    TFormPuState* first = FormPu1State;
    // Calling FormShow again, as a restore from minimised does, must keep the state windows
    // already made.
    FormMain->FormShow(FormMain);
    EXPECT_EQ(FormPu1State, first);
}

TEST_F(JigScreensFromTheMainWindow, KeysBringTheScreensAndTheSixPrintsReachThem) {
    guitest::ShowForm(FormMain);
    // AppMessageHook turns function keys into screen switches.
    Application->OnMessage = TMessageEvent(FormMain, &TFormMain::AppMessageHook);
    const WORD keys[] = {VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11};
    for (int i = 0; i < 6; ++i) {
        guitest::Key(keys[i], 0, FormMain);
        EXPECT_EQ(FormMain->CurrentForm, six()[i]) << i;
    }
    // Ctrl with F6 brings the second machine's bed-height screen, the same one F7 brings.
    guitest::Key(VK_F6, ssCtrl, FormMain);
    EXPECT_EQ(FormMain->CurrentForm, FormGraph3Zoom2);

    for (const char* t : {"PrintWeb.html", "PrintWeb2.html", "PrintWeb3.html"}) TemplateIntoProgramFolder(t);
    std::string pdf = dir / "ts.pdf";
    testlib::PrintDialogs dialogs(pdf);
    guitest::ModalDriver modal;
    std::vector<std::string> pages;
    // Six preview handlers are queued, one per print: each keeps the page's text and closes; only
    // the fourth, the second unloader report, prints to the PDF.
    for (int i = 0; i < 6; ++i)
        modal.Then([&](TCustomForm* f) {
            pages.push_back(FormWebPrint->CppWebBrowser1->PlainText().str());
            if (pages.size() == 4) FormWebPrint->ButPrint->Click();  // the second unloader report
            f->SetModalResult(mrCancel);
        });
    // Each screen loads first (nothing is loaded yet) and reports once its rows are there.
    for (TAction* a : {FormMain->ActionPrintWPK, FormMain->ActionPrintWPM, FormMain->ActionPrintTSK,
                       FormMain->ActionPrintTSM, FormMain->ActionPrintAirK, FormMain->ActionPrintAirM}) {
        a->Execute();
        testlib::WaitForStatements();
    }
    ASSERT_EQ(modal.Shown(), 6);
    // Each preview page carries the caption of the screen that made it, in the order of six().
    for (int i = 0; i < 6; ++i) EXPECT_NE(pages[i].find(six()[i]->Caption().str()), std::string::npos) << pages[i];
    std::string text = testlib::SquashBlanks(testlib::PdfText(pdf));
    for (const char* want : {"об/мин", "Отделение №1", "Отделение №3"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

// ---- Legends ---------------------------------------------------------------------------------------------------

// The box of the pixels of one colour inside r (empty when there is none).
TRect PaintedBox(const std::function<TColor(int, int)>& pixel, const TRect& r, TColor colour) {
    // The box starts inverted so the first matching pixel sets it; Right and Bottom are exclusive,
    // and no match gives an empty TRect.
    TRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (pixel(x, y) == colour) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box.Left == INT_MAX ? TRect() : box;
}

// The jig machines' screens as the operator sees them (maximised in the main window): every legend text
// stands whole in its chart's right margin, clear of the frame line of the plot, and every legend arrow
// inside the chart.
TEST_F(JigScreensFromTheMainWindow, LegendsStandWholeInsideTheChartsAndClearOfTheFrames) {
    guitest::ShowForm(FormMain);
    Application->OnMessage = TMessageEvent(FormMain, &TFormMain::AppMessageHook);
    // F6, F7, F10 and F11 bring the two bed-height and the two water-air screens.
    const WORD keys[] = {VK_F6, VK_F7, VK_F10, VK_F11};
    for (WORD key : keys) {
        guitest::Key(key, 0, FormMain);
        auto* screen = static_cast<TGraphScreen*>(FormMain->CurrentForm);
        SCOPED_TRACE(screen->Name().str());
        for (int g = 0; screen->GraphList[g]; ++g) {
            TLevelGraph* graph = screen->GraphList[g];
            const QImage picture = guitest::Grab(graph);
            auto pixel = [&](int x, int y) { return guitest::PixelOf(picture, x, y); };
            const TRect chart(0, 0, picture.width(), picture.height());
            int legends = 0;
            for (int i = 0; i < screen->ComponentCount(); ++i) {
                auto* c = dynamic_cast<TControl*>(screen->Components(i));
                // Only visible controls placed on this chart whose names contain Legend are
                // checked.
                if (!c || c->Parent() != graph || !c->Visible() || Pos("Legend", c->Name()) == 0) continue;
                SCOPED_TRACE(c->Name().str());
                ++legends;
                const TRect bounds = c->BoundsRect();
                EXPECT_GE(bounds.Left, 0);
                EXPECT_LE(bounds.Right, graph->ClientWidth()) << "cut at the chart's right edge";
                // The unit captions ("мм", "%") stand left of the plot; the curves' legends right of it.
                if (bounds.Left < graph->RegionLeft) continue;
                if (auto* label = dynamic_cast<TLabel*>(c)) {
                    // What the label paints, looked for from its left edge to the chart's right edge.
                    const TRect text = PaintedBox(pixel, TRect(bounds.Left, bounds.Top, chart.Right, bounds.Bottom),
                                                  label->Font()->Color());
                    ASSERT_FALSE(text.IsEmpty());
                    // The text must start more than a pixel right of the plot's right border,
                    // clear of the frame line.
                    EXPECT_GT(text.Left, graph->RegionRight + 1) << "the frame line crosses the text";
                    EXPECT_LE(text.Right, bounds.Right) << "the text runs past its label";
                    // Ink in the chart's last column would mean the text is cut there.
                    EXPECT_LT(text.Right, chart.Right - 1);
                } else if (auto* arrow = dynamic_cast<TArrow*>(c)) {
                    const TRect drawn = PaintedBox(pixel, bounds, arrow->Color());
                    ASSERT_FALSE(drawn.IsEmpty());
                    EXPECT_GT(drawn.Left, graph->RegionRight + 1);
                }
            }
            EXPECT_GT(legends, 0);
            // The report's picture of the chart carries the same legend: each arrow drawn whole inside it.
            graph->ExportImage(1000, 200, true);
            DrawLegendToBitmap(graph, screen, 0);
            TBitmap* bmp = graph->Bitmap;
            auto bmpPixel = [&](int x, int y) { return bmp->Canvas()->Pixels(x, y); };
            const double kx = 1000.0 / graph->Width();
            for (int i = 0; i < screen->ComponentCount(); ++i) {
                auto* arrow = dynamic_cast<TArrow*>(screen->Components(i));
                if (!arrow || arrow->Parent() != graph || !arrow->Visible()) continue;
                SCOPED_TRACE(arrow->Name().str() + " in the report");
                // The arrow's vertical middle is scaled to the picture's 200-pixel height, and a
                // band of three rows around it is searched for its colour.
                const int y = static_cast<int>((arrow->Top() + arrow->Height() / 2) * 200.0 / graph->Height());
                const TRect line = PaintedBox(bmpPixel, TRect(0, y - 1, bmp->Width(), y + 2), arrow->Color());
                ASSERT_FALSE(line.IsEmpty());
                EXPECT_LT(line.Right, bmp->Width() - 1) << "cut at the picture's right edge";
                // The drawn line may be up to two pixels shorter than the arrow's width scaled to
                // the picture, allowing for rounding.
                EXPECT_GE(line.Width() + 2, static_cast<int>(arrow->Width() * kx));
            }
            graph->UpdateChanges();
        }
    }
}

}  // namespace
