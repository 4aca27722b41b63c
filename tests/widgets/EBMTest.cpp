// The rotor and stator machine: reading its outline, and drawing stator and rotor.
#include "widgets/EBM.h"
#include "WidgetTestSupport.h"
#include "testlib/gui/GuiHarness.h"

#include <gtest/gtest.h>

namespace {

using widgettest::Dump;
using widgettest::OfKind;
using widgettest::Paintable;
using widgettest::RecordPaint;
using EBM = Paintable<TEBM>;

// The text the error box must show for each of the three malformed-line cases below.
const char* const kCoordinatesMessage = "Правильно указываете координаты точек.\n\r";

// Every test reads PointCount and paints only after this returns and the local list is gone.
void SetOutline(TEBM& m, const std::vector<std::string>& lines) {
    TStringList l;
    for (const auto& s : lines) l.Add(s);
    m.SetStatorPoints(&l);
}

// An accepted outline replaces the corners, while a rejected one keeps the 13 default corners and
// raises one error box; the polygon drawn afterwards always has as many points as the corner
// count.
TEST(EBM, ReadsTheOutlineOrReportsWhatIsWrong) {
    std::vector<std::string> many(101, "1; 1");
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int count;            // corners afterwards; a new machine has the 13 of its default outline
        const char* message;  // the box shown, or nullptr
    };
    // Two lines raise no box yet leave 0 corners, which is different from the rejected cases that
    // keep 13.
    const Case cases[] = {
        {"a triangle", {"0; 0", "50; 100", "100; 0"}, 3, nullptr},
        {"two lines draw no stator", {"0; 0", "1; 1"}, 0, nullptr},
        {"101 lines", many, 13, "Слишком большое количество точек!"},
        {"starts with the semicolon", {"0; 0", "; 5", "5; 5"}, 13, kCoordinatesMessage},
        {"no semicolon", {"0; 0", "5 5", "5; 5"}, 13, kCoordinatesMessage},
        {"x not a number", {"0; 0", "x; 5", "5; 5"}, 13, kCoordinatesMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is made per case, so Count covers only this case's boxes.
        guitest::MessageBoxRecorder boxes;
        EBM m(nullptr);
        m.SetBounds(0, 0, 100, 100);
        // This checks the default first, so an expected 13 below proves the outline was left
        // unchanged.
        ASSERT_EQ(m.PointCount(), 13);
        SetOutline(m, c.lines);
        EXPECT_EQ(m.PointCount(), c.count);
        if (c.message) {
            ASSERT_GE(boxes.Count(), 1);
            EXPECT_EQ(boxes.Last().Text, c.message);
            EXPECT_EQ(boxes.Last().Caption, "Ошибка");
            // Masking strips the button and other flag bits, so only the icon is compared.
            EXPECT_EQ(boxes.Last().Flags & MB_ICONMASK, MB_ICONERROR);
        } else {
            EXPECT_EQ(boxes.Count(), 0);
        }
        auto polys = OfKind(RecordPaint(m), TCanvasOpKind::Polygon);
        // For example, the triangle gives one polygon of 3 points, and the two-line case gives
        // none.
        EXPECT_EQ(polys.size(), c.count > 0 ? 1u : 0u);
        if (!polys.empty()) { EXPECT_EQ(polys[0].Points.size(), static_cast<size_t>(c.count)); }
    }
}

TEST(EBM, DrawsStatorAndRotorMirroredByXFlip) {
    // 100 x 100: the default outline and a rotor of radius 25 about (60, 40), or (40, 40) mirrored.
    struct Case {
        bool flip;
        TPoint firstCorner;
        TRect rotor;
        TPoint firstBladeEnd;  // the blade at 0 degrees points right either way
    };
    // Radius 25 about x 60 gives a Left of 35 and a Right of 85; mirrored about the 100-pixel
    // width, x 60 becomes 40, giving 15 and 65.
    const Case cases[] = {
        {false, TPoint(10, 25), TRect(35, 15, 85, 65), TPoint(85, 40)},
        {true, TPoint(90, 25), TRect(15, 15, 65, 65), TPoint(65, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flip);
        EBM m(nullptr);
        m.SetBounds(0, 0, 100, 100);
        m.SetBladeCount(6);
        m.SetXFlip(c.flip);
        auto ops = RecordPaint(m);
        auto back = OfKind(ops, TCanvasOpKind::FillRect);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].BrushColor, clBlack);
        auto polys = OfKind(ops, TCanvasOpKind::Polygon);
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].Points.size(), 13u);
        EXPECT_EQ(polys[0].Points[0], c.firstCorner);
        // The fifth default corner (40, 99) lands at (60, 99) when flipped, because x becomes 100
        // - x.
        EXPECT_EQ(polys[0].Points[4], TPoint(c.flip ? 60 : 40, 99));
        EXPECT_EQ(polys[0].PenColor, clRed);
        EXPECT_EQ(polys[0].BrushColor, clBlue);
        auto circles = OfKind(ops, TCanvasOpKind::Ellipse);
        ASSERT_EQ(circles.size(), 1u) << "IntR 0: no inner circle";
        EXPECT_EQ(circles[0].Rect, c.rotor);
        EXPECT_EQ(circles[0].PenColor, clMaroon);
        EXPECT_EQ(circles[0].BrushColor, clYellow);
        // IntR 0: six spokes from the centre to the rotor circle, 60 degrees apart clockwise.
        auto blades = OfKind(ops, TCanvasOpKind::LineTo);
        ASSERT_EQ(blades.size(), 6u) << Dump(ops);
        // For example, (35 + 85) / 2 = 60, and (15 + 65) / 2 = 40 when flipped.
        const TPoint centre((c.rotor.Left + c.rotor.Right) / 2, 40);
        EXPECT_EQ(blades[0].Points, (std::vector<TPoint>{centre, c.firstBladeEnd}));
        // At 60 degrees clockwise, with y growing downward, the end is 25·cos60 = 12.5 right and
        // 25·sin60 ≈ 21.65 down; both are cut toward zero to 12 and 61.
        EXPECT_EQ(blades[1].Points[1], TPoint(centre.x + 12, 61)) << "the second blade below the first";
    }
}

// The centre is a percentage of a side: one far past the machine puts the rotor out of sight there,
// whatever the product of percentage and side comes to.
TEST(EBM, ARotorCentreFarOutsideIsDrawnWhereItLies) {
    struct Case {
        int width, height, xc, yc;
        TRect rotor;  // radius 25 % of the shorter side
    };
    // In the first case, 100000 % of 30000 is 30,000,000 pixels, a product (3·10⁹) past the int
    // range, and the rotor still sits there with radius 25 % of 100.
    const Case cases[] = {
        {100, 30000, 60, 100000, TRect(35, 29999975, 85, 30000025)},
        {30000, 100, 100000, 40, TRect(29999975, 15, 30000025, 65)},
        {100, 30000, 60, -100000, TRect(35, -30000025, 85, -29999975)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xc << ", " << c.yc);
        EBM m(nullptr);
        m.SetBounds(0, 0, c.width, c.height);
        m.SetRotorXC(c.xc);
        m.SetRotorYC(c.yc);
        auto circles = OfKind(RecordPaint(m), TCanvasOpKind::Ellipse);
        ASSERT_EQ(circles.size(), 1u);
        EXPECT_EQ(circles[0].Rect, c.rotor);
    }
}

// Here only the inner circle of radius 10 about (60, 40) is drawn, and the blades keep the rotor
// pen's colour.
TEST(EBM, WithoutARotorCircleInnerCircleAndBladesAreStillTheRotors) {
    EBM m(nullptr);
    m.SetBounds(0, 0, 100, 100);
    m.SetRotorR(0);
    m.SetIntR(10);
    m.SetBladeCount(4);
    auto ops = RecordPaint(m);
    auto circles = OfKind(ops, TCanvasOpKind::Ellipse);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_EQ(circles[0].Rect, TRect(50, 30, 70, 50)) << "the inner circle only";
    EXPECT_EQ(circles[0].PenColor, clMaroon);
    EXPECT_EQ(circles[0].BrushColor, clYellow);
    // The blades run from the inner circle in to the centre point.
    auto blades = OfKind(ops, TCanvasOpKind::LineTo);
    ASSERT_EQ(blades.size(), 4u);
    // For example, the blade at 0 degrees runs from the inner circle's edge at x 70 back to the
    // centre at x 60.
    EXPECT_EQ(blades[0].Points, (std::vector<TPoint>{{70, 40}, {60, 40}}));
    EXPECT_EQ(blades[0].PenColor, clMaroon);
}

// A changed pen, brush or point list makes the meter read the outline again and redraw, while a
// repaint without changes or a setter given its current value reuses the kept picture.
TEST(EBM, AnyStyleChangeReadsTheOutlineAgainAndRedraws) {
    guitest::MessageBoxRecorder boxes;
    EBM m(nullptr);
    m.SetBounds(0, 0, 100, 100);
    RecordPaint(m);
    // The second paint replays the picture kept from the first, so no polygon is recorded.
    EXPECT_TRUE(OfKind(RecordPaint(m), TCanvasOpKind::Polygon).empty()) << "the kept picture is shown";
    m.StatorPoints()->Put(1, "bad");
    const int shown = boxes.Count();
    EXPECT_GE(shown, 1);
    // A pen change reads the still-bad outline again, so the box appears once more.
    m.RotorPen()->SetColor(clWhite);
    EXPECT_EQ(boxes.Count(), shown + 1) << "shown again while the outline stays bad";
    m.StatorPoints()->Put(1, "10; 80");
    // The corrected line is only picked up on this brush change, which redraws the polygon in
    // green.
    m.StatorBrush()->SetColor(clGreen);
    auto polys = OfKind(RecordPaint(m), TCanvasOpKind::Polygon);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].BrushColor, clGreen);
    m.SetRotorR(25);
    EXPECT_TRUE(OfKind(RecordPaint(m), TCanvasOpKind::Polygon).empty()) << "the same radius";
}

}  // namespace
