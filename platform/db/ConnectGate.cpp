#include "db/ConnectGate.h"

#include "rtl/SysUtils.h"

#include <arpa/inet.h>
#include <errmsg.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <memory>
#include <set>

namespace {

// The pause after the first attempt that did not get in, and the longest one. A server left unanswered
// is away: 5 s, up to 5 minutes. A refusal: 5 s, up to 1 minute (a server that is full takes the station
// again soon). Nobody there to answer at once (nothing listening, the connection closed before a
// greeting): such an attempt costs the host next to nothing and a restarted server is back within
// seconds, so 1 s, doubling up to the refusal's minute. The pause grows with the outage: a server
// restarted in a few seconds is taken up within a few more, one down for longer at most a minute after
// it is back.
constexpr std::uint32_t kFirstPauseMs = 5000;
constexpr std::uint32_t kFirstNobodyTherePauseMs = 1000;
constexpr std::uint32_t kLongestPauseMs = 300000;
constexpr std::uint32_t kLongestRefusedPauseMs = 60000;
// A connect that ended this close to its time-out ended by it.
constexpr std::uint64_t kTimeoutSlackMs = 250;
// The port the client library takes when none is given.
constexpr unsigned kDefaultPort = 3306;

// The pause after failed attempts in a row: the first one's, doubled with every further one, up to the
// longest (the first's shifted six times passes every longest).
std::uint32_t pauseAfter(unsigned failed, std::uint32_t firstMs, std::uint32_t longestMs) {
    return std::min(longestMs, firstMs << std::min(failed - 1, 6u));
}

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An address as the gates know it: every loopback address is this machine.
std::string addressText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET) {
        const in_addr& ip = reinterpret_cast<const sockaddr_in*>(a)->sin_addr;
        if ((ntohl(ip.s_addr) >> 24) == 127) return "loopback";
        ::inet_ntop(AF_INET, &ip, text, sizeof text);
    } else if (a->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&ip) || (IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127)) return "loopback";
        ::inet_ntop(AF_INET6, &ip, text, sizeof text);
    }
    return text;
}

// The address host reaches, the first the lookup gives. Without mayWait only an address written as
// one is read ("" for a name); with it a name is looked up, and one nobody knows stands for itself.
std::string lookUp(const std::string& host, bool mayWait) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = mayWait ? 0 : AI_NUMERICHOST;
    addrinfo* list = nullptr;
    std::string found;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) == 0 && list) found = addressText(list->ai_addr);
    if (list) ::freeaddrinfo(list);
    if (found.empty() && mayWait) found = "name " + lowerCase(host);
    return found;
}

std::string tcpServer(const std::string& address, unsigned port) {
    return address + '\n' + std::to_string(port ? port : kDefaultPort);
}

// The server o reaches when that needs no lookup: its socket, this machine ("localhost", or no host,
// which the client library takes for 127.0.0.1) or an address.
bool serverWithoutLookup(const mariadb::ConnectOptions& o, std::string& server) {
    if (!o.Socket.empty()) {
        server = "socket\n" + o.Socket;
        return true;
    }
    const std::string address = o.Host.empty() || lowerCase(o.Host) == "localhost" ? "loopback" : lookUp(o.Host, false);
    if (address.empty()) return false;
    server = tcpServer(address, o.Port);
    return true;
}

// The gates, and the addresses the names were found to reach, under one lock.
struct TGates {
    std::mutex m;
    std::map<std::string, std::unique_ptr<TConnectGate>> byServer;
    std::map<std::string, std::string> reached;  // by name in lower case
    std::set<std::string> lookingUp;             // names whose lookup is on its way
};

TGates& gates() {
    // Never freed: a connection thread may still report to a gate while the process ends.
    static TGates* all = new TGates;
    return *all;
}

std::mutex& lookupMutex() {
    static std::mutex m;
    return m;
}

TConnectGate::TLookup& lookupOverride() {
    static TConnectGate::TLookup lookup;
    return lookup;
}

// The address a name reaches, by the system's lookup or the one a test put in its place.
std::string lookUpName(const std::string& host) {
    TConnectGate::TLookup lookup;
    {
        std::lock_guard<std::mutex> g(lookupMutex());
        lookup = lookupOverride();
    }
    return lookup ? lookup(host) : lookUp(host, true);
}

}  // namespace

TConnectGate& TConnectGate::at(const std::string& server) {
    std::unique_ptr<TConnectGate>& gate = gates().byServer[server];
    if (!gate) gate.reset(new TConnectGate);
    return *gate;
}

TConnectGate& TConnectGate::Of(const mariadb::ConnectOptions& o) {
    TGates& all = gates();
    std::string server;
    if (serverWithoutLookup(o, server)) {
        std::lock_guard<std::mutex> g(all.m);
        return at(server);
    }
    // The lookup outside the lock: it may wait on the network.
    const std::string address = lookUpName(o.Host);
    const std::string name = lowerCase(o.Host);
    std::lock_guard<std::mutex> g(all.m);
    all.reached[name] = address;
    all.lookingUp.erase(name);
    return at(tcpServer(address, o.Port));
}

TConnectGate* TConnectGate::Known(const mariadb::ConnectOptions& o) {
    TGates& all = gates();
    std::string server;
    const bool direct = serverWithoutLookup(o, server);
    std::lock_guard<std::mutex> g(all.m);
    if (direct) return &at(server);
    const auto found = all.reached.find(lowerCase(o.Host));
    if (found == all.reached.end()) return nullptr;
    return &at(tcpServer(found->second, o.Port));
}

void TConnectGate::SetLookup(TLookup lookup) {
    std::lock_guard<std::mutex> g(lookupMutex());
    lookupOverride() = std::move(lookup);
}

bool TConnectGate::LookupWanted(const mariadb::ConnectOptions& o) {
    TGates& all = gates();
    std::lock_guard<std::mutex> g(all.m);
    return all.lookingUp.insert(lowerCase(o.Host)).second;
}

void TConnectGate::LookupDropped(const mariadb::ConnectOptions& o) {
    TGates& all = gates();
    std::lock_guard<std::mutex> g(all.m);
    all.lookingUp.erase(lowerCase(o.Host));
}

bool TConnectGate::GaveUp(const mariadb::Error& e, std::uint64_t elapsedMs, unsigned timeoutSeconds) {
    if (timeoutSeconds == 0) return false;
    switch (e.Code) {
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR: break;
    default: return false;
    }
    // A refused connection or an unreachable network ends at once: only one that waited out its time-out
    // found nobody answering.
    return elapsedMs + kTimeoutSlackMs >= std::uint64_t{timeoutSeconds} * 1000;
}

bool TConnectGate::Refused(const mariadb::Error& e) {
    // The client library numbers its own failures from CR_MIN_ERROR to CR_MAX_ERROR; every other number is
    // the server's.
    return e.Code != 0 && (e.Code < CR_MIN_ERROR || e.Code > CR_MAX_ERROR);
}

bool TConnectGate::pausePassed(std::uint32_t now) const {
    if (failed_ == 0) return true;
    std::uint32_t pause = pauseAfter(failed_, kFirstNobodyTherePauseMs, kLongestRefusedPauseMs);
    if (lastFailed_ == Failed::Unanswered) pause = pauseAfter(failed_, kFirstPauseMs, kLongestPauseMs);
    if (lastFailed_ == Failed::Refused) pause = pauseAfter(failed_, kFirstPauseMs, kLongestRefusedPauseMs);
    return now - lastStart_ >= pause;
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
            why_ = mariadb::Error{CR_CONN_HOST_ERROR, "HY000",
                                  "Сервер не ответил на подключение за " + std::to_string((waitMs + 999) / 1000) +
                                      " с"};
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
    if (!pausePassed(now)) return Verdict::NotNow;
    start(now);
    return Verdict::Go;
}

void TConnectGate::Done(const mariadb::Error* failure, bool gaveUp) {
    std::unique_lock<std::mutex> g(m_);
    if (failure && gaveUp) {
        away_ = true;
        ++failed_;
        lastFailed_ = Failed::Unanswered;
        why_ = *failure;
    } else if (failure) {
        // Turned away (the server answered, and would answer so again at once), or nobody there to
        // answer: nothing listening, the connection closed before a greeting, or any other failure of the
        // client library's own that ended at once. Asked again after a pause all the same, so that a host
        // whose server is down is not asked by every connection as often as each one tries.
        away_ = false;
        ++failed_;
        lastFailed_ = Refused(*failure) ? Failed::Refused : Failed::NobodyThere;
    } else {
        away_ = false;
        failed_ = 0;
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
