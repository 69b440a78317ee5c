#pragma once

#include "Dock/Window/AppCommandRules.h"
#include "Platform/AppAccessibility.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One command read from another app's menus, to show in its dock menu and to
// press later.
struct AppCommand {
    std::string id;
    std::string title;
    bool isEnabled = true;
    bool isChecked = false;
    std::optional<std::string> shortcut; // "⇧⌘N"
    std::string sourceMenu;
    AppCommandRules::Role role = AppCommandRules::Role::create;
    std::vector<AppCommand> children;
    std::optional<AXElement> target; // the menu item to press; none for items with a submenu
    bool isSeparator = false;

    static AppCommand separator() {
        AppCommand command;
        command.id = "-";
        command.isEnabled = false;
        command.isSeparator = true;
        return command;
    }
    bool operator==(const AppCommand&) const = default;
};

// What the dock menu shows: `top` directly, `more` in the "App Commands" submenu.
struct AppCommandsMenu {
    std::vector<AppCommand> top;
    std::vector<AppCommand> more;
    bool operator==(const AppCommandsMenu&) const = default;
};

// Reads an app's commands and presses them. Called off the main thread.
class AppCommandProvider {
public:
    virtual ~AppCommandProvider() = default;
    virtual std::vector<AppCommand> commands(pid_t pid) = 0;
    virtual bool perform(const AXElement& target, pid_t pid) = 0;
};

} // namespace harbex
