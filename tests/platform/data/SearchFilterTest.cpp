// Locate and Lookup, filter expressions and OnFilterRecord, index order.
#include "testlib/DataTestSupport.h"

#include <gtest/gtest.h>

using namespace datatest;

namespace {

// The five rows differ by Null, letter case and a trailing blank, so each search and filter case
// can tell exact, partial and case-insensitive matching apart.
class SearchFilterTest : public ::testing::Test {
protected:
    RussianLocale locale;
    TComponent owner{nullptr};
    TClientDataSet* ds = new TClientDataSet(&owner);

    // The calibration table of the settings dialog, with a text that ends in a blank.
    void SetUp() override {
        ds->FieldDefs()->Add("PultIndex", ftSmallint);
        ds->FieldDefs()->Add("SignalName", ftString, 20);
        ds->FieldDefs()->Add("AVal", ftFloat);
        ds->FieldDefs()->Add("Stamp", ftDateTime);
        ds->CreateDataSet();
        struct Row {
            int pult;
            const char* name;
            double aval;
            bool nullVal;
        } rows[] = {
            {1, "TPST_1", 1.5, false}, {2, "TS_3 ", 2, false}, {2, "TS_3", 3.25, false},
            {1, "tpst_2", 0, true},    {2, "TIN", -4, false},
        };
        // The stamps run from 10 March for the first row to 14 March for the last, one day per
        // row, all at 7:00.
        int day = 10;
        for (const auto& r : rows)
            ds->AppendRecord({Variant(static_cast<short>(r.pult)), Variant(r.name), r.nullVal ? Null() : Variant(r.aval),
                              VarFromDateTime(EncodeDateTime(2010, 3, day++, 7, 0, 0, 0))});
        ds->MergeChangeLog();
    }

    // The walk runs from the first record to Eof, so the cursor ends past the last one. Each name
    // is followed by '|', so one string checks both order and membership.
    std::string names() {
        std::string out;
        for (ds->First(); !ds->Eof(); ds->Next()) out += ds->FieldByName("SignalName")->AsString().str() + "|";
        return out;
    }
};

// Matching is exact and case-sensitive unless options say otherwise, and a trailing blank counts.
// loPartialKey matches a prefix and finds the first such record in dataset order. A key that
// cannot be converted to the field type, such as "abc" for AVal, finds nothing instead of
// throwing.
TEST_F(SearchFilterTest, LocateOptions) {
    struct Case {
        const char* fields;
        Variant key;
        TLocateOptions options;
        const char* found;  // SignalName of the found record, nullptr when none
    } cases[] = {
        {"SignalName", Variant("TS_3"), 0, "TS_3"},
        {"SignalName", Variant("TS_3 "), 0, "TS_3 "},
        {"SignalName", Variant("ts_3"), 0, nullptr},
        {"SignalName", Variant("ts_3"), loCaseInsensitive, "TS_3"},
        {"SignalName", Variant("TS"), 0, nullptr},
        {"SignalName", Variant("TS"), loPartialKey, "TS_3 "},
        {"SignalName", Variant("tp"), loPartialKey, "tpst_2"},
        {"SignalName", Variant("tp"), loPartialKey | loCaseInsensitive, "TPST_1"},
        {"AVal", Variant(3.25), 0, "TS_3"},
        {"AVal", Variant("3,25"), 0, "TS_3"},
        {"AVal", Variant("abc"), 0, nullptr},
        {"AVal", Null(), 0, "tpst_2"},
        {"PultIndex;AVal", VarArrayOf({Variant(2), Variant(-4)}), 0, "TIN"},
        {"PultIndex;SignalName", VarArrayOf({Variant(1), Variant("TS_3")}), 0, nullptr},
        {"Stamp", VarFromDateTime(EncodeDateTime(2010, 3, 12, 7, 0, 0, 0)), 0, "TS_3"},
    };
    for (const auto& c : cases) {
        // Record 4 is tpst_2, and a search that fails must leave the cursor on it.
        ds->SetRecNo(4);
        bool ok = ds->Locate(c.fields, c.key, c.options);
        // VarToStr is given Null for array keys, so the message prints only single keys.
        EXPECT_EQ(ok, c.found != nullptr) << c.fields << " " << VarToStr(c.key.IsArray() ? Null() : c.key);
        if (c.found) EXPECT_EQ(ds->FieldByName("SignalName")->AsString(), c.found) << c.fields;
        else EXPECT_EQ(ds->RecNo(), 4) << "a failed search leaves the cursor";
    }
    // An unknown field name throws instead of returning false.
    EXPECT_THROW(ds->Locate("Nope", Variant(1)), EDatabaseError);
}

// Lookup returns values of the found record without moving the cursor. Several result fields come
// back as an array, and no match gives Null.
TEST_F(SearchFilterTest, LookupDoesNotMove) {
    ds->SetRecNo(2);
    EXPECT_EQ(ds->Lookup("SignalName", Variant("TIN"), "AVal").AsDouble(), -4);
    Variant both = ds->Lookup("PultIndex;SignalName", VarArrayOf({Variant(1), Variant("TPST_1")}), "AVal;Stamp");
    ASSERT_TRUE(VarIsArray(both));
    EXPECT_DOUBLE_EQ(both.GetElement(0).AsDouble(), 1.5);
    EXPECT_DOUBLE_EQ(both.GetElement(1).AsDateTime(), EncodeDateTime(2010, 3, 10, 7, 0, 0, 0));
    EXPECT_TRUE(VarIsNull(ds->Lookup("SignalName", Variant("none"), "AVal")));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->FieldByName("SignalName")->AsString(), "TS_3 ");
}

// Float literals may use the comma or the dot. A Null row fails both = and <>, while "= NULL" and
// "<> NULL" act as is null and is not null. A trailing '*' in a quoted text is a prefix match
// unless foNoPartialCompare is set. In like, '%' matches any run and '_' one character, so 'ts_3'
// misses "TS_3 " because of its trailing blank.
TEST_F(SearchFilterTest, FilterExpressions) {
    struct Case {
        const char* filter;
        TFilterOptions options;
        const char* names;
    } cases[] = {
        {"PultIndex=2 and SignalName='TS_3 '", 0, "TS_3 |"},
        {"PultIndex=2 and SignalName='TS_3'", 0, "TS_3|"},
        {"PultIndex = 1", 0, "TPST_1|tpst_2|"},
        {"[AVal] > 1,5", 0, "TS_3 |TS_3|"},
        {"AVal >= 1.5", 0, "TPST_1|TS_3 |TS_3|"},
        {"AVal < 0 or AVal is null", 0, "tpst_2|TIN|"},
        {"[AVal] IS NOT NULL and not (PultIndex = 2)", 0, "TPST_1|"},
        {"AVal <> 2", 0, "TPST_1|TS_3|TIN|"},  // Null is neither equal nor unequal
        {"SignalName = 'T*'", 0, "TPST_1|TS_3 |TS_3|TIN|"},
        {"SignalName = 'T*'", foNoPartialCompare, ""},
        {"SignalName = 't*'", foCaseInsensitive, "TPST_1|TS_3 |TS_3|tpst_2|TIN|"},
        {"SignalName like 'TS%'", 0, "TS_3 |TS_3|"},
        {"SignalName like 'ts\\_3'", foCaseInsensitive, ""},
        {"SignalName like 'ts_3'", foCaseInsensitive, "TS_3|"},
        {"SignalName not like '%_1'", 0, "TS_3 |TS_3|tpst_2|TIN|"},
        {"SignalName in ('TIN', 'TS_3')", 0, "TS_3|TIN|"},
        {"PultIndex not in (2)", 0, "TPST_1|tpst_2|"},
        {"Stamp >= '12.03.2010' and Stamp < '2010-03-14'", 0, "TS_3|tpst_2|"},
        {"(PultIndex = 1 or PultIndex = 2) and AVal = NULL", 0, "tpst_2|"},
        {"AVal <> NULL", 0, "TPST_1|TS_3 |TS_3|TIN|"},
        {"SignalName = 'it''s'", 0, ""},
        {"   ", 0, "TPST_1|TS_3 |TS_3|tpst_2|TIN|"},
    };
    // Each case sets its options and text, turns the filter on, then turns it off again, so the
    // cases do not affect one another.
    for (const auto& c : cases) {
        ds->SetFilterOptions(c.options);
        ds->SetFilter(c.filter);
        ds->SetFiltered(true);
        EXPECT_EQ(names(), c.names) << c.filter;
        ds->SetFiltered(false);
    }
    ds->SetFilterOptions(0);

    // Each text either fails to parse, names an unknown field or uses an unknown operator. Turning
    // it on throws and leaves Filtered false.
    const char* bad[] = {"PultIndex =", "PultIndex = 'a", "Nope = 1", "(PultIndex = 1", "PultIndex 1",
                         "SignalName in 'a'", "PultIndex = 1 xor PultIndex = 2"};
    for (const char* f : bad) {
        ds->SetFilter(f);
        EXPECT_THROW(ds->SetFiltered(true), EDatabaseError) << f;
        EXPECT_FALSE(ds->Filtered()) << f;
    }
}

// A filter that parses but cannot be evaluated on the records (a text compared with a number or a date)
// is refused with its reason, and the dataset goes on as it was: the same records shown, the cursor on
// the same one, whether no filter or another one was on.
TEST_F(SearchFilterTest, AFilterThatFailsOnTheRecordsLeavesTheViewAsItWas) {
    // There are two starting views, no filter and a pult filter. Both show at least two rows, so
    // the cursor can be put on the second.
    struct Case {
        const char* before;  // the filter on before (empty: none)
        const char* names;   // what is shown then
    } cases[] = {{"", "TPST_1|TS_3 |TS_3|tpst_2|TIN|"}, {"PultIndex = 2", "TS_3 |TS_3|TIN|"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ds->SetFiltered(false);
        ds->SetFilter(c.before);
        // The filter is turned on only when the starting text is not empty.
        ds->SetFiltered(*c.before != 0);
        ASSERT_EQ(names(), c.names);
        ds->First();
        ds->Next();
        const AnsiString current = ds->FieldByName("SignalName")->AsString();
        for (const char* f : {"AVal > 'much'", "Stamp = 'yesterday'"}) {
            SCOPED_TRACE(f);
            // With a filter already on, SetFilter checks the new text itself, throws and keeps the
            // old text. With none on, the check comes at SetFiltered.
            if (*c.before) {
                EXPECT_ANY_THROW(ds->SetFilter(f));
                EXPECT_EQ(ds->Filter(), c.before);
            } else {
                ds->SetFilter(f);
                EXPECT_ANY_THROW(ds->SetFiltered(true));
                EXPECT_FALSE(ds->Filtered());
            }
            EXPECT_EQ(ds->FieldByName("SignalName")->AsString(), current);
            EXPECT_EQ(ds->RecNo(), 2);
            // PultIndex is set to 2 on the current record, which already holds 2 in both views.
            // This shows that editing and posting still work and that the view is unchanged.
            ds->Edit();
            ds->FieldByName("PultIndex")->SetAsInteger(2);
            ds->Post();
            EXPECT_EQ(names(), c.names);
            ds->First();
            ds->Next();
            // The refused text is cleared, so the next pass again starts with no filter.
            if (!*c.before) ds->SetFilter("");
        }
    }
}

// With both Filter and OnFilterRecord set, a record is shown only when both accept it, and the
// handler runs in dsFilter state.
TEST_F(SearchFilterTest, FilterRecordEventAndEditsUnderAFilter) {
    ds->OnFilterRecord = [](TDataSet* d, bool& accept) {
        EXPECT_EQ(d->State(), dsFilter);
        accept = d->FieldByName("PultIndex")->AsInteger() == 2;
    };
    ds->SetFilter("AVal > 0");
    ds->SetFiltered(true);  // both must accept
    EXPECT_EQ(names(), "TS_3 |TS_3|");
    EXPECT_EQ(ds->RecordCount(), 2);

    // A record posted outside the filter leaves the view; the cursor stays in place.
    ds->First();
    ds->Edit();
    ds->FieldByName("AVal")->SetAsFloat(-1);
    // After the post the record fails the filter, and the cursor moves to the next record in the
    // view, TS_3.
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 1);
    EXPECT_EQ(ds->FieldByName("SignalName")->AsString(), "TS_3");
    // New records get the filter's values in BeforePost, as the calibration page does.
    ds->BeforePost = [](TDataSet* d) {
        d->FieldByName("PultIndex")->SetAsInteger(2);
        d->FieldByName("AVal")->SetAsFloat(7);
    };
    ds->Append();
    ds->FieldByName("SignalName")->SetAsString("KKP");
    ds->Post();
    EXPECT_EQ(names(), "TS_3|KKP|");
    ds->SetFiltered(false);
    // Without the filter, the five original rows plus the appended one are counted.
    EXPECT_EQ(ds->RecordCount(), 6);
}

// Rows sort by the listed fields in turn, and a Null AVal comes before any number. Within pult 1,
// tpst_2 therefore precedes TPST_1 (1.5); within pult 2 the order is TIN (-4), "TS_3 " (2), TS_3
// (3.25).
TEST_F(SearchFilterTest, IndexOrder) {
    ds->SetIndexFieldNames("PultIndex;AVal");
    EXPECT_EQ(names(), "tpst_2|TPST_1|TIN|TS_3 |TS_3|");  // Null sorts first
    // A posted record moves to its place and the cursor goes with it.
    ds->First();
    ds->Edit();
    ds->FieldByName("AVal")->SetAsFloat(100);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("SignalName")->AsString(), "tpst_2");
    // With AVal 100, tpst_2 now sorts after TPST_1, so it is record 2 and still current.
    EXPECT_EQ(ds->RecNo(), 2);
    ds->SetIndexFieldNames("SignalName");
    // TPST_1 precedes tpst_2, and both precede TS_3; "TS_3" comes before "TS_3 " as the shorter
    // text.
    EXPECT_EQ(names(), "TIN|TPST_1|tpst_2|TS_3|TS_3 |");  // letters before case
    ds->SetIndexFieldNames("");
    // An empty index restores the order in which the rows were appended.
    EXPECT_EQ(names(), "TPST_1|TS_3 |TS_3|tpst_2|TIN|");
    // An unknown field name throws and leaves the index as it was, empty.
    EXPECT_THROW(ds->SetIndexFieldNames("Nope"), EDatabaseError);
    EXPECT_EQ(ds->IndexFieldNames(), "");
}

}  // namespace
