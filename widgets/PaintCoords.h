#pragma once

#include "rtl/MathUtils.h"

namespace paintcoords {
// Every coordinate a mimic widget paints goes through the checked conversion: a zero size in its
// geometry gives an infinite or undefined scale, which ends the paint with the guard's beep instead
// of drawing nonsense.
inline int Tx(double v) { return static_cast<int>(Trunc(v)); }
}  // namespace paintcoords
