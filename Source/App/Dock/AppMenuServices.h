#pragma once

#include "Dock/Menus/Slots/DockSlotMenus.h"
#include "UI/Menu.h"

#include <vector>

namespace harbex {

class HarbexStatusMenu;

// What the dock's right-click menus reach beyond the dock: the settings
// window, the profile editor, the icon editor, the file manager, the window
// overview and quitting (the profile rows act as the status menu's do).
namespace AppMenuServices {

DockSlotMenuServices make(HarbexStatusMenu& statusMenu);
// The status menu's rows as dock menu rows (the bar's menu carries them where
// the desktop has no status area).
DockMenu dockMenu(const std::vector<ui::MenuItem>& items);

} // namespace AppMenuServices

} // namespace harbex
