#include "Dock/Views/Panel/DockPanelSettings.h"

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
    settings.iconSize = defaults->doubleValue("iconSize");
    settings.magnify = HoverEffects::current() == HoverEffect::magnify;
    settings.highlightPercent = defaults->doubleValue("highlightScalePercent");
    settings.autoHide = defaults->boolValue("autoHide");
    settings.keepOnTop = defaults->boolValue("keepOnTop");
    settings.offset = PositionOffsets::current();
    settings.freeAnchor = FreePosition::anchor();
    settings.freePosition = defaults->boolValue(FreePosition::enabledKey);
    settings.besideMacDock = BesideMacDock::isActive();
    settings.layoutLocked = defaults->boolValue("layoutLocked");
    settings.keepWindowsClear = defaults->boolValue(DockWorkArea::settingKey);
    settings.windowPreviews = defaults->boolValue(PreviewPermission::settingKey);
    settings.slots = DockSlotSettings::current();
    return settings;
}

} // namespace harbex
