// The connects of the whole process to one server, whichever connection makes them.
//
// A server that hangs (its process stopped, a proxy that accepts and never answers) still lets its
// operating system take every TCP connection into its backlog; a client that gives up waiting for the
// greeting leaves that connection behind, and once the server goes on it counts each one as a
// connection error of the station's address. max_connect_errors of them block the station until an
// administrator flushes the hosts. So the process keeps at most one connect to a server on its way at a
// time, for all its connections together:
//
// - A connect on the caller's thread (a statement or an open that finds its session closed) waits for
//   an attempt on its way, at most its own connect time-out, and then makes its own; the attempt it
//   waited for having found the server silent, it fails at once with that failure instead.
// - While the server is away (the last attempt gave up waiting for it, or an attempt has gone
//   unanswered for longer than a waiting connect's time-out) such connects fail at once, without a
//   connect of their own.
// - The attempt that finds out whether the server is back is the patient one: a connect in the
//   background, waiting minutes for the greeting, on a thread of its own, made when one is asked for
//   and none is on its way. Whoever asks while it is on its way follows it: once it gets in, the
//   followers connect at once.
// - After an attempt that gave up waiting, the next one starts no earlier than a pause after its start:
//   5 s, doubling with every further attempt the server leaves unanswered, up to 5 minutes; an answer
//   (a connect, a refusal, a login error) ends the pause. The pause is counted on GetTickCount, which
//   tests drive.
//
// Nothing here connects or starts a thread: the connections do that and tell the gate what came of it.
#pragma once

#include "db/MariaSession.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class TConnectGate {
public:
    // The gate of the server these options reach (its address and port, or its socket). Gates are made
    // on first use and never freed: a connection thread may still report to one while the process ends.
    static TConnectGate& Of(const mariadb::ConnectOptions& o);

    enum class Verdict {
        Go,      // make the attempt now, then call Done
        Fail,    // fail with the failure given, without connecting
        Follow,  // an attempt is on its way; the follower hears how it ended
        NotNow,  // the server is away and its pause has not passed
    };

    // A connect on the caller's thread: waits at most waitMs (0: as long as it takes) for an attempt on
    // its way. On Fail, probe tells whether the caller is to start the patient attempt in the background
    // (the server is away, none is on its way and the pause has passed); it has been counted as on its
    // way then, and ends with Done or Cancel. mayProbe false never asks for one.
    Verdict Enter(unsigned waitMs, bool mayProbe, mariadb::Error& failure, bool& probe);
    // A connect in the background, which never waits: Go (the caller makes the patient attempt), Follow
    // (follower is called once the attempt on its way has ended: true when it got in) or NotNow.
    Verdict EnterBackground(std::function<void(bool)> follower);
    // How the attempt ended: failure null when it got in; gaveUp when it ended by its own time-out,
    // the server silent. Its followers are told after the gate's lock is let go.
    void Done(const mariadb::Error* failure, bool gaveUp);
    // An attempt counted as on its way that was never made (its thread could not be started).
    void Cancel();

    // Whether a failed connect gave up waiting for a silent server: it lost its connection (the library
    // reports a time-out at the greeting or at the TCP connect so) when its time-out had passed.
    static bool GaveUp(const mariadb::Error& e, std::uint64_t elapsedMs, unsigned timeoutSeconds);

private:
    TConnectGate() = default;
    bool pausePassed(std::uint32_t now) const;
    void start(std::uint32_t now);
    void finish(bool ok, std::unique_lock<std::mutex>& g);

    std::mutex m_;
    std::condition_variable changed_;
    bool busy_ = false;    // an attempt is on its way
    bool away_ = false;    // the server did not answer the last attempt, or not in time
    unsigned silent_ = 0;  // attempts in a row that gave up waiting
    std::uint32_t lastStart_ = 0;
    mariadb::Error why_;  // what connects are told while the server is away
    std::vector<std::function<void(bool)>> followers_;
};
