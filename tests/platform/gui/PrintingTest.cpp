// Printing on the platform: the printer's document and device answers on a 600-dpi PDF, page
// pictures replayed at the printer's size and pixel for pixel, mapping modes, and the rich-text
// document (lines, RTF, rendering over pages).
#include "gui/Graphics.h"
#include "gui/Printers.h"
#include "gui/RichText.h"
#include "testlib/StoredFiles.h"
#include "testlib/TempDir.h"
#include "testlib/gui/GuiHarness.h"
#include "testlib/gui/Pdf.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A printer writing a 600-dpi PDF.
struct PdfPrinter {
    explicit PdfPrinter(const std::string& file) {
        printer.SetOutputFileName(file);
        printer.SetPixelsPerInch(600);
    }
    TPrinter printer;
};

// A document printed into a file takes the file's name only once it is whole: a print aborted part of
// the way, or one the disk cannot take (a full disk), leaves the file that was there and nothing beside
// it, and the full disk is an error at the document's end; a whole document replaces the file.
TEST(Printer, OnlyAWholeDocumentReplacesItsFile) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    const std::string file = dir / "report.pdf";
    auto print = [&](TPrinter& printer, int pages) {
        printer.BeginDoc();
        EXPECT_EQ(printer.OutputFileName(), AnsiString(file.c_str()));
        for (int i = 0; i < pages; ++i) {
            if (i) printer.NewPage();
            for (int k = 0; k < 100; ++k)
                printer.Canvas()->TextOut(100, 100 + k * 60, "Строка " + IntToStr(k * 40 + i));
        }
    };
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path())) names.push_back(e.path().filename());
        return names;
    };
    testlib::WriteFile(file, "the last report");

    PdfPrinter aborted(file);
    print(aborted.printer, 3);
    aborted.printer.Abort();
    EXPECT_EQ(testlib::ReadFile(file), "the last report");
    EXPECT_EQ(entries(), std::vector<std::string>{"report.pdf"});

    PdfPrinter full(file);
    {
        testlib::FileSizeLimit limit(20000);
        ASSERT_TRUE(limit.Set());
        print(full.printer, 20);
        EXPECT_THROW(full.printer.EndDoc(), EPrinter);
    }
    EXPECT_FALSE(full.printer.Printing());
    EXPECT_EQ(testlib::ReadFile(file), "the last report");
    EXPECT_EQ(entries(), std::vector<std::string>{"report.pdf"});

    PdfPrinter whole(file);
    print(whole.printer, 20);
    whole.printer.EndDoc();
    EXPECT_EQ(whole.printer.OutputFileName(), AnsiString(file.c_str()));
    const std::string pdf = testlib::ReadFile(file);
    EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
    EXPECT_GT(pdf.size(), 20000u);
    EXPECT_EQ(entries(), std::vector<std::string>{"report.pdf"});
}

// A document the disk cut short, ended or stopped, leaves the printer as it was: the next document,
// once the disk has room, comes out whole with the printer's settings.
TEST(Printer, TheDocumentAfterOneTheDiskCutShortIsWhole) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    const std::string file = dir / "report.pdf";
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "ended");
        PdfPrinter pdf(file);
        TPrinter& printer = pdf.printer;
        printer.SetOrientation(poLandscape);
        auto print = [&](int pages) {
            printer.BeginDoc();
            for (int i = 0; i < pages; ++i) {
                if (i) printer.NewPage();
                for (int k = 0; k < 60; ++k) printer.Canvas()->TextOut(100, 100 + k * 60, "Строка " + IntToStr(k * 40 + i));
            }
        };
        {
            testlib::FileSizeLimit full(20000);
            ASSERT_TRUE(full.Set());
            print(20);
            if (stopped) printer.Abort();
            else EXPECT_THROW(printer.EndDoc(), EPrinter);
        }
        print(2);
        printer.EndDoc();
        EXPECT_EQ(printer.OutputFileName(), AnsiString(file.c_str()));
        EXPECT_EQ(printer.PixelsPerInch(), 600);
        EXPECT_EQ(testlib::PdfPages(file), 2);
        EXPECT_NE(testlib::PdfText(file).find("Строка 41"), std::string::npos);
        const std::string info = testlib::Run("pdfinfo '" + file + "' 2>/dev/null");
        double w = 0, h = 0;
        const auto at = info.find("Page size:");
        ASSERT_NE(at, std::string::npos) << info;
        std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h);
        EXPECT_GT(w, h);
        std::filesystem::remove(file);
    }
}

TEST(Printer, DeviceCapsAndFontHeightsFollowThePrinter) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    PdfPrinter p(dir / "caps.pdf");
    TCanvas* c = p.printer.Canvas();
    // Outside a document the canvas measures like the printer already.
    EXPECT_EQ(GetDeviceCaps(c, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(c, LOGPIXELSY), 600);
    p.printer.BeginDoc();
    c = p.printer.Canvas();
    EXPECT_TRUE(p.printer.Printing());
    EXPECT_EQ(p.printer.PageNumber(), 1);
    EXPECT_EQ(GetDeviceCaps(c, LOGPIXELSY), 600);
    EXPECT_EQ(GetDeviceCaps(c, HORZRES), p.printer.PageWidth());
    EXPECT_EQ(GetDeviceCaps(c, PHYSICALWIDTH), p.printer.FullPageWidth());
    EXPECT_EQ(GetDeviceCaps(c, PHYSICALOFFSETX), p.printer.PhysicalOffsetX());
    EXPECT_EQ(GetDeviceCaps(c, PHYSICALWIDTH), p.printer.PageWidth() + 2 * p.printer.PhysicalOffsetX());
    // A4 is 210 mm wide: the printable part a little less.
    EXPECT_NEAR(GetDeviceCaps(c, HORZSIZE), 210 - 2 * p.printer.PhysicalOffsetX() * 25.4 / 600, 1.5);
    // A 10-point font is 83 printer pixels high; taken over from a screen font it keeps 10 points.
    c->Font()->SetName("Arial");
    c->Font()->SetSize(10);
    EXPECT_EQ(c->Font()->Height(), -83);
    TFont screen;
    screen.SetSize(12);
    EXPECT_EQ(screen.Height(), -16);
    c->Font()->Assign(&screen);
    EXPECT_EQ(c->Font()->Size(), 12);
    EXPECT_EQ(c->Font()->Height(), -100);
    const int textHeight = c->TextHeight("Wg");
    EXPECT_GT(textHeight, 90);
    EXPECT_LT(textHeight, 140);
    c->TextOut(100, 100, "Страница печати");
    p.printer.NewPage();
    EXPECT_EQ(p.printer.PageNumber(), 2);
    p.printer.Canvas()->TextOut(100, 100, "Вторая");
    p.printer.EndDoc();
    EXPECT_FALSE(p.printer.Printing());
    EXPECT_EQ(testlib::PdfPages(dir / "caps.pdf"), 2);
    const std::string text = testlib::PdfText(dir / "caps.pdf");
    EXPECT_NE(text.find("Страница печати"), std::string::npos);
    EXPECT_NE(text.find("Вторая"), std::string::npos);
    // One document at a time.
    p.printer.BeginDoc();
    EXPECT_THROW(p.printer.BeginDoc(), EPrinter);
    p.printer.Abort();
    EXPECT_TRUE(p.printer.Aborted());
    EXPECT_FALSE(p.printer.Printing());
}

// A document into a PDF file that cannot be written names the file and why, not a printer.
TEST(Printer, ADocumentIntoAFileThatCannotBeWrittenSaysWhy) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    const std::string file = dir / "missing/doc.pdf";
    PdfPrinter p(file);
    try {
        p.printer.BeginDoc();
        ADD_FAILURE() << "the document began";
    } catch (const EPrinter& e) {
        EXPECT_EQ(e.Message(), "Не удается записать файл \"" + AnsiString(file) + "\": нет такого файла или папки");
    }
    EXPECT_FALSE(p.printer.Printing());
}

TEST(Printer, PagePictureReplayedOnThePrinterFillsThePage) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    PdfPrinter p(dir / "picture.pdf");
    // A page recorded for the printer: a word in each corner of the printable area.
    TMetafile page;
    {
        TMetafileCanvas mc(&page, p.printer.Canvas());
        EXPECT_EQ(GetDeviceCaps(&mc, LOGPIXELSX), 600);
        mc.Font()->SetName("Arial");
        mc.Font()->SetSize(12);
        mc.TextOut(0, 0, "Верх");
        const int w = p.printer.PageWidth(), h = p.printer.PageHeight();
        const TSize e = mc.TextExtent("Низ");
        mc.TextOut(w - e.cx - 10, h - e.cy - 10, "Низ");
        mc.Pen()->SetWidth(6);
        mc.Rectangle(0, 0, w, h);
    }
    EXPECT_EQ(page.Width(), p.printer.PageWidth());
    EXPECT_EQ(page.Height(), p.printer.PageHeight());
    p.printer.BeginDoc();
    p.printer.Canvas()->Draw(0, 0, &page);
    p.printer.EndDoc();
    // At 6.25 times its size the lower corner would lie off the sheet.
    const std::string text = testlib::PdfText(dir / "picture.pdf");
    EXPECT_NE(text.find("Верх"), std::string::npos);
    EXPECT_NE(text.find("Низ"), std::string::npos);
    const std::string bbox = testlib::Run("pdftotext -bbox '" + (dir / "picture.pdf") + "' - 2>/dev/null");
    // The lower word ends near the right edge of a 595-point page, not beyond it.
    auto at = bbox.find(">Низ<");
    ASSERT_NE(at, std::string::npos);
    auto line = bbox.rfind("<word", at);
    const double xMax = std::atof(bbox.c_str() + bbox.find("xMax=\"", line) + 6);
    EXPECT_GT(xMax, 450);
    EXPECT_LT(xMax, 596);
}

// A page of a PDF drawn in grey (pdftoppm's PGM): its pixels row by row.
struct GreyPage {
    int width = 0, height = 0;
    std::string pixels;
    explicit GreyPage(const std::string& pgm) {
        std::istringstream in(pgm);
        std::string magic;
        int depth = 0;
        in >> magic >> width >> height >> depth;
        in.get();
        pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (magic != "P5" || pixels.size() < static_cast<std::size_t>(width) * height) width = height = 0;
    }
    // Dark pixels in the rectangle (clipped to the page).
    int Ink(int left, int top, int right, int bottom) const {
        int n = 0;
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(width, right); ++x)
                if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]) < 128) ++n;
        return n;
    }
};

// Marks the fonts raise above a tall letter reach beyond their own glyphs' boxes: on paper a text
// that holds them is clipped like any text whose reach is unknown, so nothing of it shows above the
// rectangle it is drawn into, here the text's own cell. Beside each clipped text the same text is
// drawn without a rectangle: its marks do rise above the cell.
TEST(Printer, TextWithRaisedMarksStaysInsideItsRectangle) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    PdfPrinter p(dir / "marks.pdf");
    // l with a small i above it, f with a circumflex, g with a turned comma above.
    const AnsiString text = "l\xCD\xA5 f\xCC\x82 g\xCC\x92";
    const struct {
        const char* face;
        bool bold;
    } faces[] = {{"Arial", false}, {"Arial", true}, {"Times New Roman", false}, {"Courier New", false}};
    constexpr int kX = 400;
    std::vector<TRect> boxes, cells;
    p.printer.BeginDoc();
    TCanvas* c = p.printer.Canvas();
    c->Brush()->SetStyle(bsClear);
    for (std::size_t i = 0; i < std::size(faces); ++i) {
        c->Font()->SetName(faces[i].face);
        c->Font()->SetHeight(-400);
        c->Font()->SetStyle(faces[i].bold ? TFontStyles{fsBold} : TFontStyles{});
        const int y = 400 + static_cast<int>(i) * 1200;
        const TSize cell = c->TextExtent(text);
        const TRect box(kX - 400, y, kX + cell.cx + 400, y + cell.cy + 400);
        c->TextRect(box, kX, y, text);
        c->TextOut(kX + 2400, y, text);
        boxes.push_back(box);
        cells.push_back(TRect(kX + 2400, y, kX + 2400 + cell.cx, y + cell.cy));
    }
    p.printer.EndDoc();
    // The page read back at half the printer's resolution; the printable area lies at its offset.
    const std::vector<std::string> pages = testlib::PdfPageImages(dir / "marks.pdf", 300);
    ASSERT_EQ(pages.size(), 1u);
    const GreyPage page(pages[0]);
    ASSERT_GT(page.width, 0);
    auto onSheet = [&](const TRect& r) {
        const int ox = p.printer.PhysicalOffsetX(), oy = p.printer.PhysicalOffsetY();
        return TRect((r.Left + ox) / 2, (r.Top + oy) / 2, (r.Right + ox) / 2, (r.Bottom + oy) / 2);
    };
    for (std::size_t i = 0; i < std::size(faces); ++i) {
        SCOPED_TRACE(std::string(faces[i].face) + (faces[i].bold ? " bold" : ""));
        const TRect box = onSheet(boxes[i]), cell = onSheet(cells[i]);
        // Above the cell (the row at its edge left out: it may be shaded by a clip).
        EXPECT_GT(page.Ink(cell.Left - 200, cell.Top - 100, cell.Right + 200, cell.Top - 1), 0);
        EXPECT_EQ(page.Ink(box.Left, box.Top - 100, box.Right, box.Top - 1), 0);
        EXPECT_GT(page.Ink(box.Left, box.Top, box.Right, box.Bottom), 0);
    }
}

// The same drawing on a bitmap, and recorded then replayed 1:1 onto a bitmap (from memory or from
// the picture's file), gives the same pixels.
TEST(Metafile, ReplayedDrawingHasTheBitmapCanvasPixels) {
    guitest::EnsureApp();
    const std::function<void(TCanvas*)> drawings[] = {
        [](TCanvas* c) {
            c->Pen()->SetWidth(1);
            for (int i = 0; i < 10; ++i) {
                c->MoveTo(5, 5 + 9 * i);
                c->LineTo(150, 5 + 9 * i);
                c->MoveTo(5 + 14 * i, 5);
                c->LineTo(5 + 14 * i, 95);
            }
        },
        [](TCanvas* c) {
            c->Pen()->SetWidth(6);
            c->Pen()->SetColor(clNavy);
            c->Polyline({TPoint(10, 10), TPoint(150, 10), TPoint(150, 90), TPoint(20, 60)});
            c->MoveTo(30, 80);
            c->LineTo(120, 30);
        },
        [](TCanvas* c) {
            c->Brush()->SetColor(clYellow);
            c->FillRect(TRect(10, 10, 90, 70));
            c->Brush()->SetColor(clRed);
            c->FrameRect(TRect(20, 20, 140, 95));
            c->Pen()->SetWidth(6);
            c->Brush()->SetColor(clLime);
            c->Rectangle(100, 40, 150, 90);
            c->Ellipse(30, 30, 80, 90);
        },
    };
    for (std::size_t i = 0; i < std::size(drawings); ++i) {
        SCOPED_TRACE(i);
        TBitmap direct(160, 100);
        drawings[i](direct.Canvas());
        TMetafile page;
        page.SetWidth(160);
        page.SetHeight(100);
        {
            TMetafileCanvas mc(&page, nullptr);
            drawings[i](&mc);
        }
        // Replayed as recorded, and saved to a file and loaded again.
        testlib::TempDir dir;
        page.SaveToFile(dir / "page.pic");
        TMetafile loaded;
        loaded.LoadFromFile(dir / "page.pic");
        EXPECT_EQ(loaded.Width(), 160);
        EXPECT_EQ(loaded.Height(), 100);
        for (TMetafile* m : {&page, &loaded}) {
            TBitmap replayed(160, 100);
            replayed.Canvas()->Draw(0, 0, m);
            int differ = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 160; ++x)
                    if (direct.Canvas()->Pixels(x, y) != replayed.Canvas()->Pixels(x, y)) ++differ;
            EXPECT_EQ(differ, 0) << (m == &page ? "recorded" : "loaded");
        }
    }
}

TEST(MappingMode, LogicalToDevicePoints) {
    guitest::EnsureApp();
    TBitmap b(200, 200);
    HDC dc = b.Canvas();
    struct Case {
        int mode;
        TSize window, viewport;
        TPoint windowOrg, viewportOrg;
        TPoint logical, device;
    };
    const Case cases[] = {
        {MM_TEXT, {10, 10}, {20, 20}, {0, 0}, {0, 0}, {37, 41}, {37, 41}},
        {MM_ANISOTROPIC, {1000, 500}, {100, 100}, {0, 0}, {0, 0}, {500, 250}, {50, 50}},
        {MM_ANISOTROPIC, {1000, 1000}, {200, -100}, {100, 0}, {10, 150}, {600, 500}, {110, 100}},
        // Isotropic: the larger scale (y: 1/5) shrinks to the smaller one (x: 1/10).
        {MM_ISOTROPIC, {1000, 500}, {100, 100}, {0, 0}, {0, 0}, {1000, 500}, {100, 50}},
        {MM_ISOTROPIC, {300, 600}, {600, 600}, {0, 0}, {5, 5}, {300, 600}, {305, 605}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_NE(SetMapMode(dc, c.mode), 0);
        if (c.mode != MM_TEXT) {
            EXPECT_TRUE(SetWindowExtEx(dc, c.window.cx, c.window.cy));
            EXPECT_TRUE(SetViewportExtEx(dc, c.viewport.cx, c.viewport.cy));
        } else {
            EXPECT_FALSE(SetWindowExtEx(dc, c.window.cx, c.window.cy));  // no extents in MM_TEXT
        }
        SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y);
        SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y);
        TPoint pt = c.logical;
        ASSERT_TRUE(LPtoDP(dc, &pt, 1));
        EXPECT_EQ(pt, c.device);
        ASSERT_TRUE(DPtoLP(dc, &pt, 1));
        EXPECT_EQ(pt, c.logical);
        EXPECT_EQ(GetMapMode(dc), c.mode);
        SetWindowOrgEx(dc, 0, 0);
        SetViewportOrgEx(dc, 0, 0);
    }
    EXPECT_EQ(SetMapMode(dc, 42), 0);
    // Drawing goes through the mapping: a logical 1000 x 1000 square fills the 200-pixel bitmap.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 1000);
    SetViewportExtEx(dc, 200, 200);
    b.Canvas()->Brush()->SetColor(clBlue);
    b.Canvas()->FillRect(TRect(500, 500, 1000, 1000));
    // A clip is given in logical units too, over the whole logical space (well beyond the bitmap's
    // 200 pixels): only what lies outside it is cut.
    const int saved = b.Canvas()->SaveDC();
    b.Canvas()->IntersectClipRect(TRect(0, 500, 1000, 800));
    b.Canvas()->ExcludeClipRect(TRect(0, 500, 250, 800));
    b.Canvas()->Brush()->SetColor(clRed);
    b.Canvas()->FillRect(TRect(0, 0, 1000, 1000));
    b.Canvas()->RestoreDC(saved);
    SetMapMode(dc, MM_TEXT);
    EXPECT_EQ(b.Canvas()->Pixels(99, 99), clWhite);
    EXPECT_EQ(b.Canvas()->Pixels(100, 160), clBlue);
    EXPECT_EQ(b.Canvas()->Pixels(199, 199), clBlue);
    EXPECT_EQ(b.Canvas()->Pixels(40, 120), clWhite);  // excluded
    EXPECT_EQ(b.Canvas()->Pixels(60, 100), clRed);
    EXPECT_EQ(b.Canvas()->Pixels(199, 159), clRed);
    EXPECT_EQ(b.Canvas()->Pixels(199, 99), clWhite);
}

// An anisotropic mapping of these extents with the window's origin at windowOrg.
bool MapAnisotropic(HDC dc, TSize window, TSize viewport, TPoint windowOrg) {
    if (SetMapMode(dc, MM_ANISOTROPIC) == 0) return false;
    SetWindowExtEx(dc, window.cx, window.cy);
    SetViewportExtEx(dc, viewport.cx, viewport.cy);
    SetWindowOrgEx(dc, windowOrg.x, windowOrg.y);
    return true;
}

// A pixel is read, and a flood fill finds its area, at the logical point's device pixel, as drawing
// puts it there: read at the logical numbers themselves, a point the mapping takes onto the picture
// was looked up past the picture's rows.
TEST(MappingMode, PixelsAreReadWhereTheMappingPutsThePoint) {
    guitest::EnsureApp();
    TBitmap b(20, 20);
    TCanvas* canvas = b.Canvas();
    HDC dc = canvas;
    auto paint = [&] {
        canvas->Brush()->SetColor(clRed);
        canvas->FillRect(TRect(0, 0, 10, 20));
        canvas->Brush()->SetColor(clBlue);
        canvas->FillRect(TRect(10, 0, 20, 20));
        canvas->Brush()->SetColor(clLime);
        canvas->FillRect(TRect(14, 4, 16, 6));
    };
    paint();
    const struct {
        const char* what;
        TSize window, viewport;
        TPoint windowOrg;
        TPoint lime, red;  // logical points on device pixels (14, 4) and (4, 4)
    } cases[] = {
        {"moved", {1, 1}, {1, 1}, {100, 100}, {114, 104}, {104, 104}},
        {"shrunk", {2, 2}, {1, 1}, {0, 0}, {28, 8}, {8, 8}},
        {"enlarged", {1, 1}, {2, 2}, {0, 0}, {7, 2}, {2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MapAnisotropic(dc, c.window, c.viewport, c.windowOrg));
        EXPECT_EQ(canvas->Pixels(c.lime.x, c.lime.y), clLime);
        EXPECT_EQ(canvas->Pixels(c.red.x, c.red.y), clRed);
        canvas->Brush()->SetColor(clYellow);
        canvas->FloodFill(c.red.x, c.red.y, clRed, fsSurface);
        SetMapMode(dc, MM_TEXT);
        EXPECT_EQ(canvas->Pixels(4, 4), clYellow) << "the red half filled";
        EXPECT_EQ(canvas->Pixels(9, 19), clYellow);
        EXPECT_EQ(canvas->Pixels(10, 0), clBlue) << "and no more";
        EXPECT_EQ(canvas->Pixels(14, 4), clLime);
        SetWindowOrgEx(dc, 0, 0);
        paint();
    }
}

// A picture drawn on a bitmap's canvas lands where the mapping mode puts its rectangle, as any drawing
// does: copied at the logical numbers themselves, its rows went past the bitmap's.
TEST(MappingMode, APictureIsDrawnWhereTheMappingPutsIt) {
    guitest::EnsureApp();
    TBitmap picture(4, 4);
    picture.Canvas()->Brush()->SetColor(clLime);
    picture.Canvas()->FillRect(TRect(0, 0, 4, 4));
    TBitmap b(20, 20);
    TCanvas* canvas = b.Canvas();
    HDC dc = canvas;
    const struct {
        const char* what;
        TSize window, viewport;
        TPoint windowOrg;
        TRect at;  // logical, over the device pixels (8, 8) to (12, 12)
    } cases[] = {
        {"moved", {1, 1}, {1, 1}, {100, 100}, TRect(108, 108, 112, 112)},
        {"shrunk", {2, 2}, {1, 1}, {0, 0}, TRect(16, 16, 24, 24)},
        {"enlarged", {1, 1}, {2, 2}, {0, 0}, TRect(4, 4, 6, 6)},
    };
    for (const auto& c : cases) {
        for (const bool stretched : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (stretched ? " stretched" : " drawn"));
            canvas->Brush()->SetColor(clWhite);
            canvas->FillRect(TRect(0, 0, 20, 20));
            ASSERT_TRUE(MapAnisotropic(dc, c.window, c.viewport, c.windowOrg));
            if (stretched)
                canvas->StretchDraw(c.at, &picture);
            else
                canvas->Draw(c.at.Left, c.at.Top, &picture);
            SetMapMode(dc, MM_TEXT);
            SetWindowOrgEx(dc, 0, 0);
            if (stretched || c.window == c.viewport) {
                EXPECT_EQ(canvas->Pixels(8, 8), clLime);
                EXPECT_EQ(canvas->Pixels(11, 11), clLime);
                EXPECT_EQ(canvas->Pixels(12, 12), clWhite);
                EXPECT_EQ(canvas->Pixels(7, 7), clWhite);
            } else {
                // Drawn at its own size in logical units: the mapping's scale takes it too.
                EXPECT_EQ(canvas->Pixels(8, 8), clLime);
                EXPECT_EQ(canvas->Pixels(7, 7), clWhite);
            }
        }
    }
}

// A focus rectangle inverts what it covers under a mapping mode too (a right-to-left grid mirrors its
// canvas): drawn twice, it leaves the picture as it was, not painted over.
TEST(MappingMode, AFocusRectangleDrawnTwiceLeavesThePictureAsItWas) {
    guitest::EnsureApp();
    TBitmap b(20, 20);
    TCanvas* canvas = b.Canvas();
    HDC dc = canvas;
    const struct {
        const char* what;
        TSize window, viewport;
        TPoint windowOrg;
        TRect at;  // logical, over the device pixels (2, 2) to (10, 10)
    } cases[] = {
        {"moved", {1, 1}, {1, 1}, {100, 100}, TRect(102, 102, 110, 110)},
        {"mirrored", {-20, 20}, {20, 20}, {20, 0}, TRect(10, 2, 18, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(TRect(0, 0, 20, 20));
        ASSERT_TRUE(MapAnisotropic(dc, c.window, c.viewport, c.windowOrg));
        canvas->DrawFocusRect(c.at);
        SetMapMode(dc, MM_TEXT);
        int inverted = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) inverted += canvas->Pixels(x, y) == clBlack;
        EXPECT_GT(inverted, 0);
        SetMapMode(dc, MM_ANISOTROPIC);
        canvas->DrawFocusRect(c.at);
        SetMapMode(dc, MM_TEXT);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(canvas->Pixels(x, y), clWhite) << x << "," << y;
        SetWindowOrgEx(dc, 0, 0);
    }
}

// A control word's number of any length is read as a 32-bit signed number, clamped: a nonzero
// number never wraps to zero, and twenty digits are no overflow.
TEST(RichText, ControlWordNumbersAreClampedToThirtyTwoBits) {
    guitest::EnsureApp();
    const struct {
        const char* word;
        bool bold;
    } cases[] = {
        {"\\b1", true},
        {"\\b0", false},
        {"\\b4294967296", true},
        {"\\b-4294967296", true},
        {"\\b99999999999999999999999", true},
        {"\\b-99999999999999999999999", true},
        {"\\b00000000000000000000000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        TRichTextDocument doc;
        ASSERT_TRUE(doc.LoadRtf(AnsiString("{\\rtf1\\ansi ") + c.word + " x\\u99999999999999999999? y}"));
        EXPECT_EQ(doc.FormatAt(0).Style, c.bold ? TFontStyles{fsBold} : TFontStyles{});
        EXPECT_EQ(doc.LineLength(0), 4);
    }
}

// Sizes and colours out of range, as a damaged block holds them, are taken at the nearest that
// draws: at most the largest size a block holds, colour parts of one byte, and the automatic colour
// (black) for an index the table lacks. Such a block is laid out and written back as any other.
TEST(RichText, FontSizesAndColoursAreBoundedToWhatDraws) {
    guitest::EnsureApp();
    const struct {
        const char* words;
        int size;
        TColor colour;
    } cases[] = {
        {"\\fs24", 12, clBlack},
        {"\\fs3276", 1638, clBlack},
        {"\\fs3278", 1638, clBlack},
        {"\\fs2147483647", 1638, clBlack},
        {"\\fs99999999999999999999", 1638, clBlack},
        {"\\fs0", 1, clBlack},
        {"\\fs-2147483648", 1, clBlack},
        {"\\cf1", 12, RGB(12, 34, 56)},
        {"\\cf2", 12, RGB(255, 0, 255)},
        {"\\cf3", 12, clBlack},
        {"\\cf2147483647", 12, clBlack},
        {"\\cf-1", 12, clBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        TRichTextDocument doc;
        ASSERT_TRUE(doc.LoadRtf(AnsiString("{\\rtf1\\ansi{\\colortbl;\\red12\\green34\\blue56;"
                                           "\\red300\\green-5\\blue2147483647;}") +
                                c.words + " x}"));
        const TRichTextFormat f = doc.FormatAt(0);
        EXPECT_EQ(f.Size, c.size);
        EXPECT_EQ(f.Color, c.colour);
        TRichTextDocument back;
        ASSERT_TRUE(back.LoadRtf(doc.SaveRtf()));
        EXPECT_EQ(back.FormatAt(0).Size, c.size);
        EXPECT_EQ(back.FormatAt(0).Color, c.colour);
    }
    // The largest size is laid out at its height: a line of 1638 points on a 96-dpi canvas.
    TRichTextDocument big;
    ASSERT_TRUE(big.LoadRtf("{\\rtf1\\ansi\\fs2147483647 x}"));
    TBitmap b(100, 100);
    int used = 0;
    EXPECT_EQ(big.Render(b.Canvas(), TRect(0, 0, 4000, 100), 0, false, used, true), 1);
    EXPECT_GE(used, 1638 * 96 / 72);
    EXPECT_LT(used, 1638 * 96 / 72 * 2);
}

TEST(RichText, RtfRoundTripKeepsCyrillicFormatsAndAlignment) {
    guitest::EnsureApp();
    TRichTextDocument doc;
    doc.SetText("Журнал событий\r\nс [StartTime] по [StopTime]\r\nΩ знак");
    doc.SetSelection(0, doc.LineLength(0));
    doc.SetSelectionFormat({"Times New Roman", 16, TFontStyles{fsBold}, clNavy});
    doc.SetSelectionAlignment(raCenter);
    doc.SetSelection(doc.LineStart(1), doc.LineStart(1) + doc.LineLength(1));
    doc.SetSelectionFormat({"Arial", 8, TFontStyles{fsItalic, fsUnderline, fsStrikeOut}, clBlack});
    const AnsiString rtf = doc.SaveRtf();
    EXPECT_EQ(rtf.str().rfind("{\\rtf1\\ansi\\ansicpg1251", 0), 0u);
    // Cyrillic as code page escapes, a character outside 1251 as \uN.
    EXPECT_NE(rtf.str().find("\\'c6"), std::string::npos);
    EXPECT_NE(rtf.str().find("\\u937?"), std::string::npos);

    TRichTextDocument back;
    ASSERT_TRUE(back.LoadRtf(rtf));
    EXPECT_EQ(back.Text(), doc.Text());
    EXPECT_EQ(back.LineCount(), 3);
    EXPECT_EQ(back.AlignmentOfLine(0), raCenter);
    EXPECT_EQ(back.AlignmentOfLine(1), raLeft);
    const TRichTextFormat head = back.FormatAt(0), sub = back.FormatAt(back.LineStart(1));
    EXPECT_EQ(head.FontName, "Times New Roman");
    EXPECT_EQ(head.Size, 16);
    EXPECT_EQ(head.Style, TFontStyles{fsBold});
    EXPECT_EQ(head.Color, clNavy);
    EXPECT_EQ(sub.FontName, "Arial");
    EXPECT_EQ(sub.Size, 8);
    EXPECT_EQ(sub.Style, (TFontStyles{fsItalic, fsUnderline, fsStrikeOut}));
    EXPECT_EQ(back.SaveRtf(), rtf);

    // Another writer's RTF: unknown groups skipped, \uN with its substitute, escapes, raw bytes of
    // the code page.
    TRichTextDocument other;
    ASSERT_TRUE(other.LoadRtf("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fswiss Arial;}}{\\*\\generator X;}"
                              "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}\\pard\\qr\\f0\\fs20 \\'cf\\'f3\\u1092?"
                              "\\{x\\}\\par {\\pict\\wmetafile8 0102}" + AnsiString(Utf8ToCp1251("Конец")) + "}"));
    EXPECT_EQ(other.Text(), "Пуф{x}\r\nКонец");
    EXPECT_EQ(other.AlignmentOfLine(0), raRight);
    EXPECT_EQ(other.FormatAt(0).Size, 10);
    EXPECT_FALSE(other.LoadRtf("plain text"));
    EXPECT_EQ(other.Text(), "Пуф{x}\r\nКонец");
}

TEST(RichText, EditingFindAndReplaceByPosition) {
    TRichTextDocument doc;
    EXPECT_EQ(doc.LineCount(), 1);
    EXPECT_EQ(doc.Length(), 0);
    doc.SetText("один\r\nдва [StartTime]\r\nтри");
    EXPECT_EQ(doc.LineCount(), 3);
    EXPECT_EQ(doc.LineStart(2), 5 + 16);
    EXPECT_EQ(doc.LineStart(3), -1);
    EXPECT_EQ(doc.Find("[starttime]", 0), 9);
    EXPECT_EQ(doc.Find("[starttime]", 0, -1, true), -1);
    EXPECT_EQ(doc.Find("два", 6), -1);
    EXPECT_EQ(doc.Find("три", 0, 10), -1);
    doc.SetSelection(9, 20);
    doc.ReplaceSelection("10.03.2010\r\nдалее");
    EXPECT_EQ(doc.SelStart(), doc.SelEnd());
    EXPECT_EQ(doc.SelEnd(), 9 + 16);
    EXPECT_EQ(doc.Text(), "один\r\nдва 10.03.2010\r\nдалее\r\nтри");
}

TEST(RichText, PagesOfRenderingEndOnWholeLines) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    PdfPrinter p(dir / "block.pdf");
    TRichTextDocument doc;
    AnsiString text;
    for (int i = 1; i <= 80; ++i) text += AnsiString("Строка номер ") + IntToStr(i) + (i < 80 ? "\r\n" : "");
    doc.SetText(text);
    doc.SetSelection(0, doc.Length());
    doc.SetSelectionFormat({"Times New Roman", 16, {}, clBlack});
    p.printer.BeginDoc();
    const TRect area(0, 0, p.printer.PageWidth(), p.printer.PageHeight() / 2);
    int from = 0, pages = 0, lastHeight = 0;
    std::vector<int> starts;
    while (from < doc.Length() && pages < 50) {
        if (pages++) p.printer.NewPage();
        starts.push_back(from);
        int used = 0;
        const int next = doc.Render(p.printer.Canvas(), area, from, true, used);
        ASSERT_GT(next, from);
        EXPECT_LE(used, area.Height());
        from = next;
        lastHeight = used;
    }
    p.printer.EndDoc();
    EXPECT_GT(lastHeight, 0);
    // Every page starts at the beginning of a line.
    for (int s : starts) {
        bool atLine = false;
        for (int l = 0; l < doc.LineCount(); ++l) atLine |= doc.LineStart(l) == s;
        EXPECT_TRUE(atLine) << s;
    }
    // 16 points of 80 lines on half pages: several pages, and every line printed once.
    EXPECT_GE(pages, 3);
    EXPECT_EQ(testlib::PdfPages(dir / "block.pdf"), pages);
    const std::string out = testlib::PdfText(dir / "block.pdf");
    for (int i : {1, 40, 80}) EXPECT_NE(out.find("Строка номер " + std::to_string(i) + "\n"), std::string::npos) << i;
    // Measuring alone draws nothing and agrees with drawing.
    int used = 0;
    EXPECT_EQ(doc.Render(p.printer.Canvas(), area, starts[1], false, used), starts.size() > 2 ? starts[2] : doc.Length());
}

}  // namespace

// A page file's header gives the page's sides and resolutions. One beyond what a sheet has (a canvas
// on a page of 2^31 - 1 pixels overflowed as it filled its rows, and would step through them all) or
// below what a page has is refused, and the page keeps what it had; the largest a page may be loads,
// and a canvas records on all of it.
TEST(PageFiles, AHeaderBeyondASheetIsRefusedAndTheLargestPageLoads) {
    guitest::EnsureApp();
    testlib::TempDir dir;
    TMetafile page;
    page.SetWidth(16);
    page.SetHeight(10);
    {
        TMetafileCanvas mc(&page, nullptr);
        mc.Rectangle(1, 1, 5, 5);
    }
    page.SaveToFile(dir / "page.pic");
    const std::string saved = testlib::ReadFile(dir / "page.pic");
    // The header: width, height and the two resolutions, each a 32-bit number, high byte first.
    auto withHeader = [&](std::int32_t w, std::int32_t h, std::int32_t px, std::int32_t py) {
        std::string bytes = saved;
        const std::int32_t values[4] = {w, h, px, py};
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                bytes[static_cast<std::size_t>(4 * i + b)] =
                    static_cast<char>(static_cast<std::uint32_t>(values[i]) >> (24 - 8 * b));
        testlib::WriteFile(dir / "header.pic", bytes);
        return dir / "header.pic";
    };
    constexpr std::int32_t side = TMetafile::MaxStoredSide;
    const struct {
        std::int32_t w, h, px, py;
    } refused[] = {
        {INT32_MAX, INT32_MAX, 96, 96}, {side + 1, 10, 96, 96}, {16, side + 1, 96, 96}, {-1, 10, 96, 96},
        {16, INT32_MIN, 96, 96},        {16, 10, 0, 96},        {16, 10, 96, -96},      {16, 10, INT32_MAX, 96},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h << " at " << r.px << " x " << r.py);
        TMetafile loaded;
        loaded.LoadFromFile(dir / "page.pic");
        EXPECT_THROW(loaded.LoadFromFile(withHeader(r.w, r.h, r.px, r.py)), EInvalidGraphic);
        EXPECT_EQ(loaded.Width(), 16);
        EXPECT_EQ(loaded.Height(), 10);
        EXPECT_EQ(loaded.PixelsPerInchX(), 96);
    }
    TMetafile largest;
    largest.LoadFromFile(withHeader(side, side, side, side));
    EXPECT_EQ(largest.Width(), side);
    EXPECT_EQ(largest.Height(), side);
    EXPECT_EQ(largest.PixelsPerInchY(), side);
    {
        TMetafileCanvas mc(&largest, nullptr);
        mc.Brush()->SetColor(clRed);
        mc.FillRect(mc.ClipRect());
        mc.TextOut(0, 0, "Страница");
    }
    TBitmap shown(40, 40);
    shown.Canvas()->StretchDraw(TRect(0, 0, 40, 40), &largest);
    EXPECT_EQ(shown.Canvas()->Pixels(20, 20), clRed);
}
