#pragma once

#include "Dock/Menus/DockMenuModel.h"
#include "UI/View.h"

#include <functional>
#include <string>

namespace harbex {

// One level of a dock menu as the dock draws it: a column of rows with a check
// column and an image column when any row needs one, the highlight in the
// accent colour, dimmed disabled rows and a chevron on rows with a submenu.
namespace DockMenuContent {

inline constexpr double inset = 5;         // points around the rows
inline constexpr double cornerRadius = 17; // points, of the level's backing
inline constexpr double rowMinimumWidth = 170;
inline constexpr double rowMinimumHeight = 26;

// `changed` runs after the pointer or a tap changed the model, so that the
// window showing the level draws it again.
ui::View body(DockMenuModel& model, ui::ColorScheme scheme, const std::function<void()>& changed);
// The level in its own window: the content on the menu's backing.
ui::View panel(DockMenuModel& model, ui::ColorScheme scheme, const std::function<void()>& changed);

// The test id of a row, by which its frame is found in a layout.
std::string rowTestId(int rowID);

} // namespace DockMenuContent

} // namespace harbex
