// Waiting in tests for something another thread or process does: a condition polled against a
// deadline, the milliseconds since a moment, whether a thread sleeps in a blocking call, and how much
// of a stretch of time a thread spent waiting for a core.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace testlib {

using Clock = std::chrono::steady_clock;

inline long long MsSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// Polls cond every 5 ms until it holds or timeoutMs have passed; the last look decides. The bound is
// generous: a condition that holds ends the wait at once, and one a busy machine (or a sanitizer's
// build) is slow to reach must not fail for that.
inline bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = 60000) {
    const auto t0 = Clock::now();
    for (;;) {
        if (cond()) return true;
        if (MsSince(t0) >= timeoutMs) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Whether a thread of this process sleeps in a blocking call (state S in its /proc stat line): a
// thread that was about to wait on a descriptor is then waiting on it.
inline bool ThreadSleeps(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// Where the thread that made it spent its time since: on the clock, and of that the time it waited for
// a core while it could have run (the scheduler's run delay) and the time it ran. On a busy machine the
// wait for a core grows without bound, and the time it runs grows with the build (several times under
// ThreadSanitizer); what is left is the time it slept: in a read, a lock, a wait. A test that means
// "this never waits on the network" bounds that, not the time on the clock. Where the system does not
// tell these figures, none is counted.
class ThreadTime {
public:
    ThreadTime() : tid_(::gettid()), at_(Clock::now()), start_(read()) {}
    // Milliseconds on the clock since then.
    long long Ms() const { return MsSince(at_); }
    // Of those, the milliseconds it waited for a core.
    long long QueuedMs() const { return (read().queued - start_.queued) / 1000000; }
    // The milliseconds it ran.
    long long RanMs() const { return (read().running - start_.running) / 1000000; }
    // What is neither: the milliseconds it slept.
    long long SleptMs() const {
        const Figures now = read();
        const long long ms = Ms();
        return ms - (now.running - start_.running + now.queued - start_.queued) / 1000000;
    }

private:
    struct Figures {
        long long running = 0, queued = 0;
    };
    // The thread's time on a core and its run delay so far (its schedstat line), 0 when unknown.
    Figures read() const {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid_) + "/schedstat");
        Figures f;
        if (!(stat >> f.running >> f.queued)) return {};
        return f;
    }

    pid_t tid_;
    Clock::time_point at_;
    Figures start_;
};

}  // namespace testlib
