#include "screens/graphs/FormWebPrint.h"

#include "charts/LevelGraph.h"
#include "core/Global.h"
#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/QueuedWork.h"
#include "rtl/StoredFiles.h"
#include "rtl/Streams.h"

#include <cctype>
#include <cerrno>
#include <exception>
#include <string>

TFormWebPrint* FormWebPrint = nullptr;

namespace {

// A value as text of the page: the characters that would make markup are written as references, which
// the page shows as the characters themselves.
std::string htmlText(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A character Windows-1251 has not (a value's "м³/ч", a folder's name in the picture's path) goes into
// a page in that code page as a numeric reference, which the page shows as the character itself.
std::string numericReference(char32_t c) { return "&#" + std::to_string(static_cast<unsigned long>(c)) + ";"; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A file's path as a picture's name: the characters that would end or change the name's path (a
// folder "ОФ #2" or "Отчёты%20") are written as escapes, which the page reads back as the characters.
std::string pathAsName(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        switch (c) {
        case '%': out += "%25"; break;
        case '#': out += "%23"; break;
        case '?': out += "%3F"; break;
        default: out += c;
        }
    }
    return out;
}

// Whether text[at] stands inside the quoted value of a tag's src attribute: a picture's name.
bool inPictureName(const std::string& text, std::size_t at) {
    const std::size_t tag = text.rfind('<', at);
    if (tag == std::string::npos) return false;
    const std::size_t end = text.rfind('>', at);
    if (end != std::string::npos && end > tag) return false;
    const std::size_t quote = text.find_last_of("\"'", at);
    if (quote == std::string::npos || quote < tag) return false;
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t i = quote;
    while (i > tag && space(text[i - 1])) --i;
    if (i == tag || text[i - 1] != '=') return false;
    --i;
    while (i > tag && space(text[i - 1])) --i;
    const std::size_t nameEnd = i;
    while (i > tag && std::isalpha(static_cast<unsigned char>(text[i - 1]))) --i;
    return lower(text.substr(i, nameEnd - i)) == "src";
}

// The charset a page's head names ("<meta charset=...>" or "content=...; charset=..."), lower case;
// empty when none.
std::string declaredCharset(const std::string& bytes) {
    std::string head = lower(bytes.substr(0, 4096));
    std::size_t at = 0;
    while ((at = head.find("<meta", at)) != std::string::npos) {
        std::size_t end = head.find('>', at);
        std::string tag = head.substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::size_t cs = tag.find("charset=");
        if (cs != std::string::npos) {
            std::size_t i = cs + 8;
            while (i < tag.size() && (tag[i] == '"' || tag[i] == '\'' || tag[i] == ' ')) ++i;
            std::size_t j = i;
            while (j < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[j])) || tag[j] == '-' || tag[j] == '_'))
                ++j;
            return tag.substr(i, j - i);
        }
        at += 5;
    }
    return std::string();
}

// A template that could not be read: the box's own line, then the file and why (err: the read's errno).
void templateNotRead(const AnsiString& path, int err) {
    MessageBox(nullptr, "Не могу открыть файл шаблона.\n" + StoredFileError(path, err), "Ошибка", MB_ICONERROR);
}

// Why a name that is no regular file cannot be read as a template: the read says so at once, without
// opening a FIFO or a device.
int whyNoTemplate(const AnsiString& path) {
    std::string none;
    return ReadStoredFile(path, none) ? 0 : errno;
}

}  // namespace

TFormWebPrint::TFormWebPrint(TComponent* owner) : TForm(owner), printer_(std::make_unique<TPrinter>()) {
    SetName("FormWebPrint");
    SetCaption("Печать графиков работы");
    SetBounds(0, 0, 800, 600);
    SetWindowState(wsMaximized);

    PanelTop = new TPanel(this);
    PanelTop->SetName("PanelTop");
    PanelTop->SetParent(this);
    PanelTop->SetAlign(alTop);
    PanelTop->SetHeight(41);
    PanelTop->SetCaption("");
    struct Btn {
        TButton*& button;
        const char* name;
        const char* caption;
        int left, width;
        void (TFormWebPrint::*handler)(TObject*);
    } buttons[] = {
        {ButPrint, "ButPrint", "Печать", 8, 90, &TFormWebPrint::ButPrintClick},
        {ButPageSetup, "ButPageSetup", "Параметры страницы", 104, 150, &TFormWebPrint::ButPageSetupClick},
        {ButPreview, "ButPreview", "Предварительный просмотр", 260, 190, &TFormWebPrint::ButPreviewClick},
        {ButClose, "ButClose", "Закрыть", 456, 90, &TFormWebPrint::ButCloseClick},
    };
    for (Btn& b : buttons) {
        b.button = new TButton(this);
        b.button->SetName(b.name);
        b.button->SetParent(PanelTop);
        b.button->SetBounds(b.left, 8, b.width, 25);
        b.button->SetCaption(b.caption);
        b.button->OnClick = TNotifyEvent(this, b.handler);
    }
    ButClose->SetCancel(true);

    CppWebBrowser1 = new TWebView(this);
    CppWebBrowser1->SetName("CppWebBrowser1");
    CppWebBrowser1->SetParent(this);
    CppWebBrowser1->SetAlign(alClient);

    PlaceholderList = new TStringList();
    ValueList = new TStringList();
    TemplateLines = new TStringList();
}

TFormWebPrint::~TFormWebPrint() {
    if (FormWebPrint == this) FormWebPrint = nullptr;
    delete PlaceholderList;
    delete ValueList;
    delete TemplateLines;
}

AnsiString TFormWebPrint::ColorToHtml(TColor color) {
    TColor rgb = ColorToRGB(color);
    return "#" + IntToHex(GetRValue(rgb), 2) + IntToHex(GetGValue(rgb), 2) + IntToHex(GetBValue(rgb), 2);
}

void TFormWebPrint::ReplacePlaceholders(TStrings* lines) {
    if (!lines) return;
    int n = PlaceholderList->Count();
    if (n == 0 || n != ValueList->Count()) return;
    // One text, so a placeholder is found wherever the template's lines break.
    std::string text;
    for (int i = 0; i < lines->Count(); ++i) {
        if (i > 0) text += '\n';
        text += lines->Strings(i).str();
    }
    for (int i = 0; i < n; ++i) {
        const std::string name = PlaceholderList->Strings(i).str();
        if (name.empty()) continue;
        std::size_t at = text.find(name);
        if (at == std::string::npos) continue;
        const std::string value = ValueList->Strings(i).str();
        text.replace(at, name.size(), htmlText(inPictureName(text, at) ? pathAsName(value) : value));
    }
    lines->BeginUpdate();
    lines->Clear();
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        lines->Add(AnsiString(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    lines->EndUpdate();
}

bool TFormWebPrint::loadTemplate(const AnsiString& path) {
    std::string bytes;
    // A template is a stored file like any other: a FIFO or a device of its name is refused at once.
    if (!ReadStoredFile(path, bytes)) return false;
    std::string cs = declaredCharset(bytes);
    if (cs == "windows-1251" || cs == "cp1251" || cs == "win-1251" || cs == "x-cp1251")
        encoding_ = TEncoding::Cp1251;
    else if (cs.empty())
        encoding_ = IsValidUtf8(bytes) ? TEncoding::Utf8 : TEncoding::Cp1251;
    else
        encoding_ = TEncoding::Utf8;
    // Inside, the lines are UTF-8 like every value; the page goes back to the template's encoding.
    std::string text = encoding_ == TEncoding::Cp1251 ? Cp1251ToUtf8(bytes) : bytes;
    TemplateLines->BeginUpdate();
    TemplateLines->Clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (nl == std::string::npos) {
            if (!line.empty()) TemplateLines->Add(AnsiString(line));
            break;
        }
        TemplateLines->Add(AnsiString(line));
        start = nl + 1;
    }
    TemplateLines->EndUpdate();
    return true;
}

AnsiString TFormWebPrint::nextPagePath() {
    PageCounter = (PageCounter + 1) % 4;
    return IncludeTrailingPathDelimiter(GetCurrentDir()) + "Type" + IntToStr(PageCounter) + ".html";
}

void TFormWebPrint::writeAndShowPage() {
    AnsiString path = nextPagePath();
    std::string text;
    for (int i = 0; i < TemplateLines->Count(); ++i) {
        text += TemplateLines->Strings(i).str();
        text += '\n';
    }
    if (encoding_ == TEncoding::Cp1251) text = Utf8ToCp1251(text, numericReference);
    // Replaced in one step: the page a browser still shows is never half written.
    SaveStoredFile(path, text);
    pagePath_ = path;
    CppWebBrowser1->Navigate(path);
}

bool TFormWebPrint::LoadReportTemplate(const AnsiString& path, TStrings* names, TStrings* values) {
    if (!names || !values || names->Count() != values->Count()) return false;
    if (!FileExists(path)) {
        templateNotRead(path, whyNoTemplate(path));
        return false;
    }
    PlaceholderList->Clear();
    ValueList->Clear();
    TemplateLines->Clear();
    if (!loadTemplate(path)) {
        templateNotRead(path, errno);
        return false;
    }
    for (int i = 0; i < names->Count(); ++i) {
        PlaceholderList->Add(names->Strings(i));
        ValueList->Add(values->Strings(i));
    }
    ReplacePlaceholders(TemplateLines);
    writeAndShowPage();
    showReport();
    return true;
}

void TFormWebPrint::WhenNoReportShown(std::function<void()> work) {
    if (!work) return;
    if (Modal())
        afterReport_.push_back(std::move(work));
    else
        work();
}

bool TFormWebPrint::HoldWhileReportShown(std::function<void()> again) {
    if (!FormWebPrint || !FormWebPrint->Modal()) return false;
    FormWebPrint->WhenNoReportShown(std::move(again));
    return true;
}

void TFormWebPrint::showReport() {
    std::exception_ptr failure;
    try {
        ShowModal();
    } catch (...) {
        failure = std::current_exception();
    }
    // What waited for the window runs once it is closed, each in the order asked; a failure of one
    // leaves the others to run and goes on up afterwards.
    std::exception_ptr later = RunQueuedWork(afterReport_);
    if (!failure) failure = later;
    if (failure) std::rethrow_exception(failure);
}

bool TFormWebPrint::MakeGraphReport(TLevelGraph* chart, const AnsiString& title, TDateTime date, bool showDate,
                                    const AnsiString& xName, const AnsiString& yName, const AnsiString& y2Name,
                                    const AnsiString& name1, TColor color1, const AnsiString& name2, TColor color2,
                                    const AnsiString& name3, TColor color3, const AnsiString& name4, TColor color4) {
    if (!chart) return false;
    const AnsiString templatePath = IncludeTrailingPathDelimiter(GetCurrentDir()) + "PrintWeb.html";
    if (!FileExists(templatePath)) {
        templateNotRead(templatePath, whyNoTemplate(templatePath));
        return false;
    }

    // The chart gets room for its scales in the picture, and its own settings back on every way out.
    struct Restore {
        TLevelGraph* g;
        bool showScaleX;
        int subHeight, subWidth;
        bool done = false;
        void now() {
            if (done) return;
            done = true;
            g->SetShowScaleX(showScaleX);
            g->SetGraphSubHeight(subHeight);
            g->SetGraphSubWidth(subWidth);
        }
        ~Restore() { now(); }
    } restore{chart, chart->ShowScaleX(), chart->GraphSubHeight(), chart->GraphSubWidth()};

    PlaceholderList->Clear();
    ValueList->Clear();
    TemplateLines->Clear();
    auto pair = [&](const AnsiString& n, const AnsiString& v) {
        PlaceholderList->Add(n);
        ValueList->Add(v);
    };
    pair("QRLabelTitle", title);
    pair("QRLabelDate", showDate ? FormatDateTime("dd.mm.yyyy", date) : AnsiString());
    pair("QRLabelYName", yName);
    pair("QRLabelY2Name", y2Name);
    pair("QRLabelXName", xName);
    const AnsiString names[4] = {name1, name2, name3, name4};
    const TColor colors[4] = {color1, color2, color3, color4};
    for (int i = 0; i < 4; ++i) pair("QRLabelG" + IntToStr(i + 1), names[i]);
    const char* markers[4] = {"#818181", "#828282", "#838383", "#848484"};
    for (int i = 0; i < 4; ++i) pair(markers[i], names[i].IsEmpty() ? AnsiString("#FFFFFF") : ColorToHtml(colors[i]));

    chart->SetShowScaleX(true);
    chart->SetGraphSubHeight(25);
    chart->SetGraphSubWidth(70);

    BitmapPath = IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFileName())) + "type_tmp" +
                 IntToStr(PageCounter) + ".BMP";
    DeleteFile(BitmapPath);
    chart->ExportImage(1000, 500, true);
    chart->Bitmap->SaveToFile(BitmapPath, "BMP");
    pair("type_tmp.BMP", BitmapPath);

    if (!loadTemplate(templatePath)) {
        templateNotRead(templatePath, errno);
        return false;
    }
    ReplacePlaceholders(TemplateLines);
    writeAndShowPage();
    // The on-screen chart is itself again before the report window shows.
    restore.now();
    showReport();
    return true;
}

void TFormWebPrint::ButPrintClick(TObject*) {
    printer_->SetTitle(Caption());
    PrintWebView(CppWebBrowser1, printer_.get(), true);
}

void TFormWebPrint::ButPageSetupClick(TObject*) { PageSetupDialog(printer_.get()); }

void TFormWebPrint::ButPreviewClick(TObject*) {
    printer_->SetTitle(Caption());
    PreviewWebView(CppWebBrowser1, printer_.get());
}

void TFormWebPrint::ButCloseClick(TObject*) {
    if (Modal()) SetModalResult(mrCancel);
    else Close();
}
