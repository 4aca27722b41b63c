// Degenerate sizes and counts in the drawings: a paint that cannot be drawn beeps, shows nothing
// new and tries again next time; a count that draws nothing draws nothing quietly.
#include "widgets/BladeWheel.h"
#include "widgets/ConusBox.h"
#include "widgets/EBM.h"
#include "widgets/GydroSizer.h"
#include "widgets/Mixer.h"
#include "widgets/Pandus.h"
#include "widgets/Poligon.h"
#include "widgets/ShlamBox.h"
#include "widgets/TermoScale.h"
#include "widgets/UniPandus.h"
#include "widgets/WaterBox.h"
#include "WidgetTestSupport.h"

#include "gui/WinApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <string>

namespace {

using widgettest::Dump;
using widgettest::OfKind;
using widgettest::Paintable;
using widgettest::RecordPaint;

// One widget under test: its paint, and a way to make its input sound again.
struct Subject {
    std::shared_ptr<TControl> control;
    std::function<std::vector<TCanvasOp>()> paint;
    std::function<void()> mend;
};

template <class W>
Subject Make(std::function<void(W&)> setup, std::function<void(W&)> mend) {
    auto w = std::make_shared<Paintable<W>>(nullptr);
    w->SetBounds(0, 0, 100, 100);
    setup(*w);
    return {w, [w] { return RecordPaint(*w); }, [w, mend] { mend(*w); }};
}

TEST(DegenerateInput, ABadCountOrSizeBeepsAtEveryPaintAndShowsNothingNew) {
    struct Case {
        const char* name;
        std::function<Subject()> make;
        bool kept;               // keeps a picture that a good paint copies to the screen
        TCanvasOpKind drawnFirst;  // on the kept picture before the failure, at each paint
        TCanvasOpKind neverDrawn;
    };
    const Case cases[] = {
        {"mixer with no blades",
         [] { return Make<TMixer>([](TMixer& m) { m.SetBladeCount(0); }, [](TMixer& m) { m.SetBladeCount(4); }); },
         true, TCanvasOpKind::FloodFill, TCanvasOpKind::Polyline},
        {"wheel with no blades, circle mode",
         [] {
             return Make<TBladeWheel>([](TBladeWheel& w) { w.SetBladeCount(0); },
                                      [](TBladeWheel& w) { w.SetBladeCount(10); });
         },
         true, TCanvasOpKind::Rectangle, TCanvasOpKind::LineTo},
        {"wheel with no blades, flat mode",
         [] {
             return Make<TBladeWheel>(
                 [](TBladeWheel& w) {
                     w.SetCircleMode(false);
                     w.SetBladeCount(0);
                 },
                 [](TBladeWheel& w) { w.SetBladeCount(10); });
         },
         true, TCanvasOpKind::Rectangle, TCanvasOpKind::LineTo},
        {"chute with virtW 0",
         [] { return Make<TPandus>([](TPandus& p) { p.SetvirtW(0); }, [](TPandus& p) { p.SetvirtW(145); }); },
         false, TCanvasOpKind::CopyRect, TCanvasOpKind::Polygon},
        {"chute with virtH 0",
         [] { return Make<TPandus>([](TPandus& p) { p.SetvirtH(0); }, [](TPandus& p) { p.SetvirtH(75); }); },
         false, TCanvasOpKind::CopyRect, TCanvasOpKind::Polygon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Subject s = c.make();
        ResetBeepCount();
        for (int paint = 1; paint <= 2; ++paint) {
            auto ops = s.paint();
            EXPECT_EQ(BeepCount(), paint);
            EXPECT_TRUE(OfKind(ops, TCanvasOpKind::CopyRect).empty()) << "nothing reaches the screen\n" << Dump(ops);
            EXPECT_TRUE(OfKind(ops, c.neverDrawn).empty());
            if (c.kept) { EXPECT_EQ(OfKind(ops, c.drawnFirst).size(), 1u) << "each paint tries again"; }
        }
        s.mend();
        auto ops = s.paint();
        EXPECT_EQ(BeepCount(), 2);
        EXPECT_FALSE(OfKind(ops, c.neverDrawn).empty());
        if (c.kept) { EXPECT_EQ(OfKind(ops, TCanvasOpKind::CopyRect).size(), 1u); }
    }
}

TEST(DegenerateInput, TheMixersBitmapHoldsWallsWaterAndHubWhenTheBladesFail) {
    Paintable<TMixer> m(nullptr);
    m.SetBounds(0, 0, 100, 100);
    m.SetBladeCount(0);
    auto ops = RecordPaint(m);
    EXPECT_EQ(OfKind(ops, TCanvasOpKind::Arc).size(), 2u);
    EXPECT_EQ(OfKind(ops, TCanvasOpKind::LineTo).size(), 4u) << "walls, bottom and the water line, no spoke";
    EXPECT_EQ(OfKind(ops, TCanvasOpKind::FloodFill).size(), 1u);
    EXPECT_EQ(OfKind(ops, TCanvasOpKind::Ellipse).size(), 1u);
}

TEST(DegenerateInput, ANegativeBladeCountDrawsNoBladesAndDoesNotBeep) {
    ResetBeepCount();
    Paintable<TMixer> m(nullptr);
    m.SetBounds(0, 0, 100, 100);
    m.SetBladeCount(-1);
    auto ops = RecordPaint(m);
    EXPECT_TRUE(OfKind(ops, TCanvasOpKind::Polyline).empty());
    EXPECT_EQ(OfKind(ops, TCanvasOpKind::CopyRect).size(), 1u);
    for (bool circle : {true, false}) {
        SCOPED_TRACE(circle);
        Paintable<TBladeWheel> w(nullptr);
        w.SetBounds(0, 0, 100, 100);
        w.SetCircleMode(circle);
        w.SetBladeCount(-3);
        ops = RecordPaint(w);
        EXPECT_TRUE(OfKind(ops, TCanvasOpKind::LineTo).empty());
        EXPECT_EQ(OfKind(ops, TCanvasOpKind::CopyRect).size(), 1u);
    }
    EXPECT_EQ(BeepCount(), 0);
}

// A level or corner so far out that its pixel no int holds is still out of sight on its own side:
// a full vessel stays full and a dry one dry, rather than the pixel wrapping round to some place
// inside the picture.
TEST(DegenerateInput, AValueFarOutsideItsScaleStaysOnItsOwnSide) {
    struct Case {
        const char* name;
        std::function<std::vector<TCanvasOp>()> paint;
        TCanvasOpKind kind;  // the first shape of this kind in the water's colour shows where the value went
        std::function<bool(const TCanvasOp&)> right;
    };
    const Case cases[] = {
        {"hydrosizer filled far above its top",
         [] {
             Paintable<TGydroSizer> g(nullptr);
             g.SetBounds(0, 0, 220, 300);
             g.WaterBrush()->SetColor(clAqua);
             g.SetWaterH(1e9);
             return RecordPaint(g);
         },
         TCanvasOpKind::Polygon,
         [](const TCanvasOp& water) { return water.Points[0].y <= 0 && water.Points[1].y <= 0; }},
        {"conical tank filled far above its top",
         [] {
             Paintable<TConusBox> c(nullptr);
             c.SetBounds(0, 0, 100, 200);
             c.SetConusH(50);
             c.SetWaterColor(clAqua);
             c.SetWaterH(INT_MAX);
             return RecordPaint(c);
         },
         TCanvasOpKind::Rectangle, [](const TCanvasOp& water) { return water.Rect.Top <= 0; }},
        {"tank drained far below its bottom",
         [] {
             Paintable<TWaterBox> t(nullptr);
             t.SetBounds(0, 0, 100, 300);
             t.SetWaterColor(clAqua);
             t.SetWaterLevel(-1e9);
             return RecordPaint(t);
         },
         TCanvasOpKind::FillRect, [](const TCanvasOp& water) { return water.Rect.Top >= water.Rect.Bottom; }},
        {"polygon corner far to the right",
         [] {
             Paintable<TPoligon> p(nullptr);
             p.SetBounds(0, 0, 100, 100);
             TStringList corners;
             p.Brush()->SetColor(clAqua);
             for (const char* line : {"0; 0", "3000000000; 50", "0; 100"}) corners.Add(line);
             p.SetPointList(&corners);
             return RecordPaint(p);
         },
         TCanvasOpKind::Polygon, [](const TCanvasOp& shape) { return shape.Points[1].x >= 100; }},
        {"chute support dipping far below its bottom",
         [] {
             Paintable<TUniPandus> u(nullptr);
             u.SetBounds(0, 0, 225, 145);
             u.Brush()->SetColor(clAqua);
             u.SetA1TopPercent(INT_MIN);
             return RecordPaint(u);
         },
         TCanvasOpKind::LineTo, [](const TCanvasOp& support) { return support.Points.back().y >= 145; }},
        {"rotor machine with a stator corner far to the right",
         [] {
             Paintable<TEBM> e(nullptr);
             e.SetBounds(0, 0, 100, 100);
             e.StatorBrush()->SetColor(clAqua);
             TStringList corners;
             for (const char* line : {"0; 0", "3000000000; 50", "0; 100"}) corners.Add(line);
             e.SetStatorPoints(&corners);
             return RecordPaint(e);
         },
         TCanvasOpKind::Polygon, [](const TCanvasOp& stator) { return stator.Points[1].x >= 100; }},
        {"sludge tank with its layer reaching far above the top",
         [] {
             Paintable<TShlamBox> s(nullptr);
             s.SetBounds(0, 0, 108, 100);
             s.Brush()->SetColor(clAqua);
             s.SetWPercent(1e12);
             return RecordPaint(s);
         },
         TCanvasOpKind::FillRect, [](const TCanvasOp& sludge) { return sludge.Rect.Top <= 0; }},
        {"scale with label boxes far wider than itself",
         [] {
             Paintable<TTermoScale> t(nullptr);
             t.SetBounds(0, 0, 50, 100);
             t.TextBrush()->SetColor(clAqua);
             TStringList labels;
             for (const char* line : {"0", "50", "100"}) labels.Add(line);
             t.SetLines(&labels);
             t.SetTextWPercent(1e12);
             return RecordPaint(t);
         },
         TCanvasOpKind::Rectangle, [](const TCanvasOp& box) { return box.Rect.Left <= 0 && box.Rect.Right >= 50; }},
        // Its water line far above the vessel, and the fill's start with it: no water is filled,
        // but walls, hub and blades show.
        {"mixer filled far above its top",
         [] {
             Paintable<TMixer> m(nullptr);
             m.SetBounds(0, 0, 100, 100);
             m.SetWaterColor(clAqua);
             m.SetWaterLevel(1e12);
             return RecordPaint(m);
         },
         TCanvasOpKind::FloodFill, [](const TCanvasOp& fill) { return fill.Points[0].y < 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetBeepCount();
        const auto ops = c.paint();
        EXPECT_EQ(BeepCount(), 0);
        std::vector<TCanvasOp> water;
        for (const auto& op : OfKind(ops, c.kind))
            if (op.BrushColor == clAqua) water.push_back(op);
        if (water.empty()) {
            ADD_FAILURE() << "nothing in the water's colour\n" << Dump(ops);
            continue;
        }
        EXPECT_TRUE(c.right(water.front())) << Dump(ops);
    }
}

// Blades closer than a pixel apart show as one disc or band whatever their number. A count far
// beyond that draws the same disc or band with no more blades than there are pixels along it, so a
// paint takes no longer for a huge count than for the disc itself.
TEST(DegenerateInput, AHugeBladeCountDrawsTheRotorWithAtMostOneBladeAPixel) {
    struct Case {
        const char* name;
        std::function<std::vector<TCanvasOp>(int count)> paint;
        TCanvasOpKind kind;  // one shape of this kind in the blades' colour per blade drawn
        size_t most;         // blades along the rim (or rows) that the picture has room for
        std::function<void(const std::vector<TCanvasOp>& blades)> check;
    };
    // The rows of a wheel of 50 x 100 all hold a blade line, as they do for any count past the pixels.
    const auto everyRow = [](const std::vector<TCanvasOp>& blades) {
        std::vector<bool> row(100, false);
        for (const auto& b : blades)
            if (b.Points[0].y >= 0 && b.Points[0].y < 100) row[static_cast<size_t>(b.Points[0].y)] = true;
        EXPECT_EQ(std::count(row.begin(), row.end(), true), 100);
    };
    // Blade tips spread all round a rim of radius 25 about (50, 50).
    const auto allRound = [](const std::vector<TCanvasOp>& blades) {
        bool quadrant[4] = {};
        for (const auto& b : blades) {
            const TPoint tip = b.Points.size() == 5 ? b.Points[2] : b.Points[1];
            quadrant[(tip.x >= 50 ? 0 : 1) + (tip.y >= 50 ? 2 : 0)] = true;
        }
        EXPECT_TRUE(quadrant[0] && quadrant[1] && quadrant[2] && quadrant[3]);
    };
    const Case cases[] = {
        {"mixer",
         [](int count) {
             Paintable<TMixer> m(nullptr);
             m.SetBounds(0, 0, 100, 100);
             m.RotorPen()->SetColor(clNavy);
             m.SetBladeCount(count);
             return RecordPaint(m);
         },
         TCanvasOpKind::Polyline, 157, allRound},  // 2 pi x 25
        {"rotor machine",
         [](int count) {
             Paintable<TEBM> e(nullptr);
             e.SetBounds(0, 0, 100, 100);
             e.RotorPen()->SetColor(clNavy);
             e.SetRotorXC(50);
             e.SetRotorYC(50);
             e.SetBladeCount(count);
             return RecordPaint(e);
         },
         TCanvasOpKind::LineTo, 157, allRound},
        {"wheel, circle mode",
         [](int count) {
             Paintable<TBladeWheel> w(nullptr);
             w.SetBounds(0, 0, 50, 100);
             w.BladePen()->SetColor(clNavy);
             w.SetBladeCount(count);
             return RecordPaint(w);
         },
         TCanvasOpKind::LineTo, 629, everyRow},  // the near half of 2 x pi x 100 blades
        {"wheel, flat mode",
         [](int count) {
             Paintable<TBladeWheel> w(nullptr);
             w.SetBounds(0, 0, 50, 100);
             w.BladePen()->SetColor(clNavy);
             w.SetCircleMode(false);
             w.SetAlpha(45);
             w.SetBladeCount(count);
             return RecordPaint(w);
         },
         TCanvasOpKind::LineTo, 201, everyRow},  // 2 x 100 rows
    };
    for (const Case& c : cases) {
        for (int count : {100000, INT_MAX}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " blades");
            ResetBeepCount();
            const auto ops = c.paint(count);
            EXPECT_EQ(BeepCount(), 0);
            EXPECT_EQ(OfKind(ops, TCanvasOpKind::CopyRect).size(), 1u);
            std::vector<TCanvasOp> blades;
            for (const auto& op : OfKind(ops, c.kind))
                if (op.PenColor == clNavy) blades.push_back(op);
            EXPECT_LE(blades.size(), c.most);
            EXPECT_GE(blades.size(), c.most / 3) << "the blades still fill the rotor";
            c.check(blades);
        }
    }
}

}  // namespace
