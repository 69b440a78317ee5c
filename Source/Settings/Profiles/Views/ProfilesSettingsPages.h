#pragma once

#include "Settings/Profiles/Views/ProfilesSettingsView.h"
#include "Settings/Profiles/Views/WidgetsSettingsView.h"

#include <functional>

namespace harbex {

// The Profiles and Widgets pages as the settings window's page list takes
// them; each keeps its own state (drag models, the rule being edited, the
// widget rows' editors) inside the function.
namespace ProfilesSettingsPages {

std::function<ui::View()> profiles(ProfilesPageServices services);
// Shown for both the Widgets and the AI page; `model` may be none until the dock exists.
std::function<ui::View()> widgets(std::function<DockModel*()> model);

} // namespace ProfilesSettingsPages

} // namespace harbex
