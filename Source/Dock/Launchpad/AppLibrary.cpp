/*
 * Keeps the launcher's list of apps together with the marks, pinned row, folders and icons that go
 * with it. A refresh numbers a scan, runs it in the background and posts the result to the main
 * queue, where it is dropped if a later scan was already applied; otherwise icons are merged,
 * marks worked out and the list published. Changes to marks, pins and folders set the published
 * value first and then write it to the defaults. Work posted to the main queue holds a weak
 * reference to `lifetime` and does nothing once the library is gone.
 */
#include "Dock/Launchpad/AppLibrary.h"

#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/LauncherPinnedRow.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Launchpad/OwnApp.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/DesktopApps.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SpotlightIndex.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace harbex {

namespace {

// Holds a pointer rather than the library itself, so that the instance can be replaced or dropped
// while the program runs.
std::unique_ptr<AppLibrary>& sharedLibrary() {
    static std::unique_ptr<AppLibrary> library;
    return library;
}

const Log& log() {
    static const Log libraryLog = Log::make("AppLibrary");
    return libraryLog;
}

// A file URL made from the path, links resolved, standardized.
std::string normalizedPath(const std::string& path) {
    std::error_code error;
    // weakly_canonical accepts a path whose last parts do not exist, so an app that was just
    // removed can still be compared. On an error the path is standardized with its links left in.
    auto resolved = std::filesystem::weakly_canonical(path, error);
    return FileSystem::standardizedPath(error ? path : resolved.string());
}

// The app's icon as the user customized it, drawn once here so that every
// tile of the launcher shows it as the dock does. Runs on the scan's thread.
FileIcon customizedIcon(FileIcon icon, const std::string& path) {
    const auto& render = AppIconCustomizations::renderer();
    if (!icon.image || !render)
        return icon;
    const AppIconCustomization customization = AppIconCustomizations::shared().customization(path);
    // A default customization means that nothing was changed, which spares the encoding and
    // drawing below.
    if (customization == AppIconCustomization{})
        return icon;
    auto encoded = std::make_shared<const ui::EncodedImage>(ui::EncodedImage{icon.image->bytes});
    // Only the bytes and the format are replaced; the image keeps its original path. If nothing
    // could be drawn, the plain icon stays.
    if (auto drawn = render(encoded, customization))
        icon.image = BundleIcon{icon.image->path, drawn->bytes, "png"};
    return icon;
}

} // namespace

AppLibrary::Services AppLibrary::Services::standard() {
    Services services;
    services.defaults = UserDefaults::standard();
    services.workspace = &Workspace::shared();
    services.usage = &AppUsage::shared();
    const std::string homeApplications = SystemPaths::home() + "/Applications";
    services.scan.folders = {
        {SystemPaths::resolve("/Applications"), "Applications"},
        {SystemPaths::resolve("/System/Applications"), "System"},
        {homeApplications, "Home"},
    };
    // Both functions are called on the scan's thread, so they may use only what can be reached
    // from there.
    services.scan.metadata = [](const std::string& path) {
        const auto attributes = SpotlightIndex::shared().attributes(path);
        return AppMetadata{attributes.lastUsed, attributes.dateAdded};
    };
    services.scan.renderIcon = [](const std::string& path) {
        return customizedIcon(Workspace::shared().icon(path), path);
    };
    // The system folder is scanned but not watched, so a change there shows up with the next
    // refresh that has another cause.
    services.watchedFolders = {SystemPaths::resolve("/Applications"), SystemPaths::resolve("/Applications/Utilities"),
                               homeApplications};
    // On a desktop the bundle folders above stay set but unread, since scan() turns to the desktop
    // entries as soon as `desktopFolders` is not empty. The watched folders are replaced, not
    // extended.
    if (PlatformWorld::isDesktop()) {
        services.scan.desktopFolders = DesktopApps::applicationFolders();
        services.watchedFolders = services.scan.desktopFolders;
    }
    // The thread is detached and nobody waits for it, so the work must carry copies of what it
    // reads and may outlive the library.
    services.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    return services;
}

AppLibrary& AppLibrary::shared() {
    // The first call builds the library, which also starts a scan. After a reset with null, the
    // next call builds a new one.
    if (!sharedLibrary())
        sharedLibrary() = std::make_unique<AppLibrary>(Services::standard());
    return *sharedLibrary();
}

// Destroys the former library, so references obtained from shared() before this call must not be
// used afterwards.
void AppLibrary::resetSharedForTesting(std::unique_ptr<AppLibrary> library) { sharedLibrary() = std::move(library); }

AppLibrary::AppLibrary(Services s) : services(std::move(s)) {
    if (!services.runInBackground)
        services.runInBackground = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    // The stored state is read before the scan starts, because apply() compares the scanned apps
    // with the marks already held.
    marks = loadMarks(*services.defaults);
    pinned = LauncherSettings::appsFolderPinned.stringArray(*services.defaults).value_or(std::vector<std::string>{});
    folders = loadFolders(*services.defaults, &unreadableFolders);
    refresh();
    watchFolders();

    if (services.workspace) {
        // Starting an app by any route that the workspace reports clears its mark, not just
        // opening it from the launcher. The path is standardized because entry ids are.
        observers.push_back(services.workspace->notificationCenter.observe(
            WorkspaceNotification::didLaunchApplication, [this](const Notification& note) {
                const auto* app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey);
                if (app && *app && (*app)->bundlePath())
                    clearMark(FileSystem::standardizedPath(*(*app)->bundlePath()));
            }));
    }
    // A customized icon is drawn again at once; the notification names the app's normalized path.
    observers.push_back(NotificationCenter::shared().observe(
        AppIconCustomizations::didChange,
        [this, alive = std::weak_ptr<int>(lifetime)](const Notification& note) {
            // Delivery goes through the main queue, so the library must be found alive before
            // `this` is used.
            if (alive.expired())
                return;
            if (const auto* path = note.info<std::string>("path"))
                redrawIcon(*path);
        },
        NotificationCenter::Delivery::mainQueue));
    // Another writer (an import of settings, a reload of the file) may change the pinned row.
    observers.push_back(LauncherSettings::appsFolderPinned.observe(*services.defaults, [this] {
        // The row is read again in a later turn of the main queue rather than inside the defaults'
        // own callback.
        MainQueue::shared().post([this, alive = std::weak_ptr<int>(lifetime)] {
            if (!alive.expired())
                reloadPinned();
        });
    }));
}

// A scan already running is not stopped; its result finds `lifetime` expired. `lifetime` is the
// last member declared and so the first destroyed, which makes the weak references expire before
// the other members go.
AppLibrary::~AppLibrary() { pendingRefresh.cancel(); }

// ---- Scanning ---------------------------------------------------------------

void AppLibrary::refresh() {
    assertMainThread();
    // `isLoading` is raised only while the list is empty, so a scan that fills an empty list shuts
    // out others. Later scans may overlap and are told apart by their sequence numbers.
    if (isLoading.get())
        return;
    if (apps->empty())
        isLoading = true;
    const std::uint64_t sequence = ++scanSequence;
    // A snapshot of the cached ids, so that the scan's thread never touches `icons`. With A cached
    // and A and B found, only B is drawn; a cached icon changes through redrawIcon().
    std::set<std::string> known;
    for (const auto& [id, icon] : icons)
        known.insert(id);
    // `this` is only passed along here. It is used on the main thread after the check of `alive`,
    // where the library, itself confined to that thread, cannot be destroyed in between.
    services.runInBackground([setup = services.scan, known, sequence, alive = std::weak_ptr<int>(lifetime), this] {
        ScanResult result;
        result.apps = scan(setup);
        for (const auto& app : result.apps) {
            if (!known.contains(app.id) && setup.renderIcon)
                result.icons[app.id] = setup.renderIcon(app.id);
        }
        MainQueue::shared().post([result = std::move(result), sequence, alive, this]() mutable {
            if (!alive.expired())
                apply(sequence, std::move(result));
        });
    });
}

// Example: scans 3 and 4 overlap and 4 finishes first, which sets `appliedSequence` to 4. When 3
// arrives, 3 <= 4 holds and it is dropped without touching icons, marks or list.
void AppLibrary::apply(std::uint64_t sequence, ScanResult result) {
    // Scans may overlap; one that started before the last applied scan saw an
    // older disk and would bring back removed apps and stale seen versions.
    if (sequence <= appliedSequence) {
        log().info("Dropped the result of an older scan (" + std::to_string(sequence) + ").");
        return;
    }
    appliedSequence = sequence;
    // Merged, not replaced: the result holds icons only for ids that were not cached when its scan
    // began.
    for (auto& [id, icon] : result.icons)
        icons[id] = std::move(icon);
    // Marks are settled before the list is published, so whoever reacts to `apps` already finds
    // the matching statuses.
    updateMarks(result.apps, MainQueue::shared().now());
    // An equal list is not published again, which spares the views a redraw after a scan that
    // found nothing new.
    if (result.apps != apps.get())
        apps = std::move(result.apps);
    if (isLoading.get())
        isLoading = false;
}

void AppLibrary::watchFolders() {
    std::vector<std::string> existing;
    for (const auto& folder : services.watchedFolders) {
        // A desktop's user folder may not exist yet; the watcher sees it appear.
        if (FileSystem::isDirectory(folder) || !services.scan.desktopFolders.empty())
            existing.push_back(folder);
    }
    if (existing.empty())
        return;
    auto watch = FileWatcher::watch(
        existing, 0,
        [this, alive = std::weak_ptr<int>(lifetime)](std::vector<std::string>) {
            if (!alive.expired())
                folderDidChange();
        },
        !services.scan.desktopFolders.empty());
    // If watching fails, the library still works, but folder changes no longer start a rescan.
    if (watch)
        watcher = std::move(*watch);
}

// Each change cancels the waiting rescan and starts the delay afresh: changes at 0, 1 and 1.5 s
// give one refresh, at 3.5 s.
void AppLibrary::folderDidChange() {
    pendingRefresh.cancel();
    pendingRefresh = MainQueue::shared().postAfter(rescanDelay, [this, alive = std::weak_ptr<int>(lifetime)] {
        if (!alive.expired())
            refresh();
    });
}

FileIcon AppLibrary::icon(const AppEntry& entry) const {
    // Folders are asked first, as their tokens are never scanned and have no cached icon. An app
    // without a cached icon gets the generic one.
    if (folder(entry.id))
        return {std::nullopt, "folder"};
    auto cached = icons.find(entry.id);
    if (cached != icons.end())
        return cached->second;
    return {std::nullopt, "app"};
}

void AppLibrary::redrawIcon(const std::string& path) {
    for (auto& [id, icon] : icons) {
        // Ids are standardized but may still contain links, while the notification's path has them
        // resolved, so the id is normalized before comparing. The drawing happens here on the main
        // thread, unlike during a scan.
        if (normalizedPath(id) == path && services.scan.renderIcon)
            icon = services.scan.renderIcon(id);
    }
    iconsChanged.emit();
}

void AppLibrary::open(const AppEntry& entry) {
    clearMark(entry.id);
    // Our own entry never goes to the workspace, even when `showSettings` is not set; its mark is
    // cleared all the same.
    if (OwnApp::isHarbex(entry.url)) {
        if (services.showSettings)
            services.showSettings();
        return;
    }
    if (services.workspace)
        services.workspace->openApplication(entry.url, {.activates = true}, nullptr);
}

std::optional<AppEntry> AppLibrary::entry(std::string_view forPath) const {
    // The exact comparison comes first because it needs no disk access. Only when it fails are
    // links resolved for the apps one by one, which finds an app asked for through a linked path.
    for (const auto& app : apps.get()) {
        if (app.id == forPath)
            return app;
    }
    const std::string wanted = normalizedPath(std::string(forPath));
    for (const auto& app : apps.get()) {
        if (normalizedPath(app.url) == wanted)
            return app;
    }
    return std::nullopt;
}

// ---- Marks ------------------------------------------------------------------

AppsFolderMarkMap AppLibrary::loadMarks(const UserDefaults& defaults) {
    auto data = LauncherSettings::appsFolderMarks.data(defaults);
    if (!data)
        return {};
    // Marks that cannot be decoded count as none; the next saveMarks() writes over them.
    return AppsFolderMarks::decode(*data).value_or(AppsFolderMarkMap{});
}

void AppLibrary::updateMarks(const std::vector<AppEntry>& scanned, Date now) {
    auto& defaults = *services.defaults;
    // An absent record stays nullopt and is handed on as such, which is different from a record
    // that lists no apps.
    const auto storedSeen = AppsFolderMarks::seenFrom(LauncherSettings::appsFolderSeen.object(defaults));
    const auto storedBundles =
        AppsFolderMarks::seenFrom(LauncherSettings::appsFolderSeenBundles.object(defaults)).value_or(SeenVersions{});

    std::optional<SeenVersions> seen = storedSeen;
    if (seen) {
        // An app that moved is judged by the version recorded for its bundle identifier.
        for (const auto& app : scanned) {
            if (seen->contains(app.id) || !app.bundleID)
                continue;
            // Example: an app recorded under /Applications/A.app now lies in
            // /Applications/Tools/A.app. Its new path is unknown, but its bundle identifier leads
            // to the old version key, so it is compared with that version and not taken as unseen.
            if (auto byBundle = storedBundles.find(*app.bundleID); byBundle != storedBundles.end())
                (*seen)[app.id] = byBundle->second;
        }
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    SeenVersions bundles;
    for (const auto& app : scanned) {
        const std::string key = AppsFolderMarks::versionKey(app.version, app.build);
        pairs.emplace_back(app.id, key);
        // When two apps share a bundle identifier, the later one in the list decides the recorded
        // version.
        if (app.bundleID)
            bundles[*app.bundleID] = key;
    }
    auto updated = AppsFolderMarks::update(pairs, seen, marks.get(), now);
    if (updated.marks != marks.get()) {
        marks = std::move(updated.marks);
        saveMarks();
    }
    // Compared with what is stored, not with `seen`, which may already hold the paths filled in
    // above; otherwise an app that only moved might not be written.
    if (updated.seen != storedSeen)
        LauncherSettings::appsFolderSeen.set(defaults, AppsFolderMarks::plist(updated.seen));
    // This map is built from the present scan alone, so identifiers that were not found drop out
    // of the record.
    if (bundles != storedBundles)
        LauncherSettings::appsFolderSeenBundles.set(defaults, AppsFolderMarks::plist(bundles));
}

AppStatus AppLibrary::status(const AppEntry& entry) const {
    auto mark = marks->find(entry.id);
    // Only apps with a mark are in the map; absence means normal.
    return mark == marks->end() ? AppStatus::normal : mark->second.status;
}

void AppLibrary::clearMark(const std::string& id) {
    // Callers need not check first: without a mark nothing is published or written.
    if (!marks->contains(id))
        return;
    marks.modify([&](auto& map) { map.erase(id); });
    saveMarks();
}

void AppLibrary::clearAllMarks() {
    if (marks->empty())
        return;
    marks = AppsFolderMarkMap{};
    saveMarks();
}

void AppLibrary::endViewing() {
    if (!viewOpenedAt)
        return;
    const Date opened = *viewOpenedAt;
    // Cleared before the marks are worked on, so each opening of the view is acknowledged once and
    // a second call does nothing.
    viewOpenedAt.reset();
    auto kept = AppsFolderMarks::acknowledging(marks.get(), opened);
    if (kept == marks.get())
        return;
    marks = std::move(kept);
    saveMarks();
}

void AppLibrary::saveMarks() {
    LauncherSettings::appsFolderMarks.set(*services.defaults, AppsFolderMarks::encode(marks.get()));
}

// ---- Pinned row and folders -------------------------------------------------

std::vector<AppEntry> AppLibrary::pinnedApps() const {
    // The pointers lead into the published list and hold only while it is not replaced, so the
    // result receives copies.
    std::map<std::string, const AppEntry*> byID;
    for (const auto& app : apps.get())
        byID.try_emplace(app.id, &app);
    std::vector<AppEntry> result;
    for (const auto& id : pinned.get()) {
        // An id that is neither an app nor a folder is left out here but stays in `pinned`, so an
        // app that disappears for a while returns to its old place.
        if (auto found = byID.find(id); found != byID.end())
            result.push_back(*found->second);
        else if (const LauncherFolder* f = folder(id))
            result.push_back(entry(*f));
    }
    return result;
}

void AppLibrary::setPinned(bool pin, const AppEntry& entry) {
    const auto& row = pinned.get();
    const bool isPinned = std::find(row.begin(), row.end(), entry.id) != row.end();
    // Pinning twice is ignored, which keeps the id from entering the row twice. New pins go to the
    // end.
    if (isPinned == pin)
        return;
    pinned.modify([&](auto& list) {
        if (pin)
            list.push_back(entry.id);
        else
            std::erase(list, entry.id);
    });
    savePinned();
}

void AppLibrary::movePinned(const std::string& moved, const std::string& over) {
    auto next = LauncherPinnedRow::moving(pinned.get(), moved, over);
    if (next == pinned.get())
        return;
    pinned = std::move(next);
    savePinned();
}

void AppLibrary::replacePinned(const std::string& id, const std::vector<std::string>& replacements) {
    const auto& row = pinned.get();
    if (std::find(row.begin(), row.end(), id) == row.end())
        return;
    // `row` refers to the list being replaced; this works because the new row is complete before
    // the assignment takes place.
    pinned = LauncherPinnedRow::replacing(row, id, replacements);
    savePinned();
}

void AppLibrary::reloadPinned() {
    auto stored =
        LauncherSettings::appsFolderPinned.stringArray(*services.defaults).value_or(std::vector<std::string>{});
    // Without this check the row would be published again whenever the stored value is the one
    // savePinned() has just written. Nothing is saved here, as the stored value is the source.
    if (stored != pinned.get())
        pinned = std::move(stored);
}

void AppLibrary::savePinned() {
    PlistValue::Array array;
    for (const auto& id : pinned.get())
        array.emplace_back(id);
    LauncherSettings::appsFolderPinned.setValue(*services.defaults, std::move(array));
}

std::vector<LauncherFolder> AppLibrary::loadFolders(const UserDefaults& defaults,
                                                    std::optional<PlistValue::Data>* setAside) {
    auto value = LauncherSettings::appsFolderFolders.object(defaults);
    if (!value)
        return {};
    const auto* data = value->getIf<PlistValue::Data>();
    if (!data) {
        // The value is not even data, so there are no bytes to keep. The empty data still marks
        // the stored value as unreadable.
        if (setAside)
            *setAside = PlistValue::Data{};
        return {};
    }
    auto decoded = LauncherFolderCoding::decode(*data);
    // Readable folders are returned even when others fail: with one unreadable out of three, the
    // caller gets two folders and `setAside` gets all the stored bytes.
    if ((decoded.unreadable > 0 || !decoded.isArray) && setAside)
        *setAside = *data;
    return std::move(decoded.folders);
}

void AppLibrary::saveFolders(std::vector<LauncherFolder> list) {
    folders = std::move(list);
    // What could not be read is kept once, out of the way, rather than lost.
    if (unreadableFolders) {
        // Must run before the new value is written below, which replaces the only other copy. A
        // value set aside earlier is not overwritten, so the first one survives.
        if (!unreadableFolders->empty() && !LauncherSettings::appsFolderFoldersSetAside.isStored(*services.defaults))
            LauncherSettings::appsFolderFoldersSetAside.set(*services.defaults, *unreadableFolders);
        unreadableFolders.reset();
    }
    LauncherSettings::appsFolderFolders.set(*services.defaults, LauncherFolderCoding::encode(folders.get()));
}

const LauncherFolder* AppLibrary::folder(std::string_view id) const {
    // App ids are paths and are turned away here without a search. The returned pointer leads into
    // `folders` and ends with the next saveFolders().
    if (!id.starts_with(LauncherFolder::tokenPrefix))
        return nullptr;
    for (const auto& f : folders.get()) {
        if (f.token() == id)
            return &f;
    }
    return nullptr;
}

AppEntry AppLibrary::entry(const LauncherFolder& f) const {
    AppEntry e;
    e.id = f.token();
    e.url = "/";
    e.name = f.name;
    for (const auto& member : f.apps) {
        for (const auto& app : apps.get()) {
            // The folder counts as used when its most recently used member was: with members last
            // used on Monday, Thursday and never, it gets Thursday. Members no longer installed
            // add nothing.
            if (app.id == member && app.lastUsed && (!e.lastUsed || *app.lastUsed > *e.lastUsed))
                e.lastUsed = app.lastUsed;
        }
    }
    return e;
}

// ---- Suggestions ------------------------------------------------------------

std::vector<AppEntry> AppLibrary::suggestedApps(LauncherSuggestions mode, int limit) {
    if (mode == LauncherSuggestions::off || limit <= 0 || !services.usage)
        return {};
    AppUsage& usage = *services.usage;
    // The key names what the cached answer depends on. Revision 7, recent, limit 4, pinned a and
    // b, and 120 apps give "7|recent|4|a,b|120"; a change to one of these makes the answer be
    // worked out anew.
    std::string key = std::to_string(usage.revision.get()) + "|" +
                      (mode == LauncherSuggestions::frequent ? "frequent" : "recent") + "|" + std::to_string(limit) +
                      "|";
    for (std::size_t i = 0; i < pinned->size(); ++i)
        key += (i ? "," : "") + pinned.get()[i];
    key += "|" + std::to_string(apps->size());

    std::map<std::string, const AppEntry*> byID;
    for (const auto& app : apps.get())
        byID.try_emplace(app.id, &app);
    if (usage.cached && usage.cached->key == key) {
        std::vector<AppEntry> result;
        // Only ids are cached, so names and dates come from the current list. An id that has left
        // the list is skipped.
        for (const auto& id : usage.cached->ids) {
            if (auto found = byID.find(id); found != byID.end())
                result.push_back(*found->second);
        }
        return result;
    }
    auto result = workOutSuggestions(mode, limit);
    AppUsage::Cached cached{key, {}};
    for (const auto& app : result)
        cached.ids.push_back(app.id);
    usage.cached = std::move(cached);
    return result;
}

std::vector<AppEntry> AppLibrary::workOutSuggestions(LauncherSuggestions mode, int limit) const {
    // Starts as the pinned row and grows with each suggestion. The insert below therefore fails
    // both for pinned apps and for an app that the history knows under two paths.
    std::set<std::string> excluded(pinned->begin(), pinned->end());
    std::vector<AppEntry> result;
    const AppUsage& usage = *services.usage;
    for (const auto& path : AppUsageRules::ranked(usage.records(), mode, MainQueue::shared().now(), usage.calendar())) {
        if (int(result.size()) >= limit)
            break;
        // The history may name apps that are no longer installed; they are passed over without
        // using up the limit.
        auto found = entry(path);
        if (!found || !excluded.insert(found->id).second)
            continue;
        result.push_back(std::move(*found));
    }
    return result;
}

} // namespace harbex
