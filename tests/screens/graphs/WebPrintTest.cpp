// HTML reports: placeholder replacement, pages from templates (encodings, the page cycle, missing
// templates), the one-chart report, and printing, preview and page setup into PDF files.
#include "GraphsTestSupport.h"

#include "charts/LevelGraph.h"
#include "gui/QtGraphicsInternal.h"
#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/StoredFiles.h"
#include "testlib/StoredFiles.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QImage>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QTimer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using apptest::ReadFile;
using apptest::WriteFile;
using graphstest::GraphStation;
using testlib::PrintDialogs;

// Copies the strings of s into a vector, so whole pages compare with EXPECT_EQ and are printed
// when they differ.
std::vector<std::string> lines(TStrings* s) {
    std::vector<std::string> out;
    for (int i = 0; i < s->Count(); ++i) out.push_back(s->Strings(i).str());
    return out;
}

// Replaces both lists of the form, keeping name i and value i at the same index; an empty pairs
// leaves both lists empty.
void setPairs(TFormWebPrint* f, const std::vector<std::pair<std::string, std::string>>& pairs) {
    f->PlaceholderList->Clear();
    f->ValueList->Clear();
    for (auto& [n, v] : pairs) {
        f->PlaceholderList->Add(n);
        f->ValueList->Add(v);
    }
}

// The pairs are applied in list order, and each replaces only its first match, case-sensitively.
// For page "A" with A to "B-B" and then B to "C", the first pair gives "B-B" and the second
// changes only the first B, giving "C-B".
TEST_F(GraphStation, PlaceholdersReplaceTheirFirstOccurrenceInListOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> page;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::vector<std::string> want;
    } cases[] = {
        {"first occurrence only", {"QRLabelDate and QRLabelDate"}, {{"QRLabelDate", "15.03.2010"}},
         {"15.03.2010 and QRLabelDate"}},
        {"letter case matters", {"qrlabeldate"}, {{"QRLabelDate", "x"}}, {"qrlabeldate"}},
        {"absent placeholders are skipped", {"<b>QRLabelTitle</b>"}, {{"Missing", "x"}, {"QRLabelTitle", "Т"}},
         {"<b>Т</b>"}},
        {"a value may hold a later placeholder", {"A"}, {{"A", "B-B"}, {"B", "C"}}, {"C-B"}},
        {"lines stay lines", {"<p>pic1.BMP</p>", "", "<p>end</p>"}, {{"pic1.BMP", "/t/a.bmp"}},
         {"<p>/t/a.bmp</p>", "", "<p>end</p>"}},
        {"lists of different length change nothing", {"A B"}, {{"A", "1"}}, {"A B"}},
        {"a value is text, never markup",
         {"<td>QRLabelTitle</td><img src=\"pic.BMP\">"},
         {{"QRLabelTitle", "Зола <5%> & \"вода\" 'x'</td><script>"}, {"pic.BMP", "a\"b&c.bmp"}},
         {"<td>Зола &lt;5%&gt; &amp; &quot;вода&quot; &#39;x&#39;&lt;/td&gt;&lt;script&gt;</td>"
          "<img src=\"a&quot;b&amp;c.bmp\">"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TStringList page;
        for (auto& l : k.page) page.Add(l);
        setPairs(FormWebPrint, k.pairs);
        // For this case one extra value is added, so ValueList holds "1" and "2" against a single
        // name, and the page must stay "A B".
        if (std::string(k.what) == "lists of different length change nothing") FormWebPrint->ValueList->Add("2");
        FormWebPrint->ReplacePlaceholders(&page);
        EXPECT_EQ(lines(&page), k.want);
    }
    // With both lists empty, the page is left as it was.
    setPairs(FormWebPrint, {});
    TStringList page;
    page.Add("A");
    FormWebPrint->ReplacePlaceholders(&page);
    EXPECT_EQ(lines(&page), std::vector<std::string>{"A"});
}

// ColorToHtml writes a TColor, which keeps red in its low byte, as #RRGGBB. 0x00123456 has red
// 0x56, green 0x34 and blue 0x12, so it gives "#563412".
TEST_F(GraphStation, ColoursAsHtml) {
    struct Case {
        TColor color;
        std::string html;
    } cases[] = {{clRed, "#FF0000"}, {clBlue, "#0000FF"}, {0x00123456, "#563412"}, {clWhite, "#FFFFFF"}};
    for (const Case& k : cases) EXPECT_EQ(TFormWebPrint::ColorToHtml(k.color).str(), k.html);
    // clBtnFace is a system colour, so the expected text is built at run time from its RGB value.
    TColor face = ColorToRGB(clBtnFace);
    char want[8];
    std::snprintf(want, sizeof want, "#%02X%02X%02X", GetRValue(face), GetGValue(face), GetBValue(face));
    EXPECT_EQ(TFormWebPrint::ColorToHtml(clBtnFace).str(), want);
}

// A report page is made, shown modally and kept; the next four reports cycle through four files.
TEST_F(GraphStation, PagesCycleThroughFourFilesAndShowTheFilledTemplate) {
    // pic.BMP in the img tag is itself a placeholder, and it is replaced by the bitmap's path.
    WriteFile(dir / "Report.html",
              "<html><head><meta charset=\"utf-8\"></head><body><h1>QRLabelTitle</h1><p>QRLabelDate</p>"
              "<img src=\"pic.BMP\" width=\"500\" height=\"75\"></body></html>\n");
    // The bitmap is 1000 pixels wide, while the tag asks for 500. The check on imageWidth expects
    // the document's image resource to have the file's full 1000 pixels.
    TBitmap pic(1000, 150);
    pic.SaveToFile(AnsiString(dir / "Temp/FL_pic0.bmp"), "BMP");
    TStringList names, values;
    names.Add("QRLabelTitle");
    names.Add("QRLabelDate");
    names.Add("pic.BMP");
    values.Add("Графики флотации");
    values.Add("15.03.2010");
    values.Add(dir / "Temp/FL_pic0.bmp");

    // Only the first report's modal reads the text and the picture; the next four just close with
    // mrCancel, making five shows in all.
    guitest::ModalDriver modal;
    std::string shownText;
    int imageWidth = 0;
    modal.Then([&](TCustomForm* f) {
        shownText = FormWebPrint->CppWebBrowser1->PlainText().str();
        QImage img = FormWebPrint->CppWebBrowser1->Browser()->document()
                         ->resource(QTextDocument::ImageResource,
                                    QUrl::fromLocalFile(QString::fromStdString(dir / "Temp/FL_pic0.bmp")))
                         .value<QImage>();
        imageWidth = img.width();
        f->SetModalResult(mrCancel);
    });
    for (int i = 0; i < 4; ++i) modal.ThenClose(mrCancel);

    std::vector<std::string> written;
    // Five loads write Type1, Type2, Type3, Type0 and then Type1 again, so the page counter wraps
    // after four files and the fifth page reuses Type1.html.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Report.html"), &names, &values));
        written.push_back(ExtractFileName(FormWebPrint->PagePath()).str());
    }
    EXPECT_EQ(written, (std::vector<std::string>{"Type1.html", "Type2.html", "Type3.html", "Type0.html", "Type1.html"}));
    EXPECT_EQ(modal.Shown(), 5);
    EXPECT_NE(shownText.find("Графики флотации"), std::string::npos);
    EXPECT_NE(shownText.find("15.03.2010"), std::string::npos);
    EXPECT_EQ(imageWidth, 1000);
    // The second page stays on disk with its placeholders filled, including the picture's full
    // path in src.
    std::string page = ReadFile(dir / "Type2.html");
    EXPECT_NE(page.find("<h1>Графики флотации</h1>"), std::string::npos);
    EXPECT_NE(page.find("src=\"" + (dir / "Temp/FL_pic0.bmp") + "\""), std::string::npos);
}

// A missing template gives one box with the caption "Ошибка" and the error icon; its text names
// the path and the system's reason.
TEST_F(GraphStation, MissingTemplateOrUnpairedListsMakeNoPage) {
    guitest::MessageBoxRecorder boxes;
    TStringList names, values;
    names.Add("A");
    values.Add("1");
    EXPECT_FALSE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Nowhere.html"), &names, &values));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text, "Не могу открыть файл шаблона.\nНе удается прочитать файл \"" +
                                     AnsiString(dir / "Nowhere.html") + "\": нет такого файла или папки");
    EXPECT_EQ(boxes.Last().Caption, AnsiString("Ошибка"));
    EXPECT_EQ(boxes.Last().Flags & MB_ICONMASK, MB_ICONERROR);

    WriteFile(dir / "Report.html", "<p>A</p>\n");
    // names now holds two entries against one value. Both that and a null names list are refused
    // without any box, so the count stays at one and no page file appears.
    names.Add("B");
    EXPECT_FALSE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Report.html"), &names, &values));
    EXPECT_FALSE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Report.html"), nullptr, &values));
    EXPECT_EQ(boxes.Count(), 1);
    EXPECT_EQ(FormWebPrint->PageCounter, 0);
    EXPECT_FALSE(FileExists(AnsiString(dir / "Type1.html")));

    // A template there that cannot be read whole says why too.
    WriteFile(dir / "Huge.html", std::string(static_cast<std::size_t>(MaxStoredFileSize) + 1, ' '));
    TStringList one, oneValue;
    one.Add("A");
    oneValue.Add("1");
    // The template is one byte past MaxStoredFileSize, and the box gives the size limit as its
    // reason.
    EXPECT_FALSE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Huge.html"), &one, &oneValue));
    ASSERT_EQ(boxes.Count(), 2);
    EXPECT_EQ(boxes.Last().Text,
              "Не могу открыть файл шаблона.\nНе удается прочитать файл \"" + AnsiString(dir / "Huge.html") +
                  "\": файл больше 1 МБ");
    EXPECT_EQ(FormWebPrint->PageCounter, 0);
}

// The template is stored in Windows-1251 and says so in its meta tag. The page written from it
// keeps that encoding and is not valid UTF-8, while the browser shows the text decoded.
TEST_F(GraphStation, AWindows1251TemplateGetsItsPageInWindows1251) {
    std::string templ = Utf8ToCp1251(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"></head>"
        "<body><p>Отчёт: QRLabelTitle</p><p>QRLabelYName</p></body></html>\n");
    WriteFile(dir / "Old.html", templ);
    TStringList names, values;
    names.Add("QRLabelTitle");
    values.Add("Графики работы разгрузчиков");
    // A character Windows-1251 has not is shown as it is, not as '?'.
    names.Add("QRLabelYName");
    values.Add("Расход, м³/ч");
    guitest::ModalDriver modal;
    std::string shown;
    modal.Then([&](TCustomForm* f) {
        shown = FormWebPrint->CppWebBrowser1->PlainText().str();
        f->SetModalResult(mrCancel);
    });
    ASSERT_TRUE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Old.html"), &names, &values));
    std::string page = ReadFile(FormWebPrint->PagePath().str());
    EXPECT_NE(page.find(Utf8ToCp1251("Отчёт: Графики работы разгрузчиков")), std::string::npos);
    EXPECT_FALSE(IsValidUtf8(page));
    EXPECT_NE(shown.find("Отчёт: Графики работы разгрузчиков"), std::string::npos);
    // The superscript three, which Windows-1251 cannot hold, is written into the page as the
    // numeric reference &#179; between the encoded parts of the text.
    EXPECT_NE(page.find(Utf8ToCp1251("Расход, м") + "&#179;/" + Utf8ToCp1251("ч")), std::string::npos);
    EXPECT_NE(shown.find("Расход, м³/ч"), std::string::npos) << shown;
}

// ---- The one-chart report --------------------------------------------------------------------------

struct ReportChart {
    // The chart has no X scale, a sub height of 10 and a sub width of 40. It spans Y from 0 to
    // 1500 in steps of 150, and one day from 07:00 to 06:59:59 with two-hour X labels. The report
    // tests check that the first three of these settings are as set here afterwards.
    std::unique_ptr<TLevelGraph> g;
    ReportChart() {
        g = std::make_unique<TLevelGraph>(nullptr);
        g->SetBounds(0, 0, 764, 300);
        g->SetShowScaleX(false);
        g->SetGraphSubHeight(10);
        g->SetGraphSubWidth(40);
        g->SetYMax(1500);
        g->SetYLabelStep(150);
        g->SetXLabelStep(2 * OneHour);
        g->SetNewStartTime(EncodeDateTime(2010, 3, 15, 7, 0, 0, 0));
        g->SetNewStopTime(EncodeDateTime(2010, 3, 16, 6, 59, 59, 0));
        g->SetNewIntervalAccepted(true);
    }
};

TEST_F(GraphStation, GraphReportFillsTheTemplateAndGivesTheChartItsSettingsBack) {
    // Without this call MakeGraphReport finds no PrintWeb.html, as the test after this one shows.
    TemplateIntoProgramFolder("PrintWeb.html");
    ReportChart c;
    guitest::ModalDriver modal;
    modal.ThenClose(mrCancel);
    // Three named lines with red, blue and green are given, and the fourth name is left empty.
    ASSERT_TRUE(FormWebPrint->MakeGraphReport(c.g.get(), "Графики скорости разгрузчиков", EncodeDate(2010, 3, 15), false,
                                              "", "об/мин", "", "ТС №1", clRed, "ТС №2", clBlue, "ТС №3", clGreen,
                                              "", clBlack));
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_FALSE(c.g->ShowScaleX());
    EXPECT_EQ(c.g->GraphSubHeight(), 10);
    EXPECT_EQ(c.g->GraphSubWidth(), 40);

    // The chart picture is written as type_tmp0.BMP, 1000 by 500 pixels, with a white pixel at its
    // middle.
    EXPECT_EQ(FormWebPrint->BitmapPath.str(), dir / "type_tmp0.BMP");
    EXPECT_EQ(ExtractFileName(FormWebPrint->PagePath()).str(), "Type1.html");
    QImage picture(QString::fromStdString(dir / "type_tmp0.BMP"));
    EXPECT_EQ(picture.width(), 1000);
    EXPECT_EQ(picture.height(), 500);
    EXPECT_EQ(picture.pixelColor(500, 250).rgb() & 0xFFFFFF, 0xFFFFFFu);

    std::string page = ReadFile(FormWebPrint->PagePath().str());
    // The page must hold the HTML colours of the three lines and the title, unit and line name;
    // the strings in the second list must not appear in it at all.
    for (const char* want : {"#FF0000", "#0000FF", "#008000", "#FFFFFF", "Графики скорости разгрузчиков", "об/мин",
                             "ТС №3"})
        EXPECT_NE(page.find(want), std::string::npos) << want;
    for (const char* gone : {"#818181", "#848484", "QRLabelDate", "QRLabelG4", "type_tmp.BMP"})
        EXPECT_EQ(page.find(gone), std::string::npos) << gone;
}

// No template is put in place here, so the report fails with one box naming PrintWeb.html. The
// chart's settings, the page counter and the picture file stay untouched.
TEST_F(GraphStation, GraphReportWithoutItsTemplateSaysSoAndLeavesTheChartAlone) {
    ReportChart c;
    guitest::MessageBoxRecorder boxes;
    EXPECT_FALSE(FormWebPrint->MakeGraphReport(c.g.get(), "T", EncodeDate(2010, 3, 15), true, "", "об/мин", "", "a",
                                               clRed, "", clBlack, "", clBlack, "", clBlack));
    ASSERT_EQ(boxes.Count(), 1);
    EXPECT_EQ(boxes.Last().Text.Pos("Не могу открыть файл шаблона.\nНе удается прочитать файл \""), 1) << boxes.Last().Text;
    EXPECT_NE(boxes.Last().Text.Pos("PrintWeb.html\": нет такого файла или папки"), 0) << boxes.Last().Text;
    EXPECT_FALSE(c.g->ShowScaleX());
    EXPECT_EQ(c.g->GraphSubHeight(), 10);
    EXPECT_EQ(c.g->GraphSubWidth(), 40);
    EXPECT_EQ(FormWebPrint->PageCounter, 0);
    EXPECT_FALSE(FileExists(AnsiString(dir / "type_tmp0.BMP")));
}

// ---- Printing ------------------------------------------------------------------------------------------

TEST_F(GraphStation, PrintPreviewAndPageSetupGoThroughThePrinterIntoPdf) {
    TemplateIntoProgramFolder("PrintWeb.html");
    ReportChart c;
    std::string pdf = dir / "report.pdf";
    std::string landscape = dir / "landscape.pdf";
    PrintDialogs dialogs(pdf);
    guitest::ModalDriver modal;
    // Inside the shown report, the print, preview and page setup buttons are clicked in turn, each
    // with its dialog answered by dialogs. A direct PrintWebView into landscape.pdf follows, so
    // that it comes after the page setup.
    modal.Then([&](TCustomForm* f) {
        FormWebPrint->ButPrint->Click();
        FormWebPrint->ButPreview->Click();
        FormWebPrint->ButPageSetup->Click();
        FormWebPrint->WebPrinter()->SetOutputFileName(landscape);
        dialogs.printFromPreview = false;
        PrintWebView(FormWebPrint->CppWebBrowser1, FormWebPrint->WebPrinter(), false);
        f->SetModalResult(mrCancel);
    });
    ASSERT_TRUE(FormWebPrint->MakeGraphReport(c.g.get(), "Графики скорости разгрузчиков машины крупного класса",
                                              EncodeDate(2010, 3, 15), true, "", "об/мин", "", "ТС №1", clRed, "",
                                              clBlack, "", clBlack, "", clBlack));
    // One dialog is counted for each of the three buttons.
    EXPECT_EQ(dialogs.Shown(), 3);
    EXPECT_GE(dialogs.previewPages, 1);

    ASSERT_GE(testlib::PdfPages(pdf), 1);
    std::string text = testlib::PdfText(pdf);
    for (const char* want : {"Графики скорости разгрузчиков машины крупного класса", "15.03.2010", "об/мин", "ТС №1"})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    // pdfimages -list prints one row for each picture in the PDF, with "image" in its type column,
    // so finding it means the chart went in as a picture.
    std::string images = testlib::Run("pdfimages -list '" + pdf + "' 2>/dev/null");
    EXPECT_NE(images.find("image"), std::string::npos) << images;

    std::string info = testlib::Run("pdfinfo '" + landscape + "' 2>/dev/null");
    auto at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    double w = 0, h = 0;
    // pdfinfo reports "Page size: W x H pts"; the file printed after the page setup must be wider
    // than it is tall.
    std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
    EXPECT_GT(w, h);
}

// A print that could not get into its PDF file (the print button, or the print from the preview) is
// said in one box with the file and why, never left as if it had been printed; the next print into a
// file that can be written goes through.
TEST_F(GraphStation, APrintIntoAFileThatCannotBeWrittenSaysWhy) {
    TemplateIntoProgramFolder("PrintWeb.html");
    ReportChart c;
    // The folder named taken.pdf makes the second case's output name a directory.
    ForceDirectories(AnsiString(dir / "taken.pdf"));
    struct Case {
        const char* what;
        std::string pdf;
        const char* why;
    } cases[] = {
        {"a folder that is not there", dir / "missing/report.pdf", "нет такого файла или папки"},
        {"a folder bearing the name", dir / "taken.pdf", "это папка, а не файл"},
    };
    const std::string good = dir / "report.pdf";
    // In each case the print button and the preview's print both fail, giving two boxes with the
    // same exact text. The direct PrintWebView call with true throws EPrinter instead, adding no
    // box. Then a print into the writable good file must succeed.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        PrintDialogs dialogs(k.pdf);
        dialogs.printFromPreview = true;
        guitest::MessageBoxRecorder boxes;
        guitest::ModalDriver modal;
        modal.Then([&](TCustomForm* f) {
            guitest::Click(FormWebPrint->ButPrint);
            guitest::Click(FormWebPrint->ButPreview);
            // The direct call says it as well.
            EXPECT_THROW(PrintWebView(FormWebPrint->CppWebBrowser1, FormWebPrint->WebPrinter(), true), EPrinter);
            FormWebPrint->WebPrinter()->SetOutputFileName(good);
            EXPECT_TRUE(PrintWebView(FormWebPrint->CppWebBrowser1, FormWebPrint->WebPrinter(), false));
            f->SetModalResult(mrCancel);
        });
        ASSERT_TRUE(FormWebPrint->MakeGraphReport(c.g.get(), "Отчёт", EncodeDate(2010, 3, 15), true, "", "об/мин", "",
                                                  "ТС №1", clRed, "", clBlack, "", clBlack, "", clBlack));
        const AnsiString want = "Не удается записать файл \"" + AnsiString(k.pdf) + "\": " + k.why + ".";
        ASSERT_EQ(boxes.Count(), 2);
        for (const auto& box : boxes.Boxes()) EXPECT_EQ(box.Text, want);
        EXPECT_GE(testlib::PdfPages(good), 1);
        // The good file is removed, so the next case's page check is met only by a new print.
        DeleteFile(AnsiString(good));
    }
}

// A print into a PDF file that the disk takes only part of (the print button, and the print from the
// preview) is said in a box and leaves the file that was there as it was, with nothing beside it; a
// whole print then replaces the file.
TEST_F(GraphStation, APrintTheDiskCutsShortLeavesTheFileThatWasThere) {
    TemplateIntoProgramFolder("PrintWeb.html");
    ReportChart c;
    const std::string out = dir / "out";
    std::filesystem::create_directories(out);
    const std::string pdf = out + "/report.pdf";
    WriteFile(pdf, "the last report");
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename());
        return names;
    };
    PrintDialogs dialogs(pdf);
    dialogs.printFromPreview = true;
    guitest::MessageBoxRecorder boxes;
    guitest::ModalDriver modal;
    modal.Then([&](TCustomForm* f) {
        {
            // While full is in scope, files are limited to 20000 bytes, so both prints are cut
            // short. The old file must keep its text, and no second file may remain in the folder.
            testlib::FileSizeLimit full(20000);
            EXPECT_TRUE(full.Set());
            guitest::Click(FormWebPrint->ButPrint);
            guitest::Click(FormWebPrint->ButPreview);
        }
        EXPECT_EQ(ReadFile(pdf), "the last report");
        EXPECT_EQ(entries(), std::vector<std::string>{"report.pdf"});
        dialogs.printFromPreview = false;
        // With the limit gone, the print button writes a whole report over the old file.
        guitest::Click(FormWebPrint->ButPrint);
        f->SetModalResult(mrCancel);
    });
    ASSERT_TRUE(FormWebPrint->MakeGraphReport(c.g.get(), "Отчёт", EncodeDate(2010, 3, 15), true, "", "об/мин", "",
                                              "ТС №1", clRed, "", clBlack, "", clBlack, "", clBlack));
    // The box for a cut-short print names the file but gives no reason after it.
    for (const auto& box : boxes.Boxes()) EXPECT_EQ(box.Text, "Не удается записать файл \"" + AnsiString(pdf) + "\"");
    EXPECT_EQ(boxes.Count(), 2);
    EXPECT_NE(testlib::PdfText(pdf).find("15.03.2010"), std::string::npos);
    EXPECT_GT(ReadFile(pdf).size(), 20000u);
    EXPECT_EQ(entries(), std::vector<std::string>{"report.pdf"});
}

// A chart picture in a folder whose name holds what ends or changes a name's path (# ? %) is printed
// with the report; the same characters in a text of the page stay as they are.
TEST_F(GraphStation, APictureInAFolderWithHashOrPercentInItsNameIsPrinted) {
    // The folder names hold #, ?, %, and %41, which would read as a percent escape if a path were
    // taken as a URL. Each folder gets its own red 200 by 100 picture.
    for (const char* folder : {"Temp", "ОФ #2", "Отчёты%41", "что?", "100%"}) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(dir / folder);
        const AnsiString picPath = AnsiString(dir / (std::string(folder) + "/DIV_pic0.bmp"));
        TBitmap pic(200, 100);
        pic.Canvas()->Brush()->SetColor(clRed);
        pic.Canvas()->FillRect(TRect(0, 0, 200, 100));
        pic.SaveToFile(picPath, "BMP");
        TStringList names, values;
        // The title holds the same characters as plain text, and they must reach the PDF
        // unchanged.
        for (auto [n, v] : {std::pair<const char*, AnsiString>{"QRLabelTitle", "Смена #2 (50%?)"},
                            {"QRLabelDate", "15.03.2010"},
                            {"pic1.BMP", picPath}}) {
            names.Add(n);
            values.Add(v);
        }
        const std::string pdf = dir / "report.pdf";
        PrintDialogs dialogs(pdf);
        guitest::ModalDriver modal;
        modal.Then([&](TCustomForm* f) {
            guitest::Click(FormWebPrint->ButPrint);
            f->SetModalResult(mrCancel);
        });
        ASSERT_TRUE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Template/PrintWeb1.html"), &names, &values));
        EXPECT_NE(testlib::PdfText(pdf).find("Смена #2 (50%?)"), std::string::npos);
        const std::string images = testlib::Run("pdfimages -list '" + pdf + "' 2>/dev/null");
        // pdfimages lists width and height in columns, so "200   100" is the red picture at full
        // size.
        EXPECT_NE(images.find("200   100"), std::string::npos) << images;
        std::filesystem::remove(pdf);
    }
}

// The same picture path is rewritten red and then lime, one report each. The second report must
// show lime, so the image shown for the path is not the one read the first time.
TEST_F(GraphStation, ASecondReportShowsTheRewrittenPictureNotTheOldOne) {
    WriteFile(dir / "Pic.html", "<html><body><img src=\"pic.BMP\" width=\"200\" height=\"100\"></body></html>\n");
    AnsiString picPath = AnsiString(dir / "Temp/HS_pic0.bmp");
    TStringList names, values;
    names.Add("pic.BMP");
    values.Add(picPath);
    guitest::ModalDriver modal;
    std::vector<TColor> seen;
    for (int i = 0; i < 2; ++i) {
        modal.Then([&](TCustomForm* f) {
            guitest::Pump(50);
            QImage shot = guitest::Grab(FormWebPrint->CppWebBrowser1);
            bool red = false, green = false;
            // Every third pixel is sampled. A report counts as red or lime only if that colour
            // alone is seen, and as black if both or neither are.
            for (int y = 0; y < shot.height(); y += 3)
                for (int x = 0; x < shot.width(); x += 3) {
                    TColor c = guitest::PixelOf(shot, x, y);
                    red = red || c == clRed;
                    green = green || c == clLime;
                }
            seen.push_back(red && !green ? clRed : green && !red ? clLime : clBlack);
            f->SetModalResult(mrCancel);
        });
    }
    for (TColor fill : {clRed, clLime}) {
        TBitmap pic(200, 100);
        pic.Canvas()->Brush()->SetColor(fill);
        pic.Canvas()->FillRect(TRect(0, 0, 200, 100));
        pic.SaveToFile(picPath, "BMP");
        ASSERT_TRUE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Pic.html"), &names, &values));
    }
    EXPECT_EQ(seen, (std::vector<TColor>{clRed, clLime}));
}

// The bed-height report's three charts, of known lines: the frame (two pixels) and a grid line (one
// pixel) every Step pixels; names and values fill Template/PrintWeb3.html with them.
constexpr int ChartW = 1000, ChartH = 200, Step = 50;
// Three white 1000 by 200 bitmaps are made, each with a two-pixel black frame and one-pixel
// vertical lines every 50 pixels. They are entered under the names pic1_tmp.BMP to pic3_tmp.BMP.
void chartsOfKnownLines(const std::string& dir, TStringList& names, TStringList& values) {
    constexpr int W = ChartW, H = ChartH;
    names.Add("QRLabelTitle");
    values.Add("Графики высоты постели");
    for (int i = 0; i < 3; ++i) {
        TBitmap pic(W, H);
        TCanvas* c = pic.Canvas();
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect(0, 0, W, H));
        c->Brush()->SetColor(clBlack);
        for (const TRect& r : {TRect(0, 0, W, 2), TRect(0, H - 2, W, H), TRect(0, 0, 2, H), TRect(W - 2, 0, W, H)})
            c->FillRect(r);
        // The grid stops short of the right frame, x < 998, so the lines stand at 50, 100, up to
        // 950: nineteen of them.
        for (int x = Step; x < W - 2; x += Step) c->FillRect(TRect(x, 0, x + 1, H));
        const AnsiString path = AnsiString(dir + "/HS_pic" + std::to_string(i) + ".bmp");
        pic.SaveToFile(path, "BMP");
        names.Add("pic" + IntToStr(i + 1) + "_tmp.BMP");
        values.Add(path);
    }
}

// The preview dialog once it shows (called again until it does, for a while).
void whenThePreviewShows(const std::function<void(QPrintPreviewDialog*)>& then, int tries = 0) {
    // If the preview is not yet up, the check is retried every 10 ms up to 1000 times. After that
    // it gives up and then is never called.
    auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
    if (dlg && dlg->isVisible()) {
        guitest::Settle();
        then(dlg);
    } else if (tries < 1000) {
        QTimer::singleShot(10, [then, tries] { whenThePreviewShows(then, tries + 1); });
    }
}

// The bed-height report's preview, as the operator opens it: a window that shows a whole page, and on
// it every line of every chart (their frames of two pixels, grid lines of one), which the page's
// smaller pictures must not lose to sampling.
TEST_F(GraphStation, ThePreviewShowsAWholePageWithEveryLineOfEveryChart) {
    constexpr int W = ChartW;
    TStringList names, values;
    chartsOfKnownLines(dir.Path(), names, values);
    // Here 2 + (1000 - 2 - 1) / 50 = 2 + 19 = 21: the frame's left and right sides plus the
    // nineteen grid lines.
    const int linesPerChart = 2 + (W - 2 - 1) / Step;  // the frame's sides and the grid lines

    QImage shot;
    QSize shown;
    guitest::ModalDriver modal;
    modal.Then([&](TCustomForm* f) {
        // This is scheduled before the click, because the preview opens modally and blocks the
        // click. The retry timer then fires inside the preview's own event loop.
        whenThePreviewShows([&](QPrintPreviewDialog* dlg) {
            shown = dlg->size();
            if (auto* pages = dlg->findChild<QGraphicsView*>()) shot = pages->viewport()->grab().toImage();
            dlg->reject();
        });
        FormWebPrint->ButPreview->Click();
        f->SetModalResult(mrCancel);
    });
    ASSERT_TRUE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Template/PrintWeb3.html"), &names, &values));
    ASSERT_FALSE(shot.isNull());

    // Nine tenths of the screen's height.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_GE(shown.height(), area.height() * 85 / 100);
    // The page: the white there is, whole inside the view.
    int left = shot.width(), right = -1, top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left);
    EXPECT_GT(left, 0);
    EXPECT_GT(top, 0);
    EXPECT_LT(right, shot.width() - 1);
    EXPECT_LT(bottom, shot.height() - 1);
    EXPECT_GE(bottom - top, shot.height() * 3 / 4);

    // Ink on the page: the charts and the rules above and below them (no text is that long).
    auto ink = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 240; };
    // Columns of ink in all three charts: each vertical line of a chart, in all three.
    std::vector<int> inkInColumn(static_cast<std::size_t>(shot.width()));
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y) inkInColumn[static_cast<std::size_t>(x)] += ink(x, y) ? 1 : 0;
    // A column counts where its ink rises above two thirds of the tallest column, so a two-pixel
    // frame side counts once. Columns shared by all three stacked charts are the ones that reach
    // that height.
    const int tallest = *std::max_element(inkInColumn.begin(), inkInColumn.end());
    int columns = 0;
    for (int x = left; x <= right; ++x)
        if (inkInColumn[static_cast<std::size_t>(x)] > tallest * 2 / 3 &&
            inkInColumn[static_cast<std::size_t>(x - 1)] <= tallest * 2 / 3)
            ++columns;
    EXPECT_EQ(columns, linesPerChart);
    // Rows of ink across a chart: its top and bottom sides, three times.
    int widest = 0;
    std::vector<int> inkInRow(static_cast<std::size_t>(shot.height()));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) inkInRow[static_cast<std::size_t>(y)] += ink(x, y) ? 1 : 0;
        widest = std::max(widest, inkInRow[static_cast<std::size_t>(y)]);
    }
    int rows = 0;
    // A row counts where its ink rises above half the widest row, which the top and bottom sides
    // of each chart do: six in all.
    for (int y = top; y <= bottom; ++y)
        if (inkInRow[static_cast<std::size_t>(y)] > widest / 2 && inkInRow[static_cast<std::size_t>(y - 1)] <= widest / 2)
            ++rows;
    EXPECT_EQ(rows, 3 * 2);
}

// The size of each picture in a PDF file, in its pixels (pdfimages -list: width and height).
std::vector<std::pair<int, int>> pictureSizes(const std::string& pdf) {
    std::vector<std::pair<int, int>> sizes;
    std::istringstream list(testlib::Run("pdfimages -list '" + pdf + "' 2>/dev/null"));
    std::string line;
    // Rows whose first fields are not page, number, type, width and height, such as the header,
    // fail to parse and are skipped.
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        int page = 0, num = 0, width = 0, height = 0;
        std::string type;
        if (fields >> page >> num >> type >> width >> height && type == "image") sizes.emplace_back(width, height);
    }
    return sizes;
}

// A report printed from its preview, as the operator does it (the preview's print button, then the
// print dialog's OK), sends its charts to paper as a direct print does, every pixel of them: only the
// preview's own pages show them at the size they have on screen.
TEST_F(GraphStation, APrintFromThePreviewHasThePicturesOfADirectPrint) {
    TStringList names, values;
    chartsOfKnownLines(dir.Path(), names, values);
    const std::string direct = dir / "direct.pdf", fromPreview = dir / "from-preview.pdf";
    bool printPressed = false, dialogAnswered = false;
    // A std::function lets answer schedule itself again through a reference to this variable.
    std::function<void(int)> answer;  // the print dialog the preview's button opens, answered with OK
    guitest::ModalDriver modal;
    modal.Then([&](TCustomForm* f) {
        TPrinter* printer = FormWebPrint->WebPrinter();
        printer->SetOutputFileName(direct);
        PrintWebView(FormWebPrint->CppWebBrowser1, printer, false);
        printer->SetOutputFileName(fromPreview);
        whenThePreviewShows([&](QPrintPreviewDialog* dlg) {
            // The action's text is translated the way the preview's own button is, so the match
            // holds in any language.
            const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
            QAction* button = nullptr;
            for (QAction* a : dlg->findChildren<QAction*>())
                if (a->text() == print) button = a;
            // If no print action is found, the preview is closed and printPressed stays false,
            // which fails the assertion after the load.
            if (!button) {
                dlg->reject();
                return;
            }
            answer = [&, dlg](int tries) {
                auto* printDialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                if (printDialog && printDialog != static_cast<QWidget*>(dlg) && printDialog->isVisible()) {
                    dialogAnswered = true;
                    printDialog->accept();
                } else if (tries < 1000) {
                    // The timer keeps only a reference to answer, which lives in the test's scope
                    // until LoadReportTemplate returns.
                    QTimer::singleShot(10, [&answer, tries] { answer(tries + 1); });
                }
            };
            // The timer is set before the trigger, because the trigger opens the print dialog
            // modally and does not return until it closes.
            QTimer::singleShot(0, [&answer] { answer(0); });
            printPressed = true;
            button->trigger();
        });
        FormWebPrint->ButPreview->Click();
        f->SetModalResult(mrCancel);
    });
    ASSERT_TRUE(FormWebPrint->LoadReportTemplate(AnsiString(dir / "Template/PrintWeb3.html"), &names, &values));
    ASSERT_TRUE(printPressed);
    ASSERT_TRUE(dialogAnswered);

    // Both PDFs must hold three pictures, each with the charts' full 1000 by 200 pixels.
    const std::vector<std::pair<int, int>> wanted(3, {ChartW, ChartH});
    EXPECT_EQ(pictureSizes(direct), wanted);
    EXPECT_EQ(pictureSizes(fromPreview), wanted);
}

}  // namespace
