// Pixel-exact checks of the drawing rules on an off-screen bitmap.
#include "GfxTestSupport.h"

#include "gui/CanvasRaster.h"
#include "gui/QtGraphicsInternal.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Sets the pen's colour, width and style together; the defaults give the thin solid black pen most
// cases use. The brush is left as it was.
void blackPen(TCanvas* c, int width = 1, TPenStyle style = psSolid) {
    c->Pen()->SetColor(clBlack);
    c->Pen()->SetWidth(width);
    c->Pen()->SetStyle(style);
}

// One drawing and the bounding rectangle of the pixels it must ink; an empty TRect means nothing
// may be inked.
struct BoundsCase {
    const char* name;
    std::function<void(TCanvas*)> draw;
    TRect ink;
};

// Shapes leave out their right and bottom edges; reversed corners are put in order; a rectangle
// without an outline is one pixel smaller; wide pens straddle the outline unless inside the frame.
TEST(CanvasRaster, ShapesCoverTheirBoxWithoutRightAndBottomEdge) {
    // For example, Rectangle(2, 3, 9, 7) inks columns 2..8 and rows 3..6, giving bounds (2, 3, 9,
    // 7). Without a pen the fill ends one column and one row sooner, at (8, 6). A width-3 pen on
    // (5, 5, 15, 15) spreads one pixel to each side, giving (4, 4, 16, 16). FillRect does not
    // reorder reversed corners and inks nothing. The outlined polygon reaches its corner (9, 7)
    // itself, one more column and row than the fill alone. A zero-width ellipse inks nothing.
    const BoundsCase cases[] = {
        {"Rectangle", [](TCanvas* c) { blackPen(c); c->Rectangle(2, 3, 9, 7); }, TRect(2, 3, 9, 7)},
        {"Rectangle reversed", [](TCanvas* c) { blackPen(c); c->Rectangle(9, 7, 2, 3); }, TRect(2, 3, 9, 7)},
        {"Rectangle without pen",
         [](TCanvas* c) {
             c->Pen()->SetStyle(psClear);
             c->Brush()->SetColor(clBlack);
             c->Rectangle(2, 3, 9, 7);
         },
         TRect(2, 3, 8, 6)},
        {"FillRect", [](TCanvas* c) { c->Brush()->SetColor(clBlack); c->FillRect(TRect(2, 3, 9, 7)); }, TRect(2, 3, 9, 7)},
        {"FillRect reversed", [](TCanvas* c) { c->Brush()->SetColor(clBlack); c->FillRect(TRect(9, 7, 2, 3)); }, TRect()},
        {"FrameRect", [](TCanvas* c) { c->Brush()->SetColor(clBlack); c->FrameRect(TRect(2, 3, 9, 7)); }, TRect(2, 3, 9, 7)},
        {"Ellipse", [](TCanvas* c) { blackPen(c); c->Ellipse(2, 3, 13, 10); }, TRect(2, 3, 13, 10)},
        {"Ellipse reversed", [](TCanvas* c) { blackPen(c); c->Ellipse(13, 10, 2, 3); }, TRect(2, 3, 13, 10)},
        {"RoundRect", [](TCanvas* c) { blackPen(c); c->RoundRect(2, 3, 13, 10, 4, 4); }, TRect(2, 3, 13, 10)},
        {"Wide rectangle straddles", [](TCanvas* c) { blackPen(c, 3); c->Rectangle(5, 5, 15, 15); }, TRect(4, 4, 16, 16)},
        {"Inside-frame rectangle", [](TCanvas* c) { blackPen(c, 4, psInsideFrame); c->Rectangle(2, 3, 12, 10); },
         TRect(2, 3, 12, 10)},
        {"Inside-frame ellipse", [](TCanvas* c) { blackPen(c, 4, psInsideFrame); c->Ellipse(2, 3, 20, 16); },
         TRect(2, 3, 20, 16)},
        {"Polygon fill only",
         [](TCanvas* c) {
             c->Pen()->SetStyle(psClear);
             c->Brush()->SetColor(clBlack);
             c->Polygon({TPoint(2, 3), TPoint(9, 3), TPoint(9, 7), TPoint(2, 7)});
         },
         TRect(2, 3, 9, 7)},
        {"Polygon with outline",
         [](TCanvas* c) {
             blackPen(c);
             c->Polygon({TPoint(2, 3), TPoint(9, 3), TPoint(9, 7), TPoint(2, 7)});
         },
         TRect(2, 3, 10, 8)},
        {"Degenerate ellipse", [](TCanvas* c) { blackPen(c); c->Ellipse(5, 5, 5, 12); }, TRect()},
    };
    for (const auto& tc : cases) {
        Picture p;
        tc.draw(p.C());
        EXPECT_EQ(RectText(p.InkBounds()), RectText(tc.ink)) << tc.name;
    }
}

// The expected art has rows split by '|', with '#' for ink and '.' for none. Rectangle(1, 1, 6, 5)
// covers columns 1..5 and rows 1..4.
TEST(CanvasRaster, OneWidthRectangleAndEllipseOutlinesAreOnePixelRings) {
    Picture p(20, 20);
    blackPen(p.C());
    p.C()->Brush()->SetColor(clRed);
    p.C()->Rectangle(1, 1, 6, 5);
    EXPECT_EQ(p.Art(TRect(0, 0, 7, 6)), ".......|.#####.|.#####.|.#####.|.#####.|.......");
    // Outline black, inside brush red, nothing beyond.
    for (int x = 1; x <= 5; ++x) {
        EXPECT_EQ(p.At(x, 1), clBlack);
        EXPECT_EQ(p.At(x, 4), clBlack);
    }
    for (int x = 2; x <= 4; ++x) EXPECT_EQ(p.At(x, 2), clRed);
    EXPECT_EQ(p.At(6, 2), clWhite);

    // A circle's ring: every inked pixel that is not red has a 4-neighbour outside the shape.
    Picture e(30, 30);
    blackPen(e.C());
    e.C()->Brush()->SetColor(clRed);
    e.C()->Ellipse(2, 2, 25, 25);
    EXPECT_EQ(e.At(13, 13), clRed);
    EXPECT_EQ(e.At(2, 13), clBlack);   // leftmost column, middle row
    EXPECT_EQ(e.At(24, 13), clBlack);  // rightmost column
    EXPECT_EQ(e.At(13, 2), clBlack);
    EXPECT_EQ(e.At(13, 24), clBlack);
    EXPECT_EQ(e.At(3, 13), clRed);
    EXPECT_EQ(e.At(1, 13), clWhite);
    EXPECT_EQ(e.At(25, 13), clWhite);
}

TEST(CanvasRaster, LineToLeavesOutItsEndPixelAndKeepsThePenPosition) {
    struct Case {
        const char* name;
        std::function<void(TCanvas*)> draw;
        TRect area;
        const char* art;
    };
    // The end pixel is always left out and the start kept: rightwards 1..5 without 6, leftwards
    // 6..2 without 1, and the diagonal stops at (3, 3). A zero-length line inks nothing, and
    // Polyline gives the same pixels as the two LineTo calls.
    const Case cases[] = {
        {"horizontal", [](TCanvas* c) { c->MoveTo(1, 1); c->LineTo(6, 1); }, TRect(0, 0, 8, 3),
         "........|.#####..|........"},
        {"leftwards", [](TCanvas* c) { c->MoveTo(6, 1); c->LineTo(1, 1); }, TRect(0, 0, 8, 3),
         "........|..#####.|........"},
        {"diagonal", [](TCanvas* c) { c->MoveTo(1, 1); c->LineTo(4, 4); }, TRect(0, 0, 5, 5),
         ".....|.#...|..#..|...#.|....."},
        {"two segments", [](TCanvas* c) { c->MoveTo(1, 1); c->LineTo(4, 1); c->LineTo(4, 4); }, TRect(0, 0, 6, 5),
         "......|.####.|....#.|....#.|......"},
        {"zero length", [](TCanvas* c) { c->MoveTo(3, 3); c->LineTo(3, 3); }, TRect(0, 0, 5, 5),
         ".....|.....|.....|.....|....."},
        {"polyline", [](TCanvas* c) { c->Polyline({TPoint(1, 1), TPoint(4, 1), TPoint(4, 4)}); }, TRect(0, 0, 6, 5),
         "......|.####.|....#.|....#.|......"},
    };
    for (const auto& tc : cases) {
        Picture p(10, 10);
        blackPen(p.C());
        tc.draw(p.C());
        EXPECT_EQ(p.Art(tc.area), tc.art) << tc.name;
    }

    // After LineTo the pen position is the end point, (4, 4). Polyline draws from its own points
    // and leaves that position as it was.
    Picture p(10, 10);
    p.C()->MoveTo(1, 1);
    p.C()->LineTo(4, 4);
    EXPECT_EQ(p.C()->PenPos(), TPoint(4, 4));
    p.C()->Polyline({TPoint(0, 0), TPoint(8, 8)});
    EXPECT_EQ(p.C()->PenPos(), TPoint(4, 4)) << "Polyline neither uses nor moves the pen position";
}

TEST(CanvasRaster, PolygonsFillAlternateUnlessWindingIsAsked) {
    // The five points drawn in this order make a pentagram. (20, 8) lies in the top arm, which the
    // outline encircles once. (20, 22) lies in the central pentagon, which it encircles twice:
    // ALTERNATE leaves that empty and WINDING fills it.
    const std::vector<TPoint> star = {TPoint(20, 2), TPoint(31, 36), TPoint(2, 14), TPoint(38, 14), TPoint(9, 36)};
    for (int mode : {ALTERNATE, WINDING}) {
        Picture p;
        p.C()->Pen()->SetStyle(psClear);
        p.C()->Brush()->SetColor(clBlack);
        SetPolyFillMode(p.C(), mode);
        p.C()->Polygon(star);
        EXPECT_TRUE(p.Ink(20, 8)) << "an arm of the star";
        EXPECT_EQ(p.Ink(20, 22), mode == WINDING) << "the centre, mode " << mode;
    }
}

TEST(CanvasRaster, ArcsRunCounterClockwiseFromStartToEnd) {
    struct Case {
        const char* name;
        TPoint start, end;
        bool upperRight, upperLeft, lowerLeft, lowerRight;
    };
    // Circle centred on (10, 10) with radius 10; points on it at 45 degrees are about (17, 3).
    const Case cases[] = {
        {"east to north", TPoint(20, 10), TPoint(10, 0), true, false, false, false},
        {"north to east", TPoint(10, 0), TPoint(20, 10), false, true, true, true},
        {"west to east", TPoint(0, 10), TPoint(20, 10), false, false, true, true},
        {"radials far outside", TPoint(40, 10), TPoint(10, -50), true, false, false, false},
        {"same point is a full turn", TPoint(20, 10), TPoint(20, 10), true, true, true, true},
    };
    // The box (0, 0, 21, 21) gives centre (10, 10) and radius 10. East to north covers only the
    // upper-right quarter. North to east goes the long way through the other three. Only the
    // direction of a radial point counts, so (40, 10) is east and (10, -50) is north, as in the
    // first case. Equal start and end give a full circle.
    for (const auto& tc : cases) {
        Picture p(25, 25);
        blackPen(p.C());
        p.C()->Arc(0, 0, 21, 21, tc.start.x, tc.start.y, tc.end.x, tc.end.y);
        EXPECT_EQ(p.Ink(17, 3), tc.upperRight) << tc.name;
        EXPECT_EQ(p.Ink(3, 3), tc.upperLeft) << tc.name;
        EXPECT_EQ(p.Ink(3, 17), tc.lowerLeft) << tc.name;
        EXPECT_EQ(p.Ink(17, 17), tc.lowerRight) << tc.name;
        EXPECT_FALSE(p.Ink(10, 10)) << tc.name << ": an arc is not filled";
    }
}

// The pie runs from east to north, the upper-right quarter. Its radial lines pass through (15, 10)
// towards the east and (10, 5) towards the north.
TEST(CanvasRaster, PieAndChordFillTheirPartOfTheEllipse) {
    Picture pie(25, 25);
    blackPen(pie.C());
    pie.C()->Brush()->SetColor(clRed);
    pie.C()->Pie(0, 0, 21, 21, 20, 10, 10, 0);
    EXPECT_EQ(pie.At(13, 7), clRed) << "inside the quarter";
    EXPECT_EQ(pie.At(16, 4), clRed);
    EXPECT_EQ(pie.At(7, 13), clWhite) << "outside the quarter";
    EXPECT_EQ(pie.At(15, 10), clBlack) << "the radial line to the start";
    EXPECT_EQ(pie.At(10, 5), clBlack) << "the radial line to the end";

    // The chord joins (20, 10) and (10, 0), the line x - y = 10. For (16, 4), x - y is 12, on the
    // arc's side, so red. For (12, 8) it is 4, the centre's side, so white. For (15, 5) it is
    // exactly 10, on the chord, so black.
    Picture chord(25, 25);
    blackPen(chord.C());
    chord.C()->Brush()->SetColor(clRed);
    chord.C()->Chord(0, 0, 21, 21, 20, 10, 10, 0);
    EXPECT_EQ(chord.At(16, 4), clRed) << "between the arc and the chord";
    EXPECT_EQ(chord.At(12, 8), clWhite) << "on the centre's side of the chord";
    EXPECT_EQ(chord.At(15, 5), clBlack) << "on the chord";
}

TEST(CanvasRaster, XorAndNotXorDrawnTwiceRestoreThePicture) {
    struct Case {
        const char* name;
        TPenMode mode;
        int width;
        std::function<void(TCanvas*)> draw;
    };
    const Case cases[] = {
        {"line", pmNotXor, 1, [](TCanvas* c) { c->MoveTo(1, 2); c->LineTo(37, 29); }},
        {"polyline", pmNotXor, 1,
         [](TCanvas* c) { c->Polyline({TPoint(2, 2), TPoint(30, 5), TPoint(5, 30), TPoint(35, 35)}); }},
        {"dotted line", pmNotXor, 1, [](TCanvas* c) { c->Pen()->SetStyle(psDot); c->MoveTo(0, 20); c->LineTo(39, 21); }},
        {"wide polyline", pmXor, 5, [](TCanvas* c) { c->Polyline({TPoint(3, 3), TPoint(30, 8), TPoint(10, 30)}); }},
        {"rectangle", pmNotXor, 1,
         [](TCanvas* c) { c->Brush()->SetStyle(bsClear); c->Rectangle(3, 4, 30, 33); }},
        {"filled ellipse", pmXor, 1, [](TCanvas* c) { c->Ellipse(3, 4, 30, 33); }},
        {"wide ellipse outline", pmNotXor, 3,
         [](TCanvas* c) { c->Brush()->SetStyle(bsClear); c->Ellipse(5, 5, 35, 30); }},
    };
    // Xor and NotXor undo themselves, so drawing twice restores the picture only if both passes
    // touch the same pixels with the same colour. The first check makes sure the first pass
    // changed something.
    for (const auto& tc : cases) {
        Picture p;
        // A picture with several colours under the strokes.
        for (int i = 0; i < 8; ++i) {
            // Eight stripes of 5 columns with distinct colours. The & 0xFF keeps blue within a
            // byte; for i = 4, 280 & 0xFF is 24.
            p.C()->Brush()->SetColor(RGB(i * 30, 255 - i * 20, (i * 70) & 0xFF));
            p.C()->FillRect(TRect(i * 5, 0, i * 5 + 5, 40));
        }
        // copy() takes a deep copy, so before keeps the old pixels after the bitmap is drawn on.
        const QImage before = BitmapQImage(p.bmp).copy();
        p.C()->Pen()->SetColor(clRed);
        p.C()->Pen()->SetWidth(tc.width);
        p.C()->Pen()->SetMode(tc.mode);
        tc.draw(p.C());
        EXPECT_NE(BitmapQImage(p.bmp), before) << tc.name << ": the first drawing shows";
        tc.draw(p.C());
        EXPECT_EQ(BitmapQImage(p.bmp), before) << tc.name << ": the second drawing restores";
    }
}

// The dashed style is ignored at width 3, so rows 9..11 are inked along the whole line. The round
// cap reaches one pixel past the start, to (4, 10), but not (3, 10). Unlike a thin line, the wide
// one also inks its end, (31, 10).
TEST(CanvasRaster, WidePensAreSolidWithRoundCaps) {
    Picture p;
    blackPen(p.C(), 3, psDash);
    p.C()->MoveTo(5, 10);
    p.C()->LineTo(30, 10);
    for (int x = 5; x <= 30; ++x)
        for (int y = 9; y <= 11; ++y) EXPECT_TRUE(p.Ink(x, y)) << x << "," << y << ": no dashes on a wide pen";
    EXPECT_FALSE(p.Ink(15, 8));
    EXPECT_FALSE(p.Ink(15, 12));
    EXPECT_TRUE(p.Ink(4, 10)) << "round cap reaches half the width beyond the end";
    EXPECT_TRUE(p.Ink(31, 10)) << "a wide line keeps its end";
    EXPECT_FALSE(p.Ink(3, 10));

    // At width 7 the cap reaches 3 pixels past the start: (7, 20) is inked. (7, 17) would be the
    // corner of a square cap but lies outside the round one, while (10, 17) directly above the
    // start is inside.
    Picture cap;
    blackPen(cap.C(), 7);
    cap.C()->MoveTo(10, 20);
    cap.C()->LineTo(30, 20);
    EXPECT_TRUE(cap.Ink(7, 20));
    EXPECT_FALSE(cap.Ink(7, 17)) << "the cap is round, not square";
    EXPECT_TRUE(cap.Ink(10, 17));

    // Flat ends stop at the end points (the end pixel left out, as with thin lines); square ends
    // reach half the width beyond them; round ends of an even width break the tie to the right.
    struct Cap {
        TPenEndCap cap;
        int first, last;
    };
    // With width 2 from 5 to 15: flat covers 5..14, square 4..15, and round 5..16. The vertical
    // copy checks the same numbers on rows, so the round cap's tie goes downwards there.
    for (Cap tc : {Cap{pecFlat, 5, 14}, Cap{pecSquare, 4, 15}, Cap{pecRound, 5, 16}}) {
        Picture f;
        blackPen(f.C(), 2);
        f.C()->Pen()->SetEndCap(tc.cap);
        f.C()->MoveTo(5, 10);
        f.C()->LineTo(15, 10);
        TRect ink = f.InkBounds();
        EXPECT_EQ(ink.Left, tc.first) << tc.cap;
        EXPECT_EQ(ink.Right - 1, tc.last) << tc.cap;
        Picture v;
        blackPen(v.C(), 2);
        v.C()->Pen()->SetEndCap(tc.cap);
        v.C()->MoveTo(10, 5);
        v.C()->LineTo(10, 15);
        EXPECT_EQ(v.InkBounds().Top, tc.first) << tc.cap;
        EXPECT_EQ(v.InkBounds().Bottom - 1, tc.last) << tc.cap;
    }

    // An even width covers exactly that many rows.
    Picture q;
    blackPen(q.C(), 2);
    q.C()->MoveTo(5, 20);
    q.C()->LineTo(30, 20);
    int rows = 0;
    for (int y = 15; y <= 25; ++y) rows += q.Ink(15, y) ? 1 : 0;
    EXPECT_EQ(rows, 2);
}

TEST(CanvasRaster, DottedPensLeaveGapsFilledOnlyWithAnOpaqueBackground) {
    // With a clear brush the gaps stay as they were: between 7 and 29 of the 36 pixels are inked,
    // starting with a dot at x = 0. With a solid red brush every pixel is black or red, and more
    // than 6 are red.
    Picture p;
    blackPen(p.C(), 1, psDot);
    p.C()->Brush()->SetStyle(bsClear);  // transparent background
    p.C()->MoveTo(0, 5);
    p.C()->LineTo(36, 5);
    int ink = 0;
    for (int x = 0; x < 36; ++x) ink += p.Ink(x, 5) ? 1 : 0;
    EXPECT_GT(ink, 6);
    EXPECT_LT(ink, 30);
    EXPECT_TRUE(p.Ink(0, 5)) << "the pattern starts with a dot";

    Picture q;
    blackPen(q.C(), 1, psDot);
    q.C()->Brush()->SetColor(clRed);  // solid brush: opaque background in its colour
    q.C()->MoveTo(0, 5);
    q.C()->LineTo(36, 5);
    for (int x = 0; x < 36; ++x) EXPECT_TRUE(q.At(x, 5) == clBlack || q.At(x, 5) == clRed) << x;
    EXPECT_GT(q.Count(clRed), 6);
}

TEST(CanvasRaster, FloodFillIsAnExactColourFourConnectedFill) {
    Picture p(20, 20);
    blackPen(p.C());
    p.C()->Brush()->SetStyle(bsClear);
    p.C()->Rectangle(2, 2, 12, 12);
    p.C()->Brush()->SetColor(clRed);
    p.C()->FloodFill(5, 5, clWhite, fsSurface);
    EXPECT_EQ(p.Count(clRed), 64);
    EXPECT_EQ(p.At(3, 3), clRed);
    EXPECT_EQ(p.At(2, 2), clBlack);
    EXPECT_EQ(p.At(15, 15), clWhite);

    // fsBorder paints everything up to black, so the 5 blue pixels inside are painted red too and
    // the count is again 64.
    Picture b(20, 20);
    blackPen(b.C());
    b.C()->Brush()->SetStyle(bsClear);
    b.C()->Rectangle(2, 2, 12, 12);
    b.C()->Pen()->SetColor(clBlue);
    b.C()->MoveTo(4, 7);
    b.C()->LineTo(9, 7);  // another colour inside does not stop a border fill
    b.C()->Brush()->SetColor(clRed);
    b.C()->FloodFill(5, 5, clBlack, fsBorder);
    EXPECT_EQ(b.Count(clRed), 64);

    // A one-pixel diagonal is a wall for a four-connected fill.
    Picture d(12, 12);
    blackPen(d.C());
    d.C()->MoveTo(0, 10);
    d.C()->LineTo(11, -1);
    d.C()->Brush()->SetColor(clRed);
    d.C()->FloodFill(0, 0, clWhite, fsSurface);
    EXPECT_EQ(d.At(0, 0), clRed);
    EXPECT_EQ(d.At(11, 11), clWhite);

    // Starting on another colour fills nothing; so does a start outside the picture.
    Picture n(10, 10);
    n.C()->Brush()->SetColor(clRed);
    n.C()->FloodFill(5, 5, clBlack, fsSurface);
    n.C()->FloodFill(50, 5, clWhite, fsSurface);
    EXPECT_EQ(n.Count(clRed), 0);
}

// The 2 x 2 checker is tiled over the fill: a pixel is black exactly when x + y is even.
TEST(CanvasRaster, PatternAndHatchBrushes) {
    TBitmap checker(2, 2);
    checker.Canvas()->SetPixels(0, 0, clBlack);
    checker.Canvas()->SetPixels(1, 1, clBlack);
    Picture p(8, 8);
    p.C()->Brush()->SetBitmap(&checker);
    p.C()->FillRect(TRect(1, 1, 7, 7));
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 7; ++x)
            EXPECT_EQ(p.At(x, y), (x + y) % 2 == 0 ? clBlack : clWhite) << x << "," << y;

    // The brush forgets a pattern bitmap that is freed.
    auto* temp = new TBitmap(2, 2);
    TBrush brush;
    brush.SetBitmap(temp);
    EXPECT_EQ(brush.Bitmap(), temp);
    delete temp;
    EXPECT_EQ(brush.Bitmap(), nullptr);

    // Hatches: lines in the brush colour, the rest left alone on a transparent background.
    Picture h(16, 16, clRed);
    h.C()->Brush()->SetColor(clBlack);
    h.C()->Brush()->SetStyle(bsHorizontal);
    h.C()->FillRect(TRect(0, 0, 16, 16));
    EXPECT_EQ(h.Count(clBlack), 32);
    EXPECT_EQ(h.Count(clRed), 16 * 16 - 32);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(h.At(x, 0), clBlack);
}

TEST(CanvasRaster, CopyRectStretchesMirrorsAndAppliesTheCopyMode) {
    TBitmap src(2, 2);
    src.Canvas()->SetPixels(0, 0, clRed);
    src.Canvas()->SetPixels(1, 0, clLime);
    src.Canvas()->SetPixels(0, 1, clBlue);
    src.Canvas()->SetPixels(1, 1, clYellow);

    // The 2 x 2 source stretched to 4 x 4 gives each source pixel a 2 x 2 block: lime at column 2,
    // blue at row 3, yellow at (3, 3), and nothing from column 4 on.
    Picture p(10, 10);
    p.C()->CopyRect(TRect(0, 0, 4, 4), src.Canvas(), TRect(0, 0, 2, 2));
    EXPECT_EQ(p.At(0, 0), clRed);
    EXPECT_EQ(p.At(1, 1), clRed);
    EXPECT_EQ(p.At(2, 0), clLime);
    EXPECT_EQ(p.At(3, 3), clYellow);
    EXPECT_EQ(p.At(0, 3), clBlue);
    EXPECT_EQ(p.At(4, 0), clWhite);

    Picture m(10, 10);
    // The destination's left and right are swapped, so the copy is mirrored left to right.
    m.C()->CopyRect(TRect(2, 0, 0, 2), src.Canvas(), TRect(0, 0, 2, 2));
    EXPECT_EQ(m.At(0, 0), clLime) << "a reversed destination mirrors";
    EXPECT_EQ(m.At(1, 0), clRed);

    Picture x(10, 10);
    const QImage before = BitmapQImage(x.bmp).copy();
    // cmSrcInvert undoes itself, like the pen modes above: a second identical copy restores the
    // picture.
    x.C()->SetCopyMode(cmSrcInvert);
    x.C()->CopyRect(TRect(3, 3, 7, 7), src.Canvas(), TRect(0, 0, 2, 2));
    EXPECT_NE(BitmapQImage(x.bmp), before);
    x.C()->CopyRect(TRect(3, 3, 7, 7), src.Canvas(), TRect(0, 0, 2, 2));
    EXPECT_EQ(BitmapQImage(x.bmp), before);

    // Copying within one picture reads the pixels from before the copy, as scrolling needs.
    Picture sc(10, 1);
    // Pixel i has red value i. Copying 0..7 onto 2..9 must read the old values. If it read pixels
    // already written, pixel 4 would take the new value of pixel 2, which is 0, instead of 2.
    for (int i = 0; i < 10; ++i) sc.C()->SetPixels(i, 0, RGB(i, 0, 0));
    sc.C()->CopyRect(TRect(2, 0, 10, 1), sc.C(), TRect(0, 0, 8, 1));
    for (int i = 2; i < 10; ++i) EXPECT_EQ(sc.At(i, 0), RGB(i - 2, 0, 0)) << i;

    // A transparent bitmap leaves out its transparent colour (by default the bottom-left pixel).
    TBitmap sprite(3, 3);
    sprite.Canvas()->Brush()->SetColor(clGreen);
    sprite.Canvas()->FillRect(TRect(0, 0, 3, 3));
    sprite.Canvas()->SetPixels(1, 1, clRed);
    sprite.SetTransparent(true);
    Picture t(5, 5);
    t.C()->Draw(1, 1, &sprite);
    EXPECT_EQ(t.At(2, 2), clRed);
    EXPECT_EQ(t.Count(clGreen), 0);

    // 2 x 2 stretched to 6 x 6 makes each source pixel a 3 x 3 block: columns 0..2 red and 3..5
    // lime in row 0, and yellow at (5, 5).
    Picture s(10, 10);
    s.C()->StretchDraw(TRect(0, 0, 6, 6), &src);
    EXPECT_EQ(s.At(5, 5), clYellow);
    EXPECT_EQ(s.At(2, 0), clRed);
    EXPECT_EQ(s.At(3, 0), clLime);
}

TEST(CanvasRaster, ClipRegionsLimitDrawingAndAreSavedAndRestored) {
    Picture p(20, 20);
    TCanvas* c = p.C();
    EXPECT_EQ(c->ClipRect(), TRect(0, 0, 20, 20));
    // SaveDC returns the level that RestoreDC later returns to, which removes the clip set in
    // between.
    int level = SaveDC(c);
    IntersectClipRect(c, 5, 5, 10, 12);
    EXPECT_EQ(c->ClipRect(), TRect(5, 5, 10, 12));
    c->Brush()->SetColor(clBlack);
    c->FillRect(TRect(0, 0, 20, 20));
    EXPECT_EQ(p.InkBounds(), TRect(5, 5, 10, 12));

    // GetClipRgn copies the current clip into saved and returns 1 while a clip is set, 0 once none
    // is. Selecting nullptr removes the clip, and selecting saved puts it back.
    HRGN saved = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(c, saved), 1);
    SelectClipRgn(c, nullptr);
    EXPECT_EQ(c->ClipRect(), TRect(0, 0, 20, 20));
    SelectClipRgn(c, saved);
    EXPECT_EQ(c->ClipRect(), TRect(5, 5, 10, 12));

    EXPECT_EQ(c->Pixels(7, 7), clBlack);
    EXPECT_EQ(c->Pixels(2, 2), CLR_INVALID) << "pixels outside the clip region cannot be read";

    RestoreDC(c, level);
    EXPECT_FALSE(c->HasClipRegion());
    EXPECT_EQ(GetClipRgn(c, saved), 0);

    // Excluding the top 10 rows leaves row 9 white and row 10 red. (7, 7) keeps the black from the
    // earlier fill because it lies in the excluded part.
    ExcludeClipRect(c, 0, 0, 20, 10);
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(0, 0, 20, 20));
    EXPECT_EQ(p.At(0, 9), clWhite);
    EXPECT_EQ(p.At(0, 10), clRed);
    EXPECT_EQ(p.At(7, 7), clBlack);
}

// Coordinates far outside the picture (a value off its scale) cost no more than what shows.
TEST(CanvasRaster, FarOffCoordinatesDrawOnlyWhatShows) {
    // The full span from -far to far, 2,000,000,000, is larger than INT_MAX.
    const int far = 1000000000;
    Picture p(20, 20);
    blackPen(p.C());
    p.C()->MoveTo(-far, -far);
    // The line runs along y = x, so (5, 5) is inked and (5, 6) is not.
    p.C()->LineTo(far, far);
    EXPECT_TRUE(p.Ink(5, 5));
    EXPECT_FALSE(p.Ink(5, 6));

    Picture e(20, 20);
    blackPen(e.C(), 3);
    e.C()->Brush()->SetColor(clRed);
    e.C()->Ellipse(-far, -far, far, far);
    // The picture lies deep inside the ellipse and far from its outline, so all 20 x 20 = 400
    // pixels are red.
    EXPECT_EQ(e.Count(clRed), 400) << "the middle of a huge ellipse";
    // The polygon, line and arc are checked only by returning. The blue fill drawn after them must
    // still cover (3, 3).
    e.C()->Polygon({TPoint(-far, -far), TPoint(far, 0), TPoint(-far, far)});
    e.C()->MoveTo(-far, 10);
    e.C()->LineTo(far, 10);
    e.C()->Arc(-far, -far, far, far, far, 0, 0, -far);
    e.C()->Brush()->SetColor(clBlue);
    e.C()->FillRect(TRect(-far, -far, far, 5));
    EXPECT_EQ(e.At(3, 3), clBlue);

    // A dotted line keeps its pattern where it enters the picture.
    TBitmap big(1100, 3);
    blackPen(big.Canvas(), 1, psDot);
    big.Canvas()->Brush()->SetStyle(bsClear);
    big.Canvas()->MoveTo(0, 1);
    big.Canvas()->LineTo(1041, 1);
    Picture small(40, 3);
    blackPen(small.C(), 1, psDot);
    small.C()->Brush()->SetStyle(bsClear);
    small.C()->MoveTo(-1001, 1);
    small.C()->LineTo(40, 1);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(small.At(x, 1), big.Canvas()->Pixels(1001 + x, 1)) << x;
}

TEST(CanvasRaster, PixelsReadAndWriteInsideThePicture) {
    // Reads outside 10 x 10 give CLR_INVALID, and writes outside are ignored, so only the one navy
    // pixel counts. A system colour is stored as its RGB value.
    Picture p(10, 10);
    p.C()->SetPixels(3, 4, clNavy);
    EXPECT_EQ(p.At(3, 4), clNavy);
    EXPECT_EQ(p.At(-1, 0), CLR_INVALID);
    EXPECT_EQ(p.At(10, 0), CLR_INVALID);
    p.C()->SetPixels(20, 20, clNavy);  // outside: ignored
    EXPECT_EQ(p.Count(clNavy), 1);
    p.C()->SetPixels(5, 5, clBtnFace);
    EXPECT_EQ(p.At(5, 5), ColorToRGB(clBtnFace)) << "system colours are resolved";
}

TEST(CanvasRaster, FocusRectangleDrawnTwiceDisappears) {
    // The focus rectangle undoes itself like Xor, so a second identical call restores the picture.
    // Two neighbouring pixels of the top edge both inked would mean a solid line.
    Picture p(20, 20);
    const QImage before = BitmapQImage(p.bmp).copy();
    p.C()->DrawFocusRect(TRect(2, 2, 15, 11));
    EXPECT_EQ(p.InkBounds(), TRect(2, 2, 15, 11));
    EXPECT_FALSE(p.Ink(3, 2) && p.Ink(2, 2)) << "dotted, not solid";
    p.C()->DrawFocusRect(TRect(2, 2, 15, 11));
    EXPECT_EQ(BitmapQImage(p.bmp), before);
}

TEST(CanvasRaster, DrawEdgeBevelsAndAdjusts) {
    // EDGE_RAISED draws two rings, so BF_ADJUST moves each side in by 2: (0, 0, 10, 10) becomes
    // (2, 2, 8, 8). The outer ring is light at top-left and dark shadow at bottom-right, the inner
    // ring highlight and shadow, and BF_MIDDLE fills the rest with the face colour.
    Picture p(12, 12);
    TRect r(0, 0, 10, 10);
    DrawEdge(p.C(), r, EDGE_RAISED, BF_RECT | BF_MIDDLE | BF_ADJUST);
    EXPECT_EQ(r, TRect(2, 2, 8, 8));
    EXPECT_EQ(p.At(0, 0), GetSysColor(COLOR_3DLIGHT));
    EXPECT_EQ(p.At(1, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(p.At(9, 9), GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(p.At(8, 8), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(p.At(9, 0), GetSysColor(COLOR_3DDKSHADOW)) << "the dark side owns the top-right corner";
    EXPECT_EQ(p.At(0, 9), GetSysColor(COLOR_3DDKSHADOW)) << "and the bottom-left corner";
    EXPECT_EQ(p.At(5, 5), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(p.At(10, 5), clWhite);

    // BDR_SUNKENOUTER shades the top with shadow and the bottom with highlight, and only the sides
    // asked for are drawn.
    Picture s(12, 12);
    TRect t(0, 0, 10, 10);
    DrawEdge(s.C(), t, BDR_SUNKENOUTER, BF_TOP | BF_BOTTOM);
    EXPECT_EQ(s.At(3, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(s.At(3, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(s.At(0, 5), clWhite) << "no left side asked for";
    EXPECT_EQ(t, TRect(0, 0, 10, 10)) << "without BF_ADJUST the rectangle stays";
}

TEST(CanvasRaster, FrameControlsDrawCheckMarksAndArrows) {
    // Counts black or shadow pixels in the 7 x 7 middle, columns and rows 3..9, and reports
    // whether (6, 9) or (3, 3) has the face colour. A checked box gives 21 = 7 x 3.
    auto marks = [](unsigned state) {
        Picture p(13, 13);
        TRect r(0, 0, 13, 13);
        DrawFrameControl(p.C(), r, DFC_BUTTON, DFCS_BUTTONCHECK | state);
        int dark = 0;
        for (int y = 3; y < 10; ++y)
            for (int x = 3; x < 10; ++x)
                if (p.At(x, y) == clBlack || p.At(x, y) == GetSysColor(COLOR_BTNSHADOW)) ++dark;
        return std::make_pair(dark, p.At(6, 9) == GetSysColor(COLOR_BTNFACE) || p.At(3, 3) == GetSysColor(COLOR_BTNFACE));
    };
    EXPECT_EQ(marks(0).first, 0) << "unchecked";
    EXPECT_EQ(marks(DFCS_CHECKED).first, 21) << "a 7 x 3 check mark";
    EXPECT_FALSE(marks(DFCS_CHECKED).second) << "checked box has a window-coloured inside";
    EXPECT_TRUE(marks(DFCS_CHECKED | DFCS_BUTTON3STATE).second) << "grey box of a three-state check";

    Picture a(17, 17);
    TRect r(0, 0, 17, 17);
    DrawFrameControl(a.C(), r, DFC_SCROLL, DFCS_SCROLLCOMBOBOX);
    // Counts text-colour pixels in each row over columns 2..14. The widest row coming before the
    // last inked row means the arrow narrows towards the bottom.
    int widest = -1, widestRow = -1, lastRow = -1;
    for (int y = 0; y < 17; ++y) {
        int n = 0;
        for (int x = 2; x < 15; ++x) n += a.At(x, y) == GetSysColor(COLOR_BTNTEXT) ? 1 : 0;
        if (n > widest) { widest = n; widestRow = y; }
        if (n > 0) lastRow = y;
    }
    EXPECT_GE(widest, 5);
    EXPECT_LT(widestRow, lastRow) << "a down arrow narrows towards the bottom";
}

// A span set gives every covered pixel once, rows down and left to right, whatever order its spans
// came in; spans already in that order and apart come out as they went in.
TEST(SpanSets, EmitMergedSpansInOrder) {
    struct Case {
        const char* name;
        std::vector<gfx::Span> in;
        std::vector<gfx::Span> out;
    };
    // A span is (y, x1, x2) with x2 excluded: (0, 2) and (2, 6) touch and join into (0, 6), while
    // (3, 3) and (5, 4) are empty and dropped. In the last case, the row-1 span added after row 2
    // still joins the first one, (0, 2) and (1, 4) giving (0, 4).
    const Case cases[] = {
        {"a rectangle's rows", {{3, 1, 5}, {4, 1, 5}, {5, 1, 5}}, {{3, 1, 5}, {4, 1, 5}, {5, 1, 5}}},
        {"apart in one row", {{2, 0, 2}, {2, 4, 6}}, {{2, 0, 2}, {2, 4, 6}}},
        {"touching", {{2, 0, 2}, {2, 2, 6}}, {{2, 0, 6}}},
        {"overlapping", {{2, 0, 4}, {2, 3, 6}, {2, 5, 9}}, {{2, 0, 9}}},
        {"a row above after one below", {{5, 0, 3}, {4, 1, 2}}, {{4, 1, 2}, {5, 0, 3}}},
        {"right to left", {{1, 6, 8}, {1, 0, 2}}, {{1, 0, 2}, {1, 6, 8}}},
        {"empty spans dropped", {{1, 3, 3}, {1, 5, 4}, {1, 0, 1}}, {{1, 0, 1}}},
        {"in order, then back", {{1, 0, 2}, {2, 0, 2}, {1, 1, 4}}, {{1, 0, 4}, {2, 0, 2}}},
    };
    // Records each emitted span in the order Emit hands them over.
    struct Collect : gfx::SpanSink {
        std::vector<gfx::Span> got;
        void Span(int y, int x1, int x2) override { got.push_back({y, x1, x2}); }
    };
    for (const Case& c : cases) {
        gfx::SpanSet set;
        for (const gfx::Span& s : c.in) set.Span(s.y, s.x1, s.x2);
        Collect sink;
        set.Emit(sink);
        ASSERT_EQ(sink.got.size(), c.out.size()) << c.name;
        for (std::size_t i = 0; i < c.out.size(); ++i) {
            EXPECT_EQ(sink.got[i].y, c.out[i].y) << c.name << " " << i;
            EXPECT_EQ(sink.got[i].x1, c.out[i].x1) << c.name << " " << i;
            EXPECT_EQ(sink.got[i].x2, c.out[i].x2) << c.name << " " << i;
        }
    }
}

}  // namespace
