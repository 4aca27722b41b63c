// TGraphScreen: the frame every graph screen shares.
//
// A date picker and a period choice ("Смена №1", "Смена №2", "Обе смены") give a period; a full
// reload loads the period from the history tables into the screen's charts, cleared when every
// query's rows have arrived; a timer extends them from the newest points while the period contains the
// present moment, and forces a full reload once more at a fixed tick. One load runs at a time (the
// screen's TLoadRequest): a reload asked for while a load is on its way (Enter, the button) is
// carried out after it, the last one asked winning; a reload that fails stays asked for
// (ReloadPending), and the timer carries it out again once the connection is there; a timer tick
// that finds a load on its way starts none; a report waits for the load on its way, and loads wait
// while it is made (PrintBetweenLoads). A wait panel covers a full load; history rows close to each other are repeated at 10-second steps; any chart can be
// zoomed to the whole screen; the widget edit mode hooks the legends to their property dialogs and a
// right press on a chart to its scale dialog.
//
// The statements run on the connection's own thread: a load hands each over, and once all of them
// are back their rows are added, so the screen answers keys and keeps what it shows while the host is
// slow or silent.
//
// What the screen names is what it shows: the period (PeriodDate, PeriodStart, PeriodStop,
// ShiftNumber, the report's date) changes in the step that clears the charts for the new rows, so a
// reload that fails in any of its queries leaves the earlier period named over its own curves. While
// the period the picker and the period box ask for is not the one shown (a reload on its way, one
// that failed or waits for the connection, and before the first load) the wait panel stays up. A
// report before the first load loads first, or tells the operator why nothing can be printed.
//
// The screens differ in a few settings (TGraphScreenSetup), in what they do with a row (the column
// table, or their own row operations), how they lay out their charts and what they print.
//
// Time arithmetic that decides a fill, a gap or a period test is done on whole milliseconds.
#pragma once

#include "charts/LevelGraph.h"
#include "data/DB.h"
#include "db/SqlExpr.h"
#include "gui/Buttons.h"
#include "gui/ComCtrls.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/Menus.h"
#include "gui/StdCtrls.h"
#include "rtl/LoadRequest.h"
#include "rtl/Steps.h"

#include <functional>
#include <memory>
#include <vector>

class TSQLClientDataSet;
class TWidgetEditRouter;

struct TGraphScreenSetup {
    // The screen's class, as its error texts name it ("Ошибка в TFormFlotGraph::Reload()").
    AnsiString ScreenName;
    // The history queries up to their condition ("select * from puf_data"), loaded in this order.
    // Each keeps the time of its own newest point; the screen's LastPointTime is the earliest of them.
    std::vector<AnsiString> Selects;
    // Time column: RecMoment, else PostMoment.
    bool RecMoment = true;
    unsigned TimerInterval = 30000;
    // A full reload is forced at the tick whose count before it equals this (besides the first).
    int ForcedReloadTick = 3;
    // Rows further apart than this (seconds) leave the gap between them empty.
    int GapSeconds = 300;
    // After a load that returned rows, every chart's YMax is raised to at least 5.
    bool RaiseYMax = true;
    // ... and after every load, whether any rows came or not.
    bool RaiseYMaxWithoutRows = false;
    // Where a lost connection is noticed.
    enum TConnectionTest {
        // By the loads: a reload stays pending, a check ends quietly.
        ctLoads,
        // By the reload alone (it stays pending); a check runs its queries all the same, and their
        // failure is posted like any other.
        ctReload,
        // By the timer, before it counts the tick, so nothing at all happens while the connection is
        // down; a reload asked for by Enter then fails at its query.
        ctTimer,
    };
    TConnectionTest ConnectionTest = ctLoads;
    // A failure while rows are added. True: posted as "<screen>::QueryDataLoad()", the points added
    // so far kept, and the load goes on as after its last row. False: it reaches the load that ran it.
    bool RowErrorsPosted = false;
    // The timer's update check also runs in a tick that made a full reload.
    bool CheckAfterReload = false;
    // A failure of a full reload. True: it reaches the caller (the timer posts its own text, a button
    // or Enter shows it in the message loop's box), after the wait panel is hidden and LoadBusy
    // cleared. False: posted as "<screen>::Reload()".
    bool ReloadErrorsToCaller = false;
};

// The settings the screens of a jig machine share: its table "pu<n>" by PostMoment, rows more than
// three minutes apart left unfilled, the connection tested by the timer, row-load failures posted,
// no YMax rule; the timer's interval and forced tick as given. The screen adds what differs.
TGraphScreenSetup JigMachineSetup(const AnsiString& screenName, int machineNumber, unsigned timerInterval,
                                  int forcedReloadTick);
// "крупного" (machine 1 or below) or "мелкого": the class of coal the machine washes, as the titles
// name it.
const char* JigMachineClass(int machineNumber);

// One column of a history query drawn as one curve.
struct TGraphColumn {
    int Query = 0;  // index into TGraphScreenSetup::Selects
    AnsiString Field;
    TLevelGraph* Graph = nullptr;
    int Curve = 0;
};

class TGraphScreen : public TForm {
    PLANTMON_CLASS(TGraphScreen, TForm)
public:
    static constexpr int MaxGraphs = 10;

    TGraphScreen(TComponent* owner, const TGraphScreenSetup& setup);
    ~TGraphScreen() override;

    // ---- Components of the frame --------------------------------------------------------------------
    TPanel* PanelTop = nullptr;         // title bar
    TLabel* LabelLeft = nullptr;        // spacer
    TLabel* LabelTop = nullptr;         // screen title
    TPanel* PanelTopRight = nullptr;    // period choice
    TComboBox* ComboBox1 = nullptr;     // "Смена №1", "Смена №2", "Обе смены"
    TDateTimePicker* DateTimePicker1 = nullptr;
    TButton* ButReload = nullptr;       // the default button, never seen: Enter reloads
    TPanel* WaitPanel = nullptr;        // "Дождитесь загрузки данных"
    TTimer* TimerUpdate = nullptr;
    TPopupMenu* PopupMenu1 = nullptr;   // the charts' popup menu
    TMenuItem* CmdShowSatellite = nullptr;  // "Показать цифровые значения": the value window
    TSQLQuery* SQLQuery1 = nullptr;     // the history query of the screens that read through one
    // The read-only client dataset of the screens that read through one instead.
    TSQLClientDataSet* SQLClientDataSet1 = nullptr;

    // ---- State ------------------------------------------------------------------------------------------
    // The screen's own INI file (scale limits, legend looks).
    AnsiString IniFileName;
    int ShiftNumber = 1;               // of the period shown: 1, 2 or 3 (the whole day)
    TDateTime PeriodDate = 0;          // the picker's date of the period shown: the report date
    TDateTime PeriodStart = 0, PeriodStop = 0;
    // A reload has put its period on the charts: from then on they show PeriodStart..PeriodStop.
    bool Loaded = false;
    // Newest point added, per history query, and the earliest of them: where the next checks start.
    std::vector<TDateTime> LastPointTimes;
    TDateTime LastPointTime = 0;
    // A full reload is asked for and not yet loaded: it waits for the load on its way, or its load
    // failed, or the timer's forced tick asked for it. The next tick that finds no load on its way
    // carries it out.
    bool ReloadPending = true;
    bool TimerBusy = false;
    // A load (a full reload or an update check) is on its way.
    bool LoadBusy = false;
    int TimerTicks = 0;
    TLevelGraph* GraphList[MaxGraphs] = {};  // loops over the charts stop at the first null
    bool ZoomFlags[MaxGraphs] = {};
    // What each query's rows put on the charts (screens without their own row operations).
    std::vector<TGraphColumn> Columns;

    const TGraphScreenSetup& Setup() const { return setup_; }

    // Asks for a full load of the chosen period: at once, or after the load on its way. A failure
    // that reaches the caller (ReloadErrorsToCaller) is raised into the message loop's box (a
    // button's or Enter's reload).
    void Reload();
    // The same, then done: with the failure when it reaches the caller, else with nothing (also when
    // no load starts, or a later request took this one's place while it waited).
    virtual void ReloadThen(TNext done);
    // Runs print once no load is on its way (at once when none is), the screen's loads waiting until it
    // is done: a report shows the charts of one whole load. One that comes while another report is
    // shown waits until the operator closes that one (and then for a load on its way, if any). Before
    // the first load the screen loads first (at once, not at the next tick) and prints once it has;
    // when it cannot, a box says why (NoConnectionPrintText, NotLoadedPrintText) and nothing is
    // printed.
    void PrintBetweenLoads(std::function<void()> print);
    static constexpr const char* NoConnectionPrintText = "Графики не напечатаны: нет связи с сервером базы данных.";
    static constexpr const char* NotLoadedPrintText =
        "Графики не напечатаны: их не удалось загрузить из базы данных.";
    // Load from the newest points on, without clearing the charts (its failure is posted); then done.
    // Nothing while another load is on its way.
    void CheckForUpdates();
    void CheckForUpdatesThen(TNext done);
    // Adds the open rows of a query to the charts, filling rows close to each other at 10-second steps.
    void QueryDataLoad(int query = 0);
    void TimerUpdateTimer(TObject* Sender);
    void ButReloadClick(TObject* Sender);
    // The title bar's OnResize of the screens whose spacer is 98 pixels and period panel 215.
    void TitleBarResize(TObject* Sender);
    // Zoom toggle of the chart at ix (the zoom buttons' Tag).
    void InverseZoom(int ix);
    void SButLevelGraphZoomClick(TObject* Sender);
    // Gives every other chart the sender's cursor time.
    void ShareCursor(TObject* Sender);
    virtual void ShowAllGraphs() {}
    // The chart at ix fills the screen with its time labels; the others are hidden.
    virtual void ShowOneGraph(int ix);
    // The chart shown alone (ShowOneGraph), or -1 while all are shown.
    int ShownAlone = -1;
    // The area under the title bar that holds the charts of a screen with several. Laid out again on
    // every resize of the window, it scrolls when the charts' readable heights do not fit in it.
    TScrollBox* ChartArea = nullptr;
    // Lays the charts out again for the window's present size, as they are shown now (all, or one).
    void LayOutCharts();
    // The least height at which the digits of a chart's neighbouring value labels stand apart (below
    // it they, and the right-hand column's, run into each other).
    static int ReadableHeight(TLevelGraph* g);
    // Width of the charts in the chart area: the area's, less the scroll bar's while it scrolls.
    int ChartWidth() const;
    virtual void CmdShowSatelliteClick(TObject*) {}

    // Scale limits in IniFileName, one section per chart (the shared scale helpers).
    virtual void SaveGraphScales();
    virtual void LoadGraphScales();
    // The curve pens, taken from the legends.
    virtual void SetGraphPens() {}
    // The widget edit mode: the legends through the router, a chart's right press to its scale
    // dialog while the mode is on; then the pens.
    virtual void SetEditMode();
    void ColorConfigClick(TObject* Sender);
    // A right press on a chart in edit mode: its scale dialog.
    virtual void OnLevelGraphMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    // Saves the scale limits; a file that cannot be written keeps its old values.
    void FormDestroy(TObject* Sender);

    // The connection the history queries run on (the main window's general connection).
    virtual TSQLConnection* Connection() const;
    // The statement of a query from..to on the screen's time column.
    AnsiString QueryText(TDateTime from, TDateTime to, int query = 0) const;

protected:
    // The dataset a history query's rows are read from (the first query's: SQLClientDataSet1 when the
    // screen has one, else SQLQuery1; each further query has one of its own of the same kind, so that
    // a load holds the rows of all its queries at once), and opening it on a statement: done follows
    // once its rows are there (or with the failure).
    TDataSet* Rows(int query = 0) const;
    virtual void OpenRows(int query, const AnsiString& sql, TNext done);
    // Before the rows of a query's load: the screen finds the fields it reads.
    virtual void PrepareRows(TDataSet* rows, int query);
    // Reads the current row's values (once per row).
    virtual void ReadRow(int query);
    // Adds the values read last to the charts at time at (once per fill step).
    virtual void AddRowPoints(int query, TDateTime at);
    // Builds a frame component (owned by the form, placed on parent) in the screen's order.
    template <class T>
    T* Make(TWinControl* parent, const char* name, int left, int top, int width, int height) {
        T* c = new T(this);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(left, top, width, height);
        return c;
    }
    // A font's face, height in pixels, weight and colour.
    static void StyleFont(TFont* f, const char* name, int pixels, bool bold, TColor color);
    // A trend chart with the settings every screen gives its charts.
    TLevelGraph* MakeGraph(TWinControl* parent, const char* name);
    // The chart's title: a transparent label along its top edge (Arial 16 px bold navy).
    TLabel* MakeGraphTitle(TLevelGraph* g, const char* name, const char* caption);
    // A zoom toggle "[]" in the chart at x = left; its Tag is the chart's index in GraphList.
    TSpeedButton* MakeZoomButton(TLevelGraph* g, const char* name, int left, int tag);
    // Curve k of each chart g of GraphList takes the width and colour of the legend arrow
    // "ArrowLegend<g+1><k+1>" (curves 0 to 4). A curve without an arrow keeps its pen, and the
    // curves after it still take theirs: a legend may leave out a curve that never has data.
    void PensFromLegendArrows();
    // All charts shown: the first count - 1 stacked under the title bar in equal heights without time
    // scales, the last filling the rest with the time scale under its plot (lastSubHeight pixels).
    // spare: the height kept out of the share.
    void StackGraphs(int count, int spare, int lastSubHeight);
    // The same with a height of its own for each chart (the last one's is what the area leaves it).
    void StackGraphs(int lastSubHeight, const std::vector<int>& heights);
    // The layout with all charts shown, for the area's present height (ShowAllGraphs without what
    // else it does); the default stacks nothing.
    virtual void ArrangeCharts() {}
    // Places charts top to bottom in the chart area, each as high as given (the last one takes what is
    // left of the area). One that would fall short of its readable height takes what it lacks from the
    // others' height beyond theirs; where they cannot spare it, every chart gets at least its readable
    // height and the area scrolls to reach them. With withinArea they keep to the area while their
    // labels can stand one pixel apart instead of two, and where even that does not fit they scroll at
    // their readable heights.
    void PlaceCharts(const std::vector<TLevelGraph*>& charts, const std::vector<int>& heights,
                     bool withinArea = false);
    // The stacked layout (StackGraphs) keeps its charts within the area (PlaceCharts' withinArea):
    // their heights are shares of it.
    bool StackedWithinArea = false;
    // The part of a chart's height outside its plot: the title above it, the time scale below.
    static int ChartFrameHeight(TLevelGraph* g);
    // The plot's rows its value labels need with gap pixels between neighbouring labels' digits.
    static int LabelRoom(TLevelGraph* g, int gap);
    // Creates the chart area (after the title bar, before the charts, which it holds).
    void BuildChartArea();
    // Scale limits of the charts of GraphList in IniFileName, one section "<chart>Limits" per chart
    // (the free functions of the same names, GraphScales.h).
    void SaveLimitSections();
    void LoadLimitSections();
    // Runs work once no load is on its way (at once when none is), the screen's loads waiting until it
    // is done: a load asked for meanwhile starts after it, an update check asked for meanwhile starts
    // none.
    void RunBetweenLoads(std::function<void()> work);
    // After the last row of a query's load (the screens that show values at the cursor refresh them).
    virtual void RowsLoaded(int query) { (void)query; }
    // A reload has named its period and cleared the charts for its rows, before they are added: what
    // shows the charts' values at the cursor follows, also when no query brings a row.
    virtual void PeriodShown() {}
    // The screen is a maximised MDI child without border icons, and sees keys before its controls.
    void MakeMdiScreen();
    // The form's name, or with "_1", "_2" ... when its owner already holds a component of that name
    // (a second screen of the same kind).
    void TakeName(const AnsiString& name);
    // IniFileName: the given name, or when it is empty the program's folder + defaultName.
    void TakeIniFile(const AnsiString& given, const AnsiString& defaultName);
    // Creates the title bar (its title label named titleName), the period choice, the hidden reload
    // button, the timer and the popup menu.
    void BuildFrame(const char* titleName = "LabelTop");
    // Creates the wait panel (after the charts, so it lies above them), up until the first load.
    void BuildWaitPanel();
    // Keeps the wait panel centred.
    void Resize() override;
    // Creates SQLQuery1 on the main window's general connection.
    void BuildQuery();
    // Creates SQLClientDataSet1 (read-only) on the main window's general connection.
    void BuildClientDataSet();
    // The edit mode's router over the widget classes the screen hooks.
    void BuildEditRouter(std::vector<AnsiString> classes);
    // Width of the title bar's spacer and period panel that centres the title (PlaceTitle).
    void CentreTitle();
    // The title bar's spacer and period panel at these widths while the title fits between them; a
    // title too long for that keeps inside the window: it takes the room left of the period choice,
    // broken into lines where it needs more, and the bar grows to hold them.
    void PlaceTitle(int spacer, int periodWidth);
    // The title bar's height with a title on one line (taken at the first fitting).
    int TitleBarHeight = 0;
    // Whether text in font fits on one line of width room; else the height of its lines there.
    static bool FitsOnOneLine(TFont* font, const AnsiString& text, int room, int& wrappedHeight);
    void UpdateAllGraphs();
    void PostError(const char* operation);

private:
    void startLoad();
    void raiseYMax();
    // Shows or hides the wait panel, centred.
    void showWaitPanel(bool show);
    // Whether the period the picker and the period box ask for is another than the one shown (or
    // nothing is shown yet).
    bool askedPeriodNotShown() const;
    // The full load that carries out the requests: the picker's day and the period box as they are
    // when it starts.
    void loadPeriod(TLoadRequest::TEnd end);
    // The steps that open each history query from its start and, once all of them are back, add their
    // rows; a reload's begin (its period, the cleared charts) comes in that same step.
    std::vector<TStep> loadSteps(bool reload, TDateTime start, TDateTime stop, std::function<void()> begin);
    void endReload(std::exception_ptr error, const TLoadRequest::TEnd& end);
    void endCheck(std::exception_ptr error, const TLoadRequest::TEnd& end);
    bool loadedRows_ = false;  // the load at hand added rows
    TGraphScreenSetup setup_;
    std::unique_ptr<TWidgetEditRouter> router_;
    // The fields and the current row's values of the columns of the query being loaded.
    std::vector<TField*> fields_;
    std::vector<double> values_;
    // The datasets of the history queries after the first (Rows).
    mutable std::vector<TDataSet*> moreRows_;
    // The reloads asked for, and the one load at a time (reload or check) of the screen.
    TLoadRequest loads_{ReloadPending, LoadBusy, [this](TLoadRequest::TEnd end) { loadPeriod(std::move(end)); }};
};
