#pragma once

#include "Dock/Core/DizeDoem.h"
#include "Dock/Core/DockFolder.h"
#include "Dock/Core/DockImage.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/Launchpad/LauncherFolder.h"
#include "Dock/Model/AppLifecycleState.h"
#include "Dock/Model/DockMenuCommand.h"
#include "Dock/Model/DockModelServices.h"
#include "Dock/Model/DockTrash.h"
#include "Dock/Model/FileDropAcceptance.h"
#include "Dock/Model/FolderDropTarget.h"
#include "Dock/Model/LaunchPhase.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class DockFolderStore;
class DockProfileStore;
class Workspace;

// Apps coming out of the folder tile `anchor`.
struct EmergingApps {
    std::string anchor;
    std::set<std::string> apps;
    bool operator==(const EmergingApps&) const = default;
};

// The one observable model of the dock: its tiles, the active profile's entries
// as the dock uses them, its widgets, the launch and lifecycle state of every
// app, the Trash, and the state drags and drops share with the views. Every
// change a user makes to the dock goes through it. The Trash, file drops and
// the folder target of a drag keep their own state in parts the model holds.
// Main thread only.
class DockModel {
    // Declared first: the parts below hold on to them.
    Workspace& workspace;
    DockModelServices services;
    // Moves into the Trash, `put` and the openability checks, one after another.
    SerialQueue backgroundQueue{"Harbex.dockFiles"};

public:
    static constexpr double missingGrace = 120;      // seconds a deleted pinned app stays
    static constexpr double launchLimit = 10;        // seconds before a silent launch ends
    static constexpr double activatingTimeout = 2.0; // seconds
    static constexpr double terminatingTimeout = 8;  // seconds
    static constexpr double bulkChangeWindow = 0.8;  // seconds
    static constexpr double trashInterval = DockTrash::interval;
    static constexpr const char* finderPath = "/System/Library/CoreServices/Finder.app";
    static constexpr const char* trashSoundPath = DockTrash::soundPath;

    explicit DockModel(Workspace& workspace, DockModelServices services = DockModelServices::standard());
    DockModel();
    ~DockModel();
    DockModel(const DockModel&) = delete;
    DockModel& operator=(const DockModel&) = delete;

    // ---- The parts with state of their own ----
    DockTrash trash;
    FileDropAcceptance fileDrops;
    FolderDropTarget folderTarget;

    // ---- Published state ----
    Published<std::vector<DizeDoem>> items;
    Published<std::vector<std::string>> pinnedOrder;
    Published<std::vector<WidgetConfiguration>> widgets;
    Published<std::map<std::string, LaunchPhase>> launches;
    Published<std::map<std::string, AppLifecycleState>> transient;
    Published<std::map<std::string, Date>> minimizeNods;
    Published<int> hiddenRevision{0};
    Published<int> folderRevision{0};
    Published<std::optional<std::string>> draggingID;
    Published<std::optional<EmergingApps>> emerging;
    // The parts' published state, under the model's own names.
    Published<std::optional<std::string>>& fileDropTargetID = fileDrops.targetID;
    Published<bool>& trashIsFull = trash.isFull;
    Published<int>& trashDrops = trash.drops;
    Published<std::optional<std::string>>& folderTargetID = folderTarget.targetID;
    Published<bool>& shredding = trash.shredding;
    // A change of the whole model without a property changing (icons to fetch again).
    Signal<> objectWillChange;

    Signal<DockProfile> profileAnnouncements;
    Signal<TrashShred>& trashShreds = trash.shreds;
    std::function<void(const DizeDoem&)> onOpenFolder;
    std::function<void(const WidgetConfiguration&)> onCustomizeWidget;

    // ---- Plain state ----
    std::vector<std::string> runningOrder;
    std::map<std::string, Date> missingSince;
    std::vector<std::string> mirroredRecents;
    bool isBulkChange = false;
    const std::string& trashURL = trash.url;
    std::map<std::string, std::string> relaunchAfterQuit;
    struct WantsFront {
        std::string path;
        Date at;
    };
    std::optional<WantsFront> wantsFront;
    std::optional<std::string> reorderedOver;

    DockProfileStore& profiles;
    DockFolderStore& folders;

    // ---- Items ----
    void refresh();
    void scheduleRefresh();
    void reloadWidgetsIfNeeded();
    // "dockMode", "showLauncher", "showProfileSwitcher".
    static std::vector<std::string> layoutKey();
    static bool isHiddenBackgroundApp(const RunningApplicationRef& app);

    // ---- Opening apps and following launches ----
    void open(const DizeDoem& item);
    void openApplication(const std::string& url, const std::string& path);
    void beginLaunch(const std::string& path, std::optional<pid_t> pid);
    void endLaunch(const std::string& path, std::optional<pid_t> pid, bool immediately);
    void ensureFront(const std::string& path, const RunningApplicationRef& app, double after);
    void appTerminated(const std::string& path, pid_t pid);
    void windowMinimized(pid_t pid);
    void setTransient(std::optional<AppLifecycleState> state, const std::string& path, double timeout);
    AppLifecycleState lifecycle(const DizeDoem& item) const;
    DockImageRef icon(const DizeDoem& item);
    static std::optional<std::string> path(const RunningApplicationRef& app);

    // ---- Editing ----
    void switchProfile(const UUID& id, bool announce);
    void pin(const std::string& url);
    void setPinned(bool pinned, const DizeDoem& item);
    void removeFromDock(const std::string& id);
    void addSeparator(const std::optional<std::string>& after);
    void removeSeparator(const std::string& id);
    void addWidget(DockWidgetKind kind, std::optional<WidgetSize> size = std::nullopt,
                   std::optional<WidgetStyle> style = std::nullopt);
    void removeWidget(const UUID& id);
    void replaceWidget(const UUID& id, DockWidgetKind kind);
    void updateWidget(const WidgetConfiguration& configuration);
    void saveWidgets(const std::vector<WidgetConfiguration>& list);
    void beginBulkChange();
    void setEmerging(const std::string& anchor, const std::set<std::string>& apps);
    void hoverForFolder(const std::string& target) { folderTarget.hoverOver(target); }
    void reorderOnce(const std::string& id, const std::string& target);
    void movePinned(const std::string& id, const std::string& target);
    void endFolderHover(const std::optional<std::string>& target) { folderTarget.endHover(target); }
    void disarmFolder() { folderTarget.disarm(); }
    // The stored form of the widget list; tests make it fail.
    static Expected<std::string> encodeWidgets(const std::vector<WidgetConfiguration>& list);
    static void
    setWidgetEncoderForTesting(std::function<Expected<std::string>(const std::vector<WidgetConfiguration>&)> encoder);

    // ---- Trash (DockTrash) ----
    void refreshTrash() { trash.refresh(); }
    static std::optional<int> trashItemCount(const std::string& folder) { return DockTrash::itemCount(folder); }
    DockImageRef trashIcon(bool full) { return trash.icon(full); }
    void moveToTrash(const std::vector<std::string>& urls) { trash.moveToTrash(urls); }
    void emptyTrash() { trash.emptyTrash(); }
    int trashSoundPlays() const { return trash.soundPlays(); }
    // Returns once background moves and scripts started so far are done; their
    // results still wait on the main queue (tests).
    void waitForBackgroundWorkForTesting();

    // ---- File drops on tiles (FileDropAcceptance) ----
    void fileDragEntered(const DizeDoem& item, std::vector<std::string> fileURLs) {
        fileDrops.entered(item, std::move(fileURLs));
    }
    void fileDragExited(const DizeDoem& item) { fileDrops.exited(item); }
    std::optional<bool> fileDropAccepted(const DizeDoem& item) const { return fileDrops.accepted(item); }

    // ---- Finder folders ----
    void addFinderFolder(const std::string& url, const std::optional<std::string>& after);
    void chooseFinderFolder();
    void locateFinderFolder(const std::string& token);

    // ---- App folders ----
    void combine(const std::string& source, const std::string& target);
    void newFolder(const DizeDoem& item);
    void keepFolder(const LauncherFolder& folder, const std::optional<std::string>& after);
    std::optional<DockFolder> dockFolder(const UUID& launcherFolderID) const;
    void takeOut(const std::string& app, const std::string& token);
    void reorder(const std::vector<std::string>& apps, const std::string& token);
    void renameFolder(const std::string& token, const std::string& name);
    void ungroupFolder(const std::string& token);
    void removeFolder(const std::string& token);
    std::vector<DockFolder> appFolders() const;
    bool folderHasOpenApp(const std::string& token) const;
    std::optional<std::string> dockEntry(const std::string& url) const;
    // "Keep in Dock" or "Remove from Dock" for a file-manager item.
    DockMenuCommand keepInDizeDoem(const std::string& url);
    void put(const std::vector<std::string>& urls, const std::string& token);
    static std::string folderName(const std::vector<std::string>& paths);
    static bool keepsItemsOnUngroup();
    static std::string freeName(const std::string& name, const std::string& folder);
    // Runs on the background queue of `put` after a dropped item's name is
    // chosen and before the item is moved or copied there (tests make a file
    // appear in between).
    static void setBeforePutForTesting(std::function<void(const std::string& target)> hook);

private:
    using Weak = std::weak_ptr<DockModel*>;
    // Runs `work` after `delay` seconds on the main queue while the model lives.
    TaskHandle later(double delay, std::function<void(DockModel&)> work);
    static DockModel* alive(const Weak& weak);

    void installObservers();
    void keepIconsMatchingCustomizations();
    void keepEntriesMatchingRunningApps();
    void keepLaunchStatesMatchingLaunchesAndQuits();
    void keepMinimizedWindowsNoted();
    void keepHiddenRevisionMatchingHideAndUnhide();
    void keepDockQuitsShownAsTerminating();
    void keepActivatedAppsSettled();
    void keepEntriesMatchingBackgroundAppSets();
    void keepEntriesMatchingHideBackgroundAppsSetting();
    void keepEntriesMatchingProfiles();
    void keepEntriesMatchingFolderAvailability();
    void keepEntriesMatchingFolderStore();
    void keepWidgetsAndLayoutMatchingSettings();
    std::string nameFor(const std::string& path, const RunningApplicationRef& app) const;
    std::vector<std::string> activeEntries() const;
    void writeActiveEntries(const std::vector<std::string>& entries);
    bool refuseWhenLocked();
    void openNewFolderLater(const DockFolder& folder);
    // The steps of refresh().
    void appendPinnedItems(const std::vector<std::string>& entries,
                           const std::map<std::string, RunningApplicationRef>& byPath, Date now,
                           std::vector<DizeDoem>& newItems, std::vector<std::string>& newOrder);
    bool keepsMissingApp(const std::string& entry, Date now);
    void appendMirroredApps(const std::vector<std::string>& entries,
                            std::map<std::string, RunningApplicationRef>& byPath, std::vector<DizeDoem>& newItems);
    void appendRunningApps(const std::vector<std::string>& entries,
                           std::map<std::string, RunningApplicationRef>& byPath, std::vector<DizeDoem>& newItems);

    std::shared_ptr<DockModel*> self;
    std::vector<Subscription> cancellables;
    bool refreshScheduled = false;
    std::vector<std::string> lastLayoutKey;
    TaskHandle bulkChangeEnd;
    std::map<std::string, DockImageRef> iconCache;
    // Each setting of a delayed state gets a stamp; a timer acts only while the
    // setting it was armed for is still the latest, never on a newer one that
    // happens to hold the same value.
    std::uint64_t lastStamp = 0;
    std::map<std::string, std::uint64_t> transientStamps;
    std::uint64_t emergingStamp = 0;
};

} // namespace harbex
