// Image lists.
#include "gui/ImgList.h"

#include "gui/CanvasInternal.h"
#include "gui/ImgListInternal.h"

#include <algorithm>

// ---- Pictures of a list --------------------------------------------------------------------------
namespace gfx {

// Builds an embossed copy of a picture in two passes. The first pass paints the highlight one
// pixel down and right of every pixel with nonzero alpha. The second pass then paints the shadow
// over every such pixel. Because the shadow comes second, the highlight survives only along the
// lower and right edges. Every other pixel keeps the zero fill and stays transparent.
QImage GreyedImage(const QImage& img) {
    // The picture's shape embossed: highlight one pixel down and right, shadow on top.
    QImage out(img.size(), QImage::Format_ARGB32);
    out.fill(0);
    // The 0xFF000000 mask forces both colours fully opaque, whatever ToRgb returns.
    const QRgb hi = 0xFF000000u | ToRgb(clBtnHighlight), sh = 0xFF000000u | ToRgb(clBtnShadow);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0 && x + 1 < out.width() && y + 1 < out.height()) out.setPixel(x + 1, y + 1, hi);
    // This pass must run after the highlight pass. With the order reversed, the highlight would
    // cover most of the shadow.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) != 0) out.setPixel(x, y, sh);
    return out;
}

}  // namespace gfx

// ---- Change links --------------------------------------------------------------------------------
TChangeLink::~TChangeLink() {
    // Unregisters from the list that still holds this link, so the list does not keep a pointer to
    // a destroyed link.
    if (sender_) sender_->UnRegisterChanges(this);
}

// Forwards to OnChange with the list the link is registered with (null once it is unregistered).
void TChangeLink::Change() { OnChange(sender_); }

// ---- The list ------------------------------------------------------------------------------------
TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner), impl_(std::make_unique<Impl>()) {}

// Both sizes are at least 1, because cut divides the source width by the width.
TCustomImageList::TCustomImageList(TComponent* owner, int width, int height) : TCustomImageList(owner) {
    width_ = std::max(1, width);
    height_ = std::max(1, height);
}

// Clears each link's sender before the links are dropped. A link destroyed later then does not
// call UnRegisterChanges on this destroyed list.
TCustomImageList::~TCustomImageList() {
    for (TChangeLink* l : links_) l->SetSender(nullptr);
    links_.clear();
}

void TCustomImageList::SetWidth(int w) { SetSize(w, height_); }
void TCustomImageList::SetHeight(int h) { SetSize(width_, h); }
// Clamps to at least 1 first, so SetSize(0, 16) on a 16x16 list becomes 1x16 and counts as a
// change. Any real change discards every image, since the images were cut to the old size. Change
// fires only when the size differs.
void TCustomImageList::SetSize(int w, int h) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (w == width_ && h == height_) return;
    width_ = w;
    height_ = h;
    impl_->images.clear();
    Change();
}

int TCustomImageList::Count() const { return static_cast<int>(impl_->images.size()); }

// Each setter like this one does nothing for an unchanged value and otherwise notifies through
// Change.
void TCustomImageList::SetBkColor(TColor c) {
    if (c == bkColor_) return;
    bkColor_ = c;
    Change();
}
void TCustomImageList::SetBlendColor(TColor c) {
    if (c == blendColor_) return;
    blendColor_ = c;
    Change();
}
void TCustomImageList::SetDrawingStyle(TDrawingStyle s) {
    if (s == drawingStyle_) return;
    drawingStyle_ = s;
    Change();
}
void TCustomImageList::SetImageType(TImageType t) {
    if (t == imageType_) return;
    imageType_ = t;
    Change();
}
void TCustomImageList::SetMasked(bool m) {
    if (m == masked_) return;
    masked_ = m;
    Change();
}

// Accepts only indices of existing images. Insert checks for itself because it also allows index
// == Count.
void TCustomImageList::checkIndex(int index) const {
    if (index < 0 || index >= Count()) throw EInvalidOperation("Недопустимый индекс списка изображений " + IntToStr(index));
}

namespace {

// Pieces of Width x Height cut from image, background pixels made transparent by isBackground.
template <class F>
std::vector<QImage> cut(const QImage& src, int w, int h, F isBackground) {
    // A null source gives no pieces. A 40-pixel-wide source with w = 16 gives 2 pieces, and its
    // last 8 columns are dropped. A source narrower than w still gives one piece, padded with
    // transparent pixels. Rows below h are dropped, and rows missing from the source stay
    // transparent.
    std::vector<QImage> out;
    if (src.isNull()) return out;
    const int pieces = std::max(1, src.width() / w);
    for (int i = 0; i < pieces; ++i) {
        QImage piece(w, h, QImage::Format_ARGB32);
        piece.fill(0);
        for (int y = 0; y < h && y < src.height(); ++y)
            for (int x = 0; x < w && i * w + x < src.width(); ++x) {
                QRgb v = src.pixel(i * w + x, y);
                // Kept pixels become fully opaque, losing any source alpha. Zero alpha is then the
                // only mark of background, which DrawEx tests.
                if (!isBackground(i * w + x, y, v)) piece.setPixel(x, y, 0xFF000000u | (v & 0xFFFFFF));
            }
        out.push_back(piece);
    }
    return out;
}

// The mask is read at the source's coordinates, not the piece's, so one mask as wide as the strip
// covers every piece.
std::vector<QImage> withMask(const TCustomImageList& l, TBitmap* image, TBitmap* mask) {
    if (!image || image->Empty()) return {};
    const QImage& src = image->Image().image;
    const QImage* m = mask && !mask->Empty() ? &mask->Image().image : nullptr;
    return cut(src, l.Width(), l.Height(), [&](int x, int y, QRgb) {
        // Without a mask, or where the mask is smaller than the source, the pixel counts as
        // picture.
        if (!m || x >= m->width() || y >= m->height()) return false;
        return (m->pixel(x, y) & 0xFFFFFF) != 0;  // white marks the background
    });
}

// With clDefault, the key colour is taken from the source's bottom-left pixel. Only RGB is
// compared, so alpha never matters.
std::vector<QImage> withColour(const TCustomImageList& l, TBitmap* image, TColor maskColor) {
    if (!image || image->Empty()) return {};
    const QImage& src = image->Image().image;
    const std::uint32_t key =
        maskColor == clDefault ? (src.pixel(0, src.height() - 1) & 0xFFFFFF) : gfx::ToRgb(maskColor);
    return cut(src, l.Width(), l.Height(), [&](int, int, QRgb v) { return (v & 0xFFFFFF) == key; });
}

}  // namespace

// Returns the index of the first new image. It returns -1, and fires no Change, when nothing could
// be cut (a null or empty bitmap).
int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
    auto pieces = withMask(*this, image, mask);
    if (pieces.empty()) return -1;
    int first = Count();
    impl_->images.insert(impl_->images.end(), pieces.begin(), pieces.end());
    Change();
    return first;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
    auto pieces = withColour(*this, image, maskColor);
    if (pieces.empty()) return -1;
    int first = Count();
    impl_->images.insert(impl_->images.end(), pieces.begin(), pieces.end());
    Change();
    return first;
}

// Images of another size are scaled to this list's width and height, and the aspect ratio is not
// kept.
int TCustomImageList::AddImages(TCustomImageList* other) {
    if (!other || other->Count() == 0) return -1;
    int first = Count();
    for (const QImage& img : other->impl_->images)
        impl_->images.push_back(img.size() == QSize(width_, height_) ? img : img.scaled(width_, height_));
    Change();
    return first;
}

// Index == Count appends. Unlike Add, Change fires even when the bitmap yields no pieces.
void TCustomImageList::Insert(int index, TBitmap* image, TBitmap* mask) {
    if (index < 0 || index > Count()) throw EInvalidOperation("Недопустимый индекс списка изображений " + IntToStr(index));
    auto pieces = withMask(*this, image, mask);
    impl_->images.insert(impl_->images.begin() + index, pieces.begin(), pieces.end());
    Change();
}

void TCustomImageList::InsertMasked(int index, TBitmap* image, TColor maskColor) {
    if (index < 0 || index > Count()) throw EInvalidOperation("Недопустимый индекс списка изображений " + IntToStr(index));
    auto pieces = withColour(*this, image, maskColor);
    impl_->images.insert(impl_->images.begin() + index, pieces.begin(), pieces.end());
    Change();
}

// Only the first piece is used, so the rest of a wide strip is ignored. An empty bitmap leaves the
// image and fires nothing.
void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
    checkIndex(index);
    auto pieces = withMask(*this, image, mask);
    if (pieces.empty()) return;
    impl_->images[static_cast<std::size_t>(index)] = pieces.front();
    Change();
}

void TCustomImageList::ReplaceMasked(int index, TBitmap* image, TColor maskColor) {
    checkIndex(index);
    auto pieces = withColour(*this, image, maskColor);
    if (pieces.empty()) return;
    impl_->images[static_cast<std::size_t>(index)] = pieces.front();
    Change();
}

void TCustomImageList::Delete(int index) {
    checkIndex(index);
    impl_->images.erase(impl_->images.begin() + index);
    Change();
}

// The image is erased first and then inserted, so it ends up at index to of the final list. For
// example, A B C D with Move(0, 2) gives B C A D.
void TCustomImageList::Move(int from, int to) {
    checkIndex(from);
    checkIndex(to);
    if (from == to) return;
    QImage img = impl_->images[static_cast<std::size_t>(from)];
    impl_->images.erase(impl_->images.begin() + from);
    impl_->images.insert(impl_->images.begin() + to, img);
    Change();
}

// Clearing an empty list fires no Change.
void TCustomImageList::Clear() {
    if (impl_->images.empty()) return;
    impl_->images.clear();
    Change();
}

// The bitmap is filled with the background colour, or white when that is clNone or clDefault. The
// image is then drawn transparently over it, so background pixels show the fill.
bool TCustomImageList::GetBitmap(int index, TBitmap* bitmap) {
    if (!bitmap || index < 0 || index >= Count()) return false;
    bitmap->SetSize(width_, height_);
    TCanvas* c = bitmap->Canvas();
    FillRectColor(c, TRect(0, 0, width_, height_), bkColor_ == clNone || bkColor_ == clDefault ? clWhite : bkColor_);
    DrawEx(c, index, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    return true;
}

// ILD_MASK paints picture pixels black and background pixels white.
bool TCustomImageList::GetMask(int index, TBitmap* mask) {
    if (!mask || index < 0 || index >= Count()) return false;
    mask->SetSize(width_, height_);
    DrawEx(mask->Canvas(), index, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_MASK);
    return true;
}

// Uses the list's current drawing style and image type.
void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
    Draw(canvas, x, y, index, drawingStyle_, imageType_, enabled);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle style, TImageType type,
                            bool enabled) {
    if (!canvas || index < 0 || index >= Count()) return;
    // A disabled image is drawn embossed, with style value 0 in the op. When the canvas takes the
    // operation through Record, the call ends there. Otherwise Begin must succeed before the blit,
    // and End closes it.
    if (!enabled) {
        TCanvasOp op = TCanvasAccess::Op(*canvas, TCanvasOpKind::Draw);
        op.Points = {TPoint(x, y)};
        op.Rect = Bounds(x, y, width_, height_);
        op.Values = {index, 0};
        if (TCanvasAccess::Record(*canvas, std::move(op))) return;
        if (!TCanvasAccess::Begin(*canvas)) return;
        QImage g = gfx::GreyedImage(impl_->images[static_cast<std::size_t>(index)]);
        TCanvasAccess::Blit(*canvas, QRect(x, y, width_, height_), g, g.rect(), SRCCOPY);
        TCanvasAccess::End(*canvas);
        return;
    }
    // Styles other than focus, selected and transparent draw normally. CLR_DEFAULT below makes
    // DrawEx use the list's own colours.
    unsigned s = ILD_NORMAL;
    switch (style) {
        case dsFocus: s = ILD_FOCUS; break;
        case dsSelected: s = ILD_SELECTED; break;
        case dsTransparent: s = ILD_TRANSPARENT; break;
        default: break;
    }
    if (type == itMask) s |= ILD_MASK;
    DrawEx(canvas, index, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, s);
}

// A dx or dy above 0 crops from the top left, to at most the image size. With dx = 8 on a 16-wide
// list, 8 columns are drawn. A dx of 0 or less draws the full width. The result is true once the
// index passes the checks, whether the op was recorded or painted.
bool TCustomImageList::DrawEx(HDC dc, int index, int x, int y, int dx, int dy, TColor bk, TColor fg, unsigned style) {
    if (!dc || index < 0 || index >= Count()) return false;
    const int w = dx > 0 ? std::min(dx, width_) : width_, h = dy > 0 ? std::min(dy, height_) : height_;
    TCanvasOp op = TCanvasAccess::Op(*dc, TCanvasOpKind::Draw);
    op.Points = {TPoint(x, y)};
    op.Rect = Bounds(x, y, w, h);
    op.Values = {index, static_cast<int>(style)};
    if (TCanvasAccess::Record(*dc, std::move(op))) return true;
    if (!TCanvasAccess::Begin(*dc)) return true;

    // Background: the list's colour by default; none when drawing transparently.
    TColor back = bk == CLR_DEFAULT ? bkColor_ : bk;
    // A transparent style, or a default background, leaves background pixels at value 0.
    if (back == clDefault || (style & ILD_TRANSPARENT)) back = clNone;
    if (back == CLR_NONE) back = clNone;
    // An explicit fg wins. Otherwise the list's blend colour is used, falling back to clHighlight
    // when that is clNone or clDefault.
    TColor blend = fg == CLR_DEFAULT ? (blendColor_ == clNone || blendColor_ == clDefault ? clHighlight : blendColor_) : fg;
    const bool doBlend = (style & (ILD_BLEND25 | ILD_BLEND50)) && blend != CLR_NONE && blend != clNone;
    const std::uint32_t b = gfx::ToRgb(blend);

    const QImage& src = impl_->images[static_cast<std::size_t>(index)];
    QImage out(w, h, QImage::Format_ARGB32);
    const QRgb backRgb = back == clNone ? 0u : 0xFF000000u | gfx::ToRgb(back);
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) {
            QRgb v = src.pixel(xx, yy);
            // An unmasked list treats every pixel as picture, background included.
            const bool picture = qAlpha(v) != 0 || !masked_;
            QRgb r;
            if (style & ILD_MASK) {
                r = picture ? 0xFF000000u : 0xFFFFFFFFu;
            } else if (!picture) {
                r = backRgb;
            } else {
                std::uint32_t c = v & 0xFFFFFF;
                if (doBlend) {
                    // ILD_BLEND50 is tested first, so it wins when both bits are set. Each channel
                    // becomes (a*(k-1)+b)/k. For a = 200 and b = 0, 25% gives 150 and 50% gives
                    // 100.
                    const int k = (style & ILD_BLEND50) ? 2 : 4;  // 50% or 25% of the blend colour
                    auto mix = [&](int sh) {
                        int a = (c >> sh) & 0xFF, bb = (b >> sh) & 0xFF;
                        return static_cast<std::uint32_t>((a * (k - 1) + bb) / k) << sh;
                    };
                    c = mix(16) | mix(8) | mix(0);
                }
                r = 0xFF000000u | c;
            }
            out.setPixel(xx, yy, r);
        }
    TCanvasAccess::Blit(*dc, QRect(x, y, w, h), out, out.rect(), SRCCOPY);
    TCanvasAccess::End(*dc);
    return true;
}

// A link already registered is not added twice. Its sender is set to this list in either case.
void TCustomImageList::RegisterChanges(TChangeLink* link) {
    if (!link) return;
    if (std::find(links_.begin(), links_.end(), link) == links_.end()) links_.push_back(link);
    link->SetSender(this);
}

// Clears the link's sender only when it points at this list, so a link moved to another list keeps
// that list.
void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
    auto it = std::find(links_.begin(), links_.end(), link);
    if (it != links_.end()) links_.erase(it);
    if (link && link->Sender() == this) link->SetSender(nullptr);
}

void TCustomImageList::BeginUpdate() { ++updateCount_; }

// An EndUpdate without a matching BeginUpdate does nothing. Only the outermost EndUpdate fires,
// and it fires a single Change and only if something changed meanwhile. For example, two
// BeginUpdate calls, three Adds and two EndUpdate calls give one Change.
void TCustomImageList::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0 && changedWhileLocked_) {
        changedWhileLocked_ = false;
        Change();
    }
}

// While locked, Change only records that something changed. Otherwise it iterates over a copy of
// the links and skips any link removed by an earlier handler. OnChange follows the links.
void TCustomImageList::Change() {
    if (updateCount_ > 0) {
        changedWhileLocked_ = true;
        return;
    }
    // A link may unregister itself from its handler.
    std::vector<TChangeLink*> links = links_;
    for (TChangeLink* l : links)
        if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->Change();
    OnChange(this);
}

// Copies the settings and every image without rescaling them, then fires one Change. Assigning the
// list to itself does nothing, and other sources go to the base.
void TCustomImageList::Assign(TPersistent* source) {
    if (auto* l = dynamic_cast<TCustomImageList*>(source)) {
        if (l == this) return;
        width_ = l->width_;
        height_ = l->height_;
        bkColor_ = l->bkColor_;
        blendColor_ = l->blendColor_;
        drawingStyle_ = l->drawingStyle_;
        imageType_ = l->imageType_;
        masked_ = l->masked_;
        impl_->images = l->impl_->images;
        Change();
        return;
    }
    TComponent::Assign(source);
}
