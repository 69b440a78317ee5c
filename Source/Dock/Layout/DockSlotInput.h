#pragma once

#include "Dock/Core/DizeDoem.h"
#include "Dock/Core/DockFolder.h"
#include "Dock/Core/DockMode.h"
#include "Dock/Widgets/WidgetConfiguration.h"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// A dock folder that was formed on an app tile: its entry token and the path
// of that app.
struct DockFolderAnchor {
    std::string token;
    std::string anchor;

    // The anchored folders among the folder store's records, made when the
    // store changes rather than on every rebuild.
    static std::vector<DockFolderAnchor> of(const std::map<UUID, DockFolder>& folders);
};

// The settings the slot list depends on.
struct DockSlotSettings {
    DockMode mode = DockMode::replace;
    bool mirrorMacDock = false;
    bool showLauncher = true;

    bool operator==(const DockSlotSettings&) const = default;

    // "dockMode", "mirrorMacDock" (off when absent) and "showLauncher" as stored now.
    static DockSlotSettings current();
};

// Everything the slot list is made of, borrowed from the dock model and the
// folder store for the length of one call.
struct DockSlotInput {
    // The model's tiles in dock order: pinned and folder tiles, running and recent apps.
    std::span<const DizeDoem> items;
    // The active profile's entries as the dock uses them.
    std::span<const std::string> pinnedOrder;
    std::span<const WidgetConfiguration> widgets;
    // The user's Trash folder.
    std::string_view trashURL;
    // The folders of the folder store that have an anchor.
    std::span<const DockFolderAnchor> folderAnchors;
    DockSlotSettings settings;
};

} // namespace harbex
