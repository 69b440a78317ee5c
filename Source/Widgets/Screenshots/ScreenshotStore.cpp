/*
 * Keeps a published list of one folder's newest captures up to date while at least one view is
 * watching. A reload reads the settings on the main thread, scans in the background and posts the
 * result back to the main queue, where apply takes it only if no later reload has begun. Folder
 * events reach reload through a delay, while settings changes and moves to the Trash call for it
 * directly. Callbacks that come back to the store first check a weak reference to its alive flag.
 */
#include "Widgets/Screenshots/ScreenshotStore.h"

#include "Foundation/UserDefaults.h"
#include "Platform/PlatformWorld.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace harbex {

namespace {

std::unique_ptr<ScreenshotStore>& sharedSlot() {
    static std::unique_ptr<ScreenshotStore> store;
    return store;
}

} // namespace

ScreenshotStore::Environment ScreenshotStore::Environment::standard() {
    Environment environment;
    environment.defaults = UserDefaults::standard();
    environment.preferences = &PreferencesDomains::shared();
    const char* home = std::getenv("HOME");
    environment.home = home ? home : "/";
    environment.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    environment.scan = ScreenshotScan::scan;
    environment.trash = [](const std::string& path) { return Workspace::shared().moveToTrash(path).hasValue(); };
    return environment;
}

ScreenshotStore::ScreenshotStore(Environment environment) : environment(std::move(environment)) {}

// Queued callbacks hold alive weakly, so once the store is gone their lock fails and they never
// touch its members.
ScreenshotStore::~ScreenshotStore() {
    *alive = false;
    pending.cancel();
}

ScreenshotStore& ScreenshotStore::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<ScreenshotStore>(Environment::standard());
    return *slot;
}

void ScreenshotStore::resetSharedForTesting(std::unique_ptr<ScreenshotStore> store) { sharedSlot() = std::move(store); }

std::string ScreenshotStore::folder() const {
    // Taken as written: no "~" expansion and no test that it exists.
    auto chosen = WidgetSettings::screenshotsFolder.object(*environment.defaults);
    // An empty string means no choice; the settings store one to return to the system folder.
    if (chosen && chosen->isString() && !chosen->asString()->empty())
        return *chosen->asString();
    return systemFolder();
}

namespace {

// Where the desktop's own screenshot tool saves: GNOME's and KDE's in
// "Screenshots" of the pictures folder, the others' in the pictures folder.
std::string desktopScreenshotFolder(const std::string& home) {
    const std::string pictures = SystemPaths::userFolder("PICTURES", "Pictures", home);
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    std::string names = desktops ? desktops : "";
    std::transform(names.begin(), names.end(), names.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    std::size_t start = 0;
    // The variable is a colon-separated list. "ubuntu:GNOME" becomes "UBUNTU:GNOME": the first
    // pass reads "UBUNTU" and moves start to 7, the second reads "GNOME" and matches. After the
    // last name start is one past the size, which ends the loop.
    while (start <= names.size()) {
        const std::size_t colon = std::min(names.find(':', start), names.size());
        const std::string name = names.substr(start, colon - start);
        if (name == "GNOME" || name == "KDE")
            return pictures + "/Screenshots";
        start = colon + 1;
    }
    return pictures;
}

} // namespace

std::string ScreenshotStore::systemFolder() const {
    // The macOS capture setting belongs to the simulated Mac, not to the user's desktop.
    if (PlatformWorld::isDesktop())
        return desktopScreenshotFolder(environment.home);
    if (environment.preferences) {
        environment.preferences->synchronize(captureDomain);
        auto location = environment.preferences->copyValue(captureDomain, "location");
        if (location && location->isString() && !location->asString()->empty()) {
            auto path = *location->asString();
            // Only the "~" is replaced: with home "/home/a", "~/Shots" becomes "/home/a/Shots".
            if (path.front() == '~')
                path = environment.home + path.substr(1);
            std::error_code error;
            // The error_code form does not throw; a location that is missing or unreadable falls
            // through to the Desktop folder.
            if (std::filesystem::is_directory(path, error))
                return path;
        }
    }
    return environment.home + "/Desktop";
}

bool ScreenshotStore::onlyScreenshots() const {
    auto value = WidgetSettings::screenshotsOnly.object(*environment.defaults);
    // A missing value, or one that is not a boolean, counts as on.
    return value && value->isBool() ? *value->asBool() : true;
}

std::vector<std::string> ScreenshotStore::namePrefixes() const {
    std::vector<std::string> prefixes = {"Screenshot", "Screen Shot", "Screen Recording", "CleanShot", "Shottr",
                                         "Xnapper",    "Snagit"};
    if (environment.preferences) {
        auto name = environment.preferences->copyValue(captureDomain, "name");
        if (name && name->isString() && !name->asString()->empty())
            prefixes.push_back(*name->asString());
    }
    return prefixes;
}

void ScreenshotStore::startWatching() {
    assertMainThread();
    // Only the first watcher scans and opens the folder watch; later ones share both.
    if (watchers++ > 0)
        return;
    reload();
    watch();
}

void ScreenshotStore::stopWatching() {
    assertMainThread();
    // Stopping at zero keeps an extra stop from cancelling out a later start.
    watchers = std::max(0, watchers - 1);
    if (watchers == 0)
        source.reset();
}

void ScreenshotStore::reload() {
    assertMainThread();
    auto scanGeneration = ++generation;
    auto scanFolder = folder();
    auto only = onlyScreenshots();
    auto prefixes = namePrefixes();
    std::weak_ptr<bool> weak = alive;
    auto scan = environment.scan ? environment.scan : ScreenshotScan::scan;
    // The background work uses copies of the settings and only passes this along; the store is
    // touched again on the main thread, after the weak check.
    environment.runInBackground([this, weak, scanGeneration, scanFolder, only, prefixes, scan] {
        auto result = scan(scanFolder, only, prefixes);
        MainQueue::shared().post([this, weak, scanGeneration, result = std::move(result)]() mutable {
            if (weak.lock())
                apply(scanGeneration, std::move(result));
        });
    });
}

void ScreenshotStore::apply(std::uint64_t scanGeneration, ScreenshotScan::Result result) {
    // A slower scan of an earlier folder must not overwrite a newer list.
    if (scanGeneration != generation)
        return;
    if (result.items != items.get())
        items = std::move(result.items);
    accessDenied = result.accessDenied;
    hasLoaded = true;
}

void ScreenshotStore::folderChanged() {
    assertMainThread();
    // The old folder's watch goes first, and a new one opens only if a view is still watching.
    source.reset();
    reload();
    if (watchers > 0)
        watch();
}

void ScreenshotStore::watch() {
    std::weak_ptr<bool> weak = alive;
    // The folder itself, not recursively: any change of its entries schedules a reload.
    auto watcher = FileWatcher::watch({folder()}, 0, [this, weak](std::vector<std::string>) {
        if (weak.lock())
            scheduleReload();
    });
    if (watcher)
        source = std::move(*watcher);
}

void ScreenshotStore::scheduleReload() {
    // Each event restarts the delay: events at 0, 0.2 and 0.5 s give one reload at 1.1 s.
    pending.cancel();
    std::weak_ptr<bool> weak = alive;
    pending = MainQueue::shared().postAfter(reloadDelay, [this, weak] {
        if (weak.lock())
            reload();
    });
}

void ScreenshotStore::trash(const std::string& path) {
    if (environment.trash)
        environment.trash(path);
    // The reload runs whether or not the move succeeded, so the list follows what the folder
    // really holds.
    reload();
}

} // namespace harbex
