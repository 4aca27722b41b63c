/*
 * Tests TTcpSocket and TTcpServer over loopback. The client tests talk to Peer, which runs a
 * script with raw socket calls on one accepted connection on its own thread. ReceiveUntilClosed
 * and ReceiveText turn TTcpSocket::Receive results into strings. The server tests connect Client
 * objects, which count as served only once the server's greeting arrives, to a TTcpServer that
 * runs EchoClient or a variation per connection. Covered are resolution, block transfers,
 * time-outs, connect failures and cancellation, ending a blocked receive from another thread,
 * throwing procedures, running out of descriptors, and ending clients on stop or destruction.
 */
#include "sys/Sockets.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using systest::MsSince;
using systest::WaitUntil;

namespace {

int LoopbackListener(int backlog, int& port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) return -1;
    socklen_t len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    return fd;
}

// A loopback peer written directly on the socket calls, so that a fault of the server class cannot
// hide one of the client. It accepts one connection and runs a script on it.
class Peer {
public:
    // The listener exists before the constructor returns, so Port is valid and a client connect
    // cannot race it. The thread waits up to 5 s for one connection, runs the script on it, then
    // closes it.
    explicit Peer(std::function<void(int fd)> script) {
        listener_ = LoopbackListener(4, port_);
        thread_ = std::thread([this, script] {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return;
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) return;
            script(fd);
            close(fd);
        });
    }
    ~Peer() {
        // Joins first, so the script must end on its own. DrainUntilClosed bounds that wait with
        // its 500 polls of 10 ms.
        thread_.join();
        close(listener_);
    }
    int Port() const { return port_; }

    // Reads until the other side closes (at most 5 s) and returns what came.
    static std::string DrainUntilClosed(int fd) {
        std::string got;
        // At most 500 polls of 10 ms. A receive of 0 (an orderly close) or an error ends the loop
        // at once.
        for (int i = 0; i < 500; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) <= 0) continue;
            char buf[512];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    // MSG_NOSIGNAL makes a send on a closed connection fail instead of raising SIGPIPE; the result
    // is ignored.
    static void SendText(int fd, const std::string& s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Everything until the peer closes, at most limitMs.
std::string ReceiveUntilClosed(TTcpSocket& s, TReceiveResult& last, int limitMs = 3000) {
    std::string all;
    auto t0 = std::chrono::steady_clock::now();
    char buf[256];
    int got = 0;
    // Receives in 100 ms steps and keeps the latest result. The loop continues through data and
    // time-outs and stops at rrClosed, rrError or limitMs, so last tells the caller how it ended.
    do {
        last = s.Receive(buf, sizeof buf, got, 100);
        if (last == rrData) all.append(buf, static_cast<std::size_t>(got));
    } while ((last == rrData || last == rrTimeout) && MsSince(t0) < limitMs);
    return all;
}

std::string ReceiveText(TTcpSocket& s, uint32_t timeoutMs, TReceiveResult& r) {
    char buf[256];
    int got = 0;
    r = s.Receive(buf, sizeof buf, got, timeoutMs);
    // Builds the string from got alone, so a time-out or a close that leaves got at 0 gives an
    // empty string.
    return std::string(buf, static_cast<std::size_t>(got));
}

}  // namespace

TEST(TcpSocket, ResolvesDottedAddressesAndHostNames) {
    struct Case {
        const char* host;
        bool ok;
        const char* dotted;
    };
    const Case cases[] = {
        {"127.0.0.1", true, "127.0.0.1"},
        {"192.168.3.1", true, "192.168.3.1"},
        {"localhost", true, "127.0.0.1"},
        {"300.1.1.1", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        uint32_t a = 0;
        EXPECT_EQ(TTcpSocket::ResolveIPv4(c.host, a), c.ok) << c.host;
        if (!c.ok) continue;
        char buf[INET_ADDRSTRLEN];
        in_addr ia{a};
        EXPECT_STREQ(inet_ntop(AF_INET, &ia, buf, sizeof buf), c.dotted) << c.host;
    }
}

TEST(TcpSocket, QueryAndReplyInBlocks) {
    std::string request;
    // firstTaken holds back the second block until the client has received the first, so the two
    // blocks cannot merge into one receive.
    std::atomic<bool> firstTaken{false};
    Peer peer([&](int fd) {
        char buf[64];
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) > 0) {
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0) request.assign(buf, static_cast<std::size_t>(n));
        }
        Peer::SendText(fd, "AB");
        WaitUntil([&] { return firstTaken.load(); }, 30000);
        Peer::SendText(fd, "ABC");
        Peer::DrainUntilClosed(fd);
    });
    TTcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", peer.Port(), 2000)) << s.Status();
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(s.PeerAddress(), "127.0.0.1:" + std::to_string(peer.Port()));
    EXPECT_GT(s.LocalPort(), 0);
    EXPECT_EQ(s.Send(AnsiString("GetTimeA\r")), 9);
    TReceiveResult r;
    EXPECT_EQ(ReceiveText(s, 2000, r), "AB");
    EXPECT_EQ(r, rrData);
    firstTaken = true;
    // Waiting until all three bytes are queued lets a receive with a zero time-out take them in
    // one call.
    ASSERT_TRUE(WaitUntil([&] { return s.BytesWaiting() == 3; }));
    EXPECT_EQ(ReceiveText(s, 0, r), "ABC");
    EXPECT_EQ(s.BytesWaiting(), 0);
    s.Close();
    EXPECT_FALSE(s.Connected());
    // The peer stored the request before sending AB, and the client received AB, so request is
    // settled by this point.
    EXPECT_EQ(request, "GetTimeA\r");
}

TEST(TcpSocket, PeerThatNeverAnswers) {
    Peer peer([](int fd) { Peer::DrainUntilClosed(fd); });
    TTcpSocket s;
    ASSERT_TRUE(s.Connect("localhost", peer.Port(), 2000)) << s.Status();
    ASSERT_EQ(s.Send(AnsiString("GetStateRec:\r")), 13);
    TReceiveResult r;
    // On a silent line a zero time-out returns rrTimeout at once, while a 120 ms one waits at
    // least that long; the connection stays up throughout.
    EXPECT_EQ(ReceiveText(s, 0, r), "");
    EXPECT_EQ(r, rrTimeout);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReceiveText(s, 120, r), "");
    EXPECT_EQ(r, rrTimeout);
    EXPECT_GE(MsSince(t0), 120);
    EXPECT_EQ(s.BytesWaiting(), 0);
    EXPECT_TRUE(s.Connected());
}

TEST(TcpSocket, PeerThatClosesMidLine) {
    Peer peer([](int fd) { Peer::SendText(fd, "PUF1:GetSt"); });
    TTcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", peer.Port(), 2000)) << s.Status();
    TReceiveResult last;
    EXPECT_EQ(ReceiveUntilClosed(s, last), "PUF1:GetSt");
    EXPECT_EQ(last, rrClosed);
    EXPECT_EQ(s.BytesWaiting(), 0);
    // Sending into a closed connection must fail, not end the process with SIGPIPE.
    int result = 0;
    // The first sends after the peer has closed can still be accepted locally. Retrying for up to
    // 30 s reaches the send that fails.
    WaitUntil([&] { return (result = s.Send(AnsiString("GetLogRecCount\r"))) < 0; }, 30000);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(s.Failure(), skSend);
    EXPECT_TRUE(s.LastError() == EPIPE || s.LastError() == ECONNRESET) << s.LastError();
}

TEST(TcpSocket, ConnectFailures) {
    int closedPort = 0;
    close(LoopbackListener(1, closedPort));  // nothing listens there any more
    struct Case {
        const char* name;
        const char* host;
        int port;
        TSocketFailure failure;
        int error;
    };
    // A failed resolution leaves LastError at 0, and port 70000, beyond 16 bits, must be refused
    // with EINVAL.
    const Case cases[] = {
        {"closed port", "127.0.0.1", closedPort, skConnect, ECONNREFUSED},
        {"invalid address", "300.1.1.1", 7777, skResolve, 0},
        {"port out of range", "127.0.0.1", 70000, skConnect, EINVAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTcpSocket s;
        EXPECT_FALSE(s.Connect(c.host, c.port, 2000));
        EXPECT_FALSE(s.Connected());
        EXPECT_EQ(s.Failure(), c.failure);
        EXPECT_EQ(s.LastError(), c.error);
        EXPECT_FALSE(s.Status().IsEmpty());
    }
}

TEST(TcpSocket, UnansweredConnectEndsAtItsTimeout) {
    // A listener whose queue is full drops further connection requests, so a connect to it gets no
    // answer at all: the loopback stand-in for an unreachable controller.
    int port = 0;
    // Backlog 0 gives the smallest accept queue. Nothing ever accepts on it, so the eight
    // non-blocking fillers below can fill it.
    int listener = LoopbackListener(0, port);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 8; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(fd);
    }
    // The queue is full once a filler's connection is made.
    ASSERT_TRUE(WaitUntil([&] {
        for (int fd : fillers) {
            pollfd p{fd, POLLOUT, 0};
            int err = -1;
            socklen_t len = sizeof err;
            if (poll(&p, 1, 0) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return true;
        }
        return false;
    }, 30000));
    TTcpSocket s;
    auto t0 = std::chrono::steady_clock::now();
    // Must fail with ETIMEDOUT after at least 300 ms. The 20 s ceiling leaves room for a slow
    // machine while still catching a wait without a bound.
    EXPECT_FALSE(s.Connect("127.0.0.1", port, 300));
    long long took = MsSince(t0);
    EXPECT_EQ(s.Failure(), skConnect);
    EXPECT_EQ(s.LastError(), ETIMEDOUT);
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 20000) << "the connect was not bounded by its time-out";

    // A caller's cancel flag, set by another thread while the connect waits (or before it began), ends it
    // long before a time-out of a minute, as cancelled; the socket stays unconnected.
    std::atomic<bool> cancel{false};
    std::thread canceller([&] { cancel = true; });
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.Connect("127.0.0.1", port, 60000, &cancel));
    took = MsSince(t0);
    canceller.join();
    EXPECT_EQ(s.Failure(), skCancelled);
    EXPECT_FALSE(s.Connected());
    EXPECT_LT(took, 20000) << "the connect did not hear its cancel flag";
    for (int fd : fillers) close(fd);
    close(listener);
}

TEST(TcpSocket, ShutdownOrCloseFromAnotherThreadEndsABlockedReceive) {
    // Runs twice: once ending the receive with Shutdown and once with Close.
    for (bool viaClose : {false, true}) {
        SCOPED_TRACE(viaClose ? "Close" : "Shutdown");
        Peer peer([](int fd) { Peer::DrainUntilClosed(fd); });
        TTcpSocket s;
        ASSERT_TRUE(s.Connect("127.0.0.1", peer.Port(), 2000)) << s.Status();
        std::atomic<int> result{-1};
        std::atomic<pid_t> tid{0};
        TThread reader([&](TThread&) {
            char buf[16];
            int got = 0;
            tid.store(gettid());
            result.store(s.Receive(buf, sizeof buf, got, INFINITE));
            return 0;
        });
        ASSERT_TRUE(reader.Start());
        // Waits until the reader has stored its id and sleeps, so the shutdown lands on a receive
        // that is already blocked rather than one about to start.
        ASSERT_TRUE(WaitUntil([&] { return tid.load() != 0 && testlib::ThreadSleeps(tid.load()); }, 30000));
        if (viaClose) s.Close();
        else s.Shutdown();
        EXPECT_TRUE(reader.WaitFor(5000));
        EXPECT_EQ(result.load(), rrError);
        EXPECT_FALSE(s.Connected());
        // After Shutdown the failure reads as cancelled and the socket still has to be closed;
        // Close needs no further step.
        if (!viaClose) {
            EXPECT_EQ(s.Failure(), skCancelled);
            s.Close();
        }
    }
}

TEST(TcpSocket, UnconnectedSocketRefusesTransfers) {
    TTcpSocket s;
    char buf[4];
    // got starts non-zero to show that Receive resets it to 0 on failure.
    int got = 7;
    EXPECT_EQ(s.Send(buf, 4), -1);
    EXPECT_EQ(s.Failure(), skNotConnected);
    EXPECT_EQ(s.Receive(buf, sizeof buf, got, 0), rrError);
    EXPECT_EQ(got, 0);
    EXPECT_EQ(s.BytesWaiting(), -1);
    EXPECT_EQ(s.PeerAddress(), "");
    EXPECT_EQ(s.LocalPort(), -1);
}

// ---- Server --------------------------------------------------------------------------------------

namespace {

// Greets, then echoes every block until the connection ends.
void EchoClient(TTcpServer&, TTcpSocket& client) {
    // Send results are ignored. The loop ends on any receive result other than data, such as a
    // close or an error.
    client.Send(AnsiString("HELLO\r"));
    char buf[256];
    int got = 0;
    while (client.Receive(buf, sizeof buf, got, INFINITE) == rrData) client.Send(buf, got);
}

struct Client {
    TTcpSocket s;
    // Succeeds only if the greeting arrives within 3 s, which means a server thread has taken the
    // connection and started its procedure.
    bool Connect(int port) {
        if (!s.Connect("127.0.0.1", port, 2000)) return false;
        TReceiveResult r;
        return ReceiveText(s, 3000, r) == "HELLO\r";
    }
    std::string Echo(const std::string& text) {
        s.Send(AnsiString(text));
        std::string back;
        // Up to 30 receives of 100 ms each, collecting until as many bytes as were sent have come
        // back or the connection ends.
        for (int i = 0; i < 30 && back.size() < text.size(); ++i) {
            TReceiveResult r;
            back += ReceiveText(s, 100, r);
            if (r == rrClosed || r == rrError) break;
        }
        return back;
    }
};

}  // namespace

TEST(TcpServer, ServesEachClientOnItsOwnThreadAndStopsCleanly) {
    TTcpServer server;
    // Port 0 lets the system pick a free port, which LocalPort reports afterwards.
    ASSERT_TRUE(server.Start(0, EchoClient, "127.0.0.1", 256, 256000, 128000)) << server.Status();
    EXPECT_TRUE(server.Accepting());
    ASSERT_GT(server.LocalPort(), 0);
    Client a, b;
    ASSERT_TRUE(a.Connect(server.LocalPort()));
    ASSERT_TRUE(b.Connect(server.LocalPort()));
    EXPECT_EQ(a.Echo("one\r"), "one\r");
    EXPECT_EQ(b.Echo("two\r"), "two\r");
    // The echoes already prove that both procedures run; waiting on ClientCount allows for the
    // server's list lagging behind.
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 2; }));
    std::vector<int> ids = server.ClientIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_LT(ids[0], ids[1]);

    // Stop returns with no clients left and accepting ended. Each client then sees an orderly
    // close with no further data.
    server.Stop();
    EXPECT_EQ(server.ClientCount(), 0);
    EXPECT_FALSE(server.Accepting());
    EXPECT_TRUE(server.ClientIds().empty());
    for (Client* c : {&a, &b}) {
        TReceiveResult last;
        EXPECT_EQ(ReceiveUntilClosed(c->s, last), "");
        EXPECT_EQ(last, rrClosed);
    }
}

TEST(TcpServer, PacedStopEndsOneClientAtATime) {
    TTcpServer server;
    ASSERT_TRUE(server.Start(0, EchoClient, "127.0.0.1")) << server.Status();
    Client a, b;
    ASSERT_TRUE(a.Connect(server.LocalPort()));
    ASSERT_TRUE(b.Connect(server.LocalPort()));
    ASSERT_TRUE(WaitUntil([&] { return server.ClientIds().size() == 2; }));

    // Paced stop: RequestStop only marks the stop, ShutdownListener ends accepting, and
    // ShutdownClient then ends clients one by one by id, returning false for an unknown id.
    server.RequestStop();
    EXPECT_TRUE(server.StopRequested());
    server.ShutdownListener();
    EXPECT_TRUE(WaitUntil([&] { return !server.Accepting(); })) << "shutting the listener down must end accepting";

    std::vector<int> ids = server.ClientIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE(server.ShutdownClient(ids[1]));
    EXPECT_FALSE(server.ShutdownClient(12345));
    TReceiveResult last;
    ReceiveUntilClosed(b.s, last);
    EXPECT_EQ(last, rrClosed);
    // Only the shut-down id leaves the list, and the other client keeps echoing until the final
    // Stop.
    EXPECT_TRUE(WaitUntil([&] { return server.ClientIds() == std::vector<int>{ids[0]}; }));
    EXPECT_EQ(a.Echo("still here\r"), "still here\r");
    server.Stop();
    EXPECT_EQ(server.ClientCount(), 0);
}

TEST(TcpServer, BusyPortFailsAndAStoppedPortBindsAgain) {
    TTcpServer first;
    ASSERT_TRUE(first.Start(0, EchoClient, "127.0.0.1")) << first.Status();
    const int port = first.LocalPort();

    TTcpServer second;
    // A second server on a port that is in use fails at bind with EADDRINUSE and does not start
    // accepting.
    EXPECT_FALSE(second.Start(port, EchoClient, "127.0.0.1"));
    EXPECT_EQ(second.Failure(), skBind);
    EXPECT_EQ(second.LastError(), EADDRINUSE);
    EXPECT_FALSE(second.Accepting());

    {
        Client c;
        ASSERT_TRUE(c.Connect(port));  // leaves a connection in TIME_WAIT once the server closes it
        first.Stop();
    }
    // The restart must bind even though the connection closed above is left in TIME_WAIT.
    EXPECT_TRUE(first.Start(port, EchoClient, "127.0.0.1")) << first.Status();
    Client c;
    EXPECT_TRUE(c.Connect(port));
}

TEST(TcpServer, ClientProcedureThatThrowsIsReportedAndServingGoesOn) {
    std::mutex m;
    std::vector<std::string> errors;
    std::atomic<int> served{0};
    TTcpServer server;
    // OnThreadError runs on a server thread, so the vector is guarded by m; it must receive the
    // exception's text.
    server.OnThreadError = [&](const AnsiString& text) {
        std::lock_guard<std::mutex> l(m);
        errors.push_back(text.str());
    };
    ASSERT_TRUE(server.Start(
        0,
        [&](TTcpServer& srv, TTcpSocket& client) {
            // fetch_add returns 0 only once, so exactly the first connection throws and later ones
            // echo.
            if (served.fetch_add(1) == 0) throw std::runtime_error("bad line");
            EchoClient(srv, client);
        },
        "127.0.0.1"))
        << server.Status();
    TTcpSocket first;
    ASSERT_TRUE(first.Connect("127.0.0.1", server.LocalPort(), 2000));
    TReceiveResult last;
    ReceiveUntilClosed(first, last);
    EXPECT_EQ(last, rrClosed) << "the connection of a failed procedure is closed";
    Client second;
    EXPECT_TRUE(second.Connect(server.LocalPort()));
    EXPECT_EQ(second.Echo("ok\r"), "ok\r");
    server.Stop();
    // Checked after Stop, once every client thread has ended and reported.
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(errors, std::vector<std::string>{"bad line"});
}

TEST(TcpServer, AClientArrivingWhileTheProcessHasNoDescriptorLeftIsServedOnceOneIsFree) {
    TTcpServer server;
    ASSERT_TRUE(server.Start(0, EchoClient, "127.0.0.1")) << server.Status();
    Client first;  // served before: the server has been through every step of taking a client
    ASSERT_TRUE(first.Connect(server.LocalPort()));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(static_cast<uint16_t>(server.LocalPort()));
    // The client socket is created before the table is filled, because it needs a descriptor
    // itself.
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);

    // The process's descriptor table held full by spare descriptors while a client connects: the server
    // takes it with the descriptor its waiting accept had, and then finds none for the next one. (Plain
    // system calls only meanwhile: the sanitizers' own checks need a descriptor too.)
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> spare;
    spare.reserve(64);
    // Duplicates stdin until dup fails. After the first duplicate the soft limit is lowered to
    // that descriptor plus 32: for example, a first dup of 10 gives a limit of 42, so the loop
    // ends once every number below 42 is taken instead of running on to the original limit.
    for (int fd = dup(0); fd >= 0; fd = dup(0)) {
        spare.push_back(fd);
        if (spare.size() == 1) {
            rlimit low = saved;
            low.rlim_cur = static_cast<rlim_t>(fd + 32);
            if (setrlimit(RLIMIT_NOFILE, &low) != 0) break;
        }
    }
    const int full = errno;
    // The connection completes in the listener's queue even though the server has no descriptor to
    // accept it with. The server's accept then fails with EMFILE, which LastError shows.
    const int connected = connect(client, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    const bool refused = WaitUntil([&] { return server.LastError() == EMFILE; });
    // Descriptors and the limit are restored before any ASSERT, because a failed ASSERT returns
    // from the test and would leave the process without descriptors.
    for (int fd : spare) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(full, EMFILE);
    ASSERT_EQ(connected, 0);
    ASSERT_TRUE(refused);

    // Once descriptors are free again the server goes on taking clients.
    std::string greeting;
    // Reads the 6-byte greeting over up to 50 polls of 100 ms; its arrival shows the pending
    // connection was served after all.
    for (int i = 0; i < 50 && greeting.size() < 6; ++i) {
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[16];
        const ssize_t n = recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        greeting.append(buf, static_cast<std::size_t>(n));
    }
    close(client);
    EXPECT_EQ(greeting, "HELLO\r");
    EXPECT_TRUE(server.Accepting()) << server.Status();
    Client later;
    EXPECT_TRUE(later.Connect(server.LocalPort()));
    server.Stop();
}

TEST(TcpServer, DestructionEndsClientsBlockedInReceive) {
    std::atomic<int> ended{0};
    // a and b outlive the server, so both procedures are still blocked in Receive when it is
    // destroyed. ended == 2 afterwards shows that destruction ended both procedures and waited for
    // them.
    Client a, b;
    {
        TTcpServer server;
        ASSERT_TRUE(server.Start(
            0,
            [&](TTcpServer& srv, TTcpSocket& client) {
                EchoClient(srv, client);
                ended.fetch_add(1);
            },
            "127.0.0.1"));
        ASSERT_TRUE(a.Connect(server.LocalPort()));
        ASSERT_TRUE(b.Connect(server.LocalPort()));
    }
    EXPECT_EQ(ended.load(), 2);
}
