// A flotation link station for the tests: its own program folder and configuration (no login
// dialog), the recording system host, the main window constructed as at start-up (without its create
// handler) with its connections pointed at a scratch database, and the event queue drained.
#pragma once

#include "app/Main.h"
#include "links/ICPLink.h"
#include "links/PufProtocol.h"
#include "links/PufThread.h"
#include "links/WinSockClient.h"
#include "rtl/DateUtils.h"
#include "rtl/FileUtils.h"
#include "testlib/Station.h"
#include "tools/pufsim/PufSimulator.h"

#include "PufSupport.h"

#include <mysql.h>

#include <memory>
#include <string>

namespace puftest {

using testlib::TakeEvents;

// The program "lives" in a temporary folder that is also the current folder, with a configuration
// that needs no login dialog; the system host only records what it is asked.
class StationFolder : public testlib::StationFolder {
public:
    StationFolder() : testlib::StationFolder("plantmon-puf") {
        WriteIni("[MySQL]\r\nSavePassword=1\r\nComp=127.0.0.1:1\r\n");
    }
};

// A main window (with its link components); its connections reach db when one is given.
inline TFormMain* NewMainWindow(const testdb::ScratchDatabase* db) { return testlib::MainWindowFixture::Open(db); }

// Stops the thread (waiting for its end) and frees the window.
inline void FreeMainWindow(TFormMain*& form) { testlib::MainWindowFixture::Close(form); }

// A link station whose PUF thread talks to the simulated controller on a pseudo-terminal (and
// loopback TCP) and writes into a scratch database; the thread is not started yet.
class ThreadStationTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TEST_DB();
        db = std::make_unique<testdb::ScratchDatabase>();
        TakeEvents();
        ASSERT_TRUE(sim.StartPty()) << sim.LastError();
        ASSERT_TRUE(sim.StartTcp(0)) << sim.LastError();
        form = NewMainWindow(db.get());
        form->PufComPort = sim.SlavePath().c_str();
        form->PufComSpeed = 38400;
        form->PufIP = "127.0.0.1";
        form->WinSockClient->SetLinkPort(sim.TcpPort());
    }
    void TearDown() override {
        FreeMainWindow(form);
        sim.Stop();
    }
    void Start() { ASSERT_TRUE(StartPufThread(form)); }
    // Asks the thread to stop and waits for its end.
    void StopAndJoin() {
        form->PufThreadStop = true;
        ASSERT_TRUE(WaitUntil([&] { return !form->PufThreadActive.load(); }, 30000));
        StopPufThread(form);
    }
    long long Rows(const std::string& table, const std::string& where = "") {
        return std::stoll(*db->Scalar("select count(*) from " + table + (where.empty() ? "" : " where " + where)));
    }
    // The server's id of the session whose INSERT into puf_log is on its way, "" when none is.
    std::string InsertingLogLine() {
        return db->Scalar("select ID from information_schema.PROCESSLIST where DB = '" + db->Name() +
                          "' and INFO like 'INSERT INTO puf_log%'")
            .value_or("");
    }

    // A session of the test's own on the scratch database, beside the station's: it keeps a table locked
    // (LOCK TABLES) or ends a statement of the station's (KILL QUERY).
    class TestSession {
    public:
        explicit TestSession(const testdb::ScratchDatabase& db) : m_(mysql_init(nullptr)) {
            const testdb::Coordinates& c = db.Server();
            connected_ = mysql_real_connect(m_, c.host.c_str(), c.user.c_str(), c.password.c_str(), db.Name().c_str(),
                                            c.port, nullptr, 0) != nullptr;
        }
        ~TestSession() { mysql_close(m_); }
        TestSession(const TestSession&) = delete;
        TestSession& operator=(const TestSession&) = delete;
        // Connected; the server's text when not.
        ::testing::AssertionResult Connected() const {
            if (connected_) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << mysql_error(m_);
        }
        void Run(const std::string& sql) {
            EXPECT_EQ(mysql_query(m_, sql.c_str()), 0) << sql << ": " << mysql_error(m_);
        }

    private:
        MYSQL* m_;
        bool connected_ = false;
    };

    StationFolder folder;
    std::unique_ptr<testdb::ScratchDatabase> db;
    pufsim::PufSimulator sim;
    TFormMain* form = nullptr;
};

}  // namespace puftest
