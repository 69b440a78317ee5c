#pragma once

#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

namespace harbex {

// Where the windows of a dock menu go. Screen points, y growing downwards.
namespace DockMenuPlacement {

inline constexpr double contentInset = 5; // points around a level's rows
inline constexpr double submenuGap = 2;   // points between a level and its submenu
inline constexpr double screenMargin = 4; // points a submenu keeps from the visible frame's edges

// The side of the clicked tile the root level opens on: the one facing the
// screen's interior.
enum class Side { above, below, leading, trailing };
Side rootSide(DockPlacement placement);

// The origin of a submenu of `size` opened from `row` of a level whose content
// fills `parent`: to the right of the parent, or to its left when it would
// cross the visible frame's right edge; its first row level with `row`, moved
// up or down to stay `screenMargin` inside the visible frame, the top edge
// winning when the submenu is taller than the frame.
Point submenuOrigin(const Rect& parent, const Rect& row, Size size, const Rect& visible);

} // namespace DockMenuPlacement

} // namespace harbex
