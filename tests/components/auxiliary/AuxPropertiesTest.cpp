// The auxiliary components' published properties: their order, each one's default, and a value set
// on one component read back into another from a component stream and through the property storage.
#include "components/auxiliary/ArcManager.h"
#include "components/auxiliary/HimArcMan.h"
#include "components/auxiliary/IniDataSet.h"
#include "components/auxiliary/MonGraph.h"
#include "components/auxiliary/Spectr.h"

#include "rtl/FileUtils.h"

#include "testlib/DamagedSizes.h"
#include "testlib/PublishedProperties.h"
#include "testlib/TempDir.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace {

using proptest::Row;
using Names = std::vector<std::string>;

// Gives CheckRows one factory per class: each instantiation builds that component under the owner
// it is passed, so the rows can be checked on more than one instance of the class.
template <class C>
TComponent* make(TComponent* owner) {
    return new C(owner);
}

// Pens and fonts are compared on what the rows name of them. A pen or brush keeps what differs from
// a new pen's or brush's values (a white pen set black is not kept, as in the class library).
TEST(AuxProperties, TrendControl) {
    // Made ready before CheckRows, which creates the trend controls.
    guitest::EnsureApp();
    // Each row names a property, its default as text and a value set on one component that another
    // must read back. A nullptr stands where that column has no value, as for read-only counters
    // or times taken when the chart is made. Pen and font values list only the sub-values the row
    // names, such as "Color=65535;Width=1".
    proptest::CheckRows(make<TMonGraph>, {
                                             {"GraphCount", "3", "5"},
                                             {"GraphSize", "720", "360"},
                                             {"CurrentGraph", "0", "2"},
                                             {"CurrentGraphPen", "Color=65535;Width=1", "Color=255;Width=3"},
                                             {"YMin", "0", "-10"},
                                             {"YMax", "32768", "500"},
                                             {"AutoYLimit", "0", "1"},
                                             {"AutoYMin", "0", nullptr},
                                             {"AutoYMax", "0", nullptr},
                                             {"KeepAutoLimits", "0", "1"},
                                             {"EnableAutoYMin", "0", "1"},
                                             {"EnablePresentArray", "0", "1"},
                                             {"YLabelOptimum", "5", "8"},
                                             {"NetDY", "5000", "250"},
                                             {"NetDX", "60", "30"},
                                             {"LabelDY", "5000", "100"},
                                             {"LabelDX", "60", "120"},
                                             {"MiniLabelStep", "2", "4"},
                                             {"MiniLabelsTime", "0.0138888888888889", "0.0416666666666667"},
                                             {"StartDateTime", nullptr, "40314.25"},
                                             {"StopDateTime", nullptr, "40314.75"},
                                             {"StartDate", nullptr, "40300"},
                                             {"StartTime", nullptr, "0.5"},
                                             {"StopDate", nullptr, "40400"},
                                             {"StopTime", nullptr, "0.25"},
                                             {"IntervalSize", "720", "3600"},
                                             {"RealInterval", "0", "1"},
                                             {"CursorX", "0", "100"},
                                             {"AbsCursorSecond", "0", "240"},
                                             {"CursorTime", nullptr, "40314.5"},
                                             {"CursorY", "0", "123.5"},
                                             {"DemoData", "0", "1"},
                                             {"AddX", "30", "40"},
                                             {"AddY", "20", "25"},
                                             {"AddScale", "15", "5"},
                                             {"AxisWidth", "2", "3"},
                                             {"LabelH", "5", "7"},
                                             {"EdgeLen", "10", "12"},
                                             {"GrColor", "12632256", "8421504"},
                                             {"AxisColor", "0", "255"},
                                             {"AlarmColor", "0", "65280"},
                                             {"Transparent", "0", "1"},
                                             {"ViewNet", "1", "0"},
                                             {"LabelNet", "0", "1"},
                                             {"ShowAxis", "0", "1"},
                                             {"ShowBorder", "0", "1"},
                                             {"ShowCursor", "0", "1"},
                                             {"ShowScaleY", "0", "1"},
                                             {"ShowZero", "1", "0"},
                                             {"ShowMiniLabels", "0", "1"},
                                             {"AbsPointNet", "0", "1"},
                                             {"StepOut", "0", "1"},
                                             {"NetPen", "Color=0;Width=1", "Color=16711680;Width=2"},
                                             {"BorderPen", "Color=0;Style=0", "Color=128;Style=2"},
                                             {"CursorPen", "Color=0;Mode=15", "Color=255;Mode=14"},
                                             {"ScaleFont", nullptr, "Name=Arial;Height=-17"},
                                             {"ShowScaleX", "0", "1"},
                                             {"ShowFlipAxisX", "0", "1"},
                                             {"ShowFlipAxisY", "0", "1"},
                                             {"Align", "0", "5"},
                                             {"TabStop", "0", "1"},
                                             {"Visible", "1", "0"},
                                         });
}

// RightViewLimit's default of 511 is the last index of a chart whose default Size is 512. The
// three-part ViewMode, FillMode and GistogramMode flags are each checked alone, one row at a time.
TEST(AuxProperties, SpectrumChart) {
    guitest::EnsureApp();
    // PicList is compared as the text given. PickCount has no value to set, so only its default of
    // 0 is checked.
    proptest::CheckRows(make<TSpectr>, {
                                           {"Size", "512", "256"},
                                           {"YMin", "0", "5"},
                                           {"YMax", "50", "80"},
                                           {"ScaleXStep", "0.5", "0.25"},
                                           {"ScaleYStep", "10", "20"},
                                           {"ScaleXFormat", "#0.0", "#0.00"},
                                           {"ScaleYFormat", "####0", "###0"},
                                           {"ScaleXTop", "5", "8"},
                                           {"SpectrLeft", "50", "60"},
                                           {"SpectrTop", "10", "12"},
                                           {"SpectrSubWidth", "30", "20"},
                                           {"SpectrSubHeight", "30", "40"},
                                           {"LeftViewLimit", "0", "20"},
                                           {"RightViewLimit", "511", "300"},
                                           {"ViewWindowSum", "0", nullptr},
                                           {"CursorPosition", "0", "100"},
                                           {"LeftLimit", "0", "10"},
                                           {"RightLimit", "100", "200"},
                                           {"ShowLeftLimit", "0", "1"},
                                           {"ShowRightLimit", "0", "1"},
                                           {"ShowNet", "1", "0"},
                                           {"ShowScaleX", "1", "0"},
                                           {"ShowScaleY", "1", "0"},
                                           {"ShowCursor", "0", "1"},
                                           {"CrossCursor", "0", "1"},
                                           {"ShowPics", "0", "1"},
                                           {"GistogramMode", "0", "1"},
                                           {"ViewMode", "0", "1"},
                                           {"FillMode", "0", "1"},
                                           {"AutoYMin", "0", "1"},
                                           {"AutoYMax", "0", "1"},
                                           {"AutoYScale", "0", "1"},
                                           {"AutoSpectrLeft", "0", "1"},
                                           {"MoveOnRightClick", "0", "1"},
                                           {"HasFocus", "0", "1"},
                                           {"WheelCounter", "0", "120"},
                                           {"DemoData", "0", "1"},
                                           {"PicList", "", "10[15]20,40[44]50"},
                                           {"PickCount", "0", nullptr},
                                           {"Brush", "Color=8421504", "Color=255"},
                                           {"SpBackBrush", "Color=8388608;Style=0", "Color=0;Style=1"},
                                           {"SpBrush", "Color=65535", "Color=65280"},
                                           {"SpPen", "Color=65535;Width=1", "Color=255;Width=2"},
                                           {"Pic0Brush", "Color=255", "Color=128"},
                                           {"Pic1Brush", "Color=128", "Color=32768"},
                                           {"NetPen", "Color=16777215;Style=0", "Color=8421504;Style=2"},
                                           {"CursorPen", "Color=16777215", "Color=255"},
                                           {"LeftLimitPen", "Color=0;Width=1", "Color=255;Width=2"},
                                           {"RightLimitPen", "Color=0", "Color=16711680"},
                                           {"ScalePen", "Width=2", "Width=3"},
                                           {"ScaleXFont", nullptr, "Name=Arial;Height=-15"},
                                           {"ScaleYFont", nullptr, "Height=-19"},
                                           {"Align", "0", "2"},
                                           {"Visible", "1", "0"},
                                       });
}

// FlushInterval starts at 1800 but a stream leaves it out at 600, so an archive set to 600 comes
// back at 1800, as the class library's archives do. Active and Writed open or write the file when
// set; the counters and the record read are the archive's own.
TEST(AuxProperties, DayArchives) {
    // The rows both archive classes share. They need not follow the published order: FlushInterval
    // stands fourth here but later in THimArcManager, and WrCh0 is added at the end. The order
    // itself is checked by OwnNames below. FlushInterval's row carries a fourth value, 600, the
    // one a stream leaves out.
    const std::vector<Row> shared = {
        {"Active", "0", nullptr},
        {"FileName", ".\\temp.bin", "arc\\plant.bin"},
        {"ArcSize", "366", "30"},
        {"FlushInterval", "1800", "900", "600"},
        {"TotalUsed", "0", nullptr},
        {"TotalFree", "366", nullptr},
        {"FirstDay", "0", nullptr},
        {"LastDay", "0", nullptr},
        {"ReadCursor", "0", "40314.5"},
        {"WriteCursor", "0", "40314.25"},
        {"WriteCounter", "0", nullptr},
        {"WrCh1", "0", "1200"},
        {"WrCh2", "0", "7"},
        {"Writed", "0", nullptr},
        {"RdCh0", "0", nullptr},
        {"RdCh1", "0", nullptr},
        {"RdCh2", "0", nullptr},
        {"RdStatus", "0", nullptr},
    };
    // TArcManager adds WrCh0 up to 65535 and six coefficient properties, rK1 to rK3 defaulting to
    // 1 and rC1 to rC3 defaulting to 0.
    std::vector<Row> arc = shared;
    arc.insert(arc.end(), {{"WrCh0", "0", "65535"},
                           {"rK1", "1", "2.5"},
                           {"rK2", "1", "0.5"},
                           {"rK3", "1", "3"},
                           {"rC1", "0", "-1.5"},
                           {"rC2", "0", "4"},
                           {"rC3", "0", "0.25"}});
    proptest::CheckRows(make<TArcManager>, arc);
    std::vector<Row> him = shared;
    // THimArcManager has no coefficients, and its WrCh0 row sets -1 rather than 65535.
    him.push_back({"WrCh0", "0", "-1"});
    proptest::CheckRows(make<THimArcManager>, him);

    // OwnNames lists what the class itself publishes, in order: 25 names for TArcManager, which
    // are the 19 shared ones plus rK1..rC3.
    EXPECT_EQ(proptest::OwnNames(TArcManager::StaticClass()),
              (Names{"Active", "FileName", "ArcSize", "FlushInterval", "TotalUsed", "TotalFree", "FirstDay", "LastDay",
                     "ReadCursor", "WriteCursor", "WriteCounter", "WrCh0", "WrCh1", "WrCh2", "Writed", "RdCh0", "RdCh1",
                     "RdCh2", "RdStatus", "rK1", "rK2", "rK3", "rC1", "rC2", "rC3"}));
    // The same 19 shared names, except that FlushInterval comes after WriteCursor rather than
    // after ArcSize.
    EXPECT_EQ(proptest::OwnNames(THimArcManager::StaticClass()),
              (Names{"Active", "FileName", "ArcSize", "TotalUsed", "TotalFree", "FirstDay", "LastDay", "ReadCursor",
                     "WriteCursor", "FlushInterval", "WriteCounter", "WrCh0", "WrCh1", "WrCh2", "Writed", "RdCh0",
                     "RdCh1", "RdCh2", "RdStatus"}));

    // The target starts at 900 so that a missing value can be told apart from a value written. If
    // 600 had been stored, the target would read 600. Since it stays at 900, the stream left
    // FlushInterval out.
    TArcManager from(nullptr), to(nullptr);
    from.SetFlushInterval(600);
    to.SetFlushInterval(900);
    // The stream is rewound after writing, because WriteComponent leaves the position at its end
    // and ReadComponent reads from the current position.
    TMemoryStream stream;
    stream.WriteComponent(&from);
    stream.SetPosition(0);
    stream.ReadComponent(&to);
    EXPECT_EQ(to.FlushInterval(), 900) << "600 is not stored";
}

// The store is checked without EnsureApp. FieldList's default of "RecordTime" is a single name,
// and the set value is the comma text of three names.
TEST(AuxProperties, IniRecordStore) {
    proptest::CheckRows(make<TIniDataSet>, {
                                               {"RootDir", "", "D:\\Data"},
                                               {"TableName", "", "Flot"},
                                               {"FileExt", ".KVD", ".INI"},
                                               {"DayToDir", "1", "0"},
                                               {"HourToFile", "1", "0"},
                                               {"AppendMode", "1", "0"},
                                               {"FieldList", "RecordTime", "RecordTime,Ash,Moisture"},
                                               {"DinamicFieldList", "0", "1"},
                                               {"RangeMin", "0", "40314"},
                                               {"RangeMax", "0", "40315.5"},
                                               {"RangeIsOn", "0", "1"},
                                               {"Active", "0", nullptr},
                                               {"RecordCount", "0", "12"},
                                               {"RecordNumber", "0", "3"},
                                               {"LocalRecordCount", "0", "4"},
                                               {"LocalRecordNumber", "0", "1"},
                                           });
    // A store read back has a field for each name it reads.
    TIniDataSet from(nullptr), to(nullptr);
    // Three names given as comma text become three entries of the field list written to the
    // stream.
    TStringList names;
    names.SetCommaText("RecordTime,Ash,Moisture");
    from.SetFieldList(&names);
    TMemoryStream stream;
    stream.WriteComponent(&from);
    stream.SetPosition(0);
    // Reading the list back must also build the fields. FieldByName is asserted non-null before it
    // is dereferenced.
    stream.ReadComponent(&to);
    ASSERT_NE(to.FieldByName("Moisture"), nullptr);
    EXPECT_EQ(to.FieldByName("Moisture")->FieldName(), "Moisture");

    // A field publishes only its five typed accessors.
    EXPECT_EQ(proptest::OwnNames(TIniField::StaticClass()),
              (Names{"AsString", "AsFloat", "AsInteger", "AsBool", "AsDateTime"}));
}

// A stored chart whose size was damaged: it publishes the charts' sizes, takes any value and writes
// the one it is given.
class TDamagedChart : public TComponent {
    // Gives the class the StaticClass under which its two properties are registered below.
    PLANTMON_CLASS(TDamagedChart, TComponent)
public:
    using TComponent::TComponent;
    // Held as long long so that a stored size beyond the int range reaches the stream unchanged,
    // rather than being cut to fit an int first.
    long long Size() const { return size_; }
    void SetSize(long long v) { size_ = v; }
    // The name of the one property this component stores. It is set per case, so a stream carries
    // either Size or GraphSize, never both.
    AnsiString written;

private:
    // Starts at 0; each case sets it before writing.
    long long size_ = 0;
};

// Runs at static initialisation. Both properties read and write the same size_, typed as tkInteger
// "Integer". Each Stored predicate compares `written` with its own name (a literal, so the
// captured pointer stays valid), which makes exactly one of the two stored.
const bool damagedChartRegistered = [] {
    std::vector<TPropInfo> props;
    for (const char* name : {"Size", "GraphSize"}) {
        props.push_back(MakeProperty<TDamagedChart>(name, TypeInfoOf(tkInteger, "Integer"), &TDamagedChart::Size,
                                                    &TDamagedChart::SetSize));
        props.back().Stored = [name](TObject* o) { return static_cast<TDamagedChart*>(o)->written == name; };
    }
    RegisterPublishedProperties(TDamagedChart::StaticClass(), std::move(props));
    return true;
}();

// A chart keeps a count and an energy per channel, a minimum, maximum, alarm and mark per column:
// a size read from a stream takes memory in proportion, so one beyond the widest plot is not taken,
// whichever reader meets it, and the arrays keep the size the chart has.
TEST(AuxProperties, ChartSizesFromADamagedStreamKeepWithinTheWidestPlot) {
    // Asserting the flag ties the test to the registration having run.
    ASSERT_TRUE(damagedChartRegistered);
    guitest::EnsureApp();
    // Sizes up to MaxSize or MaxGraphSize are taken as stored. A larger value, or 0 for Size,
    // leaves the chart's default: MaxSize + 1 still reads back as 512 and 34560000 as 720.
    const struct {
        const char* property;
        long long stored;
        int expected;
    } cases[] = {
        {"Size", 256, 256},
        {"Size", TSpectr::MaxSize, TSpectr::MaxSize},
        {"Size", TSpectr::MaxSize + 1LL, 512},
        {"Size", 20000000, 512},
        {"Size", 2147483647, 512},
        {"Size", 0, 512},
        {"GraphSize", TMonGraph::MaxGraphSize, TMonGraph::MaxGraphSize},
        {"GraphSize", 34560000, 720},
        {"GraphSize", 2147483647, 720},
    };
    for (const auto& c : cases) {
        // Each case is read twice, once from a component stream and once through the property
        // storage, since either reader may meet a damaged size.
        for (const bool storage : {false, true}) {
            SCOPED_TRACE(std::string(c.property) + " = " + std::to_string(c.stored) +
                         (storage ? " through the property storage" : " from a component stream"));
            // Two owners so that the writer and the reader are different components. Both are
            // named "Comp1" so the stored path resolves on the reading side.
            proptest::Owner from, to;
            auto* damaged = new TDamagedChart(from.form);
            damaged->SetName("Comp1");
            damaged->SetSize(c.stored);
            damaged->written = c.property;
            const bool spectrum = std::string(c.property) == "Size";
            // A "Size" row is read into a spectrum and a "GraphSize" row into a trend, matching
            // the class that publishes each name.
            TControl* chart = spectrum ? static_cast<TControl*>(new TSpectr(to.form)) : new TMonGraph(to.form);
            chart->SetName("Comp1");
            chart->SetParent(to.form);
            if (storage) {
                // StoreAndRead stores only the named property from the first form and reads it
                // into the second form's same-named component.
                proptest::StoreAndRead(AnsiString("Comp1.<P>.") + c.property, from.form, to.form);
            } else {
                TMemoryStream stream;
                stream.WriteComponent(damaged);
                stream.SetPosition(0);
                // ReadComponent fills the existing chart. Its name and class need not match the
                // writer's, because only the values are read.
                stream.ReadComponent(chart);
            }
            if (spectrum) {
                auto* s = static_cast<TSpectr*>(chart);
                ASSERT_EQ(s->Size(), c.expected);
                const int last = c.expected - 1;
                // The expected energy at the last index depends on the size: with 512, index 511
                // must give 511 × 3.5 / 512 ≈ 3.4932. Writing Counts()[last] then touches the end
                // of the counts array, so every array must hold the size the chart reports.
                EXPECT_DOUBLE_EQ(s->Energy(last), last * (3.5 / c.expected)) << "the arrays have the chart's size";
                s->Counts()[last] = 1;
            } else {
                auto* g = static_cast<TMonGraph*>(chart);
                ASSERT_EQ(g->GraphSize(), c.expected);
                // Adds 7 at position c.expected and reads it back there, so the trend's arrays
                // must reach that far. For 720 that is position 720 of graph 0.
                g->AddPoint(c.expected, 0, 7, false);
                EXPECT_EQ(g->GetGraphPoint(0, c.expected), 7) << "the arrays have the chart's size";
            }
        }
    }
}

// A chart's sides and fonts as a damaged stream gives them: a side keeps within MaxControlSide and a
// font within MaxFontHeight, so painting the chart costs its pictures at that size, and a chart
// larger than a picture may be skips its paint, whichever reader meets the values.
TEST(AuxProperties, ChartSidesAndFontsFromADamagedStreamCostPicturesOfWhatCanShow) {
    // Each Value holds a path, the value stored and the value that must be read. In the
    // least-height cases the stored Height of 60 also ends at MaxControlSide, because the least
    // height, itself held at MaxControlSide, raises it.
    ASSERT_TRUE(damaged::Registered);
    using damaged::Value;
    const auto spectrum = [](TComponent* owner) -> TControl* { return new TSpectr(owner); };
    const auto trend = [](TComponent* owner) -> TControl* { return new TMonGraph(owner); };
    const struct {
        const char* name;
        std::function<TControl*(TComponent*)> make;
        std::vector<Value> values;
    } cases[] = {
        {"spectrum, its least height", spectrum,
         {{"Constraints.MinHeight", 1 << 30, MaxControlSide}, {"Height", 60, MaxControlSide}}},
        {"trend, its least height", trend,
         {{"Constraints.MinHeight", 1 << 30, MaxControlSide}, {"Height", 60, MaxControlSide}}},
        {"spectrum, its height and width", spectrum,
         {{"Width", INT_MAX, MaxControlSide}, {"Height", INT_MAX, MaxControlSide}}},
        {"trend, its least width and height", trend,
         {{"Constraints.MinWidth", 1 << 30, MaxControlSide}, {"Constraints.MinHeight", 40000, MaxControlSide}}},
        {"spectrum, its axis font", spectrum, {{"ScaleXFont.Height", 1 << 30, MaxFontHeight}}},
        {"trend, its scale font", trend, {{"ScaleFont.Height", INT_MIN, -MaxFontHeight}}},
        {"spectrum, its font", spectrum, {{"Font.Height", INT_MAX, MaxFontHeight}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // CheckReadAndPainted reads the values along each of StoreAndReadPaths, then paints the
        // chart.
        damaged::CheckReadAndPainted(c.make, c.values, proptest::StoreAndReadPaths);
    }
}

// Values as a damaged stream gives them, beyond what any setter of the program keeps: an integer, a
// number, a flag or a text, by property path.
using StoredValue = std::pair<const char*, std::variant<long long, double, bool, const char*>>;

// Writes each path and then its value as the variant's alternative: integer, float, boolean, or,
// as the only remaining case, a string from const char*. A long long is written whole, which can
// be beyond any setter's range.
void WriteValues(TWriter& w, const std::vector<StoredValue>& values) {
    for (const auto& [path, value] : values) {
        w.WriteStr(path);
        if (auto* n = std::get_if<long long>(&value)) w.WriteInteger(*n);
        else if (auto* d = std::get_if<double>(&value)) w.WriteFloat(*d);
        else if (auto* b = std::get_if<bool>(&value)) w.WriteBoolean(*b);
        else w.WriteString(std::get<const char*>(value));
    }
}

// A component-stream layout. The header taken from `like` names its class and name so
// ReadComponent accepts the stream into that component. The first list end closes the properties
// and the second closes the empty list of children.
void WriteStored(TMemoryStream& stream, TComponent* like, const std::vector<StoredValue>& values) {
    TWriter w(&stream);
    w.WriteSignature();
    w.WriteComponentHeader(like);
    WriteValues(w, values);
    w.WriteListEnd();
    w.WriteListEnd();
}

// Stored numbers of the charts and the record store at the ends of the int range: each is taken to
// its bound when read, and painting the chart (on a shown form) or stepping through the store then
// computes with numbers that fit, which the sanitizers would stop on otherwise.
TEST(AuxProperties, StoredNumbersBeyondTheirBoundsAreTakenToThemAndComputeWithinThem) {
    // The scratch current directory makes the relative "data" directory of the last case local to
    // this test. The recorder counts message boxes, and none may appear across all cases.
    guitest::EnsureApp();
    testlib::ScratchCurrentDir dir{"plantmon-aux-bounds"};
    guitest::MessageBoxRecorder boxes;
    // Widened to long long so the variant holds the exact ends of the int range.
    const long long lo = INT_MIN, hi = INT_MAX;
    const auto spectrum = [](TComponent* owner) -> TComponent* { return new TSpectr(owner); };
    const auto trend = [](TComponent* owner) -> TComponent* { return new TMonGraph(owner); };
    const auto store = [](TComponent* owner) -> TComponent* { return new TIniDataSet(owner); };
    const struct {
        const char* name;
        std::function<TComponent*(TComponent*)> make;
        std::vector<StoredValue> stored;
        // `kept` lists the value each path must hold once read. `then` runs extra steps on the
        // read component, and nullptr means none.
        std::vector<std::pair<const char*, long long>> kept;
        std::function<void(TComponent*)> then;
    } cases[] = {
        {"spectrum, its margins and the gap under it",
         spectrum,
         {{"SpectrLeft", lo}, {"SpectrSubWidth", lo}, {"SpectrTop", hi}, {"SpectrSubHeight", lo}, {"ScaleXTop", hi},
          {"ShowCursor", true}, {"CrossCursor", true}, {"ShowLeftLimit", true}},
         {{"SpectrLeft", -MaxControlSide},
          {"SpectrSubWidth", -MaxControlSide},
          {"SpectrTop", MaxControlSide},
          {"SpectrSubHeight", -MaxControlSide},
          {"ScaleXTop", MaxControlSide}},
         nullptr},
        {"spectrum, its wheel counter turned on past the int range",
         spectrum,
         {{"WheelCounter", hi}},
         {{"WheelCounter", hi}},
         [](TComponent* c) {
             // An empty OnCursorMove is assigned before the wheel messages. The wheel delta is the
             // high word of WPARAM.
             auto* s = static_cast<TSpectr*>(c);
             s->OnCursorMove = [](TObject*) {};
             s->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, 120));
             // One more notch up from INT_MAX leaves the counter at INT_MAX rather than wrapping,
             // and one notch down from INT_MIN leaves it at INT_MIN.
             EXPECT_EQ(s->WheelCounter(), INT_MAX);
             s->SetWheelCounter(INT_MIN);
             s->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -120));
             EXPECT_EQ(s->WheelCounter(), INT_MIN);
         }},
        {"trend, its margins, marks, axis and border",
         trend,
         {{"AddScale", lo}, {"AddX", hi}, {"AddY", lo}, {"LabelH", hi}, {"EdgeLen", lo}, {"AxisWidth", hi},
          {"BorderPen.Width", hi}, {"ShowAxis", true}, {"ShowBorder", true}, {"LabelNet", true},
          {"ShowScaleX", true}, {"ShowScaleY", true}, {"ShowCursor", true}},
         {{"AddScale", -MaxControlSide},
          {"AddX", MaxControlSide},
          {"AddY", -MaxControlSide},
          {"LabelH", MaxControlSide},
          {"EdgeLen", -MaxControlSide},
          {"AxisWidth", MaxControlSide}},
         nullptr},
        {"trend, an interval from 1899 to 1982",
         trend,
         {{"StartDateTime", 0.0}, {"StopDateTime", 30000.0}, {"ShowScaleX", true}, {"ShowCursor", true}},
         {{"IntervalSize", TMonGraph::MaxIntervalSize}},
         [](TComponent* c) {
             // Day 0 to day 30000 is more seconds than MaxIntervalSize, so the interval is held at
             // that bound. A cursor second of INT_MAX then lands on the interval's last second,
             // MaxIntervalSize - 1.
             auto* g = static_cast<TMonGraph*>(c);
             g->SetAbsCursorSecond(INT_MAX);
             EXPECT_EQ(g->AbsCursorSecond(), TMonGraph::MaxIntervalSize - 1);
         }},
        // The stop placed by the interval gives it back as the start's whole seconds round (towards
        // zero), a second short of the bound.
        {"trend, an interval of the least int", trend, {{"IntervalSize", lo}},
         {{"IntervalSize", -TMonGraph::MaxIntervalSize + 1}},
         [](TComponent* c) {
             // With the interval read back as negative, a cursor second of 5 is held at 0.
             auto* g = static_cast<TMonGraph*>(c);
             g->SetAbsCursorSecond(5);
             EXPECT_EQ(g->AbsCursorSecond(), 0);
         }},
        {"record store, on a record past its last", store, {{"RecordNumber", hi}},
         {{"RecordNumber", TIniDataSet::MaxRecords - 1}},
         [](TComponent* c) { EXPECT_FALSE(static_cast<TIniDataSet*>(c)->Next()); }},
        {"record store, on a record before its first", store, {{"RecordNumber", lo}}, {{"RecordNumber", 0}},
         [](TComponent* c) { EXPECT_FALSE(static_cast<TIniDataSet*>(c)->Prior()); }},
        {"record store, counting every record it can",
         store,
         {{"RootDir", "data"}, {"TableName", "T"}, {"RecordCount", hi}, {"LocalRecordCount", lo},
          {"LocalRecordNumber", lo}},
         {{"RecordCount", TIniDataSet::MaxRecords}, {"LocalRecordCount", 0}, {"LocalRecordNumber", -1}},
         [](TComponent* c) {
             // RecordCount is held at MaxRecords, LocalRecordCount at 0 and LocalRecordNumber at
             // -1. Append then reports failure and creates no directory under RootDir.
             EXPECT_FALSE(static_cast<TIniDataSet*>(c)->Append(EncodeDate(2010, 5, 17)));
             EXPECT_FALSE(DirectoryExists("data")) << "a store that counts no more writes nothing";
         }},
    };
    // Each case gets its own owner, so a read that fails in one case leaves the others unaffected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proptest::Owner owner;
        TComponent* component = c.make(owner.form);
        component->SetName("Comp1");
        // Only controls are parented, sized and shown so they can be painted. The record store is
        // not a TControl, so the cast is null and those steps are skipped.
        auto* control = dynamic_cast<TControl*>(component);
        if (control) {
            control->SetParent(owner.form);
            control->SetBounds(0, 0, 200, 120);
            owner.form->SetBounds(0, 0, 300, 200);
            guitest::ShowForm(owner.form);
        }
        TMemoryStream stream;
        // The stream is written with the component as its own header, so ReadComponent reads the
        // values back into that same instance.
        WriteStored(stream, component, c.stored);
        stream.SetPosition(0);
        ASSERT_NO_THROW(stream.ReadComponent(component));
        // Each kept value is compared through damaged::ValueAt, with the path streamed on failure.
        for (const auto& [path, value] : c.kept) EXPECT_EQ(damaged::ValueAt(component, path), value) << path;
        if (c.then) c.then(component);
        if (control) {
            // Repaint and Settle make the shown chart paint with the values just read.
            owner.form->Repaint();
            guitest::Settle();
        }
    }
    EXPECT_EQ(boxes.Count(), 0);
}

// The property storage's layout of one component's values: the form's entry without values of its
// own, then the component's.
void WriteStoredProperties(TMemoryStream& stream, TComponent* form, TComponent* like,
                           const std::vector<StoredValue>& values) {
    // The form's header is followed at once by a list end, so the form has no values. The three
    // list ends after the component's values close its properties, its children and the form's
    // children, in that order.
    TWriter w(&stream);
    w.WriteSignature();
    w.WriteComponentHeader(form);
    w.WriteListEnd();
    w.WriteComponentHeader(like);
    WriteValues(w, values);
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
}

// A stored trend whose start is no number: the value that fails is not kept, whichever reader meets
// it, so an interval of 34 years stored after it (which only the property storage goes on to)
// still gets the time step of its length, and its picture walks no more labels than the control
// has pixels (with a step of seconds it would walk a hundred million).
TEST(AuxProperties, AStoredTimeThatFailsIsNotKeptAndTheTimeStepFollowsTheInterval) {
    guitest::EnsureApp();
    // The NaN start comes first, so a reader that stops at the first failure never reaches the
    // interval or ShowScaleX.
    const std::vector<StoredValue> stored = {{"StartDateTime", std::numeric_limits<double>::quiet_NaN()},
                                             {"IntervalSize", static_cast<long long>(TMonGraph::MaxIntervalSize)},
                                             {"ShowScaleX", true}};
    for (const bool storage : {false, true}) {
        SCOPED_TRACE(storage ? "through the property storage" : "from a component stream");
        proptest::Owner owner;
        owner.form->SetName("Form1");
        auto* g = new TMonGraph(owner.form);
        g->SetName("Comp1");
        g->SetParent(owner.form);
        g->SetBounds(0, 0, 200, 120);
        // An interval of 40 gives the shortest step of 10. The step the test asserts later can
        // only come from the stored or set interval.
        g->SetIntervalSize(40);
        ASSERT_EQ(g->TimeStep(), 10) << "the shortest step";
        // Captured so that both readers can be shown to leave the start as it was after the NaN.
        const TDateTime start = g->StartDateTime();
        TMemoryStream stream;
        if (storage) {
            WriteStoredProperties(stream, owner.form, g, stored);
            stream.SetPosition(0);
            // The property storage reader goes on past the value that fails and reads the interval
            // stored after it, so it throws nothing.
            TPropReaderGx reader(&stream);
            ASSERT_NO_THROW(reader.ReadOwnerProperties(owner.form));
        } else {
            WriteStored(stream, g, stored);
            stream.SetPosition(0);
            // The component stream stops with EReadError at the NaN. The interval and scale flag
            // it never reached are then set directly, so both paths end in the same state.
            EXPECT_THROW(stream.ReadComponent(g), EReadError);
            g->SetIntervalSize(TMonGraph::MaxIntervalSize);
            g->SetShowScaleX(true);
        }
        EXPECT_EQ(g->StartDateTime(), start);
        ASSERT_EQ(g->IntervalSize(), TMonGraph::MaxIntervalSize);
        // 2592000 seconds is 30 days. Dividing MaxIntervalSize by it gives the 414 labels, so both
        // the line and text operations stay within the control's width.
        ASSERT_EQ(g->TimeStep(), 2592000) << "the longest step, 414 labels";
        TBitmap picture;
        TCanvasRecorder recorder;
        picture.Canvas()->SetRecorder(&recorder);
        // The canvas recorder counts the drawing operations the export makes.
        g->ExportImage(&picture, true, true);
        EXPECT_LE(recorder.OfKind(TCanvasOpKind::LineTo).size(), static_cast<std::size_t>(g->Width()));
        EXPECT_LE(recorder.OfKind(TCanvasOpKind::TextOut).size(), static_cast<std::size_t>(g->Width()));
    }
}

// A stored dotted net draws a dot (2 x 2 pixels) where a value line meets a mini-tick and where a time
// label meets a mini-label step: dots closer than 3 pixels across or down would run into one another,
// and a dot for every pixel of the picture is as many as it has pixels. Such a grid of dots is left
// out, one whose dots stand apart is drawn whole. The plot of the 600 x 400 control is 555 x 365
// pixels: a value a pixel high (YMax 365), a second 0.77 pixels wide, time labels at 120 .. 600 s.
TEST(AuxProperties, AStoredDottedNetDrawsOnlyDotsThatStandApart) {
    guitest::EnsureApp();
    const std::vector<StoredValue> control = {
        {"Width", 600LL}, {"Height", 400LL}, {"YMax", 365.0}, {"AbsPointNet", true}, {"ViewNet", true}};
    const struct {
        const char* what;
        std::vector<StoredValue> net;
        std::size_t dots;
    } cases[] = {
        {"a dot for every pixel down, every 1.5 pixels across: none",
         {{"NetDY", 1.0}, {"MiniLabelStep", 1.0}, {"MiniLabelsTime", 4.5 / 86400}}, 0},
        // Value lines 0, 3, .., 363 with a dot every 4 s from 4 to 716 s, and the time labels' columns.
        {"dots 3 pixels apart down and 3.1 across: all of them",
         {{"NetDY", 3.0}, {"MiniLabelStep", 3.0}, {"MiniLabelsTime", 8.5 / 86400}}, 122 * 179 + 5 * 122},
        {"value lines 3 pixels apart, their dots 1.5 across: only the time labels' columns",
         {{"NetDY", 3.0}, {"MiniLabelStep", 3.0}, {"MiniLabelsTime", 4.5 / 86400}}, 5 * 122},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        proptest::Owner owner;
        auto* g = new TMonGraph(owner.form);
        g->SetName("Comp1");
        std::vector<StoredValue> stored = control;
        stored.insert(stored.end(), c.net.begin(), c.net.end());
        TMemoryStream stream;
        WriteStored(stream, g, stored);
        stream.SetPosition(0);
        ASSERT_NO_THROW(stream.ReadComponent(g));
        // The asserted width and step of 120 pin the layout the dot counts were worked out for.
        ASSERT_EQ(g->Width(), 600);
        ASSERT_EQ(g->TimeStep(), 120);
        TBitmap picture;
        TCanvasRecorder recorder;
        picture.Canvas()->SetRecorder(&recorder);
        g->ExportImage(&picture, true, false);
        // Each dot is drawn as one Rectangle, so the count of Rectangle operations is the number
        // of dots.
        EXPECT_EQ(recorder.OfKind(TCanvasOpKind::Rectangle).size(), c.dots);
    }
}

// Only the tails are compared: the last 19 names of TMonGraph and the last 14 of TSpectr are their
// events followed by the base-control properties they publish. Their own properties are covered by
// the CheckRows tests.
TEST(AuxProperties, ChartsPublishTheirEventsAndTheirBasesProperties) {
    const Names graph = proptest::OwnNames(TMonGraph::StaticClass());
    const Names spectr = proptest::OwnNames(TSpectr::StaticClass());
    const Names graphTail(graph.end() - 19, graph.end());
    EXPECT_EQ(graphTail, (Names{"OnChange", "OnLeftScroll", "OnRightScroll", "OnNeedData", "Align", "Anchors",
                                "Constraints", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Font", "ParentCtl3D",
                                "ParentFont", "ParentShowHint", "ShowHint", "TabOrder", "TabStop", "Visible"}));
    const Names spectrTail(spectr.end() - 14, spectr.end());
    EXPECT_EQ(spectrTail, (Names{"OnCursorMove", "OnMouseWheel", "Align", "Anchors", "Constraints", "Ctl3D", "Enabled",
                                 "Font", "ParentFont", "ParentShowHint", "ShowHint", "TabOrder", "TabStop", "Visible"}));
}

}  // namespace
