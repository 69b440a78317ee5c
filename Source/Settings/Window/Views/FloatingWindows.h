#pragma once

#include "UI/Qt/Windows.h"

#include <functional>

class QWidget;

namespace harbex {

// Keeps the application's ordinary windows (alerts, open and save panels, the
// colour panel) usable while its own windows float: a window that becomes key
// is lifted one level above the highest visible floating window (settings on
// top, a widget popup, the setup assistant). Main thread.
namespace FloatingWindows {

// Windows the settings folder cannot tell apart by itself.
struct Roles {
    std::function<bool(const QWidget*)> isDockPanel;
    std::function<bool(const QWidget*)> isWidgetPopup; // besides panels named "widgetPopup"
};

// Starts watching windows become key. Once per run: a second call does nothing.
void start(Roles roles = {});
// Stops watching and forgets the roles, whose owners are going away; a later
// start watches again.
void stop();
bool isStarted();

// Lifts `window` above the floating windows when the rule says so.
void lift(QWidget* window);

// The level a window stands at: a leveled window's own, else the one lift gave it (normal at first).
ui::WindowLevel levelOf(const QWidget* window);

} // namespace FloatingWindows

} // namespace harbex
