// TMonGraph: the layered picture, the cursor, keys and mouse, partial repaint and image export.
#include "components/auxiliary/ChartSupport.h"
#include "components/auxiliary/MonGraph.h"

#include "gui/LabelRow.h"
#include "gui/WinApi.h"
#include "rtl/MathUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>

using auxiliary::ForEachGridValue;

namespace {

constexpr TColor StateOnColor = 0x008000;

// The least distance, in pixels, between the centres of two dots of the dotted net that still leaves
// a pixel between them.
constexpr double MinDotPitch = 3;

// The whole seconds of a stored time span, within the int range (a span of ages has one tick at most).
// A span that is no number, or endless, is no step: what it spaces is left out, as for one below a
// second. Taken to the int range before it is cut, so a stored span of any size never fails a paint.
int wholeSeconds(TDateTime span) {
    const double seconds = span * SecsPerDay;
    if (!std::isfinite(seconds)) return 0;
    return static_cast<int>(std::trunc(std::clamp(seconds, double{INT_MIN}, double{INT_MAX})));
}

// Whether a moment lies on the calendar (years 1 to 9999), so that its text can be made.
bool onCalendar(TDateTime t) {
    static const double first = EncodeDate(1, 1, 1), pastLast = EncodeDate(9999, 12, 31) + 1;
    return t >= first && t < pastLast;
}

}  // namespace

template <class F>
void TMonGraph::forEachTimeLabel(F f) const {
    ForEachGridValue(firstLabelSecond_, timeStep_, 0, intervalSize_, Width(),
                     [&](double s) { f(static_cast<int>(s)); });
}

double TMonGraph::valueGridFirst(double step) const {
    // The grid starts at 0 and goes down in whole steps while the next one still lies above YMin;
    // above a positive YMin the multiples below it are passed over.
    if (yMin_ < 0) return -(std::ceil(-yMin_ / step) - 1);
    return std::max(0.0, std::ceil(yMin_ / step) - 1);
}

template <class F>
void TMonGraph::forEachMiniSecond(int e, F f) const {
    if (e < 1) return;
    // Aligned on the first time label: the last tick at or before second 0, then every e seconds.
    long long t = firstLabelSecond_;
    if (t > 0) t -= (t + e - 1) / e * static_cast<long long>(e);
    ForEachGridValue(static_cast<double>(t + e), e, 0, intervalSize_, Width(),
                     [&](double s) { f(static_cast<int>(s)); });
}

// ---- Paint -----------------------------------------------------------------------------------------

void TMonGraph::Paint() {
    if (picture_->Height() != Height() || picture_->Width() != Width()) {
        picture_->SetHeight(Height());
        picture_->SetWidth(Width());
        redraw_ = true;
    }
    CalcRegion();
    if (!Visible()) return;
    if (redraw_) {
        // A layer that raises (data that cannot be placed) leaves the flag set: the next paint tries
        // again, and each attempt beeps.
        TCanvas* c = picture_->Canvas();
        // The picture is copied whole onto the control: where a transparent one paints nothing, the
        // control's own colour shows, not what an earlier picture left there (the labels of the scale
        // or the interval before).
        if (transparent_) {
            c->Brush()->SetColor(Color());
            c->FillRect(TRect(0, 0, Width(), Height()));
        }
        PaintBackGround(c);
        PaintNet(c);
        PaintGraphics(c);
        PaintAxis(c);
        PaintBorder(c);
        PaintScale(c);
        redraw_ = false;
    }
    TRect all(0, 0, Width(), Height());
    Canvas()->CopyRect(all, picture_->Canvas(), all);
    if (showCursor_) PaintCursor(Canvas());
}

void TMonGraph::PaintBackGround(TCanvas* canvas) {
    canvas->Brush()->SetColor(grColor_);
    if (!transparent_) canvas->FillRect(TRect(0, 0, Width(), Height()));
    canvas->FillRect(TRect(plotLeft_, plotTop_, plotRight_, plotBottom_));
}

void TMonGraph::PaintNet(TCanvas* canvas) {
    auto dot = [&](int x, int y) { canvas->Rectangle(x - 1, y - 1, x + 1, y + 1); };
    // A dot covers 2 x 2 pixels: dots closer than MinDotPitch across or down run into one another and
    // show as a patch, not as dots. Such a grid of dots is left out, so a picture has at most a dot for
    // every 3 x 3 pixels (a dot per mini-tick on every value line would be one for every pixel).
    const double secondPixels = intervalSize_ > 0 ? kx_ * graphSize_ / intervalSize_ : 0;
    auto dotsApart = [&](double seconds, double values) {
        return seconds * secondPixels >= MinDotPitch && values * ky_ >= MinDotPitch;
    };
    auto valueRow = [&](double step, auto f) {
        ForEachGridValue(0, step, valueGridFirst(step), yMax_, Height(), [&](double y) {
            if (y >= yMin_) f(y);
        });
    };
    if (viewNet_) {
        canvas->SetPen(netPen_.get());
        // Vertical lines (or columns of dots) at the time labels.
        const bool timeDots = dotsApart(timeStep_, miniLabelStep_);
        forEachTimeLabel([&](int s) {
            int x = XtoScreen(IndexToX(s));
            if (!absPointNet_) {
                canvas->MoveTo(x, plotTop_);
                canvas->LineTo(x, plotBottom_);
                return;
            }
            if (timeDots) valueRow(miniLabelStep_, [&](double y) { dot(x, YtoScreen(y)); });
        });
        if (showMiniLabels_) {
            valueRow(miniLabelStep_, [&](double y) {
                int Y = YtoScreen(y);
                canvas->MoveTo(plotLeft_, Y);
                canvas->LineTo(plotLeft_ + 5, Y);
                canvas->MoveTo(plotRight_, Y);
                canvas->LineTo(plotRight_ - 5, Y);
            });
            forEachMiniSecond(wholeSeconds(miniLabelsTime_), [&](int s) {
                int x = XtoScreen(IndexToX(s));
                canvas->MoveTo(x, plotTop_);
                canvas->LineTo(x, plotTop_ + 5);
                canvas->MoveTo(x, plotBottom_);
                canvas->LineTo(x, plotBottom_ - 5);
            });
        }
        // Horizontal lines (or rows of dots at half the mini-label time).
        int halfMini = wholeSeconds(miniLabelsTime_ * 0.5);
        const bool valueDots = dotsApart(halfMini, netDY_);
        valueRow(netDY_, [&](double y) {
            int Y = YtoScreen(y);
            if (!absPointNet_) {
                canvas->MoveTo(plotLeft_, Y);
                canvas->LineTo(plotRight_, Y);
                return;
            }
            if (valueDots) forEachMiniSecond(halfMini, [&](int s) { dot(XtoScreen(IndexToX(s)), Y); });
        });
    }
    if (labelNet_) {
        canvas->Pen()->SetColor(axisColor_);
        canvas->Pen()->SetWidth(axisWidth_);
        ForEachGridValue(0, labelDX_, 0, graphSize_, Width(), [&](double c) {
            int x = XtoScreen(c);
            canvas->MoveTo(x, plotTop_);
            canvas->LineTo(x, plotBottom_);
        });
        ForEachGridValue(yMin_, labelDY_, 0, yMax_, Height(), [&](double y) {
            int Y = YtoScreen(y);
            canvas->MoveTo(plotLeft_, Y);
            canvas->LineTo(plotRight_, Y);
        });
    }
}

void TMonGraph::PaintGraphics(TCanvas* canvas) { PaintGraphics(canvas, 0, graphSize_ - 1); }

void TMonGraph::PaintGraphics(TCanvas* canvas, int first, int last) {
    if (stepOut_) {
        StepsPaintGraphics(canvas, first, last);
        return;
    }
    if (last < 0) last = graphSize_ - 1;
    if (first < 0) first = 0;
    if (last >= graphSize_) last = graphSize_ - 1;
    for (int n = 0; n < graphCount_; ++n) {
        int g = paintNums_[n];
        if (g < 0 || g >= MaxGraphs || !visible_[g] || !hasArrays(g)) continue;
        canvas->SetPen(pens_[g].get());
        const TColor own = pens_[g]->Color();
        TColor current = own;
        const GraphArrays& a = arrays_[g];
        for (int j = first; j <= last; ++j) {
            double v = a.min[j];
            int x = XtoScreen(j);
            int Y = YtoScreen(v);
            // Without the present marks a minimum of 0.0 is an empty column, on a scale below zero too.
            bool joins = j != first &&
                         (enablePresentArray_ ? a.present[j - 1] && a.present[j]
                                              : a.min[j - 1] > yMin_ && v > yMin_ && a.min[j - 1] != 0.0 && v != 0.0);
            if (!joins) {
                canvas->MoveTo(x, Y);
                continue;
            }
            TColor colour = a.alarm[j] ? alarmColor_ : own;
            if (colour != current) {
                canvas->Pen()->SetColor(colour);
                current = colour;
            }
            canvas->LineTo(x, Y);
            if (a.max[j] != 0.0) canvas->LineTo(x, YtoScreen(a.max[j]));
        }
    }
}

void TMonGraph::StepsPaintGraphics(TCanvas* canvas) { drawSteps(canvas, 0, graphSize_ - 1, false); }

void TMonGraph::StepsPaintGraphics(TCanvas* canvas, int first, int last) {
    drawSteps(canvas, first, last, enablePresentArray_);
}

void TMonGraph::drawSteps(TCanvas* canvas, int first, int last, bool usePresent) {
    if (last < 0 || last >= graphSize_) last = graphSize_ - 1;
    if (first < 0) first = 0;
    for (int n = 0; n < graphCount_; ++n) {
        int g = paintNums_[n];
        if (g < 0 || g >= MaxGraphs || !visible_[g] || !hasArrays(g)) continue;
        canvas->SetPen(pens_[g].get());
        const TColor own = pens_[g]->Color();
        const GraphArrays& a = arrays_[g];
        auto setColour = [&](bool alarm) {
            TColor colour = alarm ? alarmColor_ : own;
            if (canvas->Pen()->Color() != colour) canvas->Pen()->SetColor(colour);
        };
        for (int j = first; j <= last; ++j) {
            double v = a.min[j];
            bool drawn = usePresent ? a.present[j] != 0 : v <= yMax_ && v != 0.0;
            if (!drawn) continue;
            setColour(a.alarm[j] != 0);
            int Y = YtoScreen(v);
            double m = a.max[j];
            if (v == 0.0 || m == 0.0) {
                canvas->MoveTo(XtoScreen(j), Y);
                int x2 = XtoScreen(j + 1);
                if (usePresent ? a.present[j] != 0 : v >= yMin_) canvas->LineTo(x2, Y);
                if (j == last) break;
                setColour(a.alarm[j] != 0 || a.alarm[j + 1] != 0);
                canvas->LineTo(x2, YtoScreen(a.min[j + 1]));
            } else {
                int xm = XtoScreen(j + 0.5);
                canvas->MoveTo(xm, Y);
                canvas->LineTo(xm, YtoScreen(m));
            }
        }
    }
}

void TMonGraph::PaintAxis(TCanvas* canvas) {
    if (!showAxis_) return;
    canvas->Pen()->SetColor(axisColor_);
    canvas->Pen()->SetWidth(axisWidth_);
    canvas->Brush()->SetColor(axisColor_);
    int half = edgeLen_ / 2;
    int a = plotRight_ + addScale_ - edgeLen_;
    canvas->MoveTo(plotLeft_ - labelH_, plotBottom_);
    canvas->LineTo(a, plotBottom_);
    canvas->Polygon({TPoint(a, plotBottom_ - half), TPoint(a, plotBottom_ + half), TPoint(Width() - 1, plotBottom_)});
    canvas->MoveTo(plotLeft_, plotBottom_ + labelH_);
    canvas->LineTo(plotLeft_, edgeLen_);
    canvas->Polygon({TPoint(plotLeft_ - half, edgeLen_), TPoint(plotLeft_ + half, edgeLen_), TPoint(plotLeft_, 1)});
    ForEachGridValue(0, labelDX_, 0, graphSize_, Width(), [&](double c) {
        int x = XtoScreen(c);
        canvas->MoveTo(x, plotBottom_);
        canvas->LineTo(x, plotBottom_ + labelH_);
    });
    ForEachGridValue(yMin_, labelDY_, 0, yMax_, Height(), [&](double y) {
        int Y = YtoScreen(y);
        canvas->MoveTo(plotLeft_, Y);
        canvas->LineTo(plotLeft_ - labelH_, Y);
    });
}

void TMonGraph::PaintBorder(TCanvas* canvas) {
    if (!showBorder_) return;
    canvas->SetPen(borderPen_.get());
    // The pen is the platform's and takes any width: one wider than a control covers it all the same.
    int w = auxiliary::BoundPlotOffset(borderPen_->Width());
    TPoint start(plotLeft_ + w - 1, plotTop_ + w);
    canvas->Polyline({start, TPoint(plotRight_ - w, plotTop_ + w), TPoint(plotRight_ - w, plotBottom_ + w - 1),
                      TPoint(plotLeft_ + w - 1, plotBottom_ + w - 1), start});
}

void TMonGraph::PaintScale(TCanvas* canvas) {
    canvas->SetFont(scaleFont_.get());
    // The labels stand on the picture as it is: the brush the axes filled their arrowheads with would
    // put each of them in a box of the axis colour.
    canvas->Brush()->SetStyle(bsClear);
    if (showScaleY_) {
        // A value whose text would reach into one painted before it (YMin's close to the first grid
        // value, a step lower than a line of text) is left out.
        TLabelRow values(0);
        auto label = [&](double y) {
            AnsiString text = FloatToStr(y);
            TSize size = canvas->TextExtent(text);
            const int top = YtoScreen(y) - size.cy / 2;
            if (values.Take(top, size.cy)) canvas->TextOut(plotLeft_ - size.cx - 2, top, text);
        };
        if (yMin_ != 0) label(yMin_);
        // Multiples of the grid step from the lowest one not below YMin (the first one above 0 when
        // YMin is above 0).
        double first = yMin_ <= 0 ? -std::floor(-yMin_ / netDY_) : std::max(1.0, std::ceil(yMin_ / netDY_) - 1);
        ForEachGridValue(0, netDY_, first, yMax_, Height(), [&](double y) {
            if (y < yMin_ || (!showZero_ && y == 0)) return;
            label(y);
        });
    }
    if (showScaleX_) {
        // A time that would come closer than a space to the one before it is left out.
        TLabelRow labels(canvas->TextWidth(" "));
        forEachTimeLabel([&](int s) {
            // An interval may run on past the calendar's last day: those seconds have no name.
            const TDateTime t = IndexToTime(s);
            if (!onCalendar(t)) return;
            int x = XtoScreen(IndexToX(s));
            AnsiString text = FormatDateTime(timeLabelFormat_, t);
            int w = canvas->TextWidth(text);
            int x0 = x - w / 2;
            if (x0 + w <= plotRight_ && labels.Take(x0, w)) canvas->TextOut(x0, plotBottom_ + 2, text);
        });
    }
}

// ---- Cursor -----------------------------------------------------------------------------------------

void TMonGraph::PaintCursor() { PaintCursor(Canvas()); }

void TMonGraph::PaintCursor(TCanvas* canvas) {
    canvas->SetPen(cursorPen_.get());
    int x = stepOut_ ? XtoScreen(cursorX_ + 0.5) : XtoScreen(cursorX_);
    canvas->MoveTo(x, plotTop_);
    canvas->LineTo(x, plotBottom_);
}

void TMonGraph::SetCursorX(int c) {
    if (c < 0 || c > graphSize_ || c == cursorX_) return;
    // The cursor pen reverses what lies beneath: drawing the old line again takes it away.
    if (showCursor_) PaintCursor();
    cursorX_ = c;
    absCursorSecond_ = static_cast<int>(Trunc(static_cast<double>(c) * intervalSize_ / graphSize_ + 0.5));
    // The cursor's time goes with its second, as it does when the keys move it: a click otherwise left
    // the time of the cursor's place before.
    cursorTime_ = IndexToTime(absCursorSecond_);
    if (showCursor_) PaintCursor();
}

void TMonGraph::SetAbsCursorSecond(int s) {
    if (s > intervalSize_ - 1) s = intervalSize_ - 1;
    if (s < 0) s = 0;
    if (s == absCursorSecond_) return;
    absCursorSecond_ = s;
    if (showCursor_) PaintCursor();
    cursorX_ = IndexToX(s);
    cursorTime_ = IndexToTime(s);
    if (showCursor_) PaintCursor();
}

void TMonGraph::SetCursorTime(TDateTime t) {
    if (t == cursorTime_) return;
    const int second = TimeToIndex(t);  // a time that cannot be placed raises before anything changes
    cursorTime_ = t;
    SetAbsCursorSecond(second);
}

void TMonGraph::MouseDown(TMouseButton button, TShiftState, int x, int) {
    if (button != mbLeft) return;
    SetCursorX(ScreenToX(x));
    Change();
}

void TMonGraph::KeyDown(WORD& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    if (key == VK_LEFT) {
        if (absCursorSecond_ > 0) SetAbsCursorSecond(absCursorSecond_ - 1);
        else if (OnLeftScroll) OnLeftScroll(this);
        Change();
        key = 0;
    } else if (key == VK_RIGHT) {
        if (absCursorSecond_ < intervalSize_ - 1) SetAbsCursorSecond(absCursorSecond_ + 1);
        else if (OnRightScroll) OnRightScroll(this);
        Change();
        key = 0;
    }
}

// ---- Partial repaint, export, state dot ----------------------------------------------------------------

void TMonGraph::RepaintInterval(TDateTime from, TDateTime to) {
    // Data that cannot be placed on the screen (NaN, infinite) raises in the checked pixel
    // conversions: a drawing asked for outside a paint answers it with the beep, as a paint does.
    BeepGuard("trend control drawing", [&] {
        CalcRegion();
        TBitmap temp(Width(), Height());
        TCanvas* c = temp.Canvas();
        PaintBackGround(c);
        PaintNet(c);
        int c0 = IndexToX(TimeToIndex(from));
        if (c0 < 0) c0 = 0;
        int c1 = IndexToX(TimeToIndex(to));
        if (c1 > graphSize_ - 1) c1 = graphSize_ - 1;
        PaintGraphics(c, c0, c1);
        PaintAxis(c);
        PaintBorder(c);
        if (showCursor_) PaintCursor(c);
        TRect r(XtoScreen(c0) + 1, plotTop_, XtoScreen(c1) - 1, plotBottom_);
        // A range that ends before it starts has nothing to show (a reversed copy would mirror).
        if (r.Right > r.Left && r.Bottom > r.Top) {
            Canvas()->CopyRect(r, c, r);
            picture_->Canvas()->CopyRect(r, c, r);
        }
        redraw_ = true;
    });
}

void TMonGraph::ExportImage(TBitmap* bitmap, bool background, bool numbers) {
    if (!bitmap) return;
    BeepGuard("trend control export", [&] {
        bitmap->SetHeight(Height());
        bitmap->SetWidth(Width());
        CalcRegion();
        TCanvas* c = bitmap->Canvas();
        if (background) PaintBackGround(c);
        PaintNet(c);
        PaintGraphics(c);
        PaintAxis(c);
        PaintBorder(c);
        PaintScale(c);
        if (!numbers) return;
        c->SetFont(scaleFont_.get());
        c->Brush()->SetStyle(bsClear);
        forEachTimeLabel([&](int s) {
            int col = IndexToX(s);
            if (col < 0 || col > graphSize_) return;
            int x = XtoScreen(col);
            for (int i = 0; i < graphCount_; ++i) {
                if (!hasArrays(i) || arrays_[i].present[col] == 0) continue;
                const GraphArrays& a = arrays_[i];
                double v = a.max[col] > 0 ? a.max[col] : a.min[col];
                AnsiString text = IntToStr(i + 1);
                int w = c->TextWidth(text);
                if (x - w / 2 + w <= plotRight_) c->TextOut(x - w / 2, YtoScreen(v), text);
            }
        });
    });
}

void TMonGraph::EvActiveChange(TMessage& msg) {
    active_ = LOWORD(msg.WParam) != 0;
    TCanvas* c = Canvas();
    TColor colour = active_ ? StateOnColor : clBlack;
    c->Pen()->SetColor(colour);
    c->Brush()->SetColor(colour);
    c->Ellipse(1, 1, 7, 7);
    msg.Result = 0;
}

// ---- Messages --------------------------------------------------------------------------------------------

void TMonGraph::Dispatch(TMessage& message) {
    if (message.Msg == CM_CTL3DCHANGED) {
        CMCtl3DChanged(message);
        return;
    }
    TCustomControl::Dispatch(message);
}

void TMonGraph::CMCtl3DChanged(TMessage&) { Invalidate(); }

void TMonGraph::WMSize(TMessage& m) {
    TCustomControl::WMSize(m);
    redraw();
}

void TMonGraph::WMSetFocus(TMessage& m) {
    focused_ = true;
    TCustomControl::WMSetFocus(m);
}

void TMonGraph::WMKillFocus(TMessage& m) {
    focused_ = false;
    TCustomControl::WMKillFocus(m);
}

void TMonGraph::WMGetDlgCode(TMessage& m) { m.Result = NativeDlgCode(); }

LRESULT TMonGraph::NativeDlgCode() const { return DLGC_WANTARROWS | DLGC_WANTCHARS; }
