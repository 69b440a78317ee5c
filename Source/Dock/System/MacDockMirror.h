#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"
#include "Foundation/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What the mirror needs of the profile store: the active profile's entries
// (read when a write runs) and its will-change announcements.
struct MirroredProfiles {
    std::function<std::vector<std::string>()> activePinnedPaths;
    std::function<Subscription(std::function<void()>)> observeWillChange;
};

// With "mirrorMacDock" on, writes the active profile's apps, files, folders
// and separators into the macOS Dock's own list ("persistent-apps"), so that
// the macOS Dock shows the same items when it is visible; its list from before
// the first write is kept ("macDockPersistentAppsBackup") to be put back. It
// also reads the macOS Dock's list and recent apps, switches its launch
// bouncing off while the dock sits beside it, and polls its edge and tile size
// for the beside mode. Main thread.
class MacDockMirror {
public:
    static constexpr const char* domain = "com.apple.dock";
    static constexpr const char* finderPath = "/System/Library/CoreServices/Finder.app";
    static constexpr double writeDelay = 1.2;    // seconds; every request within it replaces the last
    static constexpr double lookInterval = 2.0;  // seconds between polls of the macOS Dock's look
    static constexpr double lookTolerance = 0.5; // seconds

    static MacDockMirror& shared();
    static void resetShared();

    MacDockMirror() = default;
    MacDockMirror(const MacDockMirror&) = delete;
    MacDockMirror& operator=(const MacDockMirror&) = delete;

    TaskHandle pending;
    std::vector<Subscription> cancellables;
    std::vector<std::string> lastLook;

    // Once at launch: follows the profiles and the settings, writes when
    // mirroring is on, suppresses bouncing in the beside mode, starts the poll.
    void start(MirroredProfiles profiles);

    // Writes the entry list into "persistent-apps" when that changes what the
    // macOS Dock shows; nothing is written and the Dock is not restarted otherwise.
    static void write(const std::vector<std::string>& entries);
    // The macOS Dock's pinned tiles as dock entries, in its order: a fresh
    // "separator:" token for each spacer, the (resolved, standardized) path of
    // every other tile that has one, and always the Finder last, so an
    // unreadable or empty list gives the Finder alone. Never fails. On a Linux
    // desktop, which has no macOS Dock, the desktop's own favourites stand for
    // its tiles, the file manager (first unless they place it) for the Finder.
    static std::vector<std::string> pinnedEntries();
    // The bundle paths of the macOS Dock's recent apps, in its order: empty when
    // it shows no recents or has no list; paths that do not exist are left out.
    static std::vector<std::string> recentApps();
    // Puts the macOS Dock's list from before the first mirror write back.
    static void restoreBackup();
    // Switches the macOS Dock's launch bouncing off (keeping its own value) or
    // back to that value.
    static void setBouncingSuppressed(bool suppressed);

    // A tile's entry: "separator:" and a fresh identifier for a spacer, else the
    // resolved, standardized path of its file URL; none without one.
    static std::optional<std::string> entry(const PlistValue& tile);
    // The file tile the mirror writes for a path.
    static PlistValue tile(const std::string& path);
    // The macOS Dock's "orientation" and "tilesize" as the user set them, as text.
    static std::vector<std::string> macDockLook();

private:
    void scheduleWrite();
    static std::vector<std::string> signature(const PlistValue::Array& tiles);
    static void relaunchDock();

    MirroredProfiles profiles;
    Timer lookTimer;
    std::shared_ptr<MacDockMirror*> self = std::make_shared<MacDockMirror*>(this);
};

} // namespace harbex
