/*
 * Updates a usage record for a new use and ranks records into an ordered list of paths. Nothing is
 * stored here: time and calendar come in as arguments, so equal input gives equal output.
 * recording() trims old days when an app is used, and ranked() checks the days again against its
 * own time, because an app left unused keeps days that have since dropped out of the window. Both
 * rely on day() giving texts whose string order is date order.
 */
#include "Dock/Launchpad/AppUsageRules.h"

#include "Foundation/UnicodeText.h"

#include <algorithm>
#include <cstdio>

namespace harbex {

// Matches the exact lower-case text; for anything else the caller must choose a mode.
std::optional<LauncherSuggestions> launcherSuggestionsNamed(const std::string& text) {
    if (text == "off")
        return LauncherSuggestions::off;
    if (text == "recent")
        return LauncherSuggestions::recent;
    if (text == "frequent")
        return LauncherSuggestions::frequent;
    return std::nullopt;
}

const char* launcherSuggestionsName(LauncherSuggestions mode) {
    switch (mode) {
    case LauncherSuggestions::off: return "off";
    case LauncherSuggestions::recent: return "recent";
    case LauncherSuggestions::frequent: return "frequent";
    }
    // Reached only by a value outside the enumerators.
    return "recent";
}

namespace AppUsageRules {

namespace {

bool pathBefore(const std::string& a, const std::string& b) { return UnicodeText::compareCanonically(a, b) < 0; }

} // namespace

std::string day(Date date, const Calendar& calendar) {
    const DateComponents parts = calendar.components(date);
    char text[32];
    // The zero padding makes string comparison work: "09" sorts before "10", while a bare "9"
    // would sort after it.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.year, parts.month, parts.day);
    return text;
}

// A use on day 100 puts the cutoff at day 71, so days 71 to 99 are kept and 100 is added, 30 at
// most. Today is left out of the copy and appended once, so repeated uses in one day add nothing.
AppUsageRecord recording(const std::optional<AppUsageRecord>& record, Date at, const Calendar& calendar) {
    const std::string today = day(at, calendar);
    const std::string cutoff = day(calendar.addingDays(-windowDays, at), calendar);
    AppUsageRecord next;
    if (record) {
        for (const auto& d : record->days) {
            if (d >= cutoff && d != today)
                next.days.push_back(d);
        }
    }
    next.days.push_back(today);
    // If the clock was set back, the later time already recorded stands.
    next.last = record ? std::max(record->last, at) : at;
    return next;
}

std::vector<std::string> ranked(const std::map<std::string, AppUsageRecord>& records, LauncherSuggestions mode,
                                Date now, const Calendar& calendar) {
    struct Row {
        std::string path;
        Date last;
        std::size_t count = 0;
    };
    std::vector<Row> rows;
    if (mode == LauncherSuggestions::off)
        return {};
    if (mode == LauncherSuggestions::recent) {
        // Every record is listed here, even one with no day inside the window.
        for (const auto& [path, record] : records)
            rows.push_back({path, record.last, 0});
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.last != b.last)
                return a.last > b.last;
            return pathBefore(a.path, b.path);
        });
    } else {
        const std::string cutoff = day(calendar.addingDays(-windowDays, now), calendar);
        for (const auto& [path, record] : records) {
            // Counts days, not activations: ten uses on one day weigh 1, so an app used on three
            // days ranks above it. Apps with no day left in the window are dropped.
            const auto count = std::size_t(std::count_if(record.days.begin(), record.days.end(),
                                                         [&](const std::string& d) { return d >= cutoff; }));
            if (count > 0)
                rows.push_back({path, record.last, count});
        }
        // More days first, then the later use, then the path, so that ties don't depend on
        // std::sort, which isn't stable.
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
            if (a.count != b.count)
                return a.count > b.count;
            if (a.last != b.last)
                return a.last > b.last;
            return pathBefore(a.path, b.path);
        });
    }
    std::vector<std::string> paths;
    for (const auto& row : rows)
        paths.push_back(row.path);
    return paths;
}

} // namespace AppUsageRules

} // namespace harbex
