#pragma once

#include "Dock/Launchpad/LauncherGrid.h"

#include <optional>

namespace harbex {

// Whether the paged grid is moving, for every tile: a tile that slides under a
// still pointer while the grid scrolls must not light up. Main thread only.
struct LauncherScrollState {
    static constexpr double hoverQuiet = 1.0; // seconds after the last scroll change

    bool isScrolling = false;
    double lastChange = -1e18; // seconds

    static LauncherScrollState& shared();
    // A scroll phase change (idle or not) or a new offset, at `now`.
    void phaseChanged(bool scrolling, double now) {
        isScrolling = scrolling;
        lastChange = now;
    }
    void offsetChanged(double now) { lastChange = now; }
    // A pointer entering a tile is ignored while the grid has just moved.
    bool ignoresHoverStart(double now) const { return isScrolling && now - lastChange < hoverQuiet; }
};

// One scroll-wheel event of the launcher's window, as its window sees it
// before anything in the window does.
struct LauncherWheelEvent {
    enum class Phase { none, mayBegin, began, changed, ended, cancelled };
    Phase phase = Phase::none;
    bool momentum = false;
    bool precise = false;       // a trackpad or another device with pixel deltas
    double scrollingDeltaY = 0; // points (precise) or lines
    bool inLauncherWindow = true;
    bool overGrid = true; // the pointer is over the paged grid
};

// The grid's view of the wheel: it records every event on the tracker, turns
// plain wheel notches into column steps while the grid pages sideways, and
// says when a released gesture should check for a snap.
namespace LauncherScrollInput {

inline constexpr double snapCheckDelay = 0.15; // seconds after a snap is scheduled
inline constexpr double inputQuiet = 0.12;     // seconds without wheel events before a snap

// The watcher: never consumes. True when the fingers were lifted (or the
// gesture cancelled): the grid schedules a snap.
bool watch(ScrollTracker& tracker, const LauncherWheelEvent& event, double now);

struct Sideways {
    bool consumed = false;
    std::optional<int> step; // +1 forward, -1 back
    bool operator==(const Sideways&) const = default;
};
// The sideways wheel: only without precise deltas, only over the grid, only
// while the grid pages horizontally; what it handles it consumes.
Sideways sideways(PageScrollStepper& stepper, bool horizontalPaging, const LauncherWheelEvent& event, double now);

// Whether a scheduled snap check may snap when it fires.
bool snapCheckPasses(const ScrollTracker& tracker, bool isScrolling, double now);

} // namespace LauncherScrollInput

} // namespace harbex
