// Streams, paths and file helpers.
#include "RtlTestSupport.h"

#include "rtl/FileUtils.h"
#include "rtl/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

using testlib::TempDir;

namespace {

// Grows in blocks of twice the half step, like the export streams of the grid.
class BlockStream : public TMemoryStream {
public:
    // Half of the block size to which every non-zero capacity request is rounded. It is read on
    // each Realloc, so a change takes effect from the next growth on.
    int halfStep = 4096;
    // Counts every Realloc call, including calls that keep the current block.
    int reallocs = 0;

protected:
    // Receives the requested capacity by reference and may raise it; the value left in newCapacity
    // is the one Capacity() reports, as the test below checks. For example, with halfStep 65536 a
    // request for 1 byte becomes (1 + 131071) / 131072 * 131072 = 131072.
    void* Realloc(long long& newCapacity) override {
        ++reallocs;
        // Zero is never rounded, so it can free the block. A request equal to the current Size()
        // is also kept exact rather than rounded up.
        if (newCapacity > 0 && newCapacity != Size()) {
            long long block = 2LL * halfStep;
            newCapacity = (newCapacity + block - 1) / block * block;
        }
        // An unchanged capacity hands back the same block, with no copy and no allocation.
        if (newCapacity == Capacity()) return Memory();
        // Zero frees the block and returns null, which Memory() then reports.
        if (newCapacity == 0) {
            std::free(Memory());
            return nullptr;
        }
        return std::realloc(Memory(), static_cast<std::size_t>(newCapacity));
    }
};

}  // namespace

TEST(MemoryStream, ReadWriteSeekAndSize) {
    TMemoryStream m;
    const int a = 0x01020304;
    const double d = 2.5;
    m.WriteBuffer(&a, sizeof a);
    m.WriteBuffer(&d, sizeof d);
    // The 4-byte int plus the 8-byte double give 12 bytes, and the position ends at the last byte
    // written.
    EXPECT_EQ(m.Size(), 12);
    EXPECT_EQ(m.Position(), 12);
    EXPECT_GE(m.Capacity(), 12);
    EXPECT_EQ(static_cast<const unsigned char*>(m.Memory())[0], 0x04);  // little-endian on the wire

    m.SetPosition(0);
    int a2 = 0;
    double d2 = 0;
    m.ReadBuffer(&a2, sizeof a2);
    m.ReadBuffer(&d2, sizeof d2);
    EXPECT_EQ(a2, a);
    EXPECT_EQ(d2, d);
    char c;
    // Read returns the number of bytes it could take, 0 at the end, whereas ReadBuffer throws
    // EReadError when it gets fewer bytes than asked for.
    EXPECT_EQ(m.Read(&c, 1), 0);
    EXPECT_THROW(m.ReadBuffer(&c, 1), EReadError);

    // Writing past the end fills the gap with zeros.
    m.Seek(4, soEnd);
    // Size was 12, so Seek(4, soEnd) puts the position at 16. Writing one byte there gives size
    // 17, and bytes 12 to 15 are zero; byte 13 is checked.
    m.WriteBuffer("x", 1);
    EXPECT_EQ(m.Size(), 17);
    EXPECT_EQ(static_cast<const char*>(m.Memory())[13], 0);

    // Shrinking the size below the position pulls the position back to the new end, so it moves
    // from 17 to 2.
    m.SetSize(2);
    EXPECT_EQ(m.Position(), 2);
    // Clear frees the buffer instead of keeping its capacity, so Memory() becomes null.
    m.Clear();
    EXPECT_EQ(m.Size(), 0);
    EXPECT_EQ(m.Memory(), nullptr);
}

TEST(MemoryStream, SubclassDecidesTheGrowth) {
    BlockStream s;
    s.halfStep = 65536;
    s.WriteBuffer("a", 1);
    // The 1-byte write is rounded up to one block of 2 * 65536 = 131072.
    EXPECT_EQ(s.Capacity(), 131072);
    std::string big(200000, 'z');
    s.WriteBuffer(big.data(), static_cast<long long>(big.size()));
    // The total of 200001 bytes is rounded up to two blocks, which is 262144.
    EXPECT_EQ(s.Capacity(), 262144);
    // SetSize(0) goes through the zero branch of Realloc, so the block is freed and not rounded.
    s.SetSize(0);
    EXPECT_EQ(s.Capacity(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
}

TEST(FileStream, CreateOpenAndErrors) {
    TempDir dir;
    const std::string path = dir / "data.bin";
    {
        // The scope closes the file, so the next open sees exactly the 5 bytes written here.
        TFileStream f(path, fmCreate);
        f.WriteBuffer("hello", 5);
        EXPECT_EQ(f.Size(), 5);
    }
    {
        TFileStream f(path, fmOpenReadWrite | fmShareDenyWrite);
        f.Seek(0, soEnd);
        f.WriteBuffer(" world", 6);
        f.SetPosition(0);
        char buf[11] = {};
        f.ReadBuffer(buf, 11);
        EXPECT_EQ(std::string(buf, 11), "hello world");
        // SetSize truncates the file on disk, which is checked after the stream closes.
        f.SetSize(5);
    }
    EXPECT_EQ(testlib::ReadFile(path), "hello");

    // Opening a missing file throws EFOpenError, and creating a file in a missing folder throws
    // EFCreateError.
    EXPECT_THROW(TFileStream(dir / "missing.bin", fmOpenRead), EFOpenError);
    EXPECT_THROW(TFileStream(dir / "no/dir.bin", fmCreate), EFCreateError);
    try {
        TFileStream f(dir / "missing.bin", fmOpenRead);
    } catch (const EFOpenError& e) {
        // Pos returns 0 when the text is absent, so a non-zero result means the message names the
        // file.
        EXPECT_NE(e.Message().Pos("missing.bin"), 0);
    }

    // An exclusive open keeps others out until it closes.
    {
        TFileStream owner(path, fmOpenRead | fmShareExclusive);
        EXPECT_THROW(TFileStream(path, fmOpenRead | fmShareDenyWrite), EFOpenError);
    }
    TFileStream again(path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(again.Size(), 5);
}

// Small writes gathered, large ones passed through, all in their order; reading, seeking and
// sizing see every byte written before them.
TEST(FileStream, BufferedWritesReachTheFileInOrder) {
    TempDir dir;
    const std::string path = dir / "buffered.bin";
    std::string expected;
    {
        // The buffer holds 16 bytes. Each piece is six two-byte letters plus its number and ";",
        // which is 14 or 15 bytes, so the buffer must flush partway through the sequence.
        TBufferedFileStream f(path, fmCreate, 16);
        for (int i = 0; i < 20; ++i) {
            const std::string piece = "ячейка" + std::to_string(i) + ";";
            f.WriteBuffer(piece.data(), static_cast<long long>(piece.size()));
            expected += piece;
        }
        // At 100 bytes this write cannot fit in the 16-byte buffer, so whatever is still buffered
        // has to go out before it to keep the order.
        const std::string big(100, 'Z');  // larger than the buffer
        f.WriteBuffer(big.data(), static_cast<long long>(big.size()));
        expected += big;
        // The zero byte must be written as data and not taken as the end of a string.
        f.WriteBuffer("\0t", 2);
        expected += std::string("\0t", 2);
        // Size includes bytes still sitting in the buffer.
        EXPECT_EQ(f.Size(), static_cast<long long>(expected.size()));
        f.SetPosition(0);
        // "Я" takes two bytes in UTF-8 and overwrites exactly the two bytes of the first letter.
        f.WriteBuffer("Я", 2);
        expected.replace(0, 2, "Я");
        f.SetPosition(0);
        std::string back(expected.size(), '\0');
        // The read has to see the overwrite made just before it, even though that write went
        // through the buffer.
        f.ReadBuffer(back.data(), static_cast<long long>(back.size()));
        EXPECT_EQ(back, expected);
        f.Seek(0, soEnd);
        f.WriteBuffer("end", 3);
        expected += "end";
        // FlushBuffer makes the file on disk match what was written while the stream is still
        // open.
        f.FlushBuffer();
        EXPECT_EQ(testlib::ReadFile(path), expected);
        f.WriteBuffer("!", 1);  // left to the destructor
        expected += "!";
    }
    EXPECT_EQ(testlib::ReadFile(path), expected);

    // A device that takes nothing: the failure comes at the flush, not as success.
    TBufferedFileStream full("/dev/full", fmOpenWrite);
    // The 3 bytes only enter the buffer, so no error can come yet.
    full.WriteBuffer("abc", 3);
    EXPECT_THROW(full.FlushBuffer(), EWriteError);
    full.FlushBuffer();  // what failed is not written again
}

TEST(FileStream, CopyBetweenStreams) {
    TempDir dir;
    TStringStream src("Флотация");
    TMemoryStream mem;
    // A count of 0 copies the whole source, here 16 bytes: eight letters of two bytes each.
    EXPECT_EQ(mem.CopyFrom(&src, 0), 16);
    mem.SaveToFile(dir / "copy.txt");
    EXPECT_EQ(testlib::ReadFile(dir / "copy.txt"), "Флотация");
    TMemoryStream back;
    back.LoadFromFile(dir / "copy.txt");
    EXPECT_EQ(std::string(static_cast<const char*>(back.Memory()), 16), "Флотация");
}

TEST(StringStream, CarriesStringLists) {
    TStringList l;
    // "\r\n" separates the text into two lines.
    l.SetText("a\r\nб");
    TStringStream s("head:");
    // Seeking to the end makes the list follow "head:" instead of overwriting it.
    s.Seek(0, soEnd);
    l.SaveToStream(&s);
    // Every line is written with a trailing "\r\n", the last one included.
    EXPECT_EQ(s.DataString().str(), "head:a\r\nб\r\n");
    // Position 5 skips the 5 bytes of "head:", so only the saved list is loaded back.
    s.SetPosition(5);
    TStringList back;
    back.LoadFromStream(&s);
    EXPECT_TRUE(back.Equals(&l));
    TStringStream old("\xE0\xE1\r\nx");  // Windows-1251 bytes
    back.LoadFromStream(&old);
    EXPECT_EQ(back.Text().str(), "аб\r\nx\r\n");
}

TEST(StringStream, ReadsAndWritesText) {
    TStringStream s("abc");
    // Reading two bytes leaves the position at 2.
    EXPECT_EQ(s.ReadString(2).str(), "ab");
    // The write overwrites from position 2 and extends the data: "ab" followed by "XYZ".
    s.WriteString("XYZ");
    EXPECT_EQ(s.DataString().str(), "abXYZ");
    s.Seek(-1, soEnd);
    // Seek(-1, soEnd) sets the position to 4, so asking for 10 bytes returns only the 1 byte left.
    EXPECT_EQ(s.ReadString(10).str(), "Z");
    s.SetSize(1);
    EXPECT_EQ(s.DataString().str(), "a");
}

TEST(Paths, Helpers) {
    struct Case {
        AnsiString got;
        const char* expected;
    } cases[] = {
        {PosixPath(".\\GraphColors.INI"), "./GraphColors.INI"},
        {ExtractFilePath("/opt/plant/plantmon"), "/opt/plant/"},
        {ExtractFilePath("Template\\Page.html"), "Template/"},
        {ExtractFilePath("plain"), ""},
        {ExtractFileDir("/opt/plant/plantmon"), "/opt/plant"},
        {ExtractFileDir("/x"), "/"},
        {ExtractFileName("/opt/plant/plantmon.INI"), "plantmon.INI"},
        {ExtractFileExt("/opt/plant.d/plantmon"), ""},
        {ExtractFileExt("report.tar.gz"), ".gz"},
        {ChangeFileExt("/opt/plant/plantmon", ".INI"), "/opt/plant/plantmon.INI"},
        {ChangeFileExt("a.b/c.txt", ".bmp"), "a.b/c.bmp"},
        {ChangeFileExt("a.b/c", ""), "a.b/c"},
        {IncludeTrailingPathDelimiter("/opt"), "/opt/"},
        {IncludeTrailingPathDelimiter("/opt/"), "/opt/"},
        {IncludeTrailingPathDelimiter(""), "/"},
        {ExcludeTrailingPathDelimiter("/opt//"), "/opt"},
        {ExcludeTrailingPathDelimiter("/"), "/"},
        {ExpandFileName("/a/./b/../c"), "/a/c"},
        {ExpandFileName("/../x"), "/x"},
    };
    // Backslashes become slashes, and the extension is taken only from the last name part, so the
    // dot in "plant.d" is ignored. An empty path given a trailing delimiter becomes "/", and ".."
    // at the root stays at the root.
    for (const auto& c : cases) EXPECT_EQ(c.got.str(), c.expected);

    TempDir dir;
    // The working folder is switched for the rest of the test, so relative names below resolve
    // against the temp folder.
    testlib::CurrentDir cd(dir.Path());
    char real[4096];
    // realpath resolves any links in the temp path, since GetCurrentDir is compared against the
    // resolved form.
    ASSERT_TRUE(realpath(dir.Path().c_str(), real));
    EXPECT_EQ(GetCurrentDir().str(), real);
    EXPECT_EQ(ExpandFileName("sub/../f.txt").str(), std::string(real) + "/f.txt");
}

TEST(Files, CreateRenameDelete) {
    TempDir dir;
    const std::string nested = dir / "config/deep/er";
    // Every missing level is created, and a trailing slash is accepted.
    EXPECT_TRUE(ForceDirectories(nested + "/"));
    EXPECT_TRUE(DirectoryExists(nested));
    EXPECT_TRUE(ForceDirectories(nested));  // already there
    // An empty path throws EInOutError instead of returning false.
    EXPECT_THROW(ForceDirectories(""), EInOutError);
    testlib::WriteFile(dir / "config/a.txt", "abc");
    EXPECT_FALSE(ForceDirectories(dir / "config/a.txt/sub"));  // a file is in the way
    // A link to a folder is a folder only when followed.
    ASSERT_EQ(symlink("config", (dir / "link").c_str()), 0);
    EXPECT_TRUE(DirectoryExists(dir / "link"));
    // Passing false means the link is not followed, so the link itself is not a folder.
    EXPECT_FALSE(DirectoryExists(dir / "link", false));
    EXPECT_TRUE(DirectoryExists(dir / "config", false));

    EXPECT_TRUE(FileExists(dir / "config/a.txt"));
    EXPECT_FALSE(FileExists(dir / "config"));  // a folder is no file
    EXPECT_EQ(FileSizeOf(dir / "config/a.txt"), 3);
    // A missing file reports -1 instead of throwing.
    EXPECT_EQ(FileSizeOf(dir / "none"), -1);
    TDateTime age;
    ASSERT_TRUE(FileAge(dir / "config/a.txt", age));
    // TDateTime counts in days, so 1.0 / 24 allows a difference of one hour.
    EXPECT_NEAR(age, Now(), 1.0 / 24);
    EXPECT_FALSE(FileAge(dir / "none", age));

    testlib::WriteFile(dir / "config/b.txt", "b");
    EXPECT_FALSE(RenameFile(dir / "config/a.txt", dir / "config/b.txt"));  // no overwrite
    EXPECT_TRUE(RenameFile(dir / "config/a.txt", dir / "config/c.txt"));
    EXPECT_TRUE(DeleteFile(dir / "config/c.txt"));
    // The second delete fails because the file is already gone.
    EXPECT_FALSE(DeleteFile(dir / "config/c.txt"));
    // DeleteFile refuses a folder.
    EXPECT_FALSE(DeleteFile(dir / "config"));
    EXPECT_FALSE(RemoveDir(dir / "config"));  // not empty
    EXPECT_TRUE(CreateDir(dir / "empty"));
    EXPECT_TRUE(RemoveDir(dir / "empty"));
}

TEST(Files, HandleRoutines) {
    TempDir dir;
    const std::string path = dir / "h.bin";
    int h = FileCreate(path);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileWrite(h, "12345", 5), 5);
    // Origin 0 counts from the start and returns the new offset, here 1.
    EXPECT_EQ(FileSeek(h, 1, 0), 1);
    char buf[4] = {};
    EXPECT_EQ(FileRead(h, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "234");
    // Origin 2 counts from the end, so offset 0 returns the file size, 5.
    EXPECT_EQ(FileSeek(h, 0, 2), 5);
    FileClose(h);
    EXPECT_EQ(FileOpen(dir / "none", fmOpenRead), -1);
    int r = FileOpen(path, fmOpenRead);
    ASSERT_GE(r, 0);
    EXPECT_EQ(FileWrite(r, "x", 1), -1);  // opened for reading only
    FileClose(r);
}

TEST(Files, FindWithMasks) {
    TempDir dir;
    for (const char* f : {"a.ini", "B.INI", "c.txt", "Данные.INI", ".hidden.ini"}) testlib::WriteFile(dir / f, "x");
    ForceDirectories(dir / "sub.ini");

    auto find = [&](const char* mask, int attr) {
        std::set<std::string> names;
        TSearchRec rec;
        // FindFirst and FindNext return 0 for each match found, and FindClose ends the search once
        // nothing more is found.
        for (int r = FindFirst(dir / mask, attr, rec); r == 0; r = FindNext(rec)) names.insert(rec.Name.str());
        FindClose(rec);
        return names;
    };
    using S = std::set<std::string>;
    // Clearing faDirectory and faHidden in the attribute mask drops both the dot-named file and
    // the folder "sub.ini".
    EXPECT_EQ(find("*.ini", faAnyFile & ~faDirectory & ~faHidden), (S{"a.ini", "B.INI", "Данные.INI"}));
    EXPECT_EQ(find("*.ini", faAnyFile), (S{"a.ini", "B.INI", "Данные.INI", ".hidden.ini", "sub.ini"}));
    // "?" takes exactly one character, so only the one-letter names match.
    EXPECT_EQ(find("?.*", faArchive), (S{"a.ini", "B.INI", "c.txt"}));
    // Matching ignores case for Cyrillic letters too, so "д" finds "Данные.INI".
    EXPECT_EQ(find("д*", faArchive), (S{"Данные.INI"}));
    EXPECT_EQ(find("*.doc", faAnyFile), S{});

    TSearchRec rec;
    ASSERT_EQ(FindFirst(dir / "c.txt", faArchive, rec), 0);
    EXPECT_EQ(rec.Size, 1);
    EXPECT_EQ(rec.Attr & faDirectory, 0);
    FindClose(rec);
    // A search in a missing folder returns non-zero.
    EXPECT_NE(FindFirst(dir / "nofolder/*", faAnyFile, rec), 0);

    struct Mask {
        const char* name;
        const char* mask;
        bool match;
    } masks[] = {
        {"abc", "*", true},   {"abc", "a*c", true},   {"abc", "a?c", true}, {"abc", "a??c", false},
        {"abc", "*.*", true}, {"a.b.c", "*.c", true}, {"ABC", "abc", true}, {"", "*", true},
        {"ab", "*b*", true},  {"ab", "*c*", false},   {"Пуск", "п??к", true},
    };
    // "*.*" matches a name that has no dot, "*" matches the empty name, and case is ignored,
    // Cyrillic included.
    for (const auto& m : masks) EXPECT_EQ(MatchesMask(m.name, m.mask), m.match) << m.name << " " << m.mask;
}

TEST(Process, ExecutableAndArguments) {
    AnsiString exe = ExecutableFileName();
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(ParamStr(0), exe);
    EXPECT_GE(ParamCount(), 0);
    // An index past ParamCount returns an empty string instead of failing.
    EXPECT_EQ(ParamStr(ParamCount() + 1).str(), "");
    EXPECT_GT(DiskFree(0), 0);
    EXPECT_EQ(DiskFree(3), -1);
}
