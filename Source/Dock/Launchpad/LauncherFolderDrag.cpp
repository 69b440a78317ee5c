/*
 * Tracks one app drag over the launcher grid and decides when a drop merges. Resting on a tile
 * sets hovering at once and target only after a dwell; a drop counts only on the tile held in
 * target. The state is cleared by the drop itself or, when no drop arrives, by a watch on the
 * mouse buttons.
 */
#include "Dock/Launchpad/LauncherFolderDrag.h"

#include "Dock/Launchpad/LauncherFolder.h"
#include "Dock/Launchpad/LauncherFolders.h"
#include "Dock/Launchpad/LauncherNotifications.h"
#include "Foundation/NotificationCenter.h"

namespace harbex {

namespace {

bool isFolderToken(const std::string& id) { return id.starts_with(LauncherFolder::tokenPrefix); }

} // namespace

LauncherFolderDrag& LauncherFolderDrag::shared() {
    static LauncherFolderDrag drag;
    return drag;
}

void LauncherFolderDrag::began(const std::string& app) {
    dragged = app;
    watchRelease(app);
}

// Polls until the buttons are up, then waits the grace period so that a drop can still find the
// drag state. The closure is shared because it has to post itself again.
void LauncherFolderDrag::watchRelease(std::string app) {
    auto look = std::make_shared<std::function<void()>>();
    *look = [this, app, look, alive = std::weak_ptr<int>(lifetime)] {
        if (alive.expired())
            return;
        if (buttonsPressed && buttonsPressed()) {
            MainQueue::shared().postAfter(pollInterval, [look] { (*look)(); });
            return;
        }
        MainQueue::shared().postAfter(releaseGrace, [this, app, alive, look] {
            *look = nullptr; // ends the cycle the closure keeps with itself
            // A drag of another app may have begun during the grace period; it must not be ended
            // here.
            if (!alive.expired() && dragged == app)
                end();
        });
    };
    (*look)();
}

void LauncherFolderDrag::hover(const std::string& tile) {
    if (!dragged || *dragged == tile || hovering == tile)
        return;
    hovering = tile;
    const double dwell = isFolderToken(tile) ? folderDwell : appDwell;
    // Posted looks are not cancelled, so each one checks on arrival that the pointer still rests
    // on its tile.
    MainQueue::shared().postAfter(dwell, [this, tile, alive = std::weak_ptr<int>(lifetime)] {
        if (alive.expired() || hovering != tile || !dragged)
            return;
        target = tile;
    });
}

void LauncherFolderDrag::clear() {
    hovering.reset();
    // Assigns only when a target is set, so that clearing twice publishes nothing new.
    if (target.get())
        target = std::nullopt;
}

void LauncherFolderDrag::end() {
    dragged.reset();
    clear();
}

void LauncherFolderDrag::exited(const std::string& tile) {
    if (hovering == tile)
        hovering.reset();
}

bool LauncherFolderDrag::perform(const std::string& tile, AppLibrary& library,
                                 const std::function<std::string(const std::vector<std::string>&)>& namer) {
    // A drop before the dwell ends has no target and is refused, as is a dragged folder, since
    // folders do not nest.
    if (!dragged || !target.get() || *target.get() != tile || isFolderToken(*dragged)) {
        end();
        return false;
    }
    const std::string app = *dragged;
    if (isFolderToken(tile)) {
        LauncherFolders::add(library, app, tile);
    } else {
        const LauncherFolder made = LauncherFolders::makeFolder(library, {tile, app}, namer);
        MainQueue::shared().postAfter(openNewFolderDelay, [token = made.token()] {
            NotificationCenter::shared().post(LauncherNotifications::openFolder,
                                              {{LauncherNotifications::tokenKey, std::string(token)}});
        });
    }
    end();
    return true;
}

} // namespace harbex
