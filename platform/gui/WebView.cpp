#include "gui/WebView.h"

#include "gui/QtControlsInternal.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextObjectInterface>
#include <QUrl>

#include <algorithm>
#include <cstring>

using namespace plantmon::gui;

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
    auto* doc = new QTextDocument(browser_);
    if (!baseFile.IsEmpty()) doc->setBaseUrl(QUrl::fromLocalFile(QFileInfo(QString::fromStdString(baseFile.str())).absoluteFilePath()));
    browser_->setDocument(doc);
    if (QAbstractTextDocumentLayout* layout = doc->documentLayout())
        if (QTextObjectInterface* original = layout->handlerForObject(QTextFormat::ImageObject))
            layout->registerHandler(QTextFormat::ImageObject, new PictureHandler(original, layout));
    delete previous;
    document_ = doc;
    doc->setHtml(QString::fromStdString(html.str()));
    OnDocumentComplete(this);
}

bool TWebView::Navigate(const AnsiString& fileName) {
    QString path = QString::fromStdString(fileName.str());
    if (path.startsWith("file:", Qt::CaseInsensitive)) path = QUrl(path).toLocalFile();
    location_ = AnsiString(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString().toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        LoadHtml(AnsiString(), AnsiString());
        return false;
    }
    QByteArray bytes = f.readAll();
    // The pages are UTF-8; an old page in Windows-1251 is converted.
    std::string text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!IsValidUtf8(text)) text = Cp1251ToUtf8(text);
    LoadHtml(AnsiString(text), AnsiString(path.toStdString()));
    return true;
}

AnsiString TWebView::PlainText() const { return AnsiString(browser_->document()->toPlainText().toStdString()); }
