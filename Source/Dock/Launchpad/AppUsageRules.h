#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// When an app was last used and on which days of the last 30.
struct AppUsageRecord {
    Date last;
    std::vector<std::string> days; // "yyyy-mm-dd", each once, the latest recorded last

    bool operator==(const AppUsageRecord&) const = default;
};

// The launcher's suggestion mode, stored under "launcherSuggestions".
enum class LauncherSuggestions { off, recent, frequent };
std::optional<LauncherSuggestions> launcherSuggestionsNamed(const std::string& text);
const char* launcherSuggestionsName(LauncherSuggestions mode);

// The pure rules behind suggestions. Paths and day texts compare by code point
// of their canonical forms.
namespace AppUsageRules {

inline constexpr int windowDays = 29;     // the day of a use and the 29 before it
inline constexpr int keepRecordDays = 90; // records older than this are dropped

std::string day(Date date, const Calendar& calendar);
AppUsageRecord recording(const std::optional<AppUsageRecord>& record, Date at, const Calendar& calendar);
std::vector<std::string> ranked(const std::map<std::string, AppUsageRecord>& records, LauncherSuggestions mode,
                                Date now, const Calendar& calendar);

} // namespace AppUsageRules

} // namespace harbex
