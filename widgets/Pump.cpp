/*
 * Draws a fixed figure with an owned pen and brush: a rectangle in the upper third at one side, an
 * ellipse over the lower two thirds, and an arc closed by a filled bar that reaches the other
 * edge. When vertFlip_ is set, the figure is mirrored left to right. A change to either style
 * object repaints the control through StyleChanged. The pen and brush are stored in, and read
 * from, a section of the colour file configName_.
 */
#include "widgets/Pump.h"

#include "rtl/MathUtils.h"
#include "widgets/PaintCoords.h"
#include "widgets/Tolmerautil.h"

using paintcoords::Tx;

namespace {
// This is applied to each component registered as "TPump", and the unchecked cast relies on that.
// The brush's OnChange then repaints the control.
void PumpGroupColor(TComponent* c, TColor colour) { static_cast<TPump*>(c)->Brush()->SetColor(colour); }
const bool pumpRegistered = RegisterColorGroupRoutine("TPump", &PumpGroupColor);
}  // namespace

TPump::TPump(TComponent* owner)
    : TGraphicControl(owner), brush_(std::make_unique<TBrush>()), pen_(std::make_unique<TPen>()) {
    (void)pumpRegistered;
    SetBounds(Left(), Top(), 50, 50);
    brush_->SetColor(clYellow);
    pen_->SetColor(clRed);
    // The default colours are set before these hooks, so construction does not repaint; every
    // later SetColor or Assign does.
    brush_->OnChange = TNotifyEvent(this, &TPump::StyleChanged);
    pen_->OnChange = TNotifyEvent(this, &TPump::StyleChanged);
}

TPump::~TPump() = default;

void TPump::SetBrush(TBrush* b) {
    // The given brush's settings are copied into the owned one, which stays owned here. A null
    // brush or the owned one itself is ignored.
    if (b && b != brush_.get()) brush_->Assign(b);
}

void TPump::SetPen(TPen* p) {
    if (p && p != pen_.get()) pen_->Assign(p);
}

void TPump::SetVertFlip(bool b) {
    if (b == vertFlip_) return;
    vertFlip_ = b;
    Refresh();
}

void TPump::StyleChanged(TObject*) { Refresh(); }

void TPump::Paint() {
    WidgetPaintGuard([this] {
        TCanvas* c = Canvas();
        c->SetPen(pen_.get());
        c->SetBrush(brush_.get());
        const int W = Width(), H = Height();
        // At the default 50x50, w = h = 16.67 and a = b = 8.33. The rectangle then spans x 33..50
        // and y 0..33, and the ellipse spans 16.67..50 both ways. The bar spans x 0..25 and y
        // 25..41.67.
        const double w = W / 3.0, h = H / 3.0, a = h / 2, b = w / 2;
        if (!vertFlip_) {
            c->Rectangle(Tx(W - w), 0, W, Tx(H - h));
            c->Ellipse(Tx(w), Tx(h), W, H);
            c->Arc(Tx(w), Tx(h + a), Tx(2 * w), Tx(2 * h + a), Tx(w + b), Tx(2 * h + a), Tx(w + b), Tx(h + a));
            c->FillRect(TRect(0, Tx(h + a), Tx(w + b), Tx(2 * h + a)));
            c->MoveTo(Tx(w + b), Tx(2 * h + a));
            c->LineTo(0, Tx(2 * h + a));
            c->LineTo(0, Tx(h + a));
            c->LineTo(Tx(w + b), Tx(h + a));
        } else {
            // Each x is taken as W - x. The bar's outline ends at W - 1 so that it stays inside
            // the control.
            c->Rectangle(Tx(w), 0, 0, Tx(H - h));
            c->Ellipse(Tx(W - w), Tx(h), 0, H);
            c->Arc(Tx(W - w), Tx(h + a), Tx(w), Tx(2 * h + a), Tx(W - w - b), Tx(h + a), Tx(W - w - b),
                   Tx(2 * h + a));
            c->FillRect(TRect(Tx(W - w - b), Tx(h + a), W, Tx(2 * h + a)));
            c->MoveTo(Tx(W - w - b), Tx(2 * h + a));
            c->LineTo(W - 1, Tx(2 * h + a));
            c->LineTo(W - 1, Tx(h + a));
            c->LineTo(Tx(W - w - b), Tx(h + a));
        }
    });
}

bool TPump::SaveConfig() { return SaveOutlineToIni(configName_, Name(), pen_.get(), brush_.get()); }

bool TPump::LoadConfig(const AnsiString& section) {
    // An empty section falls back to the control's name, which is the section SaveConfig writes.
    return LoadOutlineFromIni(configName_, section.IsEmpty() ? Name() : section, pen_.get(), brush_.get());
}
