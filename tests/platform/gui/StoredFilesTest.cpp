// Pictures, page pictures and report pages when a FIFO stands under the file's name, or a file larger
// than a stored file may be: each reader refuses it at once, and a page shows without such a picture
// while the pictures beside it still show.
#include "gui/Forms.h"
#include "gui/Graphics.h"
#include "gui/WebView.h"
#include "rtl/FileUtils.h"
#include "testlib/StoredFiles.h"
#include "testlib/TempDir.h"
#include "testlib/gui/GuiHarness.h"

#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StoredPictures, AFifoOrAnOversizedPictureFileIsRefusedAtOnce) {
    testlib::TempDir dir;
    const testlib::Fifo fifo(dir / "picture.bmp");
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(testlib::MakeFileOfSize(dir / "big.bmp", MaxStoredPictureSize + 1));
    for (const std::string& path : {fifo.Path(), dir / "big.bmp"}) {
        SCOPED_TRACE(path);
        testlib::ReadsAtOnce(fifo, [&] {
            TBitmap bitmap;
            EXPECT_THROW(bitmap.LoadFromFile(path.c_str()), EFOpenError);
            TPicture picture;
            EXPECT_THROW(picture.LoadFromFile(path.c_str()), EFOpenError);
            TMetafile page;
            EXPECT_THROW(page.LoadFromFile(path.c_str()), EInvalidGraphic);
        });
    }
}

// A report page, and the pictures a page names: the one beside it that is a picture shows, a FIFO and
// an oversized file show as a missing picture does, and none is waited on (nor opened by the toolkit
// itself, which would look for the name in the current folder).
TEST(StoredPictures, APageAndThePicturesItNamesAreReadOnlyFromRegularFiles) {
    guitest::EnsureApp();
    testlib::ScratchCurrentDir dir;
    const testlib::Fifo fifo(dir / "fifo.bmp");
    ASSERT_TRUE(fifo.Made());
    const testlib::Fifo page(dir / "Type1.html");
    ASSERT_TRUE(page.Made());
    ASSERT_TRUE(testlib::MakeFileOfSize(dir / "big.bmp", MaxStoredPictureSize + 1));
    TBitmap shown(30, 20);
    shown.SaveToFile((dir / "shown.bmp").c_str(), "BMP");
    testlib::WriteFile(dir / "Report.html",
                       "<html><body><p>Отчет</p><img src=\"shown.bmp\"><img src=\"fifo.bmp\"><img src=\"big.bmp\">"
                       "<img src=\"missing.bmp\"></body></html>");
    TForm form(nullptr);
    auto* view = new TWebView(&form);
    view->SetParent(&form);
    testlib::ReadsAtOnce(page, [&] { EXPECT_FALSE(view->Navigate(page.Path().c_str())); });
    testlib::ReadsAtOnce(fifo, [&] {
        ASSERT_TRUE(view->Navigate((dir / "Report.html").c_str()));
        QTextDocument* doc = view->Browser()->document();
        (void)doc->size();  // laid out: every picture asked for
        auto picture = [&](const char* name) {
            return doc->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(QString::fromStdString(dir / name)))
                .value<QImage>();
        };
        EXPECT_EQ(picture("shown.bmp").width(), 30);
        EXPECT_NE(picture("missing.bmp"), picture("shown.bmp"));
        EXPECT_EQ(picture("fifo.bmp"), picture("missing.bmp"));
        EXPECT_EQ(picture("big.bmp"), picture("missing.bmp"));
    });
    EXPECT_NE(view->PlainText().Pos("Отчет"), 0);
}

}  // namespace
