#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"
#include "Platform/AppAccessibility.h"
#include "Platform/RunningApplication.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace harbex {

class Workspace;

// Keeps other apps' standard windows out of the strip of the screen that the
// dock takes, as the system does for its own Dock: a window that zooms, tiles or
// resizes into the strip is shortened to end at the dock's edge. A window the
// user drags there stays. Minimized windows are announced to the dock whatever
// the setting. Main thread only.
class DockWorkArea {
public:
    static constexpr const char* windowMinimizedNotification = "Harbex.windowMinimized";

    // Both in screen coordinates: origin at the bottom left of the first screen, y up.
    struct Area {
        Rect screen; // the first screen's frame
        Rect usable; // its visible frame without the dock's strip
    };

    struct Services {
        AppAccessibility* accessibility = nullptr;
        Workspace* workspace = nullptr;
        std::function<bool()> mouseButtonDown;     // none: never pressed
        std::function<double()> firstScreenHeight; // none: the first display's height
    };

    static DockWorkArea& shared();
    static void resetShared();

    DockWorkArea() : DockWorkArea(Services{}) {}
    explicit DockWorkArea(Services services);
    ~DockWorkArea();

    // The part of the screen the dock keeps, as the dock last told it.
    std::optional<Area> area;
    // Takes the dock's new area and watches windows while there is one.
    void setArea(std::optional<Area> value) {
        area = std::move(value);
        syncWatching();
    }

    void syncWatching();
    static void explainPermissionOnce();
    static void requestPermission();

    // The frame a window should take, or none when it stays as it is. An edge
    // moves only when the window crosses it by more than 1 point and keeps more
    // than 100 points inside; windows are only ever shortened.
    static std::optional<Rect> trimmed(const Rect& frame, const Area& area);

    static constexpr double settleDelay = 0.2; // seconds
    static constexpr double createdSettleDelay = 0.35;
    static constexpr double buttonHeldRecheck = 0.15;
    // A window that changes this long after a new frame was asked for, without
    // taking it, has been refused it.
    static constexpr double answerWait = 1.0;

    bool isWatching(pid_t pid) const { return observers.contains(pid); }
    std::size_t pendingCount() const { return pending.size(); }

private:
    // A window's burst of notifications, keyed by its app and window number.
    using Key = std::pair<pid_t, std::uint32_t>;
    struct Pending {
        AXElement element;
        TaskHandle work;
        bool resized = false;
        bool dragged = false;
    };

    bool isActive() const;
    bool buttonDown() const;
    void watch(const RunningApplicationRef& app);
    void notification(const std::string& name, const AXElement& element);
    void windowChanged(const AXElement& element, bool created, bool resized);
    void settle(const Key& key);
    void trimWindows(pid_t pid, const std::vector<double>& delays);
    void trim(const AXElement& element);
    std::optional<Rect> frame(const AXElement& element) const;
    void setFrame(const Rect& frame, const AXElement& element);
    bool isStandardWindow(const AXElement& element) const;
    void windowMinimized(const AXElement& element);
    double screenHeight() const;

    AppAccessibility& ax;
    Workspace& workspace;
    std::function<bool()> mouseButtonDown;
    std::function<double()> firstScreenHeight;
    std::map<pid_t, Subscription> observers;
    std::map<Key, Pending> pending;
    struct Asked {
        Rect from, to;
        Date at;
    };
    std::map<Key, Asked> asked;  // frames asked of the window manager
    std::map<Key, Rect> refused; // frames it would not give
    std::optional<bool> wasActive;
    std::vector<Subscription> workspaceTokens;
    std::shared_ptr<DockWorkArea*> self;
};

} // namespace harbex
