/*
 * Fills one value with the panel's settings, taking plain values from the standard user defaults
 * and asking the positioning types for the ones that need working out. Nothing is kept between
 * calls, so each call reads afresh.
 */
#include "Dock/Views/Panel/DockPanelSettings.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/Model/PositionOffsets.h"
#include "Dock/System/BesideMacDock.h"
#include "Dock/Window/DockWorkArea.h"
#include "Dock/Window/PreviewPermission.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

DockPanelSettings DockPanelSettings::current() {
    const auto defaults = UserDefaults::standard();
    DockPanelSettings settings;
    settings.source = DockPositioning::source();
    settings.edge = DockPlacements::current();
    settings.floats = DockPositioning::floats();
    // Copied without a fallback: DockPlacementLayout::input() turns 0 or less into 64 points, so a
    // reader that bypasses it has to handle 0 itself.
    settings.iconSize = DockSettings::iconSize.get(*defaults);
    // Any other hover effect reads as false, and place() then draws from highlightPercent.
    settings.magnify = HoverEffects::current() == HoverEffect::magnify;
    settings.highlightPercent = DockSettings::highlightScalePercent.get(*defaults);
    settings.autoHide = DockSettings::autoHide.get(*defaults);
    settings.keepOnTop = DockSettings::keepOnTop.get(*defaults);
    settings.offset = PositionOffsets::current();
    settings.freeAnchor = FreePosition::anchor();
    settings.freePosition = DockSettings::freePosition.get(*defaults);
    settings.besideMacDock = BesideMacDock::isActive();
    settings.layoutLocked = DockSettings::layoutLocked.get(*defaults);
    settings.keepWindowsClear = DockSettings::keepWindowsClear.get(*defaults);
    settings.windowPreviews = DockSettings::windowPreviews.get(*defaults);
    settings.slots = DockSlotSettings::current();
    return settings;
}

} // namespace harbex
