/*
 * Runs the launcher window's life: built or reused for an area, ordered front with the card
 * hidden, animated in, and on closing animated out before the window is ordered out. Tile clicks
 * come through toggle, while Escape, outside clicks, dock clicks and launches end in close. The
 * open flag changes at once and the window follows by delayed tasks, which look at the state again
 * or are cancelled when it flips. The window, library and defaults must be given, since they are
 * used without a null check.
 */
#include "Dock/Launchpad/Views/LaunchpadController.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/LauncherNotifications.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Launchpad/LauncherSettingsStore.h"
#include "Dock/Launchpad/Views/LaunchpadCard.h"
#include "Dock/Launchpad/Views/LaunchpadView.h"
#include "Foundation/NotificationCenter.h"

#include <cmath>

namespace harbex {

LaunchpadController::LaunchpadController(Services s, LauncherDock& dock) : services(std::move(s)), dock_(dock) {
    if (!services.settings)
        services.settings = std::make_shared<LauncherSettingsStore>(services.defaults);
    // The callbacks set here hold a weak reference to lifetime, the last member and so the first
    // destroyed; a call that comes while the rest is torn down does nothing.
    services.window->onCancel = [this, alive = std::weak_ptr<int>(lifetime)] {
        if (!alive.expired())
            close();
    };
    services.window->onOutsideClick = [this, alive = std::weak_ptr<int>(lifetime)] {
        if (!alive.expired())
            outsideClick();
    };
    services.window->onWheel = [this, alive = std::weak_ptr<int>(lifetime)](const LauncherWheelEvent& event) {
        return !alive.expired() && open && view_ && view_->wheel(event);
    };
    openedItemObserver = NotificationCenter::shared().observe(
        LauncherNotifications::openedItem,
        [this, alive = std::weak_ptr<int>(lifetime)](const Notification&) {
            if (!alive.expired() && !staysOpen(*services.defaults))
                close();
        },
        NotificationCenter::Delivery::mainQueue);
}

LaunchpadController::~LaunchpadController() {
    pendingPresent.cancel();
    pendingOrderOut.cancel();
    pendingRefresh.cancel();
}

bool LaunchpadController::staysOpen(const UserDefaults& defaults) {
    // A missing value, or one that is not a boolean, counts as off.
    const auto value = LauncherSettings::launcherStaysOpen.object(defaults);
    const bool* flag = value ? value->getIf<bool>() : nullptr;
    return flag && *flag;
}

void LaunchpadController::build(Size limit) {
    if (view_ && builtSize == limit)
        return;
    LaunchpadView::Services viewServices;
    viewServices.library = services.library;
    viewServices.usage = services.usage;
    viewServices.defaults = services.defaults;
    viewServices.settings = services.settings;
    viewServices.onLaunch = [this, alive = std::weak_ptr<int>(lifetime)] {
        if (!alive.expired() && !staysOpen(*services.defaults))
            close();
    };
    if (services.makeSearch)
        viewServices.spotlight = services.makeSearch();
    // The raw window pointer holds because services is declared before view_, so the view is
    // destroyed first.
    viewServices.screenFrame = [window = services.window.get()](const std::string& testId) {
        return window->screenFrame(testId);
    };
    view_ = std::make_unique<LaunchpadView>(std::move(viewServices), dock_);
    builtSize = limit;
    ++buildCount;
    LaunchpadView* view = view_.get();
    // The body keeps a raw pointer to the view, so the content must be set again whenever view_ is
    // replaced.
    services.window->setContent([this, view, limit] { return LaunchpadCard::body(limit, *view, shown.get()); }, limit);
}

void LaunchpadController::toggle(const Rect& area, const Rect& tileRect) {
    const Date now = MainQueue::shared().now();
    // Keeps a click that has just closed the launcher from opening it again: after a close at
    // 10.0, a toggle at 10.3 is dropped and one at 10.4 opens.
    if (now - lastClose <= reopenGuard)
        return;
    if (open) {
        // Opened at 20.0 with a 0.5 s interval, a second click at 20.3 is ignored and one at 20.7
        // closes.
        if (now - openedAt > services.doubleClickInterval) {
            if (services.trace)
                services.trace("apps folder: closed by its tile");
            close();
        } else if (services.trace) {
            services.trace("apps folder: second click of a double click, ignored");
        }
        return;
    }
    openedAt = now;
    open = true;
    tile = tileRect;
    shown.set(false);
    const Size limit{std::round(area.width()), std::round(area.height())};
    build(limit);
    services.library->viewOpenedAt = now;
    // Sent after build, so that a view made just now is already observing and resets itself too.
    NotificationCenter::shared().post(LauncherNotifications::willShow);
    pendingRefresh.cancel();
    pendingRefresh = MainQueue::shared().postAfter(refreshDelay, [this, alive = std::weak_ptr<int>(lifetime)] {
        if (!alive.expired() && open)
            services.library->refresh();
    });
    pendingOrderOut.cancel();
    services.window->setFrame({std::round(area.midX() - limit.width * 0.5),
                               std::round(area.midY() - limit.height * 0.5), limit.width, limit.height});
    services.window->setAlpha(1);
    services.window->makeKeyAndOrderFront();
    pendingPresent.cancel();
    // The card starts hidden at 0.9 of its size; without this wait, shown could turn true before
    // that state was drawn, leaving nothing to animate from.
    pendingPresent = MainQueue::shared().postAfter(presentDelay, [this, alive = std::weak_ptr<int>(lifetime)] {
        if (alive.expired())
            return;
        ui::withAnimation(ui::Animation::spring(0.3, 0.85), [&] { shown.set(true); });
    });
    // Outside clicks are watched only when the launcher opens; turning the
    // setting on while it shows takes effect at the next open.
    monitors = !staysOpen(*services.defaults);
    if (onVisibilityChange)
        onVisibilityChange(true);
}

// Builds the tree and paints it once at zero alpha, so that a later toggle with the same rounded
// size finds the view ready.
void LaunchpadController::prepare(const Rect& area) {
    build({std::round(area.width()), std::round(area.height())});
    if (open || services.window->isVisible())
        return;
    shown.set(false);
    services.window->setAlpha(0);
    services.window->setFrame({area.minX(), area.minY(), builtSize.width, builtSize.height});
    services.window->displayOnce();
    services.window->setAlpha(1);
}

void LaunchpadController::close() {
    if (!open)
        return;
    // Cleared before anything is told of the close, so a close called again from one of those
    // calls returns at once.
    open = false;
    lastClose = MainQueue::shared().now();
    services.library->endViewing();
    monitors = false;
    if (onVisibilityChange)
        onVisibilityChange(false);
    NotificationCenter::shared().post(LauncherNotifications::didHide);
    // A close within the first 34 ms would otherwise be followed by the card animating in.
    pendingPresent.cancel();
    ui::withAnimation(ui::Animation::easeIn(dismissDuration), [&] { shown.set(false); });
    pendingOrderOut.cancel();
    pendingOrderOut = MainQueue::shared().postAfter(dismissDuration, [this, alive = std::weak_ptr<int>(lifetime)] {
        if (!alive.expired() && !open)
            services.window->orderOut();
    });
    // The window leaves the screen only after the card has animated away, but
    // it counts as closed at once: a tile click now opens it again.
}

void LaunchpadController::outsideClick() {
    if (monitors)
        close();
}

void LaunchpadController::dockClicked(Point location) {
    if (!monitors || !open)
        return;
    // Presses on the tile are left to toggle; closing here as well could let the click that
    // follows open the launcher again. A tile from 100 to 148 keeps presses from 94 to 154, edges
    // included.
    const Rect grown = tile.insetBy(-tileSlop, -tileSlop);
    const bool nearTile = location.x >= grown.minX() && location.x <= grown.maxX() && location.y >= grown.minY() &&
                          location.y <= grown.maxY();
    if (!nearTile)
        close();
}

} // namespace harbex
