// Speed of the text formatting every screen refresh and every print row goes through, of the INI
// lookups, and of freeing the components of an owner.
#include "rtl/Classes.h"
#include "rtl/DateUtils.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace {

const char* const kFloatFormats[] = {
    "###0.0", "# ##0.0 %", "##0%", "# ### ##0.0 ;-# ### ##0.0 ;  ;", "#,##0.00", "0.00E+00",
};

void BM_FormatFloat(benchmark::State& state) {
    const AnsiString fmt = kFloatFormats[state.range(0)];
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatFloat(fmt, v));
        v += 0.37;
    }
    state.SetLabel(fmt.str());
}
BENCHMARK(BM_FormatFloat)->DenseRange(0, 5);

void BM_FloatToStr(benchmark::State& state) {
    double v = 1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FloatToStr(v));
        v += 0.37;
    }
}
BENCHMARK(BM_FloatToStr);

// The C library's fixed formatting, as a yardstick for the ratios.
void BM_SnprintfFixed(benchmark::State& state) {
    double v = 1234.5678;
    char buf[64];
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%.1f", v);
        benchmark::DoNotOptimize(buf);
        v += 0.37;
    }
}
BENCHMARK(BM_SnprintfFixed);

const char* const kDateFormats[] = {
    "hh:nn:ss", "dd.mm.yyyy hh:nn", "yyyy-mm-dd hh:nn:ss", "dd mmm yyyy в hh:nn:ss",
};

void BM_FormatDateTime(benchmark::State& state) {
    const AnsiString fmt = kDateFormats[state.range(0)];
    TDateTime t = EncodeDateTime(2024, 3, 1, 7, 0, 0, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatDateTime(fmt, t));
        t += OneMinute;
    }
    state.SetLabel(fmt.str());
}
BENCHMARK(BM_FormatDateTime)->DenseRange(0, 3);

void BM_DecodeDateTime(benchmark::State& state) {
    TDateTime t = EncodeDateTime(2024, 3, 1, 7, 0, 0, 0);
    int y, mo, d, h, mi, s, ms;
    for (auto _ : state) {
        DecodeDateTime(t, y, mo, d, h, mi, s, ms);
        benchmark::DoNotOptimize(ms);
        t += OneMinute;
    }
}
BENCHMARK(BM_DecodeDateTime);

}  // namespace

// The last key of a section of n keys in a file held in memory: a lookup goes through the section's
// index of keys, so the time does not grow with n; compare the per-lookup times of the two sizes.
void BM_IniLastKeyOfSection(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    char path[] = "/tmp/plantmon-bench-ini-XXXXXX";
    const int fd = mkstemp(path);
    std::string text = "[Точки]\r\n";
    for (int i = 0; i < n; ++i) text += "Точка" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    if (fd >= 0) {
        [[maybe_unused]] ssize_t w = write(fd, text.data(), text.size());
        close(fd);
    }
    TMemIniFile ini(path);
    const AnsiString last = "точка" + AnsiString(std::to_string(n - 1));
    for (auto _ : state) benchmark::DoNotOptimize(ini.ReadString("ТОЧКИ", last, ""));
    unlink(path);
}
BENCHMARK(BM_IniLastKeyOfSection)->Arg(1000)->Arg(8000);

// Components of one owner, each keeping a reference to the one made before it (and asking to hear
// when it goes), as the controls, menus and data sources of a form do.
class TLinkedComponent : public TComponent {
public:
    TLinkedComponent(TComponent* owner, TComponent* previous) : TComponent(owner), previous_(previous) {
        if (previous) previous->FreeNotification(this);
    }

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove && component == previous_) previous_ = nullptr;
    }

private:
    TComponent* previous_;
};

TComponent* makeOwnerOf(int n) {
    auto* owner = new TComponent(nullptr);
    TComponent* previous = nullptr;
    for (int i = 0; i < n; ++i) previous = new TLinkedComponent(owner, previous);
    return owner;
}

// An owner of n components made and freed whole, as a form closes: only the components that asked
// hear of each one that goes, so the time per component stays the same for both sizes.
void BM_FreeAnOwnerWhole(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) delete makeOwnerOf(n);
    state.counters["s_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FreeAnOwnerWhole)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The same components freed one by one while their owner stays: each removal reaches all the
// owner's other components, so the time per component grows with n. vs_whole: the time of freeing
// them so over that of freeing the owner whole, both without making them.
void BM_FreeAnOwnersComponentsOneByOne(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    double oneByOne = 0, whole = 0;
    for (auto _ : state) {
        TComponent* owner = makeOwnerOf(n);
        auto t0 = std::chrono::steady_clock::now();
        while (owner->ComponentCount() > 0) delete owner->Components(owner->ComponentCount() - 1);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        delete owner;
        state.SetIterationTime(seconds);
        oneByOne += seconds;
        owner = makeOwnerOf(n);
        t0 = std::chrono::steady_clock::now();
        delete owner;
        whole += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["s_per_component"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (whole > 0) state.counters["vs_whole"] = oneByOne / whole;
}
BENCHMARK(BM_FreeAnOwnersComponentsOneByOne)->Arg(100)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
