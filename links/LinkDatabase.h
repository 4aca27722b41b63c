// The statements of a link thread, run on its connection's own thread.
//
// The link threads write what they read into the database over connections of their own, which run
// their statements and connects on threads of their own as the window's do. A link thread hands a
// statement over and waits for it, but never past its stop request: a host that hangs holds the
// connection's thread until its time-out, while the link thread ends as soon as it is told to (and the
// window that owns what it uses can go). A statement given up that way may still run on the
// connection's thread; whether it did is unknown, so nothing that depends on it (an acknowledgement to
// a controller) is done.
#pragma once

#include "db/MariaSession.h"
#include "rtl/AnsiString.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class TSQLConnection;

// The stop request came before the statement was back: whether it ran is unknown.
class ELinkStopped : public Exception {
public:
    ELinkStopped() : Exception("Поток связи остановлен") {}
    AnsiString ClassName() const override { return "ELinkStopped"; }
};

// A :Name parameter of a statement and its value.
using TLinkParam = std::pair<AnsiString, mariadb::Value>;

// What a statement brought back: its rows, when it returns any, and the rows it matched or inserted.
struct TLinkRows {
    std::shared_ptr<const mariadb::ResultSet> result;
    std::uint64_t affected = 0;

    std::size_t Count() const noexcept { return result ? result->RowCount() : 0; }
    const std::vector<mariadb::ColumnInfo>& Columns() const;
    // The cell of a row in the column of that name (letter case ignored); a column the result does not
    // have raises. A Null cell reads 0.
    bool IsNull(std::size_t row, const char* column) const;
    double Float(std::size_t row, const char* column) const;
    int Integer(std::size_t row, const char* column) const;
    TDateTime DateTime(std::size_t row, const char* column) const { return Float(row, column); }

private:
    std::size_t column(const char* name) const;
};

// Runs sql (its parameters written :Name, their values in params; a value the statement does not name
// is left out) on conn's thread and waits until it is back or stop is set (also when it is set
// already). Raises what the statement raised, or ELinkStopped.
TLinkRows LinkExecute(TSQLConnection* conn, const std::atomic<bool>& stop, const AnsiString& sql,
                      const std::vector<TLinkParam>& params = {});
// True when conn is connected. Otherwise asks for its connect in the background and says no at once: a
// cycle never waits for a connect, and a connect that keeps failing is made no more often than the
// server's gate lets background connects go (db/ConnectGate.h).
bool LinkConnect(TSQLConnection* conn);
