/*
 * Plays the opening and closing of a popup, either through its window or by animating the shown
 * flag that apply renders. Each present or dismiss raises the generation, and delayed work from an
 * older request stops when it finds a newer number. A dismissal that is overtaken therefore never
 * runs its then callback.
 */
#include "Widgets/Framework/PopupPresence.h"

#include "Foundation/MainQueue.h"

#include <algorithm>

namespace harbex {

PopupPresence::PopupPresence() = default;
PopupPresence::~PopupPresence() { *alive = false; }

void PopupPresence::aim(Rect anchor, Rect frame) {
    if (!(frame.width() > 0 && frame.height() > 0)) {
        origin = {0.5, 1};
        return;
    }
    origin.x = std::clamp((anchor.midX() - frame.minX()) / frame.width(), -0.2, 1.2);
    // Screen y grows upwards and the unit point's y downwards, hence the subtraction from maxY. A
    // frame from 50 to 250 with the anchor at 30 gives 1.1, just below the content.
    origin.y = std::clamp((frame.maxY() - anchor.midY()) / frame.height(), -0.2, 1.2);
}

void PopupPresence::present() {
    const int g = ++generation_;
    std::weak_ptr<bool> weakAlive = alive;
    MainQueue::shared().postAfter(presentDelay, [this, g, weakAlive] {
        // The lifetime test must come first, since generation_ can't be read once the object is
        // gone.
        if (weakAlive.expired() || generation_ != g)
            return;
        if (style == Style::drop) {
            ui::withAnimation(ui::Animation::easeOut(0.18), [this] { shown = true; });
            return;
        }
        if (auto w = window.lock(); w && w->hasContent()) {
            shown = true;
            w->animateContent(true, origin, startScale, openDuration, {});
            return;
        }
        ui::withAnimation(ui::Animation::easeOut(openDuration), [this] { shown = true; });
    });
}

void PopupPresence::dismiss(std::function<void()> then) {
    const int g = ++generation_;
    std::weak_ptr<bool> weakAlive = alive;
    if (auto w = window.lock(); style == Style::grow && w && w->hasContent()) {
        // shown stays true until the window finishes, so the content remains drawn while it
        // shrinks.
        w->animateContent(false, origin, startScale, closeDuration, [this, g, weakAlive, then] {
            if (weakAlive.expired() || generation_ != g)
                return;
            shown = false;
            if (then)
                then();
        });
        return;
    }
    ui::withAnimation(ui::Animation::easeIn(closeDuration), [this] { shown = false; });
    MainQueue::shared().postAfter(completionDelay, [this, g, weakAlive, then] {
        if (weakAlive.expired() || generation_ != g)
            return;
        if (then)
            then();
    });
}

ui::View PopupPresence::apply(ui::View content) const {
    const bool isShown = shown.get();
    ui::View placed = style == Style::drop ? content.offset(0, isShown ? 0 : -4)
                                           : content.scaleEffect(isShown ? 1 : startScale, origin);
    return placed.opacity(isShown ? 1 : 0).allowsHitTesting(isShown);
}

} // namespace harbex
