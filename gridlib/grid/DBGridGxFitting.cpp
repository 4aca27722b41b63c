// Column widths: automatic fitting of the visible columns into the client width, the reaction to
// widths changed on screen (a dragged column border), and optimal widths measured over titles,
// every record and the footers.
#include "gridlib/grid/DBGridGx.h"

#include "gui/WinApi.h"
#include "rtl/MathUtils.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// Restores the canvas font when the scope ends.
class FontScope {
public:
    // Copies the canvas font into saved_ and puts it back in the destructor, so the title, cell
    // and footer fonts that OptimizeColsWidth assigns to the canvas are undone on every exit from
    // that method, a thrown exception included.
    explicit FontScope(TCanvas* c) : canvas_(c) { saved_.Assign(c->Font()); }
    ~FontScope() { canvas_->Font()->Assign(&saved_); }

private:
    TCanvas* canvas_;
    TFont saved_;
};

}  // namespace

// ==== Switching and fitting =============================================================================

void TCustomDBGridGx::SetAutoFitColWidths(bool b) {
    // Setting the value the grid already has is a no-op: the saved fit bases stay as they are and
    // no new layout is asked for.
    if (b == autoFitColWidths_) return;
    autoFitColWidths_ = b;
    // At design time only the flag changes: widths, bases and scroll bars are left alone.
    if (Designing()) return;
    if (b) {
        // Each column's current width becomes its fit base, which is both the proportion
        // FitColWidths shares out and the width restored when fitting is switched off. While
        // loading, the bases read in are kept instead.
        if (!Loading())
            for (int i = 0; i < columns_->Count(); ++i)
                columns_->Items(i)->SetFitBaseWidth(columns_->Items(i)->Width());
        // Fitted columns never need horizontal scrolling. Scrolling back to the first non-fixed
        // column keeps none of them hidden to the left.
        SetScrollBars(ssNone);
        if (FixedCols() < ColCount()) SetLeftCol(FixedCols());
    } else {
        // The columns get back the widths they had when fitting was switched on.
        columns_->BeginUpdate();
        // The catch ends the update that BeginUpdate opened even when a SetWidth throws, then
        // passes the exception on.
        try {
            for (int i = 0; i < columns_->Count(); ++i)
                columns_->Items(i)->SetWidth(columns_->Items(i)->FitBaseWidth());
        } catch (...) {
            columns_->EndUpdate();
            throw;
        }
        columns_->EndUpdate();
        SetScrollBars(ssHorizontal);
    }
    LayoutChanged();
}

// Shares out the room the other columns leave among the auto-fit columns, in proportion to their
// fit bases. A column whose width SetWidth did not take as given is held at what it got, and the
// sharing is redone for the rest. Example: room 400 and bases 50 and 150 give widths 100 and 300.
void TCustomDBGridGx::FitColWidths() {
    // Needs a window handle because the room is measured from ClientWidth.
    if (!autoFitColWidths_ || Designing() || !HandleAllocated()) return;
    // outOfRange_ holds the columns held at their limit, only for the length of this call.
    outOfRange_.clear();
    const int visible = visibleColumns_->Count();
    auto takesPart = [this](TColumnGx* c) {
        return c->AutoFitColWidth() && std::find(outOfRange_.begin(), outOfRange_.end(), c) == outOfRange_.end();
    };
    // The widths add up in 64 bits: a MinAutoFitWidth as wide as an int leaves room far past what
    // the columns, each at most MaxColWidth, can take, and their sum can pass an int too.
    int r = 0;
    long long s = 0;
    bool fitted = false;
    // Each repeated pass follows a pass that held at least one more column, so visible passes are
    // always enough.
    for (int iteration = 0; iteration < visible; ++iteration) {
        // Showing or hiding the vertical bar changes the client width.
        UpdateScrollBar();
        // bases sums the fit bases of the columns taking part. f sums the widths of the others,
        // which keep their width and are paid for first.
        long long bases = 0, f = 0;
        for (int i = 0; i < visible; ++i) {
            TColumnGx* c = visibleColumns_->GetColumn(i);
            if (takesPart(c)) bases += c->FitBaseWidth();
            else f += c->Width();
        }
        // The sum of the bases is capped at the int range so that it can serve as the MulDiv
        // divisor.
        const int q = static_cast<int>(std::min<long long>(bases, std::numeric_limits<int>::max()));
        // Room is the larger of the client width and minAutoFitWidth_, less the fixed widths,
        // floored at 0, and then less the indicator and one pixel per column line. Example: client
        // 500, fixed 100, 4 visible columns with lines and no indicator give r = 396.
        r = static_cast<int>(std::max(0LL, std::max(ClientWidth(), minAutoFitWidth_) - f));
        if (options_ & dgIndicator) r -= IndicatorWidth;
        if (options_ & dgColLines) r -= visible;
        if ((options_ & dgIndicator) && (options_ & dgColLines)) r -= 1;
        // Every base can reach 0 after drags: then there is nothing to share in proportion. After
        // a column was held by its limit, the room it left goes to the columns still taking part:
        // their widths are what the remainder below is measured against, not the earlier pass's
        // sum, which counted the held column too.
        if (q <= 0) {
            if (fitted) {
                s = 0;
                for (int i = 0; i < visible; ++i)
                    if (TColumnGx* c = visibleColumns_->GetColumn(i); takesPart(c)) s += c->Width();
            }
            break;
        }
        fitted = true;
        s = 0;
        bool clamped = false;
        for (int i = 0; i < visible; ++i) {
            TColumnGx* c = visibleColumns_->GetColumn(i);
            if (!takesPart(c)) continue;
            // MulDiv rounds base*r/q. Example: base 50, r 396, q 200 gives 99.
            const int w = MulDiv(c->FitBaseWidth(), r, q);
            c->SetWidth(w);
            // SetWidth stored a width other than the one asked for, so the column is held. On the
            // next pass its actual width counts in f.
            if (c->Width() != w) {
                outOfRange_.push_back(c);
                clamped = true;
            }
            s += c->Width();
        }
        if (!clamped) break;
    }
    // Rounding can leave the widths a few pixels off the room. The last visible column still
    // taking part absorbs r - s, kept within 0..MaxColWidth. Example: three bases of 1 and r 100
    // give 33 each, s 99, so the last becomes 34.
    if (fitted && s != r) {
        for (int i = visible - 1; i >= 0; --i) {
            TColumnGx* c = visibleColumns_->GetColumn(i);
            if (!takesPart(c)) continue;
            const long long w = static_cast<long long>(c->Width()) + r - s;
            c->SetWidth(static_cast<int>(std::clamp(w, 0LL, static_cast<long long>(MaxColWidth))));
            break;
        }
    }
    // No column stays held after this call.
    outOfRange_.clear();
    SetColumnAttributes();
}

// ==== Widths changed on screen ==========================================================================

void TCustomDBGridGx::ColWidthsChanged() {
    // The base grid reports widths while the grid is still being built.
    if (!dataLink_ || !columns_) {
        TCustomGrid::ColWidthsChanged();
        return;
    }
    // The filter row is held from updating for the whole reaction. It is ended and refreshed at
    // the end on both branches.
    stFilter_->BeginUpdate();
    // Widths are mapped back onto the columns only with an active dataset or customized columns,
    // and only when the layout lock was acquired. In that case EndLayout pairs with it on both the
    // normal and the throwing exit.
    if ((dataLink_->Active() || columns_->State() == csCustomized) && AcquireLayoutLock()) {
        try {
            TCustomGrid::ColWidthsChanged();
            // Bounded by both the column list and the grid's data columns, so DataToRawColumn
            // stays within the grid.
            const int n = std::min(columns_->Count(), ColCount() - indicatorOffset_);
            for (int i = 0; i < n; ++i) {
                const int raw = DataToRawColumn(i);
                const int gw = ColWidths(raw);
                // The first pass replaces each grid width with what its column allows. Widths
                // below 0 are left as they are.
                if (gw >= 0) TCustomGrid::SetColWidths(raw, columns_->Items(i)->AllowableWidth(gw));
            }
            // The second pass reads the allowed widths back into the visible columns.
            for (int i = 0; i < n; ++i) {
                TColumnGx* column = columns_->Items(i);
                if (!column->Visible()) continue;
                const int gw = ColWidths(DataToRawColumn(i));
                // Without fitting, or at design time, the grid width simply becomes the column
                // width.
                if (!autoFitColWidths_ || Designing()) {
                    column->SetWidth(gw);
                } else if (column->Width() != gw) {
                    // The dragged column's change is taken from, or given to, every visible
                    // auto-fit column to its right. Its own base scales by new/old. Example: base
                    // 100, width 200 dragged to 300 gives base 150.
                    if (optionsGx_ & dghResizeWholeRightPart) {
                        const int newWidth = gw, oldWidth = column->Width();
                        if (column->AutoFitColWidth())
                            column->SetFitBaseWidth(oldWidth > 0 ? MulDiv(newWidth, column->FitBaseWidth(), oldWidth)
                                                                 : newWidth);
                        else
                            column->SetWidth(newWidth);
                        // d is the width of the auto-fit columns to the right. Their bases scale
                        // by (d + old - new)/d and never go below 1. Example: d 300, widened by
                        // 60, base 100 becomes 80.
                        int d = 0;
                        for (int k = i + 1; k < columns_->Count(); ++k) {
                            TColumnGx* c = columns_->Items(k);
                            if (c->Visible() && c->AutoFitColWidth()) d += c->Width();
                        }
                        for (int k = i + 1; k < columns_->Count(); ++k) {
                            TColumnGx* c = columns_->Items(k);
                            if (!c->Visible() || !c->AutoFitColWidth()) continue;
                            const int base = MulDiv(d + oldWidth - newWidth, c->FitBaseWidth(), d);
                            c->SetFitBaseWidth(base <= 0 ? 1 : base);
                        }
                    } else {
                        // Otherwise only the next visible column answers for the drag. A column
                        // not among the visible ones is skipped.
                        const int k = visibleColumns_->IndexOf(column);
                        if (k < 0) continue;
                        if (column->AutoFitColWidth()) {
                            // The old base is kept so that its change can be passed on. Example:
                            // base 100 at width 200 dragged to 260 gives base 130, and a next base
                            // of 80 drops to 50, never below 0.
                            const int old = column->FitBaseWidth();
                            // A column shown 0 wide has no proportion to scale by: its new width
                            // becomes its base.
                            column->SetFitBaseWidth(column->Width() > 0 ? MulDiv(old, gw, column->Width()) : gw);
                            if (k < visibleColumns_->Count() - 1) {
                                TColumnGx* next = visibleColumns_->GetColumn(k + 1);
                                next->SetFitBaseWidth(std::max(0, next->FitBaseWidth() + old - column->FitBaseWidth()));
                            }
                        } else {
                            column->SetWidth(gw);
                        }
                    }
                }
            }
        } catch (...) {
            EndLayout();
            throw;
        }
        EndLayout();
    } else {
        TCustomGrid::ColWidthsChanged();
    }
    InvalidateEditorKeepingText();
    // The event fires on every call, whichever branch handled the widths.
    OnColWidthsChanged(this);
    UpdateHorzExtScrollBar();
    stFilter_->EndUpdate();
    UpdateFilterEdit(false);
}

// ==== Optimal widths ====================================================================================

void TCustomDBGridGx::OptimizeColsWidth(TColumnsGxList* columnsList) {
    // Each column's width starts at 0 and only grows: first the title, then the display text of
    // every record, then each footer row. The largest measure wins. If the list is empty, the
    // records are still walked.
    const int count = columnsList->Count();
    std::vector<int> widths(static_cast<std::size_t>(count), 0);
    TCanvas* canvas = Canvas();
    FontScope fontScope(canvas);
    int th = 0, tw = 0;

    // Titles.
    for (int i = 0; i < count; ++i) {
        TColumnGx* column = columnsList->GetColumn(i);
        TColumnTitleGx* title = column->Title();
        // The margin is 4, or the sort marking width plus 2 when that width exceeds 2. Example: a
        // marking of 12 gives 14.
        int m = 4;
        if (title->GetSortMarkingWidth() > 2) m = title->GetSortMarkingWidth() + 2;
        // A title that shows an image is as wide as the image plus the margin, and its text is not
        // measured.
        if (titleImages_ && title->ImageIndex() != -1) {
            widths[static_cast<std::size_t>(i)] = m + titleImages_->Width();
            continue;
        }
        // The title cell, narrowed by the margin, bounds the text when it is measured wrapped.
        TRect box = CellRect(DataToRawColumn(column->Index()), 0);
        box.Right -= m;
        AnsiString text = title->Caption();
        // With multi-line titles, the column's leaf node text and its own cell height take the
        // place of the caption and the box top.
        if (useMultiTitle_) {
            for (const TLeafCol& leaf : leafFieldArr_) {
                if (leaf.FColumn == column && leaf.FLeaf) {
                    text = leaf.FLeaf->NodeText;
                    box.Top = box.Bottom - leaf.FLeaf->CellHeight + 1;
                    break;
                }
            }
        }
        // Titles wrap when there are multi-line titles or a set title height or line count. A
        // vertical title never wraps and is measured in a turned box, so its text height th
        // becomes the width.
        bool wrap = useMultiTitle_ || titleHeight_ != 0 || titleLines_ != 0;
        canvas->Font()->Assign(title->Font());
        const bool vertical = title->Orientation() == tohVertical;
        if (vertical) {
            wrap = false;
            TurnRect(box);
        }
        MeasureCellText(column->DrawTextBiDiModeFlagsReadingOnly(), canvas, wrap ? 2 : 0, th, tw, wrap, box, text, 0);
        widths[static_cast<std::size_t>(i)] = vertical ? m + th : tw + m;
    }

    // Without an active dataset the method returns before any SetWidth, so even the measured title
    // widths are not applied.
    if (!dataLink_->Active()) return;
    TDataSet* ds = dataLink_->DataSet();
    TColumnGx* firstVisible = visibleColumns_->Count() > 0 ? visibleColumns_->GetColumn(0) : nullptr;
    const TRect rowBox(0, 0, 0, DefaultRowHeight());
    TColCellParamsGx* params = colCellParams_.get();

    // b is the room around the text: 4, plus any edit buttons always shown, plus the tree area for
    // the first visible column, plus an image shown beside the text. Image list and checkbox
    // columns get a fixed width without measuring text.
    auto dataWidth = [&](TColumnGx* column) {
        int b = 4;
        if (column->AlwaysShowEditButton()) b += ColumnEditButtonsWidth(column);
        if (column == firstVisible) b += GetCellTreeElmentsAreaWidth();
        if (column->ShowImageAndText() && column->ImageList()) b += column->ImageList()->Width() + 4;
        switch (column->GetColumnType()) {
            case ctKeyImageList: return b + (column->ImageList() ? column->ImageList()->Width() : 0);
            case ctCheckboxes: return b + DefaultCheckBoxWidth;
            default: break;
        }
        canvas->Font()->Assign(column->Font());
        // The parameters carry the column's display text.
        column->FillColCellParams(params);
        params->Background = canvas->Brush()->Color();
        params->Font = canvas->Font();
        params->State = 0;
        params->Alignment = column->Alignment();
        params->Col = DataToRawColumn(column->Index());
        params->Row = 0;
        GetCellParams(column, canvas->Font(), params->Background, 0);
        column->GetColCellParams(false, params);
        MeasureCellText(column->DrawTextBiDiModeFlagsReadingOnly(), canvas, 0, th, tw,
                        column->WordWrap() && multiLineRows_, rowBox, params->Text, 0);
        return tw + b;
    };

    // Any failure in the walk is caught and handed to FinishRecordWalk together with remembered,
    // which tells whether a bookmark was saved.
    ds->DisableControls();
    bool remembered = false;
    std::exception_ptr failure;
    try {
        // Remembering moves the dataset, which posts a record being edited: it may fail too.
        SaveBookmark();
        remembered = true;
        ds->First();
        // For a sequenced dataset the walk also stops once the record number has reached
        // RecordCount. Example: with c 3, after record 3 is measured, n is 3 and the loop ends
        // without waiting for Eof.
        int n = ds->RecNo();
        const int c = ds->RecordCount();
        while (!ds->Eof()) {
            for (int i = 0; i < count; ++i)
                widths[static_cast<std::size_t>(i)] =
                    std::max(widths[static_cast<std::size_t>(i)], dataWidth(columnsList->GetColumn(i)));
            ds->Next();
            if (ds->IsSequenced() && n >= c) break;
            n = ds->RecNo();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    FinishRecordWalk(ds, remembered, failure);

    // The layout is held only when fitting is off, and it is ended on a throw as well.
    const bool lock = !autoFitColWidths_;
    if (lock) BeginLayout();
    try {
        for (int i = 0; i < count; ++i) {
            TColumnGx* column = columnsList->GetColumn(i);
            int& w = widths[static_cast<std::size_t>(i)];
            // Each footer row is measured with its own font, value and parameters, plus a 5-pixel
            // margin.
            for (int r = 0; r < footerRowCount_; ++r) {
                TColumnFooterGx* footer = column->UsedFooter(r);
                canvas->Font()->Assign(footer->Font());
                TColor background = footer->Color();
                TAlignment alignment = footer->Alignment();
                AnsiString text = GetFooterValue(r, column);
                GetFooterParams(column->Index(), r, column, canvas->Font(), background, alignment, 0, text);
                MeasureCellText(column->DrawTextBiDiModeFlagsReadingOnly(), canvas, 0, th, tw,
                                footer->WordWrap() && multiLineRows_, rowBox, text, 0);
                w = std::max(w, tw + 5);
            }
            column->SetWidth(w);
        }
    } catch (...) {
        if (lock) EndLayout();
        throw;
    }
    if (lock) EndLayout();
}

// The list gets the selected columns or all columns, by the selection type. The given column is
// added once if it is not there yet. With another selection type, only that column is optimized.
void TCustomDBGridGx::OptimizeSelectedColsWidth(TColumnGx* column) {
    TColumnsGxList list;
    if (selection_->SelectionType() == gstColumns) {
        TDBGridGxSelectionCols* cols = selection_->Columns();
        for (int i = 0; i < cols->Count(); ++i) list.Add(cols->GetColumn(i));
    } else if (selection_->SelectionType() == gstAll) {
        for (int i = 0; i < columns_->Count(); ++i) list.Add(columns_->Items(i));
    }
    if (column && list.IndexOf(column) < 0) list.Add(column);
    OptimizeColsWidth(&list);
}
