// The grid's lookup cells and their drop-down lookup grid: the column makes the grid on first use,
// and the cell editor fills it from the column's lookup field, opens it, and reads the choice back.
#include "gridlib/grid/DBLookupGridsGx.h"

namespace {

// Holds a column's drop-down grid. The grid may be freed first by a window that took it as a
// child (the cell editor): the keeper hears of it and forgets it.
class TLookupGridKeeperGx : public TComponent {
    PLANTMON_CLASS(TLookupGridKeeperGx, TComponent)
public:
    // The keeper has no owner; the column's unique_ptr alone decides how long it lives.
    TLookupGridKeeperGx() : TComponent(nullptr) {}
    // Frees the grid only if no other window has freed it yet. Clearing the field and dropping the
    // free notification before the delete means the grid's destruction cannot call back into this
    // keeper.
    ~TLookupGridKeeperGx() override {
        if (!grid) return;
        TPopupDataGridGx* g = grid;
        grid = nullptr;
        g->RemoveFreeNotification(this);
        delete g;
    }
    // Null until GetLookupGrid builds a grid, and null again once Notification reports that grid
    // freed; the keeper deletes only the grid it still holds.
    TPopupDataGridGx* grid = nullptr;

protected:
    // The opRemove arrives because GetLookupGrid registered the keeper with FreeNotification.
    // Forgetting the grid makes the next GetLookupGrid build a new one, so it never hands out a
    // freed pointer.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove && component == grid) grid = nullptr;
    }
};

}  // namespace

// ==== The column as owner of its lookup grid ========================================================

TCustomDBGridGx* TColumnGx::GetLookupGrid() {
    // Builds the keeper and then the grid on first use. If the grid was freed elsewhere, a new one
    // is made here on the next call.
    if (!lookupGridKeeper_) lookupGridKeeper_ = std::make_unique<TLookupGridKeeperGx>();
    auto* keeper = static_cast<TLookupGridKeeperGx*>(lookupGridKeeper_.get());
    if (!keeper->grid) {
        auto* g = new TPopupDataGridGx(nullptr);
        g->SetName("DataList");
        g->FreeNotification(keeper);
        keeper->grid = g;
    }
    return keeper->grid;
}

// Hands the row over only when a grid already exists; unlike GetLookupGrid, it never creates one.
void TColumnGx::handSpecRowToLookupGrid() {
    auto* keeper = static_cast<TLookupGridKeeperGx*>(lookupGridKeeper_.get());
    if (keeper && keeper->grid) keeper->grid->SetSpecRow(specRow_.get());
}

// Like handSpecRowToLookupGrid, this does nothing until GetLookupGrid has built the grid.
void TColumnGx::handListFieldsToLookupGrid() {
    auto* keeper = static_cast<TLookupGridKeeperGx*>(lookupGridKeeper_.get());
    if (keeper && keeper->grid) keeper->grid->SetListFieldName(LookupDisplayFields());
}

// Goes through GetLookupGrid, so asking for the options builds the grid if it is not there yet.
TDBLookupGridGxOptions TColumnGx::GetOptions() {
    auto* g = static_cast<TDBLookupGridGx*>(GetLookupGrid());
    return g->LookupOptions();
}

void TColumnGx::SetOptions(TDBLookupGridGxOptions options) {
    auto* g = static_cast<TDBLookupGridGx*>(GetLookupGrid());
    g->SetLookupOptions(options);
}

// ==== The cell editor's data list ==================================================================

TWinControl* TDBGridInplaceEdit::GetDataList() {
    // Returns null when the editor has no column. Each call rebinds the grid's events to this
    // editor, because the grid is the column's and may have served another editor.
    TColumnGx* c = Column();
    if (!c) return nullptr;
    auto* g = static_cast<TPopupDataGridGx*>(c->GetLookupGrid());
    g->OnMouseChoice = TMouseChoiceEventGx(this, &TDBGridInplaceEdit::ListMouseCloseUp);
    g->OnUserKeyChange = TNotifyEvent();
    return g;
}

// Prepares the column's grid before it opens and returns early if the list, field, lookup data set
// or grid is missing. Rows example: DropDownRows 7 with a sequenced lookup of 3 records gives 3
// rows; 10 records, 0 records or an unsequenced set give 7.
void TDBGridInplaceEdit::DataListDropDown(TWinControl* list) {
    auto* g = dynamic_cast<TPopupDataGridGx*>(list);
    TColumnGx* c = Column();
    TField* f = c ? c->Field() : nullptr;
    TDataSet* lookup = c ? c->UsedLookupDataSet() : nullptr;
    TCustomDBGridGx* grid = DBGrid();
    if (!g || !f || !lookup || !grid) return;
    g->SetColor(Color());
    g->Font()->Assign(Font());
    g->SetSpecRow(c->DropDownSpecRow());
    const int rows = static_cast<int>(c->DropDownRows());
    const int records = lookup->IsSequenced() ? lookup->RecordCount() : 0;
    g->SetShowTitles(c->DropDownShowTitles());
    g->SetKeyFieldName(f->LookupKeyFields());
    g->SetListFieldIndex(0);
    g->SetListFieldName(c->LookupDisplayFields());
    // Fitting stays off while the list is filled and sized, and is turned back on at the end from
    // the drop-down box's setting.
    g->SetAutoFitColWidths(false);
    g->SetUseMultiTitle(c->DropDownBox()->UseMultiTitle());
    g->SetListSource(lookupSource_.get());
    g->SetRowCount(records > 0 && records < rows ? records : rows);
    const int w = c->DropDownWidth();
    if (w == -1) g->SetClientWidth(g->GetColumnsWidthToFit());
    else if (w <= 0) g->SetWidth(Width());
    else g->SetWidth(w);
    if (g->Width() < Width()) g->SetWidth(Width());
    g->SetKeyValue(grid->EditKeyValue());
    // Marks that the user moved a list column; DataListCloseUp reads the flag and clears this
    // handler.
    g->OnColumnMoved = [this](TObject*, int, int) { listColumnsMoved_ = true; };
    g->SetAutoFitColWidths(c->DropDownBox()->AutoFitColWidths());
}

// Runs once the list is visible: it shows the size grip as the column allows and applies the row
// count again in the shown window. Clearing GripResized means only a resize made after this point
// counts at close.
void TDBGridInplaceEdit::DataListShown(TWinControl* list) {
    auto* g = dynamic_cast<TPopupDataGridGx*>(list);
    TColumnGx* c = Column();
    if (!g || !c) return;
    if (g->SizeGrip()) g->SizeGrip()->SetVisible(c->DropDownSizing());
    g->SetRowCount(g->RowCount());
    g->SetGripResized(false);
}

// A lookup grid reports its choice area; any other list uses its whole client area.
TRect TDBGridInplaceEdit::DataListDataRect(TWinControl* list) {
    auto* g = dynamic_cast<TDBLookupGridGx*>(list);
    return g ? g->ChoiceRect() : list->ClientRect();
}

// Detaches the list source and the move handler, so the shared grid keeps no link to this editor's
// data after it closes.
void TDBGridInplaceEdit::DataListCloseUp(TWinControl* list) {
    auto* g = dynamic_cast<TPopupDataGridGx*>(list);
    TColumnGx* c = Column();
    if (!g) return;
    if (c && g->GripResized()) {
        // The size the user gave the list is the column's from now on.
        c->SetDropDownRows(static_cast<unsigned>(g->RowCount()));
        c->SetDropDownWidth(g->Width());
    }
    // After a column move, the special row's cell texts follow the new column order.
    if (c && listColumnsMoved_) c->DropDownSpecRow()->SetCellsText(g->SpecRow()->CellsText());
    g->OnColumnMoved = TMovedEvent();
    g->SetAutoFitColWidths(false);
    g->SetListSource(nullptr);
}

// Null for a list that is not a lookup grid.
Variant TDBGridInplaceEdit::DataListKeyValue(TWinControl* list) {
    auto* g = dynamic_cast<TDBLookupGridGx*>(list);
    return g ? g->KeyValue() : Null();
}

// Does nothing for a list that is not a lookup grid.
void TDBGridInplaceEdit::SetDataListKeyValue(TWinControl* list, const Variant& value) {
    if (auto* g = dynamic_cast<TDBLookupGridGx*>(list)) g->SetKeyValue(value);
}

// Empty text for a list that is not a lookup grid.
AnsiString TDBGridInplaceEdit::DataListSelectedText(TWinControl* list) {
    auto* g = dynamic_cast<TDBLookupGridGx*>(list);
    return g ? g->SelectedText() : AnsiString();
}
