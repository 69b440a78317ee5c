/*
 * Decides which mouse and scroll events a dock view's catcher takes, opens the context menu on a
 * press, and turns scrolling into single page steps. isHit answers whether an event is taken,
 * while mouseDown and scroll act on it. Scrolling has two modes: the free one sums movement and
 * spaces its steps by time, the paging one hands interpreted deltas to the pager. Both keep state
 * between calls, so a gesture's events must arrive in order.
 */
#include "Dock/Menus/Views/DockEventCatcher.h"

#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Model/DockTrace.h"

#include <cmath>
#include <string>

namespace harbex {

bool DockEventCatcher::isMenuClick(Event event, bool controlHeld) {
    if (event == Event::rightDown || event == Event::rightUp)
        return true;
    // Releases count like presses, so isHit claims both halves of a Control-click.
    return controlHeld && (event == Event::leftDown || event == Event::leftUp);
}

bool DockEventCatcher::isHit(Event event, bool controlHeld) const {
    const bool caughtScroll = event == Event::scrollWheel && onScroll;
    if (isMenuClick(event, controlHeld) || caughtScroll)
        return true;
    return opensOnClick && (event == Event::leftDown || event == Event::leftUp);
}

bool DockEventCatcher::mouseDown(Event event, bool controlHeld, const Rect& anchor, DockMenuPresenter& presenter) {
    const bool opens = event == Event::rightDown || (event == Event::leftDown && (opensOnClick || controlHeld));
    if (!opens || !makeMenu)
        return false;
    DockMenu menu = makeMenu();
    // Returning here leaves the presenter untouched.
    if (menu.empty())
        return false;
    presenter.show(std::move(menu), anchor, placement.value_or(DockPlacements::current()));
    return presenter.isOpen.get();
}

bool DockEventCatcher::scroll(const Scroll& event, double now) {
    if (!onScroll)
        return false;
    if (!horizontalOnly) {
        if (event.phase == PagingScroll::Phase::began)
            scrollAccumulator = 0;
        double delta = std::abs(event.scrollingDeltaX) > std::abs(event.scrollingDeltaY) ? event.scrollingDeltaX
                                                                                         : event.scrollingDeltaY;
        // A wheel line counts 12 points, and the threshold must be exceeded: two lines make
        // exactly 24 and do not step, a third makes 36 and does.
        if (!event.hasPreciseDeltas)
            delta *= wheelLineLength;
        scrollAccumulator -= delta;
        // A fast continuous scroll steps at most once per interval; the rest keeps gathering.
        if (std::abs(scrollAccumulator) > freeThreshold && now - lastScrollStep > freeInterval) {
            // The whole sum is spent on one step: 70 gathered points still page once, not twice.
            onScroll(scrollAccumulator > 0 ? 1 : -1);
            scrollAccumulator = 0;
            lastScrollStep = now;
        }
        return true;
    }
    const bool precise = event.phase != PagingScroll::Phase::none || event.momentum;
    DockTrace::note([&] {
        return "page scroll " + std::to_string(event.deltaX) + "," + std::to_string(event.deltaY) + " (" +
               std::to_string(event.scrollingDeltaX) + "," + std::to_string(event.scrollingDeltaY) + ")" +
               (precise ? " precise" : "") + (event.momentum ? " momentum" : "");
    });
    // Noted before the deltas are interpreted, because an event without usable movement returns
    // early below and its beginning would otherwise be lost.
    if (event.phase == PagingScroll::Phase::began)
        gestureBegan = true;
    else if (event.phase == PagingScroll::Phase::ended)
        gestureBegan = false;
    // A wheel reads its line deltas (or its point deltas as tenths of a line); a gesture its points.
    const auto interpreted =
        precise ? ScrollInterpretation::interpret(0, 0, event.scrollingDeltaX, event.scrollingDeltaY, true)
                : ScrollInterpretation::interpret(event.deltaX, event.deltaY, event.scrollingDeltaX,
                                                  event.scrollingDeltaY, false);
    if (!interpreted)
        return true;
    if (onActivity)
        onActivity();
    // A gesture often begins with an event that carries no movement: its first
    // movement starts the gathering afresh instead.
    const bool begins = gestureBegan && !event.momentum;
    // Cleared at once, so only the first moving event restarts the pager and the following ones
    // add to it.
    if (begins)
        gestureBegan = false;
    const auto phase = begins ? PagingScroll::Phase::began : PagingScroll::Phase::changed;
    if (auto page = pager.feed(-interpreted->delta, phase, event.momentum, precise, event.timestamp))
        onScroll(*page);
    return true;
}

} // namespace harbex
