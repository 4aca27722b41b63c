// The event queue (many posting threads, one reader) and the daily file's lines and names.
#include "core/EventLog.h"

#include "core/Global.h"
#include "gui/WinApi.h"
#include "rtl/Classes.h"
#include "rtl/IniText.h"
#include "testlib/Clock.h"
#include "testlib/TempDir.h"
#include "testlib/Events.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- The queue -----------------------------------------------------------------------------------

TEST(EventFIFO, SmallCapacityBecomesTenAndAFullRingRefuses) {
    TEventFIFO fifo(3);
    EXPECT_EQ(fifo.Capacity(), 10);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(fifo.Push(AnsiString("e") + IntToStr(i), i));
    EXPECT_FALSE(fifo.Push("eleventh", 0));
    EXPECT_EQ(fifo.GetCount(), 10);
    // Oldest first, and the ring goes round.
    for (int round = 0; round < 3; ++round) {
        AnsiString text;
        TDateTime time = 0;
        std::uint64_t tick = 0;
        int flags = -1;
        ASSERT_TRUE(fifo.Pop(text, time, tick, flags));
        EXPECT_EQ(text, AnsiString("e") + IntToStr(round));
        EXPECT_EQ(flags, round);
        EXPECT_GT(time, 0);
        EXPECT_TRUE(fifo.Push(AnsiString("again") + IntToStr(round), 0));
    }
    EXPECT_EQ(fifo.GetCount(), 10);
}

TEST(EventFIFO, PopOfAnEmptyQueueFails) {
    TEventFIFO fifo(10);
    AnsiString text = "untouched";
    TDateTime time = 0;
    std::uint64_t tick = 0;
    int flags = 0;
    EXPECT_FALSE(fifo.Pop(text, time, tick, flags));
    EXPECT_EQ(text, "untouched");
}

TEST(EventFIFO, ManyPostingThreadsNeverShareASlot) {
    // Eight threads post distinct texts while one reader drains: every accepted text comes out
    // exactly once and whole, every refused one never.
    TEventFIFO fifo(50);
    constexpr int Threads = 8, PerThread = 2000;
    std::atomic<int> accepted{0};
    std::atomic<bool> done{false};
    std::multiset<std::string> seen;
    std::thread reader([&] {
        AnsiString text;
        TDateTime time;
        std::uint64_t tick;
        int flags;
        while (!done || fifo.GetCount() > 0) {
            if (fifo.Pop(text, time, tick, flags)) {
                EXPECT_EQ(flags, std::stoi(text.str().substr(0, text.str().find(':'))));
                seen.insert(text.str());
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::vector<std::thread> writers;
    std::vector<std::vector<std::string>> acceptedTexts(Threads);
    for (int t = 0; t < Threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                // A long text, so a half-copied one would show.
                std::string text = std::to_string(t) + ":" + std::to_string(i) + ":" + std::string(200, char('a' + t));
                if (fifo.Push(text, t)) {
                    ++accepted;
                    acceptedTexts[t].push_back(text);
                }
            }
        });
    for (auto& w : writers) w.join();
    done = true;
    reader.join();
    EXPECT_EQ(static_cast<int>(seen.size()), accepted.load());
    for (const auto& list : acceptedTexts)
        for (const auto& text : list) EXPECT_EQ(seen.count(text), 1u) << text.substr(0, 12);
    EXPECT_GT(accepted.load(), 0);
}

TEST(PostEvent, NullIsRefusedQuietlyAndAFullQueueBeeps) {
    testlib::TakeEvents();
    ResetBeepCount();
    EXPECT_FALSE(PostEvent(static_cast<const char*>(nullptr), 0));
    EXPECT_EQ(EventFIFO.GetCount(), 0);
    EXPECT_EQ(BeepCount(), 0);
    EXPECT_TRUE(PostEvent("", 0));
    EXPECT_EQ(EventFIFO.GetCount(), 1);
    for (int i = 1; i < 400; ++i) ASSERT_TRUE(PostEvent(AnsiString("x"), 0));
    EXPECT_FALSE(PostEvent("the 401st", 0));
    EXPECT_EQ(BeepCount(), 1);
    testlib::TakeEvents();
}

// ---- Lines and files -----------------------------------------------------------------------------

TEST(DailyLog, LineAndFileName) {
    const TDateTime t = EncodeDateTime(2010, 12, 8, 14, 3, 27, 0);
    EXPECT_EQ(FormatLogLine(17, 86412, t, "Ошибка в TFormFlotGraph::Reload()"),
              "17 | 86412 | 08.12.2010 | 14:03:27 | Ошибка в TFormFlotGraph::Reload()");
    // Uptime past the 49.7 days a 32-bit millisecond count could hold.
    EXPECT_EQ(FormatLogLine(1, 5000000ull, EncodeDateTime(2011, 1, 2, 3, 4, 5, 0), ""),
              "1 | 5000000 | 02.01.2011 | 03:04:05 | ");
    SetProgramFileName("/opt/plant/plantmon");
    EXPECT_EQ(DailyLogFileName(t), "/opt/plant/LOG/08_12_2010.log");
    SetProgramFileName("");
}

// A text from a controller or the server may hold anything: each entry stays one line of the day's file,
// the file stays UTF-8, and the text comes back whole from its line.
TEST(DailyLog, AnyTextIsOneLineAndComesBackWhole) {
    testlib::TempDir dir;
    SetProgramFileName(AnsiString(dir / "plantmon"));
    const std::string texts[] = {
        "Ошибка в TFormFlotGraph::Reload()",
        "Lost connection to server\r\n2 | 7 | 01.01.2011 | 00:00:00 | поддельная запись",
        "line\nbreak",
        std::string("nul\0inside", 11),
        "\x1B[31mescape",
        "\xCF\xF3\xF4 1251",  // bytes not in UTF-8
        " blanks at the ends ",
        "%~%0A looks encoded",
        "",
    };
    const TDateTime t = EncodeDateTime(2010, 12, 8, 14, 3, 27, 0);
    // The day's file is the clock's: held, a midnight during the writes cannot split them over two files.
    testlib::TestClock clock(t);
    int n = 0;
    for (const std::string& text : texts) ASSERT_TRUE(AppendDailyLog(FormatLogLine(++n, 5, t, text)));

    const std::string file = testlib::ReadFile(DailyLogFileName(t).str());
    SetProgramFileName("");
    EXPECT_TRUE(IsValidUtf8(file));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "an unfinished line";
        lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), std::size(texts));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string head = std::to_string(i + 1) + " | 5 | 08.12.2010 | 14:03:27 | ";
        ASSERT_EQ(lines[i].substr(0, head.size()), head) << i;
        EXPECT_EQ(IniTextOf(AnsiString(lines[i].substr(head.size()))).str(), texts[i]) << i;
    }
    // A plain text is written as it is.
    EXPECT_EQ(lines[0], "1 | 5 | 08.12.2010 | 14:03:27 | Ошибка в TFormFlotGraph::Reload()");
}

// Files of this process may grow to `bytes` and no further while it stands: a write that would go past
// is cut short there, as on a disk that fills during the write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::size_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cut = old_;
        cut.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
};

// A line the disk took only part of is not in the file at all: the lines written once there is room
// again each stand on a line of their own, none glued to a piece of the lost one.
TEST(DailyLog, ALineTheDiskCutShortLeavesNothingOfItBehind) {
    testlib::TempDir dir;
    SetProgramFileName(AnsiString(dir / "plantmon"));
    SetClockSource([] { return EncodeDateTime(2010, 12, 8, 23, 59, 0, 0); });
    ASSERT_TRUE(AppendDailyLog("first"));
    const std::string name = DailyLogFileName(Now()).str();
    {
        FileSizeLimit room(testlib::ReadFile(name).size() + 10);
        EXPECT_FALSE(AppendDailyLog("a line longer than the room left"));
    }
    EXPECT_TRUE(AppendDailyLog("third"));
    const std::string file = testlib::ReadFile(name);
    SetClockSource({});
    SetProgramFileName("");
    EXPECT_EQ(file, "first\r\nthird\r\n");
}

}  // namespace
