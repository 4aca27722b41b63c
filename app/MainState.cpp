// The main window's state timer: once a second the clock, the status and newest-row queries of every
// section, the flotation controller's current values, the five link lamps with their link-alive flags
// and, on a LAN-client station, the two belt-scale records from the belt tables.
//
// The queries run on the status connection's own thread, one after the other; each result is taken on
// the GUI thread as it comes, in the order of the queries, and the lamps follow it. A tick that finds
// the previous tick's queries still on their way (a host that has stopped answering holds them until
// the read time-out) starts none: it shows the time and ages the lamps from what it knows, as it does
// while the status connection is down. The status connection may be lost (a server restart, a broken
// network) or may have failed at start-up: the timer then tries it again, at most every few seconds,
// on that thread, and the general connection the screens query the same way once it is down. So no
// lamp stays green on what nobody can confirm, and the window never waits for the database.
#include "app/Main.h"

#include "core/EventLog.h"
#include "gui/WinApi.h"
#include "links/BeltScale.h"
#include "links/PufThread.h"
#include "rtl/MathUtils.h"
#include "rtl/Steps.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// The state row keeps the controller's numbers as they came (the columns are reals). A value beyond a
// float's range is an infinity of its sign; a flag no byte holds is a flag set, since the screens read
// a flag as set when it is not zero (a byte would make 256 a 0, and a number past the integers could
// not be rounded at all, ending the tick before the other lamps).
float PufValueOf(double v) {
    constexpr double most = std::numeric_limits<float>::max();
    if (v > most) return std::numeric_limits<float>::infinity();
    if (v < -most) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

std::uint8_t PufFlagOf(double v) {
    if (!(std::fabs(v) < 256)) return 255;
    const long long r = Round(v);
    return static_cast<std::uint8_t>(r >= 0 && r <= 255 ? r : 255);
}

// How long after a failed attempt a connection that is down is tried again.
constexpr std::uint64_t kStatusRetryMs = 5000;

TDateTime FieldTime(TSQLQuery* q, const char* field) { return q->FieldByName(field)->AsDateTime(); }

AnsiString SqlTime(TDateTime t) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", t); }

// Runs a query (opening it the first time) and takes its newest result.
TStep Fetch(TSQLQuery* q) {
    return [q](TNext next) { q->FetchAsync(std::move(next)); };
}

// The newest history row of a section: the time its max query found becomes the row query's
// :MaxTime.
TStep FetchLastRow(TSQLQuery* maxQuery, TSQLQuery* lastQuery) {
    return [maxQuery, lastQuery](TNext next) {
        lastQuery->ParamByName("MaxTime")->SetAsString(SqlTime(FieldTime(maxQuery, "MaxTime")));
        lastQuery->FetchAsync(std::move(next));
    };
}

// A connection that is down is tried again on its own thread; a thread the system will not start is
// logged, and the next tick after the retry time tries again.
void ConnectAgain(TSQLConnection* c) {
    try {
        c->ConnectInBackground(kStatusRetryMs);
    } catch (const Exception& e) {
        PostEvent("Ошибка в TFormMain::TimerRefreshStateTimer: " + e.Message(), 0);
    }
}

}  // namespace

TColor TFormMain::LinkAgeColor(TDateTime t, bool& alive) {
    // Whole seconds, truncated, the same either side of now (a clock ahead counts like one behind).
    const long long age = std::llabs(MilliSecondsBetweenRounded(t, Now())) / 1000;
    const long long greenUpTo = LanClientMode ? 80 : 10;
    const long long aliveUpTo = LanClientMode ? 120 : 15;
    if (age > aliveUpTo) {
        alive = false;
        return clRed;
    }
    alive = true;
    return age > greenUpTo ? clYellow : clGreen;
}

void TFormMain::SetLamp(TShape* lamp, int flag, TDateTime t) {
    lamp->Brush()->SetColor(LinkAgeColor(t, StateFlags[flag]));
}

void TFormMain::ageLamp(int i) {
    TShape* const lamps[6] = {nullptr, ShapeLinkPU1, ShapeLinkPU2, ShapeLinkPuf, ShapeLinkV120, ShapeLinkGS};
    TDateTime t;
    if (i == 3 && PufThreadActive.load())
        t = PufLastStateTime.load();
    else if (i == 4 && !LanClientMode)
        t = BeltLastReadTime.load();
    else if (i == 5 && !LanClientMode)
        t = PugLastReadTime.load();
    else if (lampRowKnown_[i])
        t = lampRowTime_[i];
    else if (i == 3 && PufLastStateTime.load() != 0)
        // The thread kept this lamp until it stopped, and no row has been seen since: its last read is
        // the last that is known of the link.
        t = PufLastStateTime.load();
    else
        return;  // never given a time: stays as it is
    SetLamp(lamps[i], i, t);
}

void TFormMain::AgeLampsWithoutDatabase() {
    for (int i = 1; i <= 5; ++i) ageLamp(i);
    if (PufThreadActive.load() && StateFlags[3]) QueuePufSetTime(this);
}

void TFormMain::RefreshPufDisplay(TNext done) {
    RunSteps({Fetch(SQLQueryPufState), StepDo([this] {
                  const TDateTime recMoment = FieldTime(SQLQueryPufState, "RecMoment");
                  if (PufThreadActive.load()) {
                      // The running thread knows the link better than the row it writes.
                      SetLamp(ShapeLinkPuf, 3, PufLastStateTime.load());
                      // At most once an hour the controller gets the computer's time while the link is alive.
                      if (StateFlags[3]) QueuePufSetTime(this);
                  } else {
                      lampRowTime_[3] = recMoment;
                      lampRowKnown_[3] = true;
                      SetLamp(ShapeLinkPuf, 3, recMoment);
                  }
              }),
              Fetch(SQLQueryMaxTimePuf), FetchLastRow(SQLQueryMaxTimePuf, SQLQueryLastPuf)},
             [this, done = std::move(done)](std::exception_ptr error) {
                 // A failed query leaves the values as they were; the tick goes on. The lamp is judged
                 // from what is known all the same: a query that fails at every tick must not keep it
                 // green on a link that has gone silent meanwhile.
                 if (error) {
                     ageLamp(3);
                     done(nullptr);
                     return;
                 }
                 try {
                     copyPufValues();
                 } catch (...) {
                     done(std::current_exception());
                     return;
                 }
                 done(nullptr);
             });
}

void TFormMain::copyPufValues() {
    // An empty state table has no values: the last ones stay.
    if (SQLQueryPufState->IsEmpty()) return;

    static const char* const valueColumns[10] = {"PLF", "RVF", "RGF", "TRRS", "TRRP", "SOF", "URS", "URP", "ZRRS", "ZRRP"};
    static const char* const flagColumns[8] = {"F1AS", "F1RS", "F1AP", "F1RP", "DSF1", "DPF1", "ALARMP", "ALARMS"};
    float values[10];
    std::uint8_t flags[8];
    for (int i = 0; i < 10; ++i) values[i] = PufValueOf(SQLQueryPufState->FieldByName(valueColumns[i])->AsFloat());
    for (int i = 0; i < 8; ++i) flags[i] = PufFlagOf(SQLQueryPufState->FieldByName(flagColumns[i])->AsFloat());
    std::copy(values, values + 10, PufValues);
    std::copy(flags, flags + 8, PufFlags);
}

void TFormMain::TimerRefreshStateTimer(TObject*) {
    LabelClock->SetCaption(FormatDateTime("hh:nn:ss", Now()));
    // Nothing connects before the configuration is loaded.
    if (settingsLoaded_ && SQLConnection1->Down()) ConnectAgain(SQLConnection1);
    // A connection that failed at start-up, or whose session was lost, is tried again.
    if (settingsLoaded_ && !SQLConnectionUser->Connected()) ConnectAgain(SQLConnectionUser);
    if (!SQLConnectionUser->Connected() || stateQueriesRunning_) {
        AgeLampsWithoutDatabase();
        return;
    }
    // The newest row time a lamp gets from the database is remembered for the ticks without it.
    auto rowLamp = [this](TShape* lamp, int flag, TDateTime t) {
        lampRowTime_[flag] = t;
        lampRowKnown_[flag] = true;
        SetLamp(lamp, flag, t);
    };
    std::vector<TStep> steps = {
        Fetch(SQLQueryPu1State),
        StepDo([this, rowLamp] { rowLamp(ShapeLinkPU1, 1, FieldTime(SQLQueryPu1State, "PostMoment")); }),
        Fetch(SQLQueryPu2State),
        StepDo([this, rowLamp] { rowLamp(ShapeLinkPU2, 2, FieldTime(SQLQueryPu2State, "PostMoment")); }),
        [this](TNext next) { RefreshPufDisplay(std::move(next)); },
        Fetch(SQLQueryMaxTimePu1),
        Fetch(SQLQueryMaxTimePu2),
        Fetch(SQLQueryPugState),
        StepDo([this, rowLamp] {
            if (LanClientMode)
                rowLamp(ShapeLinkGS, 5, FieldTime(SQLQueryPugState, "RecMoment"));
            else
                SetLamp(ShapeLinkGS, 5, PugLastReadTime.load());
        }),
        FetchLastRow(SQLQueryMaxTimePu1, SQLQueryLastPu1),
        FetchLastRow(SQLQueryMaxTimePu2, SQLQueryLastPu2),
    };
    if (LanClientMode) {
        // Each tick judges the belts afresh: a belt table that gives no time leaves the lamp at 0
        // (red), never at a time of an earlier tick.
        struct Belts {
            TDateTime time = 0;     // the newest of the two
            bool skip = false;      // the belt at hand has no rows
            TDateTime newest = 0;   // its newest row's time
        };
        auto belts = std::make_shared<Belts>();
        for (int b = 0; b < 2; ++b) {
            steps.push_back([this, b](TNext next) {
                SQLQueryMaxTimeBelt->Close();
                SQLQueryMaxTimeBelt->SQL()->SetText("select max(RecMoment) as max_time from " + BeltTable(b));
                SQLQueryMaxTimeBelt->FetchAsync(std::move(next));
            });
            steps.push_back([this, b, belts](TNext next) {
                belts->skip = SQLQueryMaxTimeBelt->IsEmpty();
                if (belts->skip) {
                    next(nullptr);
                    return;
                }
                belts->newest = FieldTime(SQLQueryMaxTimeBelt, "max_time");
                if (belts->newest > belts->time) belts->time = belts->newest;
                SQLQueryLastBelt->Close();
                SQLQueryLastBelt->SQL()->SetText("select * from " + BeltTable(b) + " where RecMoment='" +
                                                 SqlTime(belts->newest) + "'");
                SQLQueryLastBelt->FetchAsync(std::move(next));
            });
            steps.push_back(StepDo([this, b, belts] {
                if (belts->skip) return;
                TBeltScaleRec row;
                row.TNK = SQLQueryLastBelt->FieldByName("TNK")->AsFloat();
                row.CLK = SQLQueryLastBelt->FieldByName("CLK")->AsFloat();
                row.KP = SQLQueryLastBelt->FieldByName("KP")->AsFloat();
                row.G_1T1 = SQLQueryLastBelt->FieldByName("G_1T1")->AsFloat();
                row.I_1T1 = SQLQueryLastBelt->FieldByName("I_1T1")->AsFloat();
                row.BKK = SQLQueryLastBelt->FieldByName("BKK")->AsInteger() != 0 ? 1 : 0;
                row.RecMoment = FieldTime(SQLQueryLastBelt, "RecMoment");
                UpdateBeltScale(b, [&](TBeltScaleRec& r) {
                    r.TNK = row.TNK;
                    r.CLK = row.CLK;
                    r.KP = row.KP;
                    r.G_1T1 = row.G_1T1;
                    r.I_1T1 = row.I_1T1;
                    r.BKK = row.BKK;
                    r.RecMoment = row.RecMoment;
                });
            }));
        }
        steps.push_back(StepDo([rowLamp, belts, this] { rowLamp(ShapeLinkV120, 4, belts->time); }));
    } else {
        steps.push_back(StepDo([this] { SetLamp(ShapeLinkV120, 4, BeltLastReadTime.load()); }));
    }
    stateQueriesRunning_ = true;
    RunSteps(std::move(steps), [this](std::exception_ptr error) {
        stateQueriesRunning_ = false;
        if (!error) return;
        BeepAt("state timer");
        // The steps after the failing one wait for the next tick, but the lamps they would have set are
        // judged from what is known meanwhile (the threads' reads, the rows seen last): a failure that
        // lasts must not keep a lamp, and the screens with it, showing a link alive that has gone silent.
        // The lamps this tick did set are judged from the same times again.
        for (int i = 1; i <= 5; ++i) ageLamp(i);
    });
}
