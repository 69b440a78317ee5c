#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/FileWatcher.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Widgets/Screenshots/ScreenshotScan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

class PreferencesDomains;
class UserDefaults;

// The newest screenshots and screen recordings of one folder, followed while a
// view shows them. It only reads the folder (and moves a file to the Trash when
// asked). Main thread only; scans run in the background.
class ScreenshotStore {
public:
    static constexpr const char* captureDomain = "com.apple.screencapture";
    static constexpr double reloadDelay = 0.6; // seconds after the last folder change

    struct Environment {
        std::shared_ptr<UserDefaults> defaults;
        PreferencesDomains* preferences = nullptr;
        std::string home;
        // Runs a scan away from the main thread.
        std::function<void(std::function<void()>)> runInBackground;
        // Looks at the folder (ScreenshotScan::scan unless a test stands in for it).
        std::function<ScreenshotScan::Result(const std::string&, bool, const std::vector<std::string>&)> scan;
        // Moves a file to the Trash.
        std::function<bool(const std::string&)> trash;

        static Environment standard();
    };

    explicit ScreenshotStore(Environment environment);
    ~ScreenshotStore();

    static ScreenshotStore& shared();
    static void resetSharedForTesting(std::unique_ptr<ScreenshotStore> store = nullptr);

    Published<std::vector<std::string>> items;
    Published<bool> hasLoaded{false};
    Published<bool> accessDenied{false};

    // The chosen folder, else the system's capture folder, else ~/Desktop; on
    // the user's desktop the one its screenshot tool saves in.
    std::string folder() const;
    std::string systemFolder() const;
    bool onlyScreenshots() const;
    std::vector<std::string> namePrefixes() const;

    // Views (the tile, the popup and the menu-bar segment) count themselves in and out.
    void startWatching();
    void stopWatching();
    int watcherCount() const { return watchers; }
    bool isWatchingFolder() const { return source != nullptr; }
    bool hasPendingReload() const { return pending.isPending(); }

    void reload();
    // The folder or the only-screenshots setting changed.
    void folderChanged();
    // A change in the watched folder: one scan 0.6 s after the last of a burst.
    void scheduleReload();
    void trash(const std::string& path);

    std::uint64_t scansStarted() const { return generation; }

private:
    void watch();
    void apply(std::uint64_t scanGeneration, ScreenshotScan::Result result);

    Environment environment;
    int watchers = 0;
    std::unique_ptr<FileWatcher> source;
    TaskHandle pending;
    // Scans may finish in any order; only the newest one's result is taken.
    std::uint64_t generation = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
