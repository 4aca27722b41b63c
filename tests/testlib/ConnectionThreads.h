// Waiting for the threads of connections that run on threads of their own (freed connections' threads
// end once their statement or connect has): what they hand back meanwhile is run on this thread, as a
// program without windows runs it.
#pragma once

#include "db/SqlConnection.h"
#include "rtl/MainThread.h"
#include "testlib/Wait.h"

#include <functional>

namespace testlib {

// True once cond holds, what the connection threads handed back meanwhile having run.
inline bool SettleConnections(const std::function<bool()>& cond, int timeoutMs = 30000) {
    return WaitUntil([&] {
        RunMainThreadWork();
        return cond();
    }, timeoutMs);
}

// True once at most atMost such threads run.
inline bool WaitForConnectionThreads(int atMost, int timeoutMs = 60000) {
    return SettleConnections([atMost] { return TSQLConnection::RunningThreads() <= atMost; }, timeoutMs);
}

}  // namespace testlib
