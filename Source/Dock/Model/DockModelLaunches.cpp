/*
 * Opens Dock items and follows an app from the click to the front, including a relaunch after it
 * quits. open acts on the app's lifecycle: a fresh start goes through beginLaunch and
 * openApplication, while a click on a quitting app waits in relaunchAfterQuit for appTerminated.
 * launches holds the launch animation, transient a temporary state that overrides what the process
 * reports, and wantsFront the app clicked last. Timers check that what they were set for still
 * holds before they change anything. Icons are built and cached here too.
 */
#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Core/DockNotices.h"
#include "Dock/Launchpad/OwnApp.h"
#include "Dock/Model/AppActivator.h"
#include "Dock/Model/DockFolderIcon.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockTrace.h"
#include "Dock/Model/SystemBeep.h"
#include "Platform/Workspace.h"

#include <filesystem>

namespace harbex {

void DockModel::open(const DizeDoem& item) {
    if (item.kind == DizeDoem::Kind::trash) {
        workspace.open(trashURL);
        return;
    }
    if (item.kind == DizeDoem::Kind::folder) {
        auto folder = folders.folder(item.id);
        // A Finder entry can also stand for a single file, which is opened directly instead of
        // being shown as a folder.
        if (folder && folder->finder() && folder->finder()->isFile.value_or(false)) {
            auto location = folder->finder()->locate();
            if (location.kind == FinderFolder::Location::Kind::found)
                workspace.open(location.path);
            else
                SystemBeep::play();
            return;
        }
        if (onOpenFolder)
            onOpenFolder(item);
        return;
    }

    // The item passed in may be older than the current list, and its runningApp with it. The shown
    // item with the same id wins; if there is none, the passed one is used.
    DizeDoem fresh = item;
    for (const auto& shown : items.get()) {
        if (shown.id == item.id) {
            fresh = shown;
            break;
        }
    }
    if (OwnApp::isHarbex(fresh.url)) {
        if (services.showSettings)
            services.showSettings();
        return;
    }
    const AppLifecycleState state = lifecycle(fresh);
    DockTrace::mark("click " + item.id);
    DockTrace::note([&] { return "click " + item.name + ": " + std::string(caseName(state)); });
    const std::string& appPath = fresh.id;
    // Recorded before any open request, because ensureFront does nothing without it. A click
    // during a launch only renews this time.
    wantsFront = WantsFront{appPath, MainQueue::shared().now()};
    switch (state) {
    case AppLifecycleState::notRunning:
        beginLaunch(appPath, std::nullopt);
        openApplication(fresh.url, appPath);
        return;
    case AppLifecycleState::launching: return;
    case AppLifecycleState::hidden:
        if (fresh.runningApp)
            fresh.runningApp->unhide();
        [[fallthrough]];
    case AppLifecycleState::running:
    case AppLifecycleState::activating:
        setTransient(AppLifecycleState::activating, appPath, activatingTimeout);
        openApplication(fresh.url, appPath);
        return;
    // The app cannot be opened while it is quitting, so the url waits until appTerminated picks it
    // up or the terminating state times out.
    case AppLifecycleState::terminating: relaunchAfterQuit[appPath] = fresh.url; return;
    }
}

void DockModel::openApplication(const std::string& url, const std::string& appPath) {
    Weak weak = self;
    workspace.openApplication(
        url, OpenConfiguration{.activates = true},
        [weak, appPath](RunningApplicationRef app, std::optional<Error> error) {
            auto* model = alive(weak);
            if (!model)
                return;
            DockTrace::elapsed("click " + appPath, [&] {
                return std::string("openApplication answered") + (error ? " with an error" : "");
            });
            if (error) {
                // The launch animation and the activating state are both dropped at once, since no
                // process will arrive to end them.
                model->endLaunch(appPath, std::nullopt, true);
                model->setTransient(std::nullopt, appPath, 0);
                SystemBeep::play();
                // Said, not only heard: the beep alone leaves the user guessing why nothing opened.
                DockNotices::post(DockNotice{UUID::random(), error->message, std::nullopt});
                return;
            }
            if (app) {
                // Fills in the process id only if the launch is still recorded and has none, so
                // one that was learned earlier is not overwritten.
                if (auto it = model->launches->find(appPath); it != model->launches->end() && !it->second.pid) {
                    model->launches.modify([&](auto& table) { table[appPath].pid = app->processIdentifier(); });
                }
                // An app that is still starting is not brought forward from here.
                if (app->isFinishedLaunching())
                    model->ensureFront(appPath, app, 0.2);
            }
        });
}

// Records a launch that was either clicked, without a process id, or noticed, with one. A launch
// already recorded is not restarted; it only gains a missing process id.
void DockModel::beginLaunch(const std::string& appPath, std::optional<pid_t> pid) {
    if (pid) {
        for (const auto& item : items.get()) {
            if (item.id != appPath)
                continue;
            const auto& app = item.runningApp;
            // The item already has another process that is up and running, so a further process of
            // the same app does not start the animation again.
            if (app && app->processIdentifier() != *pid && !app->isTerminated() && app->isFinishedLaunching())
                return;
            break;
        }
    }
    if (auto it = launches->find(appPath); it != launches->end()) {
        if (!it->second.end && !it->second.pid && pid)
            launches.modify([&](auto& table) { table[appPath].pid = pid; });
        return;
    }
    const Date start = MainQueue::shared().now();
    launches.modify([&](auto& table) { table[appPath] = LaunchPhase{start, std::nullopt, pid}; });
    later(launchLimit, [appPath, start](DockModel& model) {
        auto it = model.launches->find(appPath);
        // The start time identifies the launch. If this one ended and another began before the
        // limit, the times differ and the newer launch is left alone.
        if (it != model.launches->end() && it->second.start == start && !it->second.end)
            model.endLaunch(appPath, std::nullopt, false);
    });
}

// Ends a launch once; later calls find end set and return. If both process ids are known they must
// match, so another process of the same app cannot end this launch.
void DockModel::endLaunch(const std::string& appPath, std::optional<pid_t> pid, bool immediately) {
    auto it = launches->find(appPath);
    if (it == launches->end() || it->second.end)
        return;
    if (pid && it->second.pid && *pid != *it->second.pid)
        return;
    if (immediately) {
        launches.modify([&](auto& table) { table.erase(appPath); });
        return;
    }
    const Date now = MainQueue::shared().now();
    LaunchPhase phase = it->second;
    phase.end = now;
    launches.modify([&](auto& table) { table[appPath] = phase; });
    const double period = LaunchAnimations::period(LaunchAnimations::current());
    // The entry stays until the animation has played out. If animationEnd lies 0.4 seconds ahead
    // it is erased after 0.45; if it has already passed, after 0.05.
    const double left = std::max(0.0, phase.animationEnd(period) - now);
    later(left + 0.05, [appPath, start = phase.start](DockModel& model) {
        auto found = model.launches->find(appPath);
        if (found != model.launches->end() && found->second.start == start)
            model.launches.modify([&](auto& table) { table.erase(appPath); });
    });
}

void DockModel::ensureFront(const std::string& appPath, const RunningApplicationRef& app, double after) {
    // A click counts for 15 seconds. For an app clicked at second 100, calls from second 115 on do
    // nothing, so a slow start does not take the front long afterwards.
    if (!wantsFront || wantsFront->path != appPath || MainQueue::shared().now() - wantsFront->at >= 15)
        return;
    later(after, [appPath, app](DockModel& model) {
        // Checked again after the delay, because the user may have clicked another app or this one
        // may have quit.
        if (!model.wantsFront || model.wantsFront->path != appPath || !app || app->isTerminated())
            return;
        // One click brings the app forward at most once, so the wish is used up even when the app
        // is already active.
        model.wantsFront.reset();
        if (app->isActive())
            return;
        DockTrace::note(
            [&] { return "bringing " + app->localizedName().value_or(appPath) + " forward (activation was ignored)"; });
        AppActivator::bringForward(app);
    });
}

void DockModel::appTerminated(const std::string& appPath, pid_t pid) {
    endLaunch(appPath, pid, true);
    for (const auto& item : items.get()) {
        // Another process of the same app is still shown, so the state kept under this path
        // belongs to it and stays.
        if (item.id == appPath && item.runningApp && item.runningApp->processIdentifier() != pid) {
            scheduleRefresh();
            return;
        }
    }
    if (transient->contains(appPath))
        setTransient(std::nullopt, appPath, 0);
    if (auto it = relaunchAfterQuit.find(appPath); it != relaunchAfterQuit.end()) {
        // Copied before the erase, which destroys the string the iterator points to. The entry
        // goes first so that one click leads to a single relaunch.
        const std::string url = it->second;
        relaunchAfterQuit.erase(it);
        beginLaunch(appPath, std::nullopt);
        openApplication(url, appPath);
    }
    scheduleRefresh();
}

// Sets or clears the temporary state for an app. With a timeout of zero or less, a state stays
// until another call replaces or clears it.
void DockModel::setTransient(std::optional<AppLifecycleState> state, const std::string& appPath, double timeout) {
    auto it = transient->find(appPath);
    if (!state && it == transient->end())
        return;
    // Each call makes earlier timers outdated. If activating is set with stamp 5 and again with
    // stamp 6, the first timer finds 6 and returns, so the state lasts the full time from the
    // second call.
    const std::uint64_t stamp = ++lastStamp;
    if (state)
        transientStamps[appPath] = stamp;
    else
        transientStamps.erase(appPath);
    // Setting the same state again renews the stamp and the timer but does not modify the table.
    if (!(state && it != transient->end() && it->second == *state)) {
        transient.modify([&](auto& table) {
            if (state)
                table[appPath] = *state;
            else
                table.erase(appPath);
        });
    }
    if (!state || timeout <= 0)
        return;
    later(timeout, [appPath, stamp, set = *state](DockModel& model) {
        auto own = model.transientStamps.find(appPath);
        if (own == model.transientStamps.end() || own->second != stamp)
            return;
        model.transientStamps.erase(own);
        model.transient.modify([&](auto& table) { table.erase(appPath); });
        // The quit did not come through in time, so the waiting relaunch is dropped; otherwise a
        // much later quit would start the app again.
        if (set == AppLifecycleState::terminating)
            model.relaunchAfterQuit.erase(appPath);
    });
}

void DockModel::windowMinimized(pid_t pid) {
    for (const auto& item : items.get()) {
        if (!item.runningApp || item.runningApp->processIdentifier() != pid)
            continue;
        const std::string id = item.id;
        minimizeNods.modify([&](auto& table) { table[id] = MainQueue::shared().now() + 0.18; });
        later(1.0, [id](DockModel& model) {
            auto found = model.minimizeNods->find(id);
            // After one second the stored time is 0.82 seconds old and the entry goes. If the
            // window is minimized again 0.6 seconds after the first time, the first timer sees an
            // age of only 0.22 and leaves the entry to the second.
            if (found != model.minimizeNods->end() && MainQueue::shared().now() - found->second > 0.5)
                model.minimizeNods.modify([&](auto& table) { table.erase(id); });
        });
        return;
    }
}

// The order matters: a temporary state comes first, then a launch not yet ended, and only then
// what the process itself reports. This way a click shows its effect before the process catches
// up.
AppLifecycleState DockModel::lifecycle(const DizeDoem& item) const {
    if (auto it = transient->find(item.id); it != transient->end())
        return it->second;
    if (auto it = launches->find(item.id); it != launches->end() && !it->second.end)
        return AppLifecycleState::launching;
    const auto& app = item.runningApp;
    if (!app || app->isTerminated())
        return AppLifecycleState::notRunning;
    if (!app->isFinishedLaunching())
        return AppLifecycleState::launching;
    return app->isHidden() ? AppLifecycleState::hidden : AppLifecycleState::running;
}

// Folder and trash pictures are asked for on each call, since their look depends on changing
// contents. Other icons are cached by item id, so a changed customization shows only once that
// cache entry is gone.
DockImageRef DockModel::icon(const DizeDoem& item) {
    if (item.kind == DizeDoem::Kind::folder) {
        auto folder = folders.folder(item.id);
        if (!folder)
            return std::make_shared<const DockImage>(DockImage{DockImage::Kind::empty, {}, Size{256, 256}});
        return DockFolderIcon::image(*folder, 256);
    }
    if (item.kind == DizeDoem::Kind::trash)
        return trashIcon(trashIsFull.get());
    if (auto it = iconCache.find(item.id); it != iconCache.end())
        return it->second;
    std::error_code error;
    auto resolved = std::filesystem::weakly_canonical(item.id, error);
    // The picture is read from the resolved path, or from the id if resolving fails, but
    // customization and cache both use the id as it stands.
    DockPicture picture = DockFolderIcon::fileIcon(error ? item.id : resolved.string());
    picture.customization = AppIconCustomizations::shared().customization(item.id);
    // Drawn once here, with every filter, when the image side is installed; the
    // tile then shows the result as it is.
    const auto& render = AppIconCustomizations::renderer();
    if (render && !(picture.customization == AppIconCustomization{})) {
        // If the renderer returns nothing, the plain picture is kept along with its customization.
        if (auto drawn = render(picture.encoded, picture.customization))
            picture = DockPicture::Image(std::move(drawn));
    }
    auto image =
        std::make_shared<const DockImage>(DockImage{DockImage::Kind::tile, {std::move(picture)}, Size{256, 256}});
    iconCache[item.id] = image;
    return image;
}

} // namespace harbex
