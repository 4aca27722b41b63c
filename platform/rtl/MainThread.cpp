#include "rtl/MainThread.h"

#include <deque>
#include <mutex>

namespace {

// Never freed: a thread may post while the program ends, after the static objects have gone.
struct Posting {
    std::mutex m;
    TMainThreadPoster poster;
    std::deque<TMainThreadWork> queue;
};

Posting& posting() {
    static Posting* p = new Posting;
    return *p;
}

}  // namespace

void SetMainThreadPoster(TMainThreadPoster poster) {
    Posting& p = posting();
    std::lock_guard<std::mutex> g(p.m);
    p.poster = std::move(poster);
    // What waits already goes the new way, in its order.
    if (!p.poster) return;
    while (!p.queue.empty()) {
        p.poster(std::move(p.queue.front()));
        p.queue.pop_front();
    }
}

void PostToMainThread(TMainThreadWork work) {
    Posting& p = posting();
    std::lock_guard<std::mutex> g(p.m);
    if (p.poster) p.poster(std::move(work));
    else p.queue.push_back(std::move(work));
}

int RunMainThreadWork() {
    Posting& p = posting();
    int n = 0;
    for (;;) {
        TMainThreadWork work;
        {
            std::lock_guard<std::mutex> g(p.m);
            if (p.queue.empty()) return n;
            work = std::move(p.queue.front());
            p.queue.pop_front();
        }
        ++n;
        work();
    }
}
