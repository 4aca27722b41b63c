// Dataset features: the registry, record moving, and filtering and sorting by SQL text rewriting.
#include "gridlib/services/DBUtilsGx.h"
#include "gridlib/services/DBUtilsGxSqlParts.h"

#include "db/SqlClientDataSet.h"
#include "db/SqlExpr.h"
#include "rtl/TypInfo.h"

#include <memory>
#include <vector>

// ---- The registry ----------------------------------------------------------------------------------------
namespace {

struct Registration {
    AnsiString className;
    std::unique_ptr<TDatasetFeaturesGx> features;
};

std::vector<Registration>& registry() {
    static std::vector<Registration> entries;
    return entries;
}

}  // namespace

void RegisterDatasetFeaturesGx(const TDatasetFeaturesGxClass& datasetFeaturesClass, TClass dataSetClass) {
    if (!dataSetClass || !datasetFeaturesClass) return;
    std::unique_ptr<TDatasetFeaturesGx> features(datasetFeaturesClass());
    features->SetRegisteredDataSetClass(dataSetClass);
    for (Registration& r : registry()) {
        if (SameText(r.className, dataSetClass->Name)) {
            r.features = std::move(features);
            return;
        }
    }
    registry().push_back(Registration{dataSetClass->Name, std::move(features)});
}

void UnregisterDatasetFeaturesGx(TClass dataSetClass) {
    if (!dataSetClass) return;
    auto& entries = registry();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (SameText(it->className, dataSetClass->Name)) {
            entries.erase(it);
            return;
        }
    }
}

TDatasetFeaturesGx* GetDatasetFeaturesForDataSetClass(TClass dataSetClass) {
    TDatasetFeaturesGx* best = nullptr;
    int bestDistance = 0;
    for (const Registration& r : registry()) {
        int distance = 0;
        TClass c = dataSetClass;
        while (c && !SameText(c->Name, r.className)) {
            c = c->Parent;
            ++distance;
        }
        if (!c) continue;
        if (!best || distance < bestDistance) {
            best = r.features.get();
            bestDistance = distance;
        }
    }
    return best;
}

TDatasetFeaturesGx* GetDatasetFeaturesForDataSet(TDataSet* dataSet) {
    return dataSet ? GetDatasetFeaturesForDataSetClass(dataSet->ClassType()) : nullptr;
}

// ---- SQL-like properties ------------------------------------------------------------------------------
bool IsSQLBasedDataSet(TDataSet* dataSet, TStrings*& sql) {
    sql = nullptr;
    try {
        PPropInfo prop = GetPropInfo(dataSet, "SQL");
        if (!prop || !prop->PropType || prop->PropType->Kind != tkClass) return false;
        sql = dynamic_cast<TStrings*>(GetObjectProp(dataSet, prop));
        return sql != nullptr;
    } catch (const Exception&) {
        sql = nullptr;
        return false;
    }
}

bool IsDataSetHaveSQLLikeProp(TDataSet* dataSet, const AnsiString& sqlPropName, AnsiString& sqlPropValue) {
    sqlPropValue = AnsiString();
    PPropInfo prop = GetPropInfo(dataSet, sqlPropName);
    if (!prop || !prop->PropType) return false;
    switch (prop->PropType->Kind) {
    case tkString:
    case tkWString: sqlPropValue = GetStrProp(dataSet, prop); return true;
    case tkClass: {
        TObject* obj = GetObjectProp(dataSet, prop);
        if (!obj) return false;
        // An object of another class reads as an empty text.
        if (auto* strings = dynamic_cast<TStrings*>(obj)) sqlPropValue = strings->Text();
        return true;
    }
    default: return false;
    }
}

namespace {

void writeSQLLikeProp(TDataSet* dataSet, const AnsiString& sqlPropName, const AnsiString& text) {
    PPropInfo prop = GetPropInfo(dataSet, sqlPropName);
    if (!prop || !prop->PropType) return;
    switch (prop->PropType->Kind) {
    case tkString:
    case tkWString: SetStrProp(dataSet, prop, text); break;
    case tkClass: {
        TObject* obj = GetObjectProp(dataSet, prop);
        if (!obj) return;
        auto* strings = dynamic_cast<TStrings*>(obj);
        if (!strings) throw EInvalidCast("Недопустимое приведение класса");
        strings->SetText(text);
        break;
    }
    default: break;
    }
}

[[noreturn]] void notSQLBased(TDataSet* dataSet) { throw Exception(dataSet->ClassName() + " не является набором данных SQL"); }

// An SQL text as lines, each with the line break that ended it in the text ("" for a last line
// without one).
struct SqlLines {
    std::unique_ptr<TStringList> lines = std::make_unique<TStringList>();
    std::vector<std::string> breaks;
};

SqlLines linesOf(const AnsiString& text) {
    SqlLines out;
    const std::string& t = text.str();
    std::size_t start = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\r' && t[i] != '\n') continue;
        out.lines->Add(AnsiString(t.substr(start, i - start)));
        const std::size_t end = t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n' ? i + 2 : i + 1;
        out.breaks.push_back(t.substr(i, end - i));
        i = end - 1;
        start = end;
    }
    if (start < t.size()) {
        out.lines->Add(AnsiString(t.substr(start)));
        out.breaks.emplace_back();
    }
    return out;
}

// How a line of an SQL text starts: in the statement itself or inside a comment or a quoted text
// that an earlier line opened, and how many parentheses are open there. A line that starts inside a
// comment or a quoted text is part of it, and one inside parentheses belongs to a nested select:
// neither is the line the filter or the statement's order is written into.
struct SqlLineStart {
    bool inStatement = true;
    int depth = 0;
};

std::vector<SqlLineStart> sqlLineStarts(const TStrings& lines) {
    enum class In { Statement, Comment, Quoted };
    In in = In::Statement;
    char quote = 0;
    int depth = 0;
    std::vector<SqlLineStart> starts;
    for (int l = 0; l < lines.Count(); ++l) {
        starts.push_back(SqlLineStart{in == In::Statement, depth});
        const AnsiString line = lines.Get(l);
        const std::string& s = line.str();
        const std::size_t n = s.size();
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s[i];
            const char next = i + 1 < n ? s[i + 1] : '\0';
            if (in == In::Comment) {
                if (c == '*' && next == '/') {
                    in = In::Statement;
                    ++i;
                }
            } else if (in == In::Quoted) {
                // As the server reads a literal: a backslash escapes the next character (the line
                // break too), a doubled quote stands for one.
                if ((c == '\\' && quote != '`') || (c == quote && next == quote))
                    ++i;
                else if (c == quote)
                    in = In::Statement;
            } else if (c == '\'' || c == '"' || c == '`') {
                in = In::Quoted;
                quote = c;
            } else if (c == '#' ||
                       (c == '-' && next == '-' && (i + 2 >= n || static_cast<unsigned char>(s[i + 2]) <= ' '))) {
                break;  // a comment to the end of the line
            } else if (c == '/' && next == '*') {
                in = In::Comment;
                ++i;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && depth > 0) {
                --depth;
            }
        }
    }
    return starts;
}

// The lines joined again, each ended by a CR LF as a list of lines gives them, except where the next
// line starts inside a comment or a quoted text: that break is part of the comment or of the literal,
// whose value it is, and stays as it was written.
AnsiString textOf(const SqlLines& text, const std::vector<SqlLineStart>& starts) {
    std::string out;
    const TStrings& lines = *text.lines;
    for (int l = 0; l < lines.Count(); ++l) {
        out += lines.Get(l).str();
        const auto i = static_cast<std::size_t>(l);
        const bool inside = i + 1 < starts.size() && !starts[i + 1].inStatement;
        out += inside && i < text.breaks.size() && !text.breaks[i].empty() ? text.breaks[i] : std::string("\r\n");
    }
    return AnsiString(std::move(out));
}

// The parameters of the platform's SQL datasets, when they list them from the text.
TParams* paramsOf(TDataSet* dataSet) {
    if (auto* sql = dynamic_cast<TCustomSQLDataSet*>(dataSet)) return sql->ParamCheck() ? sql->Params() : nullptr;
    if (auto* cds = dynamic_cast<TSQLClientDataSet*>(dataSet))
        return cds->SQLDataSet()->ParamCheck() ? cds->Params() : nullptr;
    return nullptr;
}

// The names of the filter's parameters; the filter's own, so that they never meet the author's.
const char* const FilterParamPrefix = "STFilterValueGx";

void bindParam(TParam* p, const gxdetail::TFilterParamValueGx& value) {
    const Variant& v = value.value;
    const TVarType t = VarType(v) & varTypeMask;
    if (v.IsNull() || v.IsEmpty()) p->SetAsString(AnsiString());
    else if (t == varDate && value.timeOfDay)
        p->SetAsTime(gxdetail::TimeOfDayGx(VarToDateTime(v)));
    else if (t == varDate) p->SetAsDateTime(VarToDateTime(v));
    else if (t == varSmallint || t == varInteger || t == varInt64) p->SetAsLargeInt(v.AsInt64());
    else if (VarIsFloat(v)) p->SetAsFloat(v.AsDouble());
    else if (t == varBoolean) p->SetAsBoolean(v.AsBoolean());
    else p->SetAsString(VarToStr(v));
}

// Runs change with the dataset's controls disabled: closed, the text written, reopened on request.
// A reopened dataset has made its fields anew: its controls hear of a new layout when they are
// enabled again, so that none keeps a field of the closed dataset.
// Closing would throw away what the operator has changed and not yet saved: a record in edit is
// posted first, as a refresh posts it, and changes the client dataset has not sent refuse the
// rewrite as they refuse a refresh, before anything changes.
template <class Change>
void rewriteAndReopen(TDataSet* dataSet, bool isReopen, Change change) {
    if (dataSet->Active()) {
        dataSet->CheckBrowseMode();
        if (auto* cds = dynamic_cast<TClientDataSet*>(dataSet); cds && (cds->ChangeCount() > 0 || cds->Applying()))
            DatabaseError(DBText::ApplyBeforeRefresh, dataSet);
    }
    dataSet->DisableControls();
    try {
        const bool wasActive = dataSet->Active();
        if (wasActive) dataSet->Close();
        change();
        if (isReopen) dataSet->Open();
        if (wasActive && dataSet->Active()) dataSet->DataEvent(deLayoutChange);
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
}

// A closed dataset has no fields, and without them the grid's columns name nothing: the filter or
// the order would be dropped and the dataset opened without it while the grid shows it. The dataset
// is opened first, with the line about to be rewritten standing for no condition or no order, so
// that a line the server refused before (a filter naming no column) does not keep it closed.
void openForFields(TDataSet* dataSet, const AnsiString& sqlPropName, const SqlLines& text,
                   const std::vector<SqlLineStart>& starts, int line, const AnsiString& standIn) {
    const AnsiString saved = text.lines->Get(line);
    text.lines->Put(line, standIn);
    const AnsiString opening = textOf(text, starts);
    text.lines->Put(line, saved);
    rewriteAndReopen(dataSet, true, [&] { writeSQLLikeProp(dataSet, sqlPropName, opening); });
}

// A text typed while the dataset had no fields has no operand type until they are made: it counts.
bool hasFilterExpressions(IDataServiceGridGx* grid) {
    for (int i = 0; i < grid->GetFilterColumnCount(); ++i)
        if (grid->GetColumnFilterInfo(i).Expression.FirstOperator != foNon) return true;
    return false;
}

bool hasSortMarks(IDataServiceGridGx* grid) {
    for (int i = 0; i < grid->GetSortMarkedCount(); ++i)
        if (grid->GetSortMarkedColumnInfo(i).Present) return true;
    return false;
}

}  // namespace

// ---- Filtering and sorting through the SQL text ----------------------------------------------------------
void ApplyFilterSQLBasedDataSet(IDataServiceGridGx* grid, const TDateValueToSQLStringProcGx& dateValueProc,
                                bool isReopen, const AnsiString& sqlPropName) {
    if (!grid) return;
    TDataSet* ds = grid->GetServiceDataSet();
    if (!ds) return;
    AnsiString text;
    if (!IsDataSetHaveSQLLikeProp(ds, sqlPropName, text)) notSQLBased(ds);
    const SqlLines sql = linesOf(text);
    TStringList* lines = sql.lines.get();
    const std::vector<SqlLineStart> starts = sqlLineStarts(*lines);
    const int markerLength = SQLFilterMarker.Length();
    int markerLine = -1;
    // The marker may stand in a nested select, whose rows the filter then chooses.
    for (int i = 0; i < lines->Count(); ++i) {
        if (starts[static_cast<std::size_t>(i)].inStatement &&
            SameText(lines->Get(i).SubString(1, markerLength), SQLFilterMarker)) {
            markerLine = i;
            break;
        }
    }

    if (markerLine >= 0 && !ds->Active() && hasFilterExpressions(grid))
        openForFields(ds, sqlPropName, sql, starts, markerLine, SQLFilterMarker + " (1=0)");

    // Nothing typed becomes SQL text where the dataset binds parameters: each value is one.
    TParams* params = paramsOf(ds);
    std::vector<gxdetail::TFilterParamValueGx> values;
    AnsiString condition;
    if (params) {
        condition = gxdetail::GetExpressionAsFilterStringOverFields(
            grid,
            [&values](TSTFilterOperatorGx op, const Variant& value, const AnsiString& fieldName, TDataSet*,
                      TField* field) {
                return gxdetail::GetOneExpressionAsSQLParamString(op, value, fieldName, values, FilterParamPrefix,
                                                                  field);
            },
            true);
    } else {
        condition = gxdetail::GetExpressionAsFilterStringOverFields(
            grid,
            [&dateValueProc](TSTFilterOperatorGx op, const Variant& value, const AnsiString& fieldName,
                             TDataSet* dataSet, TField* field) {
                return gxdetail::GetOneExpressionAsSQLWhereStringOverField(op, value, fieldName, dataSet, dateValueProc,
                                                                           field);
            },
            true);
    }
    if (condition.IsEmpty()) condition = "1=1";
    if (markerLine < 0) return;

    rewriteAndReopen(ds, isReopen, [&] {
        lines->Put(markerLine, SQLFilterMarker + " (" + condition + ")");
        writeSQLLikeProp(ds, sqlPropName, textOf(sql, starts));
        if (params) {
            for (std::size_t i = 0; i < values.size(); ++i)
                bindParam(params->ParamByName(FilterParamPrefix + IntToStr(static_cast<long long>(i + 1))), values[i]);
        }
    });
}

void ApplySortingForSQLBasedDataSet(IDataServiceGridGx* grid, TDataSet* dataSet, bool useFieldName,
                                    const AnsiString& sqlPropName, bool isReopen) {
    if (!grid || !dataSet) return;
    AnsiString text;
    if (!IsDataSetHaveSQLLikeProp(dataSet, sqlPropName, text)) notSQLBased(dataSet);

    const SqlLines sql = linesOf(text);
    TStringList* lines = sql.lines.get();
    const std::vector<SqlLineStart> starts = sqlLineStarts(*lines);
    int orderLine = -1;
    // The statement's own ORDER BY: a nested select's orders (and limits) that select's rows.
    for (int i = 0; i < lines->Count(); ++i) {
        const SqlLineStart& at = starts[static_cast<std::size_t>(i)];
        if (at.inStatement && at.depth == 0 && UpperCase(lines->Get(i).SubString(1, 8)) == "ORDER BY") {
            orderLine = i;
            break;
        }
    }
    if (orderLine < 0) orderLine = lines->Add("");
    if (!dataSet->Active() && hasSortMarks(grid)) openForFields(dataSet, sqlPropName, sql, starts, orderLine, "");

    AnsiString order;
    const int n = grid->GetSortMarkedCount();
    for (int i = 0; i < n; ++i) {
        const TSortMarkedColumnInfoGx c = grid->GetSortMarkedColumnInfo(i);
        if (!c.Present) continue;
        AnsiString item;
        if (useFieldName) {
            // A calculated or lookup column, or one whose field the open dataset lacks, names no
            // column of the statement: the server would refuse the whole text for it.
            if (c.Field ? c.Field->FieldKind() != fkData : dataSet->Active()) continue;
            item = QuoteIdentifier(c.FieldName);
        } else {
            // A column without a data field has no place in the select list: its number would
            // name another column.
            if (!c.Field || c.Field->FieldKind() != fkData || c.Field->FieldNo() <= 0) continue;
            item = IntToStr(c.Field->FieldNo());
        }
        order += item + (c.Descending ? " DESC, " : ", ");
    }
    if (!order.IsEmpty()) order = "ORDER BY " + order.SubString(1, order.Length() - 2);
    lines->Put(orderLine, order);

    rewriteAndReopen(dataSet, isReopen, [&] { writeSQLLikeProp(dataSet, sqlPropName, textOf(sql, starts)); });
}

// ---- The features classes --------------------------------------------------------------------------------
void TDatasetFeaturesGx::ApplySorting(TObject*, TDataSet*, bool) {}
void TDatasetFeaturesGx::ApplyFilter(TObject*, TDataSet*, bool) {}

bool TDatasetFeaturesGx::MoveRecords(TObject* Sender, TStrings* BookmarkList, int ToRecNo, bool CheckOnly) {
    auto* grid = dynamic_cast<IDataServiceGridGx*>(Sender);
    if (!grid) return false;
    TDataSet* d = grid->GetServiceDataSet();
    if (!d) return false;
    const bool result = d->CanModify();
    if (CheckOnly || !result || !BookmarkList) return result;

    struct Held {
        std::vector<Variant> values;
        bool selected = false;
        bool deleted = false;
        bool inserted = false;
    };
    TBMListGx* selection = grid->GetSelectedRowsGx();
    std::vector<TBookmarkStr> bookmarks;
    for (int i = 0; i < BookmarkList->Count(); ++i) bookmarks.push_back(BookmarkList->Get(i));
    std::vector<Held> held(bookmarks.size());
    auto putValues = [d](const Held& h) {
        for (int f = 0; f < d->FieldCount() && f < static_cast<int>(h.values.size()); ++f) {
            TField* field = d->Fields()->Fields(f);
            if (field->CanModify()) field->SetValue(h.values[f]);
        }
    };

    d->DisableControls();
    try {
        const bool appendMode = ToRecNo >= d->RecordCount();
        for (std::size_t i = 0; i < bookmarks.size(); ++i) {
            d->GotoBookmark(bookmarks[i]);
            for (int f = 0; f < d->FieldCount(); ++f) held[i].values.push_back(d->Fields()->Fields(f)->Value());
            if (i > 0 && d->RecNo() < ToRecNo) --ToRecNo;
            if (selection) {
                held[i].selected = selection->CurrentRowSelected();
                selection->SetCurrentRowSelected(false);
            }
        }
        for (std::size_t i = 0; i < bookmarks.size(); ++i) {
            d->GotoBookmark(bookmarks[i]);
            d->Delete();
            held[i].deleted = true;
        }
        for (std::size_t k = bookmarks.size(); k-- > 0;) {
            if (appendMode) {
                d->Append();
            } else {
                if (k + 1 == bookmarks.size()) d->SetRecNo(ToRecNo);
                else d->Next();
                d->Insert();
            }
            putValues(held[k]);
            d->Post();
            held[k].inserted = true;
            if (selection) selection->SetCurrentRowSelected(held[k].selected);
        }
    } catch (...) {
        // The values of every deleted record are still here: none is lost to a failed move.
        try {
            if (d->State() == dsEdit || d->State() == dsInsert) d->Cancel();
        } catch (...) {
        }
        for (Held& h : held) {
            if (!h.deleted || h.inserted) continue;
            try {
                d->Append();
                putValues(h);
                d->Post();
                h.inserted = true;
                if (selection) selection->SetCurrentRowSelected(h.selected);
            } catch (...) {
                try {
                    if (d->State() == dsEdit || d->State() == dsInsert) d->Cancel();
                } catch (...) {
                }
            }
        }
        d->EnableControls();
        throw;
    }
    d->EnableControls();
    return result;
}

TSQLDatasetFeaturesGx::TSQLDatasetFeaturesGx() = default;

void TSQLDatasetFeaturesGx::ApplyFilter(TObject* Sender, TDataSet*, bool IsReopen) {
    auto* grid = dynamic_cast<IDataServiceGridGx*>(Sender);
    if (!grid) return;
    if (grid->GetSTFilterLocal()) {
        TDataSet* ds = grid->GetServiceDataSet();
        if (!ds) return;
        const AnsiString filter = GetExpressionAsFilterString(grid, GetOneExpressionAsLocalFilterString,
                                                              TDateValueToSQLStringProcGx(), false, LocalFilterUsesLike);
        ds->SetFilter(filter);
        ds->SetFiltered(true);
        return;
    }
    ApplyFilterSQLBasedDataSet(grid, DateToSQLTextProc, IsReopen, SQLPropertyName);
}

void TSQLDatasetFeaturesGx::ApplySorting(TObject* Sender, TDataSet* DataSet, bool IsReopen) {
    auto* grid = dynamic_cast<IDataServiceGridGx*>(Sender);
    if (!grid) return;
    if (grid->GetSortLocal())
        throw Exception("Набор данных \"" + (DataSet ? DataSet->Name() : AnsiString()) +
                        "\" упорядочивается на месте: запросом его не упорядочить");
    ApplySortingForSQLBasedDataSet(grid, DataSet, SortByFieldNames, SQLPropertyName, IsReopen);
}

TCommandTextDatasetFeaturesGx::TCommandTextDatasetFeaturesGx() { SQLPropertyName = "CommandText"; }
