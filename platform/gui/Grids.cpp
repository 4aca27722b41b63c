/*
 * Implements a scrolling grid control with a cell editor that floats over the current cell.
 * TCustomGrid stores per-column widths and tab stops, per-row heights, the fixed header counts,
 * the first scrolled cell (topLeft_), the current cell and the selection anchor. It works out
 * pixel geometry on demand by filling a TGridDrawInfo through CalcDrawInfo. Keyboard, mouse, timer
 * and scroll-bar input lead either to moveCurrent, which changes the current cell and selection,
 * or to MoveTopLeft, which scrolls the picture and the bars. TInplaceEdit is created on first
 * need, sends navigation keys back to the grid and writes its text through SetEditText.
 * TCustomDrawGrid turns the virtual hooks into events, and TStringGrid keeps sparse per-cell text
 * and objects that follow moved columns and rows.
 */
#include "gui/Grids.h"

#include "gui/Forms.h"
#include "gui/QtControlsInternal.h"
#include "gui/WinApi.h"
#include "rtl/MathUtils.h"

#include <QWidget>

#include <algorithm>
#include <utility>

using namespace plantmon::gui;

namespace {
// Messages thrown with EInvalidGridOperation: kIndexError for a cell, count or move index out of
// range, the other two when a fixed count would leave no scrolling column or row.
const char* const kIndexError = "Индекс ячейки таблицы вне диапазона";
const char* const kFixedColsError = "Число фиксированных столбцов должно быть меньше числа столбцов";
const char* const kFixedRowsError = "Число фиксированных строк должно быть меньше числа строк";

// The grid's timer while the mouse selects outside the cells.
constexpr UINT_PTR kSelectTimer = 1;
// Milliseconds between timer ticks; each tick while selecting moves the current cell one step
// toward where the mouse is held.
constexpr UINT kSelectInterval = 60;

// How far from a border the mouse may be to size it.
constexpr int kSizingBand = 7;

// Moves one element from from to to and shifts the elements between by one place, the way a
// dragged column moves; equal or out-of-range indices leave the vector as it is. Example:
// {a,b,c,d} with from 1, to 3 rotates [b,c,d] left to give {a,c,d,b}; from 3, to 1 rotates [b,c,d]
// right to give {a,d,b,c}.
template <class T>
void moveItem(std::vector<T>& v, int from, int to) {
    if (from == to || from < 0 || to < 0 || from >= static_cast<int>(v.size()) || to >= static_cast<int>(v.size())) return;
    auto f = v.begin() + from;
    auto t = v.begin() + to;
    if (from < to) std::rotate(f, f + 1, t + 1);
    else std::rotate(t, f, f + 1);
}

// Where an index ends up when the item at from moves to to.
int followMove(int index, int from, int to) {
    // Mirrors moveItem so current_ and anchor_ keep pointing at the same data. Example with from
    // 1, to 3: index 1 becomes 3, indices 2 and 3 shift down to 1 and 2, index 0 stays.
    if (index == from) return to;
    if (from < to && index > from && index <= to) return index - 1;
    if (from > to && index >= to && index < from) return index + 1;
    return index;
}
}  // namespace

// ---- TInplaceEdit --------------------------------------------------------------------------------

TInplaceEdit::TInplaceEdit(TComponent* owner) : TCustomMaskEdit(owner) {
    // Starts flat, borderless, out of the tab order and hidden; the grid places and shows it
    // through Move only when editing is possible.
    SetParentCtl3D(false);
    SetCtl3D(false);
    SetTabStop(false);
    SetBorderStyle(bsNone);
    SetAutoSelect(false);
    SetVisible(false);
}

// Counts as showing only while it is visible and has a parent.
bool TInplaceEdit::Showing() const { return Visible() && Parent(); }

bool TInplaceEdit::PosEqual(const TRect& rect) const { return BoundsRect() == rect; }

// Shared by Move (show true) and UpdateLoc (show false). An empty rectangle, which CellRect gives
// for a cell out of view, hides the editor instead of placing it.
void TInplaceEdit::internalMove(const TRect& loc, bool show) {
    if (loc.IsEmpty()) {
        Hide();
        return;
    }
    // Taken before SetBounds while BoundsRect still holds the old place; when nothing moved,
    // BoundsChanged is called here so descendants still get the notice.
    const bool same = PosEqual(loc);
    SetBounds(loc.Left, loc.Top, loc.Width(), loc.Height());
    // Descendants place their inner parts on every placement.
    if (same) BoundsChanged();
    // UpdateLoc stops here: it repositions the editor without showing it or taking the focus.
    if (!show) return;
    if (!Visible()) {
        SetVisible(true);
        // The selection it had before it was hidden (losing the focus drops it).
        if (hiddenSelStart_ >= 0) {
            SetSelStart(hiddenSelStart_);
            SetSelLength(hiddenSelLength_);
            // -1 marks that no saved selection is waiting, so it is restored once; UpdateContents
            // clears it too, so a newly loaded text starts from its own selection and not the old
            // cell's range.
            hiddenSelStart_ = -1;
        }
    }
    // The editor takes the focus only while the grid itself holds it, so placing the editor while
    // another control has the keyboard does not take the keyboard away.
    if (grid_ && grid_->Focused() && CanFocus()) SetFocus();
}

void TInplaceEdit::Move(const TRect& loc) { internalMove(loc, true); }

void TInplaceEdit::UpdateLoc(const TRect& loc) { internalMove(loc, false); }

void TInplaceEdit::Hide() {
    if (!Visible()) return;
    // Saved before the focus moves, since losing the focus drops the selection; internalMove puts
    // it back when the editor shows again.
    hiddenSelStart_ = SelStart();
    hiddenSelLength_ = SelLength();
    // The grid takes the focus back before its editor goes.
    if (Focused() && grid_ && grid_->CanFocus()) grid_->SetFocus();
    SetVisible(false);
    // The grid repaints the rectangle the editor covered, so the current cell's own drawing comes
    // back; paintCells skips that cell only while the editor is visible.
    if (grid_) grid_->InvalidateRect(BoundsRect());
}

// The grid under the editor is invalidated as well, because the editor covers the current cell's
// rectangle.
void TInplaceEdit::Invalidate() {
    TCustomMaskEdit::Invalidate();
    if (grid_) grid_->InvalidateRect(BoundsRect());
}

// Loads the mask, text and length limit of the grid's current cell. updating_ keeps Change from
// writing these loaded texts back through SetEditText, and is reset on an exception too, so later
// typing still reaches the grid.
void TInplaceEdit::UpdateContents() {
    if (!grid_) return;
    updating_ = true;
    try {
        // The text is emptied before the mask changes, so the old cell's text is not laid under
        // the new cell's mask.
        SetText(AnsiString());
        SetEditMask(grid_->GetEditMask(grid_->Col(), grid_->Row()));
        SetText(grid_->GetEditText(grid_->Col(), grid_->Row()));
        SetMaxLength(grid_->GetEditLimit());
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
    // A freshly loaded text is not approved yet: its first change asks CanEditModify again.
    modifyAsked_ = false;
    hiddenSelStart_ = -1;
}

bool TInplaceEdit::EditCanModify() {
    // The grid is asked before the first change of each text it gave; once it agreed, the rest
    // of the editing goes on without asking again.
    if (modifyAsked_) return true;
    // Without a grid every change is allowed. A refusal is not remembered, so the grid is asked
    // again at the next editing key.
    modifyAsked_ = grid_ ? grid_->CanEditModify() : true;
    return modifyAsked_;
}

// Each change the user makes goes straight to the grid's SetEditText for the current cell, so the
// cell data follows every keystroke rather than waiting for the editor to close.
void TInplaceEdit::Change() {
    TCustomMaskEdit::Change();
    if (!updating_ && grid_) grid_->SetEditText(grid_->Col(), grid_->Row(), Text());
}

// A double click in the editor runs the grid's double-click handling, as if the cell itself had
// been clicked.
void TInplaceEdit::DblClick() {
    if (grid_) grid_->DblClick();
}

// Decides per key whether the grid or the edit acts on it. toGrid passes the key to the grid and
// zeroes it, so the base edit does not also handle it.
void TInplaceEdit::KeyDown(WORD& key, TShiftState shift) {
    auto toGrid = [&] {
        if (grid_) grid_->KeyDown(key, shift);
        key = 0;
    };
    const int start = SelStart(), length = SelLength();
    // Counted in characters of the UTF-8 text rather than bytes, so it can be compared with the
    // caret position and selection length.
    const int textLength = static_cast<int>(Utf8Chars(EditText().str()).size());
    const bool ctrl = shift & ssCtrl;
    switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE:
    case VK_RETURN:
    // Vertical moves, paging, Escape, Return and F2 belong to the grid in every case: they change
    // the row or open, close or revert the editor.
    case VK_F2: toGrid(); break;
    case VK_TAB:
        // With Alt held Tab stays with the edit; a plain Tab lets the grid move to the next
        // tab-stop cell.
        if (!(shift & ssAlt)) toGrid();
        break;
    case VK_LEFT:
    case VK_HOME:
        // At the text's start (or with all of it selected) the caret leaves the cell.
        if (ctrl || (start == 0 && (length == 0 || length == textLength))) toGrid();
        break;
    case VK_RIGHT:
    case VK_END:
        // Example with a text of 5 characters: the caret at 5 with nothing selected, or all 5
        // selected from 0, sends Right or End to the grid; the caret at 2 keeps it in the edit.
        if (ctrl || ((start == 0 || start == textLength) && start + length == textLength)) toGrid();
        break;
    case VK_DELETE:
        // Ctrl+Delete goes to the grid; a plain Delete in an editable text is dropped when the
        // grid refuses the change, and in a read-only edit it passes on to the base edit.
        if (ctrl) toGrid();
        else if (!ReadOnly() && !EditCanModify()) key = 0;
        break;
    case VK_INSERT:
        // Shift+Insert pastes, so it too needs the grid's agreement.
        if ((shift & ssShift) && !EditCanModify()) key = 0;
        break;
    default: break;
    }
    if (key != 0) TCustomMaskEdit::KeyDown(key, shift);
}

void TInplaceEdit::KeyPress(WideChar& key) {
    // The grid sees the character first, unless it is the one the grid passes on itself.
    if (grid_ && !grid_->forwardingChar_) grid_->KeyPress(key);
    if (key == 0) return;
    // A printable character the grid rejects is dropped with a beep before any modify check, so a
    // rejected key does not ask CanEditModify.
    if (key >= 32 && grid_ && !grid_->CanEditAcceptKey(key)) {
        key = 0;
        MessageBeep(0);
        return;
    }
    // Tab, Escape and Return are swallowed because the grid already acted on them in KeyDown.
    // Backspace and the two other control characters listed change the text, so they need the
    // grid's agreement like printable characters.
    switch (key) {
    case '\t':
    case 27:
    case '\r': key = 0; return;
    case 8:
    case 0x16:
    case 0x18:
        if (!EditCanModify()) key = 0;
        break;
    default:
        if (key >= 32 && !EditCanModify()) key = 0;
        break;
    }
    if (key != 0) TCustomMaskEdit::KeyPress(key);
}

// Key releases go to the grid, which keeps its own key events whole while the editor has the
// focus.
void TInplaceEdit::KeyUp(WORD& key, TShiftState shift) {
    if (grid_) grid_->KeyUp(key, shift);
}

// The wheel scrolls the grid even while the editor has the focus; the grid's answer tells whether
// the wheel was used.
bool TInplaceEdit::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    return grid_ ? grid_->DoMouseWheel(shift, wheelDelta, mousePos) : false;
}

// Arrows and characters are asked of the dialog manager; Tab only when the grid moves between
// cells with it, otherwise Tab goes on moving the focus between controls.
void TInplaceEdit::WMGetDlgCode(TMessage& m) {
    m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    if (grid_ && (grid_->Options() & goTabs)) m.Result |= DLGC_WANTTAB;
}

void TInplaceEdit::CMWantSpecialKey(TMessage& m) {
    TCustomMaskEdit::CMWantSpecialKey(m);
    // Escape is claimed only when the grid has something to cancel or revert, so an Escape with
    // nothing to undo stays with the dialog.
    if (m.Result == 0 && static_cast<WORD>(m.WParam) == VK_ESCAPE && grid_ && grid_->WantsEscape()) m.Result = 1;
}

void TInplaceEdit::DefaultHandler(TMessage& m) {
    // A character the grid passes on (the one that opened the editor) goes into the text here;
    // a typed one goes through the edit's own handling.
    if (m.Msg == WM_CHAR && !m.Native && !IsMasked()) {
        auto ch = static_cast<WideChar>(m.WParam);
        if (ch >= 32) {
            SetSelText(CharToText(ch));
            return;
        }
        if (ch == 8) {
            // Backspace with nothing selected first selects the character left of the caret, so
            // replacing the selection deletes it; at position 0 nothing is selected and the empty
            // replace changes nothing.
            if (SelLength() == 0 && SelStart() > 0) {
                int p = SelStart();
                SetSelStart(p - 1);
                SetSelLength(1);
            }
            SetSelText(AnsiString());
            return;
        }
    }
    TCustomMaskEdit::DefaultHandler(m);
}

// ---- TCustomGrid: construction and properties ----------------------------------------------------

TCustomGrid::TCustomGrid(TComponent* owner) : TCustomControl(owner) {
    // Clicks are the grid's own business: a double click is the second press with ssDouble.
    SetControlStyle((ControlStyle() & ~csClickEvents) | csCaptureMouse | csDoubleClicks);
    // Strong focus lets both Tab and a click give the grid the keyboard.
    Widget()->setFocusPolicy(Qt::StrongFocus);
    SetTabStop(true);
    SetColor(clWindow);
    // The per-column and per-row lists start with one default entry per cell; later count changes
    // go through changeSize, which keeps their sizes equal to colCount_ and rowCount_.
    colWidths_.assign(static_cast<std::size_t>(colCount_), defaultColWidth_);
    rowHeights_.assign(static_cast<std::size_t>(rowCount_), defaultRowHeight_);
    tabStops_.assign(static_cast<std::size_t>(colCount_), true);
    initializeTopLeft();
    // The initial size is set after the lists and the top left exist, since sizing may compute the
    // scroll range from them.
    SetBounds(0, 0, 320, 120);
}

// A selection drag still in progress has its timer killed, so no timer message arrives for the
// grid after it is gone.
TCustomGrid::~TCustomGrid() {
    Destroying_();
    if (timerOn_) KillTimer(Handle(), kSelectTimer);
}

// The window styles follow scrollBars_, borderStyle_ and Ctl3D, which is why those setters
// recreate the window rather than only repainting.
void TCustomGrid::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style |= WS_TABSTOP;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) params.Style |= WS_VSCROLL;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) params.Style |= WS_HSCROLL;
    if (borderStyle_ == bsSingle) {
        if (Ctl3D()) params.ExStyle |= WS_EX_CLIENTEDGE;
        else params.Style |= WS_BORDER;
    }
}

// updateScrollRange sets the bars only once there is a parent, so the range is computed again when
// the grid is placed.
void TCustomGrid::SetParent(TWinControl* parent) {
    TCustomControl::SetParent(parent);
    if (Parent()) updateScrollRange();
}

// Resets scrolling, the current cell and the anchor to the first non-fixed cell; in row-select
// mode the anchor goes to the last column so the selection covers the whole row.
void TCustomGrid::initializeTopLeft() {
    topLeft_ = TGridCoord{fixedCols_, fixedRows_};
    current_ = topLeft_;
    anchor_ = current_;
    if (options_ & goRowSelect) anchor_.X = colCount_ - 1;
}

// Changes the counts and resizes the per-column and per-row lists in step, filling new entries
// with the defaults, then pulls current_, anchor_ and topLeft_ back inside. Example: with 10 rows,
// current row 8 and a new count of 5, current_.Y becomes 4 and topLeft_.Y is clamped to at most 4.
void TCustomGrid::changeSize(int cols, int rows) {
    const int oldCols = colCount_, oldRows = rowCount_;
    if (cols == oldCols && rows == oldRows) return;
    colCount_ = cols;
    rowCount_ = rows;
    colWidths_.resize(static_cast<std::size_t>(cols), defaultColWidth_);
    tabStops_.resize(static_cast<std::size_t>(cols), true);
    rowHeights_.resize(static_cast<std::size_t>(rows), defaultRowHeight_);
    // What lay beyond the new counts comes inside.
    auto inside = [&](TGridCoord& c) {
        c.X = std::clamp(c.X, 0, cols - 1);
        c.Y = std::clamp(c.Y, 0, rows - 1);
    };
    inside(current_);
    inside(anchor_);
    // topLeft_ stays out of the fixed part; std::max keeps the upper bound from dropping below the
    // lower one, which std::clamp does not allow.
    topLeft_.X = std::clamp(topLeft_.X, fixedCols_, std::max(fixedCols_, cols - 1));
    topLeft_.Y = std::clamp(topLeft_.Y, fixedRows_, std::max(fixedRows_, rows - 1));
    if (options_ & goRowSelect) anchor_.X = cols - 1;
    SizeChanged(oldCols, oldRows);
    // When the current cell moved, the editor reloads so it does not go on showing another cell's
    // text.
    if (inplaceEdit_ && (current_.X != inplaceCol_ || current_.Y != inplaceRow_)) InvalidateEditor();
    updateScrollRange();
    InvalidateGrid();
}

// Counts below 1 become 1. A new count at or below the fixed columns first lowers fixedCols_ to n
// - 1, checked against the old count, so one scrolling column remains; that call also resets the
// current cell and scrolling.
void TCustomGrid::SetColCount(int n) {
    n = std::max(n, 1);
    if (n == colCount_) return;
    if (n <= fixedCols_) SetFixedCols(n - 1);
    changeSize(n, rowCount_);
}

void TCustomGrid::SetRowCount(int n) {
    n = std::max(n, 1);
    if (n == rowCount_) return;
    if (n <= fixedRows_) SetFixedRows(n - 1);
    changeSize(colCount_, n);
}

// Throws for a negative count or one not below colCount_, so at least one scrolling column exists.
void TCustomGrid::SetFixedCols(int n) {
    if (n < 0) throw EInvalidGridOperation(kIndexError);
    if (n >= colCount_) throw EInvalidGridOperation(kFixedColsError);
    fixedCols_ = n;
    // The scrolling part starts afresh: its first cell shows at the top left and is current, so no
    // column is left where neither the view nor a scroll bar reaches it.
    initializeTopLeft();
    updateScrollRange();
    InvalidateGrid();
}

void TCustomGrid::SetFixedRows(int n) {
    if (n < 0) throw EInvalidGridOperation(kIndexError);
    if (n >= rowCount_) throw EInvalidGridOperation(kFixedRowsError);
    fixedRows_ = n;
    initializeTopLeft();
    updateScrollRange();
    InvalidateGrid();
}

// Every column's width is overwritten, including widths set one by one and columns hidden with -1.
void TCustomGrid::SetDefaultColWidth(int w) {
    defaultColWidth_ = w;
    std::fill(colWidths_.begin(), colWidths_.end(), w);
    extentsChanged();
}

void TCustomGrid::SetDefaultRowHeight(int h) {
    defaultRowHeight_ = h;
    std::fill(rowHeights_.begin(), rowHeights_.end(), h);
    extentsChanged();
}

namespace {
// Index errors of the per-column and per-row lists.
std::size_t checkedIndex(int i, int count) {
    // Negative indices and those at or past count are rejected before the cast, so the unsigned
    // index cannot wrap; the message names the bad index.
    if (i < 0 || i >= count) throw EListError("Индекс списка вне диапазона (" + std::to_string(i) + ")");
    return static_cast<std::size_t>(i);
}

// Stores an extent (-1 at the least); true when it changed.
bool storeExtent(std::vector<int>& extents, int i, int count, int value) {
    int& cur = extents[checkedIndex(i, count)];
    // Any value below -1 is stored as -1, the hidden marker, so -5 and -1 both hide the cell and
    // count as the same value.
    value = std::max(value, -1);
    if (cur == value) return false;
    cur = value;
    return true;
}
}  // namespace

// Checked against colCount_, which changeSize keeps equal to the list's size.
int TCustomGrid::ColWidths(int col) const { return colWidths_[checkedIndex(col, colCount_)]; }

void TCustomGrid::SetColWidths(int col, int w) {
    // The change notice, and with it the new scroll range and the repaint, follows only when the
    // stored value really changed.
    if (storeExtent(colWidths_, col, colCount_, w)) ColWidthsChanged();
}

int TCustomGrid::RowHeights(int row) const { return rowHeights_[checkedIndex(row, rowCount_)]; }

void TCustomGrid::SetRowHeights(int row, int h) {
    if (storeExtent(rowHeights_, row, rowCount_, h)) RowHeightsChanged();
}

bool TCustomGrid::TabStops(int col) const { return tabStops_[checkedIndex(col, colCount_)]; }

void TCustomGrid::SetTabStops(int col, bool b) { tabStops_[checkedIndex(col, colCount_)] = b; }

// Negative widths become 0; the line width counts only when a line option for that direction is
// on.
void TCustomGrid::SetGridLineWidth(int w) {
    w = std::max(0, w);
    if (w == gridLineWidth_) return;
    gridLineWidth_ = w;
    extentsChanged();
}

// Row selection takes goAlwaysShowEditor out, so the two options are never both set.
void TCustomGrid::SetOptions(TGridOptions o) {
    // Whole rows are selected as they are: no editor over them.
    if (o & goRowSelect) o &= ~goAlwaysShowEditor;
    if (o == options_) return;
    const TGridOptions old = options_;
    options_ = o;
    // Row selection puts the current cell in the first scrolling column and the anchor in the
    // last, so Selection spans whole rows.
    if (o & goRowSelect) {
        anchor_.X = colCount_ - 1;
        current_.X = fixedCols_;
    }
    // The editor is asked to show when it is always shown; it hides when that option was just
    // turned off, when editing is off, or when rows are selected. ShowEditor still shows it only
    // when CanEditShow allows.
    if (o & goAlwaysShowEditor) ShowEditor();
    else if ((old & goAlwaysShowEditor) || !(o & goEditing) || (o & goRowSelect)) HideEditor();
    updateScrollRange();
    InvalidateGrid();
}

// The bars no longer wanted are hidden at once; the new window then gets its WS_HSCROLL and
// WS_VSCROLL styles from CreateParams.
void TCustomGrid::SetScrollBars(TScrollStyle s) {
    if (s == scrollBars_) return;
    scrollBars_ = s;
    if (s != ssHorizontal && s != ssBoth) ShowScrollBar(Handle(), SB_HORZ, false);
    if (s != ssVertical && s != ssBoth) ShowScrollBar(Handle(), SB_VERT, false);
    RecreateWnd();
}

void TCustomGrid::SetBorderStyle(TBorderStyle b) {
    if (b == borderStyle_) return;
    borderStyle_ = b;
    RecreateWnd();
}

void TCustomGrid::SetFixedColor(TColor c) {
    if (c == fixedColor_) return;
    fixedColor_ = c;
    InvalidateGrid();
}

void TCustomGrid::SetDefaultDrawing(bool b) {
    if (b == defaultDrawing_) return;
    defaultDrawing_ = b;
    InvalidateGrid();
}

// Scales the font and every extent by m/d, rounding through MulDiv; zero and hidden extents are
// left as they are, so hidden cells stay hidden. Example: m 3, d 2 turns a 64-pixel column into
// 96. A zero d returns early, so there is no division by zero.
void TCustomGrid::ChangeScale(int m, int d) {
    if (m == d || d == 0) return;
    Font()->SetHeight(MulDiv(Font()->Height(), m, d));
    defaultColWidth_ = MulDiv(defaultColWidth_, m, d);
    defaultRowHeight_ = MulDiv(defaultRowHeight_, m, d);
    for (int& w : colWidths_)
        if (w > 0) w = MulDiv(w, m, d);
    for (int& h : rowHeights_)
        if (h > 0) h = MulDiv(h, m, d);
    extentsChanged();
}

// Cell text uses the grid's font, so a font change repaints every cell.
void TCustomGrid::FontChanged() {
    TCustomControl::FontChanged();
    InvalidateGrid();
}

// ---- Geometry ------------------------------------------------------------------------------------

int TCustomGrid::span(const std::vector<int>& extents, int i, int lineWidth) const {
    // The room a cell takes along an axis is its extent plus the grid line after it. Example:
    // width 64 with line width 1 takes 65.
    const int e = extents[static_cast<std::size_t>(i)];
    // A hidden cell (-1) takes no room, not even its line.
    return e < 0 ? 0 : e + lineWidth;
}

// Fills the parts of the axis info that do not depend on the client size. FixedBoundary is the
// pixel where the scrolling part starts, the sum of the fixed cells' spans: two fixed columns of
// 64 with line width 1 give 130.
void TCustomGrid::fixedAxis(TGridAxisDrawInfo& a, bool horz) const {
    const TGridOptions lines = horz ? (goFixedVertLine | goVertLine) : (goFixedHorzLine | goHorzLine);
    a.EffectiveLineWidth = (options_ & lines) ? gridLineWidth_ : 0;
    a.FixedCellCount = horz ? fixedCols_ : fixedRows_;
    a.FirstGridCell = horz ? topLeft_.X : topLeft_.Y;
    a.GridCellCount = horz ? colCount_ : rowCount_;
    const std::vector<int>* ext = horz ? &colWidths_ : &rowHeights_;
    // GetExtent reads the grid's own vector through a pointer, so it sees the current widths and
    // is valid only while the grid lives.
    a.GetExtent = [ext](int i) { return (*ext)[static_cast<std::size_t>(i)]; };
    a.FixedBoundary = 0;
    for (int i = 0; i < a.FixedCellCount; ++i) a.FixedBoundary += span(*ext, i, a.EffectiveLineWidth);
}

void TCustomGrid::calcAxis(TGridAxisDrawInfo& a) const {
    a.GridBoundary = a.FixedBoundary;
    a.FullVisBoundary = a.FixedBoundary;
    // When no cell fits, LastFullVisibleCell still names FirstGridCell, so VisibleColCount gives 1
    // rather than 0.
    a.LastFullVisibleCell = a.FirstGridCell;
    const int lw = a.EffectiveLineWidth;
    for (int i = a.FirstGridCell; i < a.GridCellCount; ++i) {
        const int e = a.GetExtent(i);
        a.GridBoundary += e < 0 ? 0 : e + lw;
        if (a.GridBoundary > a.GridExtent + lw) {
            a.GridBoundary = a.GridExtent;
            break;
        }
        a.LastFullVisibleCell = i;
        a.FullVisBoundary = a.GridBoundary;
    }
}

void TCustomGrid::CalcFixedInfo(TGridDrawInfo& info) const {
    fixedAxis(info.Horz, true);
    fixedAxis(info.Vert, false);
}

// Takes the size as parameters, so geometry can be worked out for a size other than the current
// client area.
void TCustomGrid::CalcDrawInfoXY(TGridDrawInfo& info, int width, int height) const {
    CalcFixedInfo(info);
    info.Horz.GridExtent = width;
    info.Vert.GridExtent = height;
    calcAxis(info.Horz);
    calcAxis(info.Vert);
}

void TCustomGrid::CalcDrawInfo(TGridDrawInfo& info) const {
    TRect cr = ClientRect();
    CalcDrawInfoXY(info, cr.Width(), cr.Height());
}

int TCustomGrid::linePos(const TGridAxisDrawInfo& a, int line) const {
    const int lw = a.EffectiveLineWidth;
    int pos = 0;
    if (line < a.FixedCellCount) {
        for (int i = 0; i < line; ++i) {
            const int e = a.GetExtent(i);
            pos += e < 0 ? 0 : e + lw;
        }
        return pos < a.GridExtent ? pos : -1;
    }
    if (line < a.FirstGridCell) return -1;
    pos = a.FixedBoundary;
    for (int i = a.FirstGridCell; i < line; ++i) {
        const int e = a.GetExtent(i);
        pos += e < 0 ? 0 : e + lw;
        if (pos >= a.GridExtent) return -1;
    }
    return pos < a.GridExtent ? pos : -1;
}

// Turns an index range into a pixel range along one axis, clipped to what is shown. A range
// starting in the scrolled-off part begins at FirstGridCell, one wholly scrolled off gives false,
// and the end stops at the last cell shown even in part. to is the far edge of hi's cell, without
// its line.
bool TCustomGrid::boxAxis(const TGridAxisDrawInfo& a, int lo, int hi, int& from, int& to) const {
    lo = std::max(lo, 0);
    hi = std::min(hi, a.GridCellCount - 1);
    if (lo > hi) return false;
    if (lo >= a.FixedCellCount && lo < a.FirstGridCell) {
        if (hi < a.FirstGridCell) return false;  // scrolled out of view
        lo = a.FirstGridCell;
    }
    if (hi >= a.FirstGridCell) {
        // The last cell shown, perhaps only in part.
        int lastShown = a.LastFullVisibleCell;
        if (lastShown + 1 < a.GridCellCount && a.FullVisBoundary < a.GridExtent) ++lastShown;
        hi = std::max(lo, std::min(hi, lastShown));
    }
    const int start = linePos(a, lo);
    if (start < 0) return false;
    int end = linePos(a, hi);
    // An end cell that starts beyond the view stretches the box to the view's edge.
    if (end < 0) end = a.GridExtent;
    else end += std::max(0, a.GetExtent(hi));
    from = start;
    to = std::min(end, a.GridExtent);
    return true;
}

// Corners may come in any order. An empty TRect means no part of the range is shown, which
// invalidateBox takes as nothing to repaint.
TRect TCustomGrid::BoxRect(int left, int top, int right, int bottom) const {
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    TGridDrawInfo di;
    CalcDrawInfo(di);
    int x0, x1, y0, y1;
    if (!boxAxis(di.Horz, left, right, x0, x1) || !boxAxis(di.Vert, top, bottom, y0, y1)) return TRect();
    return TRect(x0, y0, x1, y1);
}

// Empty for an index out of range or a cell that is not on screen; a cell cut by the edge is
// clipped to the client area, and a hidden cell gets zero width. The empty result is what makes
// internalMove hide the editor when its cell scrolls away.
TRect TCustomGrid::CellRect(int col, int row) const {
    if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return TRect();
    TGridDrawInfo di;
    CalcDrawInfo(di);
    const int x = linePos(di.Horz, col), y = linePos(di.Vert, row);
    if (x < 0 || y < 0) return TRect();
    const int w = std::max(0, colWidths_[static_cast<std::size_t>(col)]);
    const int h = std::max(0, rowHeights_[static_cast<std::size_t>(row)]);
    return TRect(x, y, std::min(x + w, di.Horz.GridExtent), std::min(y + h, di.Vert.GridExtent));
}

int TCustomGrid::coordFromPoint(const TGridAxisDrawInfo& a, int pos) const {
    if (pos < 0 || pos >= a.GridExtent) return -1;
    const int lw = a.EffectiveLineWidth;
    int start = 0;
    if (pos < a.FixedBoundary) {
        for (int i = 0; i < a.FixedCellCount; ++i) {
            const int e = a.GetExtent(i);
            start += e < 0 ? 0 : e + lw;
            if (pos < start) return i;
        }
        return -1;
    }
    start = a.FixedBoundary;
    for (int i = a.FirstGridCell; i < a.GridCellCount && start < a.GridExtent; ++i) {
        const int e = a.GetExtent(i);
        start += e < 0 ? 0 : e + lw;
        if (pos < start) return i;
    }
    return -1;
}

// A miss on either axis gives {-1, -1}, so callers can test one coordinate.
TGridCoord TCustomGrid::MouseCoord(int x, int y) const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridCoord c{coordFromPoint(di.Horz, x), coordFromPoint(di.Vert, y)};
    if (c.X < 0 || c.Y < 0) return TGridCoord{-1, -1};
    return c;
}

void TCustomGrid::MouseToCell(int x, int y, int& col, int& row) const {
    TGridCoord c = MouseCoord(x, y);
    col = c.X;
    row = c.Y;
}

// Counts only scrolling columns shown whole; a column cut by the edge is not counted. Page keys
// and scroll-bar pages use this count.
int TCustomGrid::VisibleColCount() const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    return di.Horz.LastFullVisibleCell - topLeft_.X + 1;
}

int TCustomGrid::VisibleRowCount() const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    return di.Vert.LastFullVisibleCell - topLeft_.Y + 1;
}

int TCustomGrid::GridWidth() const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    return di.Horz.GridBoundary;
}

int TCustomGrid::GridHeight() const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    return di.Vert.GridBoundary;
}

int TCustomGrid::firstCellToShow(const TGridAxisDrawInfo& a, int last) const {
    // The first cell from which the cells up to last fit into the scrolling part.
    if (last < a.FixedCellCount) return last;
    const int lw = a.EffectiveLineWidth;
    int room = a.GridExtent + lw;
    int result = last;
    for (int i = last; i >= a.FixedCellCount; --i) {
        const int e = a.GetExtent(i);
        if (e <= 0) continue;
        room -= e + lw;
        if (room < a.FixedBoundary) {
            // When last has no width and the first sized cell before it already overflows, that
            // cell becomes the result, so the view still moves toward last.
            if (result == last && a.GetExtent(last) <= 0) result = i;
            break;
        }
        result = i;
    }
    return result;
}

// The largest top left that still keeps last in view; given the last column and row it is the
// scrolling limit used for the bars and for clamping.
TGridCoord TCustomGrid::calcMaxTopLeft(TGridCoord last, const TGridDrawInfo& info) const {
    return TGridCoord{firstCellToShow(info.Horz, last.X), firstCellToShow(info.Vert, last.Y)};
}

// ---- Current cell and scrolling ------------------------------------------------------------------

TGridRect TCustomGrid::Selection() const {
    // The rectangle between anchor and current in either order; in row-select mode its columns run
    // from the first scrolling one to the last.
    TGridRect r{std::min(anchor_.X, current_.X), std::min(anchor_.Y, current_.Y), std::max(anchor_.X, current_.X),
                std::max(anchor_.Y, current_.Y)};
    if (options_ & goRowSelect) {
        r.Left = fixedCols_;
        r.Right = colCount_ - 1;
    }
    return r;
}

// Left and Top become the anchor, Right and Bottom the current cell, each clamped into the grid.
// Unlike moveCurrent it does not call SelectCell, scroll or move the editor.
void TCustomGrid::SetSelection(const TGridRect& r) {
    TGridRect old = Selection();
    anchor_ = TGridCoord{std::clamp(r.Left, 0, colCount_ - 1), std::clamp(r.Top, 0, rowCount_ - 1)};
    current_ = TGridCoord{std::clamp(r.Right, 0, colCount_ - 1), std::clamp(r.Bottom, 0, rowCount_ - 1)};
    selectionMoved(old);
}

bool TCustomGrid::cellSelected(int col, int row) const {
    TGridRect s = Selection();
    return col >= s.Left && col <= s.Right && row >= s.Top && row <= s.Bottom;
}

void TCustomGrid::SetCol(int c) { MoveColRow(c, current_.Y, true, true); }
void TCustomGrid::SetRow(int r) { MoveColRow(current_.X, r, true, true); }

void TCustomGrid::MoveColRow(int col, int row, bool moveAnchor, bool show) { moveCurrent(col, row, moveAnchor, show); }

// Moves the current cell for keys, mouse, timer and the Col and Row setters; throws for an index
// outside the grid. On the current cell it only collapses the selection and scrolls the cell into
// view. Otherwise SelectCell may refuse; then the editor hides unless always shown, the anchor
// follows unless a range is being extended, and the old and new selections are repainted.
void TCustomGrid::moveCurrent(int col, int row, bool moveAnchor, bool show) {
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_) throw EInvalidGridOperation(kIndexError);
    if (col == current_.X && row == current_.Y) {
        if (moveAnchor && !(anchor_ == current_) && !(options_ & goRowSelect)) {
            TGridRect old = Selection();
            anchor_ = current_;
            selectionMoved(old);
        }
        if (show) clampInView(current_);
        return;
    }
    // A refusal leaves the current cell, the selection and the scrolling untouched.
    if (!SelectCell(col, row)) return;
    // Taken before current_ changes, so both the old and the new selection get repainted.
    TGridRect old = Selection();
    current_ = TGridCoord{col, row};
    if (!(options_ & goAlwaysShowEditor)) HideEditor();
    if (moveAnchor || !(options_ & goRangeSelect)) {
        anchor_ = current_;
        if (options_ & goRowSelect) anchor_.X = colCount_ - 1;
    }
    // In row-select mode current_.X stays on the first scrolling column, whatever column was asked
    // for.
    if (options_ & goRowSelect) current_.X = fixedCols_;
    if (show) clampInView(current_);
    selectionMoved(old);
    // Otherwise HideEditor above has cleared editorMode_, so this runs only when the editor is
    // always shown; it moves to the new cell and loads its text.
    if (editorMode_) updateEdit();
}

// The old and new boxes are repainted separately; BoxRect leaves out the parts out of view.
void TCustomGrid::selectionMoved(const TGridRect& old) {
    invalidateBox(old);
    invalidateBox(Selection());
}

void TCustomGrid::invalidateBox(const TGridRect& r) {
    TRect box = BoxRect(r.Left, r.Top, r.Right, r.Bottom);
    if (!box.IsEmpty()) InvalidateRect(box);
}

// Scrolls as little as needed to show cell whole: back to the cell when it lies before the view,
// forward to the first top left that shows it when it lies past the last cell shown whole. Fixed
// cells cause no scrolling on their axis.
void TCustomGrid::clampInView(TGridCoord cell) {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridCoord tl = topLeft_;
    if (cell.X >= fixedCols_) {
        // std::max below keeps a cell already in view from scrolling the view backwards.
        if (cell.X < tl.X) tl.X = cell.X;
        else if (cell.X > di.Horz.LastFullVisibleCell) tl.X = std::max(tl.X, firstCellToShow(di.Horz, cell.X));
    }
    if (cell.Y >= fixedRows_) {
        if (cell.Y < tl.Y) tl.Y = cell.Y;
        else if (cell.Y > di.Vert.LastFullVisibleCell) tl.Y = std::max(tl.Y, firstCellToShow(di.Vert, cell.Y));
    }
    MoveTopLeft(tl.X, tl.Y);
}

void TCustomGrid::SetTopRow(int r) { MoveTopLeft(topLeft_.X, r); }
void TCustomGrid::SetLeftCol(int c) { MoveTopLeft(c, topLeft_.Y); }

// Clamps the new top left between the first scrolling cell and the last cell; an unchanged
// position does nothing.
void TCustomGrid::MoveTopLeft(int left, int top) {
    left = std::clamp(left, fixedCols_, std::max(fixedCols_, colCount_ - 1));
    top = std::clamp(top, fixedRows_, std::max(fixedRows_, rowCount_ - 1));
    if (left == topLeft_.X && top == topLeft_.Y) return;
    // What is waiting to be painted is painted before the picture moves.
    Update();
    // The old position goes to topLeftMoved, which shifts the pixels by the distance between the
    // two. Pending repaints are done first because that shift moves pixels, and areas marked
    // before it would no longer match what they cover.
    TGridCoord old = topLeft_;
    topLeft_ = TGridCoord{left, top};
    topLeftMoved(old);
}

// Moves the bars, then shifts the shown pixels with ScrollWindow and leaves the uncovered band to
// be repainted. Everything is repainted instead when the jump is a screenful or more, when both
// axes moved at once, or when the host widget is not visible.
void TCustomGrid::topLeftMoved(TGridCoord old) {
    updateScrollPos();
    TGridDrawInfo di;
    CalcDrawInfo(di);
    // The pixels between the old and the new first cell, when fewer than the scrolling part holds.
    auto distance = [&](const TGridAxisDrawInfo& a, int from, int to, int& pixels) {
        const int lo = std::min(from, to), hi = std::max(from, to);
        const int room = a.GridExtent - a.FixedBoundary;
        pixels = 0;
        for (int i = lo; i < hi; ++i) {
            const int e = a.GetExtent(i);
            pixels += e < 0 ? 0 : e + a.EffectiveLineWidth;
            if (pixels >= room) return false;
        }
        if (from < to) pixels = -pixels;
        return true;
    };
    const TRect cr = ClientRect();
    int dx = 0, dy = 0;
    const bool horzOk = old.X == topLeft_.X || distance(di.Horz, old.X, topLeft_.X, dx);
    const bool vertOk = old.Y == topLeft_.Y || distance(di.Vert, old.Y, topLeft_.Y, dy);
    QWidget* shown = PaintHost() ? PaintHost()->AsWidget() : nullptr;
    if (!horzOk || !vertOk || (dx != 0 && dy != 0) || !shown || !shown->isVisible()) {
        InvalidateGrid();
    } else if (dx != 0) {
        // Only the band past the fixed columns moves; the clip rectangle keeps the moved pixels
        // out of the fixed part.
        TRect band(di.Horz.FixedBoundary, 0, cr.Right, cr.Bottom);
        ScrollWindow(Handle(), dx, 0, &band, &band);
    } else if (dy != 0) {
        TRect band(0, di.Vert.FixedBoundary, cr.Right, cr.Bottom);
        ScrollWindow(Handle(), 0, dy, &band, &band);
    }
    TopLeftChanged();
}

// Overridden by TCustomDrawGrid, which calls this first and then raises its event.
void TCustomGrid::TopLeftChanged() {
    // The editor follows its cell.
    if (editorMode_ && inplaceEdit_) updateEdit();
}

// Bar positions count scrolling cells only: position 0 is the first cell after the fixed ones.
void TCustomGrid::updateScrollPos() {
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth) SetScrollPos(Handle(), SB_HORZ, topLeft_.X - fixedCols_, true);
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth) SetScrollPos(Handle(), SB_VERT, topLeft_.Y - fixedRows_, true);
}

// Sets range, page and position of both bars, then pulls topLeft_ back when the view could show
// more of the last cells. updatingRange_ stops re-entry from the resize a bar can cause when it
// appears or goes, and is reset on an exception too.
void TCustomGrid::updateScrollRange() {
    if (updatingRange_) return;
    updatingRange_ = true;
    const bool horz = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
    const bool vert = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
    TGridDrawInfo di;
    TGridCoord maxTL;
    try {
        // A bar that appears or goes changes the room for the cells: again until it settles.
        for (int pass = 0; pass < 3; ++pass) {
            const TRect before = ClientRect();
            CalcDrawInfo(di);
            maxTL = calcMaxTopLeft(TGridCoord{colCount_ - 1, rowCount_ - 1}, di);
            // One position per scrolling cell; the page is what shows when scrolled to the end.
            auto setBar = [this](int bar, int count, int fixed, int maxFirst, int first) {
                SCROLLINFO si;
                si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
                si.nMin = 0;
                // Example: 20 rows, 1 fixed, largest first row 12: range 0 to 18, page 8, so the
                // thumb reaches the end exactly when row 12 is at the top.
                si.nMax = count - fixed - 1;
                si.nPage = static_cast<UINT>(count - maxFirst);
                si.nPos = first - fixed;
                SetScrollInfo(Handle(), bar, &si, true);
            };
            if (horz && Parent()) setBar(SB_HORZ, colCount_, fixedCols_, maxTL.X, topLeft_.X);
            if (vert && Parent()) setBar(SB_VERT, rowCount_, fixedRows_, maxTL.Y, topLeft_.Y);
            if (ClientRect() == before) break;
        }
    } catch (...) {
        updatingRange_ = false;
        throw;
    }
    updatingRange_ = false;
    // Every cell stays within reach: a grid that grew shows the cells its first ones hid.
    CalcDrawInfo(di);
    maxTL = calcMaxTopLeft(TGridCoord{colCount_ - 1, rowCount_ - 1}, di);
    // Without this a grid grown wider or taller could keep cells scrolled off while empty room
    // shows past the last cell.
    if (topLeft_.X > maxTL.X || topLeft_.Y > maxTL.Y)
        MoveTopLeft(std::min(topLeft_.X, maxTL.X), std::min(topLeft_.Y, maxTL.Y));
}

// Shared follow-up of width, height and line-width changes: new scroll range, the editor moved to
// its cell's new rectangle, full repaint.
void TCustomGrid::extentsChanged() {
    updateScrollRange();
    if (editorMode_ && inplaceEdit_) updateEdit();
    InvalidateGrid();
}

void TCustomGrid::ColWidthsChanged() { extentsChanged(); }
void TCustomGrid::RowHeightsChanged() { extentsChanged(); }

// ---- Invalidation --------------------------------------------------------------------------------

void TCustomGrid::InvalidateCell(int col, int row) { invalidateBox(TGridRect{col, row, col, row}); }
// The whole column, fixed rows included; BoxRect clips it to what is shown.
void TCustomGrid::InvalidateCol(int col) { invalidateBox(TGridRect{col, 0, col, rowCount_ - 1}); }
void TCustomGrid::InvalidateRow(int row) { invalidateBox(TGridRect{0, row, colCount_ - 1, row}); }
void TCustomGrid::InvalidateGrid() { Invalidate(); }

// ---- Moving columns and rows ---------------------------------------------------------------------

void TCustomGrid::MoveColumn(int fromIndex, int toIndex) {
    // Moves a column's width and tab stop and keeps current_ and anchor_ on the same columns;
    // descendants move their own data in ColumnMoved, as TStringGrid does with its cells.
    if (fromIndex == toIndex) return;
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= colCount_ || toIndex >= colCount_) throw EInvalidGridOperation(kIndexError);
    moveItem(colWidths_, fromIndex, toIndex);
    moveItem(tabStops_, fromIndex, toIndex);
    current_.X = followMove(current_.X, fromIndex, toIndex);
    anchor_.X = followMove(anchor_.X, fromIndex, toIndex);
    // Row selection keeps the anchor in the last column wherever the move took it.
    if (options_ & goRowSelect) anchor_.X = colCount_ - 1;
    ColumnMoved(fromIndex, toIndex);
    // Makes the editor load the current cell's text again, since the column index may now stand
    // for other data.
    if (inplaceEdit_) InvalidateEditor();
    InvalidateGrid();
}

void TCustomGrid::MoveRow(int fromIndex, int toIndex) {
    if (fromIndex == toIndex) return;
    if (fromIndex < 0 || toIndex < 0 || fromIndex >= rowCount_ || toIndex >= rowCount_) throw EInvalidGridOperation(kIndexError);
    moveItem(rowHeights_, fromIndex, toIndex);
    current_.Y = followMove(current_.Y, fromIndex, toIndex);
    anchor_.Y = followMove(anchor_.Y, fromIndex, toIndex);
    RowMoved(fromIndex, toIndex);
    if (inplaceEdit_) InvalidateEditor();
    InvalidateGrid();
}

// These default hooks allow every drag; overrides may change origin and target through the
// references or return false to refuse.
bool TCustomGrid::BeginColumnDrag(int&, int&, TPoint) { return true; }
bool TCustomGrid::EndColumnDrag(int&, int&, TPoint) { return true; }
bool TCustomGrid::BeginRowDrag(int&, int&, TPoint) { return true; }
bool TCustomGrid::EndRowDrag(int&, int&, TPoint) { return true; }
bool TCustomGrid::CheckColumnDrag(int&, int&, TPoint) { return true; }
bool TCustomGrid::CheckRowDrag(int&, int&, TPoint) { return true; }

// ---- Editor hosting ------------------------------------------------------------------------------

TInplaceEdit* TCustomGrid::CreateEditor() { return new TInplaceEdit(this); }

// The grid counts as active while it or its editor has the focus; painting uses this for the focus
// marks.
bool TCustomGrid::IsActiveControl() const {
    if (Focused()) return true;
    return inplaceEdit_ && inplaceEdit_->Focused();
}

// The editor shows only in editor mode with goEditing on and goRowSelect off, outside design time,
// and either always shown or while the grid or editor has the focus. Example: goEditing with
// goRowSelect masks to both bits, which differs from goEditing, so it is refused.
bool TCustomGrid::CanEditShow() {
    if ((options_ & (goRowSelect | goEditing)) != goEditing || !editorMode_) return false;
    if (ComponentState() & csDesigning) return false;
    return (options_ & goAlwaysShowEditor) || IsActiveControl();
}

bool TCustomGrid::CanEditModify() { return true; }

// Creates the editor on first need and reloads it when it is not on the current cell; the text is
// loaded while the editor is hidden and then fully selected, so typing replaces it.
void TCustomGrid::updateEdit() {
    if (!CanEditShow()) return;
    if (!inplaceEdit_) {
        inplaceEdit_ = CreateEditor();
        inplaceEdit_->SetGrid(this);
        inplaceEdit_->SetParent(this);
        inplaceCol_ = inplaceRow_ = -1;
    }
    if (current_.X != inplaceCol_ || current_.Y != inplaceRow_) {
        // hideEdit resets the editor's cell to -1, which is set to the current cell right after.
        hideEdit();
        inplaceCol_ = current_.X;
        inplaceRow_ = current_.Y;
        inplaceEdit_->UpdateContents();
        inplaceEdit_->SelectAll();
    }
    // Checked again because loading calls the overridable mask and text methods, which run outside
    // this class.
    if (CanEditShow()) inplaceEdit_->Move(CellRect(current_.X, current_.Y));
}

void TCustomGrid::hideEdit() {
    if (!inplaceEdit_) return;
    // Shown again, it takes the cell's text afresh.
    inplaceCol_ = inplaceRow_ = -1;
    if (inplaceEdit_->Visible()) inplaceEdit_->Hide();
}

// editorMode_ records that editing was asked for; whether the editor really shows is decided by
// CanEditShow.
void TCustomGrid::ShowEditor() {
    editorMode_ = true;
    updateEdit();
}

void TCustomGrid::HideEditor() {
    editorMode_ = false;
    hideEdit();
}

void TCustomGrid::SetEditorMode(bool b) {
    if (!b) HideEditor();
    else ShowEditor();
}

// Forces the editor to reload the current cell's text, for data that changed underneath it.
void TCustomGrid::InvalidateEditor() {
    inplaceCol_ = inplaceRow_ = -1;
    updateEdit();
    // An editor left up over its cell while another control of the window has the keyboard would go
    // on showing the text it had (handed to the cell as the keyboard left), whatever the cell holds
    // now: it goes, the cell shows its own text, and the editor comes back with that text when the
    // grid has the keyboard again.
    if (inplaceEdit_ && inplaceCol_ < 0 && inplaceEdit_->Visible() && keyboardElsewhere()) hideEdit();
}

// False also when there is no parent form or no active control.
bool TCustomGrid::keyboardElsewhere() const {
    const TCustomForm* form = GetParentForm(this);
    TWinControl* active = form ? form->ActiveControl() : nullptr;
    // The grid's own controls (its editor, an editor it hosts) are the grid's keyboard.
    return active && !ContainsControl(active);
}

// ---- Keys ----------------------------------------------------------------------------------------

LRESULT TCustomGrid::NativeDlgCode() const {
    // Characters are asked for only with goEditing on, since only then does typing open the
    // editor.
    LRESULT r = DLGC_WANTARROWS;
    if (options_ & goTabs) r |= DLGC_WANTTAB;
    if (options_ & goEditing) r |= DLGC_WANTCHARS;
    return r;
}

void TCustomGrid::WMGetDlgCode(TMessage& m) { m.Result = NativeDlgCode(); }

// True during a sizing or move drag, so Escape cancels it; otherwise only while an open editor has
// something to revert, and an always-shown editor holding the cell's own text lets Escape go to
// the dialog.
bool TCustomGrid::WantsEscape() {
    if (gridState_ != gsNormal) return true;
    if (!inplaceEdit_ || !inplaceEdit_->Visible()) return false;
    // An editor that stays open has work only while its text differs from the cell's.
    return !(options_ & goAlwaysShowEditor) || inplaceEdit_->Text() != GetEditText(current_.X, current_.Y);
}

void TCustomGrid::CMWantSpecialKey(TMessage& m) {
    TCustomControl::CMWantSpecialKey(m);
    if (m.Result == 0 && static_cast<WORD>(m.WParam) == VK_ESCAPE && WantsEscape()) m.Result = 1;
}

// The base handler runs first; a key zeroed there or refused by CanGridAcceptKey stops here.
// Escape cancels a drag or reverts the editor, F2 opens the editor with the caret at the end, and
// the movement keys work out a target cell that is clamped to the scrolling part and passed to
// moveCurrent.
void TCustomGrid::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    if (!CanGridAcceptKey(key, shift)) {
        key = 0;
        return;
    }
    if (key == VK_ESCAPE) {
        if (gridState_ != gsNormal) {
            CancelMode();
            key = 0;
            return;
        }
        // The text goes back to what the cell holds.
        if (inplaceEdit_ && inplaceEdit_->Visible()) {
            inplaceEdit_->UpdateContents();
            inplaceEdit_->SelectAll();
            if (!(options_ & goAlwaysShowEditor)) HideEditor();
        }
        return;
    }
    if (key == VK_F2) {
        if (options_ & goEditing) {
            SetEditorMode(true);
            if (inplaceEdit_ && inplaceEdit_->Visible()) inplaceEdit_->SetSelStart(inplaceEdit_->EditText().Length());
        }
        return;
    }
    const bool ctrl = shift & ssCtrl;
    TGridCoord cell = current_;
    // The page is the count of rows shown whole, at least 1. Example: 10 rows shown, current row
    // 15, 100 rows: Page Down targets row 25; near the end the clamp below stops at the last row.
    const int page = std::max(1, VisibleRowCount());
    switch (key) {
    case VK_UP: --cell.Y; break;
    case VK_DOWN: ++cell.Y; break;
    case VK_LEFT:
        // In row-select mode Left and Right scroll the columns instead of moving the current cell.
        if (options_ & goRowSelect) {
            MoveTopLeft(topLeft_.X - 1, topLeft_.Y);
            return;
        }
        --cell.X;
        break;
    case VK_RIGHT:
        if (options_ & goRowSelect) {
            MoveTopLeft(topLeft_.X + 1, topLeft_.Y);
            return;
        }
        ++cell.X;
        break;
    case VK_PRIOR: cell.Y -= page; break;
    case VK_NEXT: cell.Y += page; break;
    case VK_HOME:
        if (ctrl) cell.Y = fixedRows_;
        else cell.X = fixedCols_;
        break;
    case VK_END:
        if (ctrl) cell.Y = rowCount_ - 1;
        else cell.X = colCount_ - 1;
        break;
    case VK_TAB: {
        if (!(options_ & goTabs) || (shift & ssAlt)) return;
        // The next column that takes Tab, on to the next row after the last one.
        const bool back = shift & ssShift;
        TGridCoord c = current_;
        // Two rounds over the columns at most, so the search ends even when no column is a tab
        // stop; the cell reached last is then used.
        for (int guard = 0; guard < colCount_ * 2; ++guard) {
            c.X += back ? -1 : 1;
            if (c.X >= colCount_) {
                c.X = fixedCols_;
                if (++c.Y >= rowCount_) c.Y = fixedRows_;
            } else if (c.X < fixedCols_) {
                c.X = colCount_ - 1;
                if (--c.Y < fixedRows_) c.Y = rowCount_ - 1;
            }
            if (tabStops_[static_cast<std::size_t>(c.X)]) break;
        }
        cell = c;
        break;
    }
    default: return;
    }
    cell.X = std::clamp(cell.X, fixedCols_, colCount_ - 1);
    cell.Y = std::clamp(cell.Y, fixedRows_, rowCount_ - 1);
    // Tab does not extend the selection, since Shift+Tab moves backwards.
    const bool extend = (shift & ssShift) && (options_ & goRangeSelect) && key != VK_TAB;
    if (!(cell == current_)) moveCurrent(cell.X, cell.Y, !extend, true);
}

void TCustomGrid::KeyPress(WideChar& key) {
    TCustomControl::KeyPress(key);
    if (key == 0) return;
    // Tells a character the visible editor passed on from one typed to the grid itself.
    const bool fromEditor = inplaceEdit_ && inplaceEdit_->Visible();
    if (key == '\r' && !(options_ & goAlwaysShowEditor)) {
        // Return opens and closes the editor.
        SetEditorMode(!editorMode_);
        // Return typed in the grid is eaten here; one from the editor is left for
        // TInplaceEdit::KeyPress, which drops it.
        if (!fromEditor) key = 0;
        return;
    }
    if (!fromEditor && (options_ & goEditing) && key >= 32) {
        // A typed character opens the editor and is its first character.
        ShowEditor();
        if (inplaceEdit_ && inplaceEdit_->Visible()) {
            // forwardingChar_ keeps TInplaceEdit::KeyPress from handing the same character back to
            // the grid; it is cleared on an exception too.
            forwardingChar_ = true;
            try {
                inplaceEdit_->Perform(WM_CHAR, static_cast<WPARAM>(key), 0);
            } catch (...) {
                forwardingChar_ = false;
                throw;
            }
            forwardingChar_ = false;
            // The character now lives in the editor, so the grid does nothing more with it.
            key = 0;
        }
    }
}

// ---- Mouse ---------------------------------------------------------------------------------------

void TCustomGrid::CalcSizingState(int x, int y, TGridState& state, int& index, int& sizingPos, int& sizingOfs,
                                  const TGridDrawInfo& fixedInfo) {
    // Finds whether (x, y) lies on a border that may be dragged: column borders only within the
    // fixed rows right of the fixed columns, row borders only within the fixed columns below the
    // fixed rows. Without a hit the outputs are gsNormal and -1.
    state = gsNormal;
    index = -1;
    if (!(options_ & (goColSizing | goRowSizing))) return;
    TGridDrawInfo info = fixedInfo;
    const TRect cr = ClientRect();
    info.Horz.GridExtent = cr.Width();
    info.Vert.GridExtent = cr.Height();
    // A border of a scrolling cell near pos, within a band at least kSizingBand wide.
    auto axisState = [&](const TGridAxisDrawInfo& a, int pos, TGridState newState) {
        const int lw = a.EffectiveLineWidth;
        const int band = std::max(lw, kSizingBand);
        // The band is centred on the line: with line width 1 and band 7, back is 3, so positions
        // from edge - 3 to edge + 4 hit. sizingOfs is added back on each move, so the line keeps
        // its distance from the pointer instead of jumping to it.
        const int back = (band - lw) / 2;
        int edge = a.FixedBoundary;
        for (int i = a.FirstGridCell; i < a.GridCellCount; ++i) {
            const int e = a.GetExtent(i);
            if (e < 0) continue;
            // edge is the end of the cell itself, before its grid line.
            edge += e;
            if (edge > a.GridExtent) break;
            if (pos >= edge - back && pos <= edge - back + band) {
                state = newState;
                sizingPos = edge;
                sizingOfs = edge - pos;
                index = i;
                return;
            }
            edge += lw;
        }
    };
    // When both sizing options are on and the pointer is past both fixed parts, neither test
    // passes; column sizing is tried first.
    if (x > info.Horz.FixedBoundary && (options_ & goColSizing)) {
        if (y >= info.Vert.FixedBoundary) return;
        axisState(info.Horz, x, gsColSizing);
    } else if (y > info.Vert.FixedBoundary && (options_ & goRowSizing)) {
        if (x >= info.Horz.FixedBoundary) return;
        axisState(info.Vert, y, gsRowSizing);
    }
}

// Drawn with XOR, so the same line drawn twice restores the picture; callers draw once to show it
// and again at the old place to erase it before moving.
void TCustomGrid::drawSizingLine(const TGridDrawInfo& info) {
    TCanvas* c = Canvas();
    TPen saved;
    saved.Assign(c->Pen());
    // A black pen would leave the picture as it is under XOR.
    if (ColorToRGB(c->Pen()->Color()) == 0) c->Pen()->SetColor(clWhite);
    c->Pen()->SetStyle(psDot);
    c->Pen()->SetMode(pmXor);
    c->Pen()->SetWidth(1);
    if (gridState_ == gsRowSizing) {
        c->MoveTo(0, sizingPos_);
        c->LineTo(info.Horz.GridBoundary, sizingPos_);
    } else {
        c->MoveTo(sizingPos_, 0);
        c->LineTo(sizingPos_, info.Vert.GridBoundary);
    }
    c->Pen()->Assign(&saved);
}

void TCustomGrid::drawMove() {
    // The mark where the column (row) would go: a thick line at that border, XOR in the pen's colour.
    TGridDrawInfo di;
    CalcDrawInfo(di);
    const bool cols = gridState_ == gsColMoving;
    const TGridAxisDrawInfo& a = cols ? di.Horz : di.Vert;
    const int start = linePos(a, movePos_);
    if (start < 0) return;
    // When moving forward the mark stands at the target cell's far edge, otherwise at its near
    // edge, showing the side the column or row will land on.
    const int at = movePos_ > moveIndex_ ? start + std::max(0, a.GetExtent(movePos_)) : start;
    TCanvas* c = Canvas();
    TPen saved;
    saved.Assign(c->Pen());
    if (ColorToRGB(c->Pen()->Color()) == 0) c->Pen()->SetColor(clWhite);
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetMode(pmXor);
    c->Pen()->SetWidth(5);
    if (cols) {
        c->MoveTo(at, 0);
        c->LineTo(at, di.Vert.GridBoundary);
    } else {
        c->MoveTo(0, at);
        c->LineTo(di.Horz.GridBoundary, at);
    }
    c->Pen()->Assign(&saved);
    // Each call toggles the mark, so this tracks whether it is on screen; the move and the end of
    // the drag erase it only when set.
    moveMarkDrawn_ = !moveMarkDrawn_;
}

// Left or up when the pointer is over the fixed part or before the client area, right or down when
// past the last cell shown whole; both axes may be set.
TGridScrollDirection TCustomGrid::scrollDirection(TPoint p) const {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    TGridScrollDirection d = 0;
    if (p.x < di.Horz.FixedBoundary) d |= sdLeft;
    else if (p.x >= di.Horz.FullVisBoundary) d |= sdRight;
    if (p.y < di.Vert.FixedBoundary) d |= sdUp;
    else if (p.y >= di.Vert.FullVisBoundary) d |= sdDown;
    return d;
}

// Takes the focus unless the editor already has it, remembers the press, then decides: a double
// click on the current cell opens the editor; a left press on a sizable border starts sizing, on a
// fixed header a move drag, on the current cell with editing opens the editor, and on another cell
// moves the current cell and starts a selection drag.
void TCustomGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (!(ComponentState() & csDesigning) && CanFocus() && !Focused() &&
        !(inplaceEdit_ && inplaceEdit_->Focused()))
        SetFocus();
    hitTest_ = TPoint(x, y);
    lastMouse_ = TPoint(x, y);
    if (button == mbLeft && (shift & ssDouble)) {
        DblClick();
        // The second press on the current cell opens the editor there.
        TGridCoord cell = MouseCoord(x, y);
        // Row selection never opens the editor, matching CanEditShow.
        if ((options_ & goEditing) && !(options_ & goRowSelect) && cell == current_) ShowEditor();
    } else if (button == mbLeft) {
        TGridDrawInfo di;
        CalcFixedInfo(di);
        // CalcSizingState writes gridState_ directly, so a hit starts sizing at once.
        CalcSizingState(x, y, gridState_, sizingIndex_, sizingPos_, sizingOfs_, di);
        if (gridState_ != gsNormal) {
            CalcDrawInfo(di);
            // The first XOR line marks the border; every later move erases and redraws it.
            drawSizingLine(di);
            SetMouseCapture(true);
        } else {
            TGridCoord cell = MouseCoord(x, y);
            if (cell.X >= 0 && cell.Y >= 0) {
                // A fixed header cell above a scrolling column starts a column move; a row header
                // beside a scrolling row starts a row move.
                if (cell.Y < fixedRows_ && cell.X >= fixedCols_ && (options_ & goColMoving)) {
                    moveIndex_ = movePos_ = cell.X;
                    if (BeginColumnDrag(moveIndex_, movePos_, TPoint(x, y))) {
                        gridState_ = gsColMoving;
                        moveMarkDrawn_ = false;
                        SetMouseCapture(true);
                    }
                } else if (cell.X < fixedCols_ && cell.Y >= fixedRows_ && (options_ & goRowMoving)) {
                    moveIndex_ = movePos_ = cell.Y;
                    if (BeginRowDrag(moveIndex_, movePos_, TPoint(x, y))) {
                        gridState_ = gsRowMoving;
                        moveMarkDrawn_ = false;
                        SetMouseCapture(true);
                    }
                } else if (cell.X >= fixedCols_ && cell.Y >= fixedRows_) {
                    const bool onCurrent = cell == current_;
                    if ((options_ & goEditing) && onCurrent && !(options_ & goRowSelect)) {
                        ShowEditor();
                    } else {
                        // Shift with range selection keeps the anchor, so the press extends the
                        // selection.
                        moveCurrent(cell.X, cell.Y, !((shift & ssShift) && (options_ & goRangeSelect)), true);
                        gridState_ = gsSelecting;
                        // The timer goes on moving the selection while the pointer is held outside
                        // the cells, where no mouse move arrives if it stays still.
                        SetTimer(Handle(), kSelectTimer, kSelectInterval);
                        timerOn_ = true;
                    }
                }
            }
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

// During a move drag turns the pointer into a target index. Past the last cell shown whole the
// view scrolls one cell and the target becomes the last cell shown; over the fixed part it scrolls
// back one cell. The target stays out of the fixed cells, may be changed or refused by the check
// hook, and the mark is redrawn only when it changed.
void TCustomGrid::moveAndScroll(int mouse, int cellHit, const TGridDrawInfo& info, const TGridAxisDrawInfo& axis,
                                int scrollBar, TPoint mousePt) {
    // Beyond the scrolling part the view follows one cell at a time.
    int target = cellHit;
    if (mouse >= axis.FullVisBoundary && axis.LastFullVisibleCell < axis.GridCellCount - 1) {
        if (scrollBar == SB_HORZ) MoveTopLeft(topLeft_.X + 1, topLeft_.Y);
        else MoveTopLeft(topLeft_.X, topLeft_.Y + 1);
        TGridDrawInfo now;
        CalcDrawInfo(now);
        target = scrollBar == SB_HORZ ? now.Horz.LastFullVisibleCell : now.Vert.LastFullVisibleCell;
    } else if (mouse < axis.FixedBoundary && axis.FirstGridCell > axis.FixedCellCount) {
        if (scrollBar == SB_HORZ) MoveTopLeft(topLeft_.X - 1, topLeft_.Y);
        else MoveTopLeft(topLeft_.X, topLeft_.Y - 1);
        target = scrollBar == SB_HORZ ? topLeft_.X : topLeft_.Y;
    } else if (target < 0) {
        target = mouse < axis.FixedBoundary ? axis.FirstGridCell : axis.LastFullVisibleCell;
    }
    (void)info;
    target = std::max(target, axis.FixedCellCount);
    if (target == movePos_) return;
    int origin = moveIndex_, destination = target;
    const bool ok = scrollBar == SB_HORZ ? CheckColumnDrag(origin, destination, mousePt) : CheckRowDrag(origin, destination, mousePt);
    if (!ok) return;
    // The old mark is erased before movePos_ changes, since drawMove places the mark from
    // movePos_.
    if (moveMarkDrawn_) drawMove();
    movePos_ = destination;
    drawMove();
}

void TCustomGrid::MouseMove(TShiftState shift, int x, int y) {
    lastMouse_ = TPoint(x, y);
    switch (gridState_) {
    case gsColSizing:
    case gsRowSizing: {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        // Erase at the old place, move, draw at the new one; the XOR pair leaves no trace.
        drawSizingLine(di);
        sizingPos_ = (gridState_ == gsColSizing ? x : y) + sizingOfs_;
        drawSizingLine(di);
        break;
    }
    case gsColMoving:
    case gsRowMoving: {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        TGridCoord cell = MouseCoord(x, y);
        // -1 marks no cell under the pointer; moveAndScroll then scrolls back or picks the first
        // cell shown.
        if (gridState_ == gsColMoving) moveAndScroll(x, x < 0 ? -1 : cell.X, di, di.Horz, SB_HORZ, TPoint(x, y));
        else moveAndScroll(y, y < 0 ? -1 : cell.Y, di, di.Vert, SB_VERT, TPoint(x, y));
        break;
    }
    case gsSelecting: {
        TGridCoord cell = MouseCoord(x, y);
        // Fixed cells under the pointer leave the current cell as it is.
        if (cell.X >= fixedCols_ && cell.Y >= fixedRows_ && !(cell == current_))
            moveCurrent(cell.X, cell.Y, !(options_ & goRangeSelect), true);
        break;
    }
    default: break;
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomGrid::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    lastMouse_ = TPoint(x, y);
    // gridState_ is set back to normal first so code reached from here sees a finished drag; for
    // erasing, the old state is put back briefly, since drawSizingLine and drawMove pick the
    // direction from gridState_.
    const TGridState state = gridState_;
    gridState_ = gsNormal;
    switch (state) {
    case gsSelecting:
        if (timerOn_) {
            KillTimer(Handle(), kSelectTimer);
            timerOn_ = false;
        }
        break;
    case gsColSizing:
    case gsRowSizing: {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        gridState_ = state;
        drawSizingLine(di);
        gridState_ = gsNormal;
        SetMouseCapture(false);
        // The border ends where the mouse let go; the size is from the cell's start.
        const TGridAxisDrawInfo& a = state == gsColSizing ? di.Horz : di.Vert;
        const int start = linePos(a, sizingIndex_);
        if (start >= 0) {
            // Example: a column starting at 130 released at 200 gets width 70; a release left of
            // its start gives width 1, so sizing never hides a cell.
            const int size = std::max(1, sizingPos_ - start);
            if (state == gsColSizing) SetColWidths(sizingIndex_, size);
            else SetRowHeights(sizingIndex_, size);
        }
        break;
    }
    case gsColMoving:
    case gsRowMoving: {
        if (moveMarkDrawn_) {
            gridState_ = state;
            drawMove();
            gridState_ = gsNormal;
        }
        SetMouseCapture(false);
        int from = moveIndex_, to = movePos_;
        if (state == gsColMoving) {
            // The end hook may change or refuse the move; moving onto its own place is skipped.
            if (EndColumnDrag(from, to, TPoint(x, y)) && from != to) MoveColumn(from, to);
        } else {
            if (EndRowDrag(from, to, TPoint(x, y)) && from != to) MoveRow(from, to);
        }
        break;
    }
    default: break;
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

// Abandons a sizing or move drag without applying it: erases the XOR line or mark, stops the timer
// and releases the mouse capture.
void TCustomGrid::CancelMode() {
    switch (gridState_) {
    case gsColSizing:
    case gsRowSizing: {
        TGridDrawInfo di;
        CalcDrawInfo(di);
        drawSizingLine(di);
        break;
    }
    case gsColMoving:
    case gsRowMoving:
        if (moveMarkDrawn_) drawMove();
        break;
    default: break;
    }
    if (timerOn_) {
        KillTimer(Handle(), kSelectTimer);
        timerOn_ = false;
    }
    if (gridState_ != gsNormal) SetMouseCapture(false);
    gridState_ = gsNormal;
}

// One step per timer tick toward direction, kept inside the scrolling cells; moveCurrent then
// scrolls the view to follow.
void TCustomGrid::TimedScroll(TGridScrollDirection direction) {
    TGridCoord cell = current_;
    if (direction & sdLeft) cell.X = std::max(fixedCols_, cell.X - 1);
    if (direction & sdRight) cell.X = std::min(colCount_ - 1, cell.X + 1);
    if (direction & sdUp) cell.Y = std::max(fixedRows_, cell.Y - 1);
    if (direction & sdDown) cell.Y = std::min(rowCount_ - 1, cell.Y + 1);
    if (!(cell == current_)) moveCurrent(cell.X, cell.Y, !(options_ & goRangeSelect), true);
}

// When the base class used the wheel it wins; otherwise the view moves one row per call and the
// wheel is reported as used.
bool TCustomGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    if (TCustomControl::DoMouseWheelDown(shift, mousePos)) return true;
    MoveTopLeft(topLeft_.X, topLeft_.Y + 1);
    return true;
}

bool TCustomGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomControl::DoMouseWheelUp(shift, mousePos)) return true;
    MoveTopLeft(topLeft_.X, topLeft_.Y - 1);
    return true;
}

// ---- Messages ------------------------------------------------------------------------------------

void TCustomGrid::Dispatch(TMessage& m) {
    // A Ctl3D change recreates the window since CreateParams picks the border by Ctl3D; a
    // recreated window gets its scroll bars set again.
    switch (m.Msg) {
    case WM_HSCROLL: WMHScroll(m); break;
    case WM_VSCROLL: WMVScroll(m); break;
    case CM_CTL3DCHANGED:
        TCustomControl::Dispatch(m);
        RecreateWnd();
        break;
    case CM_RECREATEWND:
        TCustomControl::Dispatch(m);
        updateScrollRange();
        break;
    default: TCustomControl::Dispatch(m); break;
    }
}

// Maps a scroll-bar command to a new first scrolling cell: lines move one cell, pages move by the
// count shown whole, thumb positions are bar positions plus the fixed count. The result is clamped
// between the first scrolling cell and the largest top left.
void TCustomGrid::scrollBarMessage(int bar, WORD code) {
    TGridDrawInfo di;
    CalcDrawInfo(di);
    const TGridCoord maxTL = calcMaxTopLeft(TGridCoord{colCount_ - 1, rowCount_ - 1}, di);
    const bool horz = bar == SB_HORZ;
    const int fixed = horz ? fixedCols_ : fixedRows_;
    const int first = horz ? topLeft_.X : topLeft_.Y;
    const int last = horz ? maxTL.X : maxTL.Y;
    const int page = std::max(1, horz ? VisibleColCount() : VisibleRowCount());
    int to = first;
    switch (code) {
    case SB_LINEUP: to = first - 1; break;
    case SB_LINEDOWN: to = first + 1; break;
    case SB_PAGEUP: to = first - page; break;
    case SB_PAGEDOWN: to = first + page; break;
    case SB_TOP: to = fixed; break;
    case SB_BOTTOM: to = last; break;
    case SB_THUMBTRACK:
        // Without goThumbTracking dragging the thumb leaves the view still, and it moves when the
        // thumb is released.
        if (!(options_ & goThumbTracking)) return;
        [[fallthrough]];
    case SB_THUMBPOSITION: {
        SCROLLINFO si;
        si.fMask = SIF_TRACKPOS;
        if (!GetScrollInfo(Handle(), bar, &si)) return;
        to = fixed + si.nTrackPos;
        break;
    }
    default: return;
    }
    to = std::clamp(to, fixed, std::max(fixed, last));
    if (horz) MoveTopLeft(to, topLeft_.Y);
    else MoveTopLeft(topLeft_.X, to);
    // After a thumb drag the bar is set to the position actually used, which clamping may have
    // changed.
    if (code == SB_THUMBPOSITION || code == SB_THUMBTRACK) updateScrollPos();
}

// LParam names the sending scroll-bar control; only the grid's own bars, with LParam 0, are
// handled.
void TCustomGrid::WMHScroll(TMessage& m) {
    if (m.LParam == 0) scrollBarMessage(SB_HORZ, LOWORD(m.WParam));
}

void TCustomGrid::WMVScroll(TMessage& m) {
    if (m.LParam == 0) scrollBarMessage(SB_VERT, LOWORD(m.WParam));
}

// While idle, shows a split cursor over a sizable border; the position comes from the message
// position, since no mouse move may have happened yet.
void TCustomGrid::WMSetCursor(TMessage& m) {
    if (LOWORD(static_cast<std::uintptr_t>(m.LParam)) == HTCLIENT && gridState_ == gsNormal) {
        const DWORD at = GetMessagePos();
        const TPoint p = ScreenToClient(TPoint(GET_X_LPARAM(at), GET_Y_LPARAM(at)));
        TGridDrawInfo di;
        CalcFixedInfo(di);
        TGridState state = gsNormal;
        int index = 0, pos = 0, ofs = 0;
        CalcSizingState(p.x, p.y, state, index, pos, ofs, di);
        if (state == gsColSizing || state == gsRowSizing) {
            ::SetCursor(Screen->Cursors(state == gsColSizing ? crHSplit : crVSplit));
            m.Result = 1;
            return;
        }
    }
    TCustomControl::WMSetCursor(m);
}

// Each tick while selecting moves one cell toward the pointer, using the last position a mouse
// event recorded.
void TCustomGrid::WMTimer(TMessage& m) {
    if (m.WParam == kSelectTimer && gridState_ == gsSelecting) {
        const TGridScrollDirection d = scrollDirection(lastMouse_);
        if (d != 0) TimedScroll(d);
        return;
    }
    TCustomControl::WMTimer(m);
}

void TCustomGrid::WMCancelMode(TMessage& m) {
    CancelMode();
    TCustomControl::WMCancelMode(m);
}

// A cancel sent by the grid or its editor does not end the grid's own drag.
void TCustomGrid::CMCancelMode(TMessage& m) {
    auto* sender = reinterpret_cast<TControl*>(m.LParam);
    if (sender != this && sender != inplaceEdit_) CancelMode();
    TCustomControl::CMCancelMode(m);
}

// A new size changes the scroll ranges and may move or cut the editor's cell.
void TCustomGrid::WMSize(TMessage& m) {
    TCustomControl::WMSize(m);
    updateScrollRange();
    if (editorMode_ && inplaceEdit_) updateEdit();
}

// Focus coming back from the editor needs nothing; from elsewhere the selection is repainted in
// focused colours and the editor shows again when in editor mode.
void TCustomGrid::WMSetFocus(TMessage& m) {
    TCustomControl::WMSetFocus(m);
    if (!inplaceEdit_ || reinterpret_cast<TWinControl*>(m.WParam) != inplaceEdit_) {
        invalidateBox(Selection());
        updateEdit();
    }
}

// Repaints the selection, since focused and unfocused cells are drawn differently.
void TCustomGrid::WMKillFocus(TMessage& m) {
    TCustomControl::WMKillFocus(m);
    invalidateBox(Selection());
}

// ---- Painting ------------------------------------------------------------------------------------

void TCustomGrid::paintLines(const TGridDrawInfo& di, int colFrom, int colTo, int rowFrom, int rowTo, TRect area,
                             unsigned vertOption, unsigned horzOption, TColor on, TColor off) {
    // Fills the grid lines of one region with rectangles: after each shown column a vertical band
    // of the line width, after each shown row a horizontal one. The width is kept when either the
    // fixed or the data option of that direction is on, so with this region's option off its lines
    // are painted in off, the background colour.
    if (area.IsEmpty()) return;
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    const int lwx = di.Horz.EffectiveLineWidth, lwy = di.Vert.EffectiveLineWidth;
    if (lwx > 0) {
        c->Brush()->SetColor((options_ & vertOption) ? on : off);
        int x = area.Left;
        for (int col = colFrom; col <= colTo && x < area.Right; ++col) {
            const int w = colWidths_[static_cast<std::size_t>(col)];
            if (w < 0) continue;
            x += w;
            c->FillRect(TRect(x, area.Top, std::min(x + lwx, area.Right), area.Bottom));
            x += lwx;
        }
    }
    if (lwy > 0) {
        c->Brush()->SetColor((options_ & horzOption) ? on : off);
        int y = area.Top;
        for (int row = rowFrom; row <= rowTo && y < area.Bottom; ++row) {
            const int h = rowHeights_[static_cast<std::size_t>(row)];
            if (h < 0) continue;
            y += h;
            c->FillRect(TRect(area.Left, y, area.Right, std::min(y + lwy, area.Bottom)));
            y += lwy;
        }
    }
}

void TCustomGrid::paintCells(const TGridDrawInfo& di, int colFrom, int colTo, int rowFrom, int rowTo, TRect area,
                             TColor color, bool fixed, bool focusedGrid) {
    // Paints one region's cells row by row from area's corner; hidden cells take no room, and
    // cells outside the clip rectangle grown by one pixel are skipped. Each cell's state sets its
    // colours before DrawCell, then fixed cells get a raised edge and the focused cell a focus
    // rectangle.
    if (area.IsEmpty()) return;
    TCanvas* c = Canvas();
    TRect clip = c->ClipRect();
    InflateRect(clip, 1, 1);
    const bool editorShown = inplaceEdit_ && inplaceEdit_->Visible();
    const int lwx = di.Horz.EffectiveLineWidth, lwy = di.Vert.EffectiveLineWidth;
    int y = area.Top;
    for (int row = rowFrom; row <= rowTo && y < area.Bottom; ++row) {
        const int h = rowHeights_[static_cast<std::size_t>(row)];
        if (h < 0) continue;
        int x = area.Left;
        for (int col = colFrom; col <= colTo && x < area.Right; ++col) {
            const int w = colWidths_[static_cast<std::size_t>(col)];
            if (w < 0) continue;
            // The whole cell, also where the area's edge cuts it: its text stands where it will stand when
            // a scroll brings the rest into view, so a picture moved by a scroll stays whole.
            TRect r(x, y, x + w, y + h);
            x += w + lwx;
            if (r.IsEmpty()) continue;
            TRect hit;
            if (!IntersectRect(hit, r, clip)) continue;
            TGridDrawState state = 0;
            if (fixed) {
                state = gdFixed;
            } else {
                const bool current = col == current_.X && row == current_.Y;
                if (current && focusedGrid) state |= gdFocused;
                if (cellSelected(col, row)) state |= gdSelected;
                // The editor shows the current cell.
                if (current && editorShown) continue;
            }
            if (defaultDrawing_) {
                c->Font()->Assign(Font());
                c->Brush()->SetStyle(bsSolid);
                // Selected cells are highlighted, except the focused current cell, which keeps the
                // plain colour unless goDrawFocusSelected or row selection is on.
                if ((state & gdSelected) &&
                    (!(state & gdFocused) || (options_ & (goDrawFocusSelected | goRowSelect)))) {
                    c->Brush()->SetColor(clHighlight);
                    c->Font()->SetColor(clHighlightText);
                } else {
                    c->Brush()->SetColor(color);
                }
                c->FillRect(r);
            }
            DrawCell(col, row, r, state);
            if (fixed && Ctl3D() && (options_ & (goFixedHorzLine | goFixedVertLine))) {
                TRect e = r;
                unsigned sides = 0;
                if (options_ & goFixedVertLine) sides |= BF_LEFT | BF_RIGHT;
                if (options_ & goFixedHorzLine) sides |= BF_TOP | BF_BOTTOM;
                DrawEdge(c, e, BDR_RAISEDINNER, sides);
            }
            // No focus rectangle when the editor is always shown with editing on, since the editor
            // marks the cell.
            if (defaultDrawing_ && (state & gdFocused) && !(options_ & goRowSelect) &&
                (options_ & (goEditing | goAlwaysShowEditor)) != (goEditing | goAlwaysShowEditor)) {
                TRect f = r;
                c->DrawFocusRect(f);
            }
        }
        y += h + lwy;
    }
}

// Paints four regions, the fixed corner, the header over the scrolled columns, the fixed columns
// beside the scrolled rows and the data; lines first, then cells. Past the last cell the client
// area takes the grid's colour.
void TCustomGrid::Paint() {
    TCanvas* c = Canvas();
    TGridDrawInfo di;
    CalcDrawInfo(di);
    const TRect cr = ClientRect();
    const TColor fixedLine = clBlack;
    // Data lines are grey on a silver background and silver otherwise, so they stay visible.
    const TColor dataLine = ColorToRGB(Color()) == ColorToRGB(clSilver) ? clGray : clSilver;
    const bool focusedGrid = IsActiveControl();
    // The last scrolling cell shown, perhaps in part.
    auto lastShown = [](const TGridAxisDrawInfo& a) {
        int last = a.LastFullVisibleCell;
        if (last + 1 < a.GridCellCount && a.FullVisBoundary < a.GridExtent) ++last;
        return std::min(last, a.GridCellCount - 1);
    };
    const int lastCol = lastShown(di.Horz), lastRow = lastShown(di.Vert);
    const int fx = std::min(di.Horz.FixedBoundary, cr.Right), fy = std::min(di.Vert.FixedBoundary, cr.Bottom);
    const int gx = std::min(di.Horz.GridBoundary, cr.Right), gy = std::min(di.Vert.GridBoundary, cr.Bottom);
    const TRect corner(0, 0, fx, fy), top(fx, 0, gx, fy), left(0, fy, fx, gy), data(fx, fy, gx, gy);
    const unsigned fixedLines[2] = {goFixedVertLine, goFixedHorzLine};
    paintLines(di, 0, fixedCols_ - 1, 0, fixedRows_ - 1, corner, fixedLines[0], fixedLines[1], fixedLine, fixedColor_);
    paintLines(di, topLeft_.X, lastCol, 0, fixedRows_ - 1, top, fixedLines[0], fixedLines[1], fixedLine, fixedColor_);
    paintLines(di, 0, fixedCols_ - 1, topLeft_.Y, lastRow, left, fixedLines[0], fixedLines[1], fixedLine, fixedColor_);
    paintLines(di, topLeft_.X, lastCol, topLeft_.Y, lastRow, data, goVertLine, goHorzLine, dataLine, Color());
    paintCells(di, 0, fixedCols_ - 1, 0, fixedRows_ - 1, corner, fixedColor_, true, focusedGrid);
    paintCells(di, topLeft_.X, lastCol, 0, fixedRows_ - 1, top, fixedColor_, true, focusedGrid);
    paintCells(di, 0, fixedCols_ - 1, topLeft_.Y, lastRow, left, fixedColor_, true, focusedGrid);
    paintCells(di, topLeft_.X, lastCol, topLeft_.Y, lastRow, data, Color(), false, focusedGrid);
    // In row-select mode the focus mark is one rectangle around the whole selection instead of one
    // per cell.
    if ((options_ & goRowSelect) && focusedGrid && defaultDrawing_ && !(ComponentState() & csDesigning)) {
        TGridRect s = Selection();
        TRect box = BoxRect(s.Left, s.Top, s.Right, s.Bottom);
        if (!box.IsEmpty()) c->DrawFocusRect(box);
    }
    // Beyond the cells: the grid's colour.
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    if (gx < cr.Right) c->FillRect(TRect(gx, 0, cr.Right, cr.Bottom));
    if (gy < cr.Bottom) c->FillRect(TRect(0, gy, gx, cr.Bottom));
}

// ---- TCustomDrawGrid -----------------------------------------------------------------------------

void TCustomDrawGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    // The drawing is left to the event handler.
    OnDrawCell(this, col, row, rect, state);
}

// Allowed unless the handler clears can; a refusal stops moveCurrent before anything changes.
bool TCustomDrawGrid::SelectCell(int col, int row) {
    bool can = true;
    OnSelectCell(this, col, row, can);
    return can;
}

// The base call moves the editor first, so the handler sees the editor at its new place.
void TCustomDrawGrid::TopLeftChanged() {
    TCustomGrid::TopLeftChanged();
    OnTopLeftChanged(this);
}

void TCustomDrawGrid::ColumnMoved(int fromIndex, int toIndex) { OnColumnMoved(this, fromIndex, toIndex); }
void TCustomDrawGrid::RowMoved(int fromIndex, int toIndex) { OnRowMoved(this, fromIndex, toIndex); }

// An empty mask unless the handler fills one in.
AnsiString TCustomDrawGrid::GetEditMask(int col, int row) {
    AnsiString s;
    OnGetEditMask(this, col, row, s);
    return s;
}

AnsiString TCustomDrawGrid::GetEditText(int col, int row) {
    AnsiString s;
    OnGetEditText(this, col, row, s);
    return s;
}

void TCustomDrawGrid::SetEditText(int col, int row, const AnsiString& value) { OnSetEditText(this, col, row, value); }

// ---- TStringGrid ---------------------------------------------------------------------------------

TStringGrid::TStringGrid(TComponent* owner) : TCustomDrawGrid(owner) {}

TStringGrid::~TStringGrid() { Destroying_(); }

// Storage is sparse: rows_ holds one pointer per row, null until a cell of that row is written,
// and each row grows only on writes. With create false a missing cell gives nullptr; with create
// true missing rows and cells are made. Negative indices give nullptr in both cases.
TStringGrid::Cell* TStringGrid::cell(int col, int row, bool create) {
    if (col < 0 || row < 0) return nullptr;
    if (row >= static_cast<int>(rows_.size())) {
        if (!create) return nullptr;
        rows_.resize(static_cast<std::size_t>(row) + 1);
    }
    auto& r = rows_[static_cast<std::size_t>(row)];
    if (!r) {
        if (!create) return nullptr;
        r = std::make_unique<RowCells>();
    }
    if (col >= static_cast<int>(r->size())) {
        if (!create) return nullptr;
        // Example: ColCount 5, writing column 2 of a new row makes 5 cells; writing column 7 makes
        // 8.
        r->resize(static_cast<std::size_t>(std::max(col + 1, ColCount())));
    }
    return &(*r)[static_cast<std::size_t>(col)];
}

const TStringGrid::Cell* TStringGrid::cell(int col, int row) const {
    if (col < 0 || row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    const auto& r = rows_[static_cast<std::size_t>(row)];
    if (!r || col >= static_cast<int>(r->size())) return nullptr;
    return &(*r)[static_cast<std::size_t>(col)];
}

// Cells never written read as empty text.
AnsiString TStringGrid::Cells(int col, int row) const {
    const Cell* c = cell(col, row);
    return c ? c->text : AnsiString();
}

// Creates the cell when needed; the same text again does nothing, so there is no repaint or editor
// reload.
void TStringGrid::SetCells(int col, int row, const AnsiString& s) {
    Cell* c = cell(col, row, true);
    if (!c || c->text == s) return;
    c->text = s;
    InvalidateCell(col, row);
    // The editor over the cell shows the new text (unless the text came from it).
    if (!settingFromEditor_ && InplaceEditor() && InplaceEditor()->Visible() && col == Col() && row == Row())
        InvalidateEditor();
}

TObject* TStringGrid::Objects(int col, int row) const {
    const Cell* c = cell(col, row);
    return c ? c->object : nullptr;
}

// Stores the pointer as given, without a repaint.
void TStringGrid::SetObjects(int col, int row, TObject* o) {
    if (Cell* c = cell(col, row, true)) c->object = o;
}

void TStringGrid::DrawCell(int col, int row, TRect rect, TGridDrawState state) {
    // The text starts 2 pixels inside the cell and is clipped to it; the draw event still runs
    // afterwards.
    if (DefaultDrawing()) Canvas()->TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
    TCustomDrawGrid::DrawCell(col, row, rect, state);
}

// Each existing row is first lengthened to reach both indices, so short rows move correctly; null
// rows have nothing to move.
void TStringGrid::ColumnMoved(int fromIndex, int toIndex) {
    for (auto& r : rows_) {
        if (!r) continue;
        const int need = std::max(fromIndex, toIndex) + 1;
        if (static_cast<int>(r->size()) < need) r->resize(static_cast<std::size_t>(need));
        moveItem(*r, fromIndex, toIndex);
    }
    TCustomDrawGrid::ColumnMoved(fromIndex, toIndex);
}

// rows_ is padded with null rows to reach both indices before the move.
void TStringGrid::RowMoved(int fromIndex, int toIndex) {
    const int need = std::max(fromIndex, toIndex) + 1;
    if (static_cast<int>(rows_.size()) < need) rows_.resize(static_cast<std::size_t>(need));
    moveItem(rows_, fromIndex, toIndex);
    TCustomDrawGrid::RowMoved(fromIndex, toIndex);
}

// The handler sees the cell's text and may replace what the editor shows.
AnsiString TStringGrid::GetEditText(int col, int row) {
    AnsiString s = Cells(col, row);
    OnGetEditText(this, col, row, s);
    return s;
}

// settingFromEditor_ keeps SetCells from reloading the editor with the text it just sent, which
// would select all its text again at every keystroke; it is reset on an exception too. The edit
// event follows.
void TStringGrid::SetEditText(int col, int row, const AnsiString& value) {
    settingFromEditor_ = true;
    try {
        SetCells(col, row, value);
    } catch (...) {
        settingFromEditor_ = false;
        throw;
    }
    settingFromEditor_ = false;
    TCustomDrawGrid::SetEditText(col, row, value);
}
