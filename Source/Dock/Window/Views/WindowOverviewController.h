#pragma once

#include "Dock/Window/WindowOverviewModel.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"
#include "Foundation/UUID.h"
#include "Platform/RunningApplication.h"
#include "Platform/ScreenCapture.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace harbex {

namespace ui {
class Panel;
}

// The window overview: every window of one app as a grid over the part of the
// dock's screen that the dock leaves free; a click raises one, a drag reorders,
// Escape or a click on the backdrop closes it. Main thread only.
class WindowOverviewController {
public:
    // What the overview asks of the dock it opens beside, from whoever makes it.
    struct Dock {
        // The band the dock reserves, in screen coordinates (y up); none (or
        // no function) while the dock is hidden.
        std::function<std::optional<Rect>()> frame;
        // The screen that holds the dock; none (or no function) means the first screen.
        std::function<std::optional<ScreenInfo>()> screen;
        // Windows whose clicks leave the overview open (the settings window's
        // family, the dock's menus), given the window pressed and whether with
        // the secondary button; none keeps nothing open.
        std::function<bool(const QWidget*, bool)> keepsOpen;
    };

    explicit WindowOverviewController(Dock dock = {});
    ~WindowOverviewController();

    // Opens the overview for the app, or closes it when it already shows that app.
    void show(const RunningApplicationRef& app);
    void close();
    // Whether a press in `window` (with the secondary button or not) leaves the overview open.
    bool keepsOpen(const QWidget* window, bool secondary) const;
    // The part of `screen`'s visible frame that the dock's band, grown by `margin`, leaves free.
    Rect clearArea(const ScreenInfo& screen, double margin) const;

    bool isVisible() const;
    std::optional<pid_t> shownPID() const { return pid; }
    WindowOverviewModel& model() { return model_; }
    ui::Panel& panel() { return *panel_; }

    static constexpr double fadeIn = 0.18, fadeOut = 0.14; // seconds

private:
    std::optional<ScreenInfo> screenForOverview() const;
    std::optional<Rect> dockFrame() const;
    std::optional<ScreenInfo> dockScreen() const;

    Dock dock;
    void refresh(bool initial);
    void watch();
    void unwatch();

    WindowOverviewModel model_;
    // The panel's content is drawn opaque; false while it fades out, and after.
    Published<bool> opaque_{false};
    std::unique_ptr<ui::Panel> panel_;
    std::optional<pid_t> pid;
    std::optional<UUID> listener;
    std::vector<Subscription> noteTokens;
    // Clicks elsewhere in the application, and the application losing the
    // keyboard to another one, close the overview.
    std::unique_ptr<QObject> clicksElsewhere;
    TaskHandle refreshTask;
    TaskHandle fadeTask;
    std::shared_ptr<WindowOverviewController*> self;
};

} // namespace harbex
