#pragma once

#include "UI/View.h"

#include <vector>

namespace harbex::ui {

// The menu a menu-style picker pops up: one item per option, the chosen one checked.
std::vector<MenuItem> pickerMenu(const ControlProps& picker);

} // namespace harbex::ui
