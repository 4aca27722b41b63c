/*
 * Draws an electric machine: a stator polygon whose corners are percentages of the control's width
 * and height, and over it a rotor made of an outer circle, an inner circle and radial blades.
 * Drawing goes into a kept picture that is redrawn only after a change. The outline is kept as "x;
 * y" lines in statorPoints_, and StyleChanged reads it into xs_, ys_ and count_, passing xFlip_
 * along. The plain setters only ask for a redraw. A colour group's colour goes into the stator
 * brush.
 */
#include "widgets/EBM.h"

#include "rtl/MathUtils.h"
#include "widgets/PaintCoords.h"

#include <algorithm>
#include <cmath>

using paintcoords::Tx;

namespace {
// A machine of a colour group shows the group's colour in its stator.
void EBMGroupColor(TComponent* c, TColor colour) { static_cast<TEBM*>(c)->StatorBrush()->SetColor(colour); }
const bool eBMRegistered = RegisterColorGroupRoutine("TEBM", &EBMGroupColor);

// The default stator has thirteen corners, each given as "x; y" in percent of the width and
// height.
const char* const DefaultOutline[] = {"10; 25", "10; 80", "20; 80", "20; 60", "40; 99", "70; 99", "90; 60",
                                      "99; 60", "99; 20", "90; 20", "90; 40", "20; 40", "20; 25"};
}  // namespace

TEBM::TEBM(TComponent* owner)
    : TPanel(owner),
      rotorPen_(std::make_unique<TPen>()),
      rotorBrush_(std::make_unique<TBrush>()),
      statorPen_(std::make_unique<TPen>()),
      statorBrush_(std::make_unique<TBrush>()),
      statorPoints_(std::make_unique<TStringList>()) {
    (void)eBMRegistered;
    // The lines are added before any OnChange handler is set, so these adds start no reading.
    for (const char* line : DefaultOutline) statorPoints_->Add(line);
    rotorPen_->SetColor(clMaroon);
    statorPen_->SetColor(clRed);
    rotorBrush_->SetColor(clYellow);
    const TNotifyEvent changed(this, &TEBM::StyleChanged);
    statorPoints_->OnChange = changed;
    rotorPen_->OnChange = changed;
    statorPen_->OnChange = changed;
    rotorBrush_->OnChange = changed;
    statorBrush_->OnChange = changed;
    // Its change reads the default outline.
    statorBrush_->SetColor(clBlue);
}

TEBM::~TEBM() = default;

void TEBM::UpdateChanges() {
    picture_.SetRedraw(true);
    Invalidate();
}

void TEBM::StyleChanged(TObject*) {
    RefrshPointList();
    UpdateChanges();
}

void TEBM::RefrshPointList() { ReadOutlinePoints(statorPoints_.get(), xFlip_, xs_.data(), ys_.data(), count_); }

// Sizes are a percentage of the shorter side, so the rotor stays round: on a 200 by 100 control,
// 20 gives 20 pixels.
double TEBM::CalcVal(double percent) const { return percent * Min(Width(), Height()) * 0.01; }

// Each plain setter ignores an unchanged value, and a new one redraws without reading the outline
// again.
#define EBM_SETTER(Name, Type, field) \
    void TEBM::Set##Name(Type v) {    \
        if (v == field) return;       \
        field = v;                    \
        UpdateChanges();              \
    }
EBM_SETTER(RotorR, int, rotorR_)
EBM_SETTER(RotorYC, int, rotorYC_)
EBM_SETTER(RotorXC, int, rotorXC_)
EBM_SETTER(BackColor, TColor, backColor_)
EBM_SETTER(BladeCount, int, bladeCount_)
EBM_SETTER(IntR, double, intR_)
EBM_SETTER(BladeAngle, int, bladeAngle_)
#undef EBM_SETTER

void TEBM::SetXFlip(bool b) {
    if (b == xFlip_) return;
    xFlip_ = b;
    StyleChanged(this);
}

void TEBM::SetStatorPoints(TStringList* list) {
    // A null list or the meter's own list is not copied, but the outline is read again and redrawn
    // either way.
    if (list && list != statorPoints_.get()) statorPoints_->Assign(list);
    StyleChanged(this);
}

// A null pen or the meter's own pen is ignored; this setter asks for no redraw itself, and the
// pen's OnChange handler is StyleChanged.
void TEBM::SetRotorPen(TPen* p) {
    if (p && p != rotorPen_.get()) rotorPen_->Assign(p);
}

void TEBM::SetRotorBrush(TBrush* b) {
    if (b && b != rotorBrush_.get()) rotorBrush_->Assign(b);
}

void TEBM::SetStatorPen(TPen* p) {
    if (p && p != statorPen_.get()) statorPen_->Assign(p);
}

void TEBM::SetStatorBrush(TBrush* b) {
    if (b && b != statorBrush_.get()) statorBrush_->Assign(b);
}

void TEBM::Paint() {
    WidgetPaintGuard([this] { picture_.Show(this, Canvas(), [this](TCanvas* c) { draw(c); }); });
}

void TEBM::draw(TCanvas* c) {
    const int W = Width(), H = Height();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(backColor_);
    c->FillRect(TRect(0, 0, W, H));

    // A polygon needs three corners; with fewer, only the rotor is drawn.
    if (count_ > 2) {
        c->SetPen(statorPen_.get());
        c->SetBrush(statorBrush_.get());
        for (int i = 0; i < count_; ++i) points_[i] = TPoint(Tx(W * xs_[i] * 0.01), Tx(H * ys_[i] * 0.01));
        c->Polygon(points_.data(), count_);
    }

    const double rr = CalcVal(rotorR_);
    // In doubles from the start: a percentage times a side need not fit an int.
    const double yc = static_cast<double>(rotorYC_) * H * 0.01;
    double xc = static_cast<double>(rotorXC_) * W * 0.01;
    // With xFlip_ set, the centre is mirrored about the vertical middle: rotorXC_ 30 on a 200 wide
    // control gives 60, or 140 when flipped.
    if (xFlip_) xc = W - xc;
    // The inner circle and the blades are the rotor's too, with or without its outer circle.
    c->SetPen(rotorPen_.get());
    c->SetBrush(rotorBrush_.get());
    if (rr > 0) c->Ellipse(Tx(xc - rr), Tx(yc - rr), Tx(xc + rr), Tx(yc + rr));
    const double ri = CalcVal(intR_);
    if (intR_ > 0) c->Ellipse(Tx(xc - ri), Tx(yc - ri), Tx(xc + ri), Tx(yc + ri));
    if (bladeCount_ > 0) {
        // Blade ends closer than a pixel apart round the rotor show as one disc, however many there are.
        const int blades = AtMostOneAPixel(bladeCount_, 2 * M_PI * std::max(std::fabs(rr), std::fabs(ri)));
        const double step = 2 * M_PI / blades;
        // bladeAngle_ is in degrees and the factor is pi/180; since y grows downward, a growing
        // angle turns clockwise on screen.
        double a = bladeAngle_ * 0.017453292519943295;
        for (int i = 0; i < blades; ++i) {
            // Each blade runs along the radius from the inner circle to the outer one.
            c->MoveTo(Tx(xc + std::cos(a) * ri), Tx(yc + std::sin(a) * ri));
            c->LineTo(Tx(xc + std::cos(a) * rr), Tx(yc + std::sin(a) * rr));
            a += step;
        }
    }
}
