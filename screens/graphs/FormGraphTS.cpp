/*
 * Builds the unloader-speed screen for one jig machine: a two-row title bar (the title, then a
 * legend of three coloured arrows and labels) above one chart, LevelGraphN, whose three curves are
 * filled from the columns TS_1..TS_3. The constructor lays out the controls, maps the curves to
 * their columns and hooks up the handlers. FormCreate then sets the title from the machine's
 * class, applies the arrows' pens to the curves and lays out the title bar. PanelTopResize keeps
 * the title inside the bar by wrapping it and pushing the legend row down. The value-at-cursor
 * window is created on the first request and reused after that.
 */
#include "screens/graphs/FormGraphTS.h"

#include "core/Global.h"
#include "screens/graphs/FormGraphTSPoint.h"
#include "widgets/Arrow.h"

#include <algorithm>

TFormGraphTS* FormGraphTS_1 = nullptr;
TFormGraphTS* FormGraphTS_2 = nullptr;

namespace {

TGraphScreenSetup unloaderSetup(int machine) {
    TGraphScreenSetup s = JigMachineSetup("TFormGraphTS", machine, 23000, 5);
    s.CheckAfterReload = s.ReloadErrorsToCaller = true;
    return s;
}

}  // namespace

TFormGraphTS::TFormGraphTS(TComponent* owner, int machineNumber, const AnsiString& iniFileName)
    : TGraphScreen(owner, unloaderSetup(machineNumber)) {
    TakeName("FormGraphTS");
    MakeMdiScreen();

    BuildFrame("LabelTop2");
    // The frame's title label is kept under this name, and the rest of the class uses it.
    LabelTop2 = LabelTop;
    PanelTop->SetColor(clCream);
    PanelTopRight->SetColor(clCream);
    // The title bar has two rows: the title beside the period choice, and the legend under it.
    PanelTop->SetHeight(62);
    LabelLeft->SetVisible(false);
    LabelTop2->SetAlign(alNone);
    // This is a first layout only: one 36-pixel row left of the period choice. PanelTopResize
    // recomputes it once the caption is known.
    LabelTop2->SetBounds(0, 0, PanelTop->Width() - PanelTopRight->Width(), 36);
    LabelTop2->SetAnchors(akLeft | akTop | akRight);
    // The entries hold references to the member pointers, so the loop below fills ArrowTS_n and
    // LabelTS_n themselves.
    struct Legend {
        TArrow*& arrow;
        const char* arrowName;
        TLabel*& label;
        const char* labelName;
        const char* caption;
        TColor color;
    } legends[] = {
        {ArrowTS_1, "ArrowTS_1", LabelTS_1, "LabelTS_1", "Отделение №1", clRed},
        {ArrowTS_2, "ArrowTS_2", LabelTS_2, "LabelTS_2", "Отделение №2", clBlue},
        {ArrowTS_3, "ArrowTS_3", LabelTS_3, "LabelTS_3", "Отделение №3", clGreen},
    };
    // The legend entries are 180 pixels apart, with each arrow at x = 8, 188 and 368 and its label
    // 34 pixels to the right of it.
    int x = 8;
    for (Legend& l : legends) {
        l.arrow = Make<TArrow>(PanelTop, l.arrowName, x, 42, 30, 14);
        l.arrow->SetArrowWidth(3);
        l.arrow->SetColor(l.color);
        l.label = Make<TLabel>(PanelTop, l.labelName, x + 34, 40, 130, 16);
        l.label->SetTransparent(true);
        StyleFont(l.label->Font(), "Times New Roman", 16, true, l.color);
        l.label->SetCaption(l.caption);
        x += 180;
    }

    LevelGraphN = MakeGraph(this, "LevelGraphN");
    LevelGraphN->SetAlign(alClient);
    LevelGraphN->SetGraphCount(3);
    LevelGraphN->SetYMax(101);
    LevelGraphN->SetYLabelStep(10);
    LevelGraphN->SetGraphTop(25);
    LevelGraphN->SetGraphLeft(60);
    LevelGraphN->SetGraphSubWidth(60);
    LevelGraphN->SetGraphSubHeight(40);
    LevelGraphN->SetBackColor(clCream);
    LevelGraphN->SetShowRightScale(true);
    LevelGraphN->SetRightYMin(150);
    LevelGraphN->SetRightYMax(1500);
    LevelGraphN->SetRightScaleStep(150);
    struct Unit {
        TLabel*& label;
        const char* name;
        const char* caption;
        bool right;
    } units[] = {{LabelLegendY1, "LabelLegendY1", "%", false}, {LabelLegendY2, "LabelLegendY2", "об/мин", true}};
    for (Unit& u : units) {
        // The "об/мин" label sits 70 pixels in from the right edge and is anchored there, so it
        // stays over the right scale on a resize. The "%" label stays at x = 20.
        u.label = Make<TLabel>(LevelGraphN, u.name, u.right ? ClientWidth() - 70 : 20, 4, 60, 16);
        u.label->SetTransparent(true);
        StyleFont(u.label->Font(), "Times New Roman", 16, true, clNavy);
        u.label->SetCaption(u.caption);
        if (u.right) u.label->SetAnchors(akTop | akRight);
    }
    // Curve i of LevelGraphN is filled from the column "TS_" + (i + 1), so curve 0 is TS_1.
    for (int i = 0; i < 3; ++i) Columns.push_back({0, "TS_" + IntToStr(i + 1), LevelGraphN, i});
    BuildWaitPanel();
    BuildQuery();

    OnCreate = TNotifyEvent(this, &TFormGraphTS::FormCreate);
    PanelTop->OnResize = TNotifyEvent(this, &TFormGraphTS::PanelTopResize);
    OnDestroy = TNotifyEvent(static_cast<TGraphScreen*>(this), &TGraphScreen::FormDestroy);

    GraphList[0] = LevelGraphN;
    TakeIniFile(iniFileName, Name() + ".INI");
    MachineNumber = machineNumber;
    ShiftNumber = 2;  // until the first reload
    ReloadPending = true;
    DateTimePicker1->SetDate(Now());
    LoadGraphScales();
    BuildEditRouter({"TArrow", "TLabel"});
    SetEditMode();
}

TFormGraphTS::~TFormGraphTS() {
    // Each pointer is cleared only if it points to this form, so closing one machine's screen
    // leaves the other's global pointer alone.
    if (FormGraphTS_1 == this) FormGraphTS_1 = nullptr;
    if (FormGraphTS_2 == this) FormGraphTS_2 = nullptr;
}

void TFormGraphTS::FormCreate(TObject*) {
    LabelTop2->SetCaption(AnsiString("Графики работы разгрузчиков отсадочной машины ") +
                          JigMachineClass(MachineNumber) + " класса");
    // The window caption copies the title that was just built, so the MDI window list shows which
    // machine this is.
    SetCaption(LabelTop2->Caption());
    ComboBox1->SetItemIndex(2);
    DateTimePicker1->SetDate(Now());
    ReloadPending = true;
    LoadGraphScales();
    SetGraphPens();
    // The title bar is laid out directly here, because the caption has just changed and its fit
    // has to be measured again.
    PanelTopResize(PanelTop);
}

void TFormGraphTS::PanelTopResize(TObject*) {
    // Nothing is done until the legend's last label exists.
    if (!LabelTS_3) return;
    // The first height seen (62) becomes the baseline, and every later height adds only the
    // title's growth beyond one 36-pixel row.
    if (TitleBarHeight == 0) TitleBarHeight = PanelTop->Height();
    // The title row left of the period choice: one line where the title fits, else its lines, the row
    // (and the legend row under it) moving down as far as they need.
    constexpr int row = 36;
    const int room = std::max(0, PanelTop->Width() - PanelTopRight->Width());
    int lines = 0;
    const bool oneLine = FitsOnOneLine(LabelTop2->Font(), LabelTop2->Caption(), room, lines);
    // For example, a caption that fits gives height 36: the arrows go at 42, the labels at 40 and
    // the bar at 62. A wrapped caption where lines is 50 gives height 54: the arrows go at 60, the
    // labels at 58 and the bar at 80.
    const int height = oneLine ? row : std::max(row, lines + 4);
    LabelTop2->SetWordWrap(!oneLine);
    LabelTop2->SetBounds(0, 0, room, height);
    TControl* legend[] = {ArrowTS_1, LabelTS_1, ArrowTS_2, LabelTS_2, ArrowTS_3, LabelTS_3};
    // Even entries are arrows and go 6 pixels below the title; odd entries are labels and go 4
    // pixels below it.
    for (int i = 0; i < 6; ++i) legend[i]->SetTop(height + (i % 2 == 0 ? 6 : 4));
    PanelTop->SetHeight(TitleBarHeight + height - row);
}

// Each curve takes its width and colour from its legend arrow, and the legend label takes the same
// colour, so changing an arrow recolours both its curve and its label.
void TFormGraphTS::SetGraphPens() {
    TArrow* arrows[3] = {ArrowTS_1, ArrowTS_2, ArrowTS_3};
    TLabel* labels[3] = {LabelTS_1, LabelTS_2, LabelTS_3};
    TPen pen;
    for (int i = 0; i < 3; ++i) {
        pen.SetWidth(arrows[i]->ArrowWidth());
        pen.SetColor(arrows[i]->Color());
        LevelGraphN->SetGraphPen(i, &pen);
        labels[i]->Font()->SetColor(arrows[i]->Color());
    }
}

void TFormGraphTS::CmdShowSatelliteClick(TObject*) {
    // The window is created on the first click only; later clicks show the same window again.
    if (!PointWindow) PointWindow = NewForm<TFormGraphTSPoint>(this, this);
    PointWindow->Show();
}
