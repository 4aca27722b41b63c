// Devices a canvas draws on.
#include "gui/CanvasDevice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace gfx {

// ColorToRGB resolves the colour to 0x00BBGGRR. The channels are then repacked with red highest,
// so pure red 0x0000FF becomes 0xFF0000.
std::uint32_t ToRgb(TColor c) {
    TColor v = ColorToRGB(c);
    return static_cast<std::uint32_t>(GetRValue(v) << 16 | GetGValue(v) << 8 | GetBValue(v));
}

// Reverses ToRgb by splitting 0xRRGGBB into its channels and packing them through RGB. Any bits
// above the low 24 are dropped.
TColor FromRgb(std::uint32_t rgb) { return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Combines pen value p with destination d by the binary operation m, e.g. pmMaskPenNot with
// p=0xFF0000 and d=0x00FF00 gives 0xFF0000 & 0xFF00FF = 0xFF0000. A mode not listed acts as
// pmCopy.
std::uint32_t Rop2(TPenMode m, std::uint32_t p, std::uint32_t d) {
    std::uint32_t r;
    switch (m) {
        case pmBlack: r = 0; break;
        case pmWhite: r = 0xFFFFFF; break;
        case pmNop: r = d; break;
        case pmNot: r = ~d; break;
        case pmCopy: r = p; break;
        case pmNotCopy: r = ~p; break;
        case pmMergePenNot: r = p | ~d; break;
        case pmMaskPenNot: r = p & ~d; break;
        case pmMergeNotPen: r = ~p | d; break;
        case pmMaskNotPen: r = ~p & d; break;
        case pmMerge: r = p | d; break;
        case pmNotMerge: r = ~(p | d); break;
        case pmMask: r = p & d; break;
        case pmNotMask: r = ~(p & d); break;
        case pmXor: r = p ^ d; break;
        case pmNotXor: r = ~(p ^ d); break;
        default: r = p; break;
    }
    // The complements above also set the top byte, so the result is cut back to 24 bits. Callers
    // add their own alpha.
    return r & 0xFFFFFF;
}

// The named operations return at once. Any other rop is evaluated from its operation byte by the
// loop below.
std::uint32_t Rop3(std::uint32_t rop, std::uint32_t pat, std::uint32_t src, std::uint32_t dst) {
    switch (rop) {
        case SRCCOPY: return src & 0xFFFFFF;
        case SRCINVERT: return (src ^ dst) & 0xFFFFFF;
        case SRCAND: return src & dst & 0xFFFFFF;
        case SRCPAINT: return (src | dst) & 0xFFFFFF;
        case NOTSRCCOPY: return ~src & 0xFFFFFF;
        case DSTINVERT: return ~dst & 0xFFFFFF;
        case BLACKNESS: return 0;
        case WHITENESS: return 0xFFFFFF;
        case PATCOPY: return pat & 0xFFFFFF;
        default: break;
    }
    // Bit i of the operation code is the result for pattern, source and destination bits
    // (P << 2 | S << 1 | D) = i.
    const unsigned code = (rop >> 16) & 0xFF;
    std::uint32_t r = 0;
    // The combinations i are disjoint, so ORing their masks gives the exact result. Code 0x66 sets
    // bits 1, 2, 5 and 6, the combinations where S differs from D, which makes it S ^ D.
    for (unsigned i = 0; i < 8; ++i) {
        if (!(code & (1u << i))) continue;
        // m holds, per bit of the words, the positions where pattern, source and destination all
        // match combination i.
        std::uint32_t m = (i & 4 ? pat : ~pat) & (i & 2 ? src : ~src) & (i & 1 ? dst : ~dst);
        r |= m;
    }
    return r & 0xFFFFFF;
}

// Each span shifted by offset must lie inside the image, with x2 exclusive, because pixels are
// written straight into 32-bit scanlines.
void FillImageSpans(QImage& image, const Span* spans, std::size_t n, const Paint& paint, QPoint offset) {
    // A plain colour copy never reads the destination, so it takes a straight fill.
    const bool solidCopy = !paint.pattern && paint.mode == pmCopy;
    // Alpha is forced to 0xFF so every written pixel is opaque in ARGB32 formats.
    const std::uint32_t solid = 0xFF000000u | paint.color;
    for (std::size_t i = 0; i < n; ++i) {
        const Span& s = spans[i];
        // The const accessor is cast for writing, so any sharing must already be broken
        // (TImageDevice::Image calls bits() for that).
        auto* row = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image.constScanLine(s.y + offset.y())));
        std::uint32_t* p = row + s.x1 + offset.x();
        // e is an end pointer, so a span with x1 == x2 writes nothing.
        std::uint32_t* e = row + s.x2 + offset.x();
        if (solidCopy) {
            std::fill(p, e, solid);
            continue;
        }
        if (!paint.pattern) {
            for (; p != e; ++p) *p = 0xFF000000u | Rop2(paint.mode, paint.color, *p);
            continue;
        }
        const QImage& pat = *paint.pattern;
        const int pw = pat.width(), ph = pat.height();
        // The tile row is relative to the paint origin. % keeps the dividend's sign, so negatives
        // are wrapped: s.y=2, originY=5, ph=8 gives -3, then 5.
        int ty = (s.y - paint.originY) % ph;
        if (ty < 0) ty += ph;
        const auto* prow = reinterpret_cast<const std::uint32_t*>(pat.constScanLine(ty));
        // The tile column wraps the same way and then advances with the span, returning to 0 at
        // the tile width.
        int tx = (s.x1 - paint.originX) % pw;
        if (tx < 0) tx += pw;
        for (; p != e; ++p) {
            std::uint32_t t = prow[tx];
            if (++tx == pw) tx = 0;
            // Tile pixels with alpha 0 leave the destination as it is.
            if ((t >> 24) == 0) continue;
            *p = 0xFF000000u | Rop2(paint.mode, t & 0xFFFFFF, *p);
        }
    }
}

// Sets no clip when any one rectangle holds the ink. Otherwise it clips to the union of all
// rectangles, intersected with a clip already in force so an outer limit still holds.
void ClipUnlessInside(QPainter& painter, const QRectF& ink, const std::vector<QRect>& clip) {
    for (const QRect& r : clip)
        if (QRectF(r).contains(ink)) return;
    QRegion region;
    for (const QRect& r : clip) region += r;
    painter.setClipRegion(region, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
}

// Mode 1 ignores window and viewport. Other modes are the identity only with zero origins and
// equal extents.
bool Mapping::Identity() const {
    return Mode == 1 || (WindowOrg.isNull() && ViewportOrg.isNull() && WindowExt == ViewportExt);
}

// Example: window origin 10 and extent 100, viewport origin 0 and extent 200. This gives sx=2 and
// dx=-20, so x=10 maps to 0 and x=60 maps to 100. A zero window extent takes scale 1.
QTransform Mapping::Transform() const {
    if (Mode == 1) return {};
    const double sx = WindowExt.width() ? double(ViewportExt.width()) / WindowExt.width() : 1.0;
    const double sy = WindowExt.height() ? double(ViewportExt.height()) / WindowExt.height() : 1.0;
    // x' = (x - wx) * sx + vx
    return QTransform(sx, 0, 0, sy, ViewportOrg.x() - WindowOrg.x() * sx, ViewportOrg.y() - WindowOrg.y() * sy);
}

// Example: window 100x100 and viewport 200x-50 give sx=2 and sy=-0.5. The width becomes
// round(0.5*100)=50, so the viewport is 50x-50. Equal scales change nothing.
void Mapping::Isotropize() {
    if (WindowExt.width() == 0 || WindowExt.height() == 0) return;
    const double sx = double(ViewportExt.width()) / WindowExt.width();
    const double sy = double(ViewportExt.height()) / WindowExt.height();
    const double ax = std::abs(sx), ay = std::abs(sy);
    if (ax < ay) {
        const int h = static_cast<int>(std::lround(ax * std::abs(WindowExt.height())));
        ViewportExt.setHeight(sy < 0 ? -h : h);
    } else if (ay < ax) {
        const int w = static_cast<int>(std::lround(ay * std::abs(WindowExt.width())));
        ViewportExt.setWidth(sx < 0 ? -w : w);
    }
}

namespace {

// Spans as rectangles: a span continuing one of the row before with the same ends grows that
// rectangle, so a filled box is one rectangle and a line a few, not one per row. out(rect) takes
// each finished rectangle.
template <class Out>
void mergeSpans(const Span* spans, std::size_t n, Out&& out) {
    // x1 and x2 are columns with x2 exclusive. top and last are the first and latest rows covered,
    // both inclusive.
    struct Open {
        int x1, x2, top, last;
    };
    std::vector<Open> open;   // rectangles the current row may still extend
    std::vector<Open> next;
    // INT_MIN makes the first span always start a new row. Spans of one row must come together for
    // rows to merge.
    int rowY = INT_MIN;
    // Height is last - top + 1 because both rows are inclusive.
    auto flush = [&](const Open& o) { out(QRect(o.x1, o.top, o.x2 - o.x1, o.last - o.top + 1)); };
    for (std::size_t i = 0; i < n; ++i) {
        const Span& s = spans[i];
        if (s.y != rowY) {
            // A new row: only rectangles that reached the row above may grow; the rest are done.
            for (const Open& o : open)
                if (o.last == s.y - 1) next.push_back(o);
                else flush(o);
            open.swap(next);
            next.clear();
            rowY = s.y;
        }
        bool extended = false;
        for (Open& o : open) {
            // Only exact ends on the row directly above extend a rectangle. A shifted or wider
            // span opens a new one.
            if (o.x1 == s.x1 && o.x2 == s.x2 && o.last == s.y - 1) {
                o.last = s.y;
                extended = true;
                break;
            }
        }
        if (!extended) open.push_back({s.x1, s.x2, s.y, s.y});
    }
    // Rectangles still open after the last span are emitted here.
    for (const Open& o : open) flush(o);
}

// Fills spans as rectangles through a painter.
void fillMerged(QPainter& p, const Span* spans, std::size_t n, const QBrush& brush) {
    mergeSpans(spans, n, [&](const QRect& r) { p.fillRect(r, brush); });
}

// pmCopy, and any mode not listed, uses ordinary source-over drawing.
QPainter::CompositionMode compositionOf(TPenMode m) {
    switch (m) {
        case pmXor: return QPainter::RasterOp_SourceXorDestination;
        case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
        case pmMerge: return QPainter::RasterOp_SourceOrDestination;
        case pmMask: return QPainter::RasterOp_SourceAndDestination;
        case pmNotCopy: return QPainter::RasterOp_NotSource;
        case pmNot: return QPainter::RasterOp_NotDestination;
        case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
        case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
        case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
        case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
        case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
        case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
        case pmBlack: return QPainter::RasterOp_ClearDestination;
        case pmWhite: return QPainter::RasterOp_SetDestination;
        default: return QPainter::CompositionMode_SourceOver;
    }
}

}  // namespace

std::vector<QRect> MergedSpans(const Span* spans, std::size_t n) {
    std::vector<QRect> rects;
    mergeSpans(spans, n, [&](const QRect& r) { rects.push_back(r); });
    return rects;
}

namespace {

template <class Fill>
void paintFill(QPainter& p, const std::optional<QTransform>& map, const Paint& paint, Fill&& fill) {
    // pmNop changes no pixel, so nothing is drawn.
    if (paint.mode == pmNop) return;
    // save and restore keep the composition mode, hints, brush origin and transform out of the
    // caller's painter state.
    p.save();
    // Antialiasing is off so rectangle edges fall on whole pixels, as span fills set them.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(compositionOf(paint.mode));
    QBrush brush;
    if (paint.pattern) {
        brush = QBrush(*paint.pattern);
        // The tile is anchored at the paint origin so patterns line up across separate fills.
        p.setBrushOrigin(paint.originX, paint.originY);
    } else {
        brush = QBrush(QColor::fromRgb(0xFF000000u | paint.color));
    }
    // Passing true combines the mapping with the painter's own transform instead of replacing it.
    if (map) p.setWorldTransform(*map, true);
    fill(brush);
    p.restore();
}

}  // namespace

void PaintSpans(QPainter& p, const std::optional<QTransform>& map, const Span* spans, std::size_t n,
                const Paint& paint) {
    // With no spans there is no save or restore at all.
    if (n == 0) return;
    paintFill(p, map, paint, [&](const QBrush& brush) { fillMerged(p, spans, n, brush); });
}

void PaintRects(QPainter& p, const std::optional<QTransform>& map, const std::vector<QRect>& rects,
                const Paint& paint) {
    if (rects.empty()) return;
    paintFill(p, map, paint, [&](const QBrush& brush) {
        for (const QRect& r : rects) p.fillRect(r, brush);
    });
}

void PaintLines(QPainter& p, const std::optional<QTransform>& map, const QPainterPath& lines, const QPen& pen,
                const std::vector<QRect>& clip) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (map) p.setWorldTransform(*map, true);
    // The control-point box is grown by the pen width on every side so a wide stroke's reach
    // counts when choosing whether to clip.
    const double half = pen.widthF();
    // The clip is set under the world transform, so ink and clip rectangles are compared in
    // logical coordinates.
    ClipUnlessInside(p, lines.controlPointRect().adjusted(-half, -half, half, half), clip);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(lines);
    p.restore();
}

}  // namespace gfx

TCanvasDevice::~TCanvasDevice() = default;

// false tells the caller to set the line's pixels itself.
bool TCanvasDevice::StrokeLines(const QPainterPath&, const QPen&, const std::vector<QRect>&) { return false; }

// A device that hands out no painter draws no text. Caps().VectorLines selects the paper rules of
// PaintTextRun.
void TCanvasDevice::DrawRun(const gfx::TextRun& run) {
    QPainter* p = BeginPainting();
    if (!p) return;
    gfx::PaintTextRun(*p, run, Caps().VectorLines);
    EndPainting();
}

std::optional<QTransform> TCanvasDevice::MapTransform() const {
    if (map_.Identity()) return std::nullopt;
    return map_.Transform();
}

// A mapping that cannot be inverted, such as one with a zero viewport extent, gives an empty
// rectangle.
QRect TCanvasDevice::LogicalBounds() const {
    const QRect b = Bounds();
    if (map_.Identity()) return b;
    bool invertible = false;
    QTransform inv = map_.Transform().inverted(&invertible);
    if (!invertible) return {};
    // The logical pixels whose device image meets the device.
    QRectF f = inv.mapRect(QRectF(b.left(), b.top(), b.width(), b.height()));
    // floor and ceil widen the result to whole logical pixels that touch the device at all. The -1
    // is needed because QRect(QPoint, QPoint) is inclusive: a device 100 wide with sx=2 gives
    // columns 0 to 49.
    return QRect(QPoint(static_cast<int>(std::floor(f.left())), static_cast<int>(std::floor(f.top()))),
                 QPoint(static_cast<int>(std::ceil(f.right())) - 1, static_cast<int>(std::ceil(f.bottom())) - 1));
}

// ---- Image device --------------------------------------------------------------------------------
TImageDevice::TImageDevice(QImage* image, QPoint offset, QRect bounds, bool detachOnWrite)
    : image_(image), offset_(offset), bounds_(bounds), detach_(detachOnWrite) {}

QImage* TImageDevice::Image() {
    // A bitmap's picture may share its pixels with a copy; writing must not change the copy.
    if (detach_ && image_ && !image_->isNull()) image_->bits();
    return image_;
}

void TImageDevice::FillSpans(const gfx::Span* spans, std::size_t n, const gfx::Paint& paint) {
    QImage* img = Image();
    if (!img || img->isNull()) return;
    // Without a mapping, logical spans are already device pixel spans.
    if (map_.Identity()) {
        gfx::FillImageSpans(*img, spans, n, paint, offset_);
        return;
    }
    // Under a mapping mode a logical pixel covers several device pixels (or less than one).
    if (paint.mode != pmCopy && !paint.pattern) {
        // A mode that mixes with what is there (a focus rectangle's inversion) acts on each device
        // pixel the spans cover, once, as it does without a mapping.
        QRect logical;
        // The union of the spans, each one row high, in logical coordinates.
        for (std::size_t i = 0; i < n; ++i) logical |= QRect(spans[i].x1, spans[i].y, spans[i].x2 - spans[i].x1, 1);
        // The device pixels the spans may cover: mapped, widened to whole pixels, moved into image
        // coordinates and cut to the image.
        const QRect area =
            map_.Transform().mapRect(QRectF(logical)).toAlignedRect().translated(offset_).intersected(img->rect());
        if (area.isEmpty()) return;
        // An Alpha8 mask records which device pixels the mapped spans cover, so the mixing mode
        // touches each one once even where rectangles meet.
        QImage cover(area.size(), QImage::Format_Alpha8);
        cover.fill(0);
        {
            // The painter lives in its own scope so it ends before the mask is read.
            QPainter p(&cover);
            // Moves canvas points into mask coordinates, whose origin is the area's top-left
            // corner.
            p.translate(offset_ - area.topLeft());
            p.setWorldTransform(map_.Transform(), true);
            gfx::fillMerged(p, spans, n, QBrush(Qt::black));
        }
        for (int y = 0; y < area.height(); ++y) {
            const uchar* covered = cover.constScanLine(y);
            auto* row =
                reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(img->constScanLine(area.top() + y))) + area.left();
            // A device pixel counts as covered when its mask value is at least 128 of 255.
            for (int x = 0; x < area.width(); ++x)
                if (covered[x] >= 128) row[x] = 0xFF000000u | gfx::Rop2(paint.mode, paint.color, row[x]);
        }
        return;
    }
    // Copies and patterns go through a painter with its default composition, which honours the
    // pattern's alpha.
    QPainter p(img);
    p.translate(offset_);
    p.setWorldTransform(map_.Transform(), true);
    if (paint.pattern) {
        p.setBrushOrigin(paint.originX, paint.originY);
        gfx::fillMerged(p, spans, n, QBrush(*paint.pattern));
    } else {
        gfx::fillMerged(p, spans, n, QBrush(QColor::fromRgb(0xFF000000u | paint.color)));
    }
}

// The external painter gets only the mapping. The own painter is also shifted by offset so canvas
// points land on image pixels.
QPainter* TImageDevice::BeginPainting() {
    if (external_) {
        external_->save();
        if (!map_.Identity()) external_->setWorldTransform(map_.Transform(), true);
        return external_;
    }
    QImage* img = Image();
    if (!img || img->isNull()) return nullptr;
    // With no image, nullptr is returned and own_ stays inactive.
    own_.begin(img);
    own_.translate(offset_);
    if (!map_.Identity()) own_.setWorldTransform(map_.Transform(), true);
    return &own_;
}

void TImageDevice::EndPainting() {
    if (external_) {
        external_->restore();
        return;
    }
    // The isActive check makes EndPainting harmless after a BeginPainting that returned nullptr.
    if (own_.isActive()) own_.end();
}

// ---- Painter device ------------------------------------------------------------------------------
TPainterDevice::TPainterDevice(QPainter* painter, QSize size, const gfx::DeviceCaps& caps)
    : painter_(painter), size_(size), caps_(caps) {}


// Pixels cannot be reached here, so spans are always filled as painter rectangles.
void TPainterDevice::FillSpans(const gfx::Span* spans, std::size_t n, const gfx::Paint& paint) {
    gfx::PaintSpans(*painter_, MapTransform(), spans, n, paint);
}

bool TPainterDevice::StrokeLines(const QPainterPath& lines, const QPen& pen, const std::vector<QRect>& clip) {
    // Without VectorLines, false makes the caller set the line's pixels.
    if (!caps_.VectorLines) return false;
    gfx::PaintLines(*painter_, MapTransform(), lines, pen, clip);
    return true;
}

QPainter* TPainterDevice::BeginPainting() {
    // Paired with the restore in EndPainting. The mapping is added on top of the painter's
    // transform.
    painter_->save();
    if (!map_.Identity()) painter_->setWorldTransform(map_.Transform(), true);
    return painter_;
}

void TPainterDevice::EndPainting() { painter_->restore(); }
