#include "App/Dock/DesktopAppearance.h"

#include "Look/SystemAppearance.h"
#include "Platform/DesktopColorScheme.h"
#include "UI/Qt/Scene.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <cstdlib>
#include <utility>

namespace harbex {

namespace {

// The appearance settles for a moment after the desktop announces it.
constexpr double settleDelay = 0.1;

} // namespace

namespace {
// The windows' content follows the desktop too, not only the dock's glass.
void followInWindows(bool dark) {
    const ui::ColorScheme scheme = dark ? ui::ColorScheme::dark : ui::ColorScheme::light;
    if (ui::appearanceScheme() == scheme)
        return;
    ui::setAppearanceScheme(scheme);
    ui::Scene::invalidateAll();
}
} // namespace

DesktopAppearance::DesktopAppearance(std::function<void()> changed) : changed(std::move(changed)) {
    SystemAppearance::current().isDark = desktopIsDark();
    followInWindows(SystemAppearance::current().isDark);
    // The whole application's events: the theme and palette changes reach
    // every window and the application object, not one object of ours.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    portalChanges = DesktopColorScheme::shared().changed.connect([this] { refresh(); });
}

DesktopAppearance::~DesktopAppearance() {
    pending.cancel();
    // Nothing follows the desktop any more: windows start light again, as before one followed it.
    followInWindows(false);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool DesktopAppearance::isDark(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::Window).lightnessF() < 0.5;
}

std::optional<bool> DesktopAppearance::override(std::string_view value) {
    if (value == "dark")
        return true;
    if (value == "light")
        return false;
    return std::nullopt;
}

bool DesktopAppearance::desktopIsDark() {
    if (const char* value = std::getenv("HARBEX_APPEARANCE"))
        if (const auto forced = override(value))
            return *forced;
    // The desktop's own preference, where its settings portal tells one.
    if (const auto preferred = DesktopColorScheme::shared().prefersDark())
        return *preferred;
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? isDark(QGuiApplication::palette()) : false;
}

void DesktopAppearance::refresh() {
    const bool dark = desktopIsDark();
    if (SystemAppearance::current().isDark == dark)
        return;
    SystemAppearance::current().isDark = dark;
    followInWindows(dark);
    pending.cancel();
    pending = MainQueue::shared().postAfter(settleDelay, [this] {
        if (changed)
            changed();
    });
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ThemeChange || type == QEvent::ApplicationPaletteChange ||
        (type == QEvent::PaletteChange && watched == QCoreApplication::instance()))
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace harbex
