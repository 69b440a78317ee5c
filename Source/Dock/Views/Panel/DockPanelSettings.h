#pragma once

#include "Dock/Layout/DockSlotInput.h"
#include "Dock/Model/DockPositioning.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <optional>

namespace harbex {

// What the dock's panel reads of the settings, as one value: read once each
// time they change and handed to the placement, the bar's drags and the
// views, instead of each of them reading the stored settings again.
struct DockPanelSettings {
    // Where the position comes from and the edge it gives (beside the macOS
    // Dock, the edge measured when read).
    DockPositioning::Source source = DockPositioning::Source::bottom;
    DockPlacement edge = DockPlacement::bottom;
    // Placed at a point of the screen rather than centred on its edge.
    bool floats = false;
    double iconSize = 0;         // "iconSize" as stored; 0 when unset
    bool magnify = false;        // "hoverEffect" is magnify
    double highlightPercent = 0; // "highlightScalePercent"
    bool autoHide = false;
    bool keepOnTop = false;
    // The position source's stored offset, and the free position's anchor
    // (fractions of the screen frame).
    Size offset;
    std::optional<Point> freeAnchor;
    bool freePosition = false;
    bool besideMacDock = false; // "moveBesideMacDock" in effect
    bool layoutLocked = false;
    bool keepWindowsClear = false;
    bool windowPreviews = false;
    DockSlotSettings slots;

    bool operator==(const DockPanelSettings&) const = default;

    // The settings as stored now.
    static DockPanelSettings current();
};

} // namespace harbex
