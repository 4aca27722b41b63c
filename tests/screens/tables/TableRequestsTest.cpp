// What the operator asks of a table screen happens: every table, journal and the database browser
// against the private database, with the general connection's thread held while a load is on its
// way. A day asked for meanwhile (Enter, several times) is loaded after it, once, the last one
// winning; a load that fails, or waits for the connection, stays asked for, and the screen's next
// tick that can load it does, without anyone asking again.
#include "screens/tables/BaseView.h"
#include "screens/tables/PUF_Log.h"
#include "screens/tables/SvodTable.h"
#include "screens/tables/TableFlot.h"
#include "screens/tables/TableMain.h"
#include "screens/tables/Table_GS_work.h"

#include "TablesTestSupport.h"

#include "testlib/ConnectionThreads.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using tablestest::TablesTest;

// One screen as the operator meets it: the day of March 2010 its date controls ask for, the control
// Enter goes to, what it shows of that day (read from one history table), its timer's tick and its
// flag of a load asked for and not done.
struct Screen {
    const char* name;
    const char* table;  // the history table what it shows comes from
    std::function<TForm*(TFormMain*)> make;
    std::function<void(TForm*, int)> pick;
    std::function<TWinControl*(TForm*)> enterOn;
    std::function<std::string(TForm*)> shown;
    std::function<void(TForm*)> tick;     // null: the screen has no timer
    std::function<bool(TForm*)> asked;
    bool waitsForConnection;  // a load asked for while the connection is closed waits for it
    // A load of another day that does not happen leaves nothing shown (not the day before's rows).
    bool letsGoMeanwhile = false;
};

template <class T>
T* As(TForm* f) {
    return static_cast<T*>(f);
}

// The shift tables share their date picker, their tick and their flag.
Screen ShiftTable(const char* name, const char* table, bool waitsForConnection,
                  std::function<TForm*(TFormMain*)> make, std::function<std::string(TForm*)> shown) {
    return {name,
            table,
            std::move(make),
            [](TForm* f, int day) { As<TShiftTableForm>(f)->DateTimePicker1->SetDate(EncodeDate(2010, 3, day)); },
            [](TForm* f) -> TWinControl* { return As<TShiftTableForm>(f)->DateTimePicker1; },
            std::move(shown),
            [](TForm* f) {
                auto* t = As<TShiftTableForm>(f);
                // No rule of the timer's own asks for a reload: the tick reloads only what stands.
                t->TickCount = 10;
                t->LastLoadTime = Now();
                t->TimerUpdateTimer(t->TimerUpdate);
            },
            [](TForm* f) { return As<TShiftTableForm>(f)->ReloadRequested; },
            waitsForConnection};
}

std::string Number(const Variant& v) { return VarIsNull(v) ? "null" : std::to_string(v.AsDouble()); }

// The flotation table, with a moment of the test's own just before its month's sums are handed over.
class FlotTableBeforeMonth : public TFormTableFlot {
public:
    using TFormTableFlot::TFormTableFlot;
    void LoadPeriod(const AnsiString& suffix, TNext next) override {
        if (suffix == "_M_" && beforeMonth) beforeMonth();
        TFormTableFlot::LoadPeriod(suffix, std::move(next));
    }
    std::function<void()> beforeMonth;
};

const std::vector<Screen>& Screens() {
    static const std::vector<Screen> screens = {
        ShiftTable("work-time table", "pu1", false, [](TFormMain* m) -> TForm* { return NewForm<TFormSvodTable>(m); },
                   [](TForm* f) { return As<TFormSvodTable>(f)->ValueLabel(1, 1)->Caption().str(); }),
        ShiftTable("flotation table", "puf_data", true, [](TFormMain* m) -> TForm* { return NewForm<TFormTableFlot>(m); },
                   [](TForm* f) { return Number(As<TFormTableFlot>(f)->ValueField("OutField_D1_VF")->OutValue()); }),
        ShiftTable("general table", "puf_data", true, [](TFormMain* m) -> TForm* { return NewForm<TFormTableMain>(m); },
                   [](TForm* f) {
                       TClientDataSet* rows = As<TFormTableMain>(f)->ClientDataSetMainTable;
                       return Number(rows->Lookup("ParamName", "Смена 1", "FlotMKub"));
                   }),
        ShiftTable("hydrosizer table", "pug", false, [](TFormMain* m) -> TForm* { return NewForm<TFormTable_GS_work>(m); },
                   [](TForm* f) {
                       TClientDataSet* rows = As<TFormTable_GS_work>(f)->ClientDataSet1;
                       return rows->Active() ? Number(rows->Lookup("NPP", 1, "Out_RV")) : std::string();
                   }),
        {"flotation journal", "puf_log", [](TFormMain* m) -> TForm* { return NewForm<TFormPUF_Log>(m); },
         [](TForm* f, int day) {
             As<TFormPUF_Log>(f)->DateTimePicker1->SetDate(EncodeDate(2010, 3, day));
             As<TFormPUF_Log>(f)->ComboBox1->SetItemIndex(2);
         },
         [](TForm* f) -> TWinControl* { return As<TFormPUF_Log>(f)->DateTimePicker1; },
         [](TForm* f) {
             TDataSet* rows = As<TFormPUF_Log>(f)->SQLClientDataSetPuf;
             std::string out;
             if (rows->Active())
                 for (rows->First(); !rows->Eof(); rows->Next()) out += rows->FieldByName("Message")->AsString().str() + ";";
             return out;
         },
         [](TForm* f) { As<TFormPUF_Log>(f)->TimerAutoRefreshTimer(As<TFormPUF_Log>(f)->TimerAutoRefresh); },
         [](TForm* f) { return As<TFormPUF_Log>(f)->LoadRequested; },
         true,
         true},
        {"database browser", "pu1", [](TFormMain* m) -> TForm* { return NewForm<TFormBaseView>(m); },
         [](TForm* f, int day) {
             As<TFormBaseView>(f)->DateTimePicker1->SetDate(EncodeDate(2010, 3, day));
             As<TFormBaseView>(f)->DateTimePicker3->SetDate(EncodeDate(2010, 3, day));
         },
         [](TForm* f) -> TWinControl* { return As<TFormBaseView>(f)->DateTimePicker1; },
         [](TForm* f) {
             TDataSet* rows = As<TFormBaseView>(f)->DataSets[0];
             return rows->Active() ? std::to_string(rows->RecordCount()) : "";
         },
         nullptr, nullptr, false},
    };
    return screens;
}

class TableRequestsTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        At(2010, 3, 15);
        if (!db) return;
        InstallHydrosizerTemplate();
        // Every period of a day has sums of its own (the weights of the boundary rows).
        InsertBoundaryRows("pu1", "PostMoment, RAB, NRAB", [](int w) { return std::to_string(60 * w) + ", 0"; });
        InsertBoundaryRows("puf_data", "RecMoment, RVF", [](int w) { return std::to_string(60 * w); });
        InsertBoundaryRows("pug", "RecMoment, RV2_GS", [](int w) { return std::to_string(60 * w); });
        InsertBoundaryRows("puf_log", "PostMoment, Message", [](int w) { return "'Запись " + std::to_string(w) + "'"; });
        // The frame the screens are shown in, without the screens its own showing makes.
        form->OnShow = nullptr;
        guitest::ShowForm(form);
    }
    void TearDown() override {
        if (screen) screen->Free();
        TablesTest::TearDown();
    }
    // The screen in front, its timers still (the test ticks them).
    void Open(const Screen& s) { Show(s.make(form)); }
    void Show(TForm* made) {
        if (screen) screen->Free();
        screen = made;
        for (int i = 0; i < screen->ComponentCount(); ++i)
            if (auto* t = dynamic_cast<TTimer*>(screen->Components(i))) t->SetEnabled(false);
        form->ShowFormMaximized(screen);
        guitest::Pump();
    }
    // Enter on the screen with its date controls on that day.
    void Enter(const Screen& s, int day) {
        s.pick(screen, day);
        TWinControl* target = s.enterOn(screen);
        target->SetFocus();
        guitest::Key(VK_RETURN, 0, target);
    }
    // Enter for that day, and what the screen shows once its statements are back.
    std::string Load(const Screen& s, int day) {
        Enter(s, day);
        EXPECT_TRUE(testlib::WaitForStatements());
        return s.shown(screen);
    }
    long long Statements() { return testlib::SessionStatements(form->SQLConnection1); }

    TForm* screen = nullptr;
};

TEST_F(TableRequestsTest, DaysAskedForDuringALoadAreLoadedAfterItOnceTheLastOneWinning) {
    REQUIRE_TEST_DB();
    for (const Screen& s : Screens()) {
        SCOPED_TRACE(s.name);
        Open(s);
        // What each day shows, and what one load of it costs.
        const std::string first = Load(s, 1);
        long long before = Statements();
        const long long look = Statements() - before;
        before = Statements();
        const std::string fifteenth = Load(s, 15);
        const long long oneLoad = Statements() - before - look;
        ASSERT_NE(first, fifteenth);
        ASSERT_GT(oneLoad, 0);

        // The 1st asked for, then the 15th twice, while the 1st's statement waits.
        before = Statements();
        {
            testlib::HeldThread held(form->SQLConnection1);
            Enter(s, 1);
            Enter(s, 15);
            Enter(s, 15);
        }
        ASSERT_TRUE(testlib::WaitForStatements());
        EXPECT_EQ(s.shown(screen), fifteenth);
        EXPECT_EQ(Statements() - before - look, 2 * oneLoad);
        if (s.asked) {
            EXPECT_FALSE(s.asked(screen));
        }
    }
    EXPECT_TRUE(testlib::TakeEvents().empty());
}

// A load that does not happen (its history table away: it fails and says so; the connection closed,
// on the screens that test it: it waits) stays asked for. The screen's tick tries it again while the
// cause lasts, and loads it once the cause is gone, with nobody asking again.
TEST_F(TableRequestsTest, ALoadThatDidNotHappenStaysAskedForAndATickLoadsItOnceItCan) {
    REQUIRE_TEST_DB();
    const struct {
        const char* what;
        bool posted;  // the failure reaches the event log
        std::function<bool(const Screen&)> applies;
        std::function<void(const Screen&)> lose, restore;
    } causes[] = {
        {"the table away", true, [](const Screen& s) { return static_cast<bool>(s.tick); },
         [&](const Screen& s) { db->Exec(std::string("rename table ") + s.table + " to away"); },
         [&](const Screen& s) { db->Exec(std::string("rename table away to ") + s.table); }},
        {"the connection closed", false, [](const Screen& s) { return s.waitsForConnection; },
         [&](const Screen&) { testlib::CloseConnection(form->SQLConnection1); },
         [&](const Screen&) { ASSERT_TRUE(testlib::OpenConnection(form->SQLConnection1)); }},
    };
    for (const auto& c : causes)
        for (const Screen& s : Screens()) {
            if (!c.applies(s)) continue;
            SCOPED_TRACE(std::string(s.name) + ", " + c.what);
            Open(s);
            const std::string first = Load(s, 1);
            const std::string fifteenth = Load(s, 15);
            ASSERT_NE(first, fifteenth);

            c.lose(s);
            {
                // A journal's load asked for with Enter that does not happen says so in a box.
                guitest::MessageBoxRecorder boxes;
                EXPECT_EQ(Load(s, 1), s.letsGoMeanwhile ? std::string() : fifteenth);
                EXPECT_EQ(boxes.Count(), dynamic_cast<TJournalForm*>(screen) ? 1 : 0);
            }
            EXPECT_EQ(!testlib::TakeEvents().empty(), c.posted);
            EXPECT_TRUE(s.asked(screen));
            s.tick(screen);
            ASSERT_TRUE(testlib::WaitForStatements());
            EXPECT_EQ(!testlib::TakeEvents().empty(), c.posted);
            EXPECT_TRUE(s.asked(screen));

            c.restore(s);
            s.tick(screen);
            ASSERT_TRUE(testlib::WaitForStatements());
            EXPECT_FALSE(s.asked(screen));
            EXPECT_EQ(s.shown(screen), first);
            EXPECT_TRUE(testlib::TakeEvents().empty());
        }
}

// The connection goes down behind a load's last statement, which still comes back whole, and the
// operator asks for another day meanwhile: the screen names the day that load brought, and while the
// day asked for waits for the connection the screen shows that it does (the table's wait panel stays
// up, the journal's grid stays empty), until a tick with the connection back has loaded it.
TEST_F(TableRequestsTest, ADayAskedForWhileTheConnectionIsDownStaysShownAsAskedForPastTheLoadOnItsWay) {
    REQUIRE_TEST_DB();
    TSQLConnection* conn = form->SQLConnection1;
    std::unique_ptr<testlib::HeldThread> held;
    auto hold = [&] { held = std::make_unique<testlib::HeldThread>(conn); };
    bool armed = false;
    const struct {
        const char* name;
        // Makes the screen; before its load's last statement is handed over it calls atLast.
        std::function<TForm*(std::function<void()> atLast)> make;
        std::function<bool(TForm*)> busy;
        std::function<TDateTime(TForm*)> namedDay;
        std::function<bool(TForm*)> showsItWaits;
    } cases[] = {
        {"flotation table",
         [&](std::function<void()> atLast) -> TForm* {
             auto* t = NewForm<FlotTableBeforeMonth>(form);
             t->beforeMonth = std::move(atLast);
             return t;
         },
         [](TForm* f) { return As<TShiftTableForm>(f)->ReloadBusy || As<TShiftTableForm>(f)->TimerBusy; },
         [](TForm* f) { return DateOf(As<TShiftTableForm>(f)->ShownDate); },
         [](TForm* f) { return As<TShiftTableForm>(f)->WaitPanel->Visible(); }},
        // One statement a load: it is the last from the start.
        {"flotation journal",
         [&](std::function<void()>) -> TForm* { return NewForm<TFormPUF_Log>(form); },
         [](TForm* f) { return As<TJournalForm>(f)->LoadBusy || As<TJournalForm>(f)->TickBusy; },
         [](TForm* f) { return DateOf(As<TJournalForm>(f)->ShownDate); },
         [](TForm* f) { return !As<TFormPUF_Log>(f)->SQLClientDataSetPuf->Active(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Screen* s = nullptr;
        for (const Screen& each : Screens())
            if (std::string(each.name) == c.name) s = &each;
        ASSERT_NE(s, nullptr);
        held.reset();
        armed = false;
        TForm* made = c.make([&] {
            if (armed) hold();
        });
        const bool oneStatement = std::string(made->ClassName().str()) == "TFormPUF_Log";
        Show(made);
        const std::string first = Load(*s, 1);
        const std::string fifteenth = Load(*s, 15);
        ASSERT_NE(first, fifteenth);
        ASSERT_FALSE(c.showsItWaits(screen));

        s->pick(screen, 1);
        if (oneStatement) hold();
        armed = true;
        Enter(*s, 1);
        ASSERT_TRUE(testlib::WaitUntil([&] {
            Application->ProcessMessages();
            return held != nullptr;
        }, 30000));
        armed = false;
        // The close waits behind the last statement on the connection's thread.
        conn->Close();
        held->Release();
        // Down before the statement's rows are taken: nothing of the event loop runs meanwhile.
        ASSERT_TRUE(testlib::WaitUntil([&] { return !conn->Connected(); }, 30000));
        {
            // The journal's box says the day asked for waits for the connection.
            guitest::MessageBoxRecorder boxes;
            Enter(*s, 15);
            EXPECT_EQ(boxes.Count(), oneStatement ? 1 : 0);
        }
        auto loadEnded = [&] {
            return testlib::WaitUntil([&] {
                Application->ProcessMessages();
                return !c.busy(screen);
            }, 30000);
        };
        ASSERT_TRUE(loadEnded());
        EXPECT_EQ(c.namedDay(screen), EncodeDate(2010, 3, 1));
        EXPECT_TRUE(s->asked(screen));
        EXPECT_TRUE(c.showsItWaits(screen));

        ASSERT_TRUE(testlib::OpenConnection(conn));
        s->tick(screen);
        ASSERT_TRUE(loadEnded());
        EXPECT_EQ(s->shown(screen), fifteenth);
        EXPECT_EQ(c.namedDay(screen), EncodeDate(2010, 3, 15));
        EXPECT_FALSE(s->asked(screen));
        EXPECT_FALSE(c.showsItWaits(screen));
        EXPECT_TRUE(testlib::TakeEvents().empty());
    }
}

}  // namespace
