/*
 * Picks a dock profile from the user's rules and the current situation. A repeating timer, rule
 * edits and permission changes all lead to `evaluate()`, which activates a profile only when the
 * outcome differs from `lastMatch`. The rules live in the user defaults, and edits made there by
 * others come back through the settings observer into `setRules()`.
 */
#include "Dock/Profiles/ProfileAutoSwitch.h"

#include "Foundation/Log.h"

#include <algorithm>

namespace harbex {

ProfileAutoSwitch::ProfileAutoSwitch(std::shared_ptr<UserDefaults> defaults, ProfileSwitchServices services)
    : defaults(std::move(defaults)), services(std::move(services)) {
    ruleList.set(loadStored());
    if (this->services.locationStatus)
        location.set(this->services.locationStatus());
}

std::vector<ProfileRule> ProfileAutoSwitch::loadStored() {
    const auto data = DockSettings::profileRules.data(*defaults);
    if (!data)
        return {};
    const std::string text(data->begin(), data->end());
    auto decoded = ProfileRules::decodeEach(text);
    // One bad entry must not cost the others: keep what reads, and keep the raw
    // list aside before the next save replaces it.
    if (!decoded.errors.empty() && !DockSettings::profileRulesUnreadable.isStored(*defaults))
        DockSettings::profileRulesUnreadable.set(*defaults, *data);
    return decoded.rules;
}

void ProfileAutoSwitch::start() {
    if (started)
        return;
    started = true;
    settingsObservation = DockSettings::profileRules.observe(*defaults, [this] {
        // Ignores the notification caused by `setRules()` writing its own list.
        if (!saving)
            reloadFromSettings();
    });
    timer = MainQueue::shared().scheduleRepeating(pollInterval, pollTolerance, [this] { evaluate(); });
    evaluate();
}

std::optional<UUID> ProfileAutoSwitch::findMatch(const ProfileContext& context) const {
    const auto profiles = services.profileIDs ? services.profileIDs() : std::vector<UUID>{};
    for (const auto& rule : ruleList.get()) {
        // List order is priority. A rule that is off, or whose profile no longer exists, is passed
        // over so that a later one can match.
        if (!rule.isOn || std::find(profiles.begin(), profiles.end(), rule.profile) == profiles.end())
            continue;
        if (ProfileRules::applies(rule.trigger, context))
            return rule.profile;
    }
    return std::nullopt;
}

void ProfileAutoSwitch::evaluate() {
    if (ruleList.get().empty() && !isShowingRules) {
        // This is "evaluated, no match", not the absent state, so the first rule that matches
        // later counts as a change.
        lastMatch = std::optional<UUID>();
        return;
    }
    const ProfileContext fresh = services.currentContext();
    if (fresh != latestContext.get())
        latestContext.set(fresh);
    if (ruleList.get().empty()) {
        lastMatch = std::optional<UUID>();
        return;
    }
    const Match outcome = findMatch(fresh);
    if (outcome == lastMatch)
        return; // nothing changed; a profile picked by hand stays
    // Stored even when no rule matches. The current profile then stays, but the same rule matching
    // again activates its profile again.
    lastMatch = outcome;
    if (*outcome && services.activate)
        services.activate(**outcome);
}

bool ProfileAutoSwitch::onlyNarrows(const std::vector<ProfileRule>& old,
                                    const std::vector<ProfileRule>& updated) const {
    // Each enabled rule must have an identical enabled twin in the old list. Deleting, disabling
    // or reordering passes, as does an empty list; a new, edited or re-enabled rule fails.
    for (const auto& rule : updated) {
        if (!rule.isOn)
            continue;
        auto twin = std::find_if(old.begin(), old.end(), [&](const ProfileRule& candidate) {
            return candidate.isOn && candidate.id == rule.id;
        });
        if (twin == old.end() || !(*twin == rule))
            return false;
    }
    return true;
}

void ProfileAutoSwitch::setRules(std::vector<ProfileRule> rules) {
    if (rules == ruleList.get())
        return;
    std::vector<ProfileRule> old = ruleList.get();
    ruleList.set(std::move(rules));
    const std::string text = ProfileRules::encodeList(ruleList.get());
    saving = true;
    DockSettings::profileRules.set(*defaults, PlistValue::Data(text.begin(), text.end()));
    saving = false;
    if (onlyNarrows(old, ruleList.get())) {
        // The new outcome is noted without activating it, so the next poll does not see it as a
        // change and switch.
        lastMatch = findMatch(services.currentContext());
        return;
    }
    // Absent equals no outcome, so the evaluation below acts on a match even if it is the same
    // profile as before.
    lastMatch.reset();
    evaluate();
}

void ProfileAutoSwitch::reloadFromSettings() {
    auto stored = loadStored();
    if (stored != ruleList.get())
        setRules(std::move(stored));
}

void ProfileAutoSwitch::locationAuthorizationChanged() {
    if (services.locationStatus) {
        const PermissionStatus status = services.locationStatus();
        if (status != location.get())
            location.set(status);
    }
    evaluate();
}

void ProfileAutoSwitch::requestLocationAuthorization() {
    if (!services.requestLocation)
        return;
    services.requestLocation([this, weak = std::weak_ptr<bool>(alive)](PermissionStatus) {
        // The answer may arrive after the switcher is gone; `alive` has then expired and `this` is
        // not touched.
        if (weak.lock())
            locationAuthorizationChanged();
    });
}

} // namespace harbex
