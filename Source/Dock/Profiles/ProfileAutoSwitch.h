#pragma once

#include "Dock/Core/DockSettings.h"
#include "Dock/Profiles/ProfileRules.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "Platform/SimulatedWorld.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harbex {

// What the switcher reads and asks of the rest of the dock.
struct ProfileSwitchServices {
    // The situation now: time of day, external displays, Wi-Fi network.
    std::function<ProfileContext()> currentContext;
    // The ids of the profiles that exist.
    std::function<std::vector<UUID>()> profileIDs;
    // Makes a profile the active one (nothing when it already is).
    std::function<void(const UUID&)> activate;
    // Whether the system lets us read the Wi-Fi network's name (the location
    // permission); none reads as not determined.
    std::function<PermissionStatus()> locationStatus;
    // Asks the user for that permission; the answer comes back on the main queue.
    std::function<void(std::function<void(PermissionStatus)>)> requestLocation;
};

// Owns the user's profile rules ("profileRules") and activates the profile of
// the first matching rule whenever the match changes. Switching is
// edge-triggered: a profile picked by hand stays until the outcome of the
// rules changes. Main thread only.
class ProfileAutoSwitch {
public:
    // Where an unreadable stored list is kept before a write replaces it.
    static constexpr double pollInterval = 30;
    static constexpr double pollTolerance = 5;

    ProfileAutoSwitch(std::shared_ptr<UserDefaults> defaults, ProfileSwitchServices services);
    ProfileAutoSwitch(const ProfileAutoSwitch&) = delete;
    ProfileAutoSwitch& operator=(const ProfileAutoSwitch&) = delete;

    // Installs the poll timer and the settings observer and evaluates once; a
    // second call does nothing. Display and wake changes call evaluate().
    void start();
    void evaluate();

    // Reading these inside a view's build makes the view follow them.
    const std::vector<ProfileRule>& rules() const { return ruleList.get(); }
    // Saves a different list and re-evaluates; a list that only narrows the
    // rules (delete, disable, reorder) never switches.
    void setRules(std::vector<ProfileRule> rules);

    // Published only when it differs from the last one.
    const ProfileContext& context() const { return latestContext.get(); }
    PermissionStatus locationStatus() const { return location.get(); }
    // Reads the permission again; a new status is published and the rules are
    // evaluated, since the network's name may have come or gone with it.
    void locationAuthorizationChanged();
    // Asks for the permission (the settings page's "Allow…").
    void requestLocationAuthorization();

    // The settings page sets this while on screen so the context stays current without rules.
    bool isShowingRules = false;

private:
    // Absent: not evaluated. A value: the profile of the match, or none.
    using Match = std::optional<std::optional<UUID>>;

    std::vector<ProfileRule> loadStored();
    std::optional<UUID> findMatch(const ProfileContext& context) const;
    bool onlyNarrows(const std::vector<ProfileRule>& old, const std::vector<ProfileRule>& updated) const;
    void reloadFromSettings();

    std::shared_ptr<UserDefaults> defaults;
    ProfileSwitchServices services;
    Published<std::vector<ProfileRule>> ruleList;
    Published<ProfileContext> latestContext;
    Published<PermissionStatus> location{PermissionStatus::notDetermined};
    // Ends with the switcher, so that an answer arriving later finds it gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Match lastMatch;
    Timer timer;
    bool started = false;
    bool saving = false;
    Subscription settingsObservation;
};

} // namespace harbex
