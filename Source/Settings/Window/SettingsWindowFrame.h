#pragma once

#include "Foundation/Geometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// The settings window's size and place, from the user defaults
// "settingsWindowSize", "settingsWindowPlace", "settingsWindowOffsetX/Y" and
// "settingsWindowOrigin". Rectangles are in screen points, y growing upwards.
namespace SettingsWindowFrame {

inline constexpr Size minimumSize{680, 460};
inline constexpr double defaultWidth = 720;
inline constexpr double edgeMargin = 12;

// "{720, 640}", as the platform writes a size; nullopt for anything else.
std::optional<Size> parseSize(std::string_view text);
std::string sizeText(Size size);

// The stored size when it is at least the minimum, each side limited to the
// visible frame when there is a screen.
std::optional<Size> rememberedSize(const std::optional<Rect>& visibleFrame);
// 720 wide, as tall as the screen allows less 24 points, at most 975.
Size defaultSize(const std::optional<Rect>& visibleFrame);
// rememberedSize or the default.
Size currentSize(const std::optional<Rect>& visibleFrame);
// Stores the size raised to the minimum and rounded to whole points.
void setCurrentSize(Size size);
// What setCurrentSize stores.
Size storedSizeFor(Size size);

// The window's frame by the place and offsets, kept inside the visible frame.
// `clearArea` is the part of the screen clear of the dock (for "center").
Rect placement(Rect visibleFrame, Rect clearArea);

} // namespace SettingsWindowFrame

} // namespace harbex
