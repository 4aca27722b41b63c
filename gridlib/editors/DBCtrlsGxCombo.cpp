// The combo box editor: text mode (free text completed from Items) and key mode (Items stand for
// the keys of KeyItems), stepping, typing and searching, and its drop-down list.
#include "gridlib/editors/DBCtrlsGx.h"

#include "gui/Clipbrd.h"
#include "gui/WinApi.h"
#include "rtl/MaskUtils.h"

namespace {
// The first n characters of a text.
AnsiString leftChars(const AnsiString& s, int n) {
    // Counts UTF-8 characters, not bytes, so a multibyte character is never split; n of zero or
    // less gives an empty text, and n past the end gives the whole text.
    std::string out;
    int i = 0;
    for (const std::string& c : Utf8Chars(s.str())) {
        if (i++ >= n) break;
        out += c;
    }
    return AnsiString(out);
}

// Keys are compared by their text, as the key list holds them.
bool keysDiffer(const Variant& a, const Variant& b) {
    // Two Nulls are equal and Null differs from any value; otherwise only the string forms count,
    // so the number 1 and the text "1" are the same key.
    return VarIsNull(a) != VarIsNull(b) || (!VarIsNull(a) && SafeVarToStr(a) != SafeVarToStr(b));
}

// Runs once during static initialization; the stored flag only makes the lambda run, and the last
// argument of each property is its default (Rows 7, Align daLeft).
const bool comboPropertiesRegistered = [] {
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer"), boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo align = EnumTypeInfo("TDropDownAlign", {"daLeft", "daRight", "daCenter"});
    RegisterPublishedProperties(
        TDropDownBoxGx::StaticClass(),
        {MakeProperty<TDropDownBoxGx>("Align", align, &TDropDownBoxGx::Align, &TDropDownBoxGx::SetAlign, daLeft),
         MakeProperty<TDropDownBoxGx>("AutoDrop", boolean, &TDropDownBoxGx::AutoDrop, &TDropDownBoxGx::SetAutoDrop, 0),
         MakeProperty<TDropDownBoxGx>("Rows", integer, &TDropDownBoxGx::Rows, &TDropDownBoxGx::SetRows, 7),
         MakeProperty<TDropDownBoxGx>("Sizable", boolean, &TDropDownBoxGx::Sizable, &TDropDownBoxGx::SetSizable, 0),
         MakeProperty<TDropDownBoxGx>("Width", integer, &TDropDownBoxGx::Width, &TDropDownBoxGx::SetWidth, 0)});
    return true;
}();
}  // namespace

// ---- TDropDownBoxGx ---------------------------------------------------------------------------------------

void TDropDownBoxGx::Assign(TPersistent* source) {
    // Copies the layout values from another drop-down box; any other kind of source goes to the
    // base Assign.
    if (auto* s = dynamic_cast<TDropDownBoxGx*>(source)) {
        align_ = s->align_;
        rows_ = s->rows_;
        width_ = s->width_;
        sizable_ = s->sizable_;
        return;
    }
    TPersistent::Assign(source);
}

// ---- Construction -----------------------------------------------------------------------------------------

TCustomDBComboBoxGx::TCustomDBComboBoxGx(TComponent* owner) : TCustomDBEditGx(owner) {
    // Items match case-insensitively, so a typed or field text finds its entry whatever its case;
    // keys must match exactly.
    dropDownBox_ = std::make_unique<TDropDownBoxGx>(this);
    items_ = std::make_unique<TStringList>();
    items_->SetCaseSensitive(false);
    items_->OnChange = TNotifyEvent(this, &TCustomDBComboBoxGx::ItemsChanged);
    keyItems_ = std::make_unique<TStringListGx>();
    keyItems_->SetCaseSensitive(true);
    keyItems_->OnChange = TNotifyEvent(this, &TCustomDBComboBoxGx::KeyItemsChanged);
    SetEditButtonObject(CreateEditButton());
    // With both lists still empty this leaves the control in text mode with no usable entries.
    UpdateItems();
}

TCustomDBComboBoxGx::~TCustomDBComboBoxGx() {
    // The change handlers and the popup's pointer to Items are cleared so that nothing calls back
    // into, or reads the lists of, a control being torn down.
    Destroying_();
    if (items_) items_->OnChange = TNotifyEvent();
    if (keyItems_) keyItems_->OnChange = TNotifyEvent();
    if (popupListbox_) popupListbox_->SetExtItems(nullptr);
}

std::unique_ptr<TEditButtonGx> TCustomDBComboBoxGx::CreateEditButton() {
    auto b = std::make_unique<TVisibleEditButtonGx>(static_cast<TWinControl*>(this));
    b->SetStyle(ebsDropDownGx);
    return b;
}

// The popup list is made on first use and starts hidden; code that may run before any drop-down
// checks popupListbox_ for null instead of calling this.
TPopupListboxGx* TCustomDBComboBoxGx::GetPopupListbox() {
    if (!popupListbox_) {
        popupListbox_ = new TPopupListboxGx(this);
        popupListbox_->SetVisible(false);
        popupListbox_->SetCtl3D(true);
        popupListbox_->SetParent(this);
        ShowWindow(popupListbox_->Handle(), SW_HIDE);
        popupListbox_->OnMouseUp = TMouseEvent(this, &TCustomDBComboBoxGx::ListMouseUp);
        popupListbox_->OnGetItemImageIndex =
            TListGetImageIndexEventGx(this, &TCustomDBComboBoxGx::PopupListboxGetImageIndex);
    }
    return popupListbox_;
}

// ---- Lists and modes ----------------------------------------------------------------------------------------

void TCustomDBComboBoxGx::UpdateItems() {
    // Key mode is on whenever KeyItems has any entry, and then only complete pairs count: 5 items
    // and 3 keys give itemsCount_ 3, so items 3 and 4 can never be chosen.
    itemsCount_ = items_->Count();
    keyMode_ = keyItems_->Count() > 0;
    if (keyMode_) {
        itemsCount_ = std::min(items_->Count(), keyItems_->Count());
        // The shown text is dropped because it may no longer match any key; callers show it again
        // from the current key.
        TControl::SetText(AnsiString());
    }
    // Key mode keeps the edit read-only, so every typed character goes through the search instead
    // of into the text.
    UpdateControlReadOnly();
}

void TCustomDBComboBoxGx::ItemsChanged(TObject*) {
    // The texts show the same value again: no edit of the operator's, none undone either.
    const bool modified = Modified();
    const bool linkModified = FieldDataLink()->IsModified();
    UpdateItems();
    UpdateItemIndex();
    // The key keeps its text (the list may have been filled only now, at drop-down) and its own
    // entry: found by the key, as a text may stand on the list more than once.
    if (keyMode_) InternalSetValue(currentKey_);
    ResetMaxLength();
    SetModified(modified);
    FieldDataLink()->SetModified(linkModified);
}

void TCustomDBComboBoxGx::KeyItemsChanged(TObject*) {
    UpdateItems();
    UpdateItemIndex();
    ResetMaxLength();
    DataChange(this);
}

void TCustomDBComboBoxGx::UpdateItemIndex() {
    // Picks the first entry whose text matches the shown one, ignoring case; an entry past
    // itemsCount_ counts as no match.
    itemIndex_ = items_->IndexOf(GetText());
    if (itemIndex_ >= itemsCount_) itemIndex_ = -1;
    if (listVisible_ && popupListbox_) popupListbox_->SetItemIndex(itemIndex_);
    UpdateImageIndex();
}

void TCustomDBComboBoxGx::ResetMaxLength() {
    // Acts only when a length limit is set; key mode lifts it, as the text always comes from the
    // list.
    if (MaxLength() <= 0) return;
    if (keyMode_) SetMaxLength(0);
    else TCustomDBEditGx::ResetMaxLength();
}

// Maps a key text to its item text: keys {"A","B"} and items {"Alpha","Beta"} turn "B" into
// "Beta", and an unknown key into an empty text.
AnsiString TCustomDBComboBoxGx::ConvertDataText(const AnsiString& text) {
    if (!keyMode_) return text;
    const int i = keyItems_->IndexOf(text);
    return i >= 0 && i < itemsCount_ ? items_->Get(i) : AnsiString();
}

void TCustomDBComboBoxGx::GetItemsList() {
    // Items are fetched lazily: the event is raised only while Items is empty, and filling it
    // fires ItemsChanged.
    if (items_->Count() == 0 && OnListGetItems) OnListGetItems(this);
}

// ---- Item and value -------------------------------------------------------------------------------------

void TCustomDBComboBoxGx::InternalSetItemIndex(int index) {
    // An unchanged index does nothing, including -1 to -1.
    if (index == itemIndex_) return;
    // Filling the list may change itemsCount_, so the range check below comes after it.
    GetItemsList();
    const Variant oldKey = currentKey_;
    // Any index outside the usable range, such as -5 or itemsCount_, clears both the selection and
    // the key.
    if (index >= 0 && index < itemsCount_) {
        itemIndex_ = index;
        if (keyMode_) currentKey_ = Variant(keyItems_->Get(index));
    } else {
        itemIndex_ = -1;
        currentKey_ = Null();
    }
    UpdateImageIndex();
    if (listVisible_ && popupListbox_) popupListbox_->SetItemIndex(itemIndex_);
    // Setting the text runs Change, whose UpdateItemIndex would pick the first entry with the same
    // text; restoring the index keeps the exact entry chosen when two share a name.
    const int kept = itemIndex_;
    TControl::SetText(itemIndex_ >= 0 ? items_->Get(itemIndex_) : AnsiString());
    itemIndex_ = kept;
    // Another key under the text already shown (two entries of one name) changes no text, yet it
    // is an edit to write back.
    if (keyMode_ && keysDiffer(oldKey, currentKey_)) {
        FieldDataLink()->Modified();
        SetModified(true);
    }
}

void TCustomDBComboBoxGx::SetItemIndex(int index) {
    RunTextProtocol([&] { InternalSetItemIndex(index); });
}

void TCustomDBComboBoxGx::InternalSetText(const AnsiString& text) {
    if (keyMode_) {
        // Only a text naming a usable entry takes effect in key mode; any other text is ignored,
        // so the control never shows a text with no key behind it.
        const int i = items_->IndexOf(text);
        if (i < 0 || i >= itemsCount_) return;
        itemIndex_ = i;
        UpdateImageIndex();
        if (listVisible_ && popupListbox_) popupListbox_->SetItemIndex(i);
        currentKey_ = Variant(keyItems_->Get(i));
        // The index is set both before and after the base call because the text change re-runs
        // UpdateItemIndex and could land on a duplicate name.
        TCustomDBEditGx::InternalSetText(text);
        itemIndex_ = i;
        return;
    }
    TCustomDBEditGx::InternalSetText(text);
    UpdateItemIndex();
}

void TCustomDBComboBoxGx::InternalSetValue(const Variant& value) {
    if (!keyMode_) {
        TCustomDBEditGx::InternalSetValue(value);
        UpdateItemIndex();
        return;
    }
    // A new key is an edit to write back also when its text is the one shown already (a key the
    // list does not know shows no text, and clearing it leaves the text empty).
    const bool keyChanged = keysDiffer(value, currentKey_);
    // The key is kept even when KeyItems does not know it; it then shows an empty text with index
    // -1.
    currentKey_ = value;
    int index = -1;
    AnsiString text;
    if (!VarIsNull(value)) {
        const int i = keyItems_->IndexOf(SafeVarToStr(value));
        if (i >= 0 && i < itemsCount_) {
            index = i;
            text = items_->Get(i);
        }
    }
    // The text is set first, then the index, so the index the key picked overrides the one Change
    // derives from the text.
    TControl::SetText(text);
    itemIndex_ = index;
    UpdateImageIndex();
    if (listVisible_ && popupListbox_) popupListbox_->SetItemIndex(itemIndex_);
    if (keyChanged) {
        FieldDataLink()->Modified();
        SetModified(true);
    }
}

// In key mode the value is the key and may be Null; in text mode it is the shown text.
Variant TCustomDBComboBoxGx::GetVariantValue() const { return keyMode_ ? currentKey_ : Variant(GetText()); }

void TCustomDBComboBoxGx::DataChanged() {
    // Three sources: a bound field, the local value when data-independent, or nothing, which shows
    // an empty text.
    TField* f = GetField();
    if (f) {
        if (f->Alignment() != fieldAlignment_) {
            fieldAlignment_ = f->Alignment();
            Invalidate();
        }
        if (!IsEditMaskAssigned()) SetControlEditMask(f->EditMask());
        if (!keyMode_) TakeFieldMaxLength(f);
        // Key mode always resolves the field text as a key, and a Null field gives a Null key;
        // text mode shows the editable Text only while focused and editable, otherwise
        // DisplayText.
        if ((FocusedFlag() && FieldDataLink()->GetCanModify()) || keyMode_)
            InternalSetValue(f->IsNull() && keyMode_ ? Null() : Variant(f->Text()));
        else
            SetEditText(f->DisplayText());
    } else if (DataIndepended()) {
        if (!IsEditMaskAssigned()) SetControlEditMask(AnsiString());
        if (keyMode_) InternalSetValue(FieldDataLink()->LocalValue);
        else SetEditText(SafeVarToStr(FieldDataLink()->LocalValue));
    } else {
        if (!IsEditMaskAssigned()) SetControlEditMask(AnsiString());
        SetEditText(AnsiString());
    }
    // Loading from the data is not an edit, even where InternalSetValue marked the control
    // modified.
    SetModified(false);
}

void TCustomDBComboBoxGx::InternalUpdatePostData() {
    // Without a field, the key goes to the local value as a Variant so that a cleared key stays
    // Null rather than becoming a text.
    if (keyMode_ && DataIndepended()) {
        // A Null key stays Null.
        FieldDataLink()->SetValue(VarIsNull(currentKey_) ? Null() : Variant(SafeVarToStr(currentKey_)));
        return;
    }
    if (!DataIndepended() || keyMode_) FieldDataLink()->SetText(SafeVarToStr(GetValue()));
    else FieldDataLink()->SetText(EditText());
}

void TCustomDBComboBoxGx::UpdateData() {
    // Raised only when the text matches no entry; a handler that adds the entry sets recheck so
    // the index is found again before posting.
    if (OnNotInList && itemIndex_ == -1) {
        bool recheck = false;
        OnNotInList(this, EditText(), recheck);
        if (recheck) UpdateItemIndex();
    }
    TCustomDBEditGx::UpdateData();
}

void TCustomDBComboBoxGx::Clear() {
    // In key mode clearing means no key, not an empty edit text.
    if (keyMode_) SetValue(Null());
    else TCustomDBEditGx::Clear();
}

void TCustomDBComboBoxGx::UpdateControlReadOnly() {
    SetControlReadOnly(!FieldDataLink()->Editing() || ReadOnly() || keyMode_);
}

TAlignment TCustomDBComboBoxGx::DefaultAlignment() {
    return keyMode_ ? taLeftJustify : TCustomDBEditGx::DefaultAlignment();
}

// Any character is accepted in key mode, as characters feed the search and never reach the text.
bool TCustomDBComboBoxGx::IsValidChar(WideChar key) { return keyMode_ || TCustomDBEditGx::IsValidChar(key); }

AnsiString TCustomDBComboBoxGx::GetDisplayTextForPaintCopy() {
    TField* f = GetField();
    // When painted as a copy, as in grid cells, the key mode text is rebuilt from the field's key,
    // and CharCase is applied by hand.
    if (keyMode_ && (ControlState() & csPaintCopy) && f) {
        AnsiString t = ConvertDataText(f->Text());
        if (CharCase() == ecUpperCase) t = AnsiUpperCase(t);
        else if (CharCase() == ecLowerCase) t = AnsiLowerCase(t);
        return t;
    }
    return TCustomDBEditGx::GetDisplayTextForPaintCopy();
}

void TCustomDBComboBoxGx::UpdateImageIndex() {
    // The image defaults to the entry's own index; the handler may replace it, and -1 means no
    // entry.
    itemImageIndex_ = itemIndex_;
    OnGetItemImageIndex(this, itemIndex_, itemImageIndex_);
    TCustomDBEditGx::UpdateImageIndex();
}

void TCustomDBComboBoxGx::PopupListboxGetImageIndex(TObject*, int itemIndex, int& imageIndex) {
    OnGetItemImageIndex(this, itemIndex, imageIndex);
}

// ---- Stepping, searching and typing ------------------------------------------------------------------------

void TCustomDBComboBoxGx::SelectNextValue(bool up) {
    // Traces: up from -1 goes to the last entry, up from 0 stays, down from -1 goes to 0, down at
    // the last entry stays; with no entries nothing moves.
    if (!EditCanModify()) return;
    const int old = itemIndex_;
    int n = old;
    if (up) {
        if (n > 0) --n;
        else if (n == -1) n = itemsCount_ - 1;
    } else if (n < itemsCount_ - 1) {
        ++n;
    }
    if (n == old) return;
    InternalSetItemIndex(n);
    // Selecting the whole text lets the next typed character replace it.
    SelectAll();
}

bool TCustomDBComboBoxGx::LocateStr(const AnsiString& str, bool partialKey) {
    if (!EditCanModify()) return false;
    const int old = itemIndex_;
    try {
        const int n = CharCount(str);
        int found = -1;
        // The first match wins: a partial search compares only the first n characters ignoring
        // case, a full search compares whole texts ignoring case.
        for (int i = 0; i < itemsCount_ && found < 0; ++i) {
            const AnsiString e = items_->Get(i);
            if (partialKey ? CharCount(e) >= n && AnsiStrLIComp(e, str, n) == 0 : AnsiCompareText(e, str) == 0) found = i;
        }
        if (found >= 0) {
            InternalSetItemIndex(found);
            // The completed tail is left selected: typing "Be" that finds "Berlin" gives SelStart
            // 2 and SelLength 4.
            const int len = CharCount(GetText());
            SetSelStart(n);
            SetSelLength(len - n);
        } else if (!keyMode_) {
            itemIndex_ = -1;
            UpdateImageIndex();
        }
    } catch (...) {
        itemIndex_ = old;
    }
    // True only when the index changed, so a hit on the entry already chosen returns false.
    return itemIndex_ != old;
}

void TCustomDBComboBoxGx::ProcessSearchStr(const AnsiString& str) {
    if (!DataIndepended() && !GetField()) return;
    if (!EditCanModify()) return;
    const int len = CharCount(GetText());
    // Backspace moves the search back one character without deleting: with all of "Berlin"
    // selected (length 6) it selects just the last character (start 5, length 1), otherwise a
    // caret at 3 becomes start 2 with 4 characters selected.
    if (str == "\b") {
        if (SelLength() == len) {
            SetSelStart(std::max(0, len - 1));
            SetSelLength(len > 0 ? 1 : 0);
        } else {
            const int start = std::max(0, SelStart() - 1);
            SetSelStart(start);
            SetSelLength(len - start);
        }
        return;
    }
    // The search text is the part before the caret plus the new input: "Be|rlin" with "r" searches
    // "Ber"; an empty str searches the part before the caret alone.
    const AnsiString search = leftChars(GetText(), SelStart()) + str;
    GetItemsList();
    LocateStr(search, true);
}

void TCustomDBComboBoxGx::KeyDown(WORD& key, TShiftState shift) {
    TCustomDBEditGx::KeyDown(key, shift);
    if (key == 0) return;
    // Up and Down without Alt step through the entries only while the list is closed; with
    // WordWrap they move between lines unless the whole text is selected.
    if ((key == VK_UP || key == VK_DOWN) && !(shift & ssAlt) && !ReadOnly() && !listVisible_) {
        if (WordWrap() && SelLength() != CharCount(GetText())) return;
        if (!EditCanModify()) return;
        SelectNextValue(key == VK_UP);
        key = 0;
        return;
    }
    if (key == VK_DELETE && keyMode_) {
        TField* f = GetField();
        // In key mode Delete clears the key only when the field may be empty or there is no field;
        // the key is consumed in every case so the text is never edited.
        if ((DataIndepended() || !f || !f->Required()) && !ReadOnly() && EditCanModify()) InternalSetValue(Null());
        key = 0;
    }
}

void TCustomDBComboBoxGx::KeyPress(WideChar& key) {
    // While the list is open, Enter accepts the highlighted entry and Esc cancels.
    if (listVisible_ && (key == '\r' || key == 27)) {
        CloseUp(key == '\r');
        key = 0;
        return;
    }
    TCustomDBEditGx::KeyPress(key);
    if (key == 0) return;
    if (key == 8 && keyMode_ && !ReadOnly()) {
        ProcessSearchStr("\b");
        key = 0;
        return;
    }
    if (key >= 32) {
        if (dropDownBox_->AutoDrop() && !listVisible_) DropDown();
        if (keyMode_ && !ReadOnly()) {
            // A completed key press text is preferred, and the single character is used when there
            // is none.
            AnsiString ch = GetCompleteKeyPress();
            if (ch.IsEmpty()) ch = CharToText(key);
            ProcessSearchStr(ch);
            key = 0;
        }
    }
}

void TCustomDBComboBoxGx::WMChar(TMessage& m) {
    TCustomDBEditGx::WMChar(m);
    const auto ch = static_cast<WideChar>(m.WParam);
    // The typed character reaches the text after this message: completion follows the change.
    pendingChar_ = ch != 0 && !keyMode_ && ch != 46 && !(CurrentShiftState() & ssCtrl) ? ch : 0;
}

void TCustomDBComboBoxGx::Change() {
    TCustomDBEditGx::Change();
    UpdateItemIndex();
    const WideChar ch = pendingChar_;
    // The pending character is consumed once, so later changes with no typing do no completion.
    pendingChar_ = 0;
    if (ch == 0 || settingText_ || keyMode_) return;
    const int len = CharCount(GetText());
    // Typing at the end of the text with nothing selected completes by prefix; a backspace or an
    // edit inside the text accepts only an exact whole-text match and then selects from the caret
    // to the end.
    if (SelStart() == len && SelLength() == 0 && ch != 8) {
        ProcessSearchStr(AnsiString());
    } else {
        const int caret = SelStart();
        if (LocateStr(GetText(), false)) {
            const int n = CharCount(GetText());
            SetSelStart(caret);
            SetSelLength(n - caret);
        }
    }
}

bool TCustomDBComboBoxGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    if (TCustomDBEditGx::DoMouseWheelDown(shift, mousePos)) return true;
    // Modifier keys, ReadOnly, or failing to enter edit mode leave the wheel unhandled; wheel down
    // moves to the next entry.
    if ((shift & (ssShift | ssCtrl | ssAlt)) || ReadOnly() || !FieldDataLink()->Edit()) return false;
    SelectNextValue(false);
    return true;
}

bool TCustomDBComboBoxGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomDBEditGx::DoMouseWheelUp(shift, mousePos)) return true;
    if ((shift & (ssShift | ssCtrl | ssAlt)) || ReadOnly() || !FieldDataLink()->Edit()) return false;
    SelectNextValue(true);
    return true;
}

// ---- Mouse -----------------------------------------------------------------------------------------------

void TCustomDBComboBoxGx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // In key mode a plain left press on the text, not on the button, opens the list; the flag
    // stops the Click that follows this press from closing it again.
    if (keyMode_ && button == mbLeft && !(shift & ssDouble) && ButtonEnabled() && !listVisible_ &&
        !PtInRect(ButtonRect(), TPoint(x, y))) {
        if (!Focused() && CanFocus()) SetFocus();
        suppressClickCloseUp_ = true;
        DropDown();
    }
    TCustomDBEditGx::MouseDown(button, shift, x, y);
}

void TCustomDBComboBoxGx::Click() {
    TCustomDBEditGx::Click();
    if (!keyMode_) return;
    // A later click while the list is open closes it without accepting.
    if (listVisible_ && !suppressClickCloseUp_) CloseUp(false);
    suppressClickCloseUp_ = false;
}

void TCustomDBComboBoxGx::WMSetCursor(TMessage& m) {
    if (keyMode_) {
        ::SetCursor(Screen->Cursors(crArrow));
        m.Result = 1;
        return;
    }
    TCustomDBEditGx::WMSetCursor(m);
}

void TCustomDBComboBoxGx::EditButtonMouseMove(TObject* sender, TShiftState shift, int x, int y) {
    TCustomDBEditGx::EditButtonMouseMove(sender, shift, x, y);
    dragIntoList(dynamic_cast<TControl*>(sender), x, y);
}

void TCustomDBComboBoxGx::MouseMove(TShiftState shift, int x, int y) {
    TCustomDBEditGx::MouseMove(shift, x, y);
    dragIntoList(this, x, y);
}

void TCustomDBComboBoxGx::dragIntoList(TControl* c, int x, int y) {
    // Acts only while the list is open and the dragged control holds the mouse capture, that is,
    // the press started on it.
    if (!listVisible_ || !popupListbox_ || !c || Mouse->Capture() != c) return;
    const TPoint p = c->ClientToScreen(TPoint(x, y));
    if (!PtInRect(popupListbox_->BoundsRect(), p)) return;
    // Dragging from the button or the text into the list selects in the list.
    TPopupListboxGx* list = popupListbox_;
    HandDragToList(c, list, p);
    // As a list box does at a press of its own: the row under the pointer is chosen; the release
    // closes the list.
    const int row = list->ItemAtPos(list->ScreenToClient(p), true);
    if (row >= 0) list->SetItemIndex(row);
}

void TCustomDBComboBoxGx::ListMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
    if (button != mbLeft || !popupListbox_) return;
    // A release inside the list accepts the highlighted row; outside it cancels.
    CloseUp(PtInRect(popupListbox_->ClientRect(), TPoint(x, y)));
}

// ---- Drop-down ---------------------------------------------------------------------------------------------

void TCustomDBComboBoxGx::ButtonDown(bool isDownButton) {
    // With up/down style the button steps instead of dropping down; the down half moves to the
    // next entry.
    if (EditButton()->Style() == ebsUpDownGx) {
        SelectNextValue(!isDownButton);
        return;
    }
    TCustomDBEditGx::ButtonDown(isDownButton);
}

void TCustomDBComboBoxGx::DropDown() {
    if (listVisible_) return;
    TCustomDBEditGx::DropDown();
    OnDropDown(this);
    TPopupListboxGx* list = GetPopupListbox();
    // Items are fetched after OnDropDown, so that handler may still fill or change them.
    GetItemsList();
    list->SetColor(Color());
    list->Font()->Assign(Font());
    TCustomImageList* images = GetImages();
    list->SetImageList(images);
    int itemHeight = list->GetTextHeight();
    if (images && EditImage()->UseImageHeight() && itemHeight <= images->Height()) itemHeight = images->Height();
    list->SetItemHeight(itemHeight);
    list->SetExtItems(items_.get());
    // The list shows Items directly but only itemsCount_ rows, so unpaired items stay hidden.
    list->SetCount(itemsCount_);
    list->SetItemIndex(itemIndex_);
    int width = 0;
    // Width -1 fits the widest item: 120 pixels of text with 16-pixel images gives 120+5+16+4 =
    // 145, plus the border and a scroll bar when there are more entries than Rows.
    if (dropDownBox_->Width() == -1) {
        TCanvas* c = GetScreenDC();
        TFont saved;
        saved.Assign(c->Font());
        c->Font()->Assign(Font());
        int widest = 0;
        for (int i = 0; i < itemsCount_; ++i) widest = std::max(widest, c->TextWidth(items_->Get(i)));
        c->Font()->Assign(&saved);
        width = widest + 5;
        if (images) width += images->Width() + 4;
        width += list->GetBorderSize() + (itemsCount_ > dropDownBox_->Rows() ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    } else if (dropDownBox_->Width() < 1) {
        width = Width();
    } else {
        width = dropDownBox_->Width();
    }
    // Any width, including the remembered one, is widened to at least the control's own width.
    width = std::max(width, Width());
    list->SetWidth(width);
    // Rows are kept between 1 and Rows: 3 entries with Rows 7 show 3, and no entries still show 1.
    list->SetRowCount(std::min(dropDownBox_->Rows(), std::max(1, itemsCount_)));
    const TPoint p = AlignDropDownWindow(this, list, dropDownBox_->Align());
    list->SetBounds(p.x, p.y, list->Width(), list->Height());
    list->SetVisible(true);
    ShowWindow(list->Handle(), SW_SHOWNOACTIVATE);
    if (list->SizeGrip()) list->SizeGrip()->SetVisible(dropDownBox_->Sizable());
    listVisible_ = true;
    isDroppedDown_ = true;
    list->SetResizedBySizeGrip(false);
}

void TCustomDBComboBoxGx::CloseUp(bool accept) {
    if (!listVisible_ || !popupListbox_) return;
    TPopupListboxGx* list = popupListbox_;
    // Ending any mouse capture first stops a drag that is still running into the list.
    if (TControl* cap = Mouse->Capture()) cap->Perform(WM_CANCELMODE);
    ShowWindow(list->Handle(), SW_HIDE);
    list->SetVisible(false);
    // A size the user set with the grip is remembered as the new Rows and Width, so the next
    // drop-down opens at that size.
    if (list->ResizedBySizeGrip()) {
        dropDownBox_->SetRows(list->RowCount());
        dropDownBox_->SetWidth(list->Width());
    }
    if (list->Focused() && CanFocus()) SetFocus();
    listVisible_ = false;
    TCustomDBEditGx::CloseUp(accept);
    isDroppedDown_ = false;
    OnListClosingUp(this, accept);
    // The highlighted row becomes the entry only when accepted and the data can be edited; a row
    // of -1 clears the entry and the key.
    if (accept && !ReadOnly() && FieldDataLink()->Edit()) {
        InternalSetItemIndex(list->ItemIndex());
        if (Focused()) SelectAll();
    }
    OnCloseUp(this, accept);
}

// ---- Messages ----------------------------------------------------------------------------------------------

bool TCustomDBComboBoxGx::isListMessage(const TMessage& m) const {
    if (m.Msg != WM_KEYDOWN && m.Msg != WM_SYSKEYDOWN) return false;
    const WORD key = static_cast<WORD>(m.WParam);
    const TShiftState shift = KeyDataToShiftState(m.LParam);
    // Page keys, Up, Down and Ctrl+Home or Ctrl+End belong to the open list.
    const bool listKey = key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN ||
                         ((key == VK_END || key == VK_HOME) && (shift & ssCtrl));
    if (!listKey) return false;
    // A button's shortcut (Alt+Down) closes the list through the button instead.
    return const_cast<TCustomDBComboBoxGx*>(this)->GetEditButtonByShortCut(
               ShortCut(key, shift & (ssShift | ssCtrl | ssAlt))) == nullptr;
}

void TCustomDBComboBoxGx::WndProc(TMessage& m) {
    if (listVisible_ && popupListbox_) {
        if (isListMessage(m)) {
            popupListbox_->Perform(m.Msg, m.WParam, m.LParam);
            return;
        }
        // The wheel scrolls the open list first, and only an unhandled wheel reaches the edit.
        if (m.Msg == CM_MOUSEWHEEL) {
            if (popupListbox_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam) != 0) {
                m.Result = 1;
                return;
            }
        }
    }
    TCustomDBEditGx::WndProc(m);
}

void TCustomDBComboBoxGx::Dispatch(TMessage& m) {
    if (m.Msg == WM_PASTE && keyMode_) {
        // Pasting in key mode searches the clipboard text as if typed and never inserts it;
        // content with no text format is ignored.
        if (Clipboard()->HasFormat(CF_TEXT)) ProcessSearchStr(Clipboard()->AsText());
        return;
    }
    TCustomDBEditGx::Dispatch(m);
}

void TCustomDBComboBoxGx::DefaultHandler(TMessage& m) {
    if (keyMode_ && SwallowListStyleMouse(m)) return;
    TCustomDBEditGx::DefaultHandler(m);
}

void TCustomDBComboBoxGx::CMWantSpecialKey(TMessage& m) {
    const WORD key = static_cast<WORD>(m.WParam);
    // Claiming Enter and Esc while the list is open makes them reach KeyPress instead of the
    // form's default or cancel button.
    if (listVisible_ && (key == VK_RETURN || key == VK_ESCAPE)) {
        m.Result = 1;
        return;
    }
    TCustomDBEditGx::CMWantSpecialKey(m);
}

void TCustomDBComboBoxGx::CMCancelMode(TMessage& m) {
    TCustomDBEditGx::CMCancelMode(m);
    auto* sender = reinterpret_cast<TControl*>(m.LParam);
    if (!listVisible_ || !popupListbox_) return;
    // Cancel mode from this control, the list or anything inside either of them keeps the list
    // open; from anywhere else the list closes without accepting.
    if (sender == this || (sender && ContainsControl(sender)) || sender == popupListbox_ ||
        (sender && popupListbox_->ContainsControl(sender)))
        return;
    CloseUp(false);
}

void TCustomDBComboBoxGx::WMKillFocus(TMessage& m) {
    TCustomDBEditGx::WMKillFocus(m);
    auto* other = reinterpret_cast<TWinControl*>(m.WParam);
    // Focus moving anywhere except into the popup list closes it without accepting.
    if (listVisible_ && other != popupListbox_) CloseUp(false);
}
