// The lookup combo box: binding its data side (the key fields) and list side (key and display
// fields), the text shown for a key, completion and stepping, free text in drop-down style with
// OnNotInList, and the drop-down lookup grid with its sizing and the user's resize kept.
#include "gridlib/grid/DBLookupGx.h"
#include "gridlib/grid/DBGridGxShared.h"

#include "gui/Clipbrd.h"
#include "gui/WinApi.h"

#include <algorithm>

using gridshared::FlagGuard;
using gridshared::joinFieldNames;

namespace {

// Takes the first n UTF-8 characters, not bytes. If n is 0 or less the result is empty; if n is
// past the end the whole string comes back. Example: "añb" with n 2 gives "añ", which is 3 bytes.
AnsiString leftChars(const AnsiString& s, int n) {
    std::string out;
    int i = 0;
    for (const std::string& c : Utf8Chars(s.str())) {
        if (i++ >= n) break;
        out += c;
    }
    return AnsiString(out);
}

// Runs once during static initialisation to register the published properties and their defaults
// (Rows 7, Style csDropDownListGx). The bool only exists to make the lambda run.
const bool lookupComboPropertiesRegistered = [] {
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    using B = TLookupComboboxDropDownBoxGx;
    RegisterPublishedProperties(
        B::StaticClass(),
        {MakeProperty<B>("Align", EnumTypeInfo("TDropDownAlign", {"daLeft", "daRight", "daCenter"}), &B::Align,
                         &B::SetAlign, daLeft),
         MakeProperty<B>("AutoDrop", boolean, &B::AutoDrop, &B::SetAutoDrop, 0),
         MakeProperty<B>("Rows", integer, &B::Rows, &B::SetRows, 7),
         MakeProperty<B>("ShowTitles", boolean, &B::ShowTitles, &B::SetShowTitles, 0),
         MakeProperty<B>("Sizable", boolean, &B::Sizable, &B::SetSizable, 0),
         MakeProperty<B>("SpecRow", ClassTypeInfo(TSpecRowGx::StaticClass()), &B::SpecRow, &B::SetSpecRow),
         MakeProperty<B>("Width", integer, &B::Width, &B::SetWidth, 0)});
    using C = TCustomDBLookupComboboxGx;
    RegisterPublishedProperties(
        TDBLookupComboboxGx::StaticClass(),
        {MakeProperty<C>("DropDownBox", ClassTypeInfo(B::StaticClass()), &C::DropDownBox, &C::SetDropDownBox),
         MakeProperty<C>("KeyField", TypeInfoOf(tkLString, "String"), &C::KeyField, &C::SetKeyField),
         MakeProperty<C>("ListField", TypeInfoOf(tkLString, "String"), &C::ListField, &C::SetListField),
         MakeProperty<C>("ListFieldIndex", integer, &C::ListFieldIndex, &C::SetListFieldIndex, 0),
         MakeProperty<C>("ListSource", ClassTypeInfo(TDataSource::StaticClass()), &C::ListSource, &C::SetListSource),
         MakeProperty<C>("Style", EnumTypeInfo("TDBLookupComboboxGxStyle", {"csDropDownGx", "csDropDownListGx"}),
                         &C::Style, &C::SetStyle, csDropDownListGx)});
    return true;
}();

}  // namespace

// ==== Settings and links ===============================================================================

TLookupComboboxDropDownBoxGx::TLookupComboboxDropDownBoxGx(TPersistent* owner) : TColumnDropDownBoxGx(owner) {
    // Matches the default of 7 registered for Rows.
    SetRows(7);
}

// Multi-field mode lets the data link's field name list several fields, as masterFieldNames_ does
// for multi-field keys.
TDataSourceLinkGx::TDataSourceLinkGx(TCustomDBLookupComboboxGx* control) : control_(control) { SetMultiFields(true); }

// A change in the data set's layout can change which fields the names resolve to, so the data side
// is bound again.
void TDataSourceLinkGx::LayoutChanged() {
    TFieldDataLinkGx::LayoutChanged();
    if (control_) control_->UpdateDataFields();
}

TListSourceLinkGx::TListSourceLinkGx(TCustomDBLookupComboboxGx* control) : control_(control) { SetVisualControl(true); }

// Activating or deactivating the list data set rebuilds the list fields and listActive_.
void TListSourceLinkGx::ActiveChanged() {
    if (control_) control_->UpdateListFields();
}

void TListSourceLinkGx::LayoutChanged() {
    if (control_) control_->UpdateListFields();
}

// A change of the list data set's data refreshes the text and key through the control.
void TListSourceLinkGx::DataSetChanged() {
    if (control_) control_->ListLinkDataChanged();
}

// ==== Construction ========================================================================================

TCustomDBLookupComboboxGx::TCustomDBLookupComboboxGx(TComponent* owner) : TCustomDBEditGx(owner) {
    // The data link is installed first, because later calls such as UpdateControlReadOnly read it.
    SetDataLinkObject(std::make_unique<TDataSourceLinkGx>(this));
    SetEditButtonObject(CreateEditButton());
    internalSource_ = std::make_unique<TDataSource>(nullptr);
    listLink_ = std::make_unique<TListSourceLinkGx>(this);
    dataList_ = new TPopupDataGridGx(this);
    dataList_->SetVisible(false);
    // The drop-down grid is a hidden child window of the control. ShowWindow hides its native
    // window as well, and DropDown shows it without taking focus.
    dataList_->SetParent(this);
    dataList_->SetCtl3D(true);
    dataList_->SetParentCtl3D(false);
    dataList_->OnMouseChoice = TMouseChoiceEventGx(this, &TCustomDBLookupComboboxGx::dataListMouseChoice);
    // The combo box shows the choice when the list closes; key changes inside it need nothing here.
    dataList_->OnUserKeyChange = TNotifyEvent();
    ShowWindow(dataList_->Handle(), SW_HIDE);
    dropDownBox_ = std::make_unique<TLookupComboboxDropDownBoxGx>(this);
    // Special-row edits reach SpecRowChanged, which refreshes the text and the list.
    dropDownBox_->SpecRow()->OnChangeNotify = TNotifyEvent(this, &TCustomDBLookupComboboxGx::SpecRowChanged);
    // With nothing bound, the control starts out as a plain edit; UpdateKeyTextIndependent
    // recomputes this as bindings are set.
    keyTextIndependent_ = true;
    UpdateControlReadOnly();
}

// Disconnects the spec-row callback, both links and the list's events before the members go, so no
// callback reaches a control that is half destroyed.
TCustomDBLookupComboboxGx::~TCustomDBLookupComboboxGx() {
    Destroying_();
    if (dropDownBox_) dropDownBox_->SpecRow()->OnChangeNotify = TNotifyEvent();
    if (listLink_) {
        listLink_->ClearControl();
        listLink_->SetDataSource(nullptr);
    }
    if (auto* link = GetDataLink()) link->ClearControl();
    if (dataList_) {
        dataList_->OnMouseChoice = TMouseChoiceEventGx();
        dataList_->OnColumnMoved = TMovedEvent();
    }
}

std::unique_ptr<TEditButtonGx> TCustomDBLookupComboboxGx::CreateEditButton() {
    auto b = std::make_unique<TVisibleEditButtonGx>(static_cast<TWinControl*>(this));
    b->SetStyle(ebsDropDownGx);
    return b;
}

// SpecRowChanged ignores changes made during loading, so the streamed special row is handed to the
// list here.
void TCustomDBLookupComboboxGx::Loaded() {
    TCustomDBEditGx::Loaded();
    dataList_->SetSpecRow(dropDownBox_->SpecRow());
}

// Forgets a list source that is being freed and rebinds the list link. For the drop-down box's own
// source, the control is also reset.
void TCustomDBLookupComboboxGx::Notification(TComponent* component, TOperation operation) {
    TCustomDBEditGx::Notification(component, operation);
    if (operation != opRemove || !dropDownBox_) return;
    if (component == listSource_) {
        listSource_ = nullptr;
        UpdateListLinkDataSource();
    }
    if (component == dropDownBox_->ListSource()) {
        dropDownBox_->SetListSource(nullptr);
        UpdateListLinkDataSource();
        Reset();
    }
}

// Asks to be told when the source is freed; Notification then clears it.
void TCustomDBLookupComboboxGx::SetDropDownBoxListSource(TDataSource* dataSource) {
    if (dataSource) dataSource->FreeNotification(this);
    // A focused control switches to the new list at once, not at its next focus change.
    if (listLink_ && FocusedFlag()) UpdateListLinkDataSource();
}

// ==== Properties ===================================================================================================

void TCustomDBLookupComboboxGx::SetDataField(const AnsiString& name) {
    if (name == dataFieldName_) return;
    dataFieldName_ = name;
    UpdateDataFields();
}

// CheckNotLookup raises in lookup mode, where SetLookupMode takes the key field from the lookup
// field.
void TCustomDBLookupComboboxGx::SetKeyField(const AnsiString& s) {
    CheckNotLookup();
    if (s == keyFieldName_) return;
    keyFieldName_ = s;
    dataList_->SetKeyFieldName(s);
    UpdateListFields();
}

void TCustomDBLookupComboboxGx::SetListField(const AnsiString& s) {
    if (s == listFieldName_) return;
    listFieldName_ = s;
    dataList_->SetListFieldName(s);
    UpdateListFields();
}

// Has no early return for the same source: the link is rebound and the free notification
// registered again every time.
void TCustomDBLookupComboboxGx::SetListSource(TDataSource* ds) {
    CheckNotLookup();
    listSource_ = ds;
    UpdateListLinkDataSource();
    if (ds) ds->FreeNotification(this);
}

// Equal values do nothing, so KeyValueChanged and OnKeyValueChanged fire only on a real change.
void TCustomDBLookupComboboxGx::SetKeyValue(const Variant& v) {
    if (VarEquals(v, keyValue_)) return;
    keyValue_ = v;
    KeyValueChanged();
}

void TCustomDBLookupComboboxGx::SetStyle(TDBLookupComboboxGxStyle s) {
    style_ = s;
    UpdateControlReadOnly();
}

// In lookup mode the list comes from the internal source, which SetLookupMode binds to the lookup
// field's LookupDataSet.
TDataSource* TCustomDBLookupComboboxGx::FullListSource() const {
    return lookupMode_ ? internalSource_.get() : listSource_;
}

// The drop-down box's own list source is used only while the control is focused and not at design
// time. Otherwise the full source is used, so an unfocused control shows its text from the full
// list.
TDataSource* TCustomDBLookupComboboxGx::UsedListSource() const {
    if (FocusedFlag() && dropDownBox_ && dropDownBox_->ListSource() && !(ComponentState() & csDesigning))
        return dropDownBox_->ListSource();
    return FullListSource();
}

// True while the list link runs on the drop-down box's own source rather than the full one.
bool TCustomDBLookupComboboxGx::SpecListMode() {
    TDataSource* used = UsedListSource();
    return used && used == dropDownBox_->ListSource();
}

void TCustomDBLookupComboboxGx::UpdateListLinkDataSource() { listLink_->SetDataSource(UsedListSource()); }

// Focus decides between the drop-down box's source and the full source (see UsedListSource), so
// every focus change rebinds the list link.
void TCustomDBLookupComboboxGx::SetFocused(bool value) {
    TCustomDBEditGx::SetFocused(value);
    UpdateListLinkDataSource();
}

// ==== Checks =====================================================================================================

void TCustomDBLookupComboboxGx::CheckNotCircular() {
    TDataSource* ds = GetDataLink()->GetDataSource();
    if (listLink_->Active() && ds && ds->IsLinkedTo(listDataSet()))
        DatabaseError(DBText::CircularDataLink, this);
}

void TCustomDBLookupComboboxGx::CheckNotLookup() {
    if (lookupMode_) DatabaseError("Свойство уже задано полем подстановки", this);
    if (GetDataLink()->DataSourceFixed()) DatabaseError("Операция недопустима в DBCtrlGrid", this);
}

// Order of checks: an unbound list refuses changes unless the control is a plain edit, then
// ReadOnly refuses them. With a data source, every master field must be modifiable, and there must
// be at least one. With edit true, the link's editing is started and its result returned.
bool TCustomDBLookupComboboxGx::CanModify(bool edit) {
    if (!keyTextIndependent_ && !listActive_) return false;
    if (ReadOnly()) return false;
    TDataSourceLinkGx* link = GetDataLink();
    if (link->GetDataSource()) {
        if (masterFields_.empty()) return false;
        for (TField* f : masterFields_)
            if (!f->CanModify()) return false;
    }
    if (edit && !masterFields_.empty()) return link->Edit();
    // Without a data side the link's own editing starts before the change: starting it later
    // would take the change for the unmodified state and leaving would not keep it.
    if (edit && DataIndepended()) return link->Edit();
    return true;
}

bool TCustomDBLookupComboboxGx::CompatibleVarValue(const std::vector<TField*>& fields, const Variant& value) {
    return LookupKeyFitsFields(fields, value);
}

void TCustomDBLookupComboboxGx::SetOnButtonClick(TButtonClickEventGx e) {
    OnButtonClick = e;
    UpdateEditButtonControlsState();
}

void TCustomDBLookupComboboxGx::SetOnButtonDown(TButtonDownEventGx e) {
    OnButtonDown = e;
    UpdateEditButtonControlsState();
}

// The button stays usable even when the base class disables it, as long as there is a list to drop
// or a button handler to call.
bool TCustomDBLookupComboboxGx::ButtonEnabled() {
    if (TCustomDBEditGx::ButtonEnabled()) return true;
    return Enabled() && (listActive_ || OnButtonClick || OnButtonDown);
}

// A bound combo box always aligns its text to the left; only a plain edit keeps the base
// alignment.
TAlignment TCustomDBLookupComboboxGx::DefaultAlignment() {
    return keyTextIndependent_ ? TCustomDBEditGx::DefaultAlignment() : taLeftJustify;
}

// Characters above 127 are accepted without the field's check, which only takes a single-byte
// char.
bool TCustomDBLookupComboboxGx::IsValidChar(WideChar key) {
    if (listActive_ && listField_) return key > 127 || listField_->IsValidChar(static_cast<char>(key));
    return TCustomDBEditGx::IsValidChar(key);
}

// A bound control's text is editable only in drop-down style while the data link is editing. In
// list style, typing goes through the list search in KeyPress.
void TCustomDBLookupComboboxGx::UpdateControlReadOnly() {
    if (keyTextIndependent_) {
        TCustomDBEditGx::UpdateControlReadOnly();
        return;
    }
    SetControlReadOnly(ReadOnly() || style_ != csDropDownGx || !FieldDataLink()->Editing());
}

// ClearDataProps runs several setters in a row; skipping the recomputation while it runs stops the
// flag flipping midway. The control is a plain edit only when all five bindings are empty.
void TCustomDBLookupComboboxGx::UpdateKeyTextIndependent() {
    if (clearingDataProps_) return;
    keyTextIndependent_ = !GetDataLink()->GetDataSource() && dataFieldName_.IsEmpty() && !listSource_ &&
                          listFieldName_.IsEmpty() && keyFieldName_.IsEmpty();
}

// lookupMode_ is cleared directly before SetKeyField and SetListSource, because both call
// CheckNotLookup, which would raise in lookup mode.
void TCustomDBLookupComboboxGx::ClearDataProps() {
    keyTextIndependent_ = true;
    {
        FlagGuard g(clearingDataProps_);
        SetDataSource(nullptr);
        SetDataField(AnsiString());
        lookupMode_ = false;
        SetKeyField(AnsiString());
        SetListField(AnsiString());
        SetListSource(nullptr);
    }
    UpdateKeyTextIndependent();
}

// ==== Binding the data side ========================================================================================

void TCustomDBLookupComboboxGx::ActiveChanged() {
    TCustomDBEditGx::ActiveChanged();
    UpdateDataFields();
}

// The guard stops re-entry from calls made while binding. Example: a DataField naming the lookup
// field City, whose KeyFields is CityID, gives dataFields_ [City], masterFields_ [CityID], and the
// link field name CityID.
void TCustomDBLookupComboboxGx::UpdateDataFields() {
    if (updatingDataFields_) return;
    FlagGuard g(updatingDataFields_);
    dataFields_.clear();
    masterFields_.clear();
    masterFieldNames_ = AnsiString();
    TDataSourceLinkGx* link = GetDataLink();
    TDataSet* ds = link->DataSet();
    if (ds && ds->Active() && !dataFieldName_.IsEmpty()) {
        CheckNotCircular();
        dataFields_ = GetFieldsProperty(ds, this, dataFieldName_);
        if (dataFields_.size() == 1 && dataFields_[0]->FieldKind() == fkLookup)
            masterFields_ = GetFieldsProperty(ds, this, dataFields_[0]->KeyFields());
        else
            masterFields_ = dataFields_;
        masterFieldNames_ = joinFieldNames(masterFields_);
    }
    SetLookupMode(dataFields_.size() == 1 && dataFields_[0]->FieldKind() == fkLookup);
    // Without an active data set masterFieldNames_ stays empty, so the link keeps the data field
    // name as written.
    link->SetFieldName(masterFieldNames_.IsEmpty() ? dataFieldName_ : masterFieldNames_);
    UpdateKeyTextIndependent();
    UpdateControlReadOnly();
    UpdateEditButtonControlsState();
    // For a bound control, the link is reset so the shown key and text come from the newly bound
    // fields.
    if (!keyTextIndependent_) link->Reset();
}

// Entering lookup mode binds the internal source to the lookup field's data set and takes the key
// field names from it. Leaving detaches the list link before the internal data set is cleared, and
// goes back to the data fields as masters.
void TCustomDBLookupComboboxGx::SetLookupMode(bool value) {
    if (value == lookupMode_) return;
    if (value) {
        TField* f = dataFields_.front();
        masterFields_ = GetFieldsProperty(GetDataLink()->DataSet(), this, f->KeyFields());
        masterFieldNames_ = joinFieldNames(masterFields_);
        internalSource_->SetDataSet(f->LookupDataSet());
        keyFieldName_ = f->LookupKeyFields();
        lookupMode_ = true;
        listLink_->SetDataSource(UsedListSource());
    } else {
        listLink_->SetDataSource(nullptr);
        lookupMode_ = false;
        keyFieldName_ = AnsiString();
        internalSource_->SetDataSet(nullptr);
        masterFields_ = dataFields_;
        masterFieldNames_ = joinFieldNames(masterFields_);
    }
}

// ==== Binding the list side ========================================================================================

void TCustomDBLookupComboboxGx::UpdateListFields() {
    // While the drop-down is open its fields are in use, so rebinding waits; CloseUp calls this
    // again once the list is hidden.
    if (listVisible_) return;
    listActive_ = false;
    listField_ = nullptr;
    listFields_.clear();
    keyFields_.clear();
    UpdateEditButtonControlsState();
    TDataSet* ds = listDataSet();
    if (listLink_->Active() && ds && !keyFieldName_.IsEmpty()) {
        CheckNotCircular();
        keyFields_ = GetFieldsProperty(ds, this, keyFieldName_);
        if (!listFieldName_.IsEmpty()) listFields_ = GetFieldsProperty(ds, this, listFieldName_);
        // In lookup mode the lookup result field is offered to ChooseLookupListField as a
        // candidate; listActive_ is true only when some list field is chosen.
        listField_ = ChooseLookupListField(listFields_, keyFields_,
                                           lookupMode_ ? ds->FindField(dataFields_.front()->LookupResultField()) : nullptr,
                                           lookupMode_, listFieldIndex_);
        listActive_ = listField_ != nullptr;
    }
    UpdateKeyTextIndependent();
    UpdateControlReadOnly();
    UpdateEditButtonControlsState();
    setListText();
}

// Reads the key of the list's current record, so callers first move the cursor with Locate or a
// step.
Variant TCustomDBLookupComboboxGx::listKey(TDataSet* ds) const { return ds ? ds->FieldValues(keyFieldName_) : Null(); }

// Showing the text is not an edit, so both modified flags are put back afterwards. Order of
// choices: the key found in the full source while focused on the drop-down box's source, then the
// special row, then the list record. At design time the control shows its Name.
void TCustomDBLookupComboboxGx::setListText() {
    if (keyTextIndependent_) return;
    const bool modified = Modified();
    const bool linkModified = FieldDataLink()->IsModified();
    AnsiString text;
    TSpecRowGx* specRow = dropDownBox_->SpecRow();
    if (listActive_) {
        TDataSource* full = FullListSource();
        if (FocusedFlag() && SpecListMode() && LocateDataSourceKey(full)) {
            TField* f = full->DataSet()->FindField(listField_->FieldName());
            text = f ? f->DisplayText() : AnsiString();
        } else if (specRow->Visible() && (specRow->LocateKey(keyValue_) || (specRow->ShowIfNotInKeyList() && !LocateKey()))) {
            text = specRow->GetCellText(listFieldIndex_);
        } else if (LocateKey()) {
            text = listField_->DisplayText();
        }
    } else if (ComponentState() & csDesigning) {
        text = Name();
    }
    SetEditText(text);
    SetModified(modified);
    FieldDataLink()->SetModified(linkModified);
    Invalidate();
}

// settingEditText_ makes Change ignore text set by the code. The text is set only when it differs,
// so an unchanged text fires no OnChange.
void TCustomDBLookupComboboxGx::SetEditText(const AnsiString& text) {
    FlagGuard g(settingEditText_);
    if (GetText() != text) TCustomMaskEdit::SetEditText(text);
}

// ==== Key and data ==================================================================================================

bool TCustomDBLookupComboboxGx::LocateDataSourceKey(TDataSource* source) {
    TDataSet* ds = source ? source->DataSet() : nullptr;
    if (!ds || VarIsNull(keyValue_) || !ds->Active() || !CompatibleVarValue(keyFields_, keyValue_)) return false;
    try {
        return ds->Locate(keyFieldName_, keyValue_, 0);
    } catch (const Exception&) {
        return false;
    }
}

// Moves the list cursor to the key on success; callers then read listField_ or listKey from that
// record.
bool TCustomDBLookupComboboxGx::LocateKey() {
    TDataSet* ds = listDataSet();
    if (!ds || VarIsNull(keyValue_) || !ds->Active() || !CompatibleVarValue(keyFields_, keyValue_)) return false;
    try {
        // The list often stands on the key already (a text was just found): no search then.
        if (!ds->IsEmpty() && VarEquals(listKey(ds), keyValue_)) return true;
        return ds->Locate(keyFieldName_, keyValue_, 0);
    } catch (const Exception&) {
        return false;
    }
}

// Any key change marks the control and its link modified. The text follows the list record for a
// bound control, and an open drop-down is moved to the same key.
void TCustomDBLookupComboboxGx::KeyValueChanged() {
    FieldDataLink()->Modified();
    SetModified(true);
    if (!keyTextIndependent_) {
        TSpecRowGx* specRow = dropDownBox_->SpecRow();
        if (listActive_) {
            const bool located = LocateKey();
            // A found key that equals a shown special row's value keeps the special row's text
            // instead of the record's.
            if (located && !(specRow->Visible() && VarEquals(keyValue_, specRow->Value()))) {
                SetEditText(listField_->DisplayText());
            } else if (!located && style_ == csDropDownListGx) {
                // A key the list lacks keeps no other record's text: the special row's text
                // when it shows for such keys, else none. (Free text stays in drop-down style.)
                const bool specText = specRow->Visible() && (specRow->LocateKey(keyValue_) || specRow->ShowIfNotInKeyList());
                SetEditText(specText ? specRow->GetCellText(listFieldIndex_) : AnsiString());
            }
        } else if (ComponentState() & csDesigning) {
            SetEditText(Name());
        }
    }
    if (listVisible_) dataList_->SetKeyValue(keyValue_);
    if (style_ == csDropDownListGx) SelectAll();
    if (OnKeyValueChanged) OnKeyValueChanged(this);
}

// In data-independent mode with TextValue, the link holds free text that UpdateData stored; the
// text is restored and matched against the list. Otherwise the key is read from the master fields,
// or from the link's local value.
void TCustomDBLookupComboboxGx::DataChanged() {
    if (keyTextIndependent_) {
        TCustomDBEditGx::DataChanged();
        return;
    }
    TDataSourceLinkGx* link = GetDataLink();
    if (DataIndepended() && link->TextValue) {
        SetEditText(SafeVarToStr(link->LocalValue));
        LocateStr(GetText(), false);
    } else {
        Variant v = Null();
        TDataSet* ds = link->DataSet();
        if (ds && ds->Active() && !masterFields_.empty()) v = ds->FieldValues(masterFieldNames_);
        else if (DataIndepended()) v = link->LocalValue;
        SetKeyValue(v);
        if (listActive_) setListText();
    }
    UpdateControlReadOnly();
    SetModified(false);
}

// Without master fields the key is posted through UpdateData, unless posting is already under way;
// on a failure the link is reset and the error passed on. With master fields the value is written
// straight into the data set once editing starts.
void TCustomDBLookupComboboxGx::SelectKeyValue(const Variant& value) {
    TDataSourceLinkGx* link = GetDataLink();
    if (masterFields_.empty()) {
        SetKeyValue(value);
        if (!IsPostingData()) {
            try {
                UpdateData();
            } catch (...) {
                link->Reset();
                throw;
            }
        }
    } else if (link->Edit()) {
        link->DataSet()->SetFieldValues(masterFieldNames_, value);
    }
    TSpecRowGx* specRow = dropDownBox_->SpecRow();
    // A key the list lacks, and the special row does not cover, leaves the text empty.
    if (listActive_ && !LocateKey() && !(specRow->Visible() && (specRow->LocateKey(keyValue_) || specRow->ShowIfNotInKeyList())))
        SetEditText(AnsiString());
}

void TCustomDBLookupComboboxGx::SelectNextValue(bool up) {
    if (!CanModify(true) || !listLink_->Active()) return;
    TDataSet* ds = listDataSet();
    // A list without records has nothing to step to: the key stays rather than becoming the empty
    // key of a record that is not there.
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // The empty key stands on a list row that has no key, where the list has one: the step goes on
    // from there, not back to the first record, which is where such a row usually stands.
    auto atRowWithoutKey = [this, ds] {
        if (!VarIsNull(keyValue_) || !ds || !ds->Active() || keyFields_.size() != 1) return false;
        try {
            return ds->Locate(keyFieldName_, Null(), 0);
        } catch (const Exception&) {
            return false;
        }
    };
    // When no record holds the key, the step starts at the first record. Example: a key of 42 that
    // no record has, with Down pressed, selects the first record, not the second.
    if (LocateKey() || atRowWithoutKey()) {
        if (up) ds->Prior();
        else ds->Next();
    } else {
        ds->First();
    }
    SetKeyValue(listKey(ds));
    if (Focused()) SelectAll();
}

void TCustomDBLookupComboboxGx::SelectAll() { Perform(EM_SETSEL, 2147483647, 0); }

// On success the list cursor stands on the record with the text, so listKey then reads that
// record's key.
bool TCustomDBLookupComboboxGx::recordHasText(const AnsiString& text) {
    TDataSet* ds = listDataSet();
    if (!ds || !listField_) return false;
    try {
        return ds->Locate(listField_->FieldName(), Variant(text), loCaseInsensitive);
    } catch (const Exception&) {
        return false;
    }
}

// Example: the user types "Oslo", which no record has. OnNotInList adds it and sets recheck; the
// new record is then found and its key taken.
void TCustomDBLookupComboboxGx::UpdateData() {
    const AnsiString text = GetText();
    TSpecRowGx* specRow = dropDownBox_->SpecRow();
    // Text the list lacks goes to the application, which may add it; an empty text and the special
    // row's own text name no record and are not asked about.
    const bool specText = specRow->Visible() && specRow->IsSelected;
    const bool specShown = specRow->Visible() && text == specRow->GetCellText(listFieldIndex_);
    if (listActive_ && OnNotInList && !text.IsEmpty() && !specText && !specShown && !recordHasText(text)) {
        bool recheck = false;
        OnNotInList(this, text, recheck);
        if (recheck && recordHasText(text)) SetKeyValue(listKey(listDataSet()));
    }
    ValidateEdit();
    // When PostDataEvent reports the value handled, nothing is written to the link.
    if (PostDataEvent()) return;
    TDataSourceLinkGx* link = GetDataLink();
    // Free text is kept as the link's value (TextValue) only in data-independent drop-down style,
    // for a non-empty text with no list record and no visible special row; in every other case the
    // key is stored.
    if (DataIndepended() && listActive_ && !LocateKey() && !text.IsEmpty() && style_ == csDropDownGx &&
        !specRow->Visible()) {
        link->TextValue = true;
        link->SetValue(Variant(text));
    } else {
        link->TextValue = false;
        link->SetValue(keyValue_);
    }
    SetModified(false);
}

// Spec-row edits during loading are skipped; Loaded hands the row over afterwards.
void TCustomDBLookupComboboxGx::SpecRowChanged(TObject*) {
    if (ComponentState() & csLoading) return;
    DataChanged();
    UpdateListFields();
    dataList_->SetSpecRow(dropDownBox_->SpecRow());
}

// Measures "0" in the control's font and swaps the screen font back afterwards. Each field adds
// DisplayWidth × that width + 4. Example: a zero 7 wide and widths 10 and 5 give 74 + 39 = 113,
// capped at MaxColWidth.
int TCustomDBLookupComboboxGx::GetListFieldsWidth() {
    TCanvas* c = GetScreenDC();
    TFont saved;
    saved.Assign(c->Font());
    c->Font()->Assign(Font());
    const int zero = c->TextWidth("0");
    c->Font()->Assign(&saved);
    // A field's width may come from a record store's file: the sum is taken in 64 bits and kept to what
    // a list can be wide.
    long long w = 0;
    for (TField* f : listFields_)
        w = std::min<long long>(w + static_cast<long long>(f->DisplayWidth()) * zero + 4, TCustomDBGridGx::MaxColWidth);
    return static_cast<int>(std::max<long long>(w, 0));
}

// While a grid paints a copy of the control for another record, the text is looked up from that
// record's master values without moving the list cursor; a lookup error shows empty text.
AnsiString TCustomDBLookupComboboxGx::GetDisplayTextForPaintCopy() {
    if ((ComponentState() & csDesigning) && !GetDataLink()->Active()) return Name();
    TDataSet* data = GetDataLink()->DataSet();
    TDataSet* list = listDataSet();
    if ((ControlState() & csPaintCopy) && GetDataFieldObject() && listLink_->Active() && data && list &&
        !masterFields_.empty() && listField_) {
        try {
            const Variant v = list->Lookup(keyFieldName_, data->FieldValues(masterFieldNames_), listField_->FieldName());
            return VarIsNull(v) ? AnsiString() : VarToStr(v);
        } catch (const Exception&) {
            return AnsiString();
        }
    }
    return GetText();
}

// ==== Typing ===========================================================================================================

void TCustomDBLookupComboboxGx::InternalSetText(const AnsiString& text) {
    if (keyTextIndependent_) {
        TCustomDBEditGx::InternalSetText(text);
        return;
    }
    if (style_ == csDropDownGx) {
        FlagGuard g(settingEditText_);
        TCustomDBEditGx::InternalSetText(text);
    }
    LocateStr(text, false);
}

// Stands in for OnChange during LocateStr and only notes that a change happened.
void TCustomDBLookupComboboxGx::holdChange(TObject*) { changeSeen_ = true; }

// Selects from character from to the end. Example: "Paris" with from 2 selects "ris"; values
// outside 0…length are clamped.
void TCustomDBLookupComboboxGx::selectTail(int from) {
    const int len = CharCount(GetText());
    from = std::clamp(from, 0, len);
    SetSelStart(from);
    SetSelLength(len - from);
}

// On a match, the key and the record's text change together, and the part past the typed
// characters is selected. Example: typing "Pa" shows "Paris" with "ris" selected. With no match in
// drop-down style, the key becomes null and the text stays as free text.
bool TCustomDBLookupComboboxGx::LocateStr(const AnsiString& text, bool partialKey) {
    if (!listActive_ || !CanModify(true)) return false;
    TDataSet* ds = listDataSet();
    try {
        const TLocateOptions options = loCaseInsensitive | (partialKey ? TLocateOptions{loPartialKey} : 0);
        if (ds->Locate(listField_->FieldName(), Variant(text), options)) {
            // The key and the text change as one: OnChange fires once afterwards, if at all.
            const TNotifyEvent saved = OnChange;
            changeSeen_ = false;
            OnChange = TNotifyEvent(this, &TCustomDBLookupComboboxGx::holdChange);
            try {
                SetKeyValue(listKey(ds));
                SetEditText(listField_->DisplayText());
                selectTail(CharCount(text));
            } catch (...) {
                OnChange = saved;
                throw;
            }
            OnChange = saved;
            if (changeSeen_ && OnChange) OnChange(this);
            return true;
        }
        if (style_ == csDropDownGx) SetKeyValue(Null());
    } catch (const Exception&) {
        // After a Locate error, list style keeps the current text and moves the caret to its end.
        if (style_ == csDropDownGx) {
            SetKeyValue(Null());
        } else {
            SetEditText(GetText());
            SetSelStart(CharCount(GetText()));
            SetSelLength(0);
        }
    }
    return false;
}

void TCustomDBLookupComboboxGx::ProcessSearchStr(const AnsiString& text) {
    // The search runs only on data or internal calc list fields.
    if (!listField_ || (listField_->FieldKind() != fkData && listField_->FieldKind() != fkInternalCalc)) return;
    if (!CanModify(true)) return;
    // Backspace widens the selected tail by one character. Example: "Paris" with "ris" selected
    // (start 2, length 3) gives start 1, selecting "aris". With the whole text selected, the last
    // character is kept out of the selection.
    if (text == "\b") {
        // The completed part grows backwards by one character; nothing is searched.
        const int len = CharCount(GetText());
        int start = SelLength() >= len ? len - 1 : SelStart() - 1;
        start = std::max(0, start);
        SetSelStart(start);
        SetSelLength(len - start);
        return;
    }
    // Searches the characters before the selection plus the new text as a prefix.
    LocateStr(leftChars(GetText(), SelStart()) + text, true);
}

void TCustomDBLookupComboboxGx::KeyPress(WideChar& key) {
    // While the list is open, Enter accepts and Escape cancels; the key is consumed.
    if (listVisible_ && (key == 13 || key == 27)) {
        CloseUp(key == 13);
        key = 0;
        return;
    }
    TCustomDBEditGx::KeyPress(key);
    if (key == 0 || keyTextIndependent_) return;
    if (key == 8 && style_ == csDropDownListGx) {
        ProcessSearchStr("\b");
        key = 0;
        return;
    }
    // In list style printable characters never reach the text directly; they feed the prefix
    // search, with the completed key text used when there is one.
    if (key >= 32) {
        if (dropDownBox_->AutoDrop() && listActive_ && !listVisible_) DropDown();
        if (style_ == csDropDownListGx) {
            AnsiString ch = GetCompleteKeyPress();
            if (ch.IsEmpty()) ch = CharToText(key);
            ProcessSearchStr(ch);
            key = 0;
        }
    }
}

void TCustomDBLookupComboboxGx::WMChar(TMessage& m) {
    const auto ch = static_cast<WideChar>(m.WParam);
    const int len = CharCount(GetText());
    // Backspace never counts as typing at the end.
    const bool atEnd = SelStart() >= len && SelLength() == 0 && ch != 8;
    // Every character counts, the full stop too: it is typed text like any other.
    const bool look = style_ == csDropDownGx && !keyTextIndependent_ && ch != 0 &&
                      !(CurrentShiftState() & (ssAlt | ssCtrl));
    // Remembers the typed character for Change, which runs after the base handler has put it into
    // the text.
    pendingChar_ = look ? ch : 0;
    pendingAtEnd_ = atEnd;
    TCustomDBEditGx::WMChar(m);
}

void TCustomDBLookupComboboxGx::Change() {
    TCustomDBEditGx::Change();
    // The pending character is cleared first, so it drives at most one completion.
    const WideChar ch = pendingChar_;
    pendingChar_ = 0;
    if (settingEditText_ || keyTextIndependent_ || style_ != csDropDownGx || !listActive_) return;
    // Typing at the end searches the whole text as a prefix. An edit elsewhere must match a record
    // exactly, and the caret position is kept as the start of the selected tail.
    if (ch != 0 && pendingAtEnd_) {
        // Typing at the end completes the text from the list.
        ProcessSearchStr(AnsiString());
        return;
    }
    const int caret = SelStart();
    if (LocateStr(GetText(), false)) selectTail(caret);
}

void TCustomDBLookupComboboxGx::KeyDown(WORD& key, TShiftState shift) {
    // A key press cancels any character still pending from WMChar.
    pendingChar_ = 0;
    TCustomDBEditGx::KeyDown(key, shift);
    if (key == 0) return;
    TSpecRowGx* specRow = dropDownBox_->SpecRow();
    const TShiftState mods = shift & (ssShift | ssCtrl | ssAlt);
    // The special row's shortcut selects that row's value and text, even when the list lacks the
    // key.
    if (listActive_ && specRow->Visible() && ShortCut(key, mods) == specRow->ShortCut()) {
        if (CanModify(true)) {
            SetKeyValue(specRow->Value());
            SetEditText(specRow->GetCellText(listFieldIndex_));
            SelectAll();
        }
        key = 0;
        return;
    }
    // With the list closed, Up and Down step through the records; with it open, the navigation
    // keys go to the list.
    if (listActive_ && (key == VK_UP || key == VK_DOWN) && !listVisible_) {
        if (CanModify(true)) SelectNextValue(key == VK_UP);
        key = 0;
        return;
    }
    if (listVisible_ && (key == VK_CONTROL || key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN ||
                         ((key == VK_HOME || key == VK_END) && (shift & ssCtrl)))) {
        dataList_->ForwardKeyDown(key, shift);
        key = 0;
        return;
    }
    if (key == VK_DELETE && !keyTextIndependent_) {
        if (style_ == csDropDownListGx) {
            if (CanModify(true)) {
                // In list style, Delete clears the key only when the whole text is selected or no
                // master field is required. Otherwise, as with a required field and the caret
                // mid-text, nothing changes and the key is consumed.
                const bool whole = SelStart() == 0 && SelLength() >= CharCount(GetText());
                const bool required = std::any_of(masterFields_.begin(), masterFields_.end(),
                                                  [](TField* f) { return f->Required(); });
                if (whole || !required) {
                    SetKeyValue(Null());
                    SetEditText(AnsiString());
                }
            }
            key = 0;
            return;
        }
        // In drop-down style, Delete starts editing and the base class removes the characters.
        FieldDataLink()->Edit();
    }
}

void TCustomDBLookupComboboxGx::KeyUp(WORD& key, TShiftState shift) {
    const WORD original = key;
    TCustomDBEditGx::KeyUp(key, shift);
    // Ctrl-up is passed to the open list, matching the Ctrl-down that KeyDown sent to it.
    if (listVisible_ && original == VK_CONTROL) {
        WORD k = VK_CONTROL;
        dataList_->ForwardKeyUp(k, shift);
    }
}

bool TCustomDBLookupComboboxGx::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    if (TCustomDBEditGx::DoMouseWheelDown(shift, mousePos)) return true;
    // With Shift held, a read-only control, or a link that cannot start editing, the wheel is left
    // unhandled.
    if ((shift & ssShift) || ReadOnly() || !FieldDataLink()->Edit()) return false;
    SelectNextValue(false);
    return true;
}

bool TCustomDBLookupComboboxGx::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    if (TCustomDBEditGx::DoMouseWheelUp(shift, mousePos)) return true;
    if ((shift & ssShift) || ReadOnly() || !FieldDataLink()->Edit()) return false;
    SelectNextValue(true);
    return true;
}

void TCustomDBLookupComboboxGx::ButtonDown(bool isDownButton) {
    // In the up-down button style, a press steps through the records instead of opening the list.
    if (EditButton()->Style() == ebsUpDownGx) {
        // The upper half steps to the previous record, the lower half to the next.
        if (CanModify(true)) SelectNextValue(!isDownButton);
        return;
    }
    TCustomDBEditGx::ButtonDown(isDownButton);
}

// ==== Drop-down ===========================================================================================================

void TCustomDBLookupComboboxGx::DropDown() {
    // Does nothing while the list is open or unbound. The key is cleared first and set again once
    // the list source and sizes are in place.
    if (listVisible_ || !listActive_) return;
    if (!Focused() && CanFocus()) SetFocus();
    if (OnDropDown) OnDropDown(this);
    TPopupDataGridGx* g = dataList_;
    g->SetKeyValue(Null());
    g->SetSpecRow(dropDownBox_->SpecRow());
    g->SetColor(Color());
    g->Font()->Assign(Font());
    g->SetShowTitles(dropDownBox_->ShowTitles());
    g->SetUseMultiTitle(dropDownBox_->UseMultiTitle());
    g->SetReadOnly(!CanModify(false));
    TDataSet* ds = listDataSet();
    int rows = dropDownBox_->Rows();
    // Example: Rows 7 with a sequenced set of 4 records gives 4 rows; 7 or more records, or an
    // empty set, keep 7.
    if (ds && ds->IsSequenced()) {
        const int n = ds->RecordCount();
        if (n >= 1 && n <= rows - 1) rows = n;
    }
    g->SetRowCount(rows);
    g->SetKeyFieldName(keyFieldName_);
    AnsiString names;
    // Each field name is followed by a semicolon, including the last.
    for (TField* f : listFields_) names += f->FieldName() + ";";
    g->SetListFieldName(names);
    const auto at = std::find(listFields_.begin(), listFields_.end(), listField_);
    // If the chosen list field is not among listFields_, the list starts at column 0.
    g->SetListFieldIndex(at == listFields_.end() ? 0 : static_cast<int>(at - listFields_.begin()));
    g->SetAutoFitColWidths(false);
    g->SetListSource(listLink_->DataSource());
    const int w = dropDownBox_->Width();
    // The width rules match the cell editor's: -1 fits the columns, 0 or any other negative takes
    // the control's width, a positive value is used as given, and the result is never narrower
    // than the control.
    if (w == -1) g->SetClientWidth(g->GetColumnsWidthToFit());
    else if (w <= 0) g->SetWidth(Width());
    else g->SetWidth(w);
    if (g->Width() < Width()) g->SetWidth(Width());
    g->SetAutoFitColWidths(dropDownBox_->AutoFitColWidths());
    g->SetKeyValue(keyValue_);
    g->SetReadOnly(!CanModify(false));
    listColumnsMoved_ = false;
    g->OnColumnMoved = TMovedEvent(this, &TCustomDBLookupComboboxGx::dataListColumnMoved);
    TDropDownAlign align = dropDownBox_->Align();
    // Right-to-left layout swaps left and right alignment; centre stays.
    if (listField_ && UseRightToLeftAlignment()) {
        if (align == daLeft) align = daRight;
        else if (align == daRight) align = daLeft;
    }
    const TPoint p = AlignDropDownWindow(this, g, align);
    g->SetBounds(p.x, p.y, g->Width(), g->Height());
    g->SetVisible(true);
    ShowWindow(g->Handle(), SW_SHOWNOACTIVATE);
    if (g->SizeGrip()) g->SizeGrip()->SetVisible(dropDownBox_->Sizable());
    // The row count is applied again once the window is shown, as in DataListShown. GripResized is
    // cleared so that only resizes made after opening are kept.
    g->SetRowCount(g->RowCount());
    listVisible_ = true;
    Invalidate();
    g->SetGripResized(false);
    TCustomDBEditGx::DropDown();
    isDroppedDown_ = true;
}

void TCustomDBLookupComboboxGx::dataListColumnMoved(TObject*, int, int) { listColumnsMoved_ = true; }

void TCustomDBLookupComboboxGx::dataListMouseChoice(TObject*, bool accept) { CloseUp(accept); }

// The list's key is read before the list is hidden and detached, since detaching clears its
// source.
void TCustomDBLookupComboboxGx::CloseUp(bool accept) {
    if (!listVisible_) return;
    TPopupDataGridGx* g = dataList_;
    // Ends any mouse capture, for example a drag begun on the button, before the list goes.
    if (TControl* cap = Mouse->Capture()) cap->Perform(WM_CANCELMODE);
    const Variant listValue = g->KeyValue();
    ShowWindow(g->Handle(), SW_HIDE);
    g->SetVisible(false);
    listVisible_ = false;
    if (g->GripResized()) {
        // The user's size is the drop-down's from now on.
        dropDownBox_->SetRows(g->RowCount());
        dropDownBox_->SetWidth(g->Width());
    }
    g->OnColumnMoved = TMovedEvent();
    g->SetAutoFitColWidths(false);
    g->SetListSource(nullptr);
    // After a column move the new list field order is kept, unless the list's columns are
    // customized; the special row's cells follow.
    if (listColumnsMoved_) {
        if (g->Columns()->State() != csCustomized) {
            listFieldIndex_ = g->ListFieldIndex();
            listFieldName_ = g->ListFieldName();
        }
        dropDownBox_->SpecRow()->SetCellsText(g->SpecRow()->CellsText());
    }
    Invalidate();
    isDroppedDown_ = false;
    TCustomDBEditGx::CloseUp(accept);
    // listVisible_ is false by now, so UpdateListFields, which is skipped while the list is open,
    // rebinds to the new field order.
    if (listColumnsMoved_) UpdateListFields();
    listColumnsMoved_ = false;
    // Only an accepted choice that the control may write changes the key. A special row matching
    // the key, or covering keys the list lacks, supplies the text.
    if (accept && CanModify(true)) {
        SetKeyValue(listValue);
        TSpecRowGx* specRow = dropDownBox_->SpecRow();
        if (specRow->Visible() && (specRow->LocateKey(listValue) || (specRow->ShowIfNotInKeyList() && !LocateKey())))
            SetEditText(specRow->GetCellText(listFieldIndex_));
        SelectAll();
    }
    if (style_ == csDropDownGx) SelectAll();
    if (OnCloseUp) OnCloseUp(this, accept);
}

// ==== Mouse and messages =====================================================================================================

void TCustomDBLookupComboboxGx::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // In list style a plain left click on the text opens the list. suppressClickCloseUp_ stops the
    // Click that follows from closing it at once.
    if (style_ == csDropDownListGx && button == mbLeft && !(shift & ssDouble) && ButtonEnabled() && !listVisible_ &&
        !PtInRect(ButtonRect(), TPoint(x, y))) {
        if (!Focused() && CanFocus()) SetFocus();
        DropDown();
        suppressClickCloseUp_ = true;
    }
    TCustomDBEditGx::MouseDown(button, shift, x, y);
}

void TCustomDBLookupComboboxGx::Click() {
    TCustomDBEditGx::Click();
    // A later click on the control while the list is open closes it without taking a choice.
    if (style_ == csDropDownListGx && listVisible_ && !suppressClickCloseUp_) CloseUp(false);
    suppressClickCloseUp_ = false;
}

void TCustomDBLookupComboboxGx::WMSetCursor(TMessage& m) {
    // A bound list-style control shows the arrow cursor, since its text cannot be typed into.
    if (style_ == csDropDownListGx && !keyTextIndependent_) {
        ::SetCursor(Screen->Cursors(crArrow));
        m.Result = 1;
        return;
    }
    TCustomDBEditGx::WMSetCursor(m);
}

void TCustomDBLookupComboboxGx::EditButtonMouseMove(TObject* sender, TShiftState shift, int x, int y) {
    TCustomDBEditGx::EditButtonMouseMove(sender, shift, x, y);
    dragIntoList(dynamic_cast<TControl*>(sender), x, y);
}

void TCustomDBLookupComboboxGx::MouseMove(TShiftState shift, int x, int y) {
    TCustomDBEditGx::MouseMove(shift, x, y);
    dragIntoList(this, x, y);
}

void TCustomDBLookupComboboxGx::dragIntoList(TControl* c, int x, int y) {
    // Acts only while this control or its button holds the mouse capture, and only over the list's
    // rows, below the title row.
    if (!listVisible_ || !c || Mouse->Capture() != c) return;
    const TPoint p = c->ClientToScreen(TPoint(x, y));
    const TPoint lp = dataList_->ScreenToClient(p);
    TRect area = dataList_->ClientRect();
    area.Top = dataList_->GetTitleRowHeight();
    if (!PtInRect(area, lp)) return;
    // A drag from the button into the list goes on as a choice in the list.
    HandDragToList(c, dataList_, p);
}

void TCustomDBLookupComboboxGx::WndProc(TMessage& m) {
    // While the list is open, the wheel goes to the list first; the control handles it only when
    // the list does not.
    if (listVisible_ && m.Msg == CM_MOUSEWHEEL) {
        if (dataList_->Perform(CM_MOUSEWHEEL, m.WParam, m.LParam) != 0) {
            m.Result = 1;
            return;
        }
    }
    TCustomDBEditGx::WndProc(m);
}

void TCustomDBLookupComboboxGx::Dispatch(TMessage& m) {
    // Builds the text as the replacement would leave it and shows it only if a record has exactly
    // that text. Example: "Paris" with "ris" selected replaced by "ris" rebuilds "Paris", which is
    // found, and the selection starts after it.
    if (m.Msg == EM_REPLACESEL && !keyTextIndependent_ && style_ == csDropDownListGx) {
        // The text as the replacement would leave it is looked up: a text the list lacks is not
        // shown, so the text and the key never part.
        const AnsiString text = GetText();
        const int start = SelStart();
        const AnsiString with = m.LParam ? AnsiString(reinterpret_cast<const char*>(m.LParam)) : AnsiString();
        // The selection bounds are in characters, so leftChars turns them into a byte offset
        // before the tail is cut.
        const std::string after = text.str().substr(leftChars(text, start + SelLength()).str().size());
        if (LocateStr(leftChars(text, start) + with + AnsiString(after), false)) selectTail(start + CharCount(with));
        return;
    }
    // Cut and paste start editing first. In list style a pasted text goes through the prefix
    // search like typing, and a cut is swallowed.
    if ((m.Msg == WM_CUT || m.Msg == WM_PASTE) && !keyTextIndependent_) {
        FieldDataLink()->Edit();
        if (style_ == csDropDownListGx) {
            if (m.Msg == WM_PASTE && Clipboard()->HasFormat(CF_TEXT)) ProcessSearchStr(Clipboard()->AsText());
            return;
        }
    }
    TCustomDBEditGx::Dispatch(m);
}

void TCustomDBLookupComboboxGx::DefaultHandler(TMessage& m) {
    // When SwallowListStyleMouse reports the message taken, the base handler does not run.
    if (style_ == csDropDownListGx && !keyTextIndependent_ && SwallowListStyleMouse(m)) return;
    TCustomDBEditGx::DefaultHandler(m);
}

void TCustomDBLookupComboboxGx::CMWantSpecialKey(TMessage& m) {
    const WORD key = static_cast<WORD>(m.WParam);
    // Asks for Enter and Escape while the list is open, so that KeyPress receives them and closes
    // it.
    if (listVisible_ && (key == VK_RETURN || key == VK_ESCAPE)) {
        m.Result = 1;
        return;
    }
    TCustomDBEditGx::CMWantSpecialKey(m);
}

void TCustomDBLookupComboboxGx::CMCancelMode(TMessage& m) {
    TCustomDBEditGx::CMCancelMode(m);
    auto* sender = reinterpret_cast<TControl*>(m.LParam);
    if (!listVisible_) return;
    // A cancel coming from this control, the list or any of their children leaves the list open;
    // any other sender closes it without a choice.
    if (sender == this || (sender && ContainsControl(sender)) || sender == dataList_ ||
        (sender && dataList_->ContainsControl(sender)))
        return;
    CloseUp(false);
}

void TCustomDBLookupComboboxGx::WMKillFocus(TMessage& m) {
    TCustomDBEditGx::WMKillFocus(m);
    auto* other = reinterpret_cast<TWinControl*>(m.WParam);
    // Focus moving into the list keeps it open; focus moving anywhere else cancels it.
    if (listVisible_ && other != dataList_) CloseUp(false);
}
