// The widgets' colour files: a density meter reads its section of the colour file (about 200 KB) with
// 10000 cell colours, each a lookup of its own, as the widget does when a diagram opens or a colour
// group spreads, on the GUI thread. The file is the one the meter itself writes. The time should grow
// with the file, not with the cells times the section. Argument 1: the file is touched before each
// read (a new modification time), so it is read afresh; 0: it stays as it is, as for the widgets of a
// diagram that read one colour file in turn.
#include "rtl/FileUtils.h"
#include "widgets/DensMeter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "GuiBenchMain.h"  // last: it brings the toolkit's keyword macros

namespace {

struct ColourFile {
    ColourFile() {
        std::string name = (std::filesystem::temp_directory_path() / "plantmon-bench-colours-XXXXXX").string();
        if (!mkdtemp(name.data())) throw std::runtime_error("no folder for the colour file");
        folder = name;
        path = folder + "/Colors.INI";
        TDensMeter writer(nullptr);
        writer.SetName("DensMeter1");
        writer.SetConfigName(path.c_str());
        TStringList cells;
        for (int i = 0; i < 10000; ++i) cells.Add(IntToStr(0x100000 + i * 97));
        writer.SetStrCellColors(&cells);
        if (!writer.SaveConfig()) throw std::runtime_error("the colour file is not written");
        // A diagram's colour file was written long before it is read: a file changed within the last
        // second is read again at each use, which is not the case timed here.
        const timespec written[2] = {{1000000000 - 1, 0}, {1000000000 - 1, 0}};
        if (utimensat(AT_FDCWD, path.c_str(), written, 0) != 0) throw std::runtime_error("the file's time is not set");
    }
    ~ColourFile() {
        DeleteFile(path.c_str());
        RemoveDir(folder.c_str());
    }
    std::string folder, path;
};

void BM_DensMeterColourFile10000Cells(benchmark::State& state) {
    const ColourFile file;
    TDensMeter meter(nullptr);
    meter.SetName("DensMeter1");
    meter.SetConfigName(file.path.c_str());
    const bool touch = state.range(0) != 0;
    long long second = 1000000000;
    for (auto _ : state) {
        if (touch) {
            state.PauseTiming();
            const timespec times[2] = {{second, 0}, {second, 0}};
            ++second;
            utimensat(AT_FDCWD, file.path.c_str(), times, 0);
            state.ResumeTiming();
        }
        if (!meter.LoadConfig("")) state.SkipWithError("the colour file is not read");
    }
    state.counters["cells"] = meter.StrCellColors()->Count();
    state.counters["KB"] = static_cast<double>(FileSizeOf(file.path.c_str())) / 1024;
}
BENCHMARK(BM_DensMeterColourFile10000Cells)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunGuiBenchmarks(argc, argv); }
