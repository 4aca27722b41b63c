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

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// A picture or a page written where a report will read it replaces the file in one step: a FIFO under
// the name is refused at once, and a write that fails on the way (a full disk) says so and leaves the
// old picture whole.
TEST(StoredPictures, AWriteReplacesThePictureWholeOrLeavesTheOldOne) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    const testlib::Fifo fifo(dir / "fifo.bmp");
    ASSERT_TRUE(fifo.Made());
    TBitmap small;
    small.SetSize(4, 4);
    TBitmap large;
    large.SetSize(400, 300);  // 360 KB as a BMP
    TMetafile page;
    page.SetWidth(200);
    page.SetHeight(100);
    struct Writer {
        const char* name;
        std::function<void(const AnsiString&)> write;
    } writers[] = {
        {"TBitmap", [&](const AnsiString& p) { large.SaveToFile(p, "BMP"); }},
        {"TMetafile", [&](const AnsiString& p) { page.SaveToFile(p); }},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        testlib::ReadsAtOnce(fifo, [&] { EXPECT_THROW(w.write(fifo.Path().c_str()), EFCreateError); });
        const AnsiString path = (dir / "type_tmp0.BMP").c_str();
        small.SaveToFile(path, "BMP");
        const std::string before = testlib::ReadFile(path.str());
        {
            testlib::FileSizeLimit limit(12);  // less than any picture's header
            ASSERT_TRUE(limit.Set());
            EXPECT_THROW(w.write(path), EFCreateError);
        }
        EXPECT_EQ(testlib::ReadFile(path.str()), before);
        ASSERT_NO_THROW(w.write(path));
        EXPECT_NE(testlib::ReadFile(path.str()), before);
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

// A page's own numbers: a picture's sides, a line's height, a table's or a cell's padding, spacing,
// border and margin. Beyond a sheet they are taken to TWebView::MaxPageLength: the page lays out at once
// (a padding of 10^8 kept the layout going for good, a picture of 10^9 pixels made the page's height
// overflow) and prints on a few sheets (a line 10^8 % high took 12467). A template's sizes stay.
TEST(StoredPages, APagesLengthsAreBoundedToASheetAndItsOwnSizesKept) {
    guitest::EnsureApp();
    testlib::ScratchCurrentDir dir;
    TBitmap shown(30, 20);
    shown.SaveToFile((dir / "shown.bmp").c_str(), "BMP");
    constexpr double bound = TWebView::MaxPageLength;
    const struct {
        const char* html;
        double height;  // the page's height as laid out (a picture and the body's margins), or 0: bounded
    } cases[] = {
        {"<img src=\"shown.bmp\" width=\"620\" height=\"310\">", 318},
        {"<img src=\"shown.bmp\" width=\"1000000000\" height=\"1000000000\">", bound + 8},
        {"<img src=\"shown.bmp\" width=\"30\" height=\"2000000\">", bound + 8},
        {"<img src=\"shown.bmp\" width=\"-5\" height=\"nan\">", 0},
        {"<p style=\"line-height:100000000px\">x</p>", 0},
        {"<p style=\"line-height:100000000%\">x</p>", 0},
        {"<p style=\"margin-top:100000000px; text-indent:100000000px\">x</p>", 0},
        {"<table cellpadding=\"100000000\"><tr><td>x</td></tr></table>", 0},
        {"<table cellspacing=\"100000000\" border=\"100000000\"><tr><td>x</td></tr></table>", 0},
        {"<table style=\"margin:100000000px\"><tr><td>x</td></tr></table>", 0},
        {"<table><tr><td>y</td><td style=\"padding:100000000px\">x</td></tr></table>", 0},
    };
    TForm form(nullptr);
    auto* view = new TWebView(&form);
    view->SetParent(&form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        testlib::WriteFile(dir / "Type1.html", std::string("<html><body>") + c.html + "</body></html>");
        ASSERT_TRUE(view->Navigate((dir / "Type1.html").c_str()));
        QTextDocument* doc = view->Browser()->document();
        const QSizeF size = doc->size();
        EXPECT_GT(size.width(), 0);
        EXPECT_LE(size.width(), 8 * bound);
        if (c.height > 0) {
            EXPECT_DOUBLE_EQ(size.height(), c.height);
        }
        EXPECT_GT(size.height(), 0);
        EXPECT_LE(size.height(), 8 * bound);
        doc->setPageSize(QSizeF(794, 1123));  // an A4 sheet at 96 pixels to the inch
        EXPECT_GE(doc->pageCount(), 1);
        EXPECT_LE(doc->pageCount(), 32);
    }
}

// What a page names costs what the page's bounds allow, however many names it holds: one file under
// other spellings is read again for each, and a 1 MB template names a thousand. Its pictures show until
// their pixels or their bytes are spent (a picture of 48 KB took 64 MB each time), then as missing; a
// style sheet past the texts' megabyte is not read (a megabyte's sheet took a third of a second each
// time).
TEST(StoredPages, WhatAPageNamesIsReadWithinThePagesBounds) {
    guitest::EnsureApp();
    testlib::ScratchCurrentDir dir;
    QImage wide(2048, 2048, QImage::Format_RGB32);
    wide.fill(Qt::white);
    ASSERT_TRUE(wide.save(QString::fromStdString(dir / "wide.png"), "PNG"));
    TBitmap heavy(1024, 512);
    heavy.SaveToFile((dir / "heavy.bmp").c_str(), "BMP");
    const long long heavySize = FileSizeOf((dir / "heavy.bmp").c_str());
    ASSERT_GT(heavySize, MaxStoredPictureSize / 8);
    const struct {
        const char* file;
        long long shown;  // then one name more, shown as missing
    } pictures[] = {
        {"wide.png", TWebView::MaxPagePicturePixels / (2048 * 2048)},
        {"heavy.bmp", TWebView::MaxPagePictureBytes / heavySize},
    };
    TForm form(nullptr);
    auto* view = new TWebView(&form);
    view->SetParent(&form);
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.file);
        std::string html = "<html><body>";
        for (long long i = 0; i <= p.shown; ++i)
            html += "<img src=\"" + std::string(p.file) + "?" + std::to_string(i) + "\">";
        testlib::WriteFile(dir / "Type1.html", html + "</body></html>");
        ASSERT_TRUE(view->Navigate((dir / "Type1.html").c_str()));
        QTextDocument* doc = view->Browser()->document();
        (void)doc->size();  // laid out: every picture asked for
        for (long long i = 0; i <= p.shown; ++i) {
            const QUrl name(QString::fromStdString(std::string(p.file) + "?" + std::to_string(i)));
            const QImage picture = doc->resource(QTextDocument::ImageResource, name).value<QImage>();
            EXPECT_EQ(picture.width() > 16, i < p.shown) << i;
        }
    }

    std::string filler;
    for (int i = 0; filler.size() < TWebView::MaxPageNamedText / 2; ++i)
        filler += "p.c" + std::to_string(i) + " { margin: 1px; }\n";
    testlib::WriteFile(dir / "half.css", filler);
    testlib::WriteFile(dir / "blue.css", filler + "p { color: #0000ff; }\n");
    testlib::WriteFile(dir / "size.css", "p { font-size: 31px; }\n");
    auto link = [](const char* name) {
        return "<link rel=\"stylesheet\" type=\"text/css\" href=\"" + std::string(name) + "\">";
    };
    testlib::WriteFile(dir / "Type1.html", "<html><head>" + link("half.css") + link("size.css") + link("blue.css") +
                                               "</head><body><p>Отчет</p></body></html>");
    ASSERT_TRUE(view->Navigate((dir / "Type1.html").c_str()));
    const QTextBlock text = view->Browser()->document()->begin();
    ASSERT_FALSE(text.begin().atEnd());
    const QTextCharFormat format = text.begin().fragment().charFormat();
    EXPECT_EQ(format.intProperty(QTextFormat::FontPixelSize), 31) << "the small sheet within the bound is read";
    EXPECT_NE(format.foreground().color(), QColor(0, 0, 255)) << "the sheet past the bound is read";
}

// A picture a page holds in itself (a data: name) is checked and counted as one it names from a file: a
// BMP holding fewer rows than its header states showed what the memory held under the missing rows, a
// picture beyond a bitmap's sides was decoded whole, and any number of them went past the page's bounds.
TEST(StoredPages, APictureThePageHoldsItselfIsCheckedAndCountedAsANamedOne) {
    guitest::EnsureApp();
    auto dataName = [](const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    auto filled = [](int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    QByteArray shortBmp = dataName(filled(64, 64), "BMP");
    shortBmp.truncate(shortBmp.size() - 64 * 64 * 3 / 2);  // half its rows
    const QByteArray wide = dataName(filled(2048, 2048), "PNG");
    const struct {
        const char* what;
        QByteArray bytes;
        int copies;
        int shown;  // copies shown whole, the rest as missing
    } cases[] = {
        {"a whole BMP", dataName(filled(30, 20), "BMP"), 1, 1},
        {"a BMP cut short", shortBmp, 1, 0},
        {"a picture beyond a bitmap's sides", dataName(filled(TBitmap::MaxStreamedSide + 1, 1), "PNG"), 1, 0},
        {"pictures past the page's pixels", wide, static_cast<int>(TWebView::MaxPagePicturePixels / (2048 * 2048)) + 1,
         static_cast<int>(TWebView::MaxPagePicturePixels / (2048 * 2048))},
    };
    TForm form(nullptr);
    auto* view = new TWebView(&form);
    view->SetParent(&form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<QString> names;
        std::string html = "<html><body>";
        for (int i = 0; i < c.copies; ++i) {
            // Each copy its own name, as the same picture given twice in a page would be.
            names.push_back(QStringLiteral("data:image/x;n=%1;base64,").arg(i) +
                            QString::fromLatin1(c.bytes.toBase64()));
            html += "<img src=\"" + names.back().toStdString() + "\">";
        }
        view->LoadHtml(AnsiString(html + "</body></html>"));
        QTextDocument* doc = view->Browser()->document();
        (void)doc->size();  // laid out: every picture asked for
        for (int i = 0; i < c.copies; ++i) {
            // What the page draws for the name: a picture, or the bytes the toolkit decodes itself.
            const QVariant held = doc->resource(QTextDocument::ImageResource, QUrl(names[static_cast<std::size_t>(i)]));
            const QImage drawn =
                held.typeId() == QMetaType::QByteArray ? QImage::fromData(held.toByteArray()) : held.value<QImage>();
            EXPECT_EQ(drawn.width() > 16, i < c.shown) << i << ": " << drawn.width() << "x" << drawn.height();
        }
    }
}

}  // namespace
