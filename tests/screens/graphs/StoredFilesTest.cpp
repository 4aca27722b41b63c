// A graph screen's scale file, a report template and the pictures a report page names, when a FIFO
// stands under the name (or a file larger than a stored file may be): each is refused at once, the
// scales stay as they were, a template so named is reported as one that cannot be opened, and a page
// shows such a picture as a missing one.
#include "GraphsTestSupport.h"

#include "charts/LevelGraph.h"
#include "gui/WinApi.h"
#include "rtl/FileUtils.h"
#include "rtl/IniFiles.h"
#include "screens/graphs/GraphScales.h"
#include "testlib/StoredFiles.h"

#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using graphstest::GraphStation;

// Both names run in turn inside ReadsAtOnce, which is given the FIFO each time: the FIFO itself,
// then an ordinary file made one byte longer than MaxStoredFileSize.
TEST_F(GraphStation, AScaleFileThatIsAFifoOrOversizedIsReadAtOnceAsMissing) {
    const testlib::Fifo fifo(dir / "GraphTS_K.INI");
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(testlib::MakeOversizedFile(dir / "big.INI"));
    std::unique_ptr<TForm> form(new TForm(nullptr));
    auto* g = new TLevelGraph(form.get());
    g->SetName("LevelGraphN");
    // The scales are set before any file is read, so the two checks after each path show that a
    // refused file changed neither the maximum of 150 nor the label step of 25.
    g->SetYMax(150);
    g->SetYLabelStep(25);
    for (const std::string& path : {fifo.Path(), dir / "big.INI"}) {
        SCOPED_TRACE(path);
        testlib::ReadsAtOnce(fifo, [&] {
            TIniFile ini(path.c_str());
            LoadGraphScales(&ini, form.get());
            // LoadLimitSections takes an array of graphs and its length; here that is the one
            // graph g.
            LoadLimitSections(&ini, &g, 1);
            // Saving into a name the reader refused throws EIniFileException instead of returning
            // quietly.
            EXPECT_THROW(SaveGraphScales(&ini, form.get()), EIniFileException);
        });
        EXPECT_EQ(g->YMax(), 150);
        EXPECT_EQ(g->YLabelStep(), 25);
    }
    // After the loop the oversized file is still one byte past the limit, so the failed save
    // neither truncated nor rewrote it.
    EXPECT_EQ(FileSizeOf((dir / "big.INI").c_str()), MaxStoredFileSize + 1);
}

// Both ways of reading a template are tried: LoadReportTemplate on Report.html directly, and
// MakeGraphReport, which reads PrintWeb.html, here also a FIFO.
TEST_F(GraphStation, AReportTemplateThatIsAFifoCannotBeOpenedAndSaysSoAtOnce) {
    const testlib::Fifo report(dir / "Report.html");
    const testlib::Fifo printWeb(dir / "PrintWeb.html");
    ASSERT_TRUE(report.Made() && printWeb.Made());
    // Every box shown while boxes is alive is counted; exactly two are expected, one for each
    // refused template.
    guitest::MessageBoxRecorder boxes;
    TStringList names, values;
    names.Add("QRLabelTitle");
    values.Add("Отчет");
    testlib::ReadsAtOnce(report, [&] {
        EXPECT_FALSE(FormWebPrint->LoadReportTemplate(report.Path().c_str(), &names, &values));
    });
    TLevelGraph chart(nullptr);
    chart.SetBounds(0, 0, 300, 150);
    testlib::ReadsAtOnce(printWeb, [&] {
        EXPECT_FALSE(FormWebPrint->MakeGraphReport(&chart, "T", EncodeDate(2010, 3, 15), true, "", "об/мин", "", "a",
                                                   clRed, "", clBlack, "", clBlack, "", clBlack));
    });
    ASSERT_EQ(boxes.Count(), 2);
    for (const auto& box : boxes.Boxes()) {
        // Each box starts with the fixed text for a template that cannot be opened and the opening
        // quote of its path, and its reason says the file is not an ordinary one.
        EXPECT_EQ(box.Text.Pos("Не могу открыть файл шаблона.\nНе удается прочитать файл \""), 1) << box.Text;
        EXPECT_NE(box.Text.Pos("это не обычный файл"), 0) << box.Text;
    }
    // No page file was written for either template, so the page counter is still zero.
    EXPECT_EQ(FormWebPrint->PageCounter, 0);
}

// The template is an ordinary file and opens; only pic.BMP is a FIFO, and nowhere.BMP does not
// exist at all, which gives the look of a missing picture to compare against.
TEST_F(GraphStation, APictureAReportNamesThatIsAFifoShowsAsAMissingOneAtOnce) {
    const testlib::Fifo fifo(dir / "pic.BMP");
    ASSERT_TRUE(fifo.Made());
    apptest::WriteFile(dir / "Report.html",
                       "<html><head><meta charset=\"utf-8\"></head><body><h1>QRLabelTitle</h1>"
                       "<img src=\"pic.BMP\" width=\"500\" height=\"75\"><img src=\"nowhere.BMP\"></body></html>\n");
    TStringList names, values;
    names.Add("QRLabelTitle");
    values.Add("Графики флотации");
    guitest::ModalDriver modal;
    std::string shownText;
    bool pictureShown = true;
    // This runs while the filled page is shown modally, and closes it with mrCancel afterwards.
    modal.Then([&](TCustomForm* f) {
        QTextDocument* doc = FormWebPrint->CppWebBrowser1->Browser()->document();
        (void)doc->size();  // laid out: the picture asked for
        // Fetches the image the laid-out document holds for a local path.
        auto picture = [&](const std::string& path) {
            return doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(QString::fromStdString(path)))
                .value<QImage>();
        };
        // The FIFO picture counts as shown only if its image differs from the one given for the
        // absent file.
        pictureShown = picture(fifo.Path()) != picture(dir / "nowhere.BMP");
        shownText = FormWebPrint->CppWebBrowser1->PlainText().str();
        f->SetModalResult(mrCancel);
    });
    // The page must still open and be shown once, with its title replaced, although one of its
    // pictures could not be read.
    testlib::ReadsAtOnce(fifo, [&] {
        EXPECT_TRUE(FormWebPrint->LoadReportTemplate((dir / "Report.html").c_str(), &names, &values));
    });
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_FALSE(pictureShown);
    EXPECT_NE(shownText.find("Графики флотации"), std::string::npos);
}

}  // namespace
