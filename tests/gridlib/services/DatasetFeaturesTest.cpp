// Dataset features: the registry's nearest-ancestor lookup, the SQL-like properties, record moving,
// and filtering and sorting by rewriting the SQL text of datasets on the private database.
#include "gridlib/services/DBUtilsGx.h"

#include "data/DBClient.h"
#include "db/SqlClientDataSet.h"
#include "rtl/TypInfo.h"
#include "tests/gridlib/services/ServicesTestSupport.h"
#include "testlib/DbFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using gxtest::FakeGrid;
using gxtest::RegistryScope;

// The three-level class chain gives the registry lookup an ancestry to walk, from TDsLevel3 up
// through TDsLevel2 and TDsLevel1 to TClientDataSet.
class TDsLevel1 : public TClientDataSet {
    PLANTMON_CLASS(TDsLevel1, TClientDataSet)
public:
    using TClientDataSet::TClientDataSet;
};
class TDsLevel2 : public TDsLevel1 {
    PLANTMON_CLASS(TDsLevel2, TDsLevel1)
public:
    using TDsLevel1::TDsLevel1;
};
class TDsLevel3 : public TDsLevel2 {
    PLANTMON_CLASS(TDsLevel3, TDsLevel2)
public:
    using TDsLevel2::TDsLevel2;
};

// Features that tell which registration answered.
class TTaggedFeatures : public TDatasetFeaturesGx {
    PLANTMON_CLASS(TTaggedFeatures, TDatasetFeaturesGx)
public:
    // The tag records which registration built this instance, so a lookup result can be traced
    // back to the call that registered it.
    explicit TTaggedFeatures(int tag) : Tag(tag) {}
    int Tag;
};
// Returns a factory that makes a new TTaggedFeatures with the given tag, so each registration
// below is told apart by its number.
TDatasetFeaturesGxClass tagged(int tag) {
    return [tag] { return static_cast<TDatasetFeaturesGx*>(new TTaggedFeatures(tag)); };
}
// Gives 0 both for a null result and for features of another class; every tag the tests register
// is nonzero, so 0 always means "no tagged answer".
int tagOf(TDatasetFeaturesGx* f) {
    auto* t = dynamic_cast<TTaggedFeatures*>(f);
    return t ? t->Tag : 0;
}

TEST(DatasetFeaturesRegistry, TheNearestRegisteredAncestorAnswers) {
    // Registrations made through the scope object are read back through the global lookup
    // functions during this test.
    RegistryScope scope;
    // Nothing is registered yet, so even the deepest class has no features.
    EXPECT_EQ(GetDatasetFeaturesForDataSetClass(TDsLevel3::StaticClass()), nullptr);
    // TDsLevel2 is registered before TDsLevel1, so the expected answers below come from class
    // nearness, not from the order of registration.
    scope.Register(tagged(2), TDsLevel2::StaticClass());
    scope.Register(tagged(1), TDsLevel1::StaticClass());
    // TDsLevel3 has no registration of its own; its nearest registered ancestor is TDsLevel2, so
    // tag 2 answers.
    EXPECT_EQ(tagOf(GetDatasetFeaturesForDataSetClass(TDsLevel3::StaticClass())), 2);
    EXPECT_EQ(tagOf(GetDatasetFeaturesForDataSetClass(TDsLevel2::StaticClass())), 2);
    EXPECT_EQ(tagOf(GetDatasetFeaturesForDataSetClass(TDsLevel1::StaticClass())), 1);
    // TClientDataSet is an ancestor of every registered class; the lookup walks only toward
    // ancestors, so it finds nothing here.
    EXPECT_EQ(GetDatasetFeaturesForDataSetClass(TClientDataSet::StaticClass()), nullptr);
    // The answering features report the class they were registered under (TDsLevel2), not the
    // class that was asked about (TDsLevel3).
    EXPECT_EQ(GetDatasetFeaturesForDataSetClass(TDsLevel3::StaticClass())->RegisteredDataSetClass(),
              TDsLevel2::StaticClass());

    // Registering again replaces; a null class registers nothing; unregistering uncovers the ancestor's.
    scope.Register(tagged(22), TDsLevel2::StaticClass());
    // A null class registers nothing, so tag 9 never appears in the lookups that follow.
    RegisterDatasetFeaturesGx(tagged(9), nullptr);
    TDsLevel3 ds(nullptr);
    // The lookup by instance goes through the dataset's class. It sees the replacement registered
    // for TDsLevel2 (tag 22), not the first one.
    EXPECT_EQ(tagOf(GetDatasetFeaturesForDataSet(&ds)), 22);
    // Unregistering directly, outside the scope, removes the TDsLevel2 entry, so TDsLevel1's tag 1
    // becomes the nearest answer.
    UnregisterDatasetFeaturesGx(TDsLevel2::StaticClass());
    EXPECT_EQ(tagOf(GetDatasetFeaturesForDataSet(&ds)), 1);
    EXPECT_EQ(GetDatasetFeaturesForDataSet(nullptr), nullptr);
}

TEST(DatasetFeaturesRegistry, CommandTextFeaturesNameTheirProperty) {
    // Both SQL feature kinds are built by default construction. The checks read the property each
    // one rewrites and the flags, which start switched off.
    TCommandTextDatasetFeaturesGx commandText;
    TSQLDatasetFeaturesGx sql;
    EXPECT_EQ(commandText.SQLPropertyName.str(), "CommandText");
    EXPECT_EQ(sql.SQLPropertyName.str(), "SQL");
    EXPECT_FALSE(sql.SortByFieldNames);
    EXPECT_FALSE(sql.LocalFilterUsesLike);
    // DateToSQLTextProc is an empty callable by default, so converting it to bool gives false.
    EXPECT_FALSE(static_cast<bool>(sql.DateToSQLTextProc));
}

// A dataset with the kinds of published properties an SQL-like property can be.
class TPropsDataSet : public TClientDataSet {
    // Its fields back the published properties registered in propsRegistered, one for each kind of
    // property that IsDataSetHaveSQLLikeProp may meet.
    PLANTMON_CLASS(TPropsDataSet, TClientDataSet)
public:
    using TClientDataSet::TClientDataSet;
    // shortText is published with kind tkString and longText with kind tkLString; the test below
    // expects only the first to count as SQL text.
    AnsiString shortText = "select 1", longText = "select 2";
    TStringList lines;
    TObject* other = nullptr;
    // Left null, so the "Nothing" property yields no object.
    TStrings* emptyLines = nullptr;
};

// The immediately invoked lambda registers the properties during static initialization, before any
// test runs; the bool exists only to hold its result.
const bool propsRegistered = [] {
    // Builds a string property that reads and writes the given member through a member pointer.
    // The kind also chooses the type name, "ShortString" for tkString and "String" otherwise.
    auto str = [](TTypeKind kind, const char* name, AnsiString TPropsDataSet::*member) {
        TPropInfo p;
        p.Name = name;
        p.PropType = TypeInfoOf(kind, kind == tkString ? "ShortString" : "String");
        p.GetStr = [member](TObject* o) { return static_cast<TPropsDataSet*>(o)->*member; };
        p.SetStr = [member](TObject* o, const AnsiString& v) { static_cast<TPropsDataSet*>(o)->*member = v; };
        return p;
    };
    // Builds an object property typed as TObject, with a getter only; the getter casts the
    // instance to TPropsDataSet before calling get.
    auto obj = [](const char* name, std::function<TObject*(TPropsDataSet*)> get) {
        TPropInfo p;
        p.Name = name;
        p.PropType = ClassTypeInfo(TObject::StaticClass());
        p.GetObject = [get](TObject* o) { return get(static_cast<TPropsDataSet*>(o)); };
        return p;
    };
    RegisterPublishedProperties(
        TPropsDataSet::StaticClass(),
        {str(tkString, "ShortSQL", &TPropsDataSet::shortText), str(tkLString, "LongSQL", &TPropsDataSet::longText),
         obj("Lines", [](TPropsDataSet* d) -> TObject* { return &d->lines; }),
         obj("Other", [](TPropsDataSet* d) { return d->other; }),
         obj("Nothing", [](TPropsDataSet* d) -> TObject* { return d->emptyLines; })});
    return true;
}();

// Each case names a property, whether it counts as SQL-like, and the text it yields. A TStrings
// object gives its lines ending in CRLF, a long string does not count, another object counts with
// empty text, and a null object or a missing name does not count.
TEST(SQLLikeProperties, EachKindOfPropertyReadsAsTheTextOrNot) {
    TPropsDataSet ds(nullptr);
    ds.lines.SetText("select 3");
    TStringList someObject;
    TClientDataSet notStrings(nullptr);
    ds.other = &notStrings;
    struct Case {
        const char* name;
        bool found;
        const char* text;
    } cases[] = {
        {"ShortSQL", true, "select 1"}, {"LongSQL", false, ""}, {"Lines", true, "select 3\r\n"},
        {"Other", true, ""},            {"Nothing", false, ""}, {"Missing", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from "before" shows that every path overwrites the output: even where the
        // property is not found, the text comes back empty.
        AnsiString text = "before";
        EXPECT_EQ(IsDataSetHaveSQLLikeProp(&ds, c.name, text), c.found);
        EXPECT_EQ(text.str(), c.text);
    }

    TSQLQuery query(nullptr);
    query.SQL()->SetText("SELECT 1");
    TSQLDataSet command(nullptr);
    command.SetCommandText("SELECT 2");
    TSQLClientDataSet client(nullptr);
    client.SetCommandText("SELECT 3");
    AnsiString text;
    // The lower-case "sql" finds the SQL property, so property names match without regard to case.
    // The query's text is a string list, so it reads back with a trailing CRLF.
    EXPECT_TRUE(IsDataSetHaveSQLLikeProp(&query, "sql", text));
    EXPECT_EQ(text.str(), "SELECT 1\r\n");
    EXPECT_TRUE(IsDataSetHaveSQLLikeProp(&command, "CommandText", text));
    EXPECT_EQ(text.str(), "SELECT 2");
    EXPECT_TRUE(IsDataSetHaveSQLLikeProp(&client, "CommandText", text));
    EXPECT_EQ(text.str(), "SELECT 3");
    // A TSQLClientDataSet has no SQL property, only CommandText.
    EXPECT_FALSE(IsDataSetHaveSQLLikeProp(&client, "SQL", text));

    TStrings* sql = nullptr;
    // The out pointer receives the query's own TStrings object. For a dataset without such a list
    // it is reset to null, even though it held the query's list before.
    EXPECT_TRUE(IsSQLBasedDataSet(&query, sql));
    EXPECT_EQ(sql, query.SQL());
    EXPECT_FALSE(IsSQLBasedDataSet(&command, sql));
    EXPECT_EQ(sql, nullptr);
}

// ---- Moving records ------------------------------------------------------------------------------------
class MoveRecordsTest : public ::testing::Test {
protected:
    // The table starts with IDs 1 to 6 and names "Row 1" to "Row 6". Merging the change log makes
    // the appended rows the dataset's base data. The grid gets an ID column and shares the
    // selection list.
    void SetUp() override {
        ds.FieldDefs()->Add("ID", ftInteger, 0, true);
        ds.FieldDefs()->Add("Name", ftString, 20);
        ds.CreateDataSet();
        for (int i = 1; i <= 6; ++i) ds.AppendRecord({Variant(i), Variant("Row " + std::to_string(i))});
        ds.MergeChangeLog();
        grid.AddColumn("ID");
        grid.selection = &selection;
    }

    // This moves the dataset cursor as a side effect; the tests rely on that to pick the current
    // row.
    TBookmarkStr bookmarkOf(int id) {
        EXPECT_TRUE(ds.Locate("ID", Variant(id)));
        return ds.Bookmark();
    }
    // This also moves the cursor, then asks whether the row under it is selected.
    bool selected(int id) {
        EXPECT_TRUE(ds.Locate("ID", Variant(id)));
        return selection.CurrentRowSelected();
    }
    std::string names() { return gxtest::Column(ds, "Name"); }

    // ds is declared before grid and selection, which both take its address; members are
    // initialized in declaration order, so ds exists before they are built.
    TClientDataSet ds{nullptr};
    FakeGrid grid{&ds};
    gxtest::DataSetBMList selection{&ds};
    // The base features class is used here: moving records needs no SQL text.
    TDatasetFeaturesGx features;
};

TEST_F(MoveRecordsTest, MovedRecordsLandTogetherBeforeTheTargetWithTheirSelection) {
    TStringList list;
    // The bookmarks are taken before the move, so they mark records by identity rather than by
    // position.
    list.Add(bookmarkOf(2));
    list.Add(bookmarkOf(3));
    ds.Locate("ID", Variant(2));
    // Only record 2 is selected, so the checks below can see whether the selection followed its
    // record.
    selection.SetCurrentRowSelected(true);
    // Target 5 is a zero-based row index in the current order, the row holding ID 6. IDs 2 and 3
    // therefore land just before 6, giving 1,4,5,2,3,6, or 1,4,5,3,2,6 when the moved pair's order
    // is reversed.
    EXPECT_TRUE(features.MoveRecords(&grid, &list, 5, false));
    // Controls disabled during the move must be enabled again once it returns.
    EXPECT_FALSE(ds.ControlsDisabled());
    const std::string ids = gxtest::Column(ds, "ID");
    EXPECT_TRUE(ids == "1,4,5,2,3,6" || ids == "1,4,5,3,2,6") << ids;
    EXPECT_TRUE(selected(2));
    EXPECT_FALSE(selected(3));
    EXPECT_EQ(selection.Count(), 1);

    // At or past the record count the records go to the end.
    TStringList first;
    first.Add(bookmarkOf(1));
    // A target equal to RecordCount (6) puts record 1 at the end of the order.
    EXPECT_TRUE(features.MoveRecords(&grid, &first, ds.RecordCount(), false));
    EXPECT_EQ(gxtest::Column(ds, "ID").substr(gxtest::Column(ds, "ID").size() - 1), "1");
}

TEST_F(MoveRecordsTest, AFailureMidwayPutsTheDeletedRecordsBack) {
    TStringList list;
    // Three records are moved, so the second insert fails after one record has already been
    // reinserted and the rest deleted.
    for (int id : {2, 3, 4}) list.Add(bookmarkOf(id));
    ds.Locate("ID", Variant(3));
    selection.SetCurrentRowSelected(true);
    int inserts = 0;
    // The handler counts inserts and throws on the second, which interrupts the move partway
    // through.
    ds.BeforeInsert = TDataSetNotifyEvent([&inserts](TDataSet*) {
        if (++inserts == 2) throw Exception("disk full");
    });
    // The exception is passed on to the caller, and the dataset is still restored: controls
    // enabled, browse state, all rows present.
    EXPECT_THROW(features.MoveRecords(&grid, &list, 6, false), Exception);
    EXPECT_FALSE(ds.ControlsDisabled());
    EXPECT_EQ(ds.State(), dsBrowse);
    std::string all = names();
    std::vector<std::string> rows;
    // Splits the comma-joined names into rows. The loop runs while p <= size, so a trailing empty
    // field would still be collected.
    for (std::size_t p = 0, q; p <= all.size(); p = q + 1) {
        q = all.find(',', p);
        if (q == std::string::npos) q = all.size();
        rows.push_back(all.substr(p, q - p));
    }
    // Sorting makes the check independent of where the restored records ended up; only the set of
    // rows is asserted.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Row 1", "Row 2", "Row 3", "Row 4", "Row 5", "Row 6"})) << all;
    // Record 3 was selected before the failure and is still selected after the restore.
    EXPECT_TRUE(selected(3));
}

TEST_F(MoveRecordsTest, CheckOnlyAndOtherSendersChangeNothing) {
    TStringList list;
    list.Add(bookmarkOf(2));
    // With check-only set, the call reports that the move is possible and changes nothing.
    EXPECT_TRUE(features.MoveRecords(&grid, &list, 5, true));
    TObject notAGrid;
    // A sender that is not a grid, and then a read-only dataset, are both refused with false.
    EXPECT_FALSE(features.MoveRecords(&notAGrid, &list, 5, false));
    ds.SetReadOnly(true);
    EXPECT_FALSE(features.MoveRecords(&grid, &list, 5, false));
    // None of the three calls changed the order.
    EXPECT_EQ(gxtest::Column(ds, "ID"), "1,2,3,4,5,6");
}

// ---- Filtering and sorting through the SQL text, on the server --------------------------------------
class SQLRewritingTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // DbTest may skip the test, for example when no server is available; the rest of the setup
        // needs a connection, so it stops here.
        if (IsSkipped() || HasFatalFailure()) return;
        saved_ = FormatSettings();
        // The Russian settings make filter texts read dates as day.month.year and decimals with a
        // comma, as in "09.06.2008" and "1,5".
        FormatSettings() = TFormatSettings::Russian();
        conn->SetConnected(true);
        // utf8mb4_general_ci compares without regard to case. The later tests count on this for
        // patterns such as 'a%' matching "Alpha".
        conn->ExecuteDirect(
            "CREATE TABLE gx_rows (id INT PRIMARY KEY, name VARCHAR(40) NULL, amount DOUBLE NULL, stamp DATETIME NULL)"
            " DEFAULT CHARSET=utf8mb4 COLLATE utf8mb4_general_ci");
        // Row 5's name is a quote-breaking text with its quotes doubled in SQL, and row 6 holds a
        // single backslash once the server reads the escaped literal. Row 3 has a NULL amount, and
        // row 4 a NULL name and stamp.
        conn->ExecuteDirect(
            "INSERT INTO gx_rows VALUES (1,'Alpha',1.5,'2008-06-01 07:00:00'),(2,'beta',3,'2008-06-02 07:00:00'),"
            "(3,'Gamma',NULL,'2008-06-10 07:00:00'),(4,NULL,4.5,NULL),(5,'x''or''1''=''1',0.25,'2008-06-10 08:00:00'),"
            "(6,'back\\\\slash',7,'2008-07-01 00:00:00')");
        // A query rewrites its SQL list, while the SQL dataset and the client dataset rewrite
        // CommandText, each through the features registered for its class.
        registry_.Register(DatasetFeaturesClassOf<TSQLDatasetFeaturesGx>(), TSQLQuery::StaticClass());
        registry_.Register(DatasetFeaturesClassOf<TCommandTextDatasetFeaturesGx>(), TSQLDataSet::StaticClass());
        registry_.Register(DatasetFeaturesClassOf<TCommandTextDatasetFeaturesGx>(), TSQLClientDataSet::StaticClass());
    }
    void TearDown() override {
        // saved_ is filled only after the skip check in SetUp, so the settings are restored only
        // when the test was not skipped.
        if (!IsSkipped()) FormatSettings() = saved_;
    }

    // The three SQL datasets of the platform, each over the same statement.
    std::vector<std::unique_ptr<TDataSet>> datasets(const char* text) {
        // The query takes its text as a list through SQL(), the other two take CommandText. The
        // client dataset connects through SetDBConnection rather than SetSQLConnection.
        std::vector<std::unique_ptr<TDataSet>> out;
        auto query = std::make_unique<TSQLQuery>(nullptr);
        query->SetSQLConnection(conn.get());
        query->SQL()->SetText(text);
        out.push_back(std::move(query));
        auto command = std::make_unique<TSQLDataSet>(nullptr);
        command->SetSQLConnection(conn.get());
        command->SetCommandText(text);
        out.push_back(std::move(command));
        auto client = std::make_unique<TSQLClientDataSet>(nullptr);
        client->SetDBConnection(conn.get());
        client->SetCommandText(text);
        out.push_back(std::move(client));
        return out;
    }

    // The three datasets binding the values as parameters, and one that has them written into the text.
    std::vector<std::unique_ptr<TDataSet>> bothRoads(const char* text) {
        auto out = datasets(text);
        auto unbound = std::make_unique<TSQLDataSet>(nullptr);
        unbound->SetSQLConnection(conn.get());
        // With ParamCheck off, the dataset does not list its parameters, so the features must
        // write the values into the text as escaped literals.
        unbound->SetParamCheck(false);
        unbound->SetCommandText(text);
        out.push_back(std::move(unbound));
        return out;
    }

    static AnsiString textOf(TDataSet* ds) {
        AnsiString text;
        // Chooses the property by class: a TSQLQuery holds its text in SQL, the other datasets in
        // CommandText.
        const AnsiString prop = dynamic_cast<TSQLQuery*>(ds) ? "SQL" : "CommandText";
        EXPECT_TRUE(IsDataSetHaveSQLLikeProp(ds, prop, text));
        return text;
    }
    static std::string lineOf(TDataSet* ds, int index) {
        TStringList lines;
        lines.SetText(textOf(ds));
        return index < lines.Count() ? lines.Get(index).str() : std::string("<none>");
    }

    RegistryScope registry_;
    TFormatSettings saved_;
};

const char* const filteredSelect =
    "SELECT id, name, amount, stamp FROM gx_rows\nWHERE\n/*filter*/ (1=1)\nORDER BY id";

// One filter case: the field, the text typed into its column, the ids expected back, and the
// expected marker line, or null to skip that check.
struct ServerCase {
    const char* field;
    const char* text;
    const char* ids;
    const char* marker;  // the marker line after the filter
};

TEST_F(SQLRewritingTest, EachOperatorRoundTripsWithItsValuesAsParameters) {
    // Worked example: with the amounts 1.5, 3, NULL, 4.5, 0.25 and 7, "> 2" keeps ids 2, 4 and 6,
    // and "1,5" reads as 1.5 under the Russian decimal comma. A text without an operator becomes
    // LIKE. A trailing "AND" is dropped. Parameters are numbered from STFilterValueGx1.
    const ServerCase cases[] = {
        {"amount", "> 2", "2,4,6", "/*FILTER*/ ( `amount` > :STFilterValueGx1)"},
        {"amount", "1,5", "1", "/*FILTER*/ ( `amount` = :STFilterValueGx1)"},
        {"amount", "=Null", "3", "/*FILTER*/ ( `amount` IS NULL)"},
        {"amount", "<>Null", "1,2,4,5,6", "/*FILTER*/ ( `amount` IS NOT NULL)"},
        {"amount", "< 1 OR >= 7", "5,6",
         "/*FILTER*/ (( `amount` < :STFilterValueGx1 OR `amount` >= :STFilterValueGx2))"},
        {"id", "In (1,3)", "1,3", "/*FILTER*/ ( `id` IN (:STFilterValueGx1,:STFilterValueGx2))"},
        {"id", "!In (1,3)", "2,4,5,6", "/*FILTER*/ ( `id` NOT IN (:STFilterValueGx1,:STFilterValueGx2))"},
        {"id", "> 1 AND <= 3", "2,3", "/*FILTER*/ ( `id` > :STFilterValueGx1 AND `id` <= :STFilterValueGx2)"},
        {"id", "= 2 AND", "2", "/*FILTER*/ ( `id` = :STFilterValueGx1)"},
        {"name", "~ 'a%'", "1", "/*FILTER*/ ( `name` LIKE :STFilterValueGx1)"},
        {"name", "!~ '%a%'", "5", "/*FILTER*/ ( `name` NOT LIKE :STFilterValueGx1)"},
        {"name", "<> beta", "1,3,5,6", "/*FILTER*/ ( `name` <> :STFilterValueGx1)"},
        // Attempts to break out of the literal match only the row that holds their text.
        {"name", "~ x'or'1'='1", "5", "/*FILTER*/ ( `name` LIKE :STFilterValueGx1)"},
        {"name", "= x' OR id>0 OR 'a'='", "", nullptr},
        {"name", "= back\\slash", "6", "/*FILTER*/ ( `name` = :STFilterValueGx1)"},
        // A backslash in a pattern is the character itself, as the dataset's own filter has it.
        {"name", "back\\slash", "6", "/*FILTER*/ ( `name` LIKE :STFilterValueGx1)"},
        {"name", "~ '%k\\s%'", "6", nullptr},
        {"name", "!~ '%\\%'", "1,2,3,5", nullptr},
        {"stamp", "> 09.06.2008", "3,5,6", "/*FILTER*/ ( `stamp` > :STFilterValueGx1)"},
        {"stamp", ">= 10.06.2008 8:00:00 AND < 01.07.2008", "5", nullptr},
        {"stamp", "", "1,2,3,4,5,6", "/*FILTER*/ (1=1)"},
    };
    for (auto& ds : datasets(filteredSelect)) {
        SCOPED_TRACE(ds->ClassName().str());
        // Each dataset is opened before filtering, so the rewrite runs on an active dataset.
        ds->Open();
        TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(ds.get());
        ASSERT_NE(features, nullptr);
        for (const ServerCase& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " " + c.text);
            // A new grid for each case, with an unfiltered id column before the filtered one,
            // means each filter replaces the previous one rather than adding to it.
            FakeGrid grid(ds.get());
            grid.AddColumn("id");
            grid.AddColumn(c.field, c.text);
            // The last argument asks for the dataset to be reopened, which the next line checks.
            features->ApplyFilter(&grid, ds.get(), true);
            ASSERT_TRUE(ds->Active());
            EXPECT_EQ(gxtest::Column(*ds, "id"), c.ids);
            if (c.marker) {
                EXPECT_EQ(lineOf(ds.get(), 2), c.marker);
            }
            EXPECT_EQ(lineOf(ds.get(), 3), "ORDER BY id");
        }
    }
}

// Where a dataset does not list its parameters the condition is SQL text: values quoted with their
// quotes and backslashes doubled, dates as the server reads them.
TEST_F(SQLRewritingTest, WithoutParametersTheValuesAreEscapedText) {
    // On the text road, quotes are doubled and a backslash is doubled in an equality literal. In a
    // LIKE pattern it is doubled again: once for the pattern, once for the literal. The date
    // "09.06.2008" is written as '2008-06-09 00:00:00'.
    const ServerCase cases[] = {
        {"name", "~ x'or'1'='1", "5", "/*FILTER*/ ( `name` LIKE 'x''or''1''=''1')"},
        {"name", "= back\\slash", "6", "/*FILTER*/ ( `name` = 'back\\\\slash')"},
        {"name", "= back\\' OR 1=1 OR name=\\", "", nullptr},
        {"name", "back\\slash", "6", "/*FILTER*/ ( `name` LIKE 'back\\\\\\\\slash')"},
        {"name", "!~ '%\\%'", "1,2,3,5", nullptr},
        {"stamp", "> 09.06.2008", "3,5,6", "/*FILTER*/ ( `stamp` > '2008-06-09 00:00:00')"},
    };
    TSQLDataSet ds(nullptr);
    ds.SetSQLConnection(conn.get());
    ds.SetParamCheck(false);
    ds.SetCommandText(filteredSelect);
    ds.Open();
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        FakeGrid grid(&ds);
        grid.AddColumn(c.field, c.text);
        GetDatasetFeaturesForDataSet(&ds)->ApplyFilter(&grid, &ds, true);
        EXPECT_EQ(gxtest::Column(ds, "id"), c.ids);
        if (c.marker) {
            EXPECT_EQ(lineOf(&ds, 2), c.marker);
        }
    }
}

// A line break inside a value stays inside its literal on both roads: the statement keeps its lines,
// the value matches only the row that holds it, and clearing the filter gives back the first text.
TEST_F(SQLRewritingTest, LineBreaksInAValueKeepTheStatementsLines) {
    // The escaped \n and \r become a real line feed in row 7's name and a carriage return in row
    // 8's.
    conn->ExecuteDirect("INSERT INTO gx_rows VALUES (7,'two\\nlines',NULL,NULL),(8,'cr\\rhere',NULL,NULL)");
    // The extra line "AND id > 0" after the marker shows that the lines after the filter keep
    // their places.
    const char* const select = "SELECT id, name, amount, stamp FROM gx_rows\nWHERE\n/*FILTER*/ (1=1)\nAND id > 0\nORDER BY id";
    const struct {
        const char* text;
        const char* ids;
    } cases[] = {
        {"~ 'x\nOR 1=1 #'", ""},
        {"= 'x\r\nOR 1=1 #'", ""},
        {"= 'x\rOR 1=1 #'", ""},
        {"= 'two\nlines'", "7"},
        {"In ('cr\rhere','none')", "8"},
    };
    for (auto& ds : bothRoads(select)) {
        SCOPED_TRACE(ds->ClassName().str());
        ds->Open();
        TStringList original;
        original.SetText(textOf(ds.get()));
        TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(ds.get());
        ASSERT_NE(features, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            FakeGrid grid(ds.get());
            // The column index is kept so the same column's filter can be cleared after each case.
            const int col = grid.AddColumn("name", c.text);
            features->ApplyFilter(&grid, ds.get(), true);
            EXPECT_EQ(gxtest::Column(*ds, "id"), c.ids);
            EXPECT_EQ(lineOf(ds.get(), 3), "AND id > 0");
            EXPECT_EQ(lineOf(ds.get(), 4), "ORDER BY id");
            EXPECT_EQ(lineOf(ds.get(), 5), "<none>");
            grid.SetFilterText(col, "");
            features->ApplyFilter(&grid, ds.get(), true);
            // original was split by SetText, so comparing with its Text() allows for line endings
            // changed to CRLF while the lines themselves must match.
            EXPECT_EQ(textOf(ds.get()).str(), original.Text().str());
            EXPECT_EQ(gxtest::Column(*ds, "id"), "1,2,3,4,5,6,7,8");
        }
    }
}

// A literal of the author's own that spans lines keeps its line breaks as they were written when the
// filter or the order is rewritten: written back with other breaks, it would name another text and
// the statement would return rows it excludes.
TEST_F(SQLRewritingTest, LineBreaksInsideTheAuthorsLiteralsStayAsWritten) {
    // Rows 7 and 8 are inserted so that the author's multi-line literal has rows to exclude.
    conn->ExecuteDirect("INSERT INTO gx_rows VALUES (7,'two\\nlines',NULL,NULL),(8,'cr\\rhere',NULL,NULL)");
    const char* const select =
        "SELECT id, name, amount FROM gx_rows\nWHERE name NOT IN ('two\nlines', 'cr\rhere')\nAND\n/*FILTER*/ (1=1)\n"
        "ORDER BY id";
    const struct {
        const char* filter;  // on id
        bool sort;           // by amount, descending
        const char* ids;
    } steps[] = {
        {"> 1", false, "2,3,5,6"},
        {"> 1", true, "6,2,5,3"},
        {"", false, "6,2,1,5,3"},
    };
    for (auto& ds : bothRoads(select)) {
        // The query's lines are a list from the start: its literal was never written with a lone break.
        if (dynamic_cast<TSQLQuery*>(ds.get())) continue;
        SCOPED_TRACE(ds->ClassName().str());
        ds->Open();
        // Row 4's name is NULL, so NOT IN gives unknown for it and it is absent from the start,
        // besides rows 7 and 8, which the literal excludes.
        ASSERT_EQ(gxtest::Column(*ds, "id"), "1,2,3,5,6");
        TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(ds.get());
        ASSERT_NE(features, nullptr);
        // The steps depend on their order. Sorting keeps the filter from step 1, giving amounts 7,
        // 3, 0.25 and NULL, that is 6,2,5,3. Clearing the filter keeps the descending order,
        // giving 6,2,1,5,3.
        for (const auto& s : steps) {
            SCOPED_TRACE(testing::Message() << s.filter << ", sort " << s.sort);
            FakeGrid grid(ds.get());
            grid.AddColumn("id", s.filter);
            if (s.sort) {
                grid.sorts = {{"amount", true}};
                features->ApplySorting(&grid, ds.get(), true);
            } else {
                features->ApplyFilter(&grid, ds.get(), true);
            }
            EXPECT_EQ(gxtest::Column(*ds, "id"), s.ids);
        }
    }
}

// A Boolean column compares with a Boolean on both roads, not with the text of the word (which the
// server would read as 0 and so match the false rows).
TEST_F(SQLRewritingTest, ABooleanFilterComparesAsABoolean) {
    conn->ExecuteDirect("CREATE TABLE gx_flags (id INT PRIMARY KEY, flag BIT(1) NULL)");
    conn->ExecuteDirect("INSERT INTO gx_flags VALUES (1,1),(2,0),(3,1),(4,NULL)");
    const char* const select = "SELECT id, flag FROM gx_flags\nWHERE\n/*FILTER*/ (1=1)\nORDER BY id";
    const struct {
        const char* text;
        const char* ids;
    } cases[] = {{"= True", "1,3"}, {"false", "2"}, {"<> Yes", "2"}, {"In (True,False)", "1,2,3"}, {"=Null", "4"}};
    for (auto& ds : bothRoads(select)) {
        SCOPED_TRACE(ds->ClassName().str());
        ds->Open();
        // The BIT(1) column must read as ftBoolean, or the cases below would not test Boolean
        // comparison.
        ASSERT_EQ(ds->FieldByName("flag")->DataType(), ftBoolean);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            FakeGrid grid(ds.get());
            grid.AddColumn("flag", c.text);
            GetDatasetFeaturesForDataSet(ds.get())->ApplyFilter(&grid, ds.get(), true);
            EXPECT_EQ(gxtest::Column(*ds, "id"), c.ids);
        }
    }
}

// A TIME column compares with times of day on both roads, not with date-times whose date the server
// would hold against today's date in place of the column's.
TEST_F(SQLRewritingTest, ATimeColumnComparesWithTimesOfDay) {
    conn->ExecuteDirect("CREATE TABLE gx_shifts (id INT PRIMARY KEY, starts TIME NULL, day DATE NULL)");
    conn->ExecuteDirect(
        "INSERT INTO gx_shifts VALUES (1,'07:00:00','2008-06-01'),(2,'09:30:00','2008-06-10'),(3,NULL,NULL),"
        "(4,'23:15:00','2008-06-10')");
    const char* const select = "SELECT id, starts, day FROM gx_shifts\nWHERE\n/*FILTER*/ (1=1)\nORDER BY id";
    const struct {
        const char* field;
        const char* text;
        const char* ids;
    } cases[] = {
        {"starts", "< 8:00", "1"},
        {"starts", "> 8:00", "2,4"},
        {"starts", "= 7:00", "1"},
        {"starts", "In (7:00,23:15)", "1,4"},
        {"starts", ">= 7:00 AND < 9:30", "1"},
        {"starts", "<> 9:30:00", "1,4"},
        {"starts", "=Null", "3"},
        {"day", "= 10.06.2008", "2,4"},
        {"day", "< 10.06.2008", "1"},
    };
    for (auto& ds : bothRoads(select)) {
        SCOPED_TRACE(ds->ClassName().str());
        ds->Open();
        // The column must read as ftTime, or the cases below would not test comparison by time of
        // day.
        ASSERT_EQ(ds->FieldByName("starts")->DataType(), ftTime);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.field) + " " + c.text);
            FakeGrid grid(ds.get());
            grid.AddColumn(c.field, c.text);
            GetDatasetFeaturesForDataSet(ds.get())->ApplyFilter(&grid, ds.get(), true);
            EXPECT_EQ(gxtest::Column(*ds, "id"), c.ids);
        }
    }
}

// localIds is null where the local road gives the same rows as the server, and an empty string
// where the local road finds none.
struct SharedCase {
    const char* field;
    const char* text;
    const char* serverIds;
    const char* localIds;  // where the dataset's own comparison differs from the server's collation
};

// The server's collation ignores case and trailing blanks and takes 'ё' for 'е'; the dataset's own
// filter, case-insensitive, ignores case only. Both roads give the same rows wherever neither of
// the other two matters.
TEST_F(SQLRewritingTest, ServerAndLocalFiltersAgreeOnTheRowsTheyShare) {
    // Row 7 spells its name with 'ё' and row 8 ends with two blanks; they set apart the two
    // matches the server's collation makes and the local filter does not.
    conn->ExecuteDirect("INSERT INTO gx_rows VALUES (7,'ёлка',2,NULL),(8,'trail  ',NULL,NULL)");
    // Worked example: "~ '%A%'" matches Alpha, beta, Gamma, back\slash and "trail  " regardless of
    // case, giving 1,2,3,6,8. A bare "2" on amount is equality, giving row 7.
    const SharedCase cases[] = {
        {"name", "~ 'a%'", "1", nullptr},
        {"name", "~ '%A%'", "1,2,3,6,8", nullptr},
        {"name", "= ALPHA", "1", nullptr},
        {"name", "In (BETA,gamma)", "2,3", nullptr},
        {"name", "!~ '%a%'", "5,7", nullptr},
        {"name", "=Null", "4", nullptr},
        {"amount", "> 2", "2,4,6", nullptr},
        {"amount", "< 1 OR >= 7", "5,6", nullptr},
        {"amount", "2", "7", nullptr},
        {"stamp", ">= 10.06.2008", "3,5,6", nullptr},
        {"id", "!In (1,3) AND < 8", "2,4,5,6,7", nullptr},
        {"name", "= елка", "7", ""},
        {"name", "= trail", "8", ""},
        {"name", "back\\slash", "6", nullptr},
        {"name", "~ '%K\\S%'", "6", nullptr},
    };
    TSQLClientDataSet ds(nullptr);
    ds.SetDBConnection(conn.get());
    ds.SetCommandText(filteredSelect);
    // Case-insensitive local filtering brings the local road as close as possible to the server's
    // collation.
    ds.SetFilterOptions(foCaseInsensitive);
    ds.Open();
    auto* features = dynamic_cast<TSQLDatasetFeaturesGx*>(GetDatasetFeaturesForDataSet(&ds));
    ASSERT_NE(features, nullptr);
    // The flag is switched on for this test only and switched off again after the loop.
    features->LocalFilterUsesLike = true;
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        FakeGrid grid(&ds);
        grid.AddColumn("id");
        const int col = grid.AddColumn(c.field, c.text);
        features->ApplyFilter(&grid, &ds, true);
        EXPECT_EQ(gxtest::Column(ds, "id"), c.serverIds);

        // Clearing the server filter and checking that all eight rows are back before the local
        // pass keeps the server filter from hiding rows from the local one.
        grid.SetFilterText(col, "");
        features->ApplyFilter(&grid, &ds, true);
        ASSERT_EQ(gxtest::Column(ds, "id"), "1,2,3,4,5,6,7,8");
        grid.SetFilterText(col, c.text);
        // With local set, the filter goes to the dataset's own Filter text, which is printed on a
        // mismatch.
        grid.local = true;
        features->ApplyFilter(&grid, &ds, true);
        EXPECT_EQ(gxtest::Column(ds, "id"), c.localIds ? c.localIds : c.serverIds) << ds.Filter().str();
        // Switching off local filtering lets the next case start its server pass over every row.
        ds.SetFiltered(false);
    }
    features->LocalFilterUsesLike = false;
}

TEST_F(SQLRewritingTest, AServerErrorLeavesTheDataSetClosedWithItsControlsEnabled) {
    TSQLQuery query(nullptr);
    query.SetSQLConnection(conn.get());
    query.SQL()->SetText(filteredSelect);
    query.Open();
    FakeGrid grid(&query);
    // The third argument makes the condition name a column the server does not have, so the reopen
    // fails.
    grid.AddColumn("id", "= 1", "no_such_column");
    EXPECT_THROW(GetDatasetFeaturesForDataSet(&query)->ApplyFilter(&grid, &query, true), Exception);
    EXPECT_FALSE(query.Active());
    EXPECT_FALSE(query.ControlsDisabled());
    // The refused condition stays in the marker line after the failure.
    EXPECT_EQ(lineOf(&query, 2), "/*FILTER*/ ( `no_such_column` = :STFilterValueGx1)");
}

// A dataset found closed (closed by its screen, or left closed by a server error in an earlier
// filter) gets the grid's filter and order all the same: they are not dropped for want of the
// fields, which would open it unfiltered or unsorted while the grid shows its filter and sort marks.
TEST_F(SQLRewritingTest, ADataSetFoundClosedGetsTheFilterAndTheOrder) {
    // When the broken filter is followed by sorting, the call is refused: sorting does not rewrite
    // the broken filter line.
    const struct {
        bool brokenFilter;  // closed by a filter the server refused, else closed plainly
        bool sort;          // sorted by amount, descending; else filtered on id > 4
        const char* ids;
    } cases[] = {
        {false, false, "5,6"},
        {true, false, "5,6"},
        {false, true, "6,4,2,1,5,3"},
        {true, true, "<refused>"},  // the broken filter line stays until the filter is applied anew
    };
    for (auto& ds : datasets(filteredSelect)) {
        SCOPED_TRACE(ds->ClassName().str());
        TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(ds.get());
        ASSERT_NE(features, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "broken filter " << c.brokenFilter << ", sort " << c.sort);
            ds->Open();
            // Applying an empty grid first puts the marker line back to (1=1), so a broken line
            // from the previous case does not carry over.
            FakeGrid cleared(ds.get());
            features->ApplyFilter(&cleared, ds.get(), true);
            // The operator's filter, typed while the dataset was open.
            FakeGrid grid(ds.get());
            // The sort cases leave the id filter empty, so only the order changes; descending by
            // amount gives 6,4,2,1,5,3, with the NULL last.
            grid.AddColumn("id", c.sort ? "" : "> 4");
            if (c.sort) grid.sorts = {{"amount", true}};
            if (c.brokenFilter) {
                FakeGrid broken(ds.get());
                broken.AddColumn("id", "= 1", "no_such_column");
                EXPECT_THROW(features->ApplyFilter(&broken, ds.get(), true), Exception);
            } else {
                ds->Close();
            }
            ASSERT_FALSE(ds->Active());
            std::string ids;
            // A refusal is turned into "<refused>", so it can be compared with the expected ids
            // like any other result.
            try {
                if (c.sort)
                    features->ApplySorting(&grid, ds.get(), true);
                else
                    features->ApplyFilter(&grid, ds.get(), true);
                ids = gxtest::Column(*ds, "id");
            } catch (const Exception&) {
                ids = "<refused>";
            }
            EXPECT_EQ(ids, c.ids);
            // Controls are enabled again whether the call succeeded or threw.
            EXPECT_FALSE(ds->ControlsDisabled());
        }
    }
}

TEST_F(SQLRewritingTest, AFilterNeedsAMarkerLineAndAnSQLText) {
    TSQLQuery query(nullptr);
    query.SetSQLConnection(conn.get());
    query.SQL()->SetText("SELECT id FROM gx_rows\nWHERE id > 2\nORDER BY id");
    query.Open();
    FakeGrid grid(&query);
    grid.AddColumn("id", "= 1");
    // The text has no marker line, so the filter is dropped silently and the query keeps its own
    // WHERE id > 2.
    GetDatasetFeaturesForDataSet(&query)->ApplyFilter(&grid, &query, true);
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(gxtest::Column(query, "id"), "3,4,5,6") << "without a marker nothing changes";

    TClientDataSet local(nullptr);
    local.FieldDefs()->Add("id", ftInteger);
    local.CreateDataSet();
    FakeGrid localGrid(&local);
    localGrid.AddColumn("id", "= 1");
    // Built directly rather than looked up, so it can be handed a dataset with no SQL text; both
    // calls throw a message naming the dataset's class.
    TSQLDatasetFeaturesGx features;
    try {
        features.ApplyFilter(&localGrid, &local, true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().str(), "TClientDataSet не является набором данных SQL");
    }
    try {
        features.ApplySorting(&localGrid, &local, true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().str(), "TClientDataSet не является набором данных SQL");
    }
}

// One sort case: whether to sort by field names, the sort marks, the expected ids and the expected
// order line.
struct SortCase {
    bool byName;
    std::vector<FakeGrid::Sort> sorts;
    const char* ids;
    const char* orderLine;
};

TEST_F(SQLRewritingTest, SortMarkedColumnsRewriteTheOrderByLine) {
    // By number, the position in the select list is used, so amount is 3, name is 2 and id is 1.
    // Ascending by name puts row 4's NULL first, giving 4,1,6,2,3,5. With no sort marks, the order
    // line becomes empty.
    const SortCase cases[] = {
        {false, {{"amount", true}}, "6,4,2,1,5,3", "ORDER BY 3 DESC"},
        {false, {{"name"}, {"id", true}}, "4,1,6,2,3,5", "ORDER BY 2, 1 DESC"},
        // A gap, and a column that shows no field of the dataset, have no number.
        {false,
         {{"amount", false, false}, {"amount", false, true, true}, {"id", true}},
         "6,5,4,3,2,1",
         "ORDER BY 1 DESC"},
        {true, {{"name", true}, {"id"}}, "5,3,2,6,1,4", "ORDER BY `name` DESC, `id`"},
        // By name too, a column without a data field of the dataset (a calculated or lookup one) is no
        // column of the statement: its name would make the server refuse the whole text.
        {true, {{"total"}, {"id", true}}, "6,5,4,3,2,1", "ORDER BY `id` DESC"},
        {true, {}, "1,2,3,4,5,6", ""},
    };
    for (auto& ds : datasets("SELECT id, name, amount FROM gx_rows\nORDER BY id")) {
        SCOPED_TRACE(ds->ClassName().str());
        ds->Open();
        auto* features = dynamic_cast<TSQLDatasetFeaturesGx*>(GetDatasetFeaturesForDataSet(ds.get()));
        ASSERT_NE(features, nullptr);
        for (const SortCase& c : cases) {
            SCOPED_TRACE(c.orderLine);
            FakeGrid grid(ds.get());
            grid.sorts = c.sorts;
            // The flag is set for each case and switched off after the loop.
            features->SortByFieldNames = c.byName;
            features->ApplySorting(&grid, ds.get(), true);
            EXPECT_EQ(gxtest::Column(*ds, "id"), c.ids);
            EXPECT_EQ(lineOf(ds.get(), 1), c.orderLine);
        }
        features->SortByFieldNames = false;
    }
}

// The lines the rewriting takes are the statement's own: a line that starts inside a comment or a
// quoted text belongs to them, and an ORDER BY line inside a nested select orders that select. Taking
// such a line would sort nothing, change what a select returns or leave the text unbalanced.
struct PlacedLineCase {
    const char* text;
    const char* filter;  // on id; none: sorted by amount, descending
    const char* ids;
    std::vector<std::pair<int, const char*>> lines;  // lines after the rewriting
};

TEST_F(SQLRewritingTest, CommentsQuotedTextsAndNestedSelectsKeepTheirLines) {
    // The first case's inner select keeps ids 1 to 4, so the new outer order line sorts them as
    // 4,2,1,3. In the fourth case, the escaped quote keeps the literal open across the line break;
    // row 4's NULL name fails "<>".
    const PlacedLineCase cases[] = {
        {"SELECT id, name, amount FROM (\nSELECT id, name, amount FROM gx_rows\nORDER BY id LIMIT 4\n) AS t",
         nullptr,
         "4,2,1,3",
         {{2, "ORDER BY id LIMIT 4"}, {4, "ORDER BY 3 DESC"}}},
        {"SELECT id, name, amount FROM gx_rows\nWHERE id IN (SELECT id FROM (SELECT id FROM gx_rows\n"
         "ORDER BY amount DESC LIMIT 3) AS top)\nORDER BY id",
         nullptr,
         "6,4,2",
         {{2, "ORDER BY amount DESC LIMIT 3) AS top)"}, {3, "ORDER BY 3 DESC"}}},
        {"SELECT id, name, amount FROM gx_rows -- the rows (all\n/* by name:\nORDER BY name\n*/\nORDER BY id",
         nullptr,
         "6,4,2,1,5,3",
         {{2, "ORDER BY name"}, {4, "ORDER BY 3 DESC"}}},
        {"SELECT id, name, amount FROM gx_rows\nWHERE name <> 'a\\'\nORDER BY name'\nORDER BY id",
         nullptr,
         "6,2,1,5,3",
         {{2, "ORDER BY name'"}, {3, "ORDER BY 3 DESC"}}},
        {"SELECT id, name, amount FROM gx_rows\nWHERE name <> 'a\n/*FILTER*/ b'\nAND\n/*FILTER*/ (1=1)\nORDER BY id",
         "> 4",
         "5,6",
         {{2, "/*FILTER*/ b'"}, {4, "/*FILTER*/ ( `id` > :STFilterValueGx1)"}}},
        // The filter may stand inside a nested select.
        {"SELECT id, name, amount FROM (\nSELECT id, name, amount FROM gx_rows\nWHERE\n/*FILTER*/ (1=1)\n) AS t\n"
         "ORDER BY id",
         "> 4",
         "5,6",
         {{3, "/*FILTER*/ ( `id` > :STFilterValueGx1)"}, {5, "ORDER BY id"}}},
    };
    for (const PlacedLineCase& c : cases) {
        SCOPED_TRACE(c.text);
        TSQLQuery query(nullptr);
        query.SetSQLConnection(conn.get());
        query.SQL()->SetText(c.text);
        query.Open();
        FakeGrid grid(&query);
        // Sorting cases leave the id filter empty; in filtering cases the sort marks are set but
        // ApplyFilter leaves the order line alone.
        grid.AddColumn("id", c.filter ? c.filter : "");
        grid.sorts = {{"amount", true}};
        TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(&query);
        try {
            if (c.filter)
                features->ApplyFilter(&grid, &query, true);
            else
                features->ApplySorting(&grid, &query, true);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().str() << "\n" << query.SQL()->Text().str();
            continue;
        }
        ASSERT_TRUE(query.Active());
        EXPECT_EQ(gxtest::Column(query, "id"), c.ids);
        for (const auto& [index, line] : c.lines) EXPECT_EQ(lineOf(&query, index), line) << "line " << index;
    }
}

TEST_F(SQLRewritingTest, ATextWithoutOrderByGetsTheLineAndLocalSortingIsRefused) {
    TSQLQuery query(nullptr);
    query.SetName("Journal");
    query.SetSQLConnection(conn.get());
    // The statement has no ORDER BY line for the sort to rewrite.
    query.SQL()->SetText("SELECT id FROM gx_rows");
    query.Open();
    FakeGrid grid(&query);
    grid.sorts = {{"id", true}};
    TDatasetFeaturesGx* features = GetDatasetFeaturesForDataSet(&query);
    // With false, the dataset is closed and not reopened; the new order line is appended at the
    // end of the text.
    features->ApplySorting(&grid, &query, false);
    EXPECT_FALSE(query.Active()) << "not reopened";
    EXPECT_EQ(query.SQL()->Text().str(), "SELECT id FROM gx_rows\r\nORDER BY 1 DESC\r\n");
    query.Open();
    EXPECT_EQ(gxtest::Column(query, "id"), "6,5,4,3,2,1");

    // A grid that sorts locally is refused with a message naming the dataset, and the query stays
    // open.
    grid.sortLocal = true;
    try {
        features->ApplySorting(&grid, &query, true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message().str(), "Набор данных \"Journal\" упорядочивается на месте: запросом его не упорядочить");
    }
    EXPECT_TRUE(query.Active());

    TObject notAGrid;
    // A sender that is not a grid makes both calls do nothing, so the text keeps the order line
    // written above.
    features->ApplySorting(&notAGrid, &query, true);
    features->ApplyFilter(&notAGrid, &query, true);
    EXPECT_EQ(query.SQL()->Text().str(), "SELECT id FROM gx_rows\r\nORDER BY 1 DESC\r\n");
}

}  // namespace
