/*
 * Builds and runs the water-air cycle screen of one jig machine. It has a frequency chart stacked
 * over a chart of the three phase shares, each with its unit label, zoom button and legend arrows.
 * The constructor makes the controls and gives the base screen its data columns and chart list;
 * FormCreate then sets the title and the pens, and the resize handlers keep the title bar, the
 * legends and the charts in place. Either zoom button switches between one chart filling the area
 * and both in halves, and GraphZoomed keeps that choice through reloads. The two charts share one
 * cursor, and the report widens their right margins only while it exports them as pictures.
 */
#include "screens/graphs/FormGraphAir.h"

#include "core/Global.h"
#include "screens/graphs/FormGraphAirPoint.h"
#include "screens/graphs/FormWebPrint.h"
#include "screens/graphs/GraphScales.h"
#include "widgets/Arrow.h"

#include <algorithm>

// There is one screen per machine. The destructor sets to null whichever of these two points at
// the screen being destroyed.
TFormGraphAir* FormGraphAir_1 = nullptr;
TFormGraphAir* FormGraphAir_2 = nullptr;

namespace {

// Room under a chart's plot: a narrow margin for the frequency chart stacked over the phases, the
// hour labels' height under the chart that shows them.
constexpr int StackedSubHeight = 10;
constexpr int TimeScaleSubHeight = 20;

// Starts from the shared jig-machine setup, then sets the flags that check after each reload and
// pass reload errors back to the caller.
TGraphScreenSetup waterAirSetup(int machine) {
    TGraphScreenSetup s = JigMachineSetup("TFormGraphAir", machine, 31000, 5);
    s.CheckAfterReload = s.ReloadErrorsToCaller = true;
    return s;
}

}  // namespace

TFormGraphAir::TFormGraphAir(TComponent* owner, int machineNumber, const AnsiString& iniFileName)
    : TGraphScreen(owner, waterAirSetup(machineNumber)) {
    TakeName("FormGraphAir");
    MakeMdiScreen();

    // The title bar: the title centred, the date and the period right after it.
    BuildFrame("LabelTop2");
    // Both names refer to the one title label BuildFrame made, so later code may use either.
    LabelTop2 = LabelTop;
    // The first PanelTopResize call records this 34 px as the bar's smallest height, as long as
    // TitleBarHeight is still 0 at that time.
    PanelTop->SetHeight(34);
    PanelTop->SetColor(clSkyBlue);
    LabelLeft->SetVisible(false);
    PanelTopRight->SetVisible(false);
    LabelTop2->SetParent(PanelTop);
    // With no alignment, the label stays where PanelTopResize puts it rather than where the panel
    // would align it.
    LabelTop2->SetAlign(alNone);
    LabelTop2->SetAutoSize(true);
    LabelTop2->SetTop(6);
    // The date picker and the period box move into the title bar at the title's top, and
    // PanelTopResize places them after the title.
    for (TControl* c : std::initializer_list<TControl*>{DateTimePicker1, ComboBox1}) {
        c->SetParent(PanelTop);
        c->SetTop(6);
    }
    BuildChartArea();

    struct Chart {
        TLevelGraph*& graph;
        const char* name;
        TAlign align;
        double yMax, yLabelStep;
        int subHeight;
        TLabel*& unit;
        const char* unitName;
        const char* unitCaption;
        TSpeedButton*& zoom;
        const char* zoomName;
        void (TFormGraphAir::*zoomClick)(TObject*);
        void (TFormGraphAir::*change)(TObject*);
    } charts[] = {
        {LevelGraphKKP, "LevelGraphKKP", alTop, 126, 25, StackedSubHeight, Label2, "Label2", "колеб./мин",
         SButLevelGraphZoomKKP, "SButLevelGraphZoomKKP", &TFormGraphAir::SButLevelGraphZoomKKPClick,
         &TFormGraphAir::LevelGraphKKPChange},
        {LevelGraphAir, "LevelGraphAir", alClient, 101, 20, TimeScaleSubHeight, Label1, "Label1", "%",
         SButLevelGraphZoomAir, "SButLevelGraphZoomAir", &TFormGraphAir::SButLevelGraphZoomAirClick,
         &TFormGraphAir::LevelGraphAirChange},
    };
    // Tags run in chart order: the frequency button gets 0 and the phase button 1, the same order
    // as ShowOneGraph's ix.
    int tag = 0;
    for (Chart& c : charts) {
        TLevelGraph* g = MakeGraph(ChartArea, c.name);
        c.graph = g;
        g->SetAlign(c.align);
        g->SetGraphCount(4);
        g->SetGraphTop(25);
        g->SetGraphLeft(60);
        g->SetGraphSubWidth(120);
        g->SetGraphSubHeight(c.subHeight);
        g->SetColor(clSkyBlue);
        g->SetBackColor(clSkyBlue);
        g->SetYMax(c.yMax);
        g->SetYLabelStep(c.yLabelStep);
        g->SetRightYMin(5);
        g->SetRightYMax(75);
        g->SetRightScaleStep(5);
        // Each chart gets its own change handler, which copies its cursor time to the other chart.
        g->OnChange = TNotifyEvent(this, c.change);
        c.unit = Make<TLabel>(g, c.unitName, 6, 4, 80, 16);
        c.unit->SetTransparent(true);
        StyleFont(c.unit->Font(), "Times New Roman", 16, true, clNavy);
        c.unit->SetCaption(c.unitCaption);
        // Placed from the form's width for now; placeChartControls moves it to ChartWidth() - 130
        // once the layout is known.
        c.zoom = MakeZoomButton(g, c.zoomName, Width() - 130, tag++);
        c.zoom->SetHeight(20);
        c.zoom->OnClick = TNotifyEvent(this, c.zoomClick);
    }

    // Each legend: the text, and under it the arrow that gives the curve its pen.
    struct Legend {
        TArrow*& arrow;
        const char* arrowName;
        TLabel*& label;
        const char* labelName;
        TLevelGraph* graph;
        const char* caption;
        TColor color;
        int row;
    } legends[] = {
        {ArrowLegendKKP, "ArrowLegendKKP", LabelLegendKKP, "LabelLegendKKP", LevelGraphKKP, "Частота колебаний",
         clGreen, 0},
        {ArrowLegendTIN, "ArrowLegendTIN", LabelLegendTIN, "LabelLegendTIN", LevelGraphAir, "Фаза впуска", clRed, 0},
        {ArrowLegendTOUT, "ArrowLegendTOUT", LabelLegendTOUT, "LabelLegendTOUT", LevelGraphAir, "Фаза выпуска", clBlue,
         1},
        {ArrowLegendTPAUSA, "ArrowLegendTPAUSA", LabelLegendTPAUSA, "LabelLegendTPAUSA", LevelGraphAir, "Фаза паузы",
         clPurple, 2},
    };
    for (Legend& l : legends) {
        // A legend's row gives its top: row 0 at 24, row 1 at 58, row 2 at 92. The frequency
        // legend is alone on its own chart, and the three phases are stacked on the phase chart.
        const int top = 24 + l.row * 34;
        // Sized to its text, so the legend fits the margin right of the plot. The frequency's caption,
        // whose width places all four legends, takes two lines: on one it would reach across the plot's
        // frame line.
        const bool twoLines = &l.label == &LabelLegendKKP;
        l.label = Make<TLabel>(l.graph, l.labelName, Width() - 150, top, twoLines ? 80 : 100, 16);
        l.label->SetAutoSize(true);
        l.label->SetWordWrap(twoLines);
        l.label->SetTransparent(true);
        StyleFont(l.label->Font(), "Arial", 12, true, l.color);
        l.label->SetCaption(l.caption);
        // The arrow goes 1 px under its label. The label's height is read after the caption is
        // set, so a two-line label pushes its arrow lower.
        l.arrow = Make<TArrow>(l.graph, l.arrowName, Width() - 150, top + l.label->Height() + 1, 60, 14);
        l.arrow->SetArrowWidth(3);
        l.arrow->SetColor(l.color);
    }

    // Two default buttons, never seen: Enter reloads whichever chart is shown.
    ButReload->SetParent(LevelGraphAir);
    // At left -100 the button lies outside the chart. It runs the same reload handler as
    // ButReload, so Enter still reloads while the phase chart, ButReload's parent, is hidden.
    BitBtn1 = Make<TBitBtn>(LevelGraphKKP, "BitBtn1", -100, 4, 75, 25);
    BitBtn1->SetCaption("Обновить");
    BitBtn1->SetDefault(true);
    BitBtn1->OnClick = TNotifyEvent(static_cast<TGraphScreen*>(this), &TGraphScreen::ButReloadClick);

    // These are the chart's curve indexes for each column: the phases are curves 0 to 2 of the
    // phase chart, in the same order as SetGraphPens and the value window's pie.
    Columns = {{0, "TIN", LevelGraphAir, 0},
               {0, "TOUT", LevelGraphAir, 1},
               {0, "TPAUSA", LevelGraphAir, 2},
               {0, "KKP", LevelGraphKKP, 0}};
    // Index 0 is the frequency chart and 1 the phase chart, matching ShowOneGraph's ix.
    GraphList[0] = LevelGraphKKP;
    GraphList[1] = LevelGraphAir;
    BuildWaitPanel();
    BuildQuery();

    OnCreate = TNotifyEvent(this, &TFormGraphAir::FormCreate);
    OnShow = TNotifyEvent(this, &TFormGraphAir::FormShow);
    OnResize = TNotifyEvent(this, &TFormGraphAir::FormResize);
    OnDestroy = TNotifyEvent(static_cast<TGraphScreen*>(this), &TGraphScreen::FormDestroy);
    PanelTop->OnResize = TNotifyEvent(this, &TFormGraphAir::PanelTopResize);

    LoadBusy = false;
    MachineNumber = machineNumber;
    TakeIniFile(iniFileName, Name() + ".INI");
    ReloadPending = true;
    TimerBusy = false;
    DateTimePicker1->SetDate(Now());
    ShiftNumber = 2;  // until the first reload
    TimerTicks = 0;
    PointWindow = nullptr;
    LoadGraphScales();
    BuildEditRouter({"TArrow", "TLabel"});
    SetEditMode();
    GraphZoomed = false;
}

TFormGraphAir::~TFormGraphAir() {
    if (FormGraphAir_1 == this) FormGraphAir_1 = nullptr;
    if (FormGraphAir_2 == this) FormGraphAir_2 = nullptr;
}

// ---- Construction and layout ------------------------------------------------------------------------------

void TFormGraphAir::FormCreate(TObject*) {
    // The window caption takes the same text. PanelTopResize measures this caption to decide
    // whether the title fits on one line.
    LabelTop2->SetCaption(AnsiString("Графики водовоздушного режима отсадочной машины ") +
                          JigMachineClass(MachineNumber) + " класса");
    SetCaption(LabelTop2->Caption());
    ComboBox1->SetItemIndex(2);
    DateTimePicker1->SetDate(Now());
    ReloadPending = true;
    LoadGraphScales();
    // Runs after the controls exist, so each curve takes its legend arrow's width and colour from
    // the start.
    SetGraphPens();
    ShowBothGraphs();
}

void TFormGraphAir::FormShow(TObject*) {
    // The title bar is laid out first, since its height sets how much room the charts get.
    PanelTopResize(PanelTop);
    ShowBothGraphs();
}

void TFormGraphAir::FormResize(TObject*) {
    // Resize events can arrive before the constructor has made the charts; until then there is
    // nothing to lay out.
    if (!LevelGraphAir) return;
    // The charts are laid out again for the new height, as they are shown (both, or one zoomed).
    LayOutCharts();
    placeChartControls();
}

void TFormGraphAir::PanelTopResize(TObject*) {
    // The guard waits for the last legend the constructor makes, because placeChartControls moves
    // all the legends.
    if (!LabelLegendTPAUSA) return;
    if (TitleBarHeight == 0) TitleBarHeight = PanelTop->Height();
    const int w = PanelTop->Width();
    constexpr int gap = 4, margin = 4;
    // The period choice's width: the date picker, a gap and the period box.
    const int choice = DateTimePicker1->Width() + gap + ComboBox1->Width();
    // The title on one line, centred with the period choice right after it, while the bar has room
    // for both; else its lines fill the room left of the period choice and the bar grows to hold them.
    int lines = 0;
    const bool oneLine = FitsOnOneLine(LabelTop2->Font(), LabelTop2->Caption(), w - choice - gap - 2 * margin, lines);
    LabelTop2->SetWordWrap(!oneLine);
    if (!oneLine) LabelTop2->SetWidth(w - choice - gap - 2 * margin);
    // An autosized label takes its text's width (or, wrapped, its lines' height) itself.
    LabelTop2->SetAutoSize(false);
    LabelTop2->SetAutoSize(true);
    // Example: with w = 800, a 100 px picker and a 120 px box, choice is 224 and the room is 564.
    // A 500 px title then fits on one line and is placed at max(4, (800 - 500 - 4 - 224) / 2) =
    // 36. The picker follows at 540 and the box at 644.
    LabelTop2->SetLeft(std::max(margin, (w - LabelTop2->Width() - gap - choice) / 2));
    DateTimePicker1->SetLeft(LabelTop2->Left() + LabelTop2->Width() + gap);
    ComboBox1->SetLeft(DateTimePicker1->Left() + DateTimePicker1->Width() + gap);
    // The bar grows to hold a wrapped title with 6 px under it, and never shrinks below its
    // recorded height.
    PanelTop->SetHeight(std::max(TitleBarHeight, LabelTop2->Top() + LabelTop2->Height() + 6));
    placeChartControls();
    // Only the horizontal position is set here, centring the wait panel across the bar's width.
    WaitPanel->SetLeft((w - WaitPanel->Width()) / 2);
}

void TFormGraphAir::placeChartControls() {
    if (!LabelLegendTPAUSA) return;
    // From the charts' right edge, left of a scroll bar beside them.
    const int w = ChartWidth();
    SButLevelGraphZoomKKP->SetLeft(w - 130);
    SButLevelGraphZoomAir->SetLeft(w - 130);
    // The frequency caption's width, which is the widest because it is wrapped, and a 15 px margin
    // set one left edge for all eight legend controls.
    const int x = w - LabelLegendKKP->Width() - 15;
    for (TControl* c : std::initializer_list<TControl*>{ArrowLegendKKP, LabelLegendKKP, ArrowLegendTIN, LabelLegendTIN,
                                                        ArrowLegendTOUT, LabelLegendTOUT, ArrowLegendTPAUSA,
                                                        LabelLegendTPAUSA})
        c->SetLeft(x);
}

// Any call to arrange the charts shows both, stacked.
void TFormGraphAir::ArrangeCharts() { ShowBothGraphs(); }

void TFormGraphAir::ShowBothGraphs() {
    // Halves of the area: with 601 px the frequency chart gets 300 and the phase chart 301, so the
    // odd pixel goes to the lower chart.
    const int area = ChartArea->ClientHeight();
    // Only the lower chart shows the hours; the upper one keeps just a narrow margin under its
    // plot.
    LevelGraphKKP->SetShowScaleX(false);
    LevelGraphKKP->SetGraphSubHeight(StackedSubHeight);
    LevelGraphKKP->SetVisible(true);
    LevelGraphAir->SetShowScaleX(true);
    LevelGraphAir->SetGraphSubHeight(TimeScaleSubHeight);
    LevelGraphAir->SetVisible(true);
    ShownAlone = -1;
    PlaceCharts({LevelGraphKKP, LevelGraphAir}, {area / 2, area - area / 2});
    GraphZoomed = false;
}

// The hidden chart moves to the opposite edge and the shown one takes the whole area. Alignment is
// held off until both have changed, so they are aligned once, together.
void TFormGraphAir::ShowOneGraph(int ix) {
    TLevelGraph* shown = ix == 0 ? LevelGraphKKP : LevelGraphAir;
    TLevelGraph* hidden = ix == 0 ? LevelGraphAir : LevelGraphKKP;
    DisableAlign();
    hidden->SetAlign(ix == 0 ? alBottom : alTop);
    hidden->SetVisible(false);
    shown->SetVisible(true);
    shown->SetAlign(alClient);
    shown->SetShowScaleX(true);
    // Alone, the frequency chart shows the hours too: they need their room under the plot, or the
    // chart's edge cuts them off.
    shown->SetGraphSubHeight(TimeScaleSubHeight);
    EnableAlign();
    // ShownAlone records which chart fills the area; ShowBothGraphs sets it back to -1.
    ShownAlone = ix == 0 ? 0 : 1;
    PlaceCharts({shown}, {ChartArea->ClientHeight()});
    GraphZoomed = true;
}

// When a chart is zoomed, either button brings back both charts, whichever chart is zoomed.
void TFormGraphAir::SButLevelGraphZoomKKPClick(TObject*) {
    if (GraphZoomed) ShowBothGraphs();
    else ShowOneGraph(0);
}

void TFormGraphAir::SButLevelGraphZoomAirClick(TObject*) {
    if (GraphZoomed) ShowBothGraphs();
    else ShowOneGraph(1);
}

void TFormGraphAir::ReloadThen(TNext done) {
    // A zoomed chart stays alone through the reload; only the stacked layout is arranged again
    // first.
    if (!GraphZoomed) ArrangeCharts();
    TGraphScreen::ReloadThen(std::move(done));
}

// ---- Pens, cursor, value window, print ----------------------------------------------------------------------

void TFormGraphAir::SetGraphPens() {
    struct Curve {
        TArrow* arrow;
        TLabel* label;
        TLevelGraph* graph;
        int curve;
    } curves[] = {{ArrowLegendTIN, LabelLegendTIN, LevelGraphAir, 0},
                  {ArrowLegendTOUT, LabelLegendTOUT, LevelGraphAir, 1},
                  {ArrowLegendTPAUSA, LabelLegendTPAUSA, LevelGraphAir, 2},
                  {ArrowLegendKKP, LabelLegendKKP, LevelGraphKKP, 0}};
    // One pen is set to each arrow's width and colour just before it is passed for that curve.
    TPen pen;
    for (const Curve& c : curves) {
        pen.SetWidth(c.arrow->ArrowWidth());
        pen.SetColor(c.arrow->Color());
        c.graph->SetGraphPen(c.curve, &pen);
        c.label->Font()->SetColor(c.arrow->Color());
    }
}

// Each chart's change handler sets the other chart's cursor, so both show the same moment.
void TFormGraphAir::LevelGraphKKPChange(TObject*) { LevelGraphAir->SetCursorTime(LevelGraphKKP->CursorTime()); }

void TFormGraphAir::LevelGraphAirChange(TObject*) { LevelGraphKKP->SetCursorTime(LevelGraphAir->CursorTime()); }

void TFormGraphAir::CmdShowSatelliteClick(TObject*) {
    // The window is made on the first click and kept; later clicks only show it again.
    if (!PointWindow) PointWindow = NewForm<TFormGraphAirPoint>(this, this);
    PointWindow->Show();
}

void TFormGraphAir::PrintReport() {
    // The report runs between loads, as PrintBetweenLoads arranges, so data does not change while
    // the pictures are made.
    PrintBetweenLoads([this] { printReport(); });
}

void TFormGraphAir::printReport() {
    const AnsiString templ = "PrintWeb2.html";
    // Both charts are stacked and laid out, and pending messages are handled, so the exports see
    // the final layout.
    ShowBothGraphs();
    FormResize(this);
    Application->ProcessMessages();
    AnsiString pics[2];
    // This gives "AIR_pic0.bmp" for the frequency chart and "AIR_pic1.bmp" for the phase chart,
    // written to the current folder.
    for (int i = 0; i < 2; ++i) pics[i] = "AIR_pic" + IntToStr(i) + ".bmp";
    {
        // The pictures get a wider right margin, and the frequency legend moves left into it; the
        // screen gets both back whatever happens while the pictures are made.
        struct Restore {
            TFormGraphAir* s;
            int kkpSubWidth, airSubWidth, legendLeft;
            ~Restore() {
                s->LevelGraphKKP->SetGraphSubWidth(kkpSubWidth);
                s->LevelGraphAir->SetGraphSubWidth(airSubWidth);
                s->LabelLegendKKP->SetLeft(legendLeft);
                s->ArrowLegendKKP->SetLeft(legendLeft);
            }
        } restore{this, LevelGraphKKP->GraphSubWidth(), LevelGraphAir->GraphSubWidth(), LabelLegendKKP->Left()};

        // Wider than the 120 px the constructor gives, so the legends drawn into the picture have
        // room.
        LevelGraphKKP->SetGraphSubWidth(150);
        LevelGraphKKP->ExportImage(1000, 400, true);
        // The frequency legend sits 20 px further left only while it is drawn into the bitmap, and
        // goes back before the next step.
        LabelLegendKKP->SetLeft(restore.legendLeft - 20);
        ArrowLegendKKP->SetLeft(restore.legendLeft - 20);
        DrawLegendToBitmap(LevelGraphKKP, this, 0);
        LabelLegendKKP->SetLeft(restore.legendLeft);
        ArrowLegendKKP->SetLeft(restore.legendLeft);
        // Saved only after the legend has been drawn into the bitmap, so the picture includes it.
        LevelGraphKKP->Bitmap->SaveToFile(pics[0], "BMP");
        // Set back at once, so the phase chart is exported with the frequency chart already
        // restored. The Restore destructor sets these values again on leaving the block.
        LevelGraphKKP->SetGraphSubWidth(restore.kkpSubWidth);

        LevelGraphAir->SetGraphSubWidth(150);
        LevelGraphAir->ExportImage(1000, 400, true);
        DrawLegendToBitmap(LevelGraphAir, this, 0);
        LevelGraphAir->Bitmap->SaveToFile(pics[1], "BMP");
        LevelGraphAir->SetGraphSubWidth(restore.airSubWidth);
    }
    // Names and values are parallel lists, added in pairs so that entry i of one goes with entry i
    // of the other.
    TStringList names, values;
    names.Add("QRLabelTitle");
    values.Add(LabelTop2->Caption());
    names.Add("QRLabelDate");
    values.Add(FormatDateTime("dd.mm.yyyy", PeriodDate));
    names.Add("pic1_tmp.BMP");
    values.Add(pics[0]);
    names.Add("pic2_tmp.BMP");
    values.Add(pics[1]);
    // With no web print form the pictures are still written, but no report template is loaded.
    if (FormWebPrint) FormWebPrint->LoadReportTemplate(templ, &names, &values);
}
