#include "Dock/Widgets/WidgetSettings.h"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The six one-click switches of the machine's state, in their default order.
enum class QuickToggle { keepAwake, darkMode, mute, wifi, bluetooth, hideDesktopIcons };

namespace QuickToggles {
inline constexpr QuickToggle allCases[] = {QuickToggle::keepAwake, QuickToggle::darkMode,
                                           QuickToggle::mute,      QuickToggle::wifi,
                                           QuickToggle::bluetooth, QuickToggle::hideDesktopIcons};

std::string rawValue(QuickToggle toggle);
std::optional<QuickToggle> fromRawValue(std::string_view text);
std::string title(QuickToggle toggle);
std::string symbol(QuickToggle toggle, bool on);
// "keepAwake,darkMode,mute,wifi,bluetooth,hideDesktopIcons".
std::string defaultShown();
// The stored order, unknown names dropped, repeats kept; all six when nothing is left.
std::vector<QuickToggle> shown(std::string_view text);
} // namespace QuickToggles

} // namespace harbex
