#pragma once

#include <functional>
#include <string>

namespace harbex {

// A command that the model offers for one of the dock's menus, as plain data:
// the views make the menu item of it.
struct DockMenuCommand {
    std::string title;
    bool enabled = true;
    // Runs on the main thread when the user chooses the command.
    std::function<void()> run;
};

} // namespace harbex
