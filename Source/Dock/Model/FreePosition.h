#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <optional>

namespace harbex {

// The place the user dragged the bar to: an edge and an anchor given as
// fractions of the screen's frame (0 at the left or bottom, 1 at the right or top).
namespace FreePosition {

// None without "freeAnchorX"; a missing "freeAnchorY" reads as 0.
std::optional<Point> anchor();
// The stored edge, else the edge of the chosen position.
DockPlacement placement();
void save(DockPlacement placement, Point anchor);
// The edge a bar dragged to `pointer` snaps to.
DockPlacement resolve(Point pointer, const Rect& frame);
void clearAnchor();

} // namespace FreePosition

} // namespace harbex
