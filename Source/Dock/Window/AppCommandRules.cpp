/*
 * Decides, from plain menu entries alone, which items of a menu to offer and in which role.
 * commands() gives nothing unless the first group, the entries before the first separator, holds
 * Command-N; then create items come first, followed by open, recent and close, and duplicates are
 * dropped at the end. Groups of choices are judged apart from this, by choices().
 */
#include "Dock/Window/AppCommandRules.h"

namespace harbex::AppCommandRules {

namespace {
std::vector<AppMenuEntry> firstGroup(const std::vector<AppMenuEntry>& entries) {
    std::vector<AppMenuEntry> group;
    for (const auto& entry : entries) {
        if (entry.isSeparator())
            break;
        group.push_back(entry);
    }
    return group;
}
bool isNewOrTab(const std::string& key) { return key == "n" || key == "t"; }
} // namespace

std::optional<Shortcut> shortcut(const AppMenuEntry& entry) {
    if (!entry.key.empty())
        return Shortcut{entry.key, entry.modifiers};
    // An item with a submenu borrows the first New or Tab shortcut among its children, so a New
    // submenu holding Command-N counts as New.
    if (entry.submenu) {
        for (const auto& child : *entry.submenu) {
            if (isNewOrTab(child.key))
                return Shortcut{child.key, child.modifiers};
        }
    }
    return std::nullopt;
}

bool hasNewCommand(const std::vector<AppMenuEntry>& entries) {
    for (const auto& entry : firstGroup(entries)) {
        auto s = shortcut(entry);
        if (s && s->key == "n" && s->modifiers == 0)
            return true;
    }
    return false;
}

std::vector<std::pair<AppMenuEntry, Role>> commands(const std::vector<AppMenuEntry>& entries) {
    if (!hasNewCommand(entries))
        return {};
    std::vector<std::pair<AppMenuEntry, Role>> list;
    for (const auto& entry : firstGroup(entries)) {
        auto s = shortcut(entry);
        // Shift and option are let through, so Shift-Command-N is a create command too.
        if (s && isNewOrTab(s->key) && !(s->modifiers & AppMenuEntry::control) &&
            !(s->modifiers & AppMenuEntry::noCommand))
            list.emplace_back(entry, Role::create);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (entry.key != "o" || entry.modifiers != 0)
            continue;
        if (entry.isEnabled)
            list.emplace_back(entry, Role::open);
        // This runs even when Open is disabled, since the item after it is judged by its own
        // submenu.
        if (i + 1 < entries.size()) {
            const auto& next = entries[i + 1];
            if (next.submenu && !next.submenu->empty() && !next.submenu->front().isSeparator()) {
                AppMenuEntry recent = next;
                recent.submenu = firstGroup(*next.submenu);
                list.emplace_back(std::move(recent), Role::recent);
            }
        }
        break;
    }
    for (const auto& entry : entries) {
        if (entry.key == "w" && (entry.modifiers == 0 || entry.modifiers == AppMenuEntry::shift) && entry.isEnabled) {
            list.emplace_back(entry, Role::close);
            break;
        }
    }
    return deduplicated(list);
}

std::optional<std::vector<AppMenuEntry>> choices(const std::vector<AppMenuEntry>& entries) {
    auto group = firstGroup(entries);
    if (group.size() < 2 || group.size() > 12)
        return std::nullopt;
    int checked = 0;
    for (const auto& entry : group) {
        if (entry.title.empty() || !entry.key.empty() || entry.submenu)
            return std::nullopt;
        checked += entry.isChecked ? 1 : 0;
    }
    // A radio group has exactly one choice on; no mark or two marks mean independent items.
    if (checked != 1)
        return std::nullopt;
    return group;
}

std::string pathID(const std::vector<int>& path) {
    std::string id;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i)
            id += ".";
        id += std::to_string(path[i]);
    }
    return id;
}

std::string dedupeKey(const AppMenuEntry& entry) {
    // A New submenu that borrows Command-N and a plain Command-N item both give n|0, so
    // deduplicated keeps only the first.
    if (auto s = shortcut(entry))
        return s->key + "|" + std::to_string(s->modifiers);
    return pathID(entry.path);
}

} // namespace harbex::AppCommandRules
