/*
 * Decides which of three sources sets the dock's edge: the dock beside the macOS Dock first, then
 * a free position with a stored anchor, then the chosen DockPosition. source(), floats() and
 * placement() repeat that order, so a change to it must be made in all three. FreePosition stores
 * the anchor and edge that the second source relies on.
 */
#include "Dock/Model/DockPositioning.h"

#include "Dock/Model/DockPosition.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/System/BesideMacDock.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>

namespace harbex {

namespace {
// The switch alone is not enough: until an anchor is stored, the chosen position still applies.
bool freeWithAnchor() {
    return DockSettings::freePosition.get(*UserDefaults::standard()) && FreePosition::anchor().has_value();
}
} // namespace

std::string_view DockPositioning::rawValue(Source source) {
    switch (source) {
    case Source::left: return "left";
    case Source::bottom: return "bottom";
    case Source::right: return "right";
    case Source::top: return "top";
    case Source::center: return "center";
    case Source::free: return "free";
    case Source::beside: return "beside";
    }
    return "bottom";
}

std::optional<DockPositioning::Source> DockPositioning::sourceNamed(std::string_view raw) {
    for (Source source : allSources) {
        if (rawValue(source) == raw)
            return source;
    }
    return std::nullopt;
}

DockPositioning::Source DockPositioning::source() {
    if (BesideMacDock::isActive())
        return Source::beside;
    if (freeWithAnchor())
        return Source::free;
    // The dereference relies on every DockPosition text also being a Source text. A new
    // DockPosition needs a Source of the same name, or this reads an empty optional.
    return *sourceNamed(harbex::rawValue(DockPositions::current()));
}

bool DockPositioning::floats() {
    return BesideMacDock::isActive() || freeWithAnchor() || DockPositions::current() == DockPosition::center;
}

DockPlacement DockPositioning::placement() {
    if (BesideMacDock::isActive()) {
        // An edge already measured is preferred; measure() is called only when there is none.
        if (auto edge = BesideMacDock::measured())
            return *edge;
        return BesideMacDock::measure().edge;
    }
    if (freeWithAnchor())
        return FreePosition::placement();
    return edge(DockPositions::current());
}

const SettingKeys& DockPositioning::settings() {
    // Built on the first call and kept for the life of the process. A setting newly read by the
    // functions above must be added here too.
    static const SettingKeys read = [] {
        SettingKeys keys = BesideMacDock::activeSettings();
        keys.insert(keys.end(), {&DockSettings::freePosition, &DockSettings::freeAnchorX, &DockSettings::freeAnchorY,
                                 &DockSettings::freePlacement, &DockSettings::dockPlacement});
        return keys;
    }();
    return read;
}

DockPlacement DockPlacements::current() { return DockPositioning::placement(); }

std::optional<Point> FreePosition::anchor() {
    auto defaults = UserDefaults::standard();
    // The presence of X alone decides whether there is an anchor, so a stored 0 is still a valid
    // one.
    if (!DockSettings::freeAnchorX.object(*defaults))
        return std::nullopt;
    return Point{DockSettings::freeAnchorX.get(*defaults), DockSettings::freeAnchorY.get(*defaults)};
}

DockPlacement FreePosition::placement() {
    // Missing or unknown text falls back to the edge of the chosen position.
    if (auto text = DockSettings::freePlacement.string(*UserDefaults::standard())) {
        if (auto stored = dockPlacementNamed(*text))
            return *stored;
    }
    return edge(DockPositions::current());
}

void FreePosition::save(DockPlacement placement, Point anchor) {
    auto defaults = UserDefaults::standard();
    // X is written last because anchor() looks for it: once an anchor is visible, its Y and edge
    // are already stored.
    DockSettings::freePlacement.setValue(*defaults, std::string(harbex::rawValue(placement)));
    DockSettings::freeAnchorY.setValue(*defaults, anchor.y);
    DockSettings::freeAnchorX.setValue(*defaults, anchor.x);
}

// Picks the edge from where the pointer lies in the frame, with y growing upwards. The outer
// tenths at the sides win over top and bottom, corners included. In a 1000 by 800 frame at the
// origin, (50, 700) gives 0.05 across and so left, while (500, 200) gives 0.5 and 0.25 and so
// bottom.
DockPlacement FreePosition::resolve(Point pointer, const Rect& frame) {
    // The minimum of 1 prevents a division by zero for an empty frame.
    const double fx = (pointer.x - frame.minX()) / std::max(frame.width(), 1.0);
    const double fy = (pointer.y - frame.minY()) / std::max(frame.height(), 1.0);
    if (fx < 0.1)
        return DockPlacement::left;
    if (fx > 0.9)
        return DockPlacement::right;
    if (fy < 0.5)
        return DockPlacement::bottom;
    return DockPlacement::top;
}

void FreePosition::clearAnchor() {
    auto defaults = UserDefaults::standard();
    if (!DockSettings::freeAnchorX.object(*defaults))
        return;
    // X goes first, so anchor() reports none before the other two values disappear.
    DockSettings::freeAnchorX.remove(*defaults);
    DockSettings::freeAnchorY.remove(*defaults);
    DockSettings::freePlacement.remove(*defaults);
}

} // namespace harbex
