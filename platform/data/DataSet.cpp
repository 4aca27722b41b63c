// TDataSet: the record store, the view (index order and filter), the cursor and the link windows,
// editing, bookmarks, searching, calculated and lookup fields, and the event sequences.
#include "data/DataInternal.h"
#include "rtl/TypInfo.h"

#include <algorithm>
#include <numeric>

using dbdetail::Msg;

namespace {

// MasterSource is published so that code that only knows a dataset's class can find its master.
const bool dataSetPropertiesRegistered = [] {
    // Runs once during static initialisation; the bool exists only so the lambda has somewhere to
    // run. The property is typed as a TDataSource class and read through TDataSet::MasterSource.
    RegisterPublishedProperties(TDataSet::StaticClass(),
                                {MakeProperty<TDataSet>("MasterSource", ClassTypeInfo(TDataSource::StaticClass()),
                                                        &TDataSet::MasterSource)});
    return true;
}();

// calcFor drops the whole cache when it reaches this many records rather than evicting single
// entries, so calculated values never take room for more than 8192 records at a time.
constexpr std::size_t kCalcCacheLimit = 8192;

// Reads column i of a record or an edit buffer into v (v.kind: the stored kind).
template <class R>
void readSlot(const R& r, int i, TFieldValue& v) {
    // A column index outside the record, or a null column, reads as null instead of failing, so an
    // unbound slot (index -1) reads as null.
    if (i < 0 || i >= r.FieldCount() || r.IsNull(i)) {
        v.null = true;
        return;
    }
    v.null = false;
    // The stored kind replaces whatever kind the caller preset in v (GetFieldData presets the
    // field's slot kind).
    v.kind = r.Kind(i);
    switch (v.kind) {
    case skBytes: {
        std::string_view b = r.Bytes(i);
        v.s.assign(b.data(), b.size());
        break;
    }
    case skFloat: v.d = r.Float(i); break;
    // Integers, currency and every other non-text, non-float kind are read as their raw 64-bit
    // value; writeSlot turns a currency raw value back with Currency::FromRaw, so a read followed
    // by a write keeps the amount.
    default: v.i = r.Int(i); break;
    }
}

// The mirror of readSlot: v.kind picks the setter, and a null value clears the column whatever its
// kind.
void writeSlot(TRecordBuilder& b, int i, const TFieldValue& v) {
    if (v.null) {
        b.SetNull(i);
        return;
    }
    switch (v.kind) {
    case skBytes: b.SetBytes(i, v.s); break;
    case skFloat: b.SetFloat(i, v.d); break;
    case skCurrency: b.SetCurrency(i, Currency::FromRaw(v.i)); break;
    default: b.SetInt(i, v.i); break;
    }
}

// Three-way comparison of column i in two records, used by the sort. Null sorts before any value
// and two nulls are equal: null against 5 gives -1.
int compareSlots(const TRecordData& a, const TRecordData& b, int i) {
    bool na = a.IsNull(i), nb = b.IsNull(i);
    if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
    TSlotKind ka = a.Kind(i), kb = b.Kind(i);
    // Two texts compare through CompareTexts with case-insensitivity off, the same helper
    // keyMatches uses with the loCaseInsensitive flag.
    if (ka == skBytes && kb == skBytes)
        return dbdetail::CompareTexts(AnsiString(a.Bytes(i)), AnsiString(b.Bytes(i)), false);
    // Mixed kinds, or any float, compare as doubles. Currency converts from its raw value, and a
    // text parses with StrToFloatDef, so text that is not a number counts as 0: "abc" against the
    // integer 3 compares 0 with 3 and gives -1.
    if (ka == skFloat || kb == skFloat || ka != kb) {
        auto num = [](const TRecordData& r, int k) {
            switch (r.Kind(k)) {
            case skFloat: return r.Float(k);
            case skCurrency: return Currency::FromRaw(r.Int(k)).ToDouble();
            case skInteger: return static_cast<double>(r.Int(k));
            default: return StrToFloatDef(AnsiString(r.Bytes(k)), 0);
            }
        };
        double x = num(a, i), y = num(b, i);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Same non-float, non-text kind on both sides: the raw 64-bit values compare directly.
    std::int64_t x = a.Int(i), y = b.Int(i);
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace

// Saves and restores the temporary reading state (calculated fields, filters, searches), so
// that these passes can nest (a lookup field whose lookup dataset is this dataset).
struct TDataSet::TempScope {
    // The previous temp-pass state, saved by the constructor and put back by the destructor.
    TDataSet* ds;
    bool inTemp;
    TDataSetState tempState;
    const TRecordData* rec;
    const TRecordBuilder* buf;
    CalcEntry* calc;
    // The const_cast lets const readers (GetFieldData, findRecord, computeCalcFields) enter a
    // pass. The old state is saved before the new one is installed.
    TempScope(const TDataSet* d, TDataSetState st, const TRecordData* r, const TRecordBuilder* b, CalcEntry* c)
        : ds(const_cast<TDataSet*>(d)), inTemp(d->inTempState_), tempState(d->tempState_), rec(d->tempRecord_),
          buf(d->tempBuf_), calc(d->tempCalc_) {
        ds->inTempState_ = true;
        ds->tempState_ = st;
        ds->tempRecord_ = r;
        ds->tempBuf_ = b;
        ds->tempCalc_ = c;
    }
    // Restores the saved state even when the visit throws, so an inner pass (a lookup into this
    // same dataset) hands back the outer pass's record unchanged.
    ~TempScope() {
        ds->inTempState_ = inTemp;
        ds->tempState_ = tempState;
        ds->tempRecord_ = rec;
        ds->tempBuf_ = buf;
        ds->tempCalc_ = calc;
    }
};

// ---- construction ----------------------------------------------------------------------------
TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fieldDefs_(std::make_unique<TFieldDefs>(this)), fields_(std::make_unique<TFields>(this)),
      aggFields_(std::make_unique<TFields>(this)) {}

// destroying_ is set first so DoEvent skips every handler and listener while the dataset closes
// for destruction.
void TDataSet::CloseSilently() noexcept {
    destroying_ = true;
    try {
        if (Active()) Close();
    } catch (...) {
        // a failing close (a file that cannot be written) must not escape a destructor
    }
}

// Detaches data sources from a copy of the list, so a source that removes itself from dataSources_
// while detaching does not disturb the loop.
TDataSet::~TDataSet() {
    CloseSilently();
    auto sources = dataSources_;
    for (TDataSource* ds : sources) ds->SetDataSet(nullptr);
    // Default fields belong to the dataset and are deleted; persistent fields are only unlinked
    // and survive it. The loop runs over a copy because deleting a field may change the list.
    auto list = fields_->list_;
    for (TField* f : list) {
        if (f->defaultField_) delete f;
        else f->dataSet_ = nullptr;
    }
    fields_->list_.clear();
    for (TField* f : aggFields_->list_) f->dataSet_ = nullptr;
    aggFields_->list_.clear();
}

void TDataSet::Notification(TComponent* component, TOperation operation) { TComponent::Notification(component, operation); }

// Order of an event: listeners subscribed to run before the handler, the handler, then the other
// listeners. The list is copied so a listener may subscribe or unsubscribe while it runs.
void TDataSet::DoEvent(TDataSetEventKind kind, const TDataSetNotifyEvent& handler) {
    if (destroying_) return;
    auto listeners = listeners_;
    for (const auto& l : listeners)
        if (l.kind == kind && l.before) l.fn(this);
    handler(this);
    for (const auto& l : listeners)
        if (l.kind == kind && !l.before) l.fn(this);
}

// Ids only grow and are never reused, so unsubscribing an id twice, or an unknown id, removes
// nothing.
int TDataSet::Subscribe(TDataSetEventKind kind, TDataSetNotifyEvent listener, bool runBeforeHandler) {
    int id = nextListenerId_++;
    listeners_.push_back({id, kind, std::move(listener), runBeforeHandler});
    return id;
}

void TDataSet::Unsubscribe(int id) {
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(), [id](const Listener& l) { return l.id == id; }),
                     listeners_.end());
}

// ---- checks ----------------------------------------------------------------------------------
void TDataSet::CheckActive() const {
    if (!Active()) DatabaseError(DBText::DataSetClosed, this);
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(DBText::DataSetOpen, this);
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError(DBText::DataSetReadOnly, this);
}

// Inside a temp pass, only the calculated-fields pass may write, and only to non-data fields
// (calculated and lookup). Any other write in a pass is refused as not editing. Outside a pass,
// the dataset must be open, editing, and the field modifiable.
void TDataSet::checkFieldWritable(const TField* field) const {
    if (inTempState_) {
        if (tempState_ == dsCalcFields && field->fieldKind_ != fkData) return;
        DatabaseError(DBText::NotEditing, this);
    }
    if (!Active()) DatabaseError(DBText::DataSetClosed, this);
    if (state_ != dsEdit && state_ != dsInsert) DatabaseError(DBText::NotEditing, this);
    if (!field->CanModify()) DatabaseError(Msg(DBText::FieldReadOnly, {field->DisplayName()}), this);
}

// During a pass the temp state is reported, so OnCalcFields sees dsCalcFields and a filter handler
// sees dsFilter.
TDataSetState TDataSet::State() const noexcept { return inTempState_ ? tempState_ : state_; }

// modified_ resets on every real state change, so a new edit or insert starts unmodified. Setting
// the same state again sends no deUpdateState.
void TDataSet::SetState(TDataSetState s) {
    if (state_ == s) return;
    state_ = s;
    modified_ = false;
    DataEvent(deUpdateState);
}

// ---- open and close --------------------------------------------------------------------------
void TDataSet::SetActive(bool a) {
    // opening_ makes a SetActive issued while the store is being built (for example from
    // InternalOpen) do nothing.
    if (opening_ || a == Active()) return;
    if (a) openDataSet();
    else closeDataSet();
}

// BeforeOpen runs before opening_ is set. If any step of the build fails, the source is closed
// again with undoingFailedOpen_ set and its close errors swallowed, the store and default fields
// are dropped, and the original exception propagates with no AfterOpen.
void TDataSet::openDataSet() {
    DoEvent(dekBeforeOpen, BeforeOpen);
    opening_ = true;
    try {
        ClearStoredRecords();
        InternalOpen();
        // Default fields are made only when no field object exists at all. The flag tells
        // destroyDefaultFields at close to delete them.
        defaultFields_ = fields_->Count() == 0;
        if (defaultFields_) createDefaultFields();
        bindFields();
        resolveSortFields();
        filterExpr_.reset();
        if (filtered_ && !Trim(filter_).IsEmpty()) filterExpr_ = FilterExpr::Parse(filter_, this);
        rebuildView();
        // The cursor starts on the first shown row, or at -1 when nothing is shown.
        cursor_ = view_.empty() ? -1 : 0;
        readPos_ = -1;
        insertPos_ = -1;
        bof_ = true;
        eof_ = view_.empty();
    } catch (...) {
        state_ = dsInactive;
        opening_ = false;
        undoingFailedOpen_ = true;
        try {
            InternalClose();
        } catch (...) {
        }
        undoingFailedOpen_ = false;
        resetStore();
        destroyDefaultFields();
        throw;
    }
    opening_ = false;
    // The state turns to browse only once the view is built and opening_ is cleared. AfterOpen and
    // AfterScroll follow.
    SetState(dsBrowse);
    DoEvent(dekAfterOpen, AfterOpen);
    DoEvent(dekAfterScroll, AfterScroll);
}

// An unposted edit or insert is dropped without Post or Cancel events. A failure of InternalClose
// is held until the store and default fields are gone and AfterClose has run, then rethrown, so
// the dataset always ends closed.
void TDataSet::closeDataSet() {
    DoEvent(dekBeforeClose, BeforeClose);
    // An unposted edit is dropped.
    insertPos_ = -1;
    editId_ = 0;
    editBuf_.Reset(0);
    editCalc_.reset();
    modified_ = false;
    SetState(dsInactive);
    std::exception_ptr error;
    try {
        InternalClose();
    } catch (...) {
        error = std::current_exception();
    }
    resetStore();
    destroyDefaultFields();
    DoEvent(dekAfterClose, AfterClose);
    if (error) std::rethrow_exception(error);
}

// Besides emptying the store, unbinds every field (fieldNo 0, slotIndex -1), so fields read null
// until the next bindFields.
void TDataSet::resetStore() {
    ClearStoredRecords();
    order_.clear();
    view_.clear();
    invalidatePositions();
    clearCalcCache();
    filterExpr_.reset();
    sortFieldList_.clear();
    cursor_ = -1;
    readPos_ = -1;
    insertPos_ = -1;
    bof_ = eof_ = true;
    for (TField* f : fields_->list_) {
        f->fieldNo_ = 0;
        f->slotIndex_ = -1;
    }
}

// Default refresh: close the source, drop the rows and open it again. All ids are new afterwards.
void TDataSet::InternalRefresh() {
    InternalClose();
    ClearStoredRecords();
    InternalOpen();
}

// Makes one field per field def. The defaultField_ mark is what lets close and the destructor
// delete them.
void TDataSet::createDefaultFields() {
    for (int i = 0; i < fieldDefs_->Count(); ++i) {
        TField* f = fieldDefs_->Items(i)->CreateField(this);
        f->defaultField_ = true;
    }
}

void TDataSet::destroyDefaultFields() {
    if (!defaultFields_) return;
    auto list = fields_->list_;
    for (TField* f : list)
        if (f->defaultField_) delete f;
    defaultFields_ = false;
}

// Aggregate fields go to aggFields_, all others to fields_. Only fields_ is bound by bindFields.
void TDataSet::addField(TField* f) {
    f->dataSet_ = this;
    (f->fieldKind_ == fkAggregate ? aggFields_ : fields_)->list_.push_back(f);
}

// Also removed from the resolved sort list, so the next sort or indexLess never reaches a freed
// field.
void TDataSet::removeField(TField* f) {
    for (auto* list : {&fields_->list_, &aggFields_->list_}) list->erase(std::remove(list->begin(), list->end(), f), list->end());
    f->dataSet_ = nullptr;
    sortFieldList_.erase(std::remove(sortFieldList_.begin(), sortFieldList_.end(), f), sortFieldList_.end());
}

// A data field binds to its def by name: fieldNo is 1-based and slotIndex 0-based (def at index 2
// gives fieldNo 3, slot 2). Every non-data field gets the next calculated slot in field order, and
// calcKinds_ keeps their kinds. A missing name or incompatible type raises, leaving the remaining
// fields unbound.
void TDataSet::bindFields() {
    calcSlots_ = 0;
    calcKinds_.clear();
    for (TField* f : fields_->list_) {
        if (f->fieldKind_ == fkData) {
            int idx = fieldDefs_->IndexOf(f->FieldName());
            if (idx < 0) DatabaseError(Msg(DBText::FieldNotFound, {f->FieldName()}), this);
            TFieldDef* def = fieldDefs_->Items(idx);
            if (!dbdetail::FieldTypesCompatible(f->DataType(), def->DataType()))
                DatabaseError(Msg(DBText::FieldTypeMismatch,
                                  {f->FieldName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType())}),
                              this);
            f->fieldNo_ = idx + 1;
            f->slotIndex_ = idx;
            f->slotKind_ = SlotKindOf(def->DataType());
        } else {
            f->fieldNo_ = 0;
            f->slotIndex_ = calcSlots_++;
            f->slotKind_ = SlotKindOf(f->DataType());
            calcKinds_.push_back(f->slotKind_);
        }
    }
}

// ---- record store ----------------------------------------------------------------------------
void TDataSet::ClearStoredRecords() {
    // Like every change to rows or view, bumps viewStamp_ and invalidates the position tables.
    rows_.clear();
    ++viewStamp_;
    invalidatePositions();
    clearCalcCache();
}

void TDataSet::ReserveStoredRecords(std::size_t n) { rows_.reserve(n); }

// Rebuilds the position tables if they are stale. Returns -1 for an id not in the store.
int TDataSet::FindStoredRecord(std::uint64_t id) const {
    ensurePositions();
    auto it = idToBase_.find(id);
    return it == idToBase_.end() ? -1 : it->second;
}

// Swaps the record at a base index and drops its cached calculated values. order_ and view_ stay
// as they are.
void TDataSet::ReplaceStoredRecord(int baseIndex, TRecordPtr rec) {
    calcCache_.erase(rows_[baseIndex].id);
    rows_[baseIndex].rec = std::move(rec);
}

// Shifts later base indexes down by one. order_ and view_ are not adjusted here.
void TDataSet::RemoveStoredRecord(int baseIndex) {
    calcCache_.erase(rows_[baseIndex].id);
    rows_.erase(rows_.begin() + baseIndex);
    invalidatePositions();
}

// Id 0 asks for a new id. A given id pushes nextId_ past it so later ids cannot collide: inserting
// id 40 while nextId_ is 10 makes nextId_ 41. An out-of-range baseIndex is clamped into 0..size.
void TDataSet::InsertStoredRecord(int baseIndex, std::uint64_t id, TRecordPtr rec) {
    if (id == 0) id = nextId_++;
    if (id >= nextId_) nextId_ = id + 1;
    baseIndex = std::clamp(baseIndex, 0, static_cast<int>(rows_.size()));
    rows_.insert(rows_.begin() + baseIndex, {id, std::move(rec)});
    invalidatePositions();
}

// 0 when closed, or when the read position is the unsaved insert row or has no record.
std::uint64_t TDataSet::CurrentRecordId() const { return Active() ? idAtDisplay(ReadPos()) : 0; }

// In view order (sorted and filtered). Out receives the shared record pointers.
void TDataSet::GetRecords(std::vector<TRecordPtr>& out) const {
    out.clear();
    out.reserve(view_.size());
    for (int b : view_) out.push_back(rows_[b].rec);
}

// Each record is made visible through a dsFilter pass, so field reads inside visit return that
// record's values.
void TDataSet::ForEachViewRecord(const std::function<void()>& visit) const {
    for (int b : view_) {
        TempScope scope(this, dsFilter, rows_[b].rec.get(), nullptr, nullptr);
        visit();
    }
}

void TDataSet::ReadRecord(const TRecordData& rec, const std::function<void()>& visit) const {
    TempScope scope(this, dsFilter, &rec, nullptr, nullptr);
    visit();
}

// ---- the view --------------------------------------------------------------------------------
void TDataSet::invalidatePositions() { positionsValid_ = false; }

// Lazy rebuild of three tables: id to base index, base to view position, base to order position.
// -1 in the last two means a row that is not shown or not ordered. Many edits cost one rebuild at
// the next lookup.
void TDataSet::ensurePositions() const {
    if (positionsValid_) return;
    idToBase_.clear();
    idToBase_.reserve(rows_.size());
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) idToBase_[rows_[i].id] = i;
    baseToView_.assign(rows_.size(), -1);
    for (int v = 0; v < static_cast<int>(view_.size()); ++v) baseToView_[view_[v]] = v;
    baseToOrder_.assign(rows_.size(), -1);
    for (int o = 0; o < static_cast<int>(order_.size()); ++o) baseToOrder_[order_[o]] = o;
    positionsValid_ = true;
}

// Only data fields can sort, because the comparison reads stored slots and calculated fields have
// none in the rows. sortFieldList_ is cleared first, so a failure leaves it empty.
void TDataSet::resolveSortFields() {
    sortFieldList_.clear();
    if (Trim(sortFields_).IsEmpty()) return;
    std::vector<TField*> list;
    GetFieldList(list, sortFields_);
    for (TField* f : list)
        if (f->fieldKind_ != fkData) DatabaseError("Нельзя сортировать по вычисляемому полю '" + f->FieldName() + "'", this);
    sortFieldList_ = list;
}

// order_ holds base indexes stable-sorted by the sort fields, so equal keys keep base order. view_
// is the filtered subset of order_. Example: values [3,1,3] sort to order [1,0,2]; a filter
// keeping values over 1 gives view [0,2].
void TDataSet::rebuildView() {
    ++viewStamp_;
    order_.resize(rows_.size());
    std::iota(order_.begin(), order_.end(), 0);
    if (!sortFieldList_.empty()) {
        std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) {
            const TRecordData& ra = *rows_[a].rec;
            const TRecordData& rb = *rows_[b].rec;
            for (TField* f : sortFieldList_) {
                int c = compareSlots(ra, rb, f->slotIndex_);
                if (c != 0) return c < 0;
            }
            return false;
        });
    }
    if (!filtering()) {
        view_ = order_;
    } else {
        view_.clear();
        for (int b : order_)
            if (recordPassesFilter(b)) view_.push_back(b);
    }
    invalidatePositions();
    clearCalcCache();
}

bool TDataSet::recordPassesFilter(int baseIndex) { return recordPassesFilter(rows_[baseIndex].rec.get()); }

// OnFilterRecord decides first. The expression is evaluated only when the handler still accepts,
// so both must accept. The TempScope makes field reads inside see rec.
bool TDataSet::recordPassesFilter(const TRecordData* rec) {
    TempScope scope(this, dsFilter, rec, nullptr, nullptr);
    bool accept = true;
    if (OnFilterRecord) OnFilterRecord(this, accept);
    if (accept && filterExpr_) accept = filterExpr_->Evaluate(filterOptions_);
    return accept;
}

// Filtering needs the Filtered flag and either a parsed expression or an OnFilterRecord handler.
bool TDataSet::filtering() const { return filtered_ && (filterExpr_ || OnFilterRecord); }

// Same order as rebuildView's stable sort, with the base index as tie-break. That makes it a
// strict total order matching order_, so lower_bound finds the one exact place of a row.
bool TDataSet::indexLess(int a, int b) const {
    if (a == b) return false;
    if (!sortFieldList_.empty()) {
        const TRecordData& ra = *rows_[a].rec;
        const TRecordData& rb = *rows_[b].rec;
        for (TField* f : sortFieldList_) {
            int c = compareSlots(ra, rb, f->slotIndex_);
            if (c != 0) return c < 0;
        }
    }
    return a < b;
}

// Posting one record touches only that record's place in the index order and the view: a
// rebuild (sort, filter, position tables) per record made filling a dataset quadratic.
int TDataSet::viewInsertPosted(int base, std::uint64_t id, TRecordPtr rec, bool passes) {
    const int n = static_cast<int>(rows_.size());
    base = std::clamp(base, 0, n);
    // A row added at the end of the base shifts no index.
    const bool atEnd = base == n;
    // The position tables can only be extended in place when they were valid and the row goes to
    // the end.
    const bool keepPositions = positionsValid_ && atEnd;
    if (id >= nextId_) nextId_ = id + 1;
    rows_.insert(rows_.begin() + base, {id, std::move(rec)});
    // A row inserted in the middle moves every base index at or above base up by one in order_ and
    // view_, before its own index is placed.
    if (!atEnd) {
        for (int& b : order_)
            if (b >= base) ++b;
        for (int& b : view_)
            if (b >= base) ++b;
    }
    auto less = [this](int a, int b) { return indexLess(a, b); };
    // With indexLess, a row whose keys equal others' lands after those with a lower base index and
    // before those with a higher one, as a full re-sort would put it.
    const int o = static_cast<int>(std::lower_bound(order_.begin(), order_.end(), base, less) - order_.begin());
    order_.insert(order_.begin() + o, base);
    int v = -1;
    if (passes) {
        v = static_cast<int>(std::lower_bound(view_.begin(), view_.end(), base, less) - view_.begin());
        view_.insert(view_.begin() + v, base);
    }
    ++viewStamp_;
    clearCalcCache();
    // Tables are extended only when the new row is last in base, order and view (or not shown).
    // Otherwise they are rebuilt at the next lookup. Returns the view position, or -1 for a row
    // the filter hides.
    if (keepPositions && o == static_cast<int>(order_.size()) - 1 &&
        (v < 0 || v == static_cast<int>(view_.size()) - 1)) {
        idToBase_[id] = base;
        baseToOrder_.push_back(o);
        baseToView_.push_back(v);
    } else {
        invalidatePositions();
    }
    return v;
}

// The record keeps its base index, but a changed sort key or filter result can move it in order_
// and view_. Returns its new view position, or -1 when it no longer shows.
int TDataSet::viewReplacePosted(int base, TRecordPtr rec, bool passes) {
    rows_[base].rec = std::move(rec);
    ++viewStamp_;
    clearCalcCache();
    // Base order, everything shown: the record stays where it was.
    if (sortFieldList_.empty() && !filtering()) return base;
    const bool valid = positionsValid_;
    // Old places come from the tables when valid, else from a linear search.
    const int oldO = valid ? baseToOrder_[base]
                           : static_cast<int>(std::find(order_.begin(), order_.end(), base) - order_.begin());
    int oldV = valid ? baseToView_[base] : static_cast<int>(std::find(view_.begin(), view_.end(), base) - view_.begin());
    // std::find returns the end when the row was not shown; that becomes -1.
    if (oldV >= static_cast<int>(view_.size())) oldV = -1;
    auto less = [this](int a, int b) { return indexLess(a, b); };
    order_.erase(order_.begin() + oldO);
    const int o = static_cast<int>(std::lower_bound(order_.begin(), order_.end(), base, less) - order_.begin());
    order_.insert(order_.begin() + o, base);
    if (oldV >= 0) view_.erase(view_.begin() + oldV);
    int v = -1;
    if (passes) {
        v = static_cast<int>(std::lower_bound(view_.begin(), view_.end(), base, less) - view_.begin());
        view_.insert(view_.begin() + v, base);
    }
    // Only order positions between the old and the new place changed, so only those are rewritten.
    if (valid) {
        // only the positions between the old and the new place moved
        for (int k = std::min(oldO, o); k <= std::max(oldO, o); ++k) baseToOrder_[order_[k]] = k;
        if (oldV >= 0 || v >= 0) {
            // When the row entered or left the view, every position from the change to the end
            // shifted. Example: leaving at view position 2 of 6 refreshes positions 2..4 of the
            // remaining 5.
            const int from = oldV < 0 ? v : (v < 0 ? oldV : std::min(oldV, v));
            const int to = oldV >= 0 && v >= 0 ? std::max(oldV, v) : static_cast<int>(view_.size()) - 1;
            for (int k = from; k <= to; ++k) baseToView_[view_[k]] = k;
            // The row is no longer shown, so its entry must read -1.
            if (v < 0) baseToView_[base] = -1;
        }
    }
    return v;
}

// The tables simply shrink when the removed row is last in base and order, and either not shown or
// last in view. Otherwise they are rebuilt later. drop removes the base index and moves higher
// ones down by one.
void TDataSet::viewRemove(int base) {
    const int last = static_cast<int>(rows_.size()) - 1;
    const bool keepPositions = positionsValid_ && base == last && !order_.empty() && order_.back() == base &&
                               (baseToView_[base] < 0 || view_.back() == base);
    if (keepPositions) idToBase_.erase(rows_[base].id);
    rows_.erase(rows_.begin() + base);
    auto drop = [base](std::vector<int>& list) {
        auto at = std::find(list.begin(), list.end(), base);
        if (at != list.end()) list.erase(at);
        for (int& b : list)
            if (b > base) --b;
    };
    drop(order_);
    drop(view_);
    ++viewStamp_;
    clearCalcCache();
    if (keepPositions) {
        baseToOrder_.pop_back();
        baseToView_.pop_back();
    } else {
        invalidatePositions();
    }
}

// Display positions are the view plus the unsaved inserted row at insertPos_. Example: 5 shown
// rows and an insert at 2 give 6 positions; position 2 is the new row (view -1) and position 3 is
// view row 2.
int TDataSet::DisplayCount() const { return static_cast<int>(view_.size()) + (insertPos_ >= 0 ? 1 : 0); }

int TDataSet::displayToView(int p) const {
    if (insertPos_ < 0 || p < insertPos_) return p;
    if (p == insertPos_) return -1;
    return p - 1;
}

// Inverse of displayToView: view rows at or after the insert row move down by one display
// position.
int TDataSet::viewToDisplay(int v) const {
    if (insertPos_ < 0 || v < insertPos_) return v;
    return v + 1;
}

// Null for the insert row or a position outside the view.
const TRecordData* TDataSet::recordAtDisplay(int p) const {
    if (p < 0) return nullptr;
    int v = displayToView(p);
    if (v < 0 || v >= static_cast<int>(view_.size())) return nullptr;
    return rows_[view_[v]].rec.get();
}

std::uint64_t TDataSet::idAtDisplay(int p) const {
    if (p < 0) return 0;
    int v = displayToView(p);
    if (v < 0 || v >= static_cast<int>(view_.size())) return 0;
    return rows_[view_[v]].id;
}

// -1 when the id is gone or the filter hides it. FindStoredRecord has just made baseToView_
// current.
int TDataSet::displayPosOfId(std::uint64_t id) const {
    int b = FindStoredRecord(id);
    if (b < 0) return -1;
    int v = baseToView_[b];
    return v < 0 ? -1 : viewToDisplay(v);
}

void TDataSet::SetReadPos(int displayPos) {
    // A read position equal to the cursor is stored as -1, the same as none.
    readPos_ = (displayPos < 0 || displayPos == cursor_) ? -1 : displayPos;
}

void TDataSet::UpdateCursorPos() {
    // The cursor moves to the read position only in browse state and within range. The read
    // position is cleared either way.
    if (readPos_ >= 0 && state_ == dsBrowse && readPos_ < DisplayCount()) cursor_ = readPos_;
    readPos_ = -1;
}

// ---- reading and writing fields ---------------------------------------------------------------
void TDataSet::GetFieldData(const TField* field, TFieldValue& v) const {
    // The value starts null with the field's slot kind. An aggregate field reports only whether
    // its current value is null.
    v = TFieldValue();
    v.kind = field->slotKind_;
    if (field->fieldKind_ == fkAggregate) {
        v.null = static_cast<const TAggregateField*>(field)->current().IsNull();
        return;
    }
    if (field->slotIndex_ < 0) return;
    const bool isData = field->fieldKind_ == fkData;
    // Inside a pass, data fields read the temp edit buffer if there is one, else the temp record.
    // Non-data fields read the pass's calculated values.
    if (inTempState_) {
        if (isData) {
            if (tempBuf_) readSlot(*tempBuf_, field->slotIndex_, v);
            else if (tempRecord_) readSlot(*tempRecord_, field->slotIndex_, v);
            return;
        }
        if (tempCalc_) {
            readSlot(tempCalc_->values, field->slotIndex_, v);
            return;
        }
        // a filter or a search reads a calculated field: compute it for this record
        CalcEntry scratch;
        // Computed into a scratch entry each time; nothing is cached for a temp record.
        computeCalcFields(scratch, tempRecord_, tempBuf_);
        readSlot(scratch.values, field->slotIndex_, v);
        return;
    }
    if (!Active()) return;
    int pos = ReadPos();
    // Reading the cursor row while it is edited or inserted shows the unposted values, not the
    // stored record.
    if (pos == cursor_ && (state_ == dsEdit || state_ == dsInsert)) {
        if (isData) readSlot(editBuf_, field->slotIndex_, v);
        else if (editCalc_) readSlot(editCalc_->values, field->slotIndex_, v);
        return;
    }
    const TRecordData* rec = recordAtDisplay(pos);
    if (!rec) return;
    if (isData) {
        readSlot(*rec, field->slotIndex_, v);
        return;
    }
    // Calculated values of stored rows come from the per-id cache.
    if (CalcEntry* c = calcFor(pos)) readSlot(c->values, field->slotIndex_, v);
}

void TDataSet::SetFieldData(TField* field, const TFieldValue& v) {
    // Inside a pass only the calculated-fields pass writes, and only non-data fields. Other writes
    // are dropped; checkFieldWritable refuses them before this is reached.
    if (inTempState_) {
        if (tempCalc_ && field->fieldKind_ != fkData) writeSlot(tempCalc_->values, field->slotIndex_, v);
        return;
    }
    if (field->fieldKind_ == fkLookup) {
        setLookupValue(field, v);
        return;
    }
    // Calculated fields outside a pass write the edit's calculated values without marking the
    // record modified.
    if (field->fieldKind_ != fkData) {
        if (editCalc_) writeSlot(editCalc_->values, field->slotIndex_, v);
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
        return;
    }
    writeSlot(editBuf_, field->slotIndex_, v);
    modified_ = true;
    // Each change to a data field recomputes all calculated and lookup fields from the edit
    // buffer, so they follow the edit.
    if (calcSlots_ > 0) {
        if (!editCalc_) editCalc_ = std::make_unique<CalcEntry>();
        computeCalcFields(*editCalc_, nullptr, &editBuf_);
    }
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// Currency comes back from its raw value. Every other non-text, non-float kind becomes a long
// long.
Variant TDataSet::valueToVariant(const TFieldValue& v) {
    if (v.null) return Variant::Null();
    switch (v.kind) {
    case skBytes: return Variant(AnsiString(v.s));
    case skFloat: return Variant(v.d);
    case skCurrency: return Variant(Currency::FromRaw(v.i));
    default: return Variant(static_cast<long long>(v.i));
    }
}

// Setting a lookup field searches its lookup dataset for the record whose result field equals the
// value and writes that record's key fields into this record's key fields. A null value, no match,
// or a closed lookup dataset writes null, which clears the key fields.
void TDataSet::setLookupValue(TField* field, const TFieldValue& v) {
    Variant value = valueToVariant(v);
    Variant key = Variant::Null();
    if (!value.IsNull() && field->lookupDataSet_ && field->lookupDataSet_->Active())
        key = field->lookupDataSet_->Lookup(field->lookupResultField_, value, field->lookupKeyFields_);
    SetFieldValues(field->keyFields_, key);
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// ---- calculated and lookup fields ------------------------------------------------------------
void TDataSet::clearCalcCache() const {
    if (!calcCache_.empty()) calcCache_.clear();
}

// Cached by record id, so entries stay right when the view reorders, but every view change clears
// the cache. Null when there are no calculated slots or no record at the position.
TDataSet::CalcEntry* TDataSet::calcFor(int displayPos) const {
    if (calcSlots_ == 0) return nullptr;
    std::uint64_t id = idAtDisplay(displayPos);
    if (id == 0) return nullptr;
    auto it = calcCache_.find(id);
    if (it != calcCache_.end()) return it->second.get();
    auto entry = std::make_unique<CalcEntry>();
    computeCalcFields(*entry, recordAtDisplay(displayPos), nullptr);
    if (calcCache_.size() >= kCalcCacheLimit) calcCache_.clear();
    return calcCache_.emplace(id, std::move(entry)).first->second.get();
}

// Fills the entry inside a dsCalcFields pass. Lookup fields come first (a null key, or no match,
// leaves them null), so OnCalcFields can read them. Nested lookups into this same dataset work
// because each TempScope restores the outer pass.
void TDataSet::computeCalcFields(CalcEntry& entry, const TRecordData* rec, const TRecordBuilder* buf) const {
    entry.values.Reset(calcSlots_);
    TempScope scope(this, dsCalcFields, rec, buf, &entry);
    auto* self = const_cast<TDataSet*>(this);
    for (TField* f : fields_->list_) {
        if (f->fieldKind_ != fkLookup || !f->lookupDataSet_ || !f->lookupDataSet_->Active()) continue;
        Variant key = FieldValues(f->keyFields_);
        if (key.IsNull()) continue;
        Variant r = f->lookupDataSet_->Lookup(f->lookupKeyFields_, key, f->lookupResultField_);
        if (!r.IsNull()) f->SetAsVariant(r);
    }
    if (OnCalcFields) OnCalcFields(self);
    entry.valid = true;
}

// ---- link windows ----------------------------------------------------------------------------
std::vector<TDataLink*> TDataSet::allLinks() const {
    std::vector<TDataLink*> out;
    for (TDataSource* ds : dataSources_)
        for (TDataLink* l : ds->links_) out.push_back(l);
    return out;
}

int TDataSet::BufferCount() const {
    // At least one row, else the largest window any link asks for.
    int n = 1;
    for (TDataLink* l : allLinks()) n = std::max(n, l->bufferCount_);
    return n;
}

// Places a link's window of n rows over d display rows so the cursor is inside it. Scroll moves
// only as far as needed: first 0, n 10, cursor 12 gives first 3. Keep holds the cursor's offset:
// old first 5 and old cursor 8 (offset 3) with new cursor 20 give 17. Center with n 10 and cursor
// 20 gives 16.
void TDataSet::placeWindow(TDataLink* link, WindowMode mode, int oldCursor) const {
    const int n = std::max(1, link->bufferCount_);
    const int d = DisplayCount();
    const int c = cursor_;
    const int old = link->first_;
    int f = old;
    switch (mode) {
    case WindowMode::Scroll:
        if (c >= 0 && c < f) f = c;
        else if (c >= f + n) f = c - n + 1;
        break;
    case WindowMode::Keep: {
        int k = std::clamp(oldCursor - old, 0, n - 1);
        f = c - k;
        break;
    }
    case WindowMode::First: f = 0; break;
    case WindowMode::Last: f = d - n; break;
    case WindowMode::Center: f = c - (n - 1) / 2; break;
    case WindowMode::Contain: break;
    }
    // Apart from Scroll and Contain, the window never starts where fewer than n rows remain below
    // it.
    if (mode != WindowMode::Scroll && mode != WindowMode::Contain) f = std::min(f, d - n);
    if (c >= 0) {
        if (c < f) f = c;
        if (c >= f + n) f = c - n + 1;
    }
    // The window never starts past the last row or before 0, even when that leaves the cursor
    // outside it. scrolled_ records the shift.
    if (f > std::max(0, d - 1)) f = std::max(0, d - 1);
    f = std::max(f, 0);
    link->scrolled_ = f - old;
    link->first_ = f;
}

void TDataSet::updateWindows(WindowMode mode, int oldCursor) {
    for (TDataLink* l : allLinks())
        if (l->active_) placeWindow(l, mode, oldCursor);
}

// ---- navigation ------------------------------------------------------------------------------
bool TDataSet::IsEmpty() const { return view_.empty() && state_ != dsInsert; }

// Shown rows only; the unsaved insert row is not counted.
int TDataSet::RecordCount() const { return Active() ? static_cast<int>(view_.size()) : 0; }

// 1-based view position: -1 on the insert row or a position without a row, 0 when closed or
// nothing is shown.
int TDataSet::RecNo() const {
    if (!Active()) return 0;
    int pos = ReadPos();
    if (state_ == dsInsert && pos == cursor_) return -1;
    if (view_.empty()) return 0;
    int v = displayToView(pos);
    return v < 0 || v >= static_cast<int>(view_.size()) ? -1 : v + 1;
}

void TDataSet::jumpTo(int displayPos, WindowMode mode) {
    // BOF and EOF follow the mode: First sets BOF, Last sets EOF, any other mode sets both only
    // when nothing is shown.
    DoEvent(dekBeforeScroll, BeforeScroll);
    int old = cursor_;
    cursor_ = displayPos;
    readPos_ = -1;
    if (mode == WindowMode::First) {
        bof_ = true;
        eof_ = view_.empty();
    } else if (mode == WindowMode::Last) {
        eof_ = true;
        bof_ = view_.empty();
    } else {
        bof_ = eof_ = view_.empty();
    }
    updateWindows(mode, old);
    DataEvent(deDataSetChange);
    DoEvent(dekAfterScroll, AfterScroll);
}

void TDataSet::First() {
    CheckBrowseMode();
    UpdateCursorPos();
    jumpTo(view_.empty() ? -1 : 0, WindowMode::First);
}

void TDataSet::Last() {
    CheckBrowseMode();
    UpdateCursorPos();
    jumpTo(static_cast<int>(view_.size()) - 1, WindowMode::Last);
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Moving forward at EOF or backward at BOF (or by 0) returns 0 with no events. The target is
// computed in 64 bits so a huge distance cannot overflow. Example: 5 rows, cursor 3, MoveBy(4)
// clamps to 4, sets EOF and returns 1.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    UpdateCursorPos();
    if (!((distance > 0 && !eof_) || (distance < 0 && !bof_))) return 0;
    bof_ = eof_ = false;
    DoEvent(dekBeforeScroll, BeforeScroll);
    const int count = static_cast<int>(view_.size());
    const int old = cursor_;
    long long target = static_cast<long long>(cursor_) + distance;
    if (target > count - 1) {
        target = count - 1;
        eof_ = true;
    }
    if (target < 0) {
        target = count > 0 ? 0 : -1;
        bof_ = true;
    }
    if (count == 0) bof_ = eof_ = true;
    cursor_ = static_cast<int>(target);
    readPos_ = -1;
    updateWindows(WindowMode::Scroll, old);
    DataEvent(deDataSetScroll);
    DoEvent(dekAfterScroll, AfterScroll);
    return cursor_ - old;
}

// Clamped into 1..count: SetRecNo(0) on 5 rows goes to row 1. Nothing happens with nothing shown,
// or when already there.
void TDataSet::SetRecNo(int recNo) {
    CheckBrowseMode();
    UpdateCursorPos();
    int count = static_cast<int>(view_.size());
    if (count == 0) return;
    recNo = std::clamp(recNo, 1, count);
    if (recNo - 1 == cursor_) return;
    jumpTo(recNo - 1, WindowMode::Center);
}

// ---- bookmarks -------------------------------------------------------------------------------
TBookmark TDataSet::bookmarkOfId(std::uint64_t id) {
    // The id's 8 bytes, most significant first: id 258 gives six zero bytes, then 1, then 2.
    std::string s(8, '\0');
    for (int k = 7; k >= 0; --k) {
        s[k] = static_cast<char>(id & 0xFF);
        id >>= 8;
    }
    return TBookmark(std::move(s));
}

std::uint64_t TDataSet::idOfBookmark(const TBookmark& bm) {
    // Any length other than 8 gives 0, which the lookups here treat as no record. AnsiString
    // indexes from 1.
    if (bm.Length() != 8) return 0;
    std::uint64_t id = 0;
    for (int k = 1; k <= 8; ++k) id = (id << 8) | static_cast<unsigned char>(bm[k]);
    return id;
}

TBookmark TDataSet::Bookmark() const {
    if (!Active()) return TBookmark();
    std::uint64_t id = idAtDisplay(ReadPos());
    return id ? bookmarkOfId(id) : TBookmark();
}

// True only for a record that is still stored and shown by the current filter.
bool TDataSet::BookmarkValid(const TBookmark& bm) const {
    std::uint64_t id = idOfBookmark(bm);
    if (!Active() || id == 0) return false;
    int b = FindStoredRecord(id);
    return b >= 0 && baseToView_[b] >= 0;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    // An empty bookmark sorts before any other. Two stored records compare by index order (order_
    // includes filtered-out rows), anything else by id.
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() == b.IsEmpty() ? 0 : (a.IsEmpty() ? -1 : 1);
    std::uint64_t x = idOfBookmark(a), y = idOfBookmark(b);
    if (x == y) return 0;
    int bx = FindStoredRecord(x), by = FindStoredRecord(y);
    if (bx >= 0 && by >= 0) {
        int ox = baseToOrder_[bx], oy = baseToOrder_[by];
        return ox < oy ? -1 : (ox > oy ? 1 : 0);
    }
    return x < y ? -1 : 1;
}

// Raises RecordNotFound for a record that is gone or filtered out, and centres the found one.
void TDataSet::GotoBookmark(const TBookmark& bm) {
    CheckBrowseMode();
    UpdateCursorPos();
    int pos = displayPosOfId(idOfBookmark(bm));
    if (pos < 0) DatabaseError(DBText::RecordNotFound, this);
    jumpTo(pos, WindowMode::Center);
}

// ---- editing ---------------------------------------------------------------------------------
void TDataSet::Edit() {
    // Already editing: nothing happens. With nothing shown, Edit becomes Insert.
    if (state_ == dsEdit || state_ == dsInsert) return;
    CheckActive();
    if (view_.empty()) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    UpdateCursorPos();
    DoEvent(dekBeforeEdit, BeforeEdit);
    // The stored record is copied into the edit buffer. Its pointer is kept, because Post hands it
    // to RecordModified as the before image.
    const int b = view_[displayToView(cursor_)];
    editBuf_.Assign(*rows_[b].rec);
    editId_ = rows_[b].id;
    editOriginal_ = rows_[b].rec;
    prepareEditCalc();
    SetState(dsEdit);
    DataEvent(deRecordChange);
    DoEvent(dekAfterEdit, AfterEdit);
}

// Without calculated slots no entry is kept, and GetFieldData reads those fields from nowhere.
void TDataSet::prepareEditCalc() {
    if (calcSlots_ == 0) {
        editCalc_.reset();
        return;
    }
    editCalc_ = std::make_unique<CalcEntry>();
    computeCalcFields(*editCalc_, nullptr, &editBuf_);
}

void TDataSet::Insert() { beginInsertAppend(false); }
void TDataSet::Append() { beginInsertAppend(true); }

void TDataSet::beginInsertAppend(bool append) {
    CheckActive();
    CheckBrowseMode();
    CheckCanModify();
    UpdateCursorPos();
    DoEvent(dekBeforeInsert, BeforeInsert);
    DoEvent(dekBeforeScroll, BeforeScroll);
    const int old = cursor_;
    // Insert places the new row above the current one (at 0 when nothing is shown); Append places
    // it after the last row.
    insertPos_ = append ? static_cast<int>(view_.size()) : std::max(cursor_, 0);
    cursor_ = insertPos_;
    readPos_ = -1;
    // An appended record stands past the last one: the dataset is at its end while it is new.
    bof_ = false;
    eof_ = append;
    editBuf_.Reset(fieldDefs_->Count());
    editId_ = 0;
    editOriginal_ = TRecordPtr();
    prepareEditCalc();
    SetState(dsInsert);
    // A failing OnNewRecord abandons the new row as Cancel would, but without Cancel's events, and
    // rethrows.
    try {
        OnNewRecord(this);
    } catch (...) {
        // the new record is abandoned as if cancelled
        insertPos_ = -1;
        // Back on the old row, clamped to the last shown row (-1 with nothing shown).
        cursor_ = std::min(old, static_cast<int>(view_.size()) - 1);
        SetState(dsBrowse);
        updateWindows(WindowMode::Keep, old);
        DataEvent(deDataSetChange);
        throw;
    }
    // Values set in OnNewRecord do not count as a change, so CheckBrowseMode cancels a new row
    // that holds only those defaults.
    modified_ = false;
    updateWindows(append ? WindowMode::Last : WindowMode::Keep, old);
    DataEvent(deDataSetChange);
    DoEvent(dekAfterInsert, AfterInsert);
    DoEvent(dekAfterScroll, AfterScroll);
}

void TDataSet::UpdateRecord() {
    // deUpdateRecord goes to the links before the record is read for posting or leaving.
    if (state_ != dsEdit && state_ != dsInsert) DatabaseError(DBText::NotEditing, this);
    DataEvent(deUpdateRecord);
}

// The first required, writable data field that is null gets the focus and raises. Calculated and
// read-only fields are never checked.
void TDataSet::checkRequiredFields() {
    for (TField* f : fields_->list_) {
        if (!f->required_ || f->fieldKind_ != fkData || f->readOnly_) continue;
        if (f->IsNull()) {
            f->FocusControl();
            DatabaseError(Msg(DBText::FieldRequired, {f->DisplayName()}), this);
        }
    }
}

// Order: UpdateRecord, deCheckBrowseMode, BeforePost, required check, then the record is built
// from the edit buffer. The change hook runs before the state returns to browse.
void TDataSet::Post() {
    CheckActive();
    UpdateRecord();
    DataEvent(deCheckBrowseMode);
    DoEvent(dekBeforePost, BeforePost);
    checkRequiredFields();
    readPos_ = -1;
    const int old = cursor_;
    const bool inserting = state_ == dsInsert;
    TRecordPtr rec = editBuf_.Build();
    std::uint64_t id;
    int viewPos;
    if (inserting) {
        const bool passes = !filtering() || recordPassesFilter(rec.get());
        int nextView = insertPos_;  // the record shown below the new one
        // The new row goes into the base just before the row shown below it (or at the end), so
        // its place survives a later unsorted view. Example: view [4,7,9], insert at 2: it takes
        // base 9 and the old row 9 becomes 10.
        int base = nextView < static_cast<int>(view_.size()) ? view_[nextView] : static_cast<int>(rows_.size());
        id = nextId_++;
        viewPos = viewInsertPosted(base, id, rec, passes);
    } else {
        id = editId_;
        int b = FindStoredRecord(id);
        // An edited record that disappeared from the store raises and leaves the edit open.
        if (b < 0) DatabaseError(DBText::RecordNotFound, this);
        const bool passes = !filtering() || recordPassesFilter(rec.get());
        // A posted row the filter now rejects leaves the view; the cursor then stays at the old
        // position, clamped.
        viewPos = viewReplacePosted(b, rec, passes);
    }
    TRecordPtr before = editOriginal_;
    insertPos_ = -1;
    editId_ = 0;
    editOriginal_ = TRecordPtr();
    editCalc_.reset();
    placeCursorAtView(viewPos, old);
    // Once posted, even an appended row leaves the dataset off its end.
    if (inserting && !view_.empty()) eof_ = false;
    if (inserting) RecordInserted(id, rec);
    else RecordModified(id, before, rec);
    SetState(dsBrowse);
    updateWindows(WindowMode::Keep, old);
    DataEvent(deDataSetChange);
    DoEvent(dekAfterPost, AfterPost);
}

// Cursor on the record with id when it is shown; else on the record now at the old view position.
void TDataSet::placeCursorOn(std::uint64_t id, int oldDisplayPos) {
    int b = id ? FindStoredRecord(id) : -1;
    placeCursorAtView(b >= 0 ? baseToView_[b] : -1, oldDisplayPos);
}

// When the record is not shown, the cursor stays at the old display position, clamped into the
// view.
void TDataSet::placeCursorAtView(int viewPos, int oldDisplayPos) {
    int pos = viewPos >= 0 ? viewToDisplay(viewPos) : -1;
    if (pos < 0) {
        int count = static_cast<int>(view_.size());
        pos = count == 0 ? -1 : std::clamp(oldDisplayPos, 0, count - 1);
    }
    cursor_ = pos;
    readPos_ = -1;
    if (view_.empty()) bof_ = eof_ = true;
}

void TDataSet::Cancel() {
    // In browse state Cancel does nothing. Scroll events run only when an insert is cancelled.
    if (state_ != dsEdit && state_ != dsInsert) return;
    DataEvent(deCheckBrowseMode);
    DoEvent(dekBeforeCancel, BeforeCancel);
    const bool inserting = state_ == dsInsert;
    if (inserting) DoEvent(dekBeforeScroll, BeforeScroll);
    const int old = cursor_;
    if (inserting) {
        // The cursor goes to the row that stood below the new one, clamped to the last shown row.
        cursor_ = std::min(insertPos_, static_cast<int>(view_.size()) - 1);
        insertPos_ = -1;
        bof_ = eof_ = view_.empty();
    }
    readPos_ = -1;
    editId_ = 0;
    editOriginal_ = TRecordPtr();
    editCalc_.reset();
    editBuf_.Reset(0);
    SetState(dsBrowse);
    updateWindows(WindowMode::Keep, old);
    DataEvent(deDataSetChange);
    DoEvent(dekAfterCancel, AfterCancel);
    if (inserting) DoEvent(dekAfterScroll, AfterScroll);
}

void TDataSet::Delete() {
    CheckActive();
    // Deleting the unsaved insert row just cancels it.
    if (state_ == dsInsert) {
        Cancel();
        return;
    }
    if (view_.empty()) DatabaseError(DBText::DataSetEmpty, this);
    CheckCanModify();
    DataEvent(deCheckBrowseMode);
    DoEvent(dekBeforeDelete, BeforeDelete);
    DoEvent(dekBeforeScroll, BeforeScroll);
    UpdateCursorPos();
    const int old = cursor_;
    const int v = displayToView(cursor_);
    if (v < 0 || v >= static_cast<int>(view_.size())) DatabaseError(DBText::RecordNotFound, this);
    const int b = view_[v];
    const std::uint64_t id = rows_[b].id;
    TRecordPtr before = rows_[b].rec;
    const bool wasLast = v == static_cast<int>(view_.size()) - 1;
    viewRemove(b);
    editId_ = 0;
    editOriginal_ = TRecordPtr();
    editCalc_.reset();
    // The cursor stays at the same display position, which now shows the next row, or the last row
    // when the deleted one was last. EOF is then set.
    placeCursorAtView(-1, old);
    eof_ = wasLast || view_.empty();
    bof_ = view_.empty();
    // The base index where the row stood is passed on with the id and the old record.
    RecordDeleted(id, before, b);
    SetState(dsBrowse);
    updateWindows(WindowMode::Keep, old);
    DataEvent(deDataSetChange);
    DoEvent(dekAfterDelete, AfterDelete);
    DoEvent(dekAfterScroll, AfterScroll);
}

// Leaving an edit posts it when something changed and cancels it otherwise. Navigation, refresh,
// filtering and sorting all pass through here.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    if (state_ == dsEdit || state_ == dsInsert) {
        UpdateRecord();
        if (modified_) Post();
        else Cancel();
    }
}

void TDataSet::ClearFields() {
    // Every data column of the edit buffer becomes null, and the record counts as modified.
    if (state_ != dsEdit && state_ != dsInsert) DatabaseError(DBText::NotEditing, this);
    DataEvent(deCheckBrowseMode);
    editBuf_.Reset(fieldDefs_->Count());
    modified_ = true;
    prepareEditCalc();
    DataEvent(deRecordChange);
}

// Values match fields_ by position. An empty variant skips its field, a null one clears it,
// read-only fields are skipped and extra values ignored. Starts Edit when browsing (which becomes
// Insert with nothing shown).
void TDataSet::SetFields(const std::vector<Variant>& values) {
    if (state_ != dsEdit && state_ != dsInsert) Edit();
    int n = std::min(static_cast<int>(values.size()), fields_->Count());
    for (int i = 0; i < n; ++i) {
        const Variant& v = values[i];
        TField* f = fields_->list_[i];
        if (v.IsEmpty() || !f->CanModify()) continue;
        if (v.IsNull()) f->Clear();
        else f->SetAsVariant(v);
    }
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
    Append();
    SetFields(values);
    Post();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
    Insert();
    SetFields(values);
    Post();
}

// The current record's id is remembered. After the source reloads, fields are rebound (the columns
// may differ) and the view is rebuilt. The cursor returns to that id if it survived, else to the
// old position, clamped.
void TDataSet::Refresh() {
    CheckBrowseMode();
    UpdateCursorPos();
    DoEvent(dekBeforeRefresh, BeforeRefresh);
    const int old = cursor_;
    const int oldView = cursor_;
    // A record read again under its old id (a client dataset with a key) stays current.
    const std::uint64_t current = CurrentRecordId();
    InternalRefresh();
    bindFields();
    resolveSortFields();
    rebuildView();
    placeCursorOn(current, oldView);
    bof_ = eof_ = view_.empty();
    updateWindows(WindowMode::Keep, old);
    DataEvent(deDataSetChange);
    DoEvent(dekAfterRefresh, AfterRefresh);
}

void TDataSet::Renew(bool reopen) {
    // With reopen the dataset closes first and opens again. Otherwise an open dataset refreshes
    // and a closed one opens.
    if (reopen) Close();
    if (Active()) Refresh();
    else Open();
}

void TDataSet::ResyncView(std::uint64_t currentId, bool notify) {
    // Rebuilds the view and keeps currentId current when it is still shown.
    const int old = cursor_;
    rebuildView();
    placeCursorOn(currentId, old);
    bof_ = eof_ = view_.empty();
    updateWindows(WindowMode::Keep, old);
    if (notify) DataEvent(deDataSetChange);
}

// While closed, only the names are stored. While open, an unknown or calculated field restores the
// previous names and rethrows with the view unchanged. On success the current record stays
// current.
void TDataSet::SetSortFields(const AnsiString& names) {
    if (names == sortFields_) return;
    if (!Active()) {
        sortFields_ = names;
        return;
    }
    CheckBrowseMode();
    AnsiString previous = sortFields_;
    sortFields_ = names;
    try {
        resolveSortFields();
    } catch (...) {
        sortFields_ = previous;
        resolveSortFields();
        throw;
    }
    ResyncView(CurrentRecordId());
}

// ---- fields by name ----------------------------------------------------------------------------
TField* TDataSet::FindField(const AnsiString& name) const {
    // Ordinary fields are searched before aggregate fields.
    TField* f = fields_->FindField(name);
    return f ? f : aggFields_->FindField(name);
}

TField* TDataSet::FieldByName(const AnsiString& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseError(Msg(DBText::FieldNotFound, {name}), this);
    return f;
}

// Field objects when any exist, else the field defs after an Update.
void TDataSet::GetFieldNames(TStrings* list) const {
    if (fields_->Count() > 0) {
        fields_->GetFieldNames(list);
        return;
    }
    fieldDefs_->Update();
    fieldDefs_->GetItemNames(list);
}

// Appends to list without clearing it, splitting names as ExtractFieldName does. An unknown name
// raises.
void TDataSet::GetFieldList(std::vector<TField*>& list, const AnsiString& names) const {
    int pos = 1;
    while (pos <= names.Length()) {
        AnsiString name = ExtractFieldName(names, pos);
        if (!name.IsEmpty()) list.push_back(FieldByName(name));
    }
}

// One name gives a plain value; several give a variant array in name order.
Variant TDataSet::FieldValues(const AnsiString& names) const {
    std::vector<TField*> list;
    GetFieldList(list, names);
    if (list.size() == 1) return list[0]->AsVariant();
    std::vector<Variant> values;
    for (TField* f : list) values.push_back(f->AsVariant());
    return VarArrayOf(values);
}

void TDataSet::SetFieldValues(const AnsiString& names, const Variant& value) {
    std::vector<TField*> list;
    GetFieldList(list, names);
    if (list.size() == 1) {
        list[0]->SetAsVariant(value);
        return;
    }
    // For several names, a null or empty value clears them all. An array's elements are assigned
    // from its low bound on, in name order.
    if (value.IsNull() || value.IsEmpty()) {
        for (TField* f : list) f->Clear();
        return;
    }
    if (!value.IsArray()) DatabaseError("Для значений полей '" + names + "' нужен массив значений", this);
    int low = value.LowBound(1);
    for (std::size_t i = 0; i < list.size(); ++i) list[i]->SetAsVariant(value.GetElement(low + static_cast<int>(i)));
}

// ---- searching -------------------------------------------------------------------------------
namespace {

// A null or empty key matches only a null field. Text compares whole, or as a prefix with
// loPartialKey, with case ignored under loCaseInsensitive: "PU" matches "Pump" with both options.
// Other kinds compare with VarCompareValue, and values that cannot be compared do not match.
bool keyMatches(const TField* f, const Variant& key, TLocateOptions options) {
    Variant fv = dbdetail::FieldCompareValue(f);
    if (key.IsNull() || key.IsEmpty()) return fv.IsNull();
    if (fv.IsNull()) return false;
    if (f->SlotKind() == skBytes) {
        AnsiString a = fv.AsString();
        AnsiString b = VarToStr(key);
        const bool ci = (options & loCaseInsensitive) != 0;
        if (options & loPartialKey) {
            if (ci) {
                a = AnsiUpperCase(a);
                b = AnsiUpperCase(b);
            }
            return a.Length() >= b.Length() && a.SubString(1, b.Length()) == b;
        }
        return dbdetail::CompareTexts(a, b, ci) == 0;
    }
    try {
        return VarCompareValue(fv, key) == vrEqual;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

// Linear scan of the shown rows, each read in a temp pass. Several fields need an array with at
// least as many elements; extra elements are ignored and anything else finds nothing. Returns a
// view position or -1.
int TDataSet::findRecord(const std::vector<TField*>& fields, const Variant& keyValues, TLocateOptions options) const {
    std::vector<Variant> keys;
    if (fields.size() == 1) {
        keys.push_back(keyValues);
    } else {
        if (!keyValues.IsArray()) return -1;
        int low = keyValues.LowBound(1), high = keyValues.HighBound(1);
        for (int i = low; i <= high; ++i) keys.push_back(keyValues.GetElement(i));
        if (keys.size() < fields.size()) return -1;
    }
    for (int v = 0; v < static_cast<int>(view_.size()); ++v) {
        TempScope scope(this, state_, rows_[view_[v]].rec.get(), nullptr, nullptr);
        bool all = true;
        for (std::size_t k = 0; k < fields.size() && all; ++k) all = keyMatches(fields[k], keys[k], options);
        if (all) return v;
    }
    return -1;
}

// Leaves an unposted edit first. A match centres the cursor on it; no match returns false with the
// cursor where it was.
bool TDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    UpdateCursorPos();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    int v = findRecord(fields, keyValues, options);
    if (v < 0) return false;
    jumpTo(viewToDisplay(v), WindowMode::Center);
    return true;
}

// Exact match only, and the cursor never moves. The result fields are read from the found row
// through a temp pass.
Variant TDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) {
    CheckActive();
    std::vector<TField*> fields;
    GetFieldList(fields, keyFields);
    int v = findRecord(fields, keyValues, 0);
    if (v < 0) return Variant::Null();
    TempScope scope(this, state_, rows_[view_[v]].rec.get(), nullptr, nullptr);
    return FieldValues(resultFields);
}

// ---- filtering -------------------------------------------------------------------------------
void TDataSet::SetFilter(const AnsiString& f) {
    // Text set while unfiltered is only stored. Otherwise a parse or rebuild failure puts the
    // previous text back.
    if (f == filter_) return;
    AnsiString previous = filter_;
    filter_ = f;
    if (!filtered_) return;
    try {
        applyFilter();
    } catch (...) {
        filter_ = previous;
        throw;
    }
}

// On failure the flag returns to its previous value and the error propagates.
void TDataSet::SetFiltered(bool f) {
    if (f == filtered_) return;
    filtered_ = f;
    try {
        applyFilter();
    } catch (...) {
        filtered_ = !f;
        throw;
    }
}

void TDataSet::SetFilterOptions(TFilterOptions o) {
    if (o == filterOptions_) return;
    filterOptions_ = o;
    if (Active() && filtered_) applyFilter();
}

// The expression is parsed before BeforeScroll, so a syntax error raises with no events and
// nothing changed. After any filter change the cursor goes to the first shown row.
void TDataSet::applyFilter() {
    if (!Active()) return;
    CheckBrowseMode();
    std::shared_ptr<FilterExpr> expr;
    if (filtered_ && !Trim(filter_).IsEmpty()) expr = FilterExpr::Parse(filter_, this);
    DoEvent(dekBeforeScroll, BeforeScroll);
    const int old = cursor_;
    // An expression that fails on the records (a text compared with a number) is not kept: the dataset
    // goes on with the one it had and the records it showed.
    std::shared_ptr<FilterExpr> previous = std::move(filterExpr_);
    std::vector<int> shown = view_;
    filterExpr_ = expr;
    try {
        rebuildView();
    } catch (...) {
        // order_ may already be rebuilt, but it indexes the same rows, so the saved view stays
        // valid alongside it.
        filterExpr_ = std::move(previous);
        view_ = std::move(shown);
        invalidatePositions();
        clearCalcCache();
        throw;
    }
    cursor_ = view_.empty() ? -1 : 0;
    readPos_ = -1;
    bof_ = true;
    eof_ = view_.empty();
    updateWindows(WindowMode::First, old);
    DataEvent(deDataSetChange);
    DoEvent(dekAfterScroll, AfterScroll);
}

// ---- controls and events ---------------------------------------------------------------------
void TDataSet::DisableControls() {
    // Nesting count. The state at the outermost call is remembered for EnableControls.
    if (disableCount_ == 0) {
        disableState_ = state_;
        layoutChangedWhileDisabled_ = false;
    }
    ++disableCount_;
}

// Only the outermost call notifies: deUpdateState if the state changed, then one deLayoutChange
// (when the layout changed meanwhile) or deDataSetChange, but only when the dataset was open
// before and is open now.
void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ > 0) return;
    if (disableState_ != state_) DataEvent(deUpdateState);
    if (disableState_ != dsInactive && state_ != dsInactive)
        DataEvent(layoutChangedWhileDisabled_ ? deLayoutChange : deDataSetChange);
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
    // Events are dropped while controls are disabled; layout and field-list changes are remembered
    // for EnableControls.
    if (disableCount_ > 0) {
        if (event == deLayoutChange || event == deFieldListChange) layoutChangedWhileDisabled_ = true;
        return;
    }
    if (event == deDataSetChange || event == deLayoutChange) {
        // a change of the data or the window: every active link shows the cursor
        updateWindows(WindowMode::Contain, cursor_);
    }
    auto sources = dataSources_;
    for (TDataSource* ds : sources) ds->dataEvent(event, info);
}

// A source already registered is not added twice.
void TDataSet::addDataSource(TDataSource* ds) {
    if (std::find(dataSources_.begin(), dataSources_.end(), ds) == dataSources_.end()) dataSources_.push_back(ds);
}

void TDataSet::removeDataSource(TDataSource* ds) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), ds), dataSources_.end());
}
