#pragma once

#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <optional>
#include <vector>

namespace harbex {

// Places thumbnails of given aspect ratios (width over height) in a rectangle
// so that the smallest is as tall as possible. Pure.
namespace OverviewLayout {

inline constexpr double headerHeight = 56; // points
inline constexpr double gap = 66;
inline constexpr double margin = 48;

std::vector<Rect> arrange(const std::vector<double>& aspects, Size container, double gap, double margin,
                          double maxScale);
// The overview's grid in a panel of `size`, below its header.
std::vector<Rect> gridFrames(const std::vector<double>& aspects, Size size);
// A window's aspect for layout: its picture's, else its bounds', clamped to 0.4 … 3.2.
double aspect(std::optional<Size> imagePixels, const Rect& bounds);

} // namespace OverviewLayout

// The part of a screen's visible frame that the dock's band (grown by `margin`)
// leaves free. A band that would leave nothing gives the whole visible frame, so
// that callers never size a window to nothing. Coordinates: origin at the bottom
// left, y up.
Rect clearArea(const Rect& visibleFrame, const std::optional<Rect>& dockFrame, double margin);

// Where the preview card's panel of `size` goes next to a dock tile `anchor`
// (overlapping it by 34 points), kept 4 points inside `visibleFrame` when given.
Point previewCardOrigin(const Rect& anchor, Size size, DockPlacement placement,
                        const std::optional<Rect>& visibleFrame);

} // namespace harbex
