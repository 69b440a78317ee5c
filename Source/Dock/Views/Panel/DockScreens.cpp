/*
 * Turns Qt's primary screen into the dock's coordinates and tells a listener when that screen
 * changes. Qt counts y downwards, so a rectangle's lower edge, subtracted from the screen's top,
 * becomes its y here. Nothing is kept between calls: each reading asks Qt afresh and gives an
 * empty answer while there is no primary screen.
 */
#include "Dock/Views/Panel/DockScreens.h"

#include "UI/Qt/X11Desktop.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace harbex {

std::optional<DockPanelFrame::Screen>
DockScreens::first(const std::function<double(double visibleInset)>& othersTopInset) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRect whole = screen->geometry();
    const QRect visible = screen->availableGeometry();
    DockPanelFrame::Screen result;
    // x stays a desktop coordinate, but y starts again at 0, the screen's bottom edge.
    result.frame = Rect(whole.x(), 0, whole.width(), whole.height());
    // Other panels and docks on the left, right and bottom edges keep their
    // strips: the bar stands beside them, not inside (the top is the visible
    // frame's below).
    const double scale = screen->devicePixelRatio();
    // Struts are asked for in device pixels and divided by the scale afterwards: at scale 2, a
    // left strut of 96 takes 48 points.
    const Rect pixels(whole.x() * scale, whole.y() * scale, whole.width() * scale, whole.height() * scale);
    if (const auto others = ui::x11::othersStruts(pixels)) {
        // Left and right are each capped at half the width, so together they cannot make the
        // frame's width negative.
        const double left = std::clamp(others->left / scale, 0.0, whole.width() / 2.0);
        const double right = std::clamp(others->right / scale, 0.0, whole.width() / 2.0);
        const double bottom = std::clamp(others->bottom / scale, 0.0, whole.height() / 2.0);
        result.frame = Rect(whole.x() + left, bottom, whole.width() - left - right, whole.height() - bottom);
    }
    // Our own strip at the top is not another's menu bar.
    result.visibleTop = whole.height() - othersTopInset(visible.y() - whole.y());
    return result;
}

Rect DockScreens::visibleFrame(double screenTop) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect avail = screen->availableGeometry();
    // With screenTop 1080, a visible frame at y 30 and 1000 high ends at 1030, so its y here is
    // 50.
    return Rect(avail.x(), screenTop - (avail.y() + avail.height()), avail.width(), avail.height());
}

std::optional<ScreenInfo> DockScreens::info(double screenTop) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRect whole = screen->geometry(), visible = screen->availableGeometry();
    return ScreenInfo{
        int(QGuiApplication::screens().indexOf(screen)),
        Rect(whole.x(), screenTop - (whole.y() + whole.height()), whole.width(), whole.height()),
        Rect(visible.x(), screenTop - (visible.y() + visible.height()), visible.width(), visible.height())};
}

void DockScreens::observe(QObject& context, std::function<void()> changed) {
    QGuiApplication* app = qobject_cast<QGuiApplication*>(QGuiApplication::instance());
    if (!app)
        return;
    // With `context` as the receiver, Qt drops these connections when it is destroyed.
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, &context, changed);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QObject::connect(screen, &QScreen::geometryChanged, &context, changed);
        QObject::connect(screen, &QScreen::availableGeometryChanged, &context, changed);
    }
}

} // namespace harbex
