// The flotation journal's record in hand in the station's file: whatever the controller's texts hold
// they come back byte for byte, the section is written in one replace of the file with every other
// line as it was, and a damaged or partial section is no record at all.
#include "links/PufLogInHandFile.h"

#include "rtl/IniFiles.h"
#include "testlib/TempDir.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using testlib::ReadFile;
using testlib::TempDir;
using testlib::WriteFile;

// Counts the times a file of the folder is replaced (a file renamed over it), as they happen.
class ReplaceCounter {
public:
    ReplaceCounter(const std::string& folder, std::string name) : fd_(inotify_init1(IN_NONBLOCK)), name_(std::move(name)) {
        if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    ~ReplaceCounter() {
        if (fd_ >= 0) close(fd_);
    }
    ReplaceCounter(const ReplaceCounter&) = delete;
    ReplaceCounter& operator=(const ReplaceCounter&) = delete;
    bool Watching() const { return fd_ >= 0; }
    // The replaces since the last call: the event is queued before the rename returns.
    int Take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len > 0 && name_ == e->name) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return count;
    }

private:
    int fd_;
    std::string name_;
};

TPufLogInHand Hand(std::string id, std::string moment, std::string message, std::string text) {
    TPufLogInHand h;
    h.held = true;
    h.id = AnsiString(std::move(id));
    h.moment = AnsiString(std::move(moment));
    h.message = AnsiString(std::move(message));
    h.text = AnsiString(std::move(text));
    h.postMoment = EncodeDateTime(2024, 5, 1, 8, 2, 0, 0);
    h.rowsBefore = 3;
    h.written = false;
    return h;
}

void ExpectSame(const TPufLogInHand& read, const TPufLogInHand& kept) {
    EXPECT_TRUE(read.held);
    EXPECT_EQ(read.id.str(), kept.id.str());
    EXPECT_EQ(read.moment.str(), kept.moment.str());
    EXPECT_EQ(read.message.str(), kept.message.str());
    EXPECT_EQ(read.text.str(), kept.text.str());
    EXPECT_EQ(read.postMoment, kept.postMoment);
    EXPECT_EQ(read.rowsBefore, kept.rowsBefore);
    EXPECT_EQ(read.written, kept.written);
}

std::string EveryByte() {
    std::string s;
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
    return s;
}

// A station's file as the program and a hand have left it: comments, blank lines, a section after the
// record's.
const std::string kHead = "; station 3\r\n[main]\r\nFirstChangeStart=7\r\n\r\n";
const std::string kOldSection = "[PUF_log_in_hand]\r\nID=\"5\"\r\nMoment=\"old\"\r\nWritten=0\r\n";
const std::string kTail = "[MySQL]\r\n; the login\r\nLogin=op\r\n\r\n[PUF]\r\nPUF_COM_port=COM3\r\n";

TEST(PufLogInHandFile, WhateverTheTextsHoldTheRecordComesBackFromOneReplaceOfTheFile) {
    const std::string lineFeed = "Насос\n[main]\nFirstChangeStart=23";
    const TPufLogInHand cases[] = {
        Hand("17", "2024-05-01 08:02:00", lineFeed, lineFeed),
        Hand(" 1 ", " \"08:02\" ", "\"quoted\"", "'single'"),
        Hand("a=b]", "[x]", "k=v; c", "%~%zz"),
        Hand(std::string("nul\0id", 6), "\r\r\n", "\xCD\xE0\xF1\xEE\xF1", "\xD0"),  // Windows-1251, half a letter
        Hand("\t", EveryByte(), EveryByte(), " "),
        Hand("plain", "2024-05-01 08:02:00", "Насос-дозатор собирателя включён", "Насос-дозатор собирателя включён"),
    };
    TempDir dir;
    const std::string path = dir / "plantmon.INI";
    ReplaceCounter replaces(dir.Path(), "plantmon.INI");
    ASSERT_TRUE(replaces.Watching());
    int n = 0;
    for (TPufLogInHand kept : cases) {
        SCOPED_TRACE(n);
        kept.rowsBefore = n;
        kept.written = n % 2 == 1;
        ++n;
        WriteFile(path, kHead + kOldSection + kTail);
        replaces.Take();
        WritePufLogInHand(AnsiString(path), kept);
        EXPECT_EQ(replaces.Take(), 1);

        // Every other line as it was, the record's section anew at the end, and nothing that would make
        // the file read as Windows-1251.
        const std::string file = ReadFile(path);
        EXPECT_TRUE(IsValidUtf8(file));
        ASSERT_EQ(file.substr(0, kHead.size() + kTail.size()), kHead + kTail);
        EXPECT_EQ(file.substr(kHead.size() + kTail.size(), 19), "[PUF_log_in_hand]\r\n");

        TIniFile ini(path);  // the next run's reader
        ExpectSame(ReadPufLogInHand(ini), kept);
        EXPECT_EQ(ini.ReadString("main", "FirstChangeStart", ""), "7");
        TStringList sections;
        ini.ReadSections(&sections);
        EXPECT_EQ(sections.Count(), 4);

        // A hand that left a line in Windows-1251 has the whole file read so: the record reads the same.
        WriteFile(path, "; \xF1\xF2\xE0\xED\xF6\xE8\xFF 3" + file.substr(std::string("; station 3").size()));
        TIniFile edited(path);
        ExpectSame(ReadPufLogInHand(edited), kept);
        EXPECT_EQ(edited.ReadString("main", "FirstChangeStart", ""), "7");
        WriteFile(path, file);
    }

    // No record in hand: the section goes, in one replace, and a file without one is not touched.
    WritePufLogInHand(AnsiString(path), TPufLogInHand());
    EXPECT_EQ(replaces.Take(), 1);
    EXPECT_EQ(ReadFile(path), kHead + kTail);
    WritePufLogInHand(AnsiString(path), TPufLogInHand());
    EXPECT_EQ(replaces.Take(), 0);
    EXPECT_EQ(ReadFile(path), kHead + kTail);
}

TEST(PufLogInHandFile, ADamagedOrPartialSectionIsNoRecordInHand) {
    const std::string whole[] = {"ID=17", "Moment=%~08:02", "Message=%~a%0Ab", "PostMoment=2024-05-01 08:02:00",
                                 "Text=b", "RowsBefore=2", "Written=1"};
    auto file = [&](int leftOut, const std::string& replaced) {
        std::string s = "[main]\r\nFirstChangeStart=7\r\n[PUF_log_in_hand]\r\n";
        for (int i = 0; i < 7; ++i) {
            if (i == leftOut) s += replaced.empty() ? "" : replaced + "\r\n";
            else s += whole[i] + "\r\n";
        }
        return s;
    };
    TempDir dir;
    const std::string path = dir / "plantmon.INI";
    {
        WriteFile(path, file(-1, ""));
        TIniFile ini(path);
        const TPufLogInHand hand = ReadPufLogInHand(ini);
        EXPECT_TRUE(hand.held);
        EXPECT_EQ(hand.moment.str(), "08:02");
        EXPECT_EQ(hand.message.str(), "a\nb");
        EXPECT_TRUE(hand.written);
    }
    struct Case {
        int key;
        std::string line;  // empty: the key is missing
    } cases[] = {
        {0, ""}, {1, ""}, {2, ""}, {3, ""}, {4, ""}, {5, ""}, {6, ""},
        {0, "ID="},
        {0, "ID=%~%4"},
        {1, "Moment=%~%"},
        {2, "Message=%~a%0"},
        {4, "Text=%~%G1"},
        {3, "PostMoment=2024-02-30 08:02:00"},
        {3, "PostMoment=soon"},
        {5, "RowsBefore=many"},
        {5, "RowsBefore=-1"},
        {5, "RowsBefore=99999999999999999999"},
        {6, "Written=2"},
        {6, "Written="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.empty() ? "without " + whole[c.key] : c.line);
        WriteFile(path, file(c.key, c.line));
        TIniFile ini(path);
        EXPECT_FALSE(ReadPufLogInHand(ini).held);
        EXPECT_EQ(ini.ReadInteger("main", "FirstChangeStart", 0), 7);
    }
}

TEST(PufLogInHandFile, ASectionTheEarlierWriterLeftInQuotesReadsAsItWas) {
    TempDir dir;
    const std::string path = dir / "plantmon.INI";
    WriteFile(path, "[PUF_log_in_hand]\r\nID=\"17\"\r\nMoment=\"2024-05-01 08:02:00\"\r\nMessage=\" \"line\t1\"\"\r\n"
                    "PostMoment=2024-05-01 08:02:00\r\nText=\" \"line\t1\"\"\r\nRowsBefore=0\r\nWritten=0\r\n");
    TIniFile ini(path);
    const TPufLogInHand hand = ReadPufLogInHand(ini);
    ASSERT_TRUE(hand.held);
    EXPECT_EQ(hand.id, "17");
    EXPECT_EQ(hand.moment, "2024-05-01 08:02:00");
    EXPECT_EQ(hand.message.str(), " \"line\t1\"");
    EXPECT_EQ(hand.text.str(), " \"line\t1\"");
}

}  // namespace
