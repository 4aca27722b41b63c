#include "screens/graphs/GraphScreen.h"

#include "core/EventLog.h"
#include "core/Global.h"
#include "core/MainView.h"
#include "db/SqlClientDataSet.h"
#include "gui/WinApi.h"
#include "rtl/DateUtils.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "screens/diagrams/EditMode.h"
#include "screens/graphs/FormWebPrint.h"
#include "screens/graphs/GraphScales.h"
#include "widgets/Arrow.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// b - a in whole milliseconds.
long long ms(TDateTime a, TDateTime b) { return MilliSecondsBetweenRounded(a, b); }

constexpr long long FillStepMs = 10000;

// The slots of a screen's charts, when all of them have their slots at the same times.
struct TSlotGrid {
    bool Uniform = false;
    long long StartMs = 0, StopMs = 0, StepMs = 0;
    // A number for the slot that a time falls in on every chart: equal numbers, the same slot.
    long long Of(long long tMs) const {
        if (tMs > StopMs) return LLONG_MAX;  // past the period: no slot at all
        if (tMs < StartMs) return 0;        // before it: the first slot
        return (tMs - StartMs) / StepMs;
    }
};

TSlotGrid slotGrid(TLevelGraph* const* graphs, int count) {
    TSlotGrid grid;
    for (int i = 0; i < count && graphs[i]; ++i) {
        const TLevelGraph* g = graphs[i];
        const double step = g->SecondStep() * 1000.0;
        TSlotGrid own;
        own.StartMs = ms(0, g->StartTime());
        own.StopMs = ms(0, g->StopTime());
        own.StepMs = static_cast<long long>(step);
        if (!(step >= 1) || static_cast<double>(own.StepMs) != step) return {};
        if (i > 0 && (own.StartMs != grid.StartMs || own.StopMs != grid.StopMs || own.StepMs != grid.StepMs)) return {};
        grid = own;
        grid.Uniform = true;
    }
    return grid;
}
// Least time between two rounds of window messages, and between two repaints, during a load.
constexpr std::uint64_t MessageIntervalMs = 50;
constexpr std::uint64_t RepaintIntervalMs = 500;

}  // namespace

void TGraphScreen::StyleFont(TFont* f, const char* name, int pixels, bool bold, TColor color) {
    f->SetName(name);
    f->SetHeight(-pixels);
    f->SetStyle(bold ? TFontStyles{fsBold} : TFontStyles{});
    f->SetColor(color);
}

TGraphScreenSetup JigMachineSetup(const AnsiString& screenName, int machineNumber, unsigned timerInterval,
                                  int forcedReloadTick) {
    TGraphScreenSetup s;
    s.ScreenName = screenName;
    s.TimerInterval = timerInterval;
    s.ForcedReloadTick = forcedReloadTick;
    s.Selects = {"select * from pu" + IntToStr(machineNumber)};
    s.RecMoment = false;
    s.GapSeconds = 180;
    s.RaiseYMax = false;
    s.ConnectionTest = TGraphScreenSetup::ctTimer;
    s.RowErrorsPosted = true;
    return s;
}

const char* JigMachineClass(int machineNumber) { return machineNumber <= 1 ? "крупного" : "мелкого"; }

TGraphScreen::TGraphScreen(TComponent* owner, const TGraphScreenSetup& setup)
    : TForm(owner), setup_(setup) {
    if (setup_.Selects.empty()) setup_.Selects.push_back("");
    LastPointTimes.assign(setup_.Selects.size(), 0);
}

TGraphScreen::~TGraphScreen() = default;

void TGraphScreen::MakeMdiScreen() {
    SetBounds(0, 0, 1016, 640);
    SetFormStyle(fsMDIChild);
    SetWindowState(wsMaximized);
    SetBorderIcons(0);
    SetKeyPreview(true);
}

void TGraphScreen::TakeName(const AnsiString& name) {
    AnsiString n = name;
    for (int k = 1; Owner() && Owner()->FindComponent(n); ++k) n = name + "_" + IntToStr(k);
    SetName(n);
}

void TGraphScreen::TakeIniFile(const AnsiString& given, const AnsiString& defaultName) {
    IniFileName = given.IsEmpty() ? IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFileName())) + defaultName : given;
}

void TGraphScreen::BuildFrame(const char* titleName) {
    PanelTop = Make<TPanel>(this, "PanelTop", 0, 0, Width(), 41);
    PanelTop->SetAlign(alTop);
    PanelTop->SetBevelOuter(bvNone);
    PanelTop->SetCaption("");
    LabelLeft = Make<TLabel>(PanelTop, "LabelLeft", 0, 0, 98, 41);
    LabelLeft->SetAutoSize(false);
    LabelLeft->SetAlign(alLeft);
    LabelLeft->SetCaption("");
    PanelTopRight = Make<TPanel>(PanelTop, "PanelTopRight", Width() - 215, 0, 215, 41);
    PanelTopRight->SetAlign(alRight);
    PanelTopRight->SetBevelOuter(bvNone);
    PanelTopRight->SetCaption("");
    LabelTop = Make<TLabel>(PanelTop, titleName, 98, 0, Width() - 313, 41);
    LabelTop->SetAutoSize(false);
    LabelTop->SetAlign(alClient);
    LabelTop->SetAlignment(taCenter);
    LabelTop->SetLayout(tlCenter);
    StyleFont(LabelTop->Font(), "Times New Roman", 19, true, clNavy);

    ComboBox1 = Make<TComboBox>(PanelTopRight, "ComboBox1", 4, 9, 100, 21);
    ComboBox1->SetStyle(csDropDownList);
    ComboBox1->Items()->Add("Смена №1");
    ComboBox1->Items()->Add("Смена №2");
    ComboBox1->Items()->Add("Обе смены");
    DateTimePicker1 = Make<TDateTimePicker>(PanelTopRight, "DateTimePicker1", 110, 9, 100, 21);
    DateTimePicker1->SetKind(dtkDate);
    DateTimePicker1->SetDateFormat(dfShort);
    ButReload = Make<TButton>(PanelTopRight, "ButReload", -100, 9, 75, 25);
    ButReload->SetCaption("Обновить");
    ButReload->SetDefault(true);
    ButReload->OnClick = TNotifyEvent(this, &TGraphScreen::ButReloadClick);

    TimerUpdate = new TTimer(this);
    TimerUpdate->SetName("TimerUpdate");
    TimerUpdate->SetInterval(setup_.TimerInterval);
    TimerUpdate->OnTimer = TNotifyEvent(this, &TGraphScreen::TimerUpdateTimer);

    PopupMenu1 = new TPopupMenu(this);
    PopupMenu1->SetName("PopupMenu1");
    CmdShowSatellite = new TMenuItem(this);
    CmdShowSatellite->SetName("CmdShowSatellite");
    CmdShowSatellite->SetCaption("Показать цифровые значения");
    CmdShowSatellite->OnClick = TNotifyEvent(this, &TGraphScreen::CmdShowSatelliteClick);
    PopupMenu1->Items()->Add(CmdShowSatellite);
}

void TGraphScreen::BuildWaitPanel() {
    WaitPanel = Make<TPanel>(this, "WaitPanel", 0, 0, 400, 41);
    WaitPanel->SetCaption("Дождитесь загрузки данных");
    StyleFont(WaitPanel->Font(), "Times New Roman", 24, true, clNavy);
    WaitPanel->SetCursor(crSQLWait);
    // Up until the first load: the period the picker names is not on the charts yet.
    showWaitPanel(true);
}

void TGraphScreen::showWaitPanel(bool show) {
    if (!WaitPanel) return;
    if (show) {
        WaitPanel->SetBounds((ClientWidth() - WaitPanel->Width()) / 2, (ClientHeight() - WaitPanel->Height()) / 2,
                             WaitPanel->Width(), WaitPanel->Height());
        WaitPanel->BringToFront();
    }
    WaitPanel->SetVisible(show);
}

void TGraphScreen::Resize() {
    TForm::Resize();
    if (WaitPanel && WaitPanel->Visible()) showWaitPanel(true);
}

bool TGraphScreen::askedPeriodNotShown() const {
    if (!Loaded) return true;
    int shift = ComboBox1->ItemIndex() + 1;
    if (shift < 1 || shift > 3) shift = 3;
    TDateTime start = 0, stop = 0;
    try {
        if (!GetShiftPeriod(DateTimePicker1->Date(), shift, start, stop)) return true;
    } catch (...) {
        return true;
    }
    return ms(start, PeriodStart) != 0 || ms(stop, PeriodStop) != 0;
}

void TGraphScreen::BuildQuery() {
    SQLQuery1 = new TSQLQuery(this);
    SQLQuery1->SetName("SQLQuery1");
    SQLQuery1->SetNoMetadata(true);
    // The statements carry no parameters; the colons of their times are no parameter marks.
    SQLQuery1->SetParamCheck(false);
    SQLQuery1->SetSQLConnection(Connection());
}

void TGraphScreen::BuildClientDataSet() {
    SQLClientDataSet1 = new TSQLClientDataSet(this);
    SQLClientDataSet1->SetName("SQLClientDataSet1");
    SQLClientDataSet1->SetReadOnly(true);
    if (Connection()) SQLClientDataSet1->SetDBConnection(Connection());
}

void TGraphScreen::BuildEditRouter(std::vector<AnsiString> classes) {
    router_ = std::make_unique<TWidgetEditRouter>(this, IniFileName, std::move(classes),
                                                  TNotifyEvent(this, &TGraphScreen::ColorConfigClick));
}

TLevelGraph* TGraphScreen::MakeGraph(TWinControl* parent, const char* name) {
    auto* g = Make<TLevelGraph>(parent, name, 0, 41, Width(), 100);
    g->SetSecondStep(60);
    g->SetDataStep(OneMinute);
    g->SetArraySize(3000);
    g->SetScaleXFormat("hh:mm");
    g->SetScaleYFormat("###0");
    g->SetXLabelStep(2 * OneHour);
    g->SetMinXLabel(true);
    g->SetMaxXLabel(true);
    g->SetShowScaleX(true);
    g->SetShowScaleY(true);
    g->SetShowCursor(true);
    g->SetShowBorder(true);
    g->SetEnablePresentArray(true);
    g->SetTabStop(true);
    g->SetBestNetLineCount(4);
    g->SetGraphBackColor(clWhite);
    g->BorderPen()->SetWidth(2);
    g->LabelNetPen()->SetStyle(psDot);
    StyleFont(g->XScaleFont(), "Times New Roman", 16, true, clNavy);
    StyleFont(g->YScaleFont(), "MS Sans Serif", 13, true, clBlack);
    g->SetCurrentGraph(1);
    // The pen file's pens win over the form's; the legend colours then win over both (SetGraphPens).
    g->SetIniName(".\\GraphColors.INI");
    g->SetPopupMenu(PopupMenu1);
    return g;
}

TLabel* TGraphScreen::MakeGraphTitle(TLevelGraph* g, const char* name, const char* caption) {
    auto* l = Make<TLabel>(g, name, 0, 0, g->Width(), 19);
    l->SetAutoSize(false);
    l->SetAlign(alTop);
    l->SetAlignment(taCenter);
    l->SetTransparent(true);
    StyleFont(l->Font(), "Arial", 16, true, clNavy);
    l->SetCaption(caption);
    return l;
}

TSpeedButton* TGraphScreen::MakeZoomButton(TLevelGraph* g, const char* name, int left, int tag) {
    auto* b = Make<TSpeedButton>(g, name, left, 2, 18, 14);
    b->SetCaption("[]");
    b->SetHint("Развернуть график на весь экран");
    b->SetShowHint(true);
    b->SetTag(tag);
    b->OnClick = TNotifyEvent(this, &TGraphScreen::SButLevelGraphZoomClick);
    return b;
}

void TGraphScreen::StackGraphs(int count, int spare, int lastSubHeight) {
    if (!ChartArea) return;
    const int area = ChartArea->ClientHeight();
    const int step = (area - spare) / count;
    std::vector<int> heights(static_cast<std::size_t>(std::max(count, 0)), step);
    if (count > 0) heights.back() = area - (count - 1) * step;
    StackGraphs(lastSubHeight, heights);
}

void TGraphScreen::StackGraphs(int lastSubHeight, const std::vector<int>& heights) {
    if (!ChartArea) return;
    const int count = static_cast<int>(heights.size());
    std::vector<TLevelGraph*> charts;
    std::vector<int> placed;
    for (int i = 0; i < count && GraphList[i]; ++i) {
        TLevelGraph* g = GraphList[i];
        const bool last = i == count - 1;
        g->SetGraphSubHeight(last ? lastSubHeight : 10);
        g->SetShowScaleX(last);
        g->SetVisible(true);
        charts.push_back(g);
        placed.push_back(heights[static_cast<std::size_t>(i)]);
    }
    ShownAlone = -1;
    PlaceCharts(charts, placed, StackedWithinArea);
}

int TGraphScreen::ChartFrameHeight(TLevelGraph* g) {
    // The plot runs from GraphTop to GraphSubHeight above the bottom, one pixel row included.
    return g->GraphTop() + g->GraphSubHeight() - 1;
}

int TGraphScreen::LabelRoom(TLevelGraph* g, int gap) {
    // A label's digits stand on its line's middle, as high as the font's ascent less its internal
    // leading.
    TBitmap measure(1, 1);
    measure.Canvas()->SetFont(g->YScaleFont());
    TTextMetric tm;
    GetTextMetrics(measure.Canvas(), tm);
    const int line = std::max(1, tm.tmAscent - tm.tmInternalLeading) + gap;
    // Label intervals over the scale; an automatic step is not known before the chart paints, and then
    // takes about twice the wanted number of lines at most. A step far below the range is no scale a
    // screen can make readable; it is held to what a tall chart shows.
    constexpr double kMostIntervals = 30;
    double intervals = 2.0 * std::max(g->BestNetLineCount(), 3);
    if (!g->AutoYScale() && g->YLabelStep() > 0) intervals = (g->YMax() - g->YMin()) / g->YLabelStep();
    if (!(intervals <= kMostIntervals)) intervals = kMostIntervals;
    if (intervals < 1) intervals = 1;
    return static_cast<int>(std::ceil(intervals * line));
}

// Two pixels between the digits of neighbouring labels keep them apart at a glance.
int TGraphScreen::ReadableHeight(TLevelGraph* g) { return ChartFrameHeight(g) + LabelRoom(g, 2); }

int TGraphScreen::ChartWidth() const {
    if (!ChartArea) return ClientWidth();
    const int w = ChartArea->ClientWidth();
    return ChartArea->VertScrollBar()->IsScrollBarVisible() ? std::max(0, w - GetSystemMetrics(SM_CXVSCROLL)) : w;
}

void TGraphScreen::BuildChartArea() {
    ChartArea = Make<TScrollBox>(this, "ChartArea", 0, PanelTop->Height(), ClientWidth(),
                                 std::max(0, ClientHeight() - PanelTop->Height()));
    ChartArea->SetAlign(alClient);
    ChartArea->SetBorderStyle(bsNone);
    ChartArea->SetParentColor(true);
    // The range is the charts' own: set by PlaceCharts, never by what happens to stick out.
    ChartArea->SetAutoScroll(false);
    ChartArea->HorzScrollBar()->SetVisible(false);
    ChartArea->VertScrollBar()->SetRange(0);
}

void TGraphScreen::PlaceCharts(const std::vector<TLevelGraph*>& charts, const std::vector<int>& heights,
                               bool withinArea) {
    if (!ChartArea || charts.empty() || heights.size() != charts.size()) return;
    std::vector<int> readable, h(heights);
    int short_ = 0, spare = 0;
    for (std::size_t i = 0; i < charts.size(); ++i) {
        readable.push_back(ReadableHeight(charts[i]));
        short_ += std::max(0, readable[i] - h[i]);
        spare += std::max(0, h[i] - readable[i]);
    }
    // A chart that falls short takes what it lacks from the charts that have more than they need, in
    // proportion to what each can spare, as long as together they can.
    bool fits = short_ <= spare;
    if (fits && short_ > 0) {
        int left = short_;
        for (std::size_t i = 0; i < charts.size(); ++i) {
            const int own = std::max(0, h[i] - readable[i]);
            const int give = std::min(left, static_cast<int>(static_cast<long long>(short_) * own / spare));
            h[i] = std::max(h[i], readable[i]) - give;
            left -= give;
        }
        for (std::size_t i = 0; i < charts.size() && left > 0; ++i) {
            const int give = std::min(left, h[i] - readable[i]);
            h[i] -= give;
            left -= give;
        }
    }
    if (!fits && withinArea) {
        // The charts keep to the area as long as their labels can stand one pixel apart instead of two:
        // each gives up its part of what is missing in proportion to what it can give. Below that the
        // area scrolls, each chart as high as it needs (and no higher).
        const int area = ChartArea->ClientHeight();
        std::vector<int> least;
        long long missing = -area, room = 0;
        for (std::size_t i = 0; i < charts.size(); ++i) {
            least.push_back(std::min(readable[i], ChartFrameHeight(charts[i]) + LabelRoom(charts[i], 1)));
            missing += readable[i];
            room += readable[i] - least[i];
        }
        if (missing <= room) {
            // Rounded up, so the last chart, which takes what the others leave, keeps its part too.
            for (std::size_t i = 0; i < charts.size(); ++i) {
                const long long give =
                    room > 0 && missing > 0 ? (missing * (readable[i] - least[i]) + room - 1) / room : 0;
                h[i] = readable[i] - static_cast<int>(give);
            }
            fits = true;
        } else {
            h = readable;
        }
    }
    DisableAlign();
    ChartArea->DisableAlign();
    if (fits) {
        ChartArea->VertScrollBar()->SetRange(0);
        ChartArea->VertScrollBar()->SetPosition(0);
        int top = 0;
        for (std::size_t i = 0; i + 1 < charts.size(); ++i) {
            charts[i]->SetAlign(alTop);
            charts[i]->SetTop(top);
            charts[i]->SetHeight(h[i]);
            top += h[i];
        }
        charts.back()->SetTop(top);
        charts.back()->SetAlign(alClient);
    } else {
        // Stacked at their heights under each other, as wide as the area less its scroll bar.
        int total = 0;
        for (std::size_t i = 0; i < charts.size(); ++i) {
            if (!withinArea) h[i] = std::max(heights[i], readable[i]);
            total += h[i];
        }
        ChartArea->VertScrollBar()->SetRange(total);
        const int width = ChartWidth();
        int top = 0;
        for (std::size_t i = 0; i < charts.size(); ++i) {
            charts[i]->SetAlign(alNone);
            charts[i]->SetBounds(0, top, width, h[i]);
            top += h[i];
        }
    }
    ChartArea->EnableAlign();
    EnableAlign();
}

void TGraphScreen::LayOutCharts() {
    if (!ChartArea || !GraphList[0]) return;
    if (ShownAlone >= 0 && ShownAlone < MaxGraphs && GraphList[ShownAlone]) {
        PlaceCharts({GraphList[ShownAlone]}, {ChartArea->ClientHeight()});
        return;
    }
    ArrangeCharts();
}

void TGraphScreen::PensFromLegendArrows() {
    for (int g = 0; g < MaxGraphs && GraphList[g]; ++g) {
        for (int k = 0; k < 5; ++k) {
            auto* arrow = dynamic_cast<TArrow*>(FindComponent("ArrowLegend" + IntToStr(g + 1) + IntToStr(k + 1)));
            if (!arrow) continue;
            TPen pen;
            pen.SetWidth(arrow->ArrowWidth());
            pen.SetColor(arrow->Color());
            GraphList[g]->SetGraphPen(k, &pen);
        }
    }
}

TSQLConnection* TGraphScreen::Connection() const { return MainView ? MainView->SQLConnection1 : nullptr; }

AnsiString TGraphScreen::QueryText(TDateTime from, TDateTime to, int query) const {
    return setup_.Selects[static_cast<std::size_t>(query)] + MakeTimeRangeWhere(from, to, setup_.RecMoment) +
           (setup_.RecMoment ? " order by RecMoment" : " order by PostMoment");
}

void TGraphScreen::PostError(const char* operation) {
    PostEvent("Ошибка в " + setup_.ScreenName + "::" + operation, 0);
}

void TGraphScreen::UpdateAllGraphs() {
    for (int i = 0; i < MaxGraphs && GraphList[i]; ++i) GraphList[i]->UpdateChanges();
}

void TGraphScreen::raiseYMax() {
    if (!setup_.RaiseYMax && !setup_.RaiseYMaxWithoutRows) return;
    for (int i = 0; i < MaxGraphs && GraphList[i]; ++i)
        if (GraphList[i]->YMax() < 5.0) GraphList[i]->SetYMax(5.0);
}

bool TGraphScreen::FitsOnOneLine(TFont* font, const AnsiString& text, int room, int& wrappedHeight) {
    const TRect line = CalcTextRect(font, text, TRect(0, 0, 0, 0), DT_SINGLELINE | DT_NOPREFIX);
    wrappedHeight = line.Height();
    if (line.Width() <= room) return true;
    wrappedHeight = CalcTextRect(font, text, TRect(0, 0, std::max(1, room), 0), DT_WORDBREAK | DT_NOPREFIX).Height();
    return false;
}

void TGraphScreen::CentreTitle() {
    if (!PanelTop || !LabelLeft || !PanelTopRight) return;
    TBitmap measure(1, 1);
    measure.Canvas()->SetFont(LabelTop->Font());
    int text = measure.Canvas()->TextWidth(LabelTop->Caption());
    int w = (PanelTop->Width() - (DateTimePicker1->Width() + ComboBox1->Width() + 20) - (text + 10)) / 2;
    w = std::max(0, w);
    // On a narrow screen the period choice keeps its room and the title moves left a little.
    PlaceTitle(w, std::max(w, DateTimePicker1->Left() + DateTimePicker1->Width() + 5));
}

void TGraphScreen::PlaceTitle(int spacer, int periodWidth) {
    if (!PanelTop || !LabelLeft || !PanelTopRight) return;
    if (TitleBarHeight == 0) TitleBarHeight = PanelTop->Height();
    int lines = 0;
    if (FitsOnOneLine(LabelTop->Font(), LabelTop->Caption(), PanelTop->Width() - spacer - periodWidth, lines)) {
        LabelTop->SetWordWrap(false);
        PanelTop->SetHeight(TitleBarHeight);
        LabelLeft->SetWidth(spacer);
        PanelTopRight->SetWidth(periodWidth);
        return;
    }
    // Too long for its place: the title takes all the room left of the period choice, broken into
    // lines when it needs more, and the bar grows to hold them.
    const int minRight = DateTimePicker1->Left() + DateTimePicker1->Width() + 5;
    const int margin = 5;
    FitsOnOneLine(LabelTop->Font(), LabelTop->Caption(), PanelTop->Width() - margin - minRight, lines);
    LabelLeft->SetWidth(margin);
    PanelTopRight->SetWidth(minRight);
    LabelTop->SetWordWrap(true);
    PanelTop->SetHeight(std::max(TitleBarHeight, lines + 6));
}

void TGraphScreen::TitleBarResize(TObject*) { PlaceTitle(98, 215); }

// ---- Rows -----------------------------------------------------------------------------------------------

TDataSet* TGraphScreen::Rows(int query) const {
    if (query <= 0) {
        if (SQLClientDataSet1) return SQLClientDataSet1;
        return SQLQuery1;
    }
    // A dataset of the first one's kind, made the first time the query needs one.
    while (static_cast<int>(moreRows_.size()) < query) {
        auto* self = const_cast<TGraphScreen*>(this);
        if (SQLClientDataSet1) {
            auto* ds = new TSQLClientDataSet(self);
            ds->SetReadOnly(true);
            moreRows_.push_back(ds);
        } else {
            auto* q = new TSQLQuery(self);
            q->SetNoMetadata(true);
            q->SetParamCheck(false);
            moreRows_.push_back(q);
        }
    }
    return moreRows_[static_cast<std::size_t>(query - 1)];
}

void TGraphScreen::OpenRows(int query, const AnsiString& sql, TNext done) {
    TDataSet* rows = Rows(query);
    auto* clientRows = dynamic_cast<TSQLClientDataSet*>(rows);
    auto* queryRows = dynamic_cast<TSQLQuery*>(rows);
    try {
        if (clientRows) {
            clientRows->Close();
            if (Connection() && clientRows->DBConnection() != Connection()) clientRows->SetDBConnection(Connection());
            clientRows->SetCommandText(sql);
        } else {
            queryRows->Close();
            if (queryRows->SQLConnection() != Connection()) queryRows->SetSQLConnection(Connection());
            queryRows->SQL()->SetText(sql);
        }
    } catch (...) {
        done(std::current_exception());
        return;
    }
    if (clientRows) clientRows->FetchAsync(std::move(done));
    else queryRows->FetchAsync(std::move(done));
}

void TGraphScreen::PrepareRows(TDataSet* rows, int query) {
    fields_.assign(Columns.size(), nullptr);
    values_.assign(Columns.size(), 0.0);
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i].Query == query) fields_[i] = rows->FieldByName(Columns[i].Field);
}

void TGraphScreen::ReadRow(int) {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]) values_[i] = fields_[i]->AsFloat();
}

void TGraphScreen::AddRowPoints(int, TDateTime at) {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]) Columns[i].Graph->AddPoint(Columns[i].Curve, at, values_[i], false);
}

// ---- Loading --------------------------------------------------------------------------------------------

void TGraphScreen::startLoad() {
    TDateTime labelStep = ShiftNumber >= 3 ? 2 * OneHour : OneHour;
    for (int i = 0; i < MaxGraphs && GraphList[i]; ++i) {
        TLevelGraph* g = GraphList[i];
        g->SetXLabelStep(labelStep);
        g->SetNewIntervalAccepted(false);
        g->SetNewStartTime(PeriodStart);
        g->SetNewStopTime(PeriodStop);
        g->SetNewCursorTime((PeriodStart + PeriodStop) * 0.5);
        g->SetNewIntervalAccepted(true);
        g->ResetData();
        g->CalcRegion();
    }
    LastPointTime = IncMinute(PeriodStart, -1);
    std::fill(LastPointTimes.begin(), LastPointTimes.end(), LastPointTime);
}

std::vector<TStep> TGraphScreen::loadSteps(bool reload, TDateTime start, TDateTime stop, std::function<void()> begin) {
    loadedRows_ = false;
    std::vector<TStep> steps;
    const int queries = static_cast<int>(setup_.Selects.size());
    for (int q = 0; q < queries; ++q)
        steps.push_back([this, q, reload, start, stop](TNext next) {
            const TDateTime from = reload ? start : LastPointTimes[static_cast<std::size_t>(q)];
            OpenRows(q, QueryText(from, stop, q), std::move(next));
        });
    // The charts keep what they show, and the screen its period, until every query's rows are there.
    steps.push_back(StepDo([this, queries, begin = std::move(begin)] {
        if (begin) begin();
        for (int q = 0; q < queries; ++q) {
            if (Rows(q)->IsEmpty()) continue;
            QueryDataLoad(q);
            loadedRows_ = true;
        }
    }));
    return steps;
}

void TGraphScreen::Reload() {
    ReloadThen([](std::exception_ptr error) {
        if (error) std::rethrow_exception(error);
    });
}

void TGraphScreen::ReloadThen(TNext done) {
    if (setup_.ConnectionTest != TGraphScreenSetup::ctTimer) {
        TSQLConnection* conn = Connection();
        // It stays asked for: the next tick with the connection there carries it out. Until then the
        // screen shows that it waits, when it shows another period.
        if (!conn || !conn->Connected()) {
            ReloadPending = true;
            if (askedPeriodNotShown()) showWaitPanel(true);
            done(nullptr);
            return;
        }
    }
    loads_.Ask(std::move(done));
}

void TGraphScreen::loadPeriod(TLoadRequest::TEnd end) {
    int shift = ComboBox1->ItemIndex() + 1;
    if (shift < 1 || shift > 3) {
        shift = 3;
        ComboBox1->SetItemIndex(2);
    }
    // Every way out of the load frees the screen for the next load (endReload), so a failed load
    // never leaves the next one locked out; the wait panel goes unless the period asked for is still
    // not the one shown.
    std::vector<TStep> steps;
    try {
        const TDateTime date = DateTimePicker1->Date();
        TDateTime start = 0, stop = 0;
        if (!GetShiftPeriod(date, shift, start, stop)) {
            endReload(nullptr, end);
            return;
        }
        // The period named, and the charts cleared for it, in one step with its rows.
        steps = loadSteps(true, start, stop, [this, shift, date, start, stop] {
            ShiftNumber = shift;
            PeriodDate = date;
            PeriodStart = start;
            PeriodStop = stop;
            Loaded = true;
            startLoad();
            PeriodShown();
        });
        showWaitPanel(true);
    } catch (...) {
        endReload(std::current_exception(), end);
        return;
    }
    RunSteps(std::move(steps), [this, end = std::move(end)](std::exception_ptr error) {
        if (!error) {
            try {
                showWaitPanel(false);
                UpdateAllGraphs();
                if (loadedRows_ || setup_.RaiseYMaxWithoutRows) raiseYMax();
            } catch (...) {
                error = std::current_exception();
            }
        }
        endReload(error, end);
    });
}

void TGraphScreen::endReload(std::exception_ptr error, const TLoadRequest::TEnd& end) {
    // A load that failed leaves its request standing, whoever hears of the failure; so does one asked
    // for while the connection was down during a load that came back whole. The panel stays up while
    // the period such a request asks for is not the one shown.
    const bool loaded = !error;
    showWaitPanel((!loaded || ReloadPending) && askedPeriodNotShown());
    if (error && !setup_.ReloadErrorsToCaller) {
        PostError("Reload()");
        error = nullptr;
    }
    end(loaded, error);
}

void TGraphScreen::PrintBetweenLoads(std::function<void()> print) {
    // A report made after a load (held back by it, or the first load's) may come while the operator
    // reads another: it waits until that one is closed, and then again for any load on its way.
    print = [this, print = std::move(print)] {
        if (!TFormWebPrint::HoldWhileReportShown(WhileAlive([this, print] { PrintBetweenLoads(print); }))) print();
    };
    if (Loaded) {
        loads_.BetweenLoads(std::move(print));
        return;
    }
    // No period on the charts yet: the first load comes first, and the report after it.
    auto report = WhileAlive([this, print = std::move(print)] {
        if (Loaded) {
            print();
            return;
        }
        TSQLConnection* conn = Connection();
        MessageBox(nullptr, conn && conn->Connected() ? NotLoadedPrintText : NoConnectionPrintText, "Ошибка",
                   MB_OK | MB_ICONERROR);
    });
    if (LoadBusy) {
        loads_.BetweenLoads(std::move(report));
        return;
    }
    ReloadThen([this, report = std::move(report)](std::exception_ptr) { loads_.BetweenLoads(report); });
}

void TGraphScreen::RunBetweenLoads(std::function<void()> work) { loads_.BetweenLoads(std::move(work)); }

void TGraphScreen::CheckForUpdates() {
    CheckForUpdatesThen([](std::exception_ptr) {});
}

void TGraphScreen::CheckForUpdatesThen(TNext done) {
    TSQLConnection* conn = Connection();
    if (setup_.ConnectionTest == TGraphScreenSetup::ctLoads && !(conn && conn->Connected())) {
        done(nullptr);
        return;
    }
    loads_.TryLoad(
        [this](TLoadRequest::TEnd end) {
            RunSteps(loadSteps(false, 0, PeriodStop, nullptr), [this, end = std::move(end)](std::exception_ptr error) {
                if (!error) {
                    try {
                        if (loadedRows_ || setup_.RaiseYMaxWithoutRows) {
                            UpdateAllGraphs();
                            raiseYMax();
                        }
                    } catch (...) {
                        error = std::current_exception();
                    }
                }
                endCheck(error, end);
            });
        },
        std::move(done));
}

void TGraphScreen::endCheck(std::exception_ptr error, const TLoadRequest::TEnd& end) {
    if (error) PostError("CheckForUpdates().");
    // A reload asked for and not done keeps its panel.
    showWaitPanel(ReloadPending && askedPeriodNotShown());
    for (int q = 0; q < static_cast<int>(setup_.Selects.size()); ++q) {
        try {
            if (TDataSet* rows = Rows(q)) rows->Close();
        } catch (...) {
            // A result whose session is gone has nothing left to free; the next load opens anew.
        }
    }
    end(true, nullptr);
}

void TGraphScreen::QueryDataLoad(int query) {
    TDateTime& last = LastPointTimes[static_cast<std::size_t>(query)];
    auto earliest = [this] { LastPointTime = *std::min_element(LastPointTimes.begin(), LastPointTimes.end()); };
    try {
        TDataSet* rows = Rows(query);
        TField* timeField = rows->FieldByName(setup_.RecMoment ? "RecMoment" : "PostMoment");
        PrepareRows(rows, query);
        const long long gapMs = static_cast<long long>(setup_.GapSeconds) * 1000;
        // Window messages every 20 rows and a repaint of the charts every 60 rows keep a long load
        // from freezing the window; both are held back while the last one is recent, so a load that
        // takes a moment anyway does not spend its time painting half-filled charts.
        std::uint64_t lastMessages = GetTickCount64();
        std::uint64_t lastRepaint = lastMessages;
        // A fill step in the slot of the step before it would add the same values to the same slot
        // (a slot keeps only the least and the greatest): such steps are left out.
        const TSlotGrid grid = slotGrid(GraphList, MaxGraphs);
        // Times as whole milliseconds on one line: the fill steps and the gap test are exact.
        long long prevMs = 0;
        rows->First();
        // The count is read anew on every pass: window messages are handled in between.
        for (int i = 0; i < rows->RecordCount(); ++i) {
            if (i % 20 == 0) {
                std::uint64_t now = GetTickCount64();
                if (i == 0 || now - lastMessages >= MessageIntervalMs) {
                    Application->ProcessMessages();
                    lastMessages = GetTickCount64();
                }
            }
            if (!rows->Active()) break;
            long long tMs = ms(0, timeField->AsDateTime());
            ReadRow(query);
            long long curMs = tMs;
            if (i > 0) {
                curMs = prevMs;
                if (tMs - prevMs > gapMs) curMs = tMs;
            }
            // The row's values stand from the previous fill's end up to (not including) its own time.
            long long lastSlot = LLONG_MIN;
            do {
                const long long slot = grid.Uniform ? grid.Of(curMs) : LLONG_MIN;
                if (!grid.Uniform || slot != lastSlot) {
                    const TDateTime cur = IncMilliSecond(0, curMs);
                    last = cur;
                    AddRowPoints(query, cur);
                }
                lastSlot = slot;
                prevMs = curMs;
                curMs += FillStepMs;
            } while (curMs < tMs);
            last = IncMilliSecond(0, prevMs);
            earliest();
            if (i % 60 == 0) {
                std::uint64_t now = GetTickCount64();
                if (i == 0 || now - lastRepaint >= RepaintIntervalMs) {
                    UpdateAllGraphs();
                    lastRepaint = now;
                }
            }
            rows->Next();
        }
        RowsLoaded(query);
    } catch (...) {
        earliest();
        if (!setup_.RowErrorsPosted) throw;
        PostError("QueryDataLoad()");
    }
}

void TGraphScreen::TimerUpdateTimer(TObject*) {
    if (!MainView || TimerBusy) return;
    if (setup_.ConnectionTest == TGraphScreenSetup::ctTimer) {
        TSQLConnection* conn = Connection();
        if (!conn || !conn->Connected()) return;
    }
    if (TimerTicks++ == setup_.ForcedReloadTick) ReloadPending = true;
    // A load on its way (the operator's, or a tick's own): the tick starts none, and a reload it
    // asked for stays asked for until the next tick.
    if (LoadBusy) return;
    // Busy until the tick's load has come back: a tick meanwhile does nothing.
    TimerBusy = true;
    const bool reloaded = ReloadPending;
    RunSteps({[this, reloaded](TNext next) {
                  if (reloaded) ReloadThen(std::move(next));
                  else next(nullptr);
              },
              [this, reloaded](TNext next) {
                  const TDateTime now = Now();
                  if ((!reloaded || setup_.CheckAfterReload) && ms(PeriodStart, now) > 0 && ms(now, PeriodStop) > 0 &&
                      ms(LastPointTime, now) > 60000)
                      CheckForUpdatesThen(std::move(next));
                  else
                      next(nullptr);
              }},
             [this](std::exception_ptr error) {
                 if (error) PostError("TimerUpdateTimer");
                 TimerBusy = false;
             });
}

void TGraphScreen::ButReloadClick(TObject*) { Reload(); }

// ---- Zoom and cursor ----------------------------------------------------------------------------------------

void TGraphScreen::InverseZoom(int ix) {
    if (ix < 0 || ix >= MaxGraphs || !GraphList[ix]) return;
    // The graphs before ix must all exist for ix to be one of the screen's charts.
    for (int i = 0; i < ix; ++i)
        if (!GraphList[i]) return;
    try {
        if (ZoomFlags[ix]) ShowAllGraphs();
        else ShowOneGraph(ix);
    } catch (...) {
        PostError("InverseZoom( int ix )");
    }
    ZoomFlags[ix] = !ZoomFlags[ix];
}

void TGraphScreen::ShowOneGraph(int ix) {
    DisableAlign();
    for (int i = 0; i < MaxGraphs && GraphList[i]; ++i) {
        TLevelGraph* g = GraphList[i];
        if (i == ix) {
            g->SetAlign(alClient);
            g->SetVisible(true);
            g->SetShowScaleX(true);
            g->SetGraphSubHeight(30);
        } else {
            g->SetAlign(alNone);
            g->SetVisible(false);
            g->SetShowScaleX(false);
            g->SetGraphSubHeight(10);
        }
    }
    EnableAlign();
    if (ix >= 0 && ix < MaxGraphs && GraphList[ix]) {
        ShownAlone = ix;
        if (ChartArea) PlaceCharts({GraphList[ix]}, {ChartArea->ClientHeight()});
    }
}

void TGraphScreen::SButLevelGraphZoomClick(TObject* Sender) {
    if (auto* c = dynamic_cast<TComponent*>(Sender)) InverseZoom(static_cast<int>(c->Tag()));
}

void TGraphScreen::ShareCursor(TObject* Sender) {
    auto* src = dynamic_cast<TLevelGraph*>(Sender);
    if (!src) return;
    for (int i = 0; i < MaxGraphs && GraphList[i]; ++i)
        if (GraphList[i] != src) GraphList[i]->SetCursorTime(src->CursorTime());
}

// ---- Scales and edit mode -------------------------------------------------------------------------------------

void TGraphScreen::SaveGraphScales() {
    if (IniFileName.IsEmpty()) return;
    // The file is replaced once with every chart's values, never left with some charts new.
    TMemIniFile ini(IniFileName);
    ::SaveGraphScales(&ini, this);
    ini.UpdateFile();
}

void TGraphScreen::LoadGraphScales() {
    if (IniFileName.IsEmpty()) return;
    TIniFile ini(IniFileName);
    ::LoadGraphScales(&ini, this);
}

void TGraphScreen::SaveLimitSections() {
    if (IniFileName.IsEmpty()) return;
    // The file is replaced once with every chart's values, never left with some charts new.
    TMemIniFile ini(IniFileName);
    ::SaveLimitSections(&ini, GraphList, MaxGraphs);
    ini.UpdateFile();
}

void TGraphScreen::LoadLimitSections() {
    if (IniFileName.IsEmpty()) return;
    TIniFile ini(IniFileName);
    ::LoadLimitSections(&ini, GraphList, MaxGraphs);
}

void TGraphScreen::FormDestroy(TObject*) {
    try {
        SaveGraphScales();
    } catch (...) {
        // A scale file that cannot be written keeps its old values.
    }
}

void TGraphScreen::SetEditMode() {
    if (router_) {
        router_->SetIniFile(IniFileName);
        router_->SetEditMode();
    }
    for (int i = 0; i < ComponentCount(); ++i) {
        if (Components(i)->ClassName() != "TLevelGraph") continue;
        auto* g = static_cast<TLevelGraph*>(Components(i));
        if (WidgetEditMode) g->OnMouseDown = TMouseEvent(this, &TGraphScreen::OnLevelGraphMouseDown);
        else g->OnMouseDown = nullptr;
    }
    SetGraphPens();
}

void TGraphScreen::ColorConfigClick(TObject* Sender) {
    if (router_) router_->ColorConfigClick(Sender);
}

void TGraphScreen::OnLevelGraphMouseDown(TObject* Sender, TMouseButton, TShiftState Shift, int, int) {
    if (Shift & ssRight) EditGraphScales(dynamic_cast<TComponent*>(Sender));
}
