#pragma once

#include "Dock/Core/DizeDoem.h"
#include "Dock/Core/DockImage.h"
#include "Dock/Launchpad/LauncherFolder.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DockModel;
class Workspace;

// What the dock's drags and drops need beyond the dock model: the panel's drag
// ghost and mouse buttons, the workspace that opens dropped files, the
// launcher's folders and the shelf widget's store. Parts that are absent do
// nothing (no ghost, no shelf); without `buttonsHeld` the buttons count as released.
struct DockDropEnvironment {
    DockModel* model = nullptr;
    Workspace* workspace = nullptr;
    std::function<void(const DockImageRef& ghost, Size size)> beginGhost;
    std::function<void()> endGhost;
    std::function<bool()> buttonsHeld;
    // The launcher's folders, for "lfolder:" tokens dropped on the dock.
    std::function<std::vector<LauncherFolder>()> launcherFolders;
    std::function<void(bool)> shelfTargeted;
    std::function<void(const std::vector<std::string>&)> shelfAdd;
};

// How often the watchdog looks at the mouse buttons while one is held, and how
// long after their release it gives an undropped tile back.
inline constexpr double dockDragPollInterval = 0.05;
inline constexpr double dockDragReleaseGrace = 0.15;

// Starts a drag of the dock tile `id` (a path, "folder:…" or "widget:…"): the
// ghost shows, the tile hides (the model's `draggingID`), and the watchdog
// starts. The payload is the id as plain text; drops never read it back.
ui::DragPayload beginDockDrag(const DockDropEnvironment& environment, const std::string& id, const DockImageRef& ghost,
                              Size ghostSize);

// A view drawn at `size` as a ghost picture (a widget card has no icon of its own); none when it cannot be drawn.
// A view laid out at `laidOut` (a card laid out at its largest magnified size) is drawn scaled down to `size`.
DockImageRef dockGhostImage(const ui::View& view, Size size, std::optional<Size> laidOut = std::nullopt);

// Whether dropping the current dock drag on `item` may make or extend an app folder.
bool dockDragCombinable(const DockModel& model, const DizeDoem& item);

// The drop delegate of one tile, `length` long along a dock that is `vertical` or not.
ui::DropTarget dockTileDropTarget(const DockDropEnvironment& environment, const DizeDoem& item, double length,
                                  bool vertical);
// The bar between and around the tiles.
ui::DropTarget dockBarDropTarget(const DockDropEnvironment& environment);
// A widget card; the shelf widget also takes files.
ui::DropTarget dockWidgetDropTarget(const DockDropEnvironment& environment, const WidgetConfiguration& widget);

} // namespace harbex
