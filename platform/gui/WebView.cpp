#include "gui/WebView.h"

#include "gui/QtControlsInternal.h"
#include "gui/PictureReaderInternal.h"
#include "rtl/StoredFiles.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFrame>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace plantmon::gui;

// A page's bounds for what it names, in the stored files' own terms.
static_assert(TWebView::MaxPageNamedText == MaxStoredFileSize);
static_assert(TWebView::MaxPagePictureBytes == 4 * MaxStoredPictureSize);
static_assert(TWebView::MaxPagePicturePixels == TBitmap::MaxStreamedPixels);

namespace {

// The zoom pictures are drawn at while a preview records its pages; 0 otherwise.
double picturesAtZoom = 0;

// Draws the pictures of a page. A picture drawn smaller than it is loses its thin lines (a chart's
// frame and grid) to the painter's sampling of every n-th pixel: it is scaled down first, every
// source pixel counted, and drawn with smooth scaling, which a preview's picture of the page keeps
// for its own zoom. A picture drawn at its size or larger (on paper) goes as it is. Its place in the
// text is the document's own handler's.
class PictureHandler : public QObject, public QTextObjectInterface {
public:
    PictureHandler(QTextObjectInterface* original, QObject* parent) : QObject(parent), original_(original) {}

    void* qt_metacast(const char* name) override {
        if (name && std::strcmp(name, qobject_interface_iid<QTextObjectInterface*>()) == 0)
            return static_cast<QTextObjectInterface*>(this);
        return QObject::qt_metacast(name);
    }
    QSizeF intrinsicSize(QTextDocument* doc, int pos, const QTextFormat& format) override {
        return original_->intrinsicSize(doc, pos, format);
    }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int pos, const QTextFormat& format) override {
        QImage picture = pictureOf(doc, format);
        if (picture.isNull()) {
            original_->drawObject(painter, rect, doc, pos, format);
            return;
        }
        QSizeF size = painter->combinedTransform().mapRect(rect).size();
        if (picturesAtZoom > 0 && painter->device()) size *= picturesAtZoom * 96.0 / painter->device()->logicalDpiX();
        const QSize pixels(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
        if (pixels.width() >= picture.width() && pixels.height() >= picture.height()) {
            painter->drawImage(rect, picture);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(rect, picture.scaled(pixels.boundedTo(picture.size()), Qt::IgnoreAspectRatio,
                                                Qt::SmoothTransformation));
        painter->restore();
    }

private:
    static QImage pictureOf(QTextDocument* doc, const QTextFormat& format) {
        const QVariant v = doc->resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
        switch (v.typeId()) {
        case QMetaType::QImage: return v.value<QImage>();
        case QMetaType::QPixmap: return v.value<QPixmap>().toImage();
        case QMetaType::QByteArray: return QImage::fromData(v.toByteArray());
        default: return QImage();
        }
    }

    QTextObjectInterface* original_;
};

// A page's document. What the page names (its pictures, a style sheet) is read as every stored file is
// (ReadStoredFile): a FIFO or a device it names is refused at once, never opened so as to wait on it,
// a file larger than its bound (a picture's, or a text's) is not read, and a picture is checked as a
// bitmap checks one. What a page names is read within the page's bounds as well, whatever number of
// names it holds (the same file under other spellings is another name): its style sheets and other texts
// together within TWebView::MaxPageNamedText bytes, its pictures within MaxPagePictureBytes and
// MaxPagePicturePixels; a name past them is not read. Names are
// taken beside the page (the document's base) or, without one, in the current folder; nothing but
// local files and data: URLs is read. A picture that cannot be read shows as the toolkit's sign of a
// missing one, which is also what keeps the toolkit from opening the name itself. What is read is kept
// for the page's later paints.
class PageDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        const bool isPicture = type == QTextDocument::ImageResource;
        // A name is read within what is left of the page's bound, and no more than one file may hold.
        const long long limit = isPicture
                                    ? std::min(MaxStoredPictureSize, TWebView::MaxPagePictureBytes - pictureBytes_)
                                    : std::min(MaxStoredFileSize, TWebView::MaxPageNamedText - textBytes_);
        const bool withinPixels = !isPicture || picturePixels_ < TWebView::MaxPagePicturePixels;
        std::string bytes;
        bool read = false;
        if (name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
            // The page holds the bytes itself; a picture among them is checked and counted as a file's
            // (the toolkit's own reading would decode it unchecked).
            if (!isPicture) return QTextDocument::loadResource(type, name);
            const QByteArray given = dataOf(name);
            read = withinPixels && !given.isEmpty() && given.size() <= limit;
            if (read) bytes.assign(given.constData(), static_cast<std::size_t>(given.size()));
        } else {
            const QUrl url = baseUrl().resolved(name);
            QString path;
            if (url.isLocalFile())
                path = url.toLocalFile();
            else if (url.scheme().isEmpty())
                path = url.path();
            read = !path.isEmpty() && withinPixels && ReadStoredFile(AnsiString(path.toStdString()), bytes, limit);
        }
        (isPicture ? pictureBytes_ : textBytes_) += static_cast<long long>(bytes.size());
        const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
        QVariant r;
        if (isPicture) {
            QImage picture;
            try {
                if (read) picture = ReadPicture(data);
            } catch (const Exception&) {
                // a damaged picture shows as a missing one
            }
            const long long pixels = static_cast<long long>(picture.width()) * picture.height();
            if (pixels > TWebView::MaxPagePicturePixels - picturePixels_) picture = QImage();
            picturePixels_ += picture.isNull() ? 0 : pixels;
            r = picture.isNull() ? missingPicture() : picture;
        } else if (!read) {
            return QVariant();
        } else if (type == QTextDocument::StyleSheetResource || type == QTextDocument::HtmlResource) {
            r = QString::fromUtf8(data);
        } else {
            r = data;
        }
        addResource(type, name, r);
        return r;
    }

private:
    // What the names read so far took of the page's bounds.
    long long textBytes_ = 0;
    long long pictureBytes_ = 0;
    long long picturePixels_ = 0;

    // The bytes of a data: name ("data:[type][;base64],bytes"); empty when it holds none.
    static QByteArray dataOf(const QUrl& name) {
        const QByteArray text =
            QByteArray::fromPercentEncoding(name.url(QUrl::FullyEncoded | QUrl::RemoveScheme).toLatin1());
        const qsizetype comma = text.indexOf(',');
        if (comma < 0) return QByteArray();
        const QByteArray header = text.left(comma).trimmed().toLower();
        const QByteArray payload = text.mid(comma + 1);
        return header.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
    }

    static QImage missingPicture() {
        static const QImage sign = [] {
            QImage own(QStringLiteral(":/qt-project.org/styles/commonstyle/images/file-16.png"));
            if (own.isNull()) {
                own = QImage(1, 1, QImage::Format_ARGB32);
                own.fill(Qt::transparent);
            }
            return own;
        }();
        return sign;
    }
};

// Takes every length the format holds (a picture's sides, a line's height, margins, paddings, borders,
// spacings) to within MaxPageLength either way, and one that is not a number to 0; true when one
// changed. A width or height given in percent is the toolkit's to fit.
bool boundLengths(QTextFormat& format) {
    static constexpr int lengths[] = {
        QTextFormat::ImageWidth,           QTextFormat::ImageHeight,          QTextFormat::LineHeight,
        QTextFormat::BlockTopMargin,       QTextFormat::BlockBottomMargin,    QTextFormat::BlockLeftMargin,
        QTextFormat::BlockRightMargin,     QTextFormat::TextIndent,           QTextFormat::FrameBorder,
        QTextFormat::FrameMargin,          QTextFormat::FramePadding,         QTextFormat::FrameWidth,
        QTextFormat::FrameHeight,          QTextFormat::FrameTopMargin,       QTextFormat::FrameBottomMargin,
        QTextFormat::FrameLeftMargin,      QTextFormat::FrameRightMargin,     QTextFormat::TableCellSpacing,
        QTextFormat::TableCellPadding,     QTextFormat::TableCellTopPadding,  QTextFormat::TableCellBottomPadding,
        QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding, QTextFormat::TableCellTopBorder,
        QTextFormat::TableCellBottomBorder, QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder};
    static constexpr double bound = TWebView::MaxPageLength;
    auto bounded = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -bound, bound); };
    bool changed = false;
    for (int id : lengths) {
        if (!format.hasProperty(id)) continue;
        const QVariant v = format.property(id);
        if (v.userType() == qMetaTypeId<QTextLength>()) {
            const QTextLength length = v.value<QTextLength>();
            const double raw = length.rawValue();
            if (length.type() != QTextLength::FixedLength || bounded(raw) == raw) continue;
            format.setProperty(id, QTextLength(QTextLength::FixedLength, bounded(raw)));
            changed = true;
        } else {
            bool number = false;
            const double raw = v.toDouble(&number);
            if (!number || bounded(raw) == raw) continue;
            format.setProperty(id, bounded(raw));
            changed = true;
        }
    }
    return changed;
}

// Bounds the lengths of a page just read, before anything lays it out: its frames and tables, the
// cells (each once, at its first paragraph), the paragraphs and the pictures. Linear in the page.
void boundPage(QTextDocument* doc) {
    std::vector<QTextFrame*> frames{doc->rootFrame()};
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        QTextFrameFormat format = frame->frameFormat();
        if (boundLengths(format)) frame->setFrameFormat(format);
        for (QTextFrame* child : frame->childFrames()) frames.push_back(child);
    }
    std::vector<std::pair<QTextBlock, QTextBlockFormat>> blocks;
    std::vector<std::pair<QTextTableCell, QTextCharFormat>> cells;
    std::vector<std::pair<QTextFragment, QTextCharFormat>> pictures;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        if (boundLengths(format)) blocks.emplace_back(block, format);
        if (QTextTable* table = QTextCursor(block).currentTable()) {
            const QTextTableCell cell = table->cellAt(block.position());
            QTextCharFormat cellFormat = cell.format();
            if (cell.isValid() && cell.firstPosition() == block.position() && boundLengths(cellFormat))
                cells.emplace_back(cell, cellFormat);
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && boundLengths(format)) pictures.emplace_back(it.fragment(), format);
        }
    }
    for (auto& [block, format] : blocks) QTextCursor(block).setBlockFormat(format);
    for (auto& [cell, format] : cells) cell.setFormat(format);
    for (auto& [fragment, format] : pictures) {
        QTextCursor cursor(doc);
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
}

}  // namespace

namespace plantmon::gui {

WebPicturesAtScreenSize::WebPicturesAtScreenSize(double zoom) { picturesAtZoom = zoom; }
WebPicturesAtScreenSize::~WebPicturesAtScreenSize() { picturesAtZoom = 0; }

}  // namespace plantmon::gui

TWebView::TWebView(TComponent* owner) : TWinControl(owner) {
    auto* w = new HostWidget<QTextBrowser>(this);
    browser_ = w;
    AttachHost(w);
    w->setOpenLinks(false);
    w->setFocusPolicy(Qt::StrongFocus);
    SetTabStop(true);
    SetBounds(0, 0, 300, 150);
}

TWebView::~TWebView() { Destroying_(); }

void TWebView::LoadHtml(const AnsiString& html, const AnsiString& baseFile) {
    // A fresh document each time: nothing of the last page (its pictures) is kept.
    QTextDocument* previous = document_;
    auto* doc = new PageDocument(browser_);
    if (!baseFile.IsEmpty()) doc->setBaseUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(baseFile.str())).absoluteFilePath()));
    // Nobody edits a page: its bounding below is kept no undo step.
    doc->setUndoRedoEnabled(false);
    // The page is read and bounded before the browser lays it out.
    doc->setHtml(QString::fromStdString(html.str()));
    boundPage(doc);
    browser_->setDocument(doc);
    if (QAbstractTextDocumentLayout* layout = doc->documentLayout())
        if (QTextObjectInterface* original = layout->handlerForObject(QTextFormat::ImageObject))
            layout->registerHandler(QTextFormat::ImageObject, new PictureHandler(original, layout));
    delete previous;
    document_ = doc;
    OnDocumentComplete(this);
}

bool TWebView::Navigate(const AnsiString& fileName) {
    QString path = QString::fromStdString(fileName.str());
    if (path.startsWith("file:", Qt::CaseInsensitive)) path = QUrl(path).toLocalFile();
    location_ = AnsiString(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString().toStdString());
    std::string text;
    if (!ReadStoredFile(AnsiString(path.toStdString()), text)) {
        LoadHtml(AnsiString(), AnsiString());
        return false;
    }
    // The pages are UTF-8; an old page in Windows-1251 is converted.
    if (!IsValidUtf8(text)) text = Cp1251ToUtf8(text);
    LoadHtml(AnsiString(text), AnsiString(path.toStdString()));
    return true;
}

AnsiString TWebView::PlainText() const { return AnsiString(browser_->document()->toPlainText().toStdString()); }
