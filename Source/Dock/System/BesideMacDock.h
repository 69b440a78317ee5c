#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/Geometry.h"
#include "Foundation/SettingObservers.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <optional>

namespace harbex {

// Placing the dock beside the macOS Dock instead of replacing it: whether that
// mode is in force, and where the macOS Dock is (its edge from its
// preferences, its thickness from its tile size, its centre through
// Accessibility). Main thread.
namespace BesideMacDock {

// Posted on the default notification center, without an object, when the
// measurement moves.
inline constexpr const char* dockPositionChanged = "Harbex.dockPositionChanged";

inline constexpr double defaultTileSize = 64; // points, when the macOS Dock has none
inline constexpr double gapInPixels = 45;     // between the two docks, in pixels of the screen

// "moveBesideMacDock" is on and the mode is not `replace`.
bool isActive();
// The settings isActive() reads.
const SettingKeys& activeSettings();

// The measurement: the macOS Dock's edge (left, bottom or right) and a point in
// global screen coordinates (origin at the bottom left of the primary screen).
// Left and right: x is where the dock's side facing the macOS Dock goes and y
// the middle of the macOS Dock; bottom: y is where the dock's lower side goes
// and x the macOS Dock's centre.
struct Spot {
    DockPlacement edge = DockPlacement::bottom;
    Point point;
    bool operator==(const Spot&) const = default;
};

// The primary screen as the measurement needs it.
struct Screen {
    Rect frame;
    Rect visibleFrame; // the frame without the menu bar
    double backingScale = 1;
};

// Where the primary screen comes from: the window layer sets it. Without it
// the world's first display is taken, wholly visible.
void setScreenProvider(std::function<std::optional<Screen>()> provider);

// The macOS Dock's thickness in points for a tile size, and the gap between
// the two docks on a screen of this backing scale.
double macDockThickness(double tileSize);
double gap(double backingScale);

// Takes a new measurement; when it differs from the stored one it is stored
// and, with `notify`, "Harbex.dockPositionChanged" is posted.
void refresh(bool notify);
// Takes a new measurement, stores it without announcing it and returns it.
Spot measure();

// The edge of the stored measurement; none before the first.
std::optional<DockPlacement> measured();
// The whole stored measurement; none before the first.
std::optional<Spot> measuredSpot();
// Tests start over.
void forgetMeasurement();

} // namespace BesideMacDock

} // namespace harbex
