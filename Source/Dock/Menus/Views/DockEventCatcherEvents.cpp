/*
 * Translates Qt mouse and wheel events, and the view layer's scroll events, into the input
 * DockEventCatcher works on. Both functions are stateless: one classifies an event and reads the
 * Control key, the other converts deltas and phase.
 */
#include "Dock/Menus/Views/DockEventCatcherEvents.h"

#include <QMouseEvent>
#include <QWheelEvent>

namespace harbex {

CatcherInput catcherInput(const QEvent& event) {
    using Event = DockEventCatcher::Event;
    CatcherInput input;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<const QMouseEvent&>(event);
        const bool down = event.type() == QEvent::MouseButtonPress;
        input.controlHeld = mouse.modifiers().testFlag(Qt::ControlModifier);
        // Other buttons leave the event as `other`, which isHit refuses even with Control held.
        if (mouse.button() == Qt::RightButton)
            input.event = down ? Event::rightDown : Event::rightUp;
        else if (mouse.button() == Qt::LeftButton)
            input.event = down ? Event::leftDown : Event::leftUp;
        return input;
    }
    case QEvent::Wheel:
        input.event = Event::scrollWheel;
        input.controlHeld = static_cast<const QWheelEvent&>(event).modifiers().testFlag(Qt::ControlModifier);
        return input;
    default: return input;
    }
}

DockEventCatcher::Scroll catcherScroll(const ui::ScrollEvent& event, double timestamp) {
    DockEventCatcher::Scroll scroll;
    scroll.timestamp = timestamp;
    scroll.hasPreciseDeltas = event.precise;
    if (event.precise) {
        scroll.scrollingDeltaX = -event.dx;
        scroll.scrollingDeltaY = -event.dy;
    } else {
        // One notch of dy = 40 becomes -1 line. The free mode scales that to -12 points and
        // subtracts it, so the sum grows by 12 towards a +1 step.
        scroll.deltaX = scroll.scrollingDeltaX = -event.dx / pointsPerNotch;
        scroll.deltaY = scroll.scrollingDeltaY = -event.dy / pointsPerNotch;
    }
    switch (event.phase) {
    case ui::ScrollPhase::none: break;
    case ui::ScrollPhase::began: scroll.phase = PagingScroll::Phase::began; break;
    case ui::ScrollPhase::changed: scroll.phase = PagingScroll::Phase::changed; break;
    case ui::ScrollPhase::ended: scroll.phase = PagingScroll::Phase::ended; break;
    // Momentum travels as a flag while the phase stays none; the catcher's paging mode still reads
    // such an event as precise.
    case ui::ScrollPhase::momentum: scroll.momentum = true; break;
    }
    return scroll;
}

} // namespace harbex
