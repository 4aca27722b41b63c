// TMonGraph: construction, properties, the per-graph arrays, the time axis, conversions and the
// automatic limits.
#include "components/auxiliary/MonGraph.h"

#include "rtl/MathUtils.h"
#include "rtl/TypInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <tuple>

namespace {

// A whole number as an int, clamped to the int range (second indexes of absurd intervals).
int clampToInt(long long v) {
    // Both bounds are checked before the cast, which could not hold a value outside the int range:
    // 3000000000 comes back as INT_MAX and -3000000000 as INT_MIN.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// A copy of the values a tuple of references refers to.
template <class... T>
std::tuple<T...> valuesOf(const std::tuple<T&...>& refs) {
    // Returning the tuple of references as std::tuple<T...> copies each referred value, so the
    // result keeps the current state even after the fields change.
    return refs;
}

// A number of seconds taken to the interval sizes a trend control has.
int boundInterval(long long n) {
    // The clamp runs on long long, so a sum that has already left the int range is bounded rather
    // than wrapped: 2000000000 becomes 1073741824 and -2000000000 becomes -1073741824.
    return static_cast<int>(std::clamp<long long>(n, -TMonGraph::MaxIntervalSize, TMonGraph::MaxIntervalSize));
}

// The candidate seconds between time labels, smallest first.
constexpr int TimeSteps[] = {10,    20,    30,    60,    120,   300,    600,    1200,   1800,    3600,   7200,
                             14400, 21600, 28800, 43200, 86400, 172800, 432000, 864000, 1296000, 2592000};

// The candidate value grid steps, smallest first.
constexpr double ValueSteps[] = {1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 0.001, 0.002, 0.005, 0.01,
                                 0.02, 0.05, 0.1,  0.2,  0.5,  1,    2,     5,     10,    20,
                                 50,   100,  200,  500,  1000, 2000, 5000,  10000};

// Default colours of the first six graphs.
constexpr TColor DefaultGraphColors[] = {0x00FFFF, 0x008000, 0xFF0000, 0x00FF00, 0x000000, 0x800000};

// What a stored trend control keeps, in the order a form stream writes it: its own properties
// (the graph count and size before the current graph and its pen, the start before the stop), its
// events, then what it shows of its bases.
const bool monGraphPropertiesRegistered = [] {
    using G = TMonGraph;
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    PTypeInfo number = TypeInfoOf(tkFloat, "Double");
    PTypeInfo date = TypeInfoOf(tkFloat, "TDateTime");
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo color = TypeInfoOf(tkInteger, "TColor");
    PTypeInfo pen = ClassTypeInfo(TPen::StaticClass());
    // SetCurrentGraph rejects an index at or above graphCount_, so a stored CurrentGraph only
    // takes effect when GraphCount has been read before it.
    std::vector<TPropInfo> props = {
        MakeProperty<G>("GraphCount", integer, &G::GraphCount, &G::SetGraphCount, 3),
        MakeProperty<G>("GraphSize", integer, &G::GraphSize, &G::SetGraphSize, 720),
        MakeProperty<G>("CurrentGraph", integer, &G::CurrentGraph, &G::SetCurrentGraph, 0),
        MakeProperty<G>("CurrentGraphPen", pen, &G::CurrentGraphPen, &G::SetCurrentGraphPen),
        MakeProperty<G>("YMin", number, &G::YMin, &G::SetYMin),
        MakeProperty<G>("YMax", number, &G::YMax, &G::SetYMax),
        MakeProperty<G>("AutoYLimit", boolean, &G::AutoYLimit, &G::SetAutoYLimit, 0),
        MakeProperty<G>("AutoYMin", number, &G::AutoYMin, &G::SetAutoYMin),
        MakeProperty<G>("AutoYMax", number, &G::AutoYMax, &G::SetAutoYMax),
        MakeProperty<G>("KeepAutoLimits", boolean, &G::KeepAutoLimits, &G::SetKeepAutoLimits, 0),
        MakeProperty<G>("EnableAutoYMin", boolean, &G::EnableAutoYMin, &G::SetEnableAutoYMin, 0),
        MakeProperty<G>("EnablePresentArray", boolean, &G::EnablePresentArray, &G::SetEnablePresentArray, 0),
        MakeProperty<G>("YLabelOptimum", integer, &G::YLabelOptimum, &G::SetYLabelOptimum, 5),
        MakeProperty<G>("NetDY", number, &G::NetDY, &G::SetNetDY),
        MakeProperty<G>("NetDX", integer, &G::NetDX, &G::SetNetDX, 60),
        MakeProperty<G>("LabelDY", number, &G::LabelDY, &G::SetLabelDY),
        MakeProperty<G>("LabelDX", integer, &G::LabelDX, &G::SetLabelDX, 60),
        MakeProperty<G>("MiniLabelStep", number, &G::MiniLabelStep, &G::SetMiniLabelStep),
        MakeProperty<G>("MiniLabelsTime", date, &G::MiniLabelsTime, &G::SetMiniLabelsTime),
        MakeProperty<G>("StartDateTime", date, &G::StartDateTime, &G::SetStartDateTime),
        MakeProperty<G>("StopDateTime", date, &G::StopDateTime, &G::SetStopDateTime),
        MakeProperty<G>("StartDate", date, &G::StartDate, &G::SetStartDate),
        MakeProperty<G>("StartTime", date, &G::StartTime, &G::SetStartTime),
        MakeProperty<G>("StopDate", date, &G::StopDate, &G::SetStopDate),
        MakeProperty<G>("StopTime", date, &G::StopTime, &G::SetStopTime),
        MakeProperty<G>("IntervalSize", integer, &G::IntervalSize, &G::SetIntervalSize, 720),
        MakeProperty<G>("RealInterval", boolean, &G::RealInterval, &G::SetRealInterval, 0),
        MakeProperty<G>("CursorX", integer, &G::CursorX, &G::SetCursorX, 0),
        MakeProperty<G>("AbsCursorSecond", integer, &G::AbsCursorSecond, &G::SetAbsCursorSecond, 0),
        MakeProperty<G>("CursorTime", date, &G::CursorTime, &G::SetCursorTime),
        MakeProperty<G>("CursorY", number, &G::CursorY, &G::SetCursorY),
        MakeProperty<G>("DemoData", boolean, &G::DemoData, &G::SetDemoData, 0),
        MakeProperty<G>("AddX", integer, &G::AddX, &G::SetAddX, 30),
        MakeProperty<G>("AddY", integer, &G::AddY, &G::SetAddY, 20),
        MakeProperty<G>("AddScale", integer, &G::AddScale, &G::SetAddScale, 15),
        MakeProperty<G>("AxisWidth", integer, &G::AxisWidth, &G::SetAxisWidth, 2),
        MakeProperty<G>("LabelH", integer, &G::LabelH, &G::SetLabelH, 5),
        MakeProperty<G>("EdgeLen", integer, &G::EdgeLen, &G::SetEdgeLen, 10),
        MakeProperty<G>("GrColor", color, &G::GrColor, &G::SetGrColor, 0xC0C0C0),
        MakeProperty<G>("AxisColor", color, &G::AxisColor, &G::SetAxisColor, 0),
        MakeProperty<G>("AlarmColor", color, &G::AlarmColor, &G::SetAlarmColor, 0),
        MakeProperty<G>("Transparent", boolean, &G::Transparent, &G::SetTransparent, 0),
        MakeProperty<G>("ViewNet", boolean, &G::ViewNet, &G::SetViewNet, 1),
        MakeProperty<G>("LabelNet", boolean, &G::LabelNet, &G::SetLabelNet, 0),
        MakeProperty<G>("ShowAxis", boolean, &G::ShowAxis, &G::SetShowAxis, 0),
        MakeProperty<G>("ShowBorder", boolean, &G::ShowBorder, &G::SetShowBorder, 0),
        MakeProperty<G>("ShowCursor", boolean, &G::ShowCursor, &G::SetShowCursor, 0),
        MakeProperty<G>("ShowScaleY", boolean, &G::ShowScaleY, &G::SetShowScaleY, 0),
        MakeProperty<G>("ShowZero", boolean, &G::ShowZero, &G::SetShowZero, 1),
        MakeProperty<G>("ShowMiniLabels", boolean, &G::ShowMiniLabels, &G::SetShowMiniLabels, 0),
        MakeProperty<G>("AbsPointNet", boolean, &G::AbsPointNet, &G::SetAbsPointNet, 0),
        MakeProperty<G>("StepOut", boolean, &G::StepOut, &G::SetStepOut, 0),
        MakeProperty<G>("NetPen", pen, &G::NetPen, &G::SetNetPen),
        MakeProperty<G>("BorderPen", pen, &G::BorderPen, &G::SetBorderPen),
        MakeProperty<G>("CursorPen", pen, &G::CursorPen, &G::SetCursorPen),
        MakeProperty<G>("ScaleFont", ClassTypeInfo(TFont::StaticClass()), &G::ScaleFont, &G::SetScaleFont),
        MakeProperty<G>("ShowScaleX", boolean, &G::ShowScaleX, &G::SetShowScaleX, 0),
        MakeProperty<G>("ShowFlipAxisX", boolean, &G::ShowFlipAxisX, &G::SetShowFlipAxisX, 0),
        MakeProperty<G>("ShowFlipAxisY", boolean, &G::ShowFlipAxisY, &G::SetShowFlipAxisY, 0),
        EventProperty("OnChange", "TNotifyEvent"),
        EventProperty("OnLeftScroll", "TNotifyEvent"),
        EventProperty("OnRightScroll", "TNotifyEvent"),
        EventProperty("OnNeedData", "TMonGraphNeedDataEvent")};
    for (TPropInfo& p : InheritedProperties({"Align", "Anchors", "Constraints", "Ctl3D", "DragCursor", "DragMode",
                                             "Enabled", "Font", "ParentCtl3D", "ParentFont", "ParentShowHint",
                                             "ShowHint", "TabOrder", "TabStop", "Visible"}))
        props.push_back(std::move(p));
    // The lambda runs once, during static initialisation of this file; it returns true only so
    // that its work can initialise a namespace-scope constant.
    RegisterPublishedProperties(G::StaticClass(), std::move(props));
    return true;
}();

}  // namespace

// Every slot up to MaxGraphs gets a pen, a paint-order entry equal to its index and a visible
// flag, whatever GraphCount is, so GraphPen and later count changes never meet an empty slot.
TMonGraph::TMonGraph(TComponent* owner) : TCustomControl(owner), picture_(std::make_unique<TBitmap>()) {
    miniLabelsTime_ = EncodeTime(0, 20, 0, 0);
    SetBounds(Left(), Top(), 210, 100);
    picture_->SetSize(Width(), Height());
    for (int i = 0; i < MaxGraphs; ++i) {
        paintNums_[i] = i;
        pens_[i] = std::make_unique<TPen>();
        visible_[i] = true;
    }
    // One handler is shared by the three pens and the font, so a style change in any of them makes
    // the picture be drawn again through StyleChanged.
    auto hook = TNotifyEvent(this, &TMonGraph::StyleChanged);
    netPen_ = std::make_unique<TPen>();
    netPen_->OnChange = hook;
    scaleFont_ = std::make_unique<TFont>();
    scaleFont_->OnChange = hook;
    cursorPen_ = std::make_unique<TPen>();
    cursorPen_->SetMode(pmNotXor);
    cursorPen_->OnChange = hook;
    borderPen_ = std::make_unique<TPen>();
    borderPen_->OnChange = hook;
    // The start is one day before Date(), split into a whole-day part and a time-of-day fraction,
    // the same way the setters below keep them.
    start_ = Date() - 1;
    startDate_ = std::trunc(start_);
    startTime_ = start_ - startDate_;
    cursorTime_ = start_;
    intervalSize_ = 0;  // so that setting 720 places the stop
    // With the start fixed, this puts the stop 719 seconds after it and chooses the time step.
    SetIntervalSize(720);
    // Gives the three default graphs arrays of 721 entries and their default colours.
    ResetGraphics();
}

TMonGraph::~TMonGraph() {
    // The handlers are cleared in the destructor body, before the owned pens and font are
    // destroyed with the members, so a notification from them can no longer reach StyleChanged on
    // this control.
    for (TPen* p : {netPen_.get(), borderPen_.get(), cursorPen_.get()}) p->OnChange = nullptr;
    scaleFont_->OnChange = nullptr;
}

void TMonGraph::Change() {
    if (OnChange) OnChange(this);
}

void TMonGraph::redraw() {
    redraw_ = true;
    Invalidate();
}

void TMonGraph::StyleChanged(TObject*) { redraw(); }

// ---- Arrays ---------------------------------------------------------------------------------------------

bool TMonGraph::hasArrays(int graph) const {
    // A graph's arrays cover columns 0..GraphSize; arrays left shorter by a later growth of GraphSize
    // count as missing until the graph is reset again.
    return arrays_[graph].min.size() > static_cast<std::size_t>(graphSize_);
}

// The column range is inclusive at both ends: col may equal graphSize_, the extra column the
// arrays hold. A graph at or above graphCount_ is out of range even if its arrays were grown
// earlier.
bool TMonGraph::inRange(int col, int graph) const {
    return graph >= 0 && graph < graphCount_ && col >= 0 && col <= graphSize_ && hasArrays(graph);
}

bool TMonGraph::growArrays(int graph) {
    GraphArrays& a = arrays_[graph];
    // One more than GraphSize: with the default 720 columns, each array holds 721 entries.
    std::size_t n = static_cast<std::size_t>(graphSize_) + 1;
    // Arrays that are already long enough, for instance after GraphSize shrank, keep their length
    // and their old entries.
    if (a.min.size() >= n) return true;
    // The four grow together or not at all: hasArrays reads only the first, so arrays of different
    // lengths would let a point past the end of a shorter one.
    try {
        // The growth is done on copies, so a failed resize leaves the live arrays as they were;
        // only the move below, which does not allocate, replaces them.
        GraphArrays grown{a.min, a.max, a.alarm, a.present};
        grown.min.resize(n, 0.0);
        grown.max.resize(n, 0.0);
        grown.alarm.resize(n, 0);
        grown.present.resize(n, 0);
        a = std::move(grown);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void TMonGraph::clearArrays(int graph) {
    // Only the first GraphSize + 1 entries are zeroed, so the caller must already have made the
    // arrays that long, as ResetGraphics and the hasArrays checks do.
    GraphArrays& a = arrays_[graph];
    std::size_t n = static_cast<std::size_t>(graphSize_) + 1;
    std::fill_n(a.min.begin(), n, 0.0);
    std::fill_n(a.max.begin(), n, 0.0);
    std::fill_n(a.alarm.begin(), n, 0);
    std::fill_n(a.present.begin(), n, 0);
}

void TMonGraph::ResetGraphics() {
    for (int g = 0; g < graphCount_; ++g) {
        // palettePending_ starts true and is cleared below, so only the first reset hands out
        // default colours. Later resets keep any pen colour set since, and graphs past the sixth
        // keep their pen's own colour.
        if (palettePending_ && g < static_cast<int>(std::size(DefaultGraphColors)))
            pens_[g]->SetColor(DefaultGraphColors[g]);
        // A graph whose arrays could not be grown is skipped, because clearing it would write past
        // its end.
        if (growArrays(g)) clearArrays(g);
    }
    palettePending_ = false;
    // The current graph goes back to 0 because the old index may be at or beyond a reduced graph
    // count.
    currentGraph_ = 0;
}

bool TMonGraph::ResetGraphData(int graph, bool repaint) {
    if (graph < 0 || graph >= graphCount_ || !hasArrays(graph)) return false;
    clearArrays(graph);
    // The automatic limits are shared by all graphs, so clearing one graph resets them for every
    // graph; later points rebuild them through CheckLimits.
    autoYMin_ = 0.0;
    autoYMax_ = 0.0;
    if (repaint) redraw();
    return true;
}

// ---- Points -------------------------------------------------------------------------------------------

void TMonGraph::AddPoint(int col, int graph, double value, bool alarm) {
    // Zero is the empty marker, so a zero value is dropped before any mark is set.
    if (value == 0.0 || !inRange(col, graph)) return;
    GraphArrays& a = arrays_[graph];
    a.alarm[col] = alarm ? 1 : 0;
    a.present[col] = 1;
    double& mn = a.min[col];
    double& mx = a.max[col];
    // With 0.0 meaning unset, successive values build the column's range. Adding 5 sets the
    // minimum to 5; then adding 3 moves 5 to the maximum and sets the minimum to 3; then adding 7
    // raises the maximum to 7. A repeat of the single stored value leaves the maximum at 0.0.
    if (mn == 0.0) {
        mn = value;
    } else if (mx != 0.0) {
        if (value > mx) mx = value;
        if (value < mn) mn = value;
    } else {
        if (value < mn) {
            mx = mn;
            mn = value;
        }
        if (value > mn) mx = value;
    }
    CheckLimits(graph, col);
}

void TMonGraph::SetPoint(int col, int graph, double min, double max, bool alarm) {
    if (!inRange(col, graph)) return;
    GraphArrays& a = arrays_[graph];
    // Unlike AddPoint, the values are stored as given; stored zeros then read as an empty column
    // or as a single value.
    a.min[col] = min;
    a.max[col] = max;
    a.alarm[col] = alarm ? 1 : 0;
    a.present[col] = 1;
    CheckLimits(graph, col);
}

void TMonGraph::GetPoint(int col, int graph, double& min, double& max, bool& alarm) const {
    if (!inRange(col, graph)) return;
    const GraphArrays& a = arrays_[graph];
    min = a.min[col];
    max = a.max[col];
    alarm = a.alarm[col] != 0;
}

// The argument order here is graph, then column: the reverse of the other point methods.
double TMonGraph::GetGraphPoint(int graph, int col) const {
    if (!inRange(col, graph)) return 0.0;
    return arrays_[graph].min[col];
}

bool TMonGraph::SetGraphData(const double* values, int graph) {
    if (!values || graph < 0 || graph >= graphCount_ || !hasArrays(graph)) return false;
    // Copies columns 0..GraphSize-1 from a buffer that must hold GraphSize values. Column
    // GraphSize keeps its content, and neither the present marks nor the automatic limits are
    // updated.
    std::copy_n(values, graphSize_, arrays_[graph].min.begin());
    Change();
    redraw();
    return true;
}

bool TMonGraph::SetGraphDataM(const double* values, int graph) {
    if (!values || graph < 0 || graph >= graphCount_ || !hasArrays(graph)) return false;
    std::copy_n(values, graphSize_, arrays_[graph].max.begin());
    redraw();
    Change();
    return true;
}

void TMonGraph::ShowGraph(int graph) {
    if (graph < 0 || graph >= graphCount_) return;
    visible_[graph] = true;
    redraw();
}

void TMonGraph::HideGraph(int graph) {
    if (graph < 0 || graph >= graphCount_) return;
    visible_[graph] = false;
    redraw();
}

bool TMonGraph::IsGraphVisible(int graph) const {
    if (graph < 0 || graph >= graphCount_) return false;
    return visible_[graph];
}

void TMonGraph::SetPaintNums(const int* nums) {
    if (!nums) return;
    // Copies exactly GraphCount entries, so the buffer must hold at least that many; the indexes
    // themselves are not checked here.
    std::copy_n(nums, graphCount_, paintNums_.begin());
}

// ---- Automatic limits -----------------------------------------------------------------------------------

void TMonGraph::CheckLimits(int graph, int col) {
    if (!inRange(col, graph)) return;
    const GraphArrays& g = arrays_[graph];
    // With the present array enabled, a column that was never marked counts as having no data,
    // even if its values are non-zero.
    if (enablePresentArray_ && g.present[col] == 0) return;
    double a = g.min[col];
    double c = g.max[col];
    // A value no scale reaches (infinite) is drawn on the plot's edge but takes no part in the limits:
    // its margin made a limit no number (-inf less a tenth of -inf), and every paint after it failed.
    if (!std::isfinite(a)) return;
    // An infinite maximum falls back to the minimum, so the finite minimum still counts.
    if (!std::isfinite(c)) c = a;
    // The margin is a tenth of the minimum. Starting from limits 0 and 0, a column with minimum 50
    // and maximum 80 gives an automatic maximum of 55, then 88 once the maximum is taken into
    // account.
    double margin = 0.1 * a;
    // Both tests look only at the minimum a; the maximum c is considered only once a has already
    // moved that limit.
    if (a < autoYMin_) {
        autoYMin_ = a - margin;
        if (c < autoYMin_) autoYMin_ = c - margin;
    }
    if (a > autoYMax_) {
        autoYMax_ = 1.1 * a;
        if (c > autoYMax_) autoYMax_ = 1.1 * c;
    }
    // Keeps a span of at least 0.0001, so limits that came out equal, such as 0 and 0, become 0
    // and 0.0001.
    if (autoYMax_ - autoYMin_ < 0.0001) autoYMax_ = autoYMin_ + 0.0001;
    // The automatic limits become the shown limits only with KeepAutoLimits, and the lower one
    // also needs EnableAutoYMin. yMin_ is assigned directly; SetYMax then redraws and chooses the
    // grid step again.
    if (!keepAutoLimits_) return;
    if (enableAutoYMin_ && yMin_ != autoYMin_) yMin_ = autoYMin_;
    if (yMax_ != autoYMax_) SetYMax(autoYMax_);
}

void TMonGraph::SetAutoYLimit(bool b) {
    if (b == autoYLimit_) return;
    autoYLimit_ = b;
    if (!b) return;
    // These sentinels lie far outside any plotted value; hi still at -1e300 after the scan means
    // no finite value was found.
    double hi = -1e300, lo = 1e300;
    for (int g = 0; g < graphCount_; ++g) {
        if (!hasArrays(g)) continue;
        const GraphArrays& a = arrays_[g];
        for (int j = 0; j < graphSize_; ++j) {
            // Unless the present array is enabled, unset columns are not skipped, so their zeros
            // take part in the span. Column GraphSize is not scanned.
            if (enablePresentArray_ && a.present[j] == 0) continue;
            for (double v : {a.min[j], a.max[j]}) {
                if (!std::isfinite(v)) continue;  // drawn on the edge, as in CheckLimits
                if (v > hi) hi = v;
                if (v < lo) lo = v;
            }
        }
    }
    autoYMin_ = lo;
    autoYMax_ = hi;
    // This call still sees the old yMin_ and yMax_; the setters below choose the step again when
    // they change the limits.
    SelectYStep();
    if (hi != -1e300) {
        yMin_ = autoYMin_;
        SetYMax(autoYMax_);
    } else {
        // With no data at all, the limits fall back to 0..1.
        autoYMax_ = 1.0;
        autoYMin_ = 0.0;
        SetYMax(1);
        SetYMin(0);
    }
}

void TMonGraph::SelectYStep() {
    double range = yMax_ - yMin_;
    // A span below 1e-5, or a reversed one, leaves the grid step unchanged.
    if (range < 1e-5) return;
    // Aims at about YLabelOptimum rows (two when it is 0) and takes the smallest candidate at
    // least that large. A span of 100 with 5 rows aims at 20 and gets 20; the default span of
    // 32768 aims at 6553.6 and gets 10000, as does any target over 10000.
    double target = yLabelOptimum_ != 0 ? range / yLabelOptimum_ : range * 0.5;
    for (double step : ValueSteps) {
        if (step >= target) {
            netDY_ = step;
            return;
        }
    }
    netDY_ = 10000;
}

void TMonGraph::SelectTimeStep() {
    // Aims at 4 labels for intervals up to five minutes and 6 above, keeping the step whose label
    // count comes closest. On a tie the smaller step stays, since only a strictly smaller error
    // replaces it. For 720 seconds, 720 / 120 = 6 exactly, giving a 120-second step.
    int wanted = intervalSize_ <= 300 ? 4 : 6;
    int best = TimeSteps[0];
    double bestError = std::fabs(static_cast<double>(intervalSize_) / best - wanted);
    for (int step : TimeSteps) {
        double error = std::fabs(static_cast<double>(intervalSize_) / step - wanted);
        if (error < bestError) {
            bestError = error;
            best = step;
        }
    }
    timeStep_ = best;
    // The format coarsens with the step: seconds up to 30-second steps, then hours and minutes,
    // then the day as well above two hours, and the day alone from a whole day.
    timeLabelFormat_ = "hh:nn:ss";
    if (best > 30) timeLabelFormat_ = "hh:nn";
    if (best > 7200) timeLabelFormat_ = "dd.mm hh:nn";
    if (best > 86399) timeLabelFormat_ = "dd.mm";
    // Labels fall on whole multiples of the step counted from the start of the year.
    int year, month, day;
    DecodeDate(start_, year, month, day);
    // The seconds from the start of the start's year to the start, rounded to the nearest second.
    long long n = Trunc((start_ - EncodeDate(year, 1, 1)) * SecsPerDay + 0.5);
    // The seconds from the start to the first label. With n = 3700 and a 120-second step, 3700 %
    // 120 = 100, so the first label falls 20 seconds after the start, at second 3720 of the year.
    // When n is already a multiple of the step, the result is a whole step, not 0.
    firstLabelSecond_ = clampToInt(best - n % best);
}

// ---- Time axis -----------------------------------------------------------------------------------------------

template <class F>
void TMonGraph::changeTimeAxis(F change) {
    // std::tie yields references to every field of the axis, so the same lambda serves both to
    // take a copy and to write one back.
    const auto axis = [this] {
        return std::tie(start_, stop_, startDate_, startTime_, stopDate_, stopTime_, intervalSize_, realInterval_,
                        timeStep_, firstLabelSecond_, timeLabelFormat_);
    };
    const auto saved = valuesOf(axis());
    try {
        change();
    } catch (...) {
        // Assigning through the references restores every field at once before the exception goes
        // on. Nested calls, such as SetStartDate into SetStartDateTime, each restore their own
        // snapshot.
        axis() = saved;
        throw;
    }
}

void TMonGraph::CalcIntervalSize() {
    changeTimeAxis([this] {
        // TimeToIndex of the stop is the index of its last second, so one is added to count it: a
        // stop 719 seconds after the start gives an interval of 720.
        intervalSize_ = boundInterval(static_cast<long long>(TimeToIndex(stop_)) + 1);
        SelectTimeStep();
    });
}

void TMonGraph::SetStartDateTime(TDateTime t) {
    if (t == start_) return;
    changeTimeAxis([&] {
        start_ = t;
        startDate_ = std::trunc(t);
        startTime_ = t - startDate_;
        CalcIntervalSize();
        // Any explicit start or stop marks the interval as not a real one; only SetRealInterval
        // sets the flag.
        realInterval_ = false;
    });
}

void TMonGraph::placeStop(TDateTime t) {
    stop_ = t;
    stopDate_ = std::trunc(t);
    stopTime_ = t - stopDate_;
}

void TMonGraph::SetStopDateTime(TDateTime t) {
    if (t == stop_) return;
    changeTimeAxis([&] {
        placeStop(t);
        CalcIntervalSize();
        realInterval_ = false;
    });
}

void TMonGraph::SetStartDate(TDateTime d) {
    if (d == startDate_) return;
    changeTimeAxis([&] {
        startDate_ = d;
        // The new date is joined with the start's current time of day. startDate_ is set here
        // first, then set again (truncated) by SetStartDateTime when the start really moves.
        SetStartDateTime(std::trunc(d) + (start_ - std::trunc(start_)));
    });
}

void TMonGraph::SetStartTime(TDateTime t) {
    if (t == startTime_) return;
    changeTimeAxis([&] {
        startTime_ = t;
        // Keeps the start's day and replaces only its time of day, taken from t with any whole
        // days dropped.
        SetStartDateTime(std::trunc(start_) + (t - std::trunc(t)));
    });
}

void TMonGraph::SetStopDate(TDateTime d) {
    if (d == stopDate_) return;
    changeTimeAxis([&] {
        stopDate_ = d;
        // Works like SetStartDate, for the stop.
        SetStopDateTime(std::trunc(d) + (stop_ - std::trunc(stop_)));
    });
}

void TMonGraph::SetStopTime(TDateTime t) {
    if (t == stopTime_) return;
    changeTimeAxis([&] {
        stopTime_ = t;
        SetStopDateTime(std::trunc(stop_) + (t - std::trunc(t)));
    });
}

void TMonGraph::SetIntervalSize(int n) {
    n = boundInterval(n);
    if (n == intervalSize_) return;
    // The interval is computed back from the stop it places, with the time step, also when that stop
    // is where the stop already was.
    changeTimeAxis([&] {
        // The stop goes on the last second of the interval: for 720, the start plus 719 seconds.
        // CalcIntervalSize then reads 720 back from it.
        placeStop(IndexToTime(n - 1));
        CalcIntervalSize();
        realInterval_ = false;
    });
}

void TMonGraph::SetRealInterval(bool b) {
    // Only a switch to true acts; false is ignored here, and the time setters clear the flag
    // instead.
    if (!b || realInterval_) return;
    CalcIntervalSize();
    realInterval_ = true;
    redraw();
}

// ---- Conversions ------------------------------------------------------------------------------------------------

int TMonGraph::TimeToIndex(TDateTime t) const { return clampToInt(Trunc((t - start_) * SecsPerDay + 0.5)); }

TDateTime TMonGraph::IndexToTime(int i) const { return start_ + i / SecsPerDay; }

int TMonGraph::IndexToX(int i) const {
    // An interval that ends before it starts has no columns to map to.
    if (intervalSize_ <= 0) return 0;
    // Scales a second index to a column, rounded. With GraphSize 720, second 360 of a 720-second
    // interval maps to column 360, and second 360 of a 3600-second interval maps to column 72.
    return clampToInt(Trunc(static_cast<double>(i) * graphSize_ / intervalSize_ + 0.5));
}

int TMonGraph::XtoScreen(double col) const { return clampToInt(Trunc(plotLeft_ + col * kx_)); }

int TMonGraph::ScreenToX(double x) const {
    // Before CalcRegion has set a positive scale, every x maps to column 0.
    if (kx_ <= 0) return 0;
    double c = (x - plotLeft_) / kx_;
    // Pixels left of the first whole column give 0, and pixels at or past the last column give
    // GraphSize - 1.
    if (c < 1) return 0;
    if (c >= graphSize_) return graphSize_ - 1;
    return clampToInt(Trunc(c));
}

int TMonGraph::YtoScreen(double v) const {
    // Values beyond the limits are pinned to the bottom or top edge of the plot.
    if (v < yMin_) return plotBottom_;
    if (v > yMax_) return plotTop_;
    // Without a value scale (limits closer than 0.001, or so far apart that their difference is no
    // number, as automatic limits over values near the ends of the double range make them) every value
    // stands on the bottom edge: the product below would be no number for those values and fail the
    // whole picture at every paint.
    if (ky_ == 0) return plotBottom_;
    return clampToInt(Trunc(plotBottom_ - ky_ * (v - yMin_)));
}

void TMonGraph::CalcRegion() {
    // The plot lies AddX from the left, AddScale from the top and right, and AddY from the bottom.
    // The default 210 by 100 control gives x from 30 to 195 and y from 15 to 80, so kx_ is 165 /
    // 720, about 0.23.
    plotLeft_ = addX_;
    plotTop_ = addScale_;
    plotRight_ = Width() - addScale_;
    plotBottom_ = Height() - addY_;
    kx_ = static_cast<double>(plotRight_ - plotLeft_) / graphSize_;
    double range = yMax_ - yMin_;
    // Limits that are no number (or both endless one way) give no range: no value scale either.
    ky_ = range >= 0.001 ? (plotBottom_ - plotTop_) / range : 0.0;
}

// ---- Properties ---------------------------------------------------------------------------------------------------

void TMonGraph::SetGraphCount(int v) {
    // Invalid counts and the current count are ignored. Any other count makes ResetGraphics clear
    // the data of every graph in use, not only the added ones.
    if (v < 1 || v > MaxGraphs || v == graphCount_) return;
    FreeMemory();
    graphCount_ = v;
    ResetGraphics();
    Change();
    redraw();
}

void TMonGraph::SetGraphSize(int v) {
    // A new size clears every graph's data through ResetGraphics; the arrays grow when the size
    // grows and keep their length when it shrinks.
    if (v < MinGraphSize || v > MaxGraphSize || v == graphSize_) return;
    FreeMemory();
    graphSize_ = v;
    ResetGraphics();
    Change();
    redraw();
}

void TMonGraph::SetCurrentGraph(int v) {
    if (v < 0 || v >= graphCount_) return;
    setRedraw(currentGraph_, v);
}

void TMonGraph::SetCurrentGraphPen(TPen* p) {
    if (!p) return;
    // Copies the given pen's settings into the current graph's own pen; the pen passed in stays
    // with the caller.
    pens_[currentGraph_]->Assign(p);
    redraw();
}

TPen* TMonGraph::GraphPen(int graph) const {
    if (graph < 0 || graph >= MaxGraphs) return nullptr;
    return pens_[graph].get();
}

void TMonGraph::SetYMin(double v) {
    if (v == yMin_) return;
    yMin_ = v;
    SelectYStep();
    redraw();
}

void TMonGraph::SetYMax(double v) {
    if (v == yMax_) return;
    yMax_ = v;
    SelectYStep();
    redraw();
}

void TMonGraph::SetYLabelOptimum(int v) {
    if (v == yLabelOptimum_) return;
    yLabelOptimum_ = v;
    SelectYStep();
    redraw();
}

void TMonGraph::SetNetDY(double v) {
    // A grid step of zero or below is refused and the old step kept; NetDX and LabelDX work the
    // same way.
    if (v > 0) setRedraw(netDY_, v);
}

void TMonGraph::SetNetDX(int v) {
    if (v > 0) setRedraw(netDX_, v);
}

// The painting skips the layers these step by while they cannot be stepped (not positive, or a
// mini-label time below one second), so any value is taken.
void TMonGraph::SetLabelDY(double v) { setRedraw(labelDY_, v); }

void TMonGraph::SetLabelDX(int v) {
    if (v > 0) setRedraw(labelDX_, v);
}

void TMonGraph::SetMiniLabelStep(double v) { setRedraw(miniLabelStep_, v); }
void TMonGraph::SetMiniLabelsTime(TDateTime v) { setRedraw(miniLabelsTime_, v); }

double TMonGraph::CursorY() const { return GetGraphPoint(currentGraph_, cursorX_); }

void TMonGraph::SetCursorY(double v) {
    // Writes only the current graph's minimum at the cursor column; the present mark and the
    // automatic limits are left as they are.
    if (!inRange(cursorX_, currentGraph_)) return;
    arrays_[currentGraph_].min[cursorX_] = v;
    Change();
    redraw();
}

void TMonGraph::SetDemoData(bool b) {
    if (b == demoData_) return;
    demoData_ = b;
    for (int i = 0; i < graphCount_; ++i) {
        if (!hasArrays(i)) return;
        // Writes only the minimums: a wave that starts at 2000 plus the graph index and moves by
        // 100 plus 10 per graph index each column. Switching off writes 0.0 into the same columns.
        double step = 10.0 * i + 100;
        double v = i + 2000;
        std::vector<double>& mn = arrays_[i].min;
        for (int j = 0; j < graphSize_; ++j) {
            v += step;
            // A value that would leave the limits reverses the step. With the default limits,
            // graph 0 rises 2100, 2200 and so on until it would pass 32768, then turns down.
            if (v > yMax_ || v < yMin_) {
                step = -step;
                v += step;  // back by the old step
            }
            mn[j] = b ? v : 0.0;
        }
    }
    Change();
    redraw();
}

void TMonGraph::SetNetPen(TPen* p) {
    if (!p || p == netPen_.get()) return;
    netPen_->Assign(p);
    redraw();
}

void TMonGraph::SetBorderPen(TPen* p) {
    // No redraw is asked for here, unlike in SetNetPen.
    if (p && p != borderPen_.get()) borderPen_->Assign(p);
}

void TMonGraph::SetCursorPen(TPen* p) {
    if (p && p != cursorPen_.get()) cursorPen_->Assign(p);
}

void TMonGraph::SetScaleFont(TFont* f) {
    if (f && f != scaleFont_.get()) scaleFont_->Assign(f);
}
