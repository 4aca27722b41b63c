// The shared helpers: shift periods and time-range texts at their boundaries, the interpolation
// table, the animation step, the rest of a worker period, decimal points and shading.
#include "core/Global.h"

#include "rtl/SysUtils.h"
#include "testlib/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Compares times as DateTimeToSqlText gives them, as YYYY-MM-DD hh:mm:ss text, so a failure shows
// readable values.
AnsiString Sql(TDateTime t) {
    return DateTimeToSqlText(t);
}

struct ShiftCase {
    int firstChangeStart;
    int dateIncrement;
    int shift;
    const char* start;
    const char* stop;
};

class ShiftPeriodTest : public ::testing::TestWithParam<ShiftCase> {
protected:
    // Each case sets the globals FirstChangeStart and DateIncrement. Putting them back to 7 and 0
    // here holds even when an expectation fails.
    void TearDown() override {
        FirstChangeStart = 7;
        DateIncrement = 0;
    }
};

// With a first change at 7, shift 1 runs from 07:00 to 18:59:59 and shift 2 from 19:00 to 06:59:59
// the next day. Any other shift number spans the whole 24 hours from 07:00. Each stop is one
// second before the next start. A DateIncrement of -1 moves the whole period back a day.
TEST_P(ShiftPeriodTest, GivesInclusiveEndsOfTheShift) {
    const ShiftCase& c = GetParam();
    FirstChangeStart = c.firstChangeStart;
    DateIncrement = c.dateIncrement;
    TDateTime start = 0, stop = 0;
    // The time of day in the date plays no part.
    EXPECT_TRUE(GetShiftPeriod(EncodeDateTime(2010, 3, 15, 14, 30, 0, 0), c.shift, start, stop));
    EXPECT_EQ(Sql(start), c.start);
    EXPECT_EQ(Sql(stop), c.stop);
}

// The last case shows shift 2 starting 12 hours after FirstChangeStart: a start of 0 gives 12:00
// to 23:59:59 on the same day.
INSTANTIATE_TEST_SUITE_P(
    Shifts, ShiftPeriodTest,
    ::testing::Values(ShiftCase{7, 0, 1, "2010-03-15 07:00:00", "2010-03-15 18:59:59"},
                      ShiftCase{7, 0, 2, "2010-03-15 19:00:00", "2010-03-16 06:59:59"},
                      ShiftCase{7, 0, 3, "2010-03-15 07:00:00", "2010-03-16 06:59:59"},
                      // Any other number is the whole day.
                      ShiftCase{7, 0, 0, "2010-03-15 07:00:00", "2010-03-16 06:59:59"},
                      ShiftCase{7, 0, 4, "2010-03-15 07:00:00", "2010-03-16 06:59:59"},
                      ShiftCase{7, 0, -1, "2010-03-15 07:00:00", "2010-03-16 06:59:59"},
                      ShiftCase{7, -1, 1, "2010-03-14 07:00:00", "2010-03-14 18:59:59"},
                      ShiftCase{7, -1, 2, "2010-03-14 19:00:00", "2010-03-15 06:59:59"},
                      ShiftCase{8, 0, 1, "2010-03-15 08:00:00", "2010-03-15 19:59:59"},
                      ShiftCase{0, 0, 2, "2010-03-15 12:00:00", "2010-03-15 23:59:59"}));

// Periods that run over midnight into the next month or year, a leap day, and a date given at the
// last millisecond of its day: the stop lands on the right calendar day, never a second short.
struct CalendarShiftCase {
    // The test encodes this date at 23:59:59.999, so a carry from the milliseconds would show as a
    // wrong day.
    int year, month, day;
    int firstChangeStart;
    int dateIncrement;
    int shift;
    const char* start;
    const char* stop;
};

class ShiftPeriodCalendarTest : public ::testing::TestWithParam<CalendarShiftCase> {
protected:
    void TearDown() override {
        FirstChangeStart = 7;
        DateIncrement = 0;
    }
};

TEST_P(ShiftPeriodCalendarTest, EndsOnTheRightDayAcrossMonthAndYearEnds) {
    const CalendarShiftCase& c = GetParam();
    FirstChangeStart = c.firstChangeStart;
    DateIncrement = c.dateIncrement;
    TDateTime start = 0, stop = 0;
    EXPECT_TRUE(GetShiftPeriod(EncodeDateTime(c.year, c.month, c.day, 23, 59, 59, 999), c.shift, start, stop));
    EXPECT_EQ(Sql(start), c.start);
    EXPECT_EQ(Sql(stop), c.stop);
}

// A first change at 23 puts shift 2 at 23 + 12 = 35 hours after the date's midnight, so Jan 31
// gives Feb 1 11:00. A DateIncrement of 1 takes 2012-02-28 to the leap day, while 2011-02-28 goes
// to Mar 1.
INSTANTIATE_TEST_SUITE_P(
    Shifts, ShiftPeriodCalendarTest,
    ::testing::Values(CalendarShiftCase{2010, 12, 31, 7, 0, 2, "2010-12-31 19:00:00", "2011-01-01 06:59:59"},
                      CalendarShiftCase{2010, 12, 31, 7, 0, 3, "2010-12-31 07:00:00", "2011-01-01 06:59:59"},
                      CalendarShiftCase{2010, 12, 31, 23, 0, 3, "2010-12-31 23:00:00", "2011-01-01 22:59:59"},
                      CalendarShiftCase{2010, 1, 31, 23, 0, 2, "2010-02-01 11:00:00", "2010-02-01 22:59:59"},
                      CalendarShiftCase{2011, 1, 1, 7, -1, 2, "2010-12-31 19:00:00", "2011-01-01 06:59:59"},
                      CalendarShiftCase{2012, 2, 28, 7, 1, 3, "2012-02-29 07:00:00", "2012-03-01 06:59:59"},
                      CalendarShiftCase{2011, 2, 28, 7, 1, 1, "2011-03-01 07:00:00", "2011-03-01 18:59:59"},
                      CalendarShiftCase{2010, 4, 30, 0, 0, 3, "2010-04-30 00:00:00", "2010-04-30 23:59:59"}));

// FirstChangeStart is reset by hand here, because this test has no TearDown.
TEST(ShiftPeriod, HourOutsideTheDayRaisesTheConversionError) {
    FirstChangeStart = 24;
    TDateTime start = 0, stop = 0;
    EXPECT_THROW(GetShiftPeriod(EncodeDate(2010, 3, 15), 1, start, stop), EConvertError);
    FirstChangeStart = 7;
}

// True selects RecMoment and false selects PostMoment. Both bounds are inclusive, and hours below
// ten keep their leading zero, as in 09.
TEST(TimeRangeWhere, NamesTheColumnInBothComparisonsWithZeroPaddedTimes) {
    const TDateTime from = EncodeDateTime(2010, 3, 5, 9, 0, 0, 0);
    const TDateTime to = EncodeDateTime(2010, 3, 5, 18, 59, 59, 0);
    EXPECT_EQ(MakeTimeRangeWhere(from, to, true),
              " where RecMoment >= '2010-03-05 09:00:00' and RecMoment <= '2010-03-05 18:59:59'");
    EXPECT_EQ(MakeTimeRangeWhere(from, to, false),
              " where PostMoment >= '2010-03-05 09:00:00' and PostMoment <= '2010-03-05 18:59:59'");
}

// The separators are switched, yet the text still uses - and :. The saved settings are put back
// for later tests.
TEST(TimeRangeWhere, IsTheSameWhateverTheLocale) {
    TFormatSettings saved = FormatSettings();
    FormatSettings().DateSeparator = '/';
    FormatSettings().TimeSeparator = '.';
    EXPECT_EQ(MakeTimeRangeWhere(EncodeDateTime(2010, 3, 15, 7, 0, 0, 0), EncodeDateTime(2010, 3, 15, 18, 59, 59, 0), true),
              " where RecMoment >= '2010-03-15 07:00:00' and RecMoment <= '2010-03-15 18:59:59'");
    FormatSettings() = saved;
}

// ---- InterpolateTable ----------------------------------------------------------------------------

TInterpTable Table(std::initializer_list<std::pair<double, double>> points) {
    // Copies the points in the order given and sets count, so InterpolateTable receives unsorted
    // tables.
    TInterpTable t;
    for (auto [x, y] : points) {
        t.x[t.count] = x;
        t.y[t.count] = y;
        ++t.count;
    }
    return t;
}

struct InterpCase {
    double x;
    bool clamp;
    double expected;
};

// For (0,0), (10,100), (20,150), x=15 gives 100 + 0.5 * 50 = 125. x=25 extends the last segment at
// slope 5 to 175. x=-5 extends the first segment at slope 10 to -50, and the clamp raises that to
// 0. All three orders give the same results.
TEST(InterpolateTable, ThreePointsInAnyOrder) {
    const InterpCase cases[] = {
        {5, false, 50},    {10, false, 100}, {15, false, 125}, {25, false, 175},
        {-5, false, -50},  {-5, true, 0},    {0, false, 0},    {20, false, 150},
    };
    const TInterpTable orders[] = {
        Table({{0, 0}, {10, 100}, {20, 150}}),
        Table({{20, 150}, {0, 0}, {10, 100}}),
        Table({{10, 100}, {20, 150}, {0, 0}}),
    };
    for (const TInterpTable& t : orders)
        for (const InterpCase& c : cases)
            EXPECT_DOUBLE_EQ(InterpolateTable(c.x, &t, c.clamp), c.expected) << "x=" << c.x << " first x=" << t.x[0];
}

TEST(InterpolateTable, DegenerateTables) {
    // A null table, a count of 0 and a count of 100 all give 0.
    EXPECT_EQ(InterpolateTable(5, nullptr, false), 0);
    TInterpTable none = Table({{0, 1}, {10, 2}});
    none.count = 0;
    EXPECT_EQ(InterpolateTable(5, &none, false), 0);
    none.count = 100;
    EXPECT_EQ(InterpolateTable(5, &none, false), 0);
    // One point: its y, even negative under the clamp.
    TInterpTable one = Table({{3, -7}});
    EXPECT_EQ(InterpolateTable(100, &one, true), -7);
    // Two points on the same x: the first y.
    TInterpTable vertical = Table({{4, 1}, {4, 9}});
    EXPECT_EQ(InterpolateTable(10, &vertical, false), 1);
    // Two points extrapolate both ways; the clamp cuts a negative result.
    TInterpTable two = Table({{10, 0}, {0, 100}});
    // The two points give a slope of -10: x=15 gives -50, and x=-1 gives 110.
    EXPECT_DOUBLE_EQ(InterpolateTable(15, &two, false), -50);
    EXPECT_DOUBLE_EQ(InterpolateTable(15, &two, true), 0);
    EXPECT_DOUBLE_EQ(InterpolateTable(-1, &two, false), 110);
}

TEST(InterpolateTable, RepeatedOutermostXGivesThatPointsY) {
    // Beyond the table with no second distinct x on that side: the outermost y.
    TInterpTable t = Table({{10, 1}, {10, 2}, {10, 3}});
    EXPECT_EQ(InterpolateTable(20, &t, false), 1);
    EXPECT_EQ(InterpolateTable(0, &t, false), 1);
    // An exact hit gives the first matching point's y.
    EXPECT_EQ(InterpolateTable(10, &t, false), 1);
}

// ---- CyclicStep, worker periods ------------------------------------------------------------------

TEST(CyclicStep, WrapsBothWays) {
    // Stepping 99.9 by 0.25 passes 100 and wraps to 0. Stepping 0.05 by -0.1 goes below 0 and
    // wraps to 100. A value of exactly 100 with no step stays 100.
    EXPECT_EQ(CyclicStep(99.9, 100, 0.25, 0), 0);
    EXPECT_EQ(CyclicStep(0.05, 100, -0.1, 0), 100);
    EXPECT_EQ(CyclicStep(100, 100, 0, 0), 100);
    EXPECT_DOUBLE_EQ(CyclicStep(50, 100, 0.25, 0), 50.25);
}

// 970 ms used of a 980 ms period leaves 10 ms, which is raised to 50. Using the whole period or
// more gives 200.
TEST(RestOfPeriod, AtLeastFiftyAndTwoHundredAfterAnOverrun) {
    struct {
        std::uint32_t elapsed, period, rest;
    } cases[] = {{970, 980, 50}, {0, 980, 980}, {900, 980, 80}, {980, 980, 200}, {1200, 980, 200}};
    for (auto c : cases) EXPECT_EQ(RestOfPeriod(1000, c.period, 1000 + c.elapsed), c.rest) << c.elapsed;
    // The tick count wraps after 49.7 days; the difference stays right.
    EXPECT_EQ(RestOfPeriod(0xFFFFFF00u, 980, 0x00000010u), 980u - 0x110u);
}

TEST(WaitRestOfPeriod, TheStopFlagEndsTheWaitWhetherSetBeforeOrDuringIt) {
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "set before" : "set during");
        // Shared with the waiter, which outlives the test if the flag does not end its hour.
        struct Wait {
            std::atomic<bool> stop{false}, done{false};
            std::atomic<pid_t> tid{0};
        };
        // Held by shared_ptr, so a detached waiter never touches freed test memory.
        auto w = std::make_shared<Wait>();
        w->stop = before;
        std::thread waiter([w] {
            w->tid = gettid();
            // An hour-long period means only the stop flag can end the wait within the 30-second
            // limit.
            WaitRestOfPeriod(GetTickCount(), 3600 * 1000, &w->stop);
            w->done = true;
        });
        if (!before) {
            // The flag is set only after the waiter's thread is seen asleep, so it is truly set
            // during the wait.
            ASSERT_TRUE(testlib::WaitUntil([&] { return w->tid != 0 && testlib::ThreadSleeps(w->tid); }, 30000));
            w->stop = true;
        }
        const bool ended = testlib::WaitUntil([&] { return w->done.load(); }, 30000);
        EXPECT_TRUE(ended);
        if (ended) waiter.join();
        else waiter.detach();
    }
}

// ---- Texts and colours ---------------------------------------------------------------------------

TEST(FloatToDotText, AlwaysAPoint) {
    TFormatSettings saved = FormatSettings();
    // Even with a comma set as the decimal separator, the text uses a point. It has no trailing
    // zeros, so 7 gives 7, and no grouping, so 1234567.5 stays as it is.
    FormatSettings().DecimalSeparator = ',';
    EXPECT_EQ(FloatToDotText(12.5), "12.5");
    EXPECT_EQ(FloatToDotText(-0.25), "-0.25");
    EXPECT_EQ(FloatToDotText(7), "7");
    EXPECT_EQ(FloatToDotText(1234567.5), "1234567.5");
    FormatSettings() = saved;
}

TEST(ShadeColor, ScalesEachChannelOnItsOwn) {
    struct {
        TColor in, lighter, darker;
    } cases[] = {
        {RGB(255, 0, 0), RGB(255, 0, 0), RGB(204, 0, 0)},
        {RGB(100, 0, 1), RGB(120, 0, 1), RGB(80, 0, 0)},
        {RGB(211, 211, 211), RGB(253, 253, 253), RGB(168, 168, 168)},
        {RGB(10, 212, 10), RGB(10, 212, 10), RGB(8, 169, 8)},
        {clBlack, clBlack, clBlack},
    };
    // Darker is each channel times 0.8, truncated: 211 gives 168 and 1 gives 0. Lighter follows
    // the listed cases, with pure red and (10,212,10) left as they are.
    for (auto c : cases) {
        TColor lighter = -1, darker = -1;
        ShadeColor(c.in, lighter, darker);
        EXPECT_EQ(lighter, c.lighter) << std::hex << c.in;
        EXPECT_EQ(darker, c.darker) << std::hex << c.in;
    }
}

TEST(ShadeColor, ResolvesSystemColoursFirst) {
    TColor lighter = 0, darker = 0;
    ShadeColor(clBtnFace, lighter, darker);
    // clBtnFace is a system colour constant. The expected darker shade is worked out from its
    // ColorToRGB value, while lighter is only checked to be non-negative.
    const TColor rgb = ColorToRGB(clBtnFace);
    EXPECT_EQ(darker, RGB(int(GetRValue(rgb) * 0.8), int(GetGValue(rgb) * 0.8), int(GetBValue(rgb) * 0.8)));
    EXPECT_GE(lighter, 0);
}

}  // namespace
