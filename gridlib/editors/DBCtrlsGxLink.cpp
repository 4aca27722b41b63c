// The field data link of the editors, the image beside an editor's text, and SafeVarToStr.
#include "gridlib/editors/DBCtrlsGx.h"

#include <cmath>

// An array has no single text, so it gives empty text before any conversion is tried; every other
// value goes to VarToStr.
AnsiString SafeVarToStr(const Variant& v) {
    if (VarIsArray(v)) return AnsiString();
    try {
        return VarToStr(v);
    } catch (...) {
        // A value that has no text shows as empty text; the editor must not fail to paint.
        return AnsiString();
    }
}

// ---- TFieldDataLinkGx ----------------------------------------------------------------------------------

// A string field keeps at most its size in characters and would cut a longer text without a word,
// losing its end; the text is refused instead, so that the field stays as it was and the operator,
// kept in the editor, sees why and may shorten it.
void CheckTextFitsField(TField* f, const AnsiString& text) {
    // Only string fields with a positive Size are measured; any other field type, or a Size of 0
    // or less, lets the text through unchecked.
    if (!dynamic_cast<TStringField*>(f) || f->Size() <= 0) return;
    // The length is counted in characters, not bytes: a field of Size 5 takes a five-character
    // text even if its characters need several bytes each, and a sixth character raises the error
    // below.
    const int length = CharCount(text);
    if (length > f->Size())
        DatabaseError(Format("Текст не умещается в поле '%s': в нём %d симв., а поле вмещает не более %d",
                             f->DisplayName(), length, f->Size()));
}

void SetFieldTextChecked(TField* f, const AnsiString& text) {
    // When an OnSetText handler is assigned, the text reaches the field unmeasured, and the
    // handler decides what is stored.
    if (!f->OnSetText) CheckTextFitsField(f, text);
    f->SetText(text);
}

namespace {
// A whole-number field rounds a number with a fraction (2,75 would be stored as 3): the number is
// refused instead, as the field refuses such a text.
void checkWholeNumber(TField* f, const Variant& value) {
    // Only integer and large-integer fields are checked; every other field type returns here.
    if (!dynamic_cast<TIntegerField*>(f) && !dynamic_cast<TLargeintField*>(f)) return;
    const TVarType t = VarType(value);
    // Only floating and currency variants can carry a fraction; integer, string and other variants
    // pass unchecked.
    if (t != varSingle && t != varDouble && t != varCurrency) return;
    const double d = value.AsDouble();
    // Infinity and NaN are not refused here. A whole value such as 3.0 passes, while 2.75 differs
    // from its truncation 2 and raises the error.
    if (std::isfinite(d) && d != std::trunc(d))
        DatabaseError(Format("%s — недопустимое значение поля '%s': поле принимает только целые числа", FloatToStr(d),
                             f->DisplayName()));
}

void checkValueFits(TField* f, const Variant& value) {
    // Null, Empty and array values carry nothing to measure, so they are left to the field.
    if (VarIsNull(value) || VarIsEmpty(value) || VarIsArray(value)) return;
    // The whole-number check comes first, so a fraction meant for an integer field is refused
    // before any length is measured.
    checkWholeNumber(f, value);
    if (!dynamic_cast<TStringField*>(f)) return;
    AnsiString text;
    try {
        text = value.AsString();
    } catch (const Exception&) {
        return;  // a value without a text: the field itself refuses it
    }
    CheckTextFitsField(f, text);
}
}  // namespace

// The link is marked as serving a visual control.
TFieldDataLinkGx::TFieldDataLinkGx() { SetVisualControl(true); }

// An editor with neither a data source nor a field name counts as active on its own; a bound one
// needs an active link and a resolved field.
bool TFieldDataLinkGx::GetActive() const { return dataIndepended_ || (Active() && GetField() != nullptr); }

bool TFieldDataLinkGx::GetDataSetActive() const {
    TDataSource* ds = DataSource();
    return ds && ds->DataSet() && ds->DataSet()->Active();
}

// An independent editor may always be changed; a bound one only when it has a field and that field
// allows modification.
bool TFieldDataLinkGx::GetCanModify() const {
    if (dataIndepended_) return true;
    TField* f = GetField();
    return f && f->CanModify();
}

// A repeated source is ignored. Independence is recomputed after each change because it depends on
// the source being null.
void TFieldDataLinkGx::SetDataSource(TDataSource* ds) {
    if (ds == DataSource()) return;
    TDataLink::SetDataSource(ds);
    UpdateDataIndepended();
}

// The fields are resolved again before independence is recomputed, because UpdateDataIndepended
// may clear the local value and notify the editor.
void TFieldDataLinkGx::SetFieldName(const AnsiString& name) {
    if (name == fieldName_) return;
    fieldName_ = name;
    UpdateField();
    UpdateDataIndepended();
}

void TFieldDataLinkGx::SetMultiFields(bool b) {
    if (b == multiFields_) return;
    multiFields_ = b;
    UpdateField();
}

TField* TFieldDataLinkGx::GetFieldsField(int index) const {
    if (index < 0 || index >= GetFieldsCount()) return nullptr;
    return fields_[static_cast<std::size_t>(index)];
}

// A null field is never counted as found.
bool TFieldDataLinkGx::FieldFound(TField* field) const {
    return field && std::find(fields_.begin(), fields_.end(), field) != fields_.end();
}

// The editor is independent only when both the data source and the field name are missing. On a
// change, the local value is cleared before LayoutChanged and RecordChanged run, so the editor
// shows Null and not a value from the other mode.
void TFieldDataLinkGx::UpdateDataIndepended() {
    const bool now = DataSource() == nullptr && fieldName_.IsEmpty();
    if (now == dataIndepended_) return;
    dataIndepended_ = now;
    LocalValue = Null();
    LayoutChanged();
    if (dataIndepended_) RecordChanged(nullptr);
}

void TFieldDataLinkGx::UpdateField() {
    TFieldsArrGx list;
    // When the link is inactive or no name is set, the list stays empty, and SetField below clears
    // the fields.
    if (Active() && !fieldName_.IsEmpty()) {
        TDataSet* ds = DataSet();
        try {
            if (multiFields_) {
                if (Control)
                    list = GetFieldsProperty(ds, Control, fieldName_);
                else
                    ds->GetFieldList(list, fieldName_);
            } else {
                TField* f = nullptr;
                if (Control) {
                    f = ds->FindField(fieldName_);
                    // With a control, the error names the control; without one, FieldByName raises
                    // its own error.
                    if (!f) DatabaseError(Format(DBText::FieldNotFound, fieldName_), Control);
                } else {
                    f = ds->FieldByName(fieldName_);
                }
                list.push_back(f);
            }
        } catch (...) {
            // The fields of before answer to another name (or dataset): the editor would go on
            // showing and writing one of them in place of the field it was given.
            if (!fields_.empty()) SetField(TFieldsArrGx());
            throw;
        }
    }
    // The fields are replaced only after every name has been resolved, so a failed lookup never
    // leaves part of a new list in place.
    SetField(list);
}

// The new fields are stored first, so EditingChanged reads their CanModify, RecordChanged shows
// their value, and the alignment check reads the new first field.
void TFieldDataLinkGx::SetField(const TFieldsArrGx& fields) {
    fields_ = fields;
    EditingChanged();
    RecordChanged(nullptr);
    UpdateRightToLeft();
}

void TFieldDataLinkGx::UpdateRightToLeft() {
    auto* c = dynamic_cast<TWinControl*>(Control);
    // Only window controls that read right to left are affected.
    if (!c || !c->UseRightToLeftReading()) return;
    const bool styleRight = (GetWindowLong(c->Handle(), GWL_EXSTYLE) & 0x1000) != 0;
    TField* f = GetField();
    const bool fieldRight = f && f->Alignment() == taLeftJustify;  // mirrored by right-to-left alignment
    // When the window's style and the field's alignment disagree, the window is recreated so that
    // its style is rebuilt.
    if (styleRight != fieldRight) c->Perform(CM_RECREATEWND);
}

// An independent editor enters editing itself unless it is read-only or already editing. A bound
// one only asks the dataset to edit when the field may be changed. The result is whatever editing_
// holds afterwards.
bool TFieldDataLinkGx::Edit() {
    if (dataIndepended_) {
        if (!editing_ && !ReadOnly()) {
            editing_ = true;
            modified_ = false;
            OnEditingStateChange(this);
        }
    } else if (GetCanModify()) {
        TDataLink::Edit();
    }
    return editing_;
}

void TFieldDataLinkGx::SetEditing(bool b) {
    // Each real change of state clears modified_ and notifies once; a repeated value does nothing.
    if (b == editing_) return;
    editing_ = b;
    modified_ = false;
    OnEditingStateChange(this);
}

void TFieldDataLinkGx::EditingChanged() { SetEditing(TDataLink::Editing() && GetCanModify()); }

void TFieldDataLinkGx::RecordChanged(TField* field) {
    // A null field means the whole record changed; a change to a field this link does not hold is
    // ignored.
    if (field && !FieldFound(field)) return;
    OnDataChange(this);
    // This is cleared after the notification, so a modification set while the editor reloads its
    // value does not stay pending.
    modified_ = false;
}

void TFieldDataLinkGx::ActiveChanged() {
    // The fields are resolved before the handler runs, so it sees the fields of the new state.
    UpdateField();
    OnActiveStateChange(this);
}

void TFieldDataLinkGx::DataEvent(TDataEvent event, std::intptr_t info) { TDataLink::DataEvent(event, info); }

void TFieldDataLinkGx::LayoutChanged() { UpdateField(); }

// Focus is taken only for one of the linked fields and only when the window control can be
// focused; clearing *field marks the request as handled.
void TFieldDataLinkGx::FocusControl(TField** field) {
    if (!field || !*field || !FieldFound(*field)) return;
    auto* c = dynamic_cast<TWinControl*>(Control);
    if (!c || !c->CanFocus()) return;
    *field = nullptr;
    c->SetFocus();
}

void TFieldDataLinkGx::UpdateData() {
    // An independent editor writes its value only when it was modified, but its editing always
    // ends here.
    if (dataIndepended_) {
        if (modified_) OnUpdateData(this);
        // Through the setter, so that the editor's read-only state follows.
        SetEditing(false);
        modified_ = false;
        return;
    }
    // A bound editor writes nothing unless modified, and needs a resolved field; its editing state
    // is left unchanged.
    if (!modified_) return;
    if (GetField()) OnUpdateData(this);
    modified_ = false;
}

void TFieldDataLinkGx::SetText(const AnsiString& text) {
    if (dataIndepended_) {
        // An independent editor keeps the text as its local value and shows it again at once.
        LocalValue = Variant(text);
        RecordChanged(nullptr);
        return;
    }
    TField* f = GetField();
    if (!f) return;
    // Memo fields take the text through SetAsString, without the length check.
    if (f->DataType() == ftMemo) {
        f->SetAsString(text);
        return;
    }
    SetFieldTextChecked(f, text);
}

void TFieldDataLinkGx::SetValue(const Variant& value) {
    if (dataIndepended_) {
        LocalValue = value;
        RecordChanged(nullptr);
        return;
    }
    if (GetFieldsCount() > 1) {
        // For several fields, a Null value clears each one; any other value must be an array whose
        // element i goes to field i.
        if (VarEquals(value, Null())) {
            for (TField* f : fields_) f->Clear();
            return;
        }
        // Every value is looked at before any is written, so that a refused one leaves them all.
        for (int i = 0; i < GetFieldsCount(); ++i)
            checkValueFits(fields_[static_cast<std::size_t>(i)], value.GetElement(i));
        for (int i = 0; i < GetFieldsCount(); ++i) fields_[static_cast<std::size_t>(i)]->SetValue(value.GetElement(i));
        return;
    }
    if (TField* f = GetField()) {
        checkValueFits(f, value);
        f->SetValue(value);
    }
}

// ---- TEditImageGx --------------------------------------------------------------------------------------

namespace {
// The lambda runs once, when this constant is initialised, and publishes the image's properties.
// The defaults are ImageIndex -1, Visible 0, Width 0 and UseImageHeight 1; Images has none.
const bool editImagePropertiesRegistered = [] {
    using I = TEditImageGx;
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    RegisterPublishedProperties(
        I::StaticClass(),
        {MakeProperty<I>("Images", ClassTypeInfo(TCustomImageList::StaticClass()), &I::Images, &I::SetImages),
         MakeProperty<I>("ImageIndex", integer, &I::ImageIndex, &I::SetImageIndex, -1),
         MakeProperty<I>("Visible", boolean, &I::Visible, &I::SetVisible, 0),
         MakeProperty<I>("Width", integer, &I::Width, &I::SetWidth, 0),
         MakeProperty<I>("UseImageHeight", boolean, &I::UseImageHeight, &I::SetUseImageHeight, 1)});
    return true;
}();
}  // namespace

// The edit control may be null, in which case changes notify no one.
TEditImageGx::TEditImageGx(TWinControl* editControl) : editControl_(editControl) {}

void TEditImageGx::changed() {
    // The control receives the message with this object as its parameter, so it can lay out the
    // image again.
    if (editControl_) editControl_->Perform(CM_EDITIMAGECHANGEDGX, ObjectToIntPtr(this), 0);
}

void TEditImageGx::SetImages(TCustomImageList* images) {
    if (images == images_) return;
    images_ = images;
    // The control registers for the list's free notification, so it hears when the list is
    // destroyed.
    if (images_ && editControl_) images_->FreeNotification(editControl_);
    changed();
}

void TEditImageGx::SetImageIndex(int index) {
    if (index == imageIndex_) return;
    imageIndex_ = index;
    // A new index only needs a repaint; the size-related properties go through changed() instead.
    if (editControl_) editControl_->Invalidate();
}

void TEditImageGx::SetVisible(bool b) {
    if (b == visible_) return;
    visible_ = b;
    changed();
}

void TEditImageGx::SetWidth(int w) {
    if (w == width_) return;
    width_ = w;
    changed();
}

void TEditImageGx::SetUseImageHeight(bool b) {
    if (b == useImageHeight_) return;
    useImageHeight_ = b;
    changed();
}

void TEditImageGx::Assign(TPersistent* source) {
    // Each property is copied through its setter, so each change notifies the control; any other
    // source goes to the base Assign.
    if (auto* s = dynamic_cast<TEditImageGx*>(source)) {
        SetImages(s->Images());
        SetImageIndex(s->ImageIndex());
        SetVisible(s->Visible());
        SetWidth(s->Width());
        return;
    }
    TPersistent::Assign(source);
}
