/*
 * Checks a connection against a live server: host names split into host, port and socket, opening
 * by port or socket, connecting on a query's first use, the server's error codes and texts,
 * refused logins, the old server's lax storing, UTF-8 text, the session's clock, column lookup, a
 * streamed result abandoned midway, and two threads on one connection. Connection tests act
 * through the fixture's conn and read results back through db.
 */
#include "testlib/DbFixture.h"

#include "db/SqlExpr.h"
#include "rtl/DateUtils.h"

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// ---- HostName as a station gives it ----------------------------------------------------------------

struct HostCase {
    const char* hostName;
    const char* host;
    // Expected port; 0 means the text named none.
    unsigned port;
    const char* socket;
};

class HostNameTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostNameTest, Splits) {
    const HostCase& c = GetParam();
    std::string host, socket;
    // Seeded with 99 so the many expected zeros prove ParseHostName writes the port even when the
    // text gives none.
    unsigned port = 99;
    mariadb::ParseHostName(c.hostName, host, port, socket);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(socket, c.socket);
}

// "[::1]:3307" yields host "::1" and port 3307, while a bare "::1" is not split at its colons.
// "server:99999" exceeds 65535, so the whole text stays the host with port 0. A leading "/" makes
// the text a socket path, and surrounding blanks are trimmed.
INSTANTIATE_TEST_SUITE_P(
    Forms, HostNameTest,
    ::testing::Values(HostCase{"127.0.0.1", "127.0.0.1", 0, ""}, HostCase{" server ", "server", 0, ""},
                      HostCase{"127.0.0.1:3307", "127.0.0.1", 3307, ""},
                      HostCase{"db.plant:65535", "db.plant", 65535, ""},
                      // Not a port: the text stays the host and the server says so.
                      HostCase{"server:99999", "server:99999", 0, ""}, HostCase{"server:", "server:", 0, ""},
                      HostCase{"::1", "::1", 0, ""}, HostCase{"[::1]:3307", "::1", 3307, ""},
                      HostCase{"[::1]", "::1", 0, ""}, HostCase{"[::1]:99999", "[::1]:99999", 0, ""},
                      HostCase{"[::1]:", "[::1]:", 0, ""}, HostCase{"[::1]3307", "[::1]3307", 0, ""},
                      HostCase{"/run/mysqld/mysqld.sock", "", 0, "/run/mysqld/mysqld.sock"}, HostCase{"", "", 0, ""}));

// ---- Connecting --------------------------------------------------------------------------------------

using ConnectionTest = DbTest;

TEST_F(ConnectionTest, ReachesTheServerByPortOrSocket) {
    conn->Open();
    EXPECT_TRUE(conn->Connected());
    conn->Close();
    EXPECT_FALSE(conn->Connected());

    auto bySocket = NewConnection();
    bySocket->Params()->SetValue("HostName", testdb::Coords().socket);
    // HostName is set before the check, but the test is skipped before any connect when no socket
    // path is known.
    if (testdb::Coords().socket.empty()) GTEST_SKIP() << "no socket path exported";
    bySocket->SetConnected(true);
    // One affected row proves the socket session works.
    EXPECT_EQ(bySocket->ExecuteDirect("insert into setup (ConstName) values ('a')"), 1);
}

TEST_F(ConnectionTest, StatementConnectsOnFirstUse) {
    // The fixture's conn starts closed, so only the query's Open can connect it.
    ASSERT_FALSE(conn->Connected());
    TSQLQuery q(nullptr);
    q.SetSQLConnection(conn.get());
    q.SQL()->SetText("select count(*) as Rez from puf_state");
    q.Open();
    EXPECT_TRUE(conn->Connected());
    // puf_state starts empty, so the count is 0.
    EXPECT_EQ(q.FieldByName("Rez")->AsInteger(), 0);
}

TEST_F(ConnectionTest, FailuresCarryTheServersText) {
    struct Case {
        const char* sql;
        unsigned code;
        const char* text;
    } cases[] = {
        {"select * from no_such_table", 1146, "no_such_table' doesn't exist"},
        {"select * form pu1", 1064, "You have an error in your SQL syntax"},
        {"select NoSuchColumn from pu1", 1054, "Unknown column 'NoSuchColumn'"},
        {"insert into setup (ConstName) values (NULL)", 1048, "Column 'ConstName' cannot be null"},
    };
    // A statement that succeeds is recorded as a failure and the loop goes on, so every case is
    // checked.
    for (const Case& c : cases) {
        try {
            conn->ExecuteDirect(c.sql);
            ADD_FAILURE() << "no error for " << c.sql;
        } catch (const ESQLError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code) << c.sql;
            // Pos gives 0 when the text is absent, so a nonzero value means the server's own text
            // was kept in the message.
            EXPECT_NE(e.Message().Pos(c.text), 0) << e.Message();
        }
    }
    // The connection is still usable after its statements failed.
    EXPECT_EQ(conn->ExecuteDirect("insert into setup (ConstName) values ('x')"), 1);
}

TEST_F(ConnectionTest, RefusedLoginIsAnErrorNotAConnection) {
    conn->Params()->SetValue("Password", "wrong-password");
    try {
        conn->Open();
        FAIL() << "connected with a wrong password";
    } catch (const ESQLError& e) {
        // 1045 is the server's access-denied code; the connection must stay closed.
        EXPECT_EQ(e.ErrorCode(), 1045u);
        EXPECT_NE(e.Message().Pos("Access denied"), 0) << e.Message();
    }
    EXPECT_FALSE(conn->Connected());

    auto nowhere = NewConnection();
    nowhere->Params()->SetValue("HostName", "127.0.0.1:1");
    // Nothing listens on port 1, so no server code exists; only the broader EDatabaseError is
    // expected.
    EXPECT_THROW(nowhere->Open(), EDatabaseError);
    EXPECT_FALSE(nowhere->Connected());
}

// Statements written for MySQL 5 store a zero date or a too long text with a warning instead of failing.
TEST_F(ConnectionTest, BehavesAsTheOldServerDid) {
    // An empty string as a date-time and a 300-character text must store with warnings, not fail.
    EXPECT_EQ(conn->ExecuteDirect("insert into puf_log (PostMoment, Message) values ('', repeat('x', 300))"), 1);
    auto rows = db->Query("select PostMoment, length(Message) from puf_log");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0][0], "0000-00-00 00:00:00");
    // The 300 characters are cut to the column's 255.
    EXPECT_EQ(*rows[0][1], "255");
}

TEST_F(ConnectionTest, TextTravelsAsUtf8) {
    TSQLQuery q(nullptr);
    q.SetSQLConnection(conn.get());
    q.SQL()->SetText("insert into belt_log (PostMoment, Message) values (Now(), :Text)");
    q.ParamByName("Text")->SetAsString("Принято новое значение CLK. ё€😀");
    EXPECT_EQ(q.ExecSQL(), 1);
    // Compares the stored bytes rather than the decoded text, so a character set that reads back
    // consistently but stores other bytes still fails; the expected bytes include a four-byte
    // character.
    EXPECT_EQ(db->Scalar("select hex(Message) from belt_log"),
              "D09FD180D0B8D0BDD18FD182D0BE20D0BDD0BED0B2D0BED0B520D0B7D0BDD0B0D187D0B5D0BDD0B8D0B520434C4B2E20D191E282ACF09F9880");
    q.SQL()->SetText("select Message from belt_log");
    q.Open();
    EXPECT_EQ(q.FieldByName("Message")->AsString(), "Принято новое значение CLK. ё€😀");
}

TEST_F(ConnectionTest, ServerClock) {
    // The server's own clock, not the computer's: pin this session's clock and read it back.
    conn->ExecuteDirect("SET timestamp = unix_timestamp('2010-06-10 12:34:56')");
    // SET timestamp pins NOW() for this session only, so ServerNow must ask the server on the same
    // session; the last 0 is milliseconds.
    EXPECT_EQ(conn->ServerNow(), EncodeDateTime(2010, 6, 10, 12, 34, 56, 0));
}

TEST_F(ConnectionTest, TableColumnsAreTheServersNames) {
    std::vector<AnsiString> cols = TableColumns(conn.get(), "belt_386_2_state");
    // The server's spelling and the table's column order.
    std::vector<AnsiString> want = {"RecMoment", "BKK", "I_1T1", "TNK", "G_1T1"};
    EXPECT_EQ(cols, want);
    AnsiString canonical;
    // Lookup ignores case and hands back the server's spelling.
    EXPECT_TRUE(IsTableColumn(cols, "tnk", &canonical));
    EXPECT_EQ(canonical, "TNK");
    // Text holding more than a name, or a quoted name, is refused rather than matched.
    EXPECT_FALSE(IsTableColumn(cols, "TNK=1, BKK", &canonical));
    EXPECT_FALSE(IsTableColumn(cols, "`TNK`", &canonical));
    try {
        // The whole string is taken as one table name and reported missing (1146).
        TableColumns(conn.get(), "belt_386_2_state' or '1'='1");
        FAIL() << "a name that is no table gave columns";
    } catch (const ESQLError& e) {
        EXPECT_EQ(e.ErrorCode(), 1146u);
    }
}

// Rows are read from the server while they are handed on: a receiver that gives up in the middle of a
// long result leaves the session usable for the next statement, whatever part of the result was
// still on its way.
TEST_F(ConnectionTest, AResultLeftHalfReadLeavesTheSessionUsable) {
    // Throws from Begin when after_ is negative, so no row arrives; otherwise throws from Row once
    // more than after_ rows have come, e.g. after = 1 throws on the second row.
    class GivesUp : public mariadb::RowSink {
    public:
        explicit GivesUp(int after) : after_(after) {}
        void Begin(const std::vector<mariadb::ColumnInfo>&, std::size_t) override {
            if (after_ < 0) throw std::runtime_error("no rows wanted");
        }
        void Row(const mariadb::Cell*, const char*) override {
            if (++rows_ > after_) throw std::runtime_error("enough rows");
        }

    private:
        int after_;
        int rows_ = 0;
    };
    conn->Open();
    // The session id, so a silent reconnect after the abandoned result would show.
    const long long session = conn->Execute("select connection_id()", {}).Result->Int(0, 0);
    // Before the first row, after one, and near the end of a result far longer than a network packet.
    for (int after : {-1, 1, 9990}) {
        GivesUp sink(after);
        // 10000 rows of about 100 bytes each, far more than the sink reads before throwing.
        EXPECT_THROW(conn->Execute("select seq, repeat('x', 100) from seq_1_to_10000", {}, &sink), std::runtime_error)
            << after;
        mariadb::Outcome o = conn->Execute("select count(*), connection_id() from seq_1_to_7", {});
        ASSERT_TRUE(o.Result) << after;
        // A correct count shows no leftover rows of the abandoned result were read as this one's.
        EXPECT_EQ(o.Result->Int(0, 0), 7) << after;
        EXPECT_EQ(o.Result->Int(0, 1), session) << after;  // the same session, not a new one
    }
}

// The GUI thread and a worker thread share one connection: every statement keeps the connection for its
// whole run, so neither ever reads the other's result.
TEST_F(ConnectionTest, SharedByTwoThreads) {
    constexpr int kRounds = 150;
    std::atomic<int> wrong{0};
    std::atomic<int> failures{0};
    // Each thread has its own queries on the shared conn. Bases 1000 and 5000 give 1000..1149 and
    // 5000..5149, so a result taken by the other thread shows as a wrong value.
    auto worker = [&](int base) {
        TSQLQuery q(nullptr);
        q.SetSQLConnection(conn.get());
        q.SQL()->SetText("select :N as V, RecMoment from puf_state");
        TSQLQuery ins(nullptr);
        ins.SetSQLConnection(conn.get());
        ins.SQL()->SetText("insert into belt_log (PostMoment, Message) values (Now(), :M)");
        for (int i = 0; i < kRounds; ++i) {
            try {
                q.Close();
                q.ParamByName("N")->SetAsInteger(base + i);
                q.Open();
                if (q.FieldByName("V")->AsInteger() != base + i) ++wrong;
                ins.ParamByName("M")->SetAsString("thread " + IntToStr(base));
                if (ins.ExecSQL() != 1) ++wrong;
            } catch (const std::exception&) {
                ++failures;
            }
        }
    };
    // puf_state gets exactly one row, so the select returns one row whose V can be read.
    conn->ExecuteDirect("insert into puf_state (RecMoment) values (Now())");
    std::thread a(worker, 1000), b(worker, 5000);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failures.load(), 0);
    // Each round inserts one row per thread: 2 × 150 = 300 rows.
    EXPECT_EQ(db->Count("belt_log"), 2 * kRounds);
}

}  // namespace
