/*
 * Feeds wheel events into the grid's tracker and stepper, and decides when a snap may run. The
 * caller owns both states and supplies the time.
 */
#include "Dock/Launchpad/LauncherScrollInput.h"

namespace harbex {

LauncherScrollState& LauncherScrollState::shared() {
    static LauncherScrollState state;
    return state;
}

bool LauncherScrollInput::watch(ScrollTracker& tracker, const LauncherWheelEvent& event, double now) {
    if (!event.inLauncherWindow)
        return false;
    // Recorded whatever the phase, so events without one also hold off a snap.
    tracker.lastInput = now;
    using Phase = LauncherWheelEvent::Phase;
    switch (event.phase) {
    case Phase::mayBegin:
    case Phase::began:
    case Phase::changed: tracker.fingersDown = true; return false;
    case Phase::ended:
    case Phase::cancelled: tracker.fingersDown = false; return true;
    case Phase::none: return false;
    }
    return false;
}

LauncherScrollInput::Sideways LauncherScrollInput::sideways(PageScrollStepper& stepper, bool horizontalPaging,
                                                            const LauncherWheelEvent& event, double now) {
    if (!horizontalPaging || event.precise || !event.inLauncherWindow || !event.overGrid)
        return {};
    // Consumed even when the stepper returns no step, so notches it holds back don't scroll the
    // grid as well.
    return {true, stepper.feed(event.scrollingDeltaY, now)};
}

bool LauncherScrollInput::snapCheckPasses(const ScrollTracker& tracker, bool isScrolling, double now) {
    // The quiet time includes its boundary: exactly 0.12 seconds after the last event passes.
    return !tracker.fingersDown && now - tracker.lastInput >= inputQuiet && !isScrolling;
}

} // namespace harbex
