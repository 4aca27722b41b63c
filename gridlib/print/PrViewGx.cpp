/*
 * Records printed pages as metafiles, shows them in a scrollable, zoomable box and sends them to
 * the printer again on request. TPrinterPreview records a document: BeginDoc opens the first page,
 * NewPage closes the page being drawn and opens another, and EndDoc closes the last one and hands
 * the page count and the setup handlers to the linked TPreviewBox. The box owns a TPrinterPreview
 * of its own and links itself to it as its previewer. It holds a shadow panel and a TDrawPanel,
 * which maps the whole sheet onto itself and paints the current page. UpdatePageSetup sizes that
 * panel for the view mode, and mouse, keys and wheel all move the page through ScrollPage.
 */
#include "gridlib/print/PrViewGx.h"

#include "gridlib/print/PrvFrmGx.h"

#include "gui/WinApi.h"
#include "rtl/MathUtils.h"
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cmath>

// Sheet metrics used whenever HasPrinter is false: the physical offsets, the printable size and
// the resolution in printer pixels, and the sheet's size in millimetres for mmRatio.
int DefaultPrinterPhysicalOffSetX = 130;
int DefaultPrinterPhysicalOffSetY = 150;
int DefaultPrinterPageWidth = 4676;
int DefaultPrinterPageHeight = 6744;
int DefaultPrinterPixelsPerInchX = 600;
int DefaultPrinterPixelsPerInchY = 600;
int DefaultPrinterVerticalSizeMM = 285;
int DefaultPrinterHorizontalSizeMM = 198;

// ---- Recording -----------------------------------------------------------------------------------
TPrinterPreview::TPrinterPreview() : PropPrinter(std::make_unique<TPrinter>()) {
    // Pages are recorded at the resolution a printer without its own would have.
    if (TPrinter::Printers().empty()) PropPrinter->SetPixelsPerInch(DefaultPrinterPixelsPerInchX);
}

// Resetting the canvas first closes a page still being drawn before the document is reported as
// ended.
TPrinterPreview::~TPrinterPreview() {
    canvas_.reset();
    DocumentEnded();
}

// With no printer installed and no output file named, every page metric below falls back to the
// defaults above.
bool TPrinterPreview::HasPrinter() const {
    return !TPrinter::Printers().empty() || !PropPrinter->OutputFileName().IsEmpty();
}

// While a page is being recorded, drawing goes to the metafile canvas; otherwise it goes to the
// printer's canvas.
HDC TPrinterPreview::GetHandle() { return canvas_ ? canvas_->Handle() : PropPrinter->Canvas()->Handle(); }
int TPrinterPreview::GetCapabilities() { return PropPrinter->Capabilities(); }
std::vector<AnsiString> TPrinterPreview::GetFonts() { return PropPrinter->Fonts(); }
int TPrinterPreview::GetNumCopies() { return PropPrinter->Copies(); }
TPrinterOrientation TPrinterPreview::GetOrientation() { return PropPrinter->Orientation(); }
AnsiString TPrinterPreview::GetTitle() { return PropPrinter->Title(); }
int TPrinterPreview::GetPrinterIndex() { return PropPrinter->PrinterIndex(); }
std::vector<AnsiString> TPrinterPreview::GetPrinters() { return TPrinter::Printers(); }
void TPrinterPreview::SetPrinterIndex(int index) { PropPrinter->SetPrinterIndex(index); }
void TPrinterPreview::SetNumCopies(int n) { PropPrinter->SetCopies(n); }
void TPrinterPreview::SetOrientation(TPrinterOrientation o) { PropPrinter->SetOrientation(o); }
void TPrinterPreview::SetTitle(const AnsiString& title) { PropPrinter->SetTitle(title); }
void TPrinterPreview::SetPrinter(TPrinter*) {}

// Without a printer the default sheet, turned with the preview's orientation.
int TPrinterPreview::GetPageWidth() {
    if (HasPrinter()) return PropPrinter->PageWidth();
    // Landscape swaps the default sides, so the page is 6744 wide and 4676 high.
    return GetOrientation() == poLandscape ? DefaultPrinterPageHeight : DefaultPrinterPageWidth;
}

int TPrinterPreview::GetPageHeight() {
    if (HasPrinter()) return PropPrinter->PageHeight();
    return GetOrientation() == poLandscape ? DefaultPrinterPageWidth : DefaultPrinterPageHeight;
}

// The full sheet is the printable area plus the physical offset on both sides. With the defaults
// in portrait that is 4676 + 2 × 130 = 4936 wide; in landscape the offsets swap as well, giving
// 6744 + 2 × 150 = 7044 wide.
int TPrinterPreview::GetFullPageWidth() {
    if (HasPrinter()) return PropPrinter->PageWidth() + 2 * PropPrinter->PhysicalOffsetX();
    return GetPageWidth() + 2 * (GetOrientation() == poLandscape ? DefaultPrinterPhysicalOffSetY
                                                                 : DefaultPrinterPhysicalOffSetX);
}

int TPrinterPreview::GetFullPageHeight() {
    if (HasPrinter()) return PropPrinter->PageHeight() + 2 * PropPrinter->PhysicalOffsetY();
    return GetPageHeight() + 2 * (GetOrientation() == poLandscape ? DefaultPrinterPhysicalOffSetX
                                                                  : DefaultPrinterPhysicalOffSetY);
}

// A real printer reports a single resolution, which serves both axes.
int TPrinterPreview::GetPixelsPerInchX() {
    return HasPrinter() ? PropPrinter->PixelsPerInch() : DefaultPrinterPixelsPerInchX;
}

int TPrinterPreview::GetPixelsPerInchY() {
    return HasPrinter() ? PropPrinter->PixelsPerInch() : DefaultPrinterPixelsPerInchY;
}

// With a printer, the metafile canvas takes the printer's canvas as its reference device and
// inherits its metrics. Without one, the page is given the default size and resolution explicitly.
// The page joins pages_ at once, so the list always includes the page in progress.
void TPrinterPreview::startPage() {
    auto page = std::make_unique<TMetafile>();
    if (HasPrinter()) {
        canvas_ = std::make_unique<TMetafileCanvas>(page.get(), PropPrinter->Canvas());
    } else {
        page->SetWidth(GetPageWidth());
        page->SetHeight(GetPageHeight());
        page->SetPixelsPerInch(DefaultPrinterPixelsPerInchX, DefaultPrinterPixelsPerInchY);
        canvas_ = std::make_unique<TMetafileCanvas>(page.get(), nullptr);
    }
    pages_.push_back(std::move(page));
    // The canvas font measures in printer pixels.
    const int size = canvas_->Font()->Size();
    canvas_->Font()->SetPixelsPerInch(std::min(GetPixelsPerInchX(), GetPixelsPerInchY()));
    canvas_->Font()->SetSize(size);
}

// Starts recording: drops earlier pages, opens page 1 and clears both abort flags. The previewer
// is set to show one page at index 1 while that page is drawn.
void TPrinterPreview::BeginDoc() {
    // One document at a time: a second one must not free the pages this one records.
    if (printing_) ::Abort();
    CheckNoDocument();
    canvas_.reset();
    pages_.clear();
    startPage();
    pageNumber_ = 1;
    aborted_ = false;
    dropUnfinished_ = false;
    printing_ = true;
    DocumentStarted();
    if (Previewer) {
        Previewer->SetPageCountRaw(1);
        Previewer->SetPageIndexRaw(1);
        Previewer->FirePreviewChanged();
    }
}

// Does nothing outside a document.
void TPrinterPreview::NewPage() {
    if (!printing_) return;
    canvas_.reset();  // closes the finished page
    // The first page switch is the point where the previewer first refits the page to the
    // printer's sheet.
    if (pages_.size() == 1 && Previewer) Previewer->UpdatePageSetup();
    startPage();
    ++pageNumber_;
    // The page just opened stays hidden until the next switch or EndDoc. For example, when the
    // third page starts, pages_ holds 3 and the previewer shows 2.
    if (Previewer) Previewer->SetPageCountRaw(static_cast<int>(pages_.size()) - 1);
    OpenPreview();
    if (Previewer) {
        Previewer->Invalidate();
        Previewer->FirePreviewChanged();
    }
}

// Closes the last page, fixes the page count, and passes the setup handlers and their owner to the
// previewer.
void TPrinterPreview::EndDoc() {
    if (!printing_) return;
    canvas_.reset();
    // A stopped document keeps the pages drawn on: a page started but left blank by the stop goes.
    // The grid printer stops between its pages, so the page it was drawing when the stop came is
    // whole, and one that ran to its end had drawn every page: neither may go. A print that failed
    // left its page in progress half drawn: that one goes.
    if (aborted_ && !pages_.empty() && (dropUnfinished_ || !pages_.back()->HasDrawing())) pages_.pop_back();
    // The shown page index is clamped to the final count, never below 1. For example, index 4 with
    // 3 pages left becomes 3.
    if (Previewer) {
        Previewer->SetPageCountRaw(static_cast<int>(pages_.size()));
        if (Previewer->PageIndex() > Previewer->PageCount()) Previewer->SetPageIndexRaw(std::max(1, Previewer->PageCount()));
        // A document of one page never went through NewPage's refit, so the refit is done here.
        if (pages_.size() <= 1) Previewer->UpdatePageSetup();
    }
    pageNumber_ = -1;
    printing_ = false;
    DocumentEnded();
    if (Previewer) {
        Previewer->OnPrinterSetupDialog = OnPrinterSetupDialog;
        Previewer->OnPrinterSetupChanged = OnPrinterSetupChanged;
        Previewer->SetPrinterSetupOwner(PrinterSetupOwner);
    }
    // The handlers are cleared after the handover, so each document must set them again.
    OnPrinterSetupDialog = nullptr;
    OnPrinterSetupChanged = nullptr;
    PrinterSetupOwner = nullptr;
    OpenPreview();
    if (Previewer) {
        Previewer->Invalidate();
        Previewer->FirePreviewChanged();
    }
}

// Only marks the stop; EndDoc decides whether the last page is dropped, and only a blank one goes.
void TPrinterPreview::Abort() { aborted_ = true; }

// Also drops the last page even when it has drawing on it.
void TPrinterPreview::AbortUnfinished() {
    aborted_ = true;
    dropUnfinished_ = true;
}

// Pages are numbered from 1. A null canvas or a number outside 1..count draws nothing.
void TPrinterPreview::DrawPage(TObject*, TCanvas* canvas, int page) {
    if (!canvas || page < 1 || page > static_cast<int>(pages_.size())) return;
    canvas->Draw(0, 0, pages_[static_cast<std::size_t>(page - 1)].get());
}

void TPrinterPreview::Print() { PrintPages(1, PageCount()); }

// Refused while nothing is recorded or a document is being recorded.
void TPrinterPreview::PrintPages(int from, int to) {
    if (pages_.empty() || printing_) return;
    // The range is clamped to the pages. For example, with 5 pages, 0..9 prints 1..5, and 4..2
    // prints just page 4.
    from = std::clamp(from, 1, PageCount());
    to = std::clamp(to, from, PageCount());
    // The global printer is this preview's for the print job and is restored on both paths. A
    // failed job that had started is aborted before the exception goes on.
    TPrinter* previous = ::SetPrinter(PropPrinter.get());
    try {
        PropPrinter->BeginDoc();
        for (int n = from; n <= to; ++n) {
            if (n > from) PropPrinter->NewPage();
            DrawPage(this, PropPrinter->Canvas(), n);
        }
        PropPrinter->EndDoc();
    } catch (...) {
        if (PropPrinter->Printing()) PropPrinter->Abort();
        ::SetPrinter(previous);
        throw;
    }
    ::SetPrinter(previous);
}

void TPrinterPreview::OpenPreview() {
    if (Previewer) Previewer->FireOpenPreviewer();
}

// ---- Page surface --------------------------------------------------------------------------------
namespace {

// The unit's cursor pictures: made once, kept for the whole run.
HCURSOR g_unitCursors[2] = {};

// Loads the named cursor resource (drawn here, registered on first use) into a free cursor slot.
TCursor registerCursor(const char* name, const TBitmap& picture, int hotX, int hotY, int unitSlot) {
    // Without a Screen, the default cursor is used.
    if (!Screen) return crDefault;
    // The named resource is tried first. Only when it is missing is the cursor built from the
    // picture, registered under that name and loaded again; the handle is kept in the slot for the
    // whole run.
    HCURSOR h = LoadCursor(HInstance, name);
    if (!h) {
        g_unitCursors[unitSlot] = CreateCursor(&picture, hotX, hotY);
        RegisterCursorResource(name, g_unitCursors[unitSlot]);
        h = LoadCursor(HInstance, name);
    }
    if (!h) throw EOutOfResources("Не удалось загрузить курсор");
    // A cursor slot whose picture is still the arrow counts as free. The slots are searched from
    // 1, and the first free one gets the new cursor.
    const HCURSOR arrow = Screen->Cursors(crArrow);
    for (int i = 1; i < 32768; ++i) {
        if (Screen->Cursors(i) != arrow) continue;
        Screen->SetCursors(i, h);
        return i;
    }
    throw EOutOfResources("Слишком много курсоров");
}

// The two cursors of the page: a magnifier (click zooms) and a hand (drag scrolls).
TCursor magnifierCursor() {
    // Built once, on first use: a black ring with a thick handle to the lower right, on white made
    // transparent, with the hot spot inside the ring.
    static TCursor id = [] {
        TBitmap b(16, 16);
        b.SetTransparentColor(clWhite);
        TCanvas* c = b.Canvas();
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(0, 0, 16, 16));
        c->Pen()->SetColor(clBlack);
        c->Brush()->SetStyle(bsClear);
        c->Ellipse(1, 1, 11, 11);
        c->Pen()->SetWidth(2);
        c->MoveTo(9, 9);
        c->LineTo(15, 15);
        return registerCursor("MAGNIFIERGX", b, 5, 5, 0);
    }();
    return id;
}

TCursor handCursor() {
    // A black palm with four finger bars above it, the outer two starting lower than the middle
    // two; the hot spot is at the centre.
    static TCursor id = [] {
        TBitmap b(16, 16);
        b.SetTransparentColor(clWhite);
        TCanvas* c = b.Canvas();
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(0, 0, 16, 16));
        c->Brush()->SetColor(clBlack);
        c->FillRect(TRect(4, 6, 13, 15));
        for (int f = 0; f < 4; ++f) c->FillRect(TRect(4 + 2 * f, 1 + (f == 0 || f == 3 ? 2 : 0), 5 + 2 * f, 7));
        return registerCursor("HANDGX", b, 8, 8, 1);
    }();
    return id;
}

}  // namespace

// A white page surface that shows the magnifier until a drag begins.
TDrawPanel::TDrawPanel(TComponent* owner) : TPanel(owner) {
    SetColor(clWhite);
    SetCursor(magnifierCursor());
}

// The parent as a preview box, or null when the panel sits elsewhere.
TPreviewBox* TDrawPanel::Box() const { return dynamic_cast<TPreviewBox*>(Parent()); }

void TDrawPanel::CreateParams(TCreateParams& params) { TPanel::CreateParams(params); }

// Clears to white first, so the panel stays blank when there is no box, no preview or no page.
void TDrawPanel::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetColor(clWhite);
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ClientRect());
    TPreviewBox* box = Box();
    TPrinterPreview* pr = box ? box->Printer() : nullptr;
    if (!pr || pr->PageCount() == 0) return;
    // The whole sheet onto the panel, the printable area where it sits on paper.
    const int saved = SaveDC(c);
    // The window extent is the full sheet and the viewport is the panel, with the origin moved by
    // the scaled offset. With the defaults in portrait on a 494-pixel panel, x = MulDiv(130, 494,
    // 4936) = 13.
    const int fullW = pr->GetFullPageWidth(), fullH = pr->GetFullPageHeight();
    const int offX = (fullW - pr->GetPageWidth()) / 2, offY = (fullH - pr->GetPageHeight()) / 2;
    const TRect client = ClientRect();
    SetMapMode(c, MM_ANISOTROPIC);
    SetWindowExtEx(c, fullW, fullH);
    SetViewportExtEx(c, client.Width(), client.Height());
    SetViewportOrgEx(c, MulDiv(offX, client.Width(), fullW), MulDiv(offY, client.Height(), fullH));
    // Fonts on this canvas are measured at the printer's resolution, as they were when recorded.
    c->Font()->SetPixelsPerInch(pr->GetPixelsPerInchY());
    // The box's index is clamped to the recorded pages.
    pr->DrawPage(this, c, std::clamp(box->PageIndex(), 1, pr->PageCount()));
    SetMapMode(c, MM_TEXT);
    RestoreDC(c, saved);
}

// Focusing the box lets keys and the wheel reach it. The press point is kept in screen coordinates
// because the panel itself moves while the page scrolls, while the screen does not. Capture keeps
// moves arriving when the mouse leaves the panel.
void TDrawPanel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TPanel::MouseDown(button, shift, x, y);
    if (TPreviewBox* box = Box()) {
        if (box->CanFocus()) box->SetFocus();
    }
    if (button != mbLeft) return;
    pressed_ = true;
    dragged_ = false;
    down_ = ClientToScreen(TPoint(x, y));
    SetMouseCapture(true);
}

// A move scrolls by the press point minus the new point, so the page follows the mouse: 10 pixels
// to the right gives dx = -10.
void TDrawPanel::MouseMove(TShiftState shift, int x, int y) {
    TPanel::MouseMove(shift, x, y);
    if (!pressed_) return;
    const TPoint now = ClientToScreen(TPoint(x, y));
    const int dx = down_.x - now.x, dy = down_.y - now.y;
    // Only the first real movement turns a press into a drag and shows the hand.
    if (!dragged_ && dx == 0 && dy == 0) return;
    if (!dragged_) {
        dragged_ = true;
        SetCursor(handCursor());
    }
    if (TPreviewBox* box = Box()) box->ScrollPage(dx, dy);
    // The reference point moves on, so each move scrolls only by its own distance.
    down_ = now;
}

// A drag ends with the magnifier back and no zoom. A press released without movement is a click
// and zooms at that point.
void TDrawPanel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    TPanel::MouseUp(button, shift, x, y);
    if (button != mbLeft || !pressed_) return;
    pressed_ = false;
    SetMouseCapture(false);
    if (dragged_) {
        SetCursor(magnifierCursor());
        dragged_ = false;
        return;
    }
    if (TPreviewBox* box = Box()) box->ZoomAt(TPoint(x, y));
}

// When the mouse is taken away mid-press, the drag state, the capture and the cursor are reset as
// a release would reset them.
void TDrawPanel::WMCancelMode(TMessage& m) {
    TPanel::WMCancelMode(m);
    if (pressed_) {
        pressed_ = false;
        dragged_ = false;
        SetMouseCapture(false);
        SetCursor(magnifierCursor());
    }
}

// ---- Scroll box ----------------------------------------------------------------------------------
TPreviewBox::TPreviewBox(TComponent* owner) : TScrollBox(owner), ownPrinter_(std::make_unique<TPrinterPreview>()) {
    // Uses its own preview until SetPrinter links another.
    printer_ = ownPrinter_.get();
    printer_->SetPreviewer(this);
    // The ranges are set by the page setup, not taken from the children; children stand in the
    // scrolled area's coordinates.
    SetAutoScroll(false);
    SetTabStop(true);
    // The shadow sits 4 pixels below and right of the page and is disabled so it takes no input.
    shadowPanel_ = new TPanel(this);
    shadowPanel_->SetParent(this);
    shadowPanel_->SetColor(4210752);
    shadowPanel_->SetBevelOuter(bvNone);
    shadowPanel_->SetEnabled(false);
    drawPanel_ = new TDrawPanel(this);
    drawPanel_->SetParent(this);
    drawPanel_->SetBevelOuter(bvNone);
    drawPanel_->SetBevelInner(bvNone);
    drawPanel_->SetCtl3D(false);
    drawPanel_->SetBorderStyle(bsSingle);
    drawPanel_->SetBounds(8, 8, 100, 141);
    shadowPanel_->SetBounds(12, 12, 100, 141);
}

// Unlinks the preview, so one not owned by this box keeps no pointer to it.
TPreviewBox::~TPreviewBox() {
    if (printer_) printer_->SetPreviewer(nullptr);
}

// The old preview is unlinked only while it still points at this box.
void TPreviewBox::SetPrinter(TPrinterPreview* printer) {
    if (printer_ == printer) return;
    if (printer_ && printer_->GetPreviewer() == this) printer_->SetPreviewer(nullptr);
    printer_ = printer;
    if (printer_) printer_->SetPreviewer(this);
}

// WS_CLIPCHILDREN stops the box's own painting from covering the panels.
void TPreviewBox::CreateParams(TCreateParams& params) {
    TScrollBox::CreateParams(params);
    params.Style |= WS_CLIPCHILDREN;
}

void TPreviewBox::Notification(TComponent* component, TOperation operation) {
    TScrollBox::Notification(component, operation);
    if (operation == opRemove && component == setupOwner_) {
        // The handlers came with the owner and may be its own: none of them may run any more.
        setupOwner_ = nullptr;
        OnPrinterSetupDialog = nullptr;
        OnPrinterSetupChanged = nullptr;
        // Listeners are told that the setup handlers are gone.
        FirePreviewChanged();
    }
}

// The index is clamped to 1..count, and to 1 when there are no pages; for example, 7 with 5 pages
// becomes 5.
void TPreviewBox::SetPageIndex(int n) {
    n = std::clamp(n, 1, std::max(1, pageCount_));
    if (n == pageIndex_) return;
    pageIndex_ = n;
    drawPanel_->Invalidate();
    FirePreviewChanged();
}

void TPreviewBox::SetViewMode(TViewMode mode) {
    if (mode != viewMode_) {
        viewMode_ = mode;
        UpdatePageSetup();
    }
    // Fires even when the mode is unchanged.
    FirePreviewChanged();
}

// A free notification lets Notification clear the owner and its handlers when the owner is freed.
void TPreviewBox::SetPrinterSetupOwner(TComponent* c) {
    if (c == setupOwner_) return;
    if (setupOwner_) setupOwner_->RemoveFreeNotification(this);
    setupOwner_ = c;
    if (c) c->FreeNotification(this);
    FirePreviewChanged();
}

int TPreviewBox::pageWidth() const { return printer_ ? printer_->GetPageWidth() : DefaultPrinterPageWidth; }

int TPreviewBox::printerPpiX() const { return printer_ ? printer_->GetPixelsPerInchX() : DefaultPrinterPixelsPerInchX; }

// Height over width in millimetres. A printer reports its own; otherwise the defaults are used,
// swapped in landscape. A zero width gives 1.
double TPreviewBox::mmRatio() const {
    double v = DefaultPrinterVerticalSizeMM, h = DefaultPrinterHorizontalSizeMM;
    if (printer_ && printer_->HasPrinter()) {
        TCanvas* c = printer_->PropPrinter->Canvas();
        v = GetDeviceCaps(c, VERTSIZE);
        h = GetDeviceCaps(c, HORZSIZE);
    } else if (printer_ && printer_->GetOrientation() == poLandscape) {
        std::swap(v, h);
    }
    return h > 0 ? v / h : 1.0;
}

namespace {

// The page surface is painted through a picture of its whole size: one larger than any picture
// may be would stay blank (a large sheet at a high zoom, A3 at 500%). Such a page is shown at the
// largest size that can be painted, in the sheet's shape.
void boundPageSize(int& w, int& h) {
    // Both sides are scaled by the square root of limit over area, so the shape is kept. For
    // example, an area four times the limit halves each side.
    const long long area = static_cast<long long>(std::max(1, w)) * std::max(1, h);
    if (area <= MaxPicturePixels) return;
    const double f = std::sqrt(static_cast<double>(MaxPicturePixels) / static_cast<double>(area));
    w = std::max(1, static_cast<int>(w * f));
    h = std::max(1, static_cast<int>(h * f));
}

}  // namespace

// The zoom modes up to vm10 index percents in the table's order; the page-width and full-page
// modes fit the panel to the box.
void TPreviewBox::UpdatePageSetup() {
    static const int percents[] = {500, 200, 150, 100, 75, 50, 25, 10};
    const int screenPpi = Screen ? Screen->PixelsPerInch() : 96;
    const double ratio = mmRatio();
    const TRect client = ClientRect();
    int w = 0, h = 0, left = 8, top = 8;
    if (viewMode_ <= vm10) {
        const int p = percents[viewMode_];
        // Screen pixels are printer pixels × screen ppi / printer ppi × percent. At 100% with the
        // defaults and a 96-ppi screen: 100 × 4676 × 96 / 600 / 100 = 748 wide, and 748 × 285 /
        // 198 = 1076 high.
        w = static_cast<int>(static_cast<long long>(p) * pageWidth() * screenPpi / printerPpiX() / 100);
        h = static_cast<int>(w * ratio);
        const int asked = std::max(1, w);
        boundPageSize(w, h);
        // The ranges add 8 pixels of margin on each side. A page narrower or shorter than the
        // client less those margins is centred; otherwise it starts at 8.
        HorzScrollBar()->SetRange(w + 16);
        VertScrollBar()->SetRange(h + 16);
        left = w < client.Width() - 16 ? (client.Width() - w) / 2 : 8;
        top = h < client.Height() - 16 ? (client.Height() - h) / 2 : 8;
        // The zoom the page is shown at, which a large sheet's bound may have made smaller.
        wheelScale_ = std::max(1, static_cast<int>(static_cast<long long>(p) * std::max(1, w) / asked));
    } else if (viewMode_ == vmPageWidth) {
        // Fits the width of the box less the vertical scroll bar and 20 pixels, scrolls to the top
        // and leaves no horizontal range.
        HorzScrollBar()->SetPosition(0);
        VertScrollBar()->SetPosition(0);
        w = Width() - GetSystemMetrics(SM_CXVSCROLL) - 20;
        h = static_cast<int>(w * ratio);
        boundPageSize(w, h);
        VertScrollBar()->SetRange(h + 16);
        HorzScrollBar()->SetRange(0);
        const int pagePixels = pageWidth() * screenPpi / std::max(1, printerPpiX());
        // The wheel scale is the zoom actually shown, as the panel's percent of the page at 100%.
        wheelScale_ = pagePixels > 0 ? w * 100 / pagePixels : 100;
    } else {
        // Full page: the page fits the height first and falls back to the width when too wide. For
        // example, a 600 × 400 client gives h = 384 and w = 384 / 1.439 = 266.
        HorzScrollBar()->SetRange(0);
        VertScrollBar()->SetRange(0);
        h = client.Height() - 16;
        w = static_cast<int>(h / ratio);
        if (w > client.Width() - 16) {
            w = client.Width() - 16;
            h = static_cast<int>(w * ratio);
        }
        left = (client.Width() - w) / 2;
        top = (client.Height() - h) / 2;
        wheelScale_ = 100;
    }
    // The panel never gets a zero or negative side.
    w = std::max(1, w);
    h = std::max(1, h);
    drawPanel_->SetBounds(left, top, w, h);
    shadowPanel_->SetBounds(left + 4, top + 4, w, h);
    drawPanel_->Invalidate();
}

void TPreviewBox::UpdatePreview() {
    UpdatePageSetup();
    drawPanel_->Invalidate();
}

void TPreviewBox::WMSize(TMessage& m) {
    TScrollBox::WMSize(m);
    // A resize can arrive before the constructor has made the panel.
    if (!drawPanel_) return;
    const TRect client = ClientRect();
    // The fit modes follow every resize, and a page smaller than the client is centred again.
    if (viewMode_ == vmPageWidth || viewMode_ == vmFullPage || drawPanel_->Width() < client.Width() - 16 ||
        drawPanel_->Height() < client.Height() - 16)
        UpdatePageSetup();
}

// Arrow keys come to KeyDown instead of moving focus between dialog controls.
void TPreviewBox::WMGetDlgCode(TMessage& m) { m.Result = DLGC_WANTARROWS; }

void TPreviewBox::ScrollPage(int dx, int dy) {
    // The visible part: the client area less the scroll bars shown.
    const TRect client = ClientRect();
    const bool vBar = VertScrollBar()->Range() > client.Height(), hBar = HorzScrollBar()->Range() > client.Width();
    const int visibleW = client.Width() - (vBar ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    const int visibleH = client.Height() - (hBar ? GetSystemMetrics(SM_CYHSCROLL) : 0);
    // Positions are clamped to 0..range less the visible part. For example, a range of 1092 with
    // 400 visible stops at 692.
    if (dx) HorzScrollBar()->SetPosition(std::clamp(HorzScrollBar()->Position() + dx, 0, std::max(0, HorzScrollBar()->Range() - visibleW)));
    if (dy) VertScrollBar()->SetPosition(std::clamp(VertScrollBar()->Position() + dy, 0, std::max(0, VertScrollBar()->Range() - visibleH)));
}

// Outside full-page mode, a click returns to full page. In full page, it zooms to 150% and keeps
// the clicked point where it was in the box.
void TPreviewBox::ZoomAt(TPoint p) {
    if (viewMode_ != vmFullPage) {
        SetViewMode(vmFullPage);
        return;
    }
    // The clicked point as a share of the page, kept under the mouse at 150%.
    const double fx = drawPanel_->Width() > 0 ? double(p.x) / drawPanel_->Width() : 0;
    const double fy = drawPanel_->Height() > 0 ? double(p.y) / drawPanel_->Height() : 0;
    // The clicked point's place in the visible area before the zoom.
    const TPoint onScreen(drawPanel_->Left() - HorzScrollBar()->Position() + p.x,
                          drawPanel_->Top() - VertScrollBar()->Position() + p.y);
    SetViewMode(vm150);
    const int x = drawPanel_->Left() + static_cast<int>(fx * drawPanel_->Width());
    const int y = drawPanel_->Top() + static_cast<int>(fy * drawPanel_->Height());
    // The new scroll position is the point's new place in the scrolled area minus its old visible
    // place, passed as a change from the current position.
    ScrollPage(x - onScreen.x - HorzScrollBar()->Position(), y - onScreen.y - VertScrollBar()->Position());
}

void TPreviewBox::KeyDown(WORD& key, TShiftState shift) {
    TScrollBox::KeyDown(key, shift);
    const bool ctrl = (shift & ssCtrl) != 0;
    const int step = VertScrollBar()->Increment();
    const int hstep = HorzScrollBar()->Increment();
    const int screenV = ClientHeight() - step;
    // A distance far beyond any range, which ScrollPage clamps to an edge.
    const int big = 1 << 28;
    switch (key) {
        // Page Up and Page Down move one screen less one step, so a line stays in view. With Ctrl
        // they go to the top or bottom; Home and End go to the left or right edge, and with Ctrl
        // also to the top or bottom.
        case VK_PRIOR: ctrl ? ScrollPage(0, -big) : ScrollPage(0, -screenV); break;
        case VK_NEXT: ctrl ? ScrollPage(0, big) : ScrollPage(0, screenV); break;
        case VK_UP: ScrollPage(0, ctrl ? -ClientHeight() : -step); break;
        case VK_DOWN: ScrollPage(0, ctrl ? ClientHeight() : step); break;
        case VK_HOME: ScrollPage(-big, ctrl ? -big : 0); break;
        case VK_END: ScrollPage(big, ctrl ? big : 0); break;
        case VK_LEFT: ScrollPage(ctrl ? -ClientWidth() : -hstep, 0); break;
        case VK_RIGHT: ScrollPage(ctrl ? ClientWidth() : hstep, 0); break;
        default: return;
    }
    // Handled here: the scroll area must not move the page once more.
    key = 0;
}

void TPreviewBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TScrollBox::MouseDown(button, shift, x, y);
    // Focus follows a click, so keys and the wheel reach the box.
    if (CanFocus()) SetFocus();
}

void TPreviewBox::wheel(int direction) {
    // A page that fits the height turns pages; a taller one scrolls.
    if (VertScrollBar()->Range() < ClientHeight()) {
        SetPageIndex(pageIndex_ + direction);
        return;
    }
    const int lines = Mouse ? Mouse->WheelScrollLines() : 3;
    ScrollPage(0, direction * VertScrollBar()->Increment() * lines * wheelScale_ / 100);
}

bool TPreviewBox::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    TScrollBox::DoMouseWheelDown(shift, mousePos);
    wheel(1);
    // Reports the wheel as handled after the base class has seen it.
    return true;
}

bool TPreviewBox::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    TScrollBox::DoMouseWheelUp(shift, mousePos);
    wheel(-1);
    return true;
}

void TPreviewBox::PrintDialog() {
    // Refused while a document is being recorded.
    if (!printer_ || printer_->GetPrinting()) return;
    // The dialog shows and changes this preview's printer; the global printer is restored on both
    // paths.
    TPrinter* previous = ::SetPrinter(printer_->PropPrinter.get());
    bool ok = false;
    int from = 1, to = pageCount_;
    TPrintRange range = prAllPages;
    try {
        TPrintDialog dlg(nullptr);
        dlg.PageNums = true;
        dlg.MinPage = 1;
        // The dialog's range is at least 1..1 even with no pages; printing is refused after the
        // dialog when there are none.
        dlg.MaxPage = std::max(1, pageCount_);
        dlg.FromPage = 1;
        dlg.ToPage = std::max(1, pageCount_);
        ok = dlg.Execute();
        range = dlg.PrintRange;
        from = dlg.FromPage;
        to = dlg.ToPage;
    } catch (...) {
        ::SetPrinter(previous);
        throw;
    }
    ::SetPrinter(previous);
    if (!ok || pageCount_ == 0) return;
    // A chosen page range goes through PrintPages, which clamps it to the pages.
    if (range == prPageNums) printer_->PrintPages(from, to);
    else printer_->Print();
}

void TPreviewBox::PrinterSetupDialog() {
    if (!printer_ || printer_->GetPrinting()) return;
    TPrinter* previous = ::SetPrinter(printer_->PropPrinter.get());
    try {
        // A set dialog handler replaces the built-in setup dialog. After the built-in one is
        // confirmed, the page is refitted and the change handler is told.
        if (OnPrinterSetupDialog) {
            OnPrinterSetupDialog(this);
        } else {
            TPrinterSetupDialog dlg(nullptr);
            if (dlg.Execute()) {
                UpdatePageSetup();
                OnPrinterSetupChanged(this);
            }
        }
    } catch (...) {
        ::SetPrinter(previous);
        throw;
    }
    ::SetPrinter(previous);
}

// ---- The global preview --------------------------------------------------------------------------
namespace {
TPrinterPreview* g_preview = nullptr;
}  // namespace

TPrinterPreview* PrinterPreview() {
    // The form is created on the first call and its box's preview becomes the global one. A
    // preview set through SetPrinterPreview before that first call is replaced then.
    if (!PreviewFormGx) {
        PreviewFormGx = NewForm<TPreviewFormGx>(Application);
        g_preview = PreviewFormGx->PreviewGx1->Printer();
    }
    return g_preview;
}

TPrinterPreview* SetPrinterPreview(TPrinterPreview* printer) {
    // Returns the previous preview so the caller can put it back.
    TPrinterPreview* old = g_preview;
    g_preview = printer;
    return old;
}
