// The PUF worker thread: polls the flotation controller without pause and writes what it reads into
// the process database. Each cycle sends at most one queued operator command, moves one record of
// the controller's event log into puf_log, writes the controller's state into puf_state and copies
// one unsaved data record into puf_data.
//
// Nothing is lost and nothing is written twice: a data record is acknowledged (SetSaveFlag) only once
// its row is in puf_data, a log record is deleted in the controller only once its row is in puf_log;
// a write that fails for a passing reason (no connection, a server error) leaves the record in the
// controller for a later cycle. A record's row is looked for only while no INSERT into its table that
// another session of the link sent (an earlier run's, a lost session's) still waits on the server, which
// runs it all the same. Nothing from the controller reaches SQL unchecked: column names must be
// columns of the table, values are bound as parameters and accepted only as plain SQL literals the
// column can hold.
//
// What can never be stored must not stop the records behind it, since the controller offers its
// oldest record first again and again: a data record is written with the pairs that pass the checks
// and acknowledged, the dropped pairs named once in the event log; a record whose key is no value the
// key column can hold is acknowledged unwritten, with its event-log line. A log entry whose moment
// cannot be read is stored with the moment of its receipt, the controller's text of the moment at the
// front of its message. No line break from an answer ever goes into a request: such an id or key is
// reported and left alone.
//
// The database may be away (a server restart, a broken network): the loop goes on, tries the
// connection again every cycle, and works with the controller's records only while it is there. Its
// statements and connects run on the connection's own thread (links/LinkDatabase.h): a host that hangs
// makes the thread wait for the time-out, but never past a stop request.
// A serial port whose device goes away is opened again by the next cycle.
//
// This unit also holds the producers of queued commands: the set-point request and the hourly time
// command. Every access to TPufLinkState::PufCommands holds TPufLinkState::PufCommandsLock.
#pragma once

#include "links/PufRecords.h"
#include "rtl/AnsiString.h"
#include "rtl/DateUtils.h"

#include <exception>
#include <functional>
#include <vector>

struct TPufLinkState;
class TThread;

// Starts the thread unless one runs (or is being started); false when none was created. The database
// connect is handed to the connection's own thread first and nothing here waits for it: when it fails,
// the box of ShowPufConnectFailure comes once it is back (connected, when given, hears the outcome
// instead), and the thread runs all the same.
bool StartPufThread(TPufLinkState* form, std::function<void(std::exception_ptr)> connected = nullptr);
// "не могу подключиться к MySQL серверу." in an error box, and on the next line why (what the server or
// the client library answered).
void ShowPufConnectFailure(std::exception_ptr error);
// Asks the thread to stop and waits at most 1,000 ms; true (and the thread's connection closed) when
// it ended in time. A statement on its way does not hold the thread (it is given up, the record it
// concerned left unacknowledged in the controller); an exchange with the controller does, and a
// thread that runs on is left to end after its cycle.
bool StopPufThread(TPufLinkState* form);
// The thread's body: 1 normally, 0 when an exception ended the loop.
int PufThreadProc(TPufLinkState* form, TThread* self);
void PufThreadLoop(TPufLinkState* form, TThread* self = nullptr);
// One failed exchange: the error count (interlocked) and the streak of the transport decision.
void CountPufError(TPufLinkState* form);

// Appends one command line to the queue.
void AppendPufCommand(TPufLinkState* form, const AnsiString& line);
// The set-point dialog for a column ("TRRS"...), then "Set" + column + ":" + the number with a point.
void QueuePufSetpoint(TPufLinkState* form, const AnsiString& caption, const AnsiString& column);
// "SetTime:" + the computer's time as a day count, at most once an hour and never on a LAN client.
void QueuePufSetTime(TPufLinkState* form);
// The set-points the operator asked for that the queue still holds, as the flotation screens name them
// ("Текущий расход собирателя: 12,5"), oldest first: none of them has gone out but the one on its way
// when the thread was told to stop, if any, and none goes out after that. The hourly clock command is
// the program's own, made again by the next run, and not among them.
std::vector<AnsiString> PufSetpointsNotSent(TPufLinkState* form);

// The columns of a table, read over the thread's connection.
std::vector<TPufColumn> PufTableColumns(TPufLinkState* form, const AnsiString& table);
