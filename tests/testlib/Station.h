// A station of its own for the tests and benchmarks that run the program: its folder, its clock,
// its event queue, and its main window reaching a scratch database of the private server.
#pragma once

#include "app/Config.h"
#include "core/EventLog.h"
#include "testlib/Clock.h"
#include "testlib/Events.h"
#include "core/Global.h"
#include "app/Main.h"
#include "rtl/DateUtils.h"
#include "sys/Host.h"
#include "testlib/TempDir.h"
#include "testlib/TestDb.h"
#include "testlib/Wait.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace testlib {

// The program "lives" in a fresh temporary folder (configuration, LOG, Temp, config/) that is also
// the current folder, and the system host only records what it is asked. Everything is put back
// and the folder removed when the object goes.
class StationFolder {
public:
    explicit StationFolder(const std::string& prefix = "plantmon-station") : dir_(prefix), current_(dir_.Path()) {
        SetProgramFileName(AnsiString(dir_ / "plantmon"));
        SetSystemHost(&host);
    }
    ~StationFolder() {
        SetSystemHost(nullptr);
        SetProgramFileName("");
    }
    StationFolder(const StationFolder&) = delete;
    StationFolder& operator=(const StationFolder&) = delete;
    const std::string& Path() const { return dir_.Path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }
    // The station's configuration file, written anew.
    void WriteIni(const std::string& text) const { WriteFile(dir_ / "plantmon.INI", text); }

    TRecordingSystemHost host;

private:
    TempDir dir_;
    CurrentDir current_;
};

// A configuration that needs no login dialog (the built-in password), names a server nobody listens
// on and starts no link thread, so nothing reaches a real database or port unless a test means it.
inline const char* const QuietIni =
    "[main]\r\nLanClientMode=1\r\n[MySQL]\r\nSavePassword=1\r\nComp=127.0.0.1:1\r\nLogin=root\r\n";

// Runs the main thread's event loop until neither connection of the main window that runs on a thread of
// its own has anything on its way: what was handed to their threads has come back and what followed it
// (the next statement of a load, the lamps) has run. False when that takes longer than timeoutMs.
inline bool WaitForStatements(TFormMain* form = FormMain, int timeoutMs = 30000) {
    return WaitUntil([&] {
        Application->ProcessMessages();
        return !form || (!form->SQLConnection1->Busy() && !form->SQLConnectionUser->Busy());
    }, timeoutMs);
}

// Opens a connection that runs on a thread of its own and waits until the connect has come back; true
// when it connected.
inline bool OpenConnection(TSQLConnection* conn, int timeoutMs = 30000) {
    bool back = false;
    conn->OpenAsync([&back](std::exception_ptr) { back = true; });
    WaitUntil([&] {
        Application->ProcessMessages();
        return back;
    }, timeoutMs);
    return back && conn->Connected();
}

// Closes such a connection and waits until it is closed.
inline void CloseConnection(TSQLConnection* conn, int timeoutMs = 30000) {
    conn->Close();
    WaitUntil([&] {
        Application->ProcessMessages();
        return !conn->Busy() && !conn->Connected();
    }, timeoutMs);
}

// Runs one statement on a connection that runs on a thread of its own (connecting it when it is
// closed) and waits until it is back; true when it ran.
inline bool ExecuteOn(TSQLConnection* conn, const std::string& sql, int timeoutMs = 30000) {
    bool back = false, failed = false;
    conn->Run([sql](TSQLSession& s) { s.Execute(sql, {}); },
              [&](std::exception_ptr e) {
                  back = true;
                  failed = e != nullptr;
              });
    WaitUntil([&] {
        Application->ProcessMessages();
        return back;
    }, timeoutMs);
    return back && !failed;
}

// The statements the session of such a connection has run so far, this look included (the server's
// count of the statements its clients sent): what a test counts its screens' statements by.
inline long long SessionStatements(TSQLConnection* conn, int timeoutMs = 30000) {
    long long n = -1;
    bool back = false;
    conn->Run(
        [&n](TSQLSession& session) {
            mariadb::Outcome o = session.Execute(
                "select VARIABLE_VALUE from information_schema.SESSION_STATUS where VARIABLE_NAME = 'QUESTIONS'", {});
            if (o.Result && o.Result->RowCount() == 1) n = std::stoll(std::string(o.Result->Text(0, 0)));
        },
        [&back](std::exception_ptr) { back = true; });
    WaitUntil([&] {
        Application->ProcessMessages();
        return back;
    }, timeoutMs);
    return n;
}

// Opens a dataset on such a connection (or runs it again when open) and waits until its rows are there;
// the failure's text, empty when there was none.
template <class DataSet>
std::string Fetch(DataSet* ds, int timeoutMs = 30000) {
    bool back = false;
    std::string why;
    ds->FetchAsync([&](std::exception_ptr e) {
        back = true;
        if (!e) return;
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            why = x.what();
            if (why.empty()) why = "failed";
        }
    });
    WaitUntil([&] {
        Application->ProcessMessages();
        return back;
    }, timeoutMs);
    return back ? why : "no answer";
}

// Every section's status row (the jig machines', the flotation controller's, the hydrosizer's) at that
// moment, alone in its table.
inline void StatusRows(testdb::ScratchDatabase& db, const std::string& moment) {
    for (const char* table : {"pu1_state", "pu2_state"}) {
        db.Exec(std::string("delete from ") + table);
        db.Exec(std::string("insert into ") + table + " (PostMoment) values ('" + moment + "')");
    }
    for (const char* table : {"puf_state", "pug_state"}) {
        db.Exec(std::string("delete from ") + table);
        db.Exec(std::string("insert into ") + table + " (RecMoment) values ('" + moment + "')");
    }
}

// Points one connection of the main window at the scratch database, on whichever server it lives (it is
// not opened).
inline void ConnectToScratch(TFormMain* form, const testdb::ScratchDatabase& db, TSQLConnection* conn) {
    const testdb::Coordinates& c = db.Server();
    SetConnectionParam(form, "HostName", (c.host + ":" + std::to_string(c.port)).c_str(), conn);
    SetConnectionParam(form, "Database", db.Name().c_str(), conn);
    SetConnectionParam(form, "User_Name", c.user.c_str(), conn);
    SetConnectionParam(form, "Password", c.password.c_str(), conn);
}

// Points all four connections of the main window at the scratch database.
inline void ConnectToScratch(TFormMain* form, const testdb::ScratchDatabase& db) {
    for (TSQLConnection* conn : {form->SQLConnection1, form->SQLConnectionUser, form->SQLConnectionPUF_Link,
                                 form->SQLConnectionV120_Link})
        ConnectToScratch(form, db, conn);
}

// The main window as the start-up constructs it (its create handler not run), for one test or
// benchmark: it sets FormMain, points the four connections at the scratch database when one is given
// (not opened), and when it ends asks both link threads to stop and frees the window, whose
// destructor waits until each thread has really ended.
class MainWindowFixture {
public:
    explicit MainWindowFixture(const testdb::ScratchDatabase* db = nullptr) : form_(Open(db)) {}
    ~MainWindowFixture() { Close(form_); }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;
    TFormMain* operator->() const { return form_; }
    operator TFormMain*() const { return form_; }

    // The same for fixtures that keep the window in a field of their own.
    static TFormMain* Open(const testdb::ScratchDatabase* db = nullptr) {
        auto* form = new TFormMain(nullptr);
        FormMain = form;
        if (db) ConnectToScratch(form, *db);
        return form;
    }
    static void Close(TFormMain*& form) {
        if (!form) return;
        form->PufThreadStop.store(true);
        form->V120ThreadStop.store(true);
        form->Free();
        form = nullptr;
        FormMain = nullptr;
    }

private:
    TFormMain* form_;
};

}  // namespace testlib
