#pragma once

#include "Dock/Layout/DockLayout.h"
#include "Dock/Layout/DockMetrics.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <optional>
#include <span>
#include <string>

namespace harbex {

struct DockSlot;

// The gestures that act on the dock as a whole: resizing on a separator and
// moving the bar to another place on the screen.
namespace DockBarGestures {

// The separator whose resize handle is at `at` in this layout: within the bar's
// thickness, and within half the separator's length (at least 6 points) of its middle.
std::optional<std::string> resizeHandle(DockCoordinates at, std::span<const DockSlot> slots, const DockLayout& layout,
                                        const DockMetrics& metrics);

// Whether `at` is on the bar but off every item's icon: the margins above
// and below the icons, the gaps between slots and the separators.
bool isOverEmptyBarSpace(DockCoordinates at, std::span<const DockSlot> slots, const DockLayout& layout,
                         const DockMetrics& metrics);

// How far the pointer moved away from the dock's screen edge since `since`
// (negative towards the edge).
double movedAwayFromEdge(DockPlacement placement, Point since, Point pointer);

// The icon size while dragging a separator: 0.75 point per point away from the edge.
double resizedByDrag(double startSize, double movedAway);
// The icon size after one scroll over a separator: the larger delta by magnitude
// (vertical on a tie), times 0.3 for precise (trackpad) deltas and 2 for wheel
// steps; none for a zero delta.
std::optional<double> resizedByScroll(double storedSize, double dx, double dy, bool precise);

// The anchor of a moved bar (the middle of its screen-side edge) for the
// pointer and where it holds the bar.
Point dragAnchor(DockPlacement placement, Point pointer, double grabAlong, double grabDepth);

// Snaps an anchor to twelfths of the screen, and across the edge also to the
// edge gap from either side of the screen.
Point snapped(Point anchor, DockPlacement placement, const Rect& screen, const DockMetrics& metrics);

} // namespace DockBarGestures

} // namespace harbex
