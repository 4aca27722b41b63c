// Wide lines: the rasteriser takes the straight middle of a vertical segment as one block of equal
// rows, and the canvas clips a wide line's spans on its own. Both must set exactly the pixels that
// working out every row on its own sets; the row-by-row rasteriser is kept here as the yardstick.
#include "GfxTestSupport.h"

#include "gui/CanvasRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace gfx {
inline bool operator==(const Span& a, const Span& b) { return a.y == b.y && a.x1 == b.x1 && a.x2 == b.x2; }
}  // namespace gfx

namespace {

// ---- The yardstick: every row of every segment worked out on its own ------------------------------
constexpr double kBiasX = 1.0 / 4096.0;
constexpr double kBiasY = 1.0 / 3072.0;

struct Capsule {
    double ax, ay, bx, by, r;
    double len, ux, uy;
    bool diskA = true, diskB = true;
    Capsule(double ax_, double ay_, double bx_, double by_, double r_)
        : ax(ax_), ay(ay_), bx(bx_), by(by_), r(r_), len(std::hypot(bx_ - ax_, by_ - ay_)), ux(0), uy(0) {
        if (len > 0) {
            ux = (bx - ax) / len;
            uy = (by - ay) / len;
        }
    }
    void EndA(int cap) {
        if (cap == 0 || len == 0) return;
        diskA = false;
        const double d = (cap == 1 ? r : 0) + kCut;
        ax -= ux * d;
        ay -= uy * d;
        len += d;
    }
    void EndB(int cap) {
        if (cap == 0 || len == 0) return;
        diskB = false;
        const double d = (cap == 1 ? r : 0) - kCut;
        bx += ux * d;
        by += uy * d;
        len += d;
    }
    static constexpr double kCut = 1.0 / 64;

    bool Row(double y, double& lo, double& hi) const {
        bool any = false;
        auto add = [&](double l, double h) {
            if (!any) { lo = l; hi = h; any = true; }
            else { lo = std::min(lo, l); hi = std::max(hi, h); }
        };
        double dy = y - ay;
        if (diskA && std::fabs(dy) <= r) {
            double h = std::sqrt(r * r - dy * dy);
            add(ax - h, ax + h);
        }
        dy = y - by;
        if (diskB && std::fabs(dy) <= r) {
            double h = std::sqrt(r * r - dy * dy);
            add(bx - h, bx + h);
        }
        if (len > 0) {
            const double h = y - ay;
            if (std::fabs(uy) < 1e-12) {
                if (std::fabs(h) <= r) add(std::min(ax, bx), std::max(ax, bx));
            } else if (std::fabs(ux) < 1e-12) {
                double s = h / uy;
                if (s >= 0 && s <= len) add(ax - r, ax + r);
            } else {
                double t0 = h / ux, t1 = (h - len * uy) / ux;
                double tl = std::max(std::min(t0, t1), -r), th = std::min(std::max(t0, t1), r);
                if (tl <= th) {
                    double base = ax + h * ux / uy;
                    double xa = base - tl / uy, xb = base - th / uy;
                    add(std::min(xa, xb), std::max(xa, xb));
                }
            }
        }
        return any;
    }
};

void rowByRow(const TPoint* points, int count, bool closed, int width, gfx::SpanSink& out, int capStyle,
              const gfx::Window* window) {
    if (count <= 0) return;
    const double r = width / 2.0;
    const gfx::Window all;
    const gfx::Window& win = window ? *window : all;
    auto segment = [&](TPoint a, TPoint b, bool first = false, bool last = false) {
        Capsule cap(a.x + kBiasX, a.y + kBiasY, b.x + kBiasX, b.y + kBiasY, r);
        if (first && !closed) cap.EndA(capStyle);
        if (last && !closed) cap.EndB(capStyle);
        double y1 = std::max(std::ceil(std::min(cap.ay, cap.by) - r), double(win.t));
        double y2 = std::min(std::floor(std::max(cap.ay, cap.by) + r), double(win.b));
        for (double yy = y1; yy <= y2; ++yy) {
            double lo, hi;
            if (!cap.Row(yy, lo, hi)) continue;
            lo = std::max(std::ceil(lo), double(win.l) - 1);
            hi = std::min(std::floor(hi), double(win.r) + 1);
            if (hi >= lo) out.Span(static_cast<int>(yy), static_cast<int>(lo), static_cast<int>(hi) + 1);
        }
    };
    if (count == 1) {
        segment(points[0], points[0]);
        return;
    }
    for (int i = 0; i + 1 < count; ++i) segment(points[i], points[i + 1], i == 0, i + 2 == count);
    if (closed) segment(points[count - 1], points[0]);
}

// ---- Comparing ---------------------------------------------------------------------------------------
std::string text(const std::vector<gfx::Span>& spans) {
    std::string s;
    for (const gfx::Span& p : spans)
        s += std::to_string(p.y) + ":" + std::to_string(p.x1) + ".." + std::to_string(p.x2) + " ";
    return s;
}

std::string pointsText(const std::vector<TPoint>& pts) {
    std::string s;
    for (const TPoint& p : pts) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

// The pixels of both rasterisers; a message naming the case when they differ, empty when not.
std::string compare(const std::vector<TPoint>& pts, bool closed, int width, int cap,
                    const std::optional<gfx::Window>& window) {
    gfx::SpanSet fast, slow;
    const gfx::Window* w = window ? &*window : nullptr;
    gfx::WidePolyline(pts.data(), static_cast<int>(pts.size()), closed, width, fast, cap, w);
    rowByRow(pts.data(), static_cast<int>(pts.size()), closed, width, slow, cap, w);
    if (fast.Normalized() == slow.Normalized()) return {};
    std::string where = pointsText(pts) + (closed ? " closed" : "") + " width " + std::to_string(width) + " cap " +
                        std::to_string(cap);
    if (window)
        where += " window " + std::to_string(window->l) + "," + std::to_string(window->t) + "," +
                 std::to_string(window->r) + "," + std::to_string(window->b);
    return where + "\n  now    " + text(fast.Normalized()) + "\n  before " + text(slow.Normalized());
}

const int kWidths[] = {2, 3, 4, 5, 6, 7, 10, 15};

// Every short segment from one point, each pen width and end style: verticals of each length and
// direction, the slopes around them, horizontals and single points.
TEST(WideLineRaster, SegmentsSetThePixelsOfRowByRowRasterising) {
    int failures = 0;
    for (int width : kWidths)
        for (int cap = 0; cap <= 2; ++cap)
            for (int dx = -6; dx <= 6; ++dx)
                for (int dy = -14; dy <= 14; ++dy) {
                    const std::string d = compare({TPoint(3, 2), TPoint(3 + dx, 2 + dy)}, false, width, cap, {});
                    if (!d.empty() && failures++ < 5) ADD_FAILURE() << d;
                }
    EXPECT_EQ(failures, 0);
}

// Polylines whose middle segment is vertical (its ends are joins, round whatever the end style),
// open and closed, and single points.
TEST(WideLineRaster, JoinsAndClosedPolylinesSetThePixelsOfRowByRowRasterising) {
    int failures = 0;
    for (int width : kWidths)
        for (int cap = 0; cap <= 2; ++cap)
            for (bool closed : {false, true})
                for (int before = -4; before <= 4; ++before)
                    for (int length : {-9, -3, -1, 1, 2, 5, 12})
                        for (int after : {-5, -1, 0, 2, 7}) {
                            const std::vector<TPoint> pts = {TPoint(-2, before), TPoint(0, 0), TPoint(0, length),
                                                             TPoint(1 + after % 3, length + after)};
                            const std::string d = compare(pts, closed, width, cap, {});
                            if (!d.empty() && failures++ < 5) ADD_FAILURE() << d;
                        }
    for (int width : kWidths) {
        const std::string d = compare({TPoint(4, 4)}, false, width, 0, {});
        if (!d.empty() && failures++ < 5) ADD_FAILURE() << d;
    }
    EXPECT_EQ(failures, 0);
}

// The window's edges through the round ends, through the straight middle, beside the line, and a
// window left empty.
TEST(WideLineRaster, VerticalSegmentsCutByTheWindowSetThePixelsOfRowByRowRasterising) {
    int failures = 0;
    const int tops[] = {-20, -9, -7, -6, -5, -4, -3, -1, 0, 1, 3, 6, 7, 9};
    const int heights[] = {-1, 0, 1, 2, 4, 9, 40};
    const std::pair<int, int> sides[] = {{-30, 30}, {-2, 0}, {0, 0}, {1, 2}, {2, 9}, {-9, -2}, {-1, 1}};
    for (int width : {2, 3, 4, 7})
        for (int cap = 0; cap <= 2; ++cap)
            for (int length : {-8, -1, 1, 3, 8})
                for (int t : tops)
                    for (int h : heights)
                        for (auto [l, r] : sides) {
                            gfx::Window w;
                            w.l = l;
                            w.r = r;
                            w.t = t;
                            w.b = t + h;
                            const std::string d = compare({TPoint(0, 0), TPoint(0, length)}, false, width, cap, w);
                            if (!d.empty() && failures++ < 5) ADD_FAILURE() << d;
                        }
    EXPECT_EQ(failures, 0);
}

// Long segments of any slope (among them those whose sides pass exactly through pixel centres, as
// 3:4 does) and vertical lines from far outside the window into it.
TEST(WideLineRaster, LongAndFarOffSegmentsSetThePixelsOfRowByRowRasterising) {
    int failures = 0;
    std::mt19937 rnd(17);
    auto coord = [&](int range) { return static_cast<int>(rnd() % (2 * range + 1)) - range; };
    for (int i = 0; i < 3000; ++i) {
        const int width = 2 + static_cast<int>(rnd() % 14);
        const int cap = static_cast<int>(rnd() % 3);
        TPoint a(coord(300), coord(300));
        TPoint b = i % 3 == 0 ? TPoint(a.x, coord(300)) : TPoint(coord(300), coord(300));
        if (i % 5 == 0) {
            const int k = 1 + coord(40) % 40;
            b = TPoint(a.x + 3 * k, a.y + 4 * k);
        }
        std::optional<gfx::Window> w;
        if (i % 2 == 0) w = gfx::Window{coord(200), coord(200), coord(200) + 150, coord(200) + 150};
        const std::string d = compare({a, b}, false, width, cap, w);
        if (!d.empty() && failures++ < 5) ADD_FAILURE() << d;
    }
    const int far = 1000000000;
    const gfx::Window w{0, 0, 19, 19};
    for (int width : {2, 3, 8})
        for (int cap = 0; cap <= 2; ++cap)
            for (const std::vector<TPoint>& pts :
                 {std::vector<TPoint>{TPoint(5, -far), TPoint(5, far)}, {TPoint(5, far), TPoint(5, 10)},
                  {TPoint(-far, -far), TPoint(-far, far)}, {TPoint(0, -far), TPoint(0, 3)}}) {
                const std::string d = compare(pts, false, width, cap, w);
                if (!d.empty() && failures++ < 5) ADD_FAILURE() << d;
            }
    EXPECT_EQ(failures, 0);
}

// On a picture: the spans of a wide line in copy mode go to the pixels clipped on their own way;
// an exclusive-or pen on black sets the same pixels through collected, merged spans. Clip regions
// of one and of several rectangles, a mapping that halves the drawing (the logical area is larger
// than the picture), lines longer than a batch of spans, the polyline and its segments one by one.
TEST(WideLineRaster, CopyModeLinesClipAsCollectedSpansDo) {
    struct Clip {
        const char* what;
        std::optional<TRect> kept;
        std::vector<TRect> excluded;
        int scale = 1;  // logical units a pixel
    };
    const std::vector<Clip> clips = {
        {"no clip region", {}, {}},
        {"one rectangle", TRect(7, 30, 52, 690), {}},
        {"holes cut into the picture", {}, {TRect(0, 100, 64, 140), TRect(20, 300, 30, 800), TRect(0, 0, 9, 700)}},
        {"two units a pixel", {}, {}, 2},
    };
    const std::vector<std::vector<TPoint>> lines = {
        {TPoint(10, -5), TPoint(10, 705)},
        {TPoint(20, 650), TPoint(20, 8), TPoint(21, 12), TPoint(21, 600), TPoint(22, 590)},
        {TPoint(30, 40), TPoint(45, 400), TPoint(5, 690)},
        {TPoint(51, 10), TPoint(51, 300), TPoint(63, 310), TPoint(63, 690)},
    };
    constexpr int kW = 64, kH = 700;
    for (const Clip& clip : clips)
        for (int width : {2, 3, 6})
            for (const std::vector<TPoint>& line : lines) {
                SCOPED_TRACE(std::string(clip.what) + ", width " + std::to_string(width) + " " + pointsText(line));
                auto draw = [&](TPenMode mode, bool segments) {
                    auto p = std::make_unique<Picture>(kW, kH, clBlack);
                    TCanvas* c = p->C();
                    if (clip.kept) c->IntersectClipRect(*clip.kept);
                    for (const TRect& r : clip.excluded) c->ExcludeClipRect(r);
                    if (clip.scale != 1) {
                        SetMapMode(c, MM_ANISOTROPIC);
                        SetWindowExtEx(c, clip.scale, clip.scale);
                        SetViewportExtEx(c, 1, 1);
                    }
                    c->Pen()->SetColor(clRed);
                    c->Pen()->SetWidth(width);
                    c->Pen()->SetMode(mode);
                    std::vector<TPoint> pts = line;
                    for (TPoint& q : pts) q = TPoint(q.x * clip.scale, q.y * clip.scale);
                    if (!segments) {
                        c->Polyline(pts);
                        return p;
                    }
                    c->MoveTo(pts.front().x, pts.front().y);
                    for (std::size_t i = 1; i < pts.size(); ++i) c->LineTo(pts[i].x, pts[i].y);
                    return p;
                };
                auto copied = draw(pmCopy, false);
                auto xored = draw(pmXor, false);
                auto segments = draw(pmCopy, true);
                int ink = 0, differing = 0, firstX = -1, firstY = -1;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        ink += copied->Ink(x, y) ? 1 : 0;
                        const bool same = copied->At(x, y) == xored->At(x, y) && copied->At(x, y) == segments->At(x, y);
                        if (!same && differing++ == 0) {
                            firstX = x;
                            firstY = y;
                        }
                    }
                EXPECT_GT(ink, 0);
                EXPECT_EQ(differing, 0) << "first at " << firstX << "," << firstY;
            }
}

}  // namespace
