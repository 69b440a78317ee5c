#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

// One item of another app's menu, as the menu reader gives it.
struct AppMenuEntry {
    // The bits of the Accessibility menu-item modifier value; 0 is the Command key alone.
    enum Modifier : int { shift = 1, option = 2, control = 4, noCommand = 8 };

    std::string title;
    bool isEnabled = true;
    bool isChecked = false;
    std::string key; // lower case; empty without a key equivalent
    int modifiers = 0;
    std::optional<std::vector<AppMenuEntry>> submenu;
    std::vector<int> path; // menu-bar index, then the index at each level

    bool isSeparator() const { return title.empty() && !submenu; }
    bool operator==(const AppMenuEntry&) const = default;
};

// Which entries of an app's menus become App Commands, in what order and role,
// and how long lists are cut. Pure.
namespace AppCommandRules {

enum class Role { create, open, recent, close, choices };

struct Shortcut {
    std::string key;
    int modifiers = 0;
    bool operator==(const Shortcut&) const = default;
};

std::optional<Shortcut> shortcut(const AppMenuEntry& entry);
// Command-N in the menu's first group: this is the File menu.
bool hasNewCommand(const std::vector<AppMenuEntry>& entries);
std::vector<std::pair<AppMenuEntry, Role>> commands(const std::vector<AppMenuEntry>& entries);
// A radio group at the top of a menu.
std::optional<std::vector<AppMenuEntry>> choices(const std::vector<AppMenuEntry>& entries);
std::string pathID(const std::vector<int>& path);
std::string dedupeKey(const AppMenuEntry& entry);

template <class T>
std::vector<std::pair<AppMenuEntry, T>> deduplicated(const std::vector<std::pair<AppMenuEntry, T>>& list) {
    std::vector<std::pair<AppMenuEntry, T>> kept;
    std::vector<std::string> seen;
    for (const auto& pair : list) {
        auto key = dedupeKey(pair.first);
        bool duplicate = false;
        for (const auto& s : seen)
            duplicate = duplicate || s == key;
        if (duplicate)
            continue;
        seen.push_back(std::move(key));
        kept.push_back(pair);
    }
    return kept;
}

template <class T>
struct Capped {
    std::vector<T> shown;
    std::optional<std::vector<T>> more;
};

template <class T, class IsSeparator>
std::vector<T> trimmed(std::vector<T> items, IsSeparator isSeparator) {
    while (!items.empty() && isSeparator(items.back()))
        items.pop_back();
    std::size_t start = 0;
    while (start < items.size() && isSeparator(items[start]))
        ++start;
    items.erase(items.begin(), items.begin() + std::ptrdiff_t(start));
    return items;
}

// A single surplus item is shown rather than moved alone into `more`.
template <class T, class IsSeparator>
Capped<T> capped(const std::vector<T>& items, IsSeparator isSeparator, std::size_t limit) {
    if (items.size() <= limit + 1)
        return {trimmed(items, isSeparator), std::nullopt};
    std::vector<T> shown(items.begin(), items.begin() + std::ptrdiff_t(limit));
    std::vector<T> more(items.begin() + std::ptrdiff_t(limit), items.end());
    return {trimmed(std::move(shown), isSeparator), trimmed(std::move(more), isSeparator)};
}

template <class T>
struct Arranged {
    std::vector<T> top;
    std::vector<T> more;
};

// Past the limit only create commands stay on top; everything else moves on.
template <class T>
Arranged<T> arrange(const std::vector<std::pair<T, Role>>& commands, std::size_t limit) {
    Arranged<T> result;
    if (commands.size() <= limit) {
        for (const auto& [command, role] : commands)
            result.top.push_back(command);
        return result;
    }
    std::vector<T> others;
    for (const auto& [command, role] : commands) {
        if (role != Role::create) {
            others.push_back(command);
            continue;
        }
        if (result.top.size() < limit)
            result.top.push_back(command);
        else
            result.more.push_back(command);
    }
    result.more.insert(result.more.end(), others.begin(), others.end());
    return result;
}

} // namespace AppCommandRules

} // namespace harbex
