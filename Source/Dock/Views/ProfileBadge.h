#pragma once

#include "Dock/Core/DockProfile.h"
#include "UI/View.h"

namespace harbex {

// The round badge that stands for a profile: in the dock's announcement of a
// profile switch, the settings' profile rows and editor, and the setup
// assistant. A square of `size` points, dimmed when the profile isn't active.
ui::View ProfileBadge(const DockProfile& profile, double size, bool isActive);

// The width of the badge's inner border: 3 % of its size, never under half a point.
double profileBadgeBorderWidth(double size);

} // namespace harbex
