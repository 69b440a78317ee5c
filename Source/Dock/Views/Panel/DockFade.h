#pragma once

#include <QEasingCurve>

#include <functional>

class QWidget;

namespace harbex {

// Fades `window` to the opacity `to` over `seconds`; `done` runs when it gets
// there (not when the window goes first). The dock's panel fades so when it
// moves to another kind of place, hides, or comes back.
void fadeWindow(QWidget& window, double to, double seconds, QEasingCurve curve, std::function<void()> done = {});

} // namespace harbex
