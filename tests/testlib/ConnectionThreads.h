// Waiting for the threads of connections that run on threads of their own (freed connections' threads
// end once their statement or connect has): what they hand back meanwhile is run on this thread, as a
// program without windows runs it.
#pragma once

#include "db/SqlConnection.h"
#include "rtl/MainThread.h"
#include "testlib/Wait.h"

#include <future>

namespace testlib {

// True once at most atMost such threads run.
inline bool WaitForConnectionThreads(int atMost, int timeoutMs = 60000) {
    return WaitUntil([atMost] {
        RunMainThreadWork();
        return TSQLConnection::RunningThreads() <= atMost;
    }, timeoutMs);
}

// Holds a connection's thread with work that waits until Release (or the end of the object): what is
// handed to the connection meanwhile waits behind it, so a test decides when a statement on its way
// comes back, whatever the machine's speed.
class HeldThread {
public:
    explicit HeldThread(TSQLConnection* conn) {
        std::shared_future<void> released = release_.get_future().share();
        conn->Run([released](TSQLSession&) { released.wait(); }, nullptr);
    }
    ~HeldThread() { Release(); }
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;
    void Release() {
        if (released_) return;
        released_ = true;
        release_.set_value();
    }

private:
    std::promise<void> release_;
    bool released_ = false;
};

}  // namespace testlib
