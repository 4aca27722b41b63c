// Fuzz target: the files the program reads besides its component streams, each read the way the
// program reads it and then used: a picture file or a picture compiled in (BMP, PNG, ...), drawn;
// the trend chart's pen file, the chart then exported; a graph screen's scale file read into its
// charts, which then take rows as the flotation screen converts them (the right scale) and are
// painted; the widgets' colour files read by each widget that keeps one, each widget then painted;
// the station's configuration file, read by the reader LoadSettings hands the main window's values to
// (ReadStationSettings), its values then used as the screens and link threads use them; a label's
// font file, the label then painted; the serial link's timing file, the link then exchanging with a
// device that never answers; the flotation journal's record in hand in the station's file,
// read as LoadSettings reads it and, when it is a record, written back as the exit writes it, which must
// give the same record and leave the file's other sections; and a report template with the picture it
// names, filled as a graph report fills it and shown, its page laid out and drawn.
//
// A damaged file must raise or be skipped, never compute beyond its types (the sanitizers stop on a
// wrapped int), nor take memory or time out of proportion to it (scripts/fuzz limits what an input
// may ask for at once, and how long it may take).
//
// Input: one byte choosing the reader, then the file.
#include "charts/LevelGraph.h"
#include "core/Global.h"
#include "core/Kvcrypt.h"
#include "core/MainView.h"
#include "core/StationSettings.h"
#include "gui/Dialogs.h"
#include "gui/ExtCtrls.h"
#include "gui/Forms.h"
#include "gui/Graphics.h"
#include "gui/StdCtrls.h"
#include "rtl/IniFiles.h"
#include "links/ICPLink.h"
#include "links/LinkSettings.h"
#include "links/PufLogInHandFile.h"
#include "links/VisionLink.h"
#include "screens/graphs/FormWebPrint.h"
#include "screens/graphs/GraphScales.h"
#include "sys/Serial.h"
#include "tests/fuzz/FuzzPrivateDir.h"
#include "tests/testlib/BmpFiles.h"
#include "widgets/Arrow.h"
#include "widgets/Barrel.h"
#include "widgets/DensMeter.h"
#include "widgets/OutField.h"
#include "widgets/Poligon.h"
#include "widgets/Pump.h"
#include "widgets/ShlamBox.h"
#include "widgets/TermoScale.h"
#include "widgets/Tolmerautil.h"
#include "widgets/WaterBox.h"
#include "widgets/WidgetFrame.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <QTextDocument>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- The private folder ------------------------------------------------------------------------------

// Made once per process, removed at exit; the input's file is written there under one name.
const fuzzsupport::PrivateDir& privateFolder() {
    static const fuzzsupport::PrivateDir dir("plantmon-fuzz-files");
    return dir;
}

const std::string& privateDir() { return privateFolder().Path(); }

std::string privatePath(const char* name) { return privateFolder().PathOf(name); }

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
    LabelFont,
    TimingFile,
    LogInHand,
    ReportTemplate,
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
        // The screens read one of the two forms of the file: most every chart's own section, the
        // flotation and single-chart screens the "<chart>Limits" sections. One file may hold both.
        TIniFile ini(path.c_str());
        LoadGraphScales(&ini, form.get());
        LoadLimitSections(&ini, charts, 2);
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

// ---- A label's font file ------------------------------------------------------------------------------------

// The panel's file, in the current folder as the screens have it: the private folder is the current
// one while the label reads (and only then: the fuzzer's own folders are named relative to the other).
class InPrivateDir {
public:
    InPrivateDir() {
        if (getcwd(back_, sizeof back_) && chdir(privateDir().c_str()) == 0) entered_ = true;
    }
    ~InPrivateDir() {
        if (entered_ && chdir(back_) != 0) std::abort();
    }
    InPrivateDir(const InPrivateDir&) = delete;
    InPrivateDir& operator=(const InPrivateDir&) = delete;
    bool Entered() const { return entered_; }

private:
    char back_[4096] = {};
    bool entered_ = false;
};

void readLabelFont(const std::string& bytes, bool write = false) {
    TPanel panel(nullptr);
    panel.SetName("PanelFuzz");
    Painted<TLabel> label(nullptr);
    label.SetName("LabelLevel");
    label.SetParent(&panel);
    label.SetCaption("Уровень, м");
    const InPrivateDir here;
    if (!here.Entered()) return;
    if (write) {
        label.Font()->SetSize(14);
        label.Font()->SetColor(clNavy);
        SaveControlFont(&label);
        return;
    }
    writeFile(privatePath("PanelFuzz.INI"), bytes);
    LoadControlFont(&label);
    label.Paint();
}

// ---- The station's configuration file -----------------------------------------------------------------------

// A use of what was read that raises is the screen's or the thread's business (a screen posts the
// error of its reload, a thread its link's status); the other uses go on.
void guarded(const std::function<void()>& use) {
    try {
        use();
    } catch (const Exception&) {
    }
}

// The shift rule's two numbers, as every history screen uses them: the periods of the day shown, their
// query condition, the shift table's month and the text of its start, and a graph screen's charts set
// to the period with a row just inside it.
void useShiftRule(const TStationSettings& s) {
    struct Restore {
        int first = FirstChangeStart, increment = DateIncrement;
        ~Restore() {
            FirstChangeStart = first;
            DateIncrement = increment;
        }
    } restore;
    FirstChangeStart = s.FirstChangeStart;
    DateIncrement = s.DateIncrement;
    const TDateTime day = EncodeDateTime(2010, 3, 15, 14, 30, 0, 0);
    for (int shift = 1; shift <= 3; ++shift) {
        guarded([&] {
            TDateTime start = 0, stop = 0;
            GetShiftPeriod(day, shift, start, stop);
            (void)MakeTimeRangeWhere(start, stop, true);
            (void)FormatDateTime("yyyy-mm-dd hh:00:00", start, TFormatSettings::Invariant());
        });
    }
    guarded([&] {
        TDateTime start = 0, stop = 0, unused = 0;
        GetShiftPeriod(day, 3, unused, stop);
        GetShiftPeriod(EncodeDate(2010, 3, 1), 3, start, unused);
        (void)MakeTimeRangeWhere(start, stop, false);
    });
    guarded([&] {
        TDateTime start = 0, stop = 0;
        GetShiftPeriod(day, 3, start, stop);
        TLevelGraph g(nullptr);
        g.Bitmap->SetSize(300, 150);
        g.SetDataStep(OneMinute);
        g.SetXLabelStep(2 * OneHour);
        g.SetNewIntervalAccepted(false);
        g.SetNewStartTime(start);
        g.SetNewStopTime(stop);
        g.SetNewCursorTime((start + stop) * 0.5);
        g.SetNewIntervalAccepted(true);
        g.ResetData();
        g.CalcRegion();
        (void)IncMinute(start, -1);
        g.AddPoint(0, start + OneHour, 10, false);
        g.ExportImage(300, 150, false);
    });
}

// The colours, as the diagrams give them to their groups of widgets and shade the flotation tanks.
void useColours(const TStationSettings& s) {
    Painted<TPoligon> poligon(nullptr);
    poligon.SetBounds(0, 0, 40, 40);
    Painted<TArrow> arrow(nullptr);
    arrow.SetBounds(0, 0, 40, 40);
    const TColorGroupRoutine colourPoligon = FindColorGroupRoutine("TPoligon");
    const TColorGroupRoutine colourArrow = FindColorGroupRoutine("TArrow");
    for (const TColor* set : {s.OnColors, s.OffColors}) {
        for (int i = 0; i < 8; ++i) {
            TColor lighter = 0, darker = 0;
            ShadeColor(set[i], lighter, darker);
            if (colourPoligon) colourPoligon(&poligon, set[i]);
            if (colourArrow) colourArrow(&arrow, darker);
        }
        poligon.Paint();
        arrow.Paint();
    }
}

// A pseudo-terminal stands for the ports the file names: a link opens it at the stored speed, as a link
// thread opens its port. The names themselves are only turned into device paths: no device of the
// machine is opened.
class Line {
public:
    Line() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) port_ = ptsname(master_);
    }
    ~Line() {
        if (master_ >= 0) close(master_);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    const std::string& Port() const { return port_; }

private:
    int master_ = -1;
    std::string port_;
};

template <class L>
void openAsThreadDoes(L& link, const AnsiString& storedPort, int speed) {
    static const Line line;
    (void)TSerialPort::DevicePath(storedPort);
    if (line.Port().empty()) return;
    link.SetPortName(line.Port().c_str());
    link.SetSpeed(speed);
    link.SetStatus("");
    link.SetActive(true);
    link.SetActive(false);
}

// The link settings, as the two link threads take them: each opens its port at the stored speed, and
// the Vision thread puts each unit id into the frames of its polls (their answers are not waited for
// here: the port is closed again first).
void useLinks(const TStationSettings& s) {
    TICPLink puf(nullptr);
    openAsThreadDoes(puf, s.PufComPort, s.PufComSpeed);
    TVisionLink vision(nullptr);
    openAsThreadDoes(vision, s.V120ComPort, s.V120ComSpeed);
    bool bits[2] = {};
    int values[2] = {};
    vision.SetUnitID(s.PKN_UnitID);
    vision.GetBitArray(10, 2, bits);
    vision.GetIntArray(50, 2, values, true);
    vision.SetUnitID(s.PUG_UnitID);
    vision.GetIntArray(55, 1, values, false);
}

// The file is read by the program's own reader, starting from the main window's defaults.
void readStationFile(const std::string& path) {
    const TMainView view;
    const TLinkSettings links;
    TStationSettings s;
    s.FirstChangeStart = 7;
    s.UserName = "root";
    s.HostName = "127.0.0.1";
    s.Password = "52806";
    s.MIN_RVF = view.MIN_RVF;
    std::copy(std::begin(view.OnColors), std::end(view.OnColors), s.OnColors);
    std::copy(std::begin(view.OffColors), std::end(view.OffColors), s.OffColors);
    s.PufComPort = links.PufComPort;
    s.PufComSpeed = links.PufComSpeed;
    s.PufIP = links.PufIP;
    s.V120ComPort = links.V120ComPort;
    s.V120ComSpeed = links.V120ComSpeed;
    s.PKN_UnitID = links.PKN_UnitID;
    s.PUG_UnitID = links.PUG_UnitID;
    {
        TIniFile ini(path.c_str());
        ReadStationSettings(&ini, s);
    }
    useShiftRule(s);
    useColours(s);
    useLinks(s);
}

// ---- The serial link's timing file ------------------------------------------------------------------------

// The flotation link's timing file, read as its open reads it, the link then exchanging once with a
// device that never answers (a pseudo-terminal of the input's own, whose far side takes the command and
// says nothing). The exchange gives up after the answer's second: a file that holds a read or a write
// longer is a finding (the target's time limit).
void readTimingFile(const std::string& path) {
    const Line silent;
    if (silent.Port().empty()) return;
    TICPLink link(nullptr);
    link.SetIniName(path.c_str());
    link.SetPortName(silent.Port().c_str());
    link.SetActive(true);
    AnsiString answer;
    link.SendCommand(answer);
    link.SetActive(false);
}

// ---- The flotation journal's record in hand -----------------------------------------------------------------

// Sections of the file other than the record's, each once, in file order.
std::vector<std::string> otherSections(const std::string& path) {
    TStringList names;
    TIniFile(path.c_str()).ReadSections(&names);
    std::vector<std::string> out;
    for (int i = 0; i < names.Count(); ++i)
        if (!AnsiSameText(names[i], PufLogInHandSection)) out.push_back(names[i].str());
    return out;
}

// What the next run compares with the controller's offer and counts rows by must come back as it was
// from the exit's own write, into the same file: a record that came back otherwise would be stored a
// second time, or never.
void readLogInHand(const std::string& path) {
    TPufLogInHand hand;
    {
        TIniFile ini(path.c_str());
        hand = ReadPufLogInHand(ini);
    }
    if (!hand.held) return;
    const std::vector<std::string> others = otherSections(path);
    WritePufLogInHand(path.c_str(), hand);
    TIniFile ini(path.c_str());
    const TPufLogInHand back = ReadPufLogInHand(ini);
    auto moment = [](TDateTime t) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", t, TFormatSettings::Invariant()); };
    if (!back.held || back.id.str() != hand.id.str() || back.moment.str() != hand.moment.str() ||
        back.message.str() != hand.message.str() || back.text.str() != hand.text.str() ||
        moment(back.postMoment) != moment(hand.postMoment) || back.rowsBefore != hand.rowsBefore ||
        back.written != hand.written || otherSections(path) != others) {
        std::fprintf(stderr, "the record in hand did not come back as it was written\n");
        std::abort();
    }
}

// ---- A report template and the picture it names ------------------------------------------------------------

// The input up to its first NUL is the template, what follows it the chart picture: the template is
// filled as a graph report fills it (its "type_tmp.BMP" names the picture, which "pic.BMP" beside the
// page names too) and the report window shows the page, whose document is then laid out and drawn, so
// every picture the page names is read. The pages are written to the current folder: the private one.
void readReportTemplate(const std::string& bytes) {
    const std::size_t nul = bytes.find('\0');
    const InPrivateDir here;
    if (!here.Entered()) return;
    writeFile(privatePath("Report.html"), bytes.substr(0, nul));
    writeFile(privatePath("pic.BMP"), nul == std::string::npos ? std::string() : bytes.substr(nul + 1));
    TStringList names, values;
    const char* const pairs[][2] = {
        {"QRLabelTitle", "Графики работы"}, {"QRLabelDate", "15.03.2010"}, {"QRLabelYName", "т/ч"},
        {"QRLabelY2Name", ""},              {"QRLabelXName", "Время"},     {"QRLabelG1", "Концентрат"},
        {"#818181", "#FF0000"},
    };
    for (const auto& [name, value] : pairs) {
        names.Add(name);
        values.Add(value);
    }
    names.Add("type_tmp.BMP");
    values.Add(privatePath("pic.BMP").c_str());
    struct Hook {
        TModalHook previous = SetModalHook([](TCustomForm* f) {
            if (auto* report = dynamic_cast<TFormWebPrint*>(f)) {
                QTextDocument* doc = report->CppWebBrowser1->Browser()->document();
                QImage page(320, 240, QImage::Format_RGB32);
                QPainter painter(&page);
                doc->setTextWidth(320);
                doc->drawContents(&painter, QRectF(0, 0, 320, 240));
            }
            f->SetModalResult(mrCancel);
        });
        ~Hook() { SetModalHook(std::move(previous)); }
    } hook;
    std::unique_ptr<TFormWebPrint> report(new TFormWebPrint(nullptr));
    report->LoadReportTemplate(privatePath("Report.html").c_str(), &names, &values);
    // A window shown makes the toolkit keep more of its own (its input devices), which is freed at exit
    // before what was registered earlier: the application goes first, again, from here on.
    static const bool freedFirst = [] {
        std::atexit([] { delete QCoreApplication::instance(); });
        return true;
    }();
    (void)freedFirst;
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
    case StationFile:
        readStationFile(path);
        break;
    case TimingFile:
        readTimingFile(path);
        break;
    case LogInHand:
        readLogInHand(path);
        break;
    case ReportTemplate:
        readReportTemplate(bytes);
        break;
    default:
        readLabelFont(bytes);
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
// the station's file with its keys, one whose numbers lie beyond what the shifts take, and one whose
// ports, speeds and unit ids no link takes; a label's font file as a label writes it, and one whose
// numbers lie beyond a font's; the serial link's timing file with its own values, the largest, and
// values that are no 32-bit numbers; report templates as shipped (in UTF-8 and in Windows-1251) with the
// chart picture they name, and one naming a picture whose header states more pixels than it holds.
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
        TLevelGraph* charts[2] = {};
        int i = 0;
        for (const char* name : {"LevelGraphRS", "LevelGraphRP"}) {
            auto* g = charts[i++] = new TLevelGraph(form.get());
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
        seed("graph-limit-sections", GraphScales,
             iniText([&](TCustomIniFile& ini) { SaveLimitSections(&ini, charts, 2); }));
    }
    seed("graph-limit-sections-beyond-line-index", GraphScales, iniText([](TCustomIniFile& ini) {
             ini.WriteFloat("LevelGraphRSLimits", "YMin", -1e19);
             ini.WriteFloat("LevelGraphRSLimits", "YMax", 1e19);
             ini.WriteFloat("LevelGraphRSLimits", "YLabelStep", 1);
             ini.WriteFloat("LevelGraphRSLimits", "RightYMin", -1e300);
             ini.WriteFloat("LevelGraphRSLimits", "RightYMax", 1e300);
             ini.WriteFloat("LevelGraphRSLimits", "RightScaleStep", 1e-300);
             ini.WriteString("LevelGraphRPLimits", "YMax", "inf");
         }));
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
    seed("station-links-beyond-ports", StationFile, iniText([](TCustomIniFile& ini) {
             ini.WriteString("PUF", "PUF_COM_port", "COM4294967296");
             ini.WriteInteger("PUF", "PUF_COM_speed", -1);
             ini.WriteString("V120", "COM_port", "../../COM1");
             ini.WriteInteger("V120", "PUF_COM_speed", INT_MAX);
             ini.WriteInteger("V120", "PKN_UnitID", INT_MIN);
             ini.WriteInteger("V120", "PUG_UnitID", 256);
         }));

    // Report templates with the chart picture they name.
    {
        const std::string page =
            "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
            "<title>График работы</title>\n</head>\n<body bgcolor=\"#FFFFFF\">\n"
            "<table width=\"100%\"><tr><td align=\"center\"><b>QRLabelTitle</b></td></tr>\n"
            "<tr><td align=\"center\">QRLabelDate</td></tr></table>\n<hr>\n"
            "<table><tr><td>QRLabelYName</td><td>QRLabelY2Name</td></tr>\n"
            "<tr><td colspan=\"2\"><img src=\"type_tmp.BMP\" width=\"620\" height=\"310\"></td></tr>\n"
            "<tr><td colspan=\"2\">QRLabelXName</td></tr>\n"
            "<tr><td width=\"40\" bgcolor=\"#818181\">&nbsp;</td><td>QRLabelG1</td></tr></table>\n"
            "<img src=\"pic.BMP\">\n</body>\n</html>\n";
        std::string page1251 = Utf8ToCp1251(page);
        page1251.replace(page1251.find("utf-8"), 5, "windows-1251");
        seed("report-template", ReportTemplate, page + '\0' + bmp);
        seed("report-template-1251", ReportTemplate, page1251 + '\0' + png);
        seed("report-template-lying-picture", ReportTemplate, page + '\0' + lying);
    }

    // A label's font file.
    readLabelFont("", true);
    seed("label-font", LabelFont, readFile(privatePath("PanelFuzz.INI")));
    seed("label-font-beyond-fonts", LabelFont, iniText([](TCustomIniFile& ini) {
             ini.WriteInteger("LabelLevel", "FontColor", INT_MIN);
             ini.WriteInteger("LabelLevel", "FontSize", INT_MAX);
             ini.WriteString("LabelLevel", "FontName", std::string(300, 'W').c_str());
         }));

    // The serial link's timing file: the link's own values, the largest, and values beyond 32 bits,
    // negative or no numbers.
    auto timing = [&](const char* name, const std::array<const char*, 5>& values) {
        seed(name, TimingFile, iniText([&](TCustomIniFile& ini) {
                 const char* keys[] = {"RInterval", "RMult", "RConst", "WMult", "WConst"};
                 for (std::size_t i = 0; i < values.size(); ++i) ini.WriteString("timeouts", keys[i], values[i]);
             }));
    };
    timing("timing-file", {"10", "7", "40", "3", "30"});
    timing("timing-file-largest", {"4294967295", "4294967295", "4294967295", "4294967295", "4294967295"});
    timing("timing-file-no-numbers", {"99999999999", "-1", "nan", "-0x10", "1e9"});
    // The flotation journal's record in hand in the station's file: as the exit writes one whose texts
    // would reshape the file as they stand (a line feed and a section of their own, blanks, quotes,
    // Windows-1251 bytes, a NUL), as the earlier writer left one in quotes, one whose text breaks off
    // in the middle of a code, and one whose moment lies before 1900 (below day zero).
    seed("log-in-hand", LogInHand, iniText([](TCustomIniFile& ini) {
             ini.WriteInteger("main", "FirstChangeStart", 7);
             static const char message[] = "\"Насос\"\n[main]\nFirstChangeStart=23 \xCD\xE0\0";
             TPufLogInHand hand;
             hand.held = true;
             hand.id = "17";
             hand.moment = " 08:02 [утро]";
             hand.message = AnsiString(message, sizeof message - 1);
             hand.text = hand.moment + " " + hand.message;
             hand.postMoment = EncodeDateTime(2024, 5, 1, 8, 2, 0, 0);
             hand.rowsBefore = 2;
             WritePufLogInHand(ini.FileName(), hand);
         }));
    seed("log-in-hand-quoted", LogInHand,
         "[main]\r\nFirstChangeStart=7\r\n[PUF_log_in_hand]\r\nID=\"17\"\r\nMoment=\"2024-05-01 08:02:00\"\r\n"
         "Message=\" \"line\t1\"\"\r\nPostMoment=2024-05-01 08:02:00\r\nText=\" \"line\t1\"\"\r\nRowsBefore=0\r\n"
         "Written=1\r\n");
    seed("log-in-hand-before-1900", LogInHand,
         "[PUF_log_in_hand]\r\nID=17\r\nMoment=1012-05-01 08:02:00\r\nMessage=a\r\nPostMoment=1012-05-01 08:02:00\r\n"
         "Text=a\r\nRowsBefore=0\r\nWritten=0\r\n");
    seed("log-in-hand-broken", LogInHand,
         "[PUF_log_in_hand]\r\nID=17\r\nMoment=%~08%3\r\nMessage=a\r\nPostMoment=2024-05-01 08:02:00\r\nText=a\r\n"
         "RowsBefore=0\r\nWritten=0\r\n");
}
