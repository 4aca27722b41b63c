// TDateTime: encoding, decoding at boundaries, arithmetic, FormatDateTime, parsing, SQL text.
#include "RtlTestSupport.h"

#include "rtl/DateUtils.h"
#include "testlib/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <limits>
#include <thread>
#include <vector>

namespace {

// Holds the seven fields DecodeDateTime fills, year down to millisecond; the defaulted == lets one
// EXPECT_EQ compare a whole decoded moment, and the operator<< below prints it on failure.
struct Parts {
    int y, mo, d, h, mi, s, ms;
    bool operator==(const Parts&) const = default;
};

// Value-initialised, so a field DecodeDateTime leaves unset compares as 0 instead of as garbage.
Parts decode(TDateTime t) {
    Parts p{};
    DecodeDateTime(t, p.y, p.mo, p.d, p.h, p.mi, p.s, p.ms);
    return p;
}

// Prints without zero padding, e.g. 2024-3-1 7:0:0.0; only gtest failure messages use it.
std::ostream& operator<<(std::ostream& os, const Parts& p) {
    return os << p.y << "-" << p.mo << "-" << p.d << " " << p.h << ":" << p.mi << ":" << p.s << "." << p.ms;
}

// Midnight of day 45352 (see EncodeKnownDays), so adding a fraction of a day gives a time on that
// date.
const TDateTime kMarch1 = EncodeDate(2024, 3, 1);  // a Friday

}  // namespace

// Day 0 is 1899-12-30 and 1900-01-01 is day 2. DayOfWeek gives 1 for Sunday 2024-03-03 and 6 for
// Friday, so weeks are counted from Sunday.
TEST(DateTime, EncodeKnownDays) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(EncodeDate(2024, 3, 1), 45352);
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585);
    EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    // For a negative day the time is subtracted: day -1 minus 0.25 (06:00) gives -1.25, which
    // decodes back to 06:00 in DecodeRoundsToTheNearestMillisecond.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);  // before 1899 the time still counts forward
    EXPECT_EQ(DayOfWeek(kMarch1), 6);
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3)), 1);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
}

// Every case must do both things: TryEncodeDate returns false, and EncodeDate throws
// EConvertError. The cases are Feb 29 of a common year, months 13 and 0, April 31, years 0 and
// 10000, and day 0.
TEST(DateTime, EncodeRejectsInvalidParts) {
    struct Case {
        int y, m, d;
    } dates[] = {{2023, 2, 29}, {2024, 13, 1}, {2024, 0, 1}, {2024, 4, 31}, {0, 1, 1}, {10000, 1, 1}, {2024, 1, 0}};
    for (auto c : dates) {
        // The sentinel 123 shows that a failed TryEncodeDate leaves its output untouched.
        TDateTime out = 123;
        EXPECT_FALSE(TryEncodeDate(c.y, c.m, c.d, out));
        EXPECT_EQ(out, 123);
        EXPECT_THROW(EncodeDate(c.y, c.m, c.d), EConvertError);
    }
    struct TCase {
        int h, m, s, ms;
    } times[] = {{24, 0, 0, 0}, {-1, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}};
    // Hour 24, minute 60, second 60 and millisecond 1000 all throw, so each upper bound is
    // exclusive; a negative hour throws as well.
    for (auto c : times) EXPECT_THROW(EncodeTime(c.h, c.m, c.s, c.ms), EConvertError);
}

// Decoding rounds to the nearest millisecond and does not truncate: 07:00 minus 0.4 ms reads as
// 07:00:00.000, while minus 0.6 ms reads as 06:59:59.999. A carry moves the minutes, hours and
// date along with it.
TEST(DateTime, DecodeRoundsToTheNearestMillisecond) {
    const TDateTime day = kMarch1;
    struct Case {
        TDateTime value;
        Parts expected;
    } cases[] = {
        // a shift boundary reached by adding hours as fractions of a day
        {day + 7.0 / 24, {2024, 3, 1, 7, 0, 0, 0}},
        {day + 7 * OneHour, {2024, 3, 1, 7, 0, 0, 0}},
        {day + 19 * OneHour, {2024, 3, 1, 19, 0, 0, 0}},
        {day + 7 * OneHour - 1e-10, {2024, 3, 1, 7, 0, 0, 0}},
        {day + 7 * OneHour - 0.4 * OneMillisecond, {2024, 3, 1, 7, 0, 0, 0}},
        {day + 7 * OneHour - 0.6 * OneMillisecond, {2024, 3, 1, 6, 59, 59, 999}},
        // the last moment of a day rounds into the next day, date included
        {day + 1 - 0.4 * OneMillisecond, {2024, 3, 2, 0, 0, 0, 0}},
        {day + 1 - OneMillisecond, {2024, 3, 1, 23, 59, 59, 999}},
        {day + 0.5 + 123 * OneMillisecond, {2024, 3, 1, 12, 0, 0, 123}},
        // before 1899-12-30 the fraction is still the time of that day
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {-0.5, {1899, 12, 30, 12, 0, 0, 0}},
    };
    // Streaming the raw double shows which case failed, down to its noise.
    for (const auto& c : cases) EXPECT_EQ(decode(c.value), c.expected) << c.value;
}

// OneMinute is 1/1440 of a day and has no exact binary form, so 480 additions build up an error.
// Decoding, formatting, DateOf and TimeOf must all still land on 07:00.
TEST(DateTime, MinuteStepsAccumulateToTheShiftBoundary) {
    // 480 one-minute steps from 23:00 land on 07:00 of the next day, not 06:59:59.999.
    TDateTime t = kMarch1 + 23 * OneHour;
    for (int i = 0; i < 480; ++i) t += OneMinute;
    EXPECT_EQ(decode(t), (Parts{2024, 3, 2, 7, 0, 0, 0}));
    EXPECT_EQ(FormatDateTime("dd.mm.yyyy hh:nn:ss", t).str(), "02.03.2024 07:00:00");
    EXPECT_EQ(DateOf(t), kMarch1 + 1);
    // DOUBLE_EQ allows only a few ulps, so TimeOf has to return the rounded time, not the raw
    // fraction with its accumulated error.
    EXPECT_DOUBLE_EQ(TimeOf(t), 7.0 / 24);
}

// NaN, 1e12 (far past year 9999) and infinity are refused with EConvertError. FormatDateTime
// decodes first, so it throws too.
TEST(DateTime, DecodeRefusesValuesOutsideTheCalendar) {
    int y, m, d;
    EXPECT_THROW(DecodeDate(std::numeric_limits<double>::quiet_NaN(), y, m, d), EConvertError);
    EXPECT_THROW(DecodeDate(1e12, y, m, d), EConvertError);
    EXPECT_THROW(FormatDateTime("yyyy", std::numeric_limits<double>::infinity()), EConvertError);
}

// a is 30 s short of 07:00 on day 1 and b is 07:00 on day 3, so the gap is 2 days 30 s. Days,
// hours and minutes drop the part-unit (2880 minutes, not 2880.5) and come out positive whichever
// argument is first. MilliSecondsBetweenRounded keeps the sign: b to a gives -172830000.
TEST(DateTime, Arithmetic) {
    const TDateTime a = EncodeDateTime(2024, 3, 1, 6, 59, 30, 0);
    const TDateTime b = EncodeDateTime(2024, 3, 3, 7, 0, 0, 0);
    EXPECT_EQ(DaysBetween(a, b), 2);
    EXPECT_EQ(HoursBetween(a, b), 48);
    EXPECT_EQ(MinutesBetween(b, a), 2880);
    EXPECT_EQ(SecondsBetween(a, b), 2 * 86400 + 30);
    EXPECT_EQ(MilliSecondsBetweenRounded(b, a), -(2LL * 86400 + 30) * 1000);
    // A difference that is a whole number of seconds except for rounding noise counts fully.
    EXPECT_EQ(SecondsBetween(kMarch1, kMarch1 + 7.0 / 24), 7 * 3600);

    EXPECT_EQ(decode(IncHour(kMarch1, 7)), (Parts{2024, 3, 1, 7, 0, 0, 0}));
    // One minute before midnight of March 1 crosses into Feb 29, since 2024 is a leap year.
    EXPECT_EQ(decode(IncMinute(kMarch1, -1)), (Parts{2024, 2, 29, 23, 59, 0, 0}));
    EXPECT_EQ(decode(IncSecond(kMarch1 + 0.5, 90)), (Parts{2024, 3, 1, 12, 1, 30, 0}));
    EXPECT_EQ(decode(IncMilliSecond(kMarch1, -1)), (Parts{2024, 2, 29, 23, 59, 59, 999}));
    EXPECT_EQ(decode(IncDay(kMarch1 + 0.25, -1)), (Parts{2024, 2, 29, 6, 0, 0, 0}));
    // Jan 31 plus one month has no Feb 31, so the day is clamped to Feb 29 and the 12:00 time is
    // kept.
    EXPECT_EQ(decode(IncMonth(EncodeDate(2024, 1, 31) + 0.5, 1)), (Parts{2024, 2, 29, 12, 0, 0, 0}));
    // Minus 13 months moves from January 2024 to December 2022, crossing a year boundary on the
    // way.
    EXPECT_EQ(decode(IncMonth(EncodeDate(2024, 1, 15), -13)), (Parts{2022, 12, 15, 0, 0, 0, 0}));
    // Exact equality: RoundToMSec must snap a value 1e-10 below 07:00 onto the very double 7/24.
    EXPECT_EQ(RoundToMSec(kMarch1 + 7 * OneHour - 1e-10), kMarch1 + 7.0 / 24);
}

// These cases use the default settings, which give '.' as date separator and Russian month and day
// names. "c" is the short date plus h:nn:ss, with the time left out at midnight; an empty format
// acts as "c". Literal digits such as "00" and "59" are copied through.
TEST(FormatDateTime, PatternsOfTheSystem) {
    const TDateTime t = EncodeDateTime(2024, 3, 1, 7, 5, 9, 45);
    // An evening time checks the 12-hour forms: with am/pm present, hh gives 07 for 19:05, and the
    // marker follows the case of the pattern ("am/pm" gives "pm", "AM/PM" gives "AM").
    const TDateTime evening = EncodeDateTime(2024, 3, 1, 19, 5, 0, 0);
    struct Case {
        const char* format;
        TDateTime value;
        const char* expected;
    } cases[] = {
        {"dd.mm.yyyy hh:nn", t, "01.03.2024 07:05"},
        {"yyyy-mm-dd hh:nn:ss", t, "2024-03-01 07:05:09"},
        {"yyyy-mm-dd hh:nn:00", t, "2024-03-01 07:05:00"},
        {"yyyy-mm-dd hh:00:00", t, "2024-03-01 07:00:00"},
        {"yyyy-mm-dd hh:59:59", t, "2024-03-01 07:59:59"},
        {"dd_mm_yyyy", t, "01_03_2024"},
        {"yyyy_mm_dd", t, "2024_03_01"},
        {"dd mmm yyyy в hh:nn:ss", t, "01 мар 2024 в 07:05:09"},
        {"dd.mm.yyyy", t, "01.03.2024"},
        {"dd.mm", t, "01.03"},
        {"dd.mm hh:nn", t, "01.03 07:05"},
        {"hh:nn:ss", t, "07:05:09"},
        {"hh", t, "07"},
        {" nn ", t, " 05 "},
        {"hh:mm", t, "07:05"},    // "mm" after "hh" is minutes
        {"h:m", t, "7:5"},
        {"mm/dd/yyyy", t, "03.01.2024"},  // '/' is the locale's date separator
        {"MM/DD/YYYY", t, "03.01.2024"},  // tokens ignore case
        {"d.m.yy h:n:s", t, "1.3.24 7:5:9"},
        {"hh:nn:ss.zzz", t, "07:05:09.045"},
        {"mmmm", t, "Март"},
        {"ddd dddd", t, "Пт пятница"},
        {"ddddd", t, "01.03.2024"},
        {"c", t, "01.03.2024 7:05:09"},
        {"c", kMarch1, "01.03.2024"},
        {"tt", evening, "19:05:00"},
        {"hh:nn am/pm", evening, "07:05 pm"},
        {"h AM/PM", t, "7 AM"},
        {"'Смена' hh \"ч\"", t, "Смена 07 ч"},
        {"", t, "01.03.2024 7:05:09"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value).str(), c.expected) << c.format;
}

// Explicit settings take the place of the defaults: '/' and ':' in the pattern become
// DateSeparator and TimeSeparator.
TEST(FormatDateTime, FollowsTheGivenSettings) {
    TFormatSettings fs;
    fs.DateSeparator = '/';
    fs.TimeSeparator = '-';
    const TDateTime t = EncodeDateTime(2024, 3, 1, 7, 5, 0, 0);
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", t, fs).str(), "01/03/2024 07-05");
    // Literal separators are not the locale's: "." stays ".".
    EXPECT_EQ(FormatDateTime("dd.mm", t, fs).str(), "01.03");
}

// Locale text is day.month.year; blanks around it and unpadded fields are accepted.
TEST(DateTimeText, ParsesTheLocaleForms) {
    const TDateTime t = EncodeDateTime(2024, 3, 1, 7, 5, 9, 0);
    EXPECT_EQ(StrToDate("01.03.2024"), kMarch1);
    EXPECT_EQ(StrToDate(" 1.3.2024 "), kMarch1);
    // StrToTime returns only the day fraction, so it is compared with t minus its date. Comparing
    // decoded parts keeps subtraction noise out of the result.
    EXPECT_EQ(decode(StrToTime("7:05:09")), decode(t - kMarch1));
    EXPECT_EQ(decode(StrToTime("7:05")), decode(EncodeTime(7, 5, 0, 0)));
    EXPECT_EQ(decode(StrToTime("07:05 PM")), decode(EncodeTime(19, 5, 0, 0)));
    EXPECT_EQ(decode(StrToDateTime("01.03.2024 7:05:09")), decode(t));
    EXPECT_EQ(decode(StrToDateTime("01.03.2024")), decode(kMarch1));
    EXPECT_EQ(decode(StrToDateTime("2024-03-01 07:05:09")), decode(t));  // database text too
    // Formatting with DateTimeToStr and parsing the text back must give the identical double.
    EXPECT_EQ(StrToDateTime(DateTimeToStr(t)), t);

    // Each string fails for a single reason: empty, day 32, '-' with day-first order, four fields,
    // letters, hour 25, Feb 29 in 2023.
    for (const char* bad : {"", "32.01.2024", "01-03-2024", "1.2.3.4", "abc", "01.03.2024 25:00", "29.02.2023"}) {
        TDateTime out;
        EXPECT_FALSE(TryStrToDateTime(bad, out)) << bad;
    }
    EXPECT_THROW(StrToDate("31.02.2024"), EConvertError);
    EXPECT_THROW(StrToTime("24:00"), EConvertError);
}

TEST(DateTimeText, TwoDigitAndMissingYears) {
    // A date without a year is of the clock's year; held on the year's last moment, so a new year
    // cannot come between the reading and the look at it.
    testlib::TestClock clock(EncodeDateTime(2025, 12, 31, 23, 59, 59, 999));
    int y, m, d;
    // With no year in the text, the year comes from the clock, here 2025.
    DecodeDate(StrToDate("01.03"), y, m, d);
    EXPECT_EQ(y, 2025);
    EXPECT_EQ(m, 3);
    // The two-digit year 24 reads as 2024 while the clock is in 2025.
    DecodeDate(StrToDate("01.03.24"), y, m, d);
    EXPECT_EQ(y, 2024);
}

TEST(SqlDateTime, BothDirections) {
    const TDateTime t = EncodeDateTime(2024, 3, 1, 7, 0, 0, 0);
    // The text is rounded to the millisecond before formatting, so 1e-10 below 07:00 prints
    // 07:00:00 and not 06:59:59.
    EXPECT_EQ(DateTimeToSqlText(t - 1e-10).str(), "2024-03-01 07:00:00");
    EXPECT_EQ(SqlTextToDateTime("2024-03-01 07:00:00"), t);
    EXPECT_EQ(SqlTextToDateTime("2024-03-01"), kMarch1);
    // Six fraction digits are read down to whole milliseconds: .250000 gives 250.
    EXPECT_EQ(decode(SqlTextToDateTime("2024-03-01 07:00:00.250000")), (Parts{2024, 3, 1, 7, 0, 0, 250}));
    // Empty text and the all-zero forms map to 0 (1899-12-30) and do not throw.
    EXPECT_EQ(SqlTextToDateTime(""), 0);
    EXPECT_EQ(SqlTextToDateTime("0000-00-00 00:00:00"), 0);
    EXPECT_EQ(SqlTextToDateTime("0000-00-00"), 0);
    // Rejected: month 13, hour 24, the dotted locale form, and an unpadded hour with no seconds.
    for (const char* bad : {"2024-13-01 00:00:00", "2024-03-01 24:00:00", "01.03.2024", "2024-03-01 7:00", "x"})
        EXPECT_THROW(SqlTextToDateTime(bad), EConvertError) << bad;
}

// SetClockSource replaces what Now, Date and Time read; passing nullptr gives the real clock back.
TEST(Clock, InjectableSource) {
    const TDateTime fixed = EncodeDateTime(2024, 3, 1, 6, 59, 59, 999);
    SetClockSource([&] { return fixed; });
    EXPECT_EQ(Now(), fixed);
    // Date drops the time: 06:59:59.999 on March 1 is still kMarch1.
    EXPECT_EQ(Date(), kMarch1);
    EXPECT_NEAR(Time(), fixed - kMarch1, OneMillisecond / 2);
    SetClockSource(nullptr);
    // The real clock is back: within a day of the system's idea of now (which is UTC here while Now() is
    // local time, so a machine's time zone may put up to 14 hours between them).
    TDateTime real = UnixToDateTime(static_cast<long long>(time(nullptr)));
    // A tolerance of one whole day covers any time-zone offset between local Now() and UTC.
    EXPECT_NEAR(Now(), real, 1.0);
}

// Three threads call Now() without pause while the main thread installs and removes a source 200
// times. Nothing is checked beyond finishing without a crash or hang.
TEST(Clock, SourceMaySwitchWhileOtherThreadsRead) {
    std::vector<std::thread> readers;
    std::atomic<bool> stop{false};
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) (void)Now();
        });
    for (int i = 0; i < 200; ++i) {
        SetClockSource([] { return 1.5; });
        SetClockSource(nullptr);
    }
    // The readers capture stop and the vector by reference, so they must be joined before this
    // scope ends.
    stop = true;
    for (auto& t : readers) t.join();
}

// A whole-second moment is used because DateTimeToUnix works in seconds.
TEST(UnixTime, RoundTrip) {
    const TDateTime t = EncodeDateTime(2024, 3, 1, 7, 0, 0, 0);
    EXPECT_EQ(UnixToDateTime(DateTimeToUnix(t)), t);
}
