/*
 * Keeps the dock's picture of the Trash in step with the folders on disk and carries out moves
 * into it and its emptying. Moves run on backgroundQueue and emptying on scriptQueue, and each
 * reports back on the main queue, where the model's state is changed. trashMovesInFlight and
 * shredding tell refreshTrash to store the count alone while a move or its effect is under way.
 * Completed moves also reveal Trash folders beyond trashURL, which are then counted and watched as
 * well.
 */
#include "Dock/Model/DockFolderIcon.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockTrace.h"
#include "Dock/Model/SystemBeep.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Platform/FinderScript.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "UI/View.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace harbex {

namespace {

// Taking a file out of a folder changes the folder, so write access to the parent decides, not the
// file's own permissions.
bool isDeletable(const std::string& path) {
    if (!FileSystem::fileInfo(path, false))
        return false;
    const std::string parent = FileSystem::deletingLastPathComponent(path);
    return ::access(parent.c_str(), W_OK) == 0;
}

} // namespace

// An unreadable folder gives no value, which callers must keep apart from a readable folder with 0
// items.
std::optional<int> DockModel::trashItemCount(const std::string& folder) {
    // Linux has no entry-count attribute; counting names without keeping them
    // is the cheapest equivalent.
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return std::nullopt;
    int count = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            ++count;
    }
    ::closedir(directory);
    // The loop has counted .DS_Store like any other name, so it is taken off here: ".", "..",
    // ".DS_Store" and "a.txt" count as 2, then 1.
    struct stat info {};
    if (::lstat((folder + "/.DS_Store").c_str(), &info) == 0)
        --count;
    // A .DS_Store created between the loop and the lstat would otherwise turn an empty folder into
    // -1.
    return std::max(count, 0);
}

// When the main Trash folder can't be read, the previous count and look stay as they are; an
// unreadable extra folder merely adds 0.
void DockModel::refreshTrash() {
    auto own = trashItemCount(trashURL);
    if (!own)
        return;
    int total = *own;
    for (const auto& folder : otherTrashFolders)
        total += trashItemCount(folder).value_or(0);
    // The methods that start a move announce it themselves. Storing the total without touching
    // trashDrops or trashIsFull keeps files arriving meanwhile from being announced again by a
    // later refresh.
    if (shredding.get() || trashMovesInFlight >= 1) {
        trashCount = total;
        return;
    }
    // The first count has nothing to compare with, so it is no drop. A rise from 3 to 5 adds one
    // to trashDrops, not two.
    if (trashCount && *trashCount < total)
        trashDrops = trashDrops.get() + 1;
    trashCount = total;
    // A Trash folder that can't be counted keeps the icon full even when the readable ones add up
    // to 0.
    const bool full = total >= 1 || unreadableTrashUsed;
    if (full != trashIsFull.get())
        trashIsFull = full;
}

// Each of the two looks is built once and then shared from iconCache.
DockImageRef DockModel::trashIcon(bool full) {
    const std::string key = full ? "trash.full" : "trash.empty";
    if (auto it = iconCache.find(key); it != iconCache.end())
        return it->second;
    auto image = std::make_shared<const DockImage>(
        DockImage{DockImage::Kind::tile, {DockPicture::symbol(full ? "trash.full" : "trash")}, Size{256, 256}});
    iconCache[key] = image;
    return image;
}

void DockModel::loadTrashSound() {
    // trashSound stays unset when no regular file is found, and playTrashSound then does nothing.
    const std::string file = SystemPaths::resolve(trashSoundPath);
    if (FileSystem::isRegularFile(file))
        trashSound = file;
}

void DockModel::playTrashSound() {
    // No audio output is wired here; a loaded sound counts its plays.
    if (trashSound)
        ++soundPlays;
}

// Passes the whole list, main folder first, so it has to be called again whenever
// otherTrashFolders changes.
void DockModel::watchTrashFolders() {
    std::vector<std::string> paths{trashURL};
    paths.insert(paths.end(), otherTrashFolders.begin(), otherTrashFolders.end());
    trashWatcher.watch(paths);
}

void DockModel::noteTrashFolders(const std::vector<std::string>& found) {
    bool added = false;
    // Both sides are standardized before comparing, so one folder spelled in two ways is not
    // added, and counted, twice.
    const std::string own = FileSystem::standardizedPath(trashURL);
    for (const auto& folder : found) {
        const std::string path = FileSystem::standardizedPath(folder);
        if (path == own || otherTrashFolders.contains(path))
            continue;
        // Only folders that can be counted join the set; for the others the flag is the sole
        // trace.
        if (!trashItemCount(path)) {
            unreadableTrashUsed = true;
            continue;
        }
        otherTrashFolders.insert(path);
        added = true;
    }
    if (added)
        watchTrashFolders();
}

void DockModel::forgetTrashFolders(const std::string& volumePath) {
    const auto before = otherTrashFolders.size();
    // The added slash limits the match to whole path components: "/Volumes/A" drops "/Volumes/A/x"
    // but keeps "/Volumes/AB/x".
    std::erase_if(otherTrashFolders, [&](const std::string& folder) { return folder.starts_with(volumePath + "/"); });
    unreadableTrashUsed = false;
    if (otherTrashFolders.size() != before)
        watchTrashFolders();
    refreshTrash();
}

// Moves the files one by one in the background, then hands over how many moved and the distinct
// folders they landed in. The callback runs on the main queue and only while the model is alive,
// which is why callers may capture this in it.
void DockModel::trash(const std::vector<std::string>& urls, std::function<void(int, std::vector<std::string>)> then) {
    Weak weak = self;
    Workspace* mover = &workspace;
    struct Result {
        int moved = 0;
        std::vector<std::string> folders;
    };
    backgroundQueue.asyncThenMain(
        [urls, mover] {
            Result result;
            for (const auto& url : urls) {
                // A file that fails to move is skipped and shows up only as a lower moved count.
                auto destination = mover->moveToTrash(url);
                if (!destination)
                    continue;
                ++result.moved;
                const std::string folder = FileSystem::standardizedPath(FileSystem::deletingLastPathComponent(*destination));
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

// Starts the shredding effect before any file has moved; the result of the move is settled in the
// callback.
void DockModel::moveToTrash(const std::vector<std::string>& urls) {
    auto shredsOn = UserDefaults::standard()->object("trashShredding");
    // Only a stored false turns the effect off; a missing setting counts as on.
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
    // The effect gets at most three icons while count carries the full number: 5 files give 3
    // icons and a count of 5.
    for (std::size_t i = 0; i < std::min<std::size_t>(kept.size(), 3); ++i)
        shred.icons.push_back(std::make_shared<const DockImage>(
            DockImage{DockImage::Kind::picture, {DockFolderIcon::fileIcon(kept[i])}, Size{256, 256}}));
    DockTrace::elapsed("trash", [] { return std::string("icons read"); });
    shred.count = static_cast<int>(kept.size());
    shred.wasFull = trashIsFull.get();
    shredding = true;
    trashFillPending = true;
    // Raised before the move is queued, so a refresh that comes in between finds it.
    ++trashMovesInFlight;
    trashShreds.emit(shred);
    DockTrace::elapsed("trash", [] { return std::string("effect started"); });
    playTrashSound();
    const int given = static_cast<int>(kept.size());
    trash(kept, [this, given](int moved, std::vector<std::string> found) {
        DockTrace::elapsed("trash", [&] { return "moved " + std::to_string(moved) + " of " + std::to_string(given); });
        --trashMovesInFlight;
        noteTrashFolders(found);
        // Beeps only when nothing moved at all; a partial move passes silently.
        if (moved == 0) {
            SystemBeep::play();
            trashFillPending = false;
        }
        // With shredding still set, refreshTrash could not settle the icon anyway.
        if (!shredding.get())
            refreshTrash();
    });
}

// The variant without the effect: the icon turns full and one drop is counted per call, before the
// files have moved.
void DockModel::moveToTrashNow(const std::vector<std::string>& urls) {
    DockTrace::mark("trash");
    ++trashMovesInFlight;
    trashDrops = trashDrops.get() + 1;
    if (!trashIsFull.get())
        trashIsFull = true;
    playTrashSound();
    DockTrace::elapsed("trash", [] { return std::string("shown full"); });
    const int given = static_cast<int>(urls.size());
    trash(urls, [this, given](int moved, std::vector<std::string> found) {
        DockTrace::elapsed("trash", [&] { return "moved " + std::to_string(moved) + " of " + std::to_string(given); });
        // Must come before refreshTrash, which would otherwise return early and leave trashIsFull
        // unsettled.
        --trashMovesInFlight;
        noteTrashFolders(found);
        if (moved == 0)
            SystemBeep::play();
        // If nothing moved and the Trash is empty, this takes back the full look set above,
        // provided no other move or shredding is under way.
        refreshTrash();
    });
}

void DockModel::emptyTrash() {
    // A missing callback counts as a refusal, so nothing is erased without a yes.
    if (!services.confirmEmptyTrash || !services.confirmEmptyTrash())
        return;
    Weak weak = self;
    scriptQueue.asyncThenMain(
        [] {
            // A script that cannot even be made has emptied nothing.
            auto script = FinderScript::make(FinderScript::emptyTrashSource);
            if (!script)
                return false;
            return static_cast<bool>(script->run());
        },
        [weak](bool emptied) {
            auto* model = alive(weak);
            if (!model || !emptied)
                return;
            // Cleared first, since refreshTrash would otherwise report full again. trashIsFull is
            // set directly because refreshTrash can return before reaching it.
            model->unreadableTrashUsed = false;
            model->trashIsFull = false;
            model->refreshTrash();
        });
}

void DockModel::waitForBackgroundWorkForTesting() {
    backgroundQueue.sync([] {});
    scriptQueue.sync([] {});
}

} // namespace harbex
