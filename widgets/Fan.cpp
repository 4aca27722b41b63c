/*
 * Draws a fan: the panel colour as background, an ellipse filling the control in the circle pen
 * and brush, and over it up to 32 blades in the rotor colour. The blades are spaced evenly round
 * the centre and turned by rotorAlpha_ degrees. The picture is kept and drawn again only after a
 * setter, a pen or brush change, or a colour change sets its redraw flag.
 */
#include "widgets/Fan.h"

#include "rtl/MathUtils.h"
#include "widgets/PaintCoords.h"

#include <cmath>

using paintcoords::Tx;

TFan::TFan(TComponent* owner)
    : TPanel(owner), circleBrush_(std::make_unique<TBrush>()), circlePen_(std::make_unique<TPen>()) {
    circleBrush_->SetColor(clAqua);
    circlePen_->SetColor(clYellow);
    circleBrush_->OnChange = TNotifyEvent(this, &TFan::StyleChanged);
    circlePen_->OnChange = TNotifyEvent(this, &TFan::StyleChanged);
}

TFan::~TFan() = default;

void TFan::UpdateChanges() {
    picture_.SetRedraw(true);
    Invalidate();
}

void TFan::StyleChanged(TObject*) { UpdateChanges(); }

// The panel colour is the background of draw, so a new colour must redraw the kept picture.
void TFan::ColorChanged() {
    TPanel::ColorChanged();
    UpdateChanges();
}

void TFan::SetCircleBrush(TBrush* b) {
    if (b && b != circleBrush_.get()) circleBrush_->Assign(b);
}

void TFan::SetCirclePen(TPen* p) {
    if (p && p != circlePen_.get()) circlePen_->Assign(p);
}

void TFan::SetRotorColor(TColor c) {
    if (c == rotorColor_) return;
    rotorColor_ = c;
    UpdateChanges();
}

void TFan::SetRotorAlpha(int degrees) {
    if (degrees == rotorAlpha_) return;
    rotorAlpha_ = degrees;
    UpdateChanges();
}

// Values out of range are clamped: below lo stores below, above hi stores hi, so SetBladeWidth(0)
// stores 1 and SetBladeCount(40) stores 32.
void TFan::setClamped(int& field, int v, int lo, int hi, int below) {
    if (v == field) return;
    field = v < lo ? below : v > hi ? hi : v;
    UpdateChanges();
}

void TFan::SetBladeCount(int n) { setClamped(bladeCount_, n, 0, 32, 0); }
void TFan::SetBladeWidth(int percent) { setClamped(bladeWidth_, percent, 1, 100, 1); }
void TFan::SetBladeLength(int percent) { setClamped(bladeLength_, percent, 1, 100, 1); }
void TFan::SetEdgeLength(int percent) { setClamped(edgeLength_, percent, 1, 90, 1); }

void TFan::RotatePoint(double& x, double& y, double angle) { RotateAboutOrigin(x, y, angle); }

void TFan::Paint() {
    WidgetPaintGuard([this] {
        // While hidden, the redraw flag stays set, so the next visible paint draws afresh.
        if (!Visible()) return;
        picture_.FitTo(this);
        if (picture_.Redraw()) draw(picture_.Canvas());
        picture_.SetRedraw(false);
        picture_.CopyTo(Canvas(), this);
    });
}

void TFan::draw(TCanvas* c) {
    const int W = Width(), H = Height();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(Color());
    c->FillRect(TRect(0, 0, W, H));
    c->SetPen(circlePen_.get());
    c->SetBrush(circleBrush_.get());
    c->Ellipse(0, 0, W, H);
    if (bladeCount_ <= 0) return;

    // Width is a percentage of the height and length a percentage of half the width, with the
    // taper starting at f. On 200 by 100 with width 20, length 100 and edge 30, this gives g 10,
    // bl 100 and f 70.
    const double bw = bladeWidth_ * static_cast<double>(H) / 100;
    const double bl = bladeLength_ * static_cast<double>(W) / 200;
    const double f = (100 - edgeLength_) * bl / 100;
    const double g = bw / 2;
    const int cx = W / 2, cy = H / 2;
    c->Pen()->SetStyle(psSolid);
    c->Pen()->SetColor(rotorColor_);
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(rotorColor_);
    // Whole turns taken off first, so an angle a turn apart draws exactly the same rotor.
    const double alpha = (rotorAlpha_ % 360) * M_PI / 180;
    for (int i = 0; i < bladeCount_; ++i) {
        const double angle = alpha + i * 2 * M_PI / bladeCount_;
        // A blade is a pentagon from the centre: parallel sides out to f, then narrowing to a tip
        // at bl.
        double xs[5] = {0, f, bl, f, 0};
        double ys[5] = {g, g, 0, -g, -g};
        TPoint pts[5];
        for (int k = 0; k < 5; ++k) {
            RotatePoint(xs[k], ys[k], angle);
            // Screen y grows downward, so the rotated y is subtracted from the centre.
            pts[k] = TPoint(Tx(cx + xs[k]), Tx(cy - ys[k]));
        }
        c->Polygon(pts, 5);
    }
}
