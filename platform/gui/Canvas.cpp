// The canvas: drawing state and the shape primitives.
#include "gui/CanvasInternal.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <optional>

// Wraps the recursive mutex behind Lock, Unlock and TryLock, so one thread can lock the same
// canvas again while it already holds it; lockCount_ tracks how deep the locking goes.
struct TCanvasLock {
    std::recursive_mutex mutex;
};

// What SaveDC pushes and RestoreDC puts back: the clip and the text and fill settings held on the
// canvas itself. The pen, the brush and the font are not part of it, so a restore leaves them as
// they are.
struct TCanvas::SavedState {
    bool hasClip;
    TRegion clip;
    int bkMode;
    TColor bkColor;
    TColor textColor;
    int polyFillMode;
    unsigned textAlign;
    TPoint brushOrigin;
};

// ---- Clipping ------------------------------------------------------------------------------------
namespace gfx {

// Returns the bounding box of the clip rectangles as inclusive edges, taken from QRect's right()
// and bottom(). For example, (0,0 10x5) and (20,0 5x5) give l 0, t 0, r 24, b 4. With no
// rectangles the null QRect gives r -1 and b -1: an empty window that loops over it never enter.
Window WindowOf(const QRect* clip, std::size_t count) {
    QRect u;
    for (std::size_t i = 0; i < count; ++i) u = u.united(clip[i]);
    Window w;
    w.l = u.left();
    w.t = u.top();
    w.r = u.right();
    w.b = u.bottom();
    return w;
}

// Keeps only a pointer range over the caller's rectangles, so they must outlive the sink. The
// destructor still flushes and Span still reads them. bounds_ is their union and lets Span reject
// a span without visiting every rectangle.
ClipSink::ClipSink(TCanvasDevice* device, const QRect* clip, std::size_t count, const Paint& paint)
    : device_(device), clip_(clip), clipEnd_(clip + count), paint_(paint) {
    for (const QRect* r = clip_; r != clipEnd_; ++r) bounds_ = bounds_.united(*r);
}

// Spans still held in the buffer reach the device when the sink goes out of scope. Callers rely on
// this and never flush by hand.
ClipSink::~ClipSink() { Flush(); }

// A span covers x1 to x2 with x2 excluded, while QRect edges are inclusive, hence right() + 1. For
// example, y 3, x 5..15 against a rectangle from 10 to 19 gives a 10 and b min(15, 20) = 15, so
// put(3, 10, 15). Each rectangle that crosses the row gets its own piece.
void ClipSink::Span(int y, int x1, int x2) {
    if (y < bounds_.top() || y > bounds_.bottom() || x2 <= bounds_.left() || x1 > bounds_.right()) return;
    for (const QRect* r = clip_; r != clipEnd_; ++r) {
        if (y < r->top() || y > r->bottom()) continue;
        const int a = std::max(x1, r->left()), b = std::min(x2, r->right() + 1);
        if (b > a) put(y, a, b);
    }
}

// Fast path for exactly one clip rectangle: x is clipped once, and only the rows inside the
// rectangle are walked, from y1 to y2 inclusive. With zero or several rectangles the base class
// splits the block into rows, each row going through Span.
void ClipSink::Rows(int y1, int y2, int x1, int x2) {
    if (clipEnd_ - clip_ != 1) {
        SpanSink::Rows(y1, y2, x1, x2);
        return;
    }
    const QRect& r = *clip_;
    const int a = std::max(x1, r.left()), b = std::min(x2, r.right() + 1);
    if (b <= a) return;
    for (int y = std::max(y1, r.top()), last = std::min(y2, r.bottom()); y <= last; ++y) put(y, a, b);
}

// count_ is reset even when there is no device, so the buffered spans are dropped rather than
// kept.
void ClipSink::Flush() {
    if (count_ > 0 && device_) device_->FillSpans(buffer_.data(), count_, paint_);
    count_ = 0;
}

}  // namespace gfx

// Computes the visible area in logical coordinates. It starts from the device's logical bounds,
// intersects them with the canvas clip region if one is set, then with the device's own system
// clip. TRect keeps exclusive Right and Bottom, so Width() and Height() give the QRect size
// directly. QRegion hands back its rectangles without overlaps, so ClipSink paints no pixel twice.
// With no device, or with empty bounds, the list is empty and every drawing call stops there.
std::vector<QRect> TCanvasAccess::ClipRects(const TCanvas& c) {
    std::vector<QRect> out;
    if (!c.device_) return out;
    QRect bounds = c.device_->LogicalBounds();
    if (bounds.isEmpty()) return out;
    QRegion region(bounds);
    if (c.hasClip_) {
        QRegion cr;
        for (const TRect& r : c.clip_.Rects()) cr += QRect(r.Left, r.Top, r.Width(), r.Height());
        region &= cr;
    }
    if (const QRegion* sys = c.device_->SystemClip()) region &= *sys;
    for (const QRect& r : region) out.push_back(r);
    return out;
}

// Builds the bounding window of the whole visible area. The shape and line rasterisers take it so
// they skip work outside it.
gfx::Window TCanvasAccess::Window(const TCanvas& c) {
    const std::vector<QRect> rects = ClipRects(c);
    return gfx::WindowOf(rects.data(), rects.size());
}

// Turns a TRect (exclusive Right and Bottom) into one span per row, clipped to the window's rows.
// The x range keeps one extra pixel to the left and two to the right of the window; the sink later
// cuts spans to the exact clip. For example, r (0,0,50,10) on a window with l 5, t 2, r 20, b 8
// gives rows 2..8 with x 4..22.
void TCanvasAccess::RectSpans(const TCanvas& c, const TRect& r, gfx::SpanSink& out) {
    const gfx::Window w = Window(c);
    const int top = std::max(r.Top, w.t), bottom = std::min(r.Bottom, w.b + 1);
    const int left = std::max(r.Left, w.l - 1), right = std::min(r.Right, w.r + 2);
    if (right <= left) return;
    for (int y = top; y < bottom; ++y) out.Span(y, left, right);
}

// Fresh clip rectangles are taken for each fill. The sink's destructor at the end of this scope
// pushes out the remaining spans.
void TCanvasAccess::Fill(TCanvas& c, gfx::SpanSet& spans, const gfx::Paint& p) {
    if (spans.Empty() || !c.device_ || c.device_->DrawsNothing()) return;
    std::vector<QRect> clip = ClipRects(c);
    if (clip.empty()) return;
    gfx::ClipSink sink(c.device_, clip, p);
    spans.Emit(sink);
}

// ---- Recording -----------------------------------------------------------------------------------
TCanvasOp TCanvasAccess::Op(const TCanvas& c, TCanvasOpKind kind) {
    // Kind is always set, so non-recording callers get a valid op to pass to Record, which then
    // answers false.
    TCanvasOp op;
    op.Kind = kind;
    // Only a recorder reads the state; plain drawing skips copying it.
    if (!c.Recorder()) return op;
    // FontColor comes from textColor_ rather than from the font. SetTextColor can change
    // textColor_ apart from the font, and a recorder sees that value.
    op.PenColor = c.pen_->Color();
    op.PenWidth = c.pen_->Width();
    op.PenStyle = c.pen_->Style();
    op.PenMode = c.pen_->Mode();
    op.BrushColor = c.brush_->Color();
    op.BrushStyle = c.brush_->Style();
    op.BrushHasBitmap = c.brush_->Bitmap() != nullptr;
    op.FontName = c.font_->Name();
    op.FontHeight = c.font_->Height();
    op.FontWeight = c.font_->Weight();
    op.FontStyle = c.font_->Style();
    op.FontColor = c.textColor_;
    op.FontOrientation = c.font_->Orientation();
    op.BkMode = c.bkMode_;
    return op;
}

// true tells the caller to stop, because the op was recorded in place of drawing. With PassThrough
// the op is recorded and false lets the caller draw as well.
bool TCanvasAccess::Record(TCanvas& c, TCanvasOp&& op) {
    TCanvasRecorder* r = c.Recorder();
    if (!r) return false;
    r->Ops.push_back(std::move(op));
    return !r->PassThrough;
}

// RequireDevice may create the handle or raise. When the device draws nothing this returns false
// before calling Changing, so every caller runs End only after a true answer, keeping OnChanging
// and OnChange paired.
bool TCanvasAccess::Begin(TCanvas& c) {
    c.RequireDevice();
    if (c.device_->DrawsNothing()) return false;
    c.Changing();
    return true;
}

void TCanvasAccess::End(TCanvas& c) { c.Changed(); }

// ---- Paints --------------------------------------------------------------------------------------
gfx::Paint TCanvasAccess::PenPaint(const TCanvas& c, TColor colour) {
    // The colour is a parameter so the same pen mode can paint with the background colour, as the
    // gaps of opaque dashed lines do.
    gfx::Paint p;
    p.color = gfx::ToRgb(colour);
    p.mode = c.pen_->Mode();
    return p;
}

namespace {

// One bit of an 8x8 hatch cell. For example, bsBDiagonal sets the cells where x + y == 7: (0,7),
// (1,6) … (7,0). bsDiagCross combines both diagonals.
bool hatchBit(TBrushStyle s, int x, int y) {
    switch (s) {
        case bsHorizontal: return y == 0;
        case bsVertical: return x == 0;
        case bsFDiagonal: return x == y;
        case bsBDiagonal: return x + y == 7;
        case bsCross: return x == 0 || y == 0;
        case bsDiagCross: return x == y || x + y == 7;
        default: return false;
    }
}

}  // namespace

// Answers false when the brush paints nothing: a bsClear brush without a bitmap, or a bitmap with
// a null image. A brush bitmap wins over the style. out.pattern points into the caller's storage,
// so storage must live as long as the paint. withMode false (FillRect, FrameRect, FloodFill, Blit)
// paints in copy mode whatever the pen mode is. In TRANSPARENT background mode the hatch's empty
// cells get the value 0 instead of the background colour.
bool TCanvasAccess::BrushPaint(const TCanvas& c, QImage& storage, bool withMode, gfx::Paint& out) {
    out = gfx::Paint();
    out.mode = withMode ? c.pen_->Mode() : pmCopy;
    out.originX = c.brushOrigin_.x;
    out.originY = c.brushOrigin_.y;
    if (TBitmap* b = c.brush_->Bitmap()) {
        const QImage& img = b->Image().image;
        if (img.isNull()) return false;
        storage = img;  // RGB32: every pixel opaque
        out.pattern = &storage;
        return true;
    }
    TBrushStyle s = c.brush_->Style();
    if (s == bsClear) return false;
    out.color = gfx::ToRgb(c.brush_->Color());
    if (s == bsSolid) return true;
    storage = QImage(8, 8, QImage::Format_ARGB32);
    const std::uint32_t fg = 0xFF000000u | out.color;
    const std::uint32_t bg = c.bkMode_ == OPAQUE ? 0xFF000000u | gfx::ToRgb(c.bkColor_) : 0u;
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(storage.scanLine(y));
        for (int x = 0; x < 8; ++x) row[x] = hatchBit(s, x, y) ? fg : bg;
    }
    out.pattern = &storage;
    return true;
}

// ---- Construction and state ----------------------------------------------------------------------
TCanvas::TCanvas()
    : pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()),
      font_(std::make_unique<TFont>()),
      lock_(std::make_unique<TCanvasLock>()) {
    // These handlers keep the background colour, the background mode and the text colour in step
    // with later brush and font changes.
    pen_->OnChange = TNotifyEvent(this, &TCanvas::penChanged);
    brush_->OnChange = TNotifyEvent(this, &TCanvas::brushChanged);
    font_->OnChange = TNotifyEvent(this, &TCanvas::fontChanged);
    // The background and text colours start from the new brush and font. bkMode_ keeps its member
    // default until the brush first changes.
    bkColor_ = brush_->Color();
    textColor_ = font_->Color();
}

// Only a device handed over with owned set is deleted; one lent to the canvas stays with its
// owner.
TCanvas::~TCanvas() {
    if (ownsDevice_) delete device_;
}

void TCanvas::penChanged(TObject*) {}

// This also overrides any SetBkMode or SetBkColor given since the last brush change.
void TCanvas::brushChanged(TObject*) {
    // Selecting a brush sets the text background: solid brushes give an opaque background in
    // their colour, the others a transparent one.
    bkColor_ = brush_->Color();
    bkMode_ = brush_->Style() == bsSolid ? OPAQUE : TRANSPARENT;
}

// Any SetTextColor value is lost at the next font change.
void TCanvas::fontChanged(TObject*) { textColor_ = font_->Color(); }

void TCanvas::Changing() { OnChanging(this); }
void TCanvas::Changed() { OnChange(this); }

// A recorder alone counts as a handle, so recording works on a canvas with no device.
bool TCanvas::HandleAllocated() const noexcept { return device_ != nullptr || Recorder() != nullptr; }

namespace {
// One recorder for the whole process. It is used by every canvas that has no recorder_ of its own,
// and nothing locks it.
TCanvasRecorder* defaultRecorder = nullptr;
}  // namespace

TCanvasRecorder* TCanvas::Recorder() const noexcept { return recorder_ ? recorder_ : defaultRecorder; }

// Returns the previous default so a caller can put it back once done, which lets uses nest.
TCanvasRecorder* SetDefaultCanvasRecorder(TCanvasRecorder* r) {
    TCanvasRecorder* old = defaultRecorder;
    defaultRecorder = r;
    return old;
}

// CreateHandle gets one chance to attach a device; if none appears, drawing raises
// EInvalidOperation.
void TCanvas::RequireDevice() {
    if (!device_) CreateHandle();
    if (!device_) throw EInvalidOperation("Холст не допускает рисования");
}

// Handing over the same device only changes who owns it. A different device drops the clip region
// and every saved state, since they were taken for the old device's area.
void TCanvas::SetDevice(TCanvasDevice* d, bool owned) {
    if (d == device_) {
        ownsDevice_ = owned;
        return;
    }
    if (ownsDevice_) delete device_;
    device_ = d;
    ownsDevice_ = owned;
    hasClip_ = false;
    clip_ = TRegion();
    saved_.clear();
}

// The size is measured from the origin to the bounds' inclusive right and bottom, clamped at zero.
// For example, bounds (0,0 100x50) give 100 by 50, and bounds (10,10 20x20) give 30 by 30.
TSize TCanvas::DeviceSize() const {
    if (!device_) return TSize();
    QRect b = device_->Bounds();
    return TSize(b.right() + 1 < 0 ? 0 : b.right() + 1, b.bottom() + 1 < 0 ? 0 : b.bottom() + 1);
}

// Returns the bounding box of the visible area with exclusive Right and Bottom, or an empty TRect
// when nothing is visible.
TRect TCanvas::ClipRect() const {
    std::vector<QRect> rects = TCanvasAccess::ClipRects(*this);
    QRect u;
    for (const QRect& r : rects) u = u.united(r);
    if (u.isEmpty()) return TRect();
    return TRect(u.left(), u.top(), u.right() + 1, u.bottom() + 1);
}

// lockCount_ is only changed while the mutex is held, so it counts this thread's nesting depth.
void TCanvas::Lock() {
    lock_->mutex.lock();
    ++lockCount_;
}
void TCanvas::Unlock() {
    --lockCount_;
    lock_->mutex.unlock();
}
// On failure the count is left unchanged, so Unlock must follow only a successful TryLock.
bool TCanvas::TryLock() {
    if (!lock_->mutex.try_lock()) return false;
    ++lockCount_;
    return true;
}

// Any value other than TRANSPARENT becomes OPAQUE.
void TCanvas::SetBkMode(int mode) { bkMode_ = mode == TRANSPARENT ? TRANSPARENT : OPAQUE; }
void TCanvas::SetBkColor(TColor c) { bkColor_ = c; }
void TCanvas::SetTextColor(TColor c) { textColor_ = c; }
// Any value other than WINDING becomes ALTERNATE.
void TCanvas::SetPolyFillMode(int mode) { polyFillMode_ = mode == WINDING ? WINDING : ALTERNATE; }
void TCanvas::SetTextAlign(unsigned align) { textAlign_ = align; }

// The table is indexed by the pen mode's enum value, so its order must follow TPenMode's order
// exactly.
int TCanvas::ROP2() const {
    static constexpr int map[] = {R2_BLACK,      R2_WHITE,       R2_NOP,        R2_NOT,         R2_COPYPEN,
                                  R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN,
                                  R2_MERGEPEN,   R2_NOTMERGEPEN, R2_MASKPEN,    R2_NOTMASKPEN,  R2_XORPEN,
                                  R2_NOTXORPEN};
    return map[pen_->Mode()];
}

// Indexed by the R2 code itself, from 1 to 16; entry 0 is never read. For example, code 1 gives
// pmBlack and code 16 gives pmWhite. Codes out of range leave the pen mode as it was.
void TCanvas::SetROP2(int rop2) {
    static constexpr TPenMode map[] = {pmCopy,       pmBlack,       pmNotMerge, pmMaskNotPen, pmNotCopy,
                                       pmMaskPenNot, pmNot,         pmXor,      pmNotMask,    pmMask,
                                       pmNotXor,     pmNop,         pmMergeNotPen, pmCopy,    pmMergePenNot,
                                       pmMerge,      pmWhite};
    if (rop2 < 1 || rop2 > 16) return;
    pen_->SetMode(map[rop2]);
}

// null removes the clip; otherwise the region is copied, so the caller keeps its own.
void TCanvas::SetClipRegion(const TRegion* r) {
    if (!r) {
        hasClip_ = false;
        clip_ = TRegion();
        return;
    }
    hasClip_ = true;
    clip_ = *r;
}

// The clip region is kept in logical coordinates, as the rectangles given to it are: without a clip
// yet it starts as the whole device seen through the mapping (under a mapping that enlarges the
// logical space, the device's pixel size would cut it short).
void TCanvasAccess::StartClip(TCanvas& c) {
    // A clip that exists already is kept. With no device the region starts empty, so an intersect
    // leaves nothing visible. For example, logical bounds (0,0 200x100) start the region as
    // TRect(0,0,200,100).
    if (c.hasClip_) return;
    QRect b = c.device_ ? c.device_->LogicalBounds() : QRect(0, 0, 0, 0);
    c.clip_ = TRegion(TRect(b.left(), b.top(), b.right() + 1, b.bottom() + 1));
    c.hasClip_ = true;
}

void TCanvas::IntersectClipRect(const TRect& r) {
    TCanvasAccess::StartClip(*this);
    clip_.Intersect(r);
}

void TCanvas::ExcludeClipRect(const TRect& r) {
    TCanvasAccess::StartClip(*this);
    clip_.Subtract(r);
}

// Returns the new depth: 1 for the first save, 2 for the next.
int TCanvas::SaveDC() {
    saved_.push_back({hasClip_, clip_, bkMode_, bkColor_, textColor_, polyFillMode_, textAlign_, brushOrigin_});
    return static_cast<int>(saved_.size());
}

// A negative level counts back from the top. With three saved states, -1 means 3 and -2 means 2.
// The state at that level is applied, then it and every state above it are dropped. A level out of
// range answers false and changes nothing.
bool TCanvas::RestoreDC(int level) {
    int n = static_cast<int>(saved_.size());
    if (level < 0) level = n + 1 + level;
    if (level < 1 || level > n) return false;
    const SavedState& s = saved_[static_cast<std::size_t>(level - 1)];
    hasClip_ = s.hasClip;
    clip_ = s.clip;
    bkMode_ = s.bkMode;
    bkColor_ = s.bkColor;
    textColor_ = s.textColor;
    polyFillMode_ = s.polyFillMode;
    textAlign_ = s.textAlign;
    brushOrigin_ = s.brushOrigin;
    saved_.resize(static_cast<std::size_t>(level - 1));
    return true;
}

// ---- Lines ---------------------------------------------------------------------------------------
namespace {

// A width of 0 or less draws as one pixel.
int penWidth(const TPen& p) { return std::max(1, p.Width()); }
// A pmNop pen would leave every pixel as it was, so it is treated like psClear and skipped.
bool penVisible(const TPen& p) { return p.Style() != psClear && p.Mode() != pmNop; }

// Lines on paper: polylines (counts[i] points each) stroked by the device as one path, with a solid
// pen in copy mode; false when the device sets line pixels itself or the pen needs them (dashes,
// other pen modes).
bool strokeOnPaper(TCanvas& c, const TPoint* pts, const int* counts, int polylines, bool closed) {
    // The vector path is taken only when the device strokes lines itself and the pen is solid in
    // copy mode. Dashes and other pen modes need pixel-exact drawing, so they answer false.
    TCanvasDevice* d = c.Device();
    const TPen& pen = *c.Pen();
    if (!d || d->DrawsNothing() || !d->Caps().VectorLines) return false;
    if (pen.Mode() != pmCopy || (pen.Style() != psSolid && pen.Style() != psInsideFrame)) return false;
    std::vector<QRect> clip = TCanvasAccess::ClipRects(c);
    // Nothing visible counts as done: true stops the pixel path as well.
    if (clip.empty()) return true;
    QPainterPath path;
    // Each polyline starts where the previous count ends. One with fewer than two points adds
    // nothing to the path.
    for (int i = 0, first = 0; i < polylines; first += counts[i], ++i) {
        if (counts[i] < 2) continue;
        path.moveTo(pts[first].x, pts[first].y);
        for (int k = 1; k < counts[i]; ++k) path.lineTo(pts[first + k].x, pts[first + k].y);
        if (closed) path.closeSubpath();
    }
    if (path.isEmpty()) return true;
    QPen q(QColor::fromRgb(0xFF000000u | gfx::ToRgb(pen.Color())), penWidth(pen));
    q.setCapStyle(pen.EndCap() == pecSquare ? Qt::SquareCap : pen.EndCap() == pecFlat ? Qt::FlatCap : Qt::RoundCap);
    q.setJoinStyle(Qt::RoundJoin);
    // The device's answer is returned, so a device that declines falls back to the pixel path.
    return d->StrokeLines(path, q, clip);
}

// Draws a polyline with the canvas pen. One-pixel pens leave out each segment's end pixel (and the
// last point) and go straight to the device segment by segment; where a line crosses itself the
// pen mode meets its own pixels, as it does on Windows. Wider pens cover everything within half
// their width, each pixel once.
void strokePolyline(TCanvas& c, const TPoint* pts, int n, bool closed) {
    // Passing &n as a one-element count array lets the single polyline go through the vector path
    // too.
    TPen& pen = *c.Pen();
    if (!penVisible(pen) || n < 1) return;
    if (strokeOnPaper(c, pts, &n, 1, closed)) return;
    const int w = penWidth(pen);
    if (w > 1) {
        const TPenMode m = pen.Mode();
        // These modes give the same pixel when painted twice, so spans can go straight to the
        // device. Modes such as pmXor or pmNot would undo themselves where the wide stroke
        // overlaps.
        const bool idempotent = m == pmCopy || m == pmNotCopy || m == pmBlack || m == pmWhite || m == pmMerge ||
                                m == pmMask;
        if (idempotent) {
            // Painting a pixel twice changes nothing: no need to collect the overlaps.
            TCanvasDevice* d = c.Device();
            if (!d || d->DrawsNothing()) return;
            // Without a clip region or a limit of the device's own the drawable area is the device's
            // bounds: no region to work out for each of a dense curve's thousands of lines.
            QRect bounds;
            std::vector<QRect> clip;
            if (!c.HasClipRegion() && !d->SystemClip()) {
                bounds = d->LogicalBounds();
                if (bounds.isEmpty()) return;
            } else {
                clip = TCanvasAccess::ClipRects(c);
                if (clip.empty()) return;
            }
            // Both bounds and clip are declared before the sink, so they outlive it and its flush
            // at the end of this scope.
            const QRect* rects = clip.empty() ? &bounds : clip.data();
            const std::size_t count = clip.empty() ? 1 : clip.size();
            gfx::ClipSink sink(d, rects, count, TCanvasAccess::PenPaint(c, pen.Color()));
            const gfx::Window win = gfx::WindowOf(rects, count);
            gfx::WidePolyline(pts, n, closed, w, sink, static_cast<int>(pen.EndCap()), &win);
            return;
        }
        // Other modes gather the stroke into a SpanSet first, so each pixel is painted once before
        // Fill.
        gfx::SpanSet on;
        const gfx::Window win = TCanvasAccess::Window(c);
        gfx::WidePolyline(pts, n, closed, w, on, static_cast<int>(pen.EndCap()), &win);
        TCanvasAccess::Fill(c, on, TCanvasAccess::PenPaint(c, pen.Color()));
        return;
    }
    TCanvasDevice* d = c.Device();
    if (!d || d->DrawsNothing()) return;
    std::vector<QRect> clip = TCanvasAccess::ClipRects(c);
    if (clip.empty()) return;
    int dashCount = 0;
    // With no pattern the pen is solid. Otherwise one dash state is shared by every segment, so
    // the pattern runs on across the vertices instead of restarting.
    const int* pattern = gfx::DashPattern(pen.Style(), dashCount);
    gfx::DashState dash;
    if (pattern) {
        dash.pattern = pattern;
        dash.count = dashCount;
        dash.Reset();
    }
    // Dash gaps are painted in the background colour only when the background is OPAQUE; otherwise
    // they are left alone.
    const bool opaqueGaps = pattern && c.BkMode() == OPAQUE;
    gfx::ClipSink on(d, clip, TCanvasAccess::PenPaint(c, pen.Color()));
    gfx::ClipSink off(d, clip, TCanvasAccess::PenPaint(c, c.BkColor()));
    const gfx::Window win = TCanvasAccess::Window(c);
    for (int i = 0; i + 1 < n; ++i)
        gfx::Line(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, false, on, pattern ? &dash : nullptr,
                  opaqueGaps ? &off : nullptr, &win);
    // The closing segment runs from the last point back to the first.
    if (closed && n > 1)
        gfx::Line(pts[n - 1].x, pts[n - 1].y, pts[0].x, pts[0].y, false, on, pattern ? &dash : nullptr,
                  opaqueGaps ? &off : nullptr, &win);
}

}  // namespace

void TCanvas::MoveTo(int x, int y) {
    // The move is always pushed onto a recorder, whatever PassThrough says, since it draws nothing
    // either way.
    if (TCanvasRecorder* r = Recorder()) {
        TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::MoveTo);
        op.Points = {TPoint(x, y)};
        r->Ops.push_back(std::move(op));
    }
    penPos_ = TPoint(x, y);
}

void TCanvas::LineTo(int x, int y) {
    TPoint from = penPos_;
    // The pen position moves before recording or drawing, so it moves even when the line is only
    // recorded or the device draws nothing.
    penPos_ = TPoint(x, y);
    if (Recorder()) {
        TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::LineTo);
        op.Points = {from, TPoint(x, y)};
        if (TCanvasAccess::Record(*this, std::move(op))) return;
    }
    if (!TCanvasAccess::Begin(*this)) return;
    TPoint pts[2] = {from, TPoint(x, y)};
    strokePolyline(*this, pts, 2, false);
    TCanvasAccess::End(*this);
}

void TCanvas::Polyline(const TPoint* points, int count) {
    // Nothing is drawn or recorded for an empty list.
    if (count <= 0) return;
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::Polyline);
    if (Recorder()) op.Points.assign(points, points + count);
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    strokePolyline(*this, points, count, false);
    TCanvasAccess::End(*this);
}

void TCanvas::PolyPolyline(const TPoint* points, const int* counts, int polylines) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::PolyPolyline);
    int total = 0;
    // The counts are summed to find how many points to record. The counts themselves go into
    // Values so a recorder can split the points again.
    for (int i = 0; i < polylines; ++i) {
        total += counts[i];
        op.Values.push_back(counts[i]);
    }
    if (Recorder()) op.Points.assign(points, points + total);
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    // On paper the whole set is one path.
    if (penVisible(*pen_) && strokeOnPaper(*this, points, counts, polylines, false)) {
        TCanvasAccess::End(*this);
        return;
    }
    int first = 0;
    for (int i = 0; i < polylines; ++i) {
        strokePolyline(*this, points + first, counts[i], false);
        first += counts[i];
    }
    TCanvasAccess::End(*this);
}

void TCanvas::PolyBezier(const TPoint* points, int count) {
    // A Bézier needs at least a start point plus one segment of three points. Shorter input is
    // neither drawn nor recorded.
    if (count < 4) return;
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::PolyBezier);
    if (Recorder()) op.Points.assign(points, points + count);
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    std::vector<TPoint> flat = gfx::FlattenBezier(points, count);
    strokePolyline(*this, flat.data(), static_cast<int>(flat.size()), false);
    TCanvasAccess::End(*this);
}

// ---- Shapes --------------------------------------------------------------------------------------
namespace {

void fillWithBrush(TCanvas& c, gfx::SpanSet& spans, bool withMode) {
    QImage storage;
    gfx::Paint p;
    if (TCanvasAccess::BrushPaint(c, storage, withMode, p)) TCanvasAccess::Fill(c, spans, p);
}

// Orders the corners so x1 <= x2 and y1 <= y2 whichever corner the caller gave first.
void normalise(int& x1, int& y1, int& x2, int& y2) {
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
}

// The outline of a shape, through pixel centres, for a pen of width w.
gfx::RoundShape shapePath(int x1, int y1, int x2, int y2, double rx, double ry, const TPen& pen) {
    // Edges are pixel centres, so the right and bottom edges are x2 - 1 and y2 - 1. With
    // psInsideFrame the path moves inward by w/2 - 0.5. For example, w 5 in a box from 0 to 10
    // gives l 2 and r 7, so the pen's outer pixels land on 0 and 9. The radii are capped at half
    // the path's size, which turns Ellipse's huge radii into a true ellipse, for example 4.5 for
    // that box.
    gfx::RoundShape s;
    const int w = penWidth(pen);
    if (pen.Style() == psInsideFrame && w > 1) {
        // The outer edge of the pen stays on the box.
        const double in = w / 2.0 - 0.5;
        s.l = x1 + in;
        s.t = y1 + in;
        s.r = x2 - 1 - in;
        s.b = y2 - 1 - in;
        rx = std::max(0.0, rx - in);
        ry = std::max(0.0, ry - in);
    } else {
        s.l = x1;
        s.t = y1;
        s.r = x2 - 1;
        s.b = y2 - 1;
    }
    s.rx = std::min(rx, (s.r - s.l) / 2);
    s.ry = std::min(ry, (s.b - s.t) / 2);
    return s;
}

// Points along an ellipse, starting at the angle start and going counter-clockwise by sweep.
std::vector<TPoint> ellipsePoints(double cx, double cy, double ax, double ay, double start, double sweep,
                                  std::vector<TPoint>& pts) {
    // Segments grow with the size and the sweep, clamped to 4..20000. For example, ax = ay = 10
    // over a quarter turn gives ceil(20 · 1.5708 / 2) = 16. y is subtracted because screen y grows
    // downward. Points that round to the previous one are skipped, and the points are appended to
    // pts.
    int n = std::clamp(static_cast<int>(std::ceil((ax + ay) * std::fabs(sweep) / 2)), 4, 20000);
    for (int i = 0; i <= n; ++i) {
        double t = start + sweep * i / n;
        TPoint p(static_cast<int>(std::lround(cx + ax * std::cos(t))), static_cast<int>(std::lround(cy - ay * std::sin(t))));
        if (pts.empty() || !(pts.back() == p)) pts.push_back(p);
    }
    return pts;
}

// The closed outline of a rounded rectangle (an ellipse when the radii are half the size),
// counter-clockwise from the middle of the right side, for dashed pens.
std::vector<TPoint> roundRectPoints(const gfx::RoundShape& s) {
    // The four quarters go top-right, top-left, bottom-left, bottom-right, each around its corner
    // centre. The start point is added again at the end so the outline closes without an extra
    // closing segment.
    constexpr double q = std::numbers::pi / 2;
    std::vector<TPoint> pts;
    ellipsePoints(s.r - s.rx, s.t + s.ry, s.rx, s.ry, 0, q, pts);
    ellipsePoints(s.l + s.rx, s.t + s.ry, s.rx, s.ry, q, q, pts);
    ellipsePoints(s.l + s.rx, s.b - s.ry, s.rx, s.ry, 2 * q, q, pts);
    ellipsePoints(s.r - s.rx, s.b - s.ry, s.rx, s.ry, 3 * q, q, pts);
    TPoint first(static_cast<int>(std::lround(s.r)), static_cast<int>(std::lround(s.t + s.ry)));
    if (!(pts.back() == first)) pts.push_back(first);
    return pts;
}

enum class ArcKind { None, Arc, Pie, Chord };

// Rectangle, RoundRect, Ellipse, Arc, Pie and Chord: the inside with the brush, then the ring.
void drawShape(TCanvas& c, int x1, int y1, int x2, int y2, double rx, double ry, ArcKind arc, int x3 = 0,
               int y3 = 0, int x4 = 0, int y4 = 0) {
    // A box with zero width or height draws nothing; outlines and fills both need area.
    normalise(x1, y1, x2, y2);
    if (x2 == x1 || y2 == y1) return;
    TPen& pen = *c.Pen();
    const bool outline = penVisible(pen);
    const bool fills = arc != ArcKind::Arc && c.Brush()->Style() != bsClear;
    const int w = penWidth(pen);
    int dashCount = 0;
    const bool dashed = w == 1 && gfx::DashPattern(pen.Style(), dashCount) != nullptr;

    // Without an outline the shape is one pixel smaller on the right and bottom.
    gfx::RoundShape path = pen.Style() != psClear ? shapePath(x1, y1, x2, y2, rx, ry, pen)
                                                  : shapePath(x1, y1, x2 - 1, y2 - 1, rx, ry, pen);
    // A large psInsideFrame inset can turn the path inside out in a small box, for example w 9 in
    // a 4-pixel box. Such a shape draws nothing.
    if (path.r < path.l || path.b < path.t) return;

    const gfx::Window win = TCanvasAccess::Window(c);
    gfx::SpanSet ring, inside;
    // One call yields both the pen ring and, when the brush fills, the area inside it, so the two
    // do not overlap.
    if (outline && !dashed) gfx::ShapeRingAndInside(path, w, &ring, fills ? &inside : nullptr, &win);
    else if (fills) {
        // No ring (or a dashed one drawn along the path): the inside is everything within the
        // outline, or the whole shape when there is no pen.
        if (!outline) {
            // With no pen the whole shape is filled row by row. Each row is cut to the window's
            // rows, and its x range keeps one pixel of margin past the window.
            int ya, yb;
            gfx::ShapeRows(path, 0.5, ya, yb);
            ya = std::max(ya, win.t);
            yb = std::min(yb, win.b);
            for (int y = ya; y <= yb; ++y) {
                int a, b;
                if (gfx::ShapeRow(path, 0.5, y, a, b)) inside.Span(y, std::max(a, win.l - 1), std::min(b, win.r + 1) + 1);
            }
        } else {
            // With a dashed pen only the inside of a one-pixel ring is used; the dashes are drawn
            // along the path below.
            gfx::ShapeRingAndInside(path, 1, nullptr, &inside, &win);
        }
    }

    gfx::ArcSweep sweep;
    // The two extra points set where the arc starts and ends, as rays from the centre.
    if (arc != ArcKind::None) sweep = gfx::MakeArcSweep(path, x3, y3, x4, y4);

    // The brush goes down before the outline, so the pen paints over the fill. Pie keeps the
    // inside within the swept angle and Chord keeps the side cut off by its chord. Arc never
    // fills.
    if (fills) {
        gfx::SpanSet part;
        if (arc == ArcKind::Pie) gfx::FilterByAngle(inside, sweep, part);
        else if (arc == ArcKind::Chord) gfx::FilterByChord(inside, sweep, part);
        fillWithBrush(c, arc == ArcKind::None ? inside : part, true);
    }
    if (!outline) return;

    gfx::SpanSet penSpans, offSpans;
    if (dashed) {
        // Dashed one-pixel outlines follow the path so the pattern runs along it.
        const int* pattern = gfx::DashPattern(pen.Style(), dashCount);
        gfx::DashState dash;
        dash.pattern = pattern;
        dash.count = dashCount;
        dash.Reset();
        const bool opaque = c.BkMode() == OPAQUE;
        std::vector<TPoint> pts;
        // A plain rectangle closes with its last segment. A rounded outline already ends on its
        // first point, so it gets no closing segment. Arcs stay open.
        bool closed = arc == ArcKind::None;
        if (rx <= 0 && ry <= 0 && arc == ArcKind::None) {
            pts = {TPoint(int(path.l), int(path.t)), TPoint(int(path.r), int(path.t)), TPoint(int(path.r), int(path.b)),
                   TPoint(int(path.l), int(path.b))};
        } else if (arc == ArcKind::None) {
            pts = roundRectPoints(path);
            closed = false;
        } else {
            ellipsePoints(sweep.cx, sweep.cy, sweep.rx, sweep.ry, sweep.start, sweep.sweep, pts);
        }
        // A Pie outline runs from the centre along the arc and back, and a Chord returns to the
        // arc's first point.
        if (arc == ArcKind::Pie) {
            TPoint centre(static_cast<int>(std::lround(sweep.cx)), static_cast<int>(std::lround(sweep.cy)));
            pts.insert(pts.begin(), centre);
            pts.push_back(centre);
        } else if (arc == ArcKind::Chord && !pts.empty()) {
            pts.push_back(pts.front());
        }
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            gfx::Line(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, false, penSpans, &dash, opaque ? &offSpans : nullptr,
                      &win);
        if (closed && pts.size() > 1)
            gfx::Line(pts.back().x, pts.back().y, pts[0].x, pts[0].y, false, penSpans, &dash, opaque ? &offSpans : nullptr,
                      &win);
        // Line leaves out each segment's end pixel, so the rounded outline's final point is set
        // here to finish the loop.
        if (!closed && arc == ArcKind::None && !pts.empty()) penSpans.Span(pts.back().y, pts.back().x, pts.back().x + 1);
    } else if (arc == ArcKind::None) {
        penSpans = std::move(ring);
    } else {
        // Arcs keep the part of the full ring within the swept angle. Pie adds the two radii
        // through the centre, and Chord adds the line from end to start. With the true flag,
        // unlike the false used for pen paths, Line draws the end pixel as well.
        gfx::FilterByAngle(ring, sweep, penSpans);
        if (arc != ArcKind::Arc) {
            TPoint s = sweep.PointAt(sweep.start), e = sweep.PointAt(sweep.start + sweep.sweep);
            TPoint centre(static_cast<int>(std::lround(sweep.cx)), static_cast<int>(std::lround(sweep.cy)));
            std::vector<TPoint> lines;
            if (arc == ArcKind::Pie) lines = {s, centre, e};
            else lines = {e, s};
            if (w > 1) {
                gfx::WidePolyline(lines.data(), static_cast<int>(lines.size()), false, w, penSpans, 0, &win);
            } else {
                for (std::size_t i = 0; i + 1 < lines.size(); ++i)
                    gfx::Line(lines[i].x, lines[i].y, lines[i + 1].x, lines[i + 1].y, true, penSpans, nullptr, nullptr,
                              &win);
            }
        }
    }
    TCanvasAccess::Fill(c, penSpans, TCanvasAccess::PenPaint(c, pen.Color()));
    // Only dashed outlines on an OPAQUE background produce gap spans, painted in the background
    // colour.
    if (!offSpans.Empty()) TCanvasAccess::Fill(c, offSpans, TCanvasAccess::PenPaint(c, c.BkColor()));
}

// Records the box both as a rectangle and as its two corners.
TCanvasOp boxOp(TCanvas& c, TCanvasOpKind k, int x1, int y1, int x2, int y2) {
    TCanvasOp op = TCanvasAccess::Op(c, k);
    op.Rect = TRect(x1, y1, x2, y2);
    op.Points = {TPoint(x1, y1), TPoint(x2, y2)};
    return op;
}

}  // namespace

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
    if (TCanvasAccess::Record(*this, boxOp(*this, TCanvasOpKind::Rectangle, x1, y1, x2, y2))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    drawShape(*this, x1, y1, x2, y2, 0, 0, ArcKind::None);
    TCanvasAccess::End(*this);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int cw, int ch) {
    TCanvasOp op = boxOp(*this, TCanvasOpKind::RoundRect, x1, y1, x2, y2);
    op.Values = {cw, ch};
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    // cw and ch are the full sizes of the corner ellipse; the radius in pixel-centre terms is half
    // of that less half a pixel. For example, cw 10 gives 4.5, and cw 1 or 0 gives 0, a square
    // corner.
    double rx = std::max(0.0, std::abs(cw) / 2.0 - 0.5), ry = std::max(0.0, std::abs(ch) / 2.0 - 0.5);
    drawShape(*this, x1, y1, x2, y2, rx, ry, ArcKind::None);
    TCanvasAccess::End(*this);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    if (TCanvasAccess::Record(*this, boxOp(*this, TCanvasOpKind::Ellipse, x1, y1, x2, y2))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    drawShape(*this, x1, y1, x2, y2, 1e9, 1e9, ArcKind::None);
    TCanvasAccess::End(*this);
}

namespace {
void arcLike(TCanvas& c, TCanvasOpKind kind, ArcKind arc, int x1, int y1, int x2, int y2, int x3, int y3, int x4,
             int y4) {
    TCanvasOp op = boxOp(c, kind, x1, y1, x2, y2);
    // Arc kinds record all four points, replacing the two corners boxOp set.
    op.Points = {TPoint(x1, y1), TPoint(x2, y2), TPoint(x3, y3), TPoint(x4, y4)};
    if (TCanvasAccess::Record(c, std::move(op))) return;
    if (!TCanvasAccess::Begin(c)) return;
    drawShape(c, x1, y1, x2, y2, 1e9, 1e9, arc, x3, y3, x4, y4);
    TCanvasAccess::End(c);
}
}  // namespace

void TCanvas::Arc(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    arcLike(*this, TCanvasOpKind::Arc, ArcKind::Arc, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TCanvas::Pie(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    arcLike(*this, TCanvasOpKind::Pie, ArcKind::Pie, x1, y1, x2, y2, x3, y3, x4, y4);
}
void TCanvas::Chord(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    arcLike(*this, TCanvasOpKind::Chord, ArcKind::Chord, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TCanvas::Polygon(const TPoint* points, int count) {
    if (count <= 0) return;
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::Polygon);
    if (Recorder()) op.Points.assign(points, points + count);
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    // Even one point is recorded, but drawing needs at least two.
    if (count < 2 || !TCanvasAccess::Begin(*this)) return;
    // A brush bitmap fills even when the style is bsClear, as BrushPaint gives a bitmap first
    // place.
    if (brush_->Style() != bsClear || brush_->Bitmap()) {
        gfx::SpanSet fill;
        const gfx::Window win = TCanvasAccess::Window(*this);
        // WINDING fills every enclosed area; ALTERNATE leaves the areas that are crossed an even
        // number of times.
        gfx::FillPolygons(points, &count, 1, polyFillMode_ == WINDING, fill, &win);
        fillWithBrush(*this, fill, true);
    }
    strokePolyline(*this, points, count, true);
    TCanvasAccess::End(*this);
}

void TCanvas::FillRect(const TRect& r) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::FillRect);
    op.Rect = r;
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    // The brush fills in copy mode regardless of the pen mode; the pen is not used.
    if (r.IsEmpty() || !TCanvasAccess::Begin(*this)) return;
    gfx::SpanSet s;
    TCanvasAccess::RectSpans(*this, r, s);
    fillWithBrush(*this, s, false);
    TCanvasAccess::End(*this);
}

void TCanvas::FrameRect(const TRect& r) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::FrameRect);
    op.Rect = r;
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (r.IsEmpty() || !TCanvasAccess::Begin(*this)) return;
    gfx::SpanSet s;
    // Top and bottom rows take the full width, while the side columns leave out those rows, so no
    // corner is painted twice. For example, (0,0,4,3) gives rows 0 and 2 over x 0..3 plus pixels
    // (0,1) and (3,1).
    TCanvasAccess::RectSpans(*this, TRect(r.Left, r.Top, r.Right, r.Top + 1), s);
    TCanvasAccess::RectSpans(*this, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), s);
    TCanvasAccess::RectSpans(*this, TRect(r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1), s);
    TCanvasAccess::RectSpans(*this, TRect(r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1), s);
    fillWithBrush(*this, s, false);
    TCanvasAccess::End(*this);
}

void TCanvas::DrawFocusRect(const TRect& r) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::DrawFocusRect);
    op.Rect = r;
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (r.IsEmpty() || !TCanvasAccess::Begin(*this)) return;
    // Every other pixel of the frame is inverted; the same call again puts them back.
    gfx::SpanSet s;
    const gfx::Window win = TCanvasAccess::Window(*this);
    auto dot = [&](int x, int y) {
        // Only pixels where x + y is even are taken, a checkerboard along the frame.
        if (((x + y) & 1) == 0) s.Span(y, x, x + 1);
    };
    for (int x = std::max(r.Left, win.l); x < std::min(r.Right, win.r + 1); ++x) {
        dot(x, r.Top);
        // A one-row frame would list each pixel twice and invert it back, so the bottom row is
        // left out when it is the top row. The same holds for columns below.
        if (r.Bottom - 1 != r.Top) dot(x, r.Bottom - 1);
    }
    for (int y = std::max(r.Top + 1, win.t); y < std::min(r.Bottom - 1, win.b + 1); ++y) {
        dot(r.Left, y);
        if (r.Right - 1 != r.Left) dot(r.Right - 1, y);
    }
    gfx::Paint p;
    p.mode = pmNot;
    // pmNot ignores the colour; the default paint only carries the mode.
    TCanvasAccess::Fill(*this, s, p);
    TCanvasAccess::End(*this);
}

// ---- Pixels and flood fill -----------------------------------------------------------------------
namespace {
// A point is visible when any clip rectangle contains it.
bool inClip(const std::vector<QRect>& clip, int x, int y) {
    for (const QRect& r : clip)
        if (r.contains(x, y)) return true;
    return false;
}

// The colour of the pixel a logical point stands on: the mapping mode takes the point to the device,
// as it takes the drawing. Nothing when the picture holds no such pixel.
std::optional<std::uint32_t> devicePixel(const TCanvasDevice& device, const QImage& image, int x, int y) {
    // The logical point goes through the mapping when there is one, then the device offset moves
    // it into the image. The alpha byte is masked off so the result compares with an RGB colour.
    QPoint p(x, y);
    if (!device.Map().Identity()) {
        const QPointF d = device.Map().Transform().map(QPointF(x, y));
        p = QPoint(static_cast<int>(std::lround(d.x())), static_cast<int>(std::lround(d.y())));
    }
    p += device.Offset();
    if (!image.rect().contains(p)) return std::nullopt;
    return reinterpret_cast<const QRgb*>(image.constScanLine(p.y()))[p.x()] & 0xFFFFFFu;
}
}  // namespace

// Reading goes through neither Begin nor the recorder, so nothing is recorded and no change events
// fire. CLR_INVALID comes back when there is no device, the point is clipped away, the device has
// no image, or the mapped point lies outside it.
TColor TCanvas::Pixels(int x, int y) {
    if (!device_) CreateHandle();
    if (!device_) return CLR_INVALID;
    std::vector<QRect> clip = TCanvasAccess::ClipRects(*this);
    if (!inClip(clip, x, y)) return CLR_INVALID;
    QImage* img = device_->Image();
    if (!img) return CLR_INVALID;
    const std::optional<std::uint32_t> v = devicePixel(*device_, *img, x, y);
    return v ? gfx::FromRgb(*v) : CLR_INVALID;
}

void TCanvas::SetPixels(int x, int y, TColor c) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::SetPixel);
    op.Points = {TPoint(x, y)};
    op.Values = {c};
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    gfx::SpanSet s;
    // A single-pixel span painted with the default paint, so the pen mode does not apply.
    s.Span(y, x, x + 1);
    gfx::Paint p;
    p.color = gfx::ToRgb(c);
    TCanvasAccess::Fill(*this, s, p);
    TCanvasAccess::End(*this);
}

void TCanvas::FloodFill(int x, int y, TColor colour, TFillStyle style) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::FloodFill);
    op.Points = {TPoint(x, y)};
    op.Values = {colour, static_cast<int>(style)};
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!TCanvasAccess::Begin(*this)) return;
    QImage* img = device_->Image();
    std::vector<QRect> clip = TCanvasAccess::ClipRects(*this);
    // Flood fill reads pixels back, so a device without an image, or a start point outside the
    // clip, draws nothing.
    if (!img || !inClip(clip, x, y)) return;
    QRect area;
    for (const QRect& r : clip) area = area.united(r);
    // fsSurface fills pixels equal to the colour. Any other style fills pixels that differ from
    // it, stopping at a border of that colour.
    const std::uint32_t target = gfx::ToRgb(colour);
    auto matches = [&](int px, int py) {
        const std::optional<std::uint32_t> v = devicePixel(*device_, *img, px, py);
        if (!v) return false;
        const bool same = *v == target;
        return style == fsSurface ? same : !same;
    };
    if (!matches(x, y)) return;

    const int w = area.width(), h = area.height();
    // One byte per pixel of the clip's bounding box marks filled pixels, so each run is taken
    // once. ok checks area first, so idx never leaves the buffer.
    std::vector<unsigned char> seen(static_cast<std::size_t>(w) * h, 0);
    auto idx = [&](int px, int py) { return static_cast<std::size_t>(py - area.top()) * w + (px - area.left()); };
    auto ok = [&](int px, int py) {
        return area.contains(px, py) && !seen[idx(px, py)] && inClip(clip, px, py) && matches(px, py);
    };
    gfx::SpanSet fill;
    std::vector<QPoint> stack{QPoint(x, y)};
    while (!stack.empty()) {
        QPoint p = stack.back();
        stack.pop_back();
        if (!ok(p.x(), p.y())) continue;
        // Scanline fill: the run around the seed is widened both ways, marked and added as one
        // span.
        int l = p.x(), r = p.x();
        while (ok(l - 1, p.y())) --l;
        while (ok(r + 1, p.y())) ++r;
        for (int i = l; i <= r; ++i) seen[idx(i, p.y())] = 1;
        fill.Span(p.y(), l, r + 1);
        // One seed is pushed for each run of fillable pixels in the rows above and below. For
        // example, fillable pixels at 3..5 and 8..9 push (3, ny) and (8, ny).
        for (int dy : {-1, 1}) {
            int ny = p.y() + dy;
            bool run = false;
            for (int i = l; i <= r; ++i) {
                bool can = ok(i, ny);
                if (can && !run) stack.push_back(QPoint(i, ny));
                run = can;
            }
        }
    }
    // The brush fills in copy mode, as FillRect does.
    fillWithBrush(*this, fill, false);
    TCanvasAccess::End(*this);
}

// ---- Pictures ------------------------------------------------------------------------------------
void TCanvas::Draw(int x, int y, TGraphic* graphic) {
    if (!graphic) return;
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::Draw);
    op.Points = {TPoint(x, y)};
    // The recorded rectangle is the graphic's own size at x and y.
    op.Rect = Bounds(x, y, graphic->Width(), graphic->Height());
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    // An empty graphic is recorded but not drawn.
    if (graphic->Empty() || !TCanvasAccess::Begin(*this)) return;
    graphic->DrawOn(this, Bounds(x, y, graphic->Width(), graphic->Height()));
    TCanvasAccess::End(*this);
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
    if (!graphic) return;
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::StretchDraw);
    op.Rect = r;
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (graphic->Empty() || !TCanvasAccess::Begin(*this)) return;
    graphic->DrawOn(this, r);
    TCanvasAccess::End(*this);
}

void TCanvas::CopyRect(const TRect& destRect, TCanvas* source, const TRect& srcRect) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::CopyRect);
    op.Rect = destRect;
    // Only the source rectangle and the copy mode are recorded; the source canvas is not.
    op.Values = {srcRect.Left, srcRect.Top, srcRect.Right, srcRect.Bottom, static_cast<int>(copyMode_)};
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!source || !TCanvasAccess::Begin(*this)) return;
    // The source may need its handle created, and RequireDevice raises if it cannot get one. Its
    // device offset is added to srcRect because Blit reads image pixels.
    source->RequireDevice();
    QImage* src = source->device_->Image();
    if (src) {
        QPoint so = source->device_->Offset();
        TCanvasAccess::Blit(*this, QRect(destRect.Left, destRect.Top, destRect.Width(), destRect.Height()), *src,
                            QRect(srcRect.Left + so.x(), srcRect.Top + so.y(), srcRect.Width(), srcRect.Height()),
                            copyMode_);
    }
    TCanvasAccess::End(*this);
}

void TCanvas::BrushCopy(const TRect& destRect, TBitmap* source, const TRect& srcRect, TColor transparent) {
    TCanvasOp op = TCanvasAccess::Op(*this, TCanvasOpKind::CopyRect);
    op.Rect = destRect;
    op.Values = {srcRect.Left, srcRect.Top, srcRect.Right, srcRect.Bottom, static_cast<int>(cmSrcCopy)};
    if (TCanvasAccess::Record(*this, std::move(op))) return;
    if (!source || source->Empty() || !TCanvasAccess::Begin(*this)) return;
    // A copy is changed, so the bitmap itself keeps its colours. Pixels of the transparent colour
    // become the brush colour, fully opaque, then the copy goes down with a plain source copy.
    QImage img = source->Image().image.copy();
    const std::uint32_t key = gfx::ToRgb(transparent), fill = 0xFF000000u | gfx::ToRgb(brush_->Color());
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            if ((row[x] & 0xFFFFFF) == key) row[x] = fill;
    }
    TCanvasAccess::Blit(*this, QRect(destRect.Left, destRect.Top, destRect.Width(), destRect.Height()), img,
                        QRect(srcRect.Left, srcRect.Top, srcRect.Width(), srcRect.Height()), cmSrcCopy);
    TCanvasAccess::End(*this);
}

void TCanvasAccess::Blit(TCanvas& c, const QRect& dst, const QImage& src0, const QRect& srcRect, TCopyMode rop,
                         int transparentKey) {
    if (!c.device_ || c.device_->DrawsNothing()) return;
    // Copying within one picture (scrolling) reads the pixels as they were before the copy.
    QImage* target = c.device_->Image();
    // When source and target share pixel data, the source is copied first. Overlapping rows then
    // read the old pixels rather than ones the copy already wrote.
    const QImage src = target && !src0.isNull() && src0.constBits() == target->constBits() ? src0.copy() : src0;
    const int dw = dst.width(), dh = dst.height(), sw = srcRect.width(), sh = srcRect.height();
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0 || src.isNull()) return;
    std::vector<QRect> clip = ClipRects(c);
    if (clip.empty()) return;
    // Destination pixels covered, whatever the direction.
    const int dx0 = std::min(dst.left(), dst.left() + dw), dx1 = std::max(dst.left(), dst.left() + dw);
    const int dy0 = std::min(dst.top(), dst.top() + dh), dy1 = std::max(dst.top(), dst.top() + dh);
    const bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
    const int adw = dx1 - dx0, adh = dy1 - dy0, asw = std::abs(sw), ash = std::abs(sh);
    const int sx0 = std::min(srcRect.left(), srcRect.left() + sw), sy0 = std::min(srcRect.top(), srcRect.top() + sh);

    QImage patternStorage;
    gfx::Paint pat;
    // The brush takes part only when the operation's result depends on the pattern bit.
    const unsigned code = (rop >> 16) & 0xFF;
    const bool needsPattern = ((code >> 4) & 0xF) != (code & 0xF);
    if (needsPattern) BrushPaint(c, patternStorage, false, pat);

    // The pixels are reached directly only where logical points are the picture's own; under a
    // mapping mode the clip and the rectangles are logical, and the painter maps them.
    QImage* img = c.device_->Map().Identity() ? target : nullptr;
    if (img) {
        const QPoint o = c.device_->Offset();
        // A plain copy of the same size (a control showing its off-screen picture) copies whole rows.
        const bool plainCopy = rop == SRCCOPY && !needsPattern && transparentKey < 0 && !src.hasAlphaChannel() &&
                               adw == asw && adh == ash && !mirrorX && !mirrorY && src.depth() == 32;
        // Same size, no mirroring, no key, no alpha and a 32-bit source: whole rows are copied,
        // and each pixel is made opaque.
        if (plainCopy) {
            for (const QRect& cr : clip) {
                QRect area = cr.intersected(QRect(dx0, dy0, adw, adh));
                // Only the part that has source pixels.
                area = area.intersected(QRect(dx0 - sx0, dy0 - sy0, src.width(), src.height()));
                if (area.isEmpty()) continue;
                for (int y = area.top(); y <= area.bottom(); ++y) {
                    const auto* srow = reinterpret_cast<const QRgb*>(src.constScanLine(sy0 + (y - dy0)));
                    auto* drow = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(img->constScanLine(y + o.y())));
                    for (int x = area.left(); x <= area.right(); ++x)
                        drow[x + o.x()] = 0xFF000000u | (srow[sx0 + (x - dx0)] & 0xFFFFFF);
                }
            }
            return;
        }
        for (const QRect& cr : clip) {
            QRect area = cr.intersected(QRect(dx0, dy0, adw, adh));
            if (area.isEmpty()) continue;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                int ry = y - dy0;
                // Nearest-neighbour scaling by integer division. For example, adh 4 and ash 2 map
                // rows 0..3 to source rows 0, 0, 1, 1. Mirroring reads the rows from the far end.
                int sy = sy0 + (mirrorY ? (adh - 1 - ry) : ry) * ash / adh;
                if (sy < 0 || sy >= src.height()) continue;
                const auto* srow = reinterpret_cast<const QRgb*>(src.constScanLine(sy));
                auto* drow = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(img->constScanLine(y + o.y())));
                for (int x = area.left(); x <= area.right(); ++x) {
                    int rx = x - dx0;
                    int sx = sx0 + (mirrorX ? (adw - 1 - rx) : rx) * asw / adw;
                    if (sx < 0 || sx >= src.width()) continue;
                    QRgb s = srow[sx];
                    // Fully transparent source pixels and pixels of the key colour leave the
                    // destination as it was.
                    if (src.hasAlphaChannel() && qAlpha(s) == 0) continue;
                    std::uint32_t sv = s & 0xFFFFFF;
                    if (transparentKey >= 0 && sv == static_cast<std::uint32_t>(transparentKey)) continue;
                    std::uint32_t& d = drow[x + o.x()];
                    std::uint32_t pv = pat.color;
                    if (pat.pattern) {
                        const QImage& pi = *pat.pattern;
                        // The modulo is shifted positive so the pattern tiles left of its origin
                        // too. For example, x - originX of -3 with width 8 gives 5.
                        int tx = ((x - pat.originX) % pi.width() + pi.width()) % pi.width();
                        int ty = ((y - pat.originY) % pi.height() + pi.height()) % pi.height();
                        pv = reinterpret_cast<const QRgb*>(pi.constScanLine(ty))[tx] & 0xFFFFFF;
                    }
                    // The result combines the pattern, source and destination bits by the
                    // operation code, and is written fully opaque.
                    d = 0xFF000000u | gfx::Rop3(rop, pv, sv, d & 0xFFFFFF);
                }
            }
        }
        return;
    }
    // A painter whose pixels are out of reach: draw the scaled picture.
    QImage part = src.copy(QRect(sx0, sy0, asw, ash)).convertToFormat(QImage::Format_ARGB32);
    // Key pixels become fully transparent so drawImage leaves the destination there.
    if (transparentKey >= 0) {
        for (int y = 0; y < part.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(part.scanLine(y));
            for (int x = 0; x < part.width(); ++x)
                if ((row[x] & 0xFFFFFF) == static_cast<std::uint32_t>(transparentKey)) row[x] = 0;
        }
    }
    part = part.mirrored(mirrorX, mirrorY);
    QPainter* p = c.device_->BeginPainting();
    if (!p) return;
    QRegion region;
    for (const QRect& r : clip) region += r;
    p->setClipRegion(region);
    // No smoothing, so scaled pixels stay whole, as in the direct path.
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Only these four operations get a raster composition mode; any other operation draws with the
    // painter's current mode.
    switch (rop) {
        case SRCINVERT: p->setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
        case SRCAND: p->setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
        case SRCPAINT: p->setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
        case NOTSRCCOPY: p->setCompositionMode(QPainter::RasterOp_NotSource); break;
        default: break;
    }
    p->drawImage(QRect(dx0, dy0, adw, adh), part);
    c.device_->EndPainting();
}
