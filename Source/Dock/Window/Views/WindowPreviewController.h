#pragma once

#include "Dock/Window/WindowPreviewCardModel.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/UUID.h"
#include "Look/DockPlacement.h"
#include "Platform/RunningApplication.h"
#include "Platform/ScreenCapture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

namespace ui {
class Panel;
}

// Shows the card of an app's windows next to its dock tile while the pointer
// rests there, keeps it current as the windows change, raises a clicked window
// and lets the card go when the pointer leaves tile and card. The dock panel
// controller owns the one instance and calls it on pointer updates. Main thread.
class WindowPreviewController {
public:
    static constexpr double firstDelay = 0.55; // seconds
    static constexpr double hideDelay = 0.18;
    static constexpr double refreshDelay = 0.12;
    static constexpr std::size_t capturedLimit = 6;
    static constexpr double arrival = 0.28, departure = 0.2; // seconds

    WindowPreviewController();
    ~WindowPreviewController();

    // The screen that holds the dock, whose visible frame keeps the card in; none: the first screen.
    std::function<std::optional<ScreenInfo>()> dockScreen;
    // Told true after each show and false when a departure starts.
    std::function<void(bool)> onVisibilityChange;

    void hover(const RunningApplicationRef& app, const std::optional<std::string>& path, const std::string& name,
               const std::optional<Rect>& anchor, DockPlacement placement);
    void scheduleHide();
    void hide();

    // Quits and opens the application again 0.6 s later; the bundle path is
    // passed to the shell as an argument, never inside the command text.
    static void relaunch(std::function<void()> terminate = {});
    static std::vector<std::string> relaunchArguments(const std::string& bundlePath);
    static void openPrivacySettings();

    WindowPreviewCardModel& card() { return card_; }
    PreviewPresence& presence() { return presence_; }
    ui::Panel& panel() { return *panel_; }
    bool isVisible() const;
    // The panel's frame in screen coordinates (y up).
    Rect frame() const { return frame_; }

private:
    struct Shown {
        RunningApplicationRef app;
        std::string name;
        Rect anchor;
        DockPlacement placement;
    };

    std::optional<std::vector<WindowPreview>> capture(const RunningApplicationRef& app);
    void show(std::vector<WindowPreview> previews, const std::string& name, const RunningApplicationRef& app,
              const std::string& path, const Rect& anchor, DockPlacement placement);
    void windowsChanged(pid_t pid);
    std::optional<Rect> visibleFrame() const;
    double screenTop() const;

    std::unique_ptr<ui::Panel> panel_;
    WindowPreviewCardModel card_;
    PreviewPresence presence_;
    // Whether the card stands at its place: false it is shrunk and moved toward
    // the dock, transparent; the arrival and the departure animate between.
    Published<bool> standing_{false};
    TaskHandle showTask, hideTask, refreshTask, departTask;
    std::optional<std::string> shownPath, pendingPath;
    std::optional<Rect> pendingAnchor;
    std::optional<Shown> shown;
    std::optional<UUID> listener;
    int presenceGeneration = 0;
    Rect frame_;
    std::shared_ptr<WindowPreviewController*> self;
};

} // namespace harbex
