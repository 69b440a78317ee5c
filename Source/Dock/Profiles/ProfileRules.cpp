/*
 * Decides whether a trigger fits the machine's present situation, words schedules for display, and
 * turns rules into JSON and back. Matching compares one trigger with one ProfileContext and keeps
 * no state. Decoding goes down from list to rule to trigger to single members, and the first
 * failure becomes the error of the level above. The two list readers differ in what they do with
 * it: decodeList gives up, decodeEach notes it and goes on.
 */
#include "Dock/Profiles/ProfileRules.h"

#include "Foundation/UnicodeText.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace harbex::ProfileRules {

namespace {

bool containsDay(const std::vector<int>& days, int day) {
    return std::find(days.begin(), days.end(), day) != days.end();
}

// Decodes one UTF-8 code point at `at`; returns its length (1 for a bad byte).
std::size_t codePointAt(std::string_view text, std::size_t at, char32_t& point) {
    // The lead byte's high bits give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
    // stray continuation byte matches no pattern and counts as one. The index must be below
    // text.size().
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xE  ? 3
                         : (byte >> 3) == 0x1E ? 4
                                               : 1;
    // A sequence cut off by the end of the text is read as a single byte, which keeps the loop
    // below inside the view.
    if (at + length > text.size())
        length = 1;
    if (length == 1) {
        point = byte;
        return 1;
    }
    // The mask keeps the lead byte's payload bits and each following byte adds six. For C3 A9 the
    // mask is 0x1F, leaving 3, and 3 << 6 | 0x29 gives U+00E9.
    point = byte & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i)
        point = point << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    return length;
}

// The tab and the space separators; line breaks are not trimmed.
bool isTrimmedSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::string trimmedSpaces(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        const std::size_t length = codePointAt(text, begin, c);
        if (!isTrimmedSpace(c))
            break;
        begin += length;
    }
    // Walk forward to find where the trailing run of spaces starts.
    std::size_t end = begin, at = begin;
    // `end` moves only past a code point that is not a space, so inner spaces survive and the
    // trailing run is dropped. For " a b " begin is 1 and end stops at 4, giving "a b". Text of
    // spaces alone leaves end at begin and gives an empty string.
    while (at < text.size()) {
        char32_t c = 0;
        const std::size_t length = codePointAt(text, at, c);
        at += length;
        if (!isTrimmedSpace(c))
            end = at;
    }
    return std::string(text.substr(begin, end - begin));
}

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return UnicodeText::foldedCase(a) == UnicodeText::foldedCase(b);
}

Error missing(const char* key) { return makeError(std::string("No value associated with key \"") + key + "\"."); }
Error mismatch(const char* key, const char* type) {
    return makeError(std::string("Expected to decode ") + type + " for key \"" + key + "\" but found another type.");
}

// A member that is present but null is a mismatch, not a missing one.
Expected<std::string> stringMember(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end())
        return missing(key);
    if (!found->is_string())
        return mismatch(key, "String");
    return found->get<std::string>();
}

Expected<int> intMember(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end())
        return missing(key);
    if (!found->is_number_integer())
        return mismatch(key, "Int");
    return static_cast<int>(found->get<std::int64_t>());
}

Expected<UUID> uuidMember(const Json& object, const char* key) {
    auto text = stringMember(object, key);
    if (!text)
        return text.error();
    if (auto uuid = UUID::parse(*text))
        return *uuid;
    return makeError(std::string("Attempted to decode UUID from invalid UUID string for key \"") + key + "\".");
}

} // namespace

bool applies(const ProfileTrigger& trigger, const ProfileContext& context) {
    if (const auto* schedule = std::get_if<ScheduleTrigger>(&trigger)) {
        const auto& days = schedule->weekdays;
        // Equal start and end mean the whole day, not an empty window: the minute is not looked
        // at.
        if (schedule->start == schedule->end)
            return containsDay(days, context.weekday);
        // Start is inclusive and end exclusive, so windows 540 to 720 and 720 to 900 never both
        // apply at minute 720.
        if (schedule->start < schedule->end)
            return containsDay(days, context.weekday) && schedule->start <= context.minute &&
                   context.minute < schedule->end;
        // Across midnight: the early hours belong to the evening before.
        const int previous = context.weekday == 1 ? 7 : context.weekday - 1;
        // With start 1320 and end 360 on Monday (2), Monday at 1380 matches the first half.
        // Tuesday at 120 matches the second, since its previous day is 2 and 120 < 360. Monday at
        // 120 would need Sunday in the list.
        return (containsDay(days, context.weekday) && context.minute >= schedule->start) ||
               (containsDay(days, previous) && context.minute < schedule->end);
    }
    if (const auto* display = std::get_if<DisplayTrigger>(&trigger)) {
        if (!display->name)
            return !context.externalDisplays.empty();
        return std::any_of(context.externalDisplays.begin(), context.externalDisplays.end(),
                           [&](const std::string& name) { return equalIgnoringCase(name, *display->name); });
    }
    const auto& wifi = std::get<WifiTrigger>(trigger);
    // An unknown network name means no match, whatever the rule asks for.
    if (!context.network)
        return false;
    return equalIgnoringCase(*context.network, trimmedSpaces(wifi.name));
}

std::string time(int minutes, bool twelveHour) {
    // Hours wrap at 24, so 1440, the end of a day, reads as 0:00. The count 545 becomes hour 9 and
    // minute 5.
    const int hour = ((minutes / 60) % 24 + 24) % 24;
    const int minute = (minutes % 60 + 60) % 60;
    char text[32];
    // Hours 0 and 12 both leave 0 after the remainder and are shown as 12: minute 0 gives "12:00
    // AM" and 780 gives "1:00 PM".
    if (twelveHour)
        std::snprintf(text, sizeof text, "%d:%02d %s", hour % 12 == 0 ? 12 : hour % 12, minute,
                      hour < 12 ? "AM" : "PM");
    else
        std::snprintf(text, sizeof text, "%d:%02d", hour, minute);
    return text;
}

std::string days(const std::vector<int>& weekdays, const std::vector<std::string>& shortNames) {
    const std::set<int> set(weekdays.begin(), weekdays.end());
    if (set.size() == 7)
        return "Every day";
    if (set == std::set<int>{2, 3, 4, 5, 6})
        return "Weekdays";
    if (set == std::set<int>{1, 7})
        return "Weekends";
    if (set.empty())
        return "No days";
    std::string text;
    // Sunday is 1 but is listed last. Names are indexed from Sunday, so day 2 takes shortNames[1];
    // a day past the end of that list is shown as its number.
    for (int day : {2, 3, 4, 5, 6, 7, 1}) {
        if (!set.count(day))
            continue;
        if (!text.empty())
            text += ", ";
        text += day <= static_cast<int>(shortNames.size()) ? shortNames[static_cast<std::size_t>(day - 1)]
                                                           : std::to_string(day);
    }
    return text;
}

Json encode(const ProfileTrigger& trigger) {
    // The trigger's kind is the object's single key, the form decodeTrigger insists on.
    Json object = Json::object();
    if (const auto* schedule = std::get_if<ScheduleTrigger>(&trigger)) {
        object["schedule"] = Json{{"weekdays", schedule->weekdays}, {"start", schedule->start}, {"end", schedule->end}};
    } else if (const auto* display = std::get_if<DisplayTrigger>(&trigger)) {
        // Without a name the payload stays an empty object, which decodes back to any external
        // display.
        Json payload = Json::object();
        if (display->name)
            payload["name"] = *display->name;
        object["display"] = payload;
    } else {
        object["wifi"] = Json{{"name", std::get<WifiTrigger>(trigger).name}};
    }
    return object;
}

Expected<ProfileTrigger> decodeTrigger(const Json& json) {
    if (!json.is_object())
        return makeError("Expected to decode Dictionary<String, Any> but found another type.");
    // Only the three known keys are counted: other keys are ignored, while none or several of the
    // known ones is an error. The count also ensures that the lookups below find their key, which
    // reading a const object with [] requires.
    const int present = static_cast<int>(json.contains("schedule")) + static_cast<int>(json.contains("display")) +
                        static_cast<int>(json.contains("wifi"));
    if (present != 1)
        return makeError(invalidKeyCountText);
    if (json.contains("schedule")) {
        const Json& payload = json["schedule"];
        if (!payload.is_object())
            return mismatch("schedule", "Dictionary<String, Any>");
        auto found = payload.find("weekdays");
        if (found == payload.end())
            return missing("weekdays");
        if (!found->is_array())
            return mismatch("weekdays", "Array<Any>");
        ScheduleTrigger schedule;
        for (const Json& day : *found) {
            if (!day.is_number_integer())
                return mismatch("weekdays", "Int");
            schedule.weekdays.push_back(static_cast<int>(day.get<std::int64_t>()));
        }
        auto start = intMember(payload, "start");
        if (!start)
            return start.error();
        auto end = intMember(payload, "end");
        if (!end)
            return end.error();
        schedule.start = *start;
        schedule.end = *end;
        return ProfileTrigger(schedule);
    }
    if (json.contains("display")) {
        const Json& payload = json["display"];
        if (!payload.is_object())
            return mismatch("display", "Dictionary<String, Any>");
        DisplayTrigger display;
        // An absent name and a null one both leave the trigger without a name, so null is tested
        // before stringMember would refuse it. A name of another type is an error.
        if (payload.contains("name") && !payload["name"].is_null()) {
            auto name = stringMember(payload, "name");
            if (!name)
                return name.error();
            display.name = *name;
        }
        return ProfileTrigger(display);
    }
    const Json& payload = json["wifi"];
    if (!payload.is_object())
        return mismatch("wifi", "Dictionary<String, Any>");
    auto name = stringMember(payload, "name");
    if (!name)
        return name.error();
    return ProfileTrigger(WifiTrigger{*name});
}

Json encode(const ProfileRule& rule) {
    return Json{{"id", rule.id.uuidString()},
                {"profile", rule.profile.uuidString()},
                {"trigger", encode(rule.trigger)},
                {"isOn", rule.isOn}};
}

Expected<ProfileRule> decodeRule(const Json& json) {
    if (!json.is_object())
        return makeError("Expected to decode Dictionary<String, Any> but found another type.");
    // Members are read in this order and the first that fails supplies the message. All four are
    // required: a missing isOn does not fall back to the struct's default of true.
    auto id = uuidMember(json, "id");
    if (!id)
        return id.error();
    auto profile = uuidMember(json, "profile");
    if (!profile)
        return profile.error();
    auto found = json.find("trigger");
    if (found == json.end())
        return missing("trigger");
    auto trigger = decodeTrigger(*found);
    if (!trigger)
        return trigger.error();
    auto isOn = json.find("isOn");
    if (isOn == json.end())
        return missing("isOn");
    if (!isOn->is_boolean())
        return mismatch("isOn", "Bool");
    return ProfileRule{*id, *profile, *trigger, isOn->get<bool>()};
}

std::string encodeList(const std::vector<ProfileRule>& rules) {
    Json array = Json::array();
    for (const auto& rule : rules)
        array.push_back(encode(rule));
    return compactText(array);
}

Expected<std::vector<ProfileRule>> decodeList(std::string_view text) {
    auto parsed = parseJson(text);
    if (!parsed)
        return parsed.error();
    if (!parsed->is_array())
        return makeError("Expected to decode Array<Any> but found another type.");
    std::vector<ProfileRule> rules;
    // The first bad entry discards the rules read so far. An empty array is a valid, empty list.
    for (const Json& entry : *parsed) {
        auto rule = decodeRule(entry);
        if (!rule)
            return rule.error();
        rules.push_back(*rule);
    }
    return rules;
}

DecodedRules decodeEach(std::string_view text) {
    DecodedRules result;
    auto parsed = parseJson(text);
    // Text that is not a JSON array gives no rules and a single error, so a caller must look at
    // `errors` to tell it from an empty list.
    if (!parsed) {
        result.errors.push_back(parsed.error().message);
        return result;
    }
    if (!parsed->is_array()) {
        result.errors.push_back("Expected to decode Array<Any> but found another type.");
        return result;
    }
    for (const Json& entry : *parsed) {
        if (auto rule = decodeRule(entry))
            result.rules.push_back(*rule);
        else
            result.errors.push_back(rule.error().message);
    }
    return result;
}

} // namespace harbex::ProfileRules
