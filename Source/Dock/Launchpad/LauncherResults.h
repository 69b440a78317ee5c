#pragma once

#include "Dock/Launchpad/AppEntry.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

enum class LaunchpadMode { grid, compact, list, categories };
enum class LaunchpadSort { name, recent, installed, updated };

// "launchpadMode" and "launchpadSort": raw values, titles and symbols; an
// unknown raw value reads as grid or name.
namespace LaunchpadModes {
const std::vector<LaunchpadMode>& all();
LaunchpadMode named(const std::optional<std::string>& raw);
const char* raw(LaunchpadMode mode);
const char* title(LaunchpadMode mode);
const char* symbol(LaunchpadMode mode);
} // namespace LaunchpadModes

namespace LaunchpadSorts {
const std::vector<LaunchpadSort>& all();
LaunchpadSort named(const std::optional<std::string>& raw);
const char* raw(LaunchpadSort sort);
const char* title(LaunchpadSort sort);
} // namespace LaunchpadSorts

// What the launcher lists for its state. Pure.
namespace LauncherResults {

// The category title, else the folder, else "Other".
std::string categoryKey(const AppEntry& entry);
// Spaces and tabs off both ends (line breaks stay).
std::string trimmed(const std::string& query);
// Without search: the category filter, then the sort (stable, undated last).
// With search: name or category key contains the text (case-insensitive);
// names that begin with it first, then Finder order.
std::vector<AppEntry> results(const std::vector<AppEntry>& gridEntries, const std::string& query,
                              const std::optional<std::string>& category, LaunchpadSort sort);
// "Other" last, the rest in Finder order.
bool keyBefore(const std::string& a, const std::string& b);
// The sidebar's rows: each key with its count, in key order.
std::vector<std::pair<std::string, int>> categoryCounts(const std::vector<AppEntry>& entries);
// Entries grouped by category key, in key order, each group in entry order.
std::vector<std::pair<std::string, std::vector<AppEntry>>> categorySections(const std::vector<AppEntry>& entries);

} // namespace LauncherResults

} // namespace harbex
