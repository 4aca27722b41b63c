// Fuzz target: the files the program reads besides its component streams, each read the way the
// program reads it and then used: a picture file or a picture compiled in (BMP, PNG, ...), drawn;
// the trend chart's pen file, the chart then exported; a graph screen's scale file read into its
// charts, which then take rows as the flotation screen converts them (the right scale) and are
// painted; the widgets' colour files read by each widget that keeps one, each widget then painted;
// and the station's configuration file.
//
// The station's file is read by LoadSettings into the main window, which only the whole program
// makes: here the same keys are read from the file with the same reader, the colour texts as
// numbers (as its colour sections are read) and the stored password by UnscrambleText, and the shift
// start and day offset it gives are used as the shift periods use them.
//
// A damaged file must raise or be skipped, never compute beyond its types (the sanitizers stop on a
// wrapped int), nor take memory or time out of proportion to it (scripts/fuzz limits what an input
// may ask for at once, and how long it may take).
//
// Input: one byte choosing the reader, then the file.
#include "charts/LevelGraph.h"
#include "core/Global.h"
#include "core/Kvcrypt.h"
#include "gui/Dialogs.h"
#include "gui/Forms.h"
#include "gui/Graphics.h"
#include "rtl/IniFiles.h"
#include "screens/graphs/GraphScales.h"
#include "tests/testlib/BmpFiles.h"
#include "widgets/Arrow.h"
#include "widgets/Barrel.h"
#include "widgets/DensMeter.h"
#include "widgets/OutField.h"
#include "widgets/Poligon.h"
#include "widgets/Pump.h"
#include "widgets/ShlamBox.h"
#include "widgets/TermoScale.h"
#include "widgets/WaterBox.h"

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// ---- The private folder ------------------------------------------------------------------------------

// Made once per process, removed at exit; the input's file is written there under one name.
struct PrivateDir {
    std::string path = (fs::temp_directory_path() / "plantmon-fuzz-files-XXXXXX").string();
    PrivateDir() {
        if (!mkdtemp(path.data())) {
            std::fprintf(stderr, "no private folder\n");
            std::abort();
        }
    }
    ~PrivateDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const std::string& privateDir() {
    static const PrivateDir dir;
    return dir.path;
}

std::string privatePath(const char* name) { return privateDir() + "/" + name; }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The charts and widgets are controls: the application comes first, once, with message boxes that
// answer at once.
void ensureApplication() {
    static const bool ready = [] {
        Application->Initialize();
        // Freed at exit, before the leak checker looks, and what the toolkit holds with it.
        std::atexit([] { delete QCoreApplication::instance(); });
        SetMessageBoxSink([](const TMessageBoxRequest&) { return IDOK; });
        return true;
    }();
    (void)ready;
}

enum Reader : std::uint8_t {
    PictureFile,
    PictureResource,
    ChartPens,
    GraphScales,
    WidgetColours,
    StationFile,
    ReaderCount
};

// ---- Pictures -------------------------------------------------------------------------------------------

void drawPicture(TBitmap& picture) {
    TBitmap target(64, 48);
    target.Canvas()->StretchDraw(TRect(0, 0, 64, 48), &picture);
    target.Canvas()->Draw(-picture.Width() / 2, -picture.Height() / 2, &picture);
    picture.SetTransparent(true);
    target.Canvas()->Draw(0, 0, &picture);
}

void readPictureFile(const std::string& path) {
    TBitmap picture;
    picture.LoadFromFile(path.c_str());
    drawPicture(picture);
    TPicture held;
    held.LoadFromFile(path.c_str());
    if (TBitmap* b = held.Bitmap()) drawPicture(*b);
}

void readPictureResource(const std::string& bytes) {
    RegisterImageResource("FUZZ", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    TBitmap picture;
    picture.LoadFromResourceName("fuzz");
    drawPicture(picture);
}

// ---- The trend charts --------------------------------------------------------------------------------

// A chart over a twelve-hour window of minute slots, as the graph screens set theirs.
void setWindow(TLevelGraph& g) {
    g.SetXLabelStep(OneHour);
    g.SetDataStep(OneMinute);
    g.SetNewStartTime(EncodeDateTime(2010, 3, 15, 7, 0, 0, 0));
    g.SetNewStopTime(EncodeDateTime(2010, 3, 15, 19, 0, 0, 0));
    g.SetNewCursorTime(EncodeDateTime(2010, 3, 15, 9, 0, 0, 0));
    g.SetNewIntervalAccepted(true);
}

void readChartPens(const std::string& path) {
    TLevelGraph g(nullptr);
    g.SetName("LevelGraph1");
    g.SetGraphCount(TLevelGraph::MaxGraphs);
    setWindow(g);
    g.SetYMax(100);
    g.SetYLabelStep(20);
    // The pens are read when the file is named, and written back when the chart is freed.
    g.SetIniName(path.c_str());
    g.Bitmap->SetSize(300, 150);
    g.CalcRegion();
    for (int graph = 0; graph < TLevelGraph::MaxGraphs; ++graph)
        for (int m = 0; m < 720; m += 7)
            g.AddPoint(graph, EncodeDateTime(2010, 3, 15, 7 + m / 60, m % 60, 0, 0), 10 + graph * 5);
    g.ExportImage(300, 150, false);
}

// What the flotation screen computes for a row: a quantity against the right scale, placed on the
// chart, and a chart value read back against it (its point window).
void addRows(TLevelGraph& g) {
    const double values[] = {0, 1, 55.5, 450, 3000, 4500, -20, 1e9};
    int m = 0;
    for (double v : values) {
        const TDateTime at = EncodeDateTime(2010, 3, 15, 8, m++, 0, 0);
        g.AddPoint(0, at, v, false);
        g.AddPoint(1, at, std::max(0.0, g.RightScaleToY(v)), m % 2 == 0);
        (void)g.YToRightScale(v);
    }
}

void readGraphScales(const std::string& path) {
    std::unique_ptr<TForm> form(new TForm(nullptr));
    form->SetBounds(0, 0, 640, 480);
    TLevelGraph* charts[2] = {};
    const char* names[2] = {"LevelGraphRS", "LevelGraphRP"};
    for (int i = 0; i < 2; ++i) {
        auto* g = new TLevelGraph(form.get());
        g->SetName(names[i]);
        g->SetParent(form.get());
        g->SetBounds(0, i * 200, 600, 200);
        g->SetGraphCount(2);
        g->SetYMax(60);
        g->SetYLabelStep(10);
        g->SetShowRightScale(i == 0);
        g->SetRightYMin(50);
        g->SetRightScaleStep(50);
        setWindow(*g);
        charts[i] = g;
    }
    {
        TIniFile ini(path.c_str());
        LoadGraphScales(&ini, form.get());
    }
    for (TLevelGraph* g : charts) {
        g->CalcRegion();
        addRows(*g);
        // As a screen's timer repaints it (the automatic limits among it), and as a print exports it.
        g->ExportImage(300, 150, true);
        TBitmap page(200, 100);
        g->PaintTo(page.Canvas(), 10, 10, 180, 80, false);
        g->Bitmap->SetSize(300, 150);
        if (g->CalcRegion()) {
            g->CheckAutoLimits();
            g->PaintYScale(g->Bitmap->Canvas());
        }
    }
}

// ---- The widgets' colour files -----------------------------------------------------------------------------

template <class W>
class Painted : public W {
public:
    using W::Paint;
    using W::W;
};

// Each widget that keeps a colour file reads its own section of the one file and is painted (or, for
// the kept inputs, writes its section).
template <class W>
void readColours(const std::string& path, bool write, const char* name, int width, int height,
                 const std::function<void(W&)>& prepare = nullptr) {
    Painted<W> w(nullptr);
    w.SetName(name);
    w.SetBounds(0, 0, width, height);
    w.SetConfigName(path.c_str());
    if (prepare) prepare(w);
    if (write) {
        w.SaveConfig();
        return;
    }
    try {
        w.LoadConfig("");
    } catch (const Exception&) {
        // A widget whose reading raises keeps what it read before.
    }
    w.Paint();
}

void readWidgetColours(const std::string& path, bool write = false) {
    readColours<TDensMeter>(path, write, "DensMeter1", 200, 100, [](TDensMeter& m) { m.SetOutValue(120); });
    readColours<TTermoScale>(path, write, "TermoScale1", 50, 100, [](TTermoScale& t) {
        TStringList lines;
        lines.SetCommaText("0,50,100");
        t.SetLines(&lines);
    });
    readColours<TShlamBox>(path, write, "ShlamBox1", 120, 80);
    readColours<TBarrel>(path, write, "Barrel1", 80, 120);
    readColours<TOutField>(path, write, "OutField1", 100, 30);
    readColours<TArrow>(path, write, "Arrow1", 60, 60);
    readColours<TWaterBox>(path, write, "WaterBox1", 100, 100);
    readColours<TPoligon>(path, write, "Poligon1", 80, 80);
    readColours<TPump>(path, write, "Pump1", 60, 60);
}

// ---- The station's configuration file -----------------------------------------------------------------------

void readStationFile(const std::string& path) {
    TIniFile ini(path.c_str());
    const int firstChangeStart = ini.ReadInteger("main", "FirstChangeStart", 7);
    const int dateIncrement = ini.ReadInteger("main", "DateIncrement", 0);
    (void)ini.ReadBool("main", "ShutdownOnExit", false);
    (void)ini.ReadBool("main", "LanClientMode", false);
    (void)ini.ReadFloat("main", "MIN_RVF", 1.0);
    (void)ini.ReadString("MySQL", "Login", "root");
    (void)ini.ReadString("MySQL", "Comp", "127.0.0.1");
    if (ini.ReadBool("MySQL", "SavePassword", false)) (void)UnscrambleText(ini.ReadString("MySQL", "Password", ""));
    const char* const colourKeys[] = {"Concentrat", "PromProduct",  "Poroda",    "Coal",
                                      "Water",      "SourceSludge", "Discharge", "Supply"};
    for (const char* section : {"OnColors", "OffColors"}) {
        for (const char* key : colourKeys) {
            int colour = 0;
            if (!TryStrToInt(ini.ReadString(section, key, "0x00000000"), colour)) break;
        }
    }
    (void)ini.ReadBool("PUF", "PUF_master_flag", false);
    (void)ini.ReadString("PUF", "PUF_COM_port", "COM1");
    (void)ini.ReadInteger("PUF", "PUF_COM_speed", 38400);
    (void)ini.ReadBool("PUF", "PUF_Link_enable_LAN", false);
    (void)ini.ReadString("PUF", "PUF_Link_IP", "192.168.3.1");
    (void)ini.ReadString("V120", "COM_port", "COM2");
    (void)ini.ReadInteger("V120", "PUF_COM_speed", 57600);
    (void)ini.ReadInteger("V120", "PKN_UnitID", 1);
    (void)ini.ReadInteger("V120", "PUG_UnitID", 2);

    // The shift periods of every history screen start from these two.
    struct Restore {
        int first = FirstChangeStart, increment = DateIncrement;
        ~Restore() {
            FirstChangeStart = first;
            DateIncrement = increment;
        }
    } restore;
    FirstChangeStart = firstChangeStart;
    DateIncrement = dateIncrement;
    for (int shift = 1; shift <= 3; ++shift) {
        TDateTime start = 0, stop = 0;
        GetShiftPeriod(EncodeDate(2010, 3, 15), shift, start, stop);
        (void)MakeTimeRangeWhere(start, stop, true);
    }
}

void run(Reader reader, const std::uint8_t* data, std::size_t size) {
    ensureApplication();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = privatePath("file");
    writeFile(path, bytes);
    switch (reader) {
    case PictureFile:
        readPictureFile(path);
        break;
    case PictureResource:
        readPictureResource(bytes);
        break;
    case ChartPens:
        readChartPens(path);
        break;
    case GraphScales:
        readGraphScales(path);
        break;
    case WidgetColours:
        readWidgetColours(path);
        break;
    default:
        readStationFile(path);
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    try {
        run(static_cast<Reader>(data[0] % ReaderCount), data + 1, size - 1);
    } catch (const Exception&) {
        // A damaged file raises; nothing else may come of it.
    }
    return 0;
}

// The charts' labels load fonts: the font library keeps blocks of its own that only its mapped cache
// files point to, which the leak checker does not read, until the toolkit lets it go at exit. A check
// between inputs would count them; a leak of anything else is still a finding.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

// ---- The kept inputs ----------------------------------------------------------------------------------------

namespace {

void writeSeed(const std::string& path, Reader reader, const std::string& file) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << static_cast<char>(reader) << file;
}

// An INI file as the program's writer leaves it.
std::string iniText(const std::function<void(TCustomIniFile&)>& fill) {
    const std::string path = privatePath("seed.ini");
    std::error_code ec;
    fs::remove(path, ec);
    {
        TIniFile ini(path.c_str());
        fill(ini);
    }
    return readFile(path);
}

}  // namespace

// The kept inputs: pictures as files and compiled in (a BMP, a PNG, one whose header states more
// pixels than it holds); a pen file as a chart writes it and one of numbers beyond a pen's; scale
// files as the screens write them, one whose limits lie beyond any grid line's index (the flotation
// chart's right scale computes with them for every row), and one of texts that are no numbers; the
// widgets' colour files as the widgets write them, and one whose layout numbers lie beyond any side;
// the station's file with its keys, and one whose numbers lie beyond what the shifts take.
extern "C" void PlantmonFuzzWriteSeeds(const char* dir) {
    ensureApplication();
    const std::string d(dir);
    auto seed = [&](const char* name, Reader reader, const std::string& file) {
        writeSeed(d + "/" + name, reader, file);
    };

    // Pictures.
    const std::string bmp =
        testlib::BmpFile(4, 2, 24, 2 * 4 * 3, [](std::size_t k) { return static_cast<char>(k * 37); });
    const std::string lying = testlib::BmpFile(8192, 4095, 32, 68, [](std::size_t k) { return static_cast<char>(k); });
    std::string png;
    {
        TBitmap b(5, 3);
        b.Canvas()->Brush()->SetColor(clTeal);
        b.Canvas()->FillRect(TRect(0, 0, 5, 3));
        const std::string path = privatePath("seed.png");
        b.SaveToFile(path.c_str());
        png = readFile(path);
    }
    seed("picture-bmp", PictureFile, bmp);
    seed("picture-png", PictureFile, png);
    seed("picture-lying-header", PictureFile, lying);
    seed("resource-bmp", PictureResource, bmp);
    seed("resource-png", PictureResource, png);
    seed("resource-lying-header", PictureResource, lying);

    // The pen file.
    {
        const std::string path = privatePath("seed-pens.ini");
        std::error_code ec;
        fs::remove(path, ec);
        {
            TLevelGraph g(nullptr);
            g.SetName("LevelGraph1");
            g.GetGraphPen(0)->SetColor(clBtnFace);  // a system colour: a negative number in the file
            g.GetGraphPen(1)->SetWidth(3);
            g.SetIniName(path.c_str());  // reads nothing yet; the file is written when the chart is freed
        }
        seed("chart-pens", ChartPens, readFile(path));
    }
    seed("chart-pens-beyond-pens", ChartPens, iniText([](TCustomIniFile& ini) {
             ini.WriteString("LevelGraph1", "pw0", "2147483647");
             ini.WriteString("LevelGraph1", "pw1", "-2147483648");
             ini.WriteString("LevelGraph1", "pc0", "-99999999999");
             ini.WriteString("LevelGraph1", "pc1", "4294967295");
         }));

    // Scale files.
    {
        std::unique_ptr<TForm> form(new TForm(nullptr));
        for (const char* name : {"LevelGraphRS", "LevelGraphRP"}) {
            auto* g = new TLevelGraph(form.get());
            g->SetName(name);
            g->SetYMax(1800);
            g->SetYLabelStep(300);
            g->SetShowRightScale(true);
            g->SetRightYMin(1500);
            g->SetRightYMax(12000);
            g->SetRightScaleStep(1500);
            g->SetAutoYScale(std::string(name) == "LevelGraphRP");
        }
        seed("graph-scales", GraphScales, iniText([&](TCustomIniFile& ini) { SaveGraphScales(&ini, form.get()); }));
    }
    seed("graph-scales-beyond-line-index", GraphScales, iniText([](TCustomIniFile& ini) {
             ini.WriteFloat("LevelGraphRS", "YMin", -1e19);
             ini.WriteFloat("LevelGraphRS", "YMax", 1e19);
             ini.WriteFloat("LevelGraphRS", "YLabelStep", 1);
             ini.WriteBool("LevelGraphRS", "ShowRightScale", true);
             ini.WriteFloat("LevelGraphRS", "RightYMin", -1e300);
             ini.WriteFloat("LevelGraphRS", "RightScaleStep", 1e300);
             ini.WriteFloat("LevelGraphRP", "YMin", -1e308);
             ini.WriteFloat("LevelGraphRP", "YMax", 1e308);
             ini.WriteBool("LevelGraphRP", "AutoYScale", true);
         }));
    seed("graph-scales-no-numbers", GraphScales, iniText([](TCustomIniFile& ini) {
             ini.WriteString("LevelGraphRS", "YMin", "nan");
             ini.WriteString("LevelGraphRS", "YMax", "inf");
             ini.WriteString("LevelGraphRS", "YLabelStep", "1e-320");
             ini.WriteString("LevelGraphRP", "YLabelStep", "шаг");
             ini.WriteString("LevelGraphRP", "AutoYScale", "-1");
         }));

    // The widgets' colour files.
    {
        const std::string path = privatePath("seed-colours.ini");
        std::error_code ec;
        fs::remove(path, ec);
        readWidgetColours(path, true);
        seed("widget-colours", WidgetColours, readFile(path));
    }
    seed("widget-colours-beyond-sides", WidgetColours, iniText([](TCustomIniFile& ini) {
             const char* s = "DensMeter1";
             ini.WriteInteger(s, "TermoTop", INT_MAX);
             ini.WriteInteger(s, "TermoHeight", INT_MAX);
             ini.WriteInteger(s, "TermoXSpace", INT_MIN);
             ini.WriteInteger(s, "OutTop", INT_MIN);
             ini.WriteInteger(s, "OutXSpace", INT_MIN);
             ini.WriteInteger(s, "OutHeight", INT_MIN);
             ini.WriteInteger(s, "CellCount", INT_MAX);
             ini.WriteString(s, "OutFormat", std::string(300, '0').c_str());
             ini.WriteInteger(s, "OutFontSize", INT_MAX);
             ini.WriteInteger(s, "StrCellColorsCount", INT_MAX);
             for (const char* w :
                  {"TermoScale1", "ShlamBox1", "Barrel1", "OutField1", "WaterBox1", "Poligon1", "Pump1"}) {
                 ini.WriteInteger(w, "PenWidth", INT_MAX);
                 ini.WriteInteger(w, "PenStyle", INT_MIN);
                 ini.WriteInteger(w, "FontSize", INT_MIN);
             }
             ini.WriteInteger("Arrow1", "ArrowWidth", INT_MAX);
         }));

    // The station's file.
    seed("station", StationFile, iniText([](TCustomIniFile& ini) {
             ini.WriteInteger("main", "FirstChangeStart", 8);
             ini.WriteInteger("main", "DateIncrement", -1);
             ini.WriteFloat("main", "MIN_RVF", 1.5);
             ini.WriteString("MySQL", "Login", "operator");
             ini.WriteBool("MySQL", "SavePassword", true);
             ini.WriteString("MySQL", "Password", ScrambleText("52806"));
             ini.WriteString("OnColors", "Concentrat", "0x00800080");
             ini.WriteString("OnColors", "Water", "0x00FF0000");
             ini.WriteString("OffColors", "Coal", "0x00000000");
             ini.WriteInteger("PUF", "PUF_COM_speed", 19200);
             ini.WriteInteger("V120", "PKN_UnitID", 3);
         }));
    seed("station-beyond-shifts", StationFile, iniText([](TCustomIniFile& ini) {
             ini.WriteInteger("main", "FirstChangeStart", INT_MIN);
             ini.WriteInteger("main", "DateIncrement", INT_MAX);
             ini.WriteBool("MySQL", "SavePassword", true);
             ini.WriteString("MySQL", "Password", "0000000000000000000000000000000000000000000000000000");
             ini.WriteString("OnColors", "Concentrat", "0xFFFFFFFFFF");
         }));
}
