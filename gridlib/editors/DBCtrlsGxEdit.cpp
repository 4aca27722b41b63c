// The data-aware edit control: the text and value protocol, writing back and showing the value,
// the read-only state, keys, focus, data source and field, and the in-place mode under a holder.
#include "gridlib/editors/DBCtrlsGx.h"

#include "gui/ActnList.h"
#include "gui/Menus.h"
#include "gui/WinApi.h"

namespace {
bool isStringField(const TField* f) { return f && (f->DataType() == ftString || f->DataType() == ftWideString); }

// Runs once during static initialization and registers the published properties of the editor
// classes; the lambda returns true only so the constant has a value. The mask and txt property
// records built below are each registered for both TDBEditGx and TDBComboBoxGx.
const bool editPropertiesRegistered = [] {
    using E = TCustomDBEditGx;
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo text = TypeInfoOf(tkLString, "String");
    PTypeInfo alignment = EnumTypeInfo("TAlignment", {"taLeftJustify", "taRightJustify", "taCenter"});
    TPropInfo align = MakeProperty<E>("Alignment", alignment, &E::Alignment, &E::SetAlignment);
    // Alignment is written out only when IsAlignmentStored allows it; once SetAlignment has run,
    // alignmentAssigned_ makes Alignment() return the editor's own value instead of the field's.
    align.Stored = [](TObject* o) { return static_cast<E*>(o)->IsAlignmentStored(); };
    // What every editor of the library publishes.
    RegisterPublishedProperties(
        E::StaticClass(),
        {align, MakeProperty<E>("AlwaysShowBorder", boolean, &E::AlwaysShowBorder, &E::SetAlwaysShowBorder, 0),
         MakeProperty<E>("DataField", text, &E::GetDataField, &E::SetDataField),
         MakeProperty<E>("DataSource", ClassTypeInfo(TDataSource::StaticClass()), &E::GetDataSource, &E::SetDataSource),
         MakeProperty<E>("EditButtons", ClassTypeInfo(TEditButtonsGx::StaticClass()), &E::EditButtons,
                         &E::SetEditButtons),
         MakeProperty<E>("Flat", boolean, &E::Flat, &E::SetFlat, 0),
         MakeProperty<E>("HighlightRequired", boolean, &E::HighlightRequired, &E::SetHighlightRequired, 0),
         MakeProperty<E>("Images", ClassTypeInfo(TCustomImageList::StaticClass()), &E::GetImages, &E::SetImages),
         MakeProperty<E>("MRUList", ClassTypeInfo(TMRUListGx::StaticClass()), &E::MRUList, &E::SetMRUList),
         MakeProperty<E>("ReadOnly", boolean, &E::GetReadOnly, &E::SetReadOnly, 0),
         MakeProperty<E>("ShowHint", boolean, &E::GetShowHint, &E::SetShowHint, 0),
         MakeProperty<E>("Tooltips", boolean, &E::Tooltips, &E::SetTooltips, 0)});
    // And what every editor shows of the edit's and the control's bases, with its own size and
    // visibility (in-place mode hides the window apart from the flag).
    std::vector<TPropInfo> shown =
        InheritedProperties({"AutoSelect", "BorderStyle", "Color", "Font", "ImeMode", "ImeName", "ParentFont", "PopupMenu"});
    shown.push_back(InheritedProperty("TabStop", 1));
    shown.push_back(MakeProperty<E>("AutoSize", boolean, &E::AutoSize, &E::SetAutoSize, 1));
    shown.push_back(MakeProperty<E>("Visible", boolean, &E::GetVisible, &E::SetVisible, 1));
    // The inherited properties and the editor's own TabStop, AutoSize and Visible entries are
    // registered together in a second call for the same base class.
    RegisterPublishedProperties(E::StaticClass(), std::move(shown));

    // The text editors: their text and mask, each kept only when it is the editor's own.
    TPropInfo mask = MakeProperty<E>("EditMask", text, &E::EditMask, &E::SetEditMask);
    // EditMask is stored only when it was assigned to the editor itself; otherwise DataChanged
    // keeps copying the field's mask, and that mask must not be streamed.
    mask.Stored = [](TObject* o) { return static_cast<E*>(o)->IsEditMaskAssigned(); };
    TPropInfo txt = MakeProperty<E>("Text", text, &E::GetText, &E::SetText);
    // Text is stored only when IsTextStored allows it, so a text that comes from the field is not
    // written out.
    txt.Stored = [](TObject* o) { return static_cast<E*>(o)->IsTextStored(); };
    TPropInfo wordWrap = MakeProperty<E>("WordWrap", boolean, &E::WordWrap, &E::SetWordWrap, 0);
    RegisterPublishedProperties(
        TDBEditGx::StaticClass(),
        {mask, txt, MakeProperty<E>("WantReturns", boolean, &E::WantReturns, &E::SetWantReturns, 0),
         MakeProperty<E>("WantTabs", boolean, &E::WantTabs, &E::SetWantTabs, 0), wordWrap});
    // The plain edit also shows PasswordChar; the combo box below shows only CharCase and
    // MaxLength.
    RegisterPublishedProperties(TDBEditGx::StaticClass(), InheritedProperties({"CharCase", "MaxLength", "PasswordChar"}));
    using C = TCustomDBComboBoxGx;
    RegisterPublishedProperties(
        TDBComboBoxGx::StaticClass(),
        {MakeProperty<C>("DropDownBox", ClassTypeInfo(TDropDownBoxGx::StaticClass()), &C::DropDownBox,
                         &C::SetDropDownBox),
         MakeProperty<E>("EditButton", ClassTypeInfo(TEditButtonGx::StaticClass()), &E::EditButton, &E::SetEditButton),
         mask, MakeProperty<C>("Items", ClassTypeInfo(TStrings::StaticClass()), &C::Items, &C::SetItems),
         MakeProperty<C>("KeyItems", ClassTypeInfo(TStrings::StaticClass()), &C::KeyItems, &C::SetKeyItems), txt,
         wordWrap});
    RegisterPublishedProperties(TDBComboBoxGx::StaticClass(), InheritedProperties({"CharCase", "MaxLength"}));
    return true;
}();
}  // namespace

// ---- Construction ------------------------------------------------------------------------------------

TCustomDBEditGx::TCustomDBEditGx(TComponent* owner) : TCustomMaskEdit(owner) {
    // The editors' unit measures the flat buttons' width once, when the first editor is made
    // (the screen's font is known only then).
    static const bool started = [] {
        // A function-local static is initialized exactly once by the language, so this measurement
        // runs on the first construction and never again.
        FlatButtonWidth = GetDefaultFlatButtonWidth();
        return true;
    }();
    (void)started;
    SetControlStyle(ControlStyle() | csCaptureMouse | csReplicatable);
    // The data link is made and wired before any button, image or window exists, so the first
    // DataChange reaches a link with its handlers set.
    dataLink_ = CreateDataLink();
    dataLink_->Control = this;
    dataLink_->OnDataChange = TNotifyEvent(this, &TCustomDBEditGx::DataChange);
    dataLink_->OnEditingStateChange = TNotifyEvent(this, &TCustomDBEditGx::EditingChange);
    dataLink_->OnUpdateData = TNotifyEvent(this, &TCustomDBEditGx::InternalUpdateData);
    dataLink_->OnActiveStateChange = TNotifyEvent(this, &TCustomDBEditGx::ActiveChange);
    // created_ is still false here, so SetEditButtonObject stores the button without calling
    // EditButtonChanged during construction.
    SetEditButtonObject(CreateEditButton());
    editButtons_ = CreateEditButtons();
    editButtons_->OnChangeNotify = [this](TCollectionItem*) { EditButtonChanged(this); };
    editImage_ = CreateEditImage();
    mruList_ = std::make_unique<TMRUListGx>(this);
    mruList_->OnSetDropDown = TNotifyEvent(this, &TCustomDBEditGx::MRUListDropDown);
    mruList_->OnSetCloseUp = [this](TObject* sender, bool accept) { MRUListCloseUp(sender, accept); };
    // From here on SetEditButtonObject notifies EditButtonChanged, WndProc forwards messages to an
    // in-place holder, and CM_RECREATEWND recreates the window; before this line all three are
    // skipped.
    created_ = true;
    CreateWnd();
    UpdateControlReadOnly();
    UpdateImageIndex();
}

TCustomDBEditGx::~TCustomDBEditGx() {
    // created_ is cleared at the start of teardown, so the holder forwarding and window recreation
    // that depend on it stop at once.
    Destroying_();
    created_ = false;
    // The button controls and their lines are held as raw pointers in both the live and the spare
    // lists, and they are deleted here.
    for (TEditButtonControlLineRec& r : editButtonControls_) {
        delete r.EditButtonControl;
        delete r.ButtonLine;
    }
    editButtonControls_.clear();
    for (TEditButtonControlLineRec& r : spareButtonControls_) {
        delete r.EditButtonControl;
        delete r.ButtonLine;
    }
    spareButtonControls_.clear();
    // The link's handlers are emptied before the link is released, so no data notification can
    // call back into an editor that is being torn down.
    if (dataLink_) {
        dataLink_->OnDataChange = TNotifyEvent();
        dataLink_->OnEditingStateChange = TNotifyEvent();
        dataLink_->OnUpdateData = TNotifyEvent();
        dataLink_->OnActiveStateChange = TNotifyEvent();
    }
    editImage_.reset();
    editButton_.reset();
    editButtons_.reset();
    dataLink_.reset();
    canvas_.reset();
    mruList_.reset();
}

// Takes ownership of the button and destroys the previous one; the change is reported only once
// construction has finished (created_).
void TCustomDBEditGx::SetEditButtonObject(std::unique_ptr<TEditButtonGx> button) {
    editButton_ = std::move(button);
    editButton_->OnChangeNotify = TNotifyEvent(this, &TCustomDBEditGx::EditButtonChanged);
    if (created_) EditButtonChanged(this);
}

std::unique_ptr<TFieldDataLinkGx> TCustomDBEditGx::CreateDataLink() { return std::make_unique<TFieldDataLinkGx>(); }

std::unique_ptr<TEditButtonGx> TCustomDBEditGx::CreateEditButton() { return std::make_unique<TEditButtonGx>(this); }

std::unique_ptr<TEditButtonsGx> TCustomDBEditGx::CreateEditButtons() {
    return std::make_unique<TEditButtonsGx>(this, CollectionItemClassOf<TVisibleEditButtonGx>());
}

std::unique_ptr<TEditImageGx> TCustomDBEditGx::CreateEditImage() { return std::make_unique<TEditImageGx>(this); }

// The canvas is made lazily on first use, bound to this control, and kept until destruction.
TCanvas* TCustomDBEditGx::EditCanvas() {
    if (!canvas_) {
        canvas_ = std::make_unique<TControlCanvas>();
        canvas_->SetControl(this);
    }
    return canvas_.get();
}

// ---- Data source and field -------------------------------------------------------------------------------

TDataSource* TCustomDBEditGx::GetDataSource() const { return dataLink_->GetDataSource(); }

void TCustomDBEditGx::SetDataSource(TDataSource* ds) {
    // While loading, a link whose data source is fixed keeps that source and ignores the streamed
    // one. The free notification is still registered, so Notification can clear the source when it
    // is removed.
    if (!(dataLink_->DataSourceFixed() && (ComponentState() & csLoading))) dataLink_->SetDataSource(ds);
    if (ds) ds->FreeNotification(this);
    DataChange(this);
    Invalidate();
}

AnsiString TCustomDBEditGx::GetDataField() const { return dataLink_->FieldName(); }

void TCustomDBEditGx::SetDataField(const AnsiString& name) {
    // At run time a MaxLength that only mirrored the old field's size is dropped before the field
    // changes; for example, with a size-20 string field and MaxLength 20, MaxLength becomes 0 and
    // the new field's size can be taken.
    if (!(ComponentState() & csDesigning)) ResetMaxLength();
    dataLink_->SetFieldName(name);
    UpdateEditButtonControlsState();
    Invalidate();
}

TField* TCustomDBEditGx::GetField() const { return dataLink_->GetField(); }

bool TCustomDBEditGx::DataIndepended() const { return dataLink_->DataIndepended(); }

void TCustomDBEditGx::ResetMaxLength() {
    // A MaxLength of 0 or less means no limit, so there is nothing to reset.
    if (MaxLength() <= 0) return;
    TDataSource* ds = DataSource();
    if (!ds || !ds->DataSet()) return;
    // The field is looked up by name through the data source's dataset, so this also works before
    // the link has bound the field.
    TField* f = ds->DataSet()->FindField(DataField());
    // Only a length equal to the string field's size counts as taken from the field: MaxLength 20
    // on a size-30 field stays 20.
    if (isStringField(f) && f->Size() == MaxLength()) SetMaxLength(0);
}

void TCustomDBEditGx::Loaded() {
    TCustomMaskEdit::Loaded();
    ResetMaxLength();
    // At design time the text is refreshed once streaming ends, because SetDataSource and
    // SetDataField do not show the field while loading.
    if (ComponentState() & csDesigning) DataChange(this);
    UpdateDrawBorder();
}

void TCustomDBEditGx::Notification(TComponent* component, TOperation operation) {
    TCustomMaskEdit::Notification(component, operation);
    // Only removals matter here. A null link means the destructor has already released it, so late
    // notifications are ignored.
    if (operation != opRemove || !dataLink_) return;
    if (component == DataSource()) SetDataSource(nullptr);
    if (editImage_ && component == editImage_->Images()) editImage_->SetImages(nullptr);
    if (editButton_ && component == editButton_->DropdownMenu()) editButton_->SetDropdownMenu(nullptr);
    // One removed component can be referenced in several places (data source, image list, any
    // button's menu), so every reference is checked and cleared.
    if (editButtons_)
        for (int i = 0; i < editButtons_->Count(); ++i)
            if (component == editButtons_->Items(i)->DropdownMenu()) editButtons_->Items(i)->SetDropdownMenu(nullptr);
}

// ---- Text and value ----------------------------------------------------------------------------------------

AnsiString TCustomDBEditGx::GetText() const { return TCustomMaskEdit::GetText(); }

// The base value is the text wrapped in a Variant; an editor with a typed value overrides this.
Variant TCustomDBEditGx::GetVariantValue() const { return Variant(GetText()); }

void TCustomDBEditGx::RunTextProtocol(const std::function<void()>& set) {
    // At design time a bound editor does not take text from code; only a data-independent one
    // does.
    if ((ComponentState() & csDesigning) && !DataIndepended()) return;
    if (!DataIndepended()) {
        // A field name without a data source, or a closed dataset: there is nothing to edit.
        if (!dataLink_->GetDataSetActive()) return;
        dataLink_->DataSet()->Edit();
    }
    set();
    // Inside OnUpdateData (PostDataEvent) the handler itself stores the data, so writing back
    // again here would re-enter UpdateData.
    if (isPostingData_) return;
    try {
        UpdateData();
    } catch (...) {
        // If the write-back fails, the link is reset so the editor shows the field's value again,
        // and the exception propagates.
        dataLink_->Reset();
        throw;
    }
}

void TCustomDBEditGx::SetText(const AnsiString& text) {
    RunTextProtocol([&] { InternalSetText(text); });
}

void TCustomDBEditGx::SetVariantValue(const Variant& value) {
    RunTextProtocol([&] { InternalSetValue(value); });
}

void TCustomDBEditGx::InternalSetText(const AnsiString& text) { TControl::SetText(text); }

// A value is shown through its string form; SafeVarToStr is used so a value such as Null still
// produces a text.
void TCustomDBEditGx::InternalSetValue(const Variant& value) { InternalSetText(SafeVarToStr(value)); }

// Goes through SetText, so a bound editor puts the dataset into edit and writes the empty text
// back like any other assignment.
void TCustomDBEditGx::Clear() { SetText(AnsiString()); }

void TCustomDBEditGx::Undo() {
    if (!DataIndepended()) {
        if (!dataLink_->GetDataSetActive()) return;
        dataLink_->DataSet()->Edit();
    }
    TCustomEdit::Undo();
    // Unlike SetText, while the editor is focused the write-back waits until exit, where CMExit
    // calls UpdateRecord.
    if (isPostingData_ || Focused()) return;
    try {
        UpdateData();
    } catch (...) {
        dataLink_->Reset();
        throw;
    }
}

// A start past the text with an end of -1 collapses the selection to the end of the text, so
// nothing is left selected.
void TCustomDBEditGx::Deselect() { Perform(EM_SETSEL, 0x7FFFFFFF, -1); }

// handled is true when the OnUpdateData handler stored the data itself; isPostingData_ marks the
// call so that a SetText from inside the handler does not write back again.
bool TCustomDBEditGx::PostDataEvent() {
    bool handled = false;
    isPostingData_ = true;
    try {
        OnUpdateData(this, handled);
    } catch (...) {
        // The flag is cleared on the failing path too; if it were left set, every later SetText
        // would skip its write-back.
        isPostingData_ = false;
        throw;
    }
    isPostingData_ = false;
    return handled;
}

void TCustomDBEditGx::InternalUpdatePostData() {
    // A data-independent link takes the edit text as the mask shows it, while a field takes the
    // editor's Text.
    if (DataIndepended()) dataLink_->SetText(EditText());
    else dataLink_->SetText(GetText());
}

void TCustomDBEditGx::UpdateData() {
    // The mask is checked only while the editor is focused, so an incomplete entry raises before
    // anything reaches the field.
    if (focusedFlag_) ValidateEdit();
    if (!PostDataEvent()) InternalUpdatePostData();
    SetModified(false);
    // The written text enters the MRU list only when automatic adding is on, the list is active
    // and the editor is showing.
    if (mruList_->AutoAdd() && mruList_->Active() && Showing()) mruList_->Add(GetText());
}

void TCustomDBEditGx::InternalUpdateData(TObject*) { UpdateData(); }

// ---- Showing the value ---------------------------------------------------------------------------------

void TCustomDBEditGx::DataChange(TObject*) {
    DataChanged();
    // The stored value shows again, in place of anything typed: nothing is left to write back. (A
    // refresh of the editor's own, a new mask say, would otherwise be taken for an edit, and leaving
    // the editor would write the field's own value into a dataset that is only browsing.)
    dataLink_->SetModified(false);
    // The buttons' enabled state is refreshed after every data change, since it can depend on the
    // field and the dataset.
    UpdateEditButtonControlsState();
}

void TCustomDBEditGx::DataChanged() {
    TField* f = GetField();
    if (f) {
        // fieldAlignment_ caches the field's alignment, so the editor repaints only when that
        // alignment actually changes.
        if (f->Alignment() != fieldAlignment_) {
            fieldAlignment_ = f->Alignment();
            Invalidate();
        }
        // An editor without a mask of its own follows the field's EditMask on every data change.
        if (!editMaskAssigned_) SetControlEditMask(f->EditMask());
        TakeFieldMaxLength(f);
        const bool memo = f->DataType() == ftMemo;
        // When focused and editable the editor shows the field's Text (its editing form);
        // otherwise it shows DisplayText. Memo fields show AsString in both cases.
        if (focusedFlag_ && dataLink_->GetCanModify()) InternalSetText(memo ? f->AsString() : f->Text());
        else SetEditText(memo ? f->AsString() : f->DisplayText());
    } else if (DataIndepended()) {
        if (!editMaskAssigned_) SetControlEditMask(AnsiString());
        // A data-independent editor shows its local value, which SafeVarToStr turns into a string.
        SetEditText(SafeVarToStr(dataLink_->LocalValue));
    } else {
        if (!editMaskAssigned_) SetControlEditMask(AnsiString());
        SetEditText(AnsiString());
    }
    UpdateControlReadOnly();
    // Showing the value is not an edit, so Modified is cleared after the text has been set.
    SetModified(false);
}

void TCustomDBEditGx::TakeFieldMaxLength(TField* f) {
    // At design time MaxLength is left exactly as the designer set it.
    if (ComponentState() & csDesigning) return;
    // fieldMaxLength_ remembers the size last taken from a field. For example, with
    // fieldMaxLength_ 20 and MaxLength 20 the length counts as the field's, so binding a size-40
    // field raises it to 40; a MaxLength of 10 that came from elsewhere stays 10.
    const bool fromField = fieldMaxLength_ > 0 && MaxLength() == fieldMaxLength_;
    if (MaxLength() != 0 && !fromField) return;  // a length given to the editor stays
    // A field that is not a string yields 0, which removes a length taken earlier.
    fieldMaxLength_ = isStringField(f) ? f->Size() : 0;
    if (MaxLength() != fieldMaxLength_) SetMaxLength(fieldMaxLength_);
}

void TCustomDBEditGx::EditingChange(TObject*) { EditingChanged(); }

void TCustomDBEditGx::EditingChanged() { UpdateControlReadOnly(); }

void TCustomDBEditGx::ActiveChange(TObject*) { ActiveChanged(); }

void TCustomDBEditGx::ActiveChanged() {
    ResetMaxLength();
    UpdateEditButtonControlsState();
}

// ---- Read-only state ---------------------------------------------------------------------------------------

void TCustomDBEditGx::SetReadOnly(bool b) {
    if (b == readOnly_) return;
    readOnly_ = b;
    EditingChanged();
}

void TCustomDBEditGx::UpdateControlReadOnly() {
    // The editor's own ReadOnly always wins. Otherwise the edit is read-only unless the link is
    // editing.
    bool ro = readOnly_;
    if (!ro) {
        ro = !dataLink_->Editing();
        // The application takes the text itself in OnUpdateData while the dataset edits.
        if (ro && OnUpdateData && dataLink_->DataSet() &&
            (dataLink_->DataSet()->State() == dsEdit || dataLink_->DataSet()->State() == dsInsert))
            ro = false;
        // In place, the holder can still refuse editing for this editor.
        if (!ro && InplaceMode() && !holderIntf_->InplaceEditCanModify(this)) ro = true;
    }
    SetControlReadOnly(ro);
}

void TCustomDBEditGx::SetControlReadOnly(bool b) { TCustomEdit::SetReadOnly(b); }

void TCustomDBEditGx::SetControlEditMask(const AnsiString& mask) { TCustomMaskEdit::SetEditMask(mask); }

// Asked by the masked edit when it is about to change the text: the field goes into edit then, and
// only then (a key OnKeyPress cleared, or one the editor's own ReadOnly refuses, leaves it).
bool TCustomDBEditGx::EditCanModify() { return !readOnly_ && dataLink_->Edit(); }

void TCustomDBEditGx::Reset() {
    // Resetting the link restores the field's value; selecting all lets the user retype it.
    dataLink_->Reset();
    SelectAll();
}

// ---- Alignment and edit mask ---------------------------------------------------------------------------

TAlignment TCustomDBEditGx::DefaultAlignment() {
    TField* f = GetField();
    return f ? f->Alignment() : taLeftJustify;
}

TAlignment TCustomDBEditGx::Alignment() const {
    // DefaultAlignment is not const, hence the cast; with no alignment assigned, the field's
    // alignment is used, or left-justify when there is no field.
    return alignmentAssigned_ ? alignment_ : const_cast<TCustomDBEditGx*>(this)->DefaultAlignment();
}

void TCustomDBEditGx::SetAlignment(TAlignment a) {
    // The first assignment always takes effect, even for a value equal to the default, because it
    // also marks the alignment as the editor's own.
    if (alignmentAssigned_ && a == alignment_) return;
    alignment_ = a;
    alignmentAssigned_ = true;
    // With word wrap on, the edit window is recreated instead of just repainted.
    if (wordWrap_) RecreateEditWnd();
    else Invalidate();
}

AnsiString TCustomDBEditGx::DefaultEditMask() {
    TField* f = GetField();
    return f ? f->EditMask() : AnsiString();
}

void TCustomDBEditGx::SetEditMask(const AnsiString& mask) {
    // Assigning the same mask again is ignored only after a mask has been assigned; the first call
    // always marks the mask as the editor's own.
    if (editMaskAssigned_ && mask == EditMask()) return;
    AnsiString kept;
    // While a data-independent editor is loading, the text streamed before the mask is saved here
    // and set again after the mask is applied.
    const bool keep = (ComponentState() & csLoading) && !GetText().IsEmpty() && DataIndepended();
    if (keep) kept = GetText();
    SetControlEditMask(mask);
    editMaskAssigned_ = true;
    if (keep) TControl::SetText(kept);
    // A data-independent editor writes its text back into the local value; a bound one shows the
    // field again under the new mask, and DataChange clears the link's Modified flag.
    if (DataIndepended()) InternalUpdatePostData();
    else DataChange(this);
}

// ---- Keys ------------------------------------------------------------------------------------------------

TEditButtonGx* TCustomDBEditGx::GetEditButtonByShortCut(TShortCut shortCut) {
    // A shortcut of 0 means none, so buttons without a shortcut never match.
    if (shortCut == 0) return nullptr;
    // The main button is checked first, then the extra buttons in collection order; with duplicate
    // shortcuts the first match wins.
    if (editButton_->ShortCut() == shortCut) return editButton_.get();
    for (int i = 0; i < editButtons_->Count(); ++i)
        if (editButtons_->Items(i)->ShortCut() == shortCut) return editButtons_->Items(i);
    return nullptr;
}

void TCustomDBEditGx::pressEditButton(int index) {
    // Index 0 is the main button's control and index i+1 is the control of extra button i; an
    // index out of range, or a slot without a control, does nothing.
    if (index < 0 || index >= static_cast<int>(editButtonControls_.size())) return;
    TEditButtonControlGx* c = editButtonControls_[static_cast<std::size_t>(index)].EditButtonControl;
    if (!c) return;
    bool autoRepeat = false;
    // The press is simulated as a button-down followed by a click, as a mouse press would produce.
    c->EditButtonDown(true, autoRepeat);
    static_cast<TControl*>(c)->Click();
}

void TCustomDBEditGx::KeyDown(WORD& key, TShiftState shift) {
    // In place, the holder sees the key first; setting the key to 0 consumes it before the edit's
    // own handling.
    if (InplaceMode()) {
        holderIntf_->InplaceEditKeyDown(this, key, shift);
        if (key == 0) return;
    }
    TCustomMaskEdit::KeyDown(key, shift);
    if (key == 0) return;
    const TShortCut sc = ShortCut(key, shift & (ssShift | ssCtrl | ssAlt));
    if (TEditButtonGx* b = GetEditButtonByShortCut(sc)) {
        int index = 0;
        // Extra buttons sit one slot after the main button in editButtonControls_; see
        // pressEditButton.
        if (b != editButton_.get()) index = b->Index() + 1;
        pressEditButton(index);
        key = 0;
        return;
    }
    // Ctrl+A selects all only when Ctrl is held without Shift or Alt.
    if (key == 'A' && (shift & (ssShift | ssCtrl | ssAlt)) == ssCtrl) SelectAll();
    // Delete and Shift+Insert change the text, so the field is put into edit first unless the
    // editor is read-only.
    if ((key == VK_DELETE || (key == VK_INSERT && (shift & ssShift))) && !readOnly_) dataLink_->Edit();
}

bool TCustomDBEditGx::IsValidChar(WideChar key) {
    TField* f = GetField();
    if (!f) return true;
    // Fields judge single-byte characters; any other character is text.
    return key > 127 || f->IsValidChar(static_cast<char>(key));
}

void TCustomDBEditGx::KeyPress(WideChar& key) {
    if (InplaceMode()) {
        holderIntf_->InplaceEditKeyPress(this, key);
        if (key == 0) return;
    }
    // The keys that change text: Backspace (8), Ctrl+V (22), Ctrl+X (24) and every printable
    // character (32 and above).
    auto editingKey = [](WideChar k) { return k == 8 || k == 22 || k == 24 || k >= 32; };
    // The edit's handling (OnKeyPress) may still change the character: the field judges what it
    // made of it, and refuses it with a beep. A masked edit types the character itself there,
    // putting the field in edit as it does (EditCanModify).
    TCustomMaskEdit::KeyPress(key);
    // The check runs after the base handling, so it judges the character as OnKeyPress left it.
    if (key >= 32 && !DataIndepended() && GetField() && !IsValidChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    if (editingKey(key) && !readOnly_) dataLink_->Edit();
    // Escape (27) restores the field's value and selects all, and the key goes no further.
    if (key == 27) {
        dataLink_->Reset();
        SelectAll();
        key = 0;
        return;
    }
    // Backspace on an empty text opens the MRU list, provided the list is active, the editor is
    // showing and no list is already dropped down.
    if (key == 8 && GetText().IsEmpty() && mruList_->Active() && Showing() && !isDroppedDown_) mruList_->DropDown();
}

void TCustomDBEditGx::KeyUp(WORD& key, TShiftState shift) {
    if (InplaceMode()) {
        holderIntf_->InplaceEditKeyUp(this, key, shift);
        if (key == 0) return;
    }
    TCustomMaskEdit::KeyUp(key, shift);
}

void TCustomDBEditGx::WMChar(TMessage& m) {
    // completeKeyPress_ holds the typed character only for the duration of WM_CHAR, and it is
    // cleared on both the normal and the failing path.
    completeKeyPress_ = CharToText(static_cast<WideChar>(m.WParam));
    try {
        TCustomMaskEdit::WMChar(m);
    } catch (...) {
        completeKeyPress_ = AnsiString();
        throw;
    }
    completeKeyPress_ = AnsiString();
}

void TCustomDBEditGx::WMGetDlgCode(TMessage& m) {
    // The edit always wants arrows and characters; it wants Tab and Return (all keys) only on
    // request.
    m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    if (wantTabs_) m.Result |= DLGC_WANTTAB;
    if (wantReturns_) m.Result |= DLGC_WANTALLKEYS;
    // In place, the edit also wants Tab whenever its holder does, so Tab reaches the holder
    // through KeyDown.
    if (InplaceMode() && (inplaceHolder_->Perform(WM_GETDLGCODE, 0, 0) & DLGC_WANTTAB)) m.Result |= DLGC_WANTTAB;
}

void TCustomDBEditGx::CMWantSpecialKey(TMessage& m) {
    const WORD key = static_cast<WORD>(m.WParam);
    // With the MRU list dropped down and an item selected, Return and Escape are wanted so that
    // WndProc can close the list with them.
    if ((key == VK_RETURN || key == VK_ESCAPE) && mruDroppedDown() && mruListControl_ &&
        mruListControl_->ItemIndex() >= 0) {
        m.Result = 1;
        return;
    }
    TCustomMaskEdit::CMWantSpecialKey(m);
    // Escape is also wanted while the text is modified, so that KeyPress can reset the field
    // instead of the dialog taking the key.
    if (key == VK_ESCAPE && Modified()) m.Result = 1;
}

void TCustomDBEditGx::CMDialogKey(TMessage& m) { TCustomMaskEdit::CMDialogKey(m); }

void TCustomDBEditGx::Change() {
    // The link is marked modified first, so that a write-back triggered from OnChange sees the
    // change.
    dataLink_->Modified();
    SetModified(true);
    TCustomMaskEdit::Change();
    UpdateImageIndex();
    // The user changed the text (not the program showing a value): the MRU list follows.
    if (!settingText_) UserChange();
}

// ---- Focus ---------------------------------------------------------------------------------------------

void TCustomDBEditGx::SetFocused(bool value) {
    // focusedFlag_ is what DataChanged and UpdateData read: it decides between Text and
    // DisplayText, and whether the mask is validated.
    if (value == focusedFlag_) return;
    focusedFlag_ = value;
    if (Alignment() != taLeftJustify && !IsMasked()) Invalidate();
    dataLink_->Reset();
}

void TCustomDBEditGx::CMEnter(TMessage& m) {
    SetFocused(true);
    TCustomMaskEdit::CMEnter(m);
    UpdateDrawBorder();
    Invalidate();
}

void TCustomDBEditGx::caretCheck() {
    // Only a masked edit with nothing selected moves its caret back two characters, never below 0:
    // SelStart 5 becomes 3, and 1 becomes 0.
    if (!IsMasked() || SelLength() != 0) return;
    SetSelStart(std::max(0, SelStart() - 2));
}

void TCustomDBEditGx::CMExit(TMessage& m) {
    // The mask is checked before OnExit, so an incomplete entry raises before the exit handlers
    // run.
    if (IsMasked() && !(ComponentState() & csDesigning)) {
        ValidateEdit();
        caretCheck();
    }
    DoExit();
    try {
        // Pending text is written to the record here. If that fails, the editor stays marked
        // focused and its text is selected.
        dataLink_->UpdateRecord();
    } catch (...) {
        // The focus stays here (the form takes it back); the text is selected for correcting.
        SelectAll();
        throw;
    }
    // Leaving focus is recorded only after a successful write, so the next DataChanged shows the
    // display text.
    SetFocused(false);
    caretCheck();
    UpdateDrawBorder();
    Invalidate();
    DefaultHandler(m);
}

void TCustomDBEditGx::WMSetFocus(TMessage& m) {
    TCustomMaskEdit::WMSetFocus(m);
    UpdateDrawBorder();
}

void TCustomDBEditGx::WMKillFocus(TMessage& m) {
    TCustomMaskEdit::WMKillFocus(m);
    auto* other = reinterpret_cast<TWinControl*>(m.WParam);
    // Focus moving anywhere but the MRU list closes the list without accepting; any capture held
    // by a child is cancelled first.
    if (mruDroppedDown() && other != mruListControl_) {
        if (TControl* cap = Mouse->Capture(); cap && cap != this && ContainsControl(cap)) cap->Perform(WM_CANCELMODE);
        mruList_->CloseUp(false);
    }
    UpdateDrawBorder();
}

// ---- Window procedure ------------------------------------------------------------------------------

void TCustomDBEditGx::WndProc(TMessage& m) {
    // In place, the holder sees every message first once the editor is built; a nonzero result
    // consumes the message.
    if (InplaceMode() && created_) holderIntf_->InplaceEditWndProc(this, m);
    if (m.Result != 0) return;
    if (InplaceMode()) {
        if (m.Msg == WM_SETFOCUS) {
            // The holder is the form's focused control while its editor has the focus.
            TCustomForm* form = GetParentForm(this);
            // The editor takes the focus only when there is no form or the form accepts the holder
            // as its focused control.
            if (!form || form->SetFocusedControl(inplaceHolder_)) DefaultHandler(m);
            return;
        }
        if (m.Msg == WM_LBUTTONDOWN) {
            TPoint pos;
            DWORD time = 0;
            holderIntf_->GetMouseDownInfo(pos, time);
            const TPoint now = ClientToScreen(TPoint(m.XPos(), m.YPos()));
            // Time 0: no press to pair with (none yet, or already reported).
            if (time != 0 && IsDoubleClickMessage(pos, now, static_cast<long>(GetMessageTime() - time)))
                m.Msg = WM_LBUTTONDBLCLK;
        }
    }
    if (mruDroppedDown() && mruListControl_) {
        switch (m.Msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_CHAR: {
            const WORD key = static_cast<WORD>(m.WParam);
            const TShiftState shift = KeyDataToShiftState(m.LParam);
            // While the MRU list is dropped down, Return closes it accepting and Escape closes it
            // without; neither key reaches the edit.
            if (m.Msg != WM_CHAR && (key == VK_RETURN || key == VK_ESCAPE)) {
                mruList_->CloseUp(key == VK_RETURN);
                m.Result = 1;
                return;
            }
            // The WM_CHAR that follows those keys is dropped, so the edit does not type or beep
            // for it.
            if (m.Msg == WM_CHAR && (key == VK_RETURN || key == VK_ESCAPE)) return;
            // Page keys and arrows without Alt, and Ctrl+Home or Ctrl+End, move within the list
            // instead of the edit.
            if (m.Msg != WM_CHAR &&
                (((key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) && !(shift & ssAlt)) ||
                 ((key == VK_END || key == VK_HOME) && (shift & ssCtrl)))) {
                mruListControl_->Perform(m.Msg, m.WParam, m.LParam);
                m.Result = 1;
                return;
            }
            break;
        }
        case CM_MOUSEWHEEL:
            // The wheel scrolls the list when the list handles it; otherwise the message falls
            // through to the edit.
            if (mruListControl_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam) != 0) {
                m.Result = 1;
                return;
            }
            break;
        default: break;
        }
    }
    TCustomMaskEdit::WndProc(m);
}

bool TCustomDBEditGx::SwallowListStyleMouse(TMessage& m) {
    // Every mouse-button message from left-down to middle-double-click is reported as swallowed.
    if (m.Msg < WM_LBUTTONDOWN || m.Msg > WM_MBUTTONDBLCLK) return false;
    // A right-button release is turned into a context-menu request at its screen position, so the
    // menu still appears even though the click is swallowed.
    if (m.Msg == WM_RBUTTONUP) {
        const TPoint p = ClientToScreen(TPoint(m.XPos(), m.YPos()));
        Perform(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(p.x, p.y));
    }
    return true;
}

// Hands a drag in progress over to the list: the source's mode is cancelled, the capture released,
// a press is sent to the list at the same screen point, and the list takes the capture.
void TCustomDBEditGx::HandDragToList(TControl* from, TWinControl* list, TPoint screen) {
    from->Perform(WM_CANCELMODE);
    Mouse->SetCapture(nullptr);
    const TPoint p = list->ScreenToClient(screen);
    list->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SetCapture(list->Handle());
}

void TCustomDBEditGx::DefaultHandler(TMessage& m) {
    switch (m.Msg) {
    case WM_CHAR:
        // Return without WantReturns, Tab without WantTabs, and line feed in every case become
        // character 0, which the edit ignores.
        if ((m.WParam == '\r' && !wantReturns_) || (m.WParam == '\t' && !wantTabs_) || m.WParam == '\n') m.WParam = 0;
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        // Unless the mouse is captured, presses on the button area or the image area are kept from
        // the edit, so clicking them does not move the caret.
        if (!MouseCapture()) {
            const TPoint p(m.XPos(), m.YPos());
            TRect b = ButtonRect();
            b.Left = std::min(b.Left, b.Right - buttonWidth_);
            if ((buttonWidth_ > 0 && PtInRect(ButtonRect(), p)) || (imageWidth_ > 0 && PtInRect(ImageRect(), p))) return;
        }
        break;
    default: break;
    }
    TCustomMaskEdit::DefaultHandler(m);
}

void TCustomDBEditGx::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_NCPAINT:
        // A flat, 3-D, single-border editor paints its own border in the non-client area instead
        // of letting the base paint it.
        if (Ctl3D() && BorderStyle() == bsSingle && flat_) {
            DrawBorder(nullptr, borderActive_);
            m.Result = 1;
            return;
        }
        TCustomMaskEdit::Dispatch(m);
        return;
    case WM_UNDO:
    case WM_PASTE:
    case WM_CUT:
        // Undo, paste and cut change the text, so the field is put into edit first unless the
        // editor is read-only.
        if (!readOnly_) dataLink_->Edit();
        TCustomMaskEdit::Dispatch(m);
        return;
    case WM_CANCELMODE:
        TCustomMaskEdit::Dispatch(m);
        return;
    // Hands out the link itself as the answer, without calling the base handler.
    case CM_GETDATALINK: m.Result = ObjectToIntPtr(dataLink_.get()); return;
    case CM_SYSCOLORCHANGE:
        TCustomMaskEdit::Dispatch(m);
        // Cached button bitmaps are cleared so that they are redrawn in the new system colours.
        ClearButtonsBitmapCache();
        return;
    case CM_EDITIMAGECHANGEDGX: RecreateEditWnd(); return;
    case CM_RECREATEWND:
        TCustomMaskEdit::Dispatch(m);
        // The window is recreated only for a fully constructed editor; see created_.
        if (created_) CreateWnd();
        return;
    default: TCustomMaskEdit::Dispatch(m);
    }
}

bool TCustomDBEditGx::ExecuteAction(TBasicAction* action) {
    // The edit's own actions are tried first; dataset actions fall through to the link.
    return TCustomMaskEdit::ExecuteAction(action) || dataLink_->ExecuteAction(static_cast<ITargetAction*>(action));
}

bool TCustomDBEditGx::UpdateAction(TBasicAction* action) {
    return TCustomMaskEdit::UpdateAction(action) || dataLink_->UpdateAction(static_cast<ITargetAction*>(action));
}

void TCustomDBEditGx::CMCancelMode(TMessage& m) {
    TCustomMaskEdit::CMCancelMode(m);
    auto* sender = reinterpret_cast<TControl*>(m.LParam);
    // A cancel mode matters here only while the MRU list is dropped down.
    if (!mruDroppedDown()) return;
    // The list stays open when the cancel mode comes from this editor, one of its children, the
    // list, or a child of the list.
    if (sender == this || (sender && ContainsControl(sender)) || sender == mruListControl_ ||
        (sender && mruListControl_ && mruListControl_->ContainsControl(sender)))
        return;
    if (TControl* cap = Mouse->Capture(); cap && cap != this && ContainsControl(cap)) cap->Perform(WM_CANCELMODE);
    mruList_->CloseUp(false);
}

void TCustomDBEditGx::CMShowingChanged(TMessage& m) {
    // In place, the holder shows and hides the window directly (see internalMove and Hide), so
    // showing-state changes are not processed.
    if (InplaceMode()) return;
    TCustomMaskEdit::CMShowingChanged(m);
}

// ---- In-place mode --------------------------------------------------------------------------------------

void TCustomDBEditGx::SetInplaceEditHolder(TWinControl* holder) {
    if (holder == inplaceHolder_) return;
    // A null holder leaves in-place mode.
    if (!holder) {
        inplaceHolder_ = nullptr;
        holderIntf_ = nullptr;
        return;
    }
    auto* intf = dynamic_cast<IInplaceEditHolderGx*>(holder);
    // A holder that does not implement IInplaceEditHolderGx raises, and the current holder is left
    // as it was.
    if (!intf) throw Exception("Владелец редактора в ячейке должен поддерживать интерфейс IInplaceEditHolderGx");
    inplaceHolder_ = holder;
    holderIntf_ = intf;
}

void TCustomDBEditGx::internalMove(const TRect& loc, bool redraw) {
    // An empty rectangle hides the editor instead of sizing it.
    if (loc.IsEmpty()) {
        Hide();
        return;
    }
    const bool wasHidden = !WindowShown();
    Invalidate();
    // Sent with the holder as sender, this cancel mode closes a dropped-down MRU list before the
    // move.
    Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(inplaceHolder_));
    SetBounds(loc.Left, loc.Top, loc.Width(), loc.Height());
    // The window is shown without activation; the focus follows only if the holder already has it.
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    // Move always repaints; UpdateLoc repaints only a window that was hidden before.
    if (redraw || wasHidden) Invalidate();
    if (inplaceHolder_->Focused()) TCustomMaskEdit::SetFocus();
}

void TCustomDBEditGx::Move(const TRect& loc) {
    if (InplaceMode()) internalMove(loc, true);
    else SetBoundsRect(loc);
}

void TCustomDBEditGx::UpdateLoc(const TRect& loc) {
    if (InplaceMode()) internalMove(loc, false);
    else SetBoundsRect(loc);
}

void TCustomDBEditGx::Hide() {
    if (!InplaceMode()) {
        // Outside in-place mode, Hide just clears Visible.
        TControl::SetVisible(false);
        return;
    }
    if (!WindowShown()) return;
    const bool hadFocus = Focused();
    Invalidate();
    ShowWindow(Handle(), SW_HIDE);
    // In place only the window is hidden; if the editor had the focus, the holder gets it back
    // when it can take it.
    if (hadFocus && inplaceHolder_->CanFocus()) inplaceHolder_->SetFocus();
}

bool TCustomDBEditGx::GetVisible() const {
    // In place, visibility means the window is shown, not the Visible flag.
    if (InplaceMode()) return WindowShown();
    return Visible();
}

void TCustomDBEditGx::SetVisible(bool v) {
    // In place, making the editor visible takes the normal path, while hiding it only hides the
    // window.
    if (InplaceMode() && !v) {
        Hide();
        return;
    }
    TCustomMaskEdit::SetVisible(v);
}

void TCustomDBEditGx::SetFocus() {
    if (InplaceMode()) {
        // In place, a hidden window never takes the focus.
        if (WindowShown()) TCustomMaskEdit::SetFocus();
        return;
    }
    TCustomMaskEdit::SetFocus();
}
