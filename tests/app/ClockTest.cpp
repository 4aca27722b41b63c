// Setting the computer's clock from the database server at start-up, decided against the real
// server: MariaDB's "SET timestamp" makes Now() answer a chosen time for one session.
#include "app/Main.h"

#include "AppTestSupport.h"

#include "app/Config.h"
#include "core/EventLog.h"
#include "core/Global.h"
#include "links/PufThread.h"
#include "testlib/TestDb.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

class ClockTest : public apptest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The tests set the clock themselves and read the log's queue: the state timer would set it
        // too, and the log timer drain the queue, while a test waits for the server's answer.
        form->TimerRefreshState->SetEnabled(false);
        form->TimerGetLog->SetEnabled(false);
        if (!testdb::Available()) return;
        db = std::make_unique<testdb::ScratchDatabase>();
        for (TSQLConnection* conn : {form->SQLConnection1, form->SQLConnectionUser})
            testlib::ConnectToScratch(form, *db, conn);
        const testdb::Coordinates c = testdb::Coords();
        // FormCreate gives the connections the login it loaded: make that the test server's.
        form->HostName = testdb::HostWithPort();
        form->UserName = c.user;
        form->Password = c.password;
    }
    void TearDown() override {
        Application->OnMessage = nullptr;
        MainWindowTest::TearDown();
        db.reset();
    }
    // The server's Now() for the status connection's session.
    void ServerTime(const char* text) {
        ASSERT_TRUE(testlib::OpenConnection(form->SQLConnectionUser));
        ASSERT_TRUE(testlib::ExecuteOn(form->SQLConnectionUser,
                                       std::string("SET timestamp = UNIX_TIMESTAMP('") + text + "')"));
    }
    // The clock set from the server, once the server's time has come back.
    bool SetClock() {
        std::optional<bool> set;
        form->SetClockFromServer([&set](bool s) { set = s; });
        EXPECT_TRUE(testlib::WaitUntil([&] {
            Application->ProcessMessages();
            return set.has_value();
        }));
        return set.value_or(false);
    }
    void LocalTime(int y, int mo, int d, int h, int mi, int s) {
        const TDateTime t = EncodeDateTime(y, mo, d, h, mi, s, 0);
        SetClockSource([t] { return t; });
    }
    std::unique_ptr<testdb::ScratchDatabase> db;
};

TEST_F(ClockTest, SetOnlyFromElevenSecondsApartAndAfterJune2008) {
    REQUIRE_TEST_DB();
    struct {
        const char* server;
        bool set;
    } cases[] = {
        {"2020-01-01 12:00:10", false},  // 10 s ahead: nothing
        {"2020-01-01 12:00:11", true},   // 11 s ahead
        {"2020-01-01 11:59:49", true},   // 11 s behind: set back as well
        {"2020-01-01 11:59:50", false},
        {"2020-01-01 12:00:00", false},
        {"2019-12-31 12:00:00", true},   // a day off
    };
    for (auto c : cases) {
        LocalTime(2020, 1, 1, 12, 0, 0);
        const std::size_t before = host.ClockRequests().size();
        ServerTime(c.server);
        EXPECT_EQ(SetClock(), c.set) << c.server;
        ASSERT_EQ(host.ClockRequests().size(), before + (c.set ? 1 : 0)) << c.server;
        if (c.set) {
            EXPECT_EQ(DateTimeToSqlText(host.ClockRequests().back()), c.server);
        }
    }
}

// The eleven seconds hold at every moment of the day, not only on the hour: two moments a whole number
// of seconds apart are, as day counts, apart by a little more or a little less than that number, and a
// difference a hair short of 11 must not count as 10.
TEST_F(ClockTest, ElevenSecondsApartAtEveryMomentOfAMinute) {
    REQUIRE_TEST_DB();
    for (int second = 0; second < 60; ++second) {
        for (int apart : {11, -11, 10, -10}) {
            const TDateTime local = EncodeDateTime(2020, 1, 1, 0, 0, second, 0);
            SetClockSource([local] { return local; });
            const AnsiString server = DateTimeToSqlText(IncSecond(local, apart));
            const std::size_t before = host.ClockRequests().size();
            ServerTime(server.c_str());
            const bool set = std::abs(apart) == 11;
            EXPECT_EQ(SetClock(), set) << server << " against 00:00:" << second;
            EXPECT_EQ(host.ClockRequests().size(), before + (set ? 1 : 0)) << server;
        }
    }
}

TEST_F(ClockTest, AServerClockNotAfterTenJune2008IsNoReference) {
    REQUIRE_TEST_DB();
    LocalTime(2020, 1, 1, 12, 0, 0);
    ServerTime("2008-06-10 00:00:00");
    EXPECT_FALSE(SetClock());
    ServerTime("2008-06-10 00:00:01");
    EXPECT_TRUE(SetClock());
    EXPECT_EQ(host.ClockRequests().size(), 1u);
}

TEST_F(ClockTest, AStationWithoutTheRightLogsTheRequest) {
    REQUIRE_TEST_DB();
    AnsiString t;
    TDateTime tm;
    std::uint64_t tick;
    int flags;
    testlib::TakeEvents();
    host.SetResults(false, true, true, SE_OK);
    LocalTime(2020, 1, 1, 12, 0, 0);
    ServerTime("2020-01-01 13:00:00");
    EXPECT_FALSE(SetClock());
    EXPECT_EQ(host.ClockRequests().size(), 1u);
    ASSERT_TRUE(EventFIFO.Pop(t, tm, tick, flags));
    EXPECT_NE(t.Pos("01.01.2020 13:00:00"), 0) << t;
}

// The flotation controller takes its clock from the computer's, once an hour while its link is alive,
// and at start-up the link may be alive before the server's answer has put the computer's clock right.
// A clock set from the server reaches the controller at the next tick, not an hour later.
TEST_F(ClockTest, TheFlotationControllerGetsTheClockSetFromTheServerAtTheNextTick) {
    REQUIRE_TEST_DB();
    struct {
        const char* server;
        bool set;
    } cases[] = {
        {"2020-01-01 12:05:00", true},   // the controller hears the new time at once
        {"2020-01-01 12:00:10", false},  // left alone: the time the controller has stays for the hour
    };
    const TDateTime start = EncodeDateTime(2020, 1, 1, 12, 0, 0, 0);
    form->LanClientMode = false;  // a link station: its PUF thread talks to the controller
    for (auto c : cases) {
        form->PufCommands->Clear();
        form->LastSetTimeSent = 0;
        SetClockSource([start] { return start; });
        // The state timer's call while the link is alive, before the server has answered.
        QueuePufSetTime(form);
        ServerTime(c.server);
        EXPECT_EQ(SetClock(), c.set) << c.server;
        // The computer's clock as the system keeps it from then on, at the next tick.
        const TDateTime next = c.set ? IncSecond(SqlTextToDateTime(c.server), 1) : IncSecond(start, 1);
        SetClockSource([next] { return next; });
        QueuePufSetTime(form);
        ASSERT_EQ(form->PufCommands->Count(), c.set ? 2 : 1) << c.server;
        EXPECT_EQ(form->PufCommands->Strings(form->PufCommands->Count() - 1),
                  "SetTime:" + FloatToDotText(c.set ? next : start))
            << c.server;
    }
}

TEST_F(ClockTest, NothingWithoutTheStatusConnection) {
    LocalTime(2020, 1, 1, 12, 0, 0);
    EXPECT_FALSE(SetClock());
    EXPECT_TRUE(host.ClockRequests().empty());
}

TEST_F(ClockTest, CreateHandlerConnectsBothAndSetsTheClock) {
    REQUIRE_TEST_DB();
    guitest::MessageBoxRecorder boxes;
    LocalTime(2020, 1, 1, 12, 0, 0);
    ServerTime("2020-01-01 12:05:00");
    form->FormCreate(form);
    // The connects and the clock's query run on the connections' threads.
    ASSERT_TRUE(testlib::WaitUntil([&] {
        Application->ProcessMessages();
        return host.ClockRequests().size() == 1;
    }));
    EXPECT_TRUE(testlib::WaitForStatements(form));
    EXPECT_EQ(boxes.Count(), 0);
    EXPECT_TRUE(form->SQLConnection1->Connected());
    EXPECT_TRUE(form->SQLConnectionUser->Connected());
    ASSERT_EQ(host.ClockRequests().size(), 1u);
    EXPECT_EQ(DateTimeToSqlText(host.ClockRequests()[0]), "2020-01-01 12:05:00");
    EXPECT_TRUE(Application->OnMessage.Assigned());
}

}  // namespace
