#pragma once

#include "Settings/Window/SettingsTab.h"

#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// One findable row or section of the settings pages.
struct SettingsSearchEntry {
    std::string id; // the anchor id, "dock.autoHide"
    std::string title;
    std::string place; // "General › Startup"
    SettingsTab tab;
    std::vector<std::string> keywords;

    // 100 for the title itself, 80 for a title starting with the query, 60 for
    // a word of the title starting with it, 40 for the title holding it, 20
    // when every term of the query is somewhere in title, place or keywords.
    int score(std::string_view query) const;
    bool operator==(const SettingsSearchEntry&) const = default;
};

// The fixed index the settings search scores queries against.
namespace SettingsIndex {
inline constexpr std::size_t resultLimit = 8;
const std::vector<SettingsSearchEntry>& entries();
// The best entries, highest score first, equal scores in index order.
std::vector<SettingsSearchEntry> matches(std::string_view query);
const SettingsSearchEntry* entry(std::string_view id);
// Whether the sidebar shows results: the query holds more than spaces and tabs.
bool isSearching(std::string_view query);
} // namespace SettingsIndex

} // namespace harbex
