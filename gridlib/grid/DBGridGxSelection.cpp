// The grid's selection: records as bookmarks, a rectangle of cells, columns or everything; the
// selection step that keys and the mouse take; which kinds are allowed; the repaint when the focus
// comes or goes; and the standard edit actions with their checks.
#include "gridlib/grid/DBGridGx.h"
#include "gridlib/grid/DBGridGxShared.h"

#include "gui/Clipbrd.h"
#include "gui/StdActns.h"

#include <algorithm>
#include <exception>

namespace {

// The clipboard format of the grid's interchange records.
TClipboardFormat interchangeFormat() {
    // The format is registered on the first call only; every later call returns the same stored
    // id.
    static const TClipboardFormat f = RegisterClipboardFormat("VCLDBIF");
    return f;
}

// Returns null when the grid has no data source. Otherwise it returns whatever the source reports
// as its dataset.
TDataSet* gridDataSet(TCustomDBGridGx* grid) {
    TDataSource* src = grid->DataSource();
    return src ? src->DataSet() : nullptr;
}

// All four edges count as inside, so a point on the right or bottom edge of r lies in r.
bool pointIn(const TRect& r, int x, int y) { return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom; }

// Invalidates what lies in exactly one of the boxes a and b: four bands around their overlap.
void invalidateChangedArea(TCustomDBGridGx* grid, const TRect& a, const TRect& b) {
    // `in` is the overlap of the two boxes. It is empty when its width or height is zero or
    // negative.
    const TRect in(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                   std::min(a.Bottom, b.Bottom));
    // Boxes that do not overlap, or only touch, have no common part to spare, so both are
    // repainted whole.
    if (in.Left >= in.Right || in.Top >= in.Bottom) {
        grid->InvalidateRect(a);
        grid->InvalidateRect(b);
        return;
    }
    // `u` is the smallest box holding both a and b. The four bands are cut from it around `in`.
    const TRect u(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                  std::max(a.Bottom, b.Bottom));
    // Edges are inclusive, so a corner that lies on the border of a box counts as in that box.
    auto inEither = [&](const TPoint& p) { return pointIn(a, p.x, p.y) || pointIn(b, p.x, p.y); };
    // Walks three points along one edge of `u`. The band starts at p1, or at p2 when p1 lies in
    // neither box, and ends at p3 when p3 lies in a box, else at p2. The caller then sets the
    // band's depth up to the overlap. Example: a=(0,0,10,10), b=(5,5,15,15) gives in=(5,5,10,10),
    // and the four bands are (0,0,5,10), (5,0,10,5), (10,5,15,15) and (5,10,10,15).
    auto band = [&](const TPoint& p1, const TPoint& p2, const TPoint& p3, TRect& out) {
        if (inEither(p1)) {
            out = TRect(p1.x, p1.y, inEither(p3) ? p3.x : p2.x, inEither(p3) ? p3.y : p2.y);
            return true;
        }
        if (inEither(p2)) {
            out = TRect(p2.x, p2.y, p3.x, p3.y);
            return true;
        }
        return false;
    };
    TRect r;
    // The left band runs from `u.Left` to `in.Left`.
    if (band({u.Left, u.Top}, {u.Left, in.Top}, {u.Left, in.Bottom}, r)) {
        r.Right = in.Left;
        grid->InvalidateRect(r);
    }
    // The top band runs from `u.Top` down to `in.Top`.
    if (band({in.Left, u.Top}, {in.Right, u.Top}, {u.Right, u.Top}, r)) {
        r.Bottom = in.Top;
        grid->InvalidateRect(r);
    }
    // The right band runs from `in.Right` to `u.Right`.
    if (band({u.Right, in.Top}, {u.Right, in.Bottom}, {u.Right, u.Bottom}, r)) {
        r.Left = in.Right;
        grid->InvalidateRect(r);
    }
    // The bottom band runs from `in.Bottom` to `u.Bottom`.
    if (band({u.Left, u.Bottom}, {in.Left, u.Bottom}, {in.Right, u.Bottom}, r)) {
        r.Top = in.Bottom;
        grid->InvalidateRect(r);
    }
}

// Restores the data link's active record when the scope ends.
class ActiveRecordScope {
public:
    // Captures the active record at construction, before any caller moves it.
    explicit ActiveRecordScope(TGridDataLinkGx* link) : link_(link), saved_(link->ActiveRecord()) {}
    // Runs on normal exit and also when an exception leaves the scope, so the link never stays on
    // a record that a loop moved it to.
    ~ActiveRecordScope() { link_->SetActiveRecord(saved_); }

private:
    TGridDataLinkGx* link_;
    int saved_;
};

// The bookmarks of the records in the link's buffer window, top to bottom.
std::vector<TBookmarkStr> bufferedBookmarks(TCustomDBGridGx* grid) {
    std::vector<TBookmarkStr> out;
    TGridDataLinkGx* link = grid->DataLink();
    // An inactive link gives an empty list.
    if (!link->Active()) return out;
    TDataSet* ds = link->DataSet();
    // The loop below moves the link's active record through the buffer. The scope puts it back on
    // return or on a throw from `Bookmark()`.
    ActiveRecordScope scope(link);
    const int n = link->RecordCount();
    out.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The index is a position within the link's buffer window, not a row of the dataset.
        link->SetActiveRecord(i);
        out.push_back(ds->Bookmark());
    }
    return out;
}

// The records of the rows on screen with their data rows. A view shows the rows from the top one
// to one past the last fully visible (at most its last record), each read in place; otherwise the
// link's buffer window.
struct ScreenRow {
    // With a view, this is the view row. Otherwise it is the index within the link's buffer.
    int dataRow;
    TBookmarkStr bookmark;
};

std::vector<ScreenRow> screenRows(TCustomDBGridGx* grid) {
    std::vector<ScreenRow> out;
    // Without view scrolling, the rows are the buffer window, numbered from 0.
    if (!grid->ViewScroll()) {
        const std::vector<TBookmarkStr> buffered = bufferedBookmarks(grid);
        for (int i = 0; i < static_cast<int>(buffered.size()); ++i)
            out.push_back({i, buffered[static_cast<std::size_t>(i)]});
        return out;
    }
    TGridDataLinkGx* link = grid->DataLink();
    if (!link->Active()) return out;
    TDataSet* ds = link->DataSet();
    // TopDataOffset is the count of grid rows above the data, so this is the view row at the top
    // of the window. Example: TopRow 5 and offset 1 give first 4. With 10 visible rows and 12 view
    // records, last is min(14, 11) = 11.
    const int first = grid->TopRow() - grid->TopDataOffset();
    const int last = std::min(first + grid->VisibleDataRowCount(), grid->MemTable()->GetViewRecordCount() - 1);
    // A negative first, from a grid scrolled above the data, is clamped to 0.
    for (int row = std::max(0, first); row <= last; ++row) {
        // Each Enter is matched by one Leave, on the normal path and before a rethrow.
        grid->InstantReadRecordEnter(row);
        try {
            out.push_back({row, ds->Bookmark()});
        } catch (...) {
            grid->InstantReadRecordLeave();
            throw;
        }
        grid->InstantReadRecordLeave();
    }
    return out;
}

// The "no rectangle" value. Callers test Left >= 0 to tell it from a real one.
const TGridRect NoGridRect{-1, -1, -1, -1};

}  // namespace

// ==== TBookmarkListGx ===================================================================================

TDataSet* TBookmarkListGx::GetDataSet() { return gridDataSet(grid_); }

// The list is emptied before anyone is told. The null check lets this run when the grid has no
// selection object.
void TBookmarkListGx::Clear() {
    TBMListGx::Clear();
    if (TDBGridGxSelection* sel = grid_->Selection()) sel->SelectionChanged();
}

// Only the current row is repainted, since only its mark changed.
void TBookmarkListGx::SetCurrentRowSelected(bool value) {
    TBMListGx::SetCurrentRowSelected(value);
    grid_->InvalidateRow(grid_->Row());
    recordsChanged();
}

// The first bookmark added while another kind is active clears that kind. `Clear` sets gstNon, and
// the type is then written directly, without `SetSelectionType`, so the editor is not repainted
// here. `UpdateState` then drops to gstNon if the list has become empty.
void TBookmarkListGx::recordsChanged() {
    TDBGridGxSelection* sel = grid_->Selection();
    if (sel->SelectionType() != gstRecordBookmarks && Count() > 0) {
        sel->Clear();
        sel->selectionType_ = gstRecordBookmarks;
    }
    sel->UpdateState();
    sel->SelectionChanged();
}

// A false result from the base list skips the repaint and the notice. Picked records can be
// anywhere, so the whole grid is repainted.
bool TBookmarkListGx::SetRowsSelected(std::vector<TBookmarkStr> picked, std::vector<TBookmarkStr> dropped) {
    if (!TBMListGx::SetRowsSelected(std::move(picked), std::move(dropped))) return false;
    grid_->Invalidate();
    recordsChanged();
    return true;
}

void TBookmarkListGx::UpdateState() {
    if (TDBGridGxSelection* sel = grid_->Selection()) sel->UpdateState();
}

void TBookmarkListGx::Invalidate() { grid_->Invalidate(); }

// Only rows on screen are scanned. The rectangle spans every column, from the first selected row
// on screen to the last, and unselected rows between them are included. When no selected record is
// on screen, the result is NoGridRect.
TGridRect TBookmarkListGx::SelectionToGridRect() {
    int first = -1, last = -1;
    for (const ScreenRow& row : screenRows(grid_)) {
        int at = 0;
        if (Find(row.bookmark, at)) {
            if (first < 0) first = row.dataRow;
            last = row.dataRow;
        }
    }
    if (first < 0) return NoGridRect;
    const int off = grid_->TopDataOffset();
    // Data rows are turned into grid rows by adding the offset of the rows above the data.
    return TGridRect{0, first + off, grid_->ColCount() - 1, last + off};
}

// ==== TDBGridGxSelectionCols ============================================================================

TDBGridGxSelectionCols::TDBGridGxSelectionCols(TCustomDBGridGx* grid)
    : grid_(grid), shiftSelected_(std::make_unique<TColumnsGxList>()) {}

TDBGridGxSelectionCols::~TDBGridGxSelectionCols() = default;

// Keeps the list ordered by column Index. A column goes before the first one with a greater Index,
// so equal indexes go after. Example: for indexes 1 and 4, adding 3 inserts it at position 1.
void TDBGridGxSelectionCols::Add(TColumnGx* column) {
    for (int i = 0; i < Count(); ++i) {
        if (GetColumn(i)->Index() > column->Index()) {
            Insert(i, column);
            return;
        }
    }
    TColumnsGxList::Add(column);
}

void TDBGridGxSelectionCols::Clear() {
    // Each selected column is repainted before the list empties. Data indexes are mapped to raw
    // grid columns first.
    for (int i = 0; i < Count(); ++i) grid_->InvalidateCol(grid_->DataToRawColumn(GetColumn(i)->Index()));
    TColumnsGxList::Clear();
    // With no anchor, the next `SelectShift` starts as a plain `Select`.
    anchor_ = nullptr;
    grid_->Selection()->SelectionChanged();
}

// Switching from another kind clears it. Without addSel, earlier columns are dropped. A column
// already in the list is not added twice.
void TDBGridGxSelectionCols::Select(TColumnGx* column, bool addSel) {
    TDBGridGxSelection* sel = grid_->Selection();
    if (sel->SelectionType() != gstColumns) sel->Clear();
    if (!addSel) Clear();
    if (IndexOf(column) < 0) Add(column);
    // Both ends of a Shift range start at this column, and `shiftSelected_` is emptied so the new
    // range has touched nothing yet.
    anchor_ = shiftCol_ = column;
    sel->SetSelectionType(gstColumns);
    shiftSelected_->Clear();
}

// Toggles the column. Removing the last one drops the kind to gstNon.
void TDBGridGxSelectionCols::InvertSelect(TColumnGx* column) {
    TDBGridGxSelection* sel = grid_->Selection();
    if (sel->SelectionType() != gstColumns) sel->Clear();
    if (IndexOf(column) < 0) Add(column);
    else Remove(column);
    anchor_ = shiftCol_ = column;
    sel->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
    shiftSelected_->Clear();
}

// Moves the range's end from `shiftCol_` to `column`, walking each column in between. Whether the
// anchor is selected decides whether the range adds or removes columns. `shiftSelected_` records
// what the range changed, so that walking back undoes only those columns. Example: with anchor 2
// and end 5, clicking 3 walks 5 and 4 as undo. Clicking 0 walks 5, 4 and 3 as undo, then switches
// at 2 and applies 2, 1 and 0.
void TDBGridGxSelectionCols::SelectShift(TColumnGx* column) {
    TDBGridGxSelection* sel = grid_->Selection();
    if (sel->SelectionType() != gstColumns) sel->Clear();
    // With no anchor, the column joins the current set and becomes the anchor.
    if (!anchor_) {
        Select(column, true);
        anchor_ = column;
        return;
    }
    const int a = anchor_->Index();
    // A missing end is taken as being at the anchor.
    const int s = shiftCol_ ? shiftCol_->Index() : a;
    const int c = column->Index();
    int from = s, to = c, switchAt = -1;
    bool apply = true;
    // The range extends to the right. A click beyond the end extends it, a click between the
    // anchor and the end shrinks it (stopping one short of the click), a click left of the anchor
    // shrinks the range and then crosses the anchor, and a click on the end touches only that
    // column.
    if (a < s) {
        if (c > s) {
        } else if (a <= c && c < s) {
            to = c + 1;
            apply = false;
        } else if (c < a) {
            apply = false;
            switchAt = a;
        } else {
            from = to = c;
        }
    } else if (s < a) {
        if (c < s) {
        } else if (s < c && c <= a) {
            to = c - 1;
            apply = false;
        } else if (c > a) {
            apply = false;
            switchAt = a;
        } else {
            from = to = c;
        }
    } else {
        // When the end is at the anchor, the walk runs from the anchor to the click and applies.
        from = a;
    }
    // Decided once, before the walk. A selected anchor means the range adds columns, and an
    // unselected one, after `InvertSelect`, means it removes them.
    const bool anchorSelected = IndexOf(anchor_) >= 0;
    TDBGridColumnsGx* cols = grid_->Columns();
    // Both ends are visited, and the loop breaks after `to`. Indexes outside the column collection
    // are skipped.
    const int step = to >= from ? 1 : -1;
    for (int i = from;; i += step) {
        // Crossing the anchor turns the undo into an apply for the rest of the walk.
        if (i == switchAt) apply = !apply;
        if (i >= 0 && i < cols->Count()) {
            TColumnGx* ci = cols->Items(i);
            const bool selected = IndexOf(ci) >= 0;
            bool held = false;
            if (apply && anchorSelected) {
                // A hidden column never joins a range.
                if (!selected && ci->Visible()) {
                    Add(ci);
                    shiftSelected_->Add(ci);
                    held = true;
                }
            } else if (apply) {
                // The anchor itself is never removed by a range.
                if (selected && i != a) {
                    Remove(ci);
                    shiftSelected_->Add(ci);
                    held = true;
                }
            } else if (anchorSelected) {
                if (selected && i != a) {
                    held = true;
                    // Only columns this range added are taken back. Columns that were selected
                    // before the Shift step stay.
                    if (shiftSelected_->IndexOf(ci) >= 0) {
                        Remove(ci);
                        shiftSelected_->Remove(ci);
                    }
                }
            } else {
                if (!selected && ci->Visible()) {
                    held = true;
                    // Only columns this range removed are put back.
                    if (shiftSelected_->IndexOf(ci) >= 0) {
                        Add(ci);
                        shiftSelected_->Remove(ci);
                    }
                }
            }
            // Every column the walk reached inside the range is repainted and reported, even if
            // the undo left it unchanged.
            if (held) {
                grid_->InvalidateCol(grid_->DataToRawColumn(i));
                sel->SelectionChanged();
            }
        }
        if (i == to) break;
    }
    // The new end, which the next Shift step walks from.
    shiftCol_ = column;
    sel->SetSelectionType(Count() > 0 ? gstColumns : gstNon);
}

void TDBGridGxSelectionCols::Refresh() {
    TDBGridColumnsGx* cols = grid_->Columns();
    // Runs back to front so that `Delete` never shifts an index not yet visited. Each selected
    // column that is no longer in the grid's collection is dropped.
    for (int i = Count() - 1; i >= 0; --i) {
        TColumnGx* c = GetColumn(i);
        bool present = false;
        for (int k = 0; k < cols->Count() && !present; ++k) present = cols->Items(k) == c;
        if (!present) Delete(i);
    }
    // Restores order by Index. The comparator returns the difference, negative when x comes first.
    Sort([](void* x, void* y) {
        return static_cast<TColumnGx*>(static_cast<TObject*>(x))->Index() -
               static_cast<TColumnGx*>(static_cast<TObject*>(y))->Index();
    });
    // An anchor still in the list survived the pass above. Only an unselected anchor needs the
    // lookup, and ends that are gone are reset.
    if (anchor_ && IndexOf(anchor_) < 0) {
        bool present = false;
        for (int k = 0; k < cols->Count() && !present; ++k) present = cols->Items(k) == anchor_;
        if (!present) anchor_ = shiftCol_ = nullptr;
    }
}

// The column leaves both lists. When the anchor goes, both ends are reset, so the next Shift step
// begins as a plain `Select`.
void TDBGridGxSelectionCols::ColumnGone(TColumnGx* column) {
    Remove(column);
    shiftSelected_->Remove(column);
    if (column == anchor_) {
        anchor_ = shiftCol_ = nullptr;
    } else if (column == shiftCol_ && anchor_) {
        // The range now ends at its neighbour toward the anchor, so that the next Shift step gives
        // back or takes from there.
        // (The collection the column still stands in: the grid's own may already be going.)
        const int i = column->Index(), a = anchor_->Index();
        TCollection* cols = column->Collection();
        // This is the neighbour toward the anchor. Example: anchor 2 and end 5 give 4, and anchor
        // 5 and end 2 give 3. An index out of range falls back to the anchor.
        const int n = i > a ? i - 1 : i + 1;
        shiftCol_ =
            i >= 0 && a >= 0 && cols && n >= 0 && n < cols->Count() ? static_cast<TColumnGx*>(cols->Items(n)) : anchor_;
    }
}

TGridRect TDBGridGxSelectionCols::SelectionToGridRect() {
    // The list is scanned for the smallest and largest Index. The rectangle covers all rows and
    // also any unselected columns in between.
    if (Count() == 0) return NoGridRect;
    int lo = GetColumn(0)->Index(), hi = lo;
    for (int i = 1; i < Count(); ++i) {
        lo = std::min(lo, GetColumn(i)->Index());
        hi = std::max(hi, GetColumn(i)->Index());
    }
    return TGridRect{grid_->DataToRawColumn(lo), 0, grid_->DataToRawColumn(hi), grid_->RowCount()};
}

// ==== TDBGridGxSelectionRect ============================================================================

bool TDBGridGxSelectionRect::CheckState() { return gridDataSet(grid_) && grid_->DataLink()->Active(); }

// Both cells are reset. The whole grid is repainted, since the old box is not measured.
void TDBGridGxSelectionRect::Clear() {
    anchor_ = TDBCell{};
    shift_ = TDBCell{};
    grid_->Invalidate();
    grid_->Selection()->SelectionChanged();
}

void TDBGridGxSelectionRect::Select(int dataCol, const TBookmarkStr& bookmark, bool extend) {
    TDBGridGxSelection* sel = grid_->Selection();
    if (sel->SelectionType() != gstRectangle) sel->Clear();
    const TDBCell oldAnchor = anchor_, oldShift = shift_;
    // The anchor moves only when no earlier anchor has a column, or when the call does not extend.
    // The end always moves to the given cell.
    if (anchor_.Col < 0 || !extend) anchor_ = TDBCell{dataCol, bookmark};
    shift_ = TDBCell{dataCol, bookmark};
    TDataSet* ds = gridDataSet(grid_);
    // Same column and the same record by dataset order. Without a dataset, the cells never count
    // as one.
    const bool oneCell = anchor_.Col == shift_.Col && ds && DataSetCompareBookmarks(ds, anchor_.Row, shift_.Row) == 0;
    // A single cell is no selection; the anchor stays for the next extension.
    sel->SetSelectionType(oneCell ? gstNon : gstRectangle);
    // Without a window handle or active data, no box can be measured. The type is still set, but
    // nothing is repainted or reported.
    if (grid_->HandleAllocated() && CheckState()) {
        // With no earlier anchor, the old box is empty. Only what differs between the old box and
        // the new one is repainted.
        const TRect before = oldAnchor.Col >= 0 ? BoxRect(oldAnchor.Col, oldAnchor.Row, oldShift.Col, oldShift.Row)
                                                : TRect();
        const TRect after = BoxRect(anchor_.Col, anchor_.Row, shift_.Col, shift_.Row);
        invalidateChangedArea(grid_, before, after);
        sel->SelectionChanged();
    }
}

// The earlier of the two records by dataset order, with the anchor winning a tie. Throws without a
// dataset or an active link.
TBookmarkStr TDBGridGxSelectionRect::GetTopRow() {
    if (!CheckState()) throw EInvalidGridOperation("Ошибка в TDBGridGxSelectionRect.GetTopRow");
    return DataSetCompareBookmarks(gridDataSet(grid_), anchor_.Row, shift_.Row) <= 0 ? anchor_.Row : shift_.Row;
}

// The later of the two records, with the anchor winning a tie.
TBookmarkStr TDBGridGxSelectionRect::GetBottomRow() {
    if (!CheckState()) throw EInvalidGridOperation("Ошибка в TDBGridGxSelectionRect.GetBottomRow");
    return DataSetCompareBookmarks(gridDataSet(grid_), anchor_.Row, shift_.Row) < 0 ? shift_.Row : anchor_.Row;
}

int TDBGridGxSelectionRect::GetLeftCol() {
    if (!CheckState()) throw EInvalidGridOperation("Ошибка в TDBGridGxSelectionRect.GetLeftCol");
    return std::min(anchor_.Col, shift_.Col);
}

int TDBGridGxSelectionRect::GetRightCol() {
    if (!CheckState()) throw EInvalidGridOperation("Ошибка в TDBGridGxSelectionRect.GetRightCol");
    return std::max(anchor_.Col, shift_.Col);
}

// Inclusive on all four sides, checked by dataset order for rows and by data index for columns.
bool TDBGridGxSelectionRect::DataCellSelected(int dataCol, const TBookmarkStr& bookmark) {
    if (!CheckState()) throw EInvalidGridOperation("Ошибка в TDBGridGxSelectionRect.CellSelected");
    TDataSet* ds = gridDataSet(grid_);
    return DataSetCompareBookmarks(ds, bookmark, GetTopRow()) >= 0 &&
           DataSetCompareBookmarks(ds, bookmark, GetBottomRow()) <= 0 && dataCol >= GetLeftCol() &&
           dataCol <= GetRightCol();
}

// Gives the pixel box of two corner cells, in either order. It is empty without data.
TRect TDBGridGxSelectionRect::BoxRect(int aLeft, const TBookmarkStr& aTop, int aRight, const TBookmarkStr& aBottom) {
    TDataSet* ds = gridDataSet(grid_);
    if (!ds || !grid_->DataLink()->Active()) return TRect();
    const int left = std::min(aLeft, aRight), right = std::max(aLeft, aRight);
    TBookmarkStr top = aTop, bottom = aBottom;
    if (DataSetCompareBookmarks(ds, top, bottom) > 0) std::swap(top, bottom);
    const int off = grid_->TopDataOffset();
    // With a view, bookmarks map straight to view rows.
    if (grid_->ViewScroll()) {
        IMemTableGx* view = grid_->MemTable();
        return grid_->BoxRect(grid_->DataToRawColumn(left), view->BookmarkToViewRow(top) + off,
                              grid_->DataToRawColumn(right), view->BookmarkToViewRow(bottom) + off);
    }
    const std::vector<TBookmarkStr> rows = bufferedBookmarks(grid_);
    if (rows.empty()) return TRect();
    const int n = static_cast<int>(rows.size());
    // A top record before the window clips to row 0. Otherwise an exact match in the buffer is
    // needed, and a miss leaves n.
    int topRow = n;
    if (DataSetCompareBookmarks(ds, top, rows.front()) < 0) {
        topRow = 0;
    } else {
        for (int i = 0; i < n; ++i)
            if (DataSetCompareBookmarks(ds, rows[static_cast<std::size_t>(i)], top) == 0) topRow = i;
    }
    // A bottom record past the window clips to the last visible row. Otherwise it needs an exact
    // match, and a miss gives -1.
    int bottomRow = grid_->VisibleDataRowCount();
    if (DataSetCompareBookmarks(ds, bottom, rows.back()) <= 0) {
        bottomRow = -1;
        for (int i = 0; i < n; ++i)
            if (DataSetCompareBookmarks(ds, rows[static_cast<std::size_t>(i)], bottom) == 0) bottomRow = i;
    }
    // Example: both ends above the window give top 0 and bottom -1, so the box is empty.
    if (bottomRow < topRow) return TRect();
    return grid_->BoxRect(grid_->DataToRawColumn(left), topRow + off, grid_->DataToRawColumn(right), bottomRow + off);
}

// Turns the rectangle into grid cells. Unlike `BoxRect`, the buffer search takes the first row at
// or after the top and the last row at or before the bottom, so a box partly off screen clips to
// the rows shown.
TGridRect TDBGridGxSelectionRect::SelectionToGridRect() {
    if (!CheckState()) return NoGridRect;
    TDataSet* ds = gridDataSet(grid_);
    const TBookmarkStr top = GetTopRow(), bottom = GetBottomRow();
    int first = -1, last = -1;
    if (grid_->ViewScroll()) {
        first = grid_->MemTable()->BookmarkToViewRow(top);
        last = grid_->MemTable()->BookmarkToViewRow(bottom);
    } else {
        const std::vector<TBookmarkStr> rows = bufferedBookmarks(grid_);
        for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
            const TBookmarkStr& bm = rows[static_cast<std::size_t>(i)];
            if (first < 0 && DataSetCompareBookmarks(ds, bm, top) >= 0) first = i;
            if (DataSetCompareBookmarks(ds, bm, bottom) <= 0) last = i;
        }
    }
    // A rectangle with no row in the window, or a negative view row, gives NoGridRect.
    if (first < 0 || last < 0) return NoGridRect;
    const int off = grid_->TopDataOffset();
    return TGridRect{grid_->DataToRawColumn(GetLeftCol()), first + off, grid_->DataToRawColumn(GetRightCol()),
                     last + off};
}

// ==== TDBGridGxSelection ================================================================================

TDBGridGxSelection::TDBGridGxSelection(TCustomDBGridGx* grid)
    : grid_(grid),
      columns_(std::make_unique<TDBGridGxSelectionCols>(grid)),
      rect_(std::make_unique<TDBGridGxSelectionRect>(grid)) {}

TDBGridGxSelection::~TDBGridGxSelection() = default;

TBookmarkListGx* TDBGridGxSelection::GetRows() const { return grid_->SelectedRows(); }

// Setting the same type does nothing. A change repaints the editor.
void TDBGridGxSelection::SetSelectionType(TDBGridGxSelectionType value) {
    if (value == selectionType_) return;
    selectionType_ = value;
    grid_->InvalidateEditor();
}

void TDBGridGxSelection::Clear() {
    // The type is reset and the editor reshown on both the normal and the failing path. During the
    // parts' own `Clear`, which reports the change, the old type is still set.
    auto finish = [this] {
        selectionType_ = gstNon;
        if ((grid_->Options() & dgAlwaysShowEditor) && grid_->CanEditorMode()) grid_->ShowEditor();
    };
    try {
        switch (selectionType_) {
            case gstRecordBookmarks: GetRows()->Clear(); break;
            case gstRectangle: rect_->Clear(); break;
            case gstColumns: columns_->Clear(); break;
            // "All" keeps no state, so a repaint is all that undoing it takes.
            case gstAll: grid_->Invalidate(); break;
            case gstNon: break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Calling it again while everything is selected does nothing. Any other kind is cleared first.
void TDBGridGxSelection::SelectAll() {
    if (selectionType_ == gstAll) return;
    if (selectionType_ != gstNon) Clear();
    SetSelectionType(gstAll);
    grid_->Invalidate();
}

// Record and column kinds fall back to gstNon once their lists are empty. A rectangle is not
// checked here.
void TDBGridGxSelection::UpdateState() {
    if ((selectionType_ == gstRecordBookmarks && GetRows()->Count() == 0) ||
        (selectionType_ == gstColumns && columns_->Count() == 0)) {
        SetSelectionType(gstNon);
        grid_->Invalidate();
    }
}

// The bookmark list refreshes itself. An emptied column list drops the kind.
void TDBGridGxSelection::Refresh() {
    if (selectionType_ == gstRecordBookmarks) {
        GetRows()->Refresh();
    } else if (selectionType_ == gstColumns && columns_->Count() == 0) {
        SetSelectionType(gstNon);
        grid_->Invalidate();
    }
}

// The rows hear of the link state first, and then every kind of selection is cleared.
void TDBGridGxSelection::LinkActive(bool value) {
    GetRows()->LinkActive(value);
    Clear();
}

// In rectangle and column mode, a negative data column, one outside the data, is never selected.
// The record and "all" kinds do not look at the column.
bool TDBGridGxSelection::DataCellSelected(int dataCol, const TBookmarkStr& bookmark) {
    switch (selectionType_) {
        case gstRecordBookmarks: {
            int at = 0;
            return GetRows()->Find(bookmark, at);
        }
        case gstRectangle: return dataCol >= 0 && rect_->DataCellSelected(dataCol, bookmark);
        case gstColumns:
            return dataCol >= 0 && dataCol < grid_->Columns()->Count() &&
                   columns_->IndexOf(grid_->Columns()->Items(dataCol)) >= 0;
        case gstAll: return true;
        case gstNon: break;
    }
    return false;
}

TGridRect TDBGridGxSelection::SelectionToGridRect() {
    switch (selectionType_) {
        case gstRecordBookmarks: return GetRows()->SelectionToGridRect();
        case gstRectangle: return rect_->SelectionToGridRect();
        case gstColumns: return columns_->SelectionToGridRect();
        // Covers columns 0 to ColCount and rows 0 to RowCount.
        case gstAll: return TGridRect{0, 0, grid_->ColCount(), grid_->RowCount()};
        case gstNon: break;
    }
    return NoGridRect;
}

// The grid itself is passed as the sender.
void TDBGridGxSelection::SelectionChanged() { grid_->OnSelectionChanged(grid_); }

// ==== The grid ==========================================================================================

bool TCustomDBGridGx::CanSelectType(TDBGridGxSelectionType type) const {
    // Having no selection is always allowed. Every other kind needs dgMultiSelect and its bit in
    // the allowed set. Example: with dgMultiSelect and dgRowSelect and all bits set, only records
    // and "all" pass.
    if (type == gstNon) return true;
    if (!(options_ & dgMultiSelect) || !(allowedSelections_ & SelectionTypeBit(type))) return false;
    if (type == gstRectangle || type == gstColumns) return !(options_ & dgRowSelect);
    return true;
}

void TCustomDBGridGx::SetAllowedSelections(TDBGridGxAllowedSelections v) {
    if (v == allowedSelections_) return;
    // A current selection whose kind is no longer allowed is cleared. Others stay as they are.
    allowedSelections_ = v;
    const TDBGridGxSelectionType kind = selection_->SelectionType();
    if (kind != gstNon && !(v & SelectionTypeBit(kind))) selection_->Clear();
}

void TCustomDBGridGx::selectionLinkActive(bool value) {
    // The range's anchor is a record of the dataset as it was: the next Shift step starts anew.
    selectExtending_ = false;
    // The rows update and every kind is cleared.
    selection_->LinkActive(value);
}

void TCustomDBGridGx::ClearSelection() {
    // Records and other kinds are cleared only under dghClearSelection. The extending flag is
    // reset in any case, so the next Shift step re-anchors.
    const bool clearing = (optionsGx_ & dghClearSelection) != 0;
    if ((options_ & dgMultiSelect) && clearing) bookmarks_->Clear();
    selectExtending_ = false;
    if (selection_->SelectionType() != gstNon && clearing) {
        selection_->Clear();
        Invalidate();
        InvalidateEditor();
    }
}

void TCustomDBGridGx::DoSelection(bool select, int distance, bool toEnd, bool byRows) {
    // `distance` counts signed steps. With toEnd, it is never decremented, and the walk runs until
    // `MoveBy` stops. Row mode, or byRows, takes the records path, and other moves take the
    // rectangle path.
    TDataSet* ds = dataLink_->Active() ? dataLink_->DataSet() : nullptr;
    bool held = false;
    // The records a held walk picks or drops, given to the selection at its end in one step.
    std::vector<TBookmarkStr> picked, dropped;
    // When controls were held, the queued records go to the selection in one call, then controls
    // are enabled again. Both are tried even if the first throws, and the first failure is
    // rethrown after `EndUpdate`. Otherwise the pending size change and the window update run only
    // once the lock count is back to 0.
    auto finish = [this, ds, &held, &picked, &dropped](bool updateWindow) {
        if (held) {
            held = false;
            std::exception_ptr failure;
            try {
                if (!picked.empty() || !dropped.empty())
                    bookmarks_->SetRowsSelected(std::move(picked), std::move(dropped));
            } catch (...) {
                failure = std::current_exception();
            }
            try {
                ds->EnableControls();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
            if (failure) {
                EndUpdate();
                std::rethrow_exception(failure);
            }
        }
        EndUpdate();
        if (updateLock_ == 0) DoAfterSizeChangedIfPending();
        if (updateWindow && updateLock_ == 0) Update();
    };
    if (byRows || (options_ & dgRowSelect)) {
        const bool selecting = select && CanSelectType(gstRecordBookmarks);
        // A record being typed has no bookmark, and an anchor without one would lie before every
        // record: it takes its place among the others (or, untouched, goes) before the selection is
        // anchored, as the step's move would make it do anyway. A post that fails selects nothing.
        if (selecting && ds) ds->CheckBrowseMode();
        // Every path out after this point calls `finish` exactly once, which balances the
        // `EndUpdate`.
        BeginUpdate();
        bool moved = true;
        try {
            // A walk of more than one record (to the first or the last one, or a page) moves the
            // dataset with its controls held: the grid follows once at the end instead of scrolling
            // its window and its bar at every record, which on a long dataset kept the window from
            // answering for minutes. The record being typed is posted first, while the grid still
            // hears it.
            if (ds && (toEnd || distance > 1 || distance < -1)) {
                ds->CheckBrowseMode();
                ds->DisableControls();
                // Set only after `DisableControls` succeeds, so `finish` enables only what was
                // disabled.
                held = true;
            }
            // A record the walk passes is picked or dropped once: on a long walk the selection takes
            // them all at its end.
            auto setCurrentSelected = [&](bool value) {
                // On a held walk, the marks are queued instead of applied.
                if (held)
                    (value ? picked : dropped).push_back(bookmarks_->CurrentRow());
                else
                    bookmarks_->SetCurrentRowSelected(value);
            };
            while (distance != 0) {
                const int sign = distance > 0 ? 1 : -1;
                bool mark = false;
                if ((options_ & dgMultiSelect) && ds) {
                    // An empty current bookmark with no range started leaves nothing to anchor on.
                    // The move still happens.
                    if (selecting && !selectExtending_ && bookmarks_->CurrentRow().IsEmpty()) {
                        // No record (an empty dataset): nothing to anchor the selection on.
                    } else if (selecting && !selectExtending_) {
                        // The first step of a Shift walk anchors on the current record and
                        // remembers its former mark. With toggling, the walk gives records the
                        // opposite of that mark; otherwise it selects them. `mark` then marks the
                        // record reached after the move too.
                        selectAnchor_ = bookmarks_->CurrentRow();
                        selectAnchorSelected_ = bookmarks_->CurrentRowSelected();
                        setCurrentSelected(selectToggle_ ? !selectAnchorSelected_ : true);
                        selectExtending_ = true;
                        mark = true;
                    } else if (selecting) {
                        // `cs` tells which side of the anchor the current record is on.
                        const int c = bookmarks_->Compare(bookmarks_->CurrentRow(), selectAnchor_);
                        const int cs = c < 0 ? -1 : (c > 0 ? 1 : 0);
                        // Moving back toward the anchor gives the record up first.
                        mark = cs != -sign;
                        if (!mark) setCurrentSelected(selectToggle_ ? selectAnchorSelected_ : false);
                    } else {
                        // A move without Shift under multiselect clears the selection, if the
                        // option allows it.
                        ClearSelection();
                    }
                }
                // Reaching either end of the dataset stops the walk. This is the only way out
                // under toEnd. `moved = false` makes `finish` skip the window update.
                if (!ds || ds->MoveBy(sign) == 0) {
                    moved = false;
                    break;
                }
                if (mark) setCurrentSelected(selectToggle_ ? !selectAnchorSelected_ : true);
                if (!toEnd) distance -= sign;
            }
        } catch (...) {
            finish(false);
            throw;
        }
        finish(moved);
        return;
    }
    const bool selecting = select && CanSelectType(gstRectangle);
    // A plain move repaints only outside an update lock.
    if (!selecting) {
        if (ds) ds->MoveBy(distance);
        if (updateLock_ == 0) Update();
        return;
    }
    if (!ds) return;
    ds->CheckBrowseMode();  // the record being typed takes its place first, as for records
    BeginUpdate();
    try {
        TDBGridGxSelectionRect* rect = selection_->Rect();
        // A new rectangle clears the old selection and begins at the current cell, before the
        // move.
        if (selection_->SelectionType() != gstRectangle) {
            rect->Clear();
            rect->Select(SelectedIndex(), ds->Bookmark(), true);
        } else {
            // A press and a drag along the cells of a record being typed began it there.
            gridshared::anchorRectAtSettledRecord(selection_.get(), ds);
        }
        if (toEnd) {
            // Under toEnd, a distance of 1 goes to the last record and any other distance goes to
            // the first.
            if (distance == 1) ds->Last();
            else ds->First();
        } else {
            ds->MoveBy(distance);
        }
        // The rectangle's end moves to the cell reached.
        rect->Select(SelectedIndex(), ds->Bookmark(), true);
    } catch (...) {
        finish(false);
        throw;
    }
    // No controls are held on this path, so `finish` only ends the update and refreshes the
    // window.
    finish(true);
}

void TCustomDBGridGx::SelectionActiveChanged() {
    // The selection's area is repainted as a whole for "all", or through its grid rectangle when
    // it has one. The current row is always repainted, and the cached flag is updated last.
    const TDBGridGxSelectionType kind = selection_->SelectionType();
    if (kind == gstAll) {
        Invalidate();
    } else if (kind != gstNon) {
        const TGridRect r = selection_->SelectionToGridRect();
        if (r.Left >= 0) InvalidateGridRect(r);
    }
    InvalidateRow(Row());
    selectionActive_ = IsSelectionActive();
}

// ---- Edit actions ----------------------------------------------------------------------------------

bool TCustomDBGridGx::CheckCopyAction() { return dataLink_->Active() && selection_->SelectionType() != gstNon; }

// Paste needs active, writable data and interchange or plain text on the clipboard. A record being
// inserted accepts it even without the update right.
bool TCustomDBGridGx::CheckPasteAction() {
    if (!dataLink_->Active() || readOnly_) return false;
    TDataSet* ds = dataLink_->DataSet();
    if (!ds->CanModify()) return false;
    if (!Clipboard()->HasFormat(interchangeFormat()) && !Clipboard()->HasFormat(CF_TEXT)) return false;
    return ds->State() == dsInsert || (allowedOperations_ & alopUpdateGx);
}

// Cut passes only where both copy and delete would pass.
bool TCustomDBGridGx::CheckCutAction() { return CheckCopyAction() && CheckDeleteAction(); }

// Needs active data with at least one record and the "all" bit allowed.
bool TCustomDBGridGx::CheckSelectAllAction() {
    return dataLink_->Active() && !dataLink_->DataSet()->IsEmpty() && (allowedSelections_ & SelectionTypeBit(gstAll));
}

// Records and "all" need the delete right. Rectangles and columns need the update right instead.
bool TCustomDBGridGx::CheckDeleteAction() {
    if (!dataLink_->Active() || readOnly_) return false;
    TDataSet* ds = dataLink_->DataSet();
    if (ds->IsEmpty() || !ds->CanModify()) return false;
    switch (selection_->SelectionType()) {
        case gstRecordBookmarks:
        case gstAll: return (allowedOperations_ & alopDeleteGx) != 0;
        // Cells are emptied rather than records deleted.
        case gstRectangle:
        case gstColumns: return (allowedOperations_ & alopUpdateGx) != 0;
        case gstNon: break;
    }
    return false;
}

// The data link gets the first chance to run the action. The grid then answers only while focused,
// for an action enabled in `editActions_` whose check passes. The first match runs, and false
// means the grid did not run it.
bool TCustomDBGridGx::ExecuteAction(TBasicAction* action) {
    if (dataLink_->ExecuteAction(action)) return true;
    if (!Focused()) return false;
    if (dynamic_cast<TEditCopy*>(action) && (editActions_ & geaCopyGx) && CheckCopyAction()) {
        DBGridGx_DoCopyAction(false);
        return true;
    }
    if (dynamic_cast<TEditPaste*>(action) && (editActions_ & geaPasteGx) && CheckPasteAction()) {
        DBGridGx_DoPasteAction(false);
        return true;
    }
    if (dynamic_cast<TEditCut*>(action) && (editActions_ & geaCutGx) && CheckCutAction()) {
        DBGridGx_DoCutAction(false);
        return true;
    }
    if (dynamic_cast<TEditSelectAll*>(action) && (editActions_ & geaSelectAllGx) && CheckSelectAllAction()) {
        selection_->SelectAll();
        return true;
    }
    if (dynamic_cast<TEditDelete*>(action) && (editActions_ & geaDeleteGx) && CheckDeleteAction()) {
        DBGridGx_DoDeleteAction(false);
        return true;
    }
    return false;
}

// Each matching action has its Enabled set from the same check the action would run. True is
// returned even when that check fails. Actions that are not TAction, or not enabled in
// `editActions_`, give false.
bool TCustomDBGridGx::UpdateAction(TBasicAction* action) {
    if (dataLink_->UpdateAction(action)) return true;
    if (!Focused()) return false;
    auto* a = dynamic_cast<TAction*>(action);
    if (!a) return false;
    auto answer = [a](bool enabled) {
        a->SetEnabled(enabled);
        return true;
    };
    if (dynamic_cast<TEditCopy*>(action) && (editActions_ & geaCopyGx)) return answer(CheckCopyAction());
    if (dynamic_cast<TEditPaste*>(action) && (editActions_ & geaPasteGx)) return answer(CheckPasteAction());
    if (dynamic_cast<TEditCut*>(action) && (editActions_ & geaCutGx)) return answer(CheckCutAction());
    if (dynamic_cast<TEditSelectAll*>(action) && (editActions_ & geaSelectAllGx))
        return answer(CheckSelectAllAction());
    if (dynamic_cast<TEditDelete*>(action) && (editActions_ & geaDeleteGx)) return answer(CheckDeleteAction());
    return false;
}
