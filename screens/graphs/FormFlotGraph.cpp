/*
 * Builds the flotation trend screen on TGraphScreen with the settings from flotSetup, then five
 * charts with their titles, zoom buttons and legends. FormCreate fills GraphList and loads the
 * scales and pens. Each load then runs PrepareRows once to bind seven puf_data fields, and ReadRow
 * and AddRowPoints for every row. The two reagent charts store their specific flows on the left
 * scale through RightScaleValue. A right press edits a chart's scales between loads and converts
 * the drawn specific-flow curve again. PrintReport, also run between loads, writes the five chart
 * images and hands their names and values to the web report template.
 */
#include "screens/graphs/FormFlotGraph.h"

#include "core/EventLog.h"
#include "screens/graphs/GraphScales.h"
#include "core/MainView.h"
#include "db/SqlExpr.h"
#include "db/SqlClientDataSet.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "screens/graphs/FormGraphFLPoint.h"
#include "screens/graphs/FormWebPrint.h"

#include <algorithm>
#include <utility>
#include <vector>

// The form's global pointer; the destructor clears it only when it still points at this form.
TFormFlotGraph* FormFlotGraph = nullptr;

namespace {

// Settings the base screen runs with: one select over puf_data, a 30000 ms timer interval and a
// 300 second gap; TGraphScreen decides what each of them does.
TGraphScreenSetup flotSetup() {
    TGraphScreenSetup s;
    s.ScreenName = "TFormFlotGraph";
    s.Selects = {"select * from puf_data"};
    s.RecMoment = true;
    s.TimerInterval = 30000;
    s.ForcedReloadTick = 3;
    s.GapSeconds = 300;
    s.RaiseYMax = true;
    return s;
}

}  // namespace

// The controls are built before any field is set, because the settings below go through
// DateTimePicker1, ComboBox1 and LabelTop; SetEditMode comes last because it recolours the charts
// that buildCharts made.
TFormFlotGraph::TFormFlotGraph(TComponent* owner) : TGraphScreen(owner, flotSetup()) {
    SetName("FormFlotGraph");
    SetCaption("Графики параметров процесса флотации");
    MakeMdiScreen();

    BuildFrame();
    BuildChartArea();
    buildCharts();
    BuildWaitPanel();
    BuildClientDataSet();

    OnCreate = TNotifyEvent(this, &TFormFlotGraph::FormCreate);
    OnShow = TNotifyEvent(this, &TFormFlotGraph::FormShow);
    OnResize = TNotifyEvent(this, &TFormFlotGraph::FormResize);
    // The title bar's resize and the form's destroy go straight to the base class handlers.
    PanelTop->OnResize = TNotifyEvent(static_cast<TGraphScreen*>(this), &TGraphScreen::TitleBarResize);
    OnDestroy = TNotifyEvent(static_cast<TGraphScreen*>(this), &TGraphScreen::FormDestroy);

    PeriodDate = PeriodStart = PeriodStop = LastPointTime = 0;
    PointWindow = nullptr;
    TimerBusy = false;
    ReloadPending = true;
    DateTimePicker1->SetDate(Now());
    ComboBox1->SetItemIndex(2);
    // The folder is created before the file name is added to it, so the file can be written on
    // first use: a program in C:\App gives C:\App\config\FormFlotGraph.INI.
    IniFileName = IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFileName())) + "config";
    ForceDirectories(IniFileName);
    IniFileName = IncludeTrailingPathDelimiter(IniFileName) + "FormFlotGraph.INI";
    ShiftNumber = 1;
    LabelTop->SetCaption("Графики параметров процесса флотации ");
    LoadBusy = false;
    TimerTicks = 0;
    FormColor = 16768494;
    // Only these three widget classes get the edit-mode routing to their property dialogs.
    BuildEditRouter({"TArrow", "TLabel", "TOutField"});
    SetEditMode();
}

TFormFlotGraph::~TFormFlotGraph() {
    if (FormFlotGraph == this) FormFlotGraph = nullptr;
}

// Every chart shares the same margins, and every chart's OnChange goes to LevelGraphRPChange,
// which shares the cursor with the other charts.
TLevelGraph* TFormFlotGraph::makeChart(const char* name, int graphCount, double yMax, double yLabelStep) {
    TLevelGraph* g = MakeGraph(ChartArea, name);
    g->SetGraphTop(20);
    g->SetGraphLeft(50);
    g->SetGraphSubWidth(40);
    g->SetGraphSubHeight(10);
    g->SetGraphCount(graphCount);
    g->SetYMax(yMax);
    g->SetYLabelStep(yLabelStep);
    g->OnChange = TNotifyEvent(this, &TFormFlotGraph::LevelGraphRPChange);
    return g;
}

void TFormFlotGraph::buildCharts() {
    LevelGraphRP = makeChart("LevelGraphRP", 1, 1001, 200);
    LevelGraphPP = makeChart("LevelGraphPP", 1, 300, 50);
    LevelGraphWP = makeChart("LevelGraphWP", 1, 150, 25);
    // The two reagent charts carry two curves: curve 0 is the current flow on the left scale,
    // curve 1 is the specific flow on the right scale.
    LevelGraphRS = makeChart("LevelGraphRS", 2, 1200, 200);
    LevelGraphRN = makeChart("LevelGraphRN", 2, 60, 10);
    LevelGraphRN->SetGraphSubHeight(20);
    LevelGraphRS->SetShowRightScale(true);
    LevelGraphRS->SetRightYMin(1500);
    LevelGraphRS->SetRightYMax(9000);
    LevelGraphRS->SetRightScaleStep(1500);
    LevelGraphRN->SetShowRightScale(true);
    LevelGraphRN->SetRightYMin(50);
    LevelGraphRN->SetRightYMax(400);
    LevelGraphRN->SetRightScaleStep(50);
    // The form's first layout; ShowAllGraphs replaces it.
    LevelGraphRP->SetAlign(alTop);
    LevelGraphPP->SetAlign(alTop);
    LevelGraphWP->SetAlign(alTop);
    LevelGraphRN->SetAlign(alBottom);
    LevelGraphRS->SetAlign(alClient);

    // The members are held by reference, so the loop stores each new label in its form member.
    struct Title {
        TLabel*& label;
        const char* name;
        TLevelGraph* chart;
        const char* caption;
    } titles[] = {
        {LabelTitle1, "LabelTitle1", LevelGraphRP, "Расход исходной пульпы, м3/ч"},
        {LabelTitle2, "LabelTitle2", LevelGraphPP, "Плотность исходной пульпы, г/л"},
        {LabelTitle3, "LabelTitle3", LevelGraphWP, "Весовая нагрузка по твердому, т/ч"},
        {LabelTitle4, "LabelTitle4", LevelGraphRS, "Расход собирателя"},
        {LabelTitle5, "LabelTitle5", LevelGraphRN, "Расход вспенивателя"},
    };
    for (Title& t : titles) t.label = MakeGraphTitle(t.chart, t.name, t.caption);

    struct Zoom {
        TSpeedButton*& button;
        const char* name;
        TLevelGraph* chart;
    } zooms[] = {
        {SButLevelGraphRPZoom, "SButLevelGraphRPZoom", LevelGraphRP},
        {SButLevelGraphPPZoom, "SButLevelGraphPPZoom", LevelGraphPP},
        {SButLevelGraphWPZoom, "SButLevelGraphWPZoom", LevelGraphWP},
        {SButLevelGraphRSZoom, "SButLevelGraphRSZoom", LevelGraphRS},
        {SButLevelGraphRNZoom, "SButLevelGraphRNZoom", LevelGraphRN},
    };
    int tag = 0;
    // Tags 0 to 4 follow the chart order; the x position here holds only until FormResize places
    // the buttons from the charts' right edge.
    for (Zoom& z : zooms) z.button = MakeZoomButton(z.chart, z.name, Width() - 34, tag++);

    struct Legend {
        TLabel*& label;
        const char* name;
        TLevelGraph* chart;
        const char* caption;
        TColor color;
        bool right;
    } legends[] = {
        {LabelLegendRSLeft, "LabelLegendRSLeft", LevelGraphRS, "Текущий расход, л/ч", clRed, false},
        {LabelLegendRSRight, "LabelLegendRSRight", LevelGraphRS, "Удельный расход, мл/т", clBlue, true},
        {LabelLegendRPLeft, "LabelLegendRPLeft", LevelGraphRN, "Текущий расход, л/ч", clRed, false},
        {LabelLegendRPRight, "LabelLegendRPRight", LevelGraphRN, "Удельный расход, мл/т", clBlue, true},
    };
    // The legend colours, red and blue, are the ones SetGraphPens copies into the reagent charts'
    // pens, so each curve matches its legend.
    for (Legend& l : legends) {
        // In the margin above the plot, where no grid line runs: every grid line lies inside the plot.
        l.label = Make<TLabel>(l.chart, l.name, l.right ? Width() - 250 : 55, 0, 180, 19);
        l.label->SetTransparent(true);
        StyleFont(l.label->Font(), "Times New Roman", 16, false, l.color);
        l.label->SetCaption(l.caption);
        // Right-hand legends are anchored to the right, so they follow the chart's width between
        // resizes.
        if (l.right) l.label->SetAnchors(akTop | akRight);
    }
}

// ---- Construction and layout ------------------------------------------------------------------------------

void TFormFlotGraph::FormCreate(TObject*) {
    // The order RP, PP, WP, RS, RN is what SetGraphPens and printReport index by; slots past the
    // fifth stay null.
    TLevelGraph* charts[] = {LevelGraphRP, LevelGraphPP, LevelGraphWP, LevelGraphRS, LevelGraphRN};
    for (int i = 0; i < MaxGraphs; ++i) GraphList[i] = i < 5 ? charts[i] : nullptr;
    for (int i = 0; i < 5; ++i) ZoomFlags[i] = false;
    LoadGraphScales();
    SetGraphPens();
    DateTimePicker1->SetDate(Now());
    ReloadPending = true;
}

void TFormFlotGraph::FormShow(TObject*) {
    // Once for the whole run: the first show always lays out all graphs.
    static bool firstShow = true;
    if (firstShow) {
        firstShow = false;
        ShowAllGraphs();
    }
}

void TFormFlotGraph::FormResize(TObject*) {
    // Resize events can arrive while the constructor is still building controls; RN is the last
    // chart made, so the guard holds until every chart exists.
    if (!PanelTop || !LevelGraphRN) return;
    // The charts are laid out again for the new height, as they are shown (all, or one zoomed); the
    // buttons and legends at the right keep their place from the charts' right edge.
    LayOutCharts();
    const int w = ChartWidth();
    for (TSpeedButton* b : {SButLevelGraphRPZoom, SButLevelGraphPPZoom, SButLevelGraphWPZoom, SButLevelGraphRSZoom,
                            SButLevelGraphRNZoom})
        b->SetLeft(w - SButLevelGraphRPZoom->Width() - 16);
    // Only RS's right legend is measured; RN's right legend takes the same left edge.
    LabelLegendRSRight->SetLeft(w - LabelLegendRSRight->Width() - 50);
    LabelLegendRPRight->SetLeft(LabelLegendRSRight->Left());
    if (WaitPanel) WaitPanel->SetBounds(Width() / 2 - WaitPanel->Width() / 2, Height() / 2 - WaitPanel->Height() / 2,
                                        WaitPanel->Width(), WaitPanel->Height());
}

void TFormFlotGraph::ShowAllGraphs() { ArrangeCharts(); }

void TFormFlotGraph::ArrangeCharts() { StackGraphs(5, 20, 30); }

// ---- Rows -----------------------------------------------------------------------------------------------

double TFormFlotGraph::RightScaleValue(const TLevelGraph* g, double specific) {
    // Both conversions are clamped at 0, so a value that maps below the left scale's zero is drawn
    // at 0 and read back as 0.
    return std::max(0.0, g->RightScaleToY(specific));
}

double TFormFlotGraph::SpecificValue(const TLevelGraph* g, double stored) {
    return std::max(0.0, g->YToRightScale(stored));
}

// The fields are looked up once per load, in the order that ReadRow fills values_ and AddRowPoints
// reads it.
void TFormFlotGraph::PrepareRows(TDataSet* rows, int) {
    const char* names[7] = {"RVF", "PLF", "RGF", "TRRS", "ZRRS", "TRRP", "ZRRP"};
    for (int i = 0; i < 7; ++i) fields_[i] = rows->FieldByName(names[i]);
}

void TFormFlotGraph::ReadRow(int) {
    for (int i = 0; i < 7; ++i) values_[i] = fields_[i]->AsFloat();
}

void TFormFlotGraph::AddRowPoints(int, TDateTime at) {
    LevelGraphRP->AddPoint(0, at, values_[0], false);
    LevelGraphPP->AddPoint(0, at, values_[1], false);
    LevelGraphWP->AddPoint(0, at, values_[2], false);
    LevelGraphRS->AddPoint(0, at, values_[3], false);
    // ZRRS and ZRRP (indices 4 and 6) go through their own chart's right scale; the other five
    // values are stored as read.
    LevelGraphRS->AddPoint(1, at, RightScaleValue(LevelGraphRS, values_[4]), false);
    LevelGraphRN->AddPoint(0, at, values_[5], false);
    LevelGraphRN->AddPoint(1, at, RightScaleValue(LevelGraphRN, values_[6]), false);
}

// ---- Scales, pens, edit mode --------------------------------------------------------------------------------

void TFormFlotGraph::SaveGraphScales() { SaveLimitSections(); }

void TFormFlotGraph::LoadGraphScales() { LoadLimitSections(); }

void TFormFlotGraph::SetGraphPens() {
    if (!GraphList[0]) return;
    // Every single-curve chart gets a 2-pixel pen of colour 255; the loop stops at the first empty
    // GraphList slot.
    TPen pen;
    pen.SetWidth(2);
    pen.SetColor(255);
    for (int i = 0; i < 3 && GraphList[i]; ++i) GraphList[i]->SetGraphPen(0, &pen);
    // The reagent pens take their colours from the legend fonts, so both reagent charts must exist
    // before either is coloured.
    if (!GraphList[3] || !GraphList[4]) return;
    pen.SetColor(LabelLegendRSLeft->Font()->Color());
    GraphList[3]->SetGraphPen(0, &pen);
    pen.SetColor(LabelLegendRSRight->Font()->Color());
    GraphList[3]->SetGraphPen(1, &pen);
    pen.SetColor(LabelLegendRPLeft->Font()->Color());
    GraphList[4]->SetGraphPen(0, &pen);
    pen.SetColor(LabelLegendRPRight->Font()->Color());
    GraphList[4]->SetGraphPen(1, &pen);
}

void TFormFlotGraph::SetEditMode() {
    for (int i = 0; i < ComponentCount(); ++i) {
        // The class name is compared as a string, so only components whose class is exactly
        // TLevelGraph are recoloured.
        if (Components(i)->ClassName() != "TLevelGraph") continue;
        static_cast<TLevelGraph*>(Components(i))->SetBackColor(FormColor);
        PanelTop->SetColor(FormColor);
        PanelTopRight->SetColor(FormColor);
    }
    TGraphScreen::SetEditMode();
}

void TFormFlotGraph::OnLevelGraphMouseDown(TObject* Sender, TMouseButton, TShiftState Shift, int, int) {
    // Only a press that includes the right button opens the scale dialog.
    if (!(Shift & ssRight)) return;
    // The dialog waits for the load on its way, and loads wait while it is open: the flows drawn are read
    // before it and placed on the new scales after it, so rows that came in between (converted with the
    // old scales) would lose their specific flows to the ones read before them.
    RunBetweenLoads([this, Sender] { editScales(Sender); });
}

void TFormFlotGraph::editScales(TObject* Sender) {
    // The cast gives null when Sender is not a chart; then nothing is converted, but the dialog
    // still opens for Sender.
    auto* chart = dynamic_cast<TLevelGraph*>(Sender);
    // The specific-flow curves are stored converted with the scales of their load; new scales need
    // them converted again, or the right-hand labels would not match the curves. The reload does that
    // from the rows (after the dialog); until it can (the connection down, a load that fails) the points
    // drawn are read with the old scales and placed on the new ones.
    const bool specific = chart && (chart == LevelGraphRS || chart == LevelGraphRN);
    std::vector<TLevelGraphSlot> flows;
    // The flows are read under the old scales, before the dialog can change them.
    if (specific) flows = specificFlows(chart);
    // A dialog that is cancelled changes nothing, so no conversion and no reload follow.
    if (!EditGraphScales(dynamic_cast<TComponent*>(Sender))) return;
    if (specific) placeSpecificFlows(chart, flows);
    Reload();
}

std::vector<TLevelGraphSlot> TFormFlotGraph::specificFlows(const TLevelGraph* g) {
    // Only curve 1's slots are read, and only the bounds a slot has (HasMin, HasMax) are
    // converted.
    const auto& row = g->Slots()[1];
    std::vector<TLevelGraphSlot> flows(row.begin(), row.end());
    for (TLevelGraphSlot& s : flows) {
        if (s.HasMin) s.Min = SpecificValue(g, s.Min);
        if (s.HasMax) s.Max = SpecificValue(g, s.Max);
    }
    return flows;
}

void TFormFlotGraph::placeSpecificFlows(TLevelGraph* g, const std::vector<TLevelGraphSlot>& flows) {
    auto& row = g->Slots()[1];
    // The copy is limited to the shorter of the two lists, so slots beyond it are left untouched.
    for (std::size_t j = 0; j < flows.size() && j < row.size(); ++j) {
        TLevelGraphSlot s = flows[j];
        if (s.HasMin) s.Min = RightScaleValue(g, s.Min);
        if (s.HasMax) {
            s.Max = RightScaleValue(g, s.Max);
            // A right-hand scale that runs downwards turns the two round; one clamped to 0 may meet.
            if (s.Max < s.Min) std::swap(s.Min, s.Max);
            // When both bounds clamp to 0, for example both below the new scale's zero, Min and
            // Max meet: the slot keeps Min 0 with HasMax false and Max 0.
            s.HasMax = s.Max != s.Min;
            if (!s.HasMax) s.Max = 0;
        }
        row[j] = s;
    }
    // The chart redraws from the slots written above.
    g->UpdateChanges();
}

// ---- Cursor, value window, print ----------------------------------------------------------------------------

void TFormFlotGraph::LevelGraphRPChange(TObject* Sender) { ShareCursor(Sender); }

void TFormFlotGraph::CmdShowSatelliteClick(TObject*) {
    // The point window is made on the first click only and shown again on later clicks.
    if (!PointWindow) PointWindow = NewForm<TFormGraphFLPoint>(this, this);
    PointWindow->Show();
}

void TFormFlotGraph::PrintReport() {
    PrintBetweenLoads([this] { printReport(); });
}

void TFormFlotGraph::printReport() {
    // The report always shows every chart in its all-charts layout, whether or not one was zoomed.
    ShowAllGraphs();
    AnsiString templ = IncludeTrailingPathDelimiter(TemplateDir) + "PrintWeb5.html";
    AnsiString pics[5];
    // File names count from 0 (FL_pic0 to FL_pic4), while the template keys count from 1 (pic1 to
    // pic5).
    for (int i = 0; i < 5; ++i) pics[i] = IncludeTrailingPathDelimiter(TempDir) + "FL_pic" + IntToStr(i) + ".bmp";
    // Images are written only up to the first empty GraphList slot.
    for (int i = 0; i < 5 && GraphList[i]; ++i) {
        GraphList[i]->ExportImage(1000, 150, true);
        DrawLegendToBitmap(GraphList[i], this, 0);
        GraphList[i]->Bitmap->SaveToFile(pics[i], "BMP");
    }
    // Names and values are paired by position, so each Add to names needs its matching Add to
    // values in the same order.
    TStringList names, values;
    names.Add("QRLabelTitle");
    values.Add(LabelTop->Caption());
    names.Add("QRLabelDate");
    values.Add(FormatDateTime("dd.mm.yyyy", PeriodDate));
    TLabel* titles[] = {LabelTitle1, LabelTitle2, LabelTitle3, LabelTitle4, LabelTitle5};
    for (int i = 0; i < 5; ++i) {
        names.Add("LabelName" + IntToStr(i + 1));
        values.Add(titles[i]->Caption());
    }
    for (int i = 0; i < 5; ++i) {
        names.Add("pic" + IntToStr(i + 1) + ".BMP");
        values.Add(pics[i]);
    }
    // Without FormWebPrint the images are still written, but no report is loaded.
    if (FormWebPrint) FormWebPrint->LoadReportTemplate(templ, &names, &values);
}
