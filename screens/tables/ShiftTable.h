// The skeleton of the shift-table screens: totals of the process history for one day, split into
// four periods (shift 1, shift 2, the whole day, the month up to the end of that day).
//
// Every such screen is an MDI child made at start-up and alive until exit. It has a date picker, a
// hidden default button (Enter anywhere reloads), a wait panel and a refresh timer. The timer
// reloads on its first two ticks and afterwards only while the present moment lies inside the
// period last computed, at most once a minute. The sums themselves run on the main window's general
// connection, on its own thread: the cells are filled once all of a reload's sums are back (each
// period's into its own cells or row, wherever the grid's cursor is), and keep what they show
// meanwhile. A screen whose connection is down does nothing on its ticks.
//
// One reload runs at a time (the screen's TLoadRequest): Enter while a reload is on its way reloads
// after it, the last one asked winning; a reload that fails (a failing statement of any period
// included) stays asked for, and the next tick with the connection there carries it out; a tick
// that finds a reload on its way starts none. A print waits for the reload on its way, and reloads
// wait while it prints.
//
// What the table names is what it shows: a reload keeps what its statements bring (Stage) until all
// of them are back, then fills every cell and takes its day (ShownDate, printed in the heading) in one
// step; a reload that fails changes nothing, so the earlier day stays named over its own figures. While
// the day asked for is not the one shown (a reload on its way, or one that failed or waits for the
// connection, and before the first load) the wait panel stays up. A print before the first load
// loads first, or tells the operator why nothing can be printed.
//
// A screen derives from TShiftTableForm, builds its table in its constructor, and implements
// LoadTable (or the period hooks of LoadPeriods; computing the periods with ComputePeriod, writing
// the conditions with PeriodStartText / PeriodStopText and staging its writes) and PrintTable.
#pragma once

#include "gui/ComCtrls.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "rtl/DateUtils.h"
#include "rtl/LoadRequest.h"
#include "rtl/Steps.h"

class TDataSet;
class TSQLClientDataSet;

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class TShiftTableForm : public TForm {
    PLANTMON_CLASS(TShiftTableForm, TForm)
public:
    ~TShiftTableForm() override;

    // ---- State ------------------------------------------------------------------------------------
    std::uint8_t TimerBusy = 0;        // set while TimerUpdateTimer runs, its reload included
    bool ReloadBusy = false;           // set while a reload runs
    // A reload is asked for and not yet done (the next tick must reload): the timer's rule asked, or
    // Enter asked while a reload was on its way, or a reload failed.
    bool ReloadRequested = true;
    std::int32_t TickCount = 0;        // ticks of TimerUpdate since construction
    TDateTime ShownDate = 0;           // the day shown (the day of the last reload that filled the table)
    TDateTime StartTime = 0;           // the month period of the day shown (the timer's rule)
    TDateTime StopTime = 0;
    TDateTime LastLoadTime = 0;        // when the timer last started a reload
    // A reload has filled the table: its cells and ShownDate are of one load from then on.
    bool Loaded = false;

    // ---- Components common to every shift table ----------------------------------------------------
    TPanel* PanelTop = nullptr;               // the title label and the date picker
    TDateTimePicker* DateTimePicker1 = nullptr;
    TPanel* PanelLeft = nullptr;
    TPanel* PanelRight = nullptr;
    TPanel* PanelDown = nullptr;
    TPanel* PanelCenter = nullptr;            // holds the table
    TPanel* WaitPanel = nullptr;              // "Дождитесь загрузки данных", hidden
    TButton* ButReload = nullptr;             // "Обновить": off screen, the form's default button
    TTimer* TimerUpdate = nullptr;            // 27000 ms

    // ---- Handlers ---------------------------------------------------------------------------------
    // The day shown becomes today, the period today's whole day, the picker today. A period that
    // cannot be worked out (a first-shift hour out of the day) is posted as
    // "Ошибка в <class>::FormCreate" and leaves the period as it was.
    void FormCreate(TObject* Sender);
    // The refresh rule; a failure is posted to the event log as "Ошибка в <class>::TimerUpdateTimer".
    void TimerUpdateTimer(TObject* Sender);
    void ButReloadClick(TObject* Sender);

    // Asks for the table refilled for the picker's day: at once, or after the reload on its way.
    void Reload();
    // The same; done follows when the table is refilled (or the reload failed, or waits for the
    // connection, or a later request took this one's place while it waited). A screen that tests the
    // connection (TestsConnection) leaves a request made while it is down standing for the timer.
    void ReloadThen(TNext done);
    // Prints the table (PrintTable) once the reload on its way, if any, has ended; reloads asked for
    // meanwhile wait until the print is done. Before the first load the table is loaded first (at
    // once, not at the next tick) and printed once it is; when it cannot be, a box says why
    // (NoConnectionPrintText, NotLoadedPrintText) and nothing is printed. One that comes while another
    // report is shown waits until the operator closes that one.
    void PrintReport();
    static constexpr const char* NoConnectionPrintText = "Таблица не напечатана: нет связи с сервером базы данных.";
    static constexpr const char* NotLoadedPrintText =
        "Таблица не напечатана: её не удалось загрузить из базы данных.";

    // ---- Periods ----------------------------------------------------------------------------------
    // Period p of day: 1 shift 1, 2 shift 2, 3 the whole day, 4 the month from the start of its first
    // day to the end of day's period.
    static void PeriodOf(TDateTime day, int period, TDateTime& start, TDateTime& stop);
    // The period a load is at becomes period p of day (LoadStart, LoadStop).
    void ComputePeriod(TDateTime day, int period);
    TDateTime LoadStart = 0, LoadStop = 0;
    // The conditions of the period a load is at use whole hours: the start as "yyyy-mm-dd hh:00:00",
    // the stop as "yyyy-mm-dd hh:59:59", whatever the shift boundaries are.
    AnsiString PeriodStartText() const;
    AnsiString PeriodStopText() const;

    // The four periods' parts of the output-field names, in period order.
    static const char* const PeriodSuffix[4];  // "_D1_", "_D2_", "_D_", "_M_"

    // A column of per-hour rates summed over a period, and the name of its result.
    struct RateSum {
        const char* column;
        const char* result;
    };
    // The statement of a period's amounts over a table of one row a minute: each rate (per hour)
    // summed over the rows from start to stop and divided by 60, so the result is the amount
    // delivered in the period (m³ from m³/h, tonnes from t/h).
    static AnsiString MinuteRowsStatement(const AnsiString& table, std::initializer_list<RateSum> sums,
                                          const AnsiString& start, const AnsiString& stop);

protected:
    // Builds the common components. titleName: the name of the title label on PanelTop.
    TShiftTableForm(TComponent* owner, const AnsiString& name, const AnsiString& titleName, const AnsiString& titleText);

    // A control of class T named name on parent, with its bounds.
    template <class T>
    T* MakeControl(const AnsiString& name, TWinControl* parent, int left, int top, int width, int height) {
        T* c = new T(this);
        c->SetName(name);
        c->SetBounds(left, top, width, height);
        c->SetParent(parent);
        return c;
    }
    // A framed cell of the table.
    TPanel* MakeCell(const AnsiString& name, TWinControl* parent, int left, int top, int width, int height);
    // A centred, word-wrapped text filling a cell.
    TLabel* MakeCellText(const AnsiString& name, TPanel* cell, const AnsiString& text, bool bold);
    // Shows or hides the wait panel over the table.
    void ShowWaitPanel(bool show);
    // Keeps the wait panel centred over the table.
    void Resize() override;
    // Whether the picker's day is another than the one the table shows (or nothing is shown yet).
    bool PickedDayNotShown() const;
    // A write of the load on its way into the table (a cell's value, a row's sums): made with the
    // others once the whole load is back (EndLoad), dropped when it failed.
    void Stage(std::function<void()> write);
    // The end of every load: when it succeeded (ok) the staged writes are made, AfterPeriods runs and
    // day becomes the day shown, in one step; when it failed nothing changes. When it failed, or a
    // request stands still (one asked for while the connection was down), the wait panel stays up
    // while the picker's day is not the one shown. Then end.
    void EndLoad(TDateTime day, bool ok, const TLoadRequest::TEnd& end);

    // Whether a reload asked for while the general connection is down waits for it (the request
    // stands) instead of failing at its statements.
    virtual bool TestsConnection() const { return true; }
    // The load that carries out the reloads: end with true once the table is refilled, false when
    // any of it failed (the request then stands). By default LoadPeriods.
    virtual void LoadTable(TLoadRequest::TEnd end) { LoadPeriods(std::move(end)); }
    // The load of the tables that load period by period: shows the wait panel; reads the picker's
    // day; BeforePeriods, then for each period 1..4 ComputePeriod and LoadPeriodAt; then EndLoad (with
    // AfterPeriods). A failure is posted as "Ошибка в <class>::Reload()"; the table keeps what it
    // showed.
    void LoadPeriods(TLoadRequest::TEnd end);
    // At the start of a load (may stage writes).
    virtual void BeforePeriods() {}
    // A period's sums, staged; next when they are.
    virtual void LoadPeriodAt(int /*period*/, TNext next) { next(nullptr); }
    // After the staged writes of a load that succeeded, in the same step.
    virtual void AfterPeriods() {}
    // Closes the dataset, sets the statement and hands it over; once its rows are there, then (a step
    // that ends in next). A failing statement posts failureText and goes on to next without then;
    // the reload then counts as failed.
    void OpenPeriodQuery(TSQLClientDataSet* dataSet, const AnsiString& sql, const AnsiString& failureText, TNext next,
                         TStep then);
    // Writes a period's results into its own row of rows (the row at its place: 1 for shift 1, ...)
    // in one step, and puts the cursor back on the record it was on: whatever the operator does in
    // the grid while the sums are on their way, each period's row takes that period's results and the
    // cursor stays where the operator put it. A table without that row takes nothing.
    static void WritePeriodRow(TDataSet* rows, int period, const std::function<void()>& write);
    // What PrintReport prints.
    virtual void PrintTable() = 0;
    // While true the refresh tick leaves the table alone (a print of its data is running).
    virtual bool PrintBusy() const { return false; }
    // The reloads asked for and the one reload at a time.
    TLoadRequest& Reloads() { return reloads_; }

    TLabel* TitleLabel = nullptr;

private:
    // PrintTable, or PrintReport again once the report shown is closed.
    void printUnlessReportShown();

    bool loadFailed_ = false;  // a statement of the reload on its way failed
    std::vector<std::function<void()>> staged_;  // the writes of the reload on its way
    TLoadRequest reloads_{ReloadRequested, ReloadBusy, [this](TLoadRequest::TEnd end) { LoadTable(std::move(end)); }};
};
