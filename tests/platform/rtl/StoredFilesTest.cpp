// Stored files read within bounds: only a regular file, never waited on, at most MaxStoredFileSize
// bytes; the INI index, which every change must keep as a fresh read of the file would make it; and
// writes that replace a file in one step.
#include "RtlTestSupport.h"

#include "rtl/Classes.h"
#include "rtl/FileReplacement.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "rtl/IniText.h"
#include "rtl/Streams.h"
#include "rtl/StoredFiles.h"
#include "testlib/StoredFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testlib::TempDir;

namespace {

bool isFifo(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Whether the reason after the file's name is told in Russian: no Latin letter in it.
bool russianReason(const std::string& text) {
    const std::size_t colon = text.rfind("\": ");
    if (colon == std::string::npos) return false;
    const std::string reason = text.substr(colon + 3);
    return !reason.empty() && std::none_of(reason.begin(), reason.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

}  // namespace

TEST(StoredFile, SaysWhyItReadsNothing) {
    TempDir dir;
    testlib::WriteFile(dir / "plain.ini", "[a]\r\nx=1\r\n");
    testlib::WriteFile(dir / "empty.ini", "");
    ASSERT_EQ(symlink((dir / "plain.ini").c_str(), (dir / "link.ini").c_str()), 0);
    ASSERT_EQ(symlink("loop.ini", (dir / "loop.ini").c_str()), 0);
    ASSERT_TRUE(testlib::MakeFileOfSize(dir / "bound.ini", MaxStoredFileSize));
    ASSERT_TRUE(testlib::MakeOversizedFile(dir / "big.ini"));
    ASSERT_EQ(mkdir((dir / "folder.ini").c_str(), 0700), 0);
    const testlib::Fifo fifo(dir / "fifo.ini");
    ASSERT_TRUE(fifo.Made());
    struct Case {
        const char* name;
        int err;  // 0: read
        long long size;
    } cases[] = {
        {"plain.ini", 0, 10},       {"empty.ini", 0, 0},        {"link.ini", 0, 10},
        {"bound.ini", 0, MaxStoredFileSize},
        {"missing.ini", ENOENT, 0}, {"folder.ini", EISDIR, 0},  {"fifo.ini", EINVAL, 0},
        {"big.ini", EFBIG, 0},      {"loop.ini", ELOOP, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "left over";
        bool read = false;
        int err = 0;
        testlib::ReadsAtOnce(fifo, [&] {
            read = ReadStoredFile((dir / c.name).c_str(), bytes);
            err = errno;
        });
        EXPECT_EQ(read, c.err == 0);
        EXPECT_EQ(static_cast<long long>(bytes.size()), c.size);
        if (c.err == 0) continue;
        EXPECT_EQ(err, c.err);
        const std::string text = StoredFileError((dir / c.name).c_str(), c.err).str();
        EXPECT_NE(text.find(c.name), std::string::npos) << text;
        EXPECT_EQ(text.find("Invalid argument"), std::string::npos) << text;  // the reason in Russian
        EXPECT_TRUE(russianReason(text)) << text;
    }
    EXPECT_NE(StoredFileError("big.ini", EFBIG).str().find("файл больше 1 МБ"), std::string::npos);
    // Whatever the system answers (a damaged disk, a network share gone, an errno this list never
    // heard of), the operator reads the reason in Russian, not the system's English text.
    for (int err = 1; err <= 200; ++err) {
        const std::string text = StoredFileError("x.ini", err).str();
        EXPECT_TRUE(russianReason(text)) << err << ": " << text;
    }
    // A picture has a bound of its own, above the text's.
    std::string bytes;
    EXPECT_TRUE(ReadStoredFile((dir / "big.ini").c_str(), bytes, MaxStoredPictureSize));
    EXPECT_EQ(static_cast<long long>(bytes.size()), MaxStoredFileSize + 1);
    EXPECT_TRUE(isFifo(fifo.Path()));
}

// Every reader of the runtime library, pointed at a FIFO named like its file: each comes back at once,
// refusing it as its contract says (an error, or the defaults of a missing file), and nothing replaces
// the FIFO.
TEST(StoredFile, AFifoNamedLikeTheFileIsRefusedAtOnceByEveryReader) {
    TempDir dir;
    const testlib::Fifo fifo(dir / "Colors.INI");
    ASSERT_TRUE(fifo.Made());
    const AnsiString path = fifo.Path().c_str();
    struct Case {
        const char* reader;
        std::function<void()> read;
    } cases[] = {
        {"TStrings::LoadFromFile", [&] {
             TStringList list;
             EXPECT_THROW(list.LoadFromFile(path), EFOpenError);
         }},
        {"TMemoryStream::LoadFromFile", [&] {
             TMemoryStream m;
             EXPECT_THROW(m.LoadFromFile(path), EFOpenError);
         }},
        {"TFileStream", [&] {
             EXPECT_THROW(TFileStream f(path, fmOpenRead), EFOpenError);
             EXPECT_THROW(TFileStream f(path, fmOpenReadWrite), EFOpenError);
             EXPECT_THROW(TFileStream f(path, fmCreate), EFCreateError);
         }},
        {"FileOpen, FileCreate", [&] {
             EXPECT_EQ(FileOpen(path, fmOpenRead), -1);
             EXPECT_EQ(errno, EINVAL);
             EXPECT_EQ(FileCreate(path), -1);
             EXPECT_EQ(errno, EINVAL);
         }},
        {"TIniFile", [&] {
             TIniFile ini(path);
             EXPECT_EQ(ini.ReadString("DensMeter1", "CellCount", "def").str(), "def");
             EXPECT_FALSE(ini.SectionExists("DensMeter1"));
             EXPECT_THROW(ini.WriteString("DensMeter1", "CellCount", "10"), EIniFileException);
         }},
        {"TMemIniFile", [&] {
             TMemIniFile ini(path);
             EXPECT_EQ(ini.ReadInteger("DensMeter1", "CellCount", 7), 7);
             ini.WriteInteger("DensMeter1", "CellCount", 10);
             EXPECT_THROW(ini.UpdateFile(), EIniFileException);
         }},
        {"GetPrivateProfile*", [&] {
             EXPECT_EQ(GetPrivateProfileInt("timeouts", "RInterval", 10, path), 10u);
             EXPECT_EQ(GetPrivateProfileString("timeouts", "RConst", "40", path).str(), "40");
             EXPECT_FALSE(WritePrivateProfileString("timeouts", "RConst", "50", path));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        testlib::ReadsAtOnce(fifo, c.read);
        EXPECT_TRUE(isFifo(fifo.Path()));
    }
}

// A file over the bound is not read: the readers that raise say so in Russian, the INI files give the
// defaults and never replace it.
TEST(StoredFile, AFileOverTheBoundIsRefusedWithItsReason) {
    TempDir dir;
    const std::string big = dir / "Graph.INI";
    ASSERT_TRUE(testlib::MakeOversizedFile(big));
    const AnsiString path = big.c_str();
    auto expectReason = [](const std::function<void()>& read) {
        try {
            read();
            ADD_FAILURE() << "read";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().str().find("больше 1 МБ"), std::string::npos) << e.Message().str();
        }
    };
    expectReason([&] { (void)LoadStoredFile(path); });
    expectReason([&] {
        TStringList list;
        list.LoadFromFile(path);
    });
    expectReason([&] {
        TMemoryStream m;
        m.LoadFromFile(path);
    });
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadString("LevelGraphRS", "YMax", "def").str(), "def");
        expectReason([&] { ini.WriteString("LevelGraphRS", "YMax", "100"); });
        expectReason([&] { ini.WriteString("LevelGraphRS", "YMax", "100"); });  // still not read
        EXPECT_EQ(GetPrivateProfileInt("LevelGraphRS", "pw0", 3, path), 3u);
    }
    {
        TMemIniFile ini(path);
        ini.WriteString("LevelGraphRS", "YMax", "100");
        expectReason([&] { ini.UpdateFile(); });
    }
    EXPECT_EQ(FileSizeOf(path), MaxStoredFileSize + 1);
}

// The index of sections and keys, kept by each change, against one made afresh from the file the
// change leaves: duplicate sections and keys, blank lines and comments, names in any case (Cyrillic
// too), keys added to a section that other sections follow, keys deleted and sections erased.
TEST(IniIndex, EveryChangeKeepsTheLookupsAFreshReadMakes) {
    TempDir dir;
    const std::string text =
        "; заголовок\r\n"
        "Loose=1\r\n"
        "[Main]\r\n"
        "Host=a\r\n"
        "port=1\r\n"
        "Port=2\r\n"
        "\r\n"
        "[Пост]\r\n"
        "Имя=Флотация\r\n"
        "; comment=1\r\n"
        "\r\n"
        "\r\n"
        "[MAIN]\r\n"
        "Host=second\r\n"
        "Extra=x\r\n"
        "[Last]\r\n"
        "k=v\r\n";
    testlib::WriteFile(dir / "mem.ini", text);
    testlib::WriteFile(dir / "file.ini", text);
    TMemIniFile mem((dir / "mem.ini").c_str());
    TIniFile file((dir / "file.ini").c_str());
    const std::vector<std::pair<const char*, const char*>> probes = {
        {"main", "host"}, {"Main", "PORT"}, {"Main", "Extra"}, {"Main", "New"}, {"ПОСТ", "имя"},
        {"пост", "comment"}, {"Пост", "Цвет"}, {"last", "K"}, {"Last", "n"}, {"Added", "a"},
        {"Added", "b"}, {"", "Loose"},
    };
    struct Change {
        const char* what;
        std::function<void(TCustomIniFile&)> apply;
    } changes[] = {
        {"nothing", [](TCustomIniFile&) {}},
        {"a key written again", [](TCustomIniFile& i) { i.WriteString("MAIN", "HOST", "b"); }},
        {"a key added before other sections", [](TCustomIniFile& i) { i.WriteString("Main", "New", "n"); }},
        {"a key added after the blank lines' place", [](TCustomIniFile& i) { i.WriteString("пост", "Цвет", "255"); }},
        {"a key added to the last section", [](TCustomIniFile& i) { i.WriteString("LAST", "n", "1"); }},
        {"a section added", [](TCustomIniFile& i) { i.WriteString("Added", "a", "1"); }},
        {"a duplicate key deleted", [](TCustomIniFile& i) { i.DeleteKey("main", "port"); }},
        {"a key written after a delete", [](TCustomIniFile& i) { i.WriteString("Main", "Port", "3"); }},
        {"a missing key deleted", [](TCustomIniFile& i) { i.DeleteKey("Main", "nothing"); }},
        {"a duplicate section erased", [](TCustomIniFile& i) { i.EraseSection("Main"); }},
        {"the erased section written again", [](TCustomIniFile& i) { i.WriteString("main", "Host", "c"); }},
        {"a key added after an erase", [](TCustomIniFile& i) { i.WriteString("Added", "b", "2"); }},
        {"a section in the middle erased", [](TCustomIniFile& i) { i.EraseSection("ПОСТ"); }},
        {"a key added to a section before the new last one",
         [](TCustomIniFile& i) { i.WriteString("Last", "m", "3"); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply(mem);
        c.apply(file);
        mem.UpdateFile();
        for (TCustomIniFile* changed : {static_cast<TCustomIniFile*>(&mem), static_cast<TCustomIniFile*>(&file)}) {
            TMemIniFile fresh(changed->FileName());
            for (const auto& [section, key] : probes) {
                SCOPED_TRACE(std::string(section) + "/" + key);
                EXPECT_EQ(changed->ReadString(section, key, "none").str(),
                          fresh.ReadString(section, key, "none").str());
                EXPECT_EQ(changed->ValueExists(section, key), fresh.ValueExists(section, key));
                EXPECT_EQ(changed->SectionExists(section), fresh.SectionExists(section));
            }
            TStringList got, expected;
            changed->ReadSections(&got);
            fresh.ReadSections(&expected);
            EXPECT_EQ(got.CommaText().str(), expected.CommaText().str());
            for (int i = 0; i < expected.Count(); ++i) {
                changed->ReadSectionValues(expected[i], &got);
                TStringList values;
                fresh.ReadSectionValues(expected[i], &values);
                EXPECT_EQ(got.Text().str(), values.Text().str()) << expected[i].str();
            }
        }
        EXPECT_EQ(testlib::ReadFile(dir / "mem.ini"), testlib::ReadFile(dir / "file.ini"));
    }
    EXPECT_EQ(testlib::ReadFile(dir / "file.ini"),
              "; заголовок\r\nLoose=1\r\n[Last]\r\nk=v\r\nn=1\r\nm=3\r\n[Added]\r\na=1\r\nb=2\r\n[main]\r\nHost=c\r\n");
}

// The last file read is kept (for the profile calls and the objects made after): every change of it is
// seen, by this process's writers and by one that rewrites it from outside, also at once with as many
// bytes, and another file is never answered from the kept one.
TEST(IniIndex, TheProfileCallsSeeEveryChangeOfTheFileTheyKeep) {
    TempDir dir;
    const AnsiString a = (dir / "a.ini").c_str(), b = (dir / "b.ini").c_str();
    testlib::WriteFile(a.str(), "[timeouts]\r\nRConst=40\r\n");
    testlib::WriteFile(b.str(), "[timeouts]\r\nRConst=7\r\n");
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RConst", 0, a), 40u);
    ASSERT_TRUE(WritePrivateProfileString("timeouts", "RConst", "41", a));
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RConst", 0, a), 41u);
    {
        TMemIniFile mem(a);
        mem.WriteInteger("timeouts", "RConst", 42);
        mem.UpdateFile();
    }
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RConst", 0, a), 42u);
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RConst", 0, b), 7u);
    EXPECT_EQ(GetPrivateProfileString("timeouts", "RConst", "", a).str(), "42");
    testlib::WriteFile(a.str(), "[timeouts]\r\nRConst=1000\r\n");
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RConst", 0, a), 1000u);
    // Rewritten in place with as many bytes within one step of the file's clock: its time has not
    // moved (set here: a time still to come, so the file counts as just changed however slow the run).
    const timespec later[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), later, 0), 0);
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RConst", 0, a), 1000u);
    testlib::WriteFile(a.str(), "[timeouts]\r\nRConst=2000\r\n");
    ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), later, 0), 0);
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RConst", 0, a), 2000u);
    EXPECT_EQ(TMemIniFile(a).ReadInteger("timeouts", "RConst", 0), 2000);
    EXPECT_EQ(TIniFile(a).ReadInteger("timeouts", "RConst", 0), 2000);
    ASSERT_TRUE(DeleteFile(a));
    EXPECT_EQ(GetPrivateProfileInt("timeouts", "RConst", 5, a), 5u);
}

// ---- Writes --------------------------------------------------------------------------------------

namespace {

// Every writer of a stored file: what it writes (text as lines, so a string list keeps it) and what its
// own reader gives back.
struct StoredWriter {
    const char* name;
    std::function<void(const AnsiString& path, const std::string& text)> write;
    std::function<std::string(const AnsiString& path)> read;
};

std::vector<StoredWriter> StoredWriters() {
    return {
        {"SaveStoredFile", [](const AnsiString& p, const std::string& t) { SaveStoredFile(p, t); },
         [](const AnsiString& p) { return LoadStoredFile(p); }},
        {"TStrings::SaveToFile",
         [](const AnsiString& p, const std::string& t) {
             TStringList l;
             l.SetText(t);
             l.SaveToFile(p);
         },
         [](const AnsiString& p) {
             TStringList l;
             l.LoadFromFile(p);
             return l.Text().str();
         }},
        {"TMemoryStream::SaveToFile",
         [](const AnsiString& p, const std::string& t) {
             TMemoryStream m;
             m.WriteBuffer(t.data(), static_cast<long long>(t.size()));
             m.SaveToFile(p);
         },
         [](const AnsiString& p) {
             TMemoryStream m;
             m.LoadFromFile(p);
             return std::string(static_cast<const char*>(m.Memory()), static_cast<std::size_t>(m.Size()));
         }},
        {"TFileReplacement",
         [](const AnsiString& p, const std::string& t) {
             // Put out in small pieces, as an export writes.
             TFileReplacement replacement(p);
             try {
                 TBufferedFileStream f(replacement.WriteName(), fmCreate);
                 for (std::size_t at = 0; at < t.size(); at += 100) {
                     const std::string piece = t.substr(at, 100);
                     f.WriteBuffer(piece.data(), static_cast<long long>(piece.size()));
                 }
                 f.FlushBuffer();
             } catch (const Exception& e) {
                 throw Exception(replacement.Named(e.Message()));
             }
             replacement.Commit();
         },
         [](const AnsiString& p) { return LoadStoredFile(p); }},
        {"TMemIniFile::UpdateFile",
         [](const AnsiString& p, const std::string& t) {
             TMemIniFile ini(p);
             ini.Clear();
             ini.WriteString("text", "value", EncodeIniValue(t));
             ini.UpdateFile();
         },
         [](const AnsiString& p) {
             TMemIniFile ini(p);
             return IniTextOf(ini.ReadString("text", "value", "")).str();
         }},
    };
}

std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ManyLines() {
    std::string text;
    while (text.size() < 64 * 1024) text += "Флотация: расход реагента 12,5\r\n";
    return text;
}

}  // namespace

// A write that fails part of the way leaves the old file whole and no temporary file beside it, and
// says why in Russian; the same write with room for it replaces the file.
TEST(StoredFileWrite, AWriteThatFailsOnTheWayLeavesTheOldFileWhole) {
    const std::string text = ManyLines();
    for (const StoredWriter& w : StoredWriters()) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const AnsiString path = (dir / "Colors.INI").c_str();
        w.write(path, "старое\r\n");
        const std::string before = testlib::ReadFile(path.str());
        {
            testlib::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.Set());
            try {
                w.write(path, text);
                ADD_FAILURE() << "the write past the limit was taken";
            } catch (const Exception& e) {
                EXPECT_NE(e.Message().Pos("файл слишком велик"), 0) << e.Message();
                EXPECT_NE(e.Message().Pos("Colors.INI"), 0) << e.Message();
            }
        }
        EXPECT_EQ(testlib::ReadFile(path.str()), before);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Colors.INI"});
        ASSERT_NO_THROW(w.write(path, text));
        EXPECT_EQ(w.read(path), text);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"Colors.INI"});
    }
}

// What stands under the name and is no regular file is refused at once, never waited on or replaced;
// a link is written through and the file it names keeps its permissions.
TEST(StoredFileWrite, AFifoOrAFolderIsRefusedAndALinkWrittenThrough) {
    for (const StoredWriter& w : StoredWriters()) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const testlib::Fifo fifo(dir / "fifo.ini");
        ASSERT_TRUE(fifo.Made());
        testlib::ReadsAtOnce(fifo, [&] { EXPECT_ANY_THROW(w.write(fifo.Path().c_str(), "x\r\n")); });
        EXPECT_TRUE(isFifo(fifo.Path()));

        ASSERT_EQ(mkdir((dir / "folder.ini").c_str(), 0700), 0);
        EXPECT_ANY_THROW(w.write((dir / "folder.ini").c_str(), "x\r\n"));
        struct stat st {};
        EXPECT_TRUE(stat((dir / "folder.ini").c_str(), &st) == 0 && S_ISDIR(st.st_mode));

        testlib::WriteFile(dir / "real.ini", "old\r\n");
        ASSERT_EQ(chmod((dir / "real.ini").c_str(), 0640), 0);
        ASSERT_EQ(symlink("real.ini", (dir / "link.ini").c_str()), 0);
        ASSERT_NO_THROW(w.write((dir / "link.ini").c_str(), "новое\r\n"));
        EXPECT_EQ(w.read((dir / "real.ini").c_str()), "новое\r\n");
        struct stat link {};
        EXPECT_TRUE(lstat((dir / "link.ini").c_str(), &link) == 0 && S_ISLNK(link.st_mode));
        ASSERT_EQ(stat((dir / "real.ini").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// A file made read-only (by its owner, or for everyone, which a privileged user would pass) is refused by
// every writer with the reason, not replaced by a new file under its name; writable again it is written.
TEST(StoredFileWrite, AReadOnlyFileIsRefusedByEveryWriter) {
    for (const StoredWriter& w : StoredWriters()) {
        for (const mode_t mode : {0444u, 0400u}) {
            SCOPED_TRACE(std::string(w.name) + " mode " + std::to_string(mode));
            TempDir dir;
            const AnsiString path = (dir / "export.txt").c_str();
            w.write(path, "старое\r\n");
            const std::string before = testlib::ReadFile(path.str());
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
            try {
                w.write(path, "новое\r\n");
                ADD_FAILURE() << "a read-only file was replaced";
            } catch (const Exception& e) {
                EXPECT_NE(e.Message().Pos("нет доступа к файлу"), 0) << e.Message();
                EXPECT_NE(e.Message().Pos("export.txt"), 0) << e.Message();
            }
            EXPECT_EQ(testlib::ReadFile(path.str()), before);
            struct stat st {};
            ASSERT_EQ(stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode);
            EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"export.txt"});
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
            ASSERT_NO_THROW(w.write(path, "новое\r\n"));
            EXPECT_EQ(w.read(path), "новое\r\n");
        }
    }
}
