#include "db/ConnectGate.h"

#include "rtl/SysUtils.h"

#include <errmsg.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

// The pause after the first attempt the server left unanswered, and the longest one.
constexpr std::uint32_t kFirstPauseMs = 5000;
constexpr std::uint32_t kLongestPauseMs = 300000;
// A connect that ended this close to its time-out ended by it.
constexpr std::uint64_t kTimeoutSlackMs = 250;

std::uint32_t pauseAfter(unsigned silent) {
    const unsigned doublings = std::min(silent - 1, 6u);
    return std::min(kLongestPauseMs, kFirstPauseMs << doublings);
}

// The server's address as the client library reaches it.
std::string addressOf(const mariadb::ConnectOptions& o) {
    const std::string host = o.Host.empty() ? (o.Socket.empty() ? "127.0.0.1" : "localhost") : o.Host;
    return host + '\n' + std::to_string(o.Port) + '\n' + o.Socket;
}

}  // namespace

TConnectGate& TConnectGate::Of(const mariadb::ConnectOptions& o) {
    static std::mutex* m = new std::mutex;
    static auto* gates = new std::map<std::string, std::unique_ptr<TConnectGate>>;
    std::lock_guard<std::mutex> g(*m);
    std::unique_ptr<TConnectGate>& gate = (*gates)[addressOf(o)];
    if (!gate) gate.reset(new TConnectGate);
    return *gate;
}

bool TConnectGate::GaveUp(const mariadb::Error& e, std::uint64_t elapsedMs, unsigned timeoutSeconds) {
    if (timeoutSeconds == 0) return false;
    if (e.Code != CR_SERVER_LOST && e.Code != CR_SERVER_LOST_EXTENDED) return false;
    return elapsedMs + kTimeoutSlackMs >= std::uint64_t{timeoutSeconds} * 1000;
}

bool TConnectGate::pausePassed(std::uint32_t now) const {
    return silent_ == 0 || now - lastStart_ >= pauseAfter(silent_);
}

void TConnectGate::start(std::uint32_t now) {
    busy_ = true;
    lastStart_ = now;
}

TConnectGate::Verdict TConnectGate::Enter(unsigned waitMs, bool mayProbe, mariadb::Error& failure, bool& probe) {
    probe = false;
    std::unique_lock<std::mutex> g(m_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (away_) {
            failure = why_;
            const std::uint32_t now = GetTickCount();
            if (mayProbe && !busy_ && pausePassed(now)) {
                start(now);
                probe = true;
            }
            return Verdict::Fail;
        }
        if (!busy_) {
            start(GetTickCount());
            return Verdict::Go;
        }
        if (waitMs == 0) {
            changed_.wait(g);
        } else if (changed_.wait_until(g, until) == std::cv_status::timeout && busy_) {
            // Not answered in the time this connect would have waited itself: the server is away until
            // the attempt on its way ends.
            away_ = true;
            why_ = mariadb::Error{
                CR_CONN_HOST_ERROR, "HY000",
                "The server has not answered a connect for " + std::to_string((waitMs + 999) / 1000) + " s"};
            failure = why_;
            return Verdict::Fail;
        }
    }
}

TConnectGate::Verdict TConnectGate::EnterBackground(std::function<void(bool)> follower) {
    std::lock_guard<std::mutex> g(m_);
    if (busy_) {
        followers_.push_back(std::move(follower));
        return Verdict::Follow;
    }
    const std::uint32_t now = GetTickCount();
    if (away_ && !pausePassed(now)) return Verdict::NotNow;
    start(now);
    return Verdict::Go;
}

void TConnectGate::Done(const mariadb::Error* failure, bool gaveUp) {
    std::unique_lock<std::mutex> g(m_);
    if (failure && gaveUp) {
        away_ = true;
        ++silent_;
        why_ = *failure;
    } else {
        // In, refused or turned away by the server: it answered.
        away_ = false;
        silent_ = 0;
    }
    finish(!failure, g);
}

void TConnectGate::Cancel() {
    std::unique_lock<std::mutex> g(m_);
    finish(false, g);
}

void TConnectGate::finish(bool ok, std::unique_lock<std::mutex>& g) {
    busy_ = false;
    std::vector<std::function<void(bool)>> followers;
    followers.swap(followers_);
    changed_.notify_all();
    g.unlock();
    for (const auto& f : followers) f(ok);
}
