#include "testlib/DbFixture.h"

#include "db/MariaSession.h"
#include "db/SqlClientDataSet.h"
#include "db/SqlExpr.h"
#include "rtl/DateUtils.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

class QueryTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        q = std::make_unique<TSQLQuery>(nullptr);
        q->SetSQLConnection(conn.get());
    }
    void Open(const char* sql) {
        q->Close();
        q->SQL()->SetText(sql);
        q->Open();
    }
    std::unique_ptr<TSQLQuery> q;
};

// ---- Date-times ------------------------------------------------------------------------------------

// Shift boundaries go in as parameters and come back as the same TDateTime; the server sees the same
// wall-clock text the history queries compare with.
TEST_F(QueryTest, DateTimesRoundTripAtShiftBoundaries) {
    struct Moment {
        int y, mo, d, h, mi, s;
        const char* text;
    } moments[] = {
        {2010, 3, 15, 7, 0, 0, "2010-03-15 07:00:00"},   {2010, 3, 15, 18, 59, 59, "2010-03-15 18:59:59"},
        {2010, 3, 15, 19, 0, 0, "2010-03-15 19:00:00"},  {2010, 3, 16, 6, 59, 59, "2010-03-16 06:59:59"},
        {2010, 3, 16, 0, 0, 0, "2010-03-16 00:00:00"},   {2010, 3, 15, 23, 59, 59, "2010-03-15 23:59:59"},
        {2012, 2, 29, 19, 0, 0, "2012-02-29 19:00:00"},  {1899, 12, 30, 7, 0, 0, "1899-12-30 07:00:00"},
    };
    TSQLQuery ins(nullptr);
    ins.SetSQLConnection(conn.get());
    ins.SQL()->SetText("insert into pu1 (PostMoment, RAB) values (:T, :N)");
    int n = 0;
    for (const Moment& m : moments) {
        TDateTime t = EncodeDateTime(m.y, m.mo, m.d, m.h, m.mi, m.s, 0);
        ins.ParamByName("T")->SetAsDateTime(t);
        ins.ParamByName("N")->SetAsInteger(n++);
        ASSERT_EQ(ins.ExecSQL(), 1);
    }
    // Arithmetic on TDateTime lands a hair beside the second; it still stores that second.
    ins.ParamByName("T")->SetAsDateTime(EncodeDate(2010, 3, 17) + 19.0 / 24 - 1e-10);
    ins.ParamByName("N")->SetAsInteger(100);
    ins.ExecSQL();
    EXPECT_EQ(db->Scalar("select PostMoment from pu1 where RAB = 100"), "2010-03-17 19:00:00");

    Open("select * from pu1 where RAB < 100 order by RAB");
    ASSERT_EQ(q->RecordCount(), static_cast<int>(std::size(moments)));
    for (const Moment& m : moments) {
        EXPECT_EQ(q->FieldByName("PostMoment")->AsDateTime(), EncodeDateTime(m.y, m.mo, m.d, m.h, m.mi, m.s, 0)) << m.text;
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", q->FieldByName("PostMoment")->AsDateTime()), m.text);
        EXPECT_EQ(db->Scalar("select RAB from pu1 where PostMoment = '" + std::string(m.text) + "'"),
                  std::to_string(q->FieldByName("RAB")->AsInteger()));
        q->Next();
    }
}

// Date-times of consecutive rows share their day, or not; before 1899-12-30 the day count is negative;
// a zero date keeps only its time; TIME values may be negative or longer than a day. Each reads as
// the conversion of its calendar fields gives it.
TEST_F(QueryTest, DateTimesOfManyRowsReadAsTheirCalendarFields) {
    db->Exec("create table moments (n int, dt datetime(3), d date, t time)");
    struct Row {
        int y, mo, d, h, mi, s, ms;
        const char* time;
        double timeValue;  // as TDateTime
    } rows[] = {
        {2010, 3, 15, 7, 0, 0, 0, "07:00:00", 7.0 / 24},
        {2010, 3, 15, 7, 1, 0, 250, "-01:30:00", -1.5 / 24},
        {2010, 3, 15, 23, 59, 59, 999, "30:00:00", 1.25},
        {2010, 3, 16, 0, 0, 0, 0, "00:00:00", 0},
        {1899, 12, 30, 12, 0, 0, 0, "12:00:00", 0.5},
        {1899, 12, 29, 18, 0, 0, 0, "18:00:00", 0.75},
        {1899, 12, 29, 6, 0, 0, 0, "06:00:00", 0.25},
        {1850, 1, 1, 0, 0, 0, 0, "00:00:01", 1.0 / 86400},
        {2012, 2, 29, 19, 0, 0, 500, "19:00:00", 19.0 / 24},
        {0, 0, 0, 10, 30, 0, 0, "10:30:00", 10.5 / 24},
    };
    int n = 0;
    for (const Row& r : rows) {
        char dt[64], d[32];
        std::snprintf(dt, sizeof dt, "%04d-%02d-%02d %02d:%02d:%02d.%03d", r.y, r.mo, r.d, r.h, r.mi, r.s, r.ms);
        std::snprintf(d, sizeof d, "%04d-%02d-%02d", r.y, r.mo, r.d);
        db->Exec("insert into moments values (" + std::to_string(n++) + ", '" + dt + "', '" + d + "', '" + r.time + "')");
    }
    Open("select * from moments order by n");
    ASSERT_EQ(q->RecordCount(), static_cast<int>(std::size(rows)));
    for (const Row& r : rows) {
        const int row = q->FieldByName("n")->AsInteger();
        EXPECT_EQ(q->FieldByName("dt")->AsDateTime(), mariadb::CivilToDateTime(r.y, r.mo, r.d, r.h, r.mi, r.s, r.ms * 1000u)) << row;
        EXPECT_EQ(q->FieldByName("d")->AsDateTime(), mariadb::CivilToDateTime(r.y, r.mo, r.d, 0, 0, 0, 0)) << row;
        EXPECT_DOUBLE_EQ(q->FieldByName("t")->AsDateTime(), r.timeValue) << row;
        q->Next();
    }
}

// A time of day or a date-time with milliseconds, written as a parameter, reads back as the very
// TDateTime it was made from (a search or a filter by it finds its row), near the epoch as well as on
// a day of today.
TEST_F(QueryTest, MillisecondsReadBackAsTheValuesWritten) {
    db->Exec("create table stamps (n int primary key, tm time(3), dt datetime(3), early datetime(3))");
    auto timeOf = [](int ms) { return EncodeTime(12, 34, 56, ms); };
    auto dayOf = [](int ms) { return EncodeDateTime(2024, 5, 6, 23, 59, 59, ms); };
    auto earlyOf = [](int ms) { return EncodeDateTime(1899, 12, 29, 0, 0, 1, ms); };
    TSQLQuery ins(nullptr);
    ins.SetSQLConnection(conn.get());
    ins.SQL()->SetText("insert into stamps values (:N, :T, :D, :E)");
    for (int ms = 0; ms < 1000; ++ms) {
        ins.ParamByName("N")->SetAsInteger(ms);
        ins.ParamByName("T")->SetAsDateTime(timeOf(ms));
        ins.ParamByName("D")->SetAsDateTime(dayOf(ms));
        ins.ParamByName("E")->SetAsDateTime(earlyOf(ms));
        ASSERT_EQ(ins.ExecSQL(), 1);
    }
    ASSERT_EQ(db->Scalar("select count(*) from stamps where microsecond(tm) = n * 1000 and microsecond(dt) = n * 1000 "
                         "and microsecond(early) = n * 1000"),
              "1000");
    Open("select * from stamps order by n");
    std::string differing;
    for (; !q->Eof(); q->Next()) {
        const int ms = q->FieldByName("n")->AsInteger();
        if (q->FieldByName("tm")->AsDateTime() != timeOf(ms)) differing += " tm." + std::to_string(ms);
        if (q->FieldByName("dt")->AsDateTime() != dayOf(ms)) differing += " dt." + std::to_string(ms);
        if (q->FieldByName("early")->AsDateTime() != earlyOf(ms)) differing += " early." + std::to_string(ms);
    }
    EXPECT_EQ(differing, "");
    EXPECT_TRUE(q->Locate("tm", VarFromDateTime(timeOf(3))));
    EXPECT_EQ(q->FieldByName("n")->AsInteger(), 3);
}

// Texts and blobs of any length, in any order: a value longer than all before it, rows after it, and
// shorter ones again, each read whole with the columns beside it.
TEST_F(QueryTest, LongValuesReadWholeBesideShortOnes) {
    db->Exec("create table longs (n int, tx longtext, bl longblob, vc varchar(10), after_them int)");
    const std::size_t lengths[] = {0, 10, 4095, 4096, 4097, 3, 70000, 100, 300000, 1, 70001, 0};
    auto textOf = [](std::size_t i, std::size_t length) {
        std::string s;
        for (std::size_t k = 0; k < length; ++k) s += static_cast<char>('a' + (i + k) % 26);
        return s;
    };
    auto blobOf = [](std::size_t i, std::size_t length) {
        std::string s;
        for (std::size_t k = 0; k < length; ++k) s += static_cast<char>((i * 7 + k) % 256);
        return s;
    };
    TSQLQuery ins(nullptr);
    ins.SetSQLConnection(conn.get());
    ins.SQL()->SetText("insert into longs values (:N, :T, :B, :V, :A)");
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        ins.ParamByName("N")->SetAsInteger(static_cast<int>(i));
        ins.ParamByName("T")->SetAsMemo(textOf(i, lengths[i]));
        ins.ParamByName("B")->SetAsBlob(blobOf(i, lengths[i] / 2));
        ins.ParamByName("V")->SetAsString("v" + IntToStr(static_cast<int>(i)));
        ins.ParamByName("A")->SetAsInteger(static_cast<int>(i) * 10);
        ASSERT_EQ(ins.ExecSQL(), 1);
    }
    Open("select * from longs order by n");
    ASSERT_EQ(q->RecordCount(), static_cast<int>(std::size(lengths)));
    for (std::size_t i = 0; i < std::size(lengths); ++i) {
        EXPECT_EQ(q->FieldByName("n")->AsInteger(), static_cast<int>(i));
        EXPECT_TRUE(q->FieldByName("tx")->AsString() == textOf(i, lengths[i])) << i;
        EXPECT_TRUE(q->FieldByName("bl")->AsString() == blobOf(i, lengths[i] / 2)) << i;
        EXPECT_EQ(q->FieldByName("vc")->AsString(), "v" + IntToStr(static_cast<int>(i)));
        EXPECT_EQ(q->FieldByName("after_them")->AsInteger(), static_cast<int>(i) * 10);
        q->Next();
    }
}

// The state timer passes the newest time as text; the parser must leave the literal colons alone.
TEST_F(QueryTest, TextParameterBesideTimeLiterals) {
    db->Exec("insert into pu1 (PostMoment, TPST_1) values ('2010-03-15 10:00:00', 1), ('2010-03-15 10:01:00', 2), "
             "('2010-03-15 10:02:00', 3)");
    q->SQL()->SetText("select * from pu1 where PostMoment >= '2010-03-15 10:00:00' -- since 10:00:00\n"
                      "and PostMoment= :MaxTime /* :NotAParam */");
    ASSERT_EQ(q->Params()->Count(), 1);
    q->ParamByName("MaxTime")->SetAsString("2010-03-15 10:01:00");
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName("TPST_1")->AsFloat(), 2.0);

    // Changing the text closes the query and keeps the values of the parameters that stay.
    q->SQL()->SetText("select * from pu1 where PostMoment > :MaxTime order by PostMoment");
    EXPECT_FALSE(q->Active());
    q->Open();
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName("TPST_1")->AsFloat(), 3.0);
    // Refresh runs the statement again: it sees the new row.
    db->Exec("insert into pu1 (PostMoment, TPST_1) values ('2010-03-15 10:03:00', 4)");
    q->Refresh();
    EXPECT_EQ(q->RecordCount(), 2);
}

// A refresh whose statement fails leaves the query on the rows it had: the cursor and the fields still
// read them, and nothing reads a row that is no longer stored.
TEST_F(QueryTest, ARefreshThatFailsKeepsTheRowsItHad) {
    db->Exec("insert into setup (ConstName, ConstVal) values ('A', 1)");
    // Fails on the server once the table holds two rows (the subquery then returns more than one).
    Open("select ConstName, (select ConstVal from setup) as V from setup");
    ASSERT_EQ(q->RecordCount(), 1);
    db->Exec("insert into setup (ConstName, ConstVal) values ('B', 2)");
    EXPECT_THROW(q->Refresh(), ESQLError);
    ASSERT_TRUE(q->Active());
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName("ConstName")->AsString(), "A");
    EXPECT_EQ(q->FieldByName("V")->AsInteger(), 1);
    // Once the statement runs again, a refresh reads what the table holds.
    db->Exec("delete from setup where ConstName = 'B'");
    db->Exec("update setup set ConstVal = 3");
    q->Refresh();
    ASSERT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(q->FieldByName("V")->AsInteger(), 3);
}

TEST_F(QueryTest, ParameterValuesNeverBecomeSql) {
    db->Exec("insert into setup (ConstName, ConstVal) values ('A', 1), ('B', 2)");
    q->SQL()->SetText("select * from setup where ConstName = :Name");
    q->ParamByName("Name")->SetAsString("A' or '1'='1");
    q->Open();
    EXPECT_TRUE(q->IsEmpty());
    q->Close();
    q->ParamByName("Name")->SetAsString("B");
    q->Open();
    EXPECT_EQ(q->FieldByName("ConstVal")->AsFloat(), 2.0);

    TSQLQuery unset(nullptr);
    unset.SetSQLConnection(conn.get());
    unset.SQL()->SetText("select * from setup where ConstName = :Name");
    try {
        unset.Open();
        FAIL() << "opened with a parameter that has no value";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().Pos("Name"), 0) << e.Message();
    }
    EXPECT_FALSE(unset.Active());
}

// ---- NULL and empty results ------------------------------------------------------------------------

TEST_F(QueryTest, NullReadsAsNothing) {
    db->Exec("insert into puf_state (RecMoment) values (NULL)");
    Open("select * from puf_state");
    for (const char* name : {"RecMoment", "PLF", "F1AS"}) {
        TField* f = q->FieldByName(name);
        EXPECT_TRUE(f->IsNull()) << name;
        EXPECT_EQ(f->AsFloat(), 0.0) << name;
        EXPECT_EQ(f->AsString(), "") << name;
    }
    EXPECT_EQ(q->FieldByName("PLF")->AsInteger(), 0);
    EXPECT_EQ(q->FieldByName("F1AS")->AsInteger(), 0);
    EXPECT_EQ(q->FieldByName("RecMoment")->AsDateTime(), 0.0);

    // A sum over no rows is NULL; max() of an empty table too.
    Open("select sum(RVF)/60 as VF from puf_data where RecMoment >= '2010-03-15 07:00:00'");
    EXPECT_TRUE(q->FieldByName("VF")->IsNull());
    EXPECT_EQ(q->FieldByName("VF")->AsFloat(), 0.0);
}

TEST_F(QueryTest, FieldsOfAnEmptyResultReadAsNull) {
    Open("select * from belt_386_2 order by RecMoment DESC LIMIT 0, 2");
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_EQ(q->RecordCount(), 0);
    EXPECT_TRUE(q->Eof());
    EXPECT_TRUE(q->FieldByName("RecMoment")->IsNull());
    EXPECT_EQ(q->FieldByName("I_1T1")->AsFloat(), 0.0);
    EXPECT_EQ(q->FieldByName("BKK")->AsInteger(), 0);
    EXPECT_EQ(q->FieldCount(), 8);
}

// ---- Column types -----------------------------------------------------------------------------------

TEST_F(QueryTest, ColumnTypesBecomeFieldKinds) {
    db->Exec("create table kinds (k int not null auto_increment primary key, t tinyint(1), s smallint, us smallint unsigned, "
             "i int not null, b bigint, d double, f float, dc decimal(10,2), wide decimal(30,6), dt datetime, dd date, "
             "tm time, ts timestamp null, vc varchar(20) not null, ch char(3), tx text, bl blob, vb varbinary(8), "
             "en enum('a','bb'), bt bit(1))");
    db->Exec("insert into kinds values (NULL, 1, -2, 65535, 7, 9000000000, 1.5, 0.25, 12345678.91, "
             "123456789012345678901234.123456, '2010-03-15 07:00:00', '2010-03-15', '19:00:00', "
             "'2010-03-15 19:00:00', 'Смена', 'abc', 'long text', x'00FF', x'01', 'bb', b'1')");
    Open("select * from kinds");
    struct Want {
        const char* name;
        const char* cls;
        TFieldType type;
        int size;
        bool required;
        const char* text;
    } wants[] = {
        {"k", "TAutoIncField", ftAutoInc, 0, false, "1"},
        {"t", "TSmallintField", ftSmallint, 0, false, "1"},
        {"s", "TSmallintField", ftSmallint, 0, false, "-2"},
        {"us", "TWordField", ftWord, 0, false, "65535"},
        {"i", "TIntegerField", ftInteger, 0, true, "7"},
        {"b", "TLargeintField", ftLargeint, 0, false, "9000000000"},
        {"d", "TFloatField", ftFloat, 0, false, nullptr},
        {"f", "TFloatField", ftFloat, 0, false, nullptr},
        {"dc", "TBCDField", ftBCD, 2, false, nullptr},
        {"wide", "TFMTBCDField", ftFMTBcd, 6, false, nullptr},
        {"dt", "TSQLTimeStampField", ftTimeStamp, 0, false, nullptr},
        {"dd", "TDateField", ftDate, 0, false, nullptr},
        {"tm", "TTimeField", ftTime, 0, false, nullptr},
        {"ts", "TSQLTimeStampField", ftTimeStamp, 0, false, nullptr},
        {"vc", "TStringField", ftString, 20, true, "Смена"},
        {"ch", "TStringField", ftString, 3, false, "abc"},
        {"tx", "TMemoField", ftMemo, 0, false, nullptr},
        {"bl", "TBlobField", ftBlob, 0, false, nullptr},
        {"vb", "TBlobField", ftBlob, 0, false, nullptr},
        {"en", "TStringField", ftString, 2, false, "bb"},
        {"bt", "TBooleanField", ftBoolean, 0, false, nullptr},
    };
    ASSERT_EQ(q->FieldCount(), static_cast<int>(std::size(wants)));
    for (const Want& w : wants) {
        TField* f = q->FieldByName(w.name);
        EXPECT_EQ(f->ClassName(), w.cls) << w.name;
        EXPECT_EQ(f->DataType(), w.type) << w.name;
        if (w.size) {
            EXPECT_EQ(f->Size(), w.size) << w.name;
        }
        EXPECT_EQ(f->Required(), w.required) << w.name;
        if (w.text) {
            EXPECT_EQ(f->AsString(), w.text) << w.name;
        }
    }
    EXPECT_EQ(q->FieldByName("d")->AsFloat(), 1.5);
    EXPECT_EQ(q->FieldByName("f")->AsFloat(), 0.25);
    EXPECT_EQ(q->FieldByName("dc")->AsCurrency().Raw(), 123456789100LL);
    EXPECT_DOUBLE_EQ(q->FieldByName("wide")->AsFloat(), 123456789012345678901234.123456);
    EXPECT_EQ(q->FieldByName("dt")->AsDateTime(), EncodeDateTime(2010, 3, 15, 7, 0, 0, 0));
    EXPECT_EQ(q->FieldByName("dd")->AsDateTime(), EncodeDate(2010, 3, 15));
    EXPECT_EQ(q->FieldByName("tm")->AsDateTime(), EncodeTime(19, 0, 0, 0));
    EXPECT_EQ(q->FieldByName("tx")->AsString(), "long text");
    EXPECT_EQ(q->FieldByName("bl")->AsString(), std::string("\x00\xFF", 2));
    EXPECT_TRUE(q->FieldByName("t")->AsBoolean());
    EXPECT_TRUE(q->FieldByName("bt")->AsBoolean());

    // Computed columns of the table screens: sums of reals are reals, of small integers decimals,
    // counts and literals integers; none of them is Required.
    db->Exec("insert into puf_data (RecMoment, RVF, F1AS) values ('2010-03-15 07:00:00', 60, 1), ('2010-03-15 07:01:00', 120, 1)");
    Open("select 0 as Ix, sum(RVF)/60 as VF, round(sum(RVF), 2) as R, sum(F1AS) as Flags, count(*) as N from puf_data");
    EXPECT_EQ(q->FieldByName("Ix")->AsInteger(), 0);
    EXPECT_EQ(q->FieldByName("VF")->AsFloat(), 3.0);
    EXPECT_EQ(q->FieldByName("R")->AsFloat(), 180.0);
    EXPECT_EQ(q->FieldByName("Flags")->AsFloat(), 2.0);
    EXPECT_EQ(q->FieldByName("N")->AsInteger(), 2);
    for (int i = 0; i < q->FieldCount(); ++i) EXPECT_FALSE(q->Fields()->Fields(i)->Required()) << i;
}

// Integers and decimals read as the values the server holds, up to the ends of their ranges, each in
// a field type that holds its column's range: through a query, and through a client dataset over the
// provider. Currency holds fourteen digits before the point for sure; a DECIMAL with more reads as a
// float field. An unsigned 64-bit value beyond the largest 64-bit integer refuses the open, naming its
// field, rather than reading as another number; below it, keys stay exact, and so do the rows the
// provider writes by them.
TEST_F(QueryTest, WideNumbersReadAsTheirOwnValues) {
    db->Exec("create table wide (n int primary key, bu bigint unsigned, iu int unsigned, b bigint, d18 decimal(18,0), "
             "d172 decimal(17,2), d15 decimal(15,0), d184 decimal(18,4), d162 decimal(16,2), d14 decimal(14,0), "
             "bt bit(64))");
    db->Exec("insert into wide values "
             "(1, 9223372036854775807, 4294967295, -9223372036854775808, 999999999999999999, 999999999999999.99, "
             "999999999999999, 99999999999999.9999, 99999999999999.99, 99999999999999, 9223372036854775807), "
             "(2, 0, 0, 9223372036854775807, -999999999999999999, -999999999999999.99, -999999999999999, "
             "-99999999999999.9999, -99999999999999.99, -99999999999999, 0), "
             "(3, 4294967296, 2147483648, 0, 922337203685478, 922337203685477.59, 922337203685478, 0.0001, 0.01, 1, 1)");
    struct Column {
        const char* name;
        TFieldType type;
    } columns[] = {
        {"bu", ftLargeint}, {"iu", ftLargeint}, {"b", ftLargeint}, {"d18", ftFMTBcd}, {"d172", ftFMTBcd},
        {"d15", ftFMTBcd}, {"d184", ftBCD}, {"d162", ftBCD}, {"d14", ftBCD}, {"bt", ftLargeint},
    };
    // The server's own text of each value (BIT as a number) is what each field must read.
    const std::vector<testdb::Row> server =
        db->Query("select bu, iu, b, d18, d172, d15, d184, d162, d14, bt + 0 from wide order by n");
    auto check = [&](TDataSet& ds, const char* path) {
        SCOPED_TRACE(path);
        ASSERT_EQ(ds.RecordCount(), static_cast<int>(server.size()));
        ds.First();
        for (const testdb::Row& row : server) {
            for (std::size_t i = 0; i < std::size(columns); ++i) {
                const Column& c = columns[i];
                TField* f = ds.FieldByName(c.name);
                const std::string text = *row[i];
                ASSERT_EQ(f->DataType(), c.type) << c.name;
                switch (c.type) {
                case ftLargeint: EXPECT_EQ(std::to_string(f->AsLargeInt()), text) << c.name; break;
                case ftBCD:
                    EXPECT_EQ(f->AsCurrency(), StrToCurr(text, TFormatSettings::Invariant())) << c.name << " " << text;
                    break;
                default: EXPECT_EQ(f->AsFloat(), std::stod(text)) << c.name << " " << text; break;
                }
            }
            ds.Next();
        }
    };
    Open("select * from wide order by n");
    check(*q, "query");
    {
        CachedDataSet cached(conn.get(), "select * from wide order by n");
        cached.cds.Open();
        check(cached.cds, "client dataset");
    }

    // Values of the unsigned 64-bit range beyond the largest 64-bit integer.
    q->Close();
    struct Beyond {
        const char* column;
        const char* value;  // as the server writes it
        const char* before;
    } beyond[] = {
        {"bu", "9223372036854775808", "4294967296"},
        {"bu", "18446744073709551615", "4294967296"},
        {"bt", "9223372036854775808", "1"},
    };
    for (const Beyond& b : beyond) {
        db->Exec("update wide set " + std::string(b.column) + " = " + b.value + " where n = 3");
        for (int viaProvider = 0; viaProvider < 2; ++viaProvider) {
            SCOPED_TRACE(std::string(b.column) + " = " + b.value + (viaProvider ? " (client dataset)" : " (query)"));
            CachedDataSet cached(conn.get(), "select * from wide order by n");
            TDataSet& ds = viaProvider ? static_cast<TDataSet&>(cached.cds) : static_cast<TDataSet&>(*q);
            try {
                if (viaProvider) cached.cds.Open();
                else Open("select * from wide order by n");
                ds.Last();
                ADD_FAILURE() << "opened, reading " << ds.FieldByName(b.column)->AsString();
            } catch (const EDatabaseError& e) {
                EXPECT_NE(e.Message().Pos(b.value), 0) << e.Message();
                EXPECT_NE(e.Message().Pos(AnsiString("'") + b.column + "'"), 0) << e.Message();
            }
            EXPECT_FALSE(ds.Active());
        }
        db->Exec("update wide set " + std::string(b.column) + " = " + b.before + " where n = 3");
    }
    // The connection serves on.
    Open("select * from wide order by n");
    check(*q, "query again");

    // A client dataset changes a row by its unsigned 64-bit key next to a key one apart.
    db->Exec("create table ukeys (k bigint unsigned primary key, v int)");
    db->Exec("insert into ukeys values (9223372036854775806, 1), (9223372036854775807, 2)");
    CachedDataSet cached(conn.get(), "select * from ukeys order by k");
    cached.cds.Open();
    ASSERT_TRUE(cached.cds.Locate("k", Variant(9223372036854775806LL)));
    cached.cds.Edit();
    cached.cds.FieldByName("v")->SetAsInteger(5);
    cached.cds.Post();
    EXPECT_EQ(cached.cds.ApplyUpdates(0), 0);
    EXPECT_EQ(db->Scalar("select group_concat(k, '=', v order by k) from ukeys"),
              "9223372036854775806=5,9223372036854775807=2");
}

// A moment sent to the server as its calendar fields, rounded to the millisecond: a moment that rounds
// up to midnight is the start of the next calendar day, before 1899-12-30 (where the day count is
// negative) as after it.
TEST(DateTimeToCivil, AMomentRoundedUpToMidnightIsTheNextDay) {
    struct Case {
        int y, mo, d, h, mi, s;
        unsigned micro;
        int wantY, wantMo, wantD, wantH, wantMi, wantS, wantMs;
    };
    const Case cases[] = {
        {2010, 3, 15, 12, 30, 5, 250000, 2010, 3, 15, 12, 30, 5, 250},
        {2010, 3, 15, 23, 59, 59, 999600, 2010, 3, 16, 0, 0, 0, 0},
        {1850, 6, 1, 12, 30, 5, 250000, 1850, 6, 1, 12, 30, 5, 250},
        {1850, 6, 1, 23, 59, 59, 999600, 1850, 6, 2, 0, 0, 0, 0},
        {1899, 12, 29, 23, 59, 59, 999600, 1899, 12, 30, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const TDateTime dt = mariadb::CivilToDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.micro);
        int y, mo, d, h, mi, s, ms;
        mariadb::DateTimeToCivil(dt, y, mo, d, h, mi, s, ms);
        EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s, ms}),
                  (std::vector<int>{c.wantY, c.wantMo, c.wantD, c.wantH, c.wantMi, c.wantS, c.wantMs}))
            << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s << "." << c.micro;
    }
}

// Rows of the same day of different years, one after another, month ends and 29 February: every
// date and date-time reads as its own day.
// A DECIMAL text read into Currency at the ends of its range: the largest and smallest values pass,
// a digit more or a rounding that would step past them is refused (the open then names the field),
// and rounding beyond four decimals goes half to even. No column the server describes reaches these
// ends (wider DECIMALs read as floats), so the conversion is checked on its own.
TEST(DecimalToCurrency, TextsUpToTheEndsOfCurrency) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* text;
        bool held;
        std::int64_t raw;
    };
    const Case cases[] = {
        {"922337203685477.5807", true, kMax},
        {"922337203685477.58071", true, kMax},
        {"922337203685477.58065", true, kMax - 1},   // half, to the even ...5806
        {"922337203685477.580651", true, kMax},      // past half
        {"922337203685477.58075", false, 0},         // half, to the even ...5808: past the end
        {"922337203685477.5808", false, 0},
        {"922337203685478", false, 0},
        {"9223372036854775", false, 0},
        {"-922337203685477.5808", true, kMin},
        {"-922337203685477.58085", true, kMin},      // half, to the even ...5808
        {"-922337203685477.580851", false, 0},       // past half: past the end
        {"-922337203685477.5809", false, 0},
        {"+99999999999999.9999", true, 999999999999999999},
        {"12.34", true, 123400},
        {"0.00005", true, 0},
        {"0.00015", true, 2},
        {"-0.000150", true, -2},
        {"-0", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::int64_t raw = 42;
        EXPECT_EQ(mariadb::DecimalToCurrencyRaw(c.text, raw), c.held);
        EXPECT_EQ(raw, c.held ? c.raw : 42);
    }
}

TEST_F(QueryTest, SameDaysOfDifferentYearsReadAsTheirOwnDays) {
    db->Exec("create table days (n int primary key, dt datetime, d date)");
    struct Day {
        int y, mo, d, h, mi;
    } days[] = {
        {2025, 12, 12, 10, 0}, {2026, 12, 12, 10, 0}, {2026, 12, 12, 23, 59}, {2027, 12, 12, 0, 0},
        {2025, 12, 12, 0, 0},  {2020, 2, 29, 7, 0},   {2024, 2, 29, 7, 0},    {2023, 2, 28, 19, 0},
        {2023, 3, 1, 6, 59},   {2024, 1, 31, 7, 0},   {2024, 3, 31, 7, 0},    {2024, 4, 30, 7, 0},
        {2023, 4, 30, 7, 0},   {1999, 12, 31, 23, 59}, {2000, 12, 31, 23, 59}, {2000, 2, 29, 0, 0},
        {2100, 2, 28, 0, 0},   {2100, 3, 1, 0, 0},    {1900, 3, 1, 0, 0},     {2001, 3, 1, 0, 0},
    };
    int n = 0;
    for (const Day& x : days) {
        char dt[32];
        std::snprintf(dt, sizeof dt, "%04d-%02d-%02d %02d:%02d:00", x.y, x.mo, x.d, x.h, x.mi);
        db->Exec("insert into days values (" + std::to_string(n++) + ", '" + dt + "', '" + std::string(dt, 10) + "')");
    }
    Open("select * from days order by n");
    ASSERT_EQ(q->RecordCount(), static_cast<int>(std::size(days)));
    for (const Day& x : days) {
        const std::string at = std::to_string(x.y) + "-" + std::to_string(x.mo) + "-" + std::to_string(x.d);
        EXPECT_EQ(q->FieldByName("dt")->AsDateTime(), EncodeDateTime(x.y, x.mo, x.d, x.h, x.mi, 0, 0)) << at;
        EXPECT_EQ(q->FieldByName("d")->AsDateTime(), EncodeDate(x.y, x.mo, x.d)) << at;
        q->Next();
    }
}

TEST_F(QueryTest, OpenWantsRowsExecSQLCountsThem) {
    db->Exec("insert into pug (RecMoment) values ('2010-05-12 10:01:00'), ('2010-05-12 10:02:00')");
    q->SQL()->SetText("UPDATE pug SET PL2_GS=:P where RecMoment >= :From");
    q->ParamByName("P")->SetAsFloat(1250);
    q->ParamByName("From")->SetAsString("2010-05-12 10:00:00");
    EXPECT_THROW(q->Open(), EDatabaseError);
    EXPECT_FALSE(q->Active());
    EXPECT_EQ(q->ExecSQL(), 2);
    EXPECT_EQ(q->RowsAffected(), 2);
    // A row that already holds the values still counts as found.
    EXPECT_EQ(q->ExecSQL(), 2);
    q->ParamByName("From")->SetAsString("2011-01-01 00:00:00");
    EXPECT_EQ(q->ExecSQL(), 0);
}

// Result columns whose names differ only in case (the server takes them as one name) each get a field
// of their own, "_1", "_2" ... naming the later ones, Cyrillic names as well as Latin ones.
TEST_F(QueryTest, ColumnsOfOneNameInAnyCaseGetFieldsOfTheirOwn) {
    Open("select 1 as x, 2 as X, 3 as `Вес`, 4 as `ВЕС`, 5 as `вес`, 6 as `Вес_1`");
    const char* names[] = {"x", "X_1", "Вес", "ВЕС_1", "вес_2", "Вес_1_1"};
    ASSERT_EQ(q->FieldCount(), static_cast<int>(std::size(names)));
    for (int i = 0; i < q->FieldCount(); ++i) {
        EXPECT_EQ(q->Fields()->Fields(i)->FieldName(), names[i]) << i;
        EXPECT_EQ(q->Fields()->Fields(i)->AsInteger(), i + 1) << names[i];
    }
}

// ---- SQL datasets and client datasets ------------------------------------------------------------------

TEST_F(QueryTest, TableDataSetSortsByItsFields) {
    db->Exec("insert into kalibr values (2, 'TIN', 0, 0), (1, 'TS_3 ', 4095, 100), (1, 'TIN', 4095, 100), (1, 'TIN', 0, 0)");
    TSQLDataSet ds(nullptr);
    ds.SetSQLConnection(conn.get());
    ds.SetCommandType(ctTable);
    ds.SetCommandText("kalibr");
    ds.SetSortFieldNames("PultIndex;SignalName;AVal");
    ds.Open();
    std::vector<std::string> got;
    for (ds.First(); !ds.Eof(); ds.Next())
        got.push_back((ds.FieldByName("PultIndex")->AsString() + "/" + ds.FieldByName("SignalName")->AsString() + "/" +
                       ds.FieldByName("AVal")->AsString()).str());
    std::vector<std::string> want = {"1/TIN/0", "1/TIN/4095", "1/TS_3 /4095", "2/TIN/0"};
    EXPECT_EQ(got, want);
    EXPECT_FALSE(ds.CanModify());
}

TEST_F(QueryTest, SqlClientDataSetFetchesItsCommand) {
    db->Exec("insert into belt_log (PostMoment, Message) values ('2010-03-15 07:00:00', 'a'), ('2010-03-15 19:00:00', 'b'), "
             "('2010-03-16 07:00:00', 'c')");
    TSQLClientDataSet cds(nullptr);
    cds.SetDBConnection(conn.get());
    cds.SetCommandText("select * from belt_log\r\n where PostMoment >= '2010-03-15 07:00:00' and PostMoment <= "
                       "'2010-03-16 06:59:59' order by PostMoment");
    cds.Open();
    EXPECT_EQ(cds.RecordCount(), 2);
    cds.Last();
    EXPECT_EQ(cds.FieldByName("Message")->AsString(), "b");
    db->Exec("insert into belt_log (PostMoment, Message) values ('2010-03-15 20:00:00', 'late')");
    cds.Refresh();
    EXPECT_EQ(cds.RecordCount(), 3);
    cds.Close();
    cds.SetCommandText("select no_such_column from belt_log");
    EXPECT_THROW(cds.Open(), ESQLError);
    EXPECT_FALSE(cds.Active());
}

// A screen frees its client datasets with itself, after its own parts are gone: the dataset closes
// without calling the screen's handlers, and a close that fails (its file cannot be written) does not
// escape the destructor. Neither needs a server.
class RowsScreen : public TComponent {
public:
    explicit RowsScreen(const std::string& file) : TComponent(nullptr) {
        rows = new TSQLClientDataSet(this);
        rows->FieldDefs()->Add("A", ftInteger);
        rows->CreateDataSet();
        rows->AppendRecord({Variant(1)});
        rows->SetFileName(AnsiString(file));
        rows->BeforeClose = TDataSetNotifyEvent(this, &RowsScreen::closing);
        rows->AfterClose = TDataSetNotifyEvent(this, &RowsScreen::closing);
    }
    void closing(TDataSet*) { log.push_back("closing"); }
    std::vector<std::string> log{"made"};
    TSQLClientDataSet* rows;
};

TEST(SqlClientDataSetEnd, FreedWithItsScreenItClosesQuietly) {
    for (const std::string& file : {std::string(), std::string("/no/such/folder/rows.xml")}) {
        SCOPED_TRACE(file);
        auto* screen = new RowsScreen(file);
        EXPECT_TRUE(screen->rows->Active());
        delete screen;
    }
}

}  // namespace
