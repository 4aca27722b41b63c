// The aggregate engine over client datasets: full and incremental recounts, filters, virtual record
// numbers, fields the dataset lacks, several producers on one dataset, and a sum over the private
// database equal to the server's.
#include "GridTestSupport.h"

#include "testlib/DbFixture.h"

#include <algorithm>
#include <cmath>

namespace {

// Values 1.25, Null, 2.5 in a float field "V", and a text field.
void FillValues(TClientDataSet& ds, const std::vector<Variant>& values) {
    ds.FieldDefs()->Add("ID", ftInteger, 0, true);
    ds.FieldDefs()->Add("V", ftFloat);
    ds.CreateDataSet();
    int id = 0;
    for (const Variant& v : values) ds.AppendRecord({Variant(++id), v});
    ds.MergeChangeLog();
    ds.First();
}

double Total(TDBSum* s) { return s->SumTotal.ToDouble(); }

// A dataset that cannot number its records.
class UnsequencedDataSet : public TClientDataSet {
public:
    using TClientDataSet::TClientDataSet;
    bool IsSequenced() const override { return false; }
};

class SumListTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::EnsureApp();
        list = std::make_unique<TDBSumList>(nullptr);
        sum = add(goSum, "V");
        avg = add(goAvg, "V");
        countV = add(goCount, "V");
        count = add(goCount, "");
        list->SetOnRecalcAll(TNotifyEvent([this](TObject*) { ++scans; }));
    }
    void TearDown() override {
        list.reset();
        cds.Close();
    }
    TDBSum* add(TGroupOperation op, const char* field) {
        TDBSum* s = list->SumCollection()->Add();
        s->SetGroupOperation(op);
        s->SetFieldName(field);
        return s;
    }
    // A change to the records and the four totals after it.
    struct Step {
        const char* name;
        std::function<void()> run;
        double sum, avg, countV, count;
    };
    void Start(const std::vector<Variant>& values = {Variant(1.25), Null(), Variant(2.5)}) {
        FillValues(cds, values);
        list->SetDataSet(&cds);
        scans = 0;
    }
    datatest::RussianLocale locale;
    TClientDataSet cds{nullptr};
    std::unique_ptr<TDBSumList> list;
    TDBSum *sum = nullptr, *avg = nullptr, *countV = nullptr, *count = nullptr;
    int scans = 0;
};

TEST_F(SumListTest, AFullRecountGivesSumsAveragesAndCounts) {
    Start();
    EXPECT_DOUBLE_EQ(Total(sum), 3.75);
    EXPECT_DOUBLE_EQ(Total(avg), 1.875) << "Null is no value of the average";
    EXPECT_DOUBLE_EQ(Total(countV), 2);
    EXPECT_DOUBLE_EQ(Total(count), 3);
    EXPECT_EQ(cds.RecNo(), 1) << "a recount leaves the dataset on its first record";
    EXPECT_FALSE(cds.ControlsDisabled());

    // Counted by the owner alone.
    list->SetOnRecalcAll(TNotifyEvent([this](TObject*) { sum->SumTotal = Currency(42); }));
    list->SetExternalRecalc(true);
    EXPECT_DOUBLE_EQ(Total(sum), 42);
    EXPECT_DOUBLE_EQ(Total(count), 0);

    // Closing clears the totals.
    cds.Close();
    EXPECT_DOUBLE_EQ(Total(sum), 0);
}

TEST_F(SumListTest, EditsInsertsAndDeletesCorrectTheTotalsWithoutAScan) {
    Start();
    const Step steps[] = {
        {"edit 1.25 to 2",
         [&] {
             cds.First();
             cds.Edit();
             cds.FieldByName("V")->SetAsFloat(2);
             cds.Post();
         },
         4.5, 2.25, 2, 3},
        {"edit 2 to Null",
         [&] {
             cds.First();
             cds.Edit();
             cds.FieldByName("V")->Clear();
             cds.Post();
         },
         2.5, 2.5, 1, 3},
        {"insert 0.5",
         [&] {
             cds.Append();
             cds.FieldByName("ID")->SetAsInteger(4);
             cds.FieldByName("V")->SetAsFloat(0.5);
             cds.Post();
         },
         3.0, 1.5, 2, 4},
        {"insert cancelled",
         [&] {
             cds.Append();
             cds.FieldByName("ID")->SetAsInteger(5);
             cds.FieldByName("V")->SetAsFloat(100);
             cds.Cancel();
         },
         3.0, 1.5, 2, 4},
        {"delete 2.5",
         [&] {
             cds.Locate("ID", Variant(3));
             cds.Delete();
         },
         0.5, 0.5, 1, 3},
        {"a delete the dataset refuses after its delete handlers ran",
         [&] {
             // The record stays, and so does what it adds to the totals.
             cds.Locate("ID", Variant(4));
             cds.BeforeScroll = [](TDataSet*) { throw EDatabaseError("refused"); };
             EXPECT_THROW(cds.Delete(), EDatabaseError);
             cds.BeforeScroll = nullptr;
             EXPECT_EQ(cds.RecordCount(), 3);
         },
         0.5, 0.5, 1, 3},
        {"delete a record in the middle of an edit",
         [&] {
             // 0.5 goes, not the 100 typed over it; so does the Null of the first record.
             for (int id : {4, 1}) {
                 cds.Locate("ID", Variant(id));
                 cds.Edit();
                 cds.FieldByName("V")->SetAsFloat(100);
                 cds.Delete();
             }
             cds.AppendRecord({Variant(1), Null()});
             cds.AppendRecord({Variant(4), Variant(0.5)});
         },
         0.5, 0.5, 1, 3},
        {"delete the last value of the average",
         [&] {
             cds.Locate("ID", Variant(4));
             cds.Delete();
         },
         0, 0, 0, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        EXPECT_DOUBLE_EQ(Total(sum), s.sum);
        EXPECT_DOUBLE_EQ(Total(avg), s.avg);
        EXPECT_DOUBLE_EQ(Total(countV), s.countV);
        EXPECT_DOUBLE_EQ(Total(count), s.count);
    }
    EXPECT_EQ(scans, 0) << "no step scanned the dataset";
}

TEST_F(SumListTest, AFilterChangeShowsAtTheNextMove) {
    Start({Variant(1.0), Variant(2.0), Variant(3.0), Variant(4.0)});
    cds.SetFilter("V > 2");
    cds.SetFiltered(true);
    cds.First();
    EXPECT_DOUBLE_EQ(Total(sum), 7) << "the move after the filter counted again";
    const int after = scans;
    cds.Next();
    EXPECT_EQ(scans, after) << "an unchanged filter does not count again";
    cds.SetFilter("V > 3");
    cds.First();
    EXPECT_DOUBLE_EQ(Total(sum), 4);
    cds.SetFiltered(false);
    cds.First();
    EXPECT_DOUBLE_EQ(Total(sum), 10);
}

// An owner that walks the records in its recount handler (computing its totals itself, or looking at
// them before the engine counts) moves the dataset while a new filter has not been counted yet: its
// own moves must not start the recount again inside itself.
TEST_F(SumListTest, AnOwnerWalkingTheRecordsInItsRecountCountsAFilterOnce) {
    struct Case {
        const char* name;
        bool external;
    } cases[] = {{"the owner computes the totals", true}, {"the owner looks before the engine counts", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds(nullptr);
        FillValues(ds, {Variant(1.0), Variant(2.0), Variant(3.0), Variant(4.0)});
        int depth = 0, deepest = 0, runs = 0;
        list->SetOnRecalcAll(TNotifyEvent([&](TObject*) {
            ++runs;
            deepest = std::max(deepest, ++depth);
            // A run inside a run would start another one at its first move, without end.
            if (depth == 1) {
                double total = 0;
                for (ds.First(); !ds.Eof(); ds.Next()) total += ds.FieldByName("V")->AsFloat();
                if (c.external) sum->SumTotal = Currency(total);
            }
            --depth;
        }));
        list->SetExternalRecalc(c.external);
        list->SetDataSet(&ds);
        const int before = runs;
        ds.SetFilter("V > 2");
        ds.SetFiltered(true);
        ds.First();
        ds.Next();
        EXPECT_EQ(deepest, 1);
        EXPECT_EQ(runs - before, 1) << "one recount for the new filter";
        EXPECT_DOUBLE_EQ(Total(sum), 7);
        list->SetDataSet(nullptr);
    }
}

// A post reads the posted record's values, but a record the filter no longer takes has left the
// records by then and the current record is another: it counts no more, as if deleted, and an
// insert the filter does not take counts not at all. A new record counts once, also when it holds a
// value from the moment it is made. The totals after each step are those a full recount gives.
TEST_F(SumListTest, APostCountsTheRecordsTheDatasetShowsAfterIt) {
    Start({Variant(1.0), Variant(2.0), Variant(3.0), Variant(4.0)});
    auto edit = [&](int id, double v) {
        cds.Locate("ID", Variant(id));
        cds.Edit();
        cds.FieldByName("V")->SetAsFloat(v);
        cds.Post();
    };
    auto append = [&](int id, double v) {
        cds.Append();
        cds.FieldByName("ID")->SetAsInteger(id);
        cds.FieldByName("V")->SetAsFloat(v);
        cds.Post();
    };
    const Step steps[] = {
        {"a record given its value when made",
         [&] {
             cds.OnNewRecord = TDataSetNotifyEvent([](TDataSet* d) { d->FieldByName("V")->SetAsFloat(5); });
             cds.Append();
             cds.FieldByName("ID")->SetAsInteger(5);
             cds.Post();
             cds.OnNewRecord = TDataSetNotifyEvent();
         },
         15, 3, 5, 5},
        {"the filter V > 2",
         [&] {
             cds.SetFilter("V > 2");
             cds.SetFiltered(true);
             cds.First();
         },
         12, 4, 3, 3},
        {"an edit the filter no longer takes", [&] { edit(3, 1.5); }, 9, 4.5, 2, 2},
        {"an insert the filter does not take", [&] { append(6, 0.5); }, 9, 4.5, 2, 2},
        {"an insert the filter takes", [&] { append(7, 6); }, 15, 5, 3, 3},
        {"an edit the filter keeps", [&] { edit(7, 9); }, 18, 6, 3, 3},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const int before = scans;
        s.run();
        EXPECT_DOUBLE_EQ(Total(sum), s.sum);
        EXPECT_DOUBLE_EQ(Total(avg), s.avg);
        EXPECT_DOUBLE_EQ(Total(countV), s.countV);
        EXPECT_DOUBLE_EQ(Total(count), s.count);
        if (std::string(s.name) != "the filter V > 2") {
            EXPECT_EQ(scans, before) << "no scan";
        }
        list->RecalcAll();
        EXPECT_DOUBLE_EQ(Total(sum), s.sum) << "as a recount gives";
        EXPECT_DOUBLE_EQ(Total(countV), s.countV) << "as a recount gives";
    }

    // The virtual records of a dataset that cannot number its own lose the record the filter took.
    UnsequencedDataSet ds(nullptr);
    FillValues(ds, {Variant(1.0), Variant(3.0), Variant(4.0)});
    ds.SetFilter("V > 2");
    ds.SetFiltered(true);
    list->SetDataSet(&ds);
    list->SetVirtualRecords(true);
    TDBSumListProducer* p = list->Producer();
    ASSERT_EQ(p->RecordCount(), 2);
    ds.First();
    ds.Edit();
    ds.FieldByName("V")->SetAsFloat(1.5);
    ds.Post();
    EXPECT_EQ(p->RecordCount(), ds.RecordCount());
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(4);
    ds.FieldByName("V")->SetAsFloat(0.5);
    ds.Post();
    EXPECT_EQ(p->RecordCount(), ds.RecordCount());
    EXPECT_EQ(p->GetRecNo(), 1);
    EXPECT_DOUBLE_EQ(Total(sum), 4);
    list.reset();
}

TEST_F(SumListTest, AFieldTheDatasetLacksTakesNoPart) {
    TDBSum* missingSum = add(goSum, "Nope");
    TDBSum* missingCount = add(goCount, "Nope");
    Start();
    EXPECT_DOUBLE_EQ(Total(missingSum), 0);
    EXPECT_DOUBLE_EQ(Total(missingCount), 0);
    EXPECT_DOUBLE_EQ(Total(sum), 3.75);
    // The dataset's own work goes on.
    cds.First();
    EXPECT_NO_THROW(cds.Delete());
    cds.Edit();
    cds.FieldByName("V")->SetAsFloat(1);
    EXPECT_NO_THROW(cds.Post());
    EXPECT_DOUBLE_EQ(Total(sum), 3.5);
}

TEST_F(SumListTest, AFailingScanEnablesTheControlsAgain) {
    Start();
    bool fail = true;
    cds.AfterScroll = TDataSetNotifyEvent([&](TDataSet*) {
        if (fail) throw EDatabaseError("read failed");
    });
    int changed = 0;
    list->SetSumListChanged(TNotifyEvent([&](TObject*) { ++changed; }));
    EXPECT_THROW(list->RecalcAll(), EDatabaseError);
    EXPECT_FALSE(cds.ControlsDisabled());
    EXPECT_GT(changed, 0);
    fail = false;
    list->RecalcAll();
    EXPECT_DOUBLE_EQ(Total(sum), 3.75);
}

// A value or a total the aggregates cannot hold is an overflow, never a total that wrapped. The
// recount still counts every record (a value too large is left out, as a post leaves it out), so
// deleting the record that did not fit leaves the right totals.
TEST_F(SumListTest, AValueOrTotalPastTheRangeIsAnOverflow) {
    struct Case {
        const char* name;
        std::vector<Variant> values;
        double shown;     // the sum after the recount
        double afterSum;  // and after the last record is deleted
        double afterCount;
    } cases[] = {
        {"one value past the range", {Variant(1.0), Variant(1e15)}, 1, 1, 1},
        {"a value far past it", {Variant(-1e300)}, 0, 0, 0},
        {"values whose sum is past it", {Variant(9e14), Variant(9e14)}, 0, 9e14, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet ds{nullptr};
        FillValues(ds, c.values);
        TDBSumList totals(nullptr);
        TDBSum* s = totals.SumCollection()->Add();
        s->SetFieldName("V");
        TDBSum* n = totals.SumCollection()->Add();
        n->SetGroupOperation(goCount);
        EXPECT_THROW(totals.SetDataSet(&ds), EOverflow);
        EXPECT_DOUBLE_EQ(Total(s), c.shown) << "no wrapped total is shown";
        EXPECT_DOUBLE_EQ(Total(n), static_cast<double>(c.values.size()));
        EXPECT_FALSE(ds.ControlsDisabled());
        ds.Last();
        ds.Delete();
        EXPECT_DOUBLE_EQ(Total(s), c.afterSum);
        EXPECT_DOUBLE_EQ(Total(n), c.afterCount);
        totals.SetDataSet(nullptr);
    }
}

// A record whose value the totals cannot hold stays the operator's to correct or delete: the value
// is left out of the totals (the post reports the overflow), and editing or deleting the record
// takes nothing away for it.
TEST_F(SumListTest, ARecordHoldingAValueTooLargeForTheTotalsCanBeEditedAndDeleted) {
    Start();
    auto edit = [&](int id, double v) {
        cds.Locate("ID", Variant(id));
        cds.Edit();
        cds.FieldByName("V")->SetAsFloat(v);
    };
    const Step steps[] = {
        {"insert 1e15",
         [&] {
             cds.Append();
             cds.FieldByName("ID")->SetAsInteger(4);
             cds.FieldByName("V")->SetAsFloat(1e15);
             EXPECT_THROW(cds.Post(), EOverflow);
             EXPECT_EQ(cds.State(), dsBrowse) << "the record is posted all the same";
         },
         3.75, 1.875, 3, 4},
        {"correct it to 5",
         [&] {
             edit(4, 5);
             cds.Post();
         },
         8.75, 8.75 / 3, 3, 4},
        {"edit 5 to -1e300",
         [&] {
             edit(4, -1e300);
             EXPECT_THROW(cds.Post(), EOverflow);
         },
         3.75, 1.875, 3, 4},
        {"edit it once more and delete it in the middle",
         [&] {
             edit(4, 7);
             cds.Delete();
         },
         3.75, 1.875, 2, 3},
        {"delete a record holding 1e15",
         [&] {
             cds.AppendRecord({Variant(5), Variant(1.0)});
             EXPECT_THROW(cds.AppendRecord({Variant(6), Variant(1e15)}), EOverflow);
             cds.Locate("ID", Variant(6));
             cds.Delete();
         },
         4.75, 4.75 / 3, 3, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_DOUBLE_EQ(Total(sum), s.sum);
        EXPECT_NEAR(Total(avg), s.avg, 0.0001);
        EXPECT_DOUBLE_EQ(Total(countV), s.countV);
        EXPECT_DOUBLE_EQ(Total(count), s.count);
    }
    EXPECT_EQ(cds.RecordCount(), 4);

    // Opened with such a value, the dataset reports the overflow and its records stay editable.
    list->SetDataSet(nullptr);
    cds.Locate("ID", Variant(5));
    cds.Edit();
    cds.FieldByName("V")->SetAsFloat(2e15);
    cds.Post();
    EXPECT_THROW(list->SetDataSet(&cds), EOverflow);
    cds.Locate("ID", Variant(5));
    EXPECT_NO_THROW(cds.Edit());
    cds.Cancel();
    EXPECT_NO_THROW(cds.Delete());
    EXPECT_EQ(cds.RecordCount(), 3);
}

// Values that each fit but whose total does not: every other aggregate still follows the change,
// the total shows 0 while it is past the range, and taking the record away gives it back.
TEST_F(SumListTest, ATotalCarriedPastTheRangeComesBackWhenTheRecordGoes) {
    Start({Variant(9e14)});
    const Step steps[] = {
        {"append a second 9e14",
         [&] {
             EXPECT_THROW(cds.AppendRecord({Variant(2), Variant(9e14)}), EOverflow);
         },
         0, 9e14, 2, 2},
        {"append a third",
         [&] {
             EXPECT_THROW(cds.AppendRecord({Variant(3), Variant(9e14)}), EOverflow);
         },
         0, 9e14, 3, 3},
        {"edit the third down to 1",
         [&] {
             cds.Locate("ID", Variant(3));
             cds.Edit();
             cds.FieldByName("V")->SetAsFloat(1);
             EXPECT_THROW(cds.Post(), EOverflow);
         },
         0, (18e14 + 1) / 3, 3, 3},
        {"delete the second",
         [&] {
             cds.Locate("ID", Variant(2));
             cds.Delete();
         },
         9e14 + 1, (9e14 + 1) / 2, 2, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.run();
        EXPECT_EQ(cds.State(), dsBrowse);
        EXPECT_DOUBLE_EQ(Total(sum), s.sum);
        EXPECT_NEAR(Total(avg), s.avg, 0.5) << "a double holds no finer at this size";
        EXPECT_DOUBLE_EQ(Total(countV), s.countV);
        EXPECT_DOUBLE_EQ(Total(count), s.count);
    }
    EXPECT_EQ(avg->SumTotal.Raw(), 4500000000000005000LL) << "the mean of 9e14 and 1, to the last place";

    // A recount past the range likewise counts the records and comes back after a delete.
    EXPECT_THROW(cds.AppendRecord({Variant(4), Variant(9e14)}), EOverflow);
    list->SetDataSet(nullptr);
    EXPECT_THROW(list->SetDataSet(&cds), EOverflow);
    EXPECT_DOUBLE_EQ(Total(sum), 0);
    EXPECT_DOUBLE_EQ(Total(count), 3);
    EXPECT_FALSE(cds.ControlsDisabled());
    cds.Locate("ID", Variant(4));
    cds.Delete();
    EXPECT_DOUBLE_EQ(Total(sum), 9e14 + 1);
    EXPECT_DOUBLE_EQ(Total(count), 2);
}

TEST_F(SumListTest, VirtualRecordsNumberADatasetThatCannot) {
    UnsequencedDataSet ds(nullptr);
    FillValues(ds, {Variant(1.0), Variant(2.0), Variant(3.0), Variant(4.0)});
    list->SetDataSet(&ds);
    TDBSumListProducer* p = list->Producer();
    EXPECT_FALSE(p->IsSequenced());
    list->SetVirtualRecords(true);
    EXPECT_TRUE(p->IsSequenced());
    EXPECT_EQ(p->RecordCount(), 4);
    ds.SetRecNo(3);
    const TBookmark third = ds.Bookmark();
    EXPECT_EQ(p->GetRecNo(), 3);
    ds.First();
    p->SetRecNo(3);
    EXPECT_EQ(ds.Bookmark(), third);

    // Inserted and deleted records keep the numbers in order.
    ds.Last();
    ds.Append();
    ds.FieldByName("ID")->SetAsInteger(5);
    ds.Post();
    EXPECT_EQ(p->RecordCount(), 5);
    EXPECT_EQ(p->GetRecNo(), 5);
    p->SetRecNo(2);
    // A delete refused keeps the record's number.
    ds.BeforeScroll = [](TDataSet*) { throw EDatabaseError("refused"); };
    EXPECT_THROW(ds.Delete(), EDatabaseError);
    ds.BeforeScroll = nullptr;
    EXPECT_EQ(p->RecordCount(), 5);
    EXPECT_EQ(p->GetRecNo(), 2);
    ds.Delete();
    EXPECT_EQ(p->RecordCount(), 4);
    ds.GotoBookmark(third);
    EXPECT_EQ(p->GetRecNo(), 2);
    list.reset();
}

TEST(SumListProducers, SeveralFollowOneDatasetAndLeaveInAnyOrder) {
    guitest::EnsureApp();
    datatest::RussianLocale locale;
    for (bool gridsFirst : {true, false}) {
        SCOPED_TRACE(gridsFirst ? "first grid first" : "second grid first");
        TClientDataSet cds(nullptr);
        FillValues(cds, {Variant(1.0), Variant(2.0)});
        int appPosts = 0;
        cds.AfterPost = TDataSetNotifyEvent([&](TDataSet*) { ++appPosts; });
        TDataSource source(nullptr);
        source.SetDataSet(&cds);
        auto a = std::make_unique<TDBGridGx>(nullptr);
        auto b = std::make_unique<TDBGridGx>(nullptr);
        for (TDBGridGx* g : {a.get(), b.get()}) {
            g->SetDataSource(&source);
            g->SetFooterRowCount(1);
            g->Columns()->Items(1)->Footer()->SetValueType(fvtSum);
            g->SumList()->SetActive(true);
        }
        TDBSum* sumB = b->SumList()->SumCollection()->GetSumByOpAndFName(goSum, "V");
        ASSERT_NE(sumB, nullptr);
        EXPECT_DOUBLE_EQ(Total(sumB), 3);
        if (gridsFirst) a.reset();
        else b.reset();
        cds.Edit();
        cds.FieldByName("V")->SetAsFloat(5);
        cds.Post();
        EXPECT_EQ(appPosts, 1) << "the application's handler stays in place";
        TDBGridGx* left = a ? a.get() : b.get();
        EXPECT_EQ(left->GetFooterValue(0, left->Columns()->Items(1)), "7");
        a.reset();
        b.reset();
        cds.Edit();
        cds.Post();
        EXPECT_EQ(appPosts, 2);
    }
}

TEST(SumListProducers, ADatasetFreedFirstIsLetGo) {
    guitest::EnsureApp();
    auto list = std::make_unique<TDBSumList>(nullptr);
    list->SumCollection()->Add()->SetFieldName("V");
    {
        TClientDataSet cds(nullptr);
        FillValues(cds, {Variant(1.0)});
        list->SetDataSet(&cds);
        EXPECT_DOUBLE_EQ(Total(list->SumCollection()->Items(0)), 1);
    }
    EXPECT_EQ(list->DataSet(), nullptr);
    list.reset();  // nothing reaches the freed dataset (the suite runs under the address sanitizer)
}

class SumListDatabaseTest : public DbTest {};

TEST_F(SumListDatabaseTest, ASumOverAQueryEqualsTheServersSum) {
    guitest::EnsureApp();
    // Values with at most four decimals: both sums are exact.
    std::string values;
    for (int i = 1; i <= 300; ++i) {
        const double v = (i % 7 == 0 ? -1 : 1) * (i * 13.0 + (i % 10000) * 0.0001 + 0.25);
        char buf[80];
        std::snprintf(buf, sizeof buf, "%s(1, 'S', %d, %.4f)", i > 1 ? "," : "", i, v);
        values += buf;
    }
    db->Exec("insert into kalibr values " + values);
    TSQLQuery q(nullptr);
    q.SetSQLConnection(conn.get());
    q.SQL()->SetText("select FVal from kalibr");
    TDBSumList list(nullptr);
    TDBSum* s = list.SumCollection()->Add();
    s->SetFieldName("FVal");
    TDBSum* n = list.SumCollection()->Add();
    n->SetGroupOperation(goCount);
    list.SetDataSet(&q);
    q.Open();
    EXPECT_DOUBLE_EQ(n->SumTotal.ToDouble(), 300);

    TSQLQuery server(nullptr);
    server.SetSQLConnection(conn.get());
    server.SQL()->SetText("select cast(sum(cast(FVal as decimal(20,4))) as char) from kalibr");
    server.Open();
    const AnsiString serverSum = server.Fields()->Fields(0)->AsString();
    EXPECT_EQ(s->SumTotal, StrToCurr(serverSum, TFormatSettings::Invariant())) << serverSum.str();
    q.Close();
}

}  // namespace
