// A session lost under a connection (killed by the server's KILL, as a server restart or a broken
// network loses it) is noticed by the next statement: the connection reports itself disconnected,
// connects once more with its stored parameters, and runs the statement only when the server cannot
// have run it before.
#include "testlib/DbFixture.h"

#include "rtl/MainThread.h"

#include "db/SqlExpr.h"
#include "testlib/SilentHost.h"
#include "testlib/Wait.h"

#include <atomic>
#include <future>
#include <thread>

namespace {

using SessionLossTest = DbTest;

// The server's id of the connection's current session.
long long SessionId(TSQLConnection* c) {
    mariadb::Outcome o = c->Execute("select connection_id()", {});
    return o.Result->Int(0, 0);
}

void Kill(TSQLConnection* by, long long id) { by->ExecuteDirect("KILL CONNECTION " + IntToStr(id)); }

TEST_F(SessionLossTest, AKilledSessionIsReplacedByTheNextStatement) {
    auto other = NewConnection();
    conn->Open();
    const long long first = SessionId(conn.get());
    Kill(other.get(), first);

    struct Step {
        const char* name;
        std::function<void()> statement;
    } steps[] = {
        {"a statement", [&] { EXPECT_EQ(conn->ExecuteDirect("insert into setup (ConstName) values ('after kill')"), 1); }},
        {"a query", [&] {
             TSQLQuery q(nullptr);
             q.SetSQLConnection(conn.get());
             q.SQL()->SetText("select count(*) as n from setup");
             q.Open();
             EXPECT_EQ(q.FieldByName("n")->AsInteger(), 1);
         }},
    };
    for (const Step& s : steps) {
        s.statement();
        EXPECT_TRUE(conn->Connected()) << s.name;
        const long long now = SessionId(conn.get());
        EXPECT_NE(now, first) << s.name;
        Kill(other.get(), now);  // the next step meets a lost session again
    }
    // The insert ran once, on the new session.
    EXPECT_EQ(db->Count("setup"), 1);
}

TEST_F(SessionLossTest, WithTheServerGoneTheConnectionReportsItselfDisconnected) {
    auto other = NewConnection();
    conn->Open();
    Kill(other.get(), SessionId(conn.get()));
    // Where the server was, nobody answers any more.
    conn->Params()->SetValue("HostName", "127.0.0.1:1");
    EXPECT_THROW(conn->ExecuteDirect("insert into setup (ConstName) values ('lost')"), ESQLError);
    EXPECT_FALSE(conn->Connected());
    // Each later statement tries once more, and fails the same way while the server is away.
    EXPECT_THROW(conn->ExecuteDirect("insert into setup (ConstName) values ('lost')"), ESQLError);
    EXPECT_FALSE(conn->Connected());
    // Back again: the next statement connects.
    conn->Params()->SetValue("HostName", testdb::HostWithPort());
    EXPECT_EQ(conn->ExecuteDirect("insert into setup (ConstName) values ('back')"), 1);
    EXPECT_TRUE(conn->Connected());
    EXPECT_EQ(db->Count("setup"), 1);
}

TEST_F(SessionLossTest, AStatementLostWhileItRanIsNotRunAgain) {
    auto other = NewConnection();
    conn->Open();
    const long long id = SessionId(conn.get());
    std::atomic<bool> failed{false};
    std::thread t([&] {
        try {
            // Inserts one row, then waits: the kill comes while it runs.
            conn->ExecuteDirect("insert into setup (ConstName) select concat('slow', sleep(30))");
        } catch (const ESQLError&) {
            failed = true;
        }
    });
    // Waits until the statement runs on the server (its sleep, not the prepare that shows the same
    // text), then kills its session.
    for (int i = 0; i < 2000; ++i) {
        auto n = db->Scalar("select count(*) from information_schema.PROCESSLIST where ID = " + std::to_string(id) +
                            " and INFO like 'insert%' and STATE = 'User sleep'");
        if (n && *n == "1") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Kill(other.get(), id);
    t.join();
    EXPECT_TRUE(failed.load());
    EXPECT_FALSE(conn->Connected());
    // Nothing ran twice, and the next statement connects anew.
    EXPECT_EQ(db->Count("setup"), 0);
    EXPECT_EQ(conn->ExecuteDirect("insert into setup (ConstName) values ('next')"), 1);
    EXPECT_TRUE(conn->Connected());
}

// A statement killed while its rows are being read fails with the server's number, state and text;
// its session killed there is noticed as a lost session anywhere else is: the connection reports
// itself disconnected and the next statement connects anew. Either way the connection serves on.
TEST_F(SessionLossTest, AKillWhileRowsArriveIsReportedAndALostSessionIsNoticed) {
    struct Case {
        const char* kill;
        unsigned code;  // 0: a code of a lost session
        const char* sqlState;
        bool lost;
    } cases[] = {
        {"KILL QUERY", 1317, "70100", false},
        {"KILL CONNECTION", 0, nullptr, true},
    };
    auto other = NewConnection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kill);
        conn->Open();
        const long long id = SessionId(conn.get());
        bool raised = false;
        unsigned code = 0;
        AnsiString sqlState, message;
        int rowsRead = -1;
        std::thread reader([&] {
            // Three thousand rows come at once and are read; the next one waits on the server until the kill.
            TSQLQuery q(nullptr);
            q.SetSQLConnection(conn.get());
            q.SQL()->SetText("select seq, repeat('x', 100) as pad, if(seq > 3000, sleep(600), 0) as waited "
                             "from seq_1_to_4000");
            try {
                q.Open();
                rowsRead = q.RecordCount();
            } catch (const ESQLError& e) {
                raised = true;
                code = e.ErrorCode();
                sqlState = e.SqlState();
                message = e.Message();
            }
        });
        const std::string sleeping = "select count(*) from information_schema.PROCESSLIST where ID = " +
                                     std::to_string(id) + " and STATE = 'User sleep'";
        const bool waiting = testlib::WaitUntil([&] { return db->Scalar(sleeping) == "1"; }, 60000);
        other->ExecuteDirect(AnsiString(c.kill) + " " + IntToStr(id));
        reader.join();
        ASSERT_TRUE(waiting);
        ASSERT_TRUE(raised) << rowsRead << " rows read";
        if (c.code) {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(sqlState.str(), c.sqlState);
        } else {
            EXPECT_TRUE(mariadb::IsSessionLost(code)) << code;
        }
        EXPECT_FALSE(message.IsEmpty());
        EXPECT_EQ(conn->Connected(), !c.lost);
        // The connection serves the next statement: on the same session after a killed statement,
        // on a new one after a killed session.
        EXPECT_EQ(conn->ExecuteDirect(AnsiString("insert into setup (ConstName) values ('after ") + c.kill + "')"), 1);
        EXPECT_TRUE(conn->Connected());
        EXPECT_EQ(SessionId(conn.get()) == id, !c.lost);
    }
    EXPECT_EQ(db->Count("setup"), static_cast<long long>(std::size(cases)));
}

// A connection of the GUI thread connects in the background, on its own thread: once down, no statement
// connects (each fails at once), and a background connect brings it back. A connect's session is taken
// only for the parameters it was made with, and not across a close on purpose.
TEST_F(SessionLossTest, AConnectionThatConnectsInTheBackgroundNeverConnectsForAStatementOnceDown) {
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    host.Silence();
    conn->SetOwnThread(true);
    conn->Params()->SetValue("ConnectTimeout", "20");
    // The pauses of the server's gate run on the test's clock.
    std::atomic<std::uint32_t> ticks{1000};
    SetTickCountSource([&] { return ticks.load(); });
    struct ClockBack {
        ~ClockBack() { SetTickCountSource(nullptr); }
    } clockBack;
    // A statement handed to the connection's thread; true once its outcome is back, failed or not.
    struct Statement {
        bool back = false;
        bool failed = false;
    };
    auto run = [&](Statement& st) {
        conn->Run([](TSQLSession& s) { s.Execute("insert into setup (ConstName) values ('x')", {}); },
                  [&st](std::exception_ptr e) {
                      st.back = true;
                      st.failed = e != nullptr;
                  });
    };
    auto settle = [](const std::function<bool()>& cond) {
        return testlib::WaitUntil([&] {
            RunMainThreadWork();
            return cond();
        });
    };
    // Refused: down.
    conn->Params()->SetValue("HostName", "127.0.0.1:1");
    Statement refused;
    run(refused);
    ASSERT_TRUE(settle([&] { return refused.back; }));
    EXPECT_TRUE(refused.failed);
    EXPECT_TRUE(conn->Down());
    // Down, a statement fails at once, even towards a host that would hold it.
    conn->Params()->SetValue("HostName", host.HostName());
    Statement down;
    run(down);
    ASSERT_TRUE(settle([&] { return down.back; }));
    EXPECT_TRUE(down.failed);
    EXPECT_EQ(host.Held(), 0);
    // The background connect waits on the host; a statement handed over meanwhile follows it and fails
    // without a connect of its own.
    conn->ConnectInBackground();
    ASSERT_TRUE(testlib::WaitUntil([&] { return host.HeldOpen() == 1; }, 10000));
    EXPECT_TRUE(conn->ConnectingInBackground());
    conn->ConnectInBackground();  // one at a time
    Statement meanwhile;
    run(meanwhile);
    host.Speak();
    ASSERT_TRUE(settle([&] { return meanwhile.back && !conn->ConnectingInBackground(); }));
    EXPECT_TRUE(meanwhile.failed);
    EXPECT_FALSE(conn->Connected());
    EXPECT_TRUE(conn->Down());
    EXPECT_EQ(host.Held(), 1);
    // The host closed the connect it held, before a greeting: it is asked again after a pause.
    conn->ConnectInBackground();
    EXPECT_FALSE(conn->ConnectingInBackground());
    ticks += 1000;

    // A connect made for other parameters, or across a close on purpose, is not taken.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        bool down;
    } cases[] = {
        {"other parameters", [&] { conn->Params()->SetValue("HostName", "127.0.0.1:1"); }, true},
        {"closed on purpose", [&] { conn->Close(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn->Params()->SetValue("HostName", host.HostName());
        // The connect waits behind work that holds the thread until the change is made.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        conn->Run([released](TSQLSession&) { released.wait(); }, nullptr);
        conn->ConnectInBackground();
        EXPECT_TRUE(conn->ConnectingInBackground());
        c.meanwhile();
        release.set_value();
        ASSERT_TRUE(settle([&] { return !conn->ConnectingInBackground() && !conn->Busy(); }));
        EXPECT_FALSE(conn->Connected());
        EXPECT_EQ(conn->Down(), c.down);
    }

    // Back: an open on purpose that fails puts it down; a background connect brings it back and the
    // statements run again.
    conn->Params()->SetValue("HostName", "127.0.0.1:1");
    Statement open;
    conn->OpenAsync([&](std::exception_ptr e) {
        open.back = true;
        open.failed = e != nullptr;
    });
    ASSERT_TRUE(settle([&] { return open.back; }));
    EXPECT_TRUE(open.failed);
    EXPECT_TRUE(conn->Down());
    conn->Params()->SetValue("HostName", host.HostName());
    conn->ConnectInBackground();
    ASSERT_TRUE(settle([&] { return conn->Connected(); }));
    EXPECT_FALSE(conn->Down());
    Statement back;
    run(back);
    ASSERT_TRUE(settle([&] { return back.back; }));
    EXPECT_FALSE(back.failed);
    EXPECT_EQ(db->Count("setup"), 1);
}

}  // namespace
