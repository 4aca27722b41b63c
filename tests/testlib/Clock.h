// The program's clock held by a test: every Now() and Date() reads the moment the test set, so a
// test never depends on the time of day it happens to run at (a midnight or a new year between two
// readings).
#pragma once

#include "rtl/DateUtils.h"

#include <atomic>

namespace testlib {

// The time every Now() of the program reads while the object lives: 2024-05-01 10:00:00 until a
// test moves it.
class TestClock {
public:
    TestClock() {
        SetClockSource([this] {
            const TDateTime step = step_.load();
            return step == 0 ? now_.load() : now_.fetch_add(step);
        });
    }
    explicit TestClock(TDateTime t) : TestClock() { Set(t); }
    ~TestClock() { SetClockSource(nullptr); }
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;
    void Set(TDateTime t) { now_.store(t); }
    // A time of that day.
    void Set(int h, int n, int s) { Set(EncodeDateTime(2024, 5, 1, h, n, s, 0)); }
    TDateTime Get() const { return now_.load(); }
    // From now on every reading moves the clock on by `each` (a day: a midnight between any two
    // readings), which shows code that takes one moment in two readings.
    void StepEachReading(TDateTime each) { step_.store(each); }

private:
    std::atomic<TDateTime> now_{EncodeDateTime(2024, 5, 1, 10, 0, 0, 0)};
    std::atomic<TDateTime> step_{0};
};

}  // namespace testlib
