#pragma once

#include <exception>
#include <functional>
#include <vector>

// Takes the work queued in queue (work queued while it runs waits for the next call) and runs each
// piece in the order queued, through run when one is given: a failure of one leaves the others to
// run, and the first failure is returned for the caller to raise once all have run.
inline std::exception_ptr RunQueuedWork(std::vector<std::function<void()>>& queue,
                                        const std::function<void(const std::function<void()>&)>& run = {}) {
    std::vector<std::function<void()>> waiting;
    waiting.swap(queue);
    std::exception_ptr failure;
    for (const auto& work : waiting) {
        try {
            if (run)
                run(work);
            else
                work();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    return failure;
}
