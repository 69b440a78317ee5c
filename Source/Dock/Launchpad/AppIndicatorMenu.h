#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "UI/Menu.h"

#include <optional>
#include <string>

namespace harbex {

class AppLibrary;
class RunningIndicatorPreferences;

// Context-menu items for an app's running indicator and its new or updated
// mark. Built afresh each time a menu opens; an item keeps its path or entry
// by value, so its check mark does not follow changes while the menu is open.
namespace AppIndicatorMenu {

inline constexpr const char* indicatorTitle = "Indicator";
inline constexpr const char* showTitle = "Show Running Indicator";
inline constexpr const char* clearNewTitle = "Clear New Dot";
inline constexpr const char* clearUpdatedTitle = "Clear Updated Dot";

// The dock tile's "Indicator" submenu: the show switch and, while the library
// marks the app new or updated, a separator and the item that clears the mark.
ui::MenuItem menuItem(const std::string& path, RunningIndicatorPreferences& preferences, AppLibrary& library);
ui::MenuItem menuItem(const std::string& path); // over the shared instances

// The launcher tile's item that clears the entry's mark; none while it has none.
std::optional<ui::MenuItem> clearItem(const AppEntry& entry, AppLibrary& library);
std::optional<ui::MenuItem> clearItem(const AppEntry& entry); // over the shared library

} // namespace AppIndicatorMenu

} // namespace harbex
