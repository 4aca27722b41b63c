/*
 * Shows a jig machine's bed height in three compartments, each chart holding a current curve and a
 * set curve, with FormGraph3Zoom1 and FormGraph3Zoom2 as the screens' global pointers. The base
 * screen loads the data through Columns, which maps the TPST_n and ZPST_n fields to curve 0 and
 * curve 1 of compartment n. The constructor builds the controls, fills GraphList and takes the
 * edit mode. FormCreate loads the scales, sets the pens from the legend arrows and lays the charts
 * out. ArrangeCharts gives the three compartments fixed shares of the chart area, and FormResize
 * places the buttons and legends from the charts' right edge. Printing exports the three charts
 * into the report template.
 */
#include "screens/graphs/FormGraph3Zoom.h"

#include "core/Global.h"
#include "screens/graphs/FormGraph3ZoomPoint.h"
#include "screens/graphs/FormWebPrint.h"
#include "screens/graphs/GraphScales.h"
#include "widgets/Arrow.h"

TFormGraph3Zoom* FormGraph3Zoom1 = nullptr;
TFormGraph3Zoom* FormGraph3Zoom2 = nullptr;

namespace {

// One colour is used for the top panels and for every chart's background.
constexpr TColor ScreenColor = 16768494;

TGraphScreenSetup bedHeightSetup(int machine) {
    // The machine's setup from JigMachineSetup, with RaiseYMax set on top of it.
    TGraphScreenSetup s = JigMachineSetup("TFormGraph3Zoom", machine, 29000, 2);
    s.RaiseYMax = true;
    return s;
}

}  // namespace

TFormGraph3Zoom::TFormGraph3Zoom(TComponent* owner, int machineNumber, const AnsiString& iniFileName)
    : TGraphScreen(owner, bedHeightSetup(machineNumber)) {
    TakeName("FormGraph3Zoom");
    MakeMdiScreen();

    BuildFrame();
    PanelTop->SetColor(ScreenColor);
    PanelTopRight->SetColor(ScreenColor);
    BuildChartArea();
    buildCharts();
    BuildWaitPanel();
    BuildQuery();

    OnCreate = TNotifyEvent(this, &TFormGraph3Zoom::FormCreate);
    OnShow = TNotifyEvent(this, &TFormGraph3Zoom::FormShow);
    OnResize = TNotifyEvent(this, &TFormGraph3Zoom::FormResize);
    OnDestroy = TNotifyEvent(static_cast<TGraphScreen*>(this), &TGraphScreen::FormDestroy);
    PanelTop->OnResize = TNotifyEvent(this, &TFormGraph3Zoom::PanelTopResize);

    ReloadPending = true;
    TimerBusy = false;
    DateTimePicker1->SetDate(Now());
    // TakeIniFile gets the given name, and a second one built from the form's name and the machine
    // number.
    TakeIniFile(iniFileName, Name() + IntToStr(machineNumber) + ".INI");
    MachineNumber = machineNumber;
    ShiftNumber = 1;
    LabelTop->SetCaption(AnsiString("Графики высоты постели в отсадочной машине ") + JigMachineClass(machineNumber) +
                         " класса");
    // GraphList is filled here, before SetEditMode and FormCreate, which both rely on it.
    GraphList[0] = LevelGraphP;
    GraphList[1] = LevelGraphR;
    GraphList[2] = LevelGraphN;
    LoadBusy = false;
    TimerTicks = 0;
    PointWindow = nullptr;
    BuildEditRouter({"TArrow", "TLabel"});
    SetEditMode();
}

// The pointer is cleared only in whichever of the two globals points at this form.
TFormGraph3Zoom::~TFormGraph3Zoom() {
    if (FormGraph3Zoom1 == this) FormGraph3Zoom1 = nullptr;
    if (FormGraph3Zoom2 == this) FormGraph3Zoom2 = nullptr;
}

void TFormGraph3Zoom::buildCharts() {
    // The members are held by reference, so each pass of the loop stores the chart, title, zoom
    // button and unit label in its form member.
    struct Chart {
        TLevelGraph*& graph;
        const char* name;
        TAlign align;
        TLabel*& title;
        const char* titleName;
        const char* caption;
        TSpeedButton*& zoom;
        const char* zoomName;
        TLabel*& unit;
        const char* unitName;
    } charts[] = {
        {LevelGraphP, "LevelGraphP", alTop, Label1, "Label1", "Отделение №1", SButLevelGraphPZoom,
         "SButLevelGraphPZoom", LabelLegendY1, "LabelLegendY1"},
        {LevelGraphR, "LevelGraphR", alClient, Label2, "Label2", "Отделение №2", SButLevelGraphRZoom,
         "SButLevelGraphRZoom", LabelLegendY2, "LabelLegendY2"},
        {LevelGraphN, "LevelGraphN", alBottom, Label3, "Label3", "Отделение №3", SButLevelGraphNZoom,
         "SButLevelGraphNZoom", LabelLegendY3, "LabelLegendY3"},
    };
    int tag = 0;
    for (Chart& c : charts) {
        TLevelGraph* g = MakeGraph(ChartArea, c.name);
        c.graph = g;
        g->SetGraphCount(2);
        g->SetYMax(401);
        g->SetYLabelStep(50);
        g->SetGraphTop(25);
        g->SetGraphLeft(50);
        g->SetGraphSubWidth(85);
        g->SetGraphSubHeight(10);
        g->SetBackColor(ScreenColor);
        g->OnChange = TNotifyEvent(this, &TFormGraph3Zoom::LevelGraphPChange);
        g->SetAlign(c.align);
        c.title = MakeGraphTitle(g, c.titleName, c.caption);
        c.zoom = MakeZoomButton(g, c.zoomName, ClientWidth() - 18 - 65, tag++);
        c.unit = Make<TLabel>(g, c.unitName, 4, 4, 30, 16);
        c.unit->SetTransparent(true);
        StyleFont(c.unit->Font(), "Times New Roman", 16, true, clNavy);
        c.unit->SetCaption("мм");
    }
    // Only until ArrangeCharts sets the sub-heights to 10, 10 and 30.
    LevelGraphN->SetGraphSubHeight(20);

    // Each compartment's legend: the text, and under it the arrow that gives the curve its pen.
    struct Legend {
        TLabel*& label;
        const char* labelName;
        TArrow*& arrow;
        const char* arrowName;
        TLevelGraph* graph;
        const char* caption;
        TColor color;
        int row;
    } legends[] = {
        {LabelLegend11, "LabelLegend11", ArrowLegend11, "ArrowLegend11", LevelGraphP, "Текущая", clRed, 0},
        {LabelLegend12, "LabelLegend12", ArrowLegend12, "ArrowLegend12", LevelGraphP, "Заданная", clBlue, 1},
        {LabelLegend21, "LabelLegend21", ArrowLegend21, "ArrowLegend21", LevelGraphR, "Текущая", clRed, 0},
        {LabelLegend22, "LabelLegend22", ArrowLegend22, "ArrowLegend22", LevelGraphR, "Заданная", clBlue, 1},
        {LabelLegend31, "LabelLegend31", ArrowLegend31, "ArrowLegend31", LevelGraphN, "Текущая", clRed, 0},
        {LabelLegend32, "LabelLegend32", ArrowLegend32, "ArrowLegend32", LevelGraphN, "Заданная", clBlue, 1},
    };
    for (Legend& l : legends) {
        // Row 0 sits at 22 and row 1 at 56, and each arrow is 17 pixels below its label.
        const int top = 22 + l.row * 34;
        l.label = Make<TLabel>(l.graph, l.labelName, ClientWidth() - 75 - 5, top, 75, 16);
        // A fixed width: the layout places the arrows from it, and they end inside the chart only when
        // the label is as wide as they are long.
        l.label->SetAutoSize(false);
        l.label->SetTransparent(true);
        StyleFont(l.label->Font(), "Times New Roman", 16, false, clNavy);
        l.label->SetCaption(l.caption);
        // The arrow starts 10 pixels inside the 75-pixel label and is 55 long, so it ends 10
        // pixels before the label's right edge.
        l.arrow = Make<TArrow>(l.graph, l.arrowName, l.label->Left() + 10, top + 17, 55, 14);
        l.arrow->SetArrowWidth(3);
        l.arrow->SetColor(l.color);
    }
    TLevelGraph* compartments[3] = {LevelGraphP, LevelGraphR, LevelGraphN};
    for (int n = 1; n <= 3; ++n) {
        // For n = 1 to 3: TPST_n goes to curve 0 and ZPST_n to curve 1 of compartment n, matching
        // the red current and blue set legends.
        Columns.push_back({0, "TPST_" + IntToStr(n), compartments[n - 1], 0});
        Columns.push_back({0, "ZPST_" + IntToStr(n), compartments[n - 1], 1});
    }
}

// ---- Construction and layout ------------------------------------------------------------------------------

void TFormGraph3Zoom::FormCreate(TObject*) {
    // The window caption repeats the title set in the constructor, which includes the machine
    // class.
    SetCaption(LabelTop->Caption());
    ComboBox1->SetItemIndex(2);
    for (int i = 0; i < MaxGraphs; ++i) ZoomFlags[i] = false;
    LoadGraphScales();
    // The pens are set after the scales load and read the legend arrows' colours, red for current
    // and blue for set.
    SetGraphPens();
    DateTimePicker1->SetDate(Now());
    ShowAllGraphs();
}

void TFormGraph3Zoom::FormShow(TObject*) {
    // The title is centred twice: once before and once after pending messages are handled, so the
    // second pass uses the sizes those messages settle.
    PanelTopResize(PanelTop);
    Application->ProcessMessages();
    PanelTopResize(PanelTop);
}

void TFormGraph3Zoom::PanelTopResize(TObject*) { CentreTitle(); }

void TFormGraph3Zoom::FormResize(TObject*) {
    // The guard holds until LabelLegend32, the last control buildCharts makes, exists.
    if (!PanelTop || !LevelGraphN || !LabelLegend32) return;
    PanelTopResize(PanelTop);
    // The charts are laid out again for the new height, as they are shown (all, or one zoomed).
    LayOutCharts();
    // From the charts' right edge: a maximised screen's frame lies outside what is seen, and a
    // scroll bar beside the charts covers what lies under it.
    const int w = ChartWidth();
    for (TSpeedButton* b : {SButLevelGraphPZoom, SButLevelGraphRZoom, SButLevelGraphNZoom})
        b->SetLeft(w - b->Width() - 65);
    // Every legend takes the x position measured from LabelLegend11, which works because all six
    // labels have the same fixed width of 75.
    const int x = w - LabelLegend11->Width() - 5;
    for (TLabel* l : {LabelLegend11, LabelLegend12, LabelLegend21, LabelLegend22, LabelLegend31, LabelLegend32})
        l->SetLeft(x);
    for (TArrow* a : {ArrowLegend11, ArrowLegend12, ArrowLegend21, ArrowLegend22, ArrowLegend31, ArrowLegend32})
        a->SetLeft(x + 10);
    if (WaitPanel)
        WaitPanel->SetBounds(Width() / 2 - WaitPanel->Width() / 2, Height() / 2 - WaitPanel->Height() / 2,
                             WaitPanel->Width(), WaitPanel->Height());
}

void TFormGraph3Zoom::ShowAllGraphs() { ArrangeCharts(); }

void TFormGraph3Zoom::ArrangeCharts() {
    const int area = ChartArea->ClientHeight();
    // Example: an area of 620 gives h 600, so the heights are 200, 620 - 200 - 210 = 210 and 210;
    // together they always fill the area.
    const int h = area - 20;
    const int subHeights[3] = {10, 10, 30};
    for (int i = 0; i < 3 && GraphList[i]; ++i) {
        GraphList[i]->SetGraphSubHeight(subHeights[i]);
        // Only the bottom chart shows the time scale.
        GraphList[i]->SetShowScaleX(i == 2);
        GraphList[i]->SetVisible(true);
    }
    // The first compartment a third at the top, the third a third and 10 pixels at the bottom, the
    // second between them.
    ShownAlone = -1;
    PlaceCharts({LevelGraphP, LevelGraphR, LevelGraphN}, {h / 3, area - h / 3 - (h / 3 + 10), h / 3 + 10});
    AllGraphsShown = true;
}

void TFormGraph3Zoom::ShowOneGraph(int ix) {
    // The flag is cleared before the base class zooms the chart.
    AllGraphsShown = false;
    TGraphScreen::ShowOneGraph(ix);
}

// ---- Pens, cursor, value window, print ----------------------------------------------------------------------

void TFormGraph3Zoom::SetGraphPens() { PensFromLegendArrows(); }

void TFormGraph3Zoom::LevelGraphPChange(TObject* Sender) { ShareCursor(Sender); }

void TFormGraph3Zoom::CmdShowSatelliteClick(TObject*) {
    if (!PointWindow) PointWindow = NewForm<TFormGraph3ZoomPoint>(this, this);
    PointWindow->Show();
}

void TFormGraph3Zoom::PrintReport() {
    PrintBetweenLoads([this] { printReport(); });
}

void TFormGraph3Zoom::printReport() {
    AnsiString templ = PrintTemplatePrefix + "PrintWeb3.html";
    ShowAllGraphs();
    // No chart is zoomed any more: its button's next press zooms it again, not shows all once more.
    for (bool& zoomed : ZoomFlags) zoomed = false;
    // The buttons and legends are placed again for the new layout, and pending messages are
    // handled, before the charts are exported.
    FormResize(this);
    Application->ProcessMessages();
    TStringList names, values;
    names.Add("QRLabelTitle");
    values.Add(LabelTop->Caption());
    names.Add("QRLabelDate");
    values.Add(FormatDateTime("dd.mm.yyyy", PeriodDate));
    TLabel* titles[] = {Label1, Label2, Label3};
    for (int i = 0; i < 3; ++i) {
        names.Add("LabelName" + IntToStr(i + 1));
        values.Add(titles[i]->Caption());
    }
    // Each file name and its key are added in the same pass, so names and values stay paired;
    // files are HS_pic0 to HS_pic2 under PrintTemplatePrefix, with keys pic1_tmp to pic3_tmp.
    for (int i = 0; i < 3 && GraphList[i]; ++i) {
        AnsiString pic = PrintTemplatePrefix + "HS_pic" + IntToStr(i) + ".bmp";
        GraphList[i]->ExportImage(1000, 200, true);
        DrawLegendToBitmap(GraphList[i], this, 0);
        GraphList[i]->Bitmap->SaveToFile(pic, "BMP");
        names.Add("pic" + IntToStr(i + 1) + "_tmp.BMP");
        values.Add(pic);
    }
    if (FormWebPrint) FormWebPrint->LoadReportTemplate(templ, &names, &values);
}
