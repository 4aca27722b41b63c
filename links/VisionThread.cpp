#include "links/VisionThread.h"

#include "core/EventLog.h"
#include "core/Global.h"
#include "db/SqlConnection.h"
#include "db/SqlExpr.h"
#include "gui/WinApi.h"
#include "links/BeltScale.h"
#include "links/LinkDatabase.h"
#include "links/LinkThread.h"
#include "links/VisionLink.h"
#include "links/VisionLinkState.h"
#include "rtl/MathUtils.h"
#include "sys/Threads.h"

#include <array>
#include <cmath>
#include <atomic>
#include <cstring>

namespace {

// Whether this program run has made sure the one state row exists: per belt table, so that one
// belt's failing restore cannot use up the other's check, and for the hydrosizer.
std::atomic<bool> g_beltStateChecked[2];
std::atomic<bool> g_pugStateChecked{false};
// The loss of the serial device has been posted; cleared when the link is open again.
std::atomic<bool> g_deviceLossPosted{false};

constexpr uint32_t kCyclePeriodMs = 980;

AnsiString MinuteKeyOf(TDateTime t) { return FormatDateTime("yyyy-mm-dd hh:nn:00", t); }

AnsiString Num(double v) { return FloatToDotText(v); }

bool StopRequested(TVisionLinkState* main) { return main->V120ThreadStop.load(); }

// The console changes the unit ids while the thread runs; they are read under the main window's lock.
int UnitId(TVisionLinkState* main, bool belts) {
    TCriticalSectionLock lock(main->SharedTextLock);
    return belts ? main->PKN_UnitID : main->PUG_UnitID;
}

// One statement on the thread's connection, given up when the thread is told to stop.
TLinkRows VisionExec(TVisionLinkState* main, const AnsiString& sql) {
    return LinkExecute(main->SQLConnectionV120_Link, main->V120ThreadStop, sql);
}

// Runs the UPDATE of a minute row and, when it found no row (a restart inside a minute whose row
// another run did not write, or an insert that failed earlier in the minute), the INSERT instead.
void UpdateOrInsert(TVisionLinkState* main, const AnsiString& update, const AnsiString& insert) {
    if (VisionExec(main, update).affected < 1) VisionExec(main, insert);
}

// Makes sure table holds its one row, at most once per program run.
void EnsureStateRow(TVisionLinkState* main, const AnsiString& table, std::atomic<bool>& checked) {
    if (checked.load()) return;
    const TLinkRows count = VisionExec(main, "select count(*) Rez from " + table);
    const int rows = count.Count() ? count.Integer(0, "Rez") : 0;
    if (rows < 1) VisionExec(main, "insert into " + table + " (RecMoment) VALUES( Now() )");
    checked.store(true);
}

// Runs the UPDATE of a state table's one row. A table that lost its row while the thread ran (emptied, or
// a database put back without it) gets it again and then the values, rather than the values going
// nowhere while the poll counts as written.
void UpdateStateRow(TVisionLinkState* main, const AnsiString& table, const AnsiString& update) {
    if (VisionExec(main, update).affected >= 1) return;
    VisionExec(main, "insert into " + table + " (RecMoment) VALUES( Now() )");
    VisionExec(main, update);
}

// Takes the belt's last minute back from its table, so that the minute in progress goes on where
// the previous run left it.
void RestoreBelt(TVisionLinkState* main, int b) {
    const AnsiString table = BeltTable(b);
    EnsureStateRow(main, table + "_state", g_beltStateChecked[b]);

    const TLinkRows last = VisionExec(main, "select * from " + table + " order by RecMoment DESC LIMIT 0, 2");
    TBeltScaleRec r = ReadBeltScale(b);
    if (last.Count() == 0 || last.IsNull(0, "RecMoment")) {
        std::strcpy(r.MinuteKey, "?");
        r.BKK = 0;
        r.TNK = 0;
        r.G_1T1 = 0;
        r.I_1T1 = 0;
        r.MinuteBaseline = 0;
        r.StoredCounter = 0;
    } else {
        r.BKK = last.Integer(0, "BKK") != 0 ? 1 : 0;
        r.TNK = last.Float(0, "TNK");
        r.G_1T1 = last.Float(0, "G_1T1");
        r.I_1T1 = last.Float(0, "I_1T1");
        r.StoredCounter = r.I_1T1;
        r.RecMoment = last.DateTime(0, "RecMoment");
        const AnsiString key = MinuteKeyOf(r.RecMoment);
        std::snprintf(r.MinuteKey, sizeof r.MinuteKey, "%s", key.c_str());
        r.MinuteBaseline = r.I_1T1 - r.G_1T1 * 1000;
        // The counter at the end of the minute before is the exact start of this one.
        if (last.Count() > 1) r.MinuteBaseline = last.Float(1, "I_1T1");
    }
    UpdateBeltScale(b, [&](TBeltScaleRec& rec) {
        rec.BKK = r.BKK;
        rec.TNK = r.TNK;
        rec.G_1T1 = r.G_1T1;
        rec.I_1T1 = r.I_1T1;
        rec.RecMoment = r.RecMoment;
        std::memcpy(rec.MinuteKey, r.MinuteKey, sizeof rec.MinuteKey);
        rec.MinuteBaseline = r.MinuteBaseline;
        rec.StoredCounter = r.StoredCounter;
    });
}

// The baseline of the minute as the counter reads now. The counter's register has 32 bits read signed:
// past 2,147,483,647 kg it goes on from -2,147,483,648 (and past -1 from 0), and such a step is the belt
// carrying on, whose rise is counted across it. A fall is a reset: the minute starts again from the
// counter, never negative.
void FollowCounter(double& baseline, double counter) {
    constexpr double kRegister = 4294967296.0;
    double rise = std::fmod(counter - baseline, kRegister);
    if (rise < 0) rise += kRegister;
    if (rise >= kRegister / 2)
        baseline = counter;
    else if (counter - baseline != rise)
        baseline = counter - rise;
}

// The statements of one belt for one cycle, with the values the record takes.
void WriteBelt(TVisionLinkState* main, int b, bool running, int load, int counter, const AnsiString& key) {
    const AnsiString table = BeltTable(b);
    TBeltScaleRec r = ReadBeltScale(b);

    r.BKK = running ? 1 : 0;
    r.TNK = load;
    FollowCounter(r.MinuteBaseline, counter);
    // The state row gets the counter and mass of the previous cycle (nothing reads it but people).
    const AnsiString bkk = r.BKK ? "1" : "0";
    const AnsiString stateSql = "UPDATE " + table + "_state  SET BKK=" + bkk + ", I_1T1=" + Num(r.I_1T1) +
                                ", TNK=" + Num(r.TNK) + ", G_1T1=" + Num(r.G_1T1) + ", RecMoment=Now()";

    const bool sameMinute = key == AnsiString(r.MinuteKey);
    bool rowThere = false;
    if (!sameMinute) {
        // On an empty table the first counter read starts the count: the counter's lifetime total is
        // no mass of this minute.
        const bool firstEver = std::strcmp(r.MinuteKey, "?") == 0;
        std::snprintf(r.MinuteKey, sizeof r.MinuteKey, "%s", key.c_str());
        // The new minute starts at the counter its table holds last: equal to the last one read while
        // every row went in, and below it after minutes whose rows were lost with the database, whose
        // mass then goes into this row rather than out of the totals.
        if (firstEver) {
            r.StoredCounter = counter;
        } else if (r.StoredCounter != r.I_1T1) {
            // A write of the last minute failed: it may have gone in all the same (its answer lost), and
            // the table itself tells where it ends. Without the table the last counter known stored holds.
            try {
                const TLinkRows newest =
                    VisionExec(main, "select I_1T1 from " + table + " order by RecMoment DESC LIMIT 0, 1");
                if (newest.Count() > 0 && !newest.IsNull(0, "I_1T1")) r.StoredCounter = newest.Float(0, "I_1T1");
            } catch (const Exception&) {
            }
        }
        r.MinuteBaseline = r.StoredCounter;
        // A minute whose row the table holds already (the station's clock was set back to minutes it had
        // written) goes on from the mass that row holds: a second row for the minute would share every
        // later update with the first, and the first one's mass would be lost from the totals.
        if (!firstEver) {
            try {
                const TLinkRows row =
                    VisionExec(main, "select G_1T1 from " + table + " where RecMoment='" + key + "' LIMIT 0, 1");
                if (row.Count() > 0) {
                    rowThere = true;
                    r.MinuteBaseline -= row.Float(0, "G_1T1") * 1000;
                }
            } catch (const Exception&) {
            }
        }
    }
    r.I_1T1 = counter;
    FollowCounter(r.MinuteBaseline, r.I_1T1);
    r.G_1T1 = (r.I_1T1 - r.MinuteBaseline) * 0.001;

    // The record takes the cycle's values before the statements run, as the screens should show the
    // controller's state even while the database is away.
    UpdateBeltScale(b, [&](TBeltScaleRec& rec) {
        rec.BKK = r.BKK;
        rec.TNK = r.TNK;
        rec.I_1T1 = r.I_1T1;
        rec.G_1T1 = r.G_1T1;
        rec.MinuteBaseline = r.MinuteBaseline;
        rec.StoredCounter = r.StoredCounter;
        std::memcpy(rec.MinuteKey, r.MinuteKey, sizeof rec.MinuteKey);
    });

    UpdateStateRow(main, table + "_state", stateSql);
    const AnsiString values = Num(r.I_1T1);
    if (sameMinute || rowThere) {
        UpdateOrInsert(main,
                       "UPDATE " + table + " SET BKK=" + bkk + ", I_1T1=" + values + ", TNK=" + Num(r.TNK) +
                           ", G_1T1=" + Num(r.G_1T1) + " where RecMoment='" + key + "'",
                       "INSERT into " + table + " (RecMoment, BKK, TNK, I_1T1, G_1T1) VALUES( '" + key + "', " + bkk +
                           ", " + Num(r.TNK) + ", " + values + ", " + Num(r.G_1T1) + ")");
    } else {
        VisionExec(main, "INSERT into " + table + " (RecMoment, BKK, TNK, I_1T1, G_1T1) VALUES( '" + key + "', " + bkk +
                             ", " + Num(r.TNK) + ", " + values + ", " + Num(r.G_1T1) + ")");
    }
    UpdateBeltScale(b, [&](TBeltScaleRec& rec) { rec.StoredCounter = r.I_1T1; });
}

// A read's outcome: counted as an error when it failed, timed when it came.
bool ReadDone(TVisionLinkState* main, bool ok) {
    if (!ok) {
        InterlockedIncrement(main->V120ErrorCount);
        return false;
    }
    main->V120LastAnswerTime.store(Now());
    return true;
}

// A link that fell inactive (its device went away, and the link closed its port) is opened again;
// the poll that found it so reads nothing this round. The loss is posted once.
bool LinkReady(TVisionLink* link) {
    if (link->Active()) {
        g_deviceLossPosted.store(false);
        return true;
    }
    if (link->DeviceLost() && !g_deviceLossPosted.exchange(true))
        PostEvent("Поток связи c Vision: Потеряно устройство порта " + link->PortName(), 0);
    link->SetActive(true);
    Sleep(100);
    return false;
}

}  // namespace

TVisionLinkState* MainVisionLink = nullptr;

double HydroSolidsLoad(int pl2, int rv2) {
    return static_cast<double>(static_cast<long long>(pl2) * static_cast<long long>(rv2)) * 0.001;
}

void ResetVisionStateChecks() {
    g_beltStateChecked[0].store(false);
    g_beltStateChecked[1].store(false);
    g_pugStateChecked.store(false);
    g_deviceLossPosted.store(false);
}

bool PollBeltScales(TVisionLinkState* main) {
    TVisionLink* link = main->VisionLink;
    if (!LinkReady(link)) return false;
    try {
        const AnsiString key = MinuteKeyOf(Now());
        // Each belt has tables of its own: one that the database does not take (moved away, broken, a
        // column it lacks) fails that belt alone, and the other belt's rows go on. The poll then counts
        // as failed, as any failed statement makes it.
        bool written = true;
        bool restored[2] = {};
        for (int b = 0; b < 2; ++b) {
            if (ReadBeltScale(b).MinuteKey[0] == '\0') {
                try {
                    RestoreBelt(main, b);
                } catch (...) {
                    written = false;
                }
                if (StopRequested(main)) return false;
            }
            restored[b] = ReadBeltScale(b).MinuteKey[0] != '\0';
        }

        link->SetUnitID(UnitId(main, true));
        bool bits[2] = {};
        if (!ReadDone(main, link->GetBitArray(10, 2, bits))) return false;
        if (StopRequested(main)) return false;
        int loads[2] = {};
        if (!ReadDone(main, link->GetIntArray(50, 2, loads, false))) return false;
        if (StopRequested(main)) return false;
        int counters[2] = {};
        if (!ReadDone(main, link->GetIntArray(50, 2, counters, true))) return false;
        if (StopRequested(main)) return false;

        for (int b = 0; b < 2; ++b) {
            // A counter of 0 is a scale that is not counting: its record and rows stay as they are.
            if (counters[b] == 0) continue;
            if (!restored[b]) {
                // A belt not restored from its table has no minute to go on from: its counter and mass wait
                // for the restore, while the screens show how it runs and what it carries now.
                UpdateBeltScale(b, [&](TBeltScaleRec& rec) {
                    rec.BKK = bits[b] ? 1 : 0;
                    rec.TNK = loads[b];
                });
                continue;
            }
            try {
                WriteBelt(main, b, bits[b], loads[b], counters[b], key);
            } catch (...) {
                written = false;
            }
            if (StopRequested(main)) return false;
        }
        if (!written) {
            Sleep(50);
            return false;
        }
        // The belt lamp follows this time: it moves only when the read is also in the database, so
        // the lamp never shows a link alive whose rows are lost.
        main->BeltLastReadTime.store(Now());
        return true;
    } catch (...) {
        Sleep(50);
        return false;
    }
}

bool PollHydrosizer(TVisionLinkState* main) {
    TVisionLink* link = main->VisionLink;
    if (!LinkReady(link)) return false;
    try {
        link->SetUnitID(UnitId(main, false));
        static constexpr int kAddresses[4] = {55, 65, 5, 4};
        int v[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (!ReadDone(main, link->GetIntArray(kAddresses[i], 1, &v[i], false))) return false;
            main->PugValues[i].store(v[i]);
            if (i < 3 && StopRequested(main)) return false;
        }
        if (StopRequested(main)) return false;

        const double rg2 = HydroSolidsLoad(v[0], v[1]);
        main->PugValues[4].store(static_cast<std::int32_t>(Round(rg2)));
        // After the reads: the values reach the screens whether or not the database is there.
        EnsureStateRow(main, "pug_state", g_pugStateChecked);
        const AnsiString values = "PL2_GS=" + Num(v[0]) + ", RV2_GS=" + Num(v[1]) + ", PL3_GS=" + Num(v[2]) +
                                  ", TRTW_GS=" + Num(v[3]) + ", RG2_GS=" + Num(rg2);
        UpdateStateRow(main, "pug_state", "UPDATE pug_state SET RecMoment=Now(), " + values);

        const AnsiString key = MinuteKeyOf(Now());
        {
            TCriticalSectionLock lock(main->SharedTextLock);
            if (key != main->PugMinuteKey) main->PugMinuteKey = key;
        }
        // The minute's row may exist already from a run that ended within this minute.
        UpdateOrInsert(main, "UPDATE pug SET " + values + " where RecMoment='" + key + "'",
                       "INSERT into pug (RecMoment, PL2_GS, RV2_GS, PL3_GS, TRTW_GS, RG2_GS) VALUES ( '" + key +
                           "', " + Num(v[0]) + ", " + Num(v[1]) + ", " + Num(v[2]) + ", " + Num(v[3]) + ", " +
                           Num(rg2) + ")");
        // Like the belt lamp's time: only a read that reached the database counts.
        main->PugLastReadTime.store(Now());
        return true;
    } catch (...) {
        Sleep(50);
        return false;
    }
}

void VisionThreadLoop(TVisionLinkState* main, TThread* self) {
    TVisionLink* link = main->VisionLink;
    if (link->Active()) link->SetActive(false);
    AnsiString port;
    int speed;
    {
        TCriticalSectionLock lock(main->SharedTextLock);
        port = main->V120ComPort;
        speed = main->V120ComSpeed;
    }
    link->SetPortName(port);
    link->SetSpeed(speed);
    link->SetStatus("");
    link->SetActive(true);
    if (!link->Active()) {
        PostEvent("Поток связи c Vision: Не могу подключить порт " + port, 0);
        return;
    }
    if (self) self->SetPriority(tpHighest);

    main->V120QueryCount.store(0);
    main->V120ErrorCount.store(0);

    while (!StopRequested(main)) {
        const uint32_t tick = GetTickCount();
        InterlockedIncrement(main->V120QueryCount);
        // A connection that is down is asked to connect once a cycle (its server's gate paces the
        // attempts); the polls go on whatever comes of it (their statements fail at once meanwhile).
        LinkConnect(main->SQLConnectionV120_Link);
        if (StopRequested(main)) break;
        BeepGuard("belt-scale poll", [main] { PollBeltScales(main); });
        if (StopRequested(main)) break;
        BeepGuard("hydrosizer poll", [main] { PollHydrosizer(main); });
        Sleep(50);
        WaitRestOfPeriod(tick, kCyclePeriodMs, &main->V120ThreadStop);
    }
}

int VisionThreadProc(TVisionLinkState* main, TThread& thread) {
    main->V120ThreadActive.store(true);
    int result = 1;
    try {
        VisionThreadLoop(main, &thread);
    } catch (...) {
        result = 0;
    }
    main->V120ThreadActive.store(false);
    return result;
}

namespace {

TLinkThreadControl VisionControl(TVisionLinkState* main) {
    return {main->V120ThreadActive, main->V120ThreadStop, main->V120ThreadHandle, main->V120ThreadId};
}

}  // namespace

bool StartVisionThread(TVisionLinkState* main) {
    // The console counts the uptime from here on, never from an earlier run's start.
    const auto prepare = [main] { main->V120StartTime.store(Now()); };
    return StartLinkThread(VisionControl(main), prepare,
                           [main](TThread& self) { return VisionThreadProc(main, self); });
}

bool StopVisionThread(TVisionLinkState* main) { return StopLinkThread(VisionControl(main), LinkThreadStopWaitMs); }

namespace {

const char* const kBeltLogCount = "select count(*) from belt_log where Message = ?";

// The lines of the journal that hold text, counted on the session's thread.
long long BeltLogLines(TSQLSession& session, const AnsiString& text) {
    const mariadb::Outcome o = session.Execute(kBeltLogCount, {mariadb::Value::MakeText(text.str())});
    return o.Result && o.Result->RowCount() ? static_cast<long long>(o.Result->Int(0, 0)) : 0;
}

bool SessionLost(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ESQLError& e) {
        return mariadb::IsSessionLost(e.ErrorCode());
    } catch (...) {
        return false;
    }
}

void ConnectBeltLog(TVisionLinkState* main) {
    // A connection the thread has not brought back yet is connected first, on its own thread, as an
    // inline statement would have connected it.
    if (!main->SQLConnectionV120_Link->Connected()) {
        try {
            main->SQLConnectionV120_Link->ConnectInBackground();
        } catch (const Exception&) {
            // The statement meets the same refusal and reports it.
        }
    }
}

void SendBeltLog(TVisionLinkState* main, const AnsiString& text, std::function<void()> then) {
    ConnectBeltLog(main);
    TSQLConnection* conn = main->SQLConnectionV120_Link;
    // How many lines of the text the journal holds before this one: should the answer to its INSERT be
    // lost, a later request tells by that whether it went in. Counted just before it on the same thread.
    auto before = std::make_shared<long long>(-1);
    conn->Run([before, text](TSQLSession& session) { *before = BeltLogLines(session, text); }, [](std::exception_ptr) {});
    TSQLQuery* q = main->SQLQueryWS_Log;
    q->Close();
    // The text travels as a parameter: whatever it holds, it never becomes part of the statement.
    q->SQL()->SetText("insert into belt_log (PostMoment, Message) values( Now(), :Message)");
    q->ParamByName("Message")->SetAsString(text);
    // A write the operator confirmed: the exit waits for it, and names it when it is not stored.
    q->ExecSQLAsync(
        [main, conn, text, before, then = std::move(then)](std::exception_ptr error) {
            if (error) {
                const bool inDoubt = SessionLost(error) && *before >= 0;
                if (inDoubt) main->BeltLogInDoubt = {true, text, *before};
                // Once the exit waits for its writes, its one box names the line (and so the request that
                // waited for it).
                if (conn->ReadsDropped()) return;
                // The operator hears which request did not go, and why in the server's words.
                try {
                    std::rethrow_exception(error);
                } catch (const Exception& e) {
                    const AnsiString what =
                        inDoubt ? "Запрос не выполнен: сервер не ответил на запись строки \"" + text +
                                      "\" в журнал весов; строка могла быть записана, повторный запрос это проверит.\n"
                                : "Запрос не выполнен: строка \"" + text + "\" не записана в журнал весов.\n";
                    MessageBox(nullptr, what + e.Message(), "Ошибка", MB_OK | MB_ICONERROR);
                    return;
                }
            }
            if (then) then();
        },
        "Журнал весов: " + text);
}

}  // namespace

void InsertBeltLog(TVisionLinkState* main, const AnsiString& text, std::function<void()> then) {
    TBeltLogInDoubt& doubt = main->BeltLogInDoubt;
    if (!doubt.held || doubt.text != text) {
        doubt = TBeltLogInDoubt();
        SendBeltLog(main, text, std::move(then));
        return;
    }
    // The same line went out before and its answer was lost: the journal tells whether it is in, and a line
    // that is in is not sent again (its request takes effect now).
    ConnectBeltLog(main);
    TSQLConnection* conn = main->SQLConnectionV120_Link;
    auto lines = std::make_shared<long long>(0);
    conn->RunWrite(
        "Журнал весов: " + text, [lines, text](TSQLSession& session) { *lines = BeltLogLines(session, text); },
        [main, conn, text, lines, rowsBefore = doubt.rowsBefore, then = std::move(then)](std::exception_ptr error) mutable {
            if (error) {
                if (conn->ReadsDropped()) return;
                try {
                    std::rethrow_exception(error);
                } catch (const Exception& e) {
                    MessageBox(nullptr,
                               "Запрос не выполнен: строка \"" + text + "\" не записана в журнал весов.\n" + e.Message(),
                               "Ошибка", MB_OK | MB_ICONERROR);
                    return;
                }
            }
            main->BeltLogInDoubt = TBeltLogInDoubt();
            if (*lines > rowsBefore) {
                if (then) then();
                return;
            }
            SendBeltLog(main, text, std::move(then));
        });
}
