/*
 * Runs the life of the preview panel. A hover waits, captures the app's windows and passes them to
 * show, which fills the card's model, measures the card, places the panel and starts the arrival.
 * When the pointer leaves, scheduleHide waits and calls hide unless the pointer is over the card;
 * hide starts the departure and closes the panel once that has run. Changes in the window store
 * lead to a new capture while the card is up. Delayed tasks hold only a weak reference and do
 * nothing once the controller is gone.
 */
#include "Dock/Window/Views/WindowPreviewController.h"

#include "Dock/Launchpad/OwnApp.h"
#include "Dock/Model/DockTrace.h"
#include "Dock/Window/AppWindowActivator.h"
#include "Dock/Window/AppWindowStore.h"
#include "Dock/Window/OverviewLayout.h"
#include "Dock/Window/PreviewPermission.h"
#include "Dock/Window/Views/WindowPreviewCard.h"
#include "Dock/Window/WindowSnapshots.h"
#include "Foundation/Process.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <QCoreApplication>

#include <map>

namespace harbex {

namespace {
double previewScreenHeight() {
    auto screens = Screens::list();
    return screens.empty() ? 0 : screens.front().frame.height();
}
} // namespace

// The window system's frames have y down from the top of the first screen:
// the top of the screen the dock stands on, where the dock says it is.
double WindowPreviewController::screenTop() const {
    // The dock's screen is used only if its bottom edge lies at y 0, where maxY equals its height.
    // Otherwise the first screen's height is the line that y is flipped about.
    if (dockScreen) {
        if (auto screen = dockScreen(); screen && screen->frame.minY() == 0)
            return screen->frame.maxY();
    }
    return previewScreenHeight();
}

// The shared pointer holds the controller's address and does not own the controller. It goes away
// with the controller, so the weak pointers made from it then fail to lock. Locking does not keep
// the controller alive, which is why all of this must stay on one thread.
WindowPreviewController::WindowPreviewController() : self(std::make_shared<WindowPreviewController*>(this)) {
    panel_ = std::make_unique<ui::Panel>([this] {
        // Arriving, the card grows from 0.94 about its edge that faces the dock and
        // slides 10 points out of it; departing, it goes back the same way.
        const bool standing = standing_.get();
        // These starting values are the ones for a dock at the bottom, so that case below changes
        // nothing.
        Point pivot{0.5, 1}, offset{0, 10};
        switch (presence_.placement) {
        case DockPlacement::left: pivot = {0, 0.5}, offset = {-10, 0}; break;
        case DockPlacement::right: pivot = {1, 0.5}, offset = {10, 0}; break;
        case DockPlacement::top: pivot = {0.5, 0}, offset = {0, -10}; break;
        case DockPlacement::bottom: break;
        }
        return WindowPreviewCard::body(card_)
            .scaleEffect(standing ? 1 : 0.94, pivot)
            .offset(standing ? 0 : offset.x, standing ? 0 : offset.y)
            .opacity(standing ? 1 : 0);
    });
    // One level above the dock, so the card stays in front where the two overlap.
    panel_->setLevel(ui::WindowLevel::dock + 1);
    std::weak_ptr<WindowPreviewController*> weak = self;
    listener = AppWindowStore::shared().listen([weak](pid_t pid) {
        if (auto controller = weak.lock())
            (*controller)->windowsChanged(pid);
    });
}

WindowPreviewController::~WindowPreviewController() {
    for (auto* task : {&showTask, &hideTask, &refreshTask, &departTask})
        task->cancel();
}

bool WindowPreviewController::isVisible() const { return panel_->isVisible(); }

std::optional<Rect> WindowPreviewController::visibleFrame() const {
    if (dockScreen) {
        if (auto screen = dockScreen())
            return screen->visibleFrame;
    }
    auto screens = Screens::list();
    if (screens.empty())
        return std::nullopt;
    return screens.front().visibleFrame;
}

void WindowPreviewController::hover(const RunningApplicationRef& app, const std::optional<std::string>& path,
                                    const std::string& name, const std::optional<Rect>& anchor,
                                    DockPlacement placement) {
    // With previews switched off, permission missing, or no app, path or anchor, the call counts
    // as the pointer having left.
    if (!DockSettings::windowPreviews.get(*UserDefaults::standard()) ||
        PreviewPermission::shared().state.get() == PreviewPermission::State::permissionRequired || !app || !path ||
        !anchor) {
        scheduleHide();
        return;
    }
    // Coming back to a tile within the hide delay keeps the card up.
    hideTask.cancel();
    if (shownPath == path && isVisible())
        return;
    // Stored before the check below, so a tile that moves during the delay still gets its card at
    // the latest place, without the delay starting over.
    pendingAnchor = anchor;
    if (pendingPath == path)
        return;
    showTask.cancel();
    pendingPath = path;
    // The first card waits 0.55 s; while one is up, moving to another tile swaps it with no added
    // delay.
    const double delay = isVisible() ? 0 : firstDelay;
    std::weak_ptr<WindowPreviewController*> weak = self;
    showTask = MainQueue::shared().postAfter(delay, [weak, app, path = *path, name, anchor = *anchor, placement] {
        auto controller = weak.lock();
        if (!controller)
            return;
        WindowPreviewController& self = **controller;
        const std::string mark = "preview " + path;
        DockTrace::mark(mark);
        // No result means the window list could not be read, and any card is hidden. An empty list
        // is a valid result and shows the card with its line about no open windows.
        auto previews = self.capture(app);
        if (!previews) {
            self.hide();
        } else {
            DockTrace::elapsed(mark, [&] { return "captured " + std::to_string(previews->size()) + " windows"; });
            self.show(std::move(*previews), name, app, path, self.pendingAnchor.value_or(anchor), placement);
        }
        // Once cleared, a later hover over the same tile can start a new wait; a different pending
        // path is left alone.
        if (self.pendingPath == path)
            self.pendingPath.reset();
    });
}

// The window store decides which windows are listed and in what order; the shareable content only
// supplies pictures, matched by window id. Whether that content could be read is also recorded as
// the state of the permission.
std::optional<std::vector<WindowPreview>> WindowPreviewController::capture(const RunningApplicationRef& app) {
    auto content = ScreenCapture::shared().shareableContent(false);
    if (!content) {
        PreviewPermission::shared().record(false);
        return std::nullopt;
    }
    PreviewPermission::shared().record(true);
    const pid_t pid = app->processIdentifier();
    auto targets = AppWindowStore::shared().targets(pid);
    std::map<std::uint32_t, ShareableWindow> byID;
    for (const auto& window : *content) {
        if (window.pid == pid)
            byID.emplace(window.id, window);
    }
    auto& snapshots = WindowSnapshots::shared();
    std::vector<WindowPreview> previews;
    // The limit of six bounds the capturing but lies above the four pictures the card shows, so
    // the header can still tell that there are more.
    for (std::size_t i = 0; i < targets.size() && i < capturedLimit; ++i) {
        auto target = targets[i];
        WindowImageRef image;
        // A window absent from the shareable content gets its cached picture instead, and the card
        // copes with having none.
        if (auto it = byID.find(target.id); it != byID.end())
            image = snapshots.capture(it->second, 130, 1.5, false);
        else
            image = snapshots.cached(target.id);
        if (target.title.empty())
            target.title = app->localizedName().value_or("Window");
        previews.push_back({target, image});
    }
    // Window titles of other apps are private: only with the trace on.
    DockTrace::note([&] {
        std::string line = "capture " + app->localizedName().value_or("?") + " pid " + std::to_string(pid) + ": SC " +
                           std::to_string(byID.size()) + " windows, targets " + std::to_string(targets.size());
        for (const auto& t : targets)
            line += std::string("\n  #") + std::to_string(t.id) + " focused " + (t.isFocused ? "true" : "false") +
                    " min " + (t.isMinimized ? "true" : "false") + " tab " + (t.isTab ? "true" : "false") + " on " +
                    (t.isOnScreen ? "true" : "false") + " '" + t.title + "'";
        line += "\n  shown:";
        for (const auto& p : previews)
            line += " #" + std::to_string(p.target.id) + (p.image ? "" : "(no image)");
        return line;
    });
    return previews;
}

void WindowPreviewController::show(std::vector<WindowPreview> previews, const std::string& name,
                                   const RunningApplicationRef& app, const std::string& path, const Rect& anchor,
                                   DockPlacement placement) {
    const bool isNew = card_.path.get() != path || !isVisible();
    auto ids = [](const std::vector<WindowPreview>& list) {
        std::vector<std::uint32_t> result;
        for (const auto& p : list)
            result.push_back(p.target.id);
        return result;
    };
    // The ids are compared in order, so the same windows in another order count as a change.
    const bool sameWindows = ids(card_.previews.get()) == ids(previews);
    // Kept so that windowsChanged can show the card again with the same app, name, anchor and
    // placement.
    shown = Shown{app, name, anchor, placement};
    std::weak_ptr<WindowPreviewController*> weak = self;
    // The preview brings its own target, so the window is still activated after hide has cleared
    // the controller's state.
    card_.onSelect = [weak](const WindowPreview& preview) {
        if (auto controller = weak.lock())
            (*controller)->hide();
        AppWindowActivator::activate(preview.target);
    };
    auto assign = [&] {
        card_.path = std::optional<std::string>(path);
        card_.appName = name;
        card_.appIcon = app->bundlePath();
        card_.previews = std::move(previews);
    };
    // Only windows that came, went or changed places within a standing card are animated. A new
    // card, or the same windows with fresh pictures, takes its values at once.
    if (isNew || sameWindows)
        assign();
    else
        ui::withAnimation(ui::Animation::spring(0.25, 1), assign);

    // The card's size, margin included.
    const Size size = ui::sizeThatFits(WindowPreviewCard::body(card_), ui::Proposal::unspecified());
    const Point origin = previewCardOrigin(anchor, size, placement, visibleFrame());
    // A panel still visible but already departing counts as arriving too, so its card is brought
    // back.
    const bool arriving = !isVisible() || !presence_.shown.get();
    // The new generation and the cancelled task both stop an earlier departure from closing the
    // panel that is being shown now.
    ++presenceGeneration;
    departTask.cancel();
    presence_.placement = placement;
    presence_.shown = true;
    frame_ = Rect(origin, size);
    // The origin has y up from the bottom, while the panel wants its top edge with y down. With
    // the screen's top at 1000, an origin y of 80 and a height of 220, the panel's y is 700.
    panel_->setFrame({origin.x, screenTop() - origin.y - size.height, size.width, size.height});
    if (arriving && !isVisible())
        standing_ = false; // the first frame shows the card where its arrival starts
    panel_->setWindowOpacity(1);
    panel_->show();
    panel_->orderFront();
    // A card that already stands is only moved and does not arrive again.
    if (arriving)
        ui::withAnimation(ui::Animation::easeOut(arrival), [&] { standing_ = true; });
    shownPath = path;
    if (onVisibilityChange)
        onVisibilityChange(true);
}

void WindowPreviewController::scheduleHide() {
    showTask.cancel();
    pendingPath.reset();
    // A pending hide is not restarted, so repeated pointer updates outside the tile cannot keep
    // putting it off.
    if (!isVisible() || hideTask.isPending())
        return;
    std::weak_ptr<WindowPreviewController*> weak = self;
    hideTask = MainQueue::shared().postAfter(hideDelay, [weak] {
        auto controller = weak.lock();
        if (!controller)
            return;
        WindowPreviewController& self = **controller;
        // The pointer is reported from the top left; the frame includes the card's margin.
        const Point p = ui::Services::shared().pointer().location();
        // With the screen's top at 1000, a pointer y of 750 becomes 250, comparable with the
        // stored frame. If the pointer is over the card, no further check is set up here; that
        // takes another call to scheduleHide.
        const Point up{p.x, self.screenTop() - p.y};
        if (!self.frame_.contains(up))
            self.hide();
    });
}

// Pending work and the shown state are cleared even when no panel is up, which also drops a card
// still waiting to appear. The early return keeps a second call during a departure from reporting
// false again.
void WindowPreviewController::hide() {
    showTask.cancel();
    pendingPath.reset();
    hideTask.cancel();
    shownPath.reset();
    shown.reset();
    refreshTask.cancel();
    if (!isVisible() || !presence_.shown.get())
        return;
    if (onVisibilityChange)
        onVisibilityChange(false);
    const int generation = ++presenceGeneration;
    presence_.shown = false;
    ui::withAnimation(ui::Animation::easeInOut(departure), [&] { standing_ = false; });
    std::weak_ptr<WindowPreviewController*> weak = self;
    // The panel stays visible until the departure has run, so isVisible remains true for those 0.2
    // s while the presence already says not shown.
    departTask = MainQueue::shared().postAfter(departure, [weak, generation] {
        auto controller = weak.lock();
        if (controller && (*controller)->presenceGeneration == generation)
            (*controller)->panel_->hide();
    });
}

void WindowPreviewController::windowsChanged(pid_t pid) {
    if (!isVisible() || !shown || shown->app->processIdentifier() != pid)
        return;
    // Each change restarts the 0.12 s delay, so a burst of changes ends in one capture.
    refreshTask.cancel();
    std::weak_ptr<WindowPreviewController*> weak = self;
    refreshTask = MainQueue::shared().postAfter(refreshDelay, [weak, pid] {
        auto controller = weak.lock();
        if (!controller)
            return;
        WindowPreviewController& self = **controller;
        // Checked again because the card may have been hidden or passed to another app during the
        // delay. A running drag is left alone, since new previews would replace the order being
        // dragged.
        if (!self.isVisible() || !self.shown || self.shown->app->processIdentifier() != pid || self.card_.drag->id)
            return;
        auto previews = self.capture(self.shown->app);
        if (!previews || !self.isVisible() || !self.shown)
            return;
        if (self.shownPath == self.card_.path.get() && !self.card_.drag->id) {
            // A copy is needed: show takes these values by reference and assigns the member they
            // would otherwise point into.
            const Shown s = *self.shown;
            self.show(std::move(*previews), s.name, s.app, self.card_.path->value_or(""), s.anchor, s.placement);
        }
    });
}

// After sh -c and the command text, the next word becomes $0, so "sh" fills that place and the
// path arrives as $1.
std::vector<std::string> WindowPreviewController::relaunchArguments(const std::string& bundlePath) {
    // "$1" keeps the path out of the command text, whatever characters it holds.
    return {"-c", "sleep 0.6; /usr/bin/open \"$1\"", "sh", bundlePath};
}

void WindowPreviewController::relaunch(std::function<void()> terminate) {
    // The detached shell has to start before this process ends. Without a bundle path nothing is
    // started and the application only quits.
    if (auto bundle = OwnApp::bundlePath())
        (void)Process::spawnDetached("/bin/sh", relaunchArguments(*bundle));
    if (terminate)
        terminate();
    else
        QCoreApplication::quit();
}

// Opens the screen recording section of the macOS privacy settings.
void WindowPreviewController::openPrivacySettings() {
    Workspace::shared().open("x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
}

} // namespace harbex
