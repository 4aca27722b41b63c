// A database host that stops answering, as one does whose network drops: a port on 127.0.0.1 that
// passes every connection through to the test server until it is silenced. From then on nothing passes
// either way on the connections it has, and new ones are accepted and held without a byte. Brought
// back (Speak), it closes what it held (their clients fail at once) and passes new connections again;
// answering again (Answer), it goes on like a server that was stopped and continues: what it held goes
// through to the server, and what it froze passes again. It owns its thread and every socket, and
// closes them when it goes. Silence, Speak and Answer return once its thread has taken them up: on a
// busy machine that thread may not run for a while after being asked, and a statement sent meanwhile
// would still pass, or a host silenced and brought back at once would close nothing.
//
// It can fall silent at a statement of the test's choice: the first piece a client sends that holds a
// marker (a statement's text, "COMMIT") is passed to the server, or not, and from then on nothing more
// passes, so the server has run the statement (or never sees it) and its answer never reaches the
// client. Brought back, the client's wait for that answer fails at once.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testlib/Wait.h"

namespace testlib {

class SilentHost {
public:
    SilentHost(const std::string& upstreamHost, unsigned upstreamPort) : upstreamHost_(upstreamHost), upstreamPort_(upstreamPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0) return;
        thread_ = std::thread([this] { run(); });
    }
    ~SilentHost() {
        stop_ = true;
        wake();
        if (thread_.joinable()) thread_.join();
        for (int fd : {listen_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    // 0 when the port could not be opened.
    unsigned Port() const { return port_; }
    std::string HostName() const { return "127.0.0.1:" + std::to_string(port_); }

    // From its return nothing passes either way.
    void Silence() { turn(true, false); }
    // From its return what was held or frozen is closed and new connections pass.
    void Speak() { turn(false, false); }
    // From its return what was held goes through to the server and what was frozen passes again.
    void Answer() { turn(false, true); }
    // Falls silent at the next piece a client sends holding marker (once skip such pieces have passed),
    // after passing it when passIt.
    void SilenceAt(const std::string& marker, bool passIt, int skip = 0) {
        std::lock_guard<std::mutex> g(markerLock_);
        marker_ = marker;
        passMarker_ = passIt;
        skipMarker_ = skip;
    }
    // Pieces that made it fall silent so far.
    int SilencedAtMarker() const { return silencedAtMarker_.load(); }
    // Connections accepted while silent, and those of them whose client has not given up yet.
    int Held() const { return held_.load(); }
    // Connections accepted so far, passed or held: the connects made to the server behind it. A client
    // whose connect has ended was accepted by then.
    int Accepted() const { return accepted_.load(); }
    int HeldOpen() const { return heldOpen_.load(); }

private:
    struct Pair {
        int client, server;
    };

    void wake() {
        const char c = 1;
        if (wake_[1] >= 0) (void)!::write(wake_[1], &c, 1);
    }
    void turn(bool silent, bool letThrough) {
        letThrough_ = letThrough;
        silent_ = silent;
        const unsigned asked = ++asked_;
        wake();
        if (!thread_.joinable()) return;
        if (!WaitUntil([&] { return seen_.load() >= asked; }, 60000))
            throw std::runtime_error("the silent host's thread did not take up the change");
    }
    int connectUpstream() const {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(upstreamPort_));
        ::inet_pton(AF_INET, upstreamHost_.c_str(), &a.sin_addr);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    }
    // Passes what one side has to the other; false when either side has ended. What a client sends is
    // looked at for the marker.
    bool pass(int from, int to, bool fromClient) {
        char buf[16384];
        const ssize_t n = ::recv(from, buf, sizeof buf, 0);
        if (n <= 0) return false;
        if (fromClient) {
            std::lock_guard<std::mutex> g(markerLock_);
            if (!marker_.empty() && std::string(buf, static_cast<std::size_t>(n)).find(marker_) != std::string::npos &&
                skipMarker_-- <= 0) {
                marker_.clear();
                silent_ = true;
                fellSilent_ = true;
                ++silencedAtMarker_;
                if (!passMarker_) return true;
                return sendAll(to, buf, n);
            }
        }
        return sendAll(to, buf, n);
    }
    static bool sendAll(int to, const char* buf, ssize_t n) {
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::send(to, buf + done, static_cast<std::size_t>(n - done), MSG_NOSIGNAL);
            if (w <= 0) return false;
            done += w;
        }
        return true;
    }
    void run() {
        std::vector<Pair> pairs;
        std::vector<int> held;
        bool wasSilent = false;
        while (!stop_) {
            // The change asked for is read before the state it set, so a change seen is a state seen.
            const unsigned asked = asked_.load();
            const bool silent = silent_.load();
            // Fallen silent at a marker during the last round counts as silent then: a test that saw it
            // fall silent may bring it back before this round starts, and what it froze is then let go
            // (or passed again) all the same, never passed on as if nothing had happened.
            if ((wasSilent || fellSilent_) && !silent) {
                if (letThrough_.load()) {
                    // Answering: what was held reaches the server now, in the order it came.
                    for (int fd : held) {
                        if (const int s = connectUpstream(); s >= 0) pairs.push_back({fd, s});
                        else ::close(fd);
                    }
                } else {
                    // Back: what was held or frozen is let go.
                    for (int fd : held) ::close(fd);
                    for (const Pair& p : pairs) ::close(p.client), ::close(p.server);
                    pairs.clear();
                }
                held.clear();
                heldOpen_ = 0;
            }
            wasSilent = silent;
            fellSilent_ = false;
            // From here on this round passes nothing while silent.
            seen_ = asked;
            std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listen_, POLLIN, 0}};
            // Held connections are watched only for their client's close; frozen ones not at all.
            for (int fd : held) fds.push_back({fd, POLLIN, 0});
            if (!silent)
                for (const Pair& p : pairs) fds.push_back({p.client, POLLIN, 0}), fds.push_back({p.server, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents) {
                char drain[64];
                (void)!::read(wake_[0], drain, sizeof drain);
            }
            std::size_t i = 2;
            std::vector<int> stillHeld;
            for (int fd : held) {
                if (fds[i++].revents) {
                    ::close(fd);  // the client gave up (it never sends first)
                    --heldOpen_;
                } else {
                    stillHeld.push_back(fd);
                }
            }
            held.swap(stillHeld);
            if (!silent) {
                std::vector<Pair> alive;
                for (const Pair& p : pairs) {
                    const short c = fds[i++].revents, s = fds[i++].revents;
                    bool ok = true;
                    // Fallen silent at a marker on the way: nothing more passes from here, even when the
                    // test has brought it back meanwhile (the next round lets go of what it froze).
                    if (c && !silent_ && !fellSilent_) ok = pass(p.client, p.server, true);
                    if (ok && s && !silent_ && !fellSilent_) ok = pass(p.server, p.client, false);
                    if (ok) {
                        alive.push_back(p);
                    } else {
                        ::close(p.client);
                        ::close(p.server);
                    }
                }
                pairs.swap(alive);
            }
            if (fds[1].revents) {
                const int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) continue;
                ++accepted_;
                if (silent_.load() || fellSilent_) {
                    held.push_back(c);
                    ++held_;
                    ++heldOpen_;
                } else if (const int s = connectUpstream(); s >= 0) {
                    pairs.push_back({c, s});
                } else {
                    ::close(c);
                }
            }
        }
        for (int fd : held) ::close(fd);
        for (const Pair& p : pairs) ::close(p.client), ::close(p.server);
    }

    std::string upstreamHost_;
    unsigned upstreamPort_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    unsigned port_ = 0;
    std::atomic<bool> stop_{false}, silent_{false}, letThrough_{false};
    std::atomic<int> held_{0}, heldOpen_{0}, silencedAtMarker_{0}, accepted_{0};
    std::atomic<unsigned> asked_{0}, seen_{0};  // changes asked for, and taken up by the thread
    std::mutex markerLock_;
    std::string marker_;
    bool passMarker_ = false;
    int skipMarker_ = 0;
    bool fellSilent_ = false;  // the thread's own: a marker silenced it during this round
    std::thread thread_;
};

}  // namespace testlib
