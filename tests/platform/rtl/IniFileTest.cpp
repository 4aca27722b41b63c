// INI files written by hand on Windows: CRLF, blanks, comments, duplicates, old encoding.
#include "RtlTestSupport.h"

#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "rtl/StoredFiles.h"
#include "testlib/StoredFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

using testlib::TempDir;

namespace {

// Each line tests one rule in ReadsWindowsRules: a comment before any section, spaces around '=',
// duplicate keys differing in case, an indented comment, a decimal comma, quotes, trailing junk,
// hex forms, an int overflow, an empty value, a line with no '=', and a second "[ main ]" that
// differs only in spaces and case.
const std::string kHandWritten =
    "; settings of the plant\r\n"
    "\r\n"
    "[Main]\r\n"
    "Host = 192.168.0.5 \r\n"
    "Port=3306\r\n"
    "port=9999\r\n"
    "  ; a comment inside the section\r\n"
    "Flag=1\r\n"
    "Off=0\r\n"
    "Ratio=0,75\r\n"
    "RatioDot=0.5\r\n"
    "Quoted=\" spaced \"\r\n"
    "Count=12abc\r\n"
    "Hex=0x1F\r\n"
    "Dollar=$FF\r\n"
    "Neg=-5\r\n"
    "Big=99999999999\r\n"
    "Bad=abc\r\n"
    "Empty=\r\n"
    "just a line\r\n"
    "\r\n"
    "[ main ]\r\n"
    "Host=second\r\n"
    "Extra=1\r\n"
    "\r\n"
    "[Пост]\r\n"
    "Имя=Флотация\r\n";

// Every test gets a fresh folder with the file rewritten in SetUp, so writes made by one test do
// not reach the next. dir is declared before path, so it already exists when path is built from
// it.
class IniFileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "plant.ini";
    void SetUp() override { testlib::WriteFile(path, kHandWritten); }
};

}  // namespace

TEST_F(IniFileTest, ReadsWindowsRules) {
    TIniFile ini(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } strings[] = {
        {"Main", "Host", "192.168.0.5"},  // value trimmed
        {"MAIN", "HOST", "192.168.0.5"},  // names ignore case
        {"Main", "Port", "3306"},         // first of duplicate keys wins
        {"Main", "Extra", "def"},         // only the first of duplicate sections counts
        {"Main", "Quoted", " spaced "},   // one pair of quotes is removed
        {"Main", "Empty", ""},
        {"Main", "just a line", "def"},
        {"Main", "; a comment inside the section", "def"},
        {"Missing", "Host", "def"},
        {"пост", "имя", "Флотация"},      // Cyrillic names ignore case too
    };
    // The default "def" makes a miss visible as a distinct result.
    for (const auto& c : strings) EXPECT_EQ(ini.ReadString(c.section, c.key, "def").str(), c.expected) << c.key;

    struct IntCase {
        const char* key;
        int expected;
    } ints[] = {
        {"Port", 3306}, {"Count", 12}, {"Hex", 31}, {"Dollar", 255}, {"Neg", -5},
        {"Big", -1},    {"Bad", -1},   {"Empty", -1}, {"Missing", -1},
    };
    // Leading digits are read ("12abc" gives 12), and 0x1F and $FF are hex. 99999999999 does not
    // fit in an int and, like "abc" and an empty value, gives the default -1.
    for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger("Main", c.key, -1), c.expected) << c.key;

    EXPECT_TRUE(ini.ReadBool("Main", "Flag", false));
    EXPECT_FALSE(ini.ReadBool("Main", "Off", true));
    // ReadBool reads an integer; "abc" is not one, so the default true comes back.
    EXPECT_TRUE(ini.ReadBool("Main", "Bad", true));  // not a number: the default
    EXPECT_FALSE(ini.ReadBool("Main", "Missing", false));

    // Both a decimal comma ("0,75") and a point are accepted.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "Ratio", -1), 0.75);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "RatioDot", -1), 0.5);  // a point reads too
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "Bad", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "Empty", -1), -1);

    EXPECT_TRUE(ini.SectionExists("MAIN"));
    EXPECT_FALSE(ini.SectionExists("Nope"));
    EXPECT_TRUE(ini.ValueExists("Main", "FLAG"));
    // Extra exists only in the second "[ main ]", which is ignored.
    EXPECT_FALSE(ini.ValueExists("Main", "Extra"));
}

TEST_F(IniFileTest, ListsSectionsAndKeys) {
    TIniFile ini(path);
    TStringList l;
    ini.ReadSections(&l);
    // The duplicate section is listed once, so only two names come back.
    EXPECT_EQ(l.CommaText().str(), "Main,Пост");
    ini.ReadSection("Пост", &l);
    EXPECT_EQ(l.CommaText().str(), "Имя");
    ini.ReadSectionValues("main", &l);
    // 15 is Host, both Port and port, and the twelve keys from Flag to Empty. The comment and
    // "just a line" are not counted, and neither are the second section's keys.
    EXPECT_EQ(l.Count(), 15);
    EXPECT_EQ(l[0].str(), "Host=192.168.0.5");
    EXPECT_EQ(l.Values("Quoted").str(), " spaced ");
}

TEST_F(IniFileTest, WritingChangesOnlyTheWrittenLine) {
    TIniFile ini(path);
    ini.WriteInteger("MAIN", "PORT", 1234);
    std::string expected = kHandWritten;
    // The key is matched regardless of case, and only those 9 bytes change. port=9999, the
    // comments and the CRLF line ends stay byte for byte.
    expected.replace(expected.find("Port=3306"), 9, "Port=1234");  // the file's spelling of the key stays
    EXPECT_EQ(testlib::ReadFile(path), expected);

    // A new key goes after the section's last line, before the blank line that ends it.
    ini.WriteString("Main", "New", "x y");
    // 13 is the length of "just a line\r\n", so the new key lands after the first Main section's
    // last line.
    expected.replace(expected.find("just a line\r\n") + 13, 0, "New=x y\r\n");
    EXPECT_EQ(testlib::ReadFile(path), expected);

    // A new section goes to the end.
    ini.WriteBool("Added", "On", true);
    // A new section takes the file's CRLF line ends.
    expected += "[Added]\r\nOn=1\r\n";
    EXPECT_EQ(testlib::ReadFile(path), expected);

    ini.WriteFloat("Added", "Scale", 2.5);
    // WriteFloat writes a decimal comma, so a ReadFloat of the same value matches what the file
    // reads back.
    EXPECT_EQ(ini.ReadString("Added", "Scale", "").str(), "2,5");
    EXPECT_EQ(ini.ReadString("Main", "New", "").str(), "x y");
}

TEST_F(IniFileTest, EraseAndDelete) {
    TIniFile ini(path);
    // Removing only the first match would leave port=9999 to be read as Port.
    ini.DeleteKey("Main", "port");  // both duplicates go, so no older value reappears
    EXPECT_EQ(ini.ReadString("Main", "Port", "gone").str(), "gone");
    ini.EraseSection("MAIN");  // every section of that name
    EXPECT_FALSE(ini.SectionExists("Main"));
    // Both Main sections go, each with the blank line that followed it; the leading comment and
    // its blank line stay.
    EXPECT_EQ(testlib::ReadFile(path), "; settings of the plant\r\n\r\n[Пост]\r\nИмя=Флотация\r\n");
    ini.EraseSection("Missing");  // nothing to do
}

// Reading a missing file gives defaults and does not create it; the first write creates it with
// CRLF line ends.
TEST(IniFile, MissingFileGivesDefaultsAndTheFirstWriteCreatesIt) {
    TempDir dir;
    const std::string path = dir / "new.ini";
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("S", "k", 7), 7);
    EXPECT_FALSE(FileExists(path));
    ini.WriteInteger("S", "k", 8);
    EXPECT_EQ(testlib::ReadFile(path), "[S]\r\nk=8\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "k", 7), 8);
}

TEST(IniFile, WindowsStylePathRelativeToTheCurrentFolder) {
    TempDir dir;
    testlib::CurrentDir cd(dir.Path());
    // The backslash path is relative to the current folder set just above.
    WritePrivateProfileString("LevelGraphP", "pw0", "3", ".\\GraphColors.INI");
    EXPECT_TRUE(FileExists(dir / "GraphColors.INI"));
    // Section and key match regardless of case; the result is unsigned, hence 3u.
    EXPECT_EQ(GetPrivateProfileInt("levelgraphp", "PW0", 1, ".\\GraphColors.INI"), 3u);
}

TEST(IniFile, OldWindows1251FileStillLoadsAndIsWrittenBackAsUtf8) {
    TempDir dir;
    const std::string path = dir / "Colors.INI";
    // [Пост]  Имя=Флотация  OutFormat=##0 т  in Windows-1251
    testlib::WriteFile(path, "[\xCF\xEE\xF1\xF2]\r\n\xC8\xEC\xFF=\xD4\xEB\xEE\xF2\xE0\xF6\xE8\xFF\r\nOutFormat=##0 \xF2\r\n");
    // The bytes are not valid UTF-8, so the file is read as Windows-1251.
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Пост", "Имя", "").str(), "Флотация");
    EXPECT_EQ(ini.ReadString("Пост", "OutFormat", "").str(), "##0 т");
    ini.WriteString("Пост", "Цвет", "255");
    // The write rewrites the whole file as UTF-8 and keeps the CRLF line ends.
    EXPECT_EQ(testlib::ReadFile(path), "[Пост]\r\nИмя=Флотация\r\nOutFormat=##0 т\r\nЦвет=255\r\n");
}

TEST(IniFile, UnixLineEndsAreKept) {
    TempDir dir;
    const std::string path = dir / "unix.ini";
    // The three bytes before "[a]" are dropped on rewrite, while the LF line ends stay.
    testlib::WriteFile(path, "\xEF\xBB\xBF[a]\nx=1\n");
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("a", "x", 0), 1);
    ini.WriteInteger("a", "y", 2);
    EXPECT_EQ(testlib::ReadFile(path), "[a]\nx=1\ny=2\n");
}

TEST(IniFile, SeesChangesMadeThroughAnotherObject) {
    TempDir dir;
    const std::string path = dir / "shared.ini";
    // Two objects on one path: reader must pick up what writer stores without being told.
    TIniFile reader(path), writer(path);
    EXPECT_EQ(reader.ReadString("s", "k", "none").str(), "none");
    writer.WriteString("s", "k", "1");
    EXPECT_EQ(reader.ReadString("s", "k", "none").str(), "1");
    writer.WriteString("s", "k", "2");  // same size, same second: still seen
    EXPECT_EQ(reader.ReadString("s", "k", "none").str(), "2");
    reader.WriteString("s", "other", "x");
    // reader's own write builds on writer's latest k=2 and not on an older copy.
    EXPECT_EQ(testlib::ReadFile(path), "[s]\r\nk=2\r\nother=x\r\n");

    // Many quick rewrites of equal size, through another spelling of the same name.
    testlib::CurrentDir cd(dir.Path());
    // The same file reached as "./shared.ini" through the changed current folder.
    TIniFile other("./shared.ini");
    // Values stay one digit, so every rewrite has the same size; a change must be noticed even
    // when size and time look the same.
    for (int i = 0; i < 50; ++i) {
        writer.WriteInteger("s", "k", i % 10);
        ASSERT_EQ(reader.ReadInteger("s", "k", -1), i % 10);
        ASSERT_EQ(other.ReadInteger("s", "k", -1), i % 10);
        TMemIniFile mem(path);
        mem.WriteInteger("s", "k", 9 - i % 10);
        mem.UpdateFile();
        ASSERT_EQ(reader.ReadInteger("s", "k", -1), 9 - i % 10);
    }
}

TEST(IniFile, WriteFailuresAreReported) {
    TempDir dir;
    // A write into a folder that does not exist throws, and a later read still gives the default.
    TIniFile noFolder(dir / "missing/folder/x.ini");
    EXPECT_THROW(noFolder.WriteString("s", "k", "v"), EIniFileException);
    EXPECT_EQ(noFolder.ReadString("s", "k", "def").str(), "def");
    // An empty name reads defaults but refuses any write.
    TIniFile noName("");
    EXPECT_EQ(noName.ReadInteger("s", "k", 5), 5);
    EXPECT_THROW(noName.WriteString("s", "k", "v"), EIniFileException);
    // The profile function reports the failure as false and does not throw.
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", dir / "missing/x.ini"));

    // The reason reaches the operator in the station's words, whoever runs it.
    testlib::WriteFile(dir / "plain", "x");
    // A folder named like the INI file, for the "is a folder" reason.
    ASSERT_EQ(mkdir((dir / "folder.ini").c_str(), 0755), 0);
    struct Case {
        std::string path;
        std::string reason;
    } const cases[] = {
        {dir / "missing/folder/x.ini", "нет такого файла или папки"},
        {dir / "plain/x.ini", "в пути к файлу нет такой папки"},
        {dir / "folder.ini", "это папка, а не файл"},
    };
    for (const Case& c : cases) {
        TIniFile ini(c.path);
        try {
            ini.WriteString("s", "k", "v");
            ADD_FAILURE() << c.path;
        } catch (const EIniFileException& e) {
            // A file that cannot be read first is not written over: that read names the reason then.
            const std::string text = e.Message().str();
            // rfind at position 0 tests that the message starts with this text; it must also hold
            // the path and ": " plus the reason.
            EXPECT_EQ(text.rfind("Не удается", 0), 0u) << text;
            EXPECT_NE(text.find(c.path), std::string::npos) << text;
            EXPECT_NE(text.find(": " + c.reason), std::string::npos) << text;
        }
    }
}

// A change the file could not take (a write that fails on the way, as on a full disk) is not kept:
// the object reads what the file holds, and its next write does not store the change after all.
TEST(IniFile, AChangeTheFileCouldNotTakeIsForgotten) {
    // Each change runs while the limit is 4 bytes, below the 16 bytes the file already holds, so
    // the rewrite cannot finish and must throw.
    const struct {
        const char* name;
        std::function<void(TIniFile&)> change;
    } changes[] = {
        {"write", [](TIniFile& ini) { ini.WriteString("a", "k", "changed"); }},
        {"erase", [](TIniFile& ini) { ini.EraseSection("a"); }},
        {"delete", [](TIniFile& ini) { ini.DeleteKey("a", "k"); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "x.ini";
        testlib::WriteFile(path, "[a]\nk=1\n[b]\nk=2\n");
        TIniFile ini(path);
        ASSERT_EQ(ini.ReadString("a", "k", "").str(), "1");
        {
            testlib::FileSizeLimit limit(4);
            ASSERT_TRUE(limit.Set());
            EXPECT_THROW(c.change(ini), EIniFileException);
        }
        // The object has gone back to what the file holds, so the failed change is not seen.
        EXPECT_EQ(ini.ReadString("a", "k", "").str(), "1");
        ini.WriteString("b", "j", "3");
        // A later good write leaves section a as it was; the failed change is not carried along.
        EXPECT_EQ(testlib::ReadFile(path), "[a]\nk=1\n[b]\nk=2\nj=3\n");
    }
}

// A file whose folder could not be reached (a file stood in its place) is read again once it can be: a
// write then goes into it, and is not refused for the reason the earlier read had.
TEST(IniFile, AFileThatCouldNotBeReadIsTriedAgain) {
    TempDir dir;
    const std::string folder = dir / "blocked";
    // A plain file named "blocked" stands where the folder should be.
    testlib::WriteFile(folder, "");
    const std::string path = folder + "/x.ini";
    {
        TMemIniFile ini(path);
        ini.WriteString("a", "k", "1");
        EXPECT_THROW(ini.UpdateFile(), EIniFileException);
    }
    // A fresh TIniFile is refused as well while the path is blocked.
    EXPECT_THROW(TIniFile(path).WriteString("a", "k", "1"), EIniFileException);
    std::filesystem::remove(folder);
    std::filesystem::create_directory(folder);
    {
        TMemIniFile ini(path);
        ini.WriteString("a", "k", "2");
        EXPECT_NO_THROW(ini.UpdateFile());
    }
    EXPECT_EQ(testlib::ReadFile(path), "[a]\r\nk=2\r\n");
    // Once a real folder replaces the file, new objects on the same path write and read without
    // trouble.
    EXPECT_NO_THROW(TIniFile(path).WriteString("a", "j", "3"));
    EXPECT_EQ(TIniFile(path).ReadString("a", "j", "").str(), "3");
}

// Every case carries either a control character, a name character that would split a line (']',
// '=', '[', ';', blanks only), or bytes that are not UTF-8. TIniFile throws with the reason,
// TMemIniFile throws at WriteString so UpdateFile has nothing to add, the profile function returns
// false, and the file stays byte-identical.
TEST(IniFile, AWriteThatWouldReshapeTheFileIsRefusedAndChangesNothing) {
    TempDir dir;
    const std::string path = dir / "shape.ini";
    const std::string before = "[main]\r\nFirstChangeStart=7\r\n[Пост]\r\nИмя=Флотация\r\n";
    struct Case {
        std::string section, key, value;
        const char* why;
    } cases[] = {
        {"s", "k", "one\n[main]\nFirstChangeStart=23", "перевод строки"},
        {"s", "k", "cr\rline", "перевод строки"},
        {"s", "k", std::string("nul\0after", 9), "перевод строки"},
        {"s\n[main]", "k", "v", "перевод строки"},
        {"s]x", "k", "v", "перевод строки"},
        {"s", "a\nb", "v", "перевод строки"},
        {"s", "a=b", "v", "перевод строки"},
        {"s", "[main]", "v", "перевод строки"},
        {"s", ";k", "v", "перевод строки"},
        {"s", "  ", "v", "перевод строки"},
        // Bytes that are not UTF-8 would have the whole file read as Windows-1251 ("Имя" above too).
        {"s", "k", "\xCD\xE0\xF1\xEE\xF1", "UTF-8"},
        {"s", "k", "Насос \xD0", "UTF-8"},
        {"s", "\xC8\xEC\xFF", "v", "UTF-8"},
        {"\xCF\xEE\xF1\xF2", "k", "v", "UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + "|" + c.key + "|" + c.value);
        testlib::WriteFile(path, before);
        TIniFile ini(path);
        try {
            ini.WriteString(c.section, c.key, c.value);
            ADD_FAILURE() << "written";
        } catch (const EIniFileException& e) {
            EXPECT_NE(e.Message().str().find(c.why), std::string::npos) << e.Message().str();
            // The message must be valid UTF-8 even in the cases whose input is not.
            EXPECT_TRUE(IsValidUtf8(e.Message().str()));
        }
        TMemIniFile mem(path);
        EXPECT_THROW(mem.WriteString(c.section, c.key, c.value), EIniFileException);
        mem.UpdateFile();
        EXPECT_EQ(testlib::ReadFile(path), before);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path));
        EXPECT_EQ(testlib::ReadFile(path), before);
    }
    // What holds no such character is written as it always was.
    TIniFile ini(path);
    // Brackets, '=', ';' and quotes inside a value are fine.
    ini.WriteString("s", "k", "a = [b]; \"c\"");
    EXPECT_EQ(ini.ReadString("s", "k", "").str(), "a = [b]; \"c\"");
}

// A file beyond what a read takes would be refused whole at the next read: a write that would make one
// is refused with the reason, and the file stays as it was and readable.
TEST(IniFile, AWriteThatWouldTakeTheFileBeyondTheReadBoundIsRefused) {
    TempDir dir;
    const std::string path = dir / "bound.ini";
    const std::string before = "[main]\r\nFirstChangeStart=7\r\n";
    const std::string head = "[main]\r\nFirstChangeStart=7\r\n[s]\r\nk=\r\n";
    // head is the file after writing an empty k into section s, so a value of fits bytes makes the
    // file exactly MaxStoredFileSize; beyond is one byte more.
    const std::string fits(static_cast<std::size_t>(MaxStoredFileSize) - head.size(), 'x');
    const std::string beyond = fits + "x";
    {
        testlib::WriteFile(path, before);
        TIniFile ini(path);
        ini.WriteString("s", "k", fits);  // the bound itself is read
        EXPECT_EQ(FileSizeOf(path.c_str()), MaxStoredFileSize);
        EXPECT_EQ(TIniFile(path).ReadString("s", "k", "").str(), fits);
    }
    auto expectRefused = [&](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "written";
        } catch (const EIniFileException& e) {
            EXPECT_NE(e.Message().str().find("больше 1 МБ"), std::string::npos) << e.Message().str();
        }
        EXPECT_TRUE(testlib::ReadFile(path) == before);  // not a megabyte in the report
    };
    testlib::WriteFile(path, before);
    TIniFile ini(path);
    expectRefused([&] { ini.WriteString("s", "k", beyond); });
    // After the refusal the object does not keep the value either.
    EXPECT_EQ(ini.ReadString("s", "k", "none").str(), "none");
    TMemIniFile mem(path);
    // TMemIniFile takes the value in memory; the refusal comes at UpdateFile.
    mem.WriteString("s", "k", beyond);
    expectRefused([&] { mem.UpdateFile(); });
    EXPECT_FALSE(WritePrivateProfileString("s", "k", beyond, path));
    EXPECT_TRUE(testlib::ReadFile(path) == before);
    EXPECT_EQ(TIniFile(path).ReadInteger("main", "FirstChangeStart", 0), 7);
}

// A rewrite keeps the permission bits, here 0640, checked through st_mode & 0777.
TEST(IniFile, KeepsTheFileModeOnRewrite) {
    TempDir dir;
    const std::string path = dir / "mode.ini";
    testlib::WriteFile(path, "[s]\r\n");
    chmod(path.c_str(), 0640);
    TIniFile(path).WriteString("s", "k", "v");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// GetPrivateProfileInt trims blanks and reads leading digits. "abc" and negative values give 0, an
// empty value and a missing key give the default 99, and 0x10 reads as 16.
TEST(PrivateProfile, IntegerRules) {
    TempDir dir;
    const std::string path = dir / "comport.ini";
    testlib::WriteFile(path,
               "[timeouts]\r\n"
               "RInterval=25\r\n"
               "RMult= 8 \r\n"
               "RConst=40ms\r\n"
               "WMult=abc\r\n"
               "WConst=-5\r\n"
               "Empty=\r\n"
               "Hex=0x10\r\n");
    struct Case {
        const char* key;
        unsigned expected;
    } cases[] = {
        {"RInterval", 25}, {"RMult", 8}, {"RConst", 40}, {"WMult", 0},  // no leading digit: 0
        {"WConst", 0},                                                  // negative: 0
        {"Empty", 99},  {"Hex", 16}, {"Missing", 99},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPrivateProfileInt("TIMEOUTS", c.key, 99, path), c.expected) << c.key;
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RInterval", 10, dir / "none.ini"), 10u);
    // The string form returns the raw text, "40ms", unparsed.
    EXPECT_EQ(GetPrivateProfileString("timeouts", "RConst", "", path).str(), "40ms");
}

// Changes live in memory and are visible to reads (names matched regardless of case). The file
// changes only at UpdateFile, which puts y after x, appends section b, and keeps the comment.
TEST(MemIniFile, WritesOnlyOnUpdateFile) {
    TempDir dir;
    const std::string path = dir / "mem.ini";
    testlib::WriteFile(path, "; keep me\r\n[a]\r\nx=1\r\n");
    TMemIniFile ini(path);
    ini.WriteString("a", "y", "2");
    ini.WriteString("b", "z", "3");
    EXPECT_EQ(ini.ReadString("A", "Y", "").str(), "2");
    EXPECT_EQ(testlib::ReadFile(path), "; keep me\r\n[a]\r\nx=1\r\n");
    ini.UpdateFile();
    EXPECT_EQ(testlib::ReadFile(path), "; keep me\r\n[a]\r\nx=1\r\ny=2\r\n[b]\r\nz=3\r\n");
    ini.Clear();
    // After Clear, reads give defaults.
    EXPECT_EQ(ini.ReadString("a", "x", "none").str(), "none");
}

// The backslash key path becomes folders under XDG_CONFIG_HOME, ending in ".ini"; "..\\..\\etc\\x"
// drops its ".." parts.
TEST(RegIniFile, KeyPathNamesAFileInTheUserConfiguration) {
    TempDir dir;
    // The old value is saved so it can be restored afterward, or the variable unset if there was
    // none; the inner block destroys both objects before that.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    {
        TRegIniFile reg("Software\\Plant\\Grid");
        EXPECT_EQ(reg.FileName().str(), dir.Path() + "/plantmon/Software/Plant/Grid.ini");
        reg.WriteString("Columns", "Width0", "64");
        TRegIniFile again("Software\\Plant\\Grid");
        EXPECT_EQ(again.ReadString("columns", "width0", "").str(), "64");
        // A key path never leaves the store.
        EXPECT_EQ(TRegIniFile::StorePath("..\\..\\etc\\x").str(), dir.Path() + "/plantmon/etc/x.ini");
    }
    if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}
