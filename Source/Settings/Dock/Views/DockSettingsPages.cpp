/*
 * Wraps each settings page in a function that the settings window can call again whenever it needs
 * the page built anew.
 */
#include "Settings/Dock/Views/DockSettingsPages.h"

#include <memory>

namespace harbex {

std::function<ui::View()> DockSettingsPages::dock(DockPageServices services) {
    return [services] { return DockSettingsView(services); };
}

std::function<ui::View()> DockSettingsPages::tilegrove(TilegrovePageServices services) {
    return [services] { return TilegroveSettingsView(services); };
}

std::function<ui::View()> DockSettingsPages::entryList(DockOrderSectionServices services) {
    // Held by shared pointer, so repeated builds reuse one state.
    auto state = std::make_shared<DockOrderSectionState>();
    return [state, services] { return DockOrderSectionView(*state, services); };
}

} // namespace harbex
