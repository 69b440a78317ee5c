#pragma once

#include "Dock/Launchpad/PagingScroll.h"
#include "Dock/Menus/DockMenuItem.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <limits>
#include <optional>

namespace harbex {

class DockMenuPresenter;

// What a dock view lays over itself to catch the click that opens its context
// menu (a right click, or a Control-click; with `opensOnClick` a plain click
// too) and the scrolling that pages it, one step of +1 or −1 at a time. Every
// other event falls through to the views beneath. Main thread only.
class DockEventCatcher {
public:
    enum class Event { leftDown, leftUp, rightDown, rightUp, scrollWheel, other };

    struct Scroll {
        double deltaX = 0, deltaY = 0;                   // lines (a wheel) or points
        double scrollingDeltaX = 0, scrollingDeltaY = 0; // points
        bool hasPreciseDeltas = false;                   // the scrolling deltas are points of a trackpad
        PagingScroll::Phase phase = PagingScroll::Phase::none;
        bool momentum = false;
        double timestamp = 0; // seconds
    };

    static constexpr double freeThreshold = 24;   // points gathered before a free step
    static constexpr double freeInterval = 0.35;  // seconds between free steps
    static constexpr double wheelLineLength = 12; // points a wheel line counts in the free mode

    // Builds the menu at the moment of the click; an empty menu opens nothing.
    std::function<DockMenu()> makeMenu;
    // Called with +1 or −1 per page step; none: scrolling is not caught.
    std::function<void(int)> onScroll;
    // The paging mode (both axes count despite the name); otherwise the free mode.
    bool horizontalOnly = false;
    // Every usable scroll event of the paging mode, before the step decision.
    std::function<void()> onActivity;
    bool opensOnClick = false;
    // The dock edge the menu opens from; none: the dock's edge at the click.
    std::optional<DockPlacement> placement;

    static bool isMenuClick(Event event, bool controlHeld);
    // Whether the catcher takes this event rather than the views beneath it.
    bool isHit(Event event, bool controlHeld) const;
    // A mouse down over `anchor` (the view's frame on the screen): opens the
    // menu through `presenter` when the event is one that opens it. Answers
    // whether a menu opened.
    bool mouseDown(Event event, bool controlHeld, const Rect& anchor, DockMenuPresenter& presenter);
    // A scroll event; `now` is the main queue's clock (seconds) for the free
    // mode's pacing. Answers whether it was caught (else it goes on unchanged).
    bool scroll(const Scroll& scroll, double now);

private:
    double scrollAccumulator = 0;
    double lastScrollStep = -std::numeric_limits<double>::infinity();
    PagingScroll pager;
    bool gestureBegan = false; // a gesture began and has not moved yet
};

} // namespace harbex
