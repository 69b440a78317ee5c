#pragma once

#include "Dock/System/DockOverlapGuard.h"
#include "UI/View.h"

#include <functional>
#include <string>

namespace harbex {

// What the Dock page needs from the application beyond the user defaults.
struct DockPageServices {
    // Whether the process is trusted for Accessibility (read when the page is built).
    std::function<bool()> accessibilityTrusted;
    // The trust prompt of "Allow Accessibility…".
    std::function<void()> requestAccessibility;
    // Writes the macOS Dock's saved apps back ("Restore Its Previous Apps").
    std::function<void()> restoreMacDockBackup;
    // Asks a question on a sheet of the settings window (a modal alert without one);
    // empty uses the overlap guard's own asker, and the mirror question is not asked.
    DockOverlapGuard::Ask ask;
};

// The settings window's Dock page: Effects, Layout, Appearance, Position and
// Behavior. Every row writes its user default at once.
ui::View DockSettingsView(const DockPageServices& services = {});

// The page's groups, on their own for tests.
ui::View HoverOptionsView();
ui::View DockBackgroundSection();
ui::View PositionSection(const DockPageServices& services);
ui::View MirrorRows(const DockPageServices& services);

// The mode picker's write: asks the overlap guard first; a cancelled question writes nothing.
void setGuardedMode(const std::string& mode, const DockOverlapGuard::Ask& ask = {});

} // namespace harbex
