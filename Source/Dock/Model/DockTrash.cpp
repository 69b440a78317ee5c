/*
 * Counts the items in the user's Trash folder and in those of other volumes, and turns changes of
 * that count into the state the tile shows. Recounts after folder events, timer ticks, unmounts,
 * moves and emptying meet in refresh. Files are moved on the background queue and the result
 * returns to the main thread, where movesInFlight must fall before the recount. While a move or
 * the shredding is under way, refresh updates only the count, so the tile's fullness and drops
 * stay with the code that began the drop.
 */
#include "Dock/Model/DockTrash.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Model/DockFolderIcon.h"
#include "Dock/Model/DockTrace.h"
#include "Dock/Model/SystemBeep.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Platform/FinderScript.h"
#include "Platform/FreedesktopTrash.h"
#include "Platform/SystemPaths.h"
#include "Platform/SystemSounds.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex {

namespace {

// Moving a file away changes its parent folder, so write access is checked on the parent and not
// on the file itself.
bool isDeletable(const std::string& path) {
    if (!FileSystem::fileInfo(path, false))
        return false;
    const std::string parent = FileSystem::deletingLastPathComponent(path);
    return ::access(parent.c_str(), W_OK) == 0;
}

} // namespace

DockTrash::DockTrash(Workspace& workspace, SerialQueue& background, std::function<bool()> confirmEmptying)
    : url(SystemPaths::trash()), workspace(workspace), backgroundQueue(background),
      confirmEmptying(std::move(confirmEmptying)), self(std::make_shared<DockTrash*>(this)) {
    // The desktop makes its trash on first use; the dock watches it from the start.
    FreedesktopTrash::makeHomeTrash();
    refresh();
    Weak weak = self;
    // Both pictures are put in the cache on a later main-queue turn, so the constructor does not
    // wait for them.
    MainQueue::shared().postAfter(0, [weak] {
        if (auto* trash = alive(weak)) {
            trash->icon(true);
            trash->icon(false);
        }
    });
    loadSound();

    watcher.onChange = [weak] {
        if (auto* trash = alive(weak))
            trash->refresh();
    };
    watcher.watch({url});

    cancellables.push_back(workspace.notificationCenter.observe(
        WorkspaceNotification::didUnmount,
        [weak](const Notification& note) {
            auto* trash = alive(weak);
            const auto* volume = note.info<std::string>(WorkspaceNotification::volumeURLKey);
            if (trash && volume)
                trash->forgetFolders(FileSystem::standardizedPath(*volume));
        },
        NotificationCenter::Delivery::mainQueue));

    timer = MainQueue::shared().scheduleRepeating(interval, 2, [weak] {
        if (auto* trash = alive(weak))
            trash->refresh();
    });
}

// Resetting `self` first expires the weak pointers held by callbacks and background results, so
// one that is already queued finds null and does nothing.
DockTrash::~DockTrash() {
    self.reset();
    cancellables.clear();
    timer.invalidate();
}

// Locking keeps only the shared pointer cell alive, not the DockTrash. The result is good for the
// current main-thread turn and must not be stored.
DockTrash* DockTrash::alive(const Weak& weak) {
    auto trash = weak.lock();
    return trash ? *trash : nullptr;
}

// No value means the folder could not be opened, which callers must tell apart from 0, an empty
// folder.
std::optional<int> DockTrash::itemCount(const std::string& folder) {
    // Linux has no entry-count attribute; counting names without keeping them
    // is the cheapest equivalent.
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return std::nullopt;
    int items = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            ++items;
    }
    ::closedir(directory);
    struct stat info {};
    // The loop counted ".DS_Store" like any other name, so it is taken off here: two files beside
    // it are read as 3 and returned as 2. The check runs after the listing, so the file may have
    // appeared in between; the clamp below then keeps an empty folder from giving -1.
    if (::lstat((folder + "/.DS_Store").c_str(), &info) == 0)
        --items;
    return std::max(items, 0);
}

void DockTrash::refresh() {
    auto own = itemCount(url);
    // When the user's own folder cannot be read, the last known count and fullness stay as they
    // are. Another volume's folder that cannot be read just adds 0.
    if (!own)
        return;
    int total = *own;
    for (const auto& folder : otherFolders)
        total += itemCount(folder).value_or(0);
    if (shredding.get() || movesInFlight >= 1) {
        count = total;
        return;
    }
    // A higher total here means that items arrived by another way than a drop in progress. The
    // tile gulps once per recount, not once per item: going from 2 to 5 adds one drop. The first
    // count has nothing to compare with, so items already there at launch add none.
    if (count && *count < total)
        drops = drops.get() + 1;
    count = total;
    const bool full = total >= 1 || unreadableUsed;
    if (full != isFull.get())
        isFull = full;
}

// Each of the two pictures is made on first request and then kept, so later calls return the same
// shared image.
DockImageRef DockTrash::icon(bool full) {
    if (auto it = icons.find(full); it != icons.end())
        return it->second;
    auto image = std::make_shared<const DockImage>(DockImage{DockImage::Kind::tile, {picture(full)}, Size{256, 256}});
    icons[full] = image;
    return image;
}

// Drawn in its own colours (the light ".fill" shape behind the ink outline):
// "trash" has a solid shape, so its inside shows light, like what was thrown
// away; "trash.empty" has none, so the bar shows through the empty bin.
DockPicture DockTrash::picture(bool full) { return DockPicture::Symbol(full ? "trash" : "trash.empty"); }

void DockTrash::loadSound() {
    // The desktop's sound theme names the Trash's sound; a Mac has its own file.
    if (SystemSounds::shared().hasThemeSound(themeSound)) {
        sound = themeSound;
        return;
    }
    const std::string file = SystemPaths::resolve(soundPath);
    if (FileSystem::isRegularFile(file))
        sound = file;
}

void DockTrash::playSound() {
    if (!sound)
        return;
    ++soundPlays_;
    if (*sound == themeSound)
        SystemSounds::shared().playThemeSound(themeSound);
}

void DockTrash::watchFolders() {
    std::vector<std::string> paths{url};
    // The watcher is given the complete list, the user's own folder included, and not just the
    // folder that was added or removed.
    paths.insert(paths.end(), otherFolders.begin(), otherFolders.end());
    watcher.watch(paths);
}

void DockTrash::noteFolders(const std::vector<std::string>& found) {
    bool added = false;
    const std::string own = FileSystem::standardizedPath(url);
    for (const auto& folder : found) {
        const std::string path = FileSystem::standardizedPath(folder);
        if (path == own || otherFolders.contains(path))
            continue;
        // A folder that cannot be counted would add 0 and let the tile look empty after a
        // successful drop. The flag makes refresh show it full instead, and the folder is not put
        // among those counted.
        if (!itemCount(path)) {
            unreadableUsed = true;
            continue;
        }
        otherFolders.insert(path);
        added = true;
    }
    if (added)
        watchFolders();
}

void DockTrash::forgetFolders(const std::string& volumePath) {
    const auto before = otherFolders.size();
    // The added slash limits the match to paths inside the volume: "/media/usb" matches
    // "/media/usb/x" but not "/media/usb2/x".
    std::erase_if(otherFolders, [&](const std::string& folder) { return folder.starts_with(volumePath + "/"); });
    unreadableUsed = false;
    if (otherFolders.size() != before)
        watchFolders();
    refresh();
}

// Moves the files one after another in the background, then hands `then` the number moved and the
// distinct folders they landed in. `then` runs on the main thread and only while this object
// lives, which is why callers can capture `this` in it. The job holds a plain pointer to the
// workspace, so the workspace must outlive the queued work.
void DockTrash::trash(const std::vector<std::string>& urls, std::function<void(int, std::vector<std::string>)> then) {
    Weak weak = self;
    Workspace* mover = &workspace;
    struct Result {
        int moved = 0;
        std::vector<std::string> folders;
    };
    backgroundQueue.asyncThenMain(
        [urls, mover] {
            Result result;
            for (const auto& item : urls) {
                auto destination = mover->moveToTrash(item);
                if (!destination)
                    continue;
                ++result.moved;
                // The folder is taken from where the item landed, because the Trash used can
                // differ from one volume to another.
                const std::string folder =
                    FileSystem::standardizedPath(FileSystem::deletingLastPathComponent(*destination));
                if (std::find(result.folders.begin(), result.folders.end(), folder) == result.folders.end())
                    result.folders.push_back(folder);
            }
            return result;
        },
        [weak, then](Result result) {
            if (alive(weak))
                then(result.moved, result.folders);
        });
}

void DockTrash::moveToTrash(const std::vector<std::string>& urls) {
    auto shredsOn = DockSettings::trashShredding.object(*UserDefaults::standard());
    // Only a stored false turns the shredding off; with no stored value the drop goes on to shred.
    if (shredsOn && shredsOn->asBool() == false) {
        moveToTrashNow(urls);
        return;
    }
    DockTrace::mark("trash");
    std::vector<std::string> kept;
    std::copy_if(urls.begin(), urls.end(), std::back_inserter(kept), isDeletable);
    if (kept.empty()) {
        SystemBeep::play();
        return;
    }
    TrashShred shred;
    // The icons are read before the move starts, because afterwards the files are no longer at
    // these paths. At most three are taken while the count covers the whole drop: five files give
    // 3 icons and a count of 5.
    for (std::size_t i = 0; i < std::min<std::size_t>(kept.size(), 3); ++i)
        shred.icons.push_back(std::make_shared<const DockImage>(
            DockImage{DockImage::Kind::picture, {DockFolderIcon::fileIcon(kept[i])}, Size{256, 256}}));
    DockTrace::elapsed("trash", [] { return std::string("icons read"); });
    shred.count = static_cast<int>(kept.size());
    shred.wasFull = isFull.get();
    // This state is set before the signal goes out, so a recount that runs while the effect plays
    // leaves the tile's fullness alone.
    shredding = true;
    fillPending = true;
    ++movesInFlight;
    shreds.emit(shred);
    DockTrace::elapsed("trash", [] { return std::string("effect started"); });
    playSound();
    const int given = static_cast<int>(kept.size());
    trash(kept, [this, given](int moved, std::vector<std::string> found) {
        DockTrace::elapsed("trash", [&] { return "moved " + std::to_string(moved) + " of " + std::to_string(given); });
        --movesInFlight;
        noteFolders(found);
        if (moved == 0) {
            SystemBeep::play();
            fillPending = false;
        }
        if (!shredding.get())
            refresh();
    });
}

// Shows the result before the files have moved: the tile gulps and turns full at once. If nothing
// could be moved, the closing refresh sets the fullness from the real count again.
void DockTrash::moveToTrashNow(const std::vector<std::string>& urls) {
    DockTrace::mark("trash");
    ++movesInFlight;
    drops = drops.get() + 1;
    if (!isFull.get())
        isFull = true;
    playSound();
    DockTrace::elapsed("trash", [] { return std::string("shown full"); });
    const int given = static_cast<int>(urls.size());
    trash(urls, [this, given](int moved, std::vector<std::string> found) {
        DockTrace::elapsed("trash", [&] { return "moved " + std::to_string(moved) + " of " + std::to_string(given); });
        --movesInFlight;
        // The drop already gulped for what it moved: the recount must not take those items for arrivals.
        if (count && !shredding.get())
            *count += moved;
        noteFolders(found);
        if (moved == 0)
            SystemBeep::play();
        refresh();
    });
}

void DockTrash::emptyTrash() {
    // Without a confirmation function nothing is emptied.
    if (!confirmEmptying || !confirmEmptying())
        return;
    Weak weak = self;
    // The script has a queue of its own, so a slow one does not hold up file moves.
    scriptQueue.asyncThenMain(
        [] {
            // A script that cannot even be made has emptied nothing.
            auto script = FinderScript::make(FinderScript::emptyTrashSource);
            if (!script)
                return false;
            return static_cast<bool>(script->run());
        },
        [weak](bool emptied) {
            auto* trash = alive(weak);
            if (!trash || !emptied)
                return;
            // The flag has to be cleared before the recount, or refresh would set the tile to full
            // again. The recount also corrects the fullness if items are still there.
            trash->unreadableUsed = false;
            trash->isFull = false;
            trash->refresh();
        });
}

} // namespace harbex
