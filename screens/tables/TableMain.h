// The general table: the plant's totals side by side for shift 1, shift 2, the day and the month to
// date: the jig machines' work time (all and under load), the flotation section's processed pulp and
// reagents, and the concentrate weighed by the two belt scales. One row per period in an in-memory
// dataset shown in a grid with multi-level titles, printed through the grid printer in landscape.
#pragma once

#include "data/DBClient.h"
#include "db/SqlClientDataSet.h"
#include "gridlib/grid/DBGridGx.h"
#include "gridlib/print/PrnDbggx.h"
#include "screens/tables/ShiftTable.h"

class TFormTableMain : public TShiftTableForm {
    PLANTMON_CLASS(TFormTableMain, TShiftTableForm)
public:
    explicit TFormTableMain(TComponent* owner);
    ~TFormTableMain() override;

    // Positive; negative with a minus sign; zero as two blanks.
    static constexpr const char* ValueFormat = "# ### ##0.0 ;-# ### ##0.0 ;  ;";
    // What a failing period query posts to the event log.
    static constexpr const char* LoadFailureText = "Ошибка загрузки данных в обобщенную таблицу.";
    // The rows' parameter texts, one per period.
    static const char* const PeriodNames[4];  // "Смена 1", "Смена 2", "За сутки", "С начала месяца"

    TLabel* LabelCaption = nullptr;                     // "Обобщенная таблица"
    TLabel* Label1 = nullptr;                           // the second title line
    TClientDataSet* ClientDataSetMainTable = nullptr;   // four rows; written to "main_table" on closing
    TDataSource* DataSourceMainTable = nullptr;
    TDBGridGx* DBGridGxMainTable = nullptr;
    TSQLClientDataSet* SQLClientDataSet1 = nullptr;     // on MainView->SQLConnection1
    TPrintDBGridGx* PrintDBGridGx = nullptr;

    // Creates the dataset and its four rows, then the shift tables' start.
    void FormCreate(TObject* Sender);
    // The belt, jig-machine and flotation sums of the period the reload is at, staged for the
    // period's own row (the first row shift 1 …), which takes them wherever the grid's cursor is once
    // the whole reload is back; a failing statement is logged and skips the rest of the period. Then
    // next.
    void LoadPeriod(int period, TNext next);
    // The grid printed with "[Date]" (the day shown) and "[StopTime]" in landscape, into the preview.
    void PrintTable() override;

    void FormResize(TObject* Sender);
    void PanelTopResize(TObject* Sender);

    // The jig machines' statement: both machines' hours of work (RAB and NRAB count minutes), a row
    // per machine (Ix 1, 2), so equal sums stay two rows; start and stop already written as
    // whole-hour bounds.
    static AnsiString JigStatement(const AnsiString& start, const AnsiString& stop);

protected:
    // After the four periods: the rows keep no change log (nothing applies their changes anywhere).
    void AfterPeriods() override;
    void LoadPeriodAt(int period, TNext next) override { LoadPeriod(period, std::move(next)); }
    bool PrintBusy() const override { return PrintDBGridGx->Printing(); }

private:
    void openPeriodQuery(const AnsiString& sql, TNext next, TStep then);
    // The print's markers: "[Date]" the day shown, "[StopTime]" the end of its month period.
    void nameDay();
    // The grid's size: its columns' width where the window has the room, its titles and the four rows
    // where the room under the heading holds them (else the rows scroll).
    void FitGridToRows();
    // The height the title, its second line and the date picker take above the grid.
    int HeadingHeight() const;
};

extern TFormTableMain* FormTableMain;
