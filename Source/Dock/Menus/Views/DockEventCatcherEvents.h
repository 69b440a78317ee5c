#pragma once

#include "Dock/Menus/Views/DockEventCatcher.h"
#include "UI/View.h"

class QEvent;

namespace harbex {

// A Qt event as the catcher reads it: the kind of event, and whether Control
// was held (a Control-click opens the menu like a right click).
struct CatcherInput {
    DockEventCatcher::Event event = DockEventCatcher::Event::other;
    bool controlHeld = false;
};
CatcherInput catcherInput(const QEvent& event);

// A view's scroll event as the catcher reads it, at `timestamp` (seconds).
// The view's deltas point towards the content's end; the catcher's towards
// its start (up and left are positive). A wheel notch is `pointsPerNotch`
// points in the view and one line here.
inline constexpr double pointsPerNotch = 40;
DockEventCatcher::Scroll catcherScroll(const ui::ScrollEvent& event, double timestamp);

} // namespace harbex
