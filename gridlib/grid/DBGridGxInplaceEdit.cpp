// The grid's cell editor: the edit style of the current column with its main button and the
// column's edit buttons, the formatting rectangle left to the text, keys (lookup and key-list
// completion, Delete and Backspace on lookups, word-wrapped lines, the grid's own shortcuts and the
// buttons' shortcuts), paste, the image before the text and the mark of an empty required field.
#include "gridlib/grid/DBGridGx.h"

#include "gui/Clipbrd.h"
#include "gui/WinApi.h"

#include <climits>
#include <cmath>

namespace {

// Rounds to the nearest integer under the current floating-point rounding mode; in the default
// mode halves go to the even neighbour, so 1.5 and 2.5 both give 2.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

// Takes the first n characters, not bytes, as split by Utf8Chars: for "ÄBC" and n = 2 the result
// is "ÄB". An n past the end gives the whole string, and an n of zero or less gives an empty one.
AnsiString leftChars(const AnsiString& s, int n) {
    const std::vector<std::string> chars = Utf8Chars(s.str());
    std::string out;
    for (int i = 0; i < n && i < static_cast<int>(chars.size()); ++i) out += chars[static_cast<std::size_t>(i)];
    return AnsiString(out);
}

// Takes every character from index from to the end. A negative from counts as 0, and a from past
// the end gives an empty string. leftChars(s, k) + charsFrom(s, k) rebuilds s for any k, which is
// how the key handlers below cut a selection out of the text.
AnsiString charsFrom(const AnsiString& s, int from) {
    const std::vector<std::string> chars = Utf8Chars(s.str());
    std::string out;
    for (int i = std::max(0, from); i < static_cast<int>(chars.size()); ++i) out += chars[static_cast<std::size_t>(i)];
    return AnsiString(out);
}

// Lookup fields and key pick lists are the column types whose text must match a list entry, so
// Delete, Backspace, typing and paste get their own handling for them.
bool isLookupKind(TColumnGxType t) { return t == ctLookupField || t == ctKeyPickList; }

// Each edit style that is neither ellipsis nor up-down shows the drop-down arrow face. For
// esNoneGx the face does not matter, because the main button is hidden then.
TEditButtonStyleGx mainButtonStyle(TInplaceEditStyleGx s) {
    switch (s) {
    case esEllipsisGx: return ebsEllipsisGx;
    case esUpDownGx: return ebsUpDownGx;
    default: return ebsDropDownGx;
    }
}

}  // namespace

// The first entry that begins with text (the locale's case-insensitive comparison); -1 when none.
int PickListPrefixIndex(const TStrings* list, const AnsiString& text) {
    // A missing list finds nothing.
    if (!list) return -1;
    // Counted in characters, so an entry is compared only on the typed text's length. For the list
    // {"Apple", "Apricot"}, "ap" finds 0 and "apr" finds 1. Entries shorter than the text are
    // skipped before they are compared.
    const int n = CharCount(text);
    for (int i = 0; i < list->Count(); ++i) {
        const AnsiString entry = list->Strings(i);
        if (CharCount(entry) >= n && AnsiStrLIComp(entry, text, n) == 0) return i;
    }
    return -1;
}

// The entry equal to text by the locale's case-insensitive comparison; -1 when none.
int PickListTextIndex(const TStrings* list, const AnsiString& text) {
    // A null list finds nothing. With duplicate entries the first one wins.
    if (!list) return -1;
    for (int i = 0; i < list->Count(); ++i)
        if (AnsiCompareText(list->Strings(i), text) == 0) return i;
    return -1;
}

// ---- Edit style of a column ---------------------------------------------------------------------------

TInplaceEditStyleGx GetColumnEditStyle(TColumnGx* column, bool designing) {
    // An explicit button style on the column decides the style outright. Only cbsAuto goes on to
    // derive the style from the field.
    if (!column) return esNoneGx;
    switch (column->ButtonStyle()) {
    case cbsEllipsis: return esEllipsisGx;
    case cbsUpDown: return esUpDownGx;
    case cbsDropDown: return esDropDownGx;
    case cbsNone: return esNoneGx;
    case cbsAuto: break;
    }
    TField* f = column->Field();
    if (!f) return esNoneGx;
    // A lookup field gets the data list only when it has key fields and all of them can be
    // modified (design time excepted). The column must not be explicitly read-only, and the grid
    // must not be read-only. The data link must also be active and writable. Failing any of these,
    // the style is none.
    if (f->FieldKind() == fkLookup) {
        std::vector<TField*> keys;
        if (f->DataSet() && !f->KeyFields().IsEmpty()) f->DataSet()->GetFieldList(keys, f->KeyFields());
        TCustomDBGridGx* g = column->Grid();
        const bool ok = !keys.empty() && (designing || AllFieldsCanModify(keys)) &&
                        !(column->IsAssigned(cvReadOnly) && column->ReadOnly()) && g && !g->ReadOnly() &&
                        g->DataLink()->Active() && !g->DataLink()->ReadOnly();
        return ok ? esDataListGx : esNoneGx;
    }
    // A pick list counts only when it has entries and the column is not read-only.
    const TStrings* picks = column->PickListIfAny();
    if (picks && picks->Count() > 0 && !column->ReadOnly()) return esPickListGx;
    const TFieldType t = f->DataType();
    // Date, date-time and timestamp fields drop down the calendar. Every other field type gets no
    // button at all.
    if ((t == ftDate || t == ftDateTime || t == ftTimeStamp) && !column->ReadOnly()) return esCalendarGx;
    return esNoneGx;
}

// ---- Construction --------------------------------------------------------------------------------------

TDBGridInplaceEdit::TDBGridInplaceEdit(TComponent* owner) : TInplaceEdit(owner) {
    // lookupSource_ is owned here and given a dataset only while a list is open; Notification
    // clears it when that list goes away.
    lookupSource_ = std::make_unique<TDataSource>(this);
    // The canvas is bound to the editor so CalcEditRect can measure text with the editor's own
    // font.
    canvas_ = std::make_unique<TControlCanvas>();
    canvas_->SetControl(this);
    editStyle_ = esNoneGx;
}

TDBGridInplaceEdit::~TDBGridInplaceEdit() {
    // Only the current column's MRU list is reached, the one UpdateContents last hooked. Its
    // handlers are cleared so the list cannot call back into the destroyed editor.
    if (TMRUListGx* l = MRUList()) {
        l->OnSetDropDown = TNotifyEvent();
        l->OnSetCloseUp = {};
    }
    canvas_.reset();
}

// Null when the editor sits in a grid that is not a TCustomDBGridGx.
TCustomDBGridGx* TDBGridInplaceEdit::DBGrid() const { return dynamic_cast<TCustomDBGridGx*>(Grid()); }

// The column of the grid's selected index, or null when that index lies outside the column
// collection (for example -1).
TColumnGx* TDBGridInplaceEdit::Column() const {
    TCustomDBGridGx* g = DBGrid();
    if (!g) return nullptr;
    const int i = g->SelectedIndex();
    if (i < 0 || i >= g->Columns()->Count()) return nullptr;
    return g->Columns()->Items(i);
}

TMRUListGx* TDBGridInplaceEdit::MRUList() const {
    TColumnGx* c = Column();
    return c ? c->MRUList() : nullptr;
}

bool TDBGridInplaceEdit::MRUDroppedDown() const {
    TMRUListGx* l = MRUList();
    return l && l->IsDroppedDown;
}

TInplaceEditStyleGx TDBGridInplaceEdit::GetColumnEditStyle(TColumnGx* column) const {
    // At design time a lookup column gets the data list even when its key fields cannot be
    // modified.
    return ::GetColumnEditStyle(column, (ComponentState() & csDesigning) != 0);
}

void TDBGridInplaceEdit::Notification(TComponent* component, TOperation operation) {
    TInplaceEdit::Notification(component, operation);
    if (operation != opRemove) return;
    // Only the list that is open at the moment of its removal resets the drop-down state.
    if (component == activeList_ && listVisible_) {
        // A list freed while open leaves the editor closed: the next close-up has nothing to
        // hide, and the next drop-down opens again.
        listVisible_ = false;
        droppedDown_ = false;
        if (!buttons_.empty()) buttons_[0].EditButtonControl->SetAlwaysDown(false);
        lookupSource_->SetDataSet(nullptr);
        ShowCaret(Handle());
    }
    if (component == dataList_) {
        // activeList_ is cleared first, so it does not keep pointing at the freed data list.
        if (activeList_ == dataList_) activeList_ = nullptr;
        dataList_ = nullptr;
        // With no data list left there is nothing to drop down, so the style falls back to none.
        editStyle_ = esNoneGx;
    }
    if (component == pickList_) pickList_ = nullptr;
    if (component == calendar_) calendar_ = nullptr;
    if (component == calculator_) calculator_ = nullptr;
    if (component == mruListControl_) mruListControl_ = nullptr;
    // Catches any other control still held as the active list.
    if (component == activeList_) activeList_ = nullptr;
}

// ---- Style and contents --------------------------------------------------------------------------------

TPopupListboxGx* TDBGridInplaceEdit::getPickList() {
    // The pick list is made once and owned by the editor. It is kept hidden inside the editor
    // window until a drop-down shows it.
    if (!pickList_) {
        pickList_ = new TPopupListboxGx(this);
        pickList_->SetVisible(false);
        pickList_->SetCtl3D(true);
        pickList_->SetParent(this);
        // Reading Handle() creates the window, which is then hidden at once.
        ShowWindow(pickList_->Handle(), SW_HIDE);
        pickList_->OnMouseUp = TMouseEvent(this, &TDBGridInplaceEdit::ListMouseUp);
        // Items are as tall as one line of the list's text.
        pickList_->SetItemHeight(pickList_->GetTextHeight());
    }
    TColumnGx* c = Column();
    // The image list is set again on every call, because the current column may have changed since
    // the list was made.
    pickList_->SetImageList(c ? c->ImageList() : nullptr);
    return pickList_;
}

TPopupMonthCalendarGx* TDBGridInplaceEdit::getCalendar() {
    if (!calendar_) {
        calendar_ = new TPopupMonthCalendarGx(this);
        calendar_->SetParent(this);
        ShowWindow(calendar_->Handle(), SW_HIDE);
    }
    return calendar_;
}

// Chooses the popup that DropDown will show. Only pick lists, data lists, calendars and drop-downs
// on numeric fields get one; every other style leaves activeList_ null.
void TDBGridInplaceEdit::SetEditStyle(TInplaceEditStyleGx style) {
    editStyle_ = style;
    TColumnGx* c = Column();
    switch (style) {
    case esPickListGx: activeList_ = getPickList(); break;
    case esDataListGx: {
        // The column may supply a different data list control than the last time.
        TWinControl* list = GetDataList();
        if (list != dataList_) {
            // The old list stops notifying this editor, so its later destruction no longer clears
            // dataList_.
            if (dataList_) dataList_->RemoveFreeNotification(this);
            dataList_ = list;
            if (list) {
                list->SetVisible(false);
                list->SetParent(this);
                list->FreeNotification(this);
            }
        }
        activeList_ = dataList_;
        break;
    }
    case esCalendarGx: activeList_ = getCalendar(); break;
    case esDropDownGx: {
        TField* f = c ? c->Field() : nullptr;
        if (f && dynamic_cast<TNumericField*>(f)) {
            TWinControl* calc = GetDropDownCalculator();
            if (calc != calculator_) {
                calculator_ = calc;
                if (calc) {
                    calc->SetParent(this);
                    calc->FreeNotification(this);
                }
            }
            activeList_ = calculator_;
        } else {
            activeList_ = nullptr;
        }
        break;
    }
    default: activeList_ = nullptr; break;
    }
    // Read-only follows the column here; UpdateContents may override this afterwards from the cell
    // parameters.
    SetReadOnly(c ? c->ReadOnly() : false);
    Invalidate();
}

void TDBGridInplaceEdit::SetWordWrap(bool value) {
    // An unchanged value returns early, so the window is not rebuilt needlessly.
    if (value == wordWrap_) return;
    wordWrap_ = value;
    // The several-line form is a window of its own; it is made anew with the same text.
    SetMultiLine(value, true);
}

void TDBGridInplaceEdit::CreateParams(TCreateParams& params) {
    TInplaceEdit::CreateParams(params);
    TCustomDBGridGx* g = DBGrid();
    // Width reserved for the buttons before they are laid out: a flat button plus its 1-pixel
    // line, or else a scroll-bar width. UpdateEditButtonControlList replaces it with the real
    // total.
    buttonsWidth_ = g && g->Flat() ? FlatButtonWidth + 1 : GetSystemMetrics(SM_CXVSCROLL);
}

void TDBGridInplaceEdit::UpdateContents() {
    TCustomDBGridGx* g = DBGrid();
    if (!g) return;
    TColumnGx* c = Column();
    // While this flag is set, Change returns at once, so loading the cell is never taken for
    // typing. The catch below clears the flag on failure too.
    updatingContents_ = true;
    try {
        // The style comes first: it picks the list and sets read-only from the column, and the
        // cell parameters below may then override read-only.
        SetEditStyle(GetColumnEditStyle(c));
        if (c) Font()->Assign(c->Font());
        TColCellParamsGx params;
        bool canModify = false;
        if (c) {
            c->FillColCellParams(&params);
            params.Background = c->Color();
            params.Font = Font();
            // The parameters describe a focused cell, starting from the grid's edit text.
            params.State = gdFocused;
            params.Text = g->GetEditText(g->Col(), g->Row());
            canModify = c->CanModify(false);
            params.ReadOnly = !canModify;
            // The grid's hook may change font and background first. Then the column's
            // cell-parameter event may change text, image and read-only.
            g->GetCellParams(c, params.Font, params.Background, params.State);
            c->GetColCellParams(true, &params);
            SetColor(params.Background);
        }
        imageIndex_ = params.ImageIndex;
        // Read-only is overridden only when the event changed it. For example, CanModify true with
        // ReadOnly set by the event gives a read-only editor and sets the flag.
        if (c && params.ReadOnly != !canModify) {
            SetReadOnly(params.ReadOnly);
            readOnlySetByCellParams_ = true;
        } else {
            readOnlySetByCellParams_ = false;
        }
        // Word wrap needs both the column's WordWrap and the grid's multi-line rows.
        SetWordWrap(c && c->WordWrap() && g->MultiLineRows());
        // Text, mask and limit of the cell (the text the cell parameters gave).
        TInplaceEdit::UpdateContents();
        // The event's text replaces what the base loaded, but only when the two differ.
        if (c && Text() != params.Text) setCodeText(params.Text);
        // The current column's MRU list is hooked on every update, so it reports its drop-down and
        // close-up to this editor.
        if (TMRUListGx* l = MRUList()) {
            l->OnSetDropDown = TNotifyEvent(this, &TDBGridInplaceEdit::MRUListDropDown);
            l->OnSetCloseUp = TClosure<void(TObject*, bool)>(this, &TDBGridInplaceEdit::MRUListCloseUp);
        }
    } catch (...) {
        updatingContents_ = false;
        throw;
    }
    updatingContents_ = false;
    // The loading above marks no typing, so the MRU list does not react to it.
    userTextChanged_ = false;
}

void TDBGridInplaceEdit::Change() {
    TInplaceEdit::Change();
    // Three cases: loading the cell does nothing, text set by code only refreshes the image, and
    // typing goes through UserChange.
    if (updatingContents_) return;
    if (codeTextChange_) {
        UpdateImageIndex();
        return;
    }
    UserChange();
    // A change outside a message of the editor (text set by code) is settled at once.
    if (inDefaultHandler_ == 0 && userTextChanged_) {
        userTextChanged_ = false;
        // This condition and the close-up below exclude each other, since one needs the text to
        // differ from the empty mask text and the other needs it equal. The order of the two
        // checks therefore does not matter.
        if (mruShouldDropDown()) MRUList()->DropDown();
        else if (MRUDroppedDown() && EditText() == emptyMaskText()) MRUList()->CloseUp(false);
    }
}

void TDBGridInplaceEdit::UserChange() {
    // DefaultHandler or Change settles the MRU list from this flag once the message is done.
    userTextChanged_ = true;
    UpdateImageIndex();
}

// Picks the image for the current text. With a pick list it is the position of the text in that
// list, for {"Low", "High"} and "High" that is 1. With a numeric field it is the field's integer
// value. When neither gives an index, the column's NotInKeyListIndex is used.
void TDBGridInplaceEdit::UpdateImageIndex() {
    TColumnGx* c = Column();
    if (!c || !c->ImageList()) return;
    int index = -1;
    const TStrings* picks = c->PickListIfAny();
    TField* f = c->Field();
    if (picks && picks->Count() > 0) {
        index = picks->IndexOf(Text());
    } else if (f && ftNumberFieldTypes.Contains(f->DataType())) {
        index = FieldAsIntegerOrDefault(f, -1);
    }
    if (index == -1) index = c->NotInKeyListIndex();
    // Repaints only when the image really changes.
    if (index != imageIndex_) {
        imageIndex_ = index;
        Invalidate();
    }
}

// ---- Geometry and buttons ------------------------------------------------------------------------------

void TDBGridInplaceEdit::CalcEditRect(TRect& rect) {
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    const bool flat = g && g->Flat();
    // A flat grid insets the text 1 pixel at top and bottom. Otherwise the text starts 2 pixels
    // down and runs to the full height.
    rect = flat ? TRect(2, 1, Width() - 2, Height() - 1) : TRect(2, 2, Width() - 2, Height());
    canvas_->Font()->Assign(Font());
    // When the rectangle is shorter than a line holding both an ascender and a descender, it grows
    // by one pixel, as long as that stays inside the editor.
    if (rect.Height() < canvas_->TextHeight("Wg") && rect.Bottom < Height()) ++rect.Bottom;
    const bool rtl = c && c->UseRightToLeftAlignment();
    // The buttons sit on the left in right-to-left columns, so their width comes off that side.
    if (rtl) rect.Left += buttonsWidth_;
    else rect.Right -= buttonsWidth_;
    // The image takes its width plus 5 pixels on the side away from the buttons. For a 100-pixel
    // editor that is not flat, with 17 pixels of buttons and a 16-pixel image, the text runs from
    // 23 to 81.
    if (c && c->ImageList() && c->ShowImageAndText()) {
        const int w = c->ImageList()->Width() + 5;
        if (rtl) rect.Right -= w;
        else rect.Left += w;
    }
    // The tree area takes a further width on the same side as the image.
    if (g && g->TreeAreaColumn(c)) {
        const int w = g->GetCellTreeElmentsAreaWidth() + 1;
        if (rtl) rect.Right -= w;
        else rect.Left += w;
    }
}

TRect TDBGridInplaceEdit::formatRect() {
    TRect r;
    // Reads the edit control's formatting rectangle, which BoundsChanged set from CalcEditRect.
    // Mouse and cursor handling use it to tell the text area from the buttons and the image.
    Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    return r;
}

TEditButtonControlGx* TDBGridInplaceEdit::CreateEditButtonControl() {
    auto* b = new TEditButtonControlGx(this);
    b->SetControlStyle(b->ControlStyle() | csReplicatable);
    // Placeholder bounds, replaced as soon as the buttons are laid out.
    b->SetBounds(0, 0, 10, 17);
    b->SetVisible(true);
    b->SetTransparent(false);
    b->SetParent(this);
    return b;
}

// entry is a slot in buttons_: slot 0 is the main button and slot k is the column's button k - 1.
// A slot with no column button, or a missing column, gives null.
TEditButtonGx* TDBGridInplaceEdit::columnButton(int entry) const {
    TColumnGx* c = Column();
    if (!c || entry < 1 || entry > c->EditButtons()->Count()) return nullptr;
    return c->EditButtons()->Items(entry - 1);
}

void TDBGridInplaceEdit::UpdateEditButtonControlList() {
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    const bool flat = g && g->Flat();
    // One slot for the main button plus one for each of the column's buttons.
    const std::size_t count = static_cast<std::size_t>(c ? c->EditButtons()->Count() : 0) + 1;
    // Slots beyond the new count have their controls and lines hidden and freed before the vector
    // shrinks.
    for (std::size_t i = count; i < buttons_.size(); ++i) {
        buttons_[i].EditButtonControl->SetVisible(false);
        buttons_[i].ButtonLine->SetVisible(false);
        delete buttons_[i].EditButtonControl;
        delete buttons_[i].ButtonLine;
    }
    if (buttons_.size() > count) buttons_.resize(count);
    // Missing slots get a new button and a new separator line.
    while (buttons_.size() < count) {
        TEditButtonControlLineRec rec;
        rec.EditButtonControl = CreateEditButtonControl();
        rec.ButtonLine = new TShape(this);
        rec.ButtonLine->SetParent(this);
        buttons_.push_back(rec);
    }
    const int defaultWidth = flat ? FlatButtonWidth : GetSystemMetrics(SM_CXVSCROLL);
    const int clientHeight = ClientHeight();
    std::vector<int> widths(count, 0);
    int common = INT_MAX;
    // First pass: sets each button's look, visibility and width, and finds the height shared by
    // all visible buttons.
    for (std::size_t i = 0; i < count; ++i) {
        TEditButtonControlGx* b = buttons_[i].EditButtonControl;
        TShape* line = buttons_[i].ButtonLine;
        bool visible;
        int w;
        if (i == 0) {
            // The main button shows whenever the column has an edit style.
            visible = editStyle_ != esNoneGx;
            b->SetStyle(mainButtonStyle(editStyle_));
            b->SetGlyph(nullptr);
            b->SetHint(AnsiString());
            w = visible ? defaultWidth : 0;
        } else {
            // Never null here, because i runs from 1 to the column's button count, counted from
            // the same column.
            TEditButtonGx* eb = columnButton(static_cast<int>(i));
            visible = eb->Visible();
            b->SetStyle(eb->Style());
            b->SetGlyph(eb->Glyph());
            b->SetNumGlyphs(eb->NumGlyphs());
            b->SetHint(eb->Hint());
            // A column button of width 0 or less takes the default width.
            w = visible ? (eb->Width() > 0 ? eb->Width() : defaultWidth) : 0;
        }
        b->SetVisible(visible);
        b->SetFlat(flat);
        widths[i] = w;
        if (visible) {
            int h;
            // A button gets its own height only while 1.5 times its width is below the client
            // height; otherwise it fills the client height. With w = 17 and a client height of 30,
            // 26 < 30, so a column button is 17 pixels high. With a client height of 20 it is 20
            // pixels high.
            if (roundEven(w * 3.0 / 2.0) < clientHeight) h = i == 0 ? DefaultEditButtonHeight(w, flat) : w;
            else h = clientHeight;
            // All buttons share the smallest of these heights.
            common = std::min(common, h);
        }
        // Separator lines exist only in flat grids and only beside visible buttons.
        line->SetVisible(flat && visible);
        line->SetWidth(flat && visible ? 1 : 0);
        b->OnButtonDown = TButtonDownEventGx(this, &TDBGridInplaceEdit::EditButtonDown);
        b->OnClick = TNotifyEvent(this, &TDBGridInplaceEdit::EditButtonClick);
        b->OnMouseMove = TMouseMoveEvent(this, &TDBGridInplaceEdit::EditButtonMouseMove);
        b->OnMouseUp = TMouseEvent(this, &TDBGridInplaceEdit::EditButtonMouseUp);
        // Each button answers for its own ignored press (the one that closed its menu).
        b->SetTag(static_cast<int>(i));
    }
    // No visible button: the strip takes no height.
    if (common == INT_MAX) common = 0;
    const bool rtl = c && c->UseRightToLeftAlignment();
    // Second pass: places the slots from last to first, starting at the edge of the client area.
    // The last column button therefore lies at the outer edge, and the main button lies innermost,
    // next to the text.
    int x = rtl ? 0 : ClientWidth();
    int used = 0;
    for (std::size_t k = count; k-- > 0;) {
        TEditButtonControlGx* b = buttons_[k].EditButtonControl;
        TShape* line = buttons_[k].ButtonLine;
        const int w = widths[k];
        const int lw = line->Visible() ? 1 : 0;
        if (rtl) {
            b->SetBounds(x, 0, w, common);
            x += w;
            line->SetBounds(x, 0, lw, common);
            x += lw;
        } else {
            // Left to right, each button goes left of x and its line goes left of the button. For
            // a 100-pixel flat editor with two 13-pixel buttons, slot 1 sits at 87 with its line
            // at 86, and slot 0 sits at 73 with its line at 72, so 28 pixels are used.
            x -= w;
            b->SetBounds(x, 0, w, common);
            x -= lw;
            line->SetBounds(x, 0, lw, common);
        }
        used += w + lw;
    }
    // The real total width, which CalcEditRect takes off the text rectangle.
    buttonsWidth_ = used;
}

void TDBGridInplaceEdit::UpdateEditButtonControlsState() {
    // Every button is enabled and active, and each separator takes the button-face colour.
    for (TEditButtonControlLineRec& r : buttons_) {
        r.EditButtonControl->SetEnabled(true);
        r.EditButtonControl->SetActive(true);
        r.ButtonLine->Pen()->SetColor(clBtnFace);
    }
}

void TDBGridInplaceEdit::BoundsChanged() {
    TInplaceEdit::BoundsChanged();
    // A press that closed a button's menu does not outlive the move to another cell.
    RemoveQueuedMessage(Handle(), CM_IGNOREEDITDOWN);
    // The buttons are laid out first, so buttonsWidth_ is current before CalcEditRect reads it.
    UpdateEditButtonControlList();
    UpdateEditButtonControlsState();
    TRect r;
    CalcEditRect(r);
    // Sets the formatting rectangle without repainting, then scrolls the caret back into view
    // inside it.
    Perform(EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&r));
    Perform(EM_SCROLLCARET, 0, 0);
    // buttonHeight_ is buttonsWidth_ while 1.5 times that width is below the editor's height;
    // otherwise it is the full height.
    buttonHeight_ = roundEven(buttonsWidth_ * 3.0 / 2.0) < Height() ? buttonsWidth_ : Height();
}

// ---- Buttons' events -----------------------------------------------------------------------------------

void TDBGridInplaceEdit::pressButton(int entry) {
    // Acts as a press followed by a click on the slot. Slots out of range are ignored.
    if (entry < 0 || entry >= static_cast<int>(buttons_.size())) return;
    TEditButtonControlGx* b = buttons_[static_cast<std::size_t>(entry)].EditButtonControl;
    bool autoRepeat = false;
    b->EditButtonDown(true, autoRepeat);
    static_cast<TControl*>(b)->Click();
}

void TDBGridInplaceEdit::EditButtonClick(TObject* sender) {
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    const bool main = !buttons_.empty() && sender == buttons_[0].EditButtonControl;
    // The main ellipsis or drop-down button calls the grid's EditButtonClick before the column's
    // own handler.
    if (main && g && (editStyle_ == esEllipsisGx || editStyle_ == esDropDownGx)) g->EditButtonClick();
    bool handled = false;
    if (main) {
        if (c && c->OnEditButtonClick) c->OnEditButtonClick(sender, handled);
    } else {
        // A column button runs only its own OnClick, found by matching the sender against the
        // slots.
        for (std::size_t i = 1; i < buttons_.size(); ++i) {
            if (buttons_[i].EditButtonControl != sender) continue;
            if (TEditButtonGx* b = columnButton(static_cast<int>(i)); b && b->OnClick) b->OnClick(sender, handled);
            break;
        }
    }
    // A click on the main button closes an open list, unless a handler took the click or the click
    // ends the same press that opened the list.
    if (!handled && droppedDown_ && !noClickCloseUp_ && main) CloseUp(false);
    // The flag serves one click only.
    noClickCloseUp_ = false;
}

void TDBGridInplaceEdit::EditButtonDown(TObject* sender, bool topButton, bool& autoRepeat, bool& handled) {
    // The editor takes the focus before any button action, so the keys and the list work on this
    // cell.
    if (CanFocus() && !Focused()) SetFocus();
    handled = false;
    auto* b = dynamic_cast<TEditButtonControlGx*>(sender);
    if (!b) return;
    const int tag = b->Tag();
    TMsg msg;
    if (PeekMessage(&msg, Handle(), CM_IGNOREEDITDOWN, CM_IGNOREEDITDOWN, PM_NOREMOVE) &&
        static_cast<int>(msg.wParam) == tag) {
        // The press that closed this button's menu must not open it again.
        PeekMessage(&msg, Handle(), CM_IGNOREEDITDOWN, CM_IGNOREEDITDOWN, PM_REMOVE);
        return;
    }
    TColumnGx* c = Column();
    if (tag == 0) {
        if (c && c->OnEditButtonDown) c->OnEditButtonDown(sender, topButton, autoRepeat, handled);
        // The column's handler may take the press. Otherwise the bottom half of an up-down pair
        // (topButton false) steps down.
        if (!handled) ButtonDown(!topButton);
        return;
    }
    TEditButtonGx* eb = columnButton(tag);
    if (!eb) return;
    if (eb->OnDown) eb->OnDown(sender, topButton, autoRepeat, handled);
    if (!handled && eb->DropdownMenu()) {
        TPopupMenu* menu = eb->DropdownMenu();
        // A right-aligned menu opens under the button's right edge, any other under its left edge.
        const TPoint p = b->ClientToScreen(TPoint(menu->Alignment() == paRight ? b->Width() : 0, b->Height()));
        menu->Popup(p.x, p.y);
        PostMessage(Handle(), CM_IGNOREEDITDOWN, static_cast<WPARAM>(tag), 0);
        // A synthetic release at (-1, -1) lies outside the button, so the button lets go without a
        // click.
        b->Perform(WM_LBUTTONUP, 0, MAKELPARAM(-1, -1));
    }
}

void TDBGridInplaceEdit::ButtonDown(bool isDownButton) {
    // Up-down steps the value; every other style opens its list when it is closed.
    if (editStyle_ == esUpDownGx) {
        stepUpDown(isDownButton);
        return;
    }
    if (!droppedDown_) {
        DropDown();
        noClickCloseUp_ = true;
    }
}

void TDBGridInplaceEdit::stepUpDown(bool isDownButton) {
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    // Typed text is written to the grid and posted first, so the step starts from the value the
    // user sees.
    if (!g || !c || !c->CanModify(true)) return;
    if (g->GetEditText(g->Col(), g->Row()) != Text()) {
        g->SetEditText(g->Col(), g->Row(), Text());
        g->UpdateData();
    }
    double step = isDownButton ? -c->Increment() : c->Increment();
    // Down moves to the next entry of a list.
    if (c->GetColumnType() != ctCommon) step = -step;
    c->SetNextFieldValue(step);
}

void TDBGridInplaceEdit::EditButtonMouseMove(TObject* sender, TShiftState shift, int x, int y) {
    // Only the main button follows the mouse for its popup list.
    if (!buttons_.empty() && sender == buttons_[0].EditButtonControl) TraceMouseMoveForPopupListbox(sender, shift, x, y);
}

void TDBGridInplaceEdit::EditButtonMouseUp(TObject* sender, TMouseButton, TShiftState, int x, int y) {
    auto* b = dynamic_cast<TControl*>(sender);
    if (!b) return;
    // A release outside the button brings no click, so the next click on the main button may close
    // the list again.
    if (x < 0 || x >= b->ClientWidth() || y < 0 || y > b->ClientHeight()) noClickCloseUp_ = false;
}

// ---- Text helpers ----------------------------------------------------------------------------------------

void TDBGridInplaceEdit::setCodeText(const AnsiString& text) {
    // The flag marks text set by code, which Change meets with only an image refresh. The saved
    // value is restored, on failure too, so nested calls keep the outer state.
    const bool saved = codeTextChange_;
    codeTextChange_ = true;
    try {
        SetText(text);
    } catch (...) {
        codeTextChange_ = saved;
        throw;
    }
    codeTextChange_ = saved;
}

void TDBGridInplaceEdit::setTextKeepingCaret(const AnsiString& text, int caret) {
    setCodeText(text);
    // The caret lands at the given character index with nothing selected.
    SetSelStart(caret);
    SetSelLength(0);
}

AnsiString TDBGridInplaceEdit::emptyMaskText() const {
    // A masked editor counts as empty when its text equals the mask applied to an empty string,
    // literals included.
    return IsMasked() ? FormatMaskText(EditMask(), AnsiString()) : AnsiString();
}

// An MRU list already open is dropped down again too: it filters its entries anew by the text, and
// closes when none is left.
bool TDBGridInplaceEdit::mruShouldDropDown() const {
    TMRUListGx* l = MRUList();
    return l && l->Active() && Showing() && !droppedDown_ && EditText() != emptyMaskText();
}

void TDBGridInplaceEdit::listFollowsEditText() {
    TCustomDBGridGx* g = DBGrid();
    if (!g) return;
    // A data list is moved to the grid's key value. An open pick list selects the entry equal to
    // the grid's text, or nothing (-1) when no entry matches.
    if (editStyle_ == esDataListGx) {
        if (dataList_) SetDataListKeyValue(dataList_, g->EditKeyValue());
    } else if (pickList_ && activeList_ == pickList_) {
        pickList_->SetItemIndex(PickListTextIndex(pickList_->Items(), g->EditText()));
    }
}

void TDBGridInplaceEdit::LocateLookupText() {
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    if (!g || !c || !c->CanModify(true)) return;
    // The grid takes the editor's text before the key is searched for.
    g->SetEditTextValue(Text());
    TField* f = c->Field();
    TDataSet* lookup = c->UsedLookupDataSet();
    if (editStyle_ == esDataListGx && f && lookup) {
        // The whole text must match the lookup's result field, without partial matching. A match
        // gives the grid the values of the key fields; anything else gives a Null key.
        if (lookup->Locate(f->LookupResultField(), Variant(Text()), loCaseInsensitive))
            g->SetEditKeyValue(lookup->FieldValues(f->LookupKeyFields()));
        else
            g->SetEditKeyValue(Null());
    }
}

// ---- Keys ---------------------------------------------------------------------------------------------------

void TDBGridInplaceEdit::KeyDown(WORD& key, TShiftState shift) {
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    // Without a data grid every key goes to the base class.
    if (!g) {
        TInplaceEdit::KeyDown(key, shift);
        return;
    }
    // Only Shift, Ctrl and Alt count when keys are compared below.
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    // 1. Ctrl+Enter clicks the ellipsis or drop-down button; its line feed must not follow.
    if ((editStyle_ == esEllipsisGx || editStyle_ == esDropDownGx) && key == VK_RETURN && mods == ssCtrl) {
        // Ctrl+Enter also queues a line-feed character, which is removed here before it reaches
        // the text.
        RemoveQueuedMessage(Handle(), WM_CHAR);
        g->EditButtonClick();
        key = 0;
        return;
    }
    const TColumnGxType type = c ? c->GetColumnType() : ctCommon;
    // 2. Delete on a lookup or key-list column edits the key, not characters.
    if (key == VK_DELETE && mods == 0 && c && isLookupKind(type) && c->CanModify(false)) {
        const AnsiString text = Text();
        const int length = CharCount(text);
        TField* f = c->Field();
        // With the whole text selected, Delete clears the key itself. For "Paris" that is
        // selection start 0 and length 5.
        if (SelStart() == 0 && SelLength() == length && c->CanModify(true)) {
            if (editStyle_ == esDataListGx) {
                std::vector<TField*> keys;
                if (f && f->DataSet()) f->DataSet()->GetFieldList(keys, f->KeyFields());
                if (AllFieldsCanModify(keys)) {
                    // The dataset enters edit mode and the link is marked modified, so the cleared
                    // key will be posted.
                    f->DataSet()->Edit();
                    g->DataLink()->Modified();
                    g->SetEditKeyValue(Null());
                    g->SetEditTextValue(AnsiString());
                    setCodeText(AnsiString());
                    g->SetEditTextValue(AnsiString());
                    if (dataList_) SetDataListKeyValue(dataList_, Null());
                }
            } else if (editStyle_ == esPickListGx && type == ctKeyPickList) {
                setCodeText(AnsiString());
                g->SetEditTextValue(AnsiString());
            }
            // Deleting a part of a lookup's text, or deleting while the key cannot be changed, is
            // swallowed here.
            key = 0;
            return;
        }
        // Deleting part of the text can leave text that is in no list, so it is allowed only when
        // the column handles OnNotInList.
        if (c->OnNotInList) {
            if (c->CanModify(true)) {
                // The selection goes, or the character after the caret when nothing is selected.
                const int start = SelStart();
                // For "Paris" with the caret at 2 and no selection, this gives "Pais" with the
                // caret still at 2.
                const int count = SelLength() > 0 ? SelLength() : 1;
                // The shortened text is searched in the lookup and the list is moved to match it.
                setTextKeepingCaret(leftChars(text, start) + charsFrom(text, start + count), start);
                LocateLookupText();
                listFollowsEditText();
            }
        }
        // Without OnNotInList, Delete changes nothing on these columns.
        key = 0;
        return;
    }
    // 3. Backspace on a lookup or key-list column.
    if (key == VK_BACK && c && isLookupKind(type)) {
        // For "Paris" with the caret at 3, the result is "Pars" with the caret at 2. With "ar"
        // selected (start 1, length 2) it is "Pis" with the caret at 1.
        if (c->OnNotInList && c->CanModify(true)) {
            const AnsiString text = Text();
            const int start = SelStart();
            AnsiString rest = leftChars(text, start) + charsFrom(text, start + SelLength());
            int caret = start;
            if (SelLength() == 0 && start > 0) {
                rest = leftChars(text, start - 1) + charsFrom(text, start);
                caret = start - 1;
            }
            setTextKeepingCaret(rest, caret);
            LocateLookupText();
            listFollowsEditText();
            key = 0;
            return;
        }
        // Without OnNotInList the key acts as Left: only the caret moves.
        const int start = SelStart();
        SetSelStart(start > 0 ? start - 1 : 0);
        SetSelLength(0);
        key = 0;
        return;
    }
    // 4. Up and Down inside a word-wrapped cell move between its lines.
    if (wordWrap_ && (key == VK_UP || key == VK_DOWN)) {
        const int length = CharCount(Text());
        const bool all = SelStart() == 0 && SelLength() == length;
        // EM_LINEFROMCHAR gives the line of the caret and of the text's end in the wrapped text.
        const int caretLine = static_cast<int>(Perform(EM_LINEFROMCHAR, static_cast<WPARAM>(SelStart()), 0));
        const int lastLine = static_cast<int>(Perform(EM_LINEFROMCHAR, static_cast<WPARAM>(length), 0));
        const bool leaves = (g->Options() & dgAlwaysShowEditor) &&
                            (all || (key == VK_UP && caretLine == 0) || (key == VK_DOWN && caretLine >= lastLine));
        // TInplaceEdit's handling leaves the cell. Calling TCustomMaskEdit directly passes over
        // that handling, so the caret only moves between lines.
        if (leaves) TInplaceEdit::KeyDown(key, shift);
        else TCustomMaskEdit::KeyDown(key, shift);
        return;
    }
    // 5. Enter as Tab, the grid's shortcuts and the buttons' shortcuts.
    if (key == VK_RETURN && (g->OptionsGx() & dghEnterAsTab) && !MRUDroppedDown()) {
        g->KeyDown(key, shift);
        key = 0;
        return;
    }
    // The key and its modifiers become one shortcut value, which is compared with the grid's, the
    // special row's and the buttons' shortcuts.
    const TShortCut sc = ShortCut(key, mods);
    if (sc == DBGridGxSetValueFromPrevRecordKey) {
        // Copying the value above is the grid's key.
        g->KeyDown(key, shift);
        key = 0;
        return;
    }
    // The find dialog opens on the text selected here.
    if (key != 0 && g->RunFindKey(sc, SelText())) {
        key = 0;
        return;
    }
    // The drop-down's special row has a shortcut of its own. When the key can be modified, that
    // shortcut puts the row's text and value into the cell and selects the text. Otherwise the key
    // is only swallowed.
    if (c && editStyle_ == esDataListGx && c->DropDownSpecRow()->Visible() &&
        sc == c->DropDownSpecRow()->ShortCut() && c->CanModify(false)) {
        if (c->CanModify(true)) {
            TSpecRowGx* row = c->DropDownSpecRow();
            setCodeText(row->GetCellText(0));
            g->SetEditTextValue(row->GetCellText(0));
            g->SetEditKeyValue(row->Value());
            if (dataList_) SetDataListKeyValue(dataList_, row->Value());
            SelectAll();
        }
        key = 0;
        return;
    }
    // The first column button whose shortcut matches is pressed, in slot i + 1 because slot 0 is
    // the main button.
    if (c && sc != 0) {
        for (int i = 0; i < c->EditButtons()->Count(); ++i) {
            if (c->EditButtons()->Items(i)->ShortCut() != sc) continue;
            pressButton(i + 1);
            key = 0;
            return;
        }
    }
    TInplaceEdit::KeyDown(key, shift);
}

void TDBGridInplaceEdit::KeyPress(WideChar& key) {
    // The key's text is kept for the whole key press.
    completeKeyText_ = CharToText(key);
    AnsiString keyText = completeKeyText_;
    // ProcessSearchStr may use the character for list completion. An emptied text means it has
    // been used, and the key is cancelled.
    ProcessSearchStr(keyText);
    if (keyText.IsEmpty()) {
        key = 0;
        return;
    }
    // Ctrl+Enter's line feed breaks no line in a one-line cell.
    if (key == 10 && (CurrentShiftState() & (ssShift | ssCtrl | ssAlt)) == ssCtrl && !wordWrap_) {
        key = 0;
        return;
    }
    TInplaceEdit::KeyPress(key);
    TMRUListGx* l = MRUList();
    // A Backspace that empties the text opens the MRU list. Change does not open it for empty
    // text.
    if (key == 8 && Text().IsEmpty() && l && l->Active() && Showing() && !droppedDown_) l->DropDown();
}

void TDBGridInplaceEdit::ProcessSearchStr(AnsiString& keyText) {
    const std::string& kt = keyText.str();
    // Control characters other than Backspace pass through untouched.
    if (kt.size() == 1 && static_cast<unsigned char>(kt[0]) < 32 && kt[0] != 8) return;
    const bool backspace = kt == "\b";
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    if (!g || !c) return;
    TField* f = c->Field();
    const TColumnGxType type = c->GetColumnType();
    if (editStyle_ == esDataListGx) {
        TDataSet* lookup = c->UsedLookupDataSet();
        // Completion needs a field, a lookup dataset, permission to update and text that can be
        // edited; without them the key passes to the edit unchanged.
        if (!f || !lookup || !g->AllowedOperationUpdate() || !g->CanEditModifyText()) return;
        if (backspace) {
            // Backspace on a data list is consumed here, because KeyDown has already handled
            // VK_BACK for lookups.
            keyText = AnsiString();
            return;
        }
        // The search text is everything up to the caret plus the typed key; text after the caret
        // is dropped.
        const AnsiString typed = leftChars(Text(), SelStart()) + keyText;
        // Partial, case-insensitive search. With "Be" typed and the caret at 2, the key "r"
        // searches for "Ber". If the lookup finds "Berlin", the text becomes "Berlin" with "lin"
        // selected, so the next key replaces the guessed tail.
        if (lookup->Locate(f->LookupResultField(), Variant(typed), loCaseInsensitive | loPartialKey)) {
            g->DataLink()->Edit();
            g->DataLink()->Modified();
            const AnsiString found = lookup->FieldByName(f->LookupResultField())->Text();
            setCodeText(found);
            SetSelStart(CharCount(typed));
            SetSelLength(CharCount(found) - CharCount(typed));
            g->SetEditKeyValue(lookup->FieldValues(f->LookupKeyFields()));
            g->SetEditTextValue(found);
            listFollowsEditText();
        } else if (c->OnNotInList) {
            g->DataLink()->Edit();
            setTextKeepingCaret(typed, CharCount(typed));
            g->SetEditKeyValue(Null());
            g->SetEditTextValue(typed);
            listFollowsEditText();
        }
        // The key is always consumed on a data list. The text has already been set here, and the
        // character would otherwise be inserted a second time.
        keyText = AnsiString();
        return;
    }
    // From here on only key pick lists and pick-list columns are completed.
    if (type != ctKeyPickList && editStyle_ != esPickListGx) return;
    if (!g->CanEditModifyText()) return;
    if (backspace) {
        // A plain pick list lets Backspace delete normally. A key pick list consumes Backspace,
        // because KeyDown has already handled it.
        if (type == ctKeyPickList) keyText = AnsiString();
        return;
    }
    const AnsiString typed = leftChars(Text(), SelStart()) + keyText;
    const int i = PickListPrefixIndex(c->PickListIfAny(), typed);
    // Completion works as for the data list, with the text up to the caret matched against the
    // start of the pick-list entries, and the completed tail left selected.
    if (i >= 0) {
        keyText = AnsiString();
        g->DataLink()->Edit();
        g->DataLink()->Modified();
        const AnsiString entry = c->PickList()->Strings(i);
        setCodeText(entry);
        SetSelStart(CharCount(typed));
        SetSelLength(CharCount(entry) - CharCount(typed));
        g->SetEditTextValue(entry);
        if (pickList_ && activeList_ == pickList_) pickList_->SetItemIndex(i);
    } else if (type == ctKeyPickList && c->OnNotInList) {
        setTextKeepingCaret(typed, CharCount(typed));
        g->SetEditKeyValue(Null());
        g->SetEditTextValue(typed);
        if (pickList_ && activeList_ == pickList_) pickList_->SetItemIndex(-1);
    }
    // Only list entries can be typed into a key-list column.
    if (type == ctKeyPickList) keyText = AnsiString();
}

void TDBGridInplaceEdit::KeyUp(WORD& key, TShiftState shift) {
    // The original key is kept, because the base class may clear it.
    const WORD original = key;
    TInplaceEdit::KeyUp(key, shift);
    // A released Ctrl is forwarded to the open data list.
    if (editStyle_ == esDataListGx && dataList_ && listVisible_ && original == VK_CONTROL)
        dataList_->Perform(WM_KEYUP, VK_CONTROL, 0);
}

// ---- Messages ------------------------------------------------------------------------------------------------

void TDBGridInplaceEdit::WndProc(TMessage& m) {
    if (m.Msg == WM_KEYDOWN || m.Msg == WM_CHAR || m.Msg == WM_SYSKEYDOWN) {
        const TShiftState shift = KeyDataToShiftState(m.LParam);
        TColumnGx* c = Column();
        TField* f = c ? c->Field() : nullptr;
        // Only these styles drop down a list, so only they take the drop-down keys here.
        const bool dropStyle = editStyle_ == esPickListGx || editStyle_ == esDataListGx ||
                               editStyle_ == esCalendarGx ||
                               (editStyle_ == esDropDownGx && f && dynamic_cast<TNumericField*>(f));
        if (dropStyle) {
            WORD key = static_cast<WORD>(m.WParam);
            // ProcessDropDownKey may use the key itself, setting it to 0, and the message then
            // ends here.
            ProcessDropDownKey(key, shift);
            if (key == 0) return;
            const auto code = static_cast<unsigned>(m.WParam);
            // A character message carries the character's code point: every printable one opens
            // the list, a Cyrillic letter (past 255) as well as a Latin one.
            if (m.Msg == WM_CHAR && code >= 32 && code != 127 && !listVisible_ && c && c->AutoDropDown()) DropDown();
            // While a list is open, some keys go to the list instead of the text.
            if (listVisible_ && activeList_) {
                if (activeList_ == calculator_) {
                    // The calculator has no focus of its own: it takes its keys from here, Delete
                    // (which clears it), Backspace, Ctrl+C and Ctrl+V (characters 3 and 22) among
                    // them. The editing keys of the cell's own text (Ctrl with a letter, Insert)
                    // stop here too: the text under the calculator is not edited unseen.
                    const bool editingKey = code == VK_BACK || code == VK_DELETE || code == VK_INSERT ||
                                            ((shift & ssCtrl) && code >= 'A' && code <= 'Z');
                    // Only the listed key-downs and the printable or control characters 3, 8, 13,
                    // 22 and 27 go to the calculator. Every other key falls through to the editor.
                    if ((m.Msg == WM_KEYDOWN && (code == VK_RETURN || code == VK_ESCAPE || editingKey)) ||
                        (m.Msg == WM_CHAR && (code == 3 || code == 8 || code == 13 || code == 22 || code == 27 ||
                                              (code >= 32 && code <= 126)))) {
                        m.Result = activeList_->Perform(m.Msg, m.WParam, m.LParam);
                        return;
                    }
                } else if (m.Msg != WM_CHAR) {
                    // Navigation means paging and Up/Down without Shift, Ctrl+Home and Ctrl+End,
                    // and Left/Right in the calendar only.
                    const bool nav = ((code == VK_PRIOR || code == VK_NEXT || code == VK_UP || code == VK_DOWN) &&
                                      !(shift & ssShift)) ||
                                     ((code == VK_END || code == VK_HOME) && (shift & ssCtrl)) ||
                                     ((code == VK_LEFT || code == VK_RIGHT) && editStyle_ == esCalendarGx);
                    if (nav) {
                        activeList_->Perform(m.Msg, m.WParam, m.LParam);
                        // The editor shows the list's choice; the grid keeps the committed text
                        // until the list closes accepting.
                        TCustomDBGridGx* g = DBGrid();
                        const AnsiString committed = g ? g->EditText() : AnsiString();
                        if (editStyle_ == esDataListGx) {
                            setCodeText(DataListSelectedText(activeList_));
                        } else if (editStyle_ == esPickListGx && pickList_) {
                            const int i = pickList_->ItemIndex();
                            // The editor's text is replaced only when the selected entry differs
                            // from it.
                            if (i >= 0 && pickList_->Items()->Strings(i) != Text())
                                setCodeText(pickList_->Items()->Strings(i));
                        }
                        if (g) g->SetEditTextValue(committed);
                        return;
                    }
                }
            }
        }
        // While the MRU list is open, its navigation keys go to its control. Alt is excluded, so
        // Alt+Up and Alt+Down are not taken from the editor.
        if (MRUDroppedDown() && mruListControl_) {
            const auto code = static_cast<unsigned>(m.WParam);
            if (m.Msg == WM_KEYDOWN &&
                (((code == VK_PRIOR || code == VK_NEXT || code == VK_UP || code == VK_DOWN) && !(shift & ssAlt)) ||
                 ((code == VK_END || code == VK_HOME) && (shift & ssCtrl)))) {
                mruListControl_->Perform(m.Msg, m.WParam, m.LParam);
                return;
            }
            // Enter and Esc close the list and do nothing more: passed on, the key would reach the
            // grid, whose Esc gives the cell its stored text back and throws away what was typed,
            // and whose Enter as Tab leaves the cell before the list's entry is taken.
            if (m.Msg == WM_KEYDOWN && (code == VK_RETURN || code == VK_ESCAPE)) {
                // The queued Enter or Esc character is removed, so it does not reach the grid
                // after the list has closed.
                RemoveQueuedMessage(Handle(), WM_CHAR);
                // Enter closes the list taking its entry; Esc closes it without.
                MRUList()->CloseUp(code == VK_RETURN);
                return;
            }
            // Enter or Esc characters that arrive anyway are handled in the same way.
            if (m.Msg == WM_CHAR && (code == 13 || code == 27)) {
                MRUList()->CloseUp(code == 13);
                return;
            }
        }
    }
    TInplaceEdit::WndProc(m);
}

void TDBGridInplaceEdit::Dispatch(TMessage& m) {
    // WM_PASTE is routed to WMPaste so pasting into lookup columns can be completed.
    if (m.Msg == WM_PASTE) {
        WMPaste(m);
        return;
    }
    TInplaceEdit::Dispatch(m);
}

void TDBGridInplaceEdit::WMPaste(TMessage& m) {
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    // When the cell cannot be updated, the paste is dropped silently.
    if (!g || !c || !g->AllowedOperationUpdate() || !c->CanModify(false)) return;
    const TColumnGxType type = c->GetColumnType();
    // Columns other than data lists and key pick lists paste normally.
    if (editStyle_ != esDataListGx && type != ctKeyPickList) {
        TInplaceEdit::Dispatch(m);
        return;
    }
    if (!Clipboard()->HasFormat(CF_TEXT)) return;
    const AnsiString text = Text();
    // The pasted text replaces the selection: text before the selection, then the clipboard, then
    // text after the selection.
    const AnsiString typed = leftChars(text, SelStart()) + Clipboard()->AsText() +
                             charsFrom(text, SelStart() + SelLength());
    TField* f = c->Field();
    AnsiString newText;
    Variant key = Null();
    bool taken = false, found = false;
    TDataSet* lookup = c->UsedLookupDataSet();
    if (editStyle_ == esDataListGx && lookup && f) {
        if (lookup->Locate(f->LookupResultField(), Variant(typed), loCaseInsensitive | loPartialKey)) {
            newText = lookup->FieldByName(f->LookupResultField())->Text();
            key = lookup->FieldValues(f->LookupKeyFields());
            taken = found = true;
        } else if (c->OnNotInList) {
            newText = typed;
            taken = true;
        }
    } else if (editStyle_ != esDataListGx) {
        // A pick list is searched only while the text can be edited.
        const int i = g->CanEditModifyText() ? PickListPrefixIndex(c->PickListIfAny(), typed) : -1;
        if (i >= 0) {
            newText = c->PickList()->Strings(i);
            taken = found = true;
        } else if (c->OnNotInList) {
            newText = typed;
            taken = true;
        }
    }
    if (!taken) return;
    g->DataLink()->Edit();
    g->DataLink()->Modified();
    setCodeText(newText);
    // After a match the completed tail stays selected. With "Ber" pasted and "Berlin" found, the
    // selection is "lin". Text that matched nothing leaves the caret at the end.
    if (found) {
        SetSelStart(CharCount(typed));
        SetSelLength(CharCount(newText) - CharCount(typed));
    } else {
        SetSelStart(CharCount(newText));
        SetSelLength(0);
    }
    // Only the data list carries a key; a pick list sets only the grid's text.
    if (editStyle_ == esDataListGx) g->SetEditKeyValue(key);
    g->SetEditTextValue(newText);
    listFollowsEditText();
}

void TDBGridInplaceEdit::DefaultHandler(TMessage& m) {
    // Presses on the buttons and the image do not move the caret.
    if (m.Msg >= WM_LBUTTONDOWN && m.Msg <= WM_MBUTTONDBLCLK && Mouse->Capture() != this) {
        const TRect r = formatRect();
        const int x = m.XPos();
        if (x < r.Left || x >= r.Right) return;
    }
    // The depth counter lets Change tell when text changed inside a message, which is then settled
    // here after the outermost handler returns.
    ++inDefaultHandler_;
    try {
        TInplaceEdit::DefaultHandler(m);
    } catch (...) {
        // The counter is restored on failure too.
        --inDefaultHandler_;
        throw;
    }
    --inDefaultHandler_;
    if (inDefaultHandler_ == 0 && userTextChanged_) {
        userTextChanged_ = false;
        // The open MRU list closes when the text has become empty; otherwise it opens or filters
        // anew.
        if (MRUDroppedDown() && EditText() == emptyMaskText()) MRUList()->CloseUp(false);
        else if (mruShouldDropDown()) MRUList()->DropDown();
    }
}

void TDBGridInplaceEdit::WMSetCursor(TMessage& m) {
    // GetMessagePos gives the screen position of the message being handled, converted here to
    // client coordinates.
    const DWORD at = GetMessagePos();
    const TPoint p = ScreenToClient(TPoint(GET_X_LPARAM(at), GET_Y_LPARAM(at)));
    const TRect r = formatRect();
    // Outside the text area (over the buttons or the image) the arrow cursor shows instead of the
    // text cursor.
    if (p.x < r.Left || p.x >= r.Right) {
        ::SetCursor(Screen->Cursors(crArrow));
        m.Result = 1;
        return;
    }
    TInplaceEdit::WMSetCursor(m);
}

// Double clicks go straight to TControl's handler, passing over the edit classes' own handling of
// them.
void TDBGridInplaceEdit::WMLButtonDblClk(TMessage& m) { TControl::WMLButtonDblClk(m); }

void TDBGridInplaceEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TColumnGx* c = Column();
    // The tree area lies under the editor's left edge: a press on the node's own sign toggles it.
    if (TCustomDBGridGx* g = DBGrid(); g && g->TreeAreaColumn(c)) {
        const int w = g->GetCellTreeElmentsAreaWidth();
        // The node's sign lies in the last 18 pixels of the tree area. With an area 40 pixels
        // wide, presses from x = 22 to 39 toggle the node.
        if (x >= w - 18 && x < w) g->ToggleTreeNode(0);
    }
    TInplaceEdit::MouseDown(button, shift, x, y);
    // A double click steps to the next value where the column allows it; with Shift held it steps
    // back instead.
    if ((shift & ssDouble) && c && c->DblClickNextVal()) c->SetNextFieldValue((shift & ssShift) ? -1 : 1);
}

bool TDBGridInplaceEdit::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
    // An open list keeps the wheel to itself.
    if (listVisible_) return true;
    return TInplaceEdit::DoMouseWheel(shift, wheelDelta, mousePos);
}

bool TDBGridInplaceEdit::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    // As with DoMouseWheel, an open list keeps the wheel.
    if (listVisible_) return true;
    return TInplaceEdit::DoMouseWheelDown(shift, mousePos);
}

bool TDBGridInplaceEdit::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (listVisible_) return true;
    return TInplaceEdit::DoMouseWheelUp(shift, mousePos);
}

void TDBGridInplaceEdit::CMCancelMode(TMessage& m) {
    TInplaceEdit::CMCancelMode(m);
    // The control that ended the mode comes in LParam. The editor itself and its children close
    // nothing.
    auto* sender = reinterpret_cast<TControl*>(m.LParam);
    if (sender == this || (sender && ContainsControl(sender))) return;
    // The list closes unless the sender is the list or lies inside it. The MRU list is treated in
    // the same way.
    if (!(activeList_ && sender && (sender == activeList_ || activeList_->ContainsControl(sender)))) CloseUp(false);
    if (!(mruListControl_ && sender && (sender == mruListControl_ || mruListControl_->ContainsControl(sender))) &&
        MRUDroppedDown())
        MRUList()->CloseUp(false);
}

void TDBGridInplaceEdit::WMKillFocus(TMessage& m) {
    TInplaceEdit::WMKillFocus(m);
    // WParam holds the control that takes the focus.
    auto* other = reinterpret_cast<TWinControl*>(m.WParam);
    if (listVisible_) {
        // Focus moving into the open list keeps it open; any other target closes it.
        if (!(activeList_ && other && (other == activeList_ || activeList_->ContainsControl(other)))) CloseUp(false);
    } else if (MRUDroppedDown() && other != mruListControl_) {
        MRUList()->CloseUp(false);
    }
    // The editor's selection flag follows the grid's, and the grid is told each time the two
    // differ.
    if (TCustomDBGridGx* g = DBGrid(); g && g->IsSelectionActive() != selectionActive_) {
        selectionActive_ = !selectionActive_;
        g->SelectionActiveChanged();
    }
}

void TDBGridInplaceEdit::WMSetFocus(TMessage& m) {
    if (TCustomDBGridGx* g = DBGrid()) {
        // Gaining the focus makes the selection active, and the grid hears of it only when that
        // changes the flag.
        const bool active = true;  // the editor itself takes the focus
        if (active != selectionActive_) {
            selectionActive_ = active;
            g->SelectionActiveChanged();
        }
    }
    TInplaceEdit::WMSetFocus(m);
}

// ---- Painting ---------------------------------------------------------------------------------------------

void TDBGridInplaceEdit::WMPaint(TMessage& m) {
    auto dc = reinterpret_cast<HDC>(m.WParam);
    // Without a device context in WParam, the normal paint path runs.
    if (!dc) {
        TInplaceEdit::WMPaint(m);
        return;
    }
    // The message is kept for PaintWindow, which hands it on to the native paint. It is valid only
    // during this call and is cleared on failure too.
    paintMessage_ = &m;
    try {
        PaintWindow(dc);
    } catch (...) {
        paintMessage_ = nullptr;
        throw;
    }
    paintMessage_ = nullptr;
}

void TDBGridInplaceEdit::PaintWindow(HDC dc) {
    TCustomDBGridGx* g = DBGrid();
    // Painting order: the tree area, then the required mark, then the image, and last the native
    // paint of the text.
    if (g && g->TreeAreaColumn(Column())) {
        dc->Brush()->SetColor(Color());
        g->DrawTreeArea(dc, ClientRect());
    }
    PaintRequiredState(dc);
    TColumnGx* c = Column();
    if (c && c->ShowImageAndText()) DrawEditImage(dc);
    // The native edit paints the text; what was drawn here lies over it.
    if (paintMessage_) TInplaceEdit::WMPaint(*paintMessage_);
}

void TDBGridInplaceEdit::PaintRequiredState(TCanvas* canvas) {
    TCustomDBGridGx* g = DBGrid();
    TColumnGx* c = Column();
    if (!g || !c) return;
    bool draw = false;
    TField* f = c->Field();
    // The mark is shown only with HighlightRequired and an active link, while the record is being
    // edited or inserted and the required field is null. The column's event may override the
    // decision either way.
    if (c->HighlightRequired() && g->DataLink()->Active() && f) {
        const TDataSetState st = g->DataLink()->DataSet()->State();
        draw = (st == dsEdit || st == dsInsert) && f->Required() && f->IsNull();
    }
    if (c->OnCheckDrawRequiredState) c->OnCheckDrawRequiredState(c, Text(), draw);
    if (!draw) return;
    TRect r;
    CalcEditRect(r);
    // A red dotted line runs along the bottom pixel row, under the text rectangle, 2 pixels in
    // from its left and 3 from its right.
    const int y = ClientHeight() - 1;
    canvas->Pen()->SetColor(clRed);
    canvas->Pen()->SetStyle(psDot);
    canvas->Pen()->SetWidth(1);
    canvas->MoveTo(r.Left + 2, y);
    canvas->LineTo(r.Right - 3, y);
    // The pen is set back to solid for whatever the canvas draws next.
    canvas->Pen()->SetStyle(psSolid);
}

void TDBGridInplaceEdit::DrawEditImage(HDC dc) {
    TColumnGx* c = Column();
    // Nothing is drawn while hidden, without an image list or when the image index is negative (no
    // image).
    if (!Visible() || !c || !c->ImageList() || imageIndex_ < 0) return;
    // The image occupies the column's image width from x = 2, over the full height of the editor,
    // and moves right past the tree area when there is one.
    TRect r(2, 0, c->ImageList()->Width() + 2, Height());
    if (TCustomDBGridGx* g = DBGrid(); g && g->TreeAreaColumn(c)) OffsetRect(r, g->GetCellTreeElmentsAreaWidth(), 0);
    DrawImage(dc, r, c->ImageList(), imageIndex_, false);
}
