/*
 * Builds the page with the two Search switches and, below them, the search options. The Dock
 * switch has no setting of its own: it is on when the stored widget list holds a search widget,
 * and switching it adds or removes that widget through the dock model. The menu bar switch works
 * on a separate store, so either can be on without the other.
 */
#include "Dock/Core/DockSettings.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Pages/Views/SettingsPages.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "Widgets/MenuBar/MenuBarItemKind.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

namespace harbex {

using namespace ui;

// Gives the first search widget in stored order. It is returned as a copy because the decoded list
// lives only as long as the loop.
std::optional<WidgetConfiguration> FunctionsSearchWidget(const UserDefaults& defaults) {
    for (const WidgetConfiguration& widget : WidgetConfiguration::list(WidgetSettings::dockWidgets.data(defaults)))
        if (widget.kind == DockWidgetKind::search)
            return widget;
    return std::nullopt;
}

void FunctionsSetSearch(bool on, const SettingsPageServicesRef& services) {
    const auto& dock = services->dock;
    // Without a dock there is no model to change; the switch keeps showing the stored list.
    if (!dock)
        return;
    // Looked up when the switch is used, not when the page was built, so the widget's id is
    // current.
    const auto search = FunctionsSearchWidget(*UserDefaults::standard());
    if (!on) {
        if (search)
            dock->removeWidget(search->id);
        return;
    }
    // Adds nothing if a search widget is already there, so switching on twice doesn't make a
    // second tile.
    if (!search)
        dock->addWidget(DockWidgetKind::search, WidgetSize::small);
}

View FunctionsSettingsView(const SettingsPageServicesRef& services) {
    const UserDefaults& defaults = *UserDefaults::standard();
    // Disables only the Dock switch, which would change the locked layout; the menu bar switch
    // stays usable.
    const bool locked = DockSettings::layoutLocked.get(defaults);
    const bool inDock = FunctionsSearchWidget(defaults).has_value();
    const MenuBarItemKind searchKind{DockWidgetKind::search};
    const bool inMenuBar = MenuBarWidgetStore::shared().enabled.get().count(searchKind) > 0;
    View section = SettingsRows::section(
        "Search",
        {SettingsRows::anchor("functions.search", Toggle("Show Search in the Dock", inDock,
                                                         [services](bool on) { FunctionsSetSearch(on, services); })
                                                      .disabled(locked)
                                                      .testId("functions.search")),
         SettingsRows::anchor("functions.searchMenuBar",
                              Toggle("Show Search in the Menu Bar", inMenuBar,
                                     [searchKind](bool on) { MenuBarWidgetStore::shared().setEnabled(searchKind, on); })
                                  .testId("functions.searchMenuBar"))},
        "Finds apps, files and folders on this computer as you type. In the Dock it's a tile you can drag anywhere, "
        "like an app; in the menu bar, a magnifying glass.");
    std::vector<View> parts{section};
    const auto& options = services->searchOptions;
    // The options come from a function the services may leave empty; a placeholder then takes
    // their place.
    parts.push_back(options ? options() : SettingsPages::placeholder(SettingsTab::functions, "Search options"));
    return VStack(Alignment::leading, 20, parts);
}

} // namespace harbex
