/*
 * Keeps the macOS Dock's preferences in step with our dock when the two stand side by side: it
 * copies the pinned items into the persistent-apps list, turns launch bouncing off and polls the
 * Dock's edge and tile size. Profile and setting changes go through scheduleWrite(), which gathers
 * them, to write(), which builds tiles and relaunches the Dock only if the list differs. The
 * user's own list and bouncing value are saved in our settings before the first change, for
 * restoreBackup() and setBouncingSuppressed(false) to put back. In the other direction,
 * pinnedEntries() and recentApps() turn the Dock's tiles into paths through entry().
 */
#include "Dock/System/MacDockMirror.h"

#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/System/BesideMacDock.h"
#include "Dock/System/SystemDockController.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UUID.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppBundle.h"
#include "Platform/DesktopFavourites.h"
#include "Platform/PlatformWorld.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/SystemPaths.h"
#include "Platform/SystemTools.h"
#include "Platform/URLComponents.h"

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace harbex {

namespace {

const Log& mirrorLog() {
    static const Log mirrorLog = Log::make("MacDockMirror");
    return mirrorLog;
}

std::unique_ptr<MacDockMirror>& sharedMirror() {
    static std::unique_ptr<MacDockMirror> mirror;
    return mirror;
}

// Any type with "spacer" in it counts, so the full-width "spacer-tile" is matched as well as the
// "small-spacer-tile" written here.
bool isSpacer(const PlistValue& tile) {
    const PlistValue* type = tile.find("tile-type");
    const auto text = type ? type->asString() : std::nullopt;
    return text && text->find("spacer") != std::string::npos;
}

std::string tileType(const PlistValue& tile) {
    const PlistValue* type = tile.find("tile-type");
    return type ? type->asString().value_or("") : "";
}

// A missing value or one that is no array gives an empty list, and elements that are no
// dictionaries are dropped, so callers can look up keys in each tile.
PlistValue::Array tiles(const std::optional<PlistValue>& value) {
    if (!value || !value->isArray())
        return {};
    PlistValue::Array dictionaries;
    for (const auto& element : *value->getIf<PlistValue::Array>()) {
        if (element.isDictionary())
            dictionaries.push_back(element);
    }
    return dictionaries;
}

bool isFinder(const std::string& entry) { return DockProfile::isFinder(entry); }

// Text for comparing only: a missing value and one of an unhandled type both give "". %g keeps six
// significant digits, so a real 64.0 reads "64" like the whole number, and a smaller difference
// doesn't count as a change.
std::string lookText(const std::optional<PlistValue>& value) {
    if (!value)
        return "";
    if (auto text = value->asString())
        return *text;
    if (auto flag = value->asBool())
        return *flag ? "1" : "0";
    if (auto whole = value->asInteger())
        return std::to_string(*whole);
    if (auto real = value->asReal()) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", *real);
        return buffer;
    }
    return "";
}

PlistValue spacerTile() {
    return PlistValue(
        PlistValue::Dictionary{{"tile-data", PlistValue::Dictionary{}}, {"tile-type", "small-spacer-tile"}});
}

} // namespace

MacDockMirror& MacDockMirror::shared() {
    auto& mirror = sharedMirror();
    if (!mirror)
        mirror = std::make_unique<MacDockMirror>();
    return *mirror;
}

void MacDockMirror::resetShared() { sharedMirror().reset(); }

void MacDockMirror::start(MirroredProfiles newProfiles) {
    profiles = std::move(newProfiles);
    // The desktop has no macOS Dock to copy our apps into.
    if (!DockModes::besideMacDock())
        return;
    std::weak_ptr<MacDockMirror*> weak = self;
    if (profiles.observeWillChange) {
        cancellables.push_back(profiles.observeWillChange([weak] {
            // Posted, so that the scheduling happens in a later turn of the main queue, after the
            // change that is being announced.
            MainQueue::shared().post([weak] {
                if (auto mirror = weak.lock())
                    (*mirror)->scheduleWrite();
            });
        }));
    }
    auto& defaults = *UserDefaults::standard();
    // Turned on, the mirror writes our apps at once.
    cancellables.push_back(observeSettingsOnMainQueue(
        defaults, {&DockSettings::mirrorMacDock},
        [weak, mirroring = std::make_shared<bool>(DockSettings::mirrorMacDock.get(defaults))] {
            const bool now = DockSettings::mirrorMacDock.get(*UserDefaults::standard());
            // exchange() stores the new value and returns the old one, so an unchanged value and a
            // turn to off both end here.
            if (now == std::exchange(*mirroring, now) || !now)
                return;
            if (auto mirror = weak.lock())
                (*mirror)->scheduleWrite();
        }));
    // Beside the macOS Dock, its launch bouncing stays off.
    cancellables.push_back(observeSettingsOnMainQueue(defaults, BesideMacDock::activeSettings(),
                                                      [beside = std::make_shared<bool>(BesideMacDock::isActive())] {
                                                          const bool now = BesideMacDock::isActive();
                                                          // Acts only when the result flips, in either
                                                          // direction: becoming active suppresses the
                                                          // bouncing, becoming inactive restores the user's
                                                          // value.
                                                          if (now != std::exchange(*beside, now))
                                                              setBouncingSuppressed(now);
                                                      }));
    if (DockSettings::mirrorMacDock.get(*UserDefaults::standard()))
        scheduleWrite();
    if (BesideMacDock::isActive())
        setBouncingSuppressed(true);
    // The look at the start is the baseline, so the timer's first run refreshes only if something
    // has changed since.
    lastLook = macDockLook();
    lookTimer = MainQueue::shared().scheduleRepeating(lookInterval, lookTolerance, [weak] {
        auto mirror = weak.lock();
        // While inactive, lastLook stays as it was, so a change made meanwhile is noticed at the
        // first run after it is active again.
        if (!mirror || !BesideMacDock::isActive())
            return;
        auto look = macDockLook();
        if (look == (*mirror)->lastLook)
            return;
        (*mirror)->lastLook = std::move(look);
        BesideMacDock::refresh(true);
    });
}

// Each call restarts the delay, so a run of changes ends in one write. The pinned paths are asked
// for when the delay is over, so the write gets the latest ones.
void MacDockMirror::scheduleWrite() {
    if (!DockSettings::mirrorMacDock.get(*UserDefaults::standard()))
        return;
    pending.cancel();
    std::weak_ptr<MacDockMirror*> weak = self;
    pending = MainQueue::shared().postAfter(writeDelay, [weak] {
        auto mirror = weak.lock();
        if (!mirror)
            return;
        (*mirror)->pending = {};
        if ((*mirror)->profiles.activePinnedPaths)
            write((*mirror)->profiles.activePinnedPaths());
    });
}

void MacDockMirror::write(const std::vector<std::string>& entries) {
    auto& domains = PreferencesDomains::shared();
    // The Dock is another process writing to the same domain, so its changes are brought in before
    // the list is read.
    domains.synchronize(domain);
    const PlistValue::Array current = tiles(domains.copyValue(domain, "persistent-apps"));

    // Tiles the Dock already has are reused by path, which keeps whatever it stored in them;
    // tile() builds only those for new items. If a path occurs twice, the later tile is used.
    std::map<std::string, PlistValue> currentByPath;
    for (const auto& tile : current) {
        if (auto path = entry(tile); path && !path->starts_with("separator:"))
            currentByPath[*path] = tile;
    }

    PlistValue::Array built;
    for (const auto& item : entries) {
        if (item.starts_with("separator:")) {
            // Compares with what was built, not with the entries: A, separator, separator, B
            // becomes A, one spacer, B, and two separators around an item that has gone also
            // become one.
            if (!built.empty() && isSpacer(built.back()))
                continue;
            // A leading spacer only stands for the gap after the Finder, which the macOS Dock shows by itself.
            if (built.empty() && (entries.empty() || !isFinder(entries.front())))
                continue;
            built.push_back(spacerTile());
            continue;
        }
        if (isFinder(item))
            continue;
        const std::string path = SystemPaths::resolve(FileSystem::standardizedPath(item));
        if (!FileSystem::exists(path))
            continue; // the dock's own tokens and items that have gone
        auto kept = currentByPath.find(path);
        built.push_back(kept != currentByPath.end() ? kept->second : tile(path));
    }
    // A separator after the last app, or one whose following items were all skipped, would leave a
    // spacer at the end.
    while (!built.empty() && isSpacer(built.back()))
        built.pop_back();

    // Equal signatures end the write before the backup, the preferences and the Dock are touched.
    // Without this, each scheduled write would restart the Dock.
    if (signature(built) == signature(current))
        return;

    auto defaults = UserDefaults::standard();
    // Saved only when no backup exists: after the first write the current list is our own copy,
    // and saving that would lose the user's.
    if (!DockSettings::macDockPersistentAppsBackup.array(*defaults))
        DockSettings::macDockPersistentAppsBackup.set(*defaults, current);
    domains.setValue(domain, "persistent-apps", built);

    // An app that is now pinned would otherwise show a second time among the recent ones. Elements
    // without a readable path are kept, and the list is written only if something was dropped.
    if (auto recents = domains.copyValue(domain, "recent-apps"); recents && recents->isArray()) {
        PlistValue::Array kept;
        bool dropped = false;
        for (const auto& recent : *recents->getIf<PlistValue::Array>()) {
            auto path = recent.isDictionary() ? entry(recent) : std::nullopt;
            bool mirrored = false;
            for (const auto& item : entries)
                mirrored = mirrored || (path && SystemPaths::resolve(FileSystem::standardizedPath(item)) == *path);
            if (mirrored)
                dropped = true;
            else
                kept.push_back(recent);
        }
        if (dropped)
            domains.setValue(domain, "recent-apps", kept);
    }
    // Has to come before the relaunch, because the new Dock process reads its preferences as it
    // starts.
    domains.synchronize(domain);
    relaunchDock();
    mirrorLog().notice("Mirrored " + std::to_string(built.size()) + " items to the macOS Dock");
}

std::vector<std::string> MacDockMirror::pinnedEntries() {
    if (PlatformWorld::isDesktop()) {
        // No macOS Dock to copy: the desktop's own favourites, where the file
        // manager keeps its place, or leads as the Finder leads the Mac's.
        auto entries = DesktopFavourites::entries();
        const std::string finder = DockProfile::finderPath();
        if (std::find(entries.begin(), entries.end(), finder) == entries.end())
            entries.insert(entries.begin(), finder);
        return entries;
    }
    auto& domains = PreferencesDomains::shared();
    domains.synchronize(domain);
    std::vector<std::string> entries;
    for (const auto& tile : tiles(domains.copyValue(domain, "persistent-apps"))) {
        if (auto item = entry(tile))
            entries.push_back(*item);
    }
    // The Finder has no tile of its own in persistent-apps, so it is added by hand.
    entries.push_back(SystemPaths::resolve(finderPath));
    return entries;
}

// The Dock's file is asked first for each key. The preferences domain answers when the file lacks
// the key or, for show-recents, holds something other than a Boolean. With no answer from either,
// recents count as shown.
std::vector<std::string> MacDockMirror::recentApps() {
    const auto file = readPropertyListFile(SystemPaths::preferences() + "/com.apple.dock.plist");
    const PlistValue* fileValues = file && file->isDictionary() ? &*file : nullptr;
    auto& domains = PreferencesDomains::shared();
    domains.synchronize(domain);

    const PlistValue* fileShows = fileValues ? fileValues->find("show-recents") : nullptr;
    if (fileShows && fileShows->isBool()) {
        if (!*fileShows->asBool())
            return {};
    } else if (auto shows = domains.copyValue(domain, "show-recents"); shows && shows->asBool() == false) {
        return {};
    }

    const PlistValue* fileRecents = fileValues ? fileValues->find("recent-apps") : nullptr;
    const PlistValue::Array recents =
        fileRecents ? tiles(*fileRecents) : tiles(domains.copyValue(domain, "recent-apps"));
    std::vector<std::string> paths;
    for (const auto& tile : recents) {
        auto path = entry(tile);
        if (!path || path->starts_with("separator:") || !FileSystem::exists(*path))
            continue;
        paths.push_back(*path);
    }
    return paths;
}

// The backup is removed only after the list is back in the preferences, so an exit in between
// leaves it for another call. Once it is gone, the next write() saves a new one. Without a backup
// the Dock isn't touched.
void MacDockMirror::restoreBackup() {
    auto defaults = UserDefaults::standard();
    auto saved = DockSettings::macDockPersistentAppsBackup.array(*defaults);
    if (!saved)
        return;
    auto& domains = PreferencesDomains::shared();
    domains.setValue(domain, "persistent-apps", *saved);
    domains.synchronize(domain);
    DockSettings::macDockPersistentAppsBackup.remove(*defaults);
    relaunchDock();
}

// The user's no-bouncing can be true, false or missing, and the backup tells all three apart: a
// Boolean for a value, the unset marker for a missing one. No backup at all means that nothing was
// suppressed.
void MacDockMirror::setBouncingSuppressed(bool suppressed) {
    auto& domains = PreferencesDomains::shared();
    domains.synchronize(domain);
    const auto stored = domains.copyValue(domain, "no-bouncing");
    const std::optional<bool> current = stored ? stored->asBool() : std::nullopt;
    auto defaults = UserDefaults::standard();
    if (suppressed) {
        // A repeated call keeps the first backup, since by then the stored true may be ours.
        if (!DockSettings::macDockBouncingBackup.object(*defaults))
            DockSettings::macDockBouncingBackup.set(*defaults, current ? PlistValue(*current)
                                                                       : PlistValue(SystemDockController::unsetMarker));
        // A user who already had bouncing off gets no write and no relaunch, only the backup.
        if (current != true) {
            domains.setValue(domain, "no-bouncing", true);
            domains.synchronize(domain);
            relaunchDock();
        }
        return;
    }
    auto saved = DockSettings::macDockBouncingBackup.object(*defaults);
    if (!saved)
        return;
    // Removed ahead of the comparisons, so the early returns below don't leave an old backup that
    // the next suppression would take for the user's value.
    DockSettings::macDockBouncingBackup.remove(*defaults);
    // With false saved, false is written back. With the marker saved, asBool() gives nothing and
    // the key is deleted, so the Dock's default applies again. When the stored value already
    // matches, the Dock isn't relaunched.
    if (auto flag = saved->asBool()) {
        if (current == flag)
            return;
        domains.setValue(domain, "no-bouncing", *flag);
    } else {
        if (!current)
            return;
        domains.setValue(domain, "no-bouncing", std::nullopt);
    }
    domains.synchronize(domain);
    relaunchDock();
}

// Each spacer gets a new random id, so separators within a list stay distinct, but two reads of
// the same Dock give different ones. Compare lists through signature(), not by these entries.
std::optional<std::string> MacDockMirror::entry(const PlistValue& tile) {
    if (isSpacer(tile))
        return "separator:" + UUID::random().uuidString();
    const PlistValue* data = tile.find("tile-data");
    const PlistValue* file = data ? data->find("file-data") : nullptr;
    const PlistValue* url = file ? file->find("_CFURLString") : nullptr;
    const auto text = url ? url->asString() : std::nullopt;
    if (!text)
        return std::nullopt;
    auto path = URLText::filePath(*text);
    if (!path)
        return std::nullopt;
    return SystemPaths::resolve(FileSystem::standardizedPath(*path));
}

// Takes a resolved path, as write() passes it. The URL is made from the unresolved form, and
// entry() resolves it again when the tile is read back.
PlistValue MacDockMirror::tile(const std::string& path) {
    std::string label = FileSystem::lastPathComponent(path);
    // Drops the four characters of the ending: "Notes.app" is labelled "Notes".
    if (label.ends_with(".app"))
        label.resize(label.size() - 4);
    PlistValue::Dictionary data{
        {"file-data", PlistValue::Dictionary{{"_CFURLString", URLText::fileURL(SystemPaths::unresolve(path), true)},
                                             {"_CFURLStringType", 15}}},
        {"file-label", label},
        {"file-type", 41},
    };
    // The identifier is added only if the bundle can be read and names one; otherwise the tile
    // goes without it.
    if (FileSystem::isDirectory(path)) {
        if (auto bundle = AppBundle::read(path); bundle && bundle->bundleIdentifier)
            data["bundle-identifier"] = *bundle->bundleIdentifier;
    }
    return PlistValue(PlistValue::Dictionary{{"tile-data", std::move(data)}, {"tile-type", "file-tile"}});
}

// One text for each tile, in order: "spacer", the path, or the tile type when no path can be read.
// Labels, identifiers and the size of a spacer don't count, so lists that differ only in these are
// equal.
std::vector<std::string> MacDockMirror::signature(const PlistValue::Array& list) {
    std::vector<std::string> result;
    for (const auto& tile : list) {
        if (isSpacer(tile)) {
            result.push_back("spacer");
            continue;
        }
        auto item = entry(tile);
        result.push_back(item ? *item : tileType(tile));
    }
    return result;
}

// Only ends the process; macOS starts the Dock again by itself, and it then picks up the new
// preferences. The user sees the restart, so write() and setBouncingSuppressed() return before it
// when nothing has changed.
void MacDockMirror::relaunchDock() { SystemTools::shared().run("/usr/bin/killall", {.arguments = {"Dock"}}); }

// Synchronizes first, because the user changes these values in another process and the timer would
// otherwise compare old ones.
std::vector<std::string> MacDockMirror::macDockLook() {
    PreferencesDomains::shared().synchronize(domain);
    return {lookText(SystemDockController::userValue("orientation")),
            lookText(SystemDockController::userValue("tilesize"))};
}

} // namespace harbex
