// Client datasets: an editable in-memory copy of rows fetched from a provider (or loaded from a
// file, or created empty), with a change log that is applied back through the provider.
//
// The client dataset talks to its source only through TCustomProvider:
// - GetRecords fills a TDataPacket with the column definitions and every row of the source;
// - ApplyUpdates receives a TUpdateDelta (one entry per changed record: inserted, modified or
//   deleted, each with the original values as fetched and the new values) and reports per entry
//   whether it was applied and, if not, why. The provider decides how rows are found (by key
//   fields, ProviderFlags pfInKey) and must report a row that changed nothing in the source
//   ("affected rows 0") as an error of that entry, so that nothing is lost silently.
// The database provider (TDataSetProvider over a query) lives in db/; tests use in-memory ones.
// CreateDataSet makes a client dataset with no source at all: the in-memory dataset that tests of
// data-aware controls (and screens with their own rows) use.
//
// Refresh fetches the rows again. A record read again under the same key (the fields flagged
// pfInKey, else the key columns the provider names) keeps its bookmark; a record that is gone, or
// every record of a dataset without a key, gets none back, so no old bookmark reaches another
// record.
//
// The change log: every Post and Delete adds an entry. ChangeCount is the number of entries;
// UndoLastChange takes back the newest, CancelUpdates all of them; MergeChangeLog makes the
// current rows the new originals. ApplyUpdates sends the net change of every changed record (a
// record inserted and deleted again sends nothing) and merges the entries that were applied;
// failed ones stay in the log.
//
// A change whose COMMIT went unanswered (the session was lost while the server had it) may be stored
// or not: it stays in the log, in doubt, and the next apply first asks the provider whether the
// source holds what that apply would have left (SettleUpdates). A change found there is not sent
// again: the dataset takes it as its original and sends only what changed since. While an apply is
// on its way its results are never thrown away: the change log cannot be undone, cancelled, merged
// or refreshed meanwhile.
#pragma once

#include "data/DB.h"

#include <exception>
#include <functional>
#include <unordered_map>
#include <vector>

// What a provider delivers: the columns and every row (laid out by FieldDefs), and the columns
// that identify a row in the source (its table's primary key; empty when none is known).
struct TDataPacket {
    TFieldDefs FieldDefs;
    std::vector<TRecordPtr> Records;
    std::vector<int> KeyColumns;
};

enum TUpdateKind { ukModify, ukInsert, ukDelete };

struct TDeltaRecord {
    TUpdateKind UpdateKind = ukModify;
    TRecordPtr OldValues;  // as fetched (none for ukInsert)
    TRecordPtr NewValues;  // as now (none for ukDelete)
};

struct TUpdateDelta {
    // What these changes are, for the operator (a save on its way is named so).
    AnsiString Name;
    const TFieldDefs* FieldDefs = nullptr;
    // Per column of FieldDefs: the client field's ProviderFlags (pfInUpdate | pfInWhere when the
    // client has no field of that name).
    std::vector<TProviderFlags> FieldFlags;
    std::vector<TDeltaRecord> Records;
};

struct TUpdateResult {
    bool Applied = false;
    // Sent and committed, but the COMMIT's answer was lost: whether it is stored is not known.
    bool InDoubt = false;
    AnsiString ErrorMessage;  // why it was not applied (empty when stopped before reaching it)
    int ErrorCode = 0;
};

// An apply whose COMMIT went unanswered: its changes stay pending, in doubt, until the next apply has
// settled them against the source.
PLANTMON_EXCEPTION(EUpdatesInDoubt, EDatabaseError);

// What follows work done without waiting: the failure, or null.
using TDataDone = std::function<void(std::exception_ptr)>;
// What follows an apply done without waiting: the failure that refused the whole apply (or null),
// and one result per delta record.
using TApplyDone = std::function<void(std::exception_ptr, std::vector<TUpdateResult>)>;
// What follows a settle done without waiting: the failure (or null), and per record whether the source
// holds it.
using TSettleDone = std::function<void(std::exception_ptr, std::vector<bool>)>;

class TCustomProvider : public TComponent {
    PLANTMON_CLASS(TCustomProvider, TComponent)
public:
    explicit TCustomProvider(TComponent* owner) : TComponent(owner) {}
    // Fills packet.FieldDefs and packet.Records from the source (opening it as needed).
    virtual void GetRecords(TDataPacket& packet) = 0;
    // Applies delta; results gets one entry per delta record. When more than maxErrors records
    // fail (maxErrors -1: no limit) the provider stops and undoes what it applied (every result
    // then reads not applied). Returns the number of failed records.
    virtual int ApplyUpdates(const TUpdateDelta& delta, int maxErrors, std::vector<TUpdateResult>& results) = 0;

    // ---- Without waiting: a source that must wait for its rows (a database) does so elsewhere, and
    // done follows on the main thread. Neither raises; a failure goes to done.
    // Makes the source's rows ready; a GetRecords while done runs hands them over without waiting.
    // The default has nothing to make ready.
    virtual void FetchAhead(TDataDone done) { done(nullptr); }
    // ApplyUpdates, its results given to done. The default applies at once.
    virtual void ApplyUpdatesAsync(const TUpdateDelta& delta, int maxErrors, TApplyDone done);

    // ---- Changes in doubt: sent, and their COMMIT went unanswered ----
    // For each record of sent (as an earlier apply sent it), whether the source holds what that apply
    // would have left: the row inserted or modified with those values, or a deleted row gone. A
    // provider that never leaves a change in doubt is never asked; the default finds nothing.
    virtual void SettleUpdates(const TUpdateDelta& sent, std::vector<bool>& stored);
    // SettleUpdates without waiting; the default settles at once.
    virtual void SettleUpdatesAsync(const TUpdateDelta& sent, TSettleDone done);
};

// Names one changed record for the operator. The fields read the record as the change leaves it (a
// deleted record as it was); Name comes empty, and a name left empty is the record's key values.
using TDescribeChangeEvent = TClosure<void(TDataSet* DataSet, TUpdateKind Kind, AnsiString& Name)>;

// Status of a record in the change log.
enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };

// One record that failed in the last ApplyUpdates.
struct TUpdateError {
    TUpdateKind UpdateKind = ukModify;
    TBookmark Bookmark;  // the record in this dataset (empty for a deleted record)
    AnsiString Message;
    int ErrorCode = 0;
};

class TClientDataSet : public TDataSet {
    PLANTMON_CLASS(TClientDataSet, TDataSet)
public:
    explicit TClientDataSet(TComponent* owner);
    ~TClientDataSet() override;

    // ---- Source ----
    TCustomProvider* Provider() const noexcept { return provider_; }
    void SetProvider(TCustomProvider* p);
    // A provider looked up by name among the components of this dataset's owner at open.
    const AnsiString& ProviderName() const noexcept { return providerName_; }
    void SetProviderName(const AnsiString& n) { providerName_ = n; }
    // Opens an empty dataset with the columns of FieldDefs (or of the persistent data fields when
    // FieldDefs is empty).
    void CreateDataSet();

    // ---- Files (XML data packets) ----
    // Open reads FileName when there is no provider; Close writes it (after BeforeClose).
    const AnsiString& FileName() const noexcept { return fileName_; }
    void SetFileName(const AnsiString& f) { fileName_ = f; }
    // Replaces the rows (and, when closed, the columns) with those of the file and opens.
    void LoadFromFile(const AnsiString& fileName = AnsiString());
    // Writes the columns and the current rows.
    void SaveToFile(const AnsiString& fileName = AnsiString());

    // ---- Change log ----
    int ChangeCount() const noexcept { return static_cast<int>(log_.size()); }
    void CancelUpdates();
    bool UndoLastChange(bool followChange);
    void MergeChangeLog();
    // Sends the changes to the provider. Applied records leave the log; failed ones stay. When a
    // record failed, raises EDatabaseError with the first failure's message after the log is
    // updated (UpdateErrors lists them all); otherwise returns 0. Changes left in doubt by an
    // earlier apply are settled first; changes this apply leaves in doubt raise EUpdatesInDoubt.
    // Raises while an ApplyUpdatesAsync is on its way (its posting of the row in edit included).
    int ApplyUpdates(int maxErrors);
    const std::vector<TUpdateError>& UpdateErrors() const noexcept { return updateErrors_; }
    // Changes whose last apply's COMMIT went unanswered, not settled yet.
    int InDoubtCount() const noexcept { return static_cast<int>(inDoubt_.size()); }
    // The changes the last apply found stored already (by an earlier apply whose answer was lost) and
    // so did not send again, named as DescribeChanges names them; empty when there were none.
    const AnsiString& SettledChanges() const noexcept { return settled_; }
    // What the changes are called when named to the operator; the dataset's Name when empty.
    const AnsiString& ChangesCaption() const noexcept { return changesCaption_; }
    void SetChangesCaption(const AnsiString& c) { changesCaption_ = c; }
    // The pending changes named for the operator (only those in doubt when inDoubtOnly): the caption,
    // then each changed record as OnDescribeChange names it, else by its key values ("Константы:
    // A_CONST; B_CONST"); empty when there are none. An apply names its write on the connection so, and
    // SettledChanges names what it found stored so.
    AnsiString DescribeChanges(bool inDoubtOnly = false) const;
    TDescribeChangeEvent OnDescribeChange;

    // ---- Without waiting (the provider's FetchAhead and ApplyUpdatesAsync); done follows on the
    // main thread, and is not called once this dataset has been freed. Neither raises.
    // Fetches the rows and takes them in one step: a closed dataset opens on them, an open one reads
    // them as Refresh does, or with reopen is closed and opened on them (the cursor on the first row).
    // A failure leaves the dataset as it was; so does a record in edit or inserted when the rows come
    // (begun after they were asked for), which refuses them as pending changes do and stays as it is.
    void FetchAsync(TDataDone done, bool reopen = false);
    // ApplyUpdates: the failure it would raise goes to done. While it runs the records cannot be
    // changed, and another apply does nothing but call its done with nothing; so does an apply whose
    // posting of the row in edit started one (an AfterPost that saves): one apply, one write.
    void ApplyUpdatesAsync(int maxErrors, TDataDone done);
    // An ApplyUpdatesAsync has not come back yet.
    bool Applying() const noexcept { return applying_; }
    // The change status of the current record.
    TUpdateStatus UpdateStatus() const;

    // ---- Order ----
    const AnsiString& IndexFieldNames() const { return SortFields(); }
    void SetIndexFieldNames(const AnsiString& names) { SetSortFields(names); }

    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool r) { readOnly_ = r; }

    // ---- Aggregates ----
    // While set, the aggregate fields (AggFields) keep their values over the records.
    bool AggregatesActive() const noexcept { return aggregatesActive_; }
    void SetAggregatesActive(bool b);

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalRefresh() override;
    bool GetCanModify() const override { return !readOnly_ && !applying_; }
    void RecordInserted(std::uint64_t id, const TRecordPtr& rec) override;
    void RecordModified(std::uint64_t id, const TRecordPtr& before, const TRecordPtr& after) override;
    void RecordDeleted(std::uint64_t id, const TRecordPtr& before, int baseIndex) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    struct LogEntry {
        TUpdateKind kind;
        std::uint64_t id;
        TRecordPtr before;  // the record before this change (none for an insert)
        int baseIndex;      // for a delete: where the record stood
    };
    struct Original {
        std::uint64_t id;
        TRecordPtr rec;
    };
    TCustomProvider* resolveProvider() const;
    void fetchPacket(TDataPacket& packet);
    // Takes the packet's records over (the packet is left without them).
    void loadPacket(TDataPacket& packet);
    // The columns that identify a record of packet: the pfInKey fields, else the packet's key.
    std::vector<int> refreshKeyColumns(const TDataPacket& packet) const;
    // The stored records become the originals.
    void takeOriginals();
    // Before the first change since takeOriginals is logged: the originals are copied from the store,
    // which holds that change already (an insert of id, a modification of id from before, or a delete
    // of id, before, from baseIndex).
    void keepOriginals(TUpdateKind change, std::uint64_t id, const TRecordPtr& before, int baseIndex);
    void mergeApplied(const std::vector<std::uint64_t>& ids, const std::vector<TDeltaRecord>& delta,
                      const std::vector<TUpdateResult>& results);
    // The delta of the change log (and the records that changed nothing), for ApplyUpdates.
    struct Pending {
        TUpdateDelta delta;
        std::vector<std::uint64_t> deltaIds;
        std::vector<std::uint64_t> unchanged;
    };
    void pendingChanges(Pending& p) const;
    // The delta's columns: this dataset's, with each field's provider flags.
    void deltaColumns(TUpdateDelta& delta) const;
    // The second half of ApplyUpdatesAsync (applying_ set): the pending changes handed to the provider.
    void sendChanges(int maxErrors, TDataDone done);
    // The provider's results taken into the log; raises the first failure.
    void takeResults(Pending& p, std::vector<TUpdateResult>& results);
    // The changes in doubt as they were sent, with their ids.
    void sentInDoubt(Pending& p) const;
    // What the provider found of the changes in doubt: a change stored becomes the original of its
    // record; either way it is in doubt no more.
    void takeSettled(const Pending& sent, const std::vector<bool>& stored);
    // The columns that name a record to the operator: the pfInKey fields, else the packet's key.
    std::vector<int> keyColumns() const;
    AnsiString describe(const std::vector<TDeltaRecord>& records) const;
    // A record's key values, ", " between them; empty without keys.
    AnsiString keyValuesText(const TRecordData& r, const std::vector<int>& keys) const;
    // Raises while an apply is on its way: its results would find another change log.
    void checkNotApplying() const;
    static void readFile(const AnsiString& fileName, TDataPacket& packet);
    void writeFile(const AnsiString& fileName) const;

    TCustomProvider* provider_ = nullptr;
    AnsiString providerName_;
    AnsiString fileName_;
    bool readOnly_ = false;
    bool aggregatesActive_ = false;
    bool loadingFile_ = false;
    std::unique_ptr<TDataPacket> pendingPacket_;
    std::vector<Original> originals_;  // rows as fetched or last merged, in base order
    bool originalsAreStore_ = false;   // no change since then: the originals are the stored records
    std::vector<LogEntry> log_;
    std::vector<TUpdateError> updateErrors_;
    bool applying_ = false;
    std::unordered_map<std::uint64_t, TDeltaRecord> inDoubt_;  // as sent, by record id
    AnsiString settled_;
    AnsiString changesCaption_;
    std::vector<int> packetKeys_;  // the key the last packet named
    // Counts opens, closes, refreshes and undos: an apply that comes back after one of them finds
    // another change log than the one it sent, and leaves it alone.
    unsigned logEpoch_ = 0;
};

// XML data packets (the client dataset file format): text in, text out.
void ReadXmlDataPacket(const std::string& xml, TDataPacket& packet);
std::string WriteXmlDataPacket(const TFieldDefs& defs, const std::vector<TRecordPtr>& records);
