#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The pages of the desktop's own settings program that the application sends
// the user to, where the Mac has a System Settings page for the same thing:
// GNOME's and Cinnamon's control centres, KDE's System Settings modules,
// XFCE's, MATE's and LXQt's settings programs, the desktop's system monitor.
// The desktop is the one XDG_CURRENT_DESKTOP names, and its program must be
// on PATH. Where this desktop has no such page (Linux asks no app for Full
// Disk Access) opening it does nothing, says so in its answer, and every
// request is written to the log either way.
namespace DesktopSettingsPages {

enum class Page {
    privacy,
    accessibility,
    screenRecording,
    fullDiskAccess,
    location,
    bluetooth,
    automation,
    notifications,
    loginItems,
    reminders,
    filesAndFolders,
    systemMonitor,
};

// A settings program and its words.
struct Command {
    std::string program; // the path found on PATH
    std::vector<std::string> arguments;
    bool operator==(const Command&) const = default;
};

// Where the commands are looked for: the desktop's names (XDG_CURRENT_DESKTOP,
// colon-separated) and how a program is found (PATH).
struct Environment {
    std::string currentDesktop;
    std::function<std::optional<std::string>(const std::string& name)> findProgram;
};
Environment currentEnvironment();

// The command that shows the page on this desktop, or none.
std::optional<Command> command(Page page, const Environment& environment = currentEnvironment());
bool has(Page page);

// Starts the page's program; false when this desktop has none or it could not start.
bool open(Page page);

// The page as a sentence names it: "Bluetooth", "startup applications".
std::string name(Page page);
// "This desktop has no settings page for Bluetooth."
std::string unavailableText(Page page);

// The page a macOS System Settings address ("x-apple.systempreferences:…") stands for, or none.
std::optional<Page> pageForAddress(const std::string& address);

// Each request, as the log has it ("bluetooth: /usr/bin/gnome-control-center bluetooth",
// "fullDiskAccess: none on this desktop"), oldest first.
std::vector<std::string> recorded();
void clearRecorded();

} // namespace DesktopSettingsPages

} // namespace harbex
