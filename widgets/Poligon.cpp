/*
 * Draws a filled polygon whose corners are percentages of the control's width and height, straight
 * onto the control's canvas at each paint. The corners are kept as "x; y" lines in pointList_, and
 * RefrshPointList reads them into xs_, ys_ and count_, passing xFlip_ along. StyleChanged reads
 * them again and repaints at once; it is the handler for pen, brush and list changes. A colour
 * group's colour goes into both pen and brush.
 */
#include "widgets/Poligon.h"

#include "rtl/MathUtils.h"
#include "widgets/PaintCoords.h"
#include "widgets/Tolmerautil.h"

using paintcoords::Tx;

namespace {
void PoligonGroupColor(TComponent* c, TColor colour) {
    auto* p = static_cast<TPoligon*>(c);
    p->Pen()->SetColor(colour);
    p->Brush()->SetColor(colour);
}
const bool poligonRegistered = RegisterColorGroupRoutine("TPoligon", &PoligonGroupColor);
}  // namespace

TPoligon::TPoligon(TComponent* owner)
    : TGraphicControl(owner),
      brush_(std::make_unique<TBrush>()),
      pen_(std::make_unique<TPen>()),
      pointList_(std::make_unique<TStringList>()) {
    (void)poligonRegistered;
    SetBounds(Left(), Top(), 100, 100);
    brush_->SetColor(clYellow);
    pen_->SetColor(clRed);
    // The default corners make a triangle with its apex at the top middle.
    pointList_->Add("50; 0");
    pointList_->Add("0; 100");
    pointList_->Add("100; 100");
    brush_->OnChange = TNotifyEvent(this, &TPoligon::StyleChanged);
    pen_->OnChange = TNotifyEvent(this, &TPoligon::StyleChanged);
    pointList_->OnChange = TNotifyEvent(this, &TPoligon::StyleChanged);
    // The lines were added before the handlers were set, so the first reading is done here.
    RefrshPointList();
}

TPoligon::~TPoligon() = default;

void TPoligon::SetBrush(TBrush* b) {
    if (b && b != brush_.get()) brush_->Assign(b);
}

void TPoligon::SetPen(TPen* p) {
    if (p && p != pen_.get()) pen_->Assign(p);
}

void TPoligon::SetPointList(TStringList* list) {
    // This setter asks for no repaint itself; the list's OnChange handler is StyleChanged.
    if (list && list != pointList_.get()) pointList_->Assign(list);
}

void TPoligon::SetXFlip(bool b) {
    if (b == xFlip_) return;
    xFlip_ = b;
    StyleChanged(this);
}

void TPoligon::StyleChanged(TObject*) {
    RefrshPointList();
    Refresh();
}

void TPoligon::RefrshPointList() {
    ReadOutlinePoints(pointList_.get(), xFlip_, xs_.data(), ys_.data(), count_);
}

void TPoligon::Paint() {
    WidgetPaintGuard([this] {
        // Fewer than three corners draw nothing.
        if (count_ < 3) return;
        TCanvas* c = Canvas();
        c->SetPen(pen_.get());
        c->SetBrush(brush_.get());
        // On a 200 by 80 control, the corner "100; 100" lands at 200, 80.
        for (int i = 0; i < count_; ++i) points_[i] = TPoint(Tx(Width() * xs_[i] / 100), Tx(Height() * ys_[i] / 100));
        c->Polygon(points_.data(), count_);
    });
}

bool TPoligon::SaveConfig() { return SaveOutlineToIni(configName_, Name(), pen_.get(), brush_.get()); }

bool TPoligon::LoadConfig(const AnsiString& section) {
    // An empty section means the control's own name.
    return LoadOutlineFromIni(configName_, section.IsEmpty() ? Name() : section, pen_.get(), brush_.get());
}
