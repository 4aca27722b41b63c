// The data-aware check box: state from the field or its own value, toggling, writing back, keys,
// mouse, accelerator and its own painting.
#include "gridlib/editors/DBCtrlsGx.h"

#include "gridlib/editors/GridLibPlatform.h"
#include "gui/ActnList.h"

namespace {

using Box = TCustomDBCheckBoxGx;

// Runs once during static initialisation: the lambda registers the published properties of
// TDBCheckBoxGx and its result only marks that this was done. Each Stored predicate decides
// whether a form writes the property out.
const bool checkBoxPropertiesRegistered = [] {
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo text = TypeInfoOf(tkLString, "String");
    PTypeInfo leftRight = EnumTypeInfo("TLeftRight", {"taLeftJustify", "taRightJustify"});
    PTypeInfo checkState = EnumTypeInfo("TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"});
    TPropInfo state = MakeProperty<Box>("State", checkState, &Box::State, &Box::SetState);
    // State is written only for a box with no data binding whose state is not cbUnchecked; a bound
    // box takes its state from the field instead.
    state.Stored = [](TObject* o) { return static_cast<Box*>(o)->IsStateStored(); };
    TPropInfo checked = MakeProperty<Box>("Checked", boolean, [](Box* b) { return b->Checked(); },
                                          [](Box* b, bool v) { b->SetChecked(v); }, 0);
    // The state is what a form keeps.
    checked.Stored = [](TObject*) { return false; };
    TPropInfo valueChecked = MakeProperty<Box>("ValueChecked", text, &Box::ValueChecked, &Box::SetValueCheck);
    // Written only when it differs from the "True" the constructor sets, so a form keeps only
    // changed values; ValueUnchecked does the same against "False".
    valueChecked.Stored = [](TObject* o) { return static_cast<Box*>(o)->ValueChecked() != "True"; };
    TPropInfo valueUnchecked = MakeProperty<Box>("ValueUnchecked", text, &Box::ValueUnchecked, &Box::SetValueUncheck);
    valueUnchecked.Stored = [](TObject* o) { return static_cast<Box*>(o)->ValueUnchecked() != "False"; };
    RegisterPublishedProperties(
        TDBCheckBoxGx::StaticClass(),
        {MakeProperty<Box>("Alignment", leftRight, &Box::Alignment, &Box::SetAlignment, taRightJustify),
         MakeProperty<Box>("AllowGrayed", boolean, &Box::AllowGrayed, &Box::SetAllowGrayed, 0),
         MakeProperty<Box>("AlwaysShowBorder", boolean, &Box::AlwaysShowBorder, &Box::SetAlwaysShowBorder, 0),
         checked,
         MakeProperty<Box>("DataField", text, &Box::GetDataField, &Box::SetDataField),
         MakeProperty<Box>("DataSource", ClassTypeInfo(TDataSource::StaticClass()), &Box::GetDataSource,
                           &Box::SetDataSource),
         MakeProperty<Box>("Flat", boolean, &Box::Flat, &Box::SetFlat, 0),
         MakeProperty<Box>("ReadOnly", boolean, &Box::GetReadOnly, &Box::SetReadOnly, 0), state, valueChecked,
         valueUnchecked});
    // And what it shows of the button control's bases.
    std::vector<TPropInfo> shown =
        InheritedProperties({"Action", "Caption", "Color", "DragCursor", "DragKind", "DragMode", "Enabled", "Font",
                             "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "ShowHint", "TabOrder", "Visible"});
    // TabStop is listed separately so that it can carry the default 1, which matches the
    // SetTabStop(true) in the constructor.
    shown.push_back(InheritedProperty("TabStop", 1));
    RegisterPublishedProperties(TDBCheckBoxGx::StaticClass(), std::move(shown));
    return true;
}();

// The first entry of a ';'-separated list.
AnsiString firstEntry(const AnsiString& list) {
    // find returns npos when there is no ';', and substr then takes the whole string. For example,
    // "Y;Yes" gives "Y" and "Yes" gives "Yes".
    const std::string& s = list.str();
    return AnsiString(s.substr(0, s.find(';')));
}

}  // namespace

// The default size is 97 by 17. The data link is wired to DataChange for reading and
// InternalUpdateData for writing. Its LocalValue starts as false, so a box without a binding reads
// as unchecked.
TCustomDBCheckBoxGx::TCustomDBCheckBoxGx(TComponent* owner) : TButtonControl(owner) {
    UsePaintedWindow();
    SetBounds(Left(), Top(), 97, 17);
    SetTabStop(true);
    SetControlStyle((ControlStyle() & ~csDoubleClicks) | csReplicatable);
    valueChecked_ = "True";
    valueUnchecked_ = "False";
    dataLink_ = std::make_unique<TFieldDataLinkGx>();
    dataLink_->Control = this;
    dataLink_->OnDataChange = TNotifyEvent(this, &TCustomDBCheckBoxGx::DataChange);
    dataLink_->OnUpdateData = TNotifyEvent(this, &TCustomDBCheckBoxGx::InternalUpdateData);
    dataLink_->LocalValue = Variant(false);
}

TCustomDBCheckBoxGx::~TCustomDBCheckBoxGx() {
    // The handlers are cleared before the source is detached, so any notification the detach
    // raises no longer reaches this object while it is being destroyed.
    dataLink_->OnDataChange = TNotifyEvent();
    dataLink_->OnUpdateData = TNotifyEvent();
    dataLink_->SetDataSource(nullptr);
}

// ---- Properties --------------------------------------------------------------------------------------

void TCustomDBCheckBoxGx::SetAlignment(TAlignment a) {
    // The early return avoids recreating the window when nothing changed; alignment and Flat both
    // take effect only through RecreateWnd.
    if (a == alignment_) return;
    alignment_ = a;
    RecreateWnd();
    Invalidate();
}

void TCustomDBCheckBoxGx::SetAlwaysShowBorder(bool b) {
    if (b == alwaysShowBorder_) return;
    alwaysShowBorder_ = b;
    Invalidate();
}

void TCustomDBCheckBoxGx::SetFlat(bool b) {
    if (b == flat_) return;
    flat_ = b;
    RecreateWnd();
    Invalidate();
}

bool TCustomDBCheckBoxGx::GetReadOnly() const { return dataLink_->ReadOnly(); }
void TCustomDBCheckBoxGx::SetReadOnly(bool b) { dataLink_->SetReadOnly(b); }

// A box is considered unbound when DataIndepended() holds. Only then is its state its own value
// rather than the field's.
bool TCustomDBCheckBoxGx::IsStateStored() const { return DataIndepended() && state_ != cbUnchecked; }

void TCustomDBCheckBoxGx::SetValueCheck(const AnsiString& s) {
    valueChecked_ = s;
    // Rereads the state so that the current field text is judged against the new list; this also
    // clears modified_.
    DataChange(this);
}

void TCustomDBCheckBoxGx::SetValueUncheck(const AnsiString& s) {
    valueUnchecked_ = s;
    DataChange(this);
}

void TCustomDBCheckBoxGx::SetDataSource(TDataSource* ds) {
    // A source that is already being destroyed is not attached. FreeNotification is still
    // registered, so Notification later drops the link if that source goes away.
    if (!(ds && (ds->ComponentState() & csDestroying))) dataLink_->SetDataSource(ds);
    if (ds) ds->FreeNotification(this);
}

void TCustomDBCheckBoxGx::Notification(TComponent* component, TOperation operation) {
    TButtonControl::Notification(component, operation);
    // Only the removal of the link's own data source detaches it.
    if (operation == opRemove && dataLink_ && component == dataLink_->DataSource()) dataLink_->SetDataSource(nullptr);
}

// ---- State -------------------------------------------------------------------------------------------

bool TCustomDBCheckBoxGx::ValueMatch(const AnsiString& list, const AnsiString& value) {
    // Splits the list on ';' and compares each entry case-insensitively. For example, with list
    // "Y;Yes" and value "yes", entry "Y" fails, end is 1, start becomes 2, and entry "Yes"
    // matches. A trailing ';' adds an empty last entry.
    const std::string& s = list.str();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.find(';', start);
        const AnsiString entry(s.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (AnsiCompareText(entry, value) == 0) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

TCheckBoxState TCustomDBCheckBoxGx::GetFieldState() {
    // An unbound box reads its LocalValue: true gives checked, false gives unchecked, and anything
    // else, such as Null, gives grayed.
    if (DataIndepended()) {
        const Variant& v = dataLink_->LocalValue;
        if (VarEquals(v, Variant(true))) return cbChecked;
        if (VarEquals(v, Variant(false))) return cbUnchecked;
        return cbGrayed;
    }
    TField* f = GetField();
    // For a bound box, the checks run in order: no field reads as unchecked, then a null field as
    // grayed, then a Boolean field by its value, and finally the field's text against both lists.
    // When a text appears in both lists, the checked list wins.
    if (!f) return cbUnchecked;
    if (f->IsNull()) return cbGrayed;
    if (f->DataType() == ftBoolean) return f->AsBoolean() ? cbChecked : cbUnchecked;
    const AnsiString text = f->Text();
    if (ValueMatch(valueChecked_, text)) return cbChecked;
    if (ValueMatch(valueUnchecked_, text)) return cbUnchecked;
    return cbGrayed;
}

void TCustomDBCheckBoxGx::DataChange(TObject*) {
    InternalSetState(GetFieldState());
    // Cleared after InternalSetState, which sets modified_; a state that comes from the data is
    // not an edit.
    modified_ = false;
}

void TCustomDBCheckBoxGx::InternalSetState(TCheckBoxState value) {
    if (value == state_) return;
    state_ = value;
    // The window is told of the new state only if it already exists.
    if (HandleAllocated()) Perform(BM_SETCHECK, static_cast<WPARAM>(state_), 0);
    // Every change of the state is a click for the application, also one the data made.
    if (!clicksDisabled_) TButtonControl::Click();
    Invalidate();
    // Set on every change; DataChange resets it when the change came from the data.
    modified_ = true;
}

void TCustomDBCheckBoxGx::SetState(TCheckBoxState value) {
    // At design time a bound box ignores State, so that it keeps showing what the data says.
    if ((ComponentState() & csDesigning) && !DataIndepended()) return;
    if (!DataIndepended()) {
        // Bound to a field: without a dataset to write to (a field name but no data source, a
        // closed dataset, no such field) nothing is edited and the state stays what the data says.
        TDataSet* ds = dataLink_->DataSet();
        if (!ds || !ds->Active() || !GetField()) return;
        // The dataset is put into edit mode before the state changes, so that UpdateData can write
        // to the field.
        ds->Edit();
    }
    InternalSetState(value);
    // posting_ is true while an OnUpdateData handler runs. A SetState call made from inside that
    // handler changes only the state and does not start another write.
    if (posting_) return;
    try {
        UpdateData();
    } catch (...) {
        // If the write fails, the link is reset to what the data holds and the exception goes on
        // to the caller.
        dataLink_->Reset();
        throw;
    }
}

void TCustomDBCheckBoxGx::SetChecked(bool b) { SetState(b ? cbChecked : cbUnchecked); }

void TCustomDBCheckBoxGx::Toggle() {
    // Nothing changes unless the link can enter editing.
    if (!dataLink_->Edit()) return;
    TCheckBoxState next = cbChecked;
    // The cycle is unchecked, then grayed when AllowGrayed is set (otherwise checked), then
    // checked, then unchecked. A grayed box always goes to checked next.
    if (state_ == cbUnchecked) next = allowGrayed_ ? cbGrayed : cbChecked;
    else if (state_ == cbChecked) next = cbUnchecked;
    SetState(next);
    // The link is marked as modified after the new state has been written.
    dataLink_->Modified();
    Invalidate();
}

// One toggle per click: the state change inside fires OnClick, so nothing fires it a second time.
void TCustomDBCheckBoxGx::Click() { Toggle(); }

// An OnUpdateData handler can set handled to take over the write. posting_ is cleared on both the
// normal path and the exception path, so a throwing handler does not leave SetState unable to
// write.
bool TCustomDBCheckBoxGx::PostDataEvent() {
    bool handled = false;
    posting_ = true;
    try {
        if (OnUpdateData) OnUpdateData(this, handled);
    } catch (...) {
        posting_ = false;
        throw;
    }
    posting_ = false;
    return handled;
}

void TCustomDBCheckBoxGx::UpdateData() {
    if (!PostDataEvent()) InternalUpdatePostData();
}

void TCustomDBCheckBoxGx::InternalUpdateData(TObject*) { UpdateData(); }

void TCustomDBCheckBoxGx::InternalUpdatePostData() {
    if (DataIndepended()) {
        // Grayed is stored as Null, which GetFieldState reads back as grayed.
        dataLink_->SetValue(state_ == cbGrayed ? Null() : Variant(state_ == cbChecked));
        return;
    }
    TField* f = GetField();
    if (!f) return;
    // Clearing makes the field null, which reads back as grayed.
    if (state_ == cbGrayed) f->Clear();
    else if (f->DataType() == ftBoolean) f->SetAsBoolean(state_ == cbChecked);
    else {
        // Only the first entry is written. For example, with ValueChecked "Y;Yes" the field gets
        // "Y", which ValueMatch reads back as checked.
        const AnsiString text = firstEntry(state_ == cbChecked ? valueChecked_ : valueUnchecked_);
        // An entry the field cannot hold whole would be cut and read back as neither state: it is
        // refused as a typed text is, and the field keeps its value.
        SetFieldTextChecked(f, text);
    }
}

// ---- Keys and mouse ------------------------------------------------------------------------------------

void TCustomDBCheckBoxGx::KeyDown(WORD& key, TShiftState shift) {
    TButtonControl::KeyDown(key, shift);
    // Key repeats while space is held are ignored. The flag makes the box paint as pressed.
    if (key == VK_SPACE && !spaceDown_) {
        spaceDown_ = true;
        Invalidate();
    }
}

void TCustomDBCheckBoxGx::KeyUp(WORD& key, TShiftState shift) {
    // The release is decided before the flag is cleared. A toggle happens only for a space press
    // that began on this box and runs after the base KeyUp.
    const bool release = key == VK_SPACE && spaceDown_;
    if (release) {
        spaceDown_ = false;
        Invalidate();
    }
    TButtonControl::KeyUp(key, shift);
    if (release) Toggle();
}

void TCustomDBCheckBoxGx::KeyPress(WideChar& key) {
    TButtonControl::KeyPress(key);
    // Space and Backspace put the link into editing; Escape restores the data's value.
    if (key == VK_BACK || key == ' ') {
        dataLink_->Edit();
    } else if (key == VK_ESCAPE) {
        dataLink_->Reset();
    }
}

void TCustomDBCheckBoxGx::CMWantSpecialKey(TMessage& m) {
    TButtonControl::CMWantSpecialKey(m);
    // Escape is claimed only while there is an unsaved change, so that it reaches KeyPress and
    // resets the box rather than being handled by the form.
    if (static_cast<WORD>(m.WParam) == VK_ESCAPE && dataLink_->IsModified()) m.Result = 1;
}

void TCustomDBCheckBoxGx::WndProc(TMessage& m) {
    // Applies only to a left press at run time on a box that does not yet have focus.
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && !(ComponentState() & csDesigning) && !Focused()) {
        // The press first takes the focus; the state changes that leaving another control causes
        // are not clicks of this one.
        clicksDisabled_ = true;
        try {
            if (CanFocus()) SetFocus();
        } catch (...) {
            clicksDisabled_ = false;
            throw;
        }
        clicksDisabled_ = false;
        // If the focus could not be taken, the press is dropped and the base handler never sees
        // it.
        if (!Focused()) return;
    }
    TButtonControl::WndProc(m);
}

void TCustomDBCheckBoxGx::CNCommand(TMessage& m) {
    // While focus is being taken, button notifications are dropped. A BN_CLICKED goes through
    // Click, and so through Toggle.
    if (clicksDisabled_) return;
    if (HIWORD(m.WParam) == BN_CLICKED) {
        Click();
        return;
    }
    TButtonControl::CNCommand(m);
}

void TCustomDBCheckBoxGx::CMDialogChar(TMessage& m) {
    // An accelerator key first moves the focus here and toggles only if the box then has focus.
    // The message is marked handled in either case.
    if (IsAccel(static_cast<WideChar>(m.WParam), Caption()) && CanFocus()) {
        SetFocus();
        if (Focused()) Toggle();
        m.Result = 1;
        return;
    }
    TButtonControl::CMDialogChar(m);
}

void TCustomDBCheckBoxGx::WMCancelMode(TMessage& m) {
    TButtonControl::WMCancelMode(m);
    // Applies only when the control captures the mouse and currently holds the capture.
    if ((ControlStyle() & csCaptureMouse) && MouseCapture()) {
        const bool leftDown = (ControlState() & csLButtonDown) != 0;
        SetMouseCapture(false);
        // Ends the press outside the control, so that no click results.
        if (leftDown) Perform(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-1), static_cast<WORD>(-1)));
    }
}

void TCustomDBCheckBoxGx::CMExit(TMessage& m) {
    try {
        // Pending changes are written when focus leaves. If that fails, focus returns here and the
        // base exit handling is skipped.
        dataLink_->UpdateRecord();
    } catch (...) {
        SetFocus();
        throw;
    }
    TButtonControl::CMExit(m);
}

void TCustomDBCheckBoxGx::CMMouseEnter(TMessage& m) {
    TButtonControl::CMMouseEnter(m);
    // The hot look and the pressed look in Paint both depend on this flag.
    mouseAbove_ = true;
    Invalidate();
}

void TCustomDBCheckBoxGx::CMMouseLeave(TMessage& m) {
    TButtonControl::CMMouseLeave(m);
    mouseAbove_ = false;
    Invalidate();
}

void TCustomDBCheckBoxGx::CMEnabledChanged(TMessage& m) {
    TButtonControl::CMEnabledChanged(m);
    Invalidate();
}

void TCustomDBCheckBoxGx::CMTextChanged(TMessage& m) {
    TButtonControl::CMTextChanged(m);
    Invalidate();
}

void TCustomDBCheckBoxGx::WMSetFocus(TMessage& m) {
    TButtonControl::WMSetFocus(m);
    Invalidate();
}

void TCustomDBCheckBoxGx::WMKillFocus(TMessage& m) {
    TButtonControl::WMKillFocus(m);
    // Losing focus drops the pressed-space look, so a later space release here does not toggle.
    spaceDown_ = false;
    Invalidate();
}

void TCustomDBCheckBoxGx::WMSize(TMessage& m) {
    TButtonControl::WMSize(m);
    Invalidate();
}

void TCustomDBCheckBoxGx::DefaultHandler(TMessage& m) {
    switch (m.Msg) {
    // CM_GETDATALINK answers with the address of the link. A change of Ctl3D recreates the window.
    case CM_GETDATALINK: m.Result = ObjectToIntPtr(dataLink_.get()); return;
    case CM_CTL3DCHANGED: RecreateWnd(); return;
    default: TButtonControl::DefaultHandler(m); return;
    }
}

bool TCustomDBCheckBoxGx::ExecuteAction(TBasicAction* action) {
    // The base control gets the action first; the data link gets it only if the base does not
    // handle it.
    return TButtonControl::ExecuteAction(action) || dataLink_->ExecuteAction(static_cast<ITargetAction*>(action));
}

bool TCustomDBCheckBoxGx::UpdateAction(TBasicAction* action) {
    return TButtonControl::UpdateAction(action) || dataLink_->UpdateAction(static_cast<ITargetAction*>(action));
}

// ---- Painting ------------------------------------------------------------------------------------------

void TCustomDBCheckBoxGx::Paint() {
    // When the control is painted as a copy (the constructor sets csReplicatable), it draws the
    // field's state without focus, hot or pressed looks.
    if (ControlState() & csPaintCopy) {
        DrawState(GetFieldState(), false, false, false);
        return;
    }
    // The box looks pressed while a click is held with the mouse over it, or while space is held.
    const bool down = (mouseAbove_ && (ControlState() & csClicked)) || spaceDown_;
    DrawState(state_, Focused(), mouseAbove_, down);
}

void TCustomDBCheckBoxGx::DrawState(TCheckBoxState state, bool focused, bool hot, bool down) {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    const TRect client = ClientRect();
    c->FillRect(client);
    const bool rtl = UseRightToLeftAlignment();
    // Alignment places the caption, so the box sits on the opposite side, and right-to-left
    // mirrors this. For example, left-to-right with taRightJustify (the default) puts the box on
    // the left and the caption starting 5 pixels to its right.
    const bool boxRight = (!rtl && alignment_ == taLeftJustify) || (rtl && alignment_ == taRightJustify);
    const TRect box = AdjustCheckBoxRect(client, boxRight ? taRightJustify : taLeftJustify, tlCenter);
    TRect caption = client;
    if (boxRight) caption.Right = box.Left - 5;
    else caption.Left = box.Right + 5;
    DrawCaptionRect(caption, focused, hot, down);
    DrawCheckBoxRect(box, state, focused, hot, down);
}

void TCustomDBCheckBoxGx::DrawCheckBoxRect(const TRect& rect, TCheckBoxState state, bool focused, bool hot,
                                           bool down) {
    const bool designing = (ComponentState() & csDesigning) != 0;
    // The border shows when the box is hot or focused or when AlwaysShowBorder is set. At design
    // time the box is drawn as enabled.
    PaintButtonControlGx(Canvas()->Handle(), rect, Color(), bcsCheckboxGx, down ? 1 : 0, flat_,
                         hot || focused || alwaysShowBorder_, Enabled() || designing, state);
}

void TCustomDBCheckBoxGx::DrawCaptionRect(const TRect& rect, bool focused, bool, bool) {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    const AnsiString text = Caption();
    TRect measure = rect;
    // DT_CALCRECT only measures the text into measure; nothing is drawn.
    DrawTextGx(c->Handle(), text, -1, measure, DT_SINGLELINE | DT_CALCRECT);
    const int w = measure.Width(), h = measure.Height();
    // Centres the text vertically using integer halves. For example, a rect from 0 with height 17
    // and text height 13 gives a top of 0 + 8 - 6 = 2 and a bottom of 15.
    TRect textRect(rect.Left, rect.Top + rect.Height() / 2 - h / 2, rect.Left + w, 0);
    textRect.Bottom = textRect.Top + h;
    c->Brush()->SetStyle(bsClear);
    if (Enabled() || (ComponentState() & csDesigning)) {
        TRect r = textRect;
        DrawTextGx(c->Handle(), text, -1, r, DT_SINGLELINE);
    } else {
        // A disabled caption is drawn twice: first in the highlight colour shifted by one pixel,
        // then in gray text on top.
        TRect r = textRect;
        OffsetRect(r, 1, 1);
        c->Font()->SetColor(clBtnHighlight);
        DrawTextGx(c->Handle(), text, -1, r, DT_SINGLELINE);
        r = textRect;
        c->Font()->SetColor(clGrayText);
        DrawTextGx(c->Handle(), text, -1, r, DT_SINGLELINE);
    }
    c->Brush()->SetStyle(bsSolid);
    if (focused) {
        // The focus frame extends 1 pixel around the text and 2 below it, clipped to the client
        // area.
        TRect f(textRect.Left - 1, textRect.Top - 1, textRect.Right + 1, textRect.Bottom + 2);
        IntersectRect(f, f, ClientRect());
        c->Brush()->SetColor(Color());
        c->DrawFocusRect(f);
    }
}
