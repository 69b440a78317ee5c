/*
 * Builds the menu items that switch an app's running indicator and clear its new or updated mark.
 * The dock tile's submenu takes its clear item from clearItem, so both menus share one title and
 * action.
 */
#include "Dock/Launchpad/AppIndicatorMenu.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/RunningIndicatorPreferences.h"

namespace harbex::AppIndicatorMenu {

ui::MenuItem menuItem(const std::string& path, RunningIndicatorPreferences& preferences, AppLibrary& library) {
    const bool shown = preferences.shows(path);
    ui::MenuItem show;
    show.title = showTitle;
    show.state = shown ? ui::MenuItemState::on : ui::MenuItemState::off;
    // Sets the opposite of the state shown when the menu was built, even if the preference has
    // changed since. The preferences are held by reference and must outlive the item.
    show.action = [&preferences, path, shown] { preferences.setShows(!shown, path); };

    ui::MenuItem indicator;
    indicator.title = indicatorTitle;
    indicator.submenu.push_back(std::move(show));
    // A path the library has no entry for gets the switch alone.
    if (const auto entry = library.entry(path)) {
        if (auto clear = clearItem(*entry, library)) {
            indicator.submenu.push_back(ui::MenuItem::separator());
            indicator.submenu.push_back(std::move(*clear));
        }
    }
    return indicator;
}

ui::MenuItem menuItem(const std::string& path) {
    return menuItem(path, RunningIndicatorPreferences::shared(), AppLibrary::shared());
}

std::optional<ui::MenuItem> clearItem(const AppEntry& entry, AppLibrary& library) {
    const AppStatus status = library.status(entry);
    if (status == AppStatus::normal)
        return std::nullopt;
    ui::MenuItem clear;
    clear.title = status == AppStatus::newlyInstalled ? clearNewTitle : clearUpdatedTitle;
    // The id is copied because the entry is only borrowed and may be gone when the item is chosen.
    clear.action = [&library, id = entry.id] { library.clearMark(id); };
    return clear;
}

std::optional<ui::MenuItem> clearItem(const AppEntry& entry) { return clearItem(entry, AppLibrary::shared()); }

} // namespace harbex::AppIndicatorMenu
