/*
 * Draws a tank made of a cylinder over a cone, or over a half cone with one vertical wall, filled
 * with the water colour up to the water height. Heights and the outlet width pass through CalcYVal
 * and CalcXVal before drawing. Each setter or style change marks the kept picture for redraw, and
 * Paint passes draw to picture_.Show as the routine that fills it.
 */
#include "widgets/ConusBox.h"

#include "rtl/MathUtils.h"
#include "widgets/PaintCoords.h"

using paintcoords::Tx;

namespace {
// A tank in a colour group takes the group's colour as its water colour.
void ConusBoxGroupColor(TComponent* c, TColor colour) { static_cast<TConusBox*>(c)->SetWaterColor(colour); }
const bool conusBoxRegistered = RegisterColorGroupRoutine("TConusBox", &ConusBoxGroupColor);
}  // namespace

TConusBox::TConusBox(TComponent* owner) : TPanel(owner), pen_(std::make_unique<TPen>()) {
    (void)conusBoxRegistered;
    pen_->OnChange = TNotifyEvent(this, &TConusBox::StyleChanged);
    SetColor(clBlack);
}

TConusBox::~TConusBox() = default;

void TConusBox::UpdateChanges() {
    picture_.SetRedraw(true);
    Invalidate();
}

void TConusBox::StyleChanged(TObject*) { UpdateChanges(); }

// The control's colour fills the tank's empty part, so the kept picture must be drawn again.
void TConusBox::ColorChanged() {
    TPanel::ColorChanged();
    UpdateChanges();
}

void TConusBox::SetPen(TPen* p) {
    if (p && p != pen_.get()) pen_->Assign(p);
}

#define CONUS_SETTER(Name, Type, field) \
    void TConusBox::Set##Name(Type v) { \
        if (v == field) return;         \
        field = v;                      \
        UpdateChanges();                \
    }
CONUS_SETTER(BackColor, TColor, backColor_)
CONUS_SETTER(WaterColor, TColor, waterColor_)
CONUS_SETTER(ConusH, int, conusH_)
CONUS_SETTER(ShowTopLine, bool, showTopLine_)
CONUS_SETTER(ShowConusTop, bool, showConusTop_)
CONUS_SETTER(DownW, int, downW_)
CONUS_SETTER(WaterH, int, waterH_)
CONUS_SETTER(HalfConus, bool, halfConus_)
CONUS_SETTER(XFlip, bool, xFlip_)
#undef CONUS_SETTER

void TConusBox::Paint() {
    WidgetPaintGuard([this] { picture_.Show(this, Canvas(), [this](TCanvas* c) { draw(c); }); });
}

void TConusBox::draw(TCanvas* c) {
    const int W = Width(), H = Height();
    const int pw = pen_->Width();
    c->SetPen(pen_.get());
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(backColor_);
    c->FillRect(TRect(0, 0, W, H));

    const double yW = H - CalcYVal(waterH_);
    const double yC = H - CalcYVal(conusH_);
    const int cx = W / 2;
    const double hd = CalcXVal(downW_) / 2;
    const double dw = 2 * hd;

    // The cone runs from the left wall at the seam, down to the two outlet corners, and up to the
    // right wall. With W 100 and hd 10, the outlet spans x 40 to 60.
    TPoint p[4] = {TPoint(pw, Tx(yC)), TPoint(Tx(cx - hd), H - pw), TPoint(Tx(cx + hd), H - pw),
                   TPoint(W - pw, Tx(yC))};
    if (halfConus_) {
        // The outlet under a vertical wall at one side.
        if (xFlip_) {
            // A flipped half cone has its vertical wall and outlet at the left side.
            p[1].x = pw;
            p[2].x = Tx(dw);
        } else {
            p[1].x = Tx(W - dw);
            p[2].x = W - pw;
        }
    }
    // The seam between cylinder and cone, hidden unless asked for.
    const TRect seam(2 * pw, Tx(yC - pw), W - 2 * pw, Tx(yC + pw));

    // Water above the seam fills the whole cone and part of the cylinder.
    if (waterH_ > conusH_) {
        // At 100 or more the cylinder shows no empty part above the water.
        if (waterH_ < 100) {
            c->Brush()->SetColor(Color());
            c->Rectangle(pw, pw, W, Tx(yW));
        }
        c->Brush()->SetColor(waterColor_);
        c->Rectangle(pw, Tx(yW), W, Tx(yC));
        c->SetPen(pen_.get());
        c->Brush()->SetColor(waterColor_);
        c->Polygon(p, 4);
        if (!showConusTop_) {
            c->Pen()->SetColor(waterColor_);
            c->Brush()->SetColor(waterColor_);
            c->Rectangle(seam);
        }
    } else {
        // Water at or below the seam: the cylinder and cone are drawn empty, then the water is
        // drawn as a smaller polygon inside the cone.
        c->Brush()->SetColor(Color());
        c->Rectangle(pw, 0, W, Tx(yC));
        c->SetPen(pen_.get());
        c->Brush()->SetColor(Color());
        c->Polygon(p, 4);
        if (!showConusTop_) {
            c->Pen()->SetColor(Color());
            c->Brush()->SetColor(Color());
            c->Rectangle(seam);
        }
        c->SetPen(pen_.get());
        c->Brush()->SetColor(waterColor_);
        // A cone of zero height has no room for water and would divide by zero.
        if (conusH_ > 0) {
            const double q = static_cast<double>(waterH_) / conusH_;
            TPoint w[4] = {p[0], p[1], p[2], p[3]};
            w[0].y = Tx(yW);
            w[3].y = Tx(yW);
            if (halfConus_) {
                const double t = dw + q * (W - dw);
                if (xFlip_) {
                    w[0].x = pw;
                    w[3].x = Tx(t);
                } else {
                    w[0].x = Tx(W - t);
                    w[3].x = W - pw;
                }
            } else {
                // The water's width grows in a straight line from the outlet at q 0 to the full
                // width at q 1. With W 100, hd 10 and q 0.5, hx is 30, so the water spans x 20 to
                // 80.
                const double hx = hd + q * (W / 2 - hd);
                w[0].x = Tx(cx - hx);
                w[3].x = Tx(cx + hx);
            }
            c->Polygon(w, 4);
        }
    }
    // The top edge is covered with a band of the back colour, 2 pen widths high.
    if (!showTopLine_) {
        c->Pen()->SetColor(backColor_);
        c->Brush()->SetColor(backColor_);
        c->Rectangle(0, 0, W, 2 * pw);
    }
}
