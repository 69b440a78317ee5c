#pragma once

#include "Foundation/Expected.h"
#include "Foundation/Json.h"
#include "Foundation/UUID.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harbex {

// A weekly window: `start` and `end` are minutes since local midnight. A start
// after the end crosses midnight and belongs to the day on which it opens.
struct ScheduleTrigger {
    std::vector<int> weekdays; // 1 = Sunday … 7 = Saturday; order matters for equality
    int start = 0;
    int end = 0;
    bool operator==(const ScheduleTrigger&) const = default;
};

// An external display; without a name any external display.
struct DisplayTrigger {
    std::optional<std::string> name;
    bool operator==(const DisplayTrigger&) const = default;
};

struct WifiTrigger {
    std::string name;
    bool operator==(const WifiTrigger&) const = default;
};

using ProfileTrigger = std::variant<ScheduleTrigger, DisplayTrigger, WifiTrigger>;

struct ProfileRule {
    UUID id;
    UUID profile;
    ProfileTrigger trigger;
    bool isOn = true;
    bool operator==(const ProfileRule&) const = default;
};

// A snapshot of the machine's situation that rules are matched against.
struct ProfileContext {
    int weekday = 1; // 1 = Sunday … 7 = Saturday
    int minute = 0;  // since local midnight, 0..1439
    std::vector<std::string> externalDisplays;
    std::optional<std::string> network;
    bool operator==(const ProfileContext&) const = default;
};

// The outcome of reading a stored rule list entry by entry.
struct DecodedRules {
    std::vector<ProfileRule> rules;
    // Entries that could not be read, with the reason; they are left out of `rules`.
    std::vector<std::string> errors;
};

namespace ProfileRules {

inline constexpr const char* invalidKeyCountText = "Invalid number of keys found, expected one.";

bool applies(const ProfileTrigger& trigger, const ProfileContext& context);
// The text without the tab and space separators at its ends (line breaks stay).
std::string trimmedSpaces(std::string_view text);

// "9:05" or "9:05 AM".
std::string time(int minutes, bool twelveHour);
// "Every day", "Weekdays", "Weekends", "No days" or the days from Monday on.
std::string days(const std::vector<int>& weekdays, const std::vector<std::string>& shortNames);

Json encode(const ProfileTrigger& trigger);
Expected<ProfileTrigger> decodeTrigger(const Json& json);
Json encode(const ProfileRule& rule);
Expected<ProfileRule> decodeRule(const Json& json);

// The whole list as one JSON array.
std::string encodeList(const std::vector<ProfileRule>& rules);
// Strict: one bad rule fails the whole array.
Expected<std::vector<ProfileRule>> decodeList(std::string_view text);
// Lenient: keeps every readable rule and reports the others.
DecodedRules decodeEach(std::string_view text);

} // namespace ProfileRules

} // namespace harbex
