/*
 * Watches other regular apps through accessibility notifications and shortens windows that reach
 * beyond the usable area. Each notification is posted to the main queue; a miniaturized window is
 * announced at once, while other changes go to windowChanged(), which gathers a window's burst
 * under one key and restarts its timer. settle() waits until the mouse button is up and passes the
 * window to trim(), which computes the new frame with trimmed() and asks the app for it.
 * `pending`, `asked` and `refused` record per window how far that exchange has got.
 */
#include "Dock/Window/DockWorkArea.h"

#include "Foundation/Log.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Platform/ScreenCapture.h"
#include "Platform/Workspace.h"
#include "UI/Services.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace harbex {

namespace {
std::unique_ptr<DockWorkArea>& sharedArea() {
    static std::unique_ptr<DockWorkArea> area;
    return area;
}

// Rounds to whole points, for the log only.
std::string describeRect(const Rect& r) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.0f, %.0f, %.0f, %.0f)", r.minX(), r.minY(), r.width(), r.height());
    return text;
}

bool settingOn() { return DockSettings::keepWindowsClear.get(*UserDefaults::standard()); }
} // namespace

DockWorkArea& DockWorkArea::shared() {
    auto& area = sharedArea();
    if (!area)
        area = std::make_unique<DockWorkArea>();
    return *area;
}

void DockWorkArea::resetShared() { sharedArea().reset(); }

DockWorkArea::DockWorkArea(Services services)
    : ax(services.accessibility ? *services.accessibility : AppAccessibility::shared()),
      workspace(services.workspace ? *services.workspace : Workspace::shared()),
      mouseButtonDown(std::move(services.mouseButtonDown)), firstScreenHeight(std::move(services.firstScreenHeight)),
      self(std::make_shared<DockWorkArea*>(this)) {
    // Gives null when the notification carries no app, which both users of it check.
    auto appOf = [](const Notification& note) -> RunningApplicationRef {
        auto app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey);
        return app ? *app : nullptr;
    };
    workspace.notificationCenter
        .observe(WorkspaceNotification::didLaunchApplication,
                 [this, appOf](const Notification& note) {
                     if (auto app = appOf(note)) {
                         watch(app);
                         // Looks over the windows an app opens while it starts, in two passes,
                         // without relying on a notification for each of them.
                         trimWindows(app->processIdentifier(), {0.3, 1.2});
                     }
                 })
        .store(workspaceTokens);
    workspace.notificationCenter
        .observe(WorkspaceNotification::didTerminateApplication,
                 [this, appOf](const Notification& note) {
                     if (auto app = appOf(note))
                         observers.erase(app->processIdentifier());
                 })
        .store(workspaceTokens);
    // Nothing here is told when the setting or the Accessibility permission changes, so both are
    // checked again whenever the user switches apps.
    workspace.notificationCenter
        .observe(WorkspaceNotification::didActivateApplication, [this](const Notification&) { syncWatching(); })
        .store(workspaceTokens);
}

DockWorkArea::~DockWorkArea() {
    // Only the settle timers have handles to cancel; the delayed passes of trimWindows() find the
    // weak pointer empty instead.
    for (auto& [key, entry] : pending)
        entry.work.cancel();
}

bool DockWorkArea::isActive() const { return settingOn() && ax.isTrusted() && area.has_value(); }

bool DockWorkArea::buttonDown() const { return mouseButtonDown && mouseButtonDown(); }

// The height that flips between accessibility coordinates and the bottom-left ones of `area`; 0
// when there is no screen.
double DockWorkArea::screenHeight() const {
    if (firstScreenHeight)
        return firstScreenHeight();
    auto screens = Screens::list();
    return screens.empty() ? 0 : screens.front().frame.height();
}

void DockWorkArea::syncWatching() {
    const bool active = isActive();
    // `wasActive` is empty at first, so the first call logs either state and later calls log only
    // a change.
    if (!wasActive || *wasActive != active) {
        wasActive = active;
        Log::make("WorkArea")
            .notice(std::string("keeping windows clear: ") + (active ? "on" : "off") + " (setting " +
                    (settingOn() ? "1" : "0") + ", Accessibility " + (ax.isTrusted() ? "1" : "0") + ", usable " +
                    (area ? describeRect(area->usable) : "none") + ")");
    }
    // Dropping the observers lets watch() register every app afresh once the permission is back,
    // since it skips pids it already has. With only the setting off or no area, they stay, because
    // minimized windows are still announced.
    if (!ax.isTrusted()) {
        observers.clear();
        return;
    }
    for (const auto& app : workspace.runningApplications.get())
        watch(app);
}

void DockWorkArea::watch(const RunningApplicationRef& app) {
    // Skips this process and apps already observed, so syncWatching() can run over the whole list
    // again and again.
    if (!app || !ax.isTrusted() || app->activationPolicy() != ActivationPolicy::regular ||
        app->processIdentifier() == getpid() || observers.contains(app->processIdentifier()))
        return;
    std::weak_ptr<DockWorkArea*> weak = self;
    observers[app->processIdentifier()] =
        ax.observe(app->processIdentifier(), [weak](const std::string& name, const AXElement& element) {
            static const std::set<std::string> watched{"AXWindowResized", "AXWindowMoved", "AXWindowCreated",
                                                       "AXWindowMiniaturized"};
            if (!watched.contains(name))
                return;
            // Accessibility callbacks arrive on the main run loop.
            MainQueue::shared().post([weak, name, element] {
                if (auto area = weak.lock())
                    (*area)->notification(name, element);
            });
        });
}

void DockWorkArea::notification(const std::string& name, const AXElement& element) {
    if (name == "AXWindowMiniaturized") {
        windowMinimized(element);
        return;
    }
    // Comes after the miniaturized case, which must go through even while trimming is inactive.
    if (isActive())
        windowChanged(element, name == "AXWindowCreated", name == "AXWindowResized");
}

void DockWorkArea::windowChanged(const AXElement& element, bool created, bool resized) {
    // The app's own window field stands in when no window number can be had; trim() builds its key
    // the same way.
    const Key key{element.pid, ax.windowNumber(element).value_or(element.window)};
    // A created window counts as resized, so that settle() does not take it for a dragged one when
    // the button happens to be down.
    Pending entry{element, {}, resized || created, false};
    // A later notification of the burst replaces the timer but keeps what was learned: one resize
    // marks the whole burst as resized, and a drag stays a drag.
    if (auto it = pending.find(key); it != pending.end()) {
        it->second.work.cancel();
        entry.element = it->second.element;
        entry.resized = entry.resized || it->second.resized;
        entry.dragged = it->second.dragged;
    } else {
        // The button is sampled at the first notification of a burst; settle() adds a drag it sees
        // later.
        entry.dragged = buttonDown();
    }
    std::weak_ptr<DockWorkArea*> weak = self;
    // The delay runs from the latest notification. A window created at 0 s and resized at 0.1 s
    // settles at 0.3 s, not at 0.35 s.
    entry.work = MainQueue::shared().postAfter(created ? createdSettleDelay : settleDelay, [weak, key] {
        if (auto area = weak.lock())
            (*area)->settle(key);
    });
    pending[key] = std::move(entry);
}

void DockWorkArea::settle(const Key& key) {
    auto it = pending.find(key);
    if (it == pending.end())
        return;
    // While the button is held the entry stays in `pending` and is checked again every 0.15 s, so
    // a window is not shortened under the user's hand.
    if (buttonDown()) {
        it->second.dragged = true;
        std::weak_ptr<DockWorkArea*> weak = self;
        it->second.work = MainQueue::shared().postAfter(buttonHeldRecheck, [weak, key] {
            if (auto area = weak.lock())
                (*area)->settle(key);
        });
        return;
    }
    // Copied because erasing invalidates `it`. With the entry gone, the notifications that the new
    // frame causes start a burst of their own.
    const Pending entry = it->second;
    pending.erase(it);
    // A window the user moved with the mouse stays where it was put.
    if (entry.dragged && !entry.resized)
        return;
    // A window resized with the mouse does get here: only a pure move is exempt.
    trim(entry.element);
}

void DockWorkArea::trimWindows(pid_t pid, const std::vector<double>& delays) {
    std::weak_ptr<DockWorkArea*> weak = self;
    for (double delay : delays) {
        MainQueue::shared().postAfter(delay, [weak, pid] {
            auto area = weak.lock();
            if (!area)
                return;
            DockWorkArea& self = **area;
            // Checked when the delay is over, as the app may have quit or the setting changed.
            // With the button down this pass is dropped, not repeated.
            if (!self.isActive() || !self.observers.contains(pid) || self.buttonDown())
                return;
            for (const auto& window : self.ax.windows(pid).value_or(std::vector<AXElement>{}))
                self.trim(window);
        });
    }
}

std::optional<Rect> DockWorkArea::trimmed(const Rect& F, const Area& area) {
    const Rect& S = area.screen;
    const Rect& U = area.usable;
    // Windows centred on another screen, or wholly outside the usable part, are left alone.
    if (!S.contains(F.center()) || !F.intersects(U))
        return std::nullopt;
    Rect N = F;
    // With a usable area from y 80 to 875, a window from y 20 to 620 gets its bottom raised to 80
    // and its height cut from 600 to 540; its top stays at 620.
    if (F.minY() < U.minY() - 1 && F.maxY() > U.minY() + 100) {
        N.origin.y = U.minY();
        N.size.height = F.maxY() - U.minY();
    }
    // Measured from `N`, whose bottom may just have moved. A window from 20 to 890 first becomes
    // 80 to 890, then gets the height 875 - 80 = 795. The horizontal edges follow the same
    // pattern.
    if (F.maxY() > U.maxY() + 1 && F.minY() < U.maxY() - 100)
        N.size.height = U.maxY() - N.minY();
    if (F.minX() < U.minX() - 1 && F.maxX() > U.minX() + 100) {
        N.origin.x = U.minX();
        N.size.width = F.maxX() - U.minX();
    }
    if (F.maxX() > U.maxX() + 1 && F.minX() < U.maxX() - 100)
        N.size.width = U.maxX() - N.minX();
    if (N == F)
        return std::nullopt;
    return N;
}

void DockWorkArea::trim(const AXElement& element) {
    if (!area)
        return;
    auto F = frame(element);
    if (!F || !isStandardWindow(element))
        return;
    const Key key{element.pid, ax.windowNumber(element).value_or(element.window)};
    auto near = [](const Rect& a, const Rect& b) {
        return std::abs(a.minX() - b.minX()) <= 1 && std::abs(a.minY() - b.minY()) <= 1 &&
               std::abs(a.width() - b.width()) <= 1 && std::abs(a.height() - b.height()) <= 1;
    };
    // A window manager takes a new frame in its own time, and may refuse it or
    // choose another: what the window has when it next changes is what is told.
    if (auto it = asked.find(key); it != asked.end()) {
        const Asked request = it->second;
        // Within 1 point counts as taken, since an app may round the frame.
        if (near(*F, request.to)) {
            asked.erase(it);
            Log::make("WorkArea")
                .notice("trimmed a window from " + describeRect(request.from) + " to " + describeRect(*F));
            return;
        }
        // Changes that were on their way before the answer are no answer.
        if (MainQueue::shared().now() - request.at < answerWait)
            return;
        asked.erase(it);
        Log::make("WorkArea")
            .info("a window stays at " + describeRect(*F) + " rather than " + describeRect(request.to));
        refused[key] = request.to;
    }
    auto N = trimmed(*F, *area);
    if (!N)
        return;
    // Keeps a window that will not take this frame from being asked for it at every change. A
    // target that differs by more than 1 point is asked for anew.
    if (auto it = refused.find(key); it != refused.end() && near(it->second, *N))
        return;
    asked[key] = {*F, *N, MainQueue::shared().now()};
    setFrame(*N, element);
}

std::optional<Rect> DockWorkArea::frame(const AXElement& element) const {
    auto position = ax.position(element);
    auto size = ax.size(element);
    if (!position || !size)
        return std::nullopt;
    // Accessibility measures y down from the top to the window's top edge. On a screen 900 high, a
    // window at y 280 with height 600 has its bottom at 900 - 280 - 600 = 20.
    return Rect(position->x, screenHeight() - position->y - size->height, size->width, size->height);
}

void DockWorkArea::setFrame(const Rect& N, const AXElement& element) {
    // The reverse of frame(): an upper edge at 620 on a screen 900 high becomes y 280.
    ax.setFrame(element, {N.minX(), screenHeight() - N.maxY()}, N.size);
}

bool DockWorkArea::isStandardWindow(const AXElement& element) const {
    // The subrole must be reported and match, whereas only a plain true for full screen or
    // minimized rules a window out.
    return ax.subrole(element) == std::optional<std::string>("AXStandardWindow") && ax.isFullScreen(element) != true &&
           ax.isMinimized(element) != true;
}

void DockWorkArea::windowMinimized(const AXElement& element) {
    if (ax.role(element) != std::optional<std::string>("AXWindow"))
        return;
    auto pid = ax.processIdentifier(element);
    auto size = ax.size(element);
    // The same minimum size as for put-away windows in the background app reading, which keeps
    // small panels from being announced.
    if (!pid || !size || size->width < 120 || size->height < 80)
        return;
    NotificationCenter::shared().post(windowMinimizedNotification, {{"pid", std::int32_t(*pid)}});
}

void DockWorkArea::explainPermissionOnce() {
    auto defaults = UserDefaults::standard();
    if (!DockSettings::keepWindowsClear.get(*defaults) || AppAccessibility::shared().isTrusted() ||
        DockSettings::keepWindowsClearPermissionExplained.boolValue(*defaults))
        return;
    // Stored before the modal alert runs, so the explanation counts as given whichever button is
    // chosen.
    DockSettings::keepWindowsClearPermissionExplained.set(*defaults, true);
    ui::Alert alert;
    alert.messageText = "Keep windows clear of Harbex";
    alert.informativeText = "So that the green button’s Fill, Move & Resize and tiling, zooming, and resized windows "
                            "stop at Harbex’s edge as they do at the "
                            "macOS Dock, Harbex needs to adjust other apps’ windows. macOS lets it only with "
                            "Accessibility, in System Settings › Privacy & "
                            "Security.\n\nHarbex only ever shortens a window that would reach under the dock. You can "
                            "turn this off in Settings › Dock › "
                            "Position.\n\nIf Harbex is already listed and switched on, select it, remove it with −, "
                            "and allow it again: macOS can keep the "
                            "permission for an older copy of Harbex.";
    alert.buttons = {"Allow…", "Not Now"};
    // Button 0 is the first in `buttons`, "Allow…".
    if (ui::Services::shared().alerts().runModal(alert).button == 0)
        requestPermission();
}

void DockWorkArea::requestPermission() {
    if (AppAccessibility::shared().isTrusted())
        return;
    Workspace::shared().open("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
}

} // namespace harbex
