#include "Dock/Menus/Views/DockEventCatcher.h"

#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockPositioning.h"

#include <cmath>

namespace harbex {

bool DockEventCatcher::isMenuClick(Event event, bool controlHeld) {
    if (event == Event::rightDown || event == Event::rightUp)
        return true;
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
        if (!event.hasPreciseDeltas)
            delta *= wheelLineLength;
        scrollAccumulator -= delta;
        // A fast continuous scroll steps at most once per interval; the rest keeps gathering.
        if (std::abs(scrollAccumulator) > freeThreshold && now - lastScrollStep > freeInterval) {
            onScroll(scrollAccumulator > 0 ? 1 : -1);
            scrollAccumulator = 0;
            lastScrollStep = now;
        }
        return true;
    }
    const bool precise = event.phase != PagingScroll::Phase::none || event.momentum;
    double horizontal = event.deltaX;
    double vertical = event.deltaY;
    if (precise) {
        horizontal = event.scrollingDeltaX;
        vertical = event.scrollingDeltaY;
    } else {
        if (horizontal == 0)
            horizontal = event.scrollingDeltaX / 10;
        if (vertical == 0)
            vertical = event.scrollingDeltaY / 10;
    }
    if (!std::isfinite(horizontal) || !std::isfinite(vertical) || (horizontal == 0 && vertical == 0))
        return true;
    const double step = std::abs(horizontal) > 1.5 * std::abs(vertical) ? horizontal : -vertical;
    if (onActivity)
        onActivity();
    const auto phase = event.phase == PagingScroll::Phase::began ? PagingScroll::Phase::began : PagingScroll::Phase::changed;
    if (auto page = pager.feed(-step, phase, event.momentum, precise, event.timestamp))
        onScroll(*page);
    return true;
}

} // namespace harbex
