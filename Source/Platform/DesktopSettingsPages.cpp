/*
 * Maps an abstract settings page to a program that shows it on the running desktop, and starts
 * that program. The desktop names from the environment become an ordered list of candidate
 * programs, and the first one installed is the command. The same lookup answers whether a page
 * exists and opens it, so the two agree as long as the environment and the installed programs stay
 * the same. Each attempt to open a page is logged and kept in a list guarded by a mutex. Settings
 * addresses in the macOS form are translated to the same pages.
 */
#include "Platform/DesktopSettingsPages.h"

#include "Foundation/Log.h"
#include "Foundation/Process.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex::DesktopSettingsPages {

namespace {

const Log& pagesLog() {
    static const Log log = Log::make("DesktopSettingsPages");
    return log;
}

// Guards the list behind requests(). That function takes no lock itself, so its callers must hold
// this one while they use the reference.
std::mutex lock;
std::vector<std::string>& requests() {
    static std::vector<std::string> list;
    return list;
}

std::optional<std::string> onPath(const std::string& name) { return Process::findOnPath(name); }

enum class Desktop { gnome, kde, xfce, cinnamon, mate, lxqt };

// The desktops XDG_CURRENT_DESKTOP names, in its order ("ubuntu:GNOME" is GNOME).
std::vector<Desktop> desktopsNamed(const std::string& list) {
    std::vector<Desktop> desktops;
    std::istringstream names(list);
    std::string name;
    while (std::getline(names, name, ':')) {
        // The names are compared in lower case. The lambda takes an unsigned char because tolower
        // is undefined for negative values, which a plain char may hold.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        std::optional<Desktop> desktop;
        if (name == "gnome" || name == "gnome-classic" || name == "gnome-flashback" || name == "ubuntu" ||
            name == "unity" || name == "pop")
            desktop = Desktop::gnome;
        else if (name == "kde" || name == "plasma")
            desktop = Desktop::kde;
        else if (name == "xfce")
            desktop = Desktop::xfce;
        else if (name == "x-cinnamon" || name == "cinnamon")
            desktop = Desktop::cinnamon;
        else if (name == "mate")
            desktop = Desktop::mate;
        else if (name == "lxqt")
            desktop = Desktop::lxqt;
        // Names that are not known are skipped, and a desktop named twice counts once:
        // "ubuntu:GNOME" gives a single gnome, so its programs are not tried twice.
        if (desktop && std::find(desktops.begin(), desktops.end(), *desktop) == desktops.end())
            desktops.push_back(*desktop);
    }
    return desktops;
}

// One way to show a page: a program and its words; the first found wins.
struct Way {
    // A bare program name; command() replaces it with the path at which the program was found.
    const char* program;
    std::vector<std::string> arguments;
};

// The order within a list is the order of preference. An empty list means that this desktop has no
// program for the page, and command() goes on to the next desktop.
std::vector<Way> waysOn(Desktop desktop, Page page) {
    switch (desktop) {
    case Desktop::gnome:
        switch (page) {
        case Page::privacy: return {{"gnome-control-center", {"privacy"}}};
        case Page::location: return {{"gnome-control-center", {"location"}}};
        case Page::bluetooth: return {{"gnome-control-center", {"bluetooth"}}};
        case Page::notifications: return {{"gnome-control-center", {"notifications"}}};
        case Page::loginItems: return {{"gnome-session-properties", {}}};
        case Page::systemMonitor: return {{"gnome-system-monitor", {}}};
        default: return {};
        }
    case Desktop::kde: {
        // The settings application comes first, then the small viewers that show a single module,
        // each under the names of two Plasma generations.
        const auto module = [](const std::string& name) {
            return std::vector<Way>{
                {"systemsettings", {name}}, {"systemsettings5", {name}}, {"kcmshell6", {name}}, {"kcmshell5", {name}}};
        };
        switch (page) {
        case Page::bluetooth: return module("kcm_bluetooth");
        case Page::notifications: return module("kcm_notifications");
        case Page::loginItems: return module("kcm_autostart");
        case Page::systemMonitor: return {{"plasma-systemmonitor", {}}, {"ksysguard", {}}};
        default: return {};
        }
    }
    case Desktop::xfce:
        switch (page) {
        case Page::notifications: return {{"xfce4-notifyd-config", {}}};
        case Page::loginItems: return {{"xfce4-session-settings", {}}};
        case Page::systemMonitor: return {{"xfce4-taskmanager", {}}};
        default: return {};
        }
    case Desktop::cinnamon:
        switch (page) {
        case Page::privacy: return {{"cinnamon-settings", {"privacy"}}};
        case Page::notifications: return {{"cinnamon-settings", {"notifications"}}};
        case Page::loginItems: return {{"cinnamon-settings", {"startup"}}};
        case Page::bluetooth: return {{"blueberry", {}}};
        case Page::systemMonitor: return {{"gnome-system-monitor", {}}};
        default: return {};
        }
    case Desktop::mate:
        switch (page) {
        case Page::notifications: return {{"mate-notification-properties", {}}};
        case Page::loginItems: return {{"mate-session-properties", {}}};
        case Page::systemMonitor: return {{"mate-system-monitor", {}}};
        default: return {};
        }
    case Desktop::lxqt:
        switch (page) {
        case Page::notifications: return {{"lxqt-config-notificationd", {}}};
        case Page::loginItems: return {{"lxqt-config-session", {}}};
        case Page::systemMonitor: return {{"qps", {}}};
        default: return {};
        }
    }
    return {};
}

// Fixed words for the log and the recorded list, kept apart from name(), whose words are meant for
// sentences shown to the user.
const char* rawName(Page page) {
    switch (page) {
    case Page::privacy: return "privacy";
    case Page::accessibility: return "accessibility";
    case Page::screenRecording: return "screenRecording";
    case Page::fullDiskAccess: return "fullDiskAccess";
    case Page::location: return "location";
    case Page::bluetooth: return "bluetooth";
    case Page::automation: return "automation";
    case Page::notifications: return "notifications";
    case Page::loginItems: return "loginItems";
    case Page::reminders: return "reminders";
    case Page::filesAndFolders: return "filesAndFolders";
    case Page::systemMonitor: return "systemMonitor";
    }
    return "";
}

// The logging is done before the lock is taken, so the lock covers just the change to the list.
void record(const std::string& line) {
    pagesLog().notice(line);
    std::lock_guard guard(lock);
    requests().push_back(line);
}

} // namespace

// An unset variable becomes an empty string, which names no desktop. Bluetooth is then the one
// page that can still have a command, through the manager that command() adds for any desktop.
Environment currentEnvironment() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    return {desktop ? desktop : "", onPath};
}

// Gathers the candidates of all named desktops in order and then takes the first that is
// installed. For bluetooth on "ubuntu:GNOME" these are gnome-control-center and then
// blueman-manager, so the general manager is used only when the desktop's own program is missing.
// None means that no candidate was found.
std::optional<Command> command(Page page, const Environment& environment) {
    // A caller may supply its own search, for example to pretend that a program is installed;
    // without one, PATH is searched.
    const auto find = environment.findProgram ? environment.findProgram : onPath;
    std::vector<Way> ways;
    for (const Desktop desktop : desktopsNamed(environment.currentDesktop))
        for (Way& way : waysOn(desktop, page))
            ways.push_back(std::move(way));
    // The Bluetooth manager most desktops without a page of their own install.
    if (page == Page::bluetooth)
        ways.push_back({"blueman-manager", {}});
    for (const Way& way : ways)
        if (const auto program = find(way.program))
            return Command{*program, way.arguments};
    return std::nullopt;
}

bool has(Page page) { return command(page).has_value(); }

// Ends in one of three ways, each of which leaves one recorded line: no program, a program that
// did not start, or a started one. True means that the process was started, not that the page has
// appeared.
bool open(Page page) {
    const auto found = command(page);
    if (!found) {
        record(std::string(rawName(page)) + ": none on this desktop");
        return false;
    }
    // Put together before the start so that success and failure share the text, such as
    // "bluetooth: /usr/bin/gnome-control-center bluetooth".
    std::string line = std::string(rawName(page)) + ": " + found->program;
    for (const std::string& argument : found->arguments)
        line += " " + argument;
    auto started = Process::spawnDetached(found->program, found->arguments);
    if (!started) {
        record(line + " (couldn't start: " + started.error().message + ")");
        return false;
    }
    record(line);
    return true;
}

// The words must read well after "no settings page for", which is why some are in lower case and
// others are written as proper names.
std::string name(Page page) {
    switch (page) {
    case Page::privacy: return "privacy";
    case Page::accessibility: return "Accessibility";
    case Page::screenRecording: return "Screen Recording";
    case Page::fullDiskAccess: return "file access";
    case Page::location: return "location";
    case Page::bluetooth: return "Bluetooth";
    case Page::automation: return "Automation";
    case Page::notifications: return "notifications";
    case Page::loginItems: return "startup applications";
    case Page::reminders: return "reminders";
    case Page::filesAndFolders: return "files and folders";
    case Page::systemMonitor: return "a system monitor";
    }
    return "";
}

std::string unavailableText(Page page) {
    // A system monitor is a program and not a settings page, so the general sentence would not
    // fit.
    if (page == Page::systemMonitor)
        return "This desktop has no system monitor.";
    return "This desktop has no settings page for " + name(page) + ".";
}

// Splits the address into a pane and, after the "?", a detail. The pane
// "com.apple.preference.security" with the detail "Privacy_ScreenCapture" gives screenRecording.
// Another scheme or a pane not handled here gives none.
std::optional<Page> pageForAddress(const std::string& address) {
    constexpr std::string_view scheme = "x-apple.systempreferences:";
    if (address.rfind(scheme, 0) != 0)
        return std::nullopt;
    const std::string rest = address.substr(scheme.size());
    const auto anchor = rest.find('?');
    // Without a "?" the position is npos, and substr then takes the whole rest as the pane.
    const std::string pane = rest.substr(0, anchor);
    const std::string detail = anchor == std::string::npos ? "" : rest.substr(anchor + 1);
    // These three panes are recognised by a part of their identifier, whatever surrounds it, and
    // their detail is ignored.
    if (pane.find("Notifications") != std::string::npos)
        return Page::notifications;
    if (pane.find("Bluetooth") != std::string::npos)
        return Page::bluetooth;
    if (pane.find("LoginItems") != std::string::npos)
        return Page::loginItems;
    if (pane != "com.apple.preference.security")
        return std::nullopt;
    static const std::pair<const char*, Page> anchors[] = {
        {"Privacy_Accessibility", Page::accessibility}, {"Privacy_ScreenCapture", Page::screenRecording},
        {"Privacy_AllFiles", Page::fullDiskAccess},     {"Privacy_LocationServices", Page::location},
        {"Privacy_Bluetooth", Page::bluetooth},         {"Privacy_Automation", Page::automation},
        {"Privacy_Reminders", Page::reminders},         {"Privacy_FilesAndFolders", Page::filesAndFolders},
    };
    // The detail must match in full. A missing or unlisted one falls through to the general
    // privacy page.
    for (const auto& [name, page] : anchors)
        if (detail == name)
            return page;
    return Page::privacy;
}

// Returns a copy made under the lock, so the caller can read it while other threads go on
// recording.
std::vector<std::string> recorded() {
    std::lock_guard guard(lock);
    return requests();
}

void clearRecorded() {
    std::lock_guard guard(lock);
    requests().clear();
}

} // namespace harbex::DesktopSettingsPages
