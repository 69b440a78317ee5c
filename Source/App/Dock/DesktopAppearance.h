#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string_view>

class QPalette;

namespace harbex {

// Keeps `SystemAppearance::current().isDark`, and the scheme every window's
// content starts in (ui::appearanceScheme: the settings window, menus,
// popovers, the launcher), in step with the desktop: its
// settings portal's colour scheme where it states one, else the application
// palette (a window colour darker than middle grey is a dark desktop). "HARBEX_APPEARANCE" set
// to "dark" or "light" decides instead (a desktop that says nothing, tests,
// screenshots). Main thread only.
class DesktopAppearance : public QObject {
public:
    // Reads the desktop now; `changed` runs 0.1 s after each later change of
    // the appearance (the dock rebuilds its glass then).
    explicit DesktopAppearance(std::function<void()> changed);
    ~DesktopAppearance() override;

    // Whether a palette is a dark one (its window colour's lightness below half).
    static bool isDark(const QPalette& palette);
    // The "HARBEX_APPEARANCE" override: dark, light, or none for anything else.
    static std::optional<bool> override(std::string_view value);
    // The desktop's appearance now: the override, else the application palette.
    static bool desktopIsDark();

    // Reads the desktop again and publishes a change (a theme or palette event calls it).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> changed;
    TaskHandle pending;
    Subscription portalChanges;
};

} // namespace harbex
