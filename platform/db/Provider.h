// TDataSetProvider: hands the rows of an SQL dataset to a client dataset and writes the client's changes
// back to the table they came from.
//
// Fetching opens (or re-runs) the source dataset and passes its records on without copying them, with
// the table's primary-key columns as the packet's key.
//
// Applying resolves every changed record against the source's table (the one table all its table
// columns come from) with prepared statements, in one transaction:
//   insert -> INSERT of the columns the client may update;
//   modify -> UPDATE of the columns whose value changed, WHERE the key columns hold their original values;
//   delete -> DELETE WHERE the key columns hold their original values.
// The key columns are the fields flagged pfInKey in the client dataset, else the table's primary key,
// else every comparable column (all of them must then still hold their original values). Values are bound
// as parameters, never written into the text. A value its column cannot hold (beyond its range, longer
// than it), which the session's lenient sql_mode stores as another one with a warning, fails its record
// with the server's words, its statement undone. A statement that changes no
// row (another user changed or deleted it meanwhile) or more than one is an error of that record: it is
// undone and reported, and the record stays in the client's change log. When more than maxErrors records
// fail (maxErrors -1: no limit) the whole transaction is rolled back and every change stays pending;
// otherwise the applied ones are committed. A session lost on the way is reported with the server's own text; the
// connection then reports itself closed (down, when it connects in the background), and nothing connects in its place.
//
// A COMMIT whose answer is lost (the session went while the server had it) may have been committed or
// not: the changes it carried come back in doubt (TUpdateResult::InDoubt), never as simply not
// applied. SettleUpdates then reads back, by the same key columns, whether the table holds what such
// an apply would have left: an inserted or modified row with its new values (the columns it sent, as the
// columns keep them, texts byte for byte), or a deleted row gone. An apply on a connection with a thread
// of its own is a write the operator confirmed, named by the delta (TSQLConnection::RunWrite); so is its
// settle.
#pragma once

#include "data/DBClient.h"
#include "db/SqlExpr.h"

#include <memory>

class TDataSetProvider : public TCustomProvider {
    PLANTMON_CLASS(TDataSetProvider, TCustomProvider)
public:
    explicit TDataSetProvider(TComponent* owner);
    ~TDataSetProvider() override;

    // The source: a TSQLQuery or TSQLDataSet (any dataset can be fetched from; only SQL datasets apply).
    TDataSet* DataSet() const noexcept { return dataSet_; }
    void SetDataSet(TDataSet* ds);

    void GetRecords(TDataPacket& packet) override;
    int ApplyUpdates(const TUpdateDelta& delta, int maxErrors, std::vector<TUpdateResult>& results) override;
    // The source's statement runs through its connection's Run; the transaction of an apply as well.
    void FetchAhead(TDataDone done) override;
    void ApplyUpdatesAsync(const TUpdateDelta& delta, int maxErrors, TApplyDone done) override;
    void SettleUpdates(const TUpdateDelta& sent, std::vector<bool>& stored) override;
    void SettleUpdatesAsync(const TUpdateDelta& sent, TSettleDone done) override;

    // What an apply or a settle needs, taken from the datasets on the caller's thread, so that the
    // statements can run on any thread.
    struct ApplyPlan;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    std::shared_ptr<ApplyPlan> plan(const TUpdateDelta& delta, int maxErrors, TSQLConnection*& conn) const;
    // The transaction, on whatever thread holds the session; the number of failed records.
    static int resolve(TSQLSession& session, ApplyPlan& plan, std::vector<TUpdateResult>& results);
    // Whether the table holds what each record of the plan would have left.
    static void settle(TSQLSession& session, ApplyPlan& plan, std::vector<bool>& stored);

    TDataSet* dataSet_ = nullptr;
};
