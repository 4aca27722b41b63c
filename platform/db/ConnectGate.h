// The connects of the whole process to one server, whichever connection makes them.
//
// A server that hangs (its process stopped, a proxy that accepts and never answers) still lets its
// operating system take every TCP connection into its backlog; a client that gives up waiting for the
// greeting leaves that connection behind, and once the server goes on it counts each one as a
// connection error of the station's address. max_connect_errors of them block the station until an
// administrator flushes the hosts. A server that refuses (a login it turns away, too many connections)
// answers at once, and would be asked again by every connection as often as each one tries. So the
// process keeps at most one connect to a server on its way at a time, for all its connections together,
// and paces the connects nobody asked for at once:
//
// - A connect on the caller's thread (a statement or an open that finds its session closed: an open on
//   purpose, the settings dialog's test) waits for an attempt on its way, at most its own connect
//   time-out, and then makes its own; the attempt it waited for having found the server silent, it
//   fails at once with that failure instead.
// - While the server is away (the last attempt gave up waiting for it, or an attempt has gone
//   unanswered for longer than a waiting connect's time-out) such connects fail at once, without a
//   connect of their own. A connect that ends at its own time-out without the server's greeting (a
//   server that hangs, a host that is off) leaves the server away; a refusal does not.
// - The attempt that finds out whether the server is back is the patient one: a connect in the
//   background, waiting minutes for the greeting, on a thread of its own, made when one is asked for
//   and none is on its way. Whoever asks while it is on its way follows it: once it gets in, the
//   followers connect at once.
// - After an attempt that did not get in, whoever made it, the next one in the background starts no
//   earlier than a pause after its start, doubling with every further such attempt in a row, for every
//   connection of the process: 5 s up to 5 minutes after one the server left unanswered (it is away);
//   5 s up to 1 minute after a refusal (its answer an error: a login turned away, too many connections,
//   the station's address blocked; a server that is full takes the station again soon); 1 s up to 1
//   minute after one that found nobody to answer at once (nothing listening, the connection closed
//   before a greeting, or another failure of the client library's own), so that a server restarted is
//   taken up within seconds. One that gets in ends the pause. The connects on the caller's thread are
//   not held by the pause. It is counted on GetTickCount, which tests drive.
//
// A server is the address its name reaches and the port (3306 when none is given), or its socket: the
// name is looked up, so "localhost", 127.0.0.1 and another name of the same machine share one gate
// (every loopback address is this machine). The lookup may wait on the network, so a thread that must
// not wait asks with Known, which answers from what was looked up before.
//
// Nothing here connects or starts a thread: the connections do that and tell the gate what came of it.
#pragma once

#include "db/MariaSession.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TConnectGate {
public:
    // The gate of the server these options reach (its address and port, or its socket); a name is
    // looked up here, which may wait on the network. Gates are made on first use and never freed: a
    // connection thread may still report to one while the process ends.
    static TConnectGate& Of(const mariadb::ConnectOptions& o);
    // The same without waiting: null when the name has not been looked up yet (an address, "localhost"
    // and a socket need no lookup).
    static TConnectGate* Known(const mariadb::ConnectOptions& o);
    // Whether the caller is to look o's name up for Known (with Of, on a thread that may wait): false
    // while another lookup of it is on its way. One that cannot be made is ended with LookupDropped.
    static bool LookupWanted(const mariadb::ConnectOptions& o);
    static void LookupDropped(const mariadb::ConnectOptions& o);
    // How a name is looked up for the gates: the address it reaches, as the gates name it. Tests put
    // another in to see a name whose answer changes; an empty one puts the system's lookup back.
    using TLookup = std::function<std::string(const std::string& name)>;
    static void SetLookup(TLookup lookup);

    enum class Verdict {
        Go,      // make the attempt now, then call Done
        Fail,    // fail with the failure given, without connecting
        Follow,  // an attempt is on its way; the follower hears how it ended
        NotNow,  // the pause after an attempt that did not get in has not passed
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

    // Whether a failed connect gave up waiting for a silent server: it found no server's greeting (the
    // library reports a time-out at the greeting as a lost connection, one at the TCP connect as a
    // connection error) when its time-out had passed.
    static bool GaveUp(const mariadb::Error& e, std::uint64_t elapsedMs, unsigned timeoutSeconds);
    // Whether a failed connect was turned away by the server (its own error, not the client library's).
    static bool Refused(const mariadb::Error& e);

private:
    TConnectGate() = default;
    // How the last attempt failed, which sets the pause after it: it gave up waiting for the server,
    // the server turned it away, or nobody was there to answer at once.
    enum class Failed { Unanswered, Refused, NobodyThere };
    // The gate of a server as the lookups name it; the caller holds the gates' lock.
    static TConnectGate& at(const std::string& server);
    bool pausePassed(std::uint32_t now) const;
    void start(std::uint32_t now);
    void finish(bool ok, std::unique_lock<std::mutex>& g);

    std::mutex m_;
    std::condition_variable changed_;
    bool busy_ = false;    // an attempt is on its way
    bool away_ = false;    // the server did not answer the last attempt, or not in time
    unsigned failed_ = 0;  // attempts in a row that did not get in
    Failed lastFailed_ = Failed::Unanswered;
    std::uint32_t lastStart_ = 0;
    mariadb::Error why_;  // what connects are told while the server is away
    std::vector<std::function<void(bool)>> followers_;
};
