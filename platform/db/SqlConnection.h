// TSQLConnection: one connection to the MariaDB (MySQL) server.
//
// The parameter list names the server the way a station's configuration does: HostName ("host",
// "host:port", "[v6 address]:port" or the path of the server's socket), Database, User_Name, Password.
// Optional lines ConnectTimeout, ReadTimeout and WriteTimeout give the time-outs in seconds (10, 30 and 30
// by default), so a dead server costs a bounded wait instead of freezing the caller; BackgroundConnectTimeout
// (600 by default) how long a connect in the background waits for a server that does not answer. Every
// other line is kept as given.
//
// The connection speaks utf8mb4 (strings are UTF-8 inside the program) and sets an empty sql_mode, the
// mode the MySQL 5 servers ran with: a zero date or an out-of-range value is stored with a warning instead
// of failing the statement, as the statements of this program expect (the provider's apply refuses a
// record whose value was stored as another).
//
// One lock per connection: a connection may be shared by two threads, and each statement holds the lock
// from sending its text until its whole result is fetched. A statement on a connection that is not
// connected connects it first (without a login prompt). Errors are raised as ESQLError carrying the
// server's own text.
//
// A session that is lost (the server restarted or went away, the network broke, the connection was
// killed) is noticed by the statement that meets it: the connection then reports itself disconnected.
// When the statement failed before the server could run it, the connection connects once more with its
// stored parameters and runs it again; only when that fails too does the statement fail. A statement
// lost while it ran is never run twice: it fails, and the next one connects anew.
//
// A connection the GUI thread uses gets a thread of its own (SetOwnThread): the GUI thread hands it a
// statement with Run and goes on; the statement runs on the connection's thread, one after the other
// against its session, and what follows it runs on the main thread from its event loop once the result
// is there. Such a connection also connects only there: once down (a failed connect, a lost session) its
// statements fail at once with the failure that put it down, until ConnectInBackground has brought it
// back or it is opened on purpose. So a host that stops answering, or answers nothing at all, holds the
// connection's thread for a read or connect time-out and never the window. Freeing such a connection
// never waits for a statement or a connect in progress: its thread keeps what it uses and ends after it.
//
// Every connect goes through the gate of its server (db/ConnectGate.h): the process keeps at most one
// connect to a server on its way, whichever connection makes it. A connect on the caller's thread (a
// statement's, an open's) waits for one on its way at most its own connect time-out, and fails at once
// while the server is away. ConnectInBackground makes the patient attempt on a thread of its own, which
// waits BackgroundConnectTimeout for the server's greeting and hands the session it made to the
// connection; or, with an attempt already on its way, follows it and connects as soon as that one got in.
//
// Work handed over is a read or a write the operator confirmed (RunWrite, named for the operator): a
// program that ends can drop the reads still waiting (DropReads) and finish the writes, and name the
// writes it waits for (WritesOnTheirWay) and those that failed meanwhile (FailedWrites).
#pragma once

#include "data/DB.h"
#include "db/MariaSession.h"
#include "rtl/Classes.h"

#include <atomic>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A failure reported by the server or the client library.
class ESQLError : public EDatabaseError {
public:
    ESQLError(const AnsiString& msg, unsigned code, const AnsiString& sqlState)
        : EDatabaseError(msg), code_(code), sqlState_(sqlState) {}
    AnsiString ClassName() const override { return "ESQLError"; }
    // The server's (or client library's) error number, e.g. 1146 for a missing table.
    unsigned ErrorCode() const noexcept { return code_; }
    const AnsiString& SqlState() const noexcept { return sqlState_; }

private:
    unsigned code_;
    AnsiString sqlState_;
};

class TSQLSession;
class TConnectGate;

// Work for a connection's session, and what follows it: done gets what the work raised (null when
// nothing).
using TSQLWork = std::function<void(TSQLSession&)>;
using TSQLDone = std::function<void(std::exception_ptr)>;

// How the thread of a connection is started (std::thread by default). Tests put another in to see a
// start the system refuses (it throws std::system_error); an empty one puts the default back.
using TSQLThreadStarter = std::function<std::thread(std::function<void()>)>;
void SetSQLThreadStarter(TSQLThreadStarter starter);

// The session side of a connection: the client session, its lock, the server it connects to and the
// down state. A TSQLConnection shares it with the thread that runs its statements, so that a statement
// still running when the connection is freed keeps everything it touches. Work handed to Run gets it;
// the statements of this library that are not plain Execute calls (the provider's transaction, a
// statement's description) use it the same way.
class TSQLSession : public std::enable_shared_from_this<TSQLSession> {
public:
    TSQLSession() = default;
    ~TSQLSession();
    TSQLSession(const TSQLSession&) = delete;
    TSQLSession& operator=(const TSQLSession&) = delete;

    // ---- With the lock held (work given to Run holds it) -------------------------------------------
    std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock<std::recursive_mutex>(lock_); }
    // The client session, for statements prepared here; call EnsureConnected first.
    mariadb::Session& Session() noexcept { return session_; }
    // Connects a closed session (or fails at once while down).
    void EnsureConnected();
    // One statement with its '?' parameters; rows go to sink when one is given, else into the
    // outcome's Result. A closed session connects first; a session lost before the statement could run
    // is replaced once, unless connects belong to the background.
    mariadb::Outcome Execute(const std::string& sql, const std::vector<mariadb::Value>& params,
                             mariadb::RowSink* sink = nullptr);
    // Turns a failure met on this session into ESQLError; a lost session is closed first (and the
    // connection is down when it connects in the background).
    [[noreturn]] void Fail(const mariadb::Failure& f);
    // The same without raising, for work that reports the failure its own way.
    void Lost(const mariadb::Error& e);

    // ---- From any thread ---------------------------------------------------------------------------
    bool Connected() const noexcept { return connected_.load(); }
    bool Down() const;
    bool Background() const noexcept { return background_.load(); }

private:
    friend class TSQLConnection;
    // A read, a write the operator confirmed, or the connection's own connect or close.
    enum class Kind { Read, Write, Control };
    struct Job {
        mariadb::ConnectOptions options;
        TSQLWork work;
        TSQLDone done;
        std::weak_ptr<const void> owner;
        bool owned = false;  // done runs only while owner lives
        Kind kind = Kind::Read;
        std::uint64_t write = 0;  // a write's number in writes_
    };
    void connect();
    // The patient attempt in the background, on a thread of its own, for the server of o; the session it
    // makes goes to kicker (when given) if that still wants it. Raises std::system_error when the thread
    // cannot be started (the gate then knows the attempt was never made).
    static void startProbe(TConnectGate& gate, const mariadb::ConnectOptions& o, std::shared_ptr<TSQLSession> kicker,
                           unsigned generation);
    // The end of the patient attempt this session asked for: made holds the session when it got in.
    void probeEnded(mariadb::Session& made, bool in, const mariadb::Error& failure, const mariadb::ConnectOptions& o,
                    unsigned generation);
    // The end of the attempt this session followed: a connect of its own at once when that one got in.
    void followed(bool in, const mariadb::ConnectOptions& o, unsigned generation);
    void wentDown(const mariadb::Error& e);
    [[noreturn]] void failDown() const;
    // The thread: started on first use (the caller holds state_), then serving the queue until the
    // connection is freed.
    void startThread();
    void serve();
    void deliver(Job& job, std::exception_ptr error);
    // The caller holds state_; a write is named what.
    void submit(Job job, const AnsiString& what = AnsiString());
    // A follower's connect, on the connection's thread.
    void connectInBackground(const mariadb::ConnectOptions& o, unsigned generation);

    std::recursive_mutex lock_;
    mariadb::Session session_;          // under lock_
    mariadb::ConnectOptions options_;   // under lock_: the server the statements connect to
    std::atomic<bool> connected_{false};
    std::atomic<bool> background_{false};

    mutable std::mutex state_;          // guards what follows; never held while waiting on the network
    bool down_ = false;
    mariadb::Error lastFailure_;
    unsigned generation_ = 0;           // opens and closes on purpose
    mariadb::ConnectOptions wanted_;    // the connection's parameters as they are now
    bool threadStarted_ = false;
    std::thread::id threadId_;
    bool abandoned_ = false;            // the connection is gone
    std::deque<Job> queue_;
    std::condition_variable wake_;
    bool connectQueued_ = false;        // a background connect waits, runs or follows another
    bool attemptEver_ = false;
    std::uint32_t attemptEndedAt_ = 0;   // GetTickCount, which tests drive
    std::atomic<int> pending_{0};       // handed to Run and not yet back on the main thread
    bool readsDropped_ = false;         // reads are dropped: only writes and connects run
    std::uint64_t lastWrite_ = 0;
    std::map<std::uint64_t, AnsiString> writes_;  // writes handed over and not back yet, by number
    std::vector<AnsiString> failedWrites_;        // writes that failed once reads were dropped
};

class TSQLConnection : public TComponent {
    PLANTMON_CLASS(TSQLConnection, TComponent)
public:
    explicit TSQLConnection(TComponent* owner);
    ~TSQLConnection() override;

    TStrings* Params() const noexcept { return params_.get(); }
    void SetParams(TStrings* params);

    // Settings of the original driver layer. They are kept and read back but select nothing: there is
    // one driver, and it is linked in.
    const AnsiString& DriverName() const noexcept { return driverName_; }
    void SetDriverName(const AnsiString& s) { driverName_ = s; }
    const AnsiString& LibraryName() const noexcept { return libraryName_; }
    void SetLibraryName(const AnsiString& s) { libraryName_ = s; }
    const AnsiString& VendorLib() const noexcept { return vendorLib_; }
    void SetVendorLib(const AnsiString& s) { vendorLib_ = s; }
    const AnsiString& GetDriverFunc() const noexcept { return getDriverFunc_; }
    void SetGetDriverFunc(const AnsiString& s) { getDriverFunc_ = s; }
    const AnsiString& ConnectionName() const noexcept { return connectionName_; }
    void SetConnectionName(const AnsiString& s) { connectionName_ = s; }
    // Never shows a dialog: the program supplies the password in Params itself.
    bool LoginPrompt() const noexcept { return loginPrompt_; }
    void SetLoginPrompt(bool b) noexcept { loginPrompt_ = b; }
    bool KeepConnection() const noexcept { return keepConnection_; }
    void SetKeepConnection(bool b) noexcept { keepConnection_ = b; }

    // Whether the session is connected; answered at once, from any thread.
    bool Connected() const { return session_->Connected(); }
    // Opens (connects) or closes the session on purpose. On a connection with a thread of its own a
    // close is handed to that thread and an open raises: OpenAsync opens it there.
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // The server's clock ("select Now()").
    TDateTime ServerNow();

    // Runs a statement that returns no rows; the number of rows it matched or inserted.
    int ExecuteDirect(const AnsiString& sql);

    // Runs one statement whose parameters are written as '?', holding the lock for the whole of it
    // (rows fetched included). Rows go to sink when one is given, else into the outcome's Result.
    mariadb::Outcome Execute(const std::string& sql, const std::vector<mariadb::Value>& params,
                             mariadb::RowSink* sink = nullptr);

    // Holds the connection for a sequence of statements that must not interleave with another thread's;
    // Session() is then the session they run on. Statements lock again inside; that is allowed.
    std::unique_lock<std::recursive_mutex> Lock() const;
    TSQLSession& Session() noexcept { return *session_; }
    void EnsureConnected();

    // ---- A thread of its own ------------------------------------------------------------------------
    // Set once, before the first statement, for a connection the GUI thread uses. Its statements then
    // run only on its own thread (the calls above that would wait on the network raise elsewhere), and
    // once a connect has failed or the session was lost it is down until ConnectInBackground or
    // OpenAsync connects it again; a close on purpose ends the down state.
    void SetOwnThread(bool b);
    bool OwnThread() const noexcept { return session_->Background(); }
    // Runs work with the session, its lock held and the connection's present parameters given, and
    // then done with whatever work raised. With a thread of its own, work runs on that thread and done
    // on the main thread from its event loop, after this call has returned; otherwise both run here
    // before it returns. work must touch nothing but the session and what it owns itself (the caller's
    // objects may be gone by the time it runs). With an owner, done is dropped once the owner has
    // expired; it is dropped too when the connection is freed first. A thread that cannot be started
    // is a failure done gets.
    void Run(TSQLWork work, TSQLDone done, std::weak_ptr<const void> owner = std::weak_ptr<const void>());
    // Run for a write the operator confirmed (a save), named what for the operator: it is finished
    // even once the reads are dropped, and named among the writes on their way until it is back.
    void RunWrite(const AnsiString& what, TSQLWork work, TSQLDone done,
                  std::weak_ptr<const void> owner = std::weak_ptr<const void>());
    // The names of the writes handed over whose done has not run yet, oldest first.
    std::vector<AnsiString> WritesOnTheirWay() const;
    // For a program that ends: the reads not started yet are dropped (their done never runs), and so is
    // every read handed over from now on; writes, connects and closes go on. A connection without a
    // thread of its own has nothing waiting.
    void DropReads();
    // DropReads was called: the program ends, and its exit names the writes that fail from now on
    // (FailedWrites) in one account of what was not stored, so a write's done need not tell of it.
    bool ReadsDropped() const;
    // The names of the writes whose work failed (raised) once the reads were dropped, oldest first.
    std::vector<AnsiString> FailedWrites() const;
    // The longest one statement may wait on the network, its connect included (ConnectTimeout +
    // WriteTimeout + ReadTimeout), in milliseconds: work that has not come back after that has met a
    // host that does not answer.
    std::uint64_t NetworkWaitLimitMs() const;
    // Connects on purpose the way Run runs work; done gets the failure, the connection then down.
    void OpenAsync(TSQLDone done, std::weak_ptr<const void> owner = std::weak_ptr<const void>());
    // Work handed to Run (or a connect) that has not come back to the main thread yet.
    bool Busy() const noexcept { return session_->pending_.load() > 0; }
    // Down: a connect failed or the session was lost, and nothing has connected since.
    bool Down() const { return session_->Down(); }
    // Starts a connect with the current parameters in the background and returns at once: the patient
    // attempt of the server's gate on a thread of its own, or, while another attempt to that server is
    // on its way, a connect on the connection's thread as soon as that one got in. Nothing happens while
    // the connection is connected or its connect waits or runs, when the last one ended less than
    // retryMs ago (on GetTickCount), or while the server is away and its pause has not passed. Its session is kept only
    // when the parameters are still those it was made with and the connection was neither opened nor
    // closed on purpose meanwhile. A thread that cannot be started raises (EDatabaseError); the next
    // call after retryMs tries again.
    void ConnectInBackground(std::uint64_t retryMs = 0);
    // A connect of ConnectInBackground waits, runs or follows another.
    bool ConnectingInBackground() const;
    // Connection threads still running, of connections alive or freed, the patient attempts' included
    // (a freed connection's thread ends once its statement or connect has).
    static int RunningThreads();

    // Turns a failure of the client layer into the exception callers catch.
    [[noreturn]] static void Raise(const mariadb::Failure& f);
    // The same for a failure met on this connection's session (see TSQLSession::Fail).
    [[noreturn]] void Fail(const mariadb::Failure& f) { session_->Fail(f); }

    // The datasets that ask to hear of this connection's end register under this lock (they may live
    // on another thread than the one that frees them).
    std::unique_lock<std::mutex> NotificationLock() const { return std::unique_lock<std::mutex>(notifyMutex_); }

private:
    mariadb::ConnectOptions options() const;
    void hand(TSQLSession::Kind kind, const AnsiString& what, TSQLWork work, TSQLDone done,
              std::weak_ptr<const void> owner);
    // Raises where a call would wait on the network on a thread other than the connection's own.
    void checkThread() const;
    void paramsChanged(TObject* sender);

    std::unique_ptr<TStringList> params_;
    AnsiString driverName_, libraryName_, vendorLib_, getDriverFunc_, connectionName_;
    bool loginPrompt_ = true;
    bool keepConnection_ = true;
    std::shared_ptr<TSQLSession> session_;
    mutable std::mutex notifyMutex_;
};

// The columns of a table as the server has them, in their order. Statements that must name columns
// given from outside (a controller's answer, a dialog) check each name against this list first.
// Raises ESQLError when the table does not exist.
std::vector<AnsiString> TableColumns(TSQLConnection* conn, const AnsiString& table);

// True when name is one of columns (without regard to case, as the server compares column names);
// the stored spelling is returned in canonical when given.
bool IsTableColumn(const std::vector<AnsiString>& columns, const AnsiString& name, AnsiString* canonical = nullptr);
