#pragma once

#include "Dock/Menus/Views/DockEventCatcher.h"

class QEvent;

namespace harbex {

// A Qt event as the catcher reads it: the kind of event, and whether Control
// was held (a Control-click opens the menu like a right click).
struct CatcherInput {
    DockEventCatcher::Event event = DockEventCatcher::Event::other;
    bool controlHeld = false;
};
CatcherInput catcherInput(const QEvent& event);

} // namespace harbex
