// The main() of a benchmark program that needs the application: the benchmarks run inside it (off
// screen unless QT_QPA_PLATFORM names a platform). Needs nothing but the GUI layer, so an area that links
// the widgets alone uses it too. Included after the program's headers: the toolkit's keyword macros
// (slots, signals) would clash with names in them.
#pragma once

#include "gui/Forms.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

// What the benchmarks built once for the whole run (a main window, a screen) is freed when the benchmarks
// are done, while the application still stands: freed at static destruction, after it, forms crash.
inline std::vector<std::function<void()>>& BenchTeardowns() {
    static std::vector<std::function<void()>> teardowns;
    return teardowns;
}

// Runs the benchmarks the command line asks for with a QApplication and the class library's
// Application in place.
inline int RunGuiBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Application->Initialize();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto it = BenchTeardowns().rbegin(); it != BenchTeardowns().rend(); ++it) (*it)();
    BenchTeardowns().clear();
    return 0;
}
