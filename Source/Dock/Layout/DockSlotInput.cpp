/*
 * Gathers two inputs of the slot builder: the anchors of the folders that have one, and the stored
 * settings read in one go.
 */
#include "Dock/Layout/DockSlotInput.h"

#include "Dock/Core/DockSettings.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

std::vector<DockFolderAnchor> DockFolderAnchor::of(const std::map<UUID, DockFolder>& folders) {
    std::vector<DockFolderAnchor> anchors;
    for (const auto& [id, folder] : folders) {
        // The token must equal the id of the folder's tile, because the slot builder matches the
        // two as text.
        if (folder.anchor)
            anchors.push_back({"folder:" + id.uuidString(), *folder.anchor});
    }
    return anchors;
}

DockSlotSettings DockSlotSettings::current() {
    const auto defaults = UserDefaults::standard();
    DockSlotSettings settings;
    settings.mode = DockModes::current();
    // Not registered: absent means off.
    settings.mirrorMacDock = DockSettings::mirrorMacDock.get(*defaults);
    settings.showLauncher = DockSettings::showLauncher.get(*defaults);
    return settings;
}

} // namespace harbex
