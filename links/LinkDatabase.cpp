#include "links/LinkDatabase.h"

#include "data/DB.h"
#include "db/SqlConnection.h"
#include "db/SqlParams.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

namespace {

// How often a waiting link thread looks at its stop request.
constexpr std::chrono::milliseconds kStopLook{20};

// What comes back from the connection's thread to the link thread that waits for it.
struct TBack {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::exception_ptr error;
    TLinkRows rows;

    void Finish(std::exception_ptr e, TLinkRows r) {
        {
            std::lock_guard<std::mutex> g(m);
            if (done) return;
            done = true;
            error = std::move(e);
            rows = std::move(r);
        }
        cv.notify_all();
    }
};

// Hands work to the connection and waits for it, or for stop. The work owns what it touches (the
// statement and its values); the link thread may have left before it runs.
TLinkRows RunAndWait(TSQLConnection* conn, const std::atomic<bool>& stop,
                     std::function<void(TSQLSession&, TLinkRows&)> work) {
    if (stop.load()) throw ELinkStopped();
    auto back = std::make_shared<TBack>();
    // Work that the connection drops (freed, or taking no more reads) never runs: the waiting thread hears
    // of it all the same.
    struct Dropped {
        explicit Dropped(std::shared_ptr<TBack> b) : back(std::move(b)) {}
        ~Dropped() {
            back->Finish(std::make_exception_ptr(EDatabaseError("Соединение не выполнило запрос")), TLinkRows());
        }
        std::shared_ptr<TBack> back;
    };
    conn->Run(
        [back, dropped = std::make_shared<Dropped>(back), work = std::move(work)](TSQLSession& session) {
            TLinkRows rows;
            std::exception_ptr error;
            try {
                work(session, rows);
            } catch (...) {
                error = std::current_exception();
            }
            back->Finish(error, std::move(rows));
        },
        // Done first only when the work could not be handed over (the system refused the thread).
        [back](std::exception_ptr error) { back->Finish(error, TLinkRows()); });
    std::unique_lock<std::mutex> l(back->m);
    while (!back->done) {
        if (stop.load()) throw ELinkStopped();
        back->cv.wait_for(l, kStopLook);
    }
    if (back->error) std::rethrow_exception(back->error);
    return std::move(back->rows);
}

}  // namespace

const std::vector<mariadb::ColumnInfo>& TLinkRows::Columns() const {
    static const std::vector<mariadb::ColumnInfo> none;
    return result ? result->Columns() : none;
}

std::size_t TLinkRows::column(const char* name) const {
    const std::vector<mariadb::ColumnInfo>& cols = Columns();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (SameText(cols[i].Name, name)) return i;
    throw EDatabaseError(AnsiString("Поле '") + name + "' не найдено");
}

bool TLinkRows::IsNull(std::size_t row, const char* name) const { return result->IsNull(row, column(name)); }

double TLinkRows::Float(std::size_t row, const char* name) const {
    const std::size_t c = column(name);
    if (result->IsNull(row, c)) return 0;
    switch (result->Columns()[c].Kind) {
    case mariadb::Storage::Int: return static_cast<double>(result->Int(row, c));
    case mariadb::Storage::Float:
    case mariadb::Storage::DateTime: return result->Float(row, c);
    case mariadb::Storage::Text: break;
    }
    // A decimal comes as its text, with a point.
    const std::string_view text = result->Text(row, c);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw EDatabaseError("'" + AnsiString(std::string(text)) + "' не является числом");
    return v;
}

int TLinkRows::Integer(std::size_t row, const char* name) const {
    const std::size_t c = column(name);
    if (!result->IsNull(row, c) && result->Columns()[c].Kind == mariadb::Storage::Int)
        return static_cast<int>(result->Int(row, c));
    return static_cast<int>(std::lround(Float(row, name)));
}

TLinkRows LinkExecute(TSQLConnection* conn, const std::atomic<bool>& stop, const AnsiString& sql,
                      const std::vector<TLinkParam>& params) {
    // The values in the order of the statement's '?': the text never carries them.
    TSqlParamScan scan = ScanSqlParams(sql);
    std::vector<mariadb::Value> values;
    values.reserve(scan.Names.size());
    for (const AnsiString& name : scan.Names) {
        const TLinkParam* found = nullptr;
        for (const TLinkParam& p : params)
            if (SameText(p.first, name)) found = &p;
        if (!found) throw EDatabaseError("Нет значения параметра '" + name + "'");
        values.push_back(found->second);
    }
    return RunAndWait(conn, stop,
                      [text = std::move(scan.Sql), values = std::move(values)](TSQLSession& session, TLinkRows& rows) {
                          mariadb::Outcome o = session.Execute(text, values);
                          rows.affected = o.RowsAffected;
                          rows.result = std::move(o.Result);
                      });
}

bool LinkConnect(TSQLConnection* conn) {
    if (conn->Connected()) return true;
    try {
        // Never waits: the connect runs in the background (paced by its server's gate after one that
        // did not get in) and hands its session over once it is in; a later cycle finds it there.
        conn->ConnectInBackground();
    } catch (const Exception&) {
        return false;
    }
    return conn->Connected();
}
