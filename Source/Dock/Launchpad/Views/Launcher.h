#pragma once

#include "Dock/Launchpad/LauncherDock.h"
#include "Foundation/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace harbex {

class LaunchpadController;

// The launcher as the dock opens it: one controller on its own Qt panel over
// the shared app library, usage and settings, made on first use. The dock's
// panel configures it once with what the launcher asks of the dock, then
// forwards its launcher tile's clicks and its own mouse-downs. Main thread only.
class Launcher {
public:
    static Launcher& shared();

    struct Wiring {
        LauncherDock dock;                             // filled from the dock model
        std::function<void(const std::string&)> trace; // the dock's debug trace
        double doubleClickInterval = 0.5;              // seconds, the system's
        std::function<void(bool)> onVisibilityChange;  // the launcher tile's open mark
    };
    void configure(Wiring wiring);

    // The launcher tile was clicked: `area` is the screen's visible frame, `tile`
    // the tile's frame, both in screen coordinates.
    void toggle(const Rect& area, const Rect& tile);
    // Builds the card for `area` ahead of the first click.
    void prepare(const Rect& area);
    void close();
    // A mouse-down on the dock's panel, at a screen point.
    void dockClicked(Point screenLocation);
    bool isVisible() const;

    // Drops the controller (tests).
    void reset();

private:
    Launcher() = default;
    LaunchpadController& controller();

    Wiring wiring;
    std::unique_ptr<LaunchpadController> controller_;
};

} // namespace harbex
