/*
 * Runs SQL statements for datasets over a MariaDB session and turns the result rows into the
 * dataset's stored records. The statement text comes from CommandSQL: a query's string list, or a
 * data set's command text, table name and sort fields. When parameter checking is on, the text is
 * scanned for parameters and the named TParam values become driver values in scan order. A fetch
 * runs the statement through a Sink that builds records without touching the dataset; take then
 * moves the columns and records in and defines the fields from the columns. The asynchronous
 * variants hand a snapshot of the statement to the connection with a completion callback, and a
 * counter of command changes lets results of an older statement be refused.
 */
#include "db/SqlExpr.h"

#include "rtl/SysUtils.h"
#include "rtl/TypInfo.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using mariadb::ColumnInfo;
using mariadb::ColumnType;

// ---- helpers -------------------------------------------------------------------------------------

namespace {

// The statement texts are published, so that code that only knows a dataset's class can reach them
// by name (the grid's filter and sort rewrite them). CommandText is the one string kind there is,
// published as a wide string.
const bool sqlPropertiesRegistered = [] {
    // The lambda runs once, during static initialization; the bool exists only to make it run.
    RegisterPublishedProperties(TSQLQuery::StaticClass(),
                                {MakeProperty<TSQLQuery>("SQL", ClassTypeInfo(TStrings::StaticClass()), &TSQLQuery::SQL,
                                                         &TSQLQuery::SetSQL)});
    RegisterPublishedProperties(TSQLDataSet::StaticClass(),
                                {MakeProperty<TSQLDataSet>("CommandText", TypeInfoOf(tkWString, "WideString"),
                                                           &TSQLDataSet::CommandText, &TSQLDataSet::SetCommandText)});
    return true;
}();

// Used for every currency that goes to the server, both from parameters and from variants, so both
// send the same decimal text.
std::string currencyText(Currency c) { return mariadb::DecimalText(c.Raw()); }

// Decides each column's field type, and through it the record slot kind that the Sink stores. INT
// UNSIGNED goes to ftLargeint because its top half does not fit a signed 32-bit integer. An
// auto-increment SMALLINT UNSIGNED stays ftWord.
TFieldType fieldTypeOf(const ColumnInfo& c) {
    switch (c.Type) {
    case ColumnType::TinyInt:
    case ColumnType::Year: return ftSmallint;
    case ColumnType::SmallInt:
        if (c.AutoIncrement && !c.Unsigned) return ftAutoInc;
        return c.Unsigned ? ftWord : ftSmallint;
    case ColumnType::MediumInt: return c.AutoIncrement ? ftAutoInc : ftInteger;
    case ColumnType::Int:
        if (c.Unsigned) return ftLargeint;
        return c.AutoIncrement ? ftAutoInc : ftInteger;
    case ColumnType::BigInt: return ftLargeint;
    // BIT(1) is a flag. Wider bit fields are whole numbers, and the Sink checks them as unsigned.
    case ColumnType::Bit: return c.Length == 1 ? ftBoolean : ftLargeint;
    case ColumnType::Float:
    case ColumnType::Double: return ftFloat;
    // Currency keeps four decimals and fourteen whole digits for sure (not every fifteenth).
    case ColumnType::Decimal: return (c.Decimals <= 4 && c.Precision <= c.Decimals + 14) ? ftBCD : ftFMTBcd;
    case ColumnType::Date: return ftDate;
    case ColumnType::Time: return ftTime;
    case ColumnType::DateTime:
    case ColumnType::Timestamp: return ftTimeStamp;
    case ColumnType::Text:
    case ColumnType::Json: return ftMemo;
    case ColumnType::Blob:
    case ColumnType::Geometry: return ftBlob;
    case ColumnType::Char:
    // Binary character columns become blobs, so their bytes are never handled as text.
    case ColumnType::VarChar: return c.Binary ? ftBlob : ftString;
    case ColumnType::Enum:
    case ColumnType::Set:
    case ColumnType::Null:
    case ColumnType::Other: return ftString;
    }
    // Reached only when Type holds a value outside the listed enumerators.
    return ftString;
}

// Converts by the variant's own type. ToValue uses it for parameters whose data type picks no
// conversion; masking with varTypeMask drops the array and by-reference flags.
mariadb::Value variantValue(const Variant& v) {
    switch (v.Type() & varTypeMask) {
    case varNull: return mariadb::Value::MakeNull();
    case varSmallint:
    case varInteger:
    case varInt64: return mariadb::Value::MakeInt(v.AsInt64());
    case varBoolean: return mariadb::Value::MakeInt(v.AsBoolean() ? 1 : 0);
    case varSingle:
    case varDouble: return mariadb::Value::MakeFloat(v.AsDouble());
    case varCurrency: return mariadb::Value::MakeText(currencyText(v.AsCurrency()));
    case varDate: return mariadb::Value::MakeDateTime(v.AsDateTime());
    // Any other variant type goes as its string form.
    default: return mariadb::Value::MakeText(VarToStr(v).str());
    }
}

// Discards the rows of a statement run by ExecSQL.
class DiscardSink : public mariadb::RowSink {
public:
    void Begin(const std::vector<ColumnInfo>&, std::size_t) override {}
    void Row(const mariadb::Cell*, const char*) override {}
};

// The field names of a result's columns: two columns of one name ("select a.x, b.x") get "_1", "_2" ...
// as the class library names them. Names are one name in any case, Cyrillic ones too, as the field
// definitions compare them.
std::vector<AnsiString> fieldNames(const std::vector<ColumnInfo>& cols) {
    std::vector<AnsiString> names;
    names.reserve(cols.size());
    for (const ColumnInfo& c : cols) {
        AnsiString name = c.Name;
        // Compares case-insensitively against the names already given to earlier columns only.
        auto taken = [&](const AnsiString& n) {
            for (const AnsiString& x : names)
                if (AnsiSameText(x, n)) return true;
            return false;
        };
        // Three columns named x give x, x_1, x_2. For the third, x is taken, k=1 gives x_1, also
        // taken, and k=2 gives x_2.
        for (int k = 1; taken(name); ++k) name = c.Name + "_" + IntToStr(k);
        names.push_back(name);
    }
    return names;
}

}  // namespace

// Wraps the name in backticks and doubles each backtick inside, so a`b becomes `a``b`. It works
// byte by byte, so multibyte characters pass through unchanged.
AnsiString QuoteIdentifier(const AnsiString& name) {
    std::string out = "`";
    for (char c : name.str()) {
        if (c == '`') out += '`';
        out += c;
    }
    out += '`';
    return out;
}

// ---- TParam / TParams ----------------------------------------------------------------------------

void TParam::SetValue(const Variant& v) {
    value_ = v;
    // The value is always stored, but the type is inferred only while it is still unknown. After
    // SetValue(5) the type is ftInteger, and a later SetValue of a string keeps ftInteger.
    if (dataType_ != ftUnknown) return;
    switch (v.Type() & varTypeMask) {
    case varSmallint: dataType_ = ftSmallint; break;
    case varInteger: dataType_ = ftInteger; break;
    case varInt64: dataType_ = ftLargeint; break;
    case varBoolean: dataType_ = ftBoolean; break;
    case varSingle:
    case varDouble: dataType_ = ftFloat; break;
    case varCurrency: dataType_ = ftCurrency; break;
    case varDate: dataType_ = ftDateTime; break;
    case varString:
    case varOleStr: dataType_ = ftString; break;
    // Other variant types leave ftUnknown, and ToValue then falls back to variantValue.
    default: break;
    }
}

// Copies type, direction and value but not the name. ParseSQL and AssignValues use it to carry
// values over to a parameter of the same name.
void TParam::Assign(const TParam& other) {
    dataType_ = other.dataType_;
    paramType_ = other.paramType_;
    value_ = other.value_;
}

mariadb::Value TParam::ToValue() const {
    // Empty means never assigned. With no type that is an error; with a declared type it goes as
    // NULL.
    if (value_.IsEmpty()) {
        if (dataType_ == ftUnknown) throw EDatabaseError("Нет значения параметра '" + name_ + "'");
        return mariadb::Value::MakeNull();
    }
    // An explicit null is NULL whatever the type.
    if (value_.IsNull()) return mariadb::Value::MakeNull();
    switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftMemo:
    case ftFmtMemo: return mariadb::Value::MakeText(VarToStr(value_).str());
    case ftBlob:
    case ftBytes:
    case ftVarBytes:
    case ftGraphic: return mariadb::Value::MakeBlob(VarToStr(value_).str());
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: return mariadb::Value::MakeInt(value_.AsInt64());
    case ftBoolean: return mariadb::Value::MakeInt(value_.AsBoolean() ? 1 : 0);
    case ftFloat:
    // FMTBcd values travel as doubles, unlike ftBCD and ftCurrency, which go as decimal text.
    case ftFMTBcd: return mariadb::Value::MakeFloat(value_.AsDouble());
    case ftCurrency:
    case ftBCD: return mariadb::Value::MakeText(currencyText(value_.AsCurrency()));
    case ftDate: return mariadb::Value::MakeDate(value_.AsDateTime());
    case ftTime: return mariadb::Value::MakeTime(value_.AsDateTime());
    case ftDateTime:
    case ftTimeStamp: return mariadb::Value::MakeDateTime(value_.AsDateTime());
    default: return variantValue(value_);
    }
}

TParam* TParams::Items(int i) const {
    // The index is checked against Count before the vector is touched.
    if (i < 0 || i >= Count()) throw EListError("Индекс списка вне диапазона (" + IntToStr(i) + ")");
    return items_[static_cast<std::size_t>(i)].get();
}

TParam* TParams::FindParam(const AnsiString& name) const {
    // Case-insensitive, and the first match wins when CreateParam has added two parameters of one
    // name.
    for (const auto& p : items_)
        if (SameText(p->Name(), name)) return p.get();
    return nullptr;
}

TParam* TParams::ParamByName(const AnsiString& name) const {
    TParam* p = FindParam(name);
    // Unlike FindParam, a missing name goes to DatabaseError instead of yielding null.
    if (!p) DatabaseError("Параметр '" + name + "' не найден");
    return p;
}

TParam* TParams::CreateParam(TFieldType type, const AnsiString& name, TParamType paramType) {
    // Appends without checking for a duplicate name.
    items_.push_back(std::make_unique<TParam>(name, type, paramType));
    return items_.back().get();
}

void TParams::AssignValues(const TParams& other) {
    // Matched by name. Parameters with no counterpart keep their values, and extra ones in other
    // are ignored.
    for (const auto& p : items_)
        if (TParam* o = other.FindParam(p->Name())) p->Assign(*o);
}

// Rebuilds the list from the names found in the text, carrying over type and value from an old
// parameter of the same name. Parameters no longer in the text are dropped.
void TParams::ParseSQL(const AnsiString& sql) {
    std::vector<std::unique_ptr<TParam>> next;
    for (const AnsiString& name : SqlParamNames(sql)) {
        auto p = std::make_unique<TParam>(name);
        // FindParam still searches the old list, because items_ is replaced only after the loop.
        if (TParam* old = FindParam(name)) p->Assign(*old);
        next.push_back(std::move(p));
    }
    // The old parameters are destroyed here, so pointers taken from Items or FindParam before a
    // reparse no longer point into the list.
    items_ = std::move(next);
}

// ---- TCustomSQLDataSet ---------------------------------------------------------------------------

// Turns fetched rows into records, each column in the slot kind of the field it becomes. It touches no
// dataset: the rows may be fetched on the connection's thread and taken over by the dataset later.
class TCustomSQLDataSet::Sink : public mariadb::RowSink {
public:
    // name: the dataset's, for the text of a value no field can hold.
    Sink(Fetched& out, const AnsiString& name) : out_(out), name_(name) {}

    // Resets all per-fetch state and sorts the columns into lists by how their cells are stored.
    // Row then walks each list without switching on kinds for the common columns.
    void Begin(const std::vector<ColumnInfo>& columns, std::size_t rowCount) override {
        out_.columns = columns;
        out_.records.clear();
        out_.records.reserve(rowCount);
        names_ = fieldNames(columns);
        kinds_.clear();
        bytesColumns_.clear();
        intColumns_.clear();
        floatColumns_.clear();
        otherColumns_.clear();
        unsignedColumns_.clear();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int i = static_cast<int>(c);
            // Derived from the same field type that defineFields gives the field, so each record's
            // slots match the fields.
            const TSlotKind kind = SlotKindOf(fieldTypeOf(columns[c]));
            kinds_.push_back(kind);
            if (kind == skBytes) bytesColumns_.push_back(i);
            // Most columns keep the driver's value as it is: an integer as an integer, a real or a
            // date-time as a double.
            const ColumnInfo& col = columns[c];
            const mariadb::Cell::Kind cell = mariadb::CellKindOf(col.Kind);
            // BIGINT UNSIGNED and BIT come as signed 64-bit cells, so Row checks them for a
            // negative reading.
            if (kind == skInteger && cell == mariadb::Cell::Int &&
                (col.Type == ColumnType::Bit || (col.Type == ColumnType::BigInt && col.Unsigned)))
                unsignedColumns_.push_back(i);
            // An integer cell for an integer slot, or a real cell for a real slot, is stored
            // without conversion. Anything else is converted.
            if (kind == skInteger && cell == mariadb::Cell::Int) intColumns_.push_back(i);
            else if (kind == skFloat && cell == mariadb::Cell::Float) floatColumns_.push_back(i);
            else otherColumns_.push_back(i);
        }
        // One reusable string per column, indexed by column.
        scratch_.assign(kinds_.size(), std::string());
    }

    // Each row is written into one record from the arena. A null cell leaves its slot unset, and a
    // value that does not fit throws out of the whole fetch.
    void Row(const mariadb::Cell* cells, const char* nulls) override {
        using mariadb::Cell;
        // An unsigned 64-bit value arrives in the bits of a signed one: beyond the largest signed value
        // it would read as a negative number.
        for (int i : unsignedColumns_)
            if (!nulls[i] && cells[i].i < 0) outOfRange(i, std::to_string(static_cast<std::uint64_t>(cells[i].i)));
        // The byte values first: together they decide the record's size.
        std::size_t varBytes = 0;
        // Text adds its length. Numbers are formatted into scratch, and convert later points the
        // bytes at that text; an Int cell of 12345 becomes "12345" and adds 5.
        for (int i : bytesColumns_) {
            if (nulls[i]) continue;
            const Cell& c = cells[i];
            std::string& scratch = scratch_[static_cast<std::size_t>(i)];
            switch (c.kind) {
            case Cell::Text: varBytes += c.n; break;
            case Cell::Int:
                scratch = std::to_string(c.i);
                varBytes += scratch.size();
                break;
            case Cell::Float:
                // Invariant settings keep the decimal separator independent of the user's locale.
                scratch = FloatToStr(c.d, TFormatSettings::Invariant()).str();
                varBytes += scratch.size();
                break;
            }
        }
        TRecordWriter w;
        // The total byte length is known before Start, so the record is laid out once.
        w.Start(arena_, static_cast<int>(kinds_.size()), varBytes);
        for (int i : intColumns_)
            if (!nulls[i]) w.SetInt(i, cells[i].i);
        for (int i : floatColumns_)
            if (!nulls[i]) w.SetFloat(i, cells[i].d);
        // This loop must follow the first, because convert reads the scratch text written there.
        for (int i : otherColumns_) {
            if (nulls[i]) continue;
            const Converted v = convert(i, cells[i]);
            switch (v.kind) {
            case skInteger: w.SetInt(i, v.i); break;
            case skFloat: w.SetFloat(i, v.d); break;
            case skCurrency: w.SetCurrency(i, Currency::FromRaw(v.i)); break;
            case skBytes: w.SetBytes(i, v.bytes); break;
            }
        }
        // The finished record leaves the writer and joins the fetch's records.
        out_.records.push_back(w.Finish());
    }

private:
    // A cell in its column's slot kind, whatever kind the driver gave it in.
    struct Converted {
        TSlotKind kind = skInteger;
        std::int64_t i = 0;  // skInteger, skCurrency (raw)
        double d = 0;        // skFloat
        std::string_view bytes;
    };
    // Converts one cell into its column's slot kind. Int to currency scales the whole value. Float
    // to integer rounds half away from zero, so 2.5 becomes 3.
    Converted convert(int i, const mariadb::Cell& c) const {
        using mariadb::Cell;
        Converted out;
        out.kind = kinds_[static_cast<std::size_t>(i)];
        switch (c.kind) {
        case Cell::Int:
            switch (out.kind) {
            case skInteger: out.i = c.i; break;
            case skFloat: out.d = static_cast<double>(c.i); break;
            case skCurrency: out.i = Currency(static_cast<long long>(c.i)).Raw(); break;
            // A view into scratch_, which the bytes loop of Row filled for this same row.
            case skBytes: out.bytes = scratch_[static_cast<std::size_t>(i)]; break;
            }
            break;
        case Cell::Float:
            switch (out.kind) {
            case skFloat: out.d = c.d; break;
            case skInteger: out.i = std::llround(c.d); break;
            case skCurrency: out.i = FloatToCurr(c.d).Raw(); break;
            case skBytes: out.bytes = scratch_[static_cast<std::size_t>(i)]; break;
            }
            break;
        case Cell::Text:
            switch (out.kind) {
            case skBytes: out.bytes = std::string_view(c.p, c.n); break;
            case skCurrency:
                // A decimal that DecimalToCurrencyRaw cannot turn into a raw currency stops the
                // fetch.
                if (!mariadb::DecimalToCurrencyRaw(std::string_view(c.p, c.n), out.i)) outOfRange(i, AnsiString(c.p, c.n));
                break;
            // std::from_chars reads as far as it can and leaves the value untouched on failure, so
            // bad text gives 0.
            case skFloat: std::from_chars(c.p, c.p + c.n, out.d); break;
            // Parsing stops at the first non-digit, so text 12.5 in an integer column gives 12.
            case skInteger: std::from_chars(c.p, c.p + c.n, out.i); break;
            }
            break;
        }
        return out;
    }

    // A value no field of its column's type can hold refuses the open, naming the field.
    [[noreturn]] void outOfRange(int i, const AnsiString& value) const {
        // Bounds are shown in the column's own terms: currency columns show the extreme raw values
        // as currency, others as 64-bit integers.
        const bool currency = kinds_[static_cast<std::size_t>(i)] == skCurrency;
        auto bound = [&](std::int64_t v) {
            return currency ? CurrToStr(Currency::FromRaw(v), TFormatSettings::Invariant()) : AnsiString(std::to_string(v));
        };
        const AnsiString text = Format(DBText::FieldRangeError, value, names_[static_cast<std::size_t>(i)],
                                       bound(std::numeric_limits<std::int64_t>::min()),
                                       bound(std::numeric_limits<std::int64_t>::max()));
        // The dataset's name, when set, prefixes the message.
        throw EDatabaseError(name_.IsEmpty() ? text : name_ + ": " + text);
    }

    // The caller's result, which must outlive the Sink.
    Fetched& out_;
    AnsiString name_;
    // De-duplicated field names, used only in range messages.
    std::vector<AnsiString> names_;
    TRecordArena arena_;  // the fetch's records in blocks, not one heap block each
    // The slot kind of each column, by column index.
    std::vector<TSlotKind> kinds_;
    std::vector<int> bytesColumns_;  // the columns stored as bytes
    std::vector<int> intColumns_;    // integers stored as they come
    std::vector<int> floatColumns_;  // reals and date-times stored as they come
    std::vector<int> otherColumns_;  // the rest: converted cell by cell
    std::vector<int> unsignedColumns_;  // unsigned 64-bit integers (BIGINT UNSIGNED, BIT)
    std::vector<std::string> scratch_;  // a number's text on its way into a bytes column
};

// The parameter list exists from construction on, so params_ is never null.
TCustomSQLDataSet::TCustomSQLDataSet(TComponent* owner) : TDataSet(owner), params_(std::make_unique<TParams>()) {}

// A connection shared by two threads may get and lose datasets from both: its list of datasets to notify
// changes under its lock.
TCustomSQLDataSet::~TCustomSQLDataSet() {
    // Unregisters under the connection's lock, so the connection never notifies a destroyed
    // dataset.
    if (connection_) {
        auto lock = connection_->NotificationLock();
        connection_->RemoveFreeNotification(this);
    }
}

void TCustomSQLDataSet::SetSQLConnection(TSQLConnection* c) {
    // Setting the same connection again does nothing, and so does not close the dataset.
    if (c == connection_) return;
    // Closing first keeps an open dataset from holding rows fetched over the old connection.
    if (Active()) Close();
    // The old connection is unregistered and the new one registered, each under its own lock.
    if (connection_) {
        auto lock = connection_->NotificationLock();
        connection_->RemoveFreeNotification(this);
    }
    connection_ = c;
    if (connection_) {
        auto lock = connection_->NotificationLock();
        connection_->FreeNotification(this);
    }
}

void TCustomSQLDataSet::Notification(TComponent* component, TOperation operation) {
    TDataSet::Notification(component, operation);
    // Clears the pointer when the connection is freed, so checkConnection fails instead of using a
    // freed object.
    if (operation == opRemove && component == connection_) connection_ = nullptr;
}

void TCustomSQLDataSet::SetParamCheck(bool b) {
    paramCheck_ = b;
    // Turning checking on parses at once. Turning it off keeps the parameters as they are.
    if (b) params_->ParseSQL(CommandSQL());
}

void TCustomSQLDataSet::CommandChanged() {
    // The counter lets PrefetchAsync recognize rows of an older statement.
    ++statement_;
    if (Active()) Close();
    // Reparsing keeps the values of parameters whose names survive the change.
    if (paramCheck_) params_->ParseSQL(CommandSQL());
}

TSqlParamScan TCustomSQLDataSet::scanCommand(const AnsiString& sql) const {
    if (paramCheck_) return ScanSqlParams(sql);
    TSqlParamScan plain;  // without parameter checking the text goes to the server as it is
    plain.Sql = sql.str();
    return plain;
}

void TCustomSQLDataSet::checkConnection() const {
    if (!connection_) DatabaseError("Не задано соединение (SQLConnection)", this);
}

// Builds one driver value for each entry of scan.Names, in that order, from the parameter of that
// name.
std::vector<mariadb::Value> TCustomSQLDataSet::boundValues(const TSqlParamScan& scan) const {
    std::vector<mariadb::Value> values;
    values.reserve(scan.Names.size());
    for (const AnsiString& name : scan.Names) {
        TParam* p = params_->FindParam(name);
        if (!p) DatabaseError("Нет значения параметра '" + name + "'", this);
        try {
            values.push_back(p->ToValue());
        } catch (const EDatabaseError& e) {
            // Rethrown through DatabaseError with this dataset, so the message names it.
            DatabaseError(e.Message(), this);
        }
    }
    return values;
}

void TCustomSQLDataSet::defineFields(const std::vector<ColumnInfo>& cols) {
    TFieldDefs* defs = FieldDefs();
    defs->Clear();
    const std::vector<AnsiString> names = fieldNames(cols);
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const ColumnInfo& c = cols[i];
        TFieldType t = fieldTypeOf(c);
        int size = 0;
        // A zero-length string column still gets size 1.
        if (t == ftString) size = static_cast<int>(std::max<unsigned long>(c.Length, 1));
        else if (t == ftBCD || t == ftFMTBcd) size = static_cast<int>(c.Decimals);
        // A column of a real table that is NOT NULL and not auto-increment is required. Computed
        // expressions have no OrgTable and are never required.
        bool required = c.NotNull && !c.AutoIncrement && !c.OrgTable.IsEmpty();
        TFieldDef* d = defs->Add(names[i], t, size, required);
        if (t == ftBCD || t == ftFMTBcd) d->SetPrecision(static_cast<int>(c.Precision));
    }
}

// Gathers everything a run needs (text, values and name) into a copy, so it can be executed
// without reading the dataset again.
TCustomSQLDataSet::Statement TCustomSQLDataSet::statement() const {
    checkConnection();
    AnsiString sql = CommandSQL();
    // Blank text is refused before any parameter work or server call.
    if (Trim(sql).IsEmpty()) DatabaseError("Текст SQL-запроса пуст", this);
    TSqlParamScan scan = scanCommand(sql);
    Statement st;
    st.values = boundValues(scan);
    st.sql = std::move(scan.Sql);
    st.name = Name();
    return st;
}

// Needs no dataset, so it can run on the connection's worker inside PrefetchAsync.
void TCustomSQLDataSet::fetch(TSQLSession& session, const Statement& st, Fetched& out) {
    Sink sink(out, st.name);
    mariadb::Outcome o = session.Execute(st.sql, st.values, &sink);
    // A statement with no result set, such as an UPDATE, cannot open a dataset.
    if (!o.HasResult) throw EDatabaseError(st.name.IsEmpty() ? AnsiString("Запрос не вернул записей")
                                                              : st.name + ": Запрос не вернул записей");
}

// Moves the columns and records into the dataset, replacing any stored records.
void TCustomSQLDataSet::take(Fetched& rows) {
    columns_ = std::move(rows.columns);
    defineFields(columns_);
    ClearStoredRecords();
    ReserveStoredRecords(rows.records.size());
    for (TRecordPtr& r : rows.records) AppendStoredRecord(std::move(r));
    // Leaves the fetch's vector empty after its records have been moved out.
    rows.records.clear();
}

void TCustomSQLDataSet::InternalOpen() {
    if (fetched_) {
        // Rows fetched ahead: taken once.
        std::shared_ptr<Fetched> rows = std::move(fetched_);
        take(*rows);
        return;
    }
    const Statement st = statement();
    Fetched rows;
    {
        // The connection is locked only for the fetch; take runs after the lock is released.
        auto lock = connection_->Lock();
        fetch(connection_->Session(), st, rows);
    }
    take(rows);
}

// Only the records are dropped; columns_ and the field definitions stay.
void TCustomSQLDataSet::InternalClose() { ClearStoredRecords(); }

// Field definitions come from describing the statement without running it, so no parameter values
// are bound.
void TCustomSQLDataSet::InternalInitFieldDefs() {
    checkConnection();
    TSqlParamScan scan = scanCommand(CommandSQL());
    std::vector<ColumnInfo> cols;
    {
        auto lock = connection_->Lock();
        cols = Describe(connection_->Session(), scan.Sql);
    }
    columns_ = cols;
    defineFields(cols);
}

// Prepares the statement only to read its column descriptions, under the session's own lock.
std::vector<ColumnInfo> TCustomSQLDataSet::Describe(TSQLSession& session, const std::string& sql) {
    auto lock = session.Lock();
    session.EnsureConnected();
    try {
        mariadb::PreparedStatement st(session.Session(), sql);
        return st.Describe();
    } catch (const mariadb::Failure& f) {
        // Driver failures go to the session's Fail.
        session.Fail(f);
    }
}

int TCustomSQLDataSet::ExecSQL(bool execDirect) {
    (void)execDirect;  // every statement is sent the same way
    // Any result rows are read and thrown away; only the affected-row count is kept.
    const Statement st = statement();
    DiscardSink sink;
    mariadb::Outcome o = connection_->Execute(st.sql, st.values, &sink);
    // The 64-bit count is narrowed to int.
    rowsAffected_ = static_cast<int>(o.RowsAffected);
    return rowsAffected_;
}

// ---- Without waiting ----------------------------------------------------------------------------------

void TCustomSQLDataSet::handOver(std::function<void(TSQLSession&, const Statement&)> work, TSQLDone back,
                                 const AnsiString& write) {
    Statement st;
    try {
        // The statement is built on the calling thread. Its errors reach back as an exception, and
        // nothing is queued.
        st = statement();
    } catch (...) {
        back(std::current_exception());
        return;
    }
    // Counts runs handed over but not yet completed; done undoes it before calling back.
    ++fetching_;
    // The worker gets its own copy of the statement, so it never reads the dataset.
    TSQLWork run = [st = std::move(st), work = std::move(work)](TSQLSession& session) { work(session, st); };
    TSQLDone done = [this, back = std::move(back)](std::exception_ptr error) {
        --fetching_;
        back(error);
    };
    // An empty write name runs the work through Run; otherwise RunWrite gets the name.
    if (write.IsEmpty())
        connection_->Run(std::move(run), std::move(done), Alive());
    else
        connection_->RunWrite(write, std::move(run), std::move(done), Alive());
}

void TCustomSQLDataSet::PrefetchAsync(TSQLDone done) {
    auto rows = std::make_shared<Fetched>();
    // A snapshot of the command counter, compared when the rows arrive.
    const unsigned statement = statement_;
    handOver([rows](TSQLSession& session, const Statement& st) { fetch(session, st, *rows); },
             [this, rows, statement, done = std::move(done)](std::exception_ptr error) {
                 // A statement changed meanwhile has rows of the old one: they are not this dataset's.
                 if (!error && statement != statement_)
                     error = std::make_exception_ptr(EDatabaseError(Name() + ": запрос изменён, пока выполнялся"));
                 // On error, done is told and fetched_ is left untouched.
                 if (error) {
                     done(error);
                     return;
                 }
                 // The rows wait only while done runs: an open there takes them, and nothing later does.
                 fetched_ = rows;
                 // The reset sits in a destructor, so fetched_ is cleared even when done throws.
                 struct Drop {
                     std::shared_ptr<Fetched>& f;
                     ~Drop() { f.reset(); }
                 } drop{fetched_};
                 done(nullptr);
             });
}

void TCustomSQLDataSet::FetchAsync(TSQLDone done, bool reopen) {
    // Renew runs inside the prefetch's callback, while fetched_ holds the rows, so its open takes
    // them instead of querying again.
    PrefetchAsync([this, reopen, done = std::move(done)](std::exception_ptr error) {
        if (!error) {
            try {
                // A failure of Renew goes to done as an exception, not out of the callback.
                Renew(reopen);
            } catch (...) {
                error = std::current_exception();
            }
        }
        done(error);
    });
}

void TCustomSQLDataSet::ExecSQLAsync(TSQLDone done, const AnsiString& write) {
    // Shared between the worker that writes the count and the callback that reads it.
    auto rows = std::make_shared<std::uint64_t>(0);
    handOver(
        [rows](TSQLSession& session, const Statement& st) {
            DiscardSink sink;
            *rows = session.Execute(st.sql, st.values, &sink).RowsAffected;
        },
        [this, rows, done = std::move(done)](std::exception_ptr error) {
            // rowsAffected_ is updated only when the statement succeeded.
            if (!error) rowsAffected_ = static_cast<int>(*rows);
            done(error);
        },
        write);
}

// ---- TSQLQuery -----------------------------------------------------------------------------------

TSQLQuery::TSQLQuery(TComponent* owner) : TCustomSQLDataSet(owner), sql_(std::make_unique<TStringList>()) {
    // Every change to the SQL list closes the dataset and reparses the parameters through
    // CommandChanged.
    sql_->OnChange = TNotifyEvent(this, &TSQLQuery::sqlChanged);
}

// Detaching the handler keeps the list's changes or destruction from calling back into a query
// being destroyed.
TSQLQuery::~TSQLQuery() { sql_->OnChange = TNotifyEvent(); }

void TSQLQuery::sqlChanged(TObject*) { CommandChanged(); }

// ---- TSQLDataSet ---------------------------------------------------------------------------------

TSQLDataSet::TSQLDataSet(TComponent* owner) : TCustomSQLDataSet(owner) {}

void TSQLDataSet::SetCommandText(const AnsiString& s) {
    // An unchanged value returns early, so an open dataset is not closed without need.
    if (s == commandText_) return;
    commandText_ = s;
    CommandChanged();
}

// Switching between query text and table name changes the generated SQL, so it counts as a command
// change.
void TSQLDataSet::SetCommandType(TSQLCommandType t) {
    if (t == commandType_) return;
    commandType_ = t;
    CommandChanged();
}

// The sort fields are used only when the command type is not ctQuery.
void TSQLDataSet::SetSortFieldNames(const AnsiString& s) {
    if (s == sortFieldNames_) return;
    sortFieldNames_ = s;
    CommandChanged();
}

// Query text goes as it is. Anything else is taken as a table name: for text " orders ", with
// ExtractFieldName yielding id and then name, it gives select * from `orders` order by `id`,
// `name`.
AnsiString TSQLDataSet::CommandSQL() const {
    if (commandType_ == ctQuery) return commandText_;
    AnsiString sql = "select * from " + QuoteIdentifier(Trim(commandText_));
    AnsiString order;
    int pos = 1;
    for (AnsiString f = ExtractFieldName(sortFieldNames_, pos); !f.IsEmpty(); f = ExtractFieldName(sortFieldNames_, pos))
        order += (order.IsEmpty() ? "" : ", ") + QuoteIdentifier(f);
    if (!order.IsEmpty()) sql += " order by " + order;
    return sql;
}
