// The flotation controller's current values in the main window follow the puf_state row; a table
// without its row gives no values, so the last ones stay instead of turning to zeros. A tick that
// finds the last tick's queries still on their way starts none.
#include "testlib/ConnectionThreads.h"
#include "testlib/VisionStation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

class StateValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TEST_DB();
        db = std::make_unique<testdb::ScratchDatabase>();
        folder.WriteIni("[MySQL]\r\nSavePassword=1\r\n");
        form = visiontest::NewMainWindow(*db);
        // The ticks are the test's own: the window's timer would add its own while a test waits.
        form->TimerRefreshState->SetEnabled(false);
        ASSERT_TRUE(testlib::OpenConnection(form->SQLConnectionUser));
    }
    void TearDown() override { visiontest::FreeMainWindow(form); }
    // A tick of the state timer, and what its statements bring back.
    void Tick() {
        form->TimerRefreshStateTimer(form->TimerRefreshState);
        testlib::WaitForStatements(form);
        EXPECT_TRUE(testlib::WaitForStatements(form));
    }

    testlib::StationFolder folder;
    testlib::TestClock clock;
    std::unique_ptr<testdb::ScratchDatabase> db;
    TFormMain* form = nullptr;
};

TEST_F(StateValuesTest, AnEmptyStateTableKeepsTheLastValues) {
    struct Step {
        const char* what;
        const char* sql;  // run before the tick
        float plf;
        std::uint8_t alarms;
    } steps[] = {
        {"no row yet: the values as they were", nullptr, 7.5f, 2},
        {"a row: its values", "insert into puf_state (RecMoment, PLF, ALARMS) values ('2024-05-01 10:00:00', 131.25, 1)",
         131.25f, 1},
        {"the row gone: the last values stay", "delete from puf_state", 131.25f, 1},
    };
    form->PufValues[0] = 7.5f;
    form->PufFlags[7] = 2;
    for (const Step& s : steps) {
        if (s.sql) db->Exec(s.sql);
        Tick();
        EXPECT_EQ(form->PufValues[0], s.plf) << s.what;
        EXPECT_EQ(form->PufFlags[7], s.alarms) << s.what;
    }
    // Its lamp is red all the same: no row, no time.
    EXPECT_EQ(form->ShapeLinkPuf->Brush()->Color(), clRed);
}

// The row keeps the controller's numbers as they came. A flag no byte holds is a flag set, as the
// number says (256 read as a byte would be 0, and 1e30 could not be rounded at all, which ended the
// tick there: every lamp after it kept its colour while the row stood), and a value beyond a float's
// range is an infinity of its sign.
TEST_F(StateValuesTest, NumbersBeyondTheWindowsFieldsStillGiveEveryValueAndTheTickGoesOn) {
    db->Exec("insert into puf_state (RecMoment, PLF, RVF, RGF, F1AS, F1RS, F1AP, F1RP, DSF1, DPF1, ALARMP, ALARMS) "
             "values ('2024-05-01 10:00:00', 1e300, 2.5, -1e300, 1, 0, 256, 1e30, -1, -1e30, 255.4, 0.4)");
    form->BeltLastReadTime.store(clock.Get());
    ASSERT_NE(form->ShapeLinkV120->Brush()->Color(), clGreen);
    Tick();
    const float inf = std::numeric_limits<float>::infinity();
    const float values[3] = {inf, 2.5f, -inf};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(form->PufValues[i], values[i]) << i;
    const std::uint8_t flags[8] = {1, 0, 255, 255, 255, 255, 255, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(form->PufFlags[i], flags[i]) << i;
    // The steps after the flotation's values ran: the belts' lamp follows its thread's last read.
    EXPECT_EQ(form->ShapeLinkV120->Brush()->Color(), clGreen);
}

// The status connection's thread held while three ticks come: the first tick's queries wait behind
// it, the other two start none, so once everything is back the session has run one tick's queries.
TEST_F(StateValuesTest, ATickWhoseQueriesAreStillOnTheirWayStartsNone) {
    Tick();
    TSQLConnection* status = form->SQLConnectionUser;
    long long before = testlib::SessionStatements(status);
    const long long look = testlib::SessionStatements(status) - before;
    before = testlib::SessionStatements(status);
    Tick();
    const long long oneTick = testlib::SessionStatements(status) - before - look;
    ASSERT_GT(oneTick, 0);

    before = testlib::SessionStatements(status);
    {
        testlib::HeldThread held(status);
        for (int i = 0; i < 3; ++i) form->TimerRefreshStateTimer(form->TimerRefreshState);
        EXPECT_EQ(form->LabelClock->Caption(), FormatDateTime("hh:nn:ss", clock.Get()));
    }
    EXPECT_TRUE(testlib::WaitForStatements(form));
    EXPECT_EQ(testlib::SessionStatements(status) - before - look, oneTick);
}

}  // namespace
