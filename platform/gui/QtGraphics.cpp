// The bridge between the drawing classes and Qt.
#include "gui/QtGraphicsInternal.h"

#include "gui/CanvasInternal.h"
#include "gui/ImgList.h"
#include "gui/ImgListInternal.h"

#include <QPaintEngine>

#include <algorithm>
#include <cmath>

// clNone maps to fully transparent black; any other colour is resolved by gfx::ToRgb and gets an
// alpha of 0xFF, so it is always opaque.
QColor ToQColor(TColor c) {
    if (c == clNone) return QColor(0, 0, 0, 0);
    return QColor::fromRgb(0xFF000000u | gfx::ToRgb(c));
}

// Alpha is dropped, so the transparent colour that ToQColor gives for clNone comes back as black
// (RGB(0, 0, 0)), not as clNone.
TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// ---- Attaching painters and images ---------------------------------------------------------------
namespace {

// Remembers the device a canvas had before, to give it back on detaching.
struct Previous {
    TCanvasDevice* device = nullptr;
    bool owned = false;
};

// A direct-pixel device that carries the canvas's earlier device, so DetachPainter can recognise
// it by type and give that device back.
class AttachedImage : public TImageDevice {
public:
    AttachedImage(QImage* img, QPoint offset, QRect bounds, Previous prev)
        : TImageDevice(img, offset, bounds, false), previous(prev) {}
    Previous previous;
};

class AttachedPainter : public TPainterDevice {
public:
    AttachedPainter(QPainter* p, QSize size, Previous prev) : TPainterDevice(p, size), previous(prev) {}
    Previous previous;
};

// The device and its ownership flag are read before ReleaseDevice, so restorePrevious can hand
// back exactly what the canvas had.
Previous takePrevious(TCanvas& canvas) {
    Previous p{canvas.Device(), canvas.OwnsDevice()};
    canvas.ReleaseDevice();
    return p;
}

void restorePrevious(TCanvas& canvas, Previous p) {
    // The attached device is owned by the canvas: replacing it frees it.
    canvas.SetDevice(p.device, p.owned);
}

// The three 32-bit-per-pixel formats the image device writes into directly; any other format falls
// back to drawing through the painter.
bool directFormat(const QImage& img) {
    return img.format() == QImage::Format_RGB32 || img.format() == QImage::Format_ARGB32 ||
           img.format() == QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

void AttachPainter(TCanvas& canvas, QPainter* painter, QSize deviceSize) {
    Previous prev = takePrevious(canvas);
    // Painting on a picture in memory (a widget's raster back end, or a QImage): draw into its
    // pixels directly, so pen modes and pixel reads work as on a bitmap.
    QPaintEngine* engine = painter ? painter->paintEngine() : nullptr;
    if (engine && engine->type() == QPaintEngine::Raster) {
        QPaintDevice* pd = engine->paintDevice();
        QTransform t = painter->deviceTransform();
        // Only a translation with whole-pixel offsets maps canvas pixels one to one onto image
        // pixels; for example dx = 10.5 fails this test and the canvas draws through the painter
        // instead.
        if (pd && pd->devType() == QInternal::Image && t.type() <= QTransform::TxTranslate &&
            t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy())) {
            auto* img = static_cast<QImage*>(pd);
            if (directFormat(*img)) {
                QPoint offset(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
                // The drawable area is the device size cut to the image, in canvas coordinates.
                // For an 800 x 600 image with offset (100, 50) and a device size of 800 x 600,
                // this gives (0, 0, 700, 550).
                QRect bounds = QRect(QPoint(0, 0), deviceSize).intersected(img->rect().translated(-offset));
                auto* dev = new AttachedImage(img, offset, bounds, prev);
                dev->SetExternalPainter(painter);
                QRegion clip;
                bool limited = false;
                // The engine's system clip is in image pixels, so it is shifted by -offset. The
                // painter's own clip is then intersected with it, and the result limits the device
                // only when at least one of the two clips exists.
                QRegion sys = engine->systemClip();
                if (!sys.isEmpty()) {
                    clip = sys.translated(-offset);
                    limited = true;
                }
                if (painter->hasClipping()) {
                    QRegion pc = painter->clipRegion();
                    clip = limited ? clip.intersected(pc) : pc;
                    limited = true;
                }
                if (limited) dev->SetSystemClip(clip);
                canvas.SetDevice(dev, true);
                return;
            }
        }
    }
    // Any other painter (another engine, a scaled or rotated transform, a fractional offset or
    // another pixel format) is wrapped as it is.
    canvas.SetDevice(new AttachedPainter(painter, deviceSize, prev), true);
}

// Only one of the two attached device types is undone; any other device is left in place. Each
// call unwinds one attachment.
void DetachPainter(TCanvas& canvas) {
    if (auto* d = dynamic_cast<AttachedImage*>(canvas.Device())) restorePrevious(canvas, d->previous);
    else if (auto* p = dynamic_cast<AttachedPainter*>(canvas.Device())) restorePrevious(canvas, p->previous);
}

void AttachImage(TCanvas& canvas, QImage* image) {
    Previous prev = takePrevious(canvas);
    // A null image gets an empty bounds rectangle.
    QRect bounds = image ? image->rect() : QRect();
    canvas.SetDevice(new AttachedImage(image, QPoint(0, 0), bounds, prev), true);
}

void DetachImage(TCanvas& canvas) { DetachPainter(canvas); }

// painter_ records which of the two attach calls was made, so the destructor calls the matching
// detach.
TCanvasPaintScope::TCanvasPaintScope(TCanvas& canvas, QPainter* painter, QSize deviceSize)
    : canvas_(canvas), painter_(true) {
    AttachPainter(canvas, painter, deviceSize);
}

TCanvasPaintScope::TCanvasPaintScope(TCanvas& canvas, QImage* image) : canvas_(canvas), painter_(false) {
    AttachImage(canvas, image);
}

TCanvasPaintScope::~TCanvasPaintScope() {
    if (painter_) DetachPainter(canvas_);
    else DetachImage(canvas_);
}

// ---- Bitmaps -------------------------------------------------------------------------------------
QImage NewPicture(QSize size, QImage::Format format) {
    // The sides are widened to long long before they are multiplied, so 100000 x 100000 = 10^10 is
    // compared with MaxPicturePixels without int overflow.
    const long long w = std::max(1, size.width()), h = std::max(1, size.height());
    QImage image;
    if (w * h <= MaxPicturePixels) image = QImage(static_cast<int>(w), static_cast<int>(h), format);
    // The image is null both when the size check fails and when QImage cannot allocate the memory;
    // the message quotes the requested size, not the size clamped to at least 1.
    if (image.isNull())
        throw EOutOfResources("Недостаточно ресурсов: нельзя создать рисунок " + IntToStr(size.width()) + " x " +
                              IntToStr(size.height()) + " точек");
    return image;
}

QImage& BitmapQImage(TBitmap& b) { return b.Image().image; }
const QImage& BitmapQImage(const TBitmap& b) { return b.Image().image; }

void SetBitmapQImage(TBitmap& b, const QImage& image) {
    // A null input converts to a null image, so the bitmap is sized 0 x 0 and its picture is left
    // as SetSize made it.
    QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    b.SetSize(rgb.width(), rgb.height());
    if (!rgb.isNull()) b.Image().image = rgb;
    // Called in every case, including the null-image case.
    b.PixelsChanged();
}

// ---- Image lists ---------------------------------------------------------------------------------
QImage ImageListImage(const TCustomImageList& list, int index, bool enabled) {
    // Out-of-range indices give a null image, which ImageListIcon turns into an empty icon.
    if (index < 0 || index >= list.Count()) return QImage();
    const QImage& img = list.Images().images[static_cast<std::size_t>(index)];
    return enabled ? img : gfx::GreyedImage(img);
}

QIcon ImageListIcon(const TCustomImageList& list, int index) {
    QIcon icon;
    QImage on = ImageListImage(list, index, true);
    if (on.isNull()) return icon;
    // Both the Normal and the Disabled pixmaps come from the same list entry; the disabled one is
    // the greyed copy.
    icon.addPixmap(QPixmap::fromImage(on), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(ImageListImage(list, index, false)), QIcon::Disabled);
    return icon;
}
