// Bitmaps, pictures and their files.
#include "GfxTestSupport.h"
#include "testlib/BmpFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

namespace {

// Builds the path of a file called name inside the temporary folder, as the AnsiString the bitmap
// calls take; the file need not exist yet.
AnsiString path(const QTemporaryDir& dir, const char* name) { return dir.filePath(name).toStdString(); }
// Copies the string byte for byte, zero bytes included, because the size is passed rather than
// found by a terminating zero.
QByteArray bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// Reads at most n bytes from the start of the file; the result of open is not checked, and a file
// that could not be opened reads as an empty array, which fails the comparison that uses it.
QByteArray head(const AnsiString& file, int n) {
    QFile f(QString::fromStdString(file.str()));
    f.open(QIODevice::ReadOnly);
    return f.read(n);
}

// The 4 x 4 red bitmap becomes 6 wide and 3 high: (3, 2) lies in the kept top-left 4 x 3 corner
// and stays red, while column 5 is new and reads white. The later fill over 6 x 3 reaching (5, 2)
// shows the canvas took the new size and did not stay at 4 x 4.
TEST(Bitmap, ResizingKeepsTheTopLeftAndPaintsNewPixelsWhite) {
    TBitmap b(4, 4);
    b.Canvas()->Brush()->SetColor(clRed);
    b.Canvas()->FillRect(TRect(0, 0, 4, 4));
    b.SetSize(6, 3);
    EXPECT_EQ(b.Width(), 6);
    EXPECT_EQ(b.Height(), 3);
    EXPECT_EQ(b.Canvas()->Pixels(3, 2), clRed);
    EXPECT_EQ(b.Canvas()->Pixels(5, 0), clWhite);
    b.Canvas()->FillRect(TRect(0, 0, 6, 3));
    EXPECT_EQ(b.Canvas()->Pixels(5, 2), clRed) << "the canvas follows the new size";

    // Width 0 makes the bitmap Empty yet keeps height 3. The sides are then set one at a time, and
    // the canvas clip rectangle follows both to 2 x 5.
    b.SetWidth(0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.Height(), 3);
    b.SetHeight(5);
    b.SetWidth(2);
    EXPECT_EQ(b.Canvas()->ClipRect(), TRect(0, 0, 2, 5));
}

// A size the window system cannot show (a damaged size a control hands on, a side wrapped): the
// bitmap refuses it whole and keeps its pixels.
TEST(Bitmap, ASizeBeyondTheLargestPictureRaisesAndLeavesTheBitmapAsItWas) {
    const struct {
        const char* name;
        int width, height;
    } cases[] = {
        {"just over the most pixels", 8193, 4096},
        {"the widest side by one row", INT_MAX, 1},
        {"16 bits a side", 32767, 32767},
        {"both sides of an int", INT_MAX, INT_MAX},
    };
    // Each case starts from a fresh red 4 x 3 bitmap. The change counter is attached after the
    // fill, so it counts only what SetSize and the fill after it announce.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap b(4, 3);
        b.Canvas()->Brush()->SetColor(clRed);
        b.Canvas()->FillRect(TRect(0, 0, 4, 3));
        int changes = 0;
        b.OnChange = [&](TObject*) { ++changes; };
        // The refusal must come with no trace: size still 4 x 3, no OnChange call, the red pixels
        // kept.
        EXPECT_THROW(b.SetSize(c.width, c.height), EOutOfResources);
        EXPECT_EQ(b.Width(), 4);
        EXPECT_EQ(b.Height(), 3);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(b.Canvas()->Pixels(3, 2), clRed);
        // Exactly one change after the refusal shows the canvas is still bound to the bitmap and
        // draws on it.
        b.Canvas()->FillRect(TRect(0, 0, 4, 3));
        EXPECT_EQ(changes, 1) << "the canvas still draws on the bitmap";
    }
}

// Each name is saved and loaded back and must keep the size 5 x 3 and both pixels. RGB(1, 2, 3)
// shows any loss in the low bits of a channel, and PIC.BMP checks that an upper-case extension
// round-trips too.
TEST(Bitmap, BmpAndPngFilesKeepThePixels) {
    QTemporaryDir dir;
    TBitmap b(5, 3);
    b.Canvas()->SetPixels(0, 0, clRed);
    b.Canvas()->SetPixels(4, 2, RGB(1, 2, 3));
    for (const char* name : {"pic.bmp", "PIC.BMP", "pic.png"}) {
        const AnsiString file = path(dir, name);
        b.SaveToFile(file);
        TBitmap c;
        c.LoadFromFile(file);
        EXPECT_EQ(c.Width(), 5) << name;
        EXPECT_EQ(c.Height(), 3) << name;
        EXPECT_EQ(c.Canvas()->Pixels(0, 0), clRed) << name;
        EXPECT_EQ(c.Canvas()->Pixels(4, 2), RGB(1, 2, 3)) << name;
    }
    // The leading bytes show the format follows the extension: "BM" for .bmp and the PNG signature
    // for .png.
    EXPECT_EQ(head(path(dir, "pic.bmp"), 2), QByteArray("BM"));
    EXPECT_EQ(head(path(dir, "pic.png"), 4), QByteArray("\x89PNG"));
    // A format named by the second argument wins over the extension, so forced.png holds a BMP.
    b.SaveToFile(path(dir, "forced.png"), "BMP");
    EXPECT_EQ(head(path(dir, "forced.png"), 2), QByteArray("BM"));
}

// Each failure has its own exception type: a missing file EFOpenError, contents that are no
// picture EInvalidGraphic, and a file that cannot be created EFCreateError.
TEST(Bitmap, FileErrorsRaise) {
    QTemporaryDir dir;
    TBitmap b;
    EXPECT_THROW(b.LoadFromFile(path(dir, "missing.bmp")), EFOpenError);
    QFile f(dir.filePath("junk.bmp"));
    f.open(QIODevice::WriteOnly);
    f.write("not a picture");
    f.close();
    EXPECT_THROW(b.LoadFromFile(path(dir, "junk.bmp")), EInvalidGraphic);
    // A file whose header states 64 x 64 pixels of 32 bits and holds 68 bytes of them: the rows it
    // lacks would be whatever the memory held.
    QByteArray lying(122, '\0');
    const unsigned char header[] = {'B', 'M', 122, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 64, 0, 0, 0,
                                    64,  0,   0,   0, 1, 0, 32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0};
    // The header fills the start of the 122-byte buffer, and every byte after it stays zero.
    std::memcpy(lying.data(), header, sizeof header);
    QFile l(dir.filePath("lying.bmp"));
    l.open(QIODevice::WriteOnly);
    l.write(lying);
    l.close();
    EXPECT_THROW(b.LoadFromFile(path(dir, "lying.bmp")), EInvalidGraphic);
    // b was default-constructed with no pixels, so Empty after the refused load shows nothing from
    // the file was kept.
    EXPECT_TRUE(b.Empty());
    TBitmap c(2, 2);
    // The folders in the path do not exist inside the temporary folder, so creating the file
    // fails.
    EXPECT_THROW(c.SaveToFile(path(dir, "no/such/folder/x.bmp")), EFCreateError);
}

// A picture file refused for its header tells the operator why in Russian, whichever check refused it.
TEST(Bitmap, ARefusedPictureFileSaysWhyInRussian) {
    QTemporaryDir dir;
    QByteArray unknownHeader(64, '\0');
    const unsigned char unknown[] = {'B', 'M', 64, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 41, 0, 0, 0};
    std::memcpy(unknownHeader.data(), unknown, sizeof unknown);
    // Each case is refused at a different check, as its name says, and each must still give the
    // same Russian prefix.
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"shorter than a BMP header", QByteArray("BM\x10\0\0\0", 6)},
        {"a header of no known size", unknownHeader},
        {"a header cut short", unknownHeader.left(30).replace(14, 1, "\x28")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(dir.filePath("refused.bmp"));
        // ASSERT ends the test if the file cannot be written, since the load and every check after
        // it depend on its contents.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        TBitmap b;
        try {
            b.LoadFromFile(path(dir, "refused.bmp"));
            // Reaching this line means the file was accepted, which counts as a failure. Only
            // EInvalidGraphic is caught, so any other exception escapes the test.
            ADD_FAILURE() << "read";
        } catch (const EInvalidGraphic& e) {
            const std::string text = e.Message().str();
            // rfind starting at 0 can only match at position 0, so this checks that the message
            // begins with the prefix.
            EXPECT_EQ(text.rfind("Неверный формат рисунка: ", 0), 0u) << text;
            // The reason names the format by its name and says the rest in words of its own.
            std::string words = text;
            // Every "BMP" is erased, searching again until none is left, so the format name may
            // appear any number of times. In the default C locale isalpha counts only ASCII
            // letters, so the UTF-8 bytes of the Cyrillic text are not taken for Latin ones; the
            // cast keeps high bytes from reaching isalpha as negative values.
            for (std::size_t at; (at = words.find("BMP")) != std::string::npos;) words.erase(at, 3);
            const auto latin = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; };
            EXPECT_TRUE(std::none_of(words.begin(), words.end(), latin)) << text;
        }
    }
}

// A picture from a file or a resource is checked as one from a form stream is: its header must keep
// its promises in arithmetic no header overflows, and it keeps within the same bounds; a refused
// one raises EInvalidGraphic and leaves the bitmap as it was.
TEST(Bitmap, PicturesFromFilesAndResourcesKeepWithinTheStreamsBounds) {
    QTemporaryDir dir;
    // Gives a zero byte for any index; it is passed to testlib::BmpFile as its last argument.
    auto none = [](std::size_t) { return '\0'; };
    // Builds in memory a one-row monochrome PNG one pixel wider than MaxStreamedSide, so the PNG
    // reader meets the same width bound as the BMP cases.
    const QByteArray widePng = [] {
        QImage wide(TBitmap::MaxStreamedSide + 1, 1, QImage::Format_Mono);
        wide.fill(0);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        wide.save(&buffer, "PNG");
        return png;
    }();
    const struct {
        const char* name;
        QByteArray file;
        int width;  // 0: refused
    } cases[] = {
        {"1 bit, as wide as a picture may be", bytes(testlib::BmpFile(TBitmap::MaxStreamedSide, 1, 1, 1024, none)),
         TBitmap::MaxStreamedSide},
        {"32 bits, 2^30 x 2^31 top-down in 54 bytes", bytes(testlib::BmpFile(1 << 30, INT_MIN, 32, 0, none)), 0},
        {"1 bit, wider than a picture may be, every byte there",
         bytes(testlib::BmpFile(TBitmap::MaxStreamedSide + 1, 1, 1, 1028, none)), 0},
        {"1 bit, 4097 x 4096, every byte there", bytes(testlib::BmpFile(4097, 4096, 1, 516 * 4096, none)), 0},
        {"a PNG wider than a picture may be", widePng, 0},
    };
    // Each case's bytes are written to one file and also registered as a resource, so the inner
    // loop can put the same bytes through both loaders.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(dir.filePath("picture"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        RegisterImageResource("PICTURE_UNDER_TEST", reinterpret_cast<const unsigned char*>(c.file.constData()),
                              static_cast<std::size_t>(c.file.size()));
        for (const bool fromFile : {true, false}) {
            SCOPED_TRACE(fromFile ? "file" : "resource");
            // A 2 x 2 bitmap with a red pixel at (1, 1) is the state a refused load must leave as
            // it was.
            TBitmap b(2, 2);
            b.Canvas()->SetPixels(1, 1, clRed);
            auto load = [&] {
                if (fromFile) b.LoadFromFile(path(dir, "picture"));
                else b.LoadFromResourceName("PICTURE_UNDER_TEST");
            };
            // An accepted case checks only the width and moves on. A refused one must raise
            // EInvalidGraphic and keep width 2 and the red pixel. ASSERT_NO_THROW stops the test
            // before Width is read from a load that threw.
            if (c.width > 0) {
                ASSERT_NO_THROW(load());
                EXPECT_EQ(b.Width(), c.width);
                continue;
            }
            EXPECT_THROW(load(), EInvalidGraphic);
            EXPECT_EQ(b.Width(), 2);
            EXPECT_EQ(b.Canvas()->Pixels(1, 1), clRed);
        }
    }
}

// A 3 x 3 bitmap starts white. After Assign, the blue drawn on b does not reach a and the red
// drawn on a does not reach b.
TEST(Bitmap, ACopyIsIndependentOnceEitherSideDraws) {
    TBitmap a(3, 3);
    TBitmap b;
    b.Assign(&a);
    b.Canvas()->SetPixels(1, 1, clBlue);
    EXPECT_EQ(a.Canvas()->Pixels(1, 1), clWhite);
    EXPECT_EQ(b.Canvas()->Pixels(1, 1), clBlue);
    a.Canvas()->SetPixels(0, 0, clRed);
    EXPECT_EQ(b.Canvas()->Pixels(0, 0), clWhite);
}

// One FillRect and one TextOut give exactly two OnChange calls, one for each drawing call.
TEST(Bitmap, DrawingOnItsCanvasAnnouncesAChange) {
    TBitmap b(3, 3);
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    b.Canvas()->FillRect(TRect(0, 0, 2, 2));
    b.Canvas()->TextOut(0, 0, "x");
    EXPECT_EQ(changes, 2);
}

// Without a fixed colour the mode is tmAuto and the colour is read from (0, 2), the bottom-left
// pixel of a 3 x 3 bitmap. Setting a colour switches to tmFixed, and clDefault switches back to
// tmAuto, so the pixel is read again.
TEST(Bitmap, TransparentColourIsTheBottomLeftPixelUnlessFixed) {
    TBitmap b(3, 3);
    b.Canvas()->SetPixels(0, 2, clGreen);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    EXPECT_EQ(b.TransparentColor(), clGreen);
    b.SetTransparentColor(clRed);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clRed);
    b.SetTransparentColor(clDefault);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    EXPECT_EQ(b.TransparentColor(), clGreen);
}

// The resource is registered with the exact bytes of a saved 2 x 1 BMP.
TEST(Bitmap, PicturesByResourceNameAndTheSystemCheckBoxSheet) {
    TBitmap src(2, 1);
    src.Canvas()->SetPixels(1, 0, clRed);
    QTemporaryDir dir;
    src.SaveToFile(path(dir, "r.bmp"));
    QFile f(dir.filePath("r.bmp"));
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    RegisterImageResource("GRID_ARROW", reinterpret_cast<const unsigned char*>(bytes.constData()),
                          static_cast<std::size_t>(bytes.size()));
    // Names are matched regardless of case: registered as GRID_ARROW, found as grid_arrow and
    // loaded as Grid_Arrow.
    EXPECT_TRUE(ImageResourceExists("grid_arrow"));
    TBitmap b;
    b.LoadFromResourceName("Grid_Arrow");
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), clRed);
    EXPECT_THROW(b.LoadFromResourceName("NO_SUCH"), EResNotFound);

    // The sheet's width divided by 4 and its height divided by 3 must both come to 13.
    TBitmap boxes;
    ASSERT_TRUE(LoadSystemBitmap(OBM_CHECKBOXES, boxes));
    EXPECT_EQ(boxes.Width() / 4, 13);
    EXPECT_EQ(boxes.Height() / 3, 13);
    // An id the loader does not know gives false and throws nothing.
    EXPECT_FALSE(LoadSystemBitmap(1, boxes));
}

// LoadFromFile announces one change. Drawing on the canvas of the held bitmap announces a second,
// so changes to the bitmap reach the picture's handler.
TEST(Picture, HoldsABitmapAndPassesOnItsChanges) {
    QTemporaryDir dir;
    TBitmap src(4, 2);
    src.SaveToFile(path(dir, "p.bmp"));
    TPicture pic;
    int changes = 0;
    pic.OnChange = [&](TObject*) { ++changes; };
    pic.LoadFromFile(path(dir, "p.bmp"));
    EXPECT_EQ(pic.Width(), 4);
    EXPECT_EQ(pic.Height(), 2);
    EXPECT_EQ(changes, 1);
    pic.Bitmap()->Canvas()->SetPixels(0, 0, clRed);
    EXPECT_EQ(changes, 2);

    // Assign carries the pixels over, and drawing on the copy afterwards leaves pic's red pixel
    // alone.
    TPicture copy;
    copy.Assign(&pic);
    EXPECT_EQ(copy.Bitmap()->Canvas()->Pixels(0, 0), clRed);
    copy.Bitmap()->Canvas()->SetPixels(0, 0, clBlue);
    EXPECT_EQ(pic.Bitmap()->Canvas()->Pixels(0, 0), clRed);

    // Bitmap() is non-null even on a fresh picture, whose width is 0.
    TPicture empty;
    EXPECT_EQ(empty.Width(), 0);
    EXPECT_NE(empty.Bitmap(), nullptr);
}

}  // namespace
