#pragma once

#include "Foundation/SettingObservers.h"
#include "Look/DockPlacement.h"

#include <array>
#include <optional>
#include <string_view>

namespace harbex {

// The position settings combined into the dock's effective edge.
namespace DockPositioning {

// Where the dock's position comes from; also the keys of PositionOffsets.
enum class Source { left, bottom, right, top, center, free, beside };
inline constexpr std::array<Source, 7> allSources{Source::left,   Source::bottom, Source::right, Source::top,
                                                  Source::center, Source::free,   Source::beside};
std::string_view rawValue(Source source);
std::optional<Source> sourceNamed(std::string_view raw);

Source source();
// Placed at a point of the screen rather than centred on its edge.
bool floats();
DockPlacement placement();
// The settings source(), floats() and placement() read.
const SettingKeys& settings();

} // namespace DockPositioning

namespace DockPlacements {
// The edge in effect: DockPositioning::placement().
DockPlacement current();
} // namespace DockPlacements

} // namespace harbex
