/*
 * Animates a window's opacity from its current value, as no start value is set, so a fade can
 * begin midway.
 */
#include "Dock/Views/Panel/DockFade.h"

#include <QPropertyAnimation>
#include <QWidget>

namespace harbex {

void fadeWindow(QWidget& window, double to, double seconds, QEasingCurve curve, std::function<void()> done) {
    auto* animation = new QPropertyAnimation(&window, "windowOpacity", &window);
    animation->setDuration(int(seconds * 1000));
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    if (done)
        QObject::connect(animation, &QPropertyAnimation::finished, &window, std::move(done));
    // The animation deletes itself once stopped, so nobody has to keep the pointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace harbex
