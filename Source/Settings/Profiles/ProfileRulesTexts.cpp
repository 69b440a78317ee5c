/*
 * Turns switching rules into the texts the settings show, and edits lists of rules as values:
 * those functions change a copy and return it, so storing the result is up to the caller. A draft
 * goes through load, which spreads a rule's trigger over plain fields, then through the edits and
 * isValid, and ends in saved, which packs the fields back with trigger. Days run from 1 for Sunday
 * to 7 for Saturday, and times are minutes since midnight.
 */
#include "Settings/Profiles/ProfileRulesTexts.h"

#include "Platform/PlatformWorld.h"

#include <algorithm>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

namespace harbex {

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::string quoted(const std::string& name) { return "\u201C" + name + "\u201D"; }

} // namespace

bool ProfileRulesTexts::twelveHour(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale chosen = locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(chosen, status));
    if (U_FAILURE(status) || !generator)
        return false;
    // ICU replaces the skeleton letter j with the locale's preferred hour format, so this gives
    // something like "h a" for US English and "HH" for a 24-hour locale.
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("j"), status);
    if (U_FAILURE(status))
        return false;
    // Letters between quotes are literal text, not pattern letters.
    bool quotedText = false;
    for (int32_t i = 0; i < pattern.length(); ++i) {
        // A doubled quote, ICU's escape for a literal one, flips the flag twice and so leaves it
        // as it was.
        const char16_t c = pattern.charAt(i);
        if (c == u'\'')
            quotedText = !quotedText;
        else if (!quotedText && c == u'a')
            return true;
    }
    return false;
}

bool ProfileRulesTexts::cachedTwelveHour() {
    // The static is set on the first call, so a later change of the system's locale shows only
    // after a restart.
    static const bool value = twelveHour();
    return value;
}

namespace {

std::vector<std::string> weekdaySymbols(icu::DateFormatSymbols::DtWidthType width, std::vector<std::string> fallback) {
    std::vector<std::string> list;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
    int32_t count = 0;
    // The array belongs to symbols, so the names must be copied out before this function returns.
    const icu::UnicodeString* days =
        U_SUCCESS(status) ? symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, width) : nullptr;
    if (days) {
        for (int32_t i = 1; i < count && i <= 7; ++i) // index 0 is unused
            list.push_back(utf8(days[i]));
    }
    // Anything but seven names yields the fallback, since the day buttons index the list by day
    // number minus one.
    return list.size() == 7 ? list : fallback;
}

} // namespace

const std::vector<std::string>& ProfileRulesTexts::shortWeekdayNames() {
    static const std::vector<std::string> names =
        weekdaySymbols(icu::DateFormatSymbols::ABBREVIATED, {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"});
    return names;
}

const std::vector<std::string>& ProfileRulesTexts::veryShortWeekdayNames() {
    static const std::vector<std::string> names =
        weekdaySymbols(icu::DateFormatSymbols::NARROW, {"S", "M", "T", "W", "T", "F", "S"});
    return names;
}

const std::vector<std::string>& ProfileRulesTexts::weekdayNames() {
    static const std::vector<std::string> names = weekdaySymbols(
        icu::DateFormatSymbols::WIDE, {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
    return names;
}

std::string ProfileRulesTexts::describe(const ProfileTrigger& trigger, bool twelveHour,
                                        const std::vector<std::string>& shortNames) {
    if (const auto* schedule = std::get_if<ScheduleTrigger>(&trigger)) {
        std::string text = ProfileRules::days(schedule->weekdays, shortNames);
        // Equal times mean the whole day, not an empty span: 540 to 540 reads "all day".
        if (schedule->start == schedule->end)
            return text + ", all day";
        return text + ", " + ProfileRules::time(schedule->start, twelveHour) + "\u2013" +
               ProfileRules::time(schedule->end, twelveHour);
    }
    if (const auto* display = std::get_if<DisplayTrigger>(&trigger)) {
        if (!display->name)
            return "While an external display is connected";
        return "While " + quoted(*display->name) + " is connected";
    }
    // The tests above leave only the Wi-Fi trigger; std::get would throw for any other
    // alternative.
    return "On Wi-Fi " + quoted(std::get<WifiTrigger>(trigger).name);
}

std::string ProfileRulesTexts::nowText(const ProfileContext& context) {
    const std::string network = context.network ? "Wi-Fi " + quoted(*context.network) : "Wi-Fi network unknown";
    std::string displays;
    for (const auto& name : context.externalDisplays)
        displays += (displays.empty() ? "" : ", ") + quoted(name);
    if (displays.empty())
        displays = "no external display";
    return "Now: " + network + ", " + displays + ".";
}

ProfileRule ProfileRulesTexts::newRule(const UUID& activeProfile) {
    // The fresh random id matches no stored rule, which is what makes saving append this one.
    return ProfileRule{UUID::random(), activeProfile, ScheduleTrigger{{2, 3, 4, 5, 6}, 540, 1020}, true};
}

std::vector<ProfileRule> ProfileRulesTexts::saving(std::vector<ProfileRule> rules, const ProfileRule& rule) {
    // Replacing by id keeps the rule's place in the list, and the place matters: the first rule
    // that applies from the top wins.
    for (auto& existing : rules) {
        if (existing.id == rule.id) {
            existing = rule;
            return rules;
        }
    }
    rules.push_back(rule);
    return rules;
}

std::vector<ProfileRule> ProfileRulesTexts::switching(std::vector<ProfileRule> rules, const UUID& id, bool isOn) {
    for (auto& rule : rules) {
        if (rule.id == id) {
            rule.isOn = isOn;
            break;
        }
    }
    return rules;
}

std::vector<ProfileRule> ProfileRulesTexts::removing(std::vector<ProfileRule> rules, const UUID& id) {
    std::erase_if(rules, [&](const ProfileRule& rule) { return rule.id == id; });
    return rules;
}

ProfileRulesTexts::WifiStatus ProfileRulesTexts::wifiStatus(PermissionStatus location) {
    // The desktop's network manager names the network to any app: no permission comes into it.
    if (PlatformWorld::isDesktop())
        return {"No Wi-Fi network's name is known now.", false};
    // Only an undecided permission offers to ask. A denied or restricted one points to System
    // Settings instead, and an allowed one falls to the last return, because permission is then
    // not what hides the name.
    switch (location) {
    case PermissionStatus::denied:
    case PermissionStatus::restricted:
        return {"To see the network's name, allow Harbex in System Settings \u203a Privacy & Security \u203a Location "
                "Services.",
                false};
    case PermissionStatus::notDetermined:
        return {"macOS tells apps the Wi-Fi network's name only with Location Services.", true};
    case PermissionStatus::allowed: break;
    }
    return {"Not on a Wi-Fi network now.", false};
}

namespace {

bool holds(const std::vector<UUID>& profiles, const UUID& id) {
    return std::find(profiles.begin(), profiles.end(), id) != profiles.end();
}

} // namespace

ProfileRuleDraft ProfileRuleDraft::load(const ProfileRule& rule, const std::vector<UUID>& profiles,
                                        const UUID& activeProfile) {
    ProfileRuleDraft draft;
    draft.rule = rule;
    if (const auto* schedule = std::get_if<ScheduleTrigger>(&rule.trigger)) {
        draft.kind = Kind::schedule;
        // The set sorts the days and drops repeats, so trigger writes 6, 2, 2 back as 2, 6.
        draft.weekdays = std::set<int>(schedule->weekdays.begin(), schedule->weekdays.end());
        draft.start = schedule->start;
        draft.end = schedule->end;
    } else if (const auto* display = std::get_if<DisplayTrigger>(&rule.trigger)) {
        draft.kind = Kind::display;
        draft.displayName = display->name;
    } else {
        draft.kind = Kind::wifi;
        draft.network = std::get<WifiTrigger>(rule.trigger).name;
    }
    // Only the draft changes here; the stored rule keeps its missing profile until the draft is
    // saved.
    if (!holds(profiles, rule.profile))
        draft.rule.profile = activeProfile;
    return draft;
}

ProfileTrigger ProfileRuleDraft::trigger() const {
    switch (kind) {
    case Kind::schedule: return ScheduleTrigger{std::vector<int>(weekdays.begin(), weekdays.end()), start, end};
    case Kind::display: return DisplayTrigger{displayName};
    case Kind::wifi: return WifiTrigger{ProfileRules::trimmedSpaces(network)};
    }
    return ScheduleTrigger{};
}

bool ProfileRuleDraft::isValid(const std::vector<UUID>& profiles) const {
    if (!holds(profiles, rule.profile))
        return false;
    switch (kind) {
    case Kind::schedule: return !weekdays.empty();
    case Kind::display: return true;
    // Trimmed just as trigger trims it, so a name made of spaces is refused here instead of being
    // saved as an empty one.
    case Kind::wifi: return !ProfileRules::trimmedSpaces(network).empty();
    }
    return false;
}

ProfileRule ProfileRuleDraft::saved() const {
    // The copied rule still has the trigger it was loaded with, so it must be overwritten; id,
    // profile and isOn carry over.
    ProfileRule result = rule;
    result.trigger = trigger();
    return result;
}

void ProfileRuleDraft::toggleDay(int weekday) {
    // erase returns how many entries it removed, so 0 means the day was off and is added. Turning
    // off the last day leaves an empty set, which isValid refuses.
    if (!weekdays.erase(weekday))
        weekdays.insert(weekday);
}

std::vector<std::string> ProfileRuleDraft::displayChoices(const std::vector<std::string>& connected) const {
    std::set<std::string> names(connected.begin(), connected.end());
    // The chosen display is added even while it is unplugged, so the picker can still show it as
    // the selection.
    if (displayName)
        names.insert(*displayName);
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace harbex
