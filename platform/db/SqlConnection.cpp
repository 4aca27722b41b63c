#include "db/SqlConnection.h"

#include "db/ConnectGate.h"
#include "rtl/MainThread.h"
#include "rtl/SysUtils.h"

#include <errmsg.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace {

unsigned secondsParam(const TStrings* p, const char* name, unsigned def) {
    AnsiString v = Trim(p->Values(name));
    if (v.IsEmpty()) return def;
    int n = 0;
    if (!TryStrToInt(v, n) || n < 0) return def;
    return static_cast<unsigned>(n);
}

bool sameServer(const mariadb::ConnectOptions& a, const mariadb::ConnectOptions& b) {
    return a.Host == b.Host && a.Port == b.Port && a.Socket == b.Socket && a.User == b.User &&
           a.Password == b.Password && a.Database == b.Database;
}

[[noreturn]] void raise(const mariadb::Error& e) { throw ESQLError(e.Message, e.Code, e.SqlState); }

std::mutex& starterMutex() {
    static std::mutex m;
    return m;
}

TSQLThreadStarter& starter() {
    static TSQLThreadStarter s;
    return s;
}

std::thread startThread(std::function<void()> body) {
    TSQLThreadStarter s;
    {
        std::lock_guard<std::mutex> g(starterMutex());
        s = starter();
    }
    if (s) return s(std::move(body));
    return std::thread(std::move(body));
}

std::atomic<int> runningThreads{0};

// A connection thread the system would not start, told in Russian: the system's own text is English.
AnsiString threadRefusedText(const std::system_error& e) {
    const AnsiString why = e.code() == std::errc::resource_unavailable_try_again
                               ? AnsiString("системе не хватает ресурсов")
                               : "системная ошибка " + IntToStr(e.code().value());
    return "Не удалось запустить поток соединения: " + why;
}

std::uint64_t msSince(std::chrono::steady_clock::time_point t0) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
}

// One connect of session, made by gate (the gate of its server) or refused by it. False with failure
// when it was not made or failed. With an attempt of another connection on its way, waits for it at most
// its own connect time-out. probe: the gate asks for the patient attempt in the background, counted as on
// its way at that gate.
bool gatedConnect(TConnectGate& gate, mariadb::Session& session, const mariadb::ConnectOptions& o, bool mayProbe,
                  mariadb::Error& failure, bool& probe) {
    const unsigned waitMs = std::min(o.ConnectTimeout, 86400u) * 1000;
    if (gate.Enter(waitMs, mayProbe, failure, probe) != TConnectGate::Verdict::Go) return false;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        session.Connect(o);
    } catch (const mariadb::Failure& f) {
        failure = f.error();
        gate.Done(&failure, TConnectGate::GaveUp(failure, msSince(t0), o.ConnectTimeout));
        return false;
    } catch (...) {
        // Whatever it was, the gate is not left waiting for an attempt that has ended.
        failure = mariadb::Error{CR_UNKNOWN_ERROR, "HY000", "Неизвестная ошибка MySQL"};
        gate.Done(&failure, false);
        throw;
    }
    gate.Done(nullptr, false);
    return true;
}

}  // namespace

void SetSQLThreadStarter(TSQLThreadStarter s) {
    std::lock_guard<std::mutex> g(starterMutex());
    starter() = std::move(s);
}

// ---- TSQLSession ----------------------------------------------------------------------------------------

TSQLSession::~TSQLSession() { session_.Disconnect(); }

bool TSQLSession::Down() const {
    std::lock_guard<std::mutex> g(state_);
    return down_;
}

void TSQLSession::wentDown(const mariadb::Error& e) {
    if (!Background()) return;
    std::lock_guard<std::mutex> g(state_);
    down_ = true;
    lastFailure_ = e;
}

void TSQLSession::failDown() const {
    mariadb::Error e;
    {
        std::lock_guard<std::mutex> g(state_);
        e = lastFailure_;
    }
    raise(e);
}

void TSQLSession::connect() {
    mariadb::Error failure;
    bool probe = false;
    // The name is looked up once: the patient attempt ends at the gate that counted it as on its way, even
    // when another lookup of the name would now reach another address (or none).
    TConnectGate& gate = TConnectGate::Of(options_);
    if (!gatedConnect(gate, session_, options_, true, failure, probe)) {
        if (probe) {
            // The server is away and nobody asks it whether it is back: the patient attempt does.
            try {
                startProbe(gate, options_, nullptr, 0);
            } catch (const std::system_error&) {
                // The next connect asks again.
            }
        }
        connected_ = false;
        wentDown(failure);
        raise(failure);
    }
    connected_ = true;
    std::lock_guard<std::mutex> g(state_);
    down_ = false;
}

void TSQLSession::startProbe(TConnectGate& gate, const mariadb::ConnectOptions& o,
                             std::shared_ptr<TSQLSession> kicker, unsigned generation) {
    ++runningThreads;
    std::thread t;
    try {
        t = ::startThread([&gate, o, kicker = std::move(kicker), generation]() mutable {
            mariadb::ConnectOptions patient = o;
            patient.ConnectTimeout = o.BackgroundConnectTimeout;
            mariadb::Session made;
            mariadb::Error failure;
            bool in = false;
            const auto t0 = std::chrono::steady_clock::now();
            try {
                made.Connect(patient);
                in = true;
            } catch (const mariadb::Failure& f) {
                failure = f.error();
            } catch (...) {
                failure = mariadb::Error{CR_UNKNOWN_ERROR, "HY000", "Неизвестная ошибка MySQL"};
            }
            // The gate first: a connect waiting for this attempt may hold the kicker's session.
            gate.Done(in ? nullptr : &failure,
                      !in && TConnectGate::GaveUp(failure, msSince(t0), patient.ConnectTimeout));
            if (kicker) kicker->probeEnded(made, in, failure, o, generation);
            made.Disconnect();
            kicker.reset();
            --runningThreads;
        });
    } catch (const std::system_error&) {
        --runningThreads;
        gate.Cancel();
        throw;
    }
    t.detach();
}

void TSQLSession::probeEnded(mariadb::Session& made, bool in, const mariadb::Error& failure,
                             const mariadb::ConnectOptions& o, unsigned generation) {
    auto l = Lock();
    std::lock_guard<std::mutex> g(state_);
    // A session made for other parameters, or across an open or a close on purpose, is not the
    // connection's (made then disconnects it); nor does a failure then say anything of the connection.
    const bool current = generation == generation_ && !abandoned_;
    if (in && current && sameServer(o, wanted_) && !session_.Connected()) {
        session_.TakeOver(made);
        connected_ = true;
        down_ = false;
    } else if (!in && current) {
        down_ = true;
        lastFailure_ = failure;
    }
    connectQueued_ = false;
    attemptEndedAt_ = GetTickCount();
}

void TSQLSession::followed(bool in, const mariadb::ConnectOptions& o, unsigned generation) {
    std::lock_guard<std::mutex> g(state_);
    if (abandoned_ || !connectQueued_) return;
    if (in) {
        try {
            startThread();
            submit({o, [o, generation](TSQLSession& s) { s.connectInBackground(o, generation); }, nullptr, {}, false,
                    Kind::Control});
            return;
        } catch (const std::system_error&) {
            // Given up like a failed connect: the next call after its retry time tries again.
        }
    }
    connectQueued_ = false;
    attemptEndedAt_ = GetTickCount();
}

void TSQLSession::EnsureConnected() {
    auto l = Lock();
    if (session_.Connected()) return;
    if (Down()) failDown();
    connect();
}

void TSQLSession::Lost(const mariadb::Error& e) {
    if (!mariadb::IsSessionLost(e.Code)) return;
    auto l = Lock();
    session_.Disconnect();
    connected_ = false;
    wentDown(e);
}

void TSQLSession::Fail(const mariadb::Failure& f) {
    Lost(f.error());
    raise(f.error());
}

mariadb::Outcome TSQLSession::Execute(const std::string& sql, const std::vector<mariadb::Value>& params,
                                      mariadb::RowSink* sink) {
    auto l = Lock();
    bool fresh = false;
    if (!session_.Connected()) {
        if (Down()) failDown();
        connect();
        fresh = true;
    }
    for (;;) {
        try {
            return session_.Execute(sql, params, sink);
        } catch (const mariadb::Failure& f) {
            const bool lost = mariadb::IsSessionLost(f.error().Code);
            // A session that has just been made is not made again: the server is not there. Nor is a
            // lost one replaced here when connects belong to the background.
            if (!lost || fresh || !f.error().NotExecuted || Background()) Fail(f);
            session_.Disconnect();
            connected_ = false;
            connect();
            fresh = true;
        }
    }
}

// ---- The connection's thread ----------------------------------------------------------------------------

void TSQLSession::startThread() {
    if (threadStarted_) return;
    // The thread holds the session: what it works on stays while it works, whoever frees the connection.
    std::thread t = ::startThread([self = shared_from_this()]() mutable {
        self->serve();
        self.reset();
        --runningThreads;
    });
    ++runningThreads;
    threadId_ = t.get_id();
    threadStarted_ = true;
    t.detach();
}

void TSQLSession::submit(Job job, const AnsiString& what) {
    // The caller holds state_ and has started the thread.
    ++pending_;
    if (job.kind == Kind::Write) {
        job.write = ++lastWrite_;
        writes_.emplace(job.write, what);
    }
    queue_.push_back(std::move(job));
    wake_.notify_one();
}

void TSQLSession::serve() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> g(state_);
            wake_.wait(g, [this] { return abandoned_ || !queue_.empty(); });
            if (abandoned_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        std::exception_ptr error;
        {
            auto l = Lock();
            options_ = job.options;
            try {
                job.work(*this);
            } catch (...) {
                error = std::current_exception();
            }
        }
        job.work = nullptr;
        deliver(job, error);
    }
}

void TSQLSession::deliver(Job& job, std::exception_ptr error) {
    std::lock_guard<std::mutex> g(state_);
    // A connection that has gone hears of nothing any more.
    if (abandoned_) return;
    PostToMainThread([self = shared_from_this(), done = std::move(job.done), owner = std::move(job.owner),
                      owned = job.owned, write = job.write, error] {
        // Back once what follows has run (it may hand the next piece over first). A write that failed
        // while the program ends is kept by name for its exit.
        struct Back {
            TSQLSession& s;
            std::uint64_t write;
            bool failed;
            ~Back() {
                if (write) {
                    std::lock_guard<std::mutex> g(s.state_);
                    auto at = s.writes_.find(write);
                    if (at != s.writes_.end()) {
                        if (failed && s.readsDropped_) s.failedWrites_.push_back(at->second);
                        s.writes_.erase(at);
                    }
                }
                --s.pending_;
            }
        } back{*self, write, error != nullptr};
        bool gone = false;
        {
            std::lock_guard<std::mutex> a(self->state_);
            gone = self->abandoned_;
        }
        if (gone || (owned && owner.expired()) || !done) return;
        done(error);
    });
}

void TSQLSession::connectInBackground(const mariadb::ConnectOptions& o, unsigned generation) {
    if (!session_.Connected()) {
        mariadb::Error error;
        bool probe = false;
        const bool made = gatedConnect(TConnectGate::Of(o), session_, o, false, error, probe);
        std::lock_guard<std::mutex> g(state_);
        const bool current = generation == generation_;
        if (made && current && sameServer(o, wanted_)) {
            connected_ = true;
            down_ = false;
        } else {
            // Made for other parameters, or across an open or a close on purpose: not the connection's.
            session_.Disconnect();
            if (!made && current) {
                down_ = true;
                lastFailure_ = error;
            }
        }
    }
    std::lock_guard<std::mutex> g(state_);
    connectQueued_ = false;
    attemptEndedAt_ = GetTickCount();
}

// ---- TSQLConnection -----------------------------------------------------------------------------------

TSQLConnection::TSQLConnection(TComponent* owner)
    : TComponent(owner), params_(std::make_unique<TStringList>()), session_(std::make_shared<TSQLSession>()) {
    params_->OnChange = TNotifyEvent(this, &TSQLConnection::paramsChanged);
    session_->wanted_ = options();
    // Here, on the thread that makes the connections, before any of their threads connects.
    mariadb::InitLibrary();
}

TSQLConnection::~TSQLConnection() {
    params_->OnChange = TNotifyEvent();
    // Never waits: a statement or connect in progress ends on the connection's thread, which then lets
    // the session go. Work that has not started is dropped here, on this thread.
    std::deque<TSQLSession::Job> dropped;
    {
        std::lock_guard<std::mutex> g(session_->state_);
        session_->abandoned_ = true;
        dropped.swap(session_->queue_);
        session_->wake_.notify_all();
    }
}

void TSQLConnection::SetParams(TStrings* params) { params_->Assign(params); }

void TSQLConnection::paramsChanged(TObject*) {
    mariadb::ConnectOptions o = options();
    std::lock_guard<std::mutex> g(session_->state_);
    session_->wanted_ = std::move(o);
}

mariadb::ConnectOptions TSQLConnection::options() const {
    mariadb::ConnectOptions o;
    mariadb::ParseHostName(params_->Values("HostName").str(), o.Host, o.Port, o.Socket);
    o.Database = Trim(params_->Values("Database")).str();
    o.User = params_->Values("User_Name").str();
    o.Password = params_->Values("Password").str();
    o.ConnectTimeout = secondsParam(params_.get(), "ConnectTimeout", 10);
    o.BackgroundConnectTimeout = secondsParam(params_.get(), "BackgroundConnectTimeout", 600);
    o.ReadTimeout = secondsParam(params_.get(), "ReadTimeout", 30);
    o.WriteTimeout = secondsParam(params_.get(), "WriteTimeout", 30);
    o.SqlMode = "";
    return o;
}

void TSQLConnection::checkThread() const {
    if (!OwnThread()) return;
    {
        std::lock_guard<std::mutex> g(session_->state_);
        if (session_->threadStarted_ && std::this_thread::get_id() == session_->threadId_) return;
    }
    DatabaseError("Соединение выполняет запросы в своём потоке", this);
}

std::unique_lock<std::recursive_mutex> TSQLConnection::Lock() const {
    checkThread();
    auto l = session_->Lock();
    session_->options_ = options();
    return l;
}

void TSQLConnection::SetConnected(bool value) {
    if (OwnThread() && !value) {
        const mariadb::ConnectOptions o = options();
        std::lock_guard<std::mutex> g(session_->state_);
        // A connect still waiting or running is not the connection's any more.
        ++session_->generation_;
        session_->down_ = false;
        // Nothing has connected, unless a connect in the background handed its session over.
        if (!session_->threadStarted_ && !session_->connected_) return;
        try {
            session_->startThread();
        } catch (const std::system_error& e) {
            DatabaseError(threadRefusedText(e), this);
        }
        session_->submit({o,
                          [](TSQLSession& s) {
                              s.session_.Disconnect();
                              s.connected_ = false;
                          },
                          nullptr,
                          {},
                          false,
                          TSQLSession::Kind::Control});
        return;
    }
    auto l = Lock();
    {
        std::lock_guard<std::mutex> g(session_->state_);
        ++session_->generation_;
        if (!value) session_->down_ = false;
    }
    if (value) {
        if (!session_->session_.Connected()) session_->connect();
    } else {
        session_->session_.Disconnect();
        session_->connected_ = false;
    }
}

void TSQLConnection::EnsureConnected() {
    auto l = Lock();
    session_->EnsureConnected();
}

void TSQLConnection::SetOwnThread(bool b) {
    session_->background_ = b;
    if (!b) {
        std::lock_guard<std::mutex> g(session_->state_);
        session_->down_ = false;
    }
}

void TSQLConnection::Run(TSQLWork work, TSQLDone done, std::weak_ptr<const void> owner) {
    hand(TSQLSession::Kind::Read, AnsiString(), std::move(work), std::move(done), std::move(owner));
}

void TSQLConnection::RunWrite(const AnsiString& what, TSQLWork work, TSQLDone done, std::weak_ptr<const void> owner) {
    hand(TSQLSession::Kind::Write, what, std::move(work), std::move(done), std::move(owner));
}

void TSQLConnection::hand(TSQLSession::Kind kind, const AnsiString& what, TSQLWork work, TSQLDone done,
                          std::weak_ptr<const void> owner) {
    if (!OwnThread()) {
        std::exception_ptr error;
        try {
            auto l = Lock();
            work(*session_);
        } catch (...) {
            error = std::current_exception();
        }
        if (done) done(error);
        return;
    }
    // Given an owner at all (an empty one owns nothing).
    const std::weak_ptr<const void> none;
    const bool owned = owner.owner_before(none) || none.owner_before(owner);
    // The link threads hand work over too: the parameters are read as the session keeps them, under
    // its lock, never from the list the GUI thread edits.
    mariadb::ConnectOptions o;
    std::exception_ptr refused;
    {
        std::lock_guard<std::mutex> g(session_->state_);
        o = session_->wanted_;
        // A program that ends drops its reads; the work goes with this call's arguments, outside the lock.
        if (kind == TSQLSession::Kind::Read && session_->readsDropped_) return;
        try {
            session_->startThread();
            session_->submit({std::move(o), std::move(work), std::move(done), std::move(owner), owned, kind}, what);
            return;
        } catch (const std::system_error& e) {
            refused = std::make_exception_ptr(
                EDatabaseError(threadRefusedText(e)));
        }
    }
    // Outside the lock: done may hand over more work.
    if (done) done(refused);
}

void TSQLConnection::OpenAsync(TSQLDone done, std::weak_ptr<const void> owner) {
    if (OwnThread()) {
        std::lock_guard<std::mutex> g(session_->state_);
        ++session_->generation_;
    }
    hand(
        TSQLSession::Kind::Control, AnsiString(),
        [](TSQLSession& s) {
            if (s.session_.Connected()) return;
            s.connect();
        },
        std::move(done), std::move(owner));
}

std::vector<AnsiString> TSQLConnection::WritesOnTheirWay() const {
    std::vector<AnsiString> names;
    std::lock_guard<std::mutex> g(session_->state_);
    for (const auto& w : session_->writes_) names.push_back(w.second);
    return names;
}

void TSQLConnection::DropReads() {
    std::deque<TSQLSession::Job> dropped;
    {
        std::lock_guard<std::mutex> g(session_->state_);
        session_->readsDropped_ = true;
        std::deque<TSQLSession::Job> kept;
        for (TSQLSession::Job& job : session_->queue_)
            (job.kind == TSQLSession::Kind::Read ? dropped : kept).push_back(std::move(job));
        session_->queue_.swap(kept);
        session_->pending_ -= static_cast<int>(dropped.size());
    }
    // What the dropped work holds goes here, outside the lock.
}

bool TSQLConnection::ReadsDropped() const {
    std::lock_guard<std::mutex> g(session_->state_);
    return session_->readsDropped_;
}

std::vector<AnsiString> TSQLConnection::FailedWrites() const {
    std::lock_guard<std::mutex> g(session_->state_);
    return session_->failedWrites_;
}

std::uint64_t TSQLConnection::NetworkWaitLimitMs() const {
    const mariadb::ConnectOptions o = options();
    return 1000ull * (std::uint64_t(o.ConnectTimeout) + o.WriteTimeout + o.ReadTimeout);
}

bool TSQLConnection::ConnectingInBackground() const {
    std::lock_guard<std::mutex> g(session_->state_);
    return session_->connectQueued_;
}

void TSQLConnection::ConnectInBackground(std::uint64_t retryMs) {
    if (!OwnThread() || Connected()) return;
    mariadb::ConnectOptions o;
    TSQLSession& s = *session_;
    unsigned generation;
    TConnectGate* gate = nullptr;
    {
        std::lock_guard<std::mutex> g(s.state_);
        o = s.wanted_;
        if (s.connectQueued_) return;
        if (s.attemptEver_ && GetTickCount() - s.attemptEndedAt_ < retryMs) return;
        // The gate is found without waiting on the network: a name nobody has looked up yet is looked
        // up on a thread of its own, and a later call finds its gate.
        gate = TConnectGate::Known(o);
        if (!gate) {
            if (!TConnectGate::LookupWanted(o)) return;
            ++runningThreads;
            try {
                ::startThread([o] {
                    TConnectGate::Of(o);
                    --runningThreads;
                }).detach();
            } catch (const std::system_error& e) {
                --runningThreads;
                TConnectGate::LookupDropped(o);
                DatabaseError(threadRefusedText(e), this);
            }
            return;
        }
        generation = s.generation_;
        const std::weak_ptr<TSQLSession> weak = session_;
        const TConnectGate::Verdict verdict = gate->EnterBackground([weak, o, generation](bool in) {
            if (const std::shared_ptr<TSQLSession> self = weak.lock()) self->followed(in, o, generation);
        });
        if (verdict == TConnectGate::Verdict::NotNow) return;
        s.attemptEver_ = true;
        s.connectQueued_ = true;
        if (verdict == TConnectGate::Verdict::Follow) return;
    }
    // The patient attempt is this connection's to make.
    try {
        TSQLSession::startProbe(*gate, o, session_, generation);
    } catch (const std::system_error& e) {
        // Nothing waits or runs: the next call after retryMs tries again.
        {
            std::lock_guard<std::mutex> g(s.state_);
            s.connectQueued_ = false;
            s.attemptEndedAt_ = GetTickCount();
        }
        DatabaseError(threadRefusedText(e), this);
    }
}

int TSQLConnection::RunningThreads() { return runningThreads.load(); }

void TSQLConnection::Raise(const mariadb::Failure& f) { raise(f.error()); }

mariadb::Outcome TSQLConnection::Execute(const std::string& sql, const std::vector<mariadb::Value>& params,
                                         mariadb::RowSink* sink) {
    auto l = Lock();
    return session_->Execute(sql, params, sink);
}

int TSQLConnection::ExecuteDirect(const AnsiString& sql) {
    mariadb::Outcome o = Execute(sql.str(), {});
    return static_cast<int>(o.RowsAffected);
}

TDateTime TSQLConnection::ServerNow() {
    mariadb::Outcome o = Execute("select Now()", {});
    if (!o.Result || o.Result->RowCount() == 0 || o.Result->IsNull(0, 0)) return 0;
    return o.Result->DateTime(0, 0);
}

std::vector<AnsiString> TableColumns(TSQLConnection* conn, const AnsiString& table) {
    if (!conn) throw EDatabaseError("TableColumns: нет соединения");
    // Exact (binary) comparison of the name: table names are case-sensitive on this server's file system.
    mariadb::Outcome o = conn->Execute(
        "select COLUMN_NAME from information_schema.COLUMNS where TABLE_SCHEMA = database() and "
        "binary TABLE_NAME = ? order by ORDINAL_POSITION",
        {mariadb::Value::MakeText(table.str())});
    std::vector<AnsiString> cols;
    if (o.Result)
        for (std::size_t r = 0; r < o.Result->RowCount(); ++r) cols.emplace_back(std::string(o.Result->Text(r, 0)));
    if (cols.empty()) throw ESQLError("Таблица '" + table + "' не существует", 1146, "42S02");
    return cols;
}

bool IsTableColumn(const std::vector<AnsiString>& columns, const AnsiString& name, AnsiString* canonical) {
    for (const AnsiString& c : columns)
        if (SameText(c, name)) {
            if (canonical) *canonical = c;
            return true;
        }
    return false;
}
