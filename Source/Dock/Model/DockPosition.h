#pragma once

#include "Dock/Core/DockSettings.h"
#include "Look/DockPlacement.h"

#include <array>
#include <optional>
#include <string_view>

namespace harbex {

// The position the user chose, under "dockPlacement". `center` sits on the
// bottom edge and floats above it.
enum class DockPosition { left, bottom, right, top, center };

namespace DockPositions {
inline constexpr std::array<DockPosition, 5> allCases{DockPosition::left, DockPosition::bottom, DockPosition::right,
                                                      DockPosition::top, DockPosition::center};
// A missing or unknown text reads as `bottom`.
DockPosition current();
void setCurrent(DockPosition position);
} // namespace DockPositions

std::string_view rawValue(DockPosition position);
std::optional<DockPosition> dockPositionNamed(std::string_view raw);
DockPlacement edge(DockPosition position);

// How the bar reacts to the pointer, under "hoverEffect" (read only here).
enum class HoverEffect { highlight, magnify };

namespace HoverEffects {
inline constexpr std::array<HoverEffect, 2> allCases{HoverEffect::highlight, HoverEffect::magnify};
// `magnify` only for exactly "magnify".
HoverEffect current();
} // namespace HoverEffects

std::string_view rawValue(HoverEffect effect);

} // namespace harbex
