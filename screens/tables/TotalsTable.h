// Shift tables that show their totals in output fields (the flotation and the belt-scale tables).
//
// A value cell is a TOutField named "OutField" + period suffix + result name, tagged ValueTag; a
// period's query fills the cells whose names its result columns give, so a cell that no longer
// exists is simply skipped. The print passes every tagged cell by name with its present text.
#pragma once

#include "db/SqlClientDataSet.h"
#include "screens/tables/ShiftTable.h"
#include "widgets/OutField.h"

class TTotalsTableForm : public TShiftTableForm {
    PLANTMON_CLASS(TTotalsTableForm, TShiftTableForm)
public:
    // Tag of the value cells; the print picks them by it.
    static constexpr long ValueTag = 2004;
    // Positive; negative with a minus sign; zero as two blanks.
    static constexpr const char* ValueFormat = "# ### ##0.0 ;-# ### ##0.0 ;  ;";
    // What a failing period query posts to the event log.
    static constexpr const char* LoadFailureText = "Ошибка загрузки данных в сводную таблицу.";

    TLabel* LabelCaption = nullptr;                   // the title, followed by the date picker
    TOutField* OutField_00 = nullptr;                 // "Параметры:"; its height is the row height
    TSQLClientDataSet* SQLClientDataSet1 = nullptr;   // on MainView->SQLConnection1

    // A reload reads the picker's day and loads the four periods (LoadPeriods); asked for while the
    // connection is down, it waits for it. A period whose query fails is logged, and so is any other
    // failure ("Ошибка в <class>::Reload()"); a reload with a failure changes no cell.

    // One period, the one the reload is at (PeriodStartText, PeriodStopText); suffix names its cells;
    // next once their values are staged.
    virtual void LoadPeriod(const AnsiString& suffix, TNext next) = 0;
    // The screen's template in TemplateDir: "QRLabelDate" and every value cell by its name.
    void PrintTable() override;

    void FormResize(TObject* Sender);
    void PanelTopResize(TObject* Sender);

    // The value cell of that name, or null.
    TOutField* ValueField(const AnsiString& name) const;

protected:
    // rowCount: the rows of the table, header included (for the vertical centring).
    TTotalsTableForm(TComponent* owner, const AnsiString& name, const AnsiString& titleText,
                     const AnsiString& templateName, int rowCount);
    void LoadPeriodAt(int period, TNext next) override { LoadPeriod(RowSuffix(period), std::move(next)); }
    // The part of the cell names that stands for period 1..4 (PeriodSuffix by default).
    virtual AnsiString RowSuffix(int period) const { return PeriodSuffix[period - 1]; }
    // Closes the dataset, sets the statement and hands it over; then, once its rows are there (a
    // failure is logged and the load goes on to next).
    void OpenPeriodQuery(const AnsiString& sql, TNext next, TStep then) {
        TShiftTableForm::OpenPeriodQuery(SQLClientDataSet1, sql, LoadFailureText, std::move(next), std::move(then));
    }
    // The value cell of that name (when it exists) takes value once the reload is back whole.
    void StageValue(const AnsiString& name, double value);
    // A value cell, blank until its first value.
    TOutField* MakeValueField(const AnsiString& name, TWinControl* parent, int left, int top, int width, int height);

private:
    AnsiString templateName_;
    int rowCount_ = 0;
};
