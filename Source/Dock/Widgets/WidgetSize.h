#pragma once

#include "Foundation/UUID.h"

#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace harbex {

// How large a widget's card is.
enum class WidgetSize { small, medium, large };

namespace WidgetSizes {
inline constexpr std::array<WidgetSize, 3> allCases{WidgetSize::small, WidgetSize::medium, WidgetSize::large};

// The sizes at which the dock shows each widget right now, by widget id. The
// dock's placement replaces it whole on every layout; main thread only.
std::unordered_map<UUID, WidgetSize>& shown();
} // namespace WidgetSizes

std::string_view rawValue(WidgetSize size);
std::optional<WidgetSize> widgetSizeNamed(std::string_view raw);
// The next smaller size; none below small.
std::optional<WidgetSize> smaller(WidgetSize size);

} // namespace harbex
