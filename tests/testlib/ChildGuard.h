// A program a test started: ended and reaped when the test leaves early (a failed assertion), so no
// child outlives its test.
#pragma once

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>

namespace testlib {

struct ChildGuard {
    pid_t pid = 0;
    ChildGuard() = default;
    explicit ChildGuard(pid_t p) : pid(p) {}
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;
    ~ChildGuard() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

}  // namespace testlib
