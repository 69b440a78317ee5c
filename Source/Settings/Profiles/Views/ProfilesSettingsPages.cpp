/*
 * Makes the page functions for the settings window. Each captures shared state that outlives a
 * single view build, and the widgets one asks for the model again on every build.
 */
#include "Settings/Profiles/Views/ProfilesSettingsPages.h"

#include <memory>

namespace harbex {

std::function<ui::View()> ProfilesSettingsPages::profiles(ProfilesPageServices services) {
    auto state = std::make_shared<ProfilesPageState>();
    return [state, services] { return ProfilesSettingsView(*state, services); };
}

std::function<ui::View()> ProfilesSettingsPages::widgets(std::function<DockModel*()> model) {
    auto state = std::make_shared<WidgetsPageState>();
    return [state, model] { return WidgetsSettingsView(*state, model ? model() : nullptr); };
}

} // namespace harbex
