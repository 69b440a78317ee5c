#pragma once

#include "Dock/Layout/DockAnchors.h"
#include "Dock/Model/DockPositioning.h"
#include "Foundation/Geometry.h"

#include <optional>

namespace harbex {

class DockDesktop;
class DockWorkArea;

// The part of the screen the dock keeps from other windows ("keepWindowsClear"
// at an edge while it shows): told to the window area the app's windows fit
// in and, as the strip, to the desktop; and the band the window overview keeps
// clear of. Main thread only.
class DockWorkAreaKeeper {
public:
    // The dock as it stands now.
    struct Dock {
        DockEdge edge;
        DockPositioning::Source source = DockPositioning::Source::bottom;
        bool keepWindowsClear = false;
        bool suppressed = false;
        bool autoHides = false;
        bool revealed = true;
        // The first screen's frame and visible frame (y up), and its top in the window system's points.
        Rect screen;
        Rect visible;
        double screenTop = 0;
    };

    DockWorkAreaKeeper(DockDesktop& desktop, DockWorkArea& workArea);

    void update(const Dock& dock);
    // The dock's band for the window overview; none while the dock hides.
    std::optional<Rect> overviewBand() const { return band; }

private:
    DockDesktop& desktop;
    DockWorkArea& workArea;
    std::optional<Rect> band;
};

} // namespace harbex
