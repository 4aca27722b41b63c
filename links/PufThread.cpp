#include "links/PufThread.h"

#include "core/EventLog.h"
#include "core/Global.h"
#include "db/SqlConnection.h"
#include "db/SqlExpr.h"
#include "gui/Dialogs.h"
#include "gui/WinApi.h"
#include "links/FormInputNewSet.h"
#include "links/FormPUF_Link.h"
#include "links/ICPLink.h"
#include "links/LinkDatabase.h"
#include "links/LinkThread.h"
#include "links/PufLinkState.h"
#include "links/PufProtocol.h"
#include "links/WinSockClient.h"
#include "rtl/DateUtils.h"
#include "rtl/Steps.h"
#include "rtl/SysUtils.h"
#include "sys/Threads.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <map>

namespace {

constexpr uint32_t kStepPauseMs = 50;
constexpr uint32_t kShortCycleMs = 100;
constexpr uint32_t kShortCyclePauseMs = 150;
constexpr uint32_t kExceptionPauseMs = 100;
constexpr long long kSetTimeIntervalS = 3600;
// The head of the time command's queue line ("SetTime:" and the time as a day number).
constexpr const char* kSetTimeHead = "SetTime:";
const char* const kThreadPrefix = "Поток связи c ПУФ: ";  // the "c" is Latin, as in the port message

// A checked value as the parameter it goes in as (Now() stays a call in the statement).
void AddValue(std::vector<TLinkParam>& params, const AnsiString& name, const TPufPair& p) {
    if (p.kind == TPufPair::Now) return;
    if (p.kind == TPufPair::Null)
        params.emplace_back(name, mariadb::Value::MakeNull());
    else if (p.isMoment)
        params.emplace_back(name, mariadb::Value::MakeDateTime(p.moment));
    else
        params.emplace_back(name, mariadb::Value::MakeText(p.value.str()));
}

void AddPairs(std::vector<TLinkParam>& params, const std::vector<TPufPair>& pairs) {
    for (std::size_t i = 0; i < pairs.size(); ++i) AddValue(params, "v" + IntToStr(static_cast<long long>(i)), pairs[i]);
}

// One statement on the thread's connection, given up when the thread is told to stop.
TLinkRows Exec(TPufLinkState* form, const AnsiString& sql, const std::vector<TLinkParam>& params = {}) {
    return LinkExecute(form->SQLConnectionPUF_Link, form->PufThreadStop, sql, params);
}

int CountRows(TPufLinkState* form, const AnsiString& sql, const std::vector<TLinkParam>& params = {}) {
    const TLinkRows rows = Exec(form, sql, params);
    return rows.Count() ? rows.Integer(0, "Rez") : 0;
}

// What one run of the loop keeps between cycles.
struct TLoopState {
    std::vector<TPufColumn> stateColumns;
    std::vector<TPufColumn> dataColumns;
    // The one row of puf_state is there (made when the table was empty).
    bool stateRowChecked = false;
    // The last report of each kind, so that a record the controller keeps offering is reported once.
    std::map<AnsiString, AnsiString> lastReport;
    // The loss of the serial device has been reported; cleared when the port is open again.
    bool portLossReported = false;

    const std::vector<TPufColumn>& Columns(TPufLinkState* form, std::vector<TPufColumn>& cache, const char* table) {
        if (cache.empty()) cache = PufTableColumns(form, table);
        return cache;
    }
    // A report is left out when the last one of its kind said the same, or, where a reason is given,
    // gave the same reason: a state answer carries new values every cycle, and one the table cannot
    // take would otherwise put a line into the event log every cycle for as long as it keeps coming. A
    // state taken between two refusals does not start the reports again: a value that comes and goes
    // would be reported each time it came.
    void Report(const AnsiString& kind, const AnsiString& text, const AnsiString& reason = AnsiString()) {
        const AnsiString line = kThreadPrefix + text;
        const AnsiString same = reason.IsEmpty() ? line : reason;
        AnsiString& last = lastReport[kind];
        if (same == last) return;
        last = same;
        PostEvent(line, 0);
    }
};

// Opens the closed port by the name and speed the console holds now: an adapter that came back under
// another name is found by the one the operator gave it.
void ReopenPort(TPufLinkState* form) {
    AnsiString name;
    int speed;
    {
        TCriticalSectionLock lock(form->SharedTextLock);
        name = form->PufComPort;
        speed = form->PufComSpeed;
    }
    TICPLink* port = form->ICPLinkPUF;
    port->SetPortName(name);
    port->SetSpeed(speed);
    port->SetActive(true);
}

// A serial port that the link closed because its device went away is opened again, once the device is
// back; the loss is reported once. A port that did not open at the start (the LAN link took over) is
// tried again while the link is on the serial transport.
void KeepPortOpen(TPufLinkState* form, TLoopState& st) {
    TICPLink* port = form->ICPLinkPUF;
    if (port->GetActive()) {
        st.portLossReported = false;
        return;
    }
    if (!port->DeviceLost()) {
        if (!form->PufOverTcp.load()) ReopenPort(form);
        return;
    }
    if (!st.portLossReported) {
        st.portLossReported = true;
        PostEvent(kThreadPrefix + AnsiString("Потеряно устройство порта ") + port->GetPortName(), 0);
    }
    ReopenPort(form);
}

// The connection is there (else its connect is asked for, once a cycle, and the cycle goes on without
// it) and the state table has its row. False while the database cannot be reached (or the thread is
// told to stop meanwhile): the cycle then leaves the controller's records where they are.
bool DatabaseReady(TPufLinkState* form, TLoopState& st) {
    try {
        if (!LinkConnect(form->SQLConnectionPUF_Link)) return false;
        if (!st.stateRowChecked) {
            if (CountRows(form, "select count(*) as Rez from puf_state") == 0) {
                // The state table always has the one row that the state answers update.
                Exec(form, "insert into puf_state (RecMoment) VALUES( Now() )");
            }
            st.stateRowChecked = true;
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void QueuedCommandStep(TPufLinkState* form) {
    AnsiString line;
    {
        TCriticalSectionLock lock(form->PufCommandsLock);
        // Once told to stop, nothing more goes out: what the queue holds then is what the exit names.
        if (form->PufThreadStop.load() || form->PufCommands->Count() == 0) return;
        line = form->PufCommands->Strings(0);
    }
    // A time command carries the computer's time as it leaves: one that waited in the queue (its port
    // was away, a refused set-point stood before it) would set the controller's clock back by as long,
    // and the records the controller stamped meanwhile would take keys already stored.
    const bool setTime = line.Pos(kSetTimeHead) == 1;
    const AnsiString command = setTime ? kSetTimeHead + FloatToDotText(Now()) : line;
    if (!PufSendCommand(form, command)) {
        CountPufError(form);
        return;
    }
    const int colon = line.Pos(":");
    if (colon <= 1) {
        PostEvent(kThreadPrefix + AnsiString("Команда в очереди без двоеточия: ") + line, 0);
        return;
    }
    const AnsiString answer = PufReadAnswer(form, line.SubString(1, colon - 1));
    if (answer == "OK" || setTime) {
        // Only this thread removes lines, so the head is still the line just sent.
        TCriticalSectionLock lock(form->PufCommandsLock);
        if (form->PufCommands->Count() > 0 && form->PufCommands->Strings(0) == line) form->PufCommands->Delete(0);
    } else {
        CountPufError(form);
    }
}

// The rows of puf_log that hold what the record's row holds (the column keeps 255 characters of a
// message).
long long SameLogRows(TPufLinkState* form, const TPufLogInHand& rec) {
    return CountRows(form,
                     "select count(*) as Rez from puf_log where PostMoment = :PostMoment and Message = LEFT(:Message, 255)",
                     {{"PostMoment", mariadb::Value::MakeDateTime(rec.postMoment)},
                      {"Message", mariadb::Value::MakeText(rec.text.str())}});
}

// An INSERT into the table that another session of the link sent is still on its way on the server: the
// program that sent it has ended, or its session was lost, while the table was locked (a backup), and
// the server runs it all the same once the lock goes. Rows counted meanwhile do not show its row.
bool InsertOnItsWay(TPufLinkState* form, const char* table) {
    return CountRows(form,
                     "select count(*) as Rez from information_schema.PROCESSLIST where ID <> CONNECTION_ID() and "
                     "DB = DATABASE() and INFO like :Head",
                     {{"Head", mariadb::Value::MakeText(std::string("INSERT INTO ") + table + "%")}}) > 0;
}

void LogStep(TPufLinkState* form, TLoopState& st) {
    if (!PufSendCommand(form, "GetLogRecCount")) {
        CountPufError(form);
        return;
    }
    const AnsiString countText = PufReadAnswer(form, "GetLogRecCount");
    if (countText.IsEmpty()) {
        CountPufError(form);
        return;
    }
    int count = 0;
    if (!TryDecimalToInt(countText, count)) count = 0;
    if (count == 0) return;
    if (!PufSendCommand(form, "GetLogRec")) return;
    const AnsiString text = PufReadAnswer(form, "GetLogRec");
    if (text.IsEmpty()) return;

    TPufLogRecord rec;
    AnsiString why;
    if (!PufParseLogRecord(text, rec, why)) {
        st.Report("log", "отклонена запись журнала (" + why + "): " + PufClipText(text));
        return;
    }
    // The record in hand is the one the controller offers until it confirms its deletion, in this run
    // or an earlier one: its row is written once, whatever stopped the run on the way. This thread
    // alone changes it, under its lock (the exit keeps a copy of it in the station's configuration).
    TPufLogInHand& hand = form->PufLogInHand;
    const bool inHand = hand.held && rec.id == hand.id && rec.moment == hand.moment && rec.message == hand.message;
    if (!inHand || !hand.written) {
        try {
            // The record's row may be that INSERT: it is counted, and sent again, only once that has ended.
            if (InsertOnItsWay(form, "puf_log")) return;
            if (!inHand) {
                // An entry whose moment cannot be read is kept all the same: with the moment it arrived,
                // and the controller's text of the moment in front of its message.
                TPufLogInHand next;
                next.held = true;
                next.id = rec.id;
                next.moment = rec.moment;
                next.message = rec.message;
                next.postMoment = PufWholeSeconds(rec.momentRead ? rec.postMoment : Now());
                next.text = rec.momentRead || rec.moment.IsEmpty() ? rec.message
                            : rec.message.IsEmpty()                ? rec.moment
                                                                   : rec.moment + " " + rec.message;
                next.rowsBefore = SameLogRows(form, next);
                TCriticalSectionLock lock(form->PufLogInHandLock);
                hand = next;
            } else {
                // Its row was sent before, and nobody heard back (the thread was told to stop, or the
                // statement failed): the table tells whether it went in. The statement given up runs
                // before this one, on the same connection's thread, if it runs at all.
                const long long rows = SameLogRows(form, hand);
                TCriticalSectionLock lock(form->PufLogInHandLock);
                if (rows > hand.rowsBefore)
                    hand.written = true;
                else
                    hand.rowsBefore = rows;
            }
            if (!hand.written) {
                {
                    // No row goes once the thread is told to stop: the copy the exit takes under this lock
                    // after its stop request then holds every record whose row may still go in.
                    TCriticalSectionLock lock(form->PufLogInHandLock);
                    if (form->PufThreadStop.load()) return;
                }
                Exec(form, "INSERT INTO puf_log (PostMoment, Message)\r\nVALUES (:PostMoment, :Message )",
                     {{"PostMoment", mariadb::Value::MakeDateTime(hand.postMoment)},
                      {"Message", mariadb::Value::MakeText(hand.text.str())}});
                {
                    TCriticalSectionLock lock(form->PufLogInHandLock);
                    hand.written = true;
                }
                if (!rec.momentRead)
                    st.Report("log", "запись журнала " + PufClipText(rec.id) + ": время \"" + PufClipText(rec.moment) +
                                         "\" не прочитано, записана со временем приёма");
            }
        } catch (const Exception&) {
            // Not known to be in: the record stays in the controller and comes again, and its row is
            // looked for before it is sent again.
            return;
        }
    }
    if (PufSendCommand(form, "DeleteLogRec:" + rec.id) && PufReadAnswer(form, "DeleteLogRec") == "OK") {
        TCriticalSectionLock lock(form->PufLogInHandLock);
        hand = TPufLogInHand();
    }
}

void StateStep(TPufLinkState* form, TLoopState& st) {
    if (!PufSendCommand(form, "GetStateRec:")) {
        CountPufError(form);
        return;
    }
    const AnsiString state = PufReadAnswer(form, "GetStateRec");
    if (state.IsEmpty()) {
        CountPufError(form);
        return;
    }
    try {
        std::vector<TPufPair> pairs;
        std::vector<TPufRefusedPair> refused;
        PufCheckPairs(state, st.Columns(form, st.stateColumns, "puf_state"), pairs, refused);
        if (!refused.empty() || pairs.empty()) {
            // The next state answer comes within the second: this one is left out whole.
            const AnsiString why = refused.empty() ? AnsiString("нет значений") : refused.front().why;
            st.Report("state", "отклонено состояние (" + why + "): " + PufClipText(state), why);
            BeepAt("PUF state refused");
            return;
        }
        std::vector<TLinkParam> params;
        AddPairs(params, pairs);
        if (Exec(form, PufStateUpdateSql(pairs), params).affected < 1) {
            // The table lost its one row while the thread ran (emptied, or a database put back without
            // it): the row is made again and takes this state, rather than the state going nowhere while
            // the lamp shows it written.
            st.stateRowChecked = false;
            if (!DatabaseReady(form, st) || Exec(form, PufStateUpdateSql(pairs), params).affected < 1) return;
        }
        form->PufLastStateTime.store(Now());
    } catch (const ELinkStopped&) {
        // Told to stop: no fault of the database's.
    } catch (const Exception&) {
        BeepAt("PUF state write");
    }
}

void AcknowledgeRecord(TPufLinkState* form, const AnsiString& keyValue) {
    PufSendCommand(form, "SetSaveFlag:" + keyValue);
    PufReadAnswer(form, "SetSaveFlag");
}

// False when the cycle ends at once, without its closing pause.
bool DataStep(TPufLinkState* form, TLoopState& st) {
    if (!PufSendCommand(form, "GetUnsavedCount:")) {
        CountPufError(form);
        return true;
    }
    const AnsiString countText = PufReadAnswer(form, "GetUnsavedCount");
    int count = 0;
    if (countText.IsEmpty())
        CountPufError(form);
    else if (!TryDecimalToInt(countText, count))
        count = 0;
    if (count <= 0) return true;

    PufSendCommand(form, "GetUnsavedRecord:");
    const AnsiString record = PufReadAnswer(form, "GetUnsavedRecord");
    if (record.IsEmpty()) {
        CountPufError(form);
        return true;
    }
    form->PufFailStreak.store(0);
    const int comma = record.Pos(",");
    if (comma == 0) return false;  // nothing identifies the record: it is neither stored nor acknowledged
    const AnsiString keyPiece = record.SubString(1, comma - 1);
    if (keyPiece.Pos("=") == 0) return false;
    const AnsiString keyValue = PufSaveFlagKey(record);
    // No request may carry a line break: such a record can be neither stored nor acknowledged.
    if (PufHasLineBreak(keyValue)) {
        st.Report("data", "отклонена запись данных (ключ с переводом строки): " + PufClipText(record));
        return true;
    }

    try {
        const std::vector<TPufColumn>& columns = st.Columns(form, st.dataColumns, "puf_data");
        // The key decides where the record goes; a record without a usable key can never be stored.
        TPufPair key;
        AnsiString why;
        if (!PufCheckPair(keyPiece, columns, key, why) || key.kind == TPufPair::Null || key.kind == TPufPair::Now) {
            if (why.IsEmpty()) why = "ключ не задан значением";
            st.Report("data", "запись данных " + PufClipText(keyValue) + " не записана (" + why + "): " + PufClipText(record));
            AcknowledgeRecord(form, keyValue);
            return true;
        }
        std::vector<TPufPair> pairs;
        std::vector<TPufRefusedPair> refused;
        PufCheckRecordPairs(record.SubString(comma + 1, record.Length()), key, columns, pairs, refused);
        // Only the key and no value to keep: nothing is written.
        const bool write = !pairs.empty() || refused.empty();
        if (write) {
            // Its row may be that INSERT: it is looked for, and sent again, only once that has ended.
            if (InsertOnItsWay(form, "puf_data")) return true;
            pairs.insert(pairs.begin(), key);
            std::vector<TLinkParam> params;
            AddPairs(params, pairs);
            AddValue(params, "k", key);
            const bool exists = CountRows(form, PufDataExistsSql(key), params) > 0;
            Exec(form, exists ? PufDataUpdateSql(pairs, key) : PufDataInsertSql(pairs), params);
        }
        if (!refused.empty()) {
            AnsiString dropped;
            for (const TPufRefusedPair& r : refused)
                dropped += (dropped.IsEmpty() ? "" : ", ") + PufClipText(r.piece) + " (" + r.why + ")";
            st.Report("data", "запись данных " + PufClipText(keyValue) + (write ? " записана без " : " не записана, отброшены ") +
                                  dropped);
        }
    } catch (const Exception&) {
        // Not written: not acknowledged either, so the controller offers the record again.
        return true;
    }
    AcknowledgeRecord(form, keyValue);
    return true;
}

// The steps before the loop. False when the thread ends at once (no port and no LAN link).
bool Prepare(TPufLinkState* form, TThread* self) {
    TICPLink* port = form->ICPLinkPUF;
    if (!port->GetActive()) {
        AnsiString name;
        int speed;
        bool lan;
        {
            TCriticalSectionLock lock(form->SharedTextLock);
            name = form->PufComPort;
            speed = form->PufComSpeed;
            lan = form->PufLanEnabled;
        }
        port->SetPortName(name);
        port->SetSpeed(speed);
        port->SetStatus("");
        port->SetActive(true);
        if (!port->GetActive() && !lan) {
            PostEvent(AnsiString(kThreadPrefix) + "Не могу подключить порт " + name, 0);
            return false;
        }
    }
    if (self) self->SetPriority(tpHigher);
    form->PufQueryCount.store(0);
    form->PufErrorCount.store(0);
    form->PufFailStreak.store(0);
    return true;
}

}  // namespace

// ---- Records --------------------------------------------------------------------------------------

std::vector<TPufColumn> PufTableColumns(TPufLinkState* form, const AnsiString& table) {
    const TLinkRows rows = Exec(form, "select * from " + QuoteIdentifier(table) + " limit 0");
    std::vector<TPufColumn> out;
    for (const mariadb::ColumnInfo& c : rows.Columns()) {
        TPufColumn col;
        col.name = c.Name;
        col.nullable = !c.NotNull;
        switch (c.Type) {
            case mariadb::ColumnType::TinyInt:
            case mariadb::ColumnType::SmallInt:
            case mariadb::ColumnType::MediumInt:
            case mariadb::ColumnType::Int:
            case mariadb::ColumnType::BigInt:
            case mariadb::ColumnType::Year:
            case mariadb::ColumnType::Bit:
            case mariadb::ColumnType::Float:
            case mariadb::ColumnType::Double:
            case mariadb::ColumnType::Decimal: col.kind = TPufColumn::Number; break;
            case mariadb::ColumnType::Date:
            case mariadb::ColumnType::DateTime:
            case mariadb::ColumnType::Timestamp: col.kind = TPufColumn::Moment; break;
            default: col.kind = TPufColumn::Text; break;
        }
        out.push_back(col);
    }
    return out;
}

// ---- The thread -----------------------------------------------------------------------------------

void CountPufError(TPufLinkState* form) {
    InterlockedIncrement(form->PufErrorCount);
    form->PufFailStreak.fetch_add(1);
}

void PufThreadLoop(TPufLinkState* form, TThread* self) {
    if (!Prepare(form, self)) return;
    TLoopState st;
    while (!form->PufThreadStop.load()) {
        const uint32_t start = GetTickCount();
        bool closingPause = true;
        try {
            KeepPortOpen(form, st);
            PufTransportDecision(form);
            QueuedCommandStep(form);
            if (form->PufThreadStop.load()) break;
            // Without the database the controller keeps its log, state and records: nothing is asked
            // for that could not be stored, and the lamp ages from the last state written.
            const bool database = DatabaseReady(form, st);
            if (database) LogStep(form, st);
            Sleep(kStepPauseMs);
            if (database) StateStep(form, st);
            Sleep(kStepPauseMs);
            if (database) closingPause = DataStep(form, st);
        } catch (...) {
            Sleep(kExceptionPauseMs);
            BeepAt("PUF cycle");
        }
        if (closingPause && GetTickCount() - start < kShortCycleMs) Sleep(kShortCyclePauseMs);
    }
    form->ICPLinkPUF->SetActive(false);
}

int PufThreadProc(TPufLinkState* form, TThread* self) {
    form->PufThreadActive.store(true);
    int code = 1;
    try {
        PufThreadLoop(form, self);
    } catch (...) {
        code = 0;
    }
    form->PufThreadActive.store(false);
    return code;
}

namespace {

TLinkThreadControl Control(TPufLinkState* form) {
    return {form->PufThreadActive, form->PufThreadStop, form->PufThreadHandle, form->PufThreadId};
}

}  // namespace

void ShowPufConnectFailure(std::exception_ptr error) {
    MessageBox(nullptr, "не могу подключиться к MySQL серверу.\n" + FailureText(error), "Ошибка", MB_OK | MB_ICONERROR);
}

bool StartPufThread(TPufLinkState* form, std::function<void(std::exception_ptr)> connected) {
    const auto prepare = [form, &connected] {
        // The console counts the uptime from here on, never from an earlier run's start.
        form->PufStartTime.store(Now());
        // The connect runs on the connection's own thread, so a host that hangs holds that thread and
        // never the caller's window; the thread's statements follow it there. Its failure is shown when
        // it comes back, and the thread runs all the same.
        form->SQLConnectionPUF_Link->OpenAsync([connected = std::move(connected)](std::exception_ptr error) {
            if (connected)
                connected(error);
            else if (error)
                ShowPufConnectFailure(error);
        });
    };
    return StartLinkThread(Control(form), prepare, [form](TThread& self) { return PufThreadProc(form, &self); });
}

bool StopPufThread(TPufLinkState* form) {
    if (!StopLinkThread(Control(form), LinkThreadStopWaitMs)) return false;
    form->SQLConnectionPUF_Link->Close();
    return true;
}

// ---- Queued commands ------------------------------------------------------------------------------

void AppendPufCommand(TPufLinkState* form, const AnsiString& line) {
    TCriticalSectionLock lock(form->PufCommandsLock);
    form->PufCommands->Add(line);
}

void QueuePufSetpoint(TPufLinkState* form, const AnsiString& caption, const AnsiString& column) {
    TFormInputNewSet* dialog = FormInputNewSet;
    if (!dialog) return;
    dialog->LabelParName->SetCaption(caption);
    AnsiString prefill;
    if (FormPUF_Link && FormPUF_Link->SQLClientDataSetCurState->Active())
        prefill = FormPUF_Link->SQLClientDataSetCurState->FieldByName(column)->AsString();
    dialog->EditInput->SetText(prefill);
    if (dialog->ShowModal() != mrOk) return;
    const AnsiString input = dialog->EditInput->Text().Trim();
    if (input.IsEmpty()) return;
    double value = 0;
    if (!TryStrToFloat(input, value)) {
        MessageBox(nullptr, "Новое значение указано неверно.", "Ошибка", MB_OK | MB_ICONERROR);
        return;
    }
    AppendPufCommand(form, "Set" + column + ":" + FloatToDotText(value));
}

void QueuePufSetTime(TPufLinkState* form) {
    if (form->LanClientMode) return;
    const TDateTime now = Now();
    if (SecondsBetween(now, form->LastSetTimeSent) < kSetTimeIntervalS) return;
    form->LastSetTimeSent = now;
    AppendPufCommand(form, kSetTimeHead + FloatToDotText(now));
}

std::vector<AnsiString> PufSetpointsNotSent(TPufLinkState* form) {
    std::vector<AnsiString> lines;
    {
        TCriticalSectionLock lock(form->PufCommandsLock);
        for (int i = 0; i < form->PufCommands->Count(); ++i) lines.push_back(form->PufCommands->Strings(i));
    }
    std::vector<AnsiString> named;
    for (const AnsiString& line : lines) {
        const int colon = line.Pos(":");
        const AnsiString word = colon > 0 ? line.SubString(1, colon - 1) : line;
        if (word == "SetTime") continue;
        AnsiString value = colon > 0 ? line.SubString(colon + 1, line.Length()) : AnsiString();
        double number = 0;
        if (TryStrToFloat(value, number, TFormatSettings::Invariant())) value = FloatToStr(number);
        AnsiString name = line;
        for (int i = 0; i < 4; ++i)
            if (word == PufSetpointWords[i]) name = AnsiString(PufSetpointNames[i]) + ": " + value;
        named.push_back(name);
    }
    return named;
}
