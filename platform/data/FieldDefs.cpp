// Field definitions, the field list, field-name lists and the database error helper.
#include "data/DB.h"

// Always throws EDatabaseError. A named component prefixes its name, e.g. a component named Orders
// gives "Orders: " + message; an unnamed or null component leaves the message as is.
void DatabaseError(const AnsiString& message, const TComponent* component) {
    if (component && !component->Name().IsEmpty()) throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

// Reads one name from a ';'-separated list, starting at 1-based pos, and moves pos past the
// separator. Example: "A; B" from pos 1 stops at 2 and returns "A", with pos 3; the next call
// returns trimmed "B" with pos 5. Once pos exceeds Length, the result is empty and pos stays put.
AnsiString ExtractFieldName(const AnsiString& names, int& pos) {
    int i = pos;
    int n = names.Length();
    while (i <= n && names[i] != ';') ++i;
    AnsiString result = Trim(names.SubString(pos, i - pos));
    if (i <= n && names[i] == ';') ++i;
    pos = i;
    return result;
}

// ---- TFieldDef -------------------------------------------------------------------------------
void TFieldDef::SetRequired(bool r) {
    if (r) attributes_ |= faRequired;
    else attributes_ &= ~static_cast<TFieldAttributes>(faRequired);
}

// A type with no field class is an error. If any setup step throws, the new field is deleted
// before rethrowing, so callers never get a half-built field. Size is copied only for byte slots
// and BCD types, and BCD precision falls back to 18 when unset.
TField* TFieldDef::CreateField(TComponent* owner) const {
    TField* f = CreateFieldOfType(dataType_, owner);
    if (!f) DatabaseError(AnsiString::FormatC(DBText::FieldTypeNotSupported, name_.c_str()));
    try {
        f->SetFieldName(name_);
        if (SlotKindOf(dataType_) == skBytes || dataType_ == ftBCD || dataType_ == ftFMTBcd) f->SetSize(size_);
        f->SetRequired(Required());
        if ((attributes_ & faReadonly) != 0) f->SetReadOnly(true);
        if (dataType_ == ftBCD) static_cast<TBCDField*>(f)->SetPrecision(precision_ > 0 ? precision_ : 18);
        // Attaching to the dataset comes last, after the name and flags are in place.
        if (owner_ && owner_->DataSet()) f->SetDataSet(owner_->DataSet());
    } catch (...) {
        delete f;
        throw;
    }
    return f;
}

// ---- TFieldDefs ------------------------------------------------------------------------------
TFieldDefs::TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}

// Out-of-range indexes throw EListError instead of reading past the vector.
TFieldDef* TFieldDefs::Items(int i) const {
    if (i < 0 || i >= Count()) throw EListError("Индекс списка вне диапазона (" + IntToStr(i) + ")");
    return items_[i].get();
}

// Names are unique ignoring case. fieldNo_ is the 1-based position at the time of adding, so the
// third definition gets 3.
TFieldDef* TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
    if (IndexOf(name) >= 0) DatabaseError(AnsiString::FormatC(DBText::DuplicateFieldName, name.c_str()), dataSet_);
    auto d = std::make_unique<TFieldDef>();
    d->name_ = name;
    d->dataType_ = type;
    d->size_ = size;
    d->SetRequired(required);
    d->fieldNo_ = Count() + 1;
    d->owner_ = this;
    items_.push_back(std::move(d));
    return items_.back().get();
}

int TFieldDefs::IndexOf(const AnsiString& name) const {
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(items_[i]->name_, name)) return i;
    return -1;
}

// Unlike IndexOf, a missing name throws instead of returning -1.
TFieldDef* TFieldDefs::Find(const AnsiString& name) const {
    int i = IndexOf(name);
    if (i < 0) DatabaseError(AnsiString::FormatC(DBText::FieldNotFound, name.c_str()), dataSet_);
    return items_[i].get();
}

void TFieldDefs::Clear() { items_.clear(); }

// The self-check matters because clearing items_ first would destroy the source's own definitions.
// Required goes through Add, then attributes_ is overwritten, which copies every flag. Field
// numbers restart from 1.
void TFieldDefs::Assign(const TFieldDefs& other) {
    if (&other == this) return;
    items_.clear();
    for (const auto& d : other.items_) {
        TFieldDef* n = Add(d->name_, d->dataType_, d->size_, d->Required());
        n->precision_ = d->precision_;
        n->attributes_ = d->attributes_;
    }
}

// Replaces the list's contents; BeginUpdate/EndUpdate wrap the clear and adds as one update.
void TFieldDefs::GetItemNames(TStrings* list) const {
    list->BeginUpdate();
    list->Clear();
    for (const auto& d : items_) list->Add(d->name_);
    list->EndUpdate();
}

// Only a closed dataset has its definitions rebuilt; while open, the current ones are kept.
void TFieldDefs::Update() {
    if (dataSet_ && !dataSet_->Active()) dataSet_->InternalInitFieldDefs();
}

// ---- TFields ---------------------------------------------------------------------------------
TField* TFields::Fields(int i) const {
    if (i < 0 || i >= Count()) throw EListError("Индекс списка вне диапазона (" + IntToStr(i) + ")");
    return list_[i];
}

// Case-insensitive match on FieldName; returns null when absent, while FieldByName throws instead.
TField* TFields::FindField(const AnsiString& name) const {
    for (TField* f : list_)
        if (AnsiSameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField* TFields::FieldByName(const AnsiString& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseError(AnsiString::FormatC(DBText::FieldNotFound, name.c_str()), dataSet_);
    return f;
}

// Matches the stored FieldNo, not the list position; returns null when nothing matches.
TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* f : list_)
        if (f->FieldNo() == fieldNo) return f;
    return nullptr;
}

int TFields::IndexOf(const TField* f) const {
    for (int i = 0; i < Count(); ++i)
        if (list_[i] == f) return i;
    return -1;
}

void TFields::GetFieldNames(TStrings* list) const {
    list->BeginUpdate();
    list->Clear();
    for (TField* f : list_) list->Add(f->FieldName());
    list->EndUpdate();
}
