/*
 * Shows one machine's current readings in a dialog with two pages, each holding a two-column grid
 * of field names and values: instantaneous, and the average over a minute. The constructor builds
 * the page grids, a close button and a 2.5 s timer. Each tick, while the window is visible, copies
 * the current row of the main view's state queries for this machine into the grids. Two globals
 * hold the two screens, and the destructor clears whichever one points to it.
 */
#include "screens/tables/PuState.h"

#include "core/MainView.h"
#include "db/SqlExpr.h"
#include "gui/WinApi.h"

#include <algorithm>

TFormPuState* FormPu1State = nullptr;
TFormPuState* FormPu2State = nullptr;

// Machine 1 gets the first screen's name and caption and its queries in the timer; any other value
// gets the second's.
TFormPuState::TFormPuState(TComponent* owner, int machine) : TForm(owner), machine_(machine) {
    SetName(machine == 1 ? "FormPu1State" : "FormPu2State");
    SetCaption(machine == 1 ? "Состояние машины крупного класса" : "Состояние машины мелкого класса");
    SetBorderStyle(bsDialog);
    SetBorderIcons(biSystemMenu);
    SetPosition(poScreenCenter);
    SetClientSize(399, 480);
    SetVisible(false);

    PanelBottom = new TPanel(this);
    PanelBottom->SetName("PanelBottom");
    PanelBottom->SetParent(this);
    PanelBottom->SetAlign(alBottom);
    PanelBottom->SetHeight(42);
    PanelBottom->SetCaption("");
    BitBtn1 = new TBitBtn(this);
    BitBtn1->SetName("BitBtn1");
    BitBtn1->SetParent(PanelBottom);
    BitBtn1->SetBounds(140, 7, 120, 28);
    BitBtn1->SetKind(bkOK);
    BitBtn1->SetCaption("Закрыть");
    BitBtn1->SetModalResult(mrOk);

    PageControl1 = new TPageControl(this);
    PageControl1->SetName("PageControl1");
    PageControl1->SetParent(this);
    PageControl1->SetAlign(alClient);
    // Each grid starts with 2 columns of 190 and one fixed header row; FillGrid sets the row count
    // from the query's fields.
    auto page = [this](const char* name, const char* caption, const char* gridName, TStringGrid*& grid) {
        auto* t = new TTabSheet(this);
        t->SetName(name);
        t->SetPageControl(PageControl1);
        t->SetCaption(caption);
        grid = new TStringGrid(this);
        grid->SetName(gridName);
        grid->SetParent(t);
        grid->SetAlign(alClient);
        grid->SetColCount(2);
        grid->SetRowCount(2);
        grid->SetFixedCols(0);
        grid->SetFixedRows(1);
        grid->SetDefaultColWidth(190);
        return t;
    };
    TabSheet1 = page("TabSheet1", "&1 Мгновенное", "StringGridPU_Moment", StringGridPU_Moment);
    TabSheet2 = page("TabSheet2", "&2 Среднее за минуту", "StringGridPU_Minute", StringGridPU_Minute);
    PageControl1->SetActivePage(TabSheet1);
    // The pages come first in the tab order: the window opens with the keyboard on them (Ctrl+Tab).
    PageControl1->SetTabOrder(0);

    TimerUpdate = new TTimer(this);
    TimerUpdate->SetName("TimerUpdate");
    TimerUpdate->SetInterval(2500);
    TimerUpdate->OnTimer = TNotifyEvent(this, &TFormPuState::TimerUpdateTimer);
}

TFormPuState::~TFormPuState() {
    if (FormPu1State == this) FormPu1State = nullptr;
    if (FormPu2State == this) FormPu2State = nullptr;
}

AnsiString TFormPuState::ValueText(double value) {
    // FormatFloat's result is left-padded with spaces to at least 20 characters, so a 9-character
    // text gets 11 spaces and values line up on the right; longer texts stay as they are.
    AnsiString text = FormatFloat("### ##0.000", value);
    while (text.Length() < 20) text = " " + text;
    return text;
}

void TFormPuState::FillGrid(TStringGrid* grid, TDataSet* row) {
    grid->SetCells(0, 0, "Название поля");
    grid->SetCells(1, 0, "Значение");
    // A null row counts as zero fields.
    const int count = row ? row->FieldCount() : 0;
    // A closed query (the status connection down) has no fields: the grid keeps one empty row under
    // the header, since a grid of one row cannot keep that row fixed, and the header would become an
    // ordinary row to select, and stay one after the fields come back.
    grid->SetRowCount(std::max(count, 1) + 1);
    if (grid->FixedRows() != 1) grid->SetFixedRows(1);
    if (count == 0) {
        grid->SetCells(0, 1, "");
        grid->SetCells(1, 1, "");
    }
    for (int i = 0; i < count; ++i) {
        TField* f = row->Fields()->Fields(i);
        grid->SetCells(0, i + 1, f->FieldName());
        // Only PostMoment is shown as text; every other field is read as a number.
        grid->SetCells(1, i + 1, f->FieldName() == "PostMoment" ? f->AsString() : ValueText(f->AsFloat()));
    }
}

void TFormPuState::TimerUpdateTimer(TObject*) {
    // The timer keeps firing while the window is hidden; nothing is read then, or before the main
    // view exists.
    if (!Visible() || !MainView) return;
    const bool first = machine_ == 1;
    try {
        FillGrid(StringGridPU_Moment, first ? MainView->SQLQueryPu1State : MainView->SQLQueryPu2State);
        FillGrid(StringGridPU_Minute, first ? MainView->SQLQueryLastPu1 : MainView->SQLQueryLastPu2);
    } catch (...) {
        // A failure while filling only beeps, and the next tick tries again.
        MessageBeep(0xFFFFFFFFu);
    }
}
