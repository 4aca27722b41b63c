// A program whose connection threads end only after the process has begun to end, past the client
// library's own clean-up at exit: one connection connects on purpose on its own thread and asks for a
// connect in the background, both refused by a port nobody listens on. Run by ProcessEndTest, which
// reads its exit status and what the leak checker says on its standard error.
#include "db/SqlConnection.h"
#include "rtl/MainThread.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<bool> ending{false};
std::atomic<int> started{0}, gone{0};

void nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Registered before the client library is set up, so it runs after that library's clean-up (and
    // the crypto library's under it): it holds the end of the process until every connection thread
    // has ended entirely, its thread-local state released.
    std::atexit([] {
        ending = true;
        for (int i = 0; i < 60000 && gone.load() < started.load(); ++i) nap();
    });
    SetSQLThreadStarter([](std::function<void()> body) {
        ++started;
        return std::thread([body = std::move(body)]() mutable {
            std::thread work([&body] {
                body();
                while (!ending) nap();
            });
            work.join();
            ++gone;
        });
    });
    {
        TSQLConnection c(nullptr);
        c.Params()->SetValue("HostName", argv[1]);
        c.SetOwnThread(true);
        bool opened = false;
        c.OpenAsync([&opened](std::exception_ptr) { opened = true; });
        for (int i = 0; i < 60000 && !opened; ++i) {
            RunMainThreadWork();
            nap();
        }
        c.ConnectInBackground();
        for (int i = 0; i < 60000 && c.ConnectingInBackground(); ++i) nap();
        if (!opened || c.ConnectingInBackground()) return 3;
    }
    return 0;
}
