/*
 * Edits the folders in the active profile's entry list, and puts dropped files into a Finder
 * folder on disk. A folder stands in the list as a token, while its name and contents sit in the
 * folders store. Adding one therefore saves the record first and writes the list second; taking
 * one away writes the list first and then calls forgetUnused. The edits work on a copy of
 * activeEntries and hand it to writeActiveEntries inside an animation. File transfers run on the
 * background queue with copied values and do not touch the model.
 */
#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockOrder.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Model/AppDisplayCache.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/DockSprings.h"
#include "Dock/Model/SystemBeep.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppBundle.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "UI/View.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex {

namespace {

// Guards the hook below, which is set on one thread and read on the background queue.
std::mutex beforePutMutex;
// Hands out a reference to the one shared hook, so callers must hold beforePutMutex for as long as
// they use it.
std::function<void(const std::string&)>& beforePutHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// Returns a copy, so the hook runs after the lock is released and may itself call
// setBeforePutForTesting without a deadlock.
std::function<void(const std::string&)> currentBeforePutHook() {
    std::lock_guard lock(beforePutMutex);
    return beforePutHook();
}

bool listContains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// For text of nothing but spaces, begin stops at the end and end stops at the start. The
// comparison catches that crossed pair, which would not be a valid range to build a string from.
std::string trimmed(const std::string& text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    return begin < end ? std::string(begin, end) : std::string();
}

// The volume an item lives on; none when it cannot be read. A dropped link is
// moved as itself, so a source is not followed; a destination reached through
// a link is where its contents go, so it is.
std::optional<std::uint64_t> volumeOf(const std::string& path, bool followLink) {
    auto info = FileSystem::fileInfo(path, followLink);
    if (!info)
        return std::nullopt;
    return info->device;
}

// 0, EEXIST when the target name is taken, or another error number.
int moveWithoutReplacing(const std::string& source, const std::string& target) {
    // RENAME_NOREPLACE makes the check for a taken name and the move a single step in the kernel,
    // so no other process can slip a file in between. Across file systems the call fails with
    // EXDEV, which put handles.
    return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Copies and leaves the source where it is. The target name is claimed first, by a call that fails
// with EEXIST if it is taken, and only then filled.
int copyWithoutReplacing(const std::string& source, const std::string& target) {
    std::error_code error;
    if (std::filesystem::is_directory(source, error)) {
        // mkdir both claims the name and creates the directory that the recursive copy then fills.
        if (::mkdir(target.c_str(), 0755) != 0)
            return errno;
        std::filesystem::copy(source, target, std::filesystem::copy_options::recursive, error);
        return error ? error.value() : 0;
    }
    // O_EXCL together with O_CREAT fails when the name exists, even as a dangling link, so success
    // means the empty file is ours.
    const int descriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (descriptor < 0)
        return errno;
    ::close(descriptor);
    // The target now exists as the empty file made above; without overwrite_existing the copy
    // would refuse it.
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error);
    return error ? error.value() : 0;
}

// With t placed after a, the list a, b becomes a, t, b. Without a neighbour, or with one that is
// not listed, DockOrder picks the place.
std::vector<std::string> insertedAfter(std::vector<std::string> entries, const std::string& token,
                                       const std::optional<std::string>& after) {
    auto at = after ? std::find(entries.begin(), entries.end(), *after) : entries.end();
    if (at == entries.end())
        return DockOrder::inserting(token, std::move(entries));
    entries.insert(at + 1, token);
    return entries;
}

} // namespace

// ---- Finder folders ----

void DockModel::addFinderFolder(const std::string& url, const std::optional<std::string>& after) {
    if (refuseWhenLocked())
        return;
    // Paths are compared as text below, so the new one is standardized first; two spellings of one
    // folder would otherwise pass as different.
    const std::string path = FileSystem::standardizedPath(url);
    const auto entries = activeEntries();
    for (const auto& entry : entries) {
        auto folder = folders.folder(entry);
        if (folder && folder->finder() && folder->finder()->path == path) {
            DockNotices::post(DockNotice{
                UUID::random(), "“" + FileSystem::lastPathComponent(path) + "” is already in the Dock", std::nullopt});
            return;
        }
    }
    DockFolder folder{UUID::random(), FileSystem::lastPathComponent(path), FinderFolder::make(path), std::nullopt,
                      std::nullopt};
    // Saved before the entry is written, so the token can be resolved as soon as the list shows
    // it.
    folders.save(folder);
    ui::withAnimation(DockSprings::folderChange(),
                      [&] { writeActiveEntries(insertedAfter(entries, DockEntry::folder(folder.id), after)); });
}

// Does nothing when locked, when no folder chooser is installed, or when the chooser returns no
// folder. The new entry has no neighbour, so its place is left to DockOrder.
void DockModel::chooseFinderFolder() {
    if (refuseWhenLocked())
        return;
    if (!services.chooseFolder)
        return;
    auto chosen = services.chooseFolder({"Choose a folder to keep in the Dock.", "Add to Dock", SystemPaths::home()});
    if (!chosen)
        return;
    addFinderFolder(*chosen, std::nullopt);
}

// Points an existing Finder folder at a new path. The token stays the same, so the folder keeps
// its place and no entry has to be rewritten.
void DockModel::locateFinderFolder(const std::string& token) {
    auto folder = folders.folder(token);
    if (!folder || !folder->finder())
        return;
    if (refuseWhenLocked())
        return;
    if (!services.chooseFolder)
        return;
    auto chosen = services.chooseFolder({"Choose where “" + folder->name + "” is now.", "Use This Folder",
                                         FileSystem::deletingLastPathComponent(folder->finder()->path)});
    if (!chosen)
        return;
    // old refers into folder's own content, so its view settings must be copied out before content
    // is assigned below.
    const FinderFolder& old = *folder->finder();
    FinderFolder record = FinderFolder::make(*chosen);
    record.view = old.view;
    record.sort = old.sort;
    record.ascending = old.ascending;
    record.foldersFirst = old.foldersFirst;
    folder->content = record;
    folder->name = FileSystem::lastPathComponent(record.path);
    folders.save(*folder);
    refresh();
}

// ---- App folders ----

std::string DockModel::folderName(const std::vector<std::string>& paths) {
    // The name is the category title that all the apps share. One unreadable bundle, one app
    // without a category or one differing title gives "Folder", as does an empty list.
    std::optional<std::string> common;
    for (const auto& path : paths) {
        auto bundle = AppBundle::read(path);
        if (!bundle || !bundle->category)
            return "Folder";
        const std::string title = AppLibrary::categoryTitle(*bundle->category);
        if (common && *common != title)
            return "Folder";
        common = title;
    }
    return common.value_or("Folder");
}

// True unless the setting is stored as a boolean false; a missing value or one of another type
// counts as yes.
bool DockModel::keepsItemsOnUngroup() {
    auto value = DockSettings::keepItemsOnUngroup.object(*UserDefaults::standard());
    return !(value && value->isBool() && value->asBool() == false);
}

// The item is built now, but onOpenFolder is read only after 0.35 seconds, so a handler set or
// removed in the meantime is respected.
void DockModel::openNewFolderLater(const DockFolder& folder) {
    const DizeDoem item{DockEntry::folder(folder.id), DizeDoem::Kind::folder, "/", folder.name, true, nullptr};
    later(0.35, [item](DockModel& model) {
        if (model.onOpenFolder)
            model.onOpenFolder(item);
    });
}

// Drops one app onto another app or onto an app folder. Only paths can be the source, so folders
// do not nest, and Finder can be neither source nor target.
void DockModel::combine(const std::string& source, const std::string& target) {
    if (source == target || !source.starts_with("/") || source == DockProfile::finderPath())
        return;
    // The lock answers before the target is looked at: a locked layout refuses
    // every drop, whatever it was dropped on.
    if (refuseWhenLocked())
        return;
    auto targetFolder = folders.folder(target);
    const bool targetIsAppFolder = targetFolder && targetFolder->apps();
    const bool targetIsApp = target.starts_with("/") && target != DockProfile::finderPath();
    if (!targetIsAppFolder && !targetIsApp)
        return;
    auto entries = activeEntries();
    // The source loses its own place first, since it will be shown inside the folder. With /A, /B,
    // /C in the list, dropping /C on /A leaves the new token followed by /B.
    std::erase(entries, source);
    std::optional<DockFolder> made;
    if (targetIsAppFolder) {
        auto apps = *targetFolder->apps();
        // An app already in the folder is not added twice, though its separate entry still goes
        // away.
        if (!listContains(apps, source))
            apps.push_back(source);
        targetFolder->content = apps;
        folders.save(*targetFolder);
    } else {
        // The target comes first in the new folder and is also its anchor, the app that takeOut
        // and ungroupFolder later leave out of the emerging set.
        DockFolder folder{UUID::random(), folderName({target, source}), DockFolder::Apps{target, source}, target,
                          std::nullopt};
        // Set before the save and the list write, so code that either of them runs can already
        // tell that this folder is new.
        folders.justMade = folder.id;
        folders.save(folder);
        const std::string token = DockEntry::folder(folder.id);
        // The token takes over the target's slot, so the neighbours do not shift. A target that is
        // not in the list has no slot, and DockOrder finds one.
        if (auto at = std::find(entries.begin(), entries.end(), target); at != entries.end())
            *at = token;
        else
            entries = DockOrder::inserting(token, entries);
        made = folder;
    }
    ui::withAnimation(DockSprings::folderChange(), [&] { writeActiveEntries(entries); });
    refresh();
    if (made)
        openNewFolderLater(*made);
}

// Turns a single app into a folder holding just that app, in the same slot and with the app as its
// anchor. Finder and items that are not apps are ignored.
void DockModel::newFolder(const DizeDoem& item) {
    if (item.kind != DizeDoem::Kind::app || item.id == DockProfile::finderPath())
        return;
    if (refuseWhenLocked())
        return;
    const std::string& path = item.id;
    DockFolder folder{UUID::random(), folderName({path}), DockFolder::Apps{path}, path, std::nullopt};
    folders.justMade = folder.id;
    folders.save(folder);
    auto entries = activeEntries();
    const std::string token = DockEntry::folder(folder.id);
    if (auto at = std::find(entries.begin(), entries.end(), path); at != entries.end())
        *at = token;
    else
        entries = DockOrder::inserting(token, entries);
    ui::withAnimation(DockSprings::folderChange(), [&] { writeActiveEntries(entries); });
    refresh();
    openNewFolderLater(folder);
}

// Puts a Launchpad folder into the Dock as a copy of its own, tied to the original only by origin.
// Apps that no longer exist on disk are left out, and if none remain it beeps and changes nothing.
void DockModel::keepFolder(const LauncherFolder& launcherFolder, const std::optional<std::string>& after) {
    if (refuseWhenLocked())
        return;
    std::vector<std::string> apps;
    std::copy_if(launcherFolder.apps.begin(), launcherFolder.apps.end(), std::back_inserter(apps),
                 [](const std::string& app) { return FileSystem::exists(app); });
    if (apps.empty()) {
        SystemBeep::play();
        return;
    }
    auto entries = activeEntries();
    // The folder is already in this Dock, so no second copy is made and its contents stay as they
    // are. At most it moves, and only next to a listed entry other than itself.
    if (auto kept = dockFolder(launcherFolder.id)) {
        const std::string token = DockEntry::folder(kept->id);
        if (after && *after != token && listContains(entries, *after))
            movePinned(token, *after);
        return;
    }
    DockFolder folder{UUID::random(), launcherFolder.name, apps, std::nullopt, launcherFolder.id};
    folders.save(folder);
    ui::withAnimation(DockSprings::folderChange(),
                      [&] { writeActiveEntries(insertedAfter(entries, DockEntry::folder(folder.id), after)); });
    refresh();
}

// Finds the Dock folder made from a Launchpad folder by its origin. Only the active profile is
// searched, so a copy listed in another profile does not count.
std::optional<DockFolder> DockModel::dockFolder(const UUID& launcherFolderID) const {
    for (const auto& entry : activeEntries()) {
        auto folder = folders.folder(entry);
        if (folder && folder->origin == launcherFolderID)
            return folder;
    }
    return std::nullopt;
}

// Takes one app out of a folder. If at least two apps remain, the folder stays and the app lands
// right after it; otherwise the folder dissolves and its apps take its place.
void DockModel::takeOut(const std::string& app, const std::string& token) {
    auto folder = folders.folder(token);
    if (!folder || !folder->apps())
        return;
    if (refuseWhenLocked())
        return;
    auto rest = *folder->apps();
    std::erase(rest, app);
    auto entries = activeEntries();
    auto at = std::find(entries.begin(), entries.end(), token);
    if (at == entries.end())
        return;
    // Kept as an index, because changing the vector would make the iterator invalid.
    const auto k = at - entries.begin();
    const std::string anchor = folder->anchor.value_or(token);
    if (rest.size() > 1) {
        // The anchor is left out of the emerging apps, so taking out the anchor itself passes an
        // empty set.
        std::set<std::string> emergingApps{app};
        emergingApps.erase(anchor);
        setEmerging(anchor, emergingApps);
        folder->content = rest;
        folders.save(*folder);
        // The app may already have an entry of its own, which then stays where it is.
        if (!listContains(entries, app))
            entries.insert(entries.begin() + k + 1, app);
        ui::withAnimation(DockSprings::folderChange(), [&] { writeActiveEntries(entries); });
        return;
    }
    // Taking A from a folder of A and B leaves only B, so the list X, token, Y becomes X, A, B, Y.
    std::vector<std::string> out{app};
    out.insert(out.end(), rest.begin(), rest.end());
    std::set<std::string> emergingApps(out.begin(), out.end());
    emergingApps.erase(anchor);
    setEmerging(anchor, emergingApps);
    entries.erase(entries.begin() + k);
    entries.insert(entries.begin() + k, out.begin(), out.end());
    ui::withAnimation(DockSprings::folderDissolve(), [&] { writeActiveEntries(entries); });
    // The record goes only when no profile lists the folder any more: another
    // profile that still shows it would lose it otherwise.
    folders.forgetUnused();
}

// Stores the given list as the folder's whole content, so the caller must pass all its apps, not
// just those that moved.
void DockModel::reorder(const std::vector<std::string>& apps, const std::string& token) {
    auto folder = folders.folder(token);
    if (!folder || !folder->apps() || DockNotices::isLayoutLocked())
        return;
    folder->content = apps;
    folders.save(*folder);
}

void DockModel::renameFolder(const std::string& token, const std::string& name) {
    auto folder = folders.folder(token);
    if (!folder)
        return;
    // Surrounding spaces are dropped, so " Work " is saved as "Work". A blank or unchanged name
    // ends here without a save.
    const std::string newName = trimmed(name);
    if (newName.empty() || newName == folder->name)
        return;
    folder->name = newName;
    folders.save(*folder);
}

void DockModel::ungroupFolder(const std::string& token) {
    auto folder = folders.folder(token);
    if (!folder)
        return;
    if (refuseWhenLocked())
        return;
    auto entries = activeEntries();
    auto at = std::find(entries.begin(), entries.end(), token);
    if (at == entries.end())
        return;
    const auto k = at - entries.begin();
    std::vector<std::string> back;
    if (keepsItemsOnUngroup() && folder->apps()) {
        // Apps that already have their own entry, or appear twice in the folder, are not put back
        // again. With X, token, A in the list and A, B in the folder, only B returns and the
        // result is X, B, A.
        for (const auto& app : *folder->apps()) {
            if (!listContains(entries, app) && !listContains(back, app))
                back.push_back(app);
        }
    }
    // For a Finder folder, or when items are not kept, back is empty and the token simply
    // disappears.
    entries.erase(entries.begin() + k);
    entries.insert(entries.begin() + k, back.begin(), back.end());
    if (!back.empty()) {
        const std::string anchor = folder->anchor.value_or(token);
        std::set<std::string> emergingApps(back.begin(), back.end());
        emergingApps.erase(anchor);
        setEmerging(anchor, emergingApps);
    }
    ui::withAnimation(DockSprings::folderDissolve(), [&] { writeActiveEntries(entries); });
    // As when dissolving: kept while another profile lists it.
    folders.forgetUnused();
    refresh();
}

void DockModel::removeFolder(const std::string& token) {
    if (refuseWhenLocked())
        return;
    auto entries = activeEntries();
    std::erase(entries, token);
    ui::withAnimation(DockSprings::folderChange(), [&] { writeActiveEntries(entries); });
    // Must follow the list write; before it, the active profile would still list the folder and
    // its record would count as used.
    folders.forgetUnused();
}

std::vector<DockFolder> DockModel::appFolders() const {
    std::vector<DockFolder> result;
    for (const auto& entry : activeEntries()) {
        auto folder = folders.folder(entry);
        if (folder && folder->apps())
            result.push_back(*folder);
    }
    return result;
}

// Compares the folder's stored paths with those of the running apps as exact text. Running apps
// without a path are passed over.
bool DockModel::folderHasOpenApp(const std::string& token) const {
    auto folder = folders.folder(token);
    if (!folder || !folder->apps() || folder->apps()->empty())
        return false;
    std::set<std::string> running;
    for (const auto& app : workspace.runningApplications.get()) {
        if (auto bundle = path(app))
            running.insert(*bundle);
    }
    return std::any_of(folder->apps()->begin(), folder->apps()->end(),
                       [&](const std::string& app) { return running.contains(app); });
}

// Returns the entry under which something is listed in the active profile: for an application that
// is the path itself, for a Finder folder its token.
std::optional<std::string> DockModel::dockEntry(const std::string& url) const {
    const std::string path = FileSystem::standardizedPath(url);
    const auto entries = activeEntries();
    if (isApplicationPath(path))
        return listContains(entries, path) ? std::optional<std::string>(path) : std::nullopt;
    for (const auto& entry : entries) {
        auto folder = folders.folder(entry);
        if (folder && folder->finder() && folder->finder()->path == path)
            return entry;
    }
    return std::nullopt;
}

DockMenuCommand DockModel::keepInDizeDoem(const std::string& url) {
    // Looked up once while the command is built and captured by run, so the action matches the
    // title the user saw even if the list changes in between.
    const auto entry = dockEntry(url);
    DockMenuCommand item;
    item.title = entry ? "Remove from Dock" : "Keep in Dock";
    item.enabled = !DockNotices::isLayoutLocked();
    Weak weak = self;
    item.run = [weak, entry, url] {
        auto* model = alive(weak);
        if (!model)
            return;
        if (entry)
            model->removeFromDock(*entry);
        else if (isApplicationPath(url))
            model->pin(url);
        else
            model->addFinderFolder(url, std::nullopt);
    };
    return item;
}

// If a.txt is taken it tries "a 2.txt", then "a 3.txt", and so on. Links are not followed, so a
// dangling link also counts as taken. The result is free only at the moment of the check, which is
// why put uses it with calls that refuse to replace.
std::string DockModel::freeName(const std::string& name, const std::string& folder) {
    auto taken = [&](const std::string& candidate) {
        return FileSystem::fileInfo(FileSystem::appendingPathComponent(folder, candidate), false).has_value();
    };
    if (!taken(name))
        return FileSystem::appendingPathComponent(folder, name);
    const std::string extension = FileSystem::pathExtension(name);
    const std::string base = FileSystem::deletingPathExtension(name);
    for (int number = 2;; ++number) {
        std::string candidate = base + " " + std::to_string(number) + (extension.empty() ? "" : "." + extension);
        if (!taken(candidate))
            return FileSystem::appendingPathComponent(folder, candidate);
    }
}

void DockModel::setBeforePutForTesting(std::function<void(const std::string& target)> hook) {
    std::lock_guard lock(beforePutMutex);
    beforePutHook() = std::move(hook);
}

void DockModel::put(const std::vector<std::string>& urls, const std::string& token) {
    auto folder = folders.folder(token);
    // Points into folder, which must stay alive for as long as finder is used.
    const FinderFolder* finder = folder ? folder->finder() : nullptr;
    const auto location = finder ? finder->locate() : FinderFolder::Location{};
    if (!finder || location.kind != FinderFolder::Location::Kind::found) {
        SystemBeep::play();
        return;
    }
    const std::string destination = FileSystem::standardizedPath(location.path);
    const auto destinationVolume = volumeOf(destination, true);
    // The task captures plain values and not the model, so it can finish even if the model goes
    // away.
    backgroundQueue.async([urls, destination, destinationVolume] {
        for (const auto& url : urls) {
            const std::string source = FileSystem::standardizedPath(url);
            // A file that already lives in the destination is skipped. Its own name would count as
            // taken, and it would be renamed to something like "a 2.txt".
            if (FileSystem::standardizedPath(FileSystem::deletingLastPathComponent(source)) == destination)
                continue;
            const auto sourceVolume = volumeOf(source, false);
            // When either volume cannot be read this is false and the item is copied.
            const bool sameVolume = sourceVolume && destinationVolume && *sourceVolume == *destinationVolume;
            // A name taken between choosing it and using it is chosen again;
            // nothing that appears meanwhile is ever replaced.
            for (int attempt = 0; attempt < 8; ++attempt) {
                const std::string target = freeName(FileSystem::lastPathComponent(source), destination);
                // Runs between choosing the name and using it, so a test can take the name at just
                // that moment.
                if (auto hook = currentBeforePutHook())
                    hook(target);
                int result = sameVolume ? moveWithoutReplacing(source, target) : copyWithoutReplacing(source, target);
                // The volumes looked alike but the system says otherwise (a
                // bind mount, a link further down): copy as across volumes.
                if (result == EXDEV)
                    result = copyWithoutReplacing(source, target);
                // Only a taken name is worth another round; success and any other error end the
                // attempts for this item, and the loop goes on to the next.
                if (result != EEXIST)
                    break;
            }
        }
    });
}

} // namespace harbex
