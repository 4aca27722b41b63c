#pragma once

#include "rtl/MathUtils.h"

#include <cmath>

namespace paintcoords {
// How far from the control a coordinate is drawn at most. A place farther out is out of sight all
// the same and keeps its side: a level far above a vessel's top still fills it, a corner far to the
// right still leans right. Taken as it is, its pixel would wrap round inside int to some place in
// the picture. Well within int, so a pen's width added to it cannot overflow.
constexpr double PixelReach = 1 << 30;

// Every coordinate a mimic widget paints goes through the checked conversion: a zero size in its
// geometry gives an infinite or undefined scale, which ends the paint with the guard's beep instead
// of drawing nonsense.
// A place kept within reach of the control on its own side; no number (NaN) stays no number, so the
// paint guard still sees it.
inline double WithinReach(double v) { return v > PixelReach ? PixelReach : v < -PixelReach ? -PixelReach : v; }

inline int Tx(double v) { return static_cast<int>(Trunc(std::isfinite(v) ? WithinReach(v) : v)); }
}  // namespace paintcoords
