#include "Dock/Widgets/WidgetSettings.h"
#pragma once

#include <string_view>

namespace harbex {

class UserDefaults;

// Whether the dock's add-widget item opens the gallery or lists the kinds.
enum class WidgetAddMode { gallery, menu };

namespace WidgetAddModes {
// Exactly "menu" gives menu; anything else, absent included, the gallery.
WidgetAddMode current(const UserDefaults& defaults);
WidgetAddMode current();
std::string_view rawValue(WidgetAddMode mode);
} // namespace WidgetAddModes

} // namespace harbex
