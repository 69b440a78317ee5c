#pragma once

#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <array>
#include <cstdint>

namespace harbex {

// The strip of the desktop that the dock keeps for itself, told to the window
// manager as the desktop's reserved-strip hint: maximised and tiled windows
// then stop at the dock's edge.
namespace DockStrut {

// The hint's twelve numbers (left, right, top, bottom; then the start and end
// of the left and right strips along y and of the top and bottom strips
// along x, both ends included) for a dock on `edge` whose strip is `strip`
// (desktop points, y down from the desktop's top) on a desktop of `desktop`
// points, in pixels of `scale`. The strip's sides are rounded outwards.
std::array<std::uint32_t, 12> partial(DockPlacement edge, const Rect& strip, Size desktop, double scale = 1);

// How far from the screen's top others (a menu bar, a panel) end, when the
// visible frame starts `visibleInset` below it and our own strip reaches
// `ownTop` down from it (0 without one): while our strip is what ends the
// visible frame, the inset last seen without it, `seenWithout`.
double othersTopInset(double visibleInset, double ownTop, double seenWithout);

} // namespace DockStrut

} // namespace harbex
