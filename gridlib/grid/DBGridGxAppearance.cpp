// The grid's appearance and the decisions painting and input ask it for: fonts following the
// parent, the style, the highlight of cells, the band of a raw cell, the focus, the column and
// title events, a column's popup menu, the input method, the tracking of a pressed title button and
// the size of the in-place editor's buttons.
#include "gridlib/grid/DBGridGx.h"

#include "gui/Forms.h"
#include "gui/WinApi.h"
#include "rtl/MathUtils.h"

#include <algorithm>

// ==== Fonts, colours, images ============================================================================

void TCustomDBGridGx::CMParentFontChanged(TMessage& m) {
    TCustomGrid::CMParentFontChanged(m);
    if (!ParentFont()) return;
    // The base handler runs first, so Font() already holds the parent's font before it is copied
    // into the title and footer fonts; a grid that does not follow its parent stops here.
    copyingParentFont_ = true;
    // The flag is cleared on both the normal and the exception path, so no way out of the copies
    // leaves it raised.
    try {
        titleFont_->Assign(Font());
        footerFont_->Assign(Font());
    } catch (...) {
        copyingParentFont_ = false;
        throw;
    }
    copyingParentFont_ = false;
    // The copies above may have let go of ParentFont through the title font's change.
    if (!ParentFont()) SetParentFont(true);
    // The layout is rebuilt only after both fonts and ParentFont have settled.
    LayoutChanged();
}

void TCustomDBGridGx::FontChanged() {
    TCustomGrid::FontChanged();
    // Before the columns exist, only the base reaction takes place.
    if (!columns_) return;
    // BeginLayout and EndLayout bracket the loop, and EndLayout also runs when a refresh throws,
    // so the two calls stay paired.
    BeginLayout();
    try {
        // A column that follows the grid's font goes on following it: the copy does not mark it set.
        for (int i = 0; i < columns_->Count(); ++i) columns_->Items(i)->RefreshDefaultFont();
    } catch (...) {
        EndLayout();
        throw;
    }
    EndLayout();
}

// Any change of the title images repaints the whole grid.
void TCustomDBGridGx::titleImageChanged(TObject*) { Invalidate(); }

void TCustomDBGridGx::SysColorsChanged() {
    // The cached button bitmaps are dropped so the next paint draws them in the new system
    // colours, and the style is told before the repaint.
    ClearButtonsBitmapCache();
    if (style_) style_->SysColorChanged();
    Invalidate();
}

// ==== Style =============================================================================================

void TCustomDBGridGx::SetStyle(TDBGridGxStyle* style) {
    // Assigning the current style again does nothing, so the grid never registers for its
    // notifications twice.
    if (style == style_) return;
    // The old style stops notifying the grid before the pointer changes, and the new one starts
    // afterwards; a null style falls back to the default.
    if (style_) style_->RemoveChangeNotification(this);
    style_ = style;
    if (style_) style_->AddChangeNotification(this);
    else RegetDefaultStyle();
}

void TCustomDBGridGx::RegetDefaultStyle() {
    TDBGridGxStyle* def = DBGridGxDefaultStyle();
    // With no default style, style_ stays as it is (null when reached from SetStyle(nullptr)) and
    // the layout is refreshed directly, because no style will notify the grid.
    if (style_ == def) return;
    if (!def) {
        StyleGxChanged();
        return;
    }
    if (style_) style_->RemoveChangeNotification(this);
    style_ = def;
    style_->AddChangeNotification(this);
}

void TCustomDBGridGx::StyleGxChanged() { LayoutChanged(); }

// ==== Highlight =========================================================================================

bool TCustomDBGridGx::IsSelectionActive() const {
    // The selection counts as active when the keyboard focus is in the grid's own window or in its
    // in-place editor; no focus at all gives false.
    HWND focus = GetFocus();
    if (!focus) return false;
    return focus == Handle() || (InplaceEditor() && focus == InplaceEditor()->Handle());
}

bool TCustomDBGridGx::IsActiveControl() const {
    // With a parent form, the form's active control alone decides; only without one does the walk
    // climb from the focused window through its parents looking for the grid.
    if (TCustomForm* form = GetParentForm(this)) return form->ActiveControl() == this;
    for (HWND w = GetFocus(); w; w = w->Parent())
        if (w == Handle()) return true;
    return false;
}

bool TCustomDBGridGx::HighlightDataCellColor(int dataCol, int dataRow, const AnsiString& value,
                                             TGridDrawState& state, TColor& color, TFont* font) {
    // An assigned style takes over the whole decision; it gets both the raw position (column
    // through DataToRawColumn, row plus topDataOffset_) and the data position.
    if (style_)
        return style_->HighlightDataCellColor(this, DataToRawColumn(dataCol), dataRow + topDataOffset_, dataCol,
                                              dataRow, value, state, false, color, font);
    bool selected = false;
    // Whether a record is selected by bookmark is asked only while the data link is active.
    if (dataLink_->Active()) selected = PaintDataCellSelected(dataCol, dataLink_->DataSet()->Bookmark());
    const bool rowSelect = (options_ & dgRowSelect) != 0;
    const bool currentRow = dataRow + topDataOffset_ == Row();
    const bool currentCol = DataToRawColumn(dataCol) == Col();
    bool highlighted = selected, focusHighlight = false;
    if (!selected) {
        focusHighlight = Focused() && (optionsGx_ & dghHighlightFocus);
        // Row highlight paints the other cells of the current row as selected, but only when no
        // selection is being painted and not on the current column, and it counts as a focus
        // highlight.
        if ((optionsGx_ & dghRowHighlight) && currentRow && PaintSelectionType() == gstNon && !currentCol) {
            state |= gdSelected;
            focusHighlight = true;
        }
        // An update lock suppresses the highlight unless rows are selected whole; for example,
        // with updateLock_ at 1 and dgRowSelect off, a selected cell paints normally.
        highlighted = ((state & gdSelected) || (currentRow && rowSelect)) &&
                      ((options_ & dgAlwaysShowSelection) || focusHighlight) && (updateLock_ == 0 || rowSelect);
    }
    if (!highlighted) return false;
    // Focus in the grid gives the system highlight; otherwise the current cell, or the current row
    // under row select, gets clBtnShadow, and other highlighted cells get clBtnFace with their
    // font colour kept.
    if (IsSelectionActive()) {
        color = clHighlight;
        font->SetColor(clHighlightText);
    } else if (currentRow && (currentCol || rowSelect) && (focusHighlight || (options_ & dgAlwaysShowSelection))) {
        color = clBtnShadow;
        font->SetColor(clHighlightText);
    } else {
        color = clBtnFace;
    }
    return true;
}

bool TCustomDBGridGx::HighlightNoDataCellColor(int aCol, int aRow, int dataCol, int dataRow, TCellTypeGx cellType,
                                               TGridDrawState state, bool selected, TColor& color, TFont* font) {
    if (style_)
        return style_->HighlightNoDataCellColor(this, aCol, aRow, dataCol, dataRow, cellType, state, selected, color,
                                                font);
    // An unselected cell keeps its colour and reports no highlight.
    if (!selected) return false;
    // Indicator cells other than the row above the footer, and the title and subtitle cells of
    // data columns, get dark grey with white text whether or not the grid has focus.
    const bool darkIndicator = cellType.HorzType == hctIndicatorGx && cellType.VertType != vctAboveFooterGx;
    const bool darkTitle = cellType.HorzType == hctDataGx &&
                           (cellType.VertType == vctTitleGx || cellType.VertType == vctSubTitleGx);
    if (darkIndicator || darkTitle) {
        color = RGB(64, 64, 64);
        font->SetColor(clWhite);
    } else if (IsSelectionActive()) {
        color = clHighlight;
        font->SetColor(clHighlightText);
    } else {
        color = clBtnFace;
    }
    return true;
}

bool TCustomDBGridGx::CellIsMultiSelected(int aCol, int aRow, int dataCol, const TBookmark& bookmark) {
    // Selecting everything marks every cell, whatever its band.
    if (PaintSelectionType() == gstAll) return true;
    const int dataRow = aRow - topDataOffset_;
    // A view's data rows are its records; otherwise the data link's window holds them.
    const int records = ViewScroll() ? memTable_->GetViewRecordCount() : dataLink_->RecordCount();
    const bool dataRowOfRecords = dataRow >= 0 && dataRow < records;
    // In the indicator column only data rows show record selection.
    if (aCol < indicatorOffset_) return dataRowOfRecords && PaintRecordSelected(bookmark);
    // Cells outside the data rows fall back to column selection; for example, with topDataOffset_
    // 2, row 1 gives dataRow -1, so its column's selection decides.
    if (dataRowOfRecords) return PaintDataCellSelected(dataCol, bookmark);
    // The range check matters here, because dataCol can lie past the columns in those rows.
    if (dataCol < 0 || dataCol >= columns_->Count()) return false;
    return PaintColumnSelected(columns_->Items(dataCol));
}

void TCustomDBGridGx::ChangeGridOrientation(bool rightToLeft) {
    HDC dc = Canvas()->Handle();
    // A negative window extent with the origin at ClientWidth flips the x axis; with width 300,
    // logical x 0 lands on device x 300 and logical x 300 lands on device x 0.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, rightToLeft ? ClientWidth() : 0, 0);
    SetViewportExtEx(dc, ClientWidth(), ClientHeight());
    SetWindowExtEx(dc, rightToLeft ? -ClientWidth() : ClientWidth(), ClientHeight());
}

// ==== Cell classification ===============================================================================

TCellTypeGx TCustomDBGridGx::GetCellType(int aCol, int aRow, int& dataCol, int& dataRow) const {
    TCellTypeGx t;
    dataCol = aCol;
    dataRow = aRow;
    // The data box: the columns from the indicator offset on, the data rows (a view's whole record
    // count, the link's window otherwise; one empty row at least).
    const int lastDataRow = topDataOffset_ + std::max(1, DataRowCount()) - 1;
    if (aCol < indicatorOffset_) {
        t.HorzType = hctIndicatorGx;
    } else {
        t.HorzType = hctDataGx;
        dataCol -= indicatorOffset_;
    }
    // The bands are tested in order (title, subtitle, data, above footer, footer), and dataRow
    // becomes the row's index inside its band.
    if (aRow < GetTitleRows()) {
        t.VertType = vctTitleGx;
    } else if (aRow < GetTitleRows() + GetSubTitleRows()) {
        t.VertType = vctSubTitleGx;
        dataRow -= GetTitleRows();
    } else if (aRow >= topDataOffset_ && aRow <= lastDataRow) {
        t.VertType = vctDataGx;
        dataRow -= topDataOffset_;
    } else if (aRow == lastDataRow + 1) {
        t.VertType = vctAboveFooterGx;
        dataRow = 0;
    } else if (aRow > lastDataRow + 1 && aRow < RowCount()) {
        t.VertType = vctFooterGx;
        // Footer rows are counted from 1; with lastDataRow 5, row 7 gives dataRow 1.
        dataRow = aRow - (lastDataRow + 1);
    } else {
        // A row that matches no band, such as one at or past RowCount, raises an exception instead
        // of returning a type.
        throw Exception("Ошибка алгоритма в TCustomDBGridGx.GetCellType");
    }
    return t;
}

// ==== Focus =============================================================================================

bool TCustomDBGridGx::AcquireFocus() {
    // The result starts true, so a grid that cannot take focus, or is being designed, reports
    // success without the focus moving.
    bool result = true;
    if (CanFocus() && !Designing()) {
        SetFocus();
        auto has = [this] {
            HWND f = GetFocus();
            return f && (f == Handle() || (InplaceEditor() && f == InplaceEditor()->Handle()));
        };
        result = has();
        TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
        // When SetFocus left the focus elsewhere and the active form is an MDI frame, the raw
        // window call is tried once more and the focus is checked again.
        if (!result && active && active->FormStyle() == fsMDIForm) {
            ::SetFocus(Handle());
            result = has();
        }
    }
    // Typing a filter moves the focus into the filter row's editor.
    if (!result)
        if (TWinControl* filter = FilterEditor()) result = filter->Focused();
    return result;
}

// ==== Column and title events ===========================================================================

void TCustomDBGridGx::CellClick(TColumnGx* column) {
    // Each event below fires only when its handler is assigned and does nothing otherwise.
    if (OnCellClick) OnCellClick(column);
}

void TCustomDBGridGx::ColEnter() {
    UpdateIme();
    if (OnColEnter) OnColEnter(this);
}

void TCustomDBGridGx::ColExit() {
    if (OnColExit) OnColExit(this);
}

void TCustomDBGridGx::EditButtonClick() {
    if (OnEditButtonClick) OnEditButtonClick(this);
}

void TCustomDBGridGx::TitleClick(TColumnGx* column) {
    if (OnTitleClick) OnTitleClick(column);
}

void TCustomDBGridGx::DoTitleClick(int aCol, TColumnGx* column) {
    if (OnTitleBtnClick) OnTitleBtnClick(this, aCol, column);
}

void TCustomDBGridGx::CheckTitleButton(int aCol, bool& enabled) {
    // A column index outside the columns turns the button off; inside them the handler may change
    // enabled, and without a handler the caller's value stays.
    if (aCol >= 0 && aCol < columns_->Count()) {
        if (OnCheckButton) OnCheckButton(this, aCol, columns_->Items(aCol), enabled);
    } else {
        enabled = false;
    }
}

// ==== A column's popup menu =============================================================================

void TCustomDBGridGx::WMRButtonUp(TMessage& m) {
    TCustomGrid::WMRButtonUp(m);
    // Each coordinate is cast to a signed 16-bit value, so positions left of or above the client
    // area come out negative.
    const int x = static_cast<std::int16_t>(m.LParam & 0xFFFF), y = static_cast<std::int16_t>((m.LParam >> 16) & 0xFFFF);
    const TGridCoord cell = MouseCoord(x, y);
    // The indicator column and points outside any row get no column menu.
    if (cell.X < indicatorOffset_ || cell.Y < 0) return;
    const int dataCol = RawToDataColumn(cell.X);
    if (dataCol >= columns_->Count()) return;
    TPopupMenu* menu = columns_->Items(dataCol)->PopupMenu();
    // The column's menu shows only when it exists and its AutoPopup is set.
    if (!menu || !menu->AutoPopup()) return;
    // Mouse mode is cancelled before the menu opens, and Result 1 marks the message as handled.
    CancelMode();
    menu->SetPopupComponent(this);
    const TPoint p = ClientToScreen(TPoint(x, y));
    menu->Popup(p.x, p.y);
    m.Result = 1;
}

// ==== Input method ======================================================================================

// The locale is not a far-east one: the input method is the window's as it was created.
void TCustomDBGridGx::SetIme() {}

void TCustomDBGridGx::UpdateIme() {}

// ==== Title-button tracking =============================================================================

void TCustomDBGridGx::BeginTitleTracking(int aCol) {
    // Tracking starts with the button drawn up; capturing the mouse keeps its messages coming to
    // the grid even outside its window.
    pressedTitleCol_ = aCol;
    tracking_ = true;
    titleButtonDown_ = false;
    SetCapture(Handle());
}

// ==== Edit button size ==================================================================================

void TCustomDBGridGx::UpdateEditButtonSize() {
    // Flat buttons use a fixed width, others the system scroll-bar width.
    const int w = flat_ ? FlatButtonWidth : GetSystemMetrics(SM_CXVSCROLL);
    editButtonWidth_ = w;
    // The row must be more than one and a half button widths tall to get the default height; with
    // w 16 the limit is 24, so a row of 30 gets DefaultEditButtonHeight and a row of 20 gives a
    // button 20 high.
    editButtonHeight_ = DefaultRowHeight() > Round(3.0 * w / 2) ? DefaultEditButtonHeight(w, flat_) : DefaultRowHeight();
}
