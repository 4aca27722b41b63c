// A program whose connection threads end only after the process has begun to end, past the client
// library's own clean-up at exit: one connection connects on purpose on its own thread and asks for a
// connect in the background, both refused by a port nobody listens on. Run by ProcessEndTest, which
// reads its exit status and what the leak checker says on its standard error.
#include "db/SqlConnection.h"
#include "rtl/MainThread.h"
#include "testlib/Wait.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<bool> ending{false};
std::atomic<int> started{0}, gone{0};
// How long the probe waits for anything: far beyond a refused connect on a busy machine.
constexpr int kWaitMs = 60000;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // Registered before the client library is set up, so it runs after that library's clean-up (and
    // the crypto library's under it): it holds the end of the process until every connection thread
    // has ended entirely, its thread-local state released.
    std::atexit([] {
        ending = true;
        (void)testlib::WaitUntil([] { return gone.load() >= started.load(); }, kWaitMs);
    });
    SetSQLThreadStarter([](std::function<void()> body) {
        ++started;
        return std::thread([body = std::move(body)]() mutable {
            std::thread work([&body] {
                body();
                // Until the process ends, however long that takes.
                while (!testlib::WaitUntil([] { return ending.load(); }, kWaitMs)) {
                }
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
        (void)testlib::WaitUntil([&opened] {
            RunMainThreadWork();
            return opened;
        }, kWaitMs);
        c.ConnectInBackground();
        (void)testlib::WaitUntil([&c] { return !c.ConnectingInBackground(); }, kWaitMs);
        if (!opened || c.ConnectingInBackground()) return 3;
    }
    return 0;
}
