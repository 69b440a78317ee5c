#pragma once

#include "Dock/Core/DockPlacement.h"
#include "Foundation/Geometry.h"

#include <optional>

namespace harbex {

// Placing the dock beside the macOS Dock instead of replacing it.
namespace BesideMacDock {

inline constexpr const char* key = "moveBesideMacDock";

// "moveBesideMacDock" is on and the mode is not `replace`.
bool isActive();

struct Measurement {
    DockPlacement edge = DockPlacement::bottom;
    // Where the dock sits beside the macOS Dock; none until the work-area code
    // can read the macOS Dock's frame.
    std::optional<Point> point;
};

// Reads the macOS Dock's edge (its "orientation" as the user set it) and
// remembers it in measured(). Main thread.
Measurement measure();
// The edge of the last measurement; none before the first.
std::optional<DockPlacement> measured();
// Tests start over.
void forgetMeasurement();

} // namespace BesideMacDock

} // namespace harbex
