/*
 * Keeps the menu-bar strip window in step with the store and turns pointer moves and presses into
 * popup calls. A store change runs update, which publishes the shown kinds in the state and shows
 * or hides the window. Hit tests combine those kinds with the segment frames in the state, which
 * are relative to the strip's left edge, and with the window's frame on screen. Call start once
 * the controller is built; until the first update nothing is shown and presses do nothing.
 */
#include "Widgets/MenuBar/MenuBarStripController.h"

#include "Foundation/NotificationCenter.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

#include <algorithm>
#include <cmath>

namespace harbex {

MenuBarStripController::MenuBarStripController(MenuBarWidgetStore& store, MenuBarStripWindow& window,
                                               MenuBarPopupOpener* popups, MenuBarStripEnvironment environment)
    : store(store), window(window), popups(popups), environment(std::move(environment)) {}

void MenuBarStripController::start() {
    // Existing subscriptions mark the controller as started, so a second call does not observe
    // twice. The callbacks capture this and must not outlive the controller.
    if (!cancellables.empty())
        return;
    cancellables.push_back(store.order.observeDidChange([this](const auto&) { update(); }));
    cancellables.push_back(store.enabled.observeDidChange([this](const auto&) { update(); }));
    cancellables.push_back(NotificationCenter::shared().observe(widgetPopupShown, [this](const Notification& note) {
        const auto* id = note.info<UUID>("id");
        // An id that belongs to no menu-bar kind, or a note without one, clears the open segment.
        state.open = id ? MenuBarItemKind::fromPopupWidgetID(*id) : std::nullopt;
    }));
    update();
}

void MenuBarStripController::update() {
    auto shownKinds = store.shown();
    state.kinds = shownKinds;
    if (!shownKinds.empty()) {
        // The window is shown only when the list goes from empty to filled; later changes just
        // update the state.
        if (shown_)
            return;
        window.show();
        shown_ = true;
        return;
    }
    if (shown_)
        window.hide();
    shown_ = false;
    // A pending prewarm would otherwise still fire after the strip has gone.
    prewarmTask.cancel();
    lastPrewarmKind_.reset();
}

// Rounds up so a fractional width is not cut: 101.2 becomes 102.
void MenuBarStripController::reportWidth(double width) { window.setWidth(std::ceil(width)); }

std::optional<MenuBarItemKind> MenuBarStripController::kindAtX(double x) const {
    for (const auto& kind : state.kinds.get()) {
        auto found = state.frames.find(kind);
        // The right edge is excluded, so with segments at 0 to 40 and 40 to 80, x = 40 hits only
        // the second. A kind whose frame is not known yet is passed over.
        if (found != state.frames.end() && found->second.minX() <= x && x < found->second.maxX())
            return kind;
    }
    return std::nullopt;
}

std::optional<MenuBarItemKind> MenuBarStripController::kind(Point screenPoint) const {
    auto frame = shown_ ? window.frame() : std::nullopt;
    if (!frame)
        return std::nullopt;
    // Grown by the slack above and below only, since the x position alone decides the segment.
    const Rect extended{{frame->minX(), frame->minY() - verticalSlack},
                        {frame->size.width, frame->size.height + 2 * verticalSlack}};
    if (!extended.contains(screenPoint))
        return std::nullopt;
    return kindAtX(screenPoint.x - frame->minX());
}

void MenuBarStripController::pointerMoved() {
    const Point pointer = environment.pointer();
    std::optional<MenuBarItemKind> under;
    for (const auto& screen : environment.screens()) {
        const Rect& f = screen.frame;
        // A cheap test that the pointer is near a screen's top, made before asking for the
        // window's frame.
        if (pointer.y - f.minY() < hoverBand && f.minX() <= pointer.x && pointer.x < f.maxX()) {
            under = kind(pointer);
            break;
        }
    }
    if (!under) {
        prewarmTask.cancel();
        // Forgetting the kind lets a return to the same segment start a new delay.
        lastPrewarmKind_.reset();
        return;
    }
    // Moving within one segment leaves the running timer alone, so small movements do not postpone
    // the prewarm.
    if (under == lastPrewarmKind_)
        return;
    lastPrewarmKind_ = under;
    prewarmTask.cancel();
    prewarmTask = MainQueue::shared().postAfter(prewarmDelay, [this, target = *under] {
        // Only a pointer that rested on the segment gets its popup built.
        if (kind(environment.pointer()) == target && popups)
            popups->prewarm(target.popupWidget(), target);
    });
}

void MenuBarStripController::pressed() {
    auto frame = shown_ ? window.frame() : std::nullopt;
    if (!frame || state.kinds->empty())
        return;
    const Point pointer = environment.pointer();
    const Rect extended{{frame->minX(), frame->minY() - verticalSlack},
                        {frame->size.width, frame->size.height + 2 * verticalSlack}};
    if (auto hit = kindAtX(pointer.x - frame->minX()); hit && extended.contains(pointer)) {
        // The lookup cannot throw, because kindAtX returns only kinds that have a frame.
        open(*hit, state.frames.at(*hit));
        return;
    }
    // A keyboard or accessibility press, or the pointer elsewhere: the first segment.
    const auto& first = state.kinds->front();
    if (auto found = state.frames.find(first); found != state.frames.end())
        open(first, found->second);
}

void MenuBarStripController::open(const MenuBarItemKind& kind, Rect segmentFrame) {
    auto frame = shown_ ? window.frame() : std::nullopt;
    if (!frame || !popups)
        return;
    // Moves the segment from strip to screen coordinates: a strip at x = 900 with a segment at 40
    // gives 940.
    const Rect onScreen{{frame->minX() + segmentFrame.minX(), frame->minY() + segmentFrame.minY()}, segmentFrame.size};
    const auto screens = environment.screens();
    const MenuBarScreen* chosen = nullptr;
    // Picks the screen that holds the segment's middle horizontally and whose top is within 60
    // points of it, else the first in the list.
    for (const auto& screen : screens) {
        const double top = screen.frame.minY();
        if (screen.frame.minX() <= onScreen.midX() && onScreen.midX() < screen.frame.maxX() &&
            std::fabs(onScreen.minY() - top) <= 60) {
            chosen = &screen;
            break;
        }
    }
    if (!chosen && !screens.empty())
        chosen = &screens.front();
    if (!chosen)
        return;
    // The anchor is the segment's column of the whole top bar, so a taller bar on
    // this screen still has the popup start below it.
    const double barHeight = std::max(environment.barThickness, chosen->visibleFrame.minY() - chosen->frame.minY());
    const Rect anchor{{onScreen.minX(), chosen->frame.minY()}, {onScreen.size.width, barHeight}};
    popups->toggle(kind.popupWidget(), anchor, *chosen, kind);
}

} // namespace harbex
