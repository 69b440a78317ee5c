/*
 * Translates the dock position and hover effect between enum values and the texts kept in the user
 * defaults. Reading goes from the stored text through dockPositionNamed to a position, and edge()
 * reduces that to one of the four screen edges. Nothing is cached, so a changed setting shows at
 * the next call.
 */
#include "Dock/Model/DockPosition.h"

#include "Foundation/UserDefaults.h"

namespace harbex {

std::string_view rawValue(DockPosition position) {
    switch (position) {
    case DockPosition::left: return "left";
    case DockPosition::bottom: return "bottom";
    case DockPosition::right: return "right";
    case DockPosition::top: return "top";
    case DockPosition::center: return "center";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "bottom";
}

// Searches with rawValue itself, so the two directions can't drift apart; the match is exact,
// including case.
std::optional<DockPosition> dockPositionNamed(std::string_view raw) {
    for (DockPosition position : DockPositions::allCases) {
        if (rawValue(position) == raw)
            return position;
    }
    return std::nullopt;
}

DockPlacement edge(DockPosition position) {
    switch (position) {
    case DockPosition::left: return DockPlacement::left;
    case DockPosition::right: return DockPlacement::right;
    case DockPosition::top: return DockPlacement::top;
    case DockPosition::bottom:
    // There is no centre edge: a centred dock is laid out as a bottom one.
    case DockPosition::center: return DockPlacement::bottom;
    }
    return DockPlacement::bottom;
}

DockPosition DockPositions::current() {
    const auto text = DockSettings::dockPlacement.string(*UserDefaults::standard());
    if (!text)
        return DockPosition::bottom;
    return dockPositionNamed(*text).value_or(DockPosition::bottom);
}

void DockPositions::setCurrent(DockPosition position) {
    DockSettings::dockPlacement.set(*UserDefaults::standard(), std::string(rawValue(position)));
}

std::string_view rawValue(HoverEffect effect) { return effect == HoverEffect::magnify ? "magnify" : "highlight"; }

HoverEffect HoverEffects::current() {
    return DockSettings::hoverEffect.string(*UserDefaults::standard()) == "magnify" ? HoverEffect::magnify
                                                                                    : HoverEffect::highlight;
}

} // namespace harbex
