#include "db/Provider.h"

#include "rtl/SysUtils.h"

#include <algorithm>
#include <cstring>
#include <map>

using mariadb::ColumnInfo;
using mariadb::ColumnType;

namespace {

constexpr unsigned kLockDeadlock = 1213;  // the server rolled the whole transaction back
constexpr unsigned kServerGone = 2006;
constexpr unsigned kServerLost = 2013;

bool sameValue(const TRecordData& a, const TRecordData& b, int i) {
    if (a.IsNull(i) || b.IsNull(i)) return a.IsNull(i) == b.IsNull(i);
    if (a.Kind(i) != b.Kind(i)) return false;
    switch (a.Kind(i)) {
    case skInteger:
    case skCurrency: return a.Int(i) == b.Int(i);
    case skFloat: {
        double x = a.Float(i), y = b.Float(i);
        return std::memcmp(&x, &y, sizeof x) == 0 || x == y;
    }
    case skBytes: return a.Bytes(i) == b.Bytes(i);
    }
    return false;
}

// A stored value as a statement parameter, sent in the kind its column expects.
mariadb::Value valueOf(const TRecordData& r, int i, TFieldType type) {
    if (r.IsNull(i)) return mariadb::Value::MakeNull();
    switch (r.Kind(i)) {
    case skInteger: return mariadb::Value::MakeInt(r.Int(i));
    case skCurrency: return mariadb::Value::MakeText(mariadb::DecimalText(r.Int(i)));
    case skFloat:
        switch (type) {
        case ftDate: return mariadb::Value::MakeDate(r.Float(i));
        case ftTime: return mariadb::Value::MakeTime(r.Float(i));
        case ftDateTime:
        case ftTimeStamp: return mariadb::Value::MakeDateTime(r.Float(i));
        default: return mariadb::Value::MakeFloat(r.Float(i));
        }
    case skBytes: {
        std::string s(r.Bytes(i));
        bool binary = type == ftBlob || type == ftBytes || type == ftVarBytes || type == ftGraphic;
        return binary ? mariadb::Value::MakeBlob(std::move(s)) : mariadb::Value::MakeText(std::move(s));
    }
    }
    return mariadb::Value::MakeNull();
}

// One column of the delta that belongs to the table.
struct Target {
    int index;              // column of the delta records
    std::string column;     // the table's column name, quoted
    TFieldType type;
    TProviderFlags flags;
    bool primary;           // part of the table's primary key
    bool key;               // identifies the row in WHERE
    std::string stored;     // a sent value as the column keeps it ("?" where it keeps it as sent)
    bool single;            // a FLOAT: keeps a sent number in single precision
    enum Text { NoText, Exact, Padded } text;  // a text column: compared byte for byte (CHAR: no trailing blanks)
    bool numbered;  // the server numbers the row when it is sent none (AUTO_INCREMENT, of any integer type)

    // An insert leaves this column to the server, and a settle does not look for the row by it.
    bool leftToServer(const TRecordData& values) const { return numbered && values.IsNull(index); }
};

// What a column keeps of a value sent to it, as an expression of the statement's parameter: a DECIMAL
// keeps its scale, a date-time its fraction of a second, so a settle compares with that, not with the
// value as sent. (A FLOAT's single precision is given to the value itself: the servers of the MySQL 5
// line have no cast to it.)
std::string storedValue(const ColumnInfo& c) {
    const unsigned fraction = std::min(c.Decimals, 6u);
    switch (c.Type) {
    case ColumnType::Decimal: {
        const unsigned digits = std::clamp(c.Precision, 1u, 65u);
        const unsigned scale = std::min({c.Decimals, 38u, digits});
        return "cast(? as decimal(" + std::to_string(digits) + ", " + std::to_string(scale) + "))";
    }
    case ColumnType::Date: return "cast(? as date)";
    case ColumnType::Time: return "cast(? as time(" + std::to_string(fraction) + "))";
    case ColumnType::DateTime:
    case ColumnType::Timestamp: return "cast(? as datetime(" + std::to_string(fraction) + "))";
    default: return "?";
    }
}

// A text column's collation takes another case, or the same text with trailing blanks, for the same
// value: what a settle reads back is compared byte for byte. A CHAR column gives its text back without
// the trailing blanks; an ENUM or SET its own spelling of the value.
Target::Text textOf(const ColumnInfo& c) {
    if (c.Binary) return Target::NoText;
    switch (c.Type) {
    case ColumnType::VarChar:
    case ColumnType::Text: return Target::Exact;
    case ColumnType::Char: return Target::Padded;
    default: return Target::NoText;
    }
}

class Resolver {
public:
    Resolver(TSQLSession& session, std::string table) : session_(session), table_(std::move(table)) {}

    // Runs one statement (prepared once per text and session); returns the rows it matched or inserted.
    // Strictly: a value the column cannot hold (beyond its range, longer than it) refuses the record with
    // the server's reason, where the session's lenient mode would store another value in its place and
    // the record read as applied.
    std::uint64_t run(const std::string& sql, const std::vector<mariadb::Value>& values) {
        mariadb::Session& s = session_.Session();
        const std::uint64_t rows = s.Prepared(sql).Execute(values).RowsAffected;
        if (s.WarningCount() > 0) refuseAltered(s);
        return rows;
    }
    void text(const std::string& sql) { session_.Session().ExecuteText(sql); }
    const std::string& table() const { return table_; }

private:
    // The session's lenient mode stores a value its column cannot hold as another one, with a warning:
    // such a warning fails the record with the server's words (and its statement is undone as a failed
    // one is). A column left out of an insert taking its implicit default stays as it was.
    static void refuseAltered(mariadb::Session& s) {
        static constexpr unsigned kAltered[] = {1048, 1263, 1264, 1265, 1292, 1366, 1406};
        const mariadb::Outcome w = s.ExecuteText("SHOW WARNINGS");
        if (!w.Result) return;
        for (std::size_t row = 0; row < w.Result->RowCount(); ++row) {
            // A note (a DECIMAL rounded to its scale) is what any mode stores.
            if (w.Result->Text(row, 0) == "Note") continue;
            const auto code = static_cast<unsigned>(w.Result->Int(row, 1));
            if (std::find(std::begin(kAltered), std::end(kAltered), code) == std::end(kAltered)) continue;
            mariadb::Error e;
            e.Code = code;
            e.SqlState = "22000";
            e.Message = std::string(w.Result->Text(row, 2));
            throw mariadb::Failure(std::move(e));
        }
    }

    TSQLSession& session_;
    std::string table_;
};

// The table an apply writes (quoted) and the delta's columns that belong to it.
struct Layout {
    std::string table;
    std::vector<Target> targets;
};

void addWhere(std::string& sql, std::vector<mariadb::Value>& values, const std::vector<Target>& targets,
              const TRecordData& old) {
    bool first = true;
    for (const Target& t : targets) {
        if (!t.key) continue;
        sql += first ? " where " : " and ";
        first = false;
        if (old.IsNull(t.index)) {
            sql += t.column + " is null";
        } else {
            sql += t.column + " = ?";
            values.push_back(valueOf(old, t.index, t.type));
        }
    }
}

}  // namespace

TDataSetProvider::TDataSetProvider(TComponent* owner) : TCustomProvider(owner) {}

TDataSetProvider::~TDataSetProvider() {
    if (dataSet_) dataSet_->RemoveFreeNotification(this);
}

void TDataSetProvider::SetDataSet(TDataSet* ds) {
    if (ds == dataSet_) return;
    if (dataSet_) dataSet_->RemoveFreeNotification(this);
    dataSet_ = ds;
    if (dataSet_) dataSet_->FreeNotification(this);
}

void TDataSetProvider::Notification(TComponent* component, TOperation operation) {
    TCustomProvider::Notification(component, operation);
    if (operation == opRemove && component == dataSet_) dataSet_ = nullptr;
}

void TDataSetProvider::GetRecords(TDataPacket& packet) {
    if (!dataSet_) DatabaseError("Не задан набор данных (DataSet)", this);
    // Always a fresh result: a client's Refresh comes here too.
    if (dataSet_->Active()) dataSet_->Close();
    dataSet_->Open();
    packet.FieldDefs.Assign(*dataSet_->FieldDefs());
    packet.Records.clear();
    dataSet_->GetRecords(packet.Records);
    // The table's primary-key columns name the rows, so that a client's refresh keeps bookmarks.
    packet.KeyColumns.clear();
    if (auto* source = dynamic_cast<TCustomSQLDataSet*>(dataSet_)) {
        const std::vector<ColumnInfo>& cols = source->ResultColumns();
        if (static_cast<int>(cols.size()) == packet.FieldDefs.Count())
            for (std::size_t i = 0; i < cols.size(); ++i)
                if (cols[i].PrimaryKey && !cols[i].OrgTable.IsEmpty()) packet.KeyColumns.push_back(static_cast<int>(i));
    }
}

struct TDataSetProvider::ApplyPlan {
    AnsiString name;               // the provider's, for the texts of its errors
    AnsiString what;               // the changes, named for the operator
    std::string describeSql;       // the source's statement, when its columns are not known yet
    std::vector<ColumnInfo> cols;  // the source's result columns
    struct Column {
        AnsiString name;
        TFieldType type;
    };
    std::vector<Column> defs;      // the delta's columns
    std::vector<TProviderFlags> flags;
    std::vector<TDeltaRecord> records;
    int maxErrors = 0;
};

namespace {

// The table and the key columns (the pfInKey fields, else the table's primary key, else every
// comparable column), found once the source's columns are known on the session.
Layout layoutOf(TSQLSession& session, TDataSetProvider::ApplyPlan& plan) {
    auto fail = [&plan](const AnsiString& message) {
        throw EDatabaseError(plan.name.IsEmpty() ? message : plan.name + ": " + message);
    };
    if (plan.cols.empty()) plan.cols = TCustomSQLDataSet::Describe(session, plan.describeSql);
    const std::vector<ColumnInfo>& cols = plan.cols;

    // The table: the one every table column of the result comes from.
    AnsiString table;
    for (const ColumnInfo& c : cols) {
        if (c.OrgTable.IsEmpty()) continue;
        if (table.IsEmpty())
            table = c.OrgTable;
        else if (c.OrgTable != table)
            fail("Невозможно сохранить изменения: данные запроса взяты из нескольких таблиц");
    }
    if (table.IsEmpty()) fail("Невозможно сохранить изменения: не найдена таблица запроса");

    std::vector<Target> targets;
    const int count = static_cast<int>(plan.defs.size());
    bool sameLayout = static_cast<int>(cols.size()) == count;
    for (int i = 0; i < count; ++i) {
        const TDataSetProvider::ApplyPlan::Column& d = plan.defs[static_cast<std::size_t>(i)];
        const ColumnInfo* c = nullptr;
        if (sameLayout && SameText(cols[static_cast<std::size_t>(i)].Name, d.name))
            c = &cols[static_cast<std::size_t>(i)];
        for (std::size_t k = 0; !c && k < cols.size(); ++k)
            if (SameText(cols[k].Name, d.name)) c = &cols[k];
        if (!c || c->OrgTable != table || c->OrgName.IsEmpty()) continue;
        TProviderFlags flags = i < static_cast<int>(plan.flags.size()) ? plan.flags[static_cast<std::size_t>(i)]
                                                                       : (pfInUpdate | pfInWhere);
        targets.push_back({i, QuoteIdentifier(c->OrgName).str(), d.type, flags, c->PrimaryKey, false, storedValue(*c),
                           c->Type == ColumnType::Float, textOf(*c), d.type == ftAutoInc || c->AutoIncrement});
    }
    bool anyKey = false;
    for (Target& t : targets)
        if (t.flags & pfInKey) anyKey = t.key = true;
    if (!anyKey)
        for (Target& t : targets)
            if (t.primary) anyKey = t.key = true;
    if (!anyKey) {  // no key known: the row must still hold every comparable original value
        for (Target& t : targets) {
            bool comparable = t.type != ftBlob && t.type != ftMemo && t.type != ftGraphic && t.type != ftFmtMemo;
            if ((t.flags & pfInWhere) && comparable) anyKey = t.key = true;
        }
    }
    if (!anyKey) fail("Невозможно сохранить изменения: нет ключевых столбцов, чтобы найти запись");
    return {QuoteIdentifier(table).str(), std::move(targets)};
}

}  // namespace

std::shared_ptr<TDataSetProvider::ApplyPlan> TDataSetProvider::plan(const TUpdateDelta& delta, int maxErrors,
                                                                     TSQLConnection*& conn) const {
    auto* source = dynamic_cast<TCustomSQLDataSet*>(dataSet_);
    if (!source) DatabaseError("Не задан набор данных (DataSet)", this);
    conn = source->SQLConnection();
    if (!conn) DatabaseError("Не задано соединение (SQLConnection)", source);
    auto p = std::make_shared<ApplyPlan>();
    p->name = Name();
    p->what = delta.Name;
    p->cols = source->ResultColumns();
    if (p->cols.empty()) p->describeSql = source->StatementText();
    const TFieldDefs& defs = *delta.FieldDefs;
    for (int i = 0; i < defs.Count(); ++i) p->defs.push_back({defs.Items(i)->Name(), defs.Items(i)->DataType()});
    p->flags = delta.FieldFlags;
    p->records = delta.Records;
    p->maxErrors = maxErrors;
    return p;
}

void TDataSetProvider::FetchAhead(TDataDone done) {
    auto* source = dynamic_cast<TCustomSQLDataSet*>(dataSet_);
    // Any other dataset is read when GetRecords opens it.
    if (!source) {
        done(nullptr);
        return;
    }
    source->PrefetchAsync(std::move(done));
}

int TDataSetProvider::ApplyUpdates(const TUpdateDelta& delta, int maxErrors, std::vector<TUpdateResult>& results) {
    results.assign(delta.Records.size(), TUpdateResult());
    if (delta.Records.empty()) return 0;
    TSQLConnection* conn = nullptr;
    std::shared_ptr<ApplyPlan> p = plan(delta, maxErrors, conn);
    auto lock = conn->Lock();
    return resolve(conn->Session(), *p, results);
}

void TDataSetProvider::ApplyUpdatesAsync(const TUpdateDelta& delta, int maxErrors, TApplyDone done) {
    if (delta.Records.empty()) {
        done(nullptr, {});
        return;
    }
    TSQLConnection* conn = nullptr;
    std::shared_ptr<ApplyPlan> p;
    try {
        p = plan(delta, maxErrors, conn);
    } catch (...) {
        done(std::current_exception(), {});
        return;
    }
    auto results = std::make_shared<std::vector<TUpdateResult>>(p->records.size());
    // Neither part touches the provider: the client hears of its apply even if the provider went.
    conn->RunWrite(
        p->what, [p, results](TSQLSession& session) { resolve(session, *p, *results); },
        [results, done = std::move(done)](std::exception_ptr error) {
            done(error, error ? std::vector<TUpdateResult>() : std::move(*results));
        });
}

void TDataSetProvider::SettleUpdates(const TUpdateDelta& sent, std::vector<bool>& stored) {
    stored.assign(sent.Records.size(), false);
    if (sent.Records.empty()) return;
    TSQLConnection* conn = nullptr;
    std::shared_ptr<ApplyPlan> p = plan(sent, 0, conn);
    auto lock = conn->Lock();
    settle(conn->Session(), *p, stored);
}

void TDataSetProvider::SettleUpdatesAsync(const TUpdateDelta& sent, TSettleDone done) {
    if (sent.Records.empty()) {
        done(nullptr, {});
        return;
    }
    TSQLConnection* conn = nullptr;
    std::shared_ptr<ApplyPlan> p;
    try {
        p = plan(sent, 0, conn);
    } catch (...) {
        done(std::current_exception(), {});
        return;
    }
    // Part of the save that follows it: a write the operator confirmed.
    auto stored = std::make_shared<std::vector<bool>>(p->records.size(), false);
    conn->RunWrite(
        p->what, [p, stored](TSQLSession& session) { settle(session, *p, *stored); },
        [stored, done = std::move(done)](std::exception_ptr error) {
            done(error, error ? std::vector<bool>() : std::move(*stored));
        });
}

void TDataSetProvider::settle(TSQLSession& session, ApplyPlan& plan, std::vector<bool>& stored) {
    stored.assign(plan.records.size(), false);
    auto lock = session.Lock();
    const Layout layout = layoutOf(session, plan);
    for (std::size_t n = 0; n < plan.records.size(); ++n) {
        const TDeltaRecord& rec = plan.records[n];
        std::string where;
        std::vector<mariadb::Value> values;
        // A key the statement's WHERE found the row by is compared as that WHERE compared it; a value the
        // apply sent, as the column keeps it.
        auto holds = [&](const Target& t, const TRecordData& r, bool sent = false) {
            where += where.empty() ? " where " : " and ";
            if (r.IsNull(t.index)) {
                where += t.column + " is null";
                return;
            }
            where += t.column + " = " + (sent ? t.stored : std::string("?"));
            values.push_back(valueOf(r, t.index, t.type));
            if (sent && t.single && values.back().kind == mariadb::Value::Float)
                values.back().d = static_cast<float>(values.back().d);
            if (!sent || t.text == Target::NoText || r.Kind(t.index) != skBytes) return;
            std::string bytes(r.Bytes(t.index));
            if (t.text == Target::Padded) bytes.erase(bytes.find_last_not_of(' ') + 1);
            where += " and cast(convert(" + t.column + " using utf8mb4) as binary) = ?";
            values.push_back(mariadb::Value::MakeBlob(std::move(bytes)));
        };
        // What the apply would have left: an insert's row with every column it sent; a modification's
        // row under its key as the update left it, with the columns it set; no row under a deleted key.
        for (const Target& t : layout.targets) {
            switch (rec.UpdateKind) {
            case ukInsert:
                if ((t.flags & pfInUpdate) && !t.leftToServer(*rec.NewValues)) holds(t, *rec.NewValues, true);
                break;
            case ukModify:
                if ((t.flags & pfInUpdate) && !sameValue(*rec.OldValues, *rec.NewValues, t.index))
                    holds(t, *rec.NewValues, true);
                else if (t.key)
                    holds(t, *rec.OldValues);
                break;
            case ukDelete:
                if (t.key) holds(t, *rec.OldValues);
                break;
            }
        }
        // Nothing names the row: taken as not stored, so the change is sent again.
        if (where.empty()) continue;
        mariadb::Outcome o = session.Execute("select count(*) from " + layout.table + where, values);
        const long long rows = o.Result && o.Result->RowCount() > 0 ? o.Result->Int(0, 0) : 0;
        stored[n] = rec.UpdateKind == ukDelete ? rows == 0 : rows > 0;
    }
}

int TDataSetProvider::resolve(TSQLSession& session, ApplyPlan& plan, std::vector<TUpdateResult>& results) {
    results.assign(plan.records.size(), TUpdateResult());
    auto lock = session.Lock();
    const Layout layout = layoutOf(session, plan);
    const std::vector<Target>& targets = layout.targets;

    session.EnsureConnected();
    Resolver r(session, layout.table);
    int failed = 0;
    bool rolledBack = false;
    // The transaction is given up: nothing of it stays, so no record reads applied.
    auto undoAll = [&] {
        for (TUpdateResult& x : results)
            if (x.Applied) x = TUpdateResult();
        rolledBack = true;
    };
    try {
        r.text("START TRANSACTION");
    } catch (const mariadb::Failure& f) {
        // A session lost since the last statement: nothing has run yet. A connection that connects in
        // the background is down now and reports the loss itself; any other starts over on a new session.
        if (!mariadb::IsSessionLost(f.error().Code) || session.Background()) session.Fail(f);
        session.Lost(f.error());
        session.EnsureConnected();
        try {
            r.text("START TRANSACTION");
        } catch (const mariadb::Failure& again) {
            session.Fail(again);
        }
    }
    // The first failure that lost the session, which the connection reports at the end.
    mariadb::Error lostError;
    bool lost = false;
    auto noteLost = [&](const mariadb::Error& e) {
        if (lost || !mariadb::IsSessionLost(e.Code)) return;
        lost = true;
        lostError = e;
    };
    // A change applied in this transaction must survive a later record's failure: from then on each
    // statement runs after a savepoint. Before it, undoing a failed statement is undoing the whole
    // (still empty) transaction, which spares the savepoint's round trip on every single-record apply.
    bool kept = false;
    auto undoStatement = [&](bool toSavepoint) {
        if (toSavepoint) {
            r.text("ROLLBACK TO SAVEPOINT plantmon_apply");
        } else {
            r.text("ROLLBACK");
            r.text("START TRANSACTION");
        }
    };

    for (std::size_t n = 0; n < plan.records.size() && !rolledBack; ++n) {
        const TDeltaRecord& rec = plan.records[n];
        TUpdateResult& res = results[n];
        std::string sql;
        std::vector<mariadb::Value> values;
        switch (rec.UpdateKind) {
        case ukInsert: {
            std::string names, marks;
            for (const Target& t : targets) {
                if (!(t.flags & pfInUpdate)) continue;
                if (t.leftToServer(*rec.NewValues)) continue;
                names += (names.empty() ? "" : ", ") + t.column;
                marks += marks.empty() ? "?" : ", ?";
                values.push_back(valueOf(*rec.NewValues, t.index, t.type));
            }
            sql = names.empty() ? "insert into " + r.table() + " () values ()"
                                : "insert into " + r.table() + " (" + names + ") values (" + marks + ")";
            break;
        }
        case ukModify: {
            std::string set;
            for (const Target& t : targets) {
                if (!(t.flags & pfInUpdate) || sameValue(*rec.OldValues, *rec.NewValues, t.index)) continue;
                set += (set.empty() ? "" : ", ") + t.column + " = ?";
                values.push_back(valueOf(*rec.NewValues, t.index, t.type));
            }
            if (set.empty()) {  // nothing of the table changed
                res.Applied = true;
                continue;
            }
            sql = "update " + r.table() + " set " + set;
            addWhere(sql, values, targets, *rec.OldValues);
            break;
        }
        case ukDelete:
            sql = "delete from " + r.table();
            addWhere(sql, values, targets, *rec.OldValues);
            break;
        }
        const bool savepoint = kept;
        try {
            if (savepoint) r.text("SAVEPOINT plantmon_apply");
            std::uint64_t rows = r.run(sql, values);
            if (rows == 1) {
                res.Applied = true;
                kept = true;
            } else {
                undoStatement(savepoint);
                res.ErrorMessage = rows == 0 ? "Запись не найдена или изменена другим пользователем"
                                             : "Изменение затронуло больше одной записи";
                ++failed;
            }
        } catch (const mariadb::Failure& f) {
            res.ErrorMessage = f.error().Message;
            res.ErrorCode = static_cast<int>(f.error().Code);
            ++failed;
            unsigned code = f.error().Code;
            noteLost(f.error());
            if (code == kLockDeadlock || code == kServerGone || code == kServerLost) {
                undoAll();
                break;
            }
            try {
                undoStatement(savepoint);
            } catch (const mariadb::Failure& u) {
                noteLost(u.error());
                undoAll();
                break;
            }
        }
        if (plan.maxErrors != -1 && failed > plan.maxErrors) {
            undoAll();
            break;
        }
    }
    try {
        if (rolledBack) {
            r.text("ROLLBACK");
        } else {
            r.text("COMMIT");
        }
    } catch (const mariadb::Failure& f) {
        noteLost(f.error());
        if (!rolledBack) {
            // A COMMIT the server refused kept nothing: every change stays pending, and the reason is
            // reported. One whose answer was lost with the session may have been committed: its changes
            // are in doubt, to be settled before they are sent again.
            const bool unanswered = mariadb::IsSessionLost(f.error().Code);
            int doubtful = 0;
            for (TUpdateResult& x : results) {
                if (!x.Applied) continue;
                x = TUpdateResult();
                if (!unanswered) continue;
                x.InDoubt = true;
                x.ErrorMessage = "Сервер не ответил на COMMIT (" + AnsiString(f.error().Message) +
                                 "): сохранено ли изменение, неизвестно";
                x.ErrorCode = static_cast<int>(f.error().Code);
                ++doubtful;
            }
            if (failed == 0 && doubtful == 0) {
                results[0].ErrorMessage = f.error().Message;
                results[0].ErrorCode = static_cast<int>(f.error().Code);
                failed = 1;
            }
            failed += doubtful;
        }
    }
    // The connection reports the loss: closed, and down when it connects in the background (a
    // background connect brings it back); nothing connects here.
    if (lost) session.Lost(lostError);
    return failed;
}
