#pragma once

#include "Dock/Profiles/ProfileRules.h"
#include "Foundation/Published.h"
#include "Settings/Profiles/ProfileRulesTexts.h"
#include "Shell/SettingsReorder.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>

namespace harbex {

class DockModel;
class ProfileAutoSwitch;

// What the Profiles page reaches beyond the profile store.
struct ProfilesPageServices {
    ProfileAutoSwitch* switcher = nullptr; // the switching rules; none hides the section
    // The dock's model for "Switch to This Profile", asked when chosen; none does nothing.
    std::function<DockModel*()> model;
};

// The page's own state, kept while the page is shown.
struct ProfilesPageState {
    SettingsReorder<UUID> profileOrder;
    SettingsReorder<UUID> ruleOrder;
    std::optional<ProfileRuleDraft> editing; // the rule editor sheet's working copy
    // Raised by every change of the page's own state (the editor's draft) so
    // that the page is built again; the rules and the switcher's context
    // publish themselves.
    Published<int> revision{0};
    void changed() { revision.set(revision.get() + 1); }
};

// The settings window's Profiles page.
ui::View ProfilesSettingsView(ProfilesPageState& state, const ProfilesPageServices& services);
// The "Automatic Switching" section.
ui::View ProfileRulesSection(ProfilesPageState& state, ProfileAutoSwitch& switcher);
// The sheet that edits one rule; `isNew` names its save button "Add Rule".
ui::View ProfileRuleEditor(ProfilesPageState& state, ProfileAutoSwitch& switcher, bool isNew);

} // namespace harbex
