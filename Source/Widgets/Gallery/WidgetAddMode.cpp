/*
 * Turns the stored add-mode setting into the enum and back; rawValue spells each mode so that
 * current reads the same mode from it again.
 */
#include "Widgets/Gallery/WidgetAddMode.h"

#include "Foundation/UserDefaults.h"

namespace harbex::WidgetAddModes {

WidgetAddMode current(const UserDefaults& defaults) {
    return WidgetSettings::widgetAddMode.string(defaults) == "menu" ? WidgetAddMode::menu : WidgetAddMode::gallery;
}

WidgetAddMode current() { return current(*UserDefaults::standard()); }

std::string_view rawValue(WidgetAddMode mode) { return mode == WidgetAddMode::menu ? "menu" : "gallery"; }

} // namespace harbex::WidgetAddModes
