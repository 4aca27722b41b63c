// Pictures: bitmaps, the picture container and pictures compiled into the program.
#include "gui/CanvasInternal.h"
#include "gui/PictureReaderInternal.h"
#include "rtl/Streams.h"
#include "rtl/StoredFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

// ---- TGraphic ------------------------------------------------------------------------------------
TGraphic::TGraphic() : alive_(std::make_shared<int>(0)) {}
TGraphic::~TGraphic() = default;

void TGraphic::SetTransparent(bool t) {
    if (t == transparent_) return;
    transparent_ = t;
    Changed();
}

void TGraphic::SetModified(bool m) {
    if (m) Changed();
    else modified_ = false;
}

void TGraphic::Changed() {
    modified_ = true;
    OnChange(this);
}

// ---- TBitmap -------------------------------------------------------------------------------------
TBitmap::TBitmap() : image_(std::make_unique<TBitmapImage>()) {}

TBitmap::TBitmap(int width, int height) : TBitmap() { SetSize(width, height); }

// The canvas is reset before the device because the canvas was handed a raw pointer to the device
// and does not own it (SetDevice with false); this order means the canvas never outlives what it
// draws on.
TBitmap::~TBitmap() {
    canvas_.reset();
    device_.reset();
}

int TBitmap::Width() const { return width_; }
int TBitmap::Height() const { return height_; }

void TBitmap::SetWidth(int w) { SetSize(w, Height()); }
void TBitmap::SetHeight(int h) { SetSize(Width(), h); }

// Negative sizes clamp to 0, and either side at 0 leaves a null image, so Empty() is true.
// Resizing keeps the top-left overlap and fills the new area white. For example, 10x10 to 20x5
// copies 5 rows of 10 pixels (40 bytes each) and the rest is white.
void TBitmap::SetSize(int w, int h) {
    w = std::max(0, w);
    h = std::max(0, h);
    if (w == width_ && h == height_) return;
    QImage next;
    if (w > 0 && h > 0) {
        next = NewPicture(QSize(w, h), QImage::Format_RGB32);
        next.fill(0xFFFFFFFFu);
        const QImage& old = image_->image;
        if (!old.isNull()) {
            // Copying cw*4 bytes per row relies on both images being Format_RGB32. SetSize,
            // takeLoaded and Assign only ever store pictures in that layout.
            const int cw = std::min(w, old.width()), ch = std::min(h, old.height());
            for (int y = 0; y < ch; ++y)
                std::memcpy(next.scanLine(y), old.constScanLine(y), static_cast<std::size_t>(cw) * 4);
        }
    }
    width_ = w;
    height_ = h;
    image_->image = next;
    // The image object was replaced, so an existing canvas device must be given the new pixels and
    // bounds before anyone draws again.
    rebindCanvas();
    Changed();
}

bool TBitmap::Empty() const { return image_->image.isNull(); }

// The device holds the address of image_->image, which stays fixed because image_ is heap-owned,
// plus a clip rectangle that must track the current size. Without a canvas there is nothing to
// update.
void TBitmap::rebindCanvas() {
    if (device_)
        static_cast<TImageDevice*>(device_.get())->SetImage(&image_->image, QRect(0, 0, image_->image.width(),
                                                                                  image_->image.height()));
}

// The canvas and its device are created on first use, covering the whole picture. The canvas is
// owned by this bitmap and reset in its destructor, so the captured this outlives every call of
// its OnChange.
TCanvas* TBitmap::Canvas() {
    if (!canvas_) {
        device_ = std::make_unique<TImageDevice>(&image_->image, QPoint(0, 0),
                                                 QRect(0, 0, image_->image.width(), image_->image.height()), true);
        canvas_ = std::make_unique<TCanvas>();
        canvas_->SetDevice(device_.get(), false);
        // Drawing on the canvas changes the picture (an image control showing it repaints).
        canvas_->OnChange = [this](TObject*) { Changed(); };
    }
    return canvas_.get();
}

void TBitmap::SetPixelFormat(TPixelFormat f) {
    if (f == pixelFormat_) return;
    pixelFormat_ = f;
    Changed();
}

// Only the pixel format used when saving or streaming changes: true means pf1bit, false means
// pfDevice. The pixels in memory stay 32-bit.
void TBitmap::SetMonochrome(bool m) { SetPixelFormat(m ? pf1bit : pfDevice); }

// A fixed mode with a colour set returns that colour. Otherwise, including tmFixed with clDefault,
// the bottom-left pixel (0, height-1) is used with its alpha byte dropped. A bitmap with no pixels
// gives clDefault.
TColor TBitmap::TransparentColor() const {
    if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
    if (image_->image.isNull()) return clDefault;
    QRgb v = image_->image.pixel(0, image_->image.height() - 1);
    return gfx::FromRgb(v & 0xFFFFFF);
}

// Passing clDefault selects automatic mode. The change is signalled even when the colour is
// unchanged.
void TBitmap::SetTransparentColor(TColor c) {
    transparentColor_ = c;
    transparentMode_ = c == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode m) {
    if (m == transparentMode_) return;
    transparentMode_ = m;
    // Dropping the stored colour means a later switch back to tmFixed without a colour still reads
    // the corner pixel.
    if (m == tmAuto) transparentColor_ = clDefault;
    Changed();
}

namespace {

// This is called on the decoded picture before its conversion to RGB32, so saving can convert back
// to 1, 4 or 8 bits.
TPixelFormat formatOf(const QImage& img) {
    switch (img.depth()) {
        case 1: return pf1bit;
        case 4: return pf4bit;
        case 8: return pf8bit;
        case 16: return pf16bit;
        case 24: return pf24bit;
        case 32: return pf32bit;
        default: return pfCustom;
    }
}

// What keeps a picture of that size from being read: every picture a bitmap reads keeps within
// TBitmap::MaxStreamedSide a side and MaxStreamedPixels in all (so within MaxPicturePixels too).
const char* pictureFault(long long width, long long height) {
    // Each side is tested first. The area test then divides instead of multiplying, so
    // width*height is never computed and cannot overflow. A zero side passes here and is refused
    // by the callers.
    if (width > TBitmap::MaxStreamedSide || height > TBitmap::MaxStreamedSide) return "больше допустимого размера";
    if (width > 0 && height > 0 && width > TBitmap::MaxStreamedPixels / height) return "больше допустимого размера";
    return nullptr;
}

std::uint32_t le32(const unsigned char* p) {
    // The top byte is widened to uint32 before shifting, because p[3] << 24 as an int would
    // overflow for bytes of 128 and above.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
unsigned le16(const unsigned char* p) { return p[0] | p[1] << 8; }

// What keeps a BMP file from being read as a whole picture; nullptr when its header keeps its
// promises: the rows its width, depth and height call for lie in the file after its pixel offset, and
// its header, colour masks and palette before that offset. (The toolkit's reader takes a file that
// holds fewer rows than it states and leaves the rest of the picture as it found the memory.)
// Compressed pictures are refused too: their runs may leave pixels unset, and this program never
// writes one. A picture larger than a bitmap reads (pictureFault) is refused before its rows are
// sized, and the rows are compared by division: no header, however it lies, overflows the check.
const char* bmpFault(const QByteArray& file) {
    const auto* data = reinterpret_cast<const unsigned char*>(file.constData());
    const long long size = file.size();
    // A BMP needs its 14-byte file header and at least the 12-byte oldest info header, and must
    // start with "BM".
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return "это не рисунок BMP";
    // The pixel offset sits at bytes 10 to 13 of the file header, and the info header's size opens
    // the info header at byte 14.
    const std::uint32_t offset = le32(data + 10);
    const std::uint32_t headerSize = le32(data + 14);
    long long width = 0, height = 0;
    unsigned bits = 0, entrySize = 4;
    std::uint32_t compression = 0, colours = 0;
    if (headerSize == 12) {  // the oldest header: 16-bit sizes, three-byte palette entries
        width = le16(data + 18);
        height = le16(data + 20);
        bits = le16(data + 24);
        entrySize = 3;
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
        // Every field read below ends by byte 50, inside even the 40-byte header (14 + 40 = 54),
        // once the whole stated header is known to be present.
        if (14 + static_cast<long long>(headerSize) > size) return "заголовок обрезан";
        width = static_cast<std::int32_t>(le32(data + 18));
        height = static_cast<std::int32_t>(le32(data + 22));  // below 0: the rows run top-down
        bits = le16(data + 28);
        compression = le32(data + 30);
        colours = le32(data + 46);
    } else {
        return "неизвестный заголовок";
    }
    constexpr std::uint32_t uncompressed = 0, bitFields = 3;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return "неизвестная глубина цвета";
    // Besides uncompressed rows, only bit-field masks on 16- or 32-bit pictures are allowed. They
    // change how pixels are read, not how many bytes the rows take.
    if (compression != uncompressed && !(compression == bitFields && (bits == 16 || bits == 32)))
        return "сжатые точки";
    // The height was read as a signed 32-bit value, so even its most negative value negates safely
    // in long long.
    const long long rows = height < 0 ? -height : height;
    if (width <= 0 || rows == 0) return "нет точек";
    if (const char* fault = pictureFault(width, rows)) return fault;
    long long palette = 0;
    if (bits <= 8) {
        // A colour count of 0 means the full palette for the depth. For 8 bits that is 256
        // entries: 1024 bytes with the newer headers, 768 with the 12-byte one. Depths above 8
        // carry no palette in this check.
        const std::uint32_t most = 1u << bits;
        if (colours > most) return "цветов больше, чем позволяет глубина цвета";
        palette = static_cast<long long>(colours == 0 ? most : colours) * entrySize;
    }
    // Only the 40-byte header stores its three bit-field masks after itself. The larger headers
    // hold them inside.
    const long long masks = headerSize == 40 && compression == bitFields ? 12 : 0;
    if (offset < 14 + headerSize + masks + palette) return "точки начинаются раньше конца палитры";
    // Rows are padded to whole 4-byte words. For example, width 3 at 24 bits gives (72 + 31) / 32
    // * 4 = 12 bytes.
    const long long stride = (width * bits + 31) / 32 * 4;  // width < 2^31, bits <= 32: no overflow
    // offset > size is tested first so that size - offset is never negative. Dividing by stride
    // avoids computing rows*stride.
    if (offset > size || rows > (size - offset) / stride) return "точек меньше, чем указано в размере";
    return nullptr;
}

[[noreturn]] void invalidPicture(const char* fault) {
    throw EInvalidGraphic(AnsiString("Неверный формат рисунка: ") + fault);
}

// A picture file's bytes as an image, whoever gives them (a form stream, a file, a resource). A BMP
// file is checked first (bmpFault), a picture of another format by the size its header states; a
// damaged or too large one raises EInvalidGraphic.
QImage readImage(QByteArray bytes, const QByteArray& format = QByteArray()) {
    // The check runs either on the signature or when the caller names BMP, so streamed data that
    // lacks the signature is refused by bmpFault rather than passed to the reader.
    if (bytes.startsWith("BM") || format == "BMP")
        if (const char* fault = bmpFault(bytes)) invalidPicture(fault);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Orientation metadata is not applied, so the decoded picture keeps the width and height it
    // was stored with, which are the ones checked.
    reader.setAutoTransform(false);
    // The stated size is checked before decoding so an oversized picture's pixels are never
    // allocated. The decoded size is checked again because a header may state no size or a
    // different one. A failed read returns a null image, which the callers reject.
    if (const QSize stated = reader.size(); stated.isValid())
        if (const char* fault = pictureFault(stated.width(), stated.height())) invalidPicture(fault);
    QImage image = reader.read();
    if (!image.isNull())
        if (const char* fault = pictureFault(image.width(), image.height())) invalidPicture(fault);
    return image;
}

}  // namespace

QImage ReadPicture(const QByteArray& bytes) { return readImage(bytes); }

void TBitmap::LoadFromFile(const AnsiString& fileName) {
    // The file is read whole, with MaxStoredPictureSize passed as the limit.
    const std::string bytes = LoadStoredFile(fileName, MaxStoredPictureSize);
    TBitmapImage loaded{readImage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())))};
    takeLoaded(loaded);
}

// A null picture raises before anything is assigned, so a failed load leaves the bitmap as it was.
// The source depth is recorded before converting to RGB32, and the size is taken from the
// converted image.
void TBitmap::takeLoaded(TBitmapImage& loaded) {
    const QImage& img = loaded.image;
    if (img.isNull()) throw EInvalidGraphic("Неверный формат рисунка");
    TPixelFormat pf = formatOf(img);
    image_->image = img.convertToFormat(QImage::Format_RGB32);
    width_ = image_->image.width();
    height_ = image_->image.height();
    pixelFormat_ = pf;
    rebindCanvas();
    Changed();
}

void TBitmap::SaveToFile(const AnsiString& fileName) {
    // The extension is compared in lower case. Only a name with a dot and the extension png saves
    // as PNG. For example, "a.PNG" is PNG, while "pic" and "a.jpg" are BMP.
    AnsiString ext = LowerCase(fileName.SubString(fileName.LastDelimiter(".") + 1, fileName.Length()));
    SaveToFile(fileName, fileName.LastDelimiter(".") > 0 && ext == "png" ? "PNG" : "BMP");
}

void TBitmap::SaveToFile(const AnsiString& fileName, const AnsiString& format) {
    QImage out = image_->image;
    // A bitmap without pixels saves a new picture of its stated size. The stored pixel format
    // decides the depth written: 1-bit mono, 4- or 8-bit indexed, or 32-bit otherwise.
    if (out.isNull()) out = NewPicture(QSize(Width(), Height()), QImage::Format_RGB32);
    if (pixelFormat_ == pf1bit) out = out.convertToFormat(QImage::Format_Mono);
    else if (pixelFormat_ == pf8bit || pixelFormat_ == pf4bit) out = out.convertToFormat(QImage::Format_Indexed8);
    // Made whole in memory, then the file replaced in one step (WriteStoredFile): a picture a report
    // names is never half written, and a FIFO of its name is refused, not waited on.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoding happens before any file is touched, so a failed encode raises EFCreateError and
    // writes nothing.
    if (!out.save(&buffer, UpperCase(format).c_str())) throw EFCreateError("Не удается создать файл \"" + fileName + "\"");
    SaveStoredFile(fileName, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}


// A null source empties the bitmap, and assigning to itself does nothing. A picture hands over its
// graphic, which may be null and then empties this bitmap too. Other types go to the base class.
void TBitmap::Assign(TPersistent* source) {
    if (!source) {
        SetSize(0, 0);
        return;
    }
    if (auto* b = dynamic_cast<TBitmap*>(source)) {
        if (b == this) return;
        // Every setting, including the transparency mode, colour and flag, is copied along with
        // the pixels.
        image_->image = b->image_->image;  // shared until either side draws
        width_ = b->width_;
        height_ = b->height_;
        pixelFormat_ = b->pixelFormat_;
        transparentMode_ = b->transparentMode_;
        transparentColor_ = b->transparentColor_;
        TGraphic::SetTransparent(b->Transparent());
        rebindCanvas();
        Changed();
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        Assign(p->Graphic());
        return;
    }
    TGraphic::Assign(source);
}

void TBitmap::DefineProperties(TFiler* filer) {
    TGraphic::DefineProperties(filer);
    // The Data property is written only when the bitmap has pixels.
    filer->DefineBinaryProperty("Data", TStreamProc([this](TStream* s) { readData(s); }),
                                TStreamProc([this](TStream* s) { writeData(s); }), !Empty());
}

// The bitmap is stored as a 4-byte little-endian length followed by that many bytes of BMP file,
// in the depth its pixel format names. readData reads the same layout back.
void TBitmap::writeData(TStream* stream) {
    QImage out = image_->image;
    if (pixelFormat_ == pf1bit) out = out.convertToFormat(QImage::Format_Mono);
    else if (pixelFormat_ == pf8bit || pixelFormat_ == pf4bit) out = out.convertToFormat(QImage::Format_Indexed8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!out.save(&buffer, "BMP")) throw EInvalidGraphic("Неверный формат рисунка");
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const unsigned char prefix[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                     static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    stream->WriteBuffer(prefix, 4);
    stream->WriteBuffer(bytes.constData(), bytes.size());
}

// The length is checked against the bytes left in the stream before allocating, so a damaged
// prefix cannot request more memory than the stream holds. A zero length yields empty bytes, which
// bmpFault refuses.
void TBitmap::readData(TStream* stream) {
    unsigned char prefix[4] = {};
    stream->ReadBuffer(prefix, 4);
    const std::uint32_t size = prefix[0] | prefix[1] << 8 | prefix[2] << 16 | static_cast<std::uint32_t>(prefix[3]) << 24;
    if (size > stream->Size() - stream->Position()) throw EInvalidGraphic("Неверный формат рисунка");
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    if (size > 0) stream->ReadBuffer(bytes.data(), size);
    TBitmapImage loaded{readImage(std::move(bytes), "BMP")};
    takeLoaded(loaded);
}

// Returns row y as Width() 32-bit pixels. A row outside 0..Height()-1, or a bitmap without pixels,
// raises EInvalidGraphic.
std::uint32_t* TBitmap::ScanLine(int y) {
    if (image_->image.isNull() || y < 0 || y >= image_->image.height())
        throw EInvalidGraphic("Номер строки рисунка вне допустимых пределов");
    return reinterpret_cast<std::uint32_t*>(image_->image.scanLine(y));
}

void TBitmap::DrawOn(TCanvas* canvas, const TRect& r) {
    if (!canvas || image_->image.isNull()) return;
    const QImage& img = image_->image;
    // A transparent bitmap is stretched into r with SRCCOPY and its transparent colour passed as
    // the key. An opaque one uses the canvas's own copy mode.
    if (Transparent()) {
        int key = static_cast<int>(gfx::ToRgb(TransparentColor()));
        TCanvasAccess::Blit(*canvas, QRect(r.Left, r.Top, r.Width(), r.Height()), img, img.rect(), SRCCOPY, key);
    } else {
        TCanvasAccess::Blit(*canvas, QRect(r.Left, r.Top, r.Width(), r.Height()), img, img.rect(),
                            canvas->CopyMode());
    }
}

// ---- Pictures compiled in ------------------------------------------------------------------------
namespace {
// Both are function-local statics, built on first use, so they exist whenever a registration runs,
// even one made during static initialisation elsewhere.
std::mutex& resourceMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, QByteArray>& resources() {
    static std::map<std::string, QByteArray> r;
    return r;
}
}  // namespace

// Names are stored in upper case, so lookups ignore case. Registering a name again replaces its
// bytes.
void RegisterImageResource(const AnsiString& name, const unsigned char* data, std::size_t size) {
    std::lock_guard<std::mutex> g(resourceMutex());
    resources()[UpperCase(name).str()] =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

bool ImageResourceExists(const AnsiString& name) {
    std::lock_guard<std::mutex> g(resourceMutex());
    return resources().count(UpperCase(name).str()) != 0;
}

// The bytes are copied out under the lock and decoded after releasing it, so a slow or failing
// decode never holds the registry lock.
void TBitmap::LoadFromResourceName(const AnsiString& name) {
    QByteArray data;
    {
        std::lock_guard<std::mutex> g(resourceMutex());
        auto it = resources().find(UpperCase(name).str());
        if (it == resources().end()) throw EResNotFound("Ресурс " + name + " не найден");
        data = it->second;
    }
    TBitmapImage loaded{readImage(std::move(data))};
    takeLoaded(loaded);
}

bool LoadSystemBitmap(int id, TBitmap& bitmap) {
    // Any other id returns false and leaves the bitmap untouched.
    if (id != OBM_CHECKBOXES) return false;
    // Row 0: check boxes (plain, checked, pushed, pushed and checked); row 1: radio buttons in the
    // same states; row 2: three-state boxes.
    constexpr int kSide = 13;
    // The sheet is 4 x 3 cells of 13 pixels, 52 by 39. For example, row 1, column 3 is a pushed,
    // checked radio button at (39, 13).
    bitmap.SetSize(4 * kSide, 3 * kSide);
    TCanvas* c = bitmap.Canvas();
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(TRect(0, 0, 4 * kSide, 3 * kSide));
    const unsigned states[4] = {0, DFCS_CHECKED, DFCS_PUSHED, DFCS_PUSHED | DFCS_CHECKED};
    const unsigned kinds[3] = {DFCS_BUTTONCHECK, DFCS_BUTTONRADIO, DFCS_BUTTON3STATE};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) {
            TRect r = Bounds(col * kSide, row * kSide, kSide, kSide);
            DrawFrameControl(c, r, DFC_BUTTON, kinds[row] | states[col]);
        }
    return true;
}

namespace {
// HInstance is the address of this private int: never null, which tells LoadBitmap to use
// registered resources rather than system bitmaps.
const int programModule = 0;
}  // namespace
const HINSTANCE HInstance = &programModule;

// A null instance selects the built-in system bitmaps. Otherwise the number becomes the resource
// name "#" followed by the number, so 5 looks up "#5". A missing name gives an empty handle, while
// a damaged resource raises from LoadFromResourceName.
HBITMAP LoadBitmap(HINSTANCE instance, int number) {
    auto b = std::make_shared<TBitmap>();
    if (!instance) return LoadSystemBitmap(number, *b) ? b : HBITMAP();
    AnsiString name = "#" + IntToStr(number);
    if (!ImageResourceExists(name)) return HBITMAP();
    b->LoadFromResourceName(name);
    return b;
}



// ---- TPicture ------------------------------------------------------------------------------------
TPicture::TPicture() = default;
TPicture::~TPicture() = default;

// Changes of the owned bitmap are reported as changes of the picture itself.
void TPicture::graphicChanged(TObject*) { OnChange(this); }

// The graphic is always copied into a new TBitmap that the picture owns, so the caller keeps
// ownership of g. Passing the current graphic does nothing, and null removes it.
void TPicture::SetGraphic(TGraphic* g) {
    if (g == graphic_.get()) return;
    if (!g) {
        graphic_.reset();
    } else {
        auto b = std::make_unique<TBitmap>();
        b->Assign(g);
        graphic_ = std::move(b);
        graphic_->OnChange = TNotifyEvent(this, &TPicture::graphicChanged);
    }
    OnChange(this);
}

// Any graphic that is not a bitmap, or no graphic at all, is replaced by an empty bitmap wired to
// report its changes.
TBitmap* TPicture::Bitmap() {
    if (auto* b = dynamic_cast<TBitmap*>(graphic_.get())) return b;
    graphic_ = std::make_unique<TBitmap>();
    graphic_->OnChange = TNotifyEvent(this, &TPicture::graphicChanged);
    return static_cast<TBitmap*>(graphic_.get());
}

int TPicture::Width() const { return graphic_ ? graphic_->Width() : 0; }
int TPicture::Height() const { return graphic_ ? graphic_->Height() : 0; }

// The file is loaded into a fresh bitmap first, so a load that raises leaves the current graphic
// in place.
void TPicture::LoadFromFile(const AnsiString& fileName) {
    auto b = std::make_unique<TBitmap>();
    b->LoadFromFile(fileName);
    graphic_ = std::move(b);
    graphic_->OnChange = TNotifyEvent(this, &TPicture::graphicChanged);
    OnChange(this);
}

void TPicture::SaveToFile(const AnsiString& fileName) {
    // With no graphic nothing is written.
    if (graphic_) graphic_->SaveToFile(fileName);
}

// A picture source copies its graphic, and null empties this one. Any graphic is copied through
// SetGraphic, and other types go to the base class.
void TPicture::Assign(TPersistent* source) {
    if (!source) {
        SetGraphic(nullptr);
        return;
    }
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        SetGraphic(p->Graphic());
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        SetGraphic(g);
        return;
    }
    TPersistent::Assign(source);
}
