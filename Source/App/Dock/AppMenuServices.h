#pragma once

#include "Dock/Menus/Slots/DockSlotMenus.h"

namespace harbex {

class HarbexStatusMenu;
class WindowOverviewController;

// What the dock's right-click menus reach beyond the dock: the settings
// window, the profile editor, the icon editor, the file manager, the window
// overview and quitting (the profile rows act as the status menu's do).
namespace AppMenuServices {

// "Show All Windows" opens `overview`, the dock's own.
DockSlotMenuServices make(HarbexStatusMenu& statusMenu, WindowOverviewController& overview);

} // namespace AppMenuServices

} // namespace harbex
