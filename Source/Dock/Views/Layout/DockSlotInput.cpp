/*
 * Reads the slot settings into a plain value: the mode from DockModes, two switches from the user
 * defaults; later changes need another call.
 */
#include "Dock/Views/Layout/DockSlotInput.h"

#include "Foundation/UserDefaults.h"

namespace harbex {

DockSlotSettings DockSlotSettings::current() {
    const auto defaults = UserDefaults::standard();
    DockSlotSettings settings;
    settings.mode = DockModes::current();
    // Not registered: absent means off.
    settings.mirrorMacDock = defaults->boolValue("mirrorMacDock");
    settings.showLauncher = defaults->boolValue("showLauncher");
    return settings;
}

} // namespace harbex
