// A MariaDB server of one test's own, for the tests (and benchmarks) that stop and start the server
// under a running station. The shared server of the run is never stopped; this one is made the way
// scripts/lib/mariadb.sh makes it: mariadb-install-db into a temporary folder, then mariadbd on
// 127.0.0.1 and a free port, which it keeps across restarts so that the station's connection
// parameters stay valid. It runs without the grant tables: any user name reaches it.
#pragma once

#include "testlib/TempDir.h"
#include "testlib/TestDb.h"

#include <string>
#include <vector>

#include <sys/types.h>

namespace testdb {

class PrivateServer {
public:
    // How a server differs from the usual one.
    struct Options {
        std::string bindAddress = "127.0.0.1";  // the address it listens on, which its clients name
        // The server looks up its clients' names, and so keeps its host cache: the connection errors of
        // each address and the addresses blocked for them (max_connect_errors).
        bool resolveNames = false;
        std::vector<std::string> more;          // further server options ("--max-connect-errors=3")
        unsigned port = 0;                      // the port it listens on; 0: a free one
    };
    PrivateServer();
    explicit PrivateServer(Options options);
    // Stops the server and removes its folder.
    ~PrivateServer();
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Makes the data folder (the first time) and starts the server; returns once it accepts
    // connections. False with Error() when it could not be made or did not come up in time.
    bool Start();
    // Stops the server (as a shutdown of the machine would) and waits until it has ended.
    void Stop();
    // Stops the server's process where it is (SIGSTOP), as a host that hangs: the sessions stay open
    // and nothing answers, new connections wait in the backlog. Resume lets it go on (SIGCONT).
    void Pause();
    void Resume();
    bool Running() const { return pid_ > 0; }
    const std::string& Error() const { return error_; }

    // Where the server listens, for a ScratchDatabase and for the station's HostName.
    Coordinates Coords() const;
    std::string HostWithPort() const;

private:
    bool install();
    // Starts the server on port_; false with Error() when it did not come up, lostPort when that was
    // because something else holds the port.
    bool launch(bool& lostPort);
    // lostPort: a server other than this one answered on its port meanwhile.
    bool waitUntilAccepting(int timeoutMs, bool& lostPort);

    Options options_;
    testlib::TempDir dir_{"plantmon-mariadb"};
    bool installed_ = false;
    unsigned port_ = 0;
    pid_t pid_ = -1;
    std::string error_;
};

}  // namespace testdb
