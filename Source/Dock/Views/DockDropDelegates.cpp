/*
 * Builds the drop targets of the dock's tiles, its bar and its widget cards, and starts the drags
 * of its own tiles. A drag of the dock's own is known by the model's draggingID, which
 * beginDockDrag sets; the handlers read it to tell such a drag from files or launcher folders
 * coming in. Tiles reorder while the pointer moves over them, so a drop has only a folder or the
 * trash left to act on before showDraggedItem ends the drag. Dropped files are loaded first, and
 * their paths come back on the main queue. A watchdog ends a drag that no target took.
 */
#include "Dock/Views/DockDropDelegates.h"

#include "Dock/Core/DockProfile.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Views/DockDropRules.h"
#include "Dock/Views/DockDrops.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppBundle.h"
#include "UI/Qt/Snapshot.h"

#include <algorithm>
#include <memory>

namespace harbex {

namespace {

bool offers(const ui::DropInfo& info, const char* type) {
    return info.payload.type == type && !info.payload.items.empty();
}

bool layoutLocked() { return DockSettings::layoutLocked.get(*UserDefaults::standard()); }

// The watchdog of one drag: while a button is held it looks again every 0.05 s;
// 0.15 s after release it gives the tile back unless something ended the drag.
void watch(DockModel* model, std::string id, std::function<bool()> buttonsHeld, std::function<void()> endGhost) {
    // Each look posts the next one and returns, so the main queue is free in between. The model is
    // held as a plain pointer and must outlive the chain.
    if (buttonsHeld && buttonsHeld()) {
        MainQueue::shared().postAfter(dockDragPollInterval,
                                      [model, id = std::move(id), buttonsHeld, endGhost]() mutable {
                                          watch(model, std::move(id), std::move(buttonsHeld), std::move(endGhost));
                                      });
        return;
    }
    MainQueue::shared().postAfter(dockDragReleaseGrace, [model, id, endGhost] {
        // A drop has cleared draggingID by now, and a later drag may have put another id there.
        // Only a drag still under this id is ended.
        if (model->draggingID.get() == id)
            DockDrops::showDraggedItem(*model, endGhost);
    });
}

// Launcher folders named by `tokens`, in the tokens' order; unknown ones are skipped.
void keepLauncherFolders(const DockDropEnvironment& env, const std::vector<std::string>& tokens,
                         const std::optional<std::string>& after) {
    if (!env.launcherFolders)
        return;
    const std::vector<LauncherFolder> known = env.launcherFolders();
    std::vector<LauncherFolder> found;
    for (const std::string& token : tokens) {
        if (!token.starts_with(LauncherFolder::tokenPrefix))
            continue;
        const auto match =
            std::find_if(known.begin(), known.end(), [&](const LauncherFolder& f) { return f.token() == token; });
        if (match != known.end())
            found.push_back(*match);
    }
    // The model is changed only after every token has been looked up in the one list taken above.
    for (const LauncherFolder& folder : found)
        env.model->keepFolder(folder, after);
}

// The private launcher payload counts only when the drag began inside the dock's own scene.
bool launcherDrop(const ui::DropInfo& info) { return info.fromScene && offers(info, DockDragTypes::launcherFolder); }

// Plain text alone is refused: text from elsewhere has the same type as a dock drag, and only
// draggingID tells the two apart.
bool validateDrop(const DockModel& model, const ui::DropInfo& info) {
    return model.draggingID.get().has_value() || offers(info, DockDragTypes::fileURL) || launcherDrop(info);
}

std::vector<std::string> activeEntries(const DockModel& model) { return model.profiles.active().pinnedPaths; }

// Files dropped on a tile, by the tile's kind.
void filesDropped(const DockDropEnvironment& env, const DizeDoem& item, const std::vector<std::string>& urls) {
    DockModel& model = *env.model;
    switch (item.kind) {
    case DizeDoem::Kind::trash: model.moveToTrash(urls); return;
    case DizeDoem::Kind::app:
        if (env.workspace)
            DockDrops::openFiles(*env.workspace, item.url, urls);
        return;
    case DizeDoem::Kind::folder: break;
    }
    // A Finder folder takes every path at once. Any other folder, or an id the store has no folder
    // for, takes applications only, and the remaining files are skipped.
    const auto folder = model.folders.folder(item.id);
    if (folder && folder->finder()) {
        model.put(urls, item.id);
        return;
    }
    for (const std::string& url : urls)
        if (isApplicationPath(url))
            model.combine(FileSystem::standardizedPath(url), item.id);
}

// Chooses between aiming at a folder and reordering, on entry and again at each move. For a pinned
// tile 64 long, reached from before it, a pointer at 40 (0.625) aims at a folder and one at 52
// (0.81) reorders. A tile that is not pinned has no place in the order, so it is only aimed at.
void track(DockModel& model, const DizeDoem& item, const ui::DropInfo& info, const std::string& dragged, double length,
           bool vertical) {
    const double location = vertical ? info.location.y : info.location.x;
    if (!item.isPinned || !DockDropRules::pastMiddle(location, length, dragged, item.id, activeEntries(model))) {
        model.hoverForFolder(item.id);
        return;
    }
    if (model.folderTargetID.get() == item.id) {
        model.disarmFolder();
        model.reorderOnce(dragged, item.id);
        return;
    }
    // A hover still pending on this tile, or already armed, is dropped before the tile moves; one
    // that belongs to another tile is left alone.
    const auto& hover = model.folderTarget.hover;
    if ((hover && hover->target == item.id) || model.folderTarget.armed == item.id)
        model.disarmFolder();
    model.reorderOnce(dragged, item.id);
}

} // namespace

ui::DragPayload beginDockDrag(const DockDropEnvironment& env, const std::string& id, const DockImageRef& ghost,
                              Size ghostSize) {
    if (ghost && env.beginGhost)
        env.beginGhost(ghost, ghostSize);
    // Set before the watchdog starts, which compares against it; from here on the drop targets
    // treat the drag as the dock's own.
    env.model->draggingID = id;
    watch(env.model, id, env.buttonsHeld, env.endGhost);
    return ui::DragPayload{DockDragTypes::plainText, {id}};
}

DockImageRef dockGhostImage(const ui::View& view, Size size, std::optional<Size> laidOut) {
    if (size.width <= 0 || size.height <= 0)
        return nullptr;
    // A view laid out larger than it is dragged at is drawn at fewer pixels a point: the
    // same picture, at the size the ghost shows.
    const Size layout = laidOut && laidOut->width > 0 && laidOut->height > 0 ? *laidOut : size;
    // The scale gives two pixels for each point of the ghost, not of the layout: a card laid out
    // 128 wide and dragged at 64 is drawn at scale 1, so 128 pixels cover 64 points. It comes from
    // the widths alone, so both sizes need the same proportions.
    auto png = ui::renderToPng(view.frame(layout.width, layout.height), layout, 2 * size.width / layout.width);
    if (!png || png->empty())
        return nullptr;
    auto encoded = std::make_shared<const ui::EncodedImage>(ui::EncodedImage{std::move(*png)});
    return std::make_shared<const DockImage>(DockImage{DockImage::Kind::picture, {DockPicture::Image(encoded)}, size});
}

bool dockDragCombinable(const DockModel& model, const DizeDoem& item) {
    const auto& dragged = model.draggingID.get();
    // App tiles have absolute paths as ids; "folder:" and "widget:" ids fail here, so neither is
    // ever put into a folder.
    if (!dragged || !dragged->starts_with("/"))
        return false;
    if (DockProfile::isFinder(*dragged) || *dragged == item.id || layoutLocked())
        return false;
    switch (item.kind) {
    case DizeDoem::Kind::app: return !DockProfile::isFinder(item.id);
    case DizeDoem::Kind::trash: return false;
    case DizeDoem::Kind::folder: break;
    }
    const auto folder = model.folders.folder(item.id);
    // An id without a stored folder counts as combinable; a stored folder must be one of apps.
    return !folder || folder->apps();
}

// The handlers keep copies of the item and its length as they were when the target was built, but
// read the drag and the folder state from the model at each event.
ui::DropTarget dockTileDropTarget(const DockDropEnvironment& env, const DizeDoem& item, double length, bool vertical) {
    DockModel* model = env.model;
    ui::DropTarget target;
    target.types = {DockDragTypes::fileURL, DockDragTypes::plainText, DockDragTypes::launcherFolder};
    target.validate = [model](const ui::DropInfo& info) { return validateDrop(*model, info); };
    target.entered = [model, item, length, vertical](const ui::DropInfo& info) {
        const auto dragged = model->draggingID.get();
        if (!dragged) {
            // A launcher folder drag is reported too, with an empty list, since its items are
            // tokens and not file paths.
            model->fileDragEntered(item, offers(info, DockDragTypes::fileURL) ? info.payload.items
                                                                              : std::vector<std::string>{});
            return;
        }
        // The trash never changes places with the dragged tile; it acts only on the drop.
        if (item.kind == DizeDoem::Kind::trash)
            return;
        if (dockDragCombinable(*model, item)) {
            track(*model, item, info, *dragged, length, vertical);
            return;
        }
        // Folders, widgets and tiles that cannot take apps swap places on entry.
        ui::withAnimation(ui::Animation::spring(0.3, 0.9), [&] { model->movePinned(*dragged, item.id); });
    };
    target.updated = [model, item, length, vertical](const ui::DropInfo& info) {
        if (const auto dragged = model->draggingID.get()) {
            // Tiles that cannot combine already swapped on entry, so moving on within them does
            // nothing more.
            if (dockDragCombinable(*model, item))
                track(*model, item, info, *dragged, length, vertical);
            return ui::DropOperation::move;
        }
        return DockDropRules::fileProposal(model->fileDropAccepted(item), info.modifiers);
    };
    target.exited = [model, item](const ui::DropInfo&) {
        if (!model->draggingID.get()) {
            model->fileDragExited(item);
            return;
        }
        // Cleared only when it names this tile, so the mark of another tile survives this exit.
        if (model->reorderedOver == item.id)
            model->reorderedOver.reset();
        model->endFolderHover(item.id);
    };
    target.perform = [env, item](const ui::DropInfo& info) {
        DockModel& model = *env.model;
        if (const auto dragged = model.draggingID.get()) {
            // The id is needed after showDraggedItem has cleared draggingID, for the removal
            // below.
            const std::string id = *dragged;
            // An armed folder wins over everything else: the dragged app joins this tile, and the
            // drag ends there.
            if (model.folderTarget.armed == item.id) {
                model.disarmFolder();
                model.combine(id, item.id);
                DockDrops::showDraggedItem(model, env.endGhost);
                return true;
            }
            // Without an armed folder any reordering was done while hovering, so the drop only
            // ends the drag, except that the trash also takes the tile off the dock.
            model.disarmFolder();
            DockDrops::showDraggedItem(model, env.endGhost);
            if (item.kind == DizeDoem::Kind::trash)
                model.removeFromDock(id);
            return true;
        }
        model.fileDragExited(item);
        if (launcherDrop(info)) {
            // Folders dropped on a pinned tile are kept after it; a tile that is not pinned gives
            // no position.
            keepLauncherFolders(env, info.payload.items, item.isPinned ? std::optional(item.id) : std::nullopt);
            return true;
        }
        if (DockDropRules::fileProposal(model.fileDropAccepted(item), info.modifiers) == ui::DropOperation::forbidden)
            return false;
        // The paths arrive after this handler has returned, so true means that the drop was taken,
        // not that the files were handled. When every load failed, nothing happens.
        DockDrops::loadFileURLs(DockDrops::fileLoads(info.payload), [env, item](const std::vector<std::string>& urls) {
            if (!urls.empty())
                filesDropped(env, item, urls);
        });
        return true;
    };
    return target;
}

ui::DropTarget dockBarDropTarget(const DockDropEnvironment& env) {
    DockModel* model = env.model;
    ui::DropTarget target;
    target.types = {DockDragTypes::fileURL, DockDragTypes::plainText, DockDragTypes::launcherFolder};
    target.validate = [model](const ui::DropInfo& info) { return validateDrop(*model, info); };
    // The bar has no enter or exit handler: a dock drag over it changes no order, and a drop there
    // just ends it.
    target.updated = [model](const ui::DropInfo&) {
        return model->draggingID.get() ? ui::DropOperation::move : ui::DropOperation::copy;
    };
    target.perform = [env](const ui::DropInfo& info) {
        DockModel& model = *env.model;
        if (model.draggingID.get()) {
            DockDrops::showDraggedItem(model, env.endGhost);
            return true;
        }
        if (launcherDrop(info)) {
            keepLauncherFolders(env, info.payload.items, std::nullopt);
            return true;
        }
        DockDrops::loadFileURLs(DockDrops::fileLoads(info.payload),
                                [model = env.model](const std::vector<std::string>& urls) {
                                    std::vector<std::string> folders;
                                    for (const std::string& url : urls) {
                                        // Applications are tested first because a bundle is itself
                                        // a directory. Other plain files are ignored.
                                        if (isApplicationPath(url))
                                            model->pin(url);
                                        else if (FileSystem::isDirectory(url))
                                            folders.push_back(url);
                                    }
                                    // Folders wait until the applications are pinned: a drop of
                                    // folder A, app B and folder C pins B, then adds A and C.
                                    for (const std::string& folder : folders)
                                        model->addFinderFolder(folder, std::nullopt);
                                });
        return true;
    };
    return target;
}

ui::DropTarget dockWidgetDropTarget(const DockDropEnvironment& env, const WidgetConfiguration& widget) {
    DockModel* model = env.model;
    const bool shelf = widget.kind == DockWidgetKind::shelf;
    // The same form as the id a card's own drag starts with, so that movePinned can be given
    // either one.
    const std::string id = "widget:" + widget.id.uuidString();
    // Files count for the shelf only while no dock tile is being dragged.
    auto isShelfDrop = [model, shelf](const ui::DropInfo& info) {
        return shelf && !model->draggingID.get() && offers(info, DockDragTypes::fileURL);
    };
    ui::DropTarget target;
    target.types = shelf ? std::vector<std::string>{DockDragTypes::plainText, DockDragTypes::fileURL}
                         : std::vector<std::string>{DockDragTypes::plainText};
    target.validate = [model, isShelfDrop](const ui::DropInfo& info) {
        return model->draggingID.get().has_value() || isShelfDrop(info);
    };
    target.entered = [env, model, id, isShelfDrop](const ui::DropInfo& info) {
        if (isShelfDrop(info)) {
            if (env.shelfTargeted)
                env.shelfTargeted(true);
            return;
        }
        if (const auto dragged = model->draggingID.get())
            ui::withAnimation(ui::Animation::spring(0.3, 0.9), [&] { model->movePinned(*dragged, id); });
    };
    target.updated = [isShelfDrop](const ui::DropInfo& info) {
        return isShelfDrop(info) ? ui::DropOperation::copy : ui::DropOperation::move;
    };
    // The shelf's mark is taken off whatever was dragged, as a dock drag never set it.
    target.exited = [env, shelf](const ui::DropInfo&) {
        if (shelf && env.shelfTargeted)
            env.shelfTargeted(false);
    };
    target.perform = [env, isShelfDrop](const ui::DropInfo& info) {
        if (isShelfDrop(info)) {
            // The drop clears the mark itself rather than relying on an exit event.
            if (env.shelfTargeted)
                env.shelfTargeted(false);
            DockDrops::loadFileURLs(DockDrops::fileLoads(info.payload),
                                    [add = env.shelfAdd](const std::vector<std::string>& urls) {
                                        if (add)
                                            add(urls);
                                    });
        } else {
            // A card moved the dragged tile on entry, so only the end of the drag is left.
            DockDrops::showDraggedItem(*env.model, env.endGhost);
        }
        return true;
    };
    return target;
}

} // namespace harbex
