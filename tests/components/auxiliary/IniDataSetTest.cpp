// The INI-file record store: the folder and file layout, appending, navigation, ranges, which files
// belong to the table, the record's section within its file, number texts and the fields; a store
// read from a stream.
#include "components/auxiliary/IniDataSet.h"

#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "rtl/StoredFiles.h"
#include "testlib/PublishedProperties.h"
#include "testlib/TempDir.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TDateTime At(int day, int hour, int minute = 0, int second = 0) {
    return EncodeDateTime(2010, 5, day, hour, minute, second, 0);
}

struct StoreDir {
    testlib::ScratchCurrentDir dir{"plantmon-ini"};
    guitest::MessageBoxRecorder boxes;
    StoreDir() { guitest::EnsureApp(); }
};

// A store of table T under ./data with the fields RecordTime, Value, Flag.
std::unique_ptr<TIniDataSet> Store(const char* table = "T") {
    auto s = std::make_unique<TIniDataSet>(nullptr);
    s->SetRootDir(".\\data");
    s->SetTableName(table);
    TStringList fields;
    fields.Add("RecordTime");
    fields.Add("Value");
    fields.Add("Flag");
    s->SetFieldList(&fields);
    return s;
}

// Writes a record file as another program would: the times and one Value per record.
void WriteRecords(const std::string& path, const std::vector<std::pair<TDateTime, const char*>>& records) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TIniFile f(path.c_str());
    f.WriteInteger("Header", "RecordCount", static_cast<int>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i) {
        AnsiString section = "R" + IntToStr(static_cast<int>(i));
        f.WriteString("Header", section, FloatToStr(records[i].first));
        f.WriteString(section, "Value", records[i].second);
    }
}

// Every record of the store from the first: (time, Value).
std::vector<std::pair<TDateTime, std::string>> Walk(TIniDataSet& s) {
    std::vector<std::pair<TDateTime, std::string>> out;
    for (bool ok = s.First(); ok; ok = s.Next())
        out.emplace_back(s.FieldByName("RecordTime")->AsDateTime(), s.FieldByName("Value")->AsString().str());
    return out;
}

std::vector<std::string> Values(TIniDataSet& s) {
    std::vector<std::string> out;
    for (auto& r : Walk(s)) out.push_back(r.second);
    std::sort(out.begin(), out.end());
    return out;
}

// ---- Layout and appending ---------------------------------------------------------------------------------

TEST(IniDataSet, RecordsGoToADayFolderAndAnHourFile) {
    StoreDir d;
    auto s = Store();
    s->SetActive(true);
    ASSERT_TRUE(s->Active());
    EXPECT_EQ(s->RecordCount(), 0);
    const TDateTime t = At(17, 14, 20);
    EXPECT_EQ(s->FolderNameByTime(t), AnsiString("./data/2010_05_17.KVD"));
    EXPECT_EQ(s->FileNameByTime(t), AnsiString("./data/2010_05_17.KVD/T14.KVD"));
    ASSERT_TRUE(s->Append(t));
    EXPECT_EQ(s->RecordCount(), 1);
    EXPECT_EQ(s->RecordNumber(), 0);
    EXPECT_EQ(s->LocalRecordNumber(), 0);
    s->FieldByName("Value")->SetAsFloat(12.5);
    s->FieldByName("Flag")->SetAsBool(true);

    TIniFile file((d.dir / "data/2010_05_17.KVD/T14.KVD").c_str());
    EXPECT_EQ(file.ReadInteger("Header", "RecordCount", 0), 1);
    EXPECT_EQ(file.ReadString("Header", "R0", ""), FloatToStr(t));
    EXPECT_EQ(file.ReadString("R0", "Value", ""), AnsiString("12,5"));
    EXPECT_EQ(file.ReadString("R0", "Flag", ""), AnsiString("1"));
    EXPECT_FALSE(file.ValueExists("R0", "RecordTime"));

    // Read back through a fresh store.
    s = Store();
    s->SetActive(true);
    ASSERT_EQ(s->RecordCount(), 1);
    EXPECT_NEAR(s->FieldByName("RecordTime")->AsDateTime(), t, 1e-9);
    EXPECT_EQ(s->FieldByName("Value")->AsFloat(), 12.5);
    EXPECT_EQ(s->FieldByName("Flag")->AsInteger(), 1);
    EXPECT_TRUE(s->FieldByName("Flag")->AsBool());
    EXPECT_EQ(s->GetFieldValByName("Value"), AnsiString("12,5"));
    EXPECT_TRUE(s->SetFieldValByName("Value", "7"));
    EXPECT_FALSE(s->SetFieldValByName("Other", "7"));
    EXPECT_EQ(file.ReadString("R0", "Value", ""), AnsiString("7"));
    EXPECT_EQ(s->FieldByName("Other"), nullptr);
    EXPECT_EQ(d.boxes.Count(), 0);
}

// A value or a field name holding what would reshape the file (a line break followed by a section and
// a key of its own, '=', a blank at either end, quotes, Windows-1251 bytes) comes back byte for byte
// through a new store, and the record's file keeps its shape: the header and the other fields stay.
// A plain value stays plain in the file, as other programs read it.
TEST(IniDataSet, AnyFieldNameAndValueComesBackThroughANewStore) {
    StoreDir d;
    const std::string odd = "a=b\n[x]";
    const std::string values[] = {"\n[x]\nk=v", " blank ", "\"quoted\"", "\xCD\xE0\xF1\xEE\xF1", std::string("n\0l", 3)};
    auto make = [&] {
        auto s = Store();
        s->FieldList()->Add(AnsiString(odd));
        return s;
    };
    auto s = make();
    s->SetActive(true);
    const TDateTime t = At(17, 14);
    ASSERT_TRUE(s->Append(t));
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        s->FieldByName("Value")->SetAsString(AnsiString(v));
        ASSERT_TRUE(s->SetFieldValByName(AnsiString(odd), AnsiString(v + v)));
        s->FieldByName("Flag")->SetAsString("plain");

        auto again = make();
        again->SetActive(true);
        ASSERT_EQ(again->RecordCount(), 1);
        EXPECT_NEAR(again->FieldByName("RecordTime")->AsDateTime(), t, 1e-9);
        EXPECT_EQ(again->FieldByName("Value")->AsString().str(), v);
        EXPECT_EQ(again->FieldByName(AnsiString(odd))->AsString().str(), v + v);
        EXPECT_EQ(again->GetFieldValByName("Value").str(), v);
        EXPECT_EQ(again->GetFieldValByName("Flag"), AnsiString("plain"));

        const std::string path = d.dir / "data/2010_05_17.KVD/T14.KVD";
        EXPECT_TRUE(IsValidUtf8(testlib::ReadFile(path)));
        TIniFile file(path.c_str());
        TStringList sections;
        file.ReadSections(&sections);
        EXPECT_EQ(sections.Count(), 2);
        EXPECT_EQ(file.ReadInteger("Header", "RecordCount", 0), 1);
        EXPECT_EQ(file.ReadString("R0", "Flag", ""), AnsiString("plain"));
    }
    EXPECT_EQ(d.boxes.Count(), 0);
}

TEST(IniDataSet, ATimeTwiceIsRefusedOrBecomesTheNextRecordOfItsFile) {
    for (bool appendMode : {false, true}) {
        SCOPED_TRACE(appendMode);
        StoreDir d;
        auto s = Store();
        s->SetAppendMode(appendMode);
        s->SetActive(true);
        const TDateTime t = At(17, 14, 20);
        ASSERT_TRUE(s->Append(t));
        s->FieldByName("Value")->SetAsString("first");
        EXPECT_EQ(s->Append(t), appendMode);
        EXPECT_EQ(s->RecordCount(), appendMode ? 2 : 1);
        TIniFile file((d.dir / "data/2010_05_17.KVD/T14.KVD").c_str());
        EXPECT_EQ(file.ReadInteger("Header", "RecordCount", 0), appendMode ? 2 : 1);
        if (!appendMode) continue;
        EXPECT_EQ(s->LocalRecordNumber(), 1);
        s->FieldByName("Value")->SetAsString("second");
        EXPECT_EQ(file.ReadString("Header", "R1", ""), FloatToStr(t));
        EXPECT_EQ(file.ReadString("R0", "Value", ""), AnsiString("first"));
        EXPECT_EQ(file.ReadString("R1", "Value", ""), AnsiString("second"));
        // Each of the two records of one time reads its own section.
        EXPECT_EQ(Values(*s), (std::vector<std::string>{"first", "second"}));
    }
}

// The record an append makes is the current one whole: its fields read what it holds (nothing yet),
// not what the record current before it held, and its record-time field its own time, also when the
// fields are read again from the file.
TEST(IniDataSet, AnAppendedRecordShowsItsOwnTimeAndFields) {
    StoreDir d;
    auto s = Store();
    s->SetActive(true);
    const TDateTime first = At(17, 14, 20), second = At(17, 15, 40);
    ASSERT_TRUE(s->Append(first));
    s->FieldByName("Value")->SetAsString("first");
    s->FieldByName("Flag")->SetAsBool(true);
    ASSERT_TRUE(s->Append(second));
    for (bool reread : {false, true}) {
        SCOPED_TRACE(reread ? "read again" : "as the append left them");
        if (reread) {
            ASSERT_TRUE(s->Refresh());
        }
        EXPECT_EQ(s->RecordNumber(), 1);
        EXPECT_NEAR(s->FieldByName("RecordTime")->AsDateTime(), second, 1e-9);
        EXPECT_EQ(s->FieldByName("Value")->AsString(), AnsiString());
        EXPECT_FALSE(s->FieldByName("Flag")->AsBool());
    }
    ASSERT_TRUE(s->First());
    EXPECT_NEAR(s->FieldByName("RecordTime")->AsDateTime(), first, 1e-9);
    EXPECT_EQ(s->FieldByName("Value")->AsString(), AnsiString("first"));
}

TEST(IniDataSet, AnAppendToAnEarlierHoursFileKeepsEveryRecordInItsSection) {
    StoreDir d;
    auto s = Store();
    s->SetActive(true);
    struct Record {
        TDateTime t;
        const char* value;
    } records[] = {{At(17, 10, 0), "ten"}, {At(17, 11, 0), "eleven"}, {At(17, 10, 30), "half past ten"}};
    for (const Record& r : records) {
        ASSERT_TRUE(s->Append(r.t));
        s->FieldByName("Value")->SetAsString(r.value);
    }
    // The list runs 10:00, 11:00, 10:30; 10:30 is the second record of the 10 o'clock file.
    ASSERT_TRUE(s->GotoRecordNumber(2));
    EXPECT_EQ(s->LocalRecordNumber(), 1);
    EXPECT_EQ(s->FieldByName("Value")->AsString(), AnsiString("half past ten"));
    s->FieldByName("Value")->SetAsString("10:30 changed");
    ASSERT_TRUE(s->GotoRecordNumber(0));
    EXPECT_EQ(s->FieldByName("Value")->AsString(), AnsiString("ten"));
    TIniFile ten((d.dir / "data/2010_05_17.KVD/T10.KVD").c_str());
    EXPECT_EQ(ten.ReadString("R1", "Value", ""), AnsiString("10:30 changed"));
    EXPECT_FALSE(ten.SectionExists("R2"));
    // Loaded again, in whatever order the folder lists the files.
    s = Store();
    s->SetActive(true);
    EXPECT_EQ(Values(*s), (std::vector<std::string>{"10:30 changed", "eleven", "ten"}));
}

// Records loaded from a file that is not the file of their time (day folders written before DayToDir
// was turned off, an hour file holding another hour's records) have no section in the file they are
// looked for in: they read empty and take no values, rather than sharing one section among them, each
// showing what was written for another, in a file made for it.
TEST(IniDataSet, ARecordItsFileDoesNotListTakesNoValues) {
    struct Case {
        const char* what;
        const char* file;
        bool dayToDir;
        const char* lookedIn;  // the file of the records' time
    } cases[] = {
        {"day folders, DayToDir off", "data/2010_05_17.KVD/T14.KVD", false, "data/T14.KVD"},
        {"the 14 o'clock file holding 15 o'clock records", "data/2010_05_17.KVD/T14.KVD", true,
         "data/2010_05_17.KVD/T15.KVD"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        StoreDir d;
        const int hour = k.dayToDir ? 15 : 14;
        WriteRecords(d.dir / k.file, {{At(17, hour, 10), "a"}, {At(17, hour, 20), "b"}});
        const std::string before = testlib::ReadFile(d.dir / k.file);
        auto s = Store();
        s->SetDayToDir(k.dayToDir);
        s->SetActive(true);
        ASSERT_EQ(s->RecordCount(), 2);
        for (int n : {0, 1}) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(s->GotoRecordNumber(n));
            EXPECT_EQ(s->LocalRecordNumber(), -1);
            EXPECT_EQ(s->GetFieldValByName("Value"), AnsiString());
            EXPECT_EQ(s->FieldByName("Value")->AsString(), AnsiString());
            EXPECT_FALSE(s->SetFieldValByName("Value", n == 0 ? "x" : "y")) << "no section to write to";
            s->FieldByName("Flag")->SetAsInteger(n + 1);
            EXPECT_EQ(s->FieldByName("Flag")->AsString(), AnsiString());
        }
        ASSERT_TRUE(s->GotoRecordNumber(0));
        EXPECT_EQ(s->GetFieldValByName("Value"), AnsiString()) << "not the other record's value";
        EXPECT_EQ(s->FieldByName("Flag")->AsString(), AnsiString());
        EXPECT_FALSE(FileExists(d.dir / k.lookedIn));
        EXPECT_EQ(testlib::ReadFile(d.dir / k.file), before);
        EXPECT_EQ(d.boxes.Count(), 0);
    }
}

TEST(IniDataSet, NavigationStopsAtBothEnds) {
    StoreDir d;
    auto s = Store();
    EXPECT_FALSE(s->First());  // not active
    s->SetDayToDir(false);
    s->SetHourToFile(false);
    s->SetActive(true);
    for (int h : {8, 9, 10}) s->Append(At(17, h));
    s->SetActive(false);
    s->SetActive(true);  // one file: its records in file order
    struct Step {
        const char* what;
        bool (TIniDataSet::*move)();
        bool ok;
        int number;
    } steps[] = {
        {"first", &TIniDataSet::First, true, 0},  {"prior at 0", &TIniDataSet::Prior, false, 0},
        {"next", &TIniDataSet::Next, true, 1},    {"last", &TIniDataSet::Last, true, 2},
        {"next at the end", &TIniDataSet::Next, false, 2}, {"prior", &TIniDataSet::Prior, true, 1},
    };
    for (const Step& k : steps) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(((*s).*k.move)(), k.ok);
        EXPECT_EQ(s->RecordNumber(), k.number);
        EXPECT_NEAR(s->FieldByName("RecordTime")->AsDateTime(), At(17, 8 + k.number), 1e-9);
    }
    EXPECT_FALSE(s->GotoRecordNumber(-1));
    EXPECT_FALSE(s->GotoRecordNumber(3));
    EXPECT_TRUE(FileExists(d.dir / "data/T.KVD"));
}

// ---- Loading ------------------------------------------------------------------------------------------

TEST(IniDataSet, OnlyTheTablesOwnFilesAreLoaded) {
    for (bool dayToDir : {true, false}) {
        SCOPED_TRACE(dayToDir);
        StoreDir d;
        std::string folder = d.dir / (dayToDir ? "data/2010_05_17.KVD/" : "data/");
        WriteRecords(folder + "T14.KVD", {{At(17, 14, 1), "T"}});
        WriteRecords(folder + "T15.KVD", {{At(17, 15, 1), "T15"}});
        // Reached by the exact name only: a file spelt otherwise could not be opened again.
        WriteRecords(folder + "t16.kvd", {{At(17, 16, 1), "other case"}});
        WriteRecords(folder + "TX14.KVD", {{At(17, 14, 2), "TX"}});
        WriteRecords(folder + "U14.KVD", {{At(17, 14, 3), "U"}});
        WriteRecords(folder + "T1.KVD", {{At(17, 1, 3), "one hour digit"}});
        WriteRecords(folder + "T14.INI", {{At(17, 14, 4), "another extension"}});
        auto s = Store();
        s->SetDayToDir(dayToDir);
        s->SetActive(true);
        EXPECT_EQ(Values(*s), (std::vector<std::string>{"T", "T15"}));
    }
}

// A day folder holding links to itself, and a day folder that is a link to another one: each
// record is loaded once, from its own folder; no link to a folder is followed (two links of a
// folder to itself would fan out until the system's limit on links in a path).
TEST(IniDataSet, LinksToFoldersAreNotFollowed) {
    StoreDir d;
    WriteRecords(d.dir / "data/2010_05_17.KVD/T14.KVD", {{At(17, 14, 1), "17"}});
    WriteRecords(d.dir / "data/2010_05_18.KVD/T14.KVD", {{At(18, 14, 1), "18"}});
    for (const char* link : {"data/2010_05_17.KVD/TA.KVD", "data/2010_05_17.KVD/TB.KVD"})
        ASSERT_EQ(symlink(".", (d.dir / link).c_str()), 0);
    ASSERT_EQ(symlink("2010_05_18.KVD", (d.dir / "data/2010_05_19.KVD").c_str()), 0);
    auto s = Store();
    s->SetActive(true);
    EXPECT_EQ(Values(*s), (std::vector<std::string>{"17", "18"}));
    EXPECT_EQ(d.boxes.Count(), 0);
}

// A header whose count does not match its keys: the records the file holds are loaded, in number
// order, and a count naming records that are not there is reported once as a damaged file.
TEST(IniDataSet, ADamagedRecordCountIsBoundedByTheKeysAndReported) {
    const AnsiString a = FloatToStr(At(17, 14, 1)), b = FloatToStr(At(17, 14, 2));
    struct Case {
        std::string header;
        std::vector<std::string> values;
        int boxes;
    } cases[] = {
        {"RecordCount=2147483647\nR0=" + a.str() + "\nR1=" + b.str(), {"a", "b"}, 1},
        {"RecordCount=5\nR0=" + a.str() + "\nR1=" + b.str(), {"a", "b"}, 1},
        {"RecordCount=-3\nR0=" + a.str(), {}, 1},
        // A gap is no damage: the missing record is skipped, and the others keep their sections,
        // also when the gap is the file's first record.
        {"RecordCount=3\nR0=" + a.str() + "\nR2=" + b.str(), {"a", "b"}, 0},
        {"RecordCount=3\nR1=" + a.str() + "\nR2=" + b.str(), {"b", "b"}, 0},
        // Keys past the count, or spelt with leading zeros, are no records of it.
        {"RecordCount=1\nR1=" + b.str() + "\nR00=" + b.str() + "\nr0=" + a.str(), {"a"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        StoreDir d;
        std::filesystem::create_directories(d.dir / "data/2010_05_17.KVD");
        testlib::WriteFile(d.dir / "data/2010_05_17.KVD/T14.KVD",
                           "[Header]\n" + c.header + "\n[R0]\nValue=a\n[R1]\nValue=b\n[R2]\nValue=b\n");
        auto s = Store();
        s->SetActive(true);
        EXPECT_EQ(s->RecordCount(), static_cast<int>(c.values.size()));
        EXPECT_EQ(Values(*s), c.values);
        ASSERT_EQ(d.boxes.Count(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(d.boxes.Last().Text + " | " + d.boxes.Last().Caption, AnsiString("Файл поврежден! | Ошибка"));
        }
    }
}

// A record time past the last day a date can name (a damaged or hostile header) names no folder and
// no file: it is left out, and the records beside it load and walk as before, with or without day
// folders. Nor is such a time taken by Append, nor one of 0 or before, which a load leaves out: its
// record would be gone at the next start though the append answered that it was stored.
TEST(IniDataSet, ARecordTimeBeyondAnyDateIsLeftOutAndTheOthersWalk) {
    for (bool dayToDir : {true, false}) {
        SCOPED_TRACE(dayToDir);
        StoreDir d;
        const std::string file = dayToDir ? "data/2010_05_17.KVD/T14.KVD" : "data/T14.KVD";
        std::filesystem::create_directories(std::filesystem::path(d.dir / file).parent_path());
        const AnsiString a = FloatToStr(At(17, 14, 1)), b = FloatToStr(At(17, 14, 2));
        testlib::WriteFile(d.dir / file, "[Header]\nRecordCount=4\nR0=1E300\nR1=" + a.str() +
                                             "\nR2=3000000\nR3=" + b.str() +
                                             "\n[R0]\nValue=bad\n[R1]\nValue=a\n[R2]\nValue=bad\n[R3]\nValue=b\n");
        auto s = Store();
        s->SetDayToDir(dayToDir);
        s->SetActive(true);
        ASSERT_TRUE(s->Active());
        EXPECT_EQ(s->RecordCount(), 2);
        EXPECT_EQ(Walk(*s),
                  (std::vector<std::pair<TDateTime, std::string>>{{StrToFloat(a), "a"}, {StrToFloat(b), "b"}}));
        for (TDateTime t : {1e300, 3000000.0, std::numeric_limits<double>::quiet_NaN(), 0.0, -1.5}) {
            SCOPED_TRACE(t);
            EXPECT_FALSE(s->Append(t));
        }
        EXPECT_EQ(s->RecordCount(), 2);
        EXPECT_EQ(d.boxes.Count(), 0);
    }
}

// A time is stored as its text, and its record is looked for again in the file of the time that text
// reads as: the file it is appended to is that one, even for a time a hair past a millisecond's
// middle, where the time and its text round to different milliseconds and so, at the end of an
// hour, to different hour files.
TEST(IniDataSet, ARecordAtTheEndOfAnHourComesBackFromTheFileItWasWrittenTo) {
    StoreDir d;
    auto s = Store();
    s->SetActive(true);
    const TDateTime middle = EncodeDateTime(2010, 5, 17, 14, 59, 59, 999) + OneMillisecond / 2;
    const TDateTime t = std::nextafter(middle + 1e-11, 1e9);
    ASSERT_NE(s->FileNameByTime(t), s->FileNameByTime(TIniDataSet::StringToDouble(FloatToStr(t))))
        << "the time and its text should lie on either side of the hour";
    ASSERT_TRUE(s->Append(t));
    s->FieldByName("Value")->SetAsString("end of the hour");
    ASSERT_TRUE(s->GotoRecordNumber(0));
    EXPECT_EQ(s->LocalRecordNumber(), 0);
    EXPECT_EQ(s->FieldByName("Value")->AsString(), AnsiString("end of the hour"));
    s = Store();
    s->SetActive(true);
    EXPECT_EQ(Values(*s), (std::vector<std::string>{"end of the hour"}));
}

// A count that cannot grow takes no record: the file stays as it was.
TEST(IniDataSet, AnAppendToAFileWhoseCountCannotGrowIsRefused) {
    for (const char* count : {"2147483647", "-1"}) {
        SCOPED_TRACE(count);
        StoreDir d;
        const std::string path = d.dir / "data/2010_05_17.KVD/T14.KVD";
        const std::string text = std::string("[Header]\nRecordCount=") + count + "\n";
        std::filesystem::create_directories(d.dir / "data/2010_05_17.KVD");
        testlib::WriteFile(path, text);
        auto s = Store();
        EXPECT_FALSE(s->Append(At(17, 14, 5)));
        EXPECT_EQ(testlib::ReadFile(path), text);
        EXPECT_EQ(d.boxes.Count(), 1);
    }
}

// A record the file cannot take whole (it would grow beyond what a read takes) leaves the file as it
// was: no count that names a record whose time is not there, which every later load reports as damage.
TEST(IniDataSet, AnAppendTheFileCannotTakeLeavesItAsItWas) {
    StoreDir d;
    const std::string path = d.dir / "data/2010_05_17.KVD/T14.KVD";
    const std::string head = "[Header]\nRecordCount=1\nR0=" + FloatToStr(At(17, 14, 1)).str() + "\n[R0]\nValue=a\n";
    // Room for the count to change, none for the new record's time.
    const std::string text = head + ";" + std::string(MaxStoredFileSize - head.size() - 8, 'x') + "\n";
    std::filesystem::create_directories(d.dir / "data/2010_05_17.KVD");
    testlib::WriteFile(path, text);
    auto s = Store();
    s->SetActive(true);
    ASSERT_EQ(s->RecordCount(), 1);
    EXPECT_FALSE(s->Append(At(17, 14, 5)));
    EXPECT_EQ(s->RecordCount(), 1);
    EXPECT_EQ(testlib::ReadFile(path), text);
    // The record that was current still is: a value set now goes to its section.
    EXPECT_EQ(s->RecordNumber(), 0);
    EXPECT_EQ(s->LocalRecordNumber(), 0);
    EXPECT_EQ(s->GetFieldValByName("Value"), AnsiString("a"));
    s = Store();
    s->SetActive(true);
    EXPECT_EQ(Values(*s), (std::vector<std::string>{"a"}));
    EXPECT_EQ(d.boxes.Count(), 0);
}

TEST(IniDataSet, ARangeLoadsOnlyItsDayFoldersAndSkipsNamesThatAreNoDate) {
    StoreDir d;
    WriteRecords(d.dir / "data/2010_05_16.KVD/T23.KVD", {{At(16, 23, 59, 59), "16th"}, {At(17, 8), "misfiled"}});
    WriteRecords(d.dir / "data/2010_05_17.KVD/T08.KVD", {{At(17, 8, 30), "17th"}, {At(17, 9), "17th late"}});
    WriteRecords(d.dir / "data/2010_05_18.KVD/T00.KVD", {{At(18, 0), "18th"}});
    WriteRecords(d.dir / "data/notes_here.KVD/T08.KVD", {{At(17, 8, 40), "not a day"}});
    WriteRecords(d.dir / "data/short.KVD/T08.KVD", {{At(17, 8, 50), "short name"}});
    auto s = Store();
    s->SetActive(true);
    EXPECT_EQ(s->RecordCount(), 7);  // without a range every folder counts
    EXPECT_TRUE(s->SetRange(At(17, 0), At(17, 8, 45)));
    EXPECT_TRUE(s->RangeIsOn());
    EXPECT_EQ(Values(*s), std::vector<std::string>{"17th"});
    // Appending keeps to the range too.
    EXPECT_FALSE(s->Append(At(17, 9)));
    EXPECT_TRUE(s->Append(At(17, 8, 44)));
    EXPECT_TRUE(s->CancelRange());
    EXPECT_EQ(s->RecordCount(), 8);
    EXPECT_EQ(d.boxes.Count(), 0);
}

TEST(IniDataSet, RecordsOfARangeAreFoundInTheirFile) {
    // Within a range only part of a file is listed: the record's section is searched in the header.
    StoreDir d;
    std::vector<std::pair<TDateTime, const char*>> records;
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int i = 0; i < 7; ++i) records.emplace_back(At(17, 8, i), names[i]);
    WriteRecords(d.dir / "data/2010_05_17.KVD/T08.KVD", records);
    auto s = Store();
    s->SetRange(At(17, 8, 2), At(17, 8, 5));
    EXPECT_EQ(Walk(*s).size(), 4u);
    std::vector<std::string> got;
    for (auto& r : Walk(*s)) got.push_back(r.second);
    EXPECT_EQ(got, (std::vector<std::string>{"c", "d", "e", "f"}));
}

// Two records of one time (appended twice, as AppendMode allows) stand side by side in their file's
// header; within a range each still reads and writes its own section, whether the time is the file's
// first or one the search of the header finds, rather than both being the first of the two.
TEST(IniDataSet, TwoRecordsOfOneTimeWithinARangeKeepTheirOwnSections) {
    StoreDir d;
    WriteRecords(d.dir / "data/2010_05_17.KVD/T08.KVD", {{At(17, 8, 0), "a0"},
                                                         {At(17, 8, 0), "a1"},
                                                         {At(17, 8, 1), "b"},
                                                         {At(17, 8, 2), "c0"},
                                                         {At(17, 8, 2), "c1"},
                                                         {At(17, 8, 3), "d"}});
    auto s = Store();
    ASSERT_TRUE(s->SetRange(At(17, 8), At(17, 9)));
    std::vector<std::string> got;
    for (auto& r : Walk(*s)) got.push_back(r.second);
    EXPECT_EQ(got, (std::vector<std::string>{"a0", "a1", "b", "c0", "c1", "d"}));
    struct Case {
        int record, section;
    } cases[] = {{1, 1}, {4, 4}, {0, 0}, {3, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        ASSERT_TRUE(s->GotoRecordNumber(c.record));
        EXPECT_EQ(s->LocalRecordNumber(), c.section);
        s->FieldByName("Value")->SetAsString("changed " + IntToStr(c.record));
    }
    TIniFile file((d.dir / "data/2010_05_17.KVD/T08.KVD").c_str());
    for (int section : {0, 1, 3, 4})
        EXPECT_EQ(file.ReadString("R" + IntToStr(section), "Value", ""), "changed " + IntToStr(section));
    EXPECT_EQ(file.ReadString("R2", "Value", ""), AnsiString("b"));
    EXPECT_EQ(d.boxes.Count(), 0);
}

// Records of one time appended to an earlier file after records of other files, or with a record of
// another time between them in their file, with or without a range: each reads and writes its own
// section, and every record keeps what was written for it.
TEST(IniDataSet, RecordsOfOneTimeAppendedAmongOthersKeepTheirOwnSections) {
    struct Case {
        const char* what;
        std::vector<TDateTime> times;
    } cases[] = {
        {"after a record of another file", {At(17, 8, 0), At(17, 8, 1), At(17, 9, 0), At(17, 8, 1), At(17, 8, 1)}},
        {"another time between them", {At(17, 8, 0), At(17, 8, 1), At(17, 8, 0)}},
        {"records of other files before them, another time between them",
         {At(17, 8, 0), At(17, 9, 0), At(17, 10, 0), At(17, 8, 1), At(17, 8, 2), At(17, 8, 1)}},
    };
    for (const Case& k : cases) {
        for (bool range : {false, true}) {
            SCOPED_TRACE(std::string(k.what) + (range ? ", within a range" : ""));
            StoreDir d;
            auto s = Store();
            s->SetActive(true);
            std::vector<std::string> values, changed;
            for (TDateTime t : k.times) {
                ASSERT_TRUE(s->Append(t));
                values.push_back("v" + std::to_string(s->RecordNumber()));
                changed.push_back(values.back() + " changed");
                s->FieldByName("Value")->SetAsString(values.back().c_str());
            }
            if (range) {
                ASSERT_TRUE(s->SetRange(At(17, 0), At(18, 0)));
            }
            EXPECT_EQ(Values(*s), values);
            std::vector<int> sections;
            for (bool ok = s->First(); ok; ok = s->Next()) {
                sections.push_back(s->LocalRecordNumber());
                s->FieldByName("Value")->SetAsString(s->FieldByName("Value")->AsString() + " changed");
            }
            EXPECT_EQ(sections.size(), k.times.size());
            EXPECT_EQ(Values(*s), changed);
            EXPECT_EQ(d.boxes.Count(), 0);
        }
    }
}

// A header counting 2^31 - 1 records, with keys far apart, read within a range: a key beyond what a
// store counts is no record, and the search for a record's section keeps its numbers within the
// store's bounds (the middle of two of them is one again); the damage is reported.
TEST(IniDataSet, ARangeSearchesAHeaderCountingBeyondAnyStore) {
    StoreDir d;
    const AnsiString a = FloatToStr(At(17, 14, 1)), b = FloatToStr(At(17, 14, 2)), c = FloatToStr(At(17, 14, 3));
    std::filesystem::create_directories(d.dir / "data/2010_05_17.KVD");
    testlib::WriteFile(d.dir / "data/2010_05_17.KVD/T14.KVD",
                       "[Header]\nRecordCount=2147483647\nR0=" + a.str() + "\nR1073741823=" + b.str() +
                           "\nR1073741824=" + c.str() +
                           "\n[R0]\nValue=a\n[R1073741823]\nValue=b\n[R1073741824]\nValue=c\n");
    auto s = Store();
    ASSERT_TRUE(s->SetRange(At(17, 14), At(17, 15)));
    EXPECT_EQ(Values(*s), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s->LocalRecordNumber(), TIniDataSet::MaxRecords - 1);
    EXPECT_EQ(s->LocalRecordCount(), TIniDataSet::MaxRecords);
    ASSERT_GE(d.boxes.Count(), 1);
    EXPECT_EQ(d.boxes.Last().Text, AnsiString("Файл поврежден!"));
}

// ---- Numbers, fields, messages ---------------------------------------------------------------------------

TEST(IniDataSet, NumberTextsReadWithEitherSeparator) {
    TFormatSettings saved = FormatSettings();
    struct Case {
        char separator;
        const char* text;
        double value;
    } cases[] = {
        {',', "40315,6", 40315.6}, {',', "40315.6", 40315.6}, {'.', "40315,6", 40315.6}, {'.', "40315.6", 40315.6},
        {',', "", 0},              {',', "abc", 0},           {',', "1.234,5", 0},      {',', "-2", -2},
    };
    for (const Case& k : cases) {
        FormatSettings().DecimalSeparator = k.separator;
        EXPECT_DOUBLE_EQ(TIniDataSet::StringToDouble(k.text), k.value) << k.separator << " " << k.text;
    }
    FormatSettings() = saved;
}

TEST(IniDataSet, FieldListHoldsFiftyNames) {
    StoreDir d;
    auto s = Store();
    TStringList names;
    for (int i = 0; i < 51; ++i) names.Add(i == 0 ? AnsiString("RecordTime") : "F" + IntToStr(i));
    s->SetFieldList(&names);
    EXPECT_EQ(s->FieldList()->Count(), 50);
    EXPECT_NE(s->FieldByName("F49"), nullptr);
    EXPECT_EQ(s->FieldByName("F50"), nullptr);
    // Names added to the list directly past the fiftieth have no field either.
    s->FieldList()->Add("F50");
    EXPECT_EQ(s->FieldByName("F50"), nullptr);
    s->SetActive(true);
    ASSERT_TRUE(s->Append(At(17, 14)));
    TIniFile file((d.dir / "data/2010_05_17.KVD/T14.KVD").c_str());
    TStringList keys;
    file.ReadSection("R0", &keys);
    EXPECT_EQ(keys.Count(), 49);
    EXPECT_FALSE(s->SetFieldValByName("F50", "x"));
}

TEST(IniDataSet, AStoreWithoutRootOrTableStaysInactive) {
    StoreDir d;
    struct Case {
        const char* root;
        const char* table;
        const char* box;
    } cases[] = {
        {"data", "", "Не заданы папка и имя таблицы хранилища записей | Ошибка"},
        {"", "T", "Не заданы папка и имя таблицы хранилища записей | Ошибка"},
        {"file/inside", "T", "Не удалось создать папку хранилища записей | Ошибка"},
    };
    testlib::WriteFile(d.dir / "file", "not a folder");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.box);
        d.boxes.Clear();
        TIniDataSet s(nullptr);
        s.SetRootDir(k.root);
        s.SetTableName(k.table);
        s.SetActive(true);
        EXPECT_FALSE(s.Active());
        ASSERT_EQ(d.boxes.Count(), 1);
        EXPECT_EQ(d.boxes.Last().Text + " | " + d.boxes.Last().Caption, AnsiString(k.box));
        EXPECT_EQ(d.boxes.Last().Flags & MB_ICONMASK, MB_ICONERROR);
        EXPECT_FALSE(s.Next());
        EXPECT_FALSE(s.Delete());
    }
}

// ---- Read from a stream ------------------------------------------------------------------------------

// Opens the store on its records in one file (data/T.KVD); the first store opened on a folder
// writes three, v0, v1 and v2, at 8, 9 and 10 o'clock of 17 May.
void ThreeRecords(TIniDataSet& s) {
    s.SetDayToDir(false);
    s.SetHourToFile(false);
    const bool written = FileExists("data/T.KVD");
    s.SetActive(true);
    if (written) return;
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(s.Append(At(17, 8 + i)));
        s.FieldByName("Value")->SetAsString(("v" + std::to_string(i)).c_str());
    }
    s.SetActive(false);
    s.SetActive(true);
}

// A store as Store() makes it, "S" of owner.
TIniDataSet* StoreOf(TComponent* owner) {
    TIniDataSet* s = Store().release();
    owner->InsertComponent(s);
    s->SetName("S");
    return s;
}

std::string ValueOf(TIniDataSet& s) { return s.FieldByName("Value")->AsString().str(); }

// The store's numbers are published after Active: read back, an open store stands on the record its
// RecordNumber names and shows it, writes go to it and moves go on from it, whether the store read
// into was closed or open on another record, by either reader.
TEST(IniDataSet, AStoreReadFromAStreamStandsOnTheRecordItNames) {
    StoreDir d;
    const char* const paths[] = {"RootDir", "TableName", "DayToDir", "HourToFile", "FieldList", "Active",
                                 "RecordCount", "RecordNumber", "LocalRecordCount", "LocalRecordNumber"};
    for (bool storage : {false, true}) {
        for (bool openBefore : {false, true}) {
            SCOPED_TRACE(std::string(storage ? "property storage" : "component stream") +
                         (openBefore ? ", into an open store" : ", into a closed store"));
            proptest::Owner stored, read;
            TIniDataSet* from = StoreOf(stored.form);
            ThreeRecords(*from);
            ASSERT_TRUE(from->GotoRecordNumber(1));
            TIniDataSet* to = StoreOf(read.form);
            if (openBefore) {
                ThreeRecords(*to);
                ASSERT_TRUE(to->Last());
            }
            if (storage) {
                std::vector<AnsiString> list;
                for (const char* p : paths) list.push_back(AnsiString("S.<P>.") + p);
                proptest::StoreAndReadPaths(list, stored.form, read.form);
            } else {
                TMemoryStream stream;
                stream.WriteComponent(from);
                stream.SetPosition(0);
                stream.ReadComponent(to);
            }
            from->SetActive(false);
            ASSERT_TRUE(to->Active());
            EXPECT_EQ(to->RecordCount(), 3);
            EXPECT_EQ(to->RecordNumber(), 1);
            EXPECT_EQ(to->LocalRecordNumber(), 1);
            EXPECT_EQ(ValueOf(*to), "v1");
            EXPECT_NEAR(to->FieldByName("RecordTime")->AsDateTime(), At(17, 9), 1e-9);

            to->FieldByName("Value")->SetAsString("written");
            TIniFile file((d.dir / "data/T.KVD").c_str());
            EXPECT_EQ(file.ReadString("R0", "Value", ""), AnsiString("v0"));
            EXPECT_EQ(file.ReadString("R1", "Value", ""), AnsiString("written"));
            file.WriteString("R1", "Value", "v1");

            ASSERT_TRUE(to->Next());
            EXPECT_EQ(to->RecordNumber(), 2);
            EXPECT_EQ(ValueOf(*to), "v2");
        }
    }
    EXPECT_EQ(d.boxes.Count(), 0);
}

// A store read from a stream that opens it in a RootDir 50,000 folders deep (a damaged form's,
// 100 KB, more than the system can name) makes none of them and stays closed with its box; one a
// few hundred folders deep opens, its folders made.
TEST(IniDataSet, AStoredRootDirIsMadeFolderByFolderOrNotAtAll) {
    StoreDir d;
    for (const int depth : {50000, 500}) {
        SCOPED_TRACE(depth);
        d.boxes.Clear();
        std::string root = "deep" + std::to_string(depth);
        for (int i = 0; i < depth; ++i) root += "/f";
        proptest::Owner stored, read;
        TIniDataSet* from = StoreOf(stored.form);
        from->SetRootDir(root.c_str());
        TIniDataSet* to = StoreOf(read.form);
        TMemoryStream stream;
        {
            TWriter w(&stream);
            w.WriteSignature();
            w.WriteComponentHeader(from);
            w.WriteProperties(from);
            w.WriteStr("Active");
            w.WriteBoolean(true);
            w.WriteListEnd();
            w.WriteListEnd();
        }
        stream.SetPosition(0);
        stream.ReadComponent(to);
        const bool made = depth == 500;
        EXPECT_EQ(to->Active(), made);
        EXPECT_EQ(DirectoryExists(root.c_str()), made);
        EXPECT_EQ(DirectoryExists(("deep" + std::to_string(depth)).c_str()), made) << "nothing of it begun";
        ASSERT_EQ(d.boxes.Count(), made ? 0 : 1);
        if (!made) {
            EXPECT_EQ(d.boxes.Last().Text, AnsiString("Не удалось создать папку хранилища записей"));
        }
    }
}

// A field taken by name stays the same object, with its value, when the field list changes around
// it (a name added or dropped, the names given anew, or read from a stream); the current record's
// time too. A name added shows the current record's value at once.
TEST(IniDataSet, ChangingTheFieldListKeepsTheFieldsWhoseNamesStay) {
    StoreDir d;
    struct Case {
        const char* name;
        std::function<void(TIniDataSet&)> change;
        bool extra = true;  // the change adds the field Extra
    } cases[] = {
        {"a name added", [](TIniDataSet& s) { s.FieldList()->Add("Extra"); }},
        {"a name dropped", [](TIniDataSet& s) { s.FieldList()->Delete(2); }, false},
        {"the names given anew",
         [](TIniDataSet& s) {
             TStringList names;
             names.SetCommaText("RecordTime,Extra,Value");
             s.SetFieldList(&names);
         }},
        {"its own names given back", [](TIniDataSet& s) { s.SetFieldList(s.FieldList()); }, false},
        {"the names read from a stream",
         [](TIniDataSet& s) {
             auto other = Store();
             other->SetDayToDir(false);
             other->SetHourToFile(false);
             other->FieldList()->Add("Extra");
             TMemoryStream stream;
             stream.WriteComponent(other.get());
             stream.SetPosition(0);
             stream.ReadComponent(&s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Store();
        ThreeRecords(*s);
        TIniFile((d.dir / "data/T.KVD").c_str()).WriteString("R1", "Extra", "x1");
        ASSERT_TRUE(s->GotoRecordNumber(1));
        TIniField* value = s->FieldByName("Value");
        TIniField* time = s->FieldByName("RecordTime");
        c.change(*s);
        EXPECT_EQ(s->FieldByName("Value"), value);
        EXPECT_EQ(s->FieldByName("RecordTime"), time);
        EXPECT_EQ(value->AsString(), AnsiString("v1"));
        EXPECT_NEAR(time->AsDateTime(), At(17, 9), 1e-9);
        EXPECT_EQ(s->RecordNumber(), 1);
        TIniField* extra = s->FieldByName("Extra");
        ASSERT_EQ(extra != nullptr, c.extra);
        if (extra) {
            EXPECT_EQ(extra->AsString(), AnsiString("x1"));
        }
    }
    EXPECT_EQ(d.boxes.Count(), 0);
}

// A field taken by name stays the store's field when the store is closed and opened again, as a range
// set or cancelled does: it shows the record the store then stands on, and holds no value while the
// store is closed, rather than being freed under its holder.
TEST(IniDataSet, AFieldHeldAcrossARangeOrAReopenStaysTheStoresField) {
    StoreDir d;
    auto s = Store();
    ThreeRecords(*s);
    TIniField* value = s->FieldByName("Value");
    ASSERT_NE(value, nullptr);
    struct Case {
        const char* what;
        std::function<void(TIniDataSet&)> step;
        const char* shown;
    } cases[] = {
        {"a range", [](TIniDataSet& t) { t.SetRange(At(17, 9), At(17, 10)); }, "v1"},
        {"the range cancelled", [](TIniDataSet& t) { t.CancelRange(); }, "v0"},
        {"closed", [](TIniDataSet& t) { t.SetActive(false); }, ""},
        {"opened again", [](TIniDataSet& t) { t.SetActive(true); }, "v0"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.step(*s);
        EXPECT_EQ(s->FieldByName("Value"), value);
        EXPECT_EQ(value->AsString().str(), k.shown);
    }
    EXPECT_EQ(d.boxes.Count(), 0);
}

}  // namespace
