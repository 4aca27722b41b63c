// Page pictures: recorded drawing replayed at any size.
//
// A page keeps what its canvas handed to the device: filled rectangles, lines, text runs (the text
// with its font, not laid out), and pictures of whatever else was painted. Replaying one onto a
// printer issues the painter calls drawing straight on the printer would have, so a page printed
// from the preview is the page printed directly, and no text is laid out twice on its way there.
#include "gui/CanvasDevice.h"
#include "gui/Graphics.h"
#include "rtl/StoredFiles.h"

#include <QBuffer>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <variant>

// The recorded operations are named, not file-local: the recording that holds them is declared for
// every file that takes a metafile.
namespace metafileops {

// Spans of one paint, merged into rectangles.
struct FillOp {
    std::optional<QTransform> map;
    std::vector<QRect> rects;
    gfx::Paint paint;
    QImage pattern;  // the paint's pattern, kept with it
};

struct LinesOp {
    std::optional<QTransform> map;
    QPainterPath lines;
    QPen pen;
    std::vector<QRect> clip;
};

struct TextOp {
    std::optional<QTransform> map;
    gfx::TextRun run;
};

// What was painted on the painter itself (pictures, rich text), in the toolkit's own recording.
struct PictureOp {
    std::unique_ptr<QPicture> picture = std::make_unique<QPicture>();
};

using PageOp = std::variant<FillOp, LinesOp, TextOp, PictureOp>;

}  // namespace metafileops

using namespace metafileops;

struct TMetafileImage {
    std::deque<PageOp> ops;
    QSize recordedSize;  // the page the drawing was clipped to when recorded (empty: unknown)
    bool recorded = false;
};

namespace {

// Replays a picture of the toolkit's own: it holds page pixels, while the painter's device may
// count its own pixels per inch for pictures (a 600-dpi printer enlarges a picture by 600/96), which
// the counter-scale undoes, so that one recorded unit is one unit of the canvas.
void playPicture(QPainter& p, const QPicture& pic, const QSizeF& page) {
    const QPaintDevice* target = p.device();
    const double dpiX = target ? target->logicalDpiX() : 96, dpiY = target ? target->logicalDpiY() : 96;
    p.save();
    p.scale(pic.logicalDpiX() / dpiX, pic.logicalDpiY() / dpiY);
    p.setClipRect(QRectF(0, 0, page.width() * dpiX / pic.logicalDpiX(), page.height() * dpiY / pic.logicalDpiY()),
                  Qt::IntersectClip);
    p.drawPicture(0, 0, pic);
    p.restore();
}

// Issues the page's drawing on a painter in page coordinates. paper: the painter draws for a
// printer or a PDF.
void replay(QPainter& p, const TMetafileImage& image, const QSizeF& page, bool paper) {
    for (const PageOp& op : image.ops) {
        if (const auto* f = std::get_if<FillOp>(&op)) {
            gfx::PaintRects(p, f->map, f->rects, f->paint);
        } else if (const auto* l = std::get_if<LinesOp>(&op)) {
            gfx::PaintLines(p, l->map, l->lines, l->pen, l->clip);
        } else if (const auto* t = std::get_if<TextOp>(&op)) {
            p.save();
            if (t->map) p.setWorldTransform(*t->map, true);
            gfx::PaintTextRun(p, t->run, paper);
            p.restore();
        } else if (const auto* pic = std::get_if<PictureOp>(&op)) {
            playPicture(p, *pic->picture, page);
        }
    }
}

// The device of a page being recorded: it keeps what it is handed. Painting on the painter itself
// goes into a picture, one for each stretch between the kept operations.
class TPageRecorder : public TCanvasDevice {
public:
    TPageRecorder(TMetafileImage* image, QSize size, const gfx::DeviceCaps& caps)
        : image_(image), size_(size), caps_(caps) {}
    ~TPageRecorder() override {
        if (painter_.isActive()) painter_.end();
    }

    QRect Bounds() const override { return QRect(QPoint(0, 0), size_); }
    gfx::DeviceCaps Caps() const override { return caps_; }

    void FillSpans(const gfx::Span* spans, std::size_t n, const gfx::Paint& paint) override {
        if (paint.mode == pmNop || n == 0) return;
        closePicture();
        auto& op = std::get<FillOp>(image_->ops.emplace_back(std::in_place_type<FillOp>));
        op.map = MapTransform();
        op.rects = gfx::MergedSpans(spans, n);
        op.paint = paint;
        if (paint.pattern) {
            // The pattern lives with the operation (the deque never moves it).
            op.pattern = *paint.pattern;
            op.paint.pattern = &op.pattern;
        }
    }

    bool StrokeLines(const QPainterPath& lines, const QPen& pen, const std::vector<QRect>& clip) override {
        if (!caps_.VectorLines) return false;
        closePicture();
        image_->ops.emplace_back(LinesOp{MapTransform(), lines, pen, clip});
        return true;
    }

    void DrawRun(const gfx::TextRun& run) override {
        closePicture();
        image_->ops.emplace_back(TextOp{MapTransform(), run});
    }

    QPainter* BeginPainting() override {
        if (!painter_.isActive()) {
            image_->ops.emplace_back(PictureOp{});
            painter_.begin(std::get<PictureOp>(image_->ops.back()).picture.get());
        }
        ++painting_;
        painter_.save();
        if (auto map = MapTransform()) painter_.setWorldTransform(*map, true);
        return &painter_;
    }

    void EndPainting() override {
        painter_.restore();
        --painting_;
    }

private:
    // Ends the picture being painted, unless its painter is in use.
    void closePicture() {
        if (painter_.isActive() && painting_ == 0) painter_.end();
    }

    TMetafileImage* image_;
    QSize size_;
    gfx::DeviceCaps caps_;
    QPainter painter_;
    int painting_ = 0;  // BeginPainting calls not yet ended
};

}  // namespace

TMetafile::TMetafile() : image_(std::make_unique<TMetafileImage>()) {}

TMetafile::~TMetafile() = default;

void TMetafile::SetWidth(int w) {
    if (w == width_) return;
    width_ = std::max(0, w);
    Changed();
}

void TMetafile::SetHeight(int h) {
    if (h == height_) return;
    height_ = std::max(0, h);
    Changed();
}

bool TMetafile::Empty() const { return !image_->recorded || width_ <= 0 || height_ <= 0; }

bool TMetafile::HasDrawing() const noexcept { return !image_->ops.empty(); }

void TMetafile::SetPixelsPerInch(int x, int y) {
    if (x > 0) ppiX_ = x;
    if (y > 0) ppiY_ = y;
}

void TMetafile::Clear() {
    image_ = std::make_unique<TMetafileImage>();
    width_ = height_ = 0;
    Changed();
}

void TMetafile::LoadFromFile(const AnsiString& fileName) {
    std::string bytes;
    if (!ReadStoredFile(fileName, bytes, MaxStoredPictureSize))
        throw EInvalidGraphic(StoredFileError(fileName, errno, MaxStoredPictureSize));
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer f(&data);
    f.open(QIODevice::ReadOnly);
    QDataStream in(&f);
    qint32 w = 0, h = 0, px = 0, py = 0;
    in >> w >> h >> px >> py;
    auto img = std::make_unique<TMetafileImage>();
    PictureOp op;
    auto within = [](qint32 v, qint32 least) { return v >= least && v <= MaxStoredSide; };
    const bool pageSized = within(w, 0) && within(h, 0) && within(px, 1) && within(py, 1);
    if (in.status() != QDataStream::Ok || !pageSized || !op.picture->load(&f))
        throw EInvalidGraphic("Неверный формат рисунка страницы " + fileName);
    img->ops.emplace_back(std::move(op));
    img->recorded = true;
    image_ = std::move(img);
    width_ = w;
    height_ = h;
    SetPixelsPerInch(px, py);
    Changed();
}

void TMetafile::SaveToFile(const AnsiString& fileName) {
    // Made whole in memory, then the file replaced in one step (WriteStoredFile): a write that fails
    // says so and leaves the old file.
    QByteArray bytes;
    QBuffer f(&bytes);
    f.open(QIODevice::WriteOnly);
    QDataStream out(&f);
    out << qint32(width_) << qint32(height_) << qint32(ppiX_) << qint32(ppiY_);
    // The file holds the toolkit's picture: the page drawn into one.
    QPicture picture;
    {
        QPainter p(&picture);
        replay(p, *image_, QSizeF(width_, height_), false);
    }
    if (!picture.save(&f)) throw EInvalidGraphic("Не удается создать файл \"" + fileName + "\"");
    SaveStoredFile(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void TMetafile::DrawOn(TCanvas* canvas, const TRect& r) {
    TCanvasDevice* device = canvas ? canvas->Device() : nullptr;
    if (!device || Empty()) return;
    QPainter* p = device->BeginPainting();
    if (!p) return;
    p->translate(r.Left, r.Top);
    p->scale(double(r.Width()) / width_, double(r.Height()) / height_);
    // What the canvas recorded stayed on its page (a picture of the toolkit's is cut to it as it
    // plays); a page since made smaller is cut to its size.
    if (image_->recordedSize.width() > width_ || image_->recordedSize.height() > height_)
        p->setClipRect(QRectF(0, 0, width_, height_), Qt::IntersectClip);
    replay(*p, *image_, QSizeF(width_, height_), device->Caps().VectorLines);
    device->EndPainting();
}

TMetafileCanvas::TMetafileCanvas(TMetafile* metafile, HDC reference)
    : metafile_(metafile) {
    gfx::DeviceCaps caps;
    QSize size(metafile->Width(), metafile->Height());
    if (reference) {
        TCanvasDevice* d = reference->Device();
        if (!d) {
            reference->Handle();
            d = reference->Device();
        }
        if (d) {
            caps = d->Caps();
            const QRect b = d->Bounds();
            size = QSize(b.right() + 1, b.bottom() + 1);
        }
    } else {
        caps.PixelsX = metafile->PixelsPerInchX();
        caps.PixelsY = metafile->PixelsPerInchY();
        // A page at a printer's resolution is meant for paper; one at the screen's replays pixel
        // for pixel like a bitmap's drawing.
        caps.VectorLines = caps.PixelsX > 96 && caps.PixelsY > 96;
    }
    metafile->image_ = std::make_unique<TMetafileImage>();
    metafile->width_ = size.width();
    metafile->height_ = size.height();
    metafile->SetPixelsPerInch(caps.PixelsX, caps.PixelsY);
    metafile->image_->recorded = true;
    metafile->image_->recordedSize = size;
    SetDevice(new TPageRecorder(metafile->image_.get(), size, caps), true);
    Font()->SetPixelsPerInch(caps.PixelsY);
}

TMetafileCanvas::~TMetafileCanvas() {
    SetDevice(nullptr);
    metafile_->Changed();
}
