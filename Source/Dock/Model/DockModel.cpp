/*
 * Builds the list of dock tiles from the active profile's entries, the folder store and the
 * running applications, and keeps it current. Observers installed at construction listen for
 * launches, quits, settings, profile and folder changes; many of them end in refresh(), which
 * reads its sources afresh instead of patching the list. refresh() puts the pinned tiles first,
 * then the mirrored or running apps, and publish() announces the result only if it differs. The
 * running order, the times at which pinned apps went missing and the mirrored recents carry over
 * from one refresh to the next.
 */
#include "Dock/Model/DockModel.h"

#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockOrder.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/OwnApp.h"
#include "Dock/Model/AppDisplayCache.h"
#include "Dock/Model/DockFolderIcon.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/DockSprings.h"
#include "Dock/Model/DockTrace.h"
#include "Dock/Model/UnreadableSetting.h"
#include "Dock/System/AppQuitter.h"
#include "Dock/System/BackgroundAppMonitor.h"
#include "Dock/System/MacDockMirror.h"
#include "Foundation/FileSystem.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <limits>

namespace harbex {

namespace {

constexpr const char* windowMinimizedNotification = "Harbex.windowMinimized";

std::string nameWithoutAppSuffix(std::string name) {
    if (name.ends_with(".app"))
        name.resize(name.size() - 4);
    return name;
}

// An app without a launch date counts as the earliest: it sorts first and wins over a dated
// process of the same bundle.
double launchSeconds(const RunningApplicationRef& app) {
    auto date = app->launchDate();
    return date ? date->secondsSince1970 : -std::numeric_limits<double>::infinity();
}

// On unless a Boolean false is stored.
bool hidesBackgroundApps() {
    auto value = DockSettings::hideBackgroundApps.object(*UserDefaults::standard());
    return !(value && value->isBool() && value->asBool() == false);
}

// Returns the stored bytes even when they cannot be decoded; the decoding here serves only to keep
// a copy of an unreadable value. An empty optional means that nothing is stored, which is not the
// same as an empty list.
std::optional<std::vector<std::uint8_t>> storedWidgets() {
    auto data = WidgetSettings::dockWidgets.data(*UserDefaults::standard());
    if (!data)
        return std::nullopt;
    if (auto decoded = WidgetConfiguration::decodeList(
            std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        !decoded)
        UnreadableSetting::keepCopy(WidgetSettings::dockWidgets.key(), *data, decoded.error().message);
    return std::vector<std::uint8_t>(data->begin(), data->end());
}

// What layoutKey() reads.
const SettingKeys layoutSettings{&DockSettings::dockMode, &DockSettings::showLauncher,
                                 &DockSettings::showProfileSwitcher};

// Gives nothing when the notification carries no application or the application has no bundle
// path, so the launch and quit observers pass over such processes.
std::optional<std::pair<RunningApplicationRef, std::string>> appAndPath(const Notification& note) {
    const auto* app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey);
    if (!app || !*app)
        return std::nullopt;
    auto bundle = DockModel::path(*app);
    if (!bundle)
        return std::nullopt;
    return std::pair{*app, *bundle};
}

// For the trace only: Mail and Notes become ["Mail", "Notes"], and no names become []. Quotes
// inside a name are not escaped.
std::string quotedNames(const std::vector<std::string>& names) {
    std::string text = "[";
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", \"" : "\"") + names[i] + "\"";
    return text + "]";
}

} // namespace

DockModel::DockModel() : DockModel(Workspace::shared()) {}

// The Trash takes its confirmation callback through this->services, because the parameter of the
// same name has already been moved from.
DockModel::DockModel(Workspace& workspace, DockModelServices services)
    : workspace(workspace), services(std::move(services)),
      trash(workspace, backgroundQueue, this->services.confirmEmptyTrash),
      fileDrops(DockFolderStore::shared(), backgroundQueue),
      folderTarget([this] { return draggingID.get().has_value(); }), profiles(DockProfileStore::shared()),
      folders(DockFolderStore::shared()), self(std::make_shared<DockModel*>(this)) {
    assertMainThread();
    // Must be set before the observers exist: against an empty key, the first change of a widget
    // would look like a change of layout and start a bulk change.
    lastLayoutKey = layoutKey();
    widgets = WidgetConfiguration::list(storedWidgets());
    refresh();
    installObservers();
}

DockModel::~DockModel() {
    // Goes first, so that work already posted to the main queue finds no model from here on.
    self.reset();
    cancellables.clear();
}

void DockModel::waitForBackgroundWorkForTesting() {
    backgroundQueue.sync([] {});
    trash.waitForScriptsForTesting();
}

// Null once the destructor has reset self. The pointer is meant for use within the current
// callback and must not be kept for a later turn.
DockModel* DockModel::alive(const Weak& weak) {
    auto model = weak.lock();
    return model ? *model : nullptr;
}

// The work is given the model as an argument instead of capturing it, and is dropped silently if
// the model is gone by the time the delay ends.
TaskHandle DockModel::later(double delay, std::function<void(DockModel&)> work) {
    Weak weak = self;
    return MainQueue::shared().postAfter(delay, [weak, work = std::move(work)] {
        if (auto* model = alive(weak))
            work(*model);
    });
}

// Each observer is one rule the model keeps true while it lives; the Trash
// keeps its own (its folders, the unmounted volumes and its recount every
// 10 s live in DockTrash).
void DockModel::installObservers() {
    keepIconsMatchingCustomizations();
    keepEntriesMatchingRunningApps();
    keepLaunchStatesMatchingLaunchesAndQuits();
    keepMinimizedWindowsNoted();
    keepHiddenRevisionMatchingHideAndUnhide();
    keepDockQuitsShownAsTerminating();
    keepActivatedAppsSettled();
    keepEntriesMatchingBackgroundAppSets();
    keepEntriesMatchingHideBackgroundAppsSetting();
    keepEntriesMatchingProfiles();
    keepEntriesMatchingFolderAvailability();
    keepEntriesMatchingFolderStore();
    keepWidgetsAndLayoutMatchingSettings();
}

// Icon customizations; the Trash's own pictures have none.
void DockModel::keepIconsMatchingCustomizations() {
    Weak weak = self;
    cancellables.push_back(NotificationCenter::shared().observe(
        AppIconCustomizations::didChange,
        [weak](const Notification&) {
            auto* model = alive(weak);
            if (!model)
                return;
            // All three icon caches are emptied before the change is announced, so that a view
            // redrawing in response does not pick up an old icon. The folder pictures need it too,
            // since their cache key says nothing about customizations.
            model->iconCache.clear();
            DockFolderIcon::emptyCache();
            AppDisplayCache::forgetIcons();
            model->objectWillChange.emit();
        },
        NotificationCenter::Delivery::mainQueue));
}

// The running applications, the initial value included.
void DockModel::keepEntriesMatchingRunningApps() {
    Weak weak = self;
    // The delivered list is ignored: refresh() reads the property itself in a later turn, and
    // scheduleRefresh() merges a burst of changes into one rebuild.
    cancellables.push_back(workspace.runningApplications.stream().sink([weak](const auto&) {
        MainQueue::shared().post([weak] {
            if (auto* model = alive(weak))
                model->scheduleRefresh();
        });
    }));
}

// The path and the process id are passed on together, because more than one process can run from
// the same bundle and the path alone would not tell them apart.
void DockModel::keepLaunchStatesMatchingLaunchesAndQuits() {
    Weak weak = self;
    auto& events = workspace.notificationCenter;
    cancellables.push_back(events.observe(
        WorkspaceNotification::willLaunchApplication,
        [weak](const Notification& note) {
            auto* model = alive(weak);
            auto found = appAndPath(note);
            if (!model || !found)
                return;
            const pid_t pid = found->first->processIdentifier();
            DockTrace::elapsed("click " + found->second, [pid] { return "willLaunch pid " + std::to_string(pid); });
            model->beginLaunch(found->second, pid);
        },
        NotificationCenter::Delivery::mainQueue));
    cancellables.push_back(events.observe(
        WorkspaceNotification::didLaunchApplication,
        [weak](const Notification& note) {
            auto* model = alive(weak);
            auto found = appAndPath(note);
            if (!model || !found)
                return;
            const pid_t pid = found->first->processIdentifier();
            DockTrace::elapsed("click " + found->second, [pid] { return "didLaunch pid " + std::to_string(pid); });
            model->endLaunch(found->second, pid, false);
            model->ensureFront(found->second, found->first, 0.15);
        },
        NotificationCenter::Delivery::mainQueue));
    cancellables.push_back(events.observe(
        WorkspaceNotification::didTerminateApplication,
        [weak](const Notification& note) {
            auto* model = alive(weak);
            auto found = appAndPath(note);
            if (model && found)
                model->appTerminated(found->second, found->first->processIdentifier());
        },
        NotificationCenter::Delivery::mainQueue));
}

void DockModel::keepMinimizedWindowsNoted() {
    Weak weak = self;
    cancellables.push_back(NotificationCenter::shared().observe(
        windowMinimizedNotification,
        [weak](const Notification& note) {
            auto* model = alive(weak);
            // A notification without a 32-bit integer under "pid" is ignored.
            const auto* pid = note.info<std::int32_t>("pid");
            if (model && pid)
                model->windowMinimized(*pid);
        },
        NotificationCenter::Delivery::mainQueue));
}

// The number itself has no meaning; a new value only says that some app was hidden or shown. The
// tiles are not rebuilt here.
void DockModel::keepHiddenRevisionMatchingHideAndUnhide() {
    Weak weak = self;
    for (const char* name : {WorkspaceNotification::didHideApplication, WorkspaceNotification::didUnhideApplication}) {
        cancellables.push_back(workspace.notificationCenter.observe(
            name,
            [weak](const Notification&) {
                if (auto* model = alive(weak))
                    model->hiddenRevision = model->hiddenRevision.get() + 1;
            },
            NotificationCenter::Delivery::mainQueue));
    }
}

// The dock's own quit commands.
void DockModel::keepDockQuitsShownAsTerminating() {
    Weak weak = self;
    // This hook is not among the cancellables and the destructor does not take it out, so the weak
    // handle is what keeps a later quit from reaching a destroyed model.
    AppQuitter::setOnQuit([weak](const RunningApplicationRef& app) {
        auto* model = alive(weak);
        auto bundle = path(app);
        if (model && bundle)
            model->setTransient(AppLifecycleState::terminating, *bundle, terminatingTimeout);
    });
}

// An activation ends the app's "activating" state and a wait to bring it to
// the front, and may change the Trash and the mirrored recents.
void DockModel::keepActivatedAppsSettled() {
    Weak weak = self;
    cancellables.push_back(workspace.notificationCenter.observe(
        WorkspaceNotification::didActivateApplication,
        [weak](const Notification& note) {
            auto* model = alive(weak);
            if (!model)
                return;
            if (auto found = appAndPath(note)) {
                const std::string& bundle = found->second;
                DockTrace::elapsed("click " + bundle, [] { return std::string("didActivate"); });
                // Only the activating state ends here. An app shown as terminating stays so even
                // if it comes to the front while it quits.
                if (auto it = model->transient->find(bundle);
                    it != model->transient->end() && it->second == AppLifecycleState::activating)
                    model->setTransient(std::nullopt, bundle, 0);
                // Another app's activation leaves the wait in place; only the awaited app ends it.
                if (model->wantsFront && model->wantsFront->path == bundle)
                    model->wantsFront.reset();
            }
            model->refreshTrash();
            // Compares with the recents used by the last mirrored refresh, so that switching
            // between apps does not rebuild the list each time.
            if (DockModes::mirrorsMacDock() && MacDockMirror::recentApps() != model->mirroredRecents)
                model->refresh();
        },
        NotificationCenter::Delivery::mainQueue));
}

void DockModel::keepEntriesMatchingBackgroundAppSets() {
    Weak weak = self;
    auto refreshNextTurn = [weak] {
        MainQueue::shared().post([weak] {
            if (auto* model = alive(weak))
                model->refresh();
        });
    };
    // The constructor has already refreshed with the first value of each set, so dropFirst()
    // leaves just the later changes. The refresh runs a turn later and asks the monitor again
    // instead of using the delivered set.
    auto& monitor = BackgroundAppMonitor::shared();
    cancellables.push_back(monitor.backgroundOnly.stream().removeDuplicates().dropFirst().sink(
        [refreshNextTurn](const auto&) { refreshNextTurn(); }));
    cancellables.push_back(monitor.regular.stream().removeDuplicates().dropFirst().sink(
        [refreshNextTurn](const auto&) { refreshNextTurn(); }));
}

void DockModel::keepEntriesMatchingHideBackgroundAppsSetting() {
    Weak weak = self;
    // Remembers the effective value, not the stored one. Going from nothing stored to true changes
    // nothing, as both mean on, and causes no refresh; storing false then differs from the
    // remembered true, flips it and refreshes.
    cancellables.push_back(observeSettingsOnMainQueue(*UserDefaults::standard(), {&DockSettings::hideBackgroundApps},
                                                      [weak, hidden = std::make_shared<bool>(hidesBackgroundApps())] {
                                                          auto* model = alive(weak);
                                                          if (!model || hidesBackgroundApps() == *hidden)
                                                              return;
                                                          *hidden = !*hidden;
                                                          model->refresh();
                                                      }));
}

// The profile store, after its change is applied.
void DockModel::keepEntriesMatchingProfiles() {
    Weak weak = self;
    cancellables.push_back(profiles.willChange.connect([weak] {
        MainQueue::shared().post([weak] {
            if (auto* model = alive(weak))
                model->refresh();
        });
    }));
}

void DockModel::keepEntriesMatchingFolderAvailability() {
    Weak weak = self;
    cancellables.push_back(folders.unavailable.stream().removeDuplicates().dropFirst().sink([weak](const auto&) {
        MainQueue::shared().post([weak] {
            auto* model = alive(weak);
            if (!model)
                return;
            // refresh() adds or removes "(Unavailable)" in the tile's name. The revision rises
            // even if the list stays equal, for instance when the folder is not pinned in the
            // active profile.
            model->refresh();
            model->folderRevision = model->folderRevision.get() + 1;
        });
    }));
}

void DockModel::keepEntriesMatchingFolderStore() {
    Weak weak = self;
    cancellables.push_back(folders.folders.observeWillChange([weak](const auto&) {
        MainQueue::shared().post([weak] {
            auto* model = alive(weak);
            if (!model)
                return;
            // The order matters: the cache is emptied first, so that a redraw caused by the new
            // revision makes new pictures. The revision is needed because a tile does not hold its
            // folder's app list. Adding an app to a folder can leave the tiles equal, and
            // refresh() then publishes nothing.
            DockFolderIcon::emptyCache();
            ui::withAnimation(DockSprings::rebuild(),
                              [model] { model->folderRevision = model->folderRevision.get() + 1; });
            model->refresh();
        });
    }));
}

void DockModel::keepWidgetsAndLayoutMatchingSettings() {
    Weak weak = self;
    // layoutSettings has to name each setting that layoutKey() reads, or a change of the one left
    // out would not arrive here.
    SettingKeys read = layoutSettings;
    read.push_back(&WidgetSettings::dockWidgets); // reloadWidgetsIfNeeded()
    cancellables.push_back(observeSettingsOnMainQueue(*UserDefaults::standard(), read, [weak] {
        auto* model = alive(weak);
        if (!model)
            return;
        model->reloadWidgetsIfNeeded();
        auto key = layoutKey();
        // The callback also fires for widget changes, so the comparison keeps those from starting
        // a bulk change.
        if (key != model->lastLayoutKey) {
            model->lastLayoutKey = std::move(key);
            model->beginBulkChange();
        }
    }));
}

// The texts are only compared with an earlier key. A dock mode that is not stored reads as "", so
// storing one for the first time counts as a change.
std::vector<std::string> DockModel::layoutKey() {
    auto defaults = UserDefaults::standard();
    return {DockSettings::dockMode.string(*defaults).value_or(""),
            DockSettings::showLauncher.get(*defaults) ? "true" : "false",
            DockSettings::showProfileSwitcher.get(*defaults) ? "true" : "false"};
}

// Compares the decoded widgets, not the bytes, so rewriting the same list does not start an
// animation.
void DockModel::reloadWidgetsIfNeeded() {
    auto list = WidgetConfiguration::list(storedWidgets());
    if (list == widgets.get())
        return;
    ui::withAnimation(DockSprings::widgetList(), [&] { widgets = std::move(list); });
}

// True means that the app gets no running tile. An app that is itself hidden keeps its tile, and
// so does one launched in the last 10 seconds: at 4 seconds the answer is false, at 12 it is true.
// Without a launch date the app counts as old. Nothing here asks for another look when the 10
// seconds end; a later refresh takes the tile away.
bool DockModel::isHiddenBackgroundApp(const RunningApplicationRef& app) {
    if (!app || !hidesBackgroundApps())
        return false;
    if (!BackgroundAppMonitor::shared().backgroundOnly->contains(app->processIdentifier()))
        return false;
    if (app->isHidden())
        return false;
    auto launched = app->launchDate();
    return !launched || MainQueue::shared().now() - *launched > 10;
}

std::optional<std::string> DockModel::path(const RunningApplicationRef& app) {
    if (!app || !app->bundlePath())
        return std::nullopt;
    // This text is the key of the running order and the path map and is compared with the pinned
    // entries character by character, so a lookup with another spelling of the path would miss.
    return FileSystem::standardizedPath(*app->bundlePath());
}

// The running app's own name wins over the cached one, so a tile's name can change when its app
// starts or quits.
std::string DockModel::nameFor(const std::string& appPath, const RunningApplicationRef& app) const {
    if (app && app->localizedName())
        return nameWithoutAppSuffix(*app->localizedName());
    return AppDisplayCache::displayName(appPath);
}

std::vector<std::string> DockModel::activeEntries() const { return profiles.active().pinnedPaths; }

// Writes only to the profile store. The tiles follow when the store's change signal reaches
// keepEntriesMatchingProfiles().
void DockModel::writeActiveEntries(const std::vector<std::string>& entries) {
    profiles.setPinnedPaths(entries, profiles.activeID.get());
}

// True tells the caller to stop; the refused attempt has been reported by then, so the caller need
// not do it again.
bool DockModel::refuseWhenLocked() {
    if (!DockNotices::isLayoutLocked())
        return false;
    DockNotices::lockedAttempt();
    return true;
}

void DockModel::scheduleRefresh() {
    if (refreshScheduled)
        return;
    refreshScheduled = true;
    // The flag is cleared before the refresh, not after it, so that a change arriving during the
    // refresh can schedule the next one.
    later(0, [](DockModel& model) {
        model.refreshScheduled = false;
        model.refresh();
    });
}

namespace {

// The running apps that get tiles, and the one per bundle path that launched first.
struct RunningTiles {
    // Can hold several processes of one bundle, while byPath has one for each path.
    std::vector<RunningApplicationRef> kept;
    std::map<std::string, RunningApplicationRef> byPath;
};

RunningTiles runningTiles(Workspace& workspace) {
    RunningTiles running;
    // The dock's own application is left out of the running tiles.
    const std::optional<std::string> ownIdentifier = OwnApp::bundleIdentifier;
    auto& monitor = BackgroundAppMonitor::shared();
    for (const auto& app : workspace.runningApplications.get()) {
        if (!app || !monitor.isRegular(*app) || app->isTerminated() || app->bundleIdentifier() == ownIdentifier)
            continue;
        auto bundle = DockModel::path(app);
        if (!bundle)
            continue;
        running.kept.push_back(app);
        // The list need not come in launch order. If a process launched at second 100 is stored
        // and one of the same bundle launched at 90 follows, the second replaces the first; on
        // equal times the one already stored stays.
        auto [it, inserted] = running.byPath.try_emplace(*bundle, app);
        if (!inserted && launchSeconds(app) < launchSeconds(it->second))
            it->second = app;
    }
    return running;
}

// Apps that quit leave the running order; new ones join its end in the order they launched.
void updateRunningOrder(std::vector<std::string>& runningOrder, RunningTiles& running) {
    // An app that quits and is seen to be gone by a refresh loses its place, and joins the end
    // when it starts again.
    std::erase_if(runningOrder, [&](const std::string& p) { return !running.byPath.contains(p); });
    std::stable_sort(running.kept.begin(), running.kept.end(),
                     [](const auto& a, const auto& b) { return launchSeconds(a) < launchSeconds(b); });
    // Apps already in the order stay where they are, and a second process of a bundle adds
    // nothing. With A and B in the order, B gone, C launched at 10 and D at 20, the result is A,
    // C, D.
    for (const auto& app : running.kept) {
        // The path is certain to exist here, because runningTiles() keeps no app without one.
        auto bundle = *DockModel::path(app);
        if (std::find(runningOrder.begin(), runningOrder.end(), bundle) == runningOrder.end())
            runningOrder.push_back(bundle);
    }
}

bool listed(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The tile of a pinned folder entry, or none when its folder is not stored.
std::optional<DizeDoem> folderItem(const std::string& entry, const std::map<UUID, DockFolder>& folderRecords,
                                   const std::set<UUID>& unavailable) {
    auto id = DockEntry::folderID(entry);
    // An entry that holds no folder id and an id without a stored folder both end up at end(), so
    // one test covers them.
    auto it = id ? folderRecords.find(*id) : folderRecords.end();
    if (it == folderRecords.end())
        return std::nullopt;
    const DockFolder& folder = it->second;
    // An app folder has no path of its own, so "/" fills the field.
    const std::string url = folder.finder() ? folder.finder()->path : "/";
    const std::string name = unavailable.contains(*id) ? folder.name + " (Unavailable)" : folder.name;
    return DizeDoem{entry, DizeDoem::Kind::folder, url, name, true, nullptr};
}

// Looks only at folders named in the given entries. A folder that is stored but not pinned there
// does not keep its apps from getting tiles.
std::set<std::string> appsInFolders(const std::vector<std::string>& entries,
                                    const std::map<UUID, DockFolder>& folderRecords) {
    std::set<std::string> inFolders;
    for (const auto& entry : entries) {
        auto id = DockEntry::folderID(entry);
        auto it = id ? folderRecords.find(*id) : folderRecords.end();
        if (it != folderRecords.end() && it->second.apps())
            inFolders.insert(it->second.apps()->begin(), it->second.apps()->end());
    }
    return inFolders;
}

void publish(DockModel& model, std::vector<DizeDoem> newItems, std::vector<std::string> newOrder) {
    auto& items = model.items;
    auto& pinnedOrder = model.pinnedOrder;
    // Nothing is announced when both lists are equal, so refresh() may be called freely without
    // making the views redraw.
    if (newItems == items.get() && newOrder == pinnedOrder.get())
        return;
    DockTrace::note([&] {
        std::vector<std::string> changed;
        // Lists new tiles and those whose content changed; a removed tile shows only in the two
        // counts. The note must come before newItems is moved from.
        for (const auto& item : newItems) {
            if (std::find(items->begin(), items->end(), item) == items->end())
                changed.push_back(item.name);
        }
        return "dock items: " + std::to_string(items->size()) + " → " + std::to_string(newItems.size()) +
               "; changed: " + quotedNames(changed);
    });
    // The same ids in the same order mean that no tile comes, goes or moves. Only contents differ,
    // such as a pinned app that has started, so the list is replaced without animation. Lists of
    // different lengths compare as unequal.
    const bool sameIDs = std::equal(newItems.begin(), newItems.end(), items->begin(), items->end(),
                                    [](const DizeDoem& a, const DizeDoem& b) { return a.id == b.id; });
    if (sameIDs && newOrder == pinnedOrder.get()) {
        items = std::move(newItems);
        return;
    }
    // Both lists change inside one animation, so that tiles and order move together. The order is
    // assigned only if it differs, which spares its observers an empty change.
    ui::withAnimation(DockSprings::rebuild(), [&] {
        if (newOrder != pinnedOrder.get())
            pinnedOrder = std::move(newOrder);
        items = std::move(newItems);
    });
}

} // namespace

void DockModel::refresh() {
    assertMainThread();
    // Taken once, so that all entries of this refresh are judged against the same moment.
    const Date now = MainQueue::shared().now();
    RunningTiles running = runningTiles(workspace);
    // Has to run before the tiles are appended: afterwards each path in runningOrder is also in
    // byPath, and the append methods rely on that.
    updateRunningOrder(runningOrder, running);
    const auto entries = activeEntries();
    std::vector<DizeDoem> newItems;
    std::vector<std::string> newOrder;
    appendPinnedItems(entries, running.byPath, now, newItems, newOrder);
    if (DockModes::mirrorsMacDock())
        appendMirroredApps(entries, running.byPath, newItems);
    else
        appendRunningApps(entries, running.byPath, newItems);
    publish(*this, std::move(newItems), std::move(newOrder));
}

// Sorts each entry into one of three cases. A stored folder gets a tile and a place in the order,
// an entry that is neither a folder nor a path gets only the place, and an app gets both while it
// runs, exists on disk or is within its grace period. Otherwise the app is left out of both, but
// its entry in the profile is not touched.
void DockModel::appendPinnedItems(const std::vector<std::string>& entries,
                                  const std::map<std::string, RunningApplicationRef>& byPath, Date now,
                                  std::vector<DizeDoem>& newItems, std::vector<std::string>& newOrder) {
    const auto& folderRecords = folders.folders.get();
    const auto& unavailable = folders.unavailable.get();
    for (const auto& entry : entries) {
        if (entry.starts_with(DockEntry::folderPrefix)) {
            // A folder entry without a stored folder falls through to the next test and, not being
            // a path, keeps its place in the order without a tile.
            if (auto folder = folderItem(entry, folderRecords, unavailable)) {
                newItems.push_back(std::move(*folder));
                newOrder.push_back(entry);
                continue;
            }
        }
        if (!entry.starts_with("/")) {
            newOrder.push_back(entry);
            continue;
        }
        auto running = byPath.find(entry);
        const RunningApplicationRef app = running == byPath.end() ? nullptr : running->second;
        // A running app keeps its tile even if its bundle is no longer found at the path.
        if (app || FileSystem::exists(entry)) {
            // The entry was missing and is back, perhaps as another copy of the app, so the icon
            // cached earlier is dropped. erase() returns 0 for an entry that was not missing, and
            // its icon stays.
            if (missingSince.erase(entry))
                iconCache.erase(entry);
            newItems.push_back({entry, DizeDoem::Kind::app, entry, nameFor(entry, app), true, app});
            newOrder.push_back(entry);
            continue;
        }
        if (keepsMissingApp(entry, now)) {
            newItems.push_back({entry, DizeDoem::Kind::app, entry, nameFor(entry, nullptr), true, nullptr});
            newOrder.push_back(entry);
            continue;
        }
        // Does not start the grace period anew: the tile leaves the list with this refresh, and
        // keepsMissingApp() grants a first grace only to an entry that still has a tile.
        missingSince.erase(entry);
    }
}

// A pinned app whose file went away keeps its tile for a grace period, and
// the dock looks again once it is over.
bool DockModel::keepsMissingApp(const std::string& entry, Date now) {
    // The period starts at the recorded time or, the first time the file is missed, now, provided
    // the tile is on show. At construction the list is empty, so a pinned app already missing then
    // gets no grace.
    std::optional<Date> missing;
    if (auto it = missingSince.find(entry); it != missingSince.end())
        missing = it->second;
    else if (std::any_of(items->begin(), items->end(), [&](const DizeDoem& item) { return item.id == entry; }))
        missing = now;
    if (!missing || !(now - *missing < missingGrace))
        return false;
    // Only the first miss records the time and schedules a refresh, so repeated refreshes do not
    // pile up timers. The extra second puts that refresh safely past the limit, where the
    // comparison above fails and the tile goes.
    if (!missingSince.contains(entry)) {
        missingSince[entry] = *missing;
        later(missingGrace + 1, [](DockModel& model) { model.refresh(); });
    }
    return true;
}

// The macOS Dock's recent apps, then the running apps it does not show.
void DockModel::appendMirroredApps(const std::vector<std::string>& entries,
                                   std::map<std::string, RunningApplicationRef>& byPath,
                                   std::vector<DizeDoem>& newItems) {
    // Kept for the activation observer, which refreshes when the recents no longer match this
    // list.
    mirroredRecents = MacDockMirror::recentApps();
    std::vector<std::string> shown = mirroredRecents;
    for (const auto& p : runningOrder) {
        // The subscript adds nothing to the map, since each path in runningOrder has its entry
        // there. Unlike appendRunningApps(), this test does not look into pinned folders.
        if (listed(mirroredRecents, p) || listed(entries, p) || isHiddenBackgroundApp(byPath[p]))
            continue;
        shown.push_back(p);
    }
    for (const auto& p : shown) {
        // Looked up with find() because a recent app need not be running; its tile then has no
        // application attached.
        auto it = byPath.find(p);
        const RunningApplicationRef app = it == byPath.end() ? nullptr : it->second;
        newItems.push_back({p, DizeDoem::Kind::app, p, nameFor(p, app), false, app});
    }
}

// The running apps that are neither pinned nor in a pinned folder.
void DockModel::appendRunningApps(const std::vector<std::string>& entries,
                                  std::map<std::string, RunningApplicationRef>& byPath,
                                  std::vector<DizeDoem>& newItems) {
    // Collected once before the loop, so that the folders are not searched again for each running
    // app.
    const std::set<std::string> inFolders = appsInFolders(entries, folders.folders.get());
    // With A, B and C running, A pinned and B inside a pinned folder, only C gets a tile here,
    // provided it is not a hidden background app.
    for (const auto& p : runningOrder) {
        const auto& app = byPath[p];
        if (listed(entries, p) || inFolders.contains(p) || isHiddenBackgroundApp(app))
            continue;
        newItems.push_back({p, DizeDoem::Kind::app, p, nameFor(p, app), false, app});
    }
}

} // namespace harbex
