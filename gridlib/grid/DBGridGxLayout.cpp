// The layout pass: columns from the field map, fixed and frozen columns, row and title heights, the
// row band with the data link's buffer window and the footers, the drawing geometry with frozen and
// footer extents, scaling, and the setters that ask for a new pass.
#include "gridlib/grid/DBGridGx.h"

#include "rtl/MathUtils.h"

#include <algorithm>

namespace {

// Restores a saved value when the scope ends, also on an exception.
template <class T>
class Restore {
public:
    // Takes the current value as the one to put back and then sets the new one; the destructor
    // writes the saved value back on every exit from the scope.
    Restore(T& ref, T value) : ref_(ref), saved_(ref) { ref_ = value; }
    ~Restore() { ref_ = saved_; }

private:
    // Held by reference, so the guard must not outlive the variable it restores.
    T& ref_;
    T saved_;
};

}  // namespace

// ==== The pass ==========================================================================================

void TCustomDBGridGx::InternalLayout() {
    // A grid that is still loading gets no pass, and nothing is changed.
    if (Loading()) return;
    // inLayout_ is true for the whole pass and gets back its earlier value on every exit, also
    // when a step throws.
    Restore<bool> inLayout(inLayout_, true);
    // Nothing paints a grid half laid out: the pass ends by invalidating the whole grid.
    Restore<int> painting(paintLock_, paintLock_ + 1);
    // A deferred layout request that is still queued is dropped, because this pass already does
    // that work.
    RemoveQueuedMessage(Handle(), CM_DEFERLAYOUTGX);
    syncColumnsWithFieldMap();

    // Visible columns, and the hidden ones that count among the fixed columns.
    visibleColumns_->Clear();
    // hidden counts the invisible columns that lie before the frozenCols_-th visible one. Example:
    // frozenCols_ 2, columns visible, hidden, visible, hidden, visible: column 1 counts (1 - 0 <
    // 2) and column 3 does not (3 - 1 = 2); the loop below starts at 2 + 1 = 3 and counts column
    // 3, so hidden ends at 2.
    int hidden = 0;
    const int count = columns_->Count();
    for (int i = 0; i < count; ++i) {
        TColumnGx* c = columns_->Items(i);
        if (c->Visible()) visibleColumns_->Add(c);
        else if (i - hidden < frozenCols_) ++hidden;
    }
    // More frozen columns than there are columns freeze them all (a form value can say any number).
    const int frozen = std::min(frozenCols_, count);
    // Invisible columns that follow the frozen block directly are added to the fixed ones as well.
    for (int i = frozen + hidden; i < count && !columns_->Items(i)->Visible(); ++i) ++hidden;
    // Here every column is hidden and has been counted; one is given back.
    if (visibleColumns_->Count() == 0) --hidden;

    // Every column stays a grid column, hidden ones included, after indicatorOffset_ leading ones.
    SetColCount(count + indicatorOffset_);
    int fixed = indicatorOffset_ + hidden;
    // Frozen columns become fixed only while data is active or the columns are customized;
    // otherwise only the indicator and the hidden columns are fixed.
    if (dataLink_->Active() || columns_->State() == csCustomized) fixed += frozen;
    // The base grid needs one scrolling column at least.
    fixed = std::clamp(fixed, 0, ColCount() - 1);
    if (fixed != FixedCols()) SetFixedCols(fixed);
    // The number of fixed rows above the data; UpdateRowCount makes exactly this many rows fixed.
    topDataOffset_ = GetTopDataOffset();

    // The row count below uses the default row height and the title height that are measured here.
    measureLayout();
    UpdateEditButtonSize();

    // The horizontal bar scrolls unless the columns are fitted to the width.
    const bool wanted = (!autoFitColWidths_ || Designing()) && horzScrollBar_->Visible() && !horzScrollBar_->ExtScrollBar();
    const TScrollStyle want = wanted ? ssHorizontal : ssNone;
    if (ScrollBars() != want) {
        SetScrollBars(want);
        UpdateScrollBar();
    }

    SetColumnAttributes();
    // Fitted before the titles are built, so that a group caption spans its members' new widths.
    FitColWidths();
    if (options_ & dgTitles) layoutTitles();
    // Set a second time, after the fitting and the titles have changed the columns.
    SetColumnAttributes();
    selection_->Columns()->Refresh();

    // Row select puts LeftCol back after the row count update, also before an exception is passed
    // on.
    const int leftCol = LeftCol();
    try {
        UpdateRowCount();
    } catch (...) {
        if ((options_ & dgRowSelect) && leftCol < ColCount()) SetLeftCol(leftCol);
        throw;
    }
    // Restored only if it is still a scrolling column, so it never lands on a fixed one.
    if ((options_ & dgRowSelect) && leftCol < ColCount() && leftCol >= FixedCols()) SetLeftCol(leftCol);
    UpdateActive();
    InvalidateGrid();
    UpdateFilterEdit(false);
}

void TCustomDBGridGx::measureLayout() {
    TCanvas* canvas = Canvas();
    canvas->Font()->Assign(Font());
    const int lw = (options_ & dgRowLines) ? GridLineWidth() : 0;
    // Room around the text: 1 pixel in flat style and 3 otherwise, plus the row line.
    const int margin = (flat_ ? 1 : 3) + lw;
    const int t = canvas->TextHeight("Wg");
    // The title row's height is read before the default row height is set and is put back
    // afterwards.
    const int titleHeight = RowCount() > 0 ? RowHeights(0) : 0;
    TTextMetric tm;
    GetTextMetrics(canvas->Handle(), tm);

    int rowHeight;
    // An explicit height or line count gives rowHeight_ plus rowLines_ text lines, computed in 64
    // bits and clamped to 0..MaxRowHeight. Example: rowHeight_ 4, rowLines_ 2, tmHeight 16 and no
    // external leading give 36.
    if (rowHeight_ > 0 || rowLines_ > 0) {
        const long long lines = static_cast<long long>(rowLines_) * (tm.tmHeight + tm.tmExternalLeading);
        rowHeight = static_cast<int>(std::clamp(rowHeight_ + lines, 0LL, static_cast<long long>(MaxRowHeight)));
    } else {
        // Otherwise one line of "Wg" plus the margin, for example 16 + 3 = 19.
        rowHeight = t + margin;
    }
    // Rounds to whole text lines plus the margin: down when the remainder is at most half a line
    // and there is at least one line, up otherwise. With t 16 and margin 3: 40 gives q 2, r 5, so
    // 35; 45 gives r 10, so 51; 10 gives q 0, so 19. rowLines_ and rowHeight_ are then rewritten
    // to that line count and the margin.
    if ((optionsGx_ & dghFitRowHeightToText) && t > 0) {
        const int q = (rowHeight - margin) / t, r = (rowHeight - margin) % t;
        rowHeight = (r <= t / 2 && q != 0) ? q * t + margin : (q + 1) * t + margin;
        rowLines_ = (rowHeight - margin) / t;
        rowHeight_ = margin;
    }
    SetDefaultRowHeight(rowHeight);
    if (RowCount() > 0) SetRowHeights(0, titleHeight);

    // Rows are multi-line when one text line, with both leadings and the spacing, is shorter than
    // the default row height.
    multiLineRows_ = tm.tmHeight + tm.tmExternalLeading + tm.tmInternalLeading + rowTextSpacing_ < DefaultRowHeight();

    // A single-row title is as tall as the tallest column title font's "Wg" plus rowTextSpacing_;
    // with no columns the title font decides. The canvas gets the grid font back afterwards.
    if ((options_ & dgTitles) && !useMultiTitle_) {
        int h = 0;
        for (int i = 0; i < columns_->Count(); ++i) {
            canvas->Font()->Assign(columns_->Items(i)->Title()->Font());
            h = std::max(h, canvas->TextHeight("Wg") + rowTextSpacing_);
        }
        if (columns_->Count() == 0) {
            canvas->Font()->Assign(titleFont_.get());
            h = canvas->TextHeight("Wg") + rowTextSpacing_;
        }
        titleRowHeight_ = h;
        canvas->Font()->Assign(Font());
    }
}

void TCustomDBGridGx::layoutTitles() {
    TCanvas* canvas = Canvas();
    // Only an explicit title height or line count replaces the height found by measureLayout.
    if (titleHeight_ != 0 || titleLines_ != 0) {
        int tallest = 0;
        // The title font gives the metrics only if no column title measures taller than 0;
        // otherwise the tallest title's font is used, and the first one wins a tie.
        TFont* metricsFont = titleFont_.get();
        for (int i = 0; i < columns_->Count(); ++i) {
            TFont* f = columns_->Items(i)->Title()->Font();
            canvas->Font()->Assign(f);
            const int h = canvas->TextHeight("Wg") + rowTextSpacing_;
            if (h > tallest) {
                tallest = h;
                metricsFont = f;
            }
        }
        canvas->Font()->Assign(metricsFont);
        TTextMetric tm;
        GetTextMetrics(canvas->Handle(), tm);
        // Example: titleLines_ 2, tmHeight 16, no external leading, titleHeight_ 4 and row lines
        // on give 32 + 0 + 4 + 2 + 1 = 39.
        const long long h = static_cast<long long>(titleLines_) * tm.tmHeight + tm.tmExternalLeading +
                            titleHeight_ + 2 + ((options_ & dgRowLines) ? 1 : 0);
        titleRowHeight_ = static_cast<int>(std::clamp(h, 0LL, static_cast<long long>(MaxRowHeight)));
    }
    // A multi-row title takes its height from the header tree, which is built from one leaf per
    // column in column order with the title font on the canvas. This replaces any height worked
    // out above. The canvas font is restored on both paths.
    if (useMultiTitle_) {
        leafFieldArr_.assign(static_cast<std::size_t>(columns_->Count()), TLeafCol{});
        for (int i = 0; i < columns_->Count(); ++i) leafFieldArr_[static_cast<std::size_t>(i)].FColumn = columns_->Items(i);
        TFont saved;
        saved.Assign(canvas->Font());
        canvas->Font()->Assign(titleFont_.get());
        try {
            headTree_->CreateFieldTree(this);
            const int h = SetChildTreeHeight(headTree_.get()) - ((optionsGx_ & dghFixed3D) ? 1 : 3);
            titleRowHeight_ = std::clamp(h, 0, MaxRowHeight);
        } catch (...) {
            canvas->Font()->Assign(&saved);
            throw;
        }
        canvas->Font()->Assign(&saved);
    }
    // Row 0 is the title row.
    if (RowCount() > 0) SetRowHeights(0, titleRowHeight_);
}

// ==== The row band ======================================================================================

void TCustomDBGridGx::setRowCountTo(int n) {
    // If the current row lies past the new count, it first moves to the new last row, unless that
    // row would be fixed. Example: Row 10, n 5 and FixedRows 1 move to row 4.
    if (Row() >= n && n - 1 >= FixedRows()) MoveColRow(Col(), n - 1, false, false);
    SetRowCount(n);
}

void TCustomDBGridGx::UpdateRowCount() {
    if (!dataLink_) return;
    const int oldRows = RowCount();
    // Leaves at least one row below the topDataOffset_ rows that are made fixed next.
    if (topDataOffset_ >= RowCount()) setRowCountTo(topDataOffset_ + 1);
    if (FixedRows() != topDataOffset_) SetFixedRows(topDataOffset_);
    const int lw = (options_ & dgRowLines) ? GridLineWidth() : 0;
    const int rowHeight = DefaultRowHeight();
    // fixedHeight adds up everything that is not a data row: the title, the sub-title rows and the
    // footers, each with its line, plus one extra line for the footers. Example: title 20, lw 1,
    // one sub-title, row height 18 and two footers give 21 + 19 + 39 = 79.
    int fixedHeight = 0;
    if (options_ & dgTitles) fixedHeight += titleRowHeight_ + lw;
    fixedHeight += GetSubTitleRows() * (rowHeight + lw);
    if (footerRowCount_ > 0) fixedHeight += footerRowCount_ * (rowHeight + lw) + lw;
    SetDefaultRowHeight(rowHeight);
    if ((options_ & dgTitles) && RowCount() > 0) SetRowHeights(0, titleRowHeight_);
    // In this scroll mode MTUpdateRowCount sets the rows and nothing below runs, the invalidation
    // included.
    if (ViewScroll()) {
        MTUpdateRowCount();
        return;
    }
    if (TopRow() != FixedRows() && FixedRows() < RowCount()) SetTopRow(FixedRows());
    const int client = ClientHeight();
    if (dataLink_->Active() && dataLink_->RecordCount() > 0) {
        // The link buffers as many records as fit below the fixed height, and at least one.
        // Example: client 300, fixed 79 and rows of 19 give 221 / 19 = 11.
        dataLink_->SetBufferCount(std::max(1, (client - fixedHeight) / (rowHeight + lw)));
        const int n = dataLink_->RecordCount();
        fixedHeight += n * (rowHeight + lw);
        if (footerRowCount_ > 0) {
            // A filler row sits between the last record and the footers and takes the leftover
            // height, never less than 0. With 11 records: 79 + 209 = 288, so the filler is 12.
            setRowCountTo(n + topDataOffset_ + footerRowCount_ + 1);
            SetRowHeights(n + topDataOffset_, std::max(0, client - fixedHeight));
        } else {
            setRowCountTo(n + topDataOffset_);
        }
        UpdateActive();
    } else {
        // Without records there is one empty data row; footers still get their rows, with the
        // filler at topDataOffset_ + 1.
        setRowCountTo(topDataOffset_ + 1);
        fixedHeight += rowHeight + lw;
        if (footerRowCount_ > 0) {
            setRowCountTo(footerRowCount_ + RowCount() + 1);
            SetRowHeights(topDataOffset_ + 1, std::max(0, client - fixedHeight));
        }
    }
    if (RowCount() != oldRows) InvalidateGrid();
}

// ==== Drawing geometry ==================================================================================

void TCustomDBGridGx::fixedAxisGx(TGridAxisDrawInfoGx& axis, bool horz) const {
    const TGridOptions go = TCustomGrid::Options();
    // Columns count the width of the vertical lines, rows the width of the horizontal lines.
    const bool lines = horz ? (go & (goFixedVertLine | goVertLine)) != 0 : (go & (goFixedHorzLine | goHorzLine)) != 0;
    axis.EffectiveLineWidth = lines ? GridLineWidth() : 0;
    axis.FixedCellCount = horz ? FixedCols() : FixedRows();
    axis.FirstGridCell = horz ? LeftCol() : TopRow();
    axis.GridCellCount = horz ? ColCount() : RowCount();
    // The lambdas capture this, so the axis must not outlive the grid.
    if (horz) axis.GetExtent = [this](int i) { return ColWidths(i); };
    else axis.GetExtent = [this](int i) { return RowHeights(i); };
    // A hidden cell (-1) takes no room, not even its line.
    auto span = [&](int i) {
        const int e = axis.GetExtent(i);
        return e < 0 ? 0 : e + axis.EffectiveLineWidth;
    };
    const int frozen = horz ? std::min(frozenCols_, axis.FixedCellCount) : 0;
    int boundary = 0;
    for (int i = 0; i < axis.FixedCellCount - frozen; ++i) boundary += span(i);
    int frozenExtent = 0;
    for (int i = axis.FixedCellCount - frozen; i < axis.FixedCellCount; ++i) frozenExtent += span(i);
    axis.FixedBoundary = boundary + frozenExtent;
    axis.FrozenExtent = frozenExtent;
    axis.FooterExtent = 0;
}

void TCustomDBGridGx::CalcFixedInfoGx(TGridDrawInfoGx& info) const {
    fixedAxisGx(info.Horz, true);
    fixedAxisGx(info.Vert, false);
}

void TCustomDBGridGx::calcAxisGx(TGridAxisDrawInfoGx& axis, int footerCells) const {
    axis.GridBoundary = axis.FixedBoundary;
    axis.FullVisBoundary = axis.FixedBoundary;
    axis.LastFullVisibleCell = axis.FirstGridCell;
    axis.FooterExtent = 0;
    const int firstFooter = axis.GridCellCount - footerCells;
    int footerStart = -1;
    for (int i = axis.FirstGridCell; i < axis.GridCellCount; ++i) {
        // Records where the footer cells begin if the walk reaches the first of them.
        if (i == firstFooter) footerStart = axis.GridBoundary;
        const int e = axis.GetExtent(i);
        axis.GridBoundary += e < 0 ? 0 : e + axis.EffectiveLineWidth;
        if (axis.GridBoundary > axis.GridExtent + axis.EffectiveLineWidth) {
            axis.GridBoundary = axis.GridExtent;
            break;
        }
        axis.LastFullVisibleCell = i;
        axis.FullVisBoundary = axis.GridBoundary;
    }
    // Once reached, the footers span up to the boundary, any cut-off part included; otherwise only
    // the footer cells up to the last fully visible one are summed.
    if (footerCells > 0) {
        if (footerStart >= 0) {
            axis.FooterExtent = axis.GridBoundary - footerStart;
        } else {
            for (int i = firstFooter; i <= axis.LastFullVisibleCell && i < axis.GridCellCount; ++i) {
                if (i < 0) continue;
                const int e = axis.GetExtent(i);
                axis.FooterExtent += e < 0 ? 0 : e + axis.EffectiveLineWidth;
            }
        }
    }
}

void TCustomDBGridGx::CalcDrawInfoXYGx(TGridDrawInfoGx& info, int useWidth, int useHeight) const {
    CalcFixedInfoGx(info);
    info.Horz.GridExtent = useWidth;
    info.Vert.GridExtent = useHeight;
    calcAxisGx(info.Horz, 0);
    // Only rows have footers.
    calcAxisGx(info.Vert, footerRowCount_);
}

void TCustomDBGridGx::CalcDrawInfoGx(TGridDrawInfoGx& info) const {
    CalcDrawInfoXYGx(info, ClientWidth(), ClientHeight());
}

// ==== Rows sized with the mouse, scaling ================================================================

int TCustomDBGridGx::StdDefaultRowHeight() {
    TCanvas* canvas = Canvas();
    TFont saved;
    saved.Assign(canvas->Font());
    canvas->Font()->Assign(Font());
    // Matches measureLayout's non-flat height without an explicit height: "Wg" plus 3, plus the
    // row line.
    int h = canvas->TextHeight("Wg") + 3;
    canvas->Font()->Assign(&saved);
    if (options_ & dgRowLines) h += GridLineWidth();
    return h;
}

void TCustomDBGridGx::RowHeightsChanged() {
    // Acts only right after a mouse sizing, and the flag is cleared first. The first data row
    // whose height differs from the default supplies the new rowHeight_.
    if (rowSizedByMouse_) {
        rowSizedByMouse_ = false;
        const int firstRow = (options_ & dgTitles) ? 1 : 0;
        const int lastData = topDataOffset_ + DataRowCount() - 1;
        for (int r = firstRow; r <= lastData && r < RowCount(); ++r) {
            if (RowHeights(r) != DefaultRowHeight()) {
                // A pass even when the height is the stored one: the lines are gone, and the
                // default height follows.
                rowLines_ = 0;
                rowHeight_ = std::clamp(RowHeights(r), 0, MaxRowHeight);
                LayoutChanged();
                UpdateScrollBar();
                break;
            }
        }
    }
    TCustomGrid::RowHeightsChanged();
}

void TCustomDBGridGx::ChangeScale(int m, int d) {
    // A d of 0 would divide by zero, and m equal to d scales nothing, so both skip the fonts and
    // widths. The title font takes the grid font's scaled size; column and footer fonts are scaled
    // only when set on their own.
    if (m != d && d != 0) {
        if (!ParentFont()) titleFont_->SetSize(MulDiv(Font()->Size(), m, d));
        footerFont_->SetSize(MulDiv(footerFont_->Size(), m, d));
        columns_->BeginUpdate();
        try {
            int sum = 0, previous = 0;
            for (int i = 0; i < columns_->Count(); ++i) {
                TColumnGx* c = columns_->Items(i);
                if (c->IsAssigned(cvFont)) c->Font()->SetSize(MulDiv(c->Font()->Size(), m, d));
                if (c->IsAssigned(cvTitleFont)) c->Title()->Font()->SetSize(MulDiv(c->Title()->Font()->Size(), m, d));
                auto scaleFooter = [m, d](TColumnFooterGx* footer) {
                    if (footer->IsFontStored()) footer->Font()->SetSize(MulDiv(footer->Font()->Size(), m, d));
                };
                scaleFooter(c->Footer());
                for (int k = 0; k < c->Footers()->Count(); ++k) scaleFooter(c->Footers()->Items(k));
                // Scaled from the running sum, so rounding does not add up along the row.
                sum += c->Width();
                const int scaled = MulDiv(sum, m, d);
                // The widths always add up to the scaled total, since each one is the difference
                // of two scaled running sums.
                c->SetWidth(scaled - previous);
                previous = scaled;
            }
        } catch (...) {
            columns_->EndUpdate();
            throw;
        }
        columns_->EndUpdate();
    }
    TCustomGrid::ChangeScale(m, d);
    // The base grid scales every cell; the columns keep the widths just given to them.
    if (m != d && d != 0) LayoutChanged();
}

void TCustomDBGridGx::ColumnMoved(int fromIndex, int toIndex) {
    // Raw grid indexes become column indexes. The move needs both in range, but the event gets
    // them in either case.
    const int from = RawToDataColumn(fromIndex), to = RawToDataColumn(toIndex);
    // The filter editor stays put while the columns change places, then follows the moved column.
    stFilter_->BeginUpdate();
    try {
        if (from >= 0 && to >= 0 && from < columns_->Count() && to < columns_->Count())
            columns_->Items(from)->SetIndex(to);
        if (OnColumnMoved) OnColumnMoved(this, from, to);
    } catch (...) {
        stFilter_->EndUpdate();
        throw;
    }
    stFilter_->EndUpdate();
    setFilterCol(SelectedIndex());
    UpdateFilterEdit(false);
}

// ==== Setters ===========================================================================================

void TCustomDBGridGx::SetColWidths(int index, int value) {
    TCustomGrid::SetColWidths(index, value);
    LayoutChanged();
}

void TCustomDBGridGx::SetRowHeight(int v) {
    v = std::clamp(v, 0, MaxRowHeight);
    // An unchanged height requests no pass.
    if (v == rowHeight_) return;
    rowHeight_ = v;
    LayoutChanged();
}

void TCustomDBGridGx::SetRowLines(int v) {
    v = std::clamp(v, 0, MaxRowHeight);
    if (v == rowLines_) return;
    rowLines_ = v;
    LayoutChanged();
}

void TCustomDBGridGx::SetTitleHeight(int v) {
    // Clamped, but a pass is requested even when the value is unchanged.
    titleHeight_ = std::clamp(v, 0, MaxRowHeight);
    LayoutChanged();
}

void TCustomDBGridGx::SetTitleLines(int v) {
    titleLines_ = std::clamp(v, 0, MaxRowHeight);
    LayoutChanged();
}

void TCustomDBGridGx::SetVTitleMargin(int v) {
    vTitleMargin_ = std::clamp(v, 0, MaxRowHeight);
    LayoutChanged();
}

void TCustomDBGridGx::SetMinAutoFitWidth(int w) {
    // Taken as given, without a clamp.
    minAutoFitWidth_ = w;
    LayoutChanged();
}

void TCustomDBGridGx::SetUseMultiTitle(bool b) {
    useMultiTitle_ = b;
    LayoutChanged();
}

void TCustomDBGridGx::SetRowSizingAllowed(bool b) {
    if (b == rowSizingAllowed_) return;
    rowSizingAllowed_ = b;
    const TGridOptions go = TCustomGrid::Options();
    // Only the base grid's row-sizing option changes; no pass is requested.
    TCustomGrid::SetOptions(b ? (go | goRowSizing) : (go & ~goRowSizing));
}

void TCustomDBGridGx::SetFrozenCols(int n) {
    // Negative counts are ignored; there is no upper limit here.
    if (n < 0 || n == frozenCols_) return;
    frozenCols_ = n;
    LayoutChanged();
}

void TCustomDBGridGx::SetFooterRowCount(int n) {
    if (n < 0) return;
    // Capped at MaxFooterRowCount; CheckIMemTable runs before the pass.
    n = std::min(n, MaxFooterRowCount);
    if (n == footerRowCount_) return;
    footerRowCount_ = n;
    CheckIMemTable();
    LayoutChanged();
}
