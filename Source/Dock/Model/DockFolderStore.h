#pragma once

#include "Dock/Core/DockFolder.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Model/FolderEventSource.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Subscription.h"
#include "Platform/WorkspaceNotification.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The one store of dock folders, stored under "dockFolders" as one compact JSON
// array ordered by id, and a live view of which Finder folders can be reached.
// Main thread only; locating runs on a queue of its own.
class DockFolderStore {
public:
    static constexpr double checkInterval = 30;    // seconds
    static constexpr double checkTolerance = 5;    // seconds
    static constexpr double eventCheckDelay = 0.3; // seconds after an event on a watched folder

    // The workspace's volume notifications and the application's activation.
    static constexpr const char* didMountNotification = WorkspaceNotification::didMount;
    static constexpr const char* didUnmountNotification = WorkspaceNotification::didUnmount;
    static constexpr const char* didRenameVolumeNotification = WorkspaceNotification::didRenameVolume;
    static constexpr const char* applicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";

    static DockFolderStore& shared();
    static void resetShared();

    ~DockFolderStore();
    DockFolderStore(const DockFolderStore&) = delete;
    DockFolderStore& operator=(const DockFolderStore&) = delete;

    Published<std::map<UUID, DockFolder>> folders;
    // The app folder made last (not stored).
    std::optional<UUID> justMade;
    // Finder folders that could not be reached at the last check. The folder-icon
    // cache empties itself when this changes.
    Published<std::set<UUID>> unavailable;

    // The folder of a "folder:<UUID>" entry.
    std::optional<DockFolder> folder(std::string_view token) const;
    void save(const DockFolder& folder);
    void remove(const UUID& id);
    void replaceAll(const std::map<UUID, DockFolder>& newFolders);
    // Deletes the folders that no profile's entries refer to.
    void forgetUnused();
    void reload();
    void checkAvailability();

    // The paths watched right now, by folder id (tests).
    std::map<UUID, std::string> watchedPaths() const;
    // Returns once the checks started so far have located their folders; their
    // results still wait on the main queue (tests).
    void waitForLocatingForTesting() {
        locating.sync([] {});
    }

    static std::string encode(const std::map<UUID, DockFolder>& folders);
    // The whole array or nothing; the first of two equal ids wins.
    static Expected<std::map<UUID, DockFolder>> decode(std::string_view text);

private:
    DockFolderStore();

    void load();
    void persist();
    void watch(const std::map<UUID, std::string>& found);

    struct Watcher {
        std::string path;
        std::unique_ptr<FolderEventSource> source;
    };

    std::vector<Subscription> observers;
    Timer checkTimer;
    std::map<UUID, Watcher> watchers;
    SerialQueue locating{"Harbex.dockFolders"};
    // Only the newest check publishes; an older one that finishes later is stale.
    std::uint64_t latestCheck = 0;
    std::shared_ptr<DockFolderStore*> self;
};

} // namespace harbex
