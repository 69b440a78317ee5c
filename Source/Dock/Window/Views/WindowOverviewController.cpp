/*
 * Takes the overview panel through its cycle: show picks the screen and frame, resets the model,
 * brings the panel in, schedules a refresh and starts watching; refresh gathers the windows and
 * pictures of the shown process into the model, which the view draws; close stops both and fades
 * the panel out before hiding it. The pid ties these together: it is set while the overview is
 * open, and a refresh for another pid is dropped. Posted tasks and observers hold a weak pointer
 * to the controller, so they do nothing once it is gone.
 */
#include "Dock/Window/Views/WindowOverviewController.h"

#include "Dock/Window/AppWindowActivator.h"
#include "Dock/Window/AppWindowStore.h"
#include "Dock/Window/OverviewLayout.h"
#include "Dock/Window/PreviewPermission.h"
#include "Dock/Window/Views/WindowOverviewView.h"
#include "Dock/Window/WindowSnapshots.h"
#include "Platform/Workspace.h"
#include "UI/Qt/Windows.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <map>

namespace harbex {

namespace {
// Screen coordinates (y up from the first screen's bottom) to the window
// system's (y down from its top), for a first screen of this height.
Rect windowSystemFrame(const Rect& frame, double screenHeight) {
    // With y growing downward, a frame's top edge becomes its y: on a screen 900 high, a frame
    // from y 80 with height 795 has maxY 875 and lands at y 25.
    return {frame.minX(), screenHeight - frame.maxY(), frame.width(), frame.height()};
}

// A press in one of the application's other windows, or the application
// giving the keyboard to another program: the overview goes.
class ClicksElsewhere final : public QObject {
public:
    // The panel pointer serves only for comparison with the pressed window; the controller is
    // reached through the weak pointer.
    ClicksElsewhere(std::weak_ptr<WindowOverviewController*> overview, QWidget* panel)
        : overview(std::move(overview)), panel(panel) {
        qApp->installEventFilter(this);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                return;
            // Focus passes through no window at all between two of ours: only
            // a loss that lasts is another program's click.
            MainQueue::shared().post([weak = this->overview] {
                // The task has its own copy of the weak pointer, because this filter may be
                // destroyed before the task runs.
                if (QGuiApplication::applicationState() == Qt::ApplicationActive)
                    return;
                if (auto controller = weak.lock())
                    (*controller)->close();
            });
        });
    }
    ~ClicksElsewhere() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application also sees the press that Qt delivers to the native window
        // object, which is no widget and has no QWidget window to compare.
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (button != Qt::LeftButton && button != Qt::RightButton)
            return false;
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        auto controller = overview.lock();
        if (!controller || window == panel)
            return false;
        // Closing destroys this filter through unwatch(), so nothing after that call may touch its
        // members; the locked pointer is a local and stays valid.
        if ((*controller)->keepsOpen(window, button == Qt::RightButton))
            return false;
        (*controller)->close();
        return false; // the click still acts on what it hit
    }

private:
    std::weak_ptr<WindowOverviewController*> overview;
    QWidget* panel;
};

// The first screen's height as the dock found it, else as the world lists it.
double firstScreenHeight(const std::optional<ScreenInfo>& dockScreen) {
    if (dockScreen && dockScreen->frame.minY() == 0)
        return dockScreen->frame.maxY();
    auto screens = Screens::list();
    return screens.empty() ? 0 : screens.front().frame.height();
}
} // namespace

WindowOverviewController::WindowOverviewController(Dock dock)
    : dock(std::move(dock)), self(std::make_shared<WindowOverviewController*>(this)) {
    // The content closure reads model_ and opaque_ through this. Both are declared before panel_,
    // so they are destroyed after it; keep that order.
    panel_ =
        std::make_unique<ui::Panel>([this] { return WindowOverviewView::body(model_).opacity(opaque_.get() ? 1 : 0); });
    panel_->setLevel(ui::WindowLevel::dock + 1);
    panel_->setCanBecomeKey(true);
    panel_->onCancel = [this] { close(); };
}

WindowOverviewController::~WindowOverviewController() {
    unwatch();
    refreshTask.cancel();
    fadeTask.cancel();
}

bool WindowOverviewController::isVisible() const { return panel_->isVisible(); }

bool WindowOverviewController::keepsOpen(const QWidget* window, bool secondary) const {
    return dock.keepsOpen && dock.keepsOpen(window, secondary);
}

std::optional<Rect> WindowOverviewController::dockFrame() const { return dock.frame ? dock.frame() : std::nullopt; }

std::optional<ScreenInfo> WindowOverviewController::dockScreen() const {
    return dock.screen ? dock.screen() : std::nullopt;
}

Rect WindowOverviewController::clearArea(const ScreenInfo& screen, double margin) const {
    return harbex::clearArea(screen.visibleFrame, dockFrame(), margin);
}

std::optional<ScreenInfo> WindowOverviewController::screenForOverview() const {
    if (auto screen = dockScreen())
        return screen;
    auto screens = Screens::list();
    if (screens.empty())
        return std::nullopt;
    return screens.front();
}

void WindowOverviewController::show(const RunningApplicationRef& app) {
    if (!app)
        return;
    // close() clears pid at once while the panel stays visible for the fade, so a show in that
    // time does not match here and opens the overview again. A different app does not match
    // either, and the open panel is filled anew in place.
    if (isVisible() && pid == app->processIdentifier()) {
        close();
        return;
    }
    auto screen = screenForOverview();
    if (!screen)
        return;
    pid = app->processIdentifier();
    model_.appName = app->localizedName().value_or("");
    model_.appIcon = app->bundlePath();
    std::weak_ptr<WindowOverviewController*> weak = self;
    // The overview closes first, so its watchers are gone before activating the target moves the
    // focus.
    model_.onSelect = [weak](const AppWindowTarget& target) {
        if (auto controller = weak.lock())
            (*controller)->close();
        AppWindowActivator::activate(target);
    };
    model_.onDismiss = [weak] {
        if (auto controller = weak.lock())
            (*controller)->close();
    };
    // A drag cut short by an earlier close must not keep later refreshes from publishing.
    model_.drag = WindowDrag{};
    const Rect frame = clearArea(*screen, 0);
    fadeTask.cancel();
    panel_->setFrame(windowSystemFrame(frame, firstScreenHeight(dockScreen())));
    // The panel's frame is in screen terms, but the view lays out from its own top left corner, so
    // the model needs only the size.
    model_.size = frame.size;
    model_.windows = std::vector<WindowOverviewModel::Window>{};
    // Starting from false gives the animation below a change to play, even when the panel was
    // already open for another app.
    model_.appeared = false;
    panel_->setWindowOpacity(1);
    panel_->show();
    panel_->orderFront();
    panel_->activateWindow();
    ui::withAnimation(ui::Animation::spring(0.28, 1), [&] {
        model_.appeared = true;
        opaque_ = true;
    });
    // refresh() only posts its work, so the watchers are in place before the first list of windows
    // is read.
    refresh(true);
    watch();
}

void WindowOverviewController::close() {
    if (!isVisible())
        return;
    // With the task cancelled and pid empty, neither a waiting refresh nor a later one can change
    // the windows while they fade. The list itself is kept, so the grid stays in view until the
    // panel hides.
    refreshTask.cancel();
    unwatch();
    pid.reset();
    model_.drag = WindowDrag{};
    ui::withAnimation(ui::Animation::easeIn(fadeOut), [&] { opaque_ = false; });
    std::weak_ptr<WindowOverviewController*> weak = self;
    // A show during the fade makes the panel opaque again, and it stays.
    fadeTask = MainQueue::shared().postAfter(fadeOut, [weak] {
        auto controller = weak.lock();
        if (controller && !(*controller)->opaque_.peek())
            (*controller)->panel_->hide();
    });
}

void WindowOverviewController::refresh(bool initial) {
    // Without a pid the overview is closed. When the app has already left the workspace, the last
    // list stays until the termination notice closes the panel.
    if (!pid || !Workspace::shared().runningApplication(*pid))
        return;
    // A new call replaces the one still waiting, so a burst of store changes ends in one pass over
    // the windows.
    refreshTask.cancel();
    std::weak_ptr<WindowOverviewController*> weak = self;
    const pid_t captured = *pid;
    refreshTask = MainQueue::shared().postAfter(0, [weak, captured, initial] {
        auto controller = weak.lock();
        if (!controller)
            return;
        WindowOverviewController& self = **controller;
        auto targets = AppWindowStore::shared().targets(captured);
        const auto state = PreviewPermission::shared().state.get();
        std::optional<std::vector<ShareableWindow>> content;
        // In the other two states no list is asked for. Content then stays empty, as it does when
        // the request fails, and the pictures come from the cache.
        if (state == PreviewPermission::State::disabled || state == PreviewPermission::State::enabled) {
            if (auto shareable = ScreenCapture::shared().shareableContent(false))
                content = *shareable;
        }
        // The overview may have closed or moved to another app since the task was posted. A drag
        // is reordering the list in the model, so publishing now would replace the order under the
        // pointer.
        if (self.pid != captured || self.model_.drag->id)
            return;
        std::map<std::uint32_t, ShareableWindow> byID;
        for (const auto& window : content.value_or(std::vector<ShareableWindow>{}))
            byID.emplace(window.id, window);
        auto& snapshots = WindowSnapshots::shared();
        std::vector<WindowOverviewModel::Window> windows;
        for (const auto& target : targets) {
            // Where the picture comes from depends on the list of shareable windows. With targets
            // 7 and 9 and a list that holds only 7, window 7 is captured and 9 is asked of the
            // window server; with no list at all, both take what the cache has.
            WindowImageRef image;
            if (auto it = byID.find(target.id); it != byID.end())
                image = snapshots.capture(it->second, 420, initial ? 0.3 : 1.5, true);
            else if (content)
                image = snapshots.windowServerImage(target.id);
            else
                image = snapshots.cached(target.id);
            // The pixel size is used only for its ratio; without a picture the window's bounds
            // give the aspect.
            const auto pixels =
                image ? std::optional<Size>(Size{double(image->pixelWidth), double(image->pixelHeight)}) : std::nullopt;
            windows.push_back({target, image, OverviewLayout::aspect(pixels, target.bounds)});
        }
        if (self.model_.drag->id)
            return;
        auto ids = [](const std::vector<WindowOverviewModel::Window>& list) {
            std::vector<std::uint32_t> result;
            for (const auto& w : list)
                result.push_back(w.target.id);
            return result;
        };
        // Order counts in this comparison. The same ids in the same order mean that only pictures
        // or titles differ, and those are swapped without animation; going from 3, 5 to 5, 3, or
        // gaining a window, animates the move.
        if (initial || ids(windows) == ids(self.model_.windows.get()))
            self.model_.windows = std::move(windows);
        else
            ui::withAnimation(ui::Animation::spring(0.3, 1), [&] { self.model_.windows = std::move(windows); });
    });
}

void WindowOverviewController::watch() {
    // show() can go from one app to another without a close, so the earlier watchers are removed
    // first; otherwise the old listener's id would be overwritten and could no longer be stopped.
    unwatch();
    std::weak_ptr<WindowOverviewController*> weak = self;
    clicksElsewhere = std::make_unique<ClicksElsewhere>(weak, panel_.get());
    listener = AppWindowStore::shared().listen([weak](pid_t changed) {
        auto controller = weak.lock();
        // The store reports changes for other processes too; only the shown one is worth a
        // refresh.
        if (controller && (*controller)->pid == changed)
            (*controller)->refresh(false);
    });
    auto& center = Workspace::shared().notificationCenter;
    center
        .observe(WorkspaceNotification::didTerminateApplication,
                 [weak](const Notification& note) {
                     auto controller = weak.lock();
                     auto app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey);
                     if (controller && app && (*controller)->pid == (*app)->processIdentifier())
                         (*controller)->close();
                 })
        .store(noteTokens);
    center
        .observe(WorkspaceNotification::activeSpaceDidChange,
                 [weak](const Notification&) {
                     if (auto controller = weak.lock())
                         (*controller)->close();
                 })
        .store(noteTokens);
}

void WindowOverviewController::unwatch() {
    clicksElsewhere.reset();
    // Unlike the notification tokens, the listener is only an id and must be handed back to the
    // store. Clearing it makes a second call harmless, as when close() is followed by the
    // destructor.
    if (listener) {
        AppWindowStore::shared().stopListening(*listener);
        listener.reset();
    }
    noteTokens.clear();
}

} // namespace harbex
