#pragma once

#include "Foundation/Geometry.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace harbex {

// Whether the front app fills the screen, and which other windows lie over the
// dock, read from the window server's list. Window rectangles are in the
// window server's coordinates: origin at the top left of the first screen, y down.
namespace DockCoverage {

struct Window {
    int ownerPID = 0;
    std::optional<std::string> ownerName;
    int layer = 0;
    std::optional<Rect> bounds;
    std::optional<double> alpha;
    // One of our own windows, and whether it is a titled, visible one (the
    // settings window covers the dock; our untitled popups do not).
    bool own = false;
    bool ownTitled = false;
};

// The window server's level of dragged images: windows at it or above never count.
inline constexpr int draggingLevel = 500;

// The first screen is `size` with a menu bar `menuBarHeight` tall. A window of
// the front app at the normal layer that spans the screen's width (within a
// point) from the menu bar (within half a point) to the bottom makes it full screen.
bool isFullScreen(std::span<const Window> windows, int frontPID, Size size, double menuBarHeight);

// Where the window manager names the active window and its states: the dock's
// screen (`screen`, y down) is full screen when that window is, and its middle
// lies on the screen.
bool activeWindowIsFullScreen(bool fullScreenState, const Rect& windowFrame, const Rect& screen);

// The rectangles of the windows (those above the dock, front to back) under
// which the pointer belongs to them: not the system's own, not invisible ones,
// not our untitled panels, and not a higher-layer overlay spanning a whole
// screen (`screens` in window-server coordinates).
std::vector<Rect> covering(std::span<const Window> windows, std::span<const Rect> screens);

// Whether a screen point (y up; `screenTop` the first screen's highest y) lies under one of them.
bool isCovered(Point point, double screenTop, std::span<const Rect> covering);

} // namespace DockCoverage

} // namespace harbex
