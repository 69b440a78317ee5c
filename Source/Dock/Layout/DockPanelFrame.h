#pragma once

#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// Where the dock's panel stands on its screen. Screen coordinates have y up;
// `visibleTop` is the bottom of the menu bar.
namespace DockPanelFrame {

struct Screen {
    Rect frame;
    double visibleTop = 0;
};

struct Result {
    // The panel's frame; a vertical panel reaches up under the menu bar.
    Rect frame;
    // The dock view's size (without the strip under the menu bar).
    Size windowSize;
    double topInset = 0;
    // Where the bar is centred along the edge; none: the layout centres it.
    std::optional<double> alongCenter;
};

// The screen's length along the edge: below the menu bar for a vertical dock.
double axisLength(DockPlacement edge, const Screen& screen);

// The point a dock on `edge` is anchored to when it is only offset along it:
// the middle of the edge, the edge gap `g` in from the screen's side.
Point edgeBase(DockPlacement edge, const Screen& screen, double g);

// The panel for a dock `depth` deep with icons of `iconSize`. With an anchor
// (the middle of the bar's screen-side edge) only the position across the edge
// moves, clamped so that the bar stays on the screen.
Result place(DockPlacement edge, const Screen& screen, double depth, double iconSize, std::optional<Point> anchor);

// "bottom.bottom", "center.bottom", "free.left": the kind of placement, whose
// change moves the dock with a fade.
std::string key(std::string_view source, DockPlacement edge);

} // namespace DockPanelFrame

} // namespace harbex
