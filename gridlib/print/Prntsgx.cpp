/*
 * Implements the virtual printer, which forwards each call to the platform's Printer() and keeps
 * one count of open documents that all virtual printers share. BeginDoc checks that count first,
 * then opens the platform document and counts it. EndDoc and Abort take it off the count again.
 * Each instance's counted_ flag lets it add at most one to the count. A file-scope object creates
 * VirtualPrinter at start-up and deletes it at exit.
 */
#include "gridlib/print/Prntsgx.h"

#include "rtl/SysUtils.h"

namespace {
// The number of virtual printers whose document is counted; it is shared by every instance.
int g_documents = 0;
}  // namespace

TVirtualPrinter* VirtualPrinter = nullptr;

namespace {
// The unit's instance lives from start-up to exit.
struct VirtualPrinterUnit {
    VirtualPrinterUnit() { VirtualPrinter = new TVirtualPrinter(); }
    ~VirtualPrinterUnit() {
        delete VirtualPrinter;
        VirtualPrinter = nullptr;
    }
} g_unit;
}  // namespace

bool PrintInProgress() { return g_documents > 0; }

void TVirtualPrinter::DocumentStarted() {
    // Repeated starts count once: two calls in a row still leave this printer adding 1 to
    // g_documents.
    if (counted_) return;
    counted_ = true;
    ++g_documents;
}
void TVirtualPrinter::DocumentEnded() {
    if (!counted_) return;
    counted_ = false;
    --g_documents;
}
void TVirtualPrinter::CheckNoDocument() {
    // The global ::Abort, not this class's member, refuses the request.
    if (PrintInProgress()) ::Abort();
}

bool TVirtualPrinter::GetAborted() { return Printer()->Aborted(); }
TCanvas* TVirtualPrinter::GetCanvas() { return Printer()->Canvas(); }
int TVirtualPrinter::GetCapabilities() { return Printer()->Capabilities(); }
std::vector<AnsiString> TVirtualPrinter::GetFonts() { return Printer()->Fonts(); }
HDC TVirtualPrinter::GetHandle() { return Printer()->Canvas()->Handle(); }
int TVirtualPrinter::GetNumCopies() { return Printer()->Copies(); }
TPrinterOrientation TVirtualPrinter::GetOrientation() { return Printer()->Orientation(); }
int TVirtualPrinter::GetPageHeight() { return Printer()->PageHeight(); }
int TVirtualPrinter::GetPageWidth() { return Printer()->PageWidth(); }
int TVirtualPrinter::GetPageNumber() { return Printer()->PageNumber(); }
bool TVirtualPrinter::GetPrinting() { return Printer()->Printing(); }
AnsiString TVirtualPrinter::GetTitle() { return Printer()->Title(); }
// Adds the border on both sides: a PageWidth of 4800 and a PhysicalOffsetX of 100 give 5000.
int TVirtualPrinter::GetFullPageWidth() { return Printer()->PageWidth() + 2 * Printer()->PhysicalOffsetX(); }
int TVirtualPrinter::GetFullPageHeight() { return Printer()->PageHeight() + 2 * Printer()->PhysicalOffsetY(); }
int TVirtualPrinter::GetPrinterIndex() { return Printer()->PrinterIndex(); }
std::vector<AnsiString> TVirtualPrinter::GetPrinters() { return TPrinter::Printers(); }
int TVirtualPrinter::GetPixelsPerInchX() { return GetDeviceCaps(Printer()->Canvas(), LOGPIXELSX); }
int TVirtualPrinter::GetPixelsPerInchY() { return GetDeviceCaps(Printer()->Canvas(), LOGPIXELSY); }
void TVirtualPrinter::SetPrinterIndex(int index) { Printer()->SetPrinterIndex(index); }
void TVirtualPrinter::SetNumCopies(int n) { Printer()->SetCopies(n); }
void TVirtualPrinter::SetOrientation(TPrinterOrientation o) { Printer()->SetOrientation(o); }
void TVirtualPrinter::SetTitle(const AnsiString& title) { Printer()->SetTitle(title); }

void TVirtualPrinter::Abort() {
    // Without an open platform document nothing is aborted and the count stays as it is.
    if (!Printer()->Printing()) return;
    Printer()->Abort();
    DocumentEnded();
}

void TVirtualPrinter::BeginDoc() {
    // The check comes first, so a refused request never opens a platform document.
    CheckNoDocument();
    Printer()->BeginDoc();
    DocumentStarted();
}

void TVirtualPrinter::EndDoc() {
    // After an abort the document is already closed.
    DocumentEnded();
    // The count is released before the platform call, so an EndDoc that raises still ends
    // PrintInProgress().
    if (Printer()->Printing()) Printer()->EndDoc();
}

void TVirtualPrinter::NewPage() { Printer()->NewPage(); }
TPrinter* TVirtualPrinter::GetPrinter() { return Printer(); }
// The :: makes this call the free function rather than this member.
void TVirtualPrinter::SetPrinter(TPrinter* printer) { ::SetPrinter(printer); }
