#pragma once

#include "Dock/Launchpad/LauncherDock.h"
#include "Dock/Launchpad/LauncherScrollInput.h"
#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

class AppLibrary;
class AppUsage;
class LauncherSettingsStore;
class LaunchpadView;
class SpotlightSearch;

// The launcher's window as the controller drives it: the Qt panel in the
// application, a recording fake in tests.
class LauncherWindow {
public:
    virtual ~LauncherWindow() = default;
    virtual bool isVisible() const = 0;
    // A new view tree for the window (a build): the body is kept and drawn again on changes.
    virtual void setContent(std::function<ui::View()> body, Size size) = 0;
    virtual void setFrame(const Rect& frame) = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderOut() = 0;
    // Lays out and paints once without showing (the prewarm).
    virtual void displayOnce() = 0;
    // Where the node with this test id is drawn, in screen coordinates; none
    // when nothing shows it (a menu then opens at the pointer).
    virtual std::optional<Rect> screenFrame(const std::string& testId) const {
        (void)testId;
        return std::nullopt;
    }

    // Set by the controller: Escape, and a click outside the card or the window losing focus.
    std::function<void()> onCancel;
    std::function<void()> onOutsideClick;
    // Every scroll-wheel event of the window before the view under the pointer
    // gets it; true swallows it.
    std::function<bool(const LauncherWheelEvent&)> onWheel;
};

// Opens and closes the launcher from its dock tile: a double click leaves it
// open, the tile or Escape closes it, an outside click or a launch closes it
// unless "launcherStaysOpen". The card's tree is built once per area size.
// Main thread only.
class LaunchpadController {
public:
    struct Services {
        std::unique_ptr<LauncherWindow> window;
        AppLibrary* library = nullptr;
        AppUsage* usage = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        // The launcher's live settings, handed to each view it builds; none: one of its own over `defaults`.
        std::shared_ptr<LauncherSettingsStore> settings;
        double doubleClickInterval = 0.5; // seconds, the system's
        std::function<std::unique_ptr<SpotlightSearch>()> makeSearch;
        std::function<void(const std::string&)> trace; // the dock's debug trace
    };

    static constexpr double reopenGuard = 0.35;    // seconds after a close
    static constexpr double refreshDelay = 0.35;   // seconds after an open
    static constexpr double presentDelay = 0.034;  // seconds
    static constexpr double dismissDuration = 0.2; // seconds the card takes to leave
    static constexpr double tileSlop = 6;          // points around the tile

    // `dock` outlives the controller.
    LaunchpadController(Services services, LauncherDock& dock);
    ~LaunchpadController();

    void toggle(const Rect& area, const Rect& tile);
    void prepare(const Rect& area);
    void close();
    // A mouse down on the dock's own panel at this screen point.
    void dockClicked(Point screenLocation);
    // Open from an open until the close that begins the card's leave.
    bool isVisible() const { return open; }

    std::function<void(bool)> onVisibilityChange;
    static bool staysOpen(const UserDefaults& defaults);

    int builds() const { return buildCount; }
    LaunchpadView* view() { return view_.get(); }
    LauncherWindow& window() { return *services.window; }
    LauncherDock& dock() const { return dock_; }
    Published<bool> shown{false}; // the card's presence

private:
    void build(Size limit);
    void outsideClick();

    Services services;
    LauncherDock& dock_;
    std::unique_ptr<LaunchpadView> view_;
    Date lastClose = Date(-1e12);
    Date openedAt = Date(-1e12);
    Rect tile;
    Size builtSize;
    bool monitors = false;
    bool open = false;
    int buildCount = 0;
    TaskHandle pendingPresent, pendingOrderOut, pendingRefresh;
    Subscription openedItemObserver;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
