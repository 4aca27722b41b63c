// The aggregate engine: the producer's dataset hooks, the full and the incremental recounts, the
// virtual records, and the sum list component.
#include "gridlib/grid/DBSumLst.h"

#include "gridlib/editors/GridLibPlatform.h"
#include "rtl/TypInfo.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Whether value × 10,000, taken to the nearest integer, is a number the totals can hold (up to
// about 9.2e14).
bool scaledFits(double value) {
    const double scaled = std::nearbyint(value * 10000.0);
    // 2^63 is exactly representable; every double below it converts.
    return scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0;
}

}  // namespace

Currency TotalsScaled(double value) {
    if (!scaledFits(value)) throw EOverflow("Переполнение при суммировании");
    return Currency::FromRaw(static_cast<std::int64_t>(std::nearbyint(value * 10000.0)));
}

namespace {

// Whether the totals can hold the field's value. One they cannot hold was refused when it came
// (the recount or the post reported the overflow), so it was never counted: taking it away again
// takes nothing, and a record holding it can still be edited or deleted.
bool fitsTotals(TField* f) { return !f->IsNull() && scaledFits(f->AsFloat()); }

Currency countedScaled(TField* f) { return fitsTotals(f) ? TotalsScaled(f->AsFloat()) : Currency(); }

bool fitsRaw(__int128 v) {
    return v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
}

const Currency OneRecord = Currency::FromRaw(10000);

// Tells the producer when its dataset or the master goes away, so it never reaches a freed one.
class TDataSetWatcher : public TComponent {
public:
    explicit TDataSetWatcher(TClosure<void(TComponent*)> gone) : TComponent(nullptr), gone_(std::move(gone)) {}

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove) gone_(component);
    }

private:
    TClosure<void(TComponent*)> gone_;
};

}  // namespace

// ==== TDBSum ============================================================================================

TDBSum::TDBSum(TCollection* collection) : TCollectionItem(collection) {}

void TDBSum::Assign(TPersistent* source) {
    if (auto* src = dynamic_cast<TDBSum*>(source)) {
        groupOperation_ = src->groupOperation_;
        fieldName_ = src->fieldName_;
        oldValue_ = src->oldValue_;
        SumTotal = src->SumTotal;
        Changed(false);
        return;
    }
    TCollectionItem::Assign(source);
}

void TDBSum::SetFieldName(const AnsiString& name) {
    if (name == fieldName_) return;
    fieldName_ = name;
    Changed(false);
}

void TDBSum::SetGroupOperation(TGroupOperation op) {
    if (op == groupOperation_) return;
    groupOperation_ = op;
    Changed(false);
}

// ==== TDBSumCollection ==================================================================================

TDBSumCollection::TDBSumCollection(TDBSumListProducer* producer)
    : TCollection([](TCollection* c) -> TCollectionItem* {
          // The collection recounts on every change: a new aggregate is built whole before the
          // recount reads it.
          c->BeginUpdate();
          TCollectionItem* item = nullptr;
          try {
              item = new TDBSum(c);
          } catch (...) {
              c->EndUpdate();
              throw;
          }
          c->EndUpdate();
          return item;
      }),
      producer_(producer) {}

TPersistent* TDBSumCollection::GetOwner() { return producer_; }

TDBSum* TDBSumCollection::GetSumByOpAndFName(TGroupOperation op, const AnsiString& fieldName) const {
    for (int i = 0; i < Count(); ++i) {
        TDBSum* s = Items(i);
        if (s->GroupOperation() == op && AnsiCompareText(s->FieldName(), fieldName) == 0) return s;
    }
    return nullptr;
}

void TDBSumCollection::Update(TCollectionItem*) {
    if (producer_) producer_->Update();
}

// ==== TDBSumListProducer ================================================================================

TDBSumListProducer::TDBSumListProducer(TComponent* owner)
    : owner_(owner),
      sumCollection_(std::make_unique<TDBSumCollection>(this)),
      virtualRecordList_(std::make_unique<TStringList>()),
      watcher_(std::make_unique<TDataSetWatcher>(TClosure<void(TComponent*)>([this](TComponent* c) { componentGone(c); }))) {
    active_ = true;
}

TDBSumListProducer::~TDBSumListProducer() {
    Deactivate(false);
    if (dataSet_ && !dataSet_->Destroying()) dataSet_->RemoveFreeNotification(watcher_.get());
    if (masterDataSet_ && !masterDataSet_->Destroying()) masterDataSet_->RemoveFreeNotification(watcher_.get());
    // The collection goes while nothing recounts any more.
    dataSet_ = nullptr;
    sumCollection_.reset();
}

TPersistent* TDBSumListProducer::GetOwner() { return owner_; }

bool TDBSumListProducer::ownerLoading() const { return owner_ && (owner_->ComponentState() & csLoading); }

bool TDBSumListProducer::restricted() const {
    if (!owner_) return false;
    return ownerLoading() || ((owner_->ComponentState() & csDesigning) && !designTimeWork_);
}

bool TDBSumListProducer::virtualMode() const {
    return dataSet_ && !dataSet_->IsSequenced() && virtualRecords_ && active_;
}

TField* TDBSumListProducer::partField(TDBSum* sum) const {
    if (!dataSet_ || sum->FieldName().IsEmpty()) return nullptr;
    return dataSet_->FindField(sum->FieldName());
}

bool TDBSumListProducer::takesPart(TDBSum* sum) const {
    if (sum->FieldName().IsEmpty()) return sum->GroupOperation() == goCount;
    // A field the dataset lacks takes no part: the aggregate stays 0 instead of failing the
    // dataset's own operations.
    return partField(sum) != nullptr;
}

void TDBSumListProducer::componentGone(TComponent* c) {
    if (c == masterDataSet_) {
        masterDataSet_ = nullptr;
        masterSubscription_ = -1;
    }
    if (c == dataSet_) {
        // Its listeners went with it.
        subscriptions_.clear();
        masterSubscription_ = -1;
        if (masterDataSet_) masterDataSet_->RemoveFreeNotification(watcher_.get());
        masterDataSet_ = nullptr;
        eventsHooked_ = false;
        virtualRecordList_->Clear();
        dropPendingDelete();
        dataSet_ = nullptr;
    }
}

void TDBSumListProducer::SetDataSet(TDataSet* value) {
    if (value == dataSet_) return;
    if (restricted()) {
        if (dataSet_ && !dataSet_->Destroying()) dataSet_->RemoveFreeNotification(watcher_.get());
        dataSet_ = value;
        if (value) value->FreeNotification(watcher_.get());
        return;
    }
    const bool wasActive = active_;
    Deactivate(true);
    if (dataSet_ && !dataSet_->Destroying()) dataSet_->RemoveFreeNotification(watcher_.get());
    dataSet_ = value;
    if (value) value->FreeNotification(watcher_.get());
    if (wasActive) Activate(true);
}

void TDBSumListProducer::SetActive(bool value) {
    if (value == active_) return;
    if (value) Activate(true);
    else Deactivate(true);
}

void TDBSumListProducer::Activate(bool recalc) {
    active_ = true;
    if (restricted()) return;
    SetDataSetEvents();
    if (recalc) RecalcAll();
}

void TDBSumListProducer::Deactivate(bool clear) {
    active_ = false;
    if (restricted()) return;
    ReturnEvents();
    if (clear) ClearSumValues();
}

void TDBSumListProducer::Loaded() {
    if (dataSet_ && active_) Activate(true);
}

void TDBSumListProducer::Update() {
    if (owner_ && (owner_->ComponentState() & (csLoading | csDestroying))) return;
    RecalcAll();
}

void TDBSumListProducer::SetExternalRecalc(bool value) {
    if (value == externalRecalc_) return;
    externalRecalc_ = value;
    RecalcAll();
}

void TDBSumListProducer::SetVirtualRecords(bool value) {
    if (value == virtualRecords_) return;
    virtualRecords_ = value;
    if (value) RecalcAll();
}

void TDBSumListProducer::SetSumCollection(TDBSumCollection* value) { sumCollection_->Assign(value); }

void TDBSumListProducer::DoSumListChanged() { SumListChanged(this); }

void TDBSumListProducer::Assign(TPersistent* source) {
    if (auto* src = dynamic_cast<TDBSumListProducer*>(source)) {
        SetActive(src->Active());
        SetDataSet(src->DataSet());
        SetExternalRecalc(src->ExternalRecalc());
        SetSumCollection(src->SumCollection());
        SumListChanged = src->SumListChanged;
        SetVirtualRecords(src->VirtualRecords());
        OnAfterRecalcAll = src->OnAfterRecalcAll;
        OnRecalcAll = src->OnRecalcAll;
        return;
    }
    TPersistent::Assign(source);
}

// ---- Hooking ---------------------------------------------------------------------------------------

void TDBSumListProducer::SetDataSetEvents() {
    if (!dataSet_ || eventsHooked_) return;
    using P = TDBSumListProducer;
    auto on = [this](TDataSet::TDataSetEventKind kind, void (P::*handler)(TDataSet*), bool ownWorkFirst) {
        subscriptions_.push_back(dataSet_->Subscribe(kind, TDataSetNotifyEvent(this, handler), ownWorkFirst));
    };
    // The application's handler runs first for moves, deletes and cancels; the producer's own work
    // comes first for the rest.
    on(TDataSet::dekAfterEdit, &P::DataSetAfterEdit, true);
    on(TDataSet::dekAfterInsert, &P::DataSetAfterInsert, true);
    on(TDataSet::dekAfterOpen, &P::DataSetAfterOpen, true);
    on(TDataSet::dekAfterPost, &P::DataSetAfterPost, true);
    on(TDataSet::dekAfterScroll, &P::DataSetAfterScroll, false);
    on(TDataSet::dekBeforeDelete, &P::DataSetBeforeDelete, false);
    on(TDataSet::dekAfterClose, &P::DataSetAfterClose, true);
    on(TDataSet::dekAfterCancel, &P::DataSetAfterCancel, false);
    on(TDataSet::dekAfterDelete, &P::dataSetAfterDelete, true);
    masterDataSet_ = GetMasterDataSet(dataSet_, GetPropInfo(dataSet_, "MasterSource"));
    if (masterDataSet_) {
        masterDataSet_->FreeNotification(watcher_.get());
        masterSubscription_ = masterDataSet_->Subscribe(
            TDataSet::dekAfterScroll, TDataSetNotifyEvent(this, &P::MasterDataSetAfterScroll), false);
    }
    eventsHooked_ = true;
}

void TDBSumListProducer::unsubscribeAll() {
    // A dataset on its way out drops its listeners itself.
    if (dataSet_ && !dataSet_->Destroying())
        for (int id : subscriptions_) dataSet_->Unsubscribe(id);
    subscriptions_.clear();
    if (masterDataSet_) {
        if (!masterDataSet_->Destroying()) {
            if (masterSubscription_ >= 0) masterDataSet_->Unsubscribe(masterSubscription_);
            masterDataSet_->RemoveFreeNotification(watcher_.get());
        }
    }
    masterSubscription_ = -1;
    masterDataSet_ = nullptr;
}

void TDBSumListProducer::ReturnEvents() {
    if (!eventsHooked_) return;
    dropPendingDelete();
    unsubscribeAll();
    eventsHooked_ = false;
    virtualRecordList_->Clear();
}

void TDBSumListProducer::ResetMasterInfo() {
    if (!eventsHooked_ || !dataSet_) return;
    if (masterDataSet_ && !masterDataSet_->Destroying()) {
        if (masterSubscription_ >= 0) masterDataSet_->Unsubscribe(masterSubscription_);
        masterDataSet_->RemoveFreeNotification(watcher_.get());
    }
    masterSubscription_ = -1;
    masterDataSet_ = GetMasterDataSet(dataSet_, GetPropInfo(dataSet_, "MasterSource"));
    if (masterDataSet_) {
        masterDataSet_->FreeNotification(watcher_.get());
        masterSubscription_ = masterDataSet_->Subscribe(
            TDataSet::dekAfterScroll, TDataSetNotifyEvent(this, &TDBSumListProducer::MasterDataSetAfterScroll),
            false);
    }
}

// ---- Full recount ----------------------------------------------------------------------------------

void TDBSumListProducer::ClearSumValues() {
    dropPendingDelete();
    for (int i = 0; i < sumCollection_->Count(); ++i) {
        TDBSum* s = sumCollection_->Items(i);
        s->SumTotal = Currency();
        s->oldValue_ = Currency();
        s->avgSum_ = Currency();
        s->avgCount_ = 0;
        s->pastRange_ = false;
        s->exactRunning_ = 0;
    }
    DoSumListChanged();
}

__int128 TDBSumListProducer::running(const TDBSum* sum) {
    if (sum->pastRange_) return sum->exactRunning_;
    return sum->groupOperation_ == goAvg ? sum->avgSum_.Raw() : sum->SumTotal.Raw();
}

bool TDBSumListProducer::setRunning(TDBSum* sum, __int128 value, int avgCount) {
    // A total past the range is kept exactly aside, so that taking the record that carried it
    // past away again (an edit, a delete) gives the right total back.
    const bool fits = fitsRaw(value);
    sum->pastRange_ = !fits;
    sum->exactRunning_ = fits ? 0 : value;
    const Currency shown = fits ? Currency::FromRaw(static_cast<std::int64_t>(value)) : Currency();
    if (sum->groupOperation_ != goAvg) {
        sum->SumTotal = shown;
        return fits;
    }
    sum->avgSum_ = shown;
    sum->avgCount_ = avgCount;
    if (avgCount <= 0) {
        sum->SumTotal = Currency();
        return true;
    }
    // The mean taken exactly to the nearest, halves to the even neighbour.
    __int128 mean = value / avgCount;
    const __int128 rest = value % avgCount;
    const __int128 twice = 2 * (rest < 0 ? -rest : rest);
    if (twice > avgCount || (twice == avgCount && (mean % 2) != 0)) mean += value < 0 ? -1 : 1;
    const bool meanFits = fitsRaw(mean);
    sum->SumTotal = meanFits ? Currency::FromRaw(static_cast<std::int64_t>(mean)) : Currency();
    return meanFits;
}

void TDBSumListProducer::rememberFilter() {
    if (!dataSet_) return;
    lastFiltered_ = dataSet_->Filtered();
    lastFilter_ = dataSet_->Filter();
}

void TDBSumListProducer::RecalcAll() {
    const bool designing = owner_ && (owner_->ComponentState() & csDesigning);
    if (!(designTimeWork_ || !designing) || ownerLoading() || !active_ || !dataSet_ || !dataSet_->Active()) return;
    TDataSet* ds = dataSet_;
    try {
        if (eventsHooked_) {
            // The owner's handlers may walk the records themselves (an external recount does):
            // their moves are the recount's own, not a filter change to count again inside it.
            recalculating_ = true;
            ClearSumValues();
            positionHint_ = -1;
            OnRecalcAll(this);
            if (externalRecalc_) {
                rememberFilter();
            } else {
                struct Part {
                    TDBSum* sum;
                    TField* field;
                };
                std::vector<Part> parts;
                for (int i = 0; i < sumCollection_->Count(); ++i) {
                    TDBSum* s = sumCollection_->Items(i);
                    if (takesPart(s)) parts.push_back({s, partField(s)});
                }
                const bool collect = !ds->IsSequenced() && virtualRecords_;
                if (!parts.empty() || collect) {
                    ds->DisableControls();
                    // The controls are enabled again however the scan ends: a failing dataset must
                    // not leave every control bound to it frozen.
                    try {
                        virtualRecordList_->Clear();
                        recalculating_ = true;
                        // Running totals in raw scaled units, kept exactly: a total past the range is
                        // reported once the scan is through.
                        std::vector<__int128> totals(parts.size(), 0);
                        std::vector<int> counted(parts.size(), 0);
                        auto add = [](__int128& total, std::int64_t v) { total += v; };
                        bool past = false;
                        ds->First();
                        while (!ds->Eof()) {
                            for (std::size_t k = 0; k < parts.size(); ++k) {
                                const Part& p = parts[k];
                                switch (p.sum->groupOperation_) {
                                case goSum:
                                case goAvg:
                                    if (p.field->IsNull()) break;
                                    // A value the totals cannot hold is left out, as a post
                                    // leaves it out, and reported after the scan.
                                    if (!fitsTotals(p.field)) {
                                        past = true;
                                        break;
                                    }
                                    if (p.sum->groupOperation_ == goAvg) ++counted[k];
                                    add(totals[k], TotalsScaled(p.field->AsFloat()).Raw());
                                    break;
                                case goCount:
                                    if (!p.field || !p.field->IsNull()) add(totals[k], OneRecord.Raw());
                                    break;
                                }
                            }
                            if (collect) virtualRecordList_->Add(ds->Bookmark());
                            ds->Next();
                        }
                        ds->First();
                        for (std::size_t k = 0; k < parts.size(); ++k)
                            if (!setRunning(parts[k].sum, totals[k], counted[k])) past = true;
                        if (past) throw EOverflow("Переполнение при суммировании");
                    } catch (...) {
                        ds->EnableControls();
                        throw;
                    }
                    ds->EnableControls();
                }
                OnAfterRecalcAll(this);
                rememberFilter();
            }
        }
    } catch (...) {
        rememberFilter();
        recalculating_ = false;
        DoSumListChanged();
        throw;
    }
    recalculating_ = false;
    DoSumListChanged();
}

// ---- Incremental updates ---------------------------------------------------------------------------

void TDBSumListProducer::DataSetAfterEdit(TDataSet*) {
    if (!active_) return;
    recordsIfShown_ = dataSet_ && dataSet_->Filtered() ? dataSet_->RecordCount() : -1;
    postedBookmark_ = virtualMode() ? dataSet_->Bookmark() : TBookmark();
    for (int i = 0; i < sumCollection_->Count(); ++i) {
        TDBSum* s = sumCollection_->Items(i);
        if (!takesPart(s)) continue;
        TField* f = partField(s);
        if (s->groupOperation_ == goCount) {
            s->oldValue_ = (!f || !f->IsNull()) ? OneRecord : Currency();
        } else {
            // A value the totals never counted is noted as Null: the post then counts the new one
            // as a value that was not there before.
            s->oldValue_ = countedScaled(f);
            s->oldVarValue_ = fitsTotals(f) ? f->Value() : Null();
        }
    }
}

void TDBSumListProducer::DataSetAfterInsert(TDataSet*) {
    if (!active_) return;
    recordsIfShown_ = dataSet_ && dataSet_->Filtered() ? dataSet_->RecordCount() + 1 : -1;
    postedBookmark_ = TBookmark();
    for (int i = 0; i < sumCollection_->Count(); ++i) {
        TDBSum* s = sumCollection_->Items(i);
        if (!takesPart(s)) continue;
        // A new record is in no total yet, whatever its field holds already (a value the dataset's
        // OnNewRecord gave it): the post counts it once.
        s->oldValue_ = Currency();
        s->oldVarValue_ = Null();
    }
    if (virtualMode()) {
        const TBookmark bm = dataSet_->Bookmark();
        if (!bm.IsEmpty()) {
            virtualRecordList_->Add(bm);
            postedBookmark_ = bm;
        } else {
            insertPending_ = true;
        }
    }
}

bool TDBSumListProducer::postedRecordShown() const {
    // While the record is edited nothing else joins or leaves the records, so a count short of the
    // one noted means the filter took it.
    return recordsIfShown_ < 0 || !dataSet_ || !dataSet_->Filtered() || dataSet_->RecordCount() >= recordsIfShown_;
}

void TDBSumListProducer::DataSetAfterPost(TDataSet*) {
    if (!active_) return;
    // A record the filter no longer takes left the dataset's records with the post, and the
    // current record is now another one: the posted record counts no more, as if deleted.
    const bool shown = postedRecordShown();
    recordsIfShown_ = -1;
    if (!shown) {
        for (int i = 0; i < sumCollection_->Count(); ++i) {
            TDBSum* s = sumCollection_->Items(i);
            if (!takesPart(s)) continue;
            const __int128 left = running(s) - s->oldValue_.Raw();
            if (s->groupOperation_ == goAvg)
                setRunning(s, left, s->avgCount_ - (VarIsNull(s->oldVarValue_) ? 0 : 1));
            else
                setRunning(s, left);
        }
        if (virtualMode() && !postedBookmark_.IsEmpty()) {
            const int i = FindVirtualRecord(postedBookmark_);
            if (i >= 0) virtualRecordList_->Delete(i);
        }
        insertPending_ = false;
        postedBookmark_ = TBookmark();
        DoSumListChanged();
        return;
    }
    postedBookmark_ = TBookmark();
    // A posted value the totals cannot hold is left out of them like a Null, every aggregate is
    // brought up to date, and then the overflow is reported.
    bool refused = false;
    for (int i = 0; i < sumCollection_->Count(); ++i) {
        TDBSum* s = sumCollection_->Items(i);
        if (!takesPart(s)) continue;
        TField* f = partField(s);
        const Currency o = s->oldValue_;
        const bool counted = s->groupOperation_ != goCount && fitsTotals(f);
        if (s->groupOperation_ != goCount && !f->IsNull() && !counted) refused = true;
        const __int128 added = counted ? __int128(TotalsScaled(f->AsFloat()).Raw()) : 0;
        bool fits = true;
        switch (s->groupOperation_) {
        case goSum:
            fits = setRunning(s, running(s) + added - o.Raw());
            break;
        case goAvg: {
            const bool wasNull = VarIsNull(s->oldVarValue_);
            int n = s->avgCount_;
            if (!counted && !wasNull)
                --n;
            else if (counted && wasNull)
                ++n;
            fits = setRunning(s, running(s) + added - o.Raw(), n);
            break;
        }
        case goCount:
            if (f && f->IsNull())
                fits = setRunning(s, running(s) - o.Raw());
            else
                fits = setRunning(s, running(s) - o.Raw() + OneRecord.Raw());
            break;
        }
        if (!fits) refused = true;
    }
    if (virtualMode() && insertPending_) {
        const TBookmark bm = dataSet_->Bookmark();
        const int n = virtualRecordList_->Count();
        int i = positionHint_ >= 0 && positionHint_ < n ? positionHint_ : 0;
        while (i < n && DataSetCompareBookmarks(dataSet_, virtualRecordList_->Strings(i), bm) < 0) ++i;
        while (i > 0 && DataSetCompareBookmarks(dataSet_, virtualRecordList_->Strings(i - 1), bm) > 0) --i;
        virtualRecordList_->Insert(i, bm);
    }
    insertPending_ = false;
    DoSumListChanged();
    if (refused) throw EOverflow("Переполнение при суммировании");
}

void TDBSumListProducer::DataSetBeforeDelete(TDataSet*) {
    dropPendingDelete();
    if (!active_) return;
    // A record deleted in the middle of an edit goes with the values the totals hold for it, those
    // it had when the edit began; the ones typed since were never posted and were never counted.
    const bool editing = dataSet_ && dataSet_->State() == dsEdit;
    for (int i = 0; i < sumCollection_->Count(); ++i) {
        TDBSum* s = sumCollection_->Items(i);
        if (!takesPart(s)) continue;
        TField* f = partField(s);
        PendingDelete d{s, 0, 0};
        switch (s->groupOperation_) {
        case goSum:
            d.taken = (editing ? s->oldValue_ : countedScaled(f)).Raw();
            break;
        case goAvg:
            d.taken = (editing ? s->oldValue_ : countedScaled(f)).Raw();
            d.avgValues = (editing ? !VarIsNull(s->oldVarValue_) : fitsTotals(f)) ? 1 : 0;
            break;
        case goCount:
            if (editing)
                d.taken = s->oldValue_.Raw();
            else if (!f || !f->IsNull())
                d.taken = OneRecord.Raw();
            break;
        }
        pendingDelete_.push_back(d);
    }
    if (virtualMode()) {
        pendingVirtualBookmark_ = dataSet_->Bookmark();
        pendingVirtualRecord_ = FindVirtualRecord(pendingVirtualBookmark_);
    }
    deletePending_ = true;
}

void TDBSumListProducer::dataSetAfterDelete(TDataSet*) {
    if (!deletePending_) return;
    const std::vector<PendingDelete> pending = std::move(pendingDelete_);
    const int virtualRecord = pendingVirtualRecord_;
    const TBookmark virtualBookmark = pendingVirtualBookmark_;
    dropPendingDelete();
    if (!active_) return;
    for (const PendingDelete& d : pending) {
        // Only aggregates still in the collection (a handler may have changed it meanwhile).
        bool present = false;
        for (int i = 0; i < sumCollection_->Count() && !present; ++i) present = sumCollection_->Items(i) == d.sum;
        if (!present) continue;
        // A total past the range shows 0 until a later change brings it back; the delete itself
        // went through.
        if (d.sum->groupOperation_ == goAvg)
            setRunning(d.sum, running(d.sum) - d.taken, d.sum->avgCount_ - d.avgValues);
        else
            setRunning(d.sum, running(d.sum) - d.taken);
    }
    if (virtualRecord >= 0 && virtualRecord < virtualRecordList_->Count() &&
        virtualRecordList_->Strings(virtualRecord) == virtualBookmark)
        virtualRecordList_->Delete(virtualRecord);
    DoSumListChanged();
}

void TDBSumListProducer::dropPendingDelete() {
    pendingDelete_.clear();
    deletePending_ = false;
    pendingVirtualRecord_ = -1;
    pendingVirtualBookmark_ = TBookmark();
}

void TDBSumListProducer::DataSetAfterCancel(TDataSet*) {
    if (!active_) return;
    insertPending_ = false;
    recordsIfShown_ = -1;
    postedBookmark_ = TBookmark();
}

void TDBSumListProducer::DataSetAfterOpen(TDataSet*) {
    if (!active_) return;
    RecalcAll();
}

void TDBSumListProducer::DataSetAfterClose(TDataSet*) {
    if (active_) {
        ClearSumValues();
        DoSumListChanged();
        recalculating_ = false;
    }
    virtualRecordList_->Clear();
    recordsIfShown_ = -1;
    postedBookmark_ = TBookmark();
}

void TDBSumListProducer::DataSetAfterScroll(TDataSet*) {
    if (!active_ || recalculating_) return;
    if (!dataSet_->Filtered()) {
        if (lastFiltered_) RecalcAll();
    } else if (!lastFiltered_ || dataSet_->Filter() != lastFilter_) {
        RecalcAll();
    }
}

void TDBSumListProducer::MasterDataSetAfterScroll(TDataSet*) {
    if (!active_ || recalculating_) return;
    RecalcAll();
}

// ---- Record numbers --------------------------------------------------------------------------------

int TDBSumListProducer::GetRecNo() {
    if (!virtualMode()) return dataSet_ ? dataSet_->RecNo() : 0;
    return FindVirtualRecord(dataSet_->Bookmark()) + 1;
}

void TDBSumListProducer::SetRecNo(int value) {
    if (!virtualMode()) {
        if (dataSet_) dataSet_->SetRecNo(value);
        return;
    }
    if (value >= 1 && value <= virtualRecordList_->Count())
        dataSet_->GotoBookmark(virtualRecordList_->Strings(value - 1));
}

int TDBSumListProducer::RecordCount() {
    if (!virtualMode()) return dataSet_ ? dataSet_->RecordCount() : 0;
    return virtualRecordList_->Count();
}

bool TDBSumListProducer::IsSequenced() {
    if (!dataSet_) return false;
    if (dataSet_->IsSequenced()) return true;
    if (!virtualRecords_ || !active_) return false;
    return virtualRecordList_->Count() > 0 || (dataSet_->Eof() && dataSet_->Bof());
}

int TDBSumListProducer::FindVirtualRecord(const TBookmark& bookmark) {
    const int n = virtualRecordList_->Count();
    if (n == 0) return -1;
    if (positionHint_ < 0 || positionHint_ >= n) positionHint_ = 0;
    const int c = DataSetCompareBookmarks(dataSet_, virtualRecordList_->Strings(positionHint_), bookmark);
    if (c == 0) return positionHint_;
    const int step = c > 0 ? -1 : 1;
    for (int i = positionHint_ + step; i >= 0 && i < n; i += step) {
        if (virtualRecordList_->Strings(i) == bookmark) {
            positionHint_ = i;
            return i;
        }
    }
    return -1;
}

// ==== TDBSumList ========================================================================================

TDBSumList::TDBSumList(TComponent* owner)
    : TComponent(owner), producer_(std::make_unique<TDBSumListProducer>(this)) {}

TDBSumList::~TDBSumList() {
    // The producer lets go of the dataset while this component still stands.
    producer_.reset();
}

void TDBSumList::SetDataSet(TDataSet* ds) {
    producer_->SetDataSet(ds);
    if (ds) ds->FreeNotification(this);
}

void TDBSumList::Loaded() {
    TComponent::Loaded();
    producer_->Loaded();
}

void TDBSumList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && producer_ && component == producer_->DataSet()) producer_->SetDataSet(nullptr);
}

namespace {
const bool sumPropertiesRegistered = [] {
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    RegisterPublishedProperties(
        TDBSum::StaticClass(),
        {MakeProperty<TDBSum>("FieldName", TypeInfoOf(tkLString, "String"), &TDBSum::FieldName, &TDBSum::SetFieldName),
         MakeProperty<TDBSum>("GroupOperation", EnumTypeInfo("TGroupOperation", {"goSum", "goAvg", "goCount"}),
                              &TDBSum::GroupOperation, &TDBSum::SetGroupOperation, goSum)});
    RegisterPublishedProperties(
        TDBSumList::StaticClass(),
        {MakeProperty<TDBSumList>("Active", boolean, &TDBSumList::Active, &TDBSumList::SetActive, 1),
         MakeProperty<TDBSumList>("DataSet", ClassTypeInfo(TDataSet::StaticClass()), &TDBSumList::DataSet,
                                  &TDBSumList::SetDataSet),
         MakeProperty<TDBSumList>("ExternalRecalc", boolean, &TDBSumList::ExternalRecalc,
                                  &TDBSumList::SetExternalRecalc, 0),
         MakeProperty<TDBSumList>("SumCollection", ClassTypeInfo(TDBSumCollection::StaticClass()),
                                  &TDBSumList::SumCollection, &TDBSumList::SetSumCollection),
         MakeProperty<TDBSumList>("VirtualRecords", boolean, &TDBSumList::VirtualRecords,
                                  &TDBSumList::SetVirtualRecords, 0)});
    return true;
}();
}  // namespace
