#pragma once

#include "Dock/Profiles/ProfileRules.h"
#include "Platform/SimulatedWorld.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The texts of the "Automatic Switching" section.
namespace ProfileRulesTexts {

// Whether the locale writes hours with AM and PM (its "j" pattern has an "a");
// the user's locale when none is named.
bool twelveHour(const std::string& locale = {});
// Worked out once per process.
bool cachedTwelveHour();
// The locale's short weekday names, Sunday first.
const std::vector<std::string>& shortWeekdayNames();
// The locale's one-letter and full weekday names, Sunday first (the rule editor's day buttons).
const std::vector<std::string>& veryShortWeekdayNames();
const std::vector<std::string>& weekdayNames();
// "Weekdays, 9:00–17:00", "While “DELL U2720Q” is connected", "On Wi-Fi “Home”".
std::string describe(const ProfileTrigger& trigger, bool twelveHour, const std::vector<std::string>& shortNames);
// "Now: Wi-Fi network unknown, no external display."
std::string nowText(const ProfileContext& context);
inline constexpr const char* deletedProfile = "Deleted Profile";

// The rule editor's line under the Wi-Fi name while no network's name is
// known: why not, by the location permission. `offersAllow` is true while the
// permission can still be asked for.
struct WifiStatus {
    std::string text;
    bool offersAllow = false;
};
WifiStatus wifiStatus(PermissionStatus location);

// A new rule: the active profile, Monday to Friday 9:00 to 17:00, on.
ProfileRule newRule(const UUID& activeProfile);
// The list after the editor saved `rule`: replaced in place, or appended.
std::vector<ProfileRule> saving(std::vector<ProfileRule> rules, const ProfileRule& rule);
std::vector<ProfileRule> switching(std::vector<ProfileRule> rules, const UUID& id, bool isOn);
std::vector<ProfileRule> removing(std::vector<ProfileRule> rules, const UUID& id);

} // namespace ProfileRulesTexts

// The rule editor's working copy of one rule.
struct ProfileRuleDraft {
    enum class Kind { schedule, display, wifi };

    ProfileRule rule;
    Kind kind = Kind::schedule;
    std::set<int> weekdays{2, 3, 4, 5, 6};
    int start = 540;
    int end = 1020;
    std::optional<std::string> displayName;
    std::string network;

    // The fields of the rule's own kind; the others keep their first values.
    // A rule whose profile is gone points at `activeProfile`.
    static ProfileRuleDraft load(const ProfileRule& rule, const std::vector<UUID>& profiles, const UUID& activeProfile);
    ProfileTrigger trigger() const;
    bool isValid(const std::vector<UUID>& profiles) const;
    // The rule as saved.
    ProfileRule saved() const;
    void toggleDay(int weekday);

    // Minutes since midnight of a picked time.
    static int minutes(int hour, int minute) { return hour * 60 + minute; }
    // The display picker's names: the chosen one and the connected ones, sorted, once each.
    std::vector<std::string> displayChoices(const std::vector<std::string>& connected) const;
};

} // namespace harbex
