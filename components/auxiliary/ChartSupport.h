// What the auxiliary charts share: the most columns a plot can show, the bounds of a plot's margins,
// stepping through the values of a grid, a tick row or a label row, and the answer to drawing that
// fails.
#pragma once

#include "gui/Controls.h"
#include "gui/WinApi.h"

#include <algorithm>
#include <cmath>

namespace auxiliary {

// A column per pixel of the widest plot a chart can paint (window coordinates are 16-bit in the
// drawing conventions the charts follow): more columns or channels would only share pixels, and the
// arrays a chart keeps per column grow with them, so a stored size above this is not taken.
constexpr int MaxPlotColumns = 32767;

// A plot's margin, a gap beside it or the length of a mark on it, in pixels, keeps within a control's
// side either way: a larger one leaves no plot on any control, and the plot's edges are computed from
// the control's sides with these, so a stored value taken to this bound never makes them wrap.
inline int BoundPlotOffset(int v) { return std::clamp(v, -MaxControlSide, MaxControlSide); }

// More grid values than this are not drawn: they would be more lines than any screen has pixels, and
// a step that is tiny against its range (a huge value range, a step of a few seconds over years) would
// hold the paint for as good as ever.
constexpr double MaxGridSteps = 100000;

// Calls f(origin + k * step) for k = first, first + 1, ... while the value stays below limit. Nothing
// is called when the step cannot be stepped (not positive, not finite) or the row has more than
// maxSteps values: a chart passes the pixels of the side the row runs along, since a denser row would
// only paint the same pixels again. Values are computed from k rather than added up, so that a row of
// multiples of the step hits 0 exactly.
template <class F>
void ForEachGridValue(double origin, double step, double first, double limit, double maxSteps, F f) {
    if (!(step > 0) || !std::isfinite(step) || !std::isfinite(origin) || !(std::fabs(first) < 1e15)) return;
    double count = (limit - origin) / step - first;
    if (!(count <= std::min(maxSteps, MaxGridSteps))) return;  // also NaN and an endless limit
    for (long long k = static_cast<long long>(first);; ++k) {
        double v = origin + static_cast<double>(k) * step;
        if (!(v < limit)) break;
        f(v);
    }
}

// A row of at most MaxGridSteps values.
template <class F>
void ForEachGridValue(double origin, double step, double first, double limit, F f) {
    ForEachGridValue(origin, step, first, limit, MaxGridSteps, f);
}

}  // namespace auxiliary
