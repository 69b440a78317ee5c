#pragma once

#include "Dock/Model/DockMenuCommand.h"
#include "UI/Menu.h"

namespace harbex {

// The menu item of a command the dock model offers.
ui::MenuItem menuItemOf(const DockMenuCommand& command);

} // namespace harbex
