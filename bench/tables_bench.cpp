// Speed of the grid table screens over the private database, a month of minute rows (2010-03) in
// pu1, pu2, puf_data, belt_386_2, belt_401 and pug (bench/MonthFiller.h) and 1,440 messages in
// puf_log on the 15th. Each screen is set against its own statements opened alone through
// TSQLClientDataSet in the same run ("vs_query": the screen's time over the statements'):
//   BM_BrowserRaw / BM_BrowserLoad   the browser's six tables over one day (range 0) and the whole
//                                    month (range 1, about 268,000 rows) (target: at most 1.5)
//   BM_MainTableRaw / BM_MainTableReload   the general table's twelve statements and its reload on
//                                    the 31st (target: at most 1.2)
//   BM_GSRaw / BM_GSReload           the hydrosizer table's four statements and its reload on the
//                                    31st (target: at most 1.2)
//   BM_JournalRaw / BM_JournalLoad   a journal day's select and the flotation journal's load of that
//                                    day (target: at most 1.5)
// Needs the private server that scripts/bench starts (PLANTMON_TEST_DB_* in the environment).
#include "app/Main.h"
#include "core/Global.h"
#include "db/SqlClientDataSet.h"
#include "screens/tables/BaseView.h"
#include "screens/tables/PUF_Log.h"
#include "screens/tables/TableBelt.h"
#include "screens/tables/TableFlot.h"
#include "screens/tables/TableMain.h"
#include "screens/tables/Table_GS_work.h"
#include "testlib/Station.h"
#include "testlib/TestDb.h"

#include "MonthFiller.h"
#include "BenchSupport.h"  // last: it brings the toolkit's keyword macros

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The month every table is filled for and every picker and statement points into; March has 31
// days, so the 31st used below is its last day.
constexpr int kYear = 2010;
constexpr int kMonth = 3;

// Shared fixture behind station(): it fills a scratch database with the month, opens the main
// window on it and creates the four screens with their timers stopped. That way only the loads
// timed below reach the server.
struct Station {
    Station() {
        // Without the private server the constructor throws at once, and the message names the
        // script that provides it.
        if (!testdb::Available()) throw std::runtime_error("no database: run through scripts/bench");
        folder.WriteIni(BenchStationIni);
        std::filesystem::create_directories(folder / "Template");
        std::filesystem::copy_file(testdb::SourcePath("templates/GS_work.xml"), folder / "Template/GS_work.xml");

        // Every table is filled before the main window connects, so the screens see the whole
        // month from their first load.
        db = std::make_unique<testdb::ScratchDatabase>();
        benchfill::FillMonth(*db, "pu1", "PostMoment", kYear, kMonth, benchfill::JigMachineColumns());
        benchfill::FillMonth(*db, "pu2", "PostMoment", kYear, kMonth, benchfill::JigMachineColumns());
        // Each column is given as an expression, either a Wave(...) or plain SQL text such as a
        // constant or "seq % 2".
        benchfill::FillMonth(*db, "puf_data", "RecMoment", kYear, kMonth,
                             {{"RVF", benchfill::Wave(500, 150, 300)},
                              {"RGF", benchfill::Wave(80, 30, 400)},
                              {"TRRS", benchfill::Wave(60, 20, 500)},
                              {"TRRP", benchfill::Wave(30, 10, 600)},
                              {"F1AS", "seq % 2"},
                              {"F1RS", "1"}});
        benchfill::FillMonth(*db, "belt_386_2", "RecMoment", kYear, kMonth,
                             {{"BKK", "1"}, {"TNK", benchfill::Wave(250, 80, 200)}, {"G_1T1", benchfill::Wave(4, 1, 200)}});
        benchfill::FillMonth(*db, "belt_401", "RecMoment", kYear, kMonth,
                             {{"BKK", "1"}, {"TNK", benchfill::Wave(180, 60, 260)}, {"G_1T1", benchfill::Wave(3, 1, 260)}});
        benchfill::FillMonth(*db, "pug", "RecMoment", kYear, kMonth,
                             {{"PL2_GS", benchfill::Wave(450, 80, 300)},
                              {"RV2_GS", benchfill::Wave(60, 15, 250)},
                              {"RG2_GS", benchfill::Wave(25, 8, 250)}});
        // One message per minute from seq_1_to_1440: seq 1 gives 07:00:00 on the 15th, and seq
        // 1440 gives 07:00 plus 1,439 minutes, that is 06:59:00 on the 16th.
        db->Exec("insert into puf_log (PostMoment, Message) select '2010-03-15 07:00:00' + interval (seq - 1) minute, "
                 "concat('Изменение уставки расхода собирателя, запись ', seq) from seq_1_to_1440");
        // Refreshes the table statistics after the bulk insert, so the journal's select is planned
        // on the real row count.
        db->Exec("analyze table puf_log");

        main = testlib::MainWindowFixture::Open();
        Application->FormCreated(main);
        // OnShow is cleared and both window timers are stopped, so showing the window starts no
        // work of its own and no timed query competes with a measured load.
        main->OnShow = nullptr;
        main->TimerRefreshState->SetEnabled(false);
        main->TimerGetLog->SetEnabled(false);
        // Connect and open before Show, so nothing shown tries to query an unopened connection.
        testlib::ConnectToScratch(main, *db, main->SQLConnection1);
        testlib::OpenConnection(main->SQLConnection1);
        main->SetBounds(0, 0, 1280, 1024);
        main->Show();

        browser = NewForm<TFormBaseView>(nullptr);
        table = NewForm<TFormTableMain>(nullptr);
        gs = NewForm<TFormTable_GS_work>(nullptr);
        journal = NewForm<TFormPUF_Log>(nullptr);
        // The screens' own timers are stopped for the same reason. The pickers match the
        // statements built below: the 31st for both tables and the 15th for the journal.
        table->TimerUpdate->SetEnabled(false);
        gs->TimerUpdate->SetEnabled(false);
        journal->TimerAutoRefresh->SetEnabled(false);
        table->DateTimePicker1->SetDate(EncodeDate(kYear, kMonth, 31));
        gs->DateTimePicker1->SetDate(EncodeDate(kYear, kMonth, 31));
        journal->DateTimePicker1->SetDate(EncodeDate(kYear, kMonth, 15));
        journal->ComboBox1->SetItemIndex(2);
        // Lets the messages queued by creating and showing the forms run before any benchmark
        // starts timing.
        Application->ProcessMessages();
    }
    ~Station() {
        // Forms are freed in reverse order of creation. The connection is closed and the main
        // window shut before the database is dropped last.
        for (TForm* f : std::initializer_list<TForm*>{journal, gs, table, browser}) f->Free();
        testlib::CloseConnection(main->SQLConnection1);
        testlib::MainWindowFixture::Close(main);
        db.reset();
    }
    // The browser's range: one day (the 15th) or the whole month.
    void SetRange(bool month) {
        // Day: the 15th from 00:00:00 to 23:59:59. Month: the 1st at 00:00:00 to the 31st at
        // 23:59:59. Pickers 1 and 3 carry the dates, 2 and 4 the times.
        browser->DateTimePicker1->SetDate(EncodeDate(kYear, kMonth, month ? 1 : 15));
        browser->DateTimePicker2->SetTime(EncodeTime(0, 0, 0, 0));
        browser->DateTimePicker3->SetDate(EncodeDate(kYear, kMonth, month ? 31 : 15));
        browser->DateTimePicker4->SetTime(EncodeTime(23, 59, 59, 0));
    }
    std::vector<AnsiString> BrowserStatements(bool month) const {
        // Same bounds as SetRange, built directly rather than through the screen.
        const TDateTime from = EncodeDate(kYear, kMonth, month ? 1 : 15);
        const TDateTime to = EncodeDate(kYear, kMonth, month ? 31 : 15) + EncodeTime(23, 59, 59, 0);
        std::vector<AnsiString> out;
        for (int i = 0; i < TFormBaseView::TableCount; ++i) {
            // Tables at index 0 and 1 are filtered and ordered by PostMoment; every later one uses
            // RecMoment.
            const bool rec = i >= 2;
            out.push_back(AnsiString("select * from ") + TFormBaseView::TableNames[i] + MakeTimeRangeWhere(from, to, rec) +
                          (rec ? " ORDER BY RecMoment" : " ORDER BY PostMoment"));
        }
        return out;
    }
    // The general table's twelve statements or the hydrosizer table's four, for the 31st.
    std::vector<AnsiString> TableStatements(bool general) const {
        std::vector<AnsiString> out;
        // The periods are computed on the general table's own form, so each statement carries the
        // same start and stop text as the screen. Four periods give 4 × 3 = 12 general statements,
        // or 4 × 1 = 4 hydrosizer ones.
        for (int p = 1; p <= 4; ++p) {
            table->ComputePeriod(EncodeDate(kYear, kMonth, 31), p);
            const AnsiString start = table->PeriodStartText(), stop = table->PeriodStopText();
            if (general) {
                out.push_back(TFormTableBelt::PeriodStatement(start, stop));
                out.push_back(TFormTableMain::JigStatement(start, stop));
                out.push_back(TFormTableFlot::PeriodStatement(start, stop));
            } else {
                // Both bounds are inclusive and compared as quoted text.
                out.push_back("select sum(RV1_GS) as In_RV, sum(RG1_GS) as In_GS,  sum(RV2_GS) as Out_RV, "
                              "sum(RG2_GS) as Out_GS from pug where RecMoment >= '" + start +
                              "' and RecMoment <= '" + stop + "'");
            }
        }
        return out;
    }
    AnsiString JournalStatement() const {
        TDateTime start = 0, stop = 0;
        // The journal day's bounds come from the same shift helper the screen uses, with argument
        // 3. The filter is on PostMoment (rec false).
        GetShiftPeriod(EncodeDate(kYear, kMonth, 15), 3, start, stop);
        return "select * from puf_log\r\n" + MakeTimeRangeWhere(start, stop, false) + " order by PostMoment";
    }

    testlib::StationFolder folder{"plantmon-bench"};
    std::unique_ptr<testdb::ScratchDatabase> db;
    TFormMain* main = nullptr;
    TFormBaseView* browser = nullptr;
    TFormTableMain* table = nullptr;
    TFormTable_GS_work* gs = nullptr;
    TFormPUF_Log* journal = nullptr;
};

Station& station() { return BenchStation<Station>(); }

// Mean seconds of the raw statements of each case, from the *Raw benchmarks of the same run.
std::map<std::string, double> rawSeconds;

// Wall-clock time through steady_clock, so time spent waiting on the server counts, not only CPU
// time.
double Seconds(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Opens each statement alone, every row fetched.
void Raw(benchmark::State& state, const std::string& key, const std::vector<AnsiString>& statements) {
    // One data set is reused for every statement. The previous result is closed before the next
    // text is set and fetched.
    Station& s = station();
    TSQLClientDataSet rows(nullptr);
    rows.SetDBConnection(s.main->SQLConnection1);
    rows.SetCommandType(ctQuery);
    double total = 0;
    int n = 0;
    long long count = 0;
    for (auto _ : state) {
        // Reset each pass, so the rows counter ends as one pass's rows summed over all statements.
        count = 0;
        total += Seconds([&] {
            for (const AnsiString& sql : statements) {
                rows.Close();
                rows.SetCommandText(sql);
                FetchNow(rows, s.main->SQLConnection1);
                count += rows.RecordCount();
            }
        });
        ++n;
    }
    rows.Close();
    // Mean seconds per pass, stored under the key that the matching screen benchmark reads.
    rawSeconds[key] = total / n;
    state.counters["rows"] = static_cast<double>(count);
}

// vs_query is the screen's mean over the raw mean. For example, 0.30 s against 0.24 s gives 1.25,
// inside a 1.5 target. The counter is left out when the raw case has no entry or a zero mean.
void Screen(benchmark::State& state, const std::string& key, const std::function<void()>& run) {
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        total += Seconds(run);
        ++n;
    }
    if (rawSeconds.count(key) && rawSeconds[key] > 0) state.counters["vs_query"] = total / n / rawSeconds[key];
}

void BM_BrowserRaw(benchmark::State& state) {
    // Range 0 means the day and 1 the month. The key is shared with BM_BrowserLoad.
    const bool month = state.range(0) != 0;
    Raw(state, month ? "browser-month" : "browser-day", station().BrowserStatements(month));
}

void BM_BrowserLoad(benchmark::State& state) {
    Station& s = station();
    const bool month = state.range(0) != 0;
    // The range is set once before timing, so each pass loads the same span.
    s.SetRange(month);
    Screen(state, month ? "browser-month" : "browser-day", [&] {
        s.browser->ButLoadClick(s.browser->ButLoad);
        // Timing stops only after AwaitConnection returns, so the screen's fetch is inside the
        // measured time.
        AwaitConnection(s.main->SQLConnection1);
    });
    long long rows = 0;
    // Rows are counted from the last load. The data sets are then closed, so the next case starts
    // with none open.
    for (TSQLClientDataSet* ds : s.browser->DataSets) rows += ds->RecordCount();
    state.counters["rows"] = static_cast<double>(rows);
    for (TSQLClientDataSet* ds : s.browser->DataSets) ds->Close();
}

// The key "main" pairs these statements with BM_MainTableReload.
void BM_MainTableRaw(benchmark::State& state) { Raw(state, "main", station().TableStatements(true)); }

void BM_MainTableReload(benchmark::State& state) {
    Station& s = station();
    Screen(state, "main", [&] {
        s.table->Reload();
        AwaitConnection(s.main->SQLConnection1);
    });
}

void BM_GSRaw(benchmark::State& state) { Raw(state, "gs", station().TableStatements(false)); }

void BM_GSReload(benchmark::State& state) {
    Station& s = station();
    Screen(state, "gs", [&] {
        s.gs->Reload();
        AwaitConnection(s.main->SQLConnection1);
    });
}

// The journal case has a single statement.
void BM_JournalRaw(benchmark::State& state) { Raw(state, "journal", {station().JournalStatement()}); }

void BM_JournalLoad(benchmark::State& state) {
    Station& s = station();
    Screen(state, "journal", [&] {
        s.journal->LoadJournal();
        AwaitConnection(s.main->SQLConnection1);
    });
    // Rows come from the journal's data set as left by its last load.
    state.counters["rows"] = s.journal->SQLClientDataSetPuf->RecordCount();
}

// Each Raw is registered before its screen, so in the default run order rawSeconds holds the key
// by the time Screen reads it.
BENCHMARK(BM_BrowserRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainTableRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainTableReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GSRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GSReload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
