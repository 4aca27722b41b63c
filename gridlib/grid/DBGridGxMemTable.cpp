// View mode for a dataset that offers IMemTableGx: one grid row per view record, the top row
// scrolled like an ordinary grid's, rows read in place through the interface, and more records
// fetched when empty space shows below the last row.
#include "gridlib/grid/DBGridGx.h"

#include "gui/WinApi.h"

#include <algorithm>

// Recomputes the interface on every call: memTable_ stays null unless the support flag is on, the
// link has a dataset and that dataset implements IMemTableGx. The layout is rebuilt only when the
// result differs from the previous one, so calling this again with nothing changed costs nothing.
void TCustomDBGridGx::CheckIMemTable() {
    IMemTableGx* old = memTable_;
    TDataSet* ds = dataLink_ ? dataLink_->DataSet() : nullptr;
    memTable_ = memTableSupportOn_ && ds ? dynamic_cast<IMemTableGx*>(ds) : nullptr;
    if (memTable_ == old) return;
    // Asks the dataset for a free notification, so the grid is told when the dataset it now reads
    // through memTable_ is destroyed.
    if (memTable_) ds->FreeNotification(this);
    LayoutChanged();
}

// Gives the highest top row that still leaves the last row on screen, by asking the base grid for
// the top-left cell at which the bottom-right cell is the last one visible.
int TCustomDBGridGx::maxTopRow() const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    return MaxTopLeftCell(TGridCoord{ColCount() - 1, RowCount() - 1}, di).Y;
}

// Sets the row count to the view's record count plus the rows above the data. The count is at
// least one, so an empty or inactive dataset still keeps one data row: with 0 records and
// topDataOffset_ 1 the grid has 2 rows. After that it pulls the top row back, moves the current
// cell to the view's current record, fetches records for any empty space and repaints.
void TCustomDBGridGx::MTUpdateRowCount() {
    if (!dataLink_) return;
    const bool live = memTable_ && dataLink_->Active();
    const int n = live ? memTable_->GetViewRecordCount() : 0;
    setRowCountTo(std::max(n, 1) + topDataOffset_);
    if (!HandleAllocated()) return;
    MTUpdateTopRow();
    if (live) {
        const int viewRow = memTable_->GetViewRowIndex();
        // Row() counts grid rows and viewRow counts view records, so the offset is taken off
        // before they are compared; a viewRow of -1 sends the cell to the first non-fixed row.
        if (viewRow != Row() - topDataOffset_) {
            InvalidateRow(Row());
            const int target = viewRow == -1 ? FixedRows() : viewRow + topDataOffset_;
            // While a press is moving the record, MovingByPress() is true and the third argument
            // is false.
            const bool anchor = !MovingByPress();
            // When the current column is a fixed one, the row is first reached through the first
            // non-fixed column and then the old column is put back, with false as the third
            // argument.
            if (Col() < FixedCols()) {
                const int oldCol = Col();
                MoveColRow(FixedCols(), target, anchor, true);
                MoveColRow(oldCol, target, false, true);
            } else {
                MoveColRow(Col(), target, anchor, true);
            }
            InvalidateRow(Row());
        }
    }
    // Runs after the top row and current cell are settled, so the empty space it measures is the
    // space that is really left below the last row.
    FetchRecordsInView();
    InvalidateGrid();
}

// Does the same row-count work as MTUpdateRowCount when the dataset scrolls, and also hides the
// editor when the current row changes. It touches the current cell only while a window handle
// exists and the grid is not loading. The scroll bar is updated in every case.
void TCustomDBGridGx::MTScroll(int) {
    // An in-place search that is itself moving the record keeps running; any other scroll ends the
    // search.
    if (inplaceSearching_ && !inplaceSearchingInProcess_) StopInplaceSearch();
    if (!dataLink_) return;
    const bool live = memTable_ && dataLink_->Active();
    const int n = live ? memTable_->GetViewRecordCount() : 0;
    setRowCountTo(std::max(n, 1) + topDataOffset_);
    if (live) {
        InvalidateRow(Row());
        if (HandleAllocated() && !Loading()) {
            const int oldTop = TopRow();
            const int viewRow = memTable_->GetViewRowIndex();
            const int target = viewRow == -1 ? FixedRows() : viewRow + topDataOffset_;
            if (target != Row()) {
                if (!(options_ & dgAlwaysShowEditor)) HideEditor();
                if (MovingByPress() || Col() >= FixedCols()) {
                    MoveColRow(Col(), target, !MovingByPress(), true);
                } else {
                    const int oldCol = Col();
                    MoveColRow(FixedCols(), target, true, true);
                    MoveColRow(oldCol, target, false, true);
                }
                InvalidateEditor();
                InvalidateRow(target);
            }
            // The record under the open editor may have changed: the editor is repainted when the
            // field's text no longer matches the text being edited.
            if (EditorMode()) {
                if (TField* f = SelectedField(); f && f->Text() != editText_) InvalidateEditor();
            }
            // With hidden duplicates, how a row is drawn depends on the row before it. The row
            // that has become the top one and the old top row therefore change their look.
            if (HaveHideDuplicates() && TopRow() != oldTop) {
                InvalidateRow(TopRow());
                InvalidateRow(oldTop);
            }
        }
    }
    UpdateScrollBar();
}

// fetchingInView_ keeps a fetch from starting another one while it runs. The flag is cleared on
// both the normal path and the exception path.
void TCustomDBGridGx::FetchRecordsInView() {
    if (fetchingInView_ || !memTable_) return;
    // A fetch that changes the row count comes back through the row band.
    fetchingInView_ = true;
    try {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        // Empty space below the last row: enough records to fill it are asked for, plus one. For
        // example, an extent of 400, a boundary of 310 and a row height of 18 give 90 / 18 + 1 = 6
        // records.
        if (di.Vert.GridBoundary < di.Vert.GridExtent) {
            // The row height is held to at least 1, so the division never divides by zero.
            const int h = std::max(1, DefaultRowHeight());
            memTable_->FetchRecords((di.Vert.GridExtent - di.Vert.GridBoundary) / h + 1);
        } else if (di.Vert.LastFullVisibleCell == RowCount() - 1) {
            memTable_->FetchRecords(1);
        }
    } catch (...) {
        fetchingInView_ = false;
        throw;
    }
    fetchingInView_ = false;
}

// In view-scroll mode the memory table does the switch. Otherwise the data link's active record is
// pointed at the row, and the active record of the outermost call is saved so that
// InstantReadRecordLeave can restore it.
void TCustomDBGridGx::InstantReadRecordEnter(int dataRow) {
    if (ViewScroll()) {
        memTable_->InstantReadEnter(dataRow);
        return;
    }
    // Nested reads (a hidden-duplicates look at the row before) give back the record of the outermost.
    if (instantDepth_++ == 0) instantSaved_ = dataLink_->Active() ? dataLink_->ActiveRecord() : -1;
    // The bound is max(1, RecordCount()), so with no records at all, row 0 still passes and the
    // active record becomes min(0, max(0, -1)) = 0.
    if (dataLink_->Active() && dataRow >= 0 && dataRow < std::max(1, dataLink_->RecordCount()))
        dataLink_->SetActiveRecord(std::min(dataRow, std::max(0, dataLink_->RecordCount() - 1)));
}

void TCustomDBGridGx::InstantReadRecordLeave() {
    if (ViewScroll()) {
        memTable_->InstantReadLeave();
        return;
    }
    // A Leave call with no matching Enter does nothing, and the depth never goes below zero.
    if (instantDepth_ == 0) return;
    if (--instantDepth_ == 0 && instantSaved_ >= 0 && dataLink_->Active()) dataLink_->SetActiveRecord(instantSaved_);
}

bool TCustomDBGridGx::IsCurrentRow(int dataRow) const {
    if (ViewScroll()) return dataRow == memTable_->GetViewRowIndex();
    // While a row is read in place the link's active record is that row: the current record is the
    // one the read put aside.
    if (instantDepth_ > 0 && instantSaved_ >= 0) return dataRow == instantSaved_;
    return dataRow == dataLink_->ActiveRecord();
}

// Maps the scroll bar onto data rows only, starting at 1. For example, with FixedRows 1, RowCount
// 101, TopRow 11 and the last full row at 30, the result is min 1, max 100, position 11 and page
// 20.
void TCustomDBGridGx::MTUpdateVertScrollBar() {
    if (!vertScrollBar_ || !HandleAllocated()) return;
    SCROLLINFO o;
    readVertScrollInfo(o);
    SCROLLINFO n = o;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    n.nMin = 1;
    n.nPage = static_cast<UINT>(std::max(0, di.Vert.LastFullVisibleCell - TopRow() + 1));
    n.nMax = RowCount() - FixedRows();
    n.nPos = TopRow() - FixedRows() + 1;
    applyVertScrollInfo(n, o);
}

// Clamps the wanted top row: below the fixed rows it becomes the first data row, past the end it
// becomes the last row, and it never goes higher than maxTopRow. So SB_BOTTOM, which passes
// RowCount(), ends at the lowest top row that is allowed.
void TCustomDBGridGx::SafeMoveTop(int aRow) {
    int t = aRow < FixedRows() ? FixedRows() : std::min(aRow, RowCount() - 1);
    t = std::min(t, maxTopRow());
    if (t == TopRow()) return;
    const int oldTop = TopRow();
    SetTopRow(t);
    MTUpdateVertScrollBar();
    if (HaveHideDuplicates()) {
        InvalidateRow(t);
        InvalidateRow(oldTop);
    }
}

// Here the scroll bar moves only the top row and leaves the current record where it is; every
// target passes through SafeMoveTop for clamping.
void TCustomDBGridGx::MTWMVScroll(TMessage& message) {
    if (dataLink_->Active()) {
        const int top = TopRow();
        TGridDrawInfo di;
        CalcDrawInfo(di);
        bool move = true;
        int target = top;
        switch (LOWORD(message.WParam)) {
        case SB_LINEUP: target = top - 1; break;
        case SB_LINEDOWN: target = top + 1; break;
        case SB_PAGEUP: {
            // first is the top row at which the current top row would be the bottom one. The step
            // back is the distance between them, and at least one row.
            const int first = MaxTopLeftCell(TGridCoord{ColCount() - 1, top}, di).Y;
            target = top - std::max(1, top - first);
            break;
        }
        case SB_PAGEDOWN: target = top + std::max(1, di.Vert.LastFullVisibleCell - top); break;
        case SB_THUMBTRACK:
            if (!vertScrollBar_->Tracking()) {
                move = false;
                break;
            }
            [[fallthrough]];
        case SB_THUMBPOSITION: {
            SCROLLINFO si;
            si.fMask = SIF_TRACKPOS;
            vertScrollBar_->GetScrollInfo(si);
            // The bar's range starts at 1 (see MTUpdateVertScrollBar), so track position 1 maps
            // back to the first data row.
            target = FixedRows() + si.nTrackPos - 1;
            break;
        }
        case SB_TOP: target = FixedRows(); break;
        case SB_BOTTOM: target = RowCount(); break;
        default: move = false; break;
        }
        if (move) SafeMoveTop(target);
    }
    MTUpdateVertScrollBar();
}

// Only pulls the top row up, after rows have gone, so that no empty space is left under the last
// row; it never moves the top row down.
void TCustomDBGridGx::MTUpdateTopRow() {
    const int m = maxTopRow();
    if (m < TopRow()) SetTopRow(m);
}

// Saves the top row and the current record number before the tree changes the view's rows.
// SetTreeNodeExpanded returns a record number to go to; when it is below 1, the saved record is
// used. DisableControls and EnableControls stay paired, as do the paint lock's begin and end, even
// when an exception is thrown.
void TCustomDBGridGx::setTreeNodeExpanded(int viewRow, bool expanded) {
    if (!TreeAreaShown()) return;
    TDataSet* ds = dataLink_->DataSet();
    const int top = TopRow();
    const int remembered = memTable_->GetCurrentRecordNumber();
    // The view's rows change under the grid: nothing paints until the top row is back.
    BeginPaintLock();
    try {
        ds->DisableControls();
        try {
            const int target = memTable_->SetTreeNodeExpanded(viewRow, expanded);
            memTable_->GotoRecordNumber(target >= 1 ? target : remembered);
        } catch (...) {
            ds->EnableControls();
            throw;
        }
        ds->EnableControls();
        // The saved top row goes through SafeMoveTop, so if the view has shrunk it is clamped
        // instead of leaving empty space.
        SafeMoveTop(top);
    } catch (...) {
        EndPaintLock();
        throw;
    }
    EndPaintLock();
    Invalidate();
    UpdateScrollBar();
}

void TCustomDBGridGx::ToggleTreeNode(int step) {
    if (!TreeAreaShown()) return;
    const int viewRow = memTable_->GetViewRowIndex();
    if (viewRow < 0) return;
    // step 0 toggles the node, a positive step expands it and a negative step collapses it. With
    // no current view row, nothing happens.
    setTreeNodeExpanded(viewRow, step == 0 ? !memTable_->GetTreeNodeExpanded() : step > 0);
}
