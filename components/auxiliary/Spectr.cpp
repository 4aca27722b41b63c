// TSpectr: construction, properties, the arrays, conversions, automatic limits, the view window and
// the peaks.
#include "components/auxiliary/Spectr.h"

#include "rtl/MathUtils.h"
#include "rtl/TypInfo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What a stored spectrum chart keeps, in the order a form stream writes it: its own properties (the
// size before the view window it bounds), its pens, brushes and fonts, its events, then what it
// shows of its bases.
const bool spectrPropertiesRegistered = [] {
    using S = TSpectr;
    // Each property below names one of these type descriptions. The Boolean one lists False before
    // True, and the Boolean defaults further down are written as 0 and 1.
    PTypeInfo integer = TypeInfoOf(tkInteger, "Integer");
    PTypeInfo number = TypeInfoOf(tkFloat, "Double");
    PTypeInfo text = TypeInfoOf(tkLString, "AnsiString");
    PTypeInfo boolean = EnumTypeInfo("Boolean", {"False", "True"});
    PTypeInfo pen = ClassTypeInfo(TPen::StaticClass());
    PTypeInfo brush = ClassTypeInfo(TBrush::StaticClass());
    PTypeInfo font = ClassTypeInfo(TFont::StaticClass());
    // The trailing numbers are stored defaults. RightViewLimit's 511 is the last channel of a Size
    // of 512. PickCount is given only a getter, so it is written out but never set from a stream.
    std::vector<TPropInfo> props = {
        MakeProperty<S>("Size", integer, &S::Size, &S::SetSize, 512),
        MakeProperty<S>("YMin", number, &S::YMin, &S::SetYMin),
        MakeProperty<S>("YMax", number, &S::YMax, &S::SetYMax),
        MakeProperty<S>("ScaleXStep", number, &S::ScaleXStep, &S::SetScaleXStep),
        MakeProperty<S>("ScaleYStep", number, &S::ScaleYStep, &S::SetScaleYStep),
        MakeProperty<S>("ScaleXFormat", text, &S::ScaleXFormat, &S::SetScaleXFormat),
        MakeProperty<S>("ScaleYFormat", text, &S::ScaleYFormat, &S::SetScaleYFormat),
        MakeProperty<S>("ScaleXTop", integer, &S::ScaleXTop, &S::SetScaleXTop, 5),
        MakeProperty<S>("SpectrLeft", integer, &S::SpectrLeft, &S::SetSpectrLeft, 50),
        MakeProperty<S>("SpectrTop", integer, &S::SpectrTop, &S::SetSpectrTop, 10),
        MakeProperty<S>("SpectrSubWidth", integer, &S::SpectrSubWidth, &S::SetSpectrSubWidth, 30),
        MakeProperty<S>("SpectrSubHeight", integer, &S::SpectrSubHeight, &S::SetSpectrSubHeight, 30),
        MakeProperty<S>("LeftViewLimit", integer, &S::LeftViewLimit, &S::SetLeftViewLimit, 0),
        MakeProperty<S>("RightViewLimit", integer, &S::RightViewLimit, &S::SetRightViewLimit, 511),
        MakeProperty<S>("ViewWindowSum", number, &S::ViewWindowSum, &S::SetViewWindowSum),
        MakeProperty<S>("CursorPosition", integer, &S::CursorPosition, &S::SetCursorPosition, 0),
        MakeProperty<S>("LeftLimit", integer, &S::LeftLimit, &S::SetLeftLimit, 0),
        MakeProperty<S>("RightLimit", integer, &S::RightLimit, &S::SetRightLimit, 100),
        MakeProperty<S>("ShowLeftLimit", boolean, &S::ShowLeftLimit, &S::SetShowLeftLimit, 0),
        MakeProperty<S>("ShowRightLimit", boolean, &S::ShowRightLimit, &S::SetShowRightLimit, 0),
        MakeProperty<S>("ShowNet", boolean, &S::ShowNet, &S::SetShowNet, 1),
        MakeProperty<S>("ShowScaleX", boolean, &S::ShowScaleX, &S::SetShowScaleX, 1),
        MakeProperty<S>("ShowScaleY", boolean, &S::ShowScaleY, &S::SetShowScaleY, 1),
        MakeProperty<S>("ShowCursor", boolean, &S::ShowCursor, &S::SetShowCursor, 0),
        MakeProperty<S>("CrossCursor", boolean, &S::CrossCursor, &S::SetCrossCursor, 0),
        MakeProperty<S>("ShowPics", boolean, &S::ShowPics, &S::SetShowPics, 0),
        MakeProperty<S>("GistogramMode", boolean, &S::GistogramMode, &S::SetGistogramMode, 0),
        MakeProperty<S>("ViewMode", integer, &S::ViewMode, &S::SetViewMode, 0),
        MakeProperty<S>("FillMode", boolean, &S::FillMode, &S::SetFillMode, 0),
        MakeProperty<S>("AutoYMin", boolean, &S::AutoYMin, &S::SetAutoYMin, 0),
        MakeProperty<S>("AutoYMax", boolean, &S::AutoYMax, &S::SetAutoYMax, 0),
        MakeProperty<S>("AutoYScale", boolean, &S::AutoYScale, &S::SetAutoYScale, 0),
        MakeProperty<S>("AutoSpectrLeft", boolean, &S::AutoSpectrLeft, &S::SetAutoSpectrLeft, 0),
        MakeProperty<S>("MoveOnRightClick", boolean, &S::MoveOnRightClick, &S::SetMoveOnRightClick, 0),
        MakeProperty<S>("HasFocus", boolean, &S::HasFocus, &S::SetHasFocus, 0),
        MakeProperty<S>("WheelCounter", integer, &S::WheelCounter, &S::SetWheelCounter, 0),
        MakeProperty<S>("DemoData", boolean, &S::DemoData, &S::SetDemoData, 0),
        MakeProperty<S>("PicList", ClassTypeInfo(TStrings::StaticClass()), &S::PicList, &S::SetPicList),
        MakeProperty<S>("PickCount", integer, &S::PickCount),
        MakeProperty<S>("Brush", brush, &S::Brush, &S::SetBrush),
        MakeProperty<S>("SpBackBrush", brush, &S::SpBackBrush, &S::SetSpBackBrush),
        MakeProperty<S>("SpBrush", brush, &S::SpBrush, &S::SetSpBrush),
        MakeProperty<S>("SpPen", pen, &S::SpPen, &S::SetSpPen),
        MakeProperty<S>("Pic0Brush", brush, &S::Pic0Brush, &S::SetPic0Brush),
        MakeProperty<S>("Pic1Brush", brush, &S::Pic1Brush, &S::SetPic1Brush),
        MakeProperty<S>("NetPen", pen, &S::NetPen, &S::SetNetPen),
        MakeProperty<S>("CursorPen", pen, &S::CursorPen, &S::SetCursorPen),
        MakeProperty<S>("LeftLimitPen", pen, &S::LeftLimitPen, &S::SetLeftLimitPen),
        MakeProperty<S>("RightLimitPen", pen, &S::RightLimitPen, &S::SetRightLimitPen),
        MakeProperty<S>("ScalePen", pen, &S::ScalePen, &S::SetScalePen),
        MakeProperty<S>("ScaleXFont", font, &S::ScaleXFont, &S::SetScaleXFont),
        MakeProperty<S>("ScaleYFont", font, &S::ScaleYFont, &S::SetScaleYFont),
        EventProperty("OnCursorMove", "TNotifyEvent"),
        EventProperty("OnMouseWheel", "TNotifyEvent")};
    // The inherited properties are appended after the chart's own pens, brushes, fonts and events,
    // so a stream lists them last.
    for (TPropInfo& p : InheritedProperties({"Align", "Anchors", "Constraints", "Ctl3D", "Enabled", "Font", "ParentFont",
                                             "ParentShowHint", "ShowHint", "TabOrder", "TabStop", "Visible"}))
        props.push_back(std::move(p));
    // Registration runs once, while the file's statics are set up; the flag it returns only exists
    // to make that happen.
    RegisterPublishedProperties(S::StaticClass(), std::move(props));
    return true;
}();

}  // namespace

// Each brush, pen and font made below gets StyleChanged as its change handler. Any later change to
// one of them therefore recomputes the automatic limits and repaints.
TSpectr::TSpectr(TComponent* owner)
    : TPanel(owner), ownPicList_(std::make_unique<TStringList>()), bitmap_(std::make_unique<TBitmap>()) {
    // The owned list stands in until SetPicList is given another one, and SetPicList falls back to
    // it on null.
    picList_ = ownPicList_.get();
    // This must come after picList_ is set, because InitArrays ends in ResetSpectr, which clears
    // picList_.
    InitArrays();
    redraw_ = true;
    SetBounds(Left(), Top(), 210, 100);
    // CalcRegion takes the plot edges from the bitmap's size, not the panel's, so the bitmap is
    // given the panel's size here.
    bitmap_->SetSize(Width(), Height());

    auto hook = TNotifyEvent(this, &TSpectr::StyleChanged);
    auto brush = [&](std::unique_ptr<TBrush>& b, TColor c) {
        b = std::make_unique<TBrush>();
        // The colour is set before the handler is attached, so these first settings do not fire
        // StyleChanged.
        b->SetColor(c);
        b->OnChange = hook;
    };
    auto pen = [&](std::unique_ptr<TPen>& p, TColor c) {
        p = std::make_unique<TPen>();
        p->SetColor(c);
        p->OnChange = hook;
    };
    Brush()->SetColor(0x808080);
    Brush()->OnChange = hook;
    brush(spBackBrush_, 0x800000);
    brush(spBrush_, 0x00FFFF);
    brush(pic0Brush_, 0x0000FF);
    brush(pic1Brush_, 0x000080);
    pen(spPen_, 0x00FFFF);
    pen(netPen_, 0xFFFFFF);
    pen(cursorPen_, 0xFFFFFF);
    pen(leftLimitPen_, clBlack);
    pen(rightLimitPen_, clBlack);
    pen(scalePen_, clBlack);
    // The hook is already attached when the width is set, so this call runs StyleChanged. The
    // counts exist by then, because InitArrays ran above.
    scalePen_->SetWidth(2);
    scaleXFont_ = std::make_unique<TFont>();
    scaleXFont_->OnChange = hook;
    scaleYFont_ = std::make_unique<TFont>();
    scaleYFont_->OnChange = hook;
}

// The handlers are cut off first, so a pen, brush or font that changes while the members are
// destroyed no longer calls StyleChanged on this object.
TSpectr::~TSpectr() {
    Brush()->OnChange = nullptr;
    for (TBrush* b : {spBackBrush_.get(), spBrush_.get(), pic0Brush_.get(), pic1Brush_.get()}) b->OnChange = nullptr;
    for (TPen* p : {spPen_.get(), netPen_.get(), cursorPen_.get(), leftLimitPen_.get(), rightLimitPen_.get(),
                    scalePen_.get()})
        p->OnChange = nullptr;
    scaleXFont_->OnChange = nullptr;
    scaleYFont_->OnChange = nullptr;
}

// The limits are worked out before the repaint is asked for, so the next paint uses the new YMin,
// YMax and grid step.
void TSpectr::StyleChanged(TObject*) {
    CheckAutoLimits();
    redraw_ = true;
    Invalidate();
}

// ---- Arrays ----------------------------------------------------------------------------------------------

double TSpectr::Energy(int i) const {
    // An index outside the channels gives 0.0 instead of reading past the array.
    if (i < 0 || i >= size_) return 0.0;
    return energies_[i];
}

void TSpectr::InitArrays() {
    // Made whole before any replaces the old: the three always have the lengths Size gives them.
    std::vector<double> counts(size_, 0.0);
    std::vector<double> energies(size_);
    // Energies rise evenly from 0 up to just below 3.5, so EnergyToIndex can scan them in order.
    // With Size 512, channel 256 has energy 1.75.
    for (int i = 0; i < size_; ++i) energies[i] = i * (3.5 / size_);
    // The count is built in size_t, so that doubling a large Size cannot overflow int.
    std::vector<TPoint> points(2 * static_cast<std::size_t>(size_) + 2, TPoint());
    // Swapping cannot fail. Once the three vectors are built, nothing below leaves the arrays with
    // mismatched lengths.
    counts_.swap(counts);
    energies_.swap(energies);
    points_.swap(points);
    ResetSpectr();
}

// Clears the counts, the window sum and the peak texts; the records in picks_ are not touched
// here.
void TSpectr::ResetSpectr() {
    std::fill(counts_.begin(), counts_.end(), 0.0);
    viewWindowSum_ = 0.0;
    picList_->Clear();
}

void TSpectr::SetSize(int v) {
    // At least one channel: the view window and every conversion index the counts.
    if (v < 1 || v > MaxSize || v == size_) return;
    // The old Size is put back if the new arrays cannot be made, so size_ keeps matching the
    // arrays already held.
    const int old = size_;
    size_ = v;
    try {
        InitArrays();
    } catch (...) {
        size_ = old;
        throw;
    }
    // The view window, the cursor and the limit markers keep to the new channels.
    const int last = size_ - 1;
    if (rightViewLimit_ > last) rightViewLimit_ = last;
    // For example, going from 512 to 100 channels turns a right edge of 511 into 99, and a left
    // edge of 150 becomes 0. When only one channel is left, both edges stay 0.
    if (leftViewLimit_ > last || (leftViewLimit_ >= rightViewLimit_ && last > 0)) leftViewLimit_ = 0;
    cursorPosition_ = std::clamp(cursorPosition_, 0, last);
    leftLimit_ = std::clamp(leftLimit_, 0, last);
    rightLimit_ = std::clamp(rightLimit_, 0, last);
    StyleChanged(this);
}

// Fits YMin and YMax, when they are automatic, to the finite counts inside the view window, adding
// a margin of 15% of their range. The bottom is never taken below 0.
void TSpectr::CheckAutoLimits() {
    if (counts_.empty()) return;
    int from = std::max(leftViewLimit_, 0);
    int to = std::min(rightViewLimit_, size_ - 1);
    // Counts that cannot be scaled to (NaN, infinite) take no part; painting them fails with a beep.
    bool any = false;
    double hi = 0, lo = 0;
    for (int i = from; i <= to; ++i) {
        double c = counts_[i];
        if (!std::isfinite(c)) continue;
        if (!any || c > hi) hi = c;
        if (!any || c < lo) lo = c;
        any = true;
    }
    double range;
    // A nearly flat window gets a range of 10. If every count is 5: hi becomes 15, the margin is
    // 1.5, and the limits come out as 3.5 and 16.5.
    if (hi - lo < 0.001) {
        hi = lo + 10;
        range = 10;
    } else {
        range = hi - lo;
    }
    // Counts from 0 to 100 give a margin of 15, so lo is max(-15, 0) = 0 and hi is 115.
    double margin = 0.15 * range;
    lo = std::max(lo - margin, 0.0);
    hi = hi + margin;
    if (autoYMin_) yMin_ = lo;
    if (autoYMax_) yMax_ = hi;
    if (!autoYScale_) return;
    double r = yMax_ - yMin_;
    if (!(r > 0)) r = 0.01;
    if (!std::isfinite(r)) return;
    // The grid unit is half the power of ten at or below the range. With a range of 115: e = 2,
    // unit = 50, f = trunc(0.46) = 0, so the step is 50. With a range of 900 the step is 3 × 50 =
    // 150.
    int e = static_cast<int>(Trunc(Log10(r)));
    double unit = IntPower(10, e) * 0.5;
    double f = std::trunc(0.2 * r / unit);
    // A zero factor falls back to one unit and raises YMax so the range holds at least 1.1 units.
    // With a range of 0.3 from 0, the step is 0.5 and YMax becomes 0.55.
    if (f == 0 && unit > 0) {
        scaleYStep_ = unit;
        if (yMax_ < unit * 1.1 + yMin_) yMax_ = unit * 1.1 + yMin_;
    } else {
        scaleYStep_ = f * unit;
    }
    // The number format follows the final range: up to 10.1 it shows one decimal, under 2.1 two,
    // under 0.5 three.
    r = yMax_ - yMin_;
    scaleYFormat_ = "###0";
    if (r < 10.1) scaleYFormat_ = "#0.0";
    if (r < 2.1) scaleYFormat_ = "#0.00";
    if (r < 0.5) scaleYFormat_ = "#0.000";
}

// ---- Geometry -------------------------------------------------------------------------------------------

void TSpectr::CalcRegion() {
    if (!(yMax_ > yMin_)) yMax_ = yMin_ + 10;
    // Past about 1.4e17 adding 10 is lost in the value's rounding: the range would stay empty, every
    // count at YMin would map to no pixel and each paint would fail. The next value up gives a range.
    if (!(yMax_ > yMin_) && std::isfinite(yMin_))
        yMax_ = std::nextafter(yMin_, std::numeric_limits<double>::infinity());
    plotLeft_ = spectrLeft_;
    plotTop_ = spectrTop_;
    plotRight_ = bitmap_->Width() - spectrSubWidth_;
    plotBottom_ = bitmap_->Height() - spectrSubHeight_;
    // A window narrower than one channel falls back to the whole Size, so kx_ (pixels per channel)
    // never divides by zero.
    double span = rightViewLimit_ - leftViewLimit_;
    if (span < 1) span = size_;
    kx_ = (plotRight_ - plotLeft_) / span;
    // ky_ is negative: larger values go up the screen, where y gets smaller.
    ky_ = (plotTop_ - plotBottom_) / (yMax_ - yMin_);
}

// Channels outside the view window are held to the plot's left or right edge.
double TSpectr::IndexToScreen(double i) const {
    if (i < leftViewLimit_) return plotLeft_;
    if (i > rightViewLimit_) return plotRight_;
    return plotLeft_ + (i - leftViewLimit_) * kx_;
}

double TSpectr::ScreenToIndex(double x) const {
    // A point left of the plot, or a zero or negative scale, gives channel 0, not the window's
    // left edge.
    if (kx_ <= 0 || x < plotLeft_) return 0;
    double c = leftViewLimit_ + (x - plotLeft_) / kx_;
    if (c > size_ - 1) c = size_ - 1;
    if (c < 0) c = 0;
    return c;
}

// Results are held between plotTop_ and plotBottom_, so a count above YMax is drawn at the top
// edge.
double TSpectr::SpYToScreen(double v) const {
    // A NaN count stays NaN here, so the pixel conversion that follows refuses it.
    double y = plotBottom_ + (v - yMin_) * ky_;
    if (y < plotTop_) y = plotTop_;
    if (y > plotBottom_) y = plotBottom_;
    return y;
}

// Measures from the bottom edge. Dividing by the negative ky_ makes points above the bottom
// positive; points below it give 0.
double TSpectr::ScreenToSpY(double y) const {
    if (ky_ == 0) return 0;
    double v = (y - plotBottom_) / ky_;
    return v < 0 ? 0 : v;
}

int TSpectr::EnergyToIndex(double e) const {
    for (int i = 0; i < size_; ++i)
        if (energies_[i] > e) return i;
    return size_ - 1;
}

// For a positive v this gives the first multiple strictly above it; for a negative v, the multiple
// toward zero. With step 5: v = 12 gives 15, v = 10 gives 15, v = -7 gives -5.
double TSpectr::CalcStartNetPoint(double v, double step) {
    if (step <= 0 || v == 0) return 0;
    if (v > 0) return step * (std::trunc(v / step) + 1);
    return step * std::trunc(v / step);
}

// ---- View window and cursor -------------------------------------------------------------------------------

void TSpectr::SetLeftViewLimit(int n) {
    // While a form loads, the value is also kept, so that Loaded can check the left and right
    // edges together.
    if (ComponentState() & csLoading) streamedLeftView_ = n;
    if (n == leftViewLimit_) return;
    leftViewLimit_ = n;
    // A left edge at or past the right edge, or outside the channels, resets to 0.
    if (n >= rightViewLimit_ || n >= size_ || n < 0) leftViewLimit_ = 0;
    viewWindowChanged();
}

void TSpectr::SetRightViewLimit(int n) {
    if (ComponentState() & csLoading) streamedRightView_ = n;
    if (n == rightViewLimit_) return;
    rightViewLimit_ = n;
    // A right edge of 10 or less, past the last channel, or not beyond the left edge, becomes the
    // last channel.
    if (leftViewLimit_ >= n || n <= 10 || n > size_ - 1) rightViewLimit_ = size_ - 1;
    viewWindowChanged();
}

// A stored window is read left edge first, and that edge was checked against the right edge the chart
// had before (511 for a new chart): a window of more than 512 channels from channel 511 on, or one read
// into a chart that showed channels to the left of it, came back starting at 0. The pair is checked
// as the setters check a window set right edge first from the whole spectrum.
void TSpectr::Loaded() {
    TPanel::Loaded();
    // Nothing was streamed, so the window is left as the setters made it.
    if (!streamedLeftView_ && !streamedRightView_) return;
    int right = streamedRightView_.value_or(rightViewLimit_);
    int left = streamedLeftView_.value_or(leftViewLimit_);
    streamedLeftView_.reset();
    streamedRightView_.reset();
    // The right edge is checked first, against Size alone, and the left edge then against that
    // result.
    if (right <= 10 || right > size_ - 1) right = size_ - 1;
    if (left >= right || left >= size_ || left < 0) left = 0;
    if (left == leftViewLimit_ && right == rightViewLimit_) return;
    leftViewLimit_ = left;
    rightViewLimit_ = right;
    // The cursor stays where the stream put it (the arrows may have left it outside the window); the
    // automatic limits follow the window.
    StyleChanged(this);
}

// The kept edges are dropped, so a later load does not pick up values from this failed one.
void TSpectr::LoadFailed(bool afterLoaded) {
    TPanel::LoadFailed(afterLoaded);
    streamedLeftView_.reset();
    streamedRightView_.reset();
}

// A cursor outside the new window is moved to its middle. A window from 100 to 300 puts it at 200.
void TSpectr::viewWindowChanged() {
    if (cursorPosition_ < leftViewLimit_ || cursorPosition_ > rightViewLimit_)
        SetCursorPosition((leftViewLimit_ + rightViewLimit_) / 2);
    Invalidate();
    redraw_ = true;
}

// The position is not range-checked here. Every real move repaints and then fires OnCursorMove.
void TSpectr::SetCursorPosition(int v) {
    if (v == cursorPosition_) return;
    cursorPosition_ = v;
    StyleChanged(this);
    if (OnCursorMove) OnCursorMove(this);
}

void TSpectr::SetAutoSpectrLeft(bool b) {
    if (b == autoSpectrLeft_) return;
    // Only the flag is set; the change is seen at the next paint that something else causes.
    autoSpectrLeft_ = b;
    redraw_ = true;
}

void TSpectr::SetBrush(TBrush* b) {
    // The panel's brush is copied from b, not replaced. Null, or the panel's own brush, is
    // ignored.
    if (b && b != Brush()) Brush()->Assign(b);
}

void TSpectr::SetPicList(TStrings* list) {
    // An outside list is used but not owned. Null returns to the chart's own list.
    picList_ = list ? list : ownPicList_.get();
}

// ---- Demonstration data -------------------------------------------------------------------------------------

void TSpectr::SetDemoData(bool b) {
    if (b == demoData_) return;
    demoData_ = b;
    StyleChanged(this);
    ResetSpectr();
    if (!b) return;
    Randomize();
    // With Size 512 the two peaks are centred at 179 and 332, with widths 25 and 32. Their texts
    // are 154[179]204 and 300[332]364.
    const int c1 = static_cast<int>(Trunc(0.35 * size_));
    const int c2 = static_cast<int>(Trunc(0.65 * size_));
    const int w1 = static_cast<int>(Trunc(0.05 * size_));
    const int w2 = static_cast<int>(Trunc(0.0625 * size_));
    auto hit = [&](double mean, double deviation) {
        double ch = std::trunc(RandG(mean, deviation));
        // Draws that fall outside channels 1 to Size-1 are dropped. Channel 0 gets only background
        // counts.
        if (ch >= 1 && ch <= size_ - 1) counts_[static_cast<int>(ch)] += 1;
    };
    // This adds 6000 peak draws and 300 background counts, one on every tenth pass.
    for (int pass = 0; pass < 3000; ++pass) {
        hit(c1, w1);
        hit(c2, w2);
        if (pass % 10 == 0) counts_[Random(size_)] += 1;
    }
    auto peak = [](int l, int c, int r) { return IntToStr(l) + "[" + IntToStr(c) + "]" + IntToStr(r); };
    picList_->Add(peak(c1 - w1, c1, c1 + w1));
    picList_->Add(peak(c2 - w2, c2, c2 + w2));
}

// ---- Peaks ---------------------------------------------------------------------------------------------------

int TSpectr::GetPickCount() const { return picList_->Count(); }

// Reads a text of the form L[C]R, where Pos counts from 1. For 154[179]204: p1 = 4 and p2 = 8,
// giving 154, 179 and 204. Text is needed before the bracket and after it, and the centre needs at
// least two characters. Any part that is not an integer fails, and the outputs are then left as
// they were.
bool TSpectr::PickLCR(int n, int& left, int& centre, int& right) const {
    if (n < 0 || n >= picList_->Count()) return false;
    AnsiString s = picList_->Strings(n);
    int p1 = Pos("[", s);
    int p2 = Pos("]", s);
    if (p1 <= 1 || p2 <= p1 || p2 - p1 - 1 < 2 || s.Length() - p1 <= 1) return false;
    int l, c, r;
    if (!TryStrToInt(s.SubString(1, p1 - 1), l)) return false;
    if (!TryStrToInt(s.SubString(p1 + 1, p2 - p1 - 1), c)) return false;
    if (!TryStrToInt(s.SubString(p2 + 1, s.Length() - p2), r)) return false;
    left = l;
    centre = c;
    right = r;
    return true;
}

// -1 means the peak text could not be read.
int TSpectr::PickLeft(int n) const {
    int l, c, r;
    return PickLCR(n, l, c, r) ? l : -1;
}

int TSpectr::PickRight(int n) const {
    int l, c, r;
    return PickLCR(n, l, c, r) ? r : -1;
}

bool TSpectr::pickChannels(int n, int& left, int& right) const {
    int centre;
    if (!PickLCR(n, left, centre, right)) return false;
    // A peak outside the counts (a text written for a longer spectrum) is not drawn.
    return left >= 0 && left < size_ && right >= 0 && right < size_;
}

// Returns the 1-based number of the first record whose span holds x, or 0. The record scan is
// skipped when the list is empty.
int TSpectr::PointInPick(double x) const {
    if (picList_->Count() == 0) return 0;
    for (int i = 0; i < pickRecords_; ++i)
        if (picks_[i].Left <= x && x <= picks_[i].Right) return i + 1;
    return 0;
}

void TSpectr::SortPickList() {
    if (pickRecords_ >= 2) {
        // Centres less than one channel apart count as equal; an insertion sort keeps such records in
        // their order (the comparison is not a strict order, which library sorts need).
        auto before = [](const TPickRecord& a, const TPickRecord& b) { return std::trunc(a.Center - b.Center) < 0; };
        for (int i = 1; i < pickRecords_; ++i) {
            TPickRecord r = picks_[i];
            int j = i;
            for (; j > 0 && before(r, picks_[j - 1]); --j) picks_[j] = picks_[j - 1];
            picks_[j] = r;
        }
    }
    // The text list is rebuilt whether or not there was anything to sort.
    UpdatePickList();
}

void TSpectr::UpdatePickList() {
    // The list is written again from the records, so its order and count follow picks_.
    picList_->Clear();
    for (int i = 0; i < pickRecords_; ++i) {
        const TPickRecord& r = picks_[i];
        picList_->Add(FloatToStr(r.Left) + "[" + FloatToStr(r.Center) + "]" + FloatToStr(r.Right));
    }
}

bool TSpectr::ErasePick(int n) {
    if (n < 0 || n >= pickRecords_) return false;
    // The later records move down one place, and the slot that was freed is reset before the list
    // is rewritten.
    for (int i = n; i + 1 < pickRecords_; ++i) picks_[i] = picks_[i + 1];
    picks_[--pickRecords_] = TPickRecord();
    UpdatePickList();
    return true;
}
