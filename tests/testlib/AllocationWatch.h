// What the heap is asked for while a watch is running: the largest single block and how far the
// bytes in use rose above where they stood at the start. Read through the sanitizers' allocator
// hooks (the test builds run under AddressSanitizer); in a build without them nothing is seen and
// Available() says so.
#pragma once

#include <atomic>
#include <cstddef>

extern "C" {
// Weak: a build without a sanitizer links, and the watch then sees nothing.
int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                              void (*)(const volatile void*)) __attribute__((weak));
std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
}

namespace testlib {

class AllocationWatch {
public:
    AllocationWatch() {
        static const bool installed = Available() &&
                                      __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
        (void)installed;
        start_ = Available() ? __sanitizer_get_current_allocated_bytes() : 0;
        state().peak.store(start_);
        state().biggest.store(0);
        state().on.store(true);
    }
    ~AllocationWatch() { state().on.store(false); }
    AllocationWatch(const AllocationWatch&) = delete;
    AllocationWatch& operator=(const AllocationWatch&) = delete;

    static bool Available() {
        return __sanitizer_install_malloc_and_free_hooks != nullptr && __sanitizer_get_current_allocated_bytes != nullptr;
    }
    // The largest block asked for since the watch started.
    std::size_t Biggest() const { return state().biggest.load(); }
    // The most bytes in use at once since the start, above what was in use at the start.
    std::size_t Rise() const {
        const std::size_t peak = state().peak.load();
        return peak > start_ ? peak - start_ : 0;
    }

private:
    struct State {
        std::atomic<bool> on{false};
        std::atomic<std::size_t> peak{0};
        std::atomic<std::size_t> biggest{0};
    };
    static State& state() {
        static State s;
        return s;
    }
    static void raise(std::atomic<std::size_t>& to, std::size_t v) {
        std::size_t old = to.load();
        while (v > old && !to.compare_exchange_weak(old, v)) {
        }
    }
    static void onMalloc(const volatile void*, std::size_t size) {
        State& s = state();
        if (!s.on.load()) return;
        raise(s.biggest, size);
        raise(s.peak, __sanitizer_get_current_allocated_bytes());
    }
    static void onFree(const volatile void*) {}
    std::size_t start_ = 0;
};

}  // namespace testlib
