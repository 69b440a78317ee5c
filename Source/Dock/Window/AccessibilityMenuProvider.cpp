/*
 * Walks another process's menu bar through Accessibility and turns chosen items into commands that
 * can be pressed later. Each item is read into a pair: a plain entry, which AppCommandRules
 * judges, and the element it came from. The rules hand back entries only, so the path of indexes
 * stored in each entry leads back to its element. One menu supplies the New, Open and Close
 * commands, and other menus may each add one group of choices. Pressing takes the element kept in
 * a command as its target.
 */
#include "Dock/Window/AccessibilityMenuProvider.h"

#include <algorithm>
#include <cctype>

namespace harbex {

namespace {
std::string lowercased(std::string text) {
    // std::tolower is undefined for negative values other than EOF, so bytes above 127 must go in
    // as unsigned char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}
std::string uppercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return text;
}
} // namespace

// The Command sign goes in when the noCommand bit is clear: n with modifiers 1 gives ⇧⌘N, n with
// 12 (control 4 and noCommand 8) gives ⌃N.
std::string AccessibilityMenuProvider::shortcutText(const std::string& key, int modifiers) {
    std::string text;
    if (modifiers & AppMenuEntry::control)
        text += "⌃";
    if (modifiers & AppMenuEntry::option)
        text += "⌥";
    if (modifiers & AppMenuEntry::shift)
        text += "⇧";
    if (!(modifiers & AppMenuEntry::noCommand))
        text += "⌘";
    return text + uppercased(key);
}

// Reads one item, and with deep also its submenu one level down; the nested calls pass false,
// which ends the recursion.
std::optional<AccessibilityMenuProvider::ReadEntry>
AccessibilityMenuProvider::entry(const AXElement& element, std::vector<int> path, bool deep) const {
    auto attributes = ax.menuItemAttributes(element);
    if (!attributes)
        return std::nullopt;
    ReadEntry read;
    read.element = element;
    // A missing title becomes empty, which makes an item without a submenu count as a separator.
    read.entry.title = attributes->title.value_or("");
    read.entry.isEnabled = attributes->enabled.value_or(true);
    read.entry.key = lowercased(attributes->cmdChar.value_or(""));
    read.entry.modifiers = attributes->modifiers.value_or(0);
    read.entry.isChecked = attributes->markChar && !attributes->markChar->empty();
    read.entry.path = path;
    const bool hasSubmenu = attributes->children && !attributes->children->empty();
    if (hasSubmenu) {
        // An engaged but empty submenu says that there is one even when it was not read; the rules
        // depend on that to tell such an item from a plain one.
        read.entry.submenu.emplace();
        if (deep) {
            auto children = ax.menuItems(attributes->children->front()).value_or(std::vector<AXElement>{});
            const int count = std::min<int>(int(children.size()), submenuLimit);
            for (int i = 0; i < count; ++i) {
                // The index is the position among all children, so an unreadable one leaves a gap
                // and the paths of the rest still hold.
                auto childPath = path;
                childPath.push_back(i);
                if (auto child = entry(children[std::size_t(i)], childPath, false)) {
                    read.entry.submenu->push_back(child->entry);
                    read.submenu.push_back(std::move(*child));
                }
            }
        }
    }
    return read;
}

AppCommand AccessibilityMenuProvider::command(const ReadEntry& read, const AppMenuEntry& chosen,
                                              AppCommandRules::Role role, const std::string& source) {
    AppCommand command;
    if (chosen.submenu) {
        // Loops over the chosen submenu, not the read one, because the rules may have cut it to
        // its first group.
        for (const auto& child : *chosen.submenu) {
            if (child.isSeparator()) {
                command.children.push_back(AppCommand::separator());
                continue;
            }
            auto match = std::find_if(read.submenu.begin(), read.submenu.end(),
                                      [&](const ReadEntry& r) { return r.entry.path == child.path; });
            if (match != read.submenu.end())
                command.children.push_back(AccessibilityMenuProvider::command(*match, match->entry, role, source));
        }
    }
    // Only the item's own key counts here; without this test an item with a submenu would show the
    // shortcut that the rules borrow from a child.
    if (!chosen.key.empty()) {
        if (auto s = AppCommandRules::shortcut(chosen))
            command.shortcut = shortcutText(s->key, s->modifiers);
    }
    // A submenu or an item without a shortcut is known by its path, such as 2.0.3.
    command.id = (!chosen.submenu && command.shortcut) ? *command.shortcut : AppCommandRules::pathID(chosen.path);
    command.title = chosen.title;
    command.isEnabled = chosen.isEnabled;
    command.isChecked = chosen.isChecked;
    command.sourceMenu = source;
    command.role = role;
    if (!chosen.submenu)
        command.target = read.element;
    return command;
}

std::vector<AppCommand> AccessibilityMenuProvider::commands(pid_t pid) {
    auto bar = ax.menuBarItems(pid);
    if (!bar)
        return {};
    std::vector<AppCommand> result;
    const std::optional<int> fileIndex = addFileCommands(*bar, result);
    const int n = int(bar->size());
    if (n >= 5) {
        // Leaves out the first two and last two bar items: with seven, indexes 2, 3 and 4 are
        // tried, less the one already used for file commands.
        for (int index = 2; index < n - 2; ++index) {
            if (fileIndex && *fileIndex == index)
                continue;
            if (auto choices = choiceGroup((*bar)[std::size_t(index)], index))
                result.push_back(std::move(*choices));
        }
    }
    return result;
}

// The commands of the first menu after the app's own that has a New command;
// the index of that menu, or none.
std::optional<int> AccessibilityMenuProvider::addFileCommands(const std::vector<AXElement>& bar,
                                                              std::vector<AppCommand>& result) const {
    const int n = int(bar.size());
    for (int index = 2; index < std::min(n, 5); ++index) {
        auto items = ax.menuItems(bar[std::size_t(index)]);
        if (!items)
            continue;
        const std::vector<ReadEntry> read = readFileMenu(*items, index);
        std::vector<AppMenuEntry> entries;
        for (const auto& r : read)
            entries.push_back(r.entry);
        if (!AppCommandRules::hasNewCommand(entries))
            continue;
        const std::string source = ax.menuBarItemTitle(bar[std::size_t(index)]).value_or("");
        for (const auto& [chosen, role] : AppCommandRules::commands(entries)) {
            auto match = std::find_if(read.begin(), read.end(),
                                      [&chosen = chosen](const ReadEntry& r) { return r.entry.path == chosen.path; });
            if (match != read.end())
                result.push_back(command(*match, chosen, role, source));
        }
        return index;
    }
    return std::nullopt;
}

// Submenus are read only for the first group and for the item after Command-O.
std::vector<AccessibilityMenuProvider::ReadEntry>
AccessibilityMenuProvider::readFileMenu(const std::vector<AXElement>& items, int index) const {
    std::vector<ReadEntry> read;
    bool separatorSeen = false, afterOpen = false;
    for (int j = 0; j < int(items.size()); ++j) {
        auto e = entry(items[std::size_t(j)], {index, j}, !separatorSeen || afterOpen);
        // An unreadable item changes neither flag, so the one after it is still read deep if
        // Command-O came before.
        if (!e)
            continue;
        separatorSeen = separatorSeen || e->entry.isSeparator();
        afterOpen = e->entry.key == "o" && e->entry.modifiers == 0;
        read.push_back(std::move(*e));
    }
    return read;
}

// A menu that opens with a group of choices (until its first separator, an
// item with a shortcut or a submenu), as one command of those choices.
std::optional<AppCommand> AccessibilityMenuProvider::choiceGroup(const AXElement& menu, int index) const {
    std::vector<ReadEntry> read;
    auto items = ax.menuItems(menu).value_or(std::vector<AXElement>{});
    for (int i = 0; i < int(items.size()); ++i) {
        auto e = entry(items[std::size_t(i)], {index, i}, false);
        if (!e)
            continue;
        if (e->entry.isSeparator())
            break;
        // The item that rules the group out is kept before the loop stops, so that choices() sees
        // it and refuses; dropped, the items above it could pass for a whole group.
        const bool rulesOut = !e->entry.key.empty() || e->entry.submenu.has_value();
        read.push_back(std::move(*e));
        if (rulesOut)
            break;
    }
    std::vector<AppMenuEntry> entries;
    for (const auto& r : read)
        entries.push_back(r.entry);
    auto group = AppCommandRules::choices(entries);
    const std::string title = ax.menuBarItemTitle(menu).value_or("");
    if (!group || title.empty())
        return std::nullopt;
    AppCommand choices;
    choices.id = "choices|" + std::to_string(index);
    choices.title = title;
    choices.sourceMenu = title;
    choices.role = AppCommandRules::Role::choices;
    for (const auto& member : *group) {
        auto match =
            std::find_if(read.begin(), read.end(), [&](const ReadEntry& r) { return r.entry.path == member.path; });
        if (match != read.end())
            choices.children.push_back(command(*match, member, AppCommandRules::Role::choices, title));
    }
    return choices;
}

bool AccessibilityMenuProvider::perform(const AXElement& target, pid_t pid) {
    // Only a definite true lets the press go on, and the app comes to the front only after a press
    // that worked.
    if (ax.isEnabled(target) != true)
        return false;
    if (!ax.press(target))
        return false;
    ax.setFrontmost(pid);
    return true;
}

} // namespace harbex
