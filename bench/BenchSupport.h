// What the benchmark programs of the screens share: a main() that runs the benchmarks inside the
// application (GuiBenchMain.h), and the station configuration the benchmarks that start a main window
// give it. Included after the program's headers: the toolkit's keyword macros (slots, signals) would
// clash with names in them.
#pragma once

#include "db/SqlConnection.h"

#include "GuiBenchMain.h"  // after the program's headers: it brings the toolkit's keyword macros

#include <benchmark/benchmark.h>

#include <chrono>
#include <exception>

// One T for the whole run, built on first use and freed by RunGuiBenchmarks.
template <class T>
T& BenchStation() {
    static T* station = nullptr;
    if (!station) {
        station = new T();
        BenchTeardowns().push_back([] {
            delete station;
            station = nullptr;
        });
    }
    return *station;
}

// Runs fn once per iteration of the benchmark; the mean seconds of one run.
template <class F>
double MeanSeconds(benchmark::State& state, F fn) {
    double total = 0;
    int n = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        fn();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++n;
    }
    return n > 0 ? total / n : 0;
}

// Runs the event loop until the connection has nothing on its way: what a screen or a dataset handed to
// its thread has come back and what followed it has run. It spins, so that a bench times the work and
// no sleep.
inline void AwaitConnection(TSQLConnection* conn) {
    while (conn->Busy()) QCoreApplication::processEvents();
}

// A dataset's statement run on its connection's thread and its rows taken, waited for; its failure is
// raised here.
template <class DataSet>
void FetchNow(DataSet& ds, TSQLConnection* conn) {
    std::exception_ptr failed;
    ds.FetchAsync([&failed](std::exception_ptr e) { failed = e; });
    AwaitConnection(conn);
    if (failed) std::rethrow_exception(failed);
}

// Needs no login and starts no link thread; the server it names is not there.
inline const char* const BenchStationIni = "[main]\r\nLanClientMode=1\r\n[MySQL]\r\nSavePassword=1\r\nComp=127.0.0.1:1\r\n";
