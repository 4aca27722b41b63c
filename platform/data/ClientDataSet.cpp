// TClientDataSet: rows from a provider, a file or nothing, a change log, and ApplyUpdates.
#include "data/DBClient.h"

#include "data/DataInternal.h"
#include "rtl/DateUtils.h"
#include "rtl/FileUtils.h"
#include "rtl/StoredFiles.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

using dbdetail::Msg;

TClientDataSet::TClientDataSet(TComponent* owner) : TDataSet(owner) {}

TClientDataSet::~TClientDataSet() {
    // Close here, while this class still exists, so that the file is written; the owner's
    // handlers are not called any more.
    CloseSilently();
}

void TClientDataSet::SetProvider(TCustomProvider* p) {
    if (p == provider_) return;
    if (provider_) RemoveFreeNotification(provider_);
    provider_ = p;
    if (p) FreeNotification(p);
}

void TClientDataSet::Notification(TComponent* component, TOperation operation) {
    TDataSet::Notification(component, operation);
    if (operation == opRemove && component == provider_) provider_ = nullptr;
}

TCustomProvider* TClientDataSet::resolveProvider() const {
    if (provider_) return provider_;
    if (providerName_.IsEmpty() || !Owner()) return nullptr;
    return dynamic_cast<TCustomProvider*>(Owner()->FindComponent(providerName_));
}

void TClientDataSet::CreateDataSet() {
    CheckInactive();
    auto packet = std::make_unique<TDataPacket>();
    if (FieldDefs()->Count() > 0) {
        packet->FieldDefs.Assign(*FieldDefs());
    } else {
        for (TField* f : *Fields()) {
            if (f->FieldKind() != fkData) continue;
            packet->FieldDefs.Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
        }
    }
    if (packet->FieldDefs.Count() == 0) DatabaseError("Нельзя создать набор данных без полей", this);
    pendingPacket_ = std::move(packet);
    try {
        Open();
    } catch (...) {
        pendingPacket_.reset();
        throw;
    }
}

void TClientDataSet::fetchPacket(TDataPacket& packet) {
    if (TCustomProvider* p = resolveProvider()) {
        p->GetRecords(packet);
        return;
    }
    if (!FileName().IsEmpty()) {
        readFile(FileName(), packet);
        return;
    }
    DatabaseError(DBText::NoDataProvider, this);
}

void TClientDataSet::loadPacket(TDataPacket& packet) {
    const int n = packet.FieldDefs.Count();
    for (const TRecordPtr& r : packet.Records)
        if (!r || r->FieldCount() != n) DatabaseError("Пакет данных: строки не соответствуют столбцам", this);
    FieldDefs()->Assign(packet.FieldDefs);
    packetKeys_ = packet.KeyColumns;
    ClearStoredRecords();
    ReserveStoredRecords(packet.Records.size());
    for (TRecordPtr& r : packet.Records) AppendStoredRecord(std::move(r));
    packet.Records.clear();
}

void TClientDataSet::takeOriginals() {
    // The stored records are the originals now; they are copied only when the first change comes (a
    // dataset that is only read never needs them).
    originals_.clear();
    originalsAreStore_ = true;
}

void TClientDataSet::keepOriginals(TUpdateKind change, std::uint64_t id, const TRecordPtr& before, int baseIndex) {
    if (!originalsAreStore_) return;
    originalsAreStore_ = false;
    // The store holds the first change already: the originals are the store without it.
    const int n = StoredRecordCount();
    originals_.clear();
    originals_.reserve(static_cast<std::size_t>(n) + 1);
    const int deletedAt = change == ukDelete ? std::clamp(baseIndex, 0, n) : -1;
    for (int i = 0; i < n; ++i) {
        if (i == deletedAt) originals_.push_back({id, before});
        const TStoredRecord& r = StoredRecord(i);
        if (r.id == id && change == ukInsert) continue;
        originals_.push_back({r.id, r.id == id && change == ukModify ? before : r.rec});
    }
    if (deletedAt == n) originals_.push_back({id, before});
}

void TClientDataSet::InternalOpen() {
    ++logEpoch_;
    if (pendingPacket_) {
        std::unique_ptr<TDataPacket> packet = std::move(pendingPacket_);
        loadPacket(*packet);
    } else {
        TDataPacket packet;
        fetchPacket(packet);
        loadPacket(packet);
    }
    takeOriginals();
    log_.clear();
    updateErrors_.clear();
    inDoubt_.clear();
}

void TClientDataSet::InternalClose() {
    ++logEpoch_;
    inDoubt_.clear();
    std::exception_ptr error;
    if (!FileName().IsEmpty() && !loadingFile_ && !UndoingFailedOpen()) {
        try {
            writeFile(FileName());
        } catch (...) {
            error = std::current_exception();
        }
    }
    originals_.clear();
    originalsAreStore_ = false;
    log_.clear();
    updateErrors_.clear();
    if (error) std::rethrow_exception(error);
}

namespace {
// The values of a record's key columns as one comparable text.
std::string recordKey(const TRecordData& r, const std::vector<int>& columns) {
    std::string key;
    for (int c : columns) {
        if (c < 0 || c >= r.FieldCount() || r.IsNull(c)) {
            key += '\0';
            continue;
        }
        key += static_cast<char>(1 + r.Kind(c));
        switch (r.Kind(c)) {
        case skBytes: {
            std::string_view b = r.Bytes(c);
            std::uint64_t n = b.size();
            key.append(reinterpret_cast<const char*>(&n), sizeof n);
            key.append(b.data(), b.size());
            break;
        }
        case skFloat: {
            double d = r.Float(c);
            key.append(reinterpret_cast<const char*>(&d), sizeof d);
            break;
        }
        default: {
            std::int64_t i = r.Int(c);
            key.append(reinterpret_cast<const char*>(&i), sizeof i);
            break;
        }
        }
    }
    return key;
}
}  // namespace

std::vector<int> TClientDataSet::refreshKeyColumns(const TDataPacket& packet) const {
    std::vector<int> columns;
    for (int i = 0; i < packet.FieldDefs.Count(); ++i) {
        TField* f = FindField(packet.FieldDefs.Items(i)->Name());
        if (f && f->FieldKind() == fkData && (f->ProviderFlags() & pfInKey)) columns.push_back(i);
    }
    if (columns.empty()) columns = packet.KeyColumns;
    return columns;
}

void TClientDataSet::InternalRefresh() {
    // Refused before anything changes: an apply on its way still finds the change log it sent.
    if (!log_.empty() || applying_) DatabaseError(DBText::ApplyBeforeRefresh, this);
    ++logEpoch_;
    TDataPacket packet;
    fetchPacket(packet);
    const std::vector<int> keys = refreshKeyColumns(packet);
    // Same layout and a key: records read again under the same key keep their ids. A key that
    // occurs twice on either side names no record for sure, so those records get new ids.
    std::unordered_map<std::string, std::uint64_t> oldIds;
    const bool sameLayout = packet.FieldDefs.Count() == FieldDefs()->Count();
    if (!keys.empty() && sameLayout) {
        std::unordered_set<std::string> ambiguous;
        for (int i = 0; i < StoredRecordCount(); ++i) {
            const TStoredRecord& r = StoredRecord(i);
            std::string k = recordKey(*r.rec, keys);
            if (!oldIds.emplace(k, r.id).second) ambiguous.insert(k);
        }
        std::unordered_set<std::string> seen;
        for (const TRecordPtr& r : packet.Records)
            if (r) {
                std::string k = recordKey(*r, keys);
                if (!seen.insert(k).second) ambiguous.insert(k);
            }
        for (const std::string& k : ambiguous) oldIds.erase(k);
    }
    loadPacket(packet);
    if (!oldIds.empty()) {
        std::vector<TStoredRecord> fresh;
        fresh.reserve(static_cast<std::size_t>(StoredRecordCount()));
        for (int i = 0; i < StoredRecordCount(); ++i) fresh.push_back(StoredRecord(i));
        ClearStoredRecords();
        ReserveStoredRecords(fresh.size());
        for (TStoredRecord& r : fresh) {
            auto it = oldIds.find(recordKey(*r.rec, keys));
            InsertStoredRecord(StoredRecordCount(), it == oldIds.end() ? r.id : it->second, std::move(r.rec));
        }
    }
    takeOriginals();
    // What the source holds now is shown: nothing is in doubt any more.
    inDoubt_.clear();
}

// ---- change log ------------------------------------------------------------------------------
void TClientDataSet::RecordInserted(std::uint64_t id, const TRecordPtr&) {
    keepOriginals(ukInsert, id, TRecordPtr(), -1);
    log_.push_back({ukInsert, id, {}, -1});
}

void TClientDataSet::RecordModified(std::uint64_t id, const TRecordPtr& before, const TRecordPtr&) {
    keepOriginals(ukModify, id, before, -1);
    log_.push_back({ukModify, id, before, -1});
}

void TClientDataSet::RecordDeleted(std::uint64_t id, const TRecordPtr& before, int baseIndex) {
    keepOriginals(ukDelete, id, before, baseIndex);
    log_.push_back({ukDelete, id, before, baseIndex});
}

void TClientDataSet::checkNotApplying() const {
    if (applying_) DatabaseError(DBText::ApplyOnItsWay, this);
}

bool TClientDataSet::UndoLastChange(bool followChange) {
    CheckActive();
    checkNotApplying();
    ++logEpoch_;
    if (State() == dsEdit || State() == dsInsert) Cancel();
    if (log_.empty()) return false;
    LogEntry e = log_.back();
    log_.pop_back();
    std::uint64_t follow = 0;
    switch (e.kind) {
    case ukInsert: {
        int b = FindStoredRecord(e.id);
        if (b >= 0) RemoveStoredRecord(b);
        break;
    }
    case ukModify: {
        int b = FindStoredRecord(e.id);
        if (b >= 0) ReplaceStoredRecord(b, e.before);
        follow = e.id;
        break;
    }
    case ukDelete:
        InsertStoredRecord(e.baseIndex, e.id, e.before);
        follow = e.id;
        break;
    }
    ResyncView(followChange && follow ? follow : CurrentRecordId());
    return true;
}

void TClientDataSet::CancelUpdates() {
    CheckActive();
    checkNotApplying();
    ++logEpoch_;
    // Whatever was in doubt is dropped with the rest; the caller reads the source again.
    inDoubt_.clear();
    if (State() == dsEdit || State() == dsInsert) Cancel();
    if (log_.empty()) return;
    std::uint64_t current = CurrentRecordId();
    ClearStoredRecords();
    ReserveStoredRecords(originals_.size());
    for (const Original& o : originals_) InsertStoredRecord(StoredRecordCount(), o.id, o.rec);
    log_.clear();
    ResyncView(current);
}

void TClientDataSet::MergeChangeLog() {
    CheckActive();
    checkNotApplying();
    ++logEpoch_;
    inDoubt_.clear();
    takeOriginals();
    log_.clear();
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
    if (!Active()) return usUnmodified;
    if (State() == dsInsert) return usInserted;
    std::uint64_t id = CurrentRecordId();
    TUpdateStatus st = usUnmodified;
    for (const LogEntry& e : log_) {
        if (e.id != id) continue;
        if (e.kind == ukInsert) return usInserted;
        if (e.kind == ukModify) st = usModified;
    }
    return st;
}

void TClientDataSet::deltaColumns(TUpdateDelta& delta) const {
    delta.FieldDefs = FieldDefs();
    delta.FieldFlags.clear();
    for (int i = 0; i < FieldDefs()->Count(); ++i) {
        TField* f = FindField(FieldDefs()->Items(i)->Name());
        delta.FieldFlags.push_back(f ? f->ProviderFlags() : TProviderFlags(pfInUpdate | pfInWhere));
    }
}

void TClientDataSet::pendingChanges(Pending& p) const {
    std::unordered_map<std::uint64_t, const Original*> original;
    for (const Original& o : originals_) original[o.id] = &o;

    // The net change of every record, in the order the records were first changed.
    std::vector<std::uint64_t> ids;
    std::unordered_set<std::uint64_t> seen;
    for (const LogEntry& e : log_)
        if (seen.insert(e.id).second) ids.push_back(e.id);

    TUpdateDelta& delta = p.delta;
    deltaColumns(delta);
    for (std::uint64_t id : ids) {
        auto it = original.find(id);
        TRecordPtr before = it != original.end() ? it->second->rec : TRecordPtr();
        int b = FindStoredRecord(id);
        TRecordPtr now = b >= 0 ? StoredRecord(b).rec : TRecordPtr();
        TDeltaRecord d;
        if (!before && !now) {
            p.unchanged.push_back(id);  // inserted and deleted again
            continue;
        }
        if (!before) {
            d.UpdateKind = ukInsert;
            d.NewValues = now;
        } else if (!now) {
            d.UpdateKind = ukDelete;
            d.OldValues = before;
        } else {
            if (before->SameValues(*now)) {
                p.unchanged.push_back(id);
                continue;
            }
            d.UpdateKind = ukModify;
            d.OldValues = before;
            d.NewValues = now;
        }
        delta.Records.push_back(d);
        p.deltaIds.push_back(id);
    }
    delta.Name = describe(delta.Records);
}

void TClientDataSet::sentInDoubt(Pending& p) const {
    deltaColumns(p.delta);
    // In the order the records were first changed, as far as the log still holds them.
    std::vector<std::uint64_t> ids;
    std::unordered_set<std::uint64_t> seen;
    for (const LogEntry& e : log_)
        if (inDoubt_.count(e.id) && seen.insert(e.id).second) ids.push_back(e.id);
    for (const auto& d : inDoubt_)
        if (seen.insert(d.first).second) ids.push_back(d.first);
    for (std::uint64_t id : ids) {
        p.delta.Records.push_back(inDoubt_.at(id));
        p.deltaIds.push_back(id);
    }
    p.delta.Name = describe(p.delta.Records);
}

void TClientDataSet::takeSettled(const Pending& sent, const std::vector<bool>& stored) {
    if (originalsAreStore_) {
        // The originals are about to differ from the store: they get a copy of their own.
        originals_.clear();
        for (int i = 0; i < StoredRecordCount(); ++i) originals_.push_back({StoredRecord(i).id, StoredRecord(i).rec});
        originalsAreStore_ = false;
    }
    std::vector<TDeltaRecord> found;
    for (std::size_t i = 0; i < sent.deltaIds.size(); ++i) {
        const std::uint64_t id = sent.deltaIds[i];
        inDoubt_.erase(id);
        if (i >= stored.size() || !stored[i]) continue;
        found.push_back(sent.delta.Records[i]);
        // The source holds what that apply left: it is this record's original now, and only what
        // changed since is sent.
        const TDeltaRecord& d = sent.delta.Records[i];
        const TRecordPtr after = d.UpdateKind == ukDelete ? TRecordPtr() : d.NewValues;
        auto at = std::find_if(originals_.begin(), originals_.end(), [id](const Original& o) { return o.id == id; });
        if (at != originals_.end()) {
            if (after)
                at->rec = after;
            else
                originals_.erase(at);
        } else if (after) {
            // Placed before the first original that the store holds after this record.
            const int here = FindStoredRecord(id);
            auto pos = originals_.end();
            if (here >= 0) {
                std::unordered_map<std::uint64_t, int> index;
                for (int k = 0; k < StoredRecordCount(); ++k) index[StoredRecord(k).id] = k;
                pos = std::find_if(originals_.begin(), originals_.end(), [&](const Original& o) {
                    auto it = index.find(o.id);
                    return it != index.end() && it->second > here;
                });
            }
            originals_.insert(pos, {id, after});
        }
        // A record whose change was taken back meanwhile differs from what is stored now: the log
        // says so, as the change that brings the source back to it would.
        const bool logged = std::any_of(log_.begin(), log_.end(), [id](const LogEntry& e) { return e.id == id; });
        const int b = FindStoredRecord(id);
        if (logged) continue;
        if (after && b < 0)
            log_.push_back({ukDelete, id, after, static_cast<int>(StoredRecordCount())});
        else if (!after && b >= 0)
            log_.push_back({ukInsert, id, {}, -1});
        else if (after && !after->SameValues(*StoredRecord(b).rec))
            log_.push_back({ukModify, id, after, -1});
    }
    settled_ = describe(found);
}

void TClientDataSet::takeResults(Pending& p, std::vector<TUpdateResult>& results) {
    results.resize(p.delta.Records.size());
    std::vector<std::uint64_t> done = p.unchanged;
    bool inDoubt = false;
    AnsiString doubt;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const std::uint64_t id = p.deltaIds[i];
        if (results[i].Applied) {
            done.push_back(id);
            inDoubt_.erase(id);
            continue;
        }
        if (results[i].InDoubt) {
            // Pending still, and settled before it is sent again.
            inDoubt_[id] = p.delta.Records[i];
            inDoubt = true;
            if (doubt.IsEmpty()) doubt = results[i].ErrorMessage;
            continue;
        }
        TUpdateError err;
        err.UpdateKind = p.delta.Records[i].UpdateKind;
        err.Message = results[i].ErrorMessage;
        err.ErrorCode = results[i].ErrorCode;
        if (err.UpdateKind != ukDelete) {
            std::string bm(8, '\0');
            std::uint64_t n = id;
            for (int k = 7; k >= 0; --k) {
                bm[k] = static_cast<char>(n & 0xFF);
                n >>= 8;
            }
            err.Bookmark = TBookmark(bm);
        }
        updateErrors_.push_back(err);
    }
    mergeApplied(done, p.delta.Records, results);

    if (inDoubt) {
        if (doubt.IsEmpty())
            doubt = "Сервер не ответил на COMMIT: сохранены ли изменения, неизвестно";
        throw EUpdatesInDoubt(Name().IsEmpty() ? doubt : Name() + ": " + doubt);
    }
    if (!updateErrors_.empty()) {
        AnsiString first;
        for (const TUpdateError& e : updateErrors_)
            if (!e.Message.IsEmpty()) {
                first = e.Message;
                break;
            }
        if (first.IsEmpty()) first = "Изменения не сохранены";
        DatabaseError(first, this);
    }
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
    // An apply on its way has the change log; so has one that posting the row in edit started (an
    // AfterPost that saves).
    checkNotApplying();
    CheckBrowseMode();
    checkNotApplying();
    updateErrors_.clear();
    settled_ = AnsiString();
    if (log_.empty() && inDoubt_.empty()) return 0;
    TCustomProvider* provider = resolveProvider();
    if (!provider) DatabaseError(DBText::NoDataProvider, this);
    if (!inDoubt_.empty()) {
        Pending sent;
        sentInDoubt(sent);
        std::vector<bool> stored;
        provider->SettleUpdates(sent.delta, stored);
        takeSettled(sent, stored);
    }
    if (log_.empty()) return 0;
    Pending p;
    pendingChanges(p);
    std::vector<TUpdateResult> results;
    if (!p.delta.Records.empty()) provider->ApplyUpdates(p.delta, maxErrors, results);
    takeResults(p, results);
    return 0;
}

void TClientDataSet::ApplyUpdatesAsync(int maxErrors, TDataDone done) {
    if (applying_) {
        done(nullptr);
        return;
    }
    TCustomProvider* provider = nullptr;
    try {
        CheckBrowseMode();
        // Posting the row in edit may have started an apply of its own (an AfterPost that saves): that
        // one sends the changes, and this one does nothing, as while any other apply is on its way.
        if (!applying_) {
            updateErrors_.clear();
            settled_ = AnsiString();
            if (!log_.empty() || !inDoubt_.empty()) {
                provider = resolveProvider();
                if (!provider) DatabaseError(DBText::NoDataProvider, this);
            }
        }
    } catch (...) {
        done(std::current_exception());
        return;
    }
    if (!provider) {
        done(nullptr);
        return;
    }
    applying_ = true;
    if (inDoubt_.empty()) {
        sendChanges(maxErrors, std::move(done));
        return;
    }
    // Nothing in doubt is sent again before the source has been asked whether it holds it.
    auto sent = std::make_shared<Pending>();
    sentInDoubt(*sent);
    const unsigned epoch = logEpoch_;
    provider->SettleUpdatesAsync(
        sent->delta, WhileAlive([this, sent, epoch, maxErrors, done = std::move(done)](
                                    std::exception_ptr error, std::vector<bool> stored) mutable {
            if (!error && epoch != logEpoch_) {
                error = std::make_exception_ptr(EDatabaseError("Изменения не сохранены: набор данных закрыт"));
            }
            if (error) {
                applying_ = false;
                done(error);
                return;
            }
            takeSettled(*sent, stored);
            sendChanges(maxErrors, std::move(done));
        }));
}

void TClientDataSet::sendChanges(int maxErrors, TDataDone done) {
    auto p = std::make_shared<Pending>();
    TCustomProvider* provider = nullptr;
    try {
        provider = resolveProvider();
        if (!provider) DatabaseError(DBText::NoDataProvider, this);
        pendingChanges(*p);
    } catch (...) {
        applying_ = false;
        done(std::current_exception());
        return;
    }
    const unsigned epoch = logEpoch_;
    // The provider reads the delta's columns now; the records it keeps are shared and never change.
    provider->ApplyUpdatesAsync(
        p->delta, maxErrors,
        WhileAlive([this, p, epoch, done = std::move(done)](std::exception_ptr error, std::vector<TUpdateResult> results) {
            applying_ = false;
            if (!error) {
                try {
                    if (epoch == logEpoch_) {
                        p->delta.FieldDefs = FieldDefs();
                        takeResults(*p, results);
                    } else {
                        // Closed meanwhile: nothing is left to take the results into, but what failed is
                        // still reported as failed.
                        for (const TUpdateResult& r : results) {
                            if (r.InDoubt) throw EUpdatesInDoubt(r.ErrorMessage);
                            if (!r.Applied)
                                DatabaseError(r.ErrorMessage.IsEmpty() ? AnsiString("Изменения не сохранены")
                                                                       : r.ErrorMessage,
                                              this);
                        }
                    }
                } catch (...) {
                    error = std::current_exception();
                }
            }
            done(error);
        }));
}

std::vector<int> TClientDataSet::keyColumns() const {
    std::vector<int> columns;
    for (int i = 0; i < FieldDefs()->Count(); ++i) {
        TField* f = FindField(FieldDefs()->Items(i)->Name());
        if (f && f->FieldKind() == fkData && (f->ProviderFlags() & pfInKey)) columns.push_back(i);
    }
    if (columns.empty())
        for (int c : packetKeys_)
            if (c >= 0 && c < FieldDefs()->Count()) columns.push_back(c);
    return columns;
}

AnsiString TClientDataSet::describe(const std::vector<TDeltaRecord>& records) const {
    if (records.empty()) return AnsiString();
    const AnsiString caption = changesCaption_.IsEmpty() ? Name() : changesCaption_;
    const std::vector<int> keys = keyColumns();
    AnsiString list;
    for (const TDeltaRecord& d : records) {
        const TRecordData* r = d.NewValues ? d.NewValues.get() : d.OldValues.get();
        if (!r) continue;
        AnsiString one;
        if (OnDescribeChange)
            ReadRecord(*r, [&] { OnDescribeChange(const_cast<TClientDataSet*>(this), d.UpdateKind, one); });
        if (one.IsEmpty()) one = keyValuesText(*r, keys);
        if (!one.IsEmpty()) list += (list.IsEmpty() ? "" : "; ") + one;
    }
    return list.IsEmpty() ? caption : caption + ": " + list;
}

AnsiString TClientDataSet::keyValuesText(const TRecordData& r, const std::vector<int>& keys) const {
    AnsiString one;
    for (int c : keys) {
        if (c >= r.FieldCount()) continue;
        AnsiString v;
        if (!r.IsNull(c)) {
            switch (r.Kind(c)) {
            case skInteger:
                v = IntToStr(r.Int(c));
                break;
            case skCurrency:
                v = FloatToStr(static_cast<double>(r.Int(c)) / 10000.0);
                break;
            case skFloat: {
                const TFieldType t = FieldDefs()->Items(c)->DataType();
                v = t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp ? DateTimeToStr(r.Float(c))
                                                                                      : FloatToStr(r.Float(c));
                break;
            }
            case skBytes:
                v = AnsiString(std::string(r.Bytes(c)));
                break;
            }
        }
        one += (one.IsEmpty() ? "" : ", ") + v;
    }
    return one;
}

AnsiString TClientDataSet::DescribeChanges(bool inDoubtOnly) const {
    if (!Active()) return AnsiString();
    Pending p;
    if (inDoubtOnly)
        sentInDoubt(p);
    else
        pendingChanges(p);
    return p.delta.Name;
}

void TClientDataSet::FetchAsync(TDataDone done, bool reopen) {
    // Takes what the provider has made ready (or, without one, reads the file as Open does).
    auto take = [this, reopen](std::exception_ptr& error) {
        if (error) return;
        try {
            // A record begun after the rows were asked for (in edit, or inserted and not posted) is
            // newer than they are: their arrival neither posts it (as a refresh asked for now would)
            // nor drops it, but is refused as with changes pending, the record as it was.
            if (Active() && (State() == dsEdit || State() == dsInsert)) DatabaseError(DBText::ApplyBeforeRefresh, this);
            Renew(reopen);
        } catch (...) {
            error = std::current_exception();
        }
    };
    TCustomProvider* provider = resolveProvider();
    if (!provider) {
        std::exception_ptr error;
        take(error);
        done(error);
        return;
    }
    provider->FetchAhead(WhileAlive([take, done = std::move(done)](std::exception_ptr error) {
        take(error);
        done(error);
    }));
}

void TCustomProvider::ApplyUpdatesAsync(const TUpdateDelta& delta, int maxErrors, TApplyDone done) {
    std::vector<TUpdateResult> results;
    try {
        ApplyUpdates(delta, maxErrors, results);
    } catch (...) {
        done(std::current_exception(), {});
        return;
    }
    done(nullptr, std::move(results));
}

void TCustomProvider::SettleUpdates(const TUpdateDelta& sent, std::vector<bool>& stored) {
    stored.assign(sent.Records.size(), false);
}

void TCustomProvider::SettleUpdatesAsync(const TUpdateDelta& sent, TSettleDone done) {
    std::vector<bool> stored;
    try {
        SettleUpdates(sent, stored);
    } catch (...) {
        done(std::current_exception(), {});
        return;
    }
    done(nullptr, std::move(stored));
}

void TClientDataSet::mergeApplied(const std::vector<std::uint64_t>& ids, const std::vector<TDeltaRecord>&,
                                  const std::vector<TUpdateResult>&) {
    if (ids.empty()) return;
    std::unordered_set<std::uint64_t> applied(ids.begin(), ids.end());
    // The log keeps only the entries of records whose change failed.
    log_.erase(std::remove_if(log_.begin(), log_.end(), [&](const LogEntry& e) { return applied.count(e.id) > 0; }),
               log_.end());
    // Originals: applied records take their current state (or leave, when deleted); the rest
    // keep theirs. The order follows the store, with records deleted but not yet applied kept
    // where they were.
    std::unordered_map<std::uint64_t, TRecordPtr> stored;
    for (int i = 0; i < StoredRecordCount(); ++i) stored[StoredRecord(i).id] = StoredRecord(i).rec;
    std::unordered_map<std::uint64_t, std::size_t> oldIndex;
    for (std::size_t i = 0; i < originals_.size(); ++i) oldIndex[originals_[i].id] = i;

    std::vector<Original> merged;
    merged.reserve(originals_.size() + ids.size());
    std::size_t nextOld = 0;
    auto flushOldUpTo = [&](std::size_t limit) {
        // originals that are no longer stored (deleted, change pending) keep their place
        for (; nextOld < limit; ++nextOld) {
            const Original& o = originals_[nextOld];
            if (stored.count(o.id) == 0 && applied.count(o.id) == 0) merged.push_back(o);
        }
    };
    for (int i = 0; i < StoredRecordCount(); ++i) {
        std::uint64_t id = StoredRecord(i).id;
        auto old = oldIndex.find(id);
        if (old != oldIndex.end()) {
            flushOldUpTo(old->second + 1);
            merged.push_back({id, applied.count(id) ? StoredRecord(i).rec : originals_[old->second].rec});
        } else if (applied.count(id)) {
            merged.push_back({id, StoredRecord(i).rec});  // an applied insert
        }
    }
    flushOldUpTo(originals_.size());
    originals_ = std::move(merged);
}

// ---- files -----------------------------------------------------------------------------------
void TClientDataSet::readFile(const AnsiString& fileName, TDataPacket& packet) {
    ReadXmlDataPacket(LoadStoredFile(fileName), packet);
}

void TClientDataSet::writeFile(const AnsiString& fileName) const {
    std::vector<TRecordPtr> rows;
    rows.reserve(static_cast<std::size_t>(StoredRecordCount()));
    for (int i = 0; i < StoredRecordCount(); ++i) rows.push_back(StoredRecord(i).rec);
    // Replaced in one step: a failed write never leaves half a file behind, nor the old one emptied.
    SaveStoredFile(fileName, WriteXmlDataPacket(*FieldDefs(), rows));
}

void TClientDataSet::LoadFromFile(const AnsiString& fileName) {
    AnsiString name = fileName.IsEmpty() ? FileName() : fileName;
    auto packet = std::make_unique<TDataPacket>();
    readFile(name, *packet);
    if (Active()) {
        loadingFile_ = true;
        try {
            Close();
        } catch (...) {
            loadingFile_ = false;
            throw;
        }
        loadingFile_ = false;
    }
    pendingPacket_ = std::move(packet);
    try {
        Open();
    } catch (...) {
        pendingPacket_.reset();
        throw;
    }
}

void TClientDataSet::SaveToFile(const AnsiString& fileName) {
    CheckActive();
    writeFile(fileName.IsEmpty() ? FileName() : fileName);
}
