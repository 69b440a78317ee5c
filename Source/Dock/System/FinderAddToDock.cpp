/*
 * Takes paths from three senders (a scheme URL, a list of file URLs and the macOS Dock's own
 * preferences file) and hands them to the dock model's additions, which are asked for anew with
 * each request. start() sets up the desktop integration and the URL listener, seeds the seen list,
 * then watches the file and checks once. A change of the file restarts a short delay, after which
 * check() compares the tiles with the seen list in the user defaults and adds the difference.
 * Callbacks hold a weak pointer to the receiver's own cell, so one that runs after its destruction
 * does nothing.
 */
#include "Dock/System/FinderAddToDock.h"

#include "Dock/Core/DockMode.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppBundle.h"
#include "Platform/DesktopIntegration.h"
#include "Platform/SystemPaths.h"
#include "Platform/URLComponents.h"
#include "Platform/URLEventChannel.h"

#include <algorithm>

namespace harbex {

namespace {

const Log& finderLog() {
    static const Log addLog = Log::make("FinderAddToDock");
    return addLog;
}

std::unique_ptr<FinderAddToDock>& sharedReceiver() {
    static std::unique_ptr<FinderAddToDock> receiver;
    return receiver;
}

// Follows tile-data, file-data and _CFURLString down to the path. A tile that lacks a step, as a
// spacer does, is skipped without spoiling the rest, and a missing list adds nothing.
void collect(const PlistValue* list, std::set<std::string>& into) {
    if (!list || !list->isArray())
        return;
    for (const auto& tile : *list->getIf<PlistValue::Array>()) {
        const PlistValue* data = tile.isDictionary() ? tile.find("tile-data") : nullptr;
        const PlistValue* file = data ? data->find("file-data") : nullptr;
        const PlistValue* url = file ? file->find("_CFURLString") : nullptr;
        const auto text = url ? url->asString() : std::nullopt;
        auto path = text ? URLText::filePath(*text) : std::nullopt;
        if (path)
            into.insert(SystemPaths::resolve(FileSystem::standardizedPath(*path)));
    }
}

} // namespace

// Without an earlier makeShared() the receiver has no services: a request to add is answered with
// an error, and check() only records what it sees.
FinderAddToDock& FinderAddToDock::shared() {
    auto& receiver = sharedReceiver();
    if (!receiver)
        receiver = std::make_unique<FinderAddToDock>(FinderAddToDockServices{});
    return *receiver;
}

// Destroys the receiver that was there, so references from an earlier shared() end here. The new
// one does nothing until start().
void FinderAddToDock::makeShared(FinderAddToDockServices services) {
    sharedReceiver() = std::make_unique<FinderAddToDock>(std::move(services));
}

void FinderAddToDock::resetShared() { sharedReceiver().reset(); }

FinderAddToDock::FinderAddToDock(FinderAddToDockServices services) : services(std::move(services)) {}

// The cell goes first, so every weak.lock() in a callback fails from here on; then the two delayed
// tasks are cancelled.
FinderAddToDock::~FinderAddToDock() {
    self.reset();
    pending.cancel();
    watchRetryTask.cancel();
}

std::string FinderAddToDock::file() { return SystemPaths::preferences() + "/com.apple.dock.plist"; }

bool FinderAddToDock::isEnabled() {
    auto value = DockSettings::followFinderAddToDock.object(*UserDefaults::standard());
    return !value || value->asBool().value_or(true);
}

// A readable file without tiles gives an empty set, not none. check() depends on the difference:
// none keeps the seen list, an empty set replaces it.
std::optional<std::set<std::string>> FinderAddToDock::entries() {
    auto plist = readPropertyListFile(file());
    if (!plist || !plist->isDictionary())
        return std::nullopt;
    std::set<std::string> paths;
    collect(plist->find("persistent-apps"), paths);
    collect(plist->find("persistent-others"), paths);
    return paths;
}

void FinderAddToDock::start() {
    // The desktop learns the scheme's handler and the file managers' "Add to
    // Harbex" command from the bundle that runs, as the Mac does from an
    // installed application; but these are other programs' files, edited only
    // once the user turned it on (the setup assistant, the Permissions page),
    // and again each time it turns on.
    std::weak_ptr<FinderAddToDock*> weak = self;
    auto integrate = [weak] {
        auto receiver = weak.lock();
        if (!receiver)
            return;
        if ((*receiver)->services.integrate)
            (*receiver)->services.integrate();
        else if (const auto finder = DesktopIntegration::finderExecutable())
            // It logs what it left as it was, and the next turn-on tries again.
            (void)DesktopIntegration::install(*finder);
    };
    auto integrationOn = [] { return DockSettings::desktopIntegration.get(*UserDefaults::standard()); };
    if (integrationOn())
        integrate();
    // wasOn holds the value of the last notice, so only a turn from off to on integrates; a notice
    // that finds the setting still on does nothing.
    integrationWatch =
        observeSettingsOnMainQueue(*UserDefaults::standard(), {&DockSettings::desktopIntegration},
                                   [integrate, integrationOn, wasOn = std::make_shared<bool>(integrationOn())] {
                                       const bool on = integrationOn();
                                       if (on && !*wasOn)
                                           integrate();
                                       *wasOn = on;
                                   });
    std::string socket;
    if (services.socketPath) {
        socket = *services.socketPath;
    } else if (auto path = URLEventChannel::socketPath()) {
        socket = *path;
    } else {
        finderLog().error("The add-to-dock URLs can't be received: " + path.error().message);
    }
    // Without a socket path only this road stays closed; the watch of the macOS Dock's file below
    // starts all the same.
    if (!socket.empty()) {
        auto listening = URLEventListener::listen({.socketPath = socket}, [weak](std::string url) -> Status {
            if (auto receiver = weak.lock())
                return (*receiver)->handleURL(url);
            return makeError("Harbex is quitting.");
        });
        if (listening)
            listener = std::move(*listening);
        else
            finderLog().error("The add-to-dock URLs can't be received: " + listening.error().message);
    }

    // On the first run the tiles already there become the seen list, so the check() below adds
    // none of them. If the file can't be read now, the list stays unset and the first check() that
    // can read it fills it.
    if (!DockSettings::finderAddToDockSeen.stringArray(*UserDefaults::standard())) {
        if (auto current = entries())
            DockSettings::finderAddToDockSeen.set(*UserDefaults::standard(),
                                                  PlistValue::Array(current->begin(), current->end()));
    }
    // Watching comes before the check, so a change made between the two still brings an event.
    watch();
    check();
}

namespace {

// What the request changed is on disk, or the reason it is not.
Status saved() {
    auto defaults = UserDefaults::standard();
    // Nothing unsaved counts as success, so a request that changed no setting reports no error.
    if (!defaults->hasUnsavedChanges())
        return {};
    if (auto written = defaults->saveUnsaved(); !written)
        return makeError("Harbex couldn’t save the Dock: " + written.error().message);
    return {};
}

} // namespace

// A URL that doesn't parse, or has another scheme or host, is passed over with success. Errors
// come only from an add without a model and from a failed save.
Status FinderAddToDock::handleURL(const std::string& url) {
    auto components = URLComponents::parse(url);
    if (!components || components->scheme != "harbex")
        return {};
    if (components->host == "profile") {
        if (services.switchProfile)
            services.switchProfile(*components);
        return saved();
    }
    if (components->host != "add")
        return {};
    auto model = services.model ? services.model() : std::nullopt;
    if (!model)
        return makeError("Harbex has no Dock to add to yet.");
    auto paths = components->values("path");
    if (paths.size() > maximumPathsPerRequest) {
        finderLog().error("An add-to-dock request named " + std::to_string(paths.size()) + " items; only the first " +
                          std::to_string(maximumPathsPerRequest) + " are added.");
        // Cuts before any path is looked at: of 70 paths the last 6 are dropped, even if some of
        // the first 64 don't exist.
        paths.resize(maximumPathsPerRequest);
    }
    for (const auto& path : paths) {
        // The path must exist both as sent and in its standardized form, since the second is the
        // one added.
        if (!path.starts_with("/") || !FileSystem::exists(path))
            continue;
        const std::string standardized = FileSystem::standardizedPath(path);
        if (FileSystem::exists(standardized))
            add(standardized, *model);
    }
    return saved();
}

// None means that at least one item existed and was handed on, not that the model kept it.
std::optional<std::string> FinderAddToDock::addToHarbex(const std::vector<std::string>& fileURLs) {
    std::vector<std::string> paths;
    for (const auto& url : fileURLs) {
        if (!url.starts_with("file://"))
            continue;
        // Only file URLs that give a path count towards the limit; other URLs in the list use up
        // none of the 64.
        if (auto path = URLText::filePath(url); path && paths.size() < maximumPathsPerRequest)
            paths.push_back(FileSystem::standardizedPath(*path));
    }
    auto model = services.model ? services.model() : std::nullopt;
    if (!model || paths.empty())
        return "Nothing to add to Harbex.";
    bool anyExisted = false;
    for (const auto& path : paths) {
        if (!FileSystem::exists(path))
            continue;
        anyExisted = true;
        add(path, *model);
    }
    if (!anyExisted)
        return "Nothing there to add to Harbex.";
    return std::nullopt;
}

void FinderAddToDock::add(const std::string& path, const DockAdditions& model) {
    if (isApplicationPath(path)) {
        if (model.pin)
            model.pin(path);
        return;
    }
    if (model.addFinderItem)
        model.addFinderItem(path);
}

// Can be called again at any time: the old watcher and a waiting retry go first, so the two never
// run side by side.
void FinderAddToDock::watch() {
    source.reset();
    watchRetryTask.cancel();
    std::weak_ptr<FinderAddToDock*> weak = self;
    // The macOS Dock writes its file by replacing it; the watcher follows the
    // path across replacements and reports a file that appears later.
    auto watcher = FileWatcher::watch({file()}, 0, [weak](std::vector<std::string>) {
        if (auto receiver = weak.lock())
            (*receiver)->scheduleCheck();
    });
    if (!watcher) {
        finderLog().error("Can't watch the macOS Dock's preferences: " + watcher.error().message);
        watchRetryTask = MainQueue::shared().postAfter(watchRetry, [weak] {
            if (auto receiver = weak.lock())
                (*receiver)->watch();
        });
        return;
    }
    source = std::move(*watcher);
}

// Each event pushes the check back, so a burst ends in one: events at 0, 0.1 and 0.3 s give a
// single check at 0.7 s.
void FinderAddToDock::scheduleCheck() {
    pending.cancel();
    std::weak_ptr<FinderAddToDock*> weak = self;
    pending = MainQueue::shared().postAfter(checkDelay, [weak] {
        if (auto receiver = weak.lock())
            (*receiver)->check();
    });
}

void FinderAddToDock::check() {
    ++checks;
    auto current = entries();
    if (!current) {
        // Read between the Dock's delete and its write: the next event brings the file back.
        finderLog().debug("The macOS Dock's preferences couldn't be read; the seen list stays.");
        return;
    }
    auto defaults = UserDefaults::standard();
    const auto previous = DockSettings::finderAddToDockSeen.stringArray(*defaults);
    // Stored before the conditions below are tested, so items that appear while the setting is off
    // or no model exists count as seen and aren't added later. With A and B seen and B and C in
    // the file, the list becomes B and C and only C is added; if A returns, it is new again.
    DockSettings::finderAddToDockSeen.set(*defaults, PlistValue::Array(current->begin(), current->end()));
    if (!previous)
        return; // the first list read is what was there before: nothing of it is new
    auto model = services.model ? services.model() : std::nullopt;
    // With mirroring on, MacDockMirror writes our own apps into this file, and they must not come
    // back as additions.
    if (!isEnabled() || (DockModes::besideMacDock() && DockSettings::mirrorMacDock.get(*defaults)) || !model)
        return;
    const std::set<std::string> seen(previous->begin(), previous->end());
    for (const auto& path : *current) { // a set: ascending order
        if (!seen.contains(path) && FileSystem::exists(path))
            add(path, *model);
    }
}

} // namespace harbex
