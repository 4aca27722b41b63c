// A connection with a thread of its own (the GUI thread's connections): the caller hands a statement over
// and goes on; the rows come back to the main thread and replace a dataset's in one step, or the failure
// comes back and the dataset keeps what it had. A host that stops answering holds only the connection's
// thread; what comes back never reaches a dataset freed meanwhile; freeing the connection never waits for
// its thread; a thread the system will not start is a failure the caller hears of, and the next call tries
// again. The main thread here is the test's: it runs what comes back with RunMainThreadWork.
#include "testlib/DbFixture.h"

#include "rtl/DateUtils.h"
#include "rtl/MainThread.h"
#include "testlib/ConnectionThreads.h"
#include "testlib/SilentHost.h"
#include "testlib/Wait.h"

#include <atomic>
#include <future>
#include <optional>
#include <system_error>

namespace {

class OwnThreadTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        threadsBefore = TSQLConnection::RunningThreads();
    }
    void TearDown() override {
        SetSQLThreadStarter(nullptr);
        // Every thread a test started has ended with its connection: nothing outlives the test.
        own.reset();
        EXPECT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
        RunMainThreadWork();
    }
    // A connection of the GUI thread's kind, through host when one is given.
    std::unique_ptr<TSQLConnection> OwnConnection(const testlib::SilentHost* host = nullptr) {
        auto c = NewConnection();
        if (host) c->Params()->SetValue("HostName", host->HostName());
        c->SetOwnThread(true);
        return c;
    }
    // Runs what the connection threads handed back until cond holds.
    static bool Settle(const std::function<bool()>& cond, int timeoutMs = 30000) {
        return testlib::SettleConnections(cond, timeoutMs);
    }
    // What a done got: nothing yet, or the failure's text ("" for none).
    struct Outcome {
        std::optional<std::string> text;
        TSQLDone Done() {
            return [this](std::exception_ptr e) {
                if (!e) {
                    text = "";
                    return;
                }
                try {
                    std::rethrow_exception(e);
                } catch (const Exception& x) {
                    text = x.Message().str();
                }
            };
        }
    };

    // Fetches a client dataset's rows; the failure's text, "" for none.
    static std::string Fetch(TClientDataSet& ds) {
        Outcome o;
        ds.FetchAsync(o.Done());
        return Settle([&] { return o.text.has_value(); }) ? *o.text : "no answer";
    }

    // Applies a client dataset's changes with the answer to their COMMIT lost: reached, the server
    // took the COMMIT (committed, a count, gives 1 once it has); else it never got it. text gets what
    // the apply reported.
    void ApplyWithTheCommitUnanswered(testlib::SilentHost& host, TClientDataSet& ds, bool reached,
                                      const std::string& committed, std::string& text) {
        host.SilenceAt("COMMIT", reached);
        const int silenced = host.SilencedAtMarker();
        Outcome first;
        ds.ApplyUpdatesAsync(0, first.Done());
        ASSERT_TRUE(testlib::WaitUntil(
            [&] { return host.SilencedAtMarker() > silenced && (!reached || db->Scalar(committed) == "1"); }));
        host.Speak();
        ASSERT_TRUE(Settle([&] { return first.text.has_value(); }));
        text = *first.text;
    }
    // Connects the own connection again and applies what the dataset still holds; text gets what
    // that apply reported.
    void ReconnectAndApply(TClientDataSet& ds, std::string& text) {
        own->ConnectInBackground();
        ASSERT_TRUE(Settle([&] { return own->Connected(); }));
        Outcome second;
        ds.ApplyUpdatesAsync(0, second.Done());
        ASSERT_TRUE(Settle([&] { return second.text.has_value(); }));
        text = *second.text;
    }

    std::unique_ptr<TSQLConnection> own;
    int threadsBefore = 0;
};

std::vector<std::string> Names(TDataSet& ds) {
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("ConstName")->AsString().str());
    return out;
}

TEST_F(OwnThreadTest, TheCallerNeverWaitsAndTheDatasetKeepsItsRowsUntilTheNewOnesCome) {
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    own = OwnConnection(&host);
    db->Exec("insert into setup (ConstName) values ('A')");
    TSQLQuery q(nullptr);
    q.SetSQLConnection(own.get());
    q.SQL()->SetText("select ConstName from setup order by ConstName");

    Outcome first;
    q.FetchAsync(first.Done());
    ASSERT_TRUE(Settle([&] { return first.text.has_value(); }));
    EXPECT_EQ(*first.text, "");
    EXPECT_EQ(Names(q), std::vector<std::string>{"A"});
    EXPECT_TRUE(own->Connected());

    // The host goes silent: the statement waits on the connection's thread, the caller does not.
    db->Exec("insert into setup (ConstName) values ('B')");
    host.Silence();
    Outcome stalled;
    q.FetchAsync(stalled.Done());
    RunMainThreadWork();
    EXPECT_FALSE(stalled.text.has_value());
    EXPECT_TRUE(q.Fetching());
    EXPECT_TRUE(own->Busy());
    EXPECT_EQ(Names(q), std::vector<std::string>{"A"});
    // Nothing that would wait on the network runs on this thread.
    EXPECT_THROW(own->ExecuteDirect("insert into setup (ConstName) values ('x')"), EDatabaseError);
    EXPECT_THROW(own->Open(), EDatabaseError);

    // The host lets its sessions go: the statement fails, the rows stay, the connection is down.
    host.Speak();
    ASSERT_TRUE(Settle([&] { return stalled.text.has_value(); }));
    EXPECT_NE(*stalled.text, "");
    EXPECT_EQ(Names(q), std::vector<std::string>{"A"});
    EXPECT_FALSE(own->Connected());
    EXPECT_TRUE(own->Down());
    // Down: the next statement fails at once with that failure, and connects nowhere.
    Outcome down;
    q.FetchAsync(down.Done());
    ASSERT_TRUE(Settle([&] { return down.text.has_value(); }));
    EXPECT_EQ(*down.text, *stalled.text);
    EXPECT_FALSE(own->Connected());

    // A background connect brings it back, and the rows come.
    own->ConnectInBackground();
    ASSERT_TRUE(Settle([&] { return own->Connected(); }));
    EXPECT_FALSE(own->Down());
    Outcome back;
    q.FetchAsync(back.Done());
    ASSERT_TRUE(Settle([&] { return back.text.has_value(); }));
    EXPECT_EQ(*back.text, "");
    EXPECT_EQ(Names(q), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(q.Fetching());
    EXPECT_TRUE(Settle([&] { return !own->Busy(); }));
}

// What comes back after its dataset was freed is dropped; a dataset whose statement changed while it ran
// does not take the old statement's rows.
TEST_F(OwnThreadTest, WhatComesBackNeverReachesAFreedDatasetOrAnotherStatement) {
    own = OwnConnection();
    db->Exec("insert into setup (ConstName) values ('A')");
    struct Case {
        const char* name;
        bool freed;
    } cases[] = {{"freed", true}, {"statement changed", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto q = std::make_unique<TSQLQuery>(nullptr);
        q->SetSQLConnection(own.get());
        q->SQL()->SetText("select ConstName from setup");
        Outcome o;
        q->FetchAsync(o.Done());
        if (c.freed) q.reset();
        else q->SQL()->SetText("select ConstName, Comment from setup");
        ASSERT_TRUE(Settle([&] { return !own->Busy(); }));
        if (c.freed) {
            EXPECT_FALSE(o.text.has_value());
        } else {
            ASSERT_TRUE(o.text.has_value());
            EXPECT_NE(*o.text, "");
            EXPECT_FALSE(q->Active());
        }
    }
}

// The client dataset and its provider without waiting: the rows come in one step, an apply runs its
// transaction on the connection's thread and its record cannot change meanwhile.
TEST_F(OwnThreadTest, ClientDatasetsFetchAndApplyWithoutWaiting) {
    own = OwnConnection();
    db->Exec("insert into setup (ConstName, ConstVal) values ('K1', 1), ('K2', 2)");
    CachedDataSet c(own.get(), "select * from setup order by ConstName");
    EXPECT_THROW(c.cds.Open(), EDatabaseError);
    Outcome opened;
    c.cds.FetchAsync(opened.Done());
    ASSERT_TRUE(Settle([&] { return opened.text.has_value(); }));
    ASSERT_EQ(*opened.text, "");
    ASSERT_EQ(c.cds.RecordCount(), 2);
    ASSERT_TRUE(c.cds.Locate("ConstName", Variant("K2")));
    c.cds.Edit();
    c.cds.FieldByName("ConstVal")->SetAsFloat(7);
    c.cds.Post();
    Outcome applied, twice;
    c.cds.ApplyUpdatesAsync(0, applied.Done());
    EXPECT_TRUE(c.cds.Applying());
    EXPECT_THROW(c.cds.Edit(), EDatabaseError);
    c.cds.ApplyUpdatesAsync(0, twice.Done());  // does nothing while the first runs
    EXPECT_EQ(twice.text, std::optional<std::string>(""));
    ASSERT_TRUE(Settle([&] { return applied.text.has_value(); }));
    EXPECT_EQ(*applied.text, "");
    EXPECT_FALSE(c.cds.Applying());
    EXPECT_EQ(c.cds.ChangeCount(), 0);
    EXPECT_EQ(db->Scalar("select ConstVal from setup where ConstName = 'K2'"), "7");
}

// A session lost under an apply, before its transaction starts or while a change waits for a row lock:
// the apply fails with the server's own report of the loss, the change stays pending and nothing of it
// reaches the table; the connection is down and connects nowhere (the next statement fails at once with
// that report) until a background connect brings it back, and then the same change applies.
TEST_F(OwnThreadTest, ASessionLostUnderAnApplyLeavesTheConnectionDownWithItsOwnReport) {
    struct Case {
        const char* name;
        bool whileLocked;
    } cases[] = {{"lost before the transaction", false}, {"lost while a change waits", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        db->Exec("delete from setup");
        db->Exec("insert into setup (ConstName, ConstVal) values ('K1', 1), ('K2', 2)");
        own = OwnConnection();
        CachedDataSet c(own.get(), "select * from setup order by ConstName");
        Outcome opened;
        c.cds.FetchAsync(opened.Done());
        ASSERT_TRUE(Settle([&] { return opened.text.has_value(); }));
        ASSERT_EQ(*opened.text, "");
        long long session = 0;
        Outcome asked;
        own->Run([&session](TSQLSession& s) { session = s.Execute("select connection_id()", {}).Result->Int(0, 0); },
                 asked.Done());
        ASSERT_TRUE(Settle([&] { return asked.text.has_value(); }));
        ASSERT_TRUE(c.cds.Locate("ConstName", Variant("K2")));
        c.cds.Edit();
        c.cds.FieldByName("ConstVal")->SetAsFloat(7);
        c.cds.Post();

        auto locker = NewConnection();
        if (k.whileLocked) {
            locker->ExecuteDirect("START TRANSACTION");
            locker->Execute("select * from setup where ConstName = 'K2' for update", {});
        } else {
            db->Exec("KILL CONNECTION " + std::to_string(session));
        }
        Outcome applied;
        c.cds.ApplyUpdatesAsync(0, applied.Done());
        if (k.whileLocked) {
            const std::string waiting =
                "select count(*) from information_schema.PROCESSLIST where ID = " + std::to_string(session) +
                " and INFO like 'update%'";
            ASSERT_TRUE(testlib::WaitUntil([&] { return db->Scalar(waiting) == "1"; }, 60000));
            db->Exec("KILL CONNECTION " + std::to_string(session));
        }
        ASSERT_TRUE(Settle([&] { return applied.text.has_value(); }));
        locker.reset();
        EXPECT_NE(*applied.text, "");
        EXPECT_EQ(applied.text->find("connect to"), std::string::npos) << *applied.text;
        EXPECT_EQ(c.cds.ChangeCount(), 1);
        EXPECT_EQ(db->Scalar("select ConstVal from setup where ConstName = 'K2'"), "2");
        EXPECT_FALSE(own->Connected());
        EXPECT_TRUE(own->Down());
        Outcome next;
        own->Run([](TSQLSession& s) { s.Execute("select 1", {}); }, next.Done());
        ASSERT_TRUE(Settle([&] { return next.text.has_value(); }));
        EXPECT_FALSE(own->Connected());
        EXPECT_NE(*next.text, "");

        own->ConnectInBackground();
        ASSERT_TRUE(Settle([&] { return own->Connected(); }));
        Outcome again;
        c.cds.ApplyUpdatesAsync(0, again.Done());
        ASSERT_TRUE(Settle([&] { return again.text.has_value(); }));
        EXPECT_EQ(*again.text, "");
        EXPECT_EQ(db->Scalar("select ConstVal from setup where ConstName = 'K2'"), "7");
        c.cds.Close();
    }
}

// Freeing a connection whose connect waits on a silent host returns while the connect still waits; the
// thread ends by itself once the host lets go (the test's tear-down waits for it).
TEST_F(OwnThreadTest, FreeingAConnectionNeverWaitsForItsThread) {
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    host.Silence();
    own = OwnConnection(&host);
    own->Params()->SetValue("ConnectTimeout", "60");
    Outcome o;
    own->OpenAsync(o.Done());
    ASSERT_TRUE(testlib::WaitUntil([&] { return host.HeldOpen() == 1; }));
    EXPECT_GT(TSQLConnection::RunningThreads(), threadsBefore);
    own.reset();
    // Still held: the connect was not waited for.
    EXPECT_EQ(host.HeldOpen(), 1);
    host.Speak();
    EXPECT_TRUE(testlib::WaitForConnectionThreads(threadsBefore));
    // Nothing comes back from a connection that has gone.
    EXPECT_FALSE(o.text.has_value());
}

// A thread the system refuses to start: the background connect raises, leaves nothing waiting and tries
// again at its next call; a statement's done hears of it. Once threads start again, the connection connects.
TEST_F(OwnThreadTest, AThreadTheSystemRefusesIsAFailureAndTheNextCallTriesAgain) {
    int starts = 0;
    SetSQLThreadStarter([&](std::function<void()>) -> std::thread {
        ++starts;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    own = OwnConnection();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_THROW(own->ConnectInBackground(), EDatabaseError);
        EXPECT_EQ(starts, attempt);
        EXPECT_FALSE(own->ConnectingInBackground());
        EXPECT_FALSE(own->Busy());
    }
    // Not before the retry time.
    own->ConnectInBackground(600000);
    EXPECT_EQ(starts, 2);
    Outcome statement;
    own->Run([](TSQLSession&) {}, statement.Done());
    ASSERT_TRUE(statement.text.has_value());
    EXPECT_NE(statement.text->find("поток"), std::string::npos) << *statement.text;
    // In the station's words: the system's own text for it is English.
    EXPECT_EQ(*statement.text, "Не удалось запустить поток соединения: системе не хватает ресурсов");

    SetSQLThreadStarter(nullptr);
    own->ConnectInBackground();
    EXPECT_TRUE(Settle([&] { return own->Connected(); }));
}

// A program that ends drops the reads still waiting on a connection and keeps its writes: a write the
// operator confirmed runs behind the statement at hand and is named until its done has run, and one that
// fails from then on is named among the failed writes; the reads waiting, and those handed over later,
// never run and never come back.
TEST_F(OwnThreadTest, DroppedReadsLeaveTheWritesOnTheirWayToFinish) {
    own = OwnConnection();
    // A write that fails while the program goes on is its caller's to tell.
    Outcome failedEarlier;
    own->RunWrite(
        "Журнал: раньше", [](TSQLSession& s) { s.Execute("insert into no_such_table values (1)", {}); },
        failedEarlier.Done());
    ASSERT_TRUE(Settle([&] { return failedEarlier.text.has_value(); }));
    EXPECT_NE(*failedEarlier.text, "");
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    own->Run([released](TSQLSession&) { released.wait(); }, nullptr);
    std::atomic<int> readsRun{0};
    Outcome before, write, failing, after;
    own->Run(
        [&readsRun](TSQLSession& s) {
            ++readsRun;
            s.Execute("select 1", {});
        },
        before.Done());
    own->RunWrite(
        "Константы: K1", [](TSQLSession& s) { s.Execute("insert into setup (ConstName) values ('K1')", {}); },
        write.Done());
    own->RunWrite(
        "Журнал: потом", [](TSQLSession& s) { s.Execute("insert into no_such_table values (1)", {}); }, failing.Done());
    EXPECT_EQ(own->WritesOnTheirWay(), (std::vector<AnsiString>{"Константы: K1", "Журнал: потом"}));
    EXPECT_FALSE(own->ReadsDropped());
    own->DropReads();
    EXPECT_TRUE(own->ReadsDropped());
    own->Run([&readsRun](TSQLSession&) { ++readsRun; }, after.Done());
    release.set_value();
    ASSERT_TRUE(Settle([&] { return !own->Busy(); }));
    EXPECT_EQ(write.text, std::optional<std::string>(""));
    EXPECT_TRUE(failing.text.has_value() && !failing.text->empty());
    EXPECT_TRUE(own->WritesOnTheirWay().empty());
    // What failed once the program ends is kept for its exit to name; the earlier failure is not.
    EXPECT_EQ(own->FailedWrites(), std::vector<AnsiString>{"Журнал: потом"});
    EXPECT_EQ(db->Count("setup"), 1);
    EXPECT_EQ(readsRun.load(), 0);
    EXPECT_FALSE(before.text.has_value());
    EXPECT_FALSE(after.text.has_value());
}

// A COMMIT whose answer is lost with the session (the host falls silent at it, with the COMMIT passed to
// the server or held back, and lets go once the server has it): the change comes back in doubt and stays
// pending; the next apply first reads back what the table holds, and sends only what it does not, so a
// change stored already is neither sent again (no duplicate key, no row not found) nor lost, and a change
// made to the record meanwhile follows it.
TEST_F(OwnThreadTest, AChangeWhoseCommitWentUnansweredIsSettledBeforeItIsSentAgain) {
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    const auto insertPoint = [](TClientDataSet& c) {
        c.Append();
        c.FieldByName("PultIndex")->SetAsInteger(1);
        c.FieldByName("SignalName")->SetAsString("TIN");
        c.FieldByName("AVal")->SetAsFloat(300);
        c.FieldByName("FVal")->SetAsFloat(30);
        c.Post();
    };
    struct Case {
        const char* name;
        std::function<void(TClientDataSet&)> change;
        std::function<void(TClientDataSet&)> meanwhile;  // before the second apply
        const char* committed;                           // a count that is 1 once the first apply is committed
        const char* rows;                                // the table's rows in the end
    } cases[] = {
        {"insert",
         insertPoint,
         nullptr, "select count(*) from kalibr where AVal = 300", "0:0 100:50 300:30"},
        {"insert changed again",
         insertPoint,
         [](TClientDataSet& c) {
             ASSERT_TRUE(c.Locate("AVal", Variant(300.0)));
             c.Edit();
             c.FieldByName("FVal")->SetAsFloat(33);
             c.Post();
         },
         "select count(*) from kalibr where AVal = 300", "0:0 100:50 300:33"},
        {"key changed",
         [](TClientDataSet& c) {
             ASSERT_TRUE(c.Locate("AVal", Variant(100.0)));
             c.Edit();
             c.FieldByName("AVal")->SetAsFloat(150);
             c.FieldByName("FVal")->SetAsFloat(55);
             c.Post();
         },
         nullptr, "select count(*) from kalibr where AVal = 150", "0:0 150:55"},
        {"delete",
         [](TClientDataSet& c) {
             ASSERT_TRUE(c.Locate("AVal", Variant(0.0)));
             c.Delete();
         },
         nullptr, "select count(*) = 0 from kalibr where AVal = 0", "100:50"},
    };
    for (const Case& k : cases)
        for (bool reached : {true, false}) {
            SCOPED_TRACE(std::string(k.name) + (reached ? ", COMMIT reached the server" : ", COMMIT held back"));
            db->Exec("delete from kalibr");
            db->Exec(
                "insert into kalibr (PultIndex, SignalName, AVal, FVal) values (1, 'TIN', 0, 0), (1, 'TIN', 100, 50)");
            own = OwnConnection(&host);
            CachedDataSet c(own.get(), "select * from kalibr order by AVal");
            ASSERT_EQ(Fetch(c.cds), "");
            k.change(c.cds);
            if (HasFatalFailure()) return;

            std::string first, second;
            ASSERT_NO_FATAL_FAILURE(ApplyWithTheCommitUnanswered(host, c.cds, reached, k.committed, first));
            EXPECT_NE(first.find("COMMIT"), std::string::npos) << first;
            EXPECT_EQ(c.cds.InDoubtCount(), 1);
            EXPECT_GT(c.cds.ChangeCount(), 0);
            EXPECT_TRUE(own->Down());

            if (k.meanwhile) k.meanwhile(c.cds);
            if (HasFatalFailure()) return;
            ASSERT_NO_FATAL_FAILURE(ReconnectAndApply(c.cds, second));
            EXPECT_EQ(second, "");
            EXPECT_EQ(c.cds.ChangeCount(), 0);
            EXPECT_EQ(c.cds.InDoubtCount(), 0);
            EXPECT_EQ(c.cds.SettledChanges().IsEmpty(), !reached) << c.cds.SettledChanges().str();
            EXPECT_EQ(
                db->Scalar("select group_concat(concat(AVal, ':', FVal) order by AVal separator ' ') from kalibr"),
                k.rows);
            c.cds.Close();
        }
}

// The settle of a COMMIT whose answer was lost compares what the table holds with what the apply left
// there, not with the values as sent: a FLOAT, a DECIMAL's scale and a date-time's whole seconds keep
// less than the value had, so a committed row is found (and not sent again as a duplicate); and a text
// changed only in case or by a trailing blank, which the column's collation takes for the old one, is
// not taken for stored when the COMMIT never reached the server.
TEST_F(OwnThreadTest, ASettleFindsWhatTheColumnsKeptAndTellsTextsApartByTheirBytes) {
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    db->Exec("create table reading (id int primary key, f float null, moment datetime null, share decimal(10,2) null, "
             "note varchar(20) null, code char(6) null) default charset=utf8mb4");
    struct Case {
        const char* name;
        bool reached;  // the COMMIT reached the server
        std::function<void(TClientDataSet&)> change;
        const char* committed;  // a count that is 1 once the first apply is committed
        const char* rows;       // the table's rows in the end
    } cases[] = {
        {"a row whose values the columns round", true,
         [](TClientDataSet& c) {
             c.Append();
             c.FieldByName("id")->SetAsInteger(2);
             c.FieldByName("f")->SetAsFloat(1.1);
             c.FieldByName("moment")->SetAsDateTime(EncodeDateTime(2026, 3, 4, 5, 6, 7, 600));
             c.FieldByName("share")->SetAsString("1,005");
             c.FieldByName("note")->SetAsString("Ёж 'в' \\ кавычках");
             c.FieldByName("code")->SetAsString("ab  ");
             c.Post();
         },
         "select count(*) from reading where id = 2",
         "1:note:ab|2:Ёж 'в' \\ кавычках:ab"},
        {"a text changed in case", false,
         [](TClientDataSet& c) {
             ASSERT_TRUE(c.Locate("id", Variant(1)));
             c.Edit();
             c.FieldByName("note")->SetAsString("NOTE");
             c.Post();
         },
         "select count(*) from reading where binary note = 'NOTE'", "1:NOTE:ab"},
        {"a text given a trailing blank", false,
         [](TClientDataSet& c) {
             ASSERT_TRUE(c.Locate("id", Variant(1)));
             c.Edit();
             c.FieldByName("note")->SetAsString("note ");
             c.Post();
         },
         "select count(*) from reading where note like 'note '", "1:note :ab"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        db->Exec("delete from reading");
        db->Exec("insert into reading (id, note, code) values (1, 'note', 'ab')");
        own = OwnConnection(&host);
        CachedDataSet c(own.get(), "select * from reading order by id");
        ASSERT_EQ(Fetch(c.cds), "");
        k.change(c.cds);
        if (HasFatalFailure()) return;

        std::string first, second;
        ASSERT_NO_FATAL_FAILURE(ApplyWithTheCommitUnanswered(host, c.cds, k.reached, k.committed, first));
        ASSERT_EQ(c.cds.InDoubtCount(), 1) << first;

        ASSERT_NO_FATAL_FAILURE(ReconnectAndApply(c.cds, second));
        EXPECT_EQ(second, "");
        EXPECT_EQ(c.cds.ChangeCount(), 0);
        EXPECT_EQ(c.cds.SettledChanges().IsEmpty(), !k.reached) << c.cds.SettledChanges().str();
        EXPECT_EQ(db->Scalar("select group_concat(concat(id, ':', note, ':', code) order by id separator '|') "
                             "from reading"),
                  k.rows);
        c.cds.Close();
    }
}

// A row inserted without its auto-increment key (the server numbers it) whose COMMIT went unanswered is
// found by the values it was sent with, whatever integer type numbers it: one committed is not sent again
// as a second row, one held back is sent once more.
TEST_F(OwnThreadTest, AnInsertNumberedByTheServerIsSettledWhateverTheKeysType) {
    testlib::SilentHost host(db->Server().host, db->Server().port);
    ASSERT_NE(host.Port(), 0u);
    for (const char* key : {"int", "int unsigned", "bigint", "bigint unsigned"})
        for (bool reached : {true, false}) {
            SCOPED_TRACE(std::string(key) + (reached ? ", COMMIT reached the server" : ", COMMIT held back"));
            db->Exec("drop table if exists numbered");
            db->Exec(std::string("create table numbered (id ") + key +
                     " not null auto_increment primary key, note varchar(20) null) default charset=utf8mb4");
            own = OwnConnection(&host);
            CachedDataSet c(own.get(), "select * from numbered order by id");
            c.cds.SetName("Numbered");
            ASSERT_EQ(Fetch(c.cds), "");
            c.cds.Append();
            c.cds.FieldByName("note")->SetAsString("Смена 1");
            c.cds.Post();

            std::string first, second;
            ASSERT_NO_FATAL_FAILURE(
                ApplyWithTheCommitUnanswered(host, c.cds, reached, "select count(*) from numbered", first));
            ASSERT_EQ(c.cds.InDoubtCount(), 1) << first;

            ASSERT_NO_FATAL_FAILURE(ReconnectAndApply(c.cds, second));
            EXPECT_EQ(second, "");
            EXPECT_EQ(c.cds.ChangeCount(), 0);
            EXPECT_EQ(c.cds.SettledChanges().IsEmpty(), !reached) << c.cds.SettledChanges().str();
            EXPECT_EQ(db->Scalar("select group_concat(note separator '|') from numbered"), "Смена 1");
            c.cds.Close();
        }
}

// While an apply is on its way nothing may change the change log it sent: a refresh asked for before it
// (rows that come after the changes were made) is refused, and so are an undo, a cancel and a merge; the
// apply's results are taken, and a record that failed is reported as failed.
TEST_F(OwnThreadTest, AnApplysResultsAreTakenWhateverIsAskedOfTheDatasetMeanwhile) {
    own = OwnConnection();
    db->Exec("insert into setup (ConstName, ConstVal) values ('K1', 1), ('K2', 2)");
    CachedDataSet c(own.get(), "select * from setup order by ConstName");
    ASSERT_EQ(Fetch(c.cds), "");
    struct Case {
        const char* name;
        bool failing;  // a second change whose row another station deletes
    } cases[] = {{"every change applies", false}, {"a change fails", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        own->Run([released](TSQLSession&) { released.wait(); }, nullptr);
        Outcome refreshed, applied;
        c.cds.FetchAsync(refreshed.Done());
        const std::string name = k.failing ? "K4" : "K3";
        c.cds.Append();
        c.cds.FieldByName("ConstName")->SetAsString(name.c_str());
        c.cds.Post();
        if (k.failing) {
            ASSERT_TRUE(c.cds.Locate("ConstName", Variant("K2")));
            c.cds.Edit();
            c.cds.FieldByName("ConstVal")->SetAsFloat(22);
            c.cds.Post();
            db->Exec("delete from setup where ConstName = 'K2'");
        }
        const int changes = c.cds.ChangeCount();
        c.cds.ApplyUpdatesAsync(0, applied.Done());
        EXPECT_THROW(c.cds.CancelUpdates(), EDatabaseError);
        EXPECT_THROW(c.cds.UndoLastChange(true), EDatabaseError);
        EXPECT_THROW(c.cds.MergeChangeLog(), EDatabaseError);
        EXPECT_THROW(c.cds.Refresh(), EDatabaseError);
        release.set_value();
        ASSERT_TRUE(Settle([&] { return refreshed.text.has_value() && applied.text.has_value(); }));
        EXPECT_NE(*refreshed.text, "");
        EXPECT_EQ(*applied.text != "", k.failing) << *applied.text;
        EXPECT_EQ(c.cds.ChangeCount(), k.failing ? changes : 0);
        EXPECT_EQ(db->Scalar("select count(*) from setup where ConstName = '" + name + "'"), k.failing ? "0" : "1");
    }
}

// Rows asked for before a record was begun come after it: their arrival neither posts the record in edit
// (a value typed, not confirmed) nor the one inserted, nor drops either (a reopen too); it is refused as
// pending changes refuse it, and the record stays as the operator left it. With no record begun, the
// rows come as asked.
TEST_F(OwnThreadTest, RowsThatComeAfterARecordWasBegunLeaveItAsItIs) {
    own = OwnConnection();
    db->Exec("insert into setup (ConstName, ConstVal) values ('K1', 1), ('K2', 2)");
    CachedDataSet c(own.get(), "select * from setup order by ConstName");
    ASSERT_EQ(Fetch(c.cds), "");
    const struct {
        const char* name;
        bool reopen;
        bool insert;  // else an edit of K2
    } cases[] = {{"edit, refresh", false, false}, {"insert, refresh", false, true}, {"edit, reopen", true, false},
                 {"insert, reopen", true, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        db->Exec("update setup set Comment = 'новое' where ConstName = 'K1'");
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        own->Run([released](TSQLSession&) { released.wait(); }, nullptr);
        Outcome refreshed;
        c.cds.FetchAsync(refreshed.Done(), k.reopen);
        if (k.insert) {
            c.cds.Append();
            c.cds.FieldByName("ConstName")->SetAsString("K9");
        } else {
            ASSERT_TRUE(c.cds.Locate("ConstName", Variant("K2")));
            c.cds.Edit();
        }
        c.cds.FieldByName("ConstVal")->SetAsFloat(9);
        release.set_value();
        ASSERT_TRUE(Settle([&] { return refreshed.text.has_value(); }));
        EXPECT_NE(*refreshed.text, "");
        EXPECT_EQ(c.cds.State(), k.insert ? dsInsert : dsEdit);
        EXPECT_EQ(c.cds.FieldByName("ConstVal")->AsFloat(), 9);
        EXPECT_EQ(c.cds.ChangeCount(), 0);
        c.cds.Cancel();
        EXPECT_EQ(c.cds.RecordCount(), 2);
        EXPECT_EQ(c.cds.Lookup("ConstName", Variant("K1"), "Comment").IsNull(), true);
        // Nothing begun: the rows come.
        ASSERT_EQ(Fetch(c.cds), "");
        EXPECT_EQ(VarToStr(c.cds.Lookup("ConstName", Variant("K1"), "Comment")), "новое");
        db->Exec("update setup set Comment = null");
        ASSERT_EQ(Fetch(c.cds), "");
    }
}

}  // namespace
