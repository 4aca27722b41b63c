// The grid's mouse: presses, moves and releases into dataset moves, column moves, selections,
// column sizing (also of frozen columns, which the base grid does not size), title buttons, sort
// marking, check-box toggles and the editor; the automatic scroll while the mouse is held outside
// the data cells (window timer 1); the wheel and the scroll-bar messages by records; the cursors.
#include "gridlib/grid/DBGridGx.h"
#include "gridlib/grid/DBGridGxShared.h"

#include "gridlib/editors/GridLibPlatform.h"

#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "rtl/MathUtils.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

using gridshared::InstantRead;
using gridshared::isCheckType;
using gridshared::UpdateBracket;

namespace {

// Timer identifiers that WMTimer dispatches on: 1 drives the automatic scroll, 2 ends the in-place
// search.
constexpr UINT_PTR AutoScrollTimer = 1;
constexpr UINT_PTR SearchTimer = 2;

// Puts the record being edited in its place (an untouched new one goes) and gives the buffer row
// where the record the pressed row showed stands then (-1: no longer among them); pressed gets that
// record's bookmark.
int settleEditedRecord(TCustomDBGridGx* grid, int row, AnsiString& pressed) {
    TGridDataLinkGx* link = grid->DataLink();
    TDataSet* ds = link->DataSet();
    {
        // The read switches the active record to the buffer record of the pressed row just long
        // enough to take its bookmark. It ends before CheckBrowseMode runs.
        InstantRead read(grid, row - grid->TopDataOffset());
        pressed = ds->Bookmark();
    }
    ds->CheckBrowseMode();
    // An empty bookmark means there is nothing to look for, so the buffer is not searched.
    if (pressed.IsEmpty()) return -1;
    // keep restores the current active record after the loop below has stepped the active record
    // through every buffer row, comparing bookmarks.
    InstantRead keep(grid, link->ActiveRecord());
    for (int i = 0; i < link->RecordCount(); ++i) {
        link->SetActiveRecord(i);
        if (AnsiString(ds->Bookmark()) == pressed) return i;
    }
    return -1;
}

}  // namespace

// ==== Geometry of the data cells =========================================================================

TGridRect TCustomDBGridGx::DataBox() const {
    // Spans the data columns after the indicator columns and the data rows after the title rows.
    // With footers, the bottom stops short of them: RowCount 20 with 2 footer rows gives a bottom
    // of 16.
    const int bottom = footerRowCount_ > 0 ? RowCount() - footerRowCount_ - 2 : RowCount();
    return TGridRect{indicatorOffset_, topDataOffset_, ColCount() - 1, bottom};
}

TRect TCustomDBGridGx::DataRect() const {
    const TGridRect b = DataBox();
    return BoxRect(b.Left, b.Top, b.Right, b.Bottom);
}

// Returns true when the point lies in the lowest, leaf part of a multi-level title cell, or when
// there are no multi-level titles for this cell. The upper part is the cell less the leaf's
// height: in a cell spanning 0..40 with a leaf 20 high, the upper part ends at 21, so y = 25
// counts as the leaf.
bool TCustomDBGridGx::titleLeafPart(int col, int row, int x, int y) const {
    if (!useMultiTitle_ || !(options_ & dgTitles) || col < indicatorOffset_) return true;
    const int dataCol = RawToDataColumn(col);
    if (dataCol < 0 || dataCol >= static_cast<int>(leafFieldArr_.size()) || !leafFieldArr_[dataCol].FLeaf) return true;
    TRect upper = CellRect(col, row);
    upper.Bottom = upper.Bottom - leafFieldArr_[dataCol].FLeaf->CellHeight + 1;
    return !upper.Contains(TPoint(x, y));
}

// Returns 1 for the column-select band along the bottom of a title cell, 2 for an indicator cell
// in a data row where record selection is allowed, and 0 otherwise. Both MouseDown and WMSetCursor
// use it.
int TCustomDBGridGx::selectCursorHit(int x, int y) {
    if (Designing() || !dataLink_->Active() || !(options_ & dgMultiSelect)) return 0;
    if (!ClientRect().Contains(TPoint(x, y))) return 0;
    TGridDrawInfo fixed;
    CalcFixedInfo(fixed);
    TGridState state = gsNormal;
    int index = 0, pos = 0, ofs = 0;
    CalcSizingState(x, y, state, index, pos, ofs, fixed);
    // Sizing edges and spots where a row move can begin take priority over the selection cursors.
    if (state != gsNormal || CheckBeginRowMoving(x, y, true)) return 0;
    const TGridCoord cell = MouseCoord(x, y);
    if (cell.X < 0 || cell.Y < 0) return 0;
    if (cell.X < indicatorOffset_ && (options_ & dgIndicator) && cell.Y >= topDataOffset_ && cell.Y < firstFooterRow() &&
        !dataLink_->DataSet()->IsEmpty() && (allowedSelections_ & SelectionTypeBit(gstRecordBookmarks)))
        return 2;
    if (cell.Y == 0 && cell.X >= indicatorOffset_ && (options_ & dgTitles) && !(options_ & dgRowSelect) &&
        (allowedSelections_ & SelectionTypeBit(gstColumns))) {
        const TRect r = CellRect(cell.X, cell.Y);
        if (y < r.Bottom && y >= r.Bottom - ColSelectionAreaHeight) return 1;
    }
    return 0;
}

// ==== Tracking ===========================================================================================

void TCustomDBGridGx::StopTracking() {
    // Ends a row move without dropping it and stops the timer before anything else.
    // TrackButton(-1, -1) runs while pressedTitleCol_ is still set, so a title button that is
    // drawn down is repainted up.
    if (!tracking_) return;
    if (interactionState_ == dgsRowMoving) EndRowMoving(0, 0, false);
    StopTimer();
    rowTracking_ = false;
    TrackButton(-1, -1);
    tracking_ = false;
    SetMouseCapture(false);
    pressedTitleCol_ = -1;
    cellTracking_ = false;
    interactionState_ = dgsNormal;
}

// The title button shows as down only while the pointer is over the pressed title cell, and over
// its leaf part when titles have several levels. Row 0 is repainted only when that state changes.
void TCustomDBGridGx::TrackButton(int x, int y) {
    const TPoint p(x, y);
    const TGridCoord cell = MouseCoord(x, y);
    const bool on = pressedTitleCol_ >= 0 && ClientRect().Contains(p) && cell.Y == 0 && cell.X == pressedTitleCol_ &&
                    (!useMultiTitle_ || titleLeafPart(cell.X, cell.Y, x, y));
    if (on != titleButtonDown_) {
        titleButtonDown_ = on;
        InvalidateRow(0);
    }
}

// ==== Column sizing ======================================================================================

void TCustomDBGridGx::CalcFrozenSizingState(int x, int y, TDBGridGxState& state, int& index, int& sizingPos,
                                            int& sizingOfs) {
    // Checks only the title rows, whose heights are summed first. It walks the frozen columns from
    // left to right, adding up their widths to find each right border. A later border that also
    // matches replaces an earlier one, and once the running total passes the grid's width the walk
    // stops with that column as index.
    state = dgsNormal;
    index = -1;
    if (!(GridOptions() & goColSizing)) return;
    // In right-to-left layout, x is mirrored so that the borders can still be summed from the
    // left.
    if (UseRightToLeftAlignment()) x = ClientWidth() - x;
    const int lw = GridLineWidth();
    int titles = 0;
    for (int r = 0; r < GetTitleRows() && r < RowCount(); ++r) titles += RowHeights(r) + lw;
    if (y >= titles) return;
    // Makes a hot band around each border, from total - d to total + band - d. With a line width
    // of 1, d is 3 and band is 7, so x from total - 3 to total + 4 hits the border.
    const int d = lw <= 6 ? (7 - lw) / 2 : 0;
    const int band = std::max(lw, 7);
    int total = 0;
    // The indicator columns' widths and lines are counted first, so total is measured in client x.
    for (int i = 0; i < indicatorOffset_ && i < ColCount(); ++i) total += ColWidths(i) + lw;
    for (int i = indicatorOffset_; i < FixedCols(); ++i) {
        // The border where a hidden column would be is its neighbour's.
        if (hiddenFrozenColumn(i)) continue;
        total += std::max(0, ColWidths(i));
        if (total > GridWidth()) {
            index = i;
            break;
        }
        if (x >= total - d && x <= total + band - d) {
            state = dgsColSizing;
            sizingPos = total;
            sizingOfs = total - x;
            index = i;
        }
        total += lw;
    }
    // Frozen columns wider than the grid are sized at the client area's right edge.
    if (total > GridWidth() && GridWidth() == ClientWidth() && x >= ClientWidth() - d && x <= ClientWidth()) {
        state = dgsColSizing;
        sizingPos = ClientWidth();
        sizingOfs = ClientWidth() - x;
    }
}

// A frozen column counts as hidden when its raw width is negative or its column object is
// invisible. Indicator columns are never hidden.
bool TCustomDBGridGx::hiddenFrozenColumn(int rawCol) const {
    if (rawCol < indicatorOffset_) return false;
    const TColumnGx* c = dataColumn(rawCol);
    return ColWidths(rawCol) < 0 || (c && !c->Visible());
}

// True while any interaction of the grid's own is under way, or while the pointer is over a frozen
// border.
bool TCustomDBGridGx::FrozenSizing(int x, int y) {
    TDBGridGxState state = dgsNormal;
    int index = 0, pos = 0, ofs = 0;
    CalcFrozenSizingState(x, y, state, index, pos, ofs);
    return interactionState_ != dgsNormal || state != dgsNormal;
}

// XOR drawing lets the same line, drawn a second time, restore what was under it. The sizing code
// relies on this to erase the line.
void TCustomDBGridGx::DrawXorLine(TPoint from, TPoint to, int width) {
    TCanvas* c = Canvas();
    TPen saved;
    saved.Assign(c->Pen());
    // A black pen would leave the picture as it is under XOR.
    if (ColorToRGB(c->Pen()->Color()) == 0) c->Pen()->SetColor(clWhite);
    c->Pen()->SetStyle(psDot);
    c->Pen()->SetMode(pmXor);
    c->Pen()->SetWidth(width);
    c->MoveTo(from.x, from.y);
    c->LineTo(to.x, to.y);
    c->Pen()->Assign(&saved);
}

// Row sizing draws a horizontal line at the base grid's position. Any other state draws a vertical
// line at the frozen-sizing position.
void TCustomDBGridGx::DrawSizingLine(int gridWidth, int gridHeight) {
    if (GridState() == gsRowSizing)
        DrawXorLine(TPoint(0, sizingPos_), TPoint(gridWidth, sizingPos_), 1);
    else
        DrawXorLine(TPoint(sizingPosGx_, 0), TPoint(sizingPosGx_, gridHeight), 1);
}

void TCustomDBGridGx::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs,
                                      const TGridDrawInfo& fixedInfo) {
    TCustomGrid::CalcSizingState(x, y, state, index, sizingPos, sizingOfs, fixedInfo);
    if (state == gsColSizing) {
        // The index is held to the last column, so it can be used to look up a width.
        index = std::min(index, ColCount() - 1);
        TGridDrawInfo di;
        CalcDrawInfo(di);
        // One scrolling column wider than the view: its border lies beyond, so it is the one sized.
        const int first = di.Horz.FirstGridCell;
        // For example, with a fixed boundary of 100, a grid boundary of 500 and a single visible
        // column 600 wide, 600 + 100 > 500, so a border found beyond that column is replaced by
        // that column.
        if (first == di.Horz.LastFullVisibleCell && first < ColCount() &&
            ColWidths(first) + di.Horz.FixedBoundary > di.Horz.GridBoundary && index > first)
            index = first;
    } else if (state == gsRowSizing) {
        // Rows can be sized only from inside the indicator columns; a row border elsewhere is
        // treated as normal.
        int indicator = 0;
        for (int i = 0; i < indicatorOffset_ && i < ColCount(); ++i) indicator += ColWidths(i) + GridLineWidth();
        if (x >= indicator) state = gsNormal;
    }
}

// When the raw column has a column object, the width goes through that object; otherwise the
// grid's raw column width is set.
void TCustomDBGridGx::setColumnWidthByMouse(int rawCol, int width) {
    if (TColumnGx* c = dataColumn(rawCol)) c->SetWidth(width);
    else SetColWidths(rawCol, width);
}

// Sizes the column live while the mouse moves. The width is the pointer position less the left
// edge of the column. That edge is summed from 0 for fixed columns, and from the fixed boundary
// through the columns from LeftCol for scrolling ones. Columns with a negative width are skipped.
void TCustomDBGridGx::tracedSizingStep(int x) {
    // The frozen border when one is being sized, else the base grid's.
    const bool frozen = interactionState_ == dgsColSizing;
    const int index = frozen ? sizingIndexGx_ : sizingIndex_;
    int pos = x + (frozen ? sizingOfsGx_ : sizingOfs_);
    if (UseRightToLeftAlignment()) pos = ClientWidth() - pos;
    if (frozen) sizingPosGx_ = pos;
    else sizingPos_ = pos;
    // The position is stored before this check, so the sizing line still follows the pointer when
    // there is no column to size.
    if (index < 0 || index >= ColCount()) return;
    TGridDrawInfo di;
    CalcDrawInfo(di);
    const int lw = di.Horz.EffectiveLineWidth;
    int left = 0;
    if (index < FixedCols()) {
        for (int j = 0; j < index; ++j)
            if (ColWidths(j) >= 0) left += ColWidths(j) + lw;
    } else {
        left = di.Horz.FixedBoundary;
        for (int j = LeftCol(); j < index; ++j)
            if (ColWidths(j) >= 0) left += ColWidths(j) + lw;
    }
    const int width = pos - left;
    if (autoFitColWidths_ && !Designing()) {
        const int sizingData = RawToDataColumn(index);
        // With auto-fit on, the column is sized only while lw + 1 pixels are left for each column
        // after it. For example, with a boundary of 600, 5 columns, data column 2 and lw 1, the
        // position must stay under 594.
        if (pos < di.Horz.GridBoundary - (columns_->Count() - sizingData) * (lw + 1))
            setColumnWidthByMouse(index, std::max(width, 1));
    } else {
        setColumnWidthByMouse(index, std::max(width, 1));
    }
}

// ==== Automatic scroll (timer 1) =========================================================================

void TCustomDBGridGx::ResetTimer(int interval) {
    // Starts the timer the first time. After that, it restarts the timer only when the interval
    // changes.
    if (!autoScrollRunning_) {
        SetTimer(Handle(), AutoScrollTimer, static_cast<UINT>(interval));
    } else if (autoScrollInterval_ != interval) {
        KillTimer(Handle(), AutoScrollTimer);
        SetTimer(Handle(), AutoScrollTimer, static_cast<UINT>(interval));
        autoScrollInterval_ = interval;
    }
    autoScrollRunning_ = true;
}

void TCustomDBGridGx::StopTimer() {
    // Safe to call at any time: the flag stops it from killing a timer that is not running.
    if (!autoScrollRunning_) return;
    KillTimer(Handle(), AutoScrollTimer);
    autoScrollRunning_ = false;
    autoScrollInterval_ = -1;
}

// Two modes. Column selection reads the cursor's current position and scrolls one column toward
// it. Any other tracking uses mouseDownPoint_, which MouseMove keeps at the latest point, and
// steps records and columns toward the point outside the data box. In both modes, the further out
// the pointer, the shorter the next interval.
void TCustomDBGridGx::TimerScroll() {
    const TRect dr = DataRect();
    if (interactionState_ == dgsColSelecting) {
        TPoint screen;
        GetCursorPos(&screen);
        const TPoint p = ScreenToClient(screen);
        auto columnAt = [this](int raw) { return dataColumn(raw); };
        // The column at the new right edge joins the selection, and the interval drops by 10 ms
        // for each pixel past the edge: 5 px out gives 150 ms.
        if (p.x > dr.Right) {
            int to = LeftCol() + VisibleColCount() - 1;
            if (LeftCol() + VisibleColCount() < ColCount()) {
                SetLeftCol(LeftCol() + 1);
                to = LeftCol() + VisibleColCount() + FixedCols() < ColCount() ? LeftCol() + VisibleColCount() + FixedCols()
                                                                               : LeftCol() + VisibleColCount() - 1;
            }
            if (TColumnGx* c = columnAt(to)) SelectionColumnsSelectShift(c);
            ResetTimer(std::max(0, 200 - (p.x - dr.Right) * 10));
        } else if (p.x < dr.Left) {
            int to = LeftCol();
            if (LeftCol() > FixedCols()) {
                SetLeftCol(LeftCol() - 1);
                to = LeftCol() > FixedCols() ? LeftCol() - 1 : LeftCol();
            }
            if (TColumnGx* c = columnAt(to)) SelectionColumnsSelectShift(c);
            ResetTimer(std::max(0, 200 - (dr.Left - p.x) * 10));
        }
        return;
    }
    const int x = mouseDownPoint_.x, y = mouseDownPoint_.y;
    int vDir = 0, vDist = 0, hDir = 0, hDist = 0;
    if (y < dr.Top) {
        vDir = -1;
        vDist = dr.Top - y;
    } else if (y >= dr.Bottom) {
        vDir = 1;
        vDist = y - dr.Bottom + 1;
    }
    if (x >= dr.Right) {
        hDir = 1;
        hDist = x - dr.Right;
    } else if (x < dr.Left) {
        hDir = -1;
        hDist = dr.Left - x;
    }
    // The step depends on whichever overshoot, vertical or horizontal, is larger.
    const int distance = std::max(vDist, hDist);
    // A point back inside the data box stops the timer, so the scroll ends by itself.
    if (vDir == 0 && hDir == 0) {
        StopTimer();
        return;
    }
    {
        UpdateBracket bracket(this);
        // One record for each 6 pixels outside the box, capped at 8 records. At 10 px below the
        // box that is 1 record, and the next interval is 200 - 150 = 50 ms.
        const int records = vDir * std::min(distance / 6, 8);
        // Rectangle selection moves the dataset itself further down, so DoSelection is left out in
        // that case.
        if (vDir != 0 && interactionState_ != dgsRectSelecting)
            DoSelection((lastTrackShift_ & ssLeft) != 0, records, false, true);
        if (hDir != 0 && cellTracking_) {
            if (hDir < 0 && LeftCol() > FixedCols()) SetLeftCol(LeftCol() - 1);
            else if (hDir > 0 && LeftCol() + VisibleColCount() < ColCount()) SetLeftCol(LeftCol() + 1);
        }
        // When hDir is 0, the call targets the current column, so only a horizontal overshoot
        // changes the column.
        if (interactionState_ != dgsRowSelecting) MoveCol(Col() + hDir, x >= dr.Right ? 1 : -1, false);
        if (interactionState_ == dgsRectSelecting && dataLink_->Active()) {
            // A step to other rows: the record being typed, where the rectangle may have begun, takes
            // its place first.
            if (records != 0) {
                dataLink_->DataSet()->CheckBrowseMode();
                gridshared::anchorRectAtSettledRecord(selection_.get(), dataLink_->DataSet());
            }
            dataLink_->DataSet()->MoveBy(records);
            // Moving left with the grid scrolled fully left selects up to data column 0.
            const int dataCol = hDir < 0 && LeftCol() == FixedCols() ? 0 : RawToDataColumn(Col());
            SelectionRectSelect(dataCol, dataLink_->DataSet()->Bookmark(), true);
        }
    }
    // Repaints right away so each step shows before the next timer tick, unless an update lock is
    // held.
    if (updateLock_ == 0) Update();
    ResetTimer(std::max(0, 200 - distance * 15));
}

// ==== Press ==============================================================================================

void TCustomDBGridGx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    const TPoint p(x, y);
    // A right press takes the capture itself; the capture is released in MouseUp.
    if (button == mbRight) SetMouseCapture(true);
    // Cleared on every press, so a check-box toggle on release happens only after a press in that
    // same cell.
    checkClickCol_ = checkClickRow_ = -1;
    mouseDownPoint_ = p;
    if (!AcquireFocus()) return;
    if (FilterEditMode() && DataRect().Contains(p)) StopEditFilter();
    const TGridCoord cell = MouseCoord(x, y);
    const int col = cell.X;
    int row = cell.Y;

    // On a double click: at a sizing edge, base or frozen, and with the option set, the selected
    // columns' widths are optimized and no DblClick event fires. Otherwise, a check column that
    // steps on double click steps its value, backward with Shift.
    if (button == mbLeft && (shift & ssDouble)) {
        TGridDrawInfo fixed;
        CalcFixedInfo(fixed);
        TGridState baseState = gsNormal;
        int index = -1, pos = 0, ofs = 0;
        CalcSizingState(x, y, baseState, index, pos, ofs, fixed);
        bool colSizing = baseState == gsColSizing;
        if (!colSizing) {
            TDBGridGxState frozen = dgsNormal;
            CalcFrozenSizingState(x, y, frozen, index, pos, ofs);
            colSizing = frozen == dgsColSizing;
        }
        bool optimized = false;
        if (colSizing && (optionsGx_ & dghDblClickOptimizeColWidth)) {
            OptimizeSelectedColsWidth(dataColumn(index));
            optimized = true;
        } else if (col >= indicatorOffset_ && row >= topDataOffset_ && row < firstFooterRow()) {
            TColumnGx* c = dataColumn(col);
            if (c && isCheckType(c->GetColumnType()) && c->DblClickNextVal())
                c->SetNextFieldValue((shift & ssShift) ? -1 : 1);
        }
        if (!optimized) DblClick();
        TControl::MouseDown(button, shift, x, y);
        return;
    }

    if (button == mbLeft) {
        // A left press on a frozen border starts frozen sizing. The call sets interactionState_.
        // Without traced sizing, the first XOR line is drawn here; MouseMove moves it and MouseUp
        // erases it.
        CalcFrozenSizingState(x, y, interactionState_, sizingIndexGx_, sizingPosGx_, sizingOfsGx_);
        if (interactionState_ == dgsColSizing) {
            if (!(optionsGx_ & dghTraceColSizing)) DrawSizingLine(GridWidth(), GridHeight());
            return;
        }
    }
    {
        TGridDrawInfo fixed;
        CalcFixedInfo(fixed);
        TGridState baseState = gsNormal;
        int index = -1, pos = 0, ofs = 0;
        CalcSizingState(x, y, baseState, index, pos, ofs, fixed);
        // At a base-grid sizing edge, any pending edit is written first. With traced sizing and a
        // left press, the grid's state is set directly and the base grid's press handling is
        // skipped for columns, so MouseMove resizes live. Row sizing still goes on to the base
        // grid.
        if (baseState != gsNormal) {
            dataLink_->UpdateData();
            if ((optionsGx_ & dghTraceColSizing) && button == mbLeft) {
                gridState_ = baseState;
                sizingIndex_ = index;
                sizingPos_ = pos;
                sizingOfs_ = ofs;
                if (baseState == gsColSizing) {
                    // The column follows the mouse; no sizing line is drawn.
                    if (UseRightToLeftAlignment()) sizingPos_ = ClientWidth() - sizingPos_;
                    return;
                }
            }
            TCustomGrid::MouseDown(button, shift, x, y);
            return;
        }
    }

    // A press in the column-select band selects columns. Shift extends the selection, Ctrl inverts
    // the column and a plain press selects only this column. The timer runs so that dragging past
    // the data box scrolls.
    if (selectCursorHit(x, y) == 1) {
        InvalidateCol(col);
        interactionState_ = dgsColSelecting;
        ResetTimer(60);
        TColumnGx* c = dataColumn(col);
        if (shift & ssShift) {
            SelectionColumnsSelectShift(c);
        } else if (shift & ssCtrl) {
            SelectionColumnsInvertSelect(c);
        } else {
            Invalidate();
            SelectionColumnsSelect(c, false);
        }
        return;
    }

    const bool titleRow = row >= 0 && row < topDataOffset_;
    if (titleRow && col >= indicatorOffset_ && !Designing() && titleLeafPart(col, row, x, y)) {
        // A right press where columns can be moved is passed on as a left press, so that the base
        // grid starts a column move. rightColDrag_ tells MouseUp to finish it as a left button.
        if (button == mbRight && (options_ & dgColumnResize)) {
            button = mbLeft;
            rightColDrag_ = true;
        } else if (button == mbLeft) {
            TColumnGx* c = dataColumn(col);
            bool enabled = c && c->Title()->TitleButton();
            if (c) CheckTitleButton(RawToDataColumn(col), enabled);
            // A title button is tracked only while the grid holds the capture. MouseUp fires the
            // click when the release lands on the same cell.
            if (enabled && MouseCapture()) {
                tracking_ = true;
                pressedTitleCol_ = col;
                TrackButton(x, y);
                return;
            }
        }
    }
    if ((Designing() || (options_ & dgColumnResize)) && titleRow) {
        // A press in the indicator corner toggles between selecting everything and clearing the
        // selection.
        if (col == 0 && (options_ & dgIndicator) && (options_ & dgMultiSelect) && dataLink_->Active() &&
            (allowedSelections_ & SelectionTypeBit(gstAll))) {
            if (SelectionType() != gstNon) SelectionClear();
            else SelectionSelectAll();
            InvalidateEditor();
        }
        dataLink_->UpdateData();
        Canvas()->Pen()->SetColor(clSilver);
        TCustomGrid::MouseDown(button, shift, x, y);
        return;
    }
    // The footers and the ground outside every cell hold no record: a press there neither
    // selects nor starts tracking one.
    if (row >= firstFooterRow() || (col < 0 && row < 0)) {
        TControl::MouseDown(button, shift, x, y);
        return;
    }
    if (!dataLink_->Active()) {
        TControl::MouseDown(button, shift, x, y);
        return;
    }
    // A press that starts a row move or hits a tree element is used up by it.
    if (CheckBeginRowMoving(x, y, false) || CellTreeElementMouseDown(x, y, false)) return;

    TDataSet* ds = dataLink_->DataSet();
    const TGridCoord oldCell{Col(), Row()};
    AnsiString oldBookmark;
    {
        UpdateBracket bracket(this);
        dataLink_->UpdateData();
        HideEditor();
        // A Shift press spans from the record being typed, which has no bookmark to begin a range at
        // (one without lies before every record): it takes its place first (or, untouched, goes), as
        // a key's step makes it, and the rows it moves leave the press on the record its row showed.
        if ((shift & ssShift) && row >= topDataOffset_ && row != Row() && !ViewScroll() &&
            (ds->State() == dsInsert || ds->State() == dsEdit)) {
            AnsiString pressed;
            const int at = settleEditedRecord(this, row, pressed);
            if (at >= 0) row = at + topDataOffset_;
        }
        // Taken after any settling above, so that a Shift rectangle begins at the record the old
        // cell holds now.
        oldBookmark = ds->Bookmark();
        // MTScroll and MTUpdateRowCount read this through MovingByPress() while the press moves
        // the record. It is reset on the exception path too.
        movingByPress_ = true;
        try {
            if (row >= topDataOffset_ && row != Row()) {
                // A Shift press with multi-select leaves the move to the row selection below,
                // unless the press is on a data cell where rectangles apply.
                const bool extendRows = (shift & ssShift) && (options_ & dgMultiSelect);
                if (!extendRows || (!(options_ & dgRowSelect) && col >= indicatorOffset_)) moveToPressedRow(row);
            }
        } catch (...) {
            movingByPress_ = false;
            throw;
        }
        movingByPress_ = false;
        if (col >= indicatorOffset_) MoveCol(col, 0, false);
    }
    // When the capture has gone, nothing is tracked.
    if (!MouseCapture()) return;
    const int dataCol = RawToDataColumn(col);
    // Under the deferred automatic drag, a press on a cell that is already selected only arms the
    // drag. The first mouse move starts it, and a release without a move turns it into a plain
    // click.
    if (deferredAutoDrag_ && !(shift & ssShift) && button == mbLeft && col >= indicatorOffset_ &&
        SelectionDataCellSelected(dataCol, ds->Bookmark())) {
        pendingDrag_ = true;
        return;
    }
    const bool rectAllowed = CanSelectType(gstRectangle);
    // Rectangle tracking starts inside the data box, except when multi-select and row select are
    // both on.
    if (DataRect().Contains(p) && !((options_ & dgMultiSelect) && (options_ & dgRowSelect))) {
        tracking_ = true;
        cellTracking_ = true;
        if (!(shift & (ssCtrl | ssShift)) && (optionsGx_ & dghClearSelection)) {
            if (button == mbLeft || !SelectionDataCellSelected(dataCol, ds->Bookmark())) ClearSelection();
        }
        // Eof and Bof both true means the dataset is empty, so no rectangle is started.
        if (col >= indicatorOffset_ && rectAllowed && button == mbLeft && !(ds->Eof() && ds->Bof())) {
            // Shift extends an existing rectangle. Otherwise a new rectangle is spanned from the
            // old cell and its record to the pressed cell.
            if (shift & ssShift) {
                if (SelectionType() == gstRectangle) {
                    SelectionRectSelect(dataCol, ds->Bookmark(), true);
                } else {
                    SelectionClear();
                    SelectionRectSelect(RawToDataColumn(oldCell.X), oldBookmark, false);
                    SelectionRectSelect(dataCol, ds->Bookmark(), true);
                }
            } else {
                SelectionRectSelect(dataCol, ds->Bookmark(), false);
            }
            interactionState_ = dgsRectSelecting;
        }
    }
    // Record selection applies with row select, in the indicator column, or when rectangles are
    // not allowed.
    if (CanSelectType(gstRecordBookmarks) && ((options_ & dgRowSelect) || col < indicatorOffset_ || !rectAllowed)) {
        selectExtending_ = false;
        // Shift selects the records between the current row and the pressed one. Ctrl, or the
        // option to keep the selection, toggles the current row. A plain left press clears the
        // selection and selects the current row.
        if ((shift & ssShift) && row != Row()) {
            selectExtending_ = true;
            selectToggle_ = true;
            DoSelection(true, row - Row(), false, true);
        } else if (button == mbLeft && ((shift & ssCtrl) || !(optionsGx_ & dghClearSelection))) {
            SetCurrentRowSelected(!CurrentRowSelected());
        } else if (button == mbLeft) {
            if (optionsGx_ & dghClearSelection) ClearSelection();
            SetCurrentRowSelected(true);
        }
        if ((options_ & dgRowSelect) || !rectAllowed || col < indicatorOffset_) {
            rowTracking_ = true;
            tracking_ = true;
            selectExtending_ = true;
            // The anchor is saved with the opposite of the row's current selection state, and
            // dragging from it selects or toggles the records passed over.
            selectAnchorSelected_ = !CurrentRowSelected();
            selectAnchor_ = ds->Bookmark();
            selectToggle_ = (shift & ssCtrl) || !(optionsGx_ & dghClearSelection);
            interactionState_ = dgsRowSelecting;
        }
    }
    // A second press on the cell that was already current opens the editor, as does the option to
    // always show it.
    const bool onOldCell = col == oldCell.X && row == oldCell.Y;
    if (button == mbLeft && CanEditorMode() && (onOldCell || (options_ & dgAlwaysShowEditor))) ShowEditor();
    if (button != mbLeft || col < indicatorOffset_) {
        InvalidateEditor();
    } else {
        TColumnGx* c = dataColumn(col);
        // The edit buttons' strip lies along the cell's right edge, or its left edge when the
        // column is right-to-left, and is as wide as the buttons.
        const int stripWidth = c ? EditButtonsWidthOf(c) : 0;
        TRect strip = CellRect(col, row);
        if (c && c->UseRightToLeftAlignment()) strip.Right = strip.Left + stripWidth;
        else strip.Left = strip.Right - stripWidth;
        const bool onStrip = stripWidth > 0 && strip.Contains(p);
        if ((options_ & dgAlwaysShowEditor) || onStrip || onOldCell) ShowEditor();
        TInplaceEdit* editor = InplaceEditor();
        if (editor && editor->Visible() && onStrip && row >= topDataOffset_) {
            // The edit button under the pointer is pressed by this same click.
            StopTracking();
            // The buttons are drawn controls inside the editor: the press goes to the one under
            // the point itself, as the editor's window would route it.
            const TPoint screen = ClientToScreen(p);
            if (TDBGridInplaceEdit* e = DBInplaceEditor()) {
                for (const TEditButtonControlLineRec& rec : e->EditButtonControls()) {
                    TControl* b = rec.EditButtonControl;
                    if (!b || !b->Visible()) continue;
                    const TPoint local = b->ScreenToClient(screen);
                    if (!PtInRect(b->ClientRect(), local)) continue;
                    b->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(local.x, local.y));
                    break;
                }
            }
        }
        // The check cell is recorded so that MouseUp toggles it only if the button is released in
        // the same cell.
        if (c && isCheckType(c->GetColumnType())) {
            checkClickCol_ = col;
            checkClickRow_ = row;
        }
    }
    TControl::MouseDown(button, shift, x, y);
}

// Leaving a record being edited can move the rows under the pointer: an untouched new record goes
// away and the rows below it move up, a posted record may take another place. The press goes to the
// record its row showed, found again once the edited record is through.
void TCustomDBGridGx::moveToPressedRow(int row) {
    TDataSet* ds = dataLink_->DataSet();
    // Outside editing, the buffer rows do not move under the pointer, so a relative step by the
    // row distance is enough.
    if (ViewScroll() || (ds->State() != dsInsert && ds->State() != dsEdit)) {
        ds->MoveBy(row - Row());
        return;
    }
    AnsiString pressed;
    const int at = settleEditedRecord(this, row, pressed);
    // The pressed record is still in the buffer: the step is measured from the active record after
    // settling.
    if (at >= 0) {
        ds->MoveBy(at - dataLink_->ActiveRecord());
        return;
    }
    // The record has left the buffer: it is reached by its bookmark while that bookmark is still
    // valid.
    if (!pressed.IsEmpty() && DataSetBookmarkValid(ds, pressed)) {
        ds->GotoBookmark(pressed);
        return;
    }
    // With neither found, the step falls back to the pressed row's distance.
    ds->MoveBy(row - Row());
}

// ==== Move ===============================================================================================

void TCustomDBGridGx::MouseMove(TShiftState shift, int x, int y) {
    // The previous position lets the tracking code below tell a real move from a repeated message
    // at the same point.
    prevMousePos_ = lastMousePos_;
    lastMousePos_ = TPoint(x, y);
    // The first move after an armed press starts the drag instead of any tracking.
    if (pendingDrag_) {
        pendingDrag_ = false;
        BeginDrag(Mouse->DragImmediate(), Mouse->DragThreshold());
        BeginDrag(Mouse->DragImmediate(), Mouse->DragThreshold() - 1);
        return;
    }
    if (tracking_ && pressedTitleCol_ >= 0) {
        TrackButton(x, y);
        // A sideways drag of more than 3 px on a pressed title, where columns can be moved, gives
        // the press to the base grid.
        if (std::abs(x - mouseDownPoint_.x) > 3 && (options_ & dgColumnResize)) {
            // Dragged sideways: the title press becomes a column move.
            StopTracking();
            if (ControlState() & (csClicked | csLButtonDown)) SetMouseCapture(true);
            Canvas()->Pen()->SetColor(clSilver);
            // The base grid gets the original press point, so the column move begins where the
            // press began.
            TCustomGrid::MouseDown(mbLeft, shift, mouseDownPoint_.x, mouseDownPoint_.y);
        }
    } else if (rowTracking_ || cellTracking_ || interactionState_ == dgsRectSelecting) {
        // The point is clamped into the grid so a pointer outside still picks the edge cell. The
        // unclamped point goes to mouseDownPoint_, so TimerScroll can measure how far out it is.
        const int cx = std::clamp(x, 0, std::max(0, GridWidth() - 1));
        const int cy = std::clamp(y, 0, std::max(0, GridHeight() - 1));
        const bool moved = !(TPoint(x, y) == prevMousePos_);
        const TRect dr = DataRect();
        const TGridCoord cell = MouseCoord(cx, cy);
        // The record changes only when the pointer is strictly inside the data box's top and
        // bottom edges and over another row.
        if (cy > dr.Top && cy < dr.Bottom && cell.Y >= 0 && cell.Y != Row())
            DoSelection(moved && (shift & ssLeft), cell.Y - Row(), false, interactionState_ != dgsRectSelecting);
        if (cellTracking_ && cx > dr.Left && cx < dr.Right && cell.X >= 0 && cell.X != Col()) {
            MoveCol(cell.X, cell.X > Col() ? 1 : -1, false);
            if (interactionState_ == dgsRectSelecting && dataLink_->Active())
                SelectionRectSelect(RawToDataColumn(Col()), dataLink_->DataSet()->Bookmark(), moved);
        }
        mouseDownPoint_ = TPoint(x, y);
        lastTrackShift_ = shift;
        // TimerScroll runs right away as well. It stops the timer when the point is inside the
        // box, and starts it when the point is outside.
        TimerScroll();
    } else if (interactionState_ == dgsColSelecting) {
        const TRect dr = DataRect();
        const TGridCoord cell = MouseCoord(x, y);
        // Outside the data columns, the selection scrolls by timer. Over a data column, the
        // selection is extended to that column.
        if (x <= dr.Left || x >= dr.Right || cell.X < 0) TimerScroll();
        else if (TColumnGx* c = dataColumn(cell.X)) SelectionColumnsSelectShift(c);
    } else if (GridState() == gsColSizing && (optionsGx_ & dghTraceColSizing)) {
        // Traced base-grid sizing resizes here and returns without calling the base grid's move
        // handling.
        tracedSizingStep(x);
        return;
    } else if (interactionState_ == dgsRowMoving) {
        const TGridCoord cell = MouseCoord(x, y);
        TGridDrawInfo di;
        CalcDrawInfo(di);
        // The pointer may reach one row past the last full row, so dragging onto the partly shown
        // bottom row still scrolls.
        if (cell.Y >= FixedRows() && cell.Y <= di.Vert.LastFullVisibleCell + 1)
            MoveDataRowAndScroll(y, cell.Y, di, di.Vert, 1, TPoint(x, y));
    } else if (interactionState_ == dgsColSizing) {
        if (optionsGx_ & dghTraceColSizing) {
            tracedSizingStep(x);
        } else {
            // The old line is erased by drawing it again, then the line is drawn at the new
            // position.
            DrawSizingLine(GridWidth(), GridHeight());
            sizingPosGx_ = x + sizingOfsGx_;
            DrawSizingLine(GridWidth(), GridHeight());
        }
    }
    TCustomGrid::MouseMove(shift, x, y);
}

// ==== Release ============================================================================================

void TCustomDBGridGx::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    const TPoint p(x, y);
    // Untraced frozen sizing ends here. The line is erased, and the width is the line's position
    // less the widths and lines of the visible columns before it. For example, columns of 20 and
    // 80 with line width 1 sum to 102, so a line at 160 gives 58. Widths of 1 or less are ignored.
    if (interactionState_ == dgsColSizing && !(optionsGx_ & dghTraceColSizing)) {
        DrawSizingLine(GridWidth(), GridHeight());
        int before = 0;
        for (int j = 0; j < sizingIndexGx_; ++j)
            if (!hiddenFrozenColumn(j)) before += ColWidths(j) + GridLineWidth();
        const int width = sizingPosGx_ - before;
        if (width > 1 && sizingIndexGx_ >= 0) setColumnWidthByMouse(sizingIndexGx_, width);
    } else if (interactionState_ == dgsRowMoving) {
        EndRowMoving(x, y, true);
    }
    if (pendingDrag_) {
        // A press on a selected cell that never moved: an ordinary click after all.
        pendingDrag_ = false;
        // Ctrl with row select toggles the current row; otherwise the option to clear the
        // selection clears it.
        if ((shift & ssCtrl) && (options_ & dgRowSelect)) SetCurrentRowSelected(!CurrentRowSelected());
        else if (optionsGx_ & dghClearSelection) ClearSelection();
    } else if ((optionsGx_ & dghTraceColSizing) && GridState() == gsColSizing) {
        // A traced sizing release only clears the grid's state and skips the base release; the
        // width was already set while moving.
        gridState_ = gsNormal;
        return;
    }
    // The state is saved before it is reset, because the timer stop and the checks below depend on
    // what it was.
    const TDBGridGxState noted = interactionState_;
    interactionState_ = dgsNormal;
    const TGridState notedBase = GridState();
    selectExtending_ = false;
    if (notedBase == gsRowSizing) SetRowSizedByMouse();

    if (pressedTitleCol_ >= 0) {
        const TGridCoord cell = MouseCoord(x, y);
        const int col = pressedTitleCol_;
        // The title click counts only when the button is released over the same title cell, on its
        // leaf part when titles have several levels.
        const bool releasedOnIt = ClientRect().Contains(p) && cell.Y == 0 && cell.X == col &&
                                  (!useMultiTitle_ || titleLeafPart(cell.X, cell.Y, x, y));
        StopTracking();
        const int dataCol = RawToDataColumn(col);
        TColumnGx* column = dataColumn(col);
        if (releasedOnIt && column) {
            const int clicked = column->ID();
            DoTitleClick(dataCol, column);
            // The click's handler may have made the columns anew (the dataset opened again, sorted
            // another way): the marker steps only on the clicked column, while it is still there.
            column = static_cast<TColumnGx*>(columns_->FindItemID(clicked));
            // With Ctrl, the sort is held back until ApplyPendingSortMarking runs; without Ctrl,
            // the change is reported at once.
            pendingSortMarking_ = (shift & ssCtrl) != 0;
            if ((optionsGx_ & dghAutoSortMarking) && column)
                column->Title()->SetNextSortMarkerValue((shift & ssCtrl) != 0);
            if (!(shift & ssCtrl)) DoSortMarkingChanged();
        }
    } else if (rightColDrag_) {
        // A right-button column drag ends as the left release the base grid expects.
        rightColDrag_ = false;
        SetMouseCapture(false);
        if (button == mbRight) button = mbLeft;
    }
    if (rowTracking_ || cellTracking_) StopTracking();
    if (noted != dgsNormal) StopTimer();
    // The platform ends only a left press's capture: the one a right press took ends with its release.
    if (button == mbRight && MouseCapture()) SetMouseCapture(false);
    TCustomGrid::MouseUp(button, shift, x, y);
    // A sizing release raises no click events.
    if (notedBase == gsRowSizing || notedBase == gsColSizing) return;
    // A release over the visible editor belongs to the editor, not to a cell.
    if (TInplaceEdit* editor = InplaceEditor(); editor && editor->Visible() && editor->BoundsRect().Contains(p)) return;
    const TGridCoord cell = MouseCoord(x, y);
    // Title rows raise TitleClick. Data rows raise CellClick, but only within the visible data
    // rows.
    if (button == mbLeft && cell.X >= indicatorOffset_ && cell.Y >= 0) {
        if (TColumnGx* column = dataColumn(cell.X)) {
            if (cell.Y < topDataOffset_) TitleClick(column);
            else if (cell.Y - topDataOffset_ < VisibleDataRowCount()) CellClick(column);
        }
    }
    rowSizedByMouse_ = false;
    // The check value steps only if the press was in the same cell, the column does not step on
    // double click, this is not a double click and the column can be modified. Shift steps
    // backward.
    if (cell.X >= 0 && cell.X == checkClickCol_ && cell.Y == checkClickRow_) {
        TColumnGx* column = dataColumn(cell.X);
        if (column && isCheckType(column->GetColumnType()) && !column->DblClickNextVal() && !(shift & ssDouble) &&
            column->CanModify(true))
            column->SetNextFieldValue((shift & ssShift) ? -1 : 1);
    }
}

// ==== Wheel and scroll bars ==============================================================================

bool TCustomDBGridGx::InplaceEditorListHandlesWheel(TMessage& m) {
    TDBGridInplaceEdit* e = DBInplaceEditor();
    // A dropped-down list in the editor gets the wheel first; a nonzero reply from it means the
    // list used the wheel.
    if (!e || !e->Visible() || !e->ListVisible() || !e->ActiveList()) return false;
    return e->ActiveList()->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam) != 0;
}

void TCustomDBGridGx::CMMouseWheel(TMessage& m) {
    if (InplaceEditorListHandlesWheel(m)) {
        m.Result = 1;
        return;
    }
    // While a filter is being edited, its editor receives the wheel message instead of the grid.
    if (FilterEditMode() && FilterEditor()) {
        FilterEditor()->WindowProc()(m);
        return;
    }
    TCustomGrid::CMMouseWheel(m);
}

bool TCustomDBGridGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // In view-scroll mode, the handler may take the wheel first. Shift moves the record, by a page
    // with Ctrl. Ctrl alone scrolls a page, and fetches more records when less than a page is left
    // below. A plain turn scrolls one row. Otherwise the wheel moves one record. The method always
    // returns true.
    if (ViewScroll() && dataLink_->Active()) {
        if (OnMouseWheelDown) {
            bool handled = false;
            OnMouseWheelDown(this, shift, mousePos, handled);
            if (handled) return true;
        }
        TDataSet* ds = dataLink_->DataSet();
        if (shift & ssShift) {
            if (shift & ssCtrl) ds->MoveBy(VisibleRowCount());
            else ds->Next();
        } else if (shift & ssCtrl) {
            if (RowCount() - (TopRow() + VisibleRowCount()) < VisibleRowCount()) FetchRecordsInView();
            SafeMoveTop(TopRow() + VisibleRowCount());
        } else {
            SafeMoveTop(TopRow() + 1);
        }
    } else if (dataLink_->Active()) {
        dataLink_->DataSet()->MoveBy(1);
    }
    return true;
}

bool TCustomDBGridGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    // The same as the wheel-down case in reverse, except that nothing is fetched, since no new
    // records are needed above.
    if (ViewScroll() && dataLink_->Active()) {
        if (OnMouseWheelUp) {
            bool handled = false;
            OnMouseWheelUp(this, shift, mousePos, handled);
            if (handled) return true;
        }
        TDataSet* ds = dataLink_->DataSet();
        if (shift & ssShift) {
            if (shift & ssCtrl) ds->MoveBy(-VisibleRowCount());
            else ds->Prior();
        } else if (shift & ssCtrl) {
            SafeMoveTop(TopRow() - VisibleRowCount());
        } else {
            SafeMoveTop(TopRow() - 1);
        }
    } else if (dataLink_->Active()) {
        dataLink_->DataSet()->MoveBy(-1);
    }
    return true;
}

void TCustomDBGridGx::WMVScroll(TMessage& m) {
    if (!AcquireFocus()) return;
    if (ViewScroll()) {
        MTWMVScroll(m);
        return;
    }
    // Without view scrolling, the bar moves the dataset, not the top row.
    if (!dataLink_->Active()) return;
    TDataSet* ds = dataLink_->DataSet();
    const int page = VisibleDataRowCount();
    // The thumb is that of the bar in use: an external bar's, when one takes the place of the
    // grid's own (which then has no range at all).
    auto trackPos = [this] {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        vertScrollBar_->GetScrollInfo(si);
        return si.nTrackPos;
    };
    switch (LOWORD(m.WParam)) {
    // Goes to the record before the first buffer row: with the active record at 3, the step is -4.
    case SB_LINEUP: ds->MoveBy(-dataLink_->ActiveRecord() - 1); break;
    // Goes to the record after the last buffer row: with 10 records and the active record at 3,
    // the step is 7.
    case SB_LINEDOWN: ds->MoveBy(dataLink_->RecordCount() - dataLink_->ActiveRecord()); break;
    case SB_PAGEUP: ds->MoveBy(-page); break;
    case SB_PAGEDOWN: ds->MoveBy(page); break;
    case SB_THUMBPOSITION: {
        // After thumb tracking has already moved the record, the following position message is
        // ignored, so the record does not move twice.
        if (skipNextThumbPosition_) {
            skipNextThumbPosition_ = false;
            break;
        }
        const int pos = trackPos();
        // A sequenced summary list maps the thumb onto record numbers; positions at or past either
        // end go to the first or the last record.
        if (SumListIsSequenced()) {
            if (pos <= 1) ds->First();
            else if (pos >= SumListRecordCount()) ds->Last();
            else SetSumListRecNo(pos);
        } else {
            // Five positions: first, a page up, where it is, a page down, last.
            switch (pos) {
            case 0: ds->First(); break;
            case 1: ds->MoveBy(-page); break;
            case 3: ds->MoveBy(page); break;
            case 4: ds->Last(); break;
            default: break;
            }
        }
        break;
    }
    case SB_THUMBTRACK:
        if (VertScrollBarTracking()) {
            // Moves by the gap between the thumb and the current record number, then flags the
            // closing position message to be skipped.
            ds->MoveBy(trackPos() - SumListRecNo());
            skipNextThumbPosition_ = true;
        }
        break;
    case SB_TOP: ds->First(); break;
    case SB_BOTTOM: ds->Last(); break;
    default: break;
    }
}

void TCustomDBGridGx::WMHScroll(TMessage& m) {
    TScrollBar* ext = horzScrollBar_ ? horzScrollBar_->ExtScrollBar() : nullptr;
    if (ext && m.LParam == reinterpret_cast<LPARAM>(ext)) {
        // From the external bar, which the grid's own handling takes for another control's: its
        // thumb stands on the 0..127 scale of the columns that can come first (as the bar is set),
        // its other codes step the columns as the grid's own bar does.
        const WORD code = LOWORD(m.WParam);
        // For example, with 1 fixed column and 21 as the last possible left column, the span is
        // 20. A track position of 64 gives MulDiv(64, 20, 127) = 10, so LeftCol becomes 11.
        if (code == SB_THUMBPOSITION || (code == SB_THUMBTRACK && HorzScrollBarTracking())) {
            SCROLLINFO si;
            si.fMask = SIF_ALL;
            horzScrollBar_->GetScrollInfo(si);
            TGridDrawInfo di;
            CalcDrawInfo(di);
            const int last = MaxTopLeftCell(TGridCoord{ColCount() - 1, RowCount() - 1}, di).X;
            const int span = last - FixedCols();
            if (span > 0)
                SetLeftCol(FixedCols() + std::clamp(MulDiv(std::clamp(si.nTrackPos, 0, 127), span, 127), 0, span));
        } else if (code != SB_THUMBTRACK) {
            // Other codes are passed on with LParam cleared, so the base grid handles them as its
            // own bar's. Thumb tracking with tracking off is ignored.
            TMessage own = m;
            own.LParam = 0;
            TCustomGrid::WMHScroll(own);
        }
        UpdateHorzExtScrollBar();
        return;
    }
    // Each tracking step is sent back to the grid as a thumb position, so the base grid moves the
    // columns at once.
    if (HorzScrollBarTracking() && LOWORD(m.WParam) == SB_THUMBTRACK) {
        // The columns follow the thumb while it moves.
        SendMessage(Handle(), WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, HIWORD(m.WParam)), m.LParam);
    } else {
        TCustomGrid::WMHScroll(m);
    }
    UpdateHorzExtScrollBar();
}

// ==== Timers, cursors, cancel mode =======================================================================

void TCustomDBGridGx::WMTimer(TMessage& m) {
    TCustomGrid::WMTimer(m);
    if (m.WParam == AutoScrollTimer) {
        // Timer 1 continues row, cell and column tracking. During a row move it reads the cursor
        // itself, since no mouse message arrives while the pointer stands still.
        if (rowTracking_ || cellTracking_ || interactionState_ == dgsColSelecting) {
            TimerScroll();
        } else if (interactionState_ == dgsRowMoving) {
            TPoint screen;
            GetCursorPos(&screen);
            const TPoint p = ScreenToClient(screen);
            const TGridCoord cell = MouseCoord(p.x, p.y);
            TGridDrawInfo di;
            CalcDrawInfo(di);
            MoveDataRowAndScroll(p.y, cell.Y, di, di.Vert, 1, p);
        }
    } else if (m.WParam == SearchTimer) {
        // Timer 2 ends the in-place search.
        StopInplaceSearch();
    }
}

void TCustomDBGridGx::WMSetCursor(TMessage& m) {
    const bool client = LOWORD(static_cast<std::uintptr_t>(m.LParam)) == HTCLIENT;
    // At design time, with the link inactive or the columns in their default state, the arrow
    // cursor is always used.
    if (Designing() && (!dataLink_->Active() || columns_->State() == csDefault)) {
        ::SetCursor(Screen->Cursors(crArrow));
        m.Result = 1;
        return;
    }
    if (client) {
        const DWORD at = GetMessagePos();
        const TPoint p = ScreenToClient(TPoint(GET_X_LPARAM(at), GET_Y_LPARAM(at)));
        TDBGridGxState state = interactionState_;
        // When idle, the cursor checks for a frozen border under the pointer. During an
        // interaction, the current state decides the cursor, so the sizing cursor stays while
        // frozen sizing lasts.
        if (GridState() == gsNormal && interactionState_ == dgsNormal) {
            int index = 0, pos = 0, ofs = 0;
            CalcFrozenSizingState(p.x, p.y, state, index, pos, ofs);
        }
        if (state == dgsColSizing) {
            ::SetCursor(Screen->Cursors(crHSplit));
            m.Result = 1;
            return;
        }
        // The selection cursors cover the column-select band and the indicator cells.
        // Right-to-left layout uses the row-move cursor for the indicator.
        const int hit = selectCursorHit(p.x, p.y);
        if (hit != 0) {
            ::SetCursor(hit == 1 ? DBGridGxColSelectCursor
                                 : (UseRightToLeftAlignment() ? DBGridGxRowMoveCursor : DBGridGxRowSelectCursor));
            m.Result = 1;
            return;
        }
    }
    TCustomGrid::WMSetCursor(m);
}

void TCustomDBGridGx::CMCancelMode(TMessage& m) {
    TCustomGrid::CMCancelMode(m);
    StopTracking();
    // An untraced frozen sizing line is erased by drawing it once more; any other interaction of
    // the grid's own stops its timer.
    if (interactionState_ == dgsColSizing) DrawSizingLine(GridWidth(), GridHeight());
    else if (interactionState_ != dgsNormal) StopTimer();
    interactionState_ = dgsNormal;
    // The filter editor also receives the cancel-mode message.
    if (TWinControl* editor = FilterEditor()) editor->WindowProc()(m);
}

void TCustomDBGridGx::WMCancelMode(TMessage& m) {
    // A record drag ends without a move: the base handling releases a held button, which would
    // otherwise drop the records where the line stands.
    if (interactionState_ == dgsRowMoving) EndRowMoving(0, 0, false);
    TCustomGrid::WMCancelMode(m);
    StopTracking();
    if (interactionState_ == dgsColSizing) DrawSizingLine(GridWidth(), GridHeight());
    else if (interactionState_ != dgsNormal) StopTimer();
    interactionState_ = dgsNormal;
}

// A Ctrl+title click held back its sort until Ctrl is released or the focus leaves.
void TCustomDBGridGx::ApplyPendingSortMarking() {
    if (!pendingSortMarking_) return;
    pendingSortMarking_ = false;
    DoSortMarkingChanged();
}

// ==== Filter-row presses and the automatic drag ==========================================================

bool TCustomDBGridGx::filterPress(TMessage& m, bool left) {
    // A press on a filter cell of a column that can be filtered starts filter editing and consumes
    // the press. The indicator column is excluded.
    if (Designing() || !STFilterVisible()) return false;
    const int x = m.XPos(), y = m.YPos();
    const TGridCoord cell = MouseCoord(x, y);
    if (!CheckCellFilter(x, y) || (cell.X == 0 && (options_ & dgIndicator))) return false;
    const int dataCol = RawToDataColumn(cell.X);
    if (!CanFilterCol(dataCol)) return false;
    ClearSelection();
    StartEditFilter(dataCol);
    TWinControl* editor = FilterEditor();
    // A left press is passed on to the editor at its own local point, so the editor acts on that
    // same press.
    if (left && editor && editor->Visible()) {
        const TPoint local = editor->ScreenToClient(ClientToScreen(TPoint(x, y)));
        editor->Perform(WM_LBUTTONDOWN, m.WParam, MAKELPARAM(local.x, local.y));
    }
    // A right press and a left one make no double click.
    if (left) RememberMouseDown(TPoint(x, y), GetMessageTime());
    return true;
}

void TCustomDBGridGx::WMLButtonDown(TMessage& m) {
    if (filterPress(m, true)) return;
    TCustomGrid::WMLButtonDown(m);
}

void TCustomDBGridGx::WMRButtonDown(TMessage& m) {
    if (filterPress(m, false)) return;
    TCustomGrid::WMRButtonDown(m);
}

void TCustomDBGridGx::WndProc(TMessage& m) {
    // A pressed edit button gets the message first and may consume it.
    if (passToPressedEditButton(m)) return;
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && DragMode() == dmAutomatic &&
        (options_ & dgMultiSelect) && !Designing()) {
        // The press selects first; only a press on a selected cell followed by a move drags.
        SetDragMode(dmManual);
        // While this flag is set, MouseDown can arm a drag instead of starting one. Automatic drag
        // is restored on both the normal and the exception path.
        deferredAutoDrag_ = true;
        try {
            TCustomGrid::WndProc(m);
        } catch (...) {
            SetDragMode(dmAutomatic);
            deferredAutoDrag_ = false;
            throw;
        }
        SetDragMode(dmAutomatic);
        deferredAutoDrag_ = false;
        return;
    }
    TCustomGrid::WndProc(m);
}
