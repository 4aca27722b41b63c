#include "gui/Printers.h"

#include "gui/CanvasDevice.h"
#include "gui/Forms.h"
#include "gui/QtControlsInternal.h"
#include "gui/WebView.h"
#include "rtl/FileReplacement.h"
#include "rtl/FileUtils.h"
#include "rtl/StoredFiles.h"

#include <QFontDatabase>
#include <QPainter>

#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPaintEngine>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

TPrintDialogHook& hook() {
    static TPrintDialogHook h;
    return h;
}

QString qs(const AnsiString& s) { return QString::fromStdString(s.str()); }
AnsiString as(const QString& s) { return AnsiString(s.toStdString()); }

QWidget* dialogParent(TWebView* view) {
    if (view && view->Widget()) return view->Widget()->window();
    if (Application && Application->MainForm()) return Application->MainForm()->Widget();
    return nullptr;
}

QTextDocument* documentOf(TWebView* view) {
    return view && view->Browser() ? view->Browser()->document() : nullptr;
}

// A preview opens (fitting the whole page in, its first zoom) at a size one can read the page at:
// nine tenths of the screen's height, as wide as the page needs there (within the screen), centred.
// Answers the zoom the page will first be shown at (1: 100 %), estimated from the dialog's size.
double showsWholePage(QPrintPreviewDialog& dlg) {
    QWidget* parent = dlg.parentWidget();
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QSizeF paper = dlg.printer()->pageLayout().fullRect(QPageLayout::Point).size();
    if (!screen || paper.isEmpty()) return 1;
    const QRect area = screen->availableGeometry();
    const int height = area.height() * 9 / 10;
    // The tool bar's width at least; beside the page its margins and a scroll bar.
    const int pageWidth = qRound(height * paper.width() / paper.height());
    const int width = std::clamp(pageWidth + 80, std::min(700, area.width()), area.width());
    dlg.resize(width, height);
    dlg.move(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2);
    // The page at 96 pixels an inch, in what the tool bar and the view's margins leave.
    const QSizeF page = paper * (96.0 / 72.0);
    return std::min((width - 40) / page.width(), (height - 80) / page.height());
}

// Why a document could not be begun on the printer: the PDF file it prints into could not be written
// (err: what the open left in errno, 0 when it left nothing), or the printer chosen is not there.
AnsiString notOpenedText(const QPrinter& printer, int err) {
    const AnsiString file = as(printer.outputFileName());
    if (file.IsEmpty()) return "Выбранный принтер недоступен";
    return err != 0 ? StoredFileWriteError(file, err) : "Не удается записать файл \"" + file + "\"";
}

// Lays the page out for the printer the way the preview shows it, and counts the pages.
int countPages(QTextDocument* doc, QPrinter* printer) {
    if (!doc) return 0;
    QPrintPreviewWidget preview(printer);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [doc](QPrinter* p) { doc->print(p); });
    preview.updatePreview();
    return preview.pageCount();
}

}  // namespace

// What a printer's canvas draws on: the page while a document is printed, else nothing (measuring).
struct TPrinter::Doc {
    QPainter painter;
    // A document printed into a file goes into a temporary file beside it, which takes the file's name
    // at the end of a whole document: a print aborted or cut short by a full disk leaves no document
    // under the name that reads as whole, and a file there before stays as it was.
    std::unique_ptr<TFileReplacement> file;
    AnsiString outputName;
};

namespace {

// The writer ends every document with its end-of-file marker; one the disk cut short lacks it.
bool pdfWrittenWhole(const AnsiString& fileName) {
    const int fd = FileOpen(fileName, fmOpenRead);
    if (fd < 0) return false;
    char tail[16] = {};
    const long long size = FileSeek(fd, 0, 2);
    const int n =
        size >= static_cast<long long>(sizeof tail) && FileSeek(fd, size - static_cast<long long>(sizeof tail), 0) >= 0
            ? FileRead(fd, tail, static_cast<int>(sizeof tail))
            : -1;
    FileClose(fd);
    return n == static_cast<int>(sizeof tail) &&
           std::string_view(tail, sizeof tail).find("%%EOF") != std::string_view::npos;
}

// A document into a PDF file (the printer's output file, name) goes into a temporary file beside it:
// the printer is set to write there. Null for a printer that prints on paper; EPrinter, said as the
// open of the file itself would say it, when no file can be made beside it.
std::unique_ptr<TFileReplacement> intoTemporaryFile(QPrinter& printer, const AnsiString& name) {
    if (printer.outputFormat() != QPrinter::PdfFormat || name.IsEmpty()) return nullptr;
    std::unique_ptr<TFileReplacement> file;
    errno = 0;
    try {
        file = std::make_unique<TFileReplacement>(name);
    } catch (const EFCreateError&) {
        throw EPrinter(notOpenedText(printer, errno));
    }
    printer.setOutputFileName(qs(file->WriteName()));
    return file;
}

// The toolkit's PDF writer keeps a write that failed for good: every later document it writes stops
// where that one did. A printer whose document into a file was not finished whole (the disk full, the
// print stopped) gets a new writer, with the settings it has carried over, as a change of the PDF
// version gives it one.
void renewPdfWriter(QPrinter& printer) {
    if (printer.outputFormat() != QPrinter::PdfFormat) return;
    const QPagedPaintDevice::PdfVersion version = printer.pdfVersion();
    printer.setPdfVersion(version == QPagedPaintDevice::PdfVersion_1_6 ? QPagedPaintDevice::PdfVersion_1_4
                                                                       : QPagedPaintDevice::PdfVersion_1_6);
    printer.setPdfVersion(version);
}

// The temporary file of a document ended in its file's place, once the writer's end-of-file marker
// shows it whole; EPrinter naming the file otherwise (the file is then as it was, and the printer
// writes the next document afresh).
void commitWhole(QPrinter& printer, TFileReplacement& file, const AnsiString& name) {
    // A device under the name (nothing to replace) took the bytes as they came.
    if (file.WriteName() != name && !pdfWrittenWhole(file.WriteName())) {
        renewPdfWriter(printer);
        throw EPrinter("Не удается записать файл \"" + name + "\"");
    }
    file.Commit();
}

// A page handed to the printer by the toolkit's own print (which says nothing when the printer or
// the file cannot be opened, nor when the disk takes only part of the file) that did not get there
// whole raises EPrinter saying why. A PDF file is replaced only by a whole document, as one drawn
// between BeginDoc and EndDoc is.
template <class F>
void printOrRaise(QPrinter* printer, F print) {
    const AnsiString name = as(printer->outputFileName());
    std::unique_ptr<TFileReplacement> file = intoTemporaryFile(*printer, name);
    errno = 0;
    try {
        print();
    } catch (...) {
        if (file) printer->setOutputFileName(qs(name));
        renewPdfWriter(*printer);
        throw;
    }
    const int err = errno;
    const bool failed = printer->printerState() == QPrinter::Error;
    if (file) printer->setOutputFileName(qs(name));
    if (failed) {
        renewPdfWriter(*printer);
        throw EPrinter(notOpenedText(*printer, err));
    }
    if (file) commitWhole(*printer, *file, name);
}

}  // namespace

namespace {

gfx::DeviceCaps capsOf(QPrinter& p) {
    gfx::DeviceCaps c;
    const int ppi = p.resolution();
    c.PixelsX = c.PixelsY = ppi;
    const QPageLayout layout = p.pageLayout();
    const QRect paint = layout.paintRectPixels(ppi);
    const QRect full = layout.fullRectPixels(ppi);
    c.OffsetX = paint.left();
    c.OffsetY = paint.top();
    c.PhysicalWidth = full.width();
    c.PhysicalHeight = full.height();
    const QRectF mm = layout.paintRect(QPageLayout::Millimeter);
    c.SizeMMX = static_cast<int>(std::lround(mm.width()));
    c.SizeMMY = static_cast<int>(std::lround(mm.height()));
    c.VectorLines = true;
    return c;
}

// A printer outside a document: measures like the printer, draws nothing.
class TPrinterInfoDevice : public TNullDevice {
public:
    TPrinterInfoDevice(QSize size, const gfx::DeviceCaps& caps) : TNullDevice(size), caps_(caps) {}
    gfx::DeviceCaps Caps() const override { return caps_; }

private:
    gfx::DeviceCaps caps_;
};

}  // namespace

TPrinter::TPrinter()
    : printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)), canvas_(std::make_unique<TCanvas>()) {}

TPrinter::~TPrinter() {
    if (doc_ && doc_->painter.isActive()) doc_->painter.end();
    canvas_->SetDevice(nullptr);
}

void TPrinter::bindCanvas(bool drawing) {
    const QSize size(PageWidth(), PageHeight());
    const gfx::DeviceCaps caps = capsOf(*printer_);
    if (drawing) canvas_->SetDevice(new TPainterDevice(&doc_->painter, size, caps), true);
    else canvas_->SetDevice(new TPrinterInfoDevice(size, caps), true);
}

TCanvas* TPrinter::Canvas() {
    if (!printing_) bindCanvas(false);
    return canvas_.get();
}

void TPrinter::BeginDoc() {
    if (printing_) throw EPrinter("Идёт печать");
    auto doc = std::make_unique<Doc>();
    doc->outputName = as(printer_->outputFileName());
    doc->file = intoTemporaryFile(*printer_, doc->outputName);
    doc_ = std::move(doc);
    errno = 0;
    if (!doc_->painter.begin(printer_.get())) {
        const int err = errno;
        if (doc_->file) printer_->setOutputFileName(qs(doc_->outputName));
        doc_.reset();
        throw EPrinter(notOpenedText(*printer_, err));
    }
    printing_ = true;
    aborted_ = false;
    pageNumber_ = 1;
    bindCanvas(true);
    // A new document starts with a fresh device context: default font resolution of the device.
    canvas_->Font()->SetPixelsPerInch(PixelsPerInch());
}

void TPrinter::EndDoc() {
    if (!printing_) throw EPrinter("Принтер сейчас не печатает");
    canvas_->SetDevice(nullptr);
    doc_->painter.end();
    std::unique_ptr<Doc> doc = std::move(doc_);
    if (doc->file) printer_->setOutputFileName(qs(doc->outputName));
    printing_ = false;
    pageNumber_ = 0;
    if (doc->file) commitWhole(*printer_, *doc->file, doc->outputName);
}

void TPrinter::NewPage() {
    if (!printing_) throw EPrinter("Принтер сейчас не печатает");
    printer_->newPage();
    ++pageNumber_;
    // Each page starts in the text mapping mode, as a new page's device context does.
    canvas_->Device()->Map() = gfx::Mapping();
}

void TPrinter::Abort() {
    if (!printing_) return;
    aborted_ = true;
    canvas_->SetDevice(nullptr);
    printer_->abort();
    if (doc_->painter.isActive()) doc_->painter.end();
    if (doc_->file) {
        printer_->setOutputFileName(qs(doc_->outputName));
        renewPdfWriter(*printer_);
    }
    doc_.reset();
    printing_ = false;
    pageNumber_ = 0;
}

TPrinterOrientation TPrinter::Orientation() const {
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TPrinter::SetOrientation(TPrinterOrientation o) {
    printer_->setPageOrientation(o == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

AnsiString TPrinter::PrinterName() const { return as(printer_->printerName()); }

void TPrinter::SetPrinterName(const AnsiString& name) { printer_->setPrinterName(qs(name)); }

AnsiString TPrinter::OutputFileName() const {
    return doc_ && doc_->file ? doc_->outputName : as(printer_->outputFileName());
}

void TPrinter::SetOutputFileName(const AnsiString& fileName) {
    if (fileName.IsEmpty()) {
        printer_->setOutputFileName(QString());
        printer_->setOutputFormat(QPrinter::NativeFormat);
        return;
    }
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(qs(fileName));
}

AnsiString TPrinter::Title() const { return as(printer_->docName()); }

void TPrinter::SetTitle(const AnsiString& title) { printer_->setDocName(qs(title)); }

int TPrinter::PageWidth() const { return printer_->width(); }

int TPrinter::PageHeight() const { return printer_->height(); }

int TPrinter::FullPageWidth() const { return printer_->pageLayout().fullRectPixels(printer_->resolution()).width(); }

int TPrinter::FullPageHeight() const {
    return printer_->pageLayout().fullRectPixels(printer_->resolution()).height();
}

int TPrinter::PhysicalOffsetX() const { return printer_->pageLayout().paintRectPixels(printer_->resolution()).left(); }

int TPrinter::PhysicalOffsetY() const { return printer_->pageLayout().paintRectPixels(printer_->resolution()).top(); }

int TPrinter::PixelsPerInch() const { return printer_->resolution(); }

void TPrinter::SetPixelsPerInch(int ppi) {
    if (printing_) throw EPrinter("Идёт печать");
    if (ppi > 0) printer_->setResolution(ppi);
}

int TPrinter::Copies() const { return printer_->copyCount(); }

void TPrinter::SetCopies(int n) { printer_->setCopyCount(std::max(1, n)); }

int TPrinter::Capabilities() const {
    // Every page can be turned; copies (and their collation) only where the device makes them in one job.
    int caps = 1 << pcOrientation;
    if (printer_->supportsMultipleCopies()) caps |= (1 << pcCopies) | (1 << pcCollation);
    return caps;
}

std::vector<AnsiString> TPrinter::Fonts() const {
    // The toolkit draws the text on every device itself: the printer has the fonts the system has.
    // A family that several foundries provide the toolkit lists once per foundry, the foundry in
    // brackets ("Nimbus Roman [URW]"); the printer offers it once, by the family's own name: the name
    // a user types, and the one a font of that name is printed in.
    QStringList families;
    for (const QString& listed : QFontDatabase::families()) {
        const qsizetype bracket = listed.lastIndexOf(QLatin1String(" ["));
        const QString family = listed.endsWith(QLatin1Char(']')) && bracket > 0 ? listed.left(bracket) : listed;
        families.push_back(QFontDatabase::hasFamily(family) ? family : listed);
    }
    families.sort(Qt::CaseInsensitive);
    families.removeDuplicates();
    std::vector<AnsiString> out;
    for (const QString& f : families) out.push_back(as(f));
    return out;
}

int TPrinter::PrinterIndex() const {
    const std::vector<AnsiString> names = Printers();
    const AnsiString current = PrinterName();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == current) return static_cast<int>(i);
    return -1;
}

void TPrinter::SetPrinterIndex(int index) {
    if (index == -1) {
        SetPrinterName(as(QPrinterInfo::defaultPrinterName()));
        return;
    }
    const std::vector<AnsiString> names = Printers();
    if (index < 0 || index >= static_cast<int>(names.size())) throw EPrinter("Нет принтера с таким номером");
    SetPrinterName(names[static_cast<std::size_t>(index)]);
}

std::vector<AnsiString> TPrinter::Printers() {
    std::vector<AnsiString> out;
    for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(as(n));
    return out;
}

namespace {
TPrinter* g_printer = nullptr;
}  // namespace

TPrinter* Printer() {
    static TPrinter* own = new TPrinter();  // lives for the run, like the class library's printer
    return g_printer ? g_printer : own;
}

TPrinter* SetPrinter(TPrinter* printer) {
    TPrinter* old = Printer();
    g_printer = printer;
    return old;
}

bool TPrintDialog::Execute() {
    TPrinter* printer = Printer();
    if (hook()) {
        TPrintDialogRequest r;
        r.Kind = TPrintDialogKind::Print;
        r.Printer = printer;
        if (PageNums) {
            r.MinPage = MinPage;
            r.MaxPage = MaxPage;
            r.FromPage = FromPage;
            r.ToPage = ToPage;
        }
        r.Range = PrintRange;
        if (!hook()(r)) return false;
        PrintRange = r.Range;
        if (PageNums) {
            FromPage = r.FromPage;
            ToPage = r.ToPage;
        }
        Copies = printer->Copies();
        return true;
    }
    QPrintDialog dlg(printer->QtPrinter(), dialogParent(nullptr));
    if (PageNums && MaxPage > 0) {
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setMinMax(MinPage, MaxPage);
        dlg.setFromTo(FromPage, ToPage);
        if (PrintRange == prPageNums) dlg.setPrintRange(QAbstractPrintDialog::PageRange);
    } else {
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
    }
    plantmon::gui::ModalFocusGuard focus;
    if (Application) Application->BeginModal();
    const bool ok = dlg.exec() == QDialog::Accepted;
    if (Application) Application->EndModal();
    if (!ok) return false;
    PrintRange = dlg.printRange() == QAbstractPrintDialog::PageRange ? prPageNums : prAllPages;
    if (PrintRange == prPageNums) {
        FromPage = dlg.fromPage();
        ToPage = dlg.toPage();
    }
    Copies = printer->Copies();
    return true;
}

bool TPrinterSetupDialog::Execute() {
    TPrinter* printer = Printer();
    if (hook()) {
        TPrintDialogRequest r;
        r.Kind = TPrintDialogKind::PrinterSetup;
        r.Printer = printer;
        return hook()(r);
    }
    QPageSetupDialog dlg(printer->QtPrinter(), dialogParent(nullptr));
    plantmon::gui::ModalFocusGuard focus;
    if (Application) Application->BeginModal();
    const bool ok = dlg.exec() == QDialog::Accepted;
    if (Application) Application->EndModal();
    return ok;
}

TPrintDialogHook SetPrintDialogHook(TPrintDialogHook h) {
    TPrintDialogHook old = std::move(hook());
    hook() = std::move(h);
    return old;
}

bool PrintWebView(TWebView* view, TPrinter* printer, bool showDialog) {
    QTextDocument* doc = documentOf(view);
    if (!doc || !printer) return false;
    if (showDialog) {
        if (hook()) {
            TPrintDialogRequest r;
            r.Kind = TPrintDialogKind::Print;
            r.Printer = printer;
            if (!hook()(r)) return false;
        } else {
            QPrintDialog dlg(printer->QtPrinter(), dialogParent(view));
            plantmon::gui::ModalFocusGuard focus;
            if (Application) Application->BeginModal();
            int result = dlg.exec();
            if (Application) Application->EndModal();
            if (result != QDialog::Accepted) return false;
        }
    }
    printOrRaise(printer->QtPrinter(), [&] { doc->print(printer->QtPrinter()); });
    return true;
}

bool PreviewWebView(TWebView* view, TPrinter* printer) {
    QTextDocument* doc = documentOf(view);
    if (!doc || !printer) return false;
    if (hook()) {
        TPrintDialogRequest r;
        r.Kind = TPrintDialogKind::Preview;
        r.Printer = printer;
        r.PageCount = countPages(doc, printer->QtPrinter());
        if (!hook()(r)) return false;
        printOrRaise(printer->QtPrinter(), [&] { doc->print(printer->QtPrinter()); });
        return true;
    }
    QPrintPreviewDialog dlg(printer->QtPrinter(), dialogParent(view));
    bool printed = false;
    std::optional<AnsiString> notPrinted;  // why the print from the preview did not get there
    const double zoom = showsWholePage(dlg);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, [doc, zoom, &notPrinted](QPrinter* p) {
        // The preview's pages are recorded as pictures (shown at the preview's zoom) and get the
        // pictures at their size on screen; the preview's print button sends the same request with
        // the real printer, which gets them at full resolution, as a direct print does.
        const bool previewPages = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::Picture;
        std::optional<plantmon::gui::WebPicturesAtScreenSize> screenSize;
        if (previewPages) {
            screenSize.emplace(zoom);
            doc->print(p);
            return;
        }
        try {
            printOrRaise(p, [&] { doc->print(p); });
        } catch (const EPrinter& e) {
            notPrinted = e.Message();
        }
    });
    plantmon::gui::ModalFocusGuard focus;
    if (Application) Application->BeginModal();
    printed = dlg.exec() == QDialog::Accepted;
    if (Application) Application->EndModal();
    if (notPrinted) throw EPrinter(*notPrinted);
    return printed;
}

bool PageSetupDialog(TPrinter* printer) {
    if (!printer) return false;
    if (hook()) {
        TPrintDialogRequest r;
        r.Kind = TPrintDialogKind::PageSetup;
        r.Printer = printer;
        return hook()(r);
    }
    QPageSetupDialog dlg(printer->QtPrinter(), dialogParent(nullptr));
    plantmon::gui::ModalFocusGuard focus;
    if (Application) Application->BeginModal();
    bool ok = dlg.exec() == QDialog::Accepted;
    if (Application) Application->EndModal();
    return ok;
}

int WebViewPageCount(TWebView* view, TPrinter* printer) {
    if (!printer) return 0;
    return countPages(documentOf(view), printer->QtPrinter());
}
