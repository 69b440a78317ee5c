/*
 * Gathers badge texts, progress and calls for attention by app path and publishes them for the
 * dock's tiles. start() connects the notices of change and each of them ends in read(), which
 * chooses the source: the launcher entries when they are listening, otherwise a walk of the macOS
 * Dock on the queue whose result is applied back on the main thread. New values are compared with
 * the published ones and set only when they differ. Callbacks reach the object through a weak
 * handle, so they may outlive it.
 */
#include "Dock/System/DockBadges.h"

#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopApps.h"
#include "Platform/LauncherEntries.h"
#include "Platform/MacDockElements.h"
#include "Platform/Permissions.h"
#include "Platform/URLComponents.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <filesystem>

namespace harbex {

namespace {

// Held by pointer so that resetShared() can destroy the object; the next shared() then makes a new
// one, which reads nothing until start() is called on it.
std::unique_ptr<DockBadges>& sharedBadges() {
    static std::unique_ptr<DockBadges> badges;
    return badges;
}

// canonical() fails for a path that doesn't exist, and the path then comes back unchanged. Callers
// store a value under both forms, so the second key is then simply the first again.
std::string resolvedLinks(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    return error ? path : canonical.string();
}

} // namespace

DockBadges& DockBadges::shared() {
    auto& badges = sharedBadges();
    if (!badges)
        badges = std::make_unique<DockBadges>();
    return *badges;
}

void DockBadges::resetShared() { sharedBadges().reset(); }

DockBadges::DockBadges(Workspace* workspace) : workspace(workspace) {}

// Expires the weak handles before any member is torn down, so a callback that is still queued
// finds no owner and does nothing.
DockBadges::~DockBadges() { self.reset(); }

void DockBadges::start() {
    if (started)
        return;
    started = true;
    read();
    // The object isn't owned by a shared_ptr itself, so callbacks watch this small handle that
    // holds its address.
    std::weak_ptr<DockBadges*> weak = self;
    // Puts the read in a later turn of the main queue instead of running it inside the notice.
    // Notices aren't merged: each one posts its own read.
    auto readSoon = [weak] {
        MainQueue::shared().post([weak] {
            if (auto badges = weak.lock())
                (*badges)->read();
        });
    };
    // A desktop app's badge shows as soon as it publishes it.
    desktopUpdates = LauncherEntries::shared().changed.connect(readSoon);
    // So does a window that starts or stops asking for attention.
    windowUpdates = WindowServer::shared().accessibilityNotification.connect(
        [readSoon](pid_t, const std::string& name, std::uint32_t) {
            if (name == WindowServer::attentionChanged)
                readSoon();
        });
    // The badges' setting turned on or off.
    settingUpdates = observeSettingsOnMainQueue(*UserDefaults::standard(), {&DockSettings::showBadges}, [weak] {
        if (auto badges = weak.lock())
            (*badges)->read();
    });
    // An app that launches or quits brings or takes its windows' calls and its badge.
    auto& apps = workspace ? *workspace : Workspace::shared();
    for (const char* name :
         {WorkspaceNotification::didLaunchApplication, WorkspaceNotification::didTerminateApplication})
        apps.notificationCenter
            .observe(name,
                     [weak](const Notification&) {
                         if (auto badges = weak.lock())
                             (*badges)->read();
                     })
            .store(appUpdates);
    // A desktop's apps publish their badges; Accessibility's walk of the macOS
    // Dock sees a changed label only by looking again.
    if (LauncherEntries::shared().isListening())
        return;
    // Reached only when the launcher entries weren't listening at the start. read() itself asks
    // again at each tick which source to use.
    timer = MainQueue::shared().scheduleRepeating(interval, tolerance, [weak] {
        if (auto badges = weak.lock())
            (*badges)->read();
    });
}

// Runs at every tick while the badges are off or can't be read, so it sets only what still holds
// something. Attention is left alone, as it doesn't depend on the badges.
void DockBadges::emptyLabels() {
    if (!labels.get().empty())
        labels.set({});
    if (!progress.get().empty())
        progress.set({});
}

// One window that demands attention is enough for its app. Apps without a bundle path or already
// terminated are passed over, and both path forms go in so that a tile finds its app by either.
std::set<std::string> DockBadges::windowAttention() const {
    std::set<std::string> found;
    auto& apps = workspace ? *workspace : Workspace::shared();
    for (const auto& app : apps.runningApplications.get()) {
        const auto path = app->bundlePath();
        if (!path || app->isTerminated())
            continue;
        const auto windows = WindowServer::shared().windows(app->processIdentifier());
        if (std::any_of(windows.begin(), windows.end(), [](const SimulatedWindow& w) { return w.demandsAttention; })) {
            const std::string standardized = FileSystem::standardizedPath(*path);
            found.insert(standardized);
            found.insert(resolvedLinks(standardized));
        }
    }
    return found;
}

void DockBadges::publishAttention(std::set<std::string> paths) {
    if (paths != attention.get())
        attention.set(std::move(paths));
}

// The order matters: attention is gathered first because it is published even with the badges off,
// then the setting is checked, then the launcher entries, and only after those the macOS Dock with
// its permission and its process.
void DockBadges::read() {
    // Asking for attention is no badge: it shows whatever the badges' setting.
    auto asking = windowAttention();
    if (!DockSettings::showBadges.get(*UserDefaults::standard())) {
        emptyLabels();
        // An app may ask through a window and through its entry at once; merging sets keeps one
        // copy of its path.
        if (LauncherEntries::shared().isListening())
            asking.merge(desktopAttention(LauncherEntries::shared().entries()));
        publishAttention(std::move(asking));
        return;
    }
    // Keeps at most one walk in flight: when a walk takes longer than the interval, ticks pass by
    // instead of piling up on the queue.
    if (reading)
        return;
    if (LauncherEntries::shared().isListening()) {
        const auto entries = LauncherEntries::shared().entries();
        auto found = desktopBadges(entries);
        if (found != labels.get())
            labels.set(std::move(found));
        auto shown = desktopProgress(entries);
        if (shown != progress.get())
            progress.set(std::move(shown));
        asking.merge(desktopAttention(entries));
        publishAttention(std::move(asking));
        return;
    }
    // Published before the permission check, since windows' calls for attention don't come from
    // the walk.
    publishAttention(std::move(asking));
    if (Permissions::shared().status(Permission::accessibility) != PermissionStatus::allowed) {
        emptyLabels();
        return;
    }
    auto& apps = workspace ? *workspace : Workspace::shared();
    auto docks = apps.runningApplicationsWithIdentifier("com.apple.dock");
    if (docks.empty()) {
        emptyLabels();
        return;
    }
    reading = true;
    std::weak_ptr<DockBadges*> weak = self;
    // The process id is copied and badges() is static, so the work on the queue touches no member.
    // The flag and the labels change only in the second function, on the main thread, and an empty
    // result from a failed walk clears the labels too.
    queue.asyncThenMain([pid = docks.front()->processIdentifier()] { return badges(pid); },
                        [weak](std::map<std::string, std::string> found) {
                            auto owner = weak.lock();
                            if (!owner)
                                return;
                            (*owner)->reading = false;
                            if (found != (*owner)->labels.get())
                                (*owner)->labels.set(std::move(found));
                        });
}

// Looks the path up as given, without normalizing it; it is found when it equals the standardized
// or the link-resolved form stored by the readers.
std::optional<std::string> DockBadges::label(const std::string& path) const {
    const auto& current = labels.get();
    auto it = current.find(path);
    if (it == current.end())
        return std::nullopt;
    return it->second;
}

std::optional<double> DockBadges::progressOf(const std::string& path) const {
    const auto& current = progress.get();
    auto it = current.find(path);
    if (it == current.end())
        return std::nullopt;
    return it->second;
}

bool DockBadges::asksForAttention(const std::string& path) const { return attention.get().contains(path); }

// Runs off the main thread. A tile at /Applications/A.app labelled "3" gives that path the text
// "3"; if the path is a link to /Other/A.app, that path gets "3" as well. Tiles without a label, a
// URL or a file path are left out, and a later tile with the same path replaces an earlier one.
std::map<std::string, std::string> DockBadges::badges(pid_t dockProcess) {
    std::map<std::string, std::string> found;
    auto lists = MacDockElements::children(dockProcess);
    if (!lists)
        return found;
    for (const auto& list : *lists) {
        for (const auto& tile : list.tiles) {
            if (!tile.statusLabel || tile.statusLabel->empty() || !tile.url)
                continue;
            auto path = URLText::filePath(*tile.url);
            if (!path)
                continue;
            const std::string standardized = FileSystem::standardizedPath(*path);
            found[standardized] = *tile.statusLabel;
            found[resolvedLinks(standardized)] = *tile.statusLabel;
        }
    }
    return found;
}

// An entry counts only when it has a badge text and its id is in the catalogue of desktop apps,
// because the catalogue supplies the path used as the key.
std::map<std::string, std::string> DockBadges::desktopBadges(const std::map<std::string, LauncherEntryState>& entries) {
    std::map<std::string, std::string> found;
    const auto catalogue = DesktopApps::shared();
    for (const auto& [id, state] : entries) {
        auto text = LauncherEntries::badgeText(state);
        const DesktopApp* app = catalogue->app(id);
        if (!text || !app)
            continue;
        const std::string standardized = FileSystem::standardizedPath(app->entry.path);
        found[standardized] = *text;
        found[resolvedLinks(standardized)] = *text;
    }
    return found;
}

double DockBadges::badgeSize(double iconLength) { return std::max(12.0, 0.3 * iconLength); }

double DockBadges::numericValue(const std::string& text) { return LenientNumber::real(text).value_or(0); }

} // namespace harbex

namespace harbex {

// The test is for a missing value, not for zero: an app that shows a progress of 0 is still
// entered, so progressOf() can tell it from an app that shows none.
std::map<std::string, double> DockBadges::desktopProgress(const std::map<std::string, LauncherEntryState>& entries) {
    std::map<std::string, double> found;
    const auto catalogue = DesktopApps::shared();
    for (const auto& [id, state] : entries) {
        auto shown = LauncherEntries::shownProgress(state);
        const DesktopApp* app = catalogue->app(id);
        if (!shown || !app)
            continue;
        const std::string standardized = FileSystem::standardizedPath(app->entry.path);
        found[standardized] = *shown;
        found[resolvedLinks(standardized)] = *shown;
    }
    return found;
}

std::set<std::string> DockBadges::desktopAttention(const std::map<std::string, LauncherEntryState>& entries) {
    std::set<std::string> found;
    const auto catalogue = DesktopApps::shared();
    for (const auto& [id, state] : entries) {
        const DesktopApp* app = catalogue->app(id);
        if (!state.urgent || !app)
            continue;
        const std::string standardized = FileSystem::standardizedPath(app->entry.path);
        found.insert(standardized);
        found.insert(resolvedLinks(standardized));
    }
    return found;
}

} // namespace harbex
