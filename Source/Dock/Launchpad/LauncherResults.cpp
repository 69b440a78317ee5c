/*
 * Turns the launcher's entries and state into what it lists, and maps modes and sorts to their
 * stored names, titles and symbols. A query that is blank after trimming leads to filtering and
 * sorting; any other text leads to a search that ignores both the category filter and the chosen
 * sort. The filter, the search, the sidebar counts and the sections all take an entry's category
 * from the same key function, so they agree on where an entry belongs.
 */
#include "Dock/Launchpad/LauncherResults.h"

#include "Foundation/UnicodeText.h"

#include <algorithm>

namespace harbex {

namespace {

template <class T, std::size_t N>
const T& pick(const T (&table)[N], std::size_t index) {
    // An enum value outside the table reads as the first entry instead of past the end.
    return table[index < N ? index : 0];
}

} // namespace

const std::vector<LaunchpadMode>& LaunchpadModes::all() {
    static const std::vector<LaunchpadMode> modes{LaunchpadMode::grid, LaunchpadMode::compact, LaunchpadMode::list,
                                                  LaunchpadMode::categories};
    return modes;
}

LaunchpadMode LaunchpadModes::named(const std::optional<std::string>& text) {
    for (auto mode : all()) {
        if (text && *text == raw(mode))
            return mode;
    }
    // Reached for an absent text as well as for an unknown one.
    return LaunchpadMode::grid;
}

const char* LaunchpadModes::raw(LaunchpadMode mode) {
    // The tables here are indexed by the enum's numeric value, so their order must follow its
    // declaration; a new mode needs an entry in each, or it reads as grid.
    static const char* const names[] = {"grid", "compact", "list", "categories"};
    return pick(names, std::size_t(mode));
}

const char* LaunchpadModes::title(LaunchpadMode mode) {
    static const char* const titles[] = {"Grid", "Compact", "List", "Categories"};
    return pick(titles, std::size_t(mode));
}

const char* LaunchpadModes::symbol(LaunchpadMode mode) {
    static const char* const symbols[] = {"square.grid.3x3", "square.grid.4x3.fill", "list.bullet",
                                          "rectangle.grid.1x2"};
    return pick(symbols, std::size_t(mode));
}

const std::vector<LaunchpadSort>& LaunchpadSorts::all() {
    static const std::vector<LaunchpadSort> sorts{LaunchpadSort::name, LaunchpadSort::recent, LaunchpadSort::installed,
                                                  LaunchpadSort::updated};
    return sorts;
}

LaunchpadSort LaunchpadSorts::named(const std::optional<std::string>& text) {
    for (auto sort : all()) {
        if (text && *text == raw(sort))
            return sort;
    }
    return LaunchpadSort::name;
}

const char* LaunchpadSorts::raw(LaunchpadSort sort) {
    // Same order as the enum, as with the modes. These strings are also what a sort is recognised
    // by when read back, so changing one makes values stored under the old name read as name.
    static const char* const names[] = {"name", "recent", "installed", "updated"};
    return pick(names, std::size_t(sort));
}

const char* LaunchpadSorts::title(LaunchpadSort sort) {
    static const char* const titles[] = {"Name", "Recently Used", "Recently Installed", "Recently Updated"};
    return pick(titles, std::size_t(sort));
}

std::string LauncherResults::categoryKey(const AppEntry& entry) {
    if (entry.category)
        return *entry.category;
    if (entry.folder)
        return *entry.folder;
    return "Other";
}

std::string LauncherResults::trimmed(const std::string& query) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t begin = 0, end = query.size();
    // Both loops stop where the ends meet, so a query of blanks alone gives an empty string.
    while (begin < end && blank(query[begin]))
        ++begin;
    while (end > begin && blank(query[end - 1]))
        --end;
    return query.substr(begin, end - begin);
}

std::vector<AppEntry> LauncherResults::results(const std::vector<AppEntry>& gridEntries, const std::string& query,
                                               const std::optional<std::string>& category, LaunchpadSort sort) {
    const std::string text = trimmed(query);
    if (text.empty()) {
        std::vector<AppEntry> kept;
        for (const auto& entry : gridEntries) {
            if (!category || categoryKey(entry) == *category)
                kept.push_back(entry);
        }
        // No sorting happens for name: the entries keep the order they were passed in, so the
        // caller must supply them in name order.
        if (sort == LaunchpadSort::name)
            return kept;
        auto date = [sort](const AppEntry& e) -> const std::optional<Date>& {
            return sort == LaunchpadSort::recent      ? e.lastUsed
                   : sort == LaunchpadSort::installed ? e.installed
                                                      : e.updated;
        };
        // Newest first. Entries with equal dates, or with none, compare as equal and so keep their
        // incoming order.
        std::stable_sort(kept.begin(), kept.end(), [&](const AppEntry& a, const AppEntry& b) {
            const auto& da = date(a);
            const auto& db = date(b);
            // With no date on the right, the left goes first only if it has one; two undated
            // entries must not each precede the other, or the ordering would be invalid for the
            // sort.
            if (!db)
                return bool(da);
            return da && *da > *db;
        });
        return kept;
    }
    // The query and the texts it is compared with go through the same folding, so the plain byte
    // search below ignores case.
    const std::string folded = UnicodeText::foldedCase(text);
    struct Match {
        AppEntry entry;
        bool prefix;
    };
    std::vector<Match> matches;
    for (const auto& entry : gridEntries) {
        const std::string name = UnicodeText::foldedCase(entry.name);
        if (name.find(folded) == std::string::npos &&
            UnicodeText::foldedCase(categoryKey(entry)).find(folded) == std::string::npos)
            continue;
        // An entry found only through its category key gets false here, and so sorts after the
        // names that begin with the text.
        matches.push_back({entry, name.starts_with(folded)});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.prefix != b.prefix)
            return a.prefix;
        return UnicodeText::compareInFinderOrder(a.entry.name, b.entry.name) < 0;
    });
    std::vector<AppEntry> result;
    result.reserve(matches.size());
    for (auto& match : matches)
        result.push_back(std::move(match.entry));
    return result;
}

bool LauncherResults::keyBefore(const std::string& a, const std::string& b) {
    // Tested first so that "Other" never precedes anything, itself included, which a sort's
    // comparison requires.
    if (a == "Other")
        return false;
    return b == "Other" || UnicodeText::compareInFinderOrder(a, b) < 0;
}

std::vector<std::pair<std::string, int>> LauncherResults::categoryCounts(const std::vector<AppEntry>& entries) {
    std::map<std::string, int> counts;
    for (const auto& entry : entries)
        ++counts[categoryKey(entry)];
    // The map yields its keys in plain string order, so they are sorted again for display; keys
    // that compare equal in Finder order keep the map's order.
    std::vector<std::pair<std::string, int>> rows(counts.begin(), counts.end());
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return keyBefore(a.first, b.first); });
    return rows;
}

std::vector<std::pair<std::string, std::vector<AppEntry>>>
LauncherResults::categorySections(const std::vector<AppEntry>& entries) {
    std::map<std::string, std::vector<AppEntry>> groups;
    // Appending in the order of the input keeps each section's entries in whatever sort the caller
    // applied.
    for (const auto& entry : entries)
        groups[categoryKey(entry)].push_back(entry);
    std::vector<std::pair<std::string, std::vector<AppEntry>>> sections(groups.begin(), groups.end());
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return keyBefore(a.first, b.first); });
    return sections;
}

} // namespace harbex
