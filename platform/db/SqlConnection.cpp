#include "db/SqlConnection.h"

#include "rtl/SysUtils.h"

namespace {

unsigned secondsParam(const TStrings* p, const char* name, unsigned def) {
    AnsiString v = Trim(p->Values(name));
    if (v.IsEmpty()) return def;
    int n = 0;
    if (!TryStrToInt(v, n) || n < 0) return def;
    return static_cast<unsigned>(n);
}

}  // namespace

TSQLConnection::TSQLConnection(TComponent* owner) : TComponent(owner), params_(std::make_unique<TStringList>()) {}

TSQLConnection::~TSQLConnection() {
    // A background attempt ends by itself within the connect time-out.
    if (attemptThread_.joinable()) attemptThread_.join();
    std::lock_guard<std::recursive_mutex> g(mutex_);
    session_.Disconnect();
}

void TSQLConnection::SetParams(TStrings* params) { params_->Assign(params); }

bool TSQLConnection::Connected() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    takeAttempt();
    return session_.Connected();
}

void TSQLConnection::SetConnected(bool value) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    takeAttempt();
    if (value && session_.Connected()) return;
    // An attempt still running is not this connection's any more.
    ++generation_;
    if (value) {
        connect();
    } else {
        down_ = false;
        disconnect();
    }
}

mariadb::ConnectOptions TSQLConnection::options() const {
    mariadb::ConnectOptions o;
    mariadb::ParseHostName(params_->Values("HostName").str(), o.Host, o.Port, o.Socket);
    o.Database = Trim(params_->Values("Database")).str();
    o.User = params_->Values("User_Name").str();
    o.Password = params_->Values("Password").str();
    o.ConnectTimeout = secondsParam(params_.get(), "ConnectTimeout", 10);
    o.ReadTimeout = secondsParam(params_.get(), "ReadTimeout", 30);
    o.WriteTimeout = secondsParam(params_.get(), "WriteTimeout", 30);
    o.SqlMode = "";
    return o;
}

void TSQLConnection::connect() {
    try {
        session_.Connect(options());
        down_ = false;
    } catch (const mariadb::Failure& f) {
        wentDown(f.error());
        Raise(f);
    }
}

void TSQLConnection::disconnect() { session_.Disconnect(); }

void TSQLConnection::wentDown(const mariadb::Error& e) const {
    if (!connectsInBackground_) return;
    down_ = true;
    lastFailure_ = e;
}

void TSQLConnection::failDown() const { throw ESQLError(lastFailure_.Message, lastFailure_.Code, lastFailure_.SqlState); }

void TSQLConnection::EnsureConnected() {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    takeAttempt();
    if (session_.Connected()) return;
    if (down_) failDown();
    connect();
}

// ---- Connecting in the background -------------------------------------------------------------------

void TSQLConnection::SetConnectsInBackground(bool b) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    connectsInBackground_ = b;
    if (!b) down_ = false;
}

bool TSQLConnection::Down() const {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    takeAttempt();
    return down_;
}

bool TSQLConnection::ConnectingInBackground() const {
    std::lock_guard<std::mutex> a(attemptMutex_);
    return attempt_.running;
}

namespace {

bool sameServer(const mariadb::ConnectOptions& a, const mariadb::ConnectOptions& b) {
    return a.Host == b.Host && a.Port == b.Port && a.Socket == b.Socket && a.User == b.User &&
           a.Password == b.Password && a.Database == b.Database;
}

}  // namespace

void TSQLConnection::ConnectInBackground(std::uint64_t retryMs) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    takeAttempt();
    if (session_.Connected()) return;
    mariadb::ConnectOptions o = options();
    {
        std::lock_guard<std::mutex> a(attemptMutex_);
        if (attempt_.running) return;
        if (attempt_.ever && GetTickCount64() < attempt_.endedAt + retryMs) return;
        attempt_.running = true;
        attempt_.ever = true;
        attempt_.options = o;
        attempt_.generation = generation_;
    }
    // The previous attempt's thread has finished its work; it is only collected here.
    if (attemptThread_.joinable()) attemptThread_.join();
    attemptThread_ = std::thread([this, o] {
        auto s = std::make_unique<mariadb::Session>();
        mariadb::Error error;
        try {
            s->Connect(o);
        } catch (const mariadb::Failure& f) {
            error = f.error();
            s.reset();
        }
        std::lock_guard<std::mutex> a(attemptMutex_);
        attempt_.session = std::move(s);
        attempt_.error = std::move(error);
        attempt_.running = false;
        attempt_.finished = true;
        attempt_.endedAt = GetTickCount64();
    });
}

void TSQLConnection::takeAttempt() const {
    std::unique_ptr<mariadb::Session> made;
    {
        std::lock_guard<std::mutex> a(attemptMutex_);
        if (!attempt_.finished) return;
        attempt_.finished = false;
        if (!attempt_.session) {
            if (!session_.Connected() && attempt_.generation == generation_) wentDown(attempt_.error);
            return;
        }
        made = std::move(attempt_.session);
        // Made for other parameters, or across an open or a close on purpose: not this connection's.
        if (session_.Connected() || attempt_.generation != generation_ || !sameServer(attempt_.options, options()))
            return;
    }
    session_.TakeOver(*made);
    down_ = false;
}

void TSQLConnection::Raise(const mariadb::Failure& f) {
    throw ESQLError(f.error().Message, f.error().Code, f.error().SqlState);
}

void TSQLConnection::Fail(const mariadb::Failure& f) {
    if (mariadb::IsSessionLost(f.error().Code)) {
        std::lock_guard<std::recursive_mutex> g(mutex_);
        session_.Disconnect();
        wentDown(f.error());
    }
    Raise(f);
}

mariadb::Outcome TSQLConnection::Execute(const std::string& sql, const std::vector<mariadb::Value>& params,
                                         mariadb::RowSink* sink) {
    std::lock_guard<std::recursive_mutex> g(mutex_);
    takeAttempt();
    bool fresh = false;
    if (!session_.Connected()) {
        if (down_) failDown();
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
            if (!lost || fresh || !f.error().NotExecuted || connectsInBackground_) Fail(f);
            session_.Disconnect();
            connect();
            fresh = true;
        }
    }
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
    if (!conn) throw EDatabaseError("TableColumns: no connection");
    // Exact (binary) comparison of the name: table names are case-sensitive on this server's file system.
    mariadb::Outcome o = conn->Execute(
        "select COLUMN_NAME from information_schema.COLUMNS where TABLE_SCHEMA = database() and "
        "binary TABLE_NAME = ? order by ORDINAL_POSITION",
        {mariadb::Value::MakeText(table.str())});
    std::vector<AnsiString> cols;
    if (o.Result)
        for (std::size_t r = 0; r < o.Result->RowCount(); ++r) cols.emplace_back(std::string(o.Result->Text(r, 0)));
    if (cols.empty()) throw ESQLError("Table '" + table + "' doesn't exist", 1146, "42S02");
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
