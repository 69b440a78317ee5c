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

// What the rows report: the pointer entering (true) or leaving a row, and a
// tap. The window owner applies them to the level's model if it is still open
// (a window may report a last leave after its level closed) and redraws.
struct RowEvents {
    std::function<void(int rowID, bool inside)> hover = [](int, bool) {};
    std::function<void(int rowID)> tap = [](int) {};
};
// Events applied straight to `model`, which outlives the view (tests, pictures).
RowEvents eventsOn(
    DockMenuModel& model, std::function<void()> changed = [] {});

ui::View body(const DockMenuModel& model, ui::ColorScheme scheme, const RowEvents& events);
// The level in its own window: the content on the menu's backing.
ui::View panel(const DockMenuModel& model, ui::ColorScheme scheme, const RowEvents& events);

// The test id of a row, by which its frame is found in a layout.
std::string rowTestId(int rowID);

} // namespace DockMenuContent

} // namespace harbex
