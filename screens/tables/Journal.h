// The skeleton of the journal screens: event journals kept in the database, one message per row,
// listed for a chosen day and shift.
//
// A journal screen has a date picker and a shift box ("Смена №1", "Смена №2", "Обе смены"); Enter
// in either loads the period. Each of its tables has a read-only grid over a client dataset, a query
// of the table's newest entry time and, when it can be printed, a grid printer. Every 37 s the
// screen asks for the newest entry of each table and loads again when one newer than the last
// seen has arrived inside the period shown. Everything runs on the main window's general
// connection; while it is down ticks do nothing.
//
// One load runs at a time (the screen's TLoadRequest): Enter during a load loads after it, the last
// one asked winning; a load asked for while the connection is down, or one that failed, stays asked
// for, and the next tick with the connection there carries it out instead of its newest-entry look.
// A print waits for the load on its way, and loads wait while it prints.
//
// What the journal names is what it shows: the period (ShownDate, StartTime, StopTime, ShiftNumber,
// printed in the heading) changes once every table holds its rows. A load of another period than the
// one shown empties the grids first, so while it is on its way, and after it failed or while it
// waits for the connection, no grid shows rows of one period under the picker's other one; nothing
// is printed then (LoadForPrint says why, and so does an open preview asked to record its pages anew).
#pragma once

#include "db/SqlClientDataSet.h"
#include "db/SqlExpr.h"
#include "gridlib/grid/DBGridGx.h"
#include "gridlib/print/PrnDbggx.h"
#include "gui/ComCtrls.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/StdCtrls.h"
#include "rtl/DateUtils.h"
#include "rtl/LoadRequest.h"
#include "rtl/Steps.h"

#include <cstdint>
#include <functional>
#include <vector>

class TJournalForm : public TForm {
    PLANTMON_CLASS(TJournalForm, TForm)
public:
    ~TJournalForm() override;

    // ---- State ------------------------------------------------------------------------------------
    TDateTime ShownDate = 0;       // whole day of the last load that filled every grid
    TDateTime StartTime = 0;       // period of that load
    TDateTime StopTime = 0;
    std::int32_t ShiftNumber = -1; // shift of that load (box index + 1; 3 both shifts, 0 typed text)
    bool LoadBusy = false;         // set while a load runs
    // A load is asked for and not yet done: Enter during a load, or a load asked for while the
    // connection was down, or one that failed. The next tick carries it out.
    bool LoadRequested = false;
    // Set while the refresh tick's failure box is open: the timer keeps firing under a modal box,
    // and one box at a time is enough.
    std::uint8_t TickBoxOpen = 0;
    // Set while the refresh tick's queries are on their way.
    std::uint8_t TickBusy = 0;

    // ---- Components -------------------------------------------------------------------------------
    TPanel* PanelTop = nullptr;
    TLabel* LabelTop2 = nullptr;
    TDateTimePicker* DateTimePicker1 = nullptr;
    TComboBox* ComboBox1 = nullptr;
    TTimer* TimerAutoRefresh = nullptr;  // 37000 ms

    // One journal table and what shows it.
    struct TJournal {
        AnsiString Table;                       // "pu1_log", "puf_log", ...
        TSQLClientDataSet* DataSet = nullptr;
        TDataSource* Source = nullptr;
        TDBGridGx* Grid = nullptr;
        TSQLQuery* LastTimeQuery = nullptr;     // select max(PostMoment) Rez from <table>
        TPrintDBGridGx* Print = nullptr;        // none for the belt journal
        TDateTime LastMaxTime = 0;              // newest entry time that caused a reload
    };
    std::vector<TJournal>& Journals() { return journals_; }

    // ---- Handlers ---------------------------------------------------------------------------------
    // The picker shows today.
    void FormCreate(TObject* Sender);
    // Enter in the picker or the shift box loads (after the load on its way, if one is); a load so
    // asked for that fails says so in a box (LoadFailedText and the server's words), and so does one
    // that waits for the connection (NoConnectionLoadText).
    void DateTimePicker1KeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
    // The refresh rule: a load asked for and not done is carried out; else the first table (in
    // order) whose newest entry lies inside the period shown and is newer than the last one seen
    // loads the journal again. Nothing while a load or a print runs, the connection is down, nothing
    // has been loaded or a failure box of the tick is open. A failing query is shown in the message
    // loop's box.
    void TimerAutoRefreshTimer(TObject* Sender);
    void PanelTopResize(TObject* Sender);

    // Asks for the period of the picked day and shift in every table (read when the load starts,
    // after the load on its way if one is): each grid keeps its rows until the period's are there.
    // A failure is posted as "Ошибка в <class>::LoadJournal()".
    void LoadJournal();
    // The same; done follows when the load has ended (or waits for the connection, or a later
    // request took this one's place while it waited).
    void LoadJournalThen(TNext done);

    // True while a print of this screen's grids runs (the print engine's one-at-a-time guard).
    bool Printing() const;

    // What a print of the journal needs: its period loaded. A screen that has loaded nothing yet
    // (its journal is loaded on Enter only, or its loads failed) loads the picked day and shift first;
    // a load on its way is waited for. then gets an empty text when every table holds its period; else the reason nothing
    // can be printed, for the operator. Loads asked for while then runs (the print) wait for it.
    void LoadForPrint(std::function<void(const AnsiString& why)> then);
    // The markers of a print's heading: "[StartTime]" and "[StopTime]", the period shown.
    void NamePeriod(TPrintDBGridGx* print) const;
    static constexpr const char* NoConnectionText = "Журнал не напечатан: нет связи с сервером базы данных.";
    static constexpr const char* NotLoadedText = "Журнал не напечатан: его не удалось загрузить из базы данных.";
    // What the box says when a load the operator asked for with Enter fails (the server's words follow),
    // or waits for the connection.
    static constexpr const char* LoadFailedText = "Журнал не загружен: ошибка при чтении из базы данных.";
    static constexpr const char* NoConnectionLoadText =
        "Журнал не загружен: нет связи с сервером базы данных. Он загрузится, как только связь восстановится.";

protected:
    // Builds the top panel, the timer and the caption; the tables come with AddJournal.
    TJournalForm(TComponent* owner, const AnsiString& name, const AnsiString& caption, const AnsiString& title);
    // A table shown in a grid on parent. names: the components' names (dataset, source, grid, query,
    // print; an empty print name makes no print component). persistentFields: the dataset declares
    // PostMoment (time stamp, required) and Message (text of 255).
    TJournal& AddJournal(const AnsiString& table, TWinControl* parent, const AnsiString& dataSetName,
                         const AnsiString& sourceName, const AnsiString& gridName, const AnsiString& queryName,
                         const AnsiString& printName, bool persistentFields);
    // The message column (1) of grid takes width less the time column (0) and a margin of 45.
    static void FitMessageColumn(TDBGridGx* grid, int width);
    // The print's heading: centred Times New Roman 16 pt lines between blank 8 pt lines.
    static void SetJournalHeading(TPrintDBGridGx* print, const char* line1, const char* line2,
                                  const char* line3 = nullptr);

private:
    // Raises the failure of a load asked for with Enter as the message loop's box shows it:
    // LoadFailedText, then the server's words.
    [[noreturn]] static void RaiseLoadFailure(std::exception_ptr error);
    // The load that carries out the requests.
    void load(TLoadRequest::TEnd end);
    // The day, shift and period the picker and the shift box ask for.
    void pickedPeriod(TDateTime& day, int& shift, TDateTime& start, TDateTime& stop) const;
    // Whether the grids show that period (a load has filled them with it).
    bool shown(TDateTime start, TDateTime stop) const;
    // The grids let go of their rows.
    void letGo();
    // The grids let go of their rows unless they show the period picked (a request that stands).
    void letGoUnlessPickedShown();
    // Empty when every table holds the rows of the period named; else why nothing can be printed
    // (NotLoadedText, or NoConnectionText while the connection is down).
    AnsiString whyNotPrinted() const;

    std::vector<TJournal> journals_;
    TLoadRequest loads_{LoadRequested, LoadBusy, [this](TLoadRequest::TEnd end) { load(std::move(end)); }};
};

// "Ошибка в " + class + "::LoadJournal()".
AnsiString JournalLoadFailureText(const AnsiString& className);
