#pragma once

#include "Dock/Launchpad/AppCandidate.h"
#include "Dock/Launchpad/AppEntry.h"
#include "Dock/Launchpad/AppUsageRules.h"
#include "Dock/Launchpad/AppsFolderMarks.h"
#include "Dock/Launchpad/LauncherFolder.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Foundation/FileWatcher.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

class AppUsage;

// What Spotlight knows of a bundle that its files do not say.
struct AppMetadata {
    std::optional<Date> lastUsed;  // kMDItemLastUsedDate
    std::optional<Date> dateAdded; // kMDItemDateAdded
};

// The system's one list of installed applications: scanned off the main thread
// from the application folders, duplicates resolved, sorted in Finder order,
// rescanned 2 s after the watched folders stop changing. It also keeps the new
// and updated marks, the launcher's pinned row and its folders. Main thread only.
class AppLibrary {
public:
    struct ScannedFolder {
        std::string path;  // resolved
        std::string label; // "Applications", "System" or "Home"
    };
    // What a scan reads. Copied to the scan's thread; nothing in it is shared.
    struct ScanSetup {
        std::vector<ScannedFolder> folders;
        std::function<AppMetadata(const std::string& bundlePath)> metadata;
        std::function<FileIcon(const std::string& bundlePath)> renderIcon;
        // On a Linux desktop: the XDG "applications" folders, user's first.
        // When set, their desktop entries are the apps and `folders` is not read.
        std::vector<std::string> desktopFolders;
    };
    struct Services {
        std::shared_ptr<UserDefaults> defaults;
        Workspace* workspace = nullptr;
        AppUsage* usage = nullptr; // the suggestions' history; none gives no suggestions
        ScanSetup scan;
        std::vector<std::string> watchedFolders;
        // Runs a scan away from the main thread (a thread of its own by default).
        std::function<void(std::function<void()>)> runInBackground;
        // Opening our own entry shows the settings window instead.
        std::function<void()> showSettings;
        static Services standard();
    };

    static constexpr double rescanDelay = 2.0; // seconds after the last folder change

    static AppLibrary& shared();
    static void resetSharedForTesting(std::unique_ptr<AppLibrary> library = nullptr);

    explicit AppLibrary(Services services);
    ~AppLibrary();
    AppLibrary(const AppLibrary&) = delete;
    AppLibrary& operator=(const AppLibrary&) = delete;

    Published<std::vector<AppEntry>> apps;
    Published<bool> isLoading{false};
    Published<AppsFolderMarkMap> marks;
    Published<std::vector<std::string>> pinned;
    Published<std::vector<LauncherFolder>> folders;
    // The icon cache is not published; this tells views that draw icons to redraw.
    Signal<> iconsChanged;
    std::optional<std::string> justMadeFolder;
    std::optional<Date> viewOpenedAt;

    // Scanning and the list.
    void refresh();
    FileIcon icon(const AppEntry& entry) const;
    void redrawIcon(const std::string& path);
    void open(const AppEntry& entry);
    std::optional<AppEntry> entry(std::string_view forPath) const;
    // A change in a watched folder: one rescan 2 s after the last of a burst.
    void folderDidChange();
    bool hasPendingRefresh() const { return pendingRefresh.isPending(); }
    std::uint64_t scansStarted() const { return scanSequence; }

    // New and updated marks.
    void updateMarks(const std::vector<AppEntry>& scanned, Date now);
    AppStatus status(const AppEntry& entry) const;
    void clearMark(const std::string& id);
    void clearAllMarks();
    void endViewing();

    // The pinned row and the launcher's folders.
    std::vector<AppEntry> pinnedApps() const;
    void setPinned(bool pin, const AppEntry& entry);
    void movePinned(const std::string& moved, const std::string& over);
    void replacePinned(const std::string& id, const std::vector<std::string>& replacements);
    void reloadPinned();
    void saveFolders(std::vector<LauncherFolder> list);
    const LauncherFolder* folder(std::string_view id) const;
    AppEntry entry(const LauncherFolder& folder) const;

    // Suggestions for the top row: at most `limit`, best first, pinned ones left out.
    std::vector<AppEntry> suggestedApps(LauncherSuggestions mode, int limit);

    // The rules and steps the scan is made of.
    static std::string categoryTitle(std::string_view raw);
    static AppCandidate candidate(const AppEntry& entry, const std::string& location);
    static AppEntry entry(const std::string& bundlePath, const std::optional<std::string>& folder,
                          const ScanSetup& setup);
    static std::vector<AppEntry> scan(const ScanSetup& setup);
    // The desktop entries of `setup.desktopFolders`, as the shared catalogue too.
    static std::vector<AppEntry> scanDesktop(const ScanSetup& setup);
    // The launcher's category title for a desktop entry's Categories; none
    // when no category maps onto one.
    static std::optional<std::string> desktopCategoryTitle(const std::vector<std::string>& categories);
    static AppsFolderMarkMap loadMarks(const UserDefaults& defaults);
    // Folder by folder; `setAside` receives the stored bytes when any part could not be read.
    static std::vector<LauncherFolder> loadFolders(const UserDefaults& defaults,
                                                   std::optional<PlistValue::Data>* setAside = nullptr);

    // Where the stored folders go, untouched, before a save replaces a value
    // that could not be read whole.

private:
    struct ScanResult {
        std::vector<AppEntry> apps;
        std::map<std::string, FileIcon> icons;
    };
    void apply(std::uint64_t sequence, ScanResult result);
    void watchFolders();
    void saveMarks();
    void savePinned();
    std::vector<AppEntry> workOutSuggestions(LauncherSuggestions mode, int limit) const;

    Services services;
    std::map<std::string, FileIcon> icons;
    TaskHandle pendingRefresh;
    std::unique_ptr<FileWatcher> watcher;
    std::uint64_t scanSequence = 0;
    std::uint64_t appliedSequence = 0;
    std::optional<PlistValue::Data> unreadableFolders;
    std::vector<Subscription> observers;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
