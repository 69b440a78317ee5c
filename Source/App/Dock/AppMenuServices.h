#pragma once

#include "Dock/Menus/Slots/DockSlotMenus.h"

namespace harbex {

class HarbexStatusMenu;

// What the dock's right-click menus reach beyond the dock: the settings
// window, the profile editor, the icon editor, the file manager, the window
// overview and quitting (the profile rows act as the status menu's do).
namespace AppMenuServices {

DockSlotMenuServices make(HarbexStatusMenu& statusMenu);

} // namespace AppMenuServices

} // namespace harbex
