/*
 * Finds the apps pinned in the user's panel or dock by asking the desktops' sources in turn: the
 * GNOME setting, KDE's applet file, then Plank's dock folder. A reader for each source turns its
 * raw text into names, and the names are then resolved against the app catalogue into standardised
 * entry paths. The first source that still has a path after this step ends the search, so one
 * whose names the catalogue does not know counts as empty. When none of them yields a path,
 * default handlers and a terminal stand in.
 */
#include "Platform/DesktopFavourites.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Platform/DesktopApps.h"
#include "Platform/DesktopFiles.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace harbex::DesktopFavourites {

namespace {

// An unset, empty or relative XDG_CONFIG_HOME gives way to ~/.config; the XDG rules ask programs
// to ignore relative paths there.
std::string configHome() {
    const char* value = std::getenv("XDG_CONFIG_HOME");
    return value && *value == '/' ? std::string(value) : SystemPaths::home() + "/.config";
}

// The quoted strings of a GVariant string array as gsettings prints it: "['a.desktop', 'b.desktop']".
std::vector<std::string> quotedStrings(const std::string& text) {
    std::vector<std::string> found;
    std::size_t at = 0;
    // Either quote may open a string, since GVariant switches to double quotes for a text that
    // holds an apostrophe. The empty array, printed as "@as []", has no quotes and gives no
    // strings.
    while ((at = text.find_first_of("'\"", at)) != std::string::npos) {
        const char quote = text[at];
        std::string value;
        std::size_t i = at + 1;
        for (; i < text.size() && text[i] != quote; ++i) {
            // The backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the string.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i];
        }
        // A string without its closing quote is dropped, and the ones found before it are kept.
        if (i >= text.size())
            break;
        found.push_back(std::move(value));
        at = i + 1;
    }
    return found;
}

// None covers a missing gsettings as well as a failed run, such as for a schema that is not
// installed, so callers simply move on to their next source.
std::optional<std::string> settingOutput(const std::vector<std::string>& arguments) {
    auto gsettings = DesktopApps::findProgram("gsettings");
    if (!gsettings)
        return std::nullopt;
    ProcessOptions options;
    options.arguments = arguments;
    options.discardStandardError = true;
    options.timeoutSeconds = 2;
    auto result = Process::run(*gsettings, options);
    if (!result || !result->succeeded())
        return std::nullopt;
    return result->standardOutput;
}

// An id, an entry path or a file URL of one, as the catalogue knows it.
const DesktopApp* known(const DesktopApps& catalogue, std::string name) {
    if (name.starts_with("applications:"))
        name = name.substr(13);
    if (name.starts_with("file://"))
        name = name.substr(7);
    if (name.starts_with("/"))
        return catalogue.appAtPath(name);
    return catalogue.app(name);
}

std::vector<std::string> paths(const DesktopApps& catalogue, const std::vector<std::string>& names) {
    std::vector<std::string> result;
    std::set<std::string> seen;
    for (const auto& name : names) {
        const DesktopApp* app = known(catalogue, name);
        if (!app)
            continue;
        const std::string path = FileSystem::standardizedPath(app->entry.path);
        // Two names for one entry, such as its id and its path, keep only the first one's place.
        if (seen.insert(path).second)
            result.push_back(path);
    }
    return result;
}

// The list is ordered by preference, so its front is the default app for the type.
std::optional<std::string> firstFor(const DesktopApps& catalogue, const std::string& type) {
    const auto apps = DesktopFiles::appsForType(catalogue, type);
    if (apps.empty())
        return std::nullopt;
    return FileSystem::standardizedPath(apps.front()->entry.path);
}

} // namespace

std::vector<std::string> gnomeFavourites(const std::string& gsettingsOutput) { return quotedStrings(gsettingsOutput); }

std::vector<std::string> kdeLaunchers(const std::string& appletsrc) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < appletsrc.size()) {
        auto end = appletsrc.find('\n', start);
        if (end == std::string::npos)
            end = appletsrc.size();
        const std::string line = appletsrc.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with("launchers="))
            continue;
        std::size_t from = 10;
        // "launchers=a,,b" gives "a" and "b": the empty item is skipped, and the last one ends at
        // the line's size, which puts `from` past it and stops the loop.
        while (from <= line.size()) {
            auto comma = line.find(',', from);
            if (comma == std::string::npos)
                comma = line.size();
            if (comma > from)
                found.push_back(line.substr(from, comma - from));
            from = comma + 1;
        }
        // An empty "launchers=" line does not end the search; a later one may still have items.
        if (!found.empty())
            break; // the first task manager with launchers is the panel's
    }
    return found;
}

std::vector<std::string> plankLaunchers(const std::string& configHome,
                                        const std::optional<std::string>& dockItemsOrder) {
    const std::string folder = configHome + "/plank/dock1/launchers";
    std::vector<std::string> files;
    for (const auto& name : FileSystem::contentsOfDirectory(folder)) {
        if (name.ends_with(".dockitem"))
            files.push_back(name);
    }
    // Sorting gives a fixed order to fall back on, both without a setting and for files the
    // setting does not name.
    std::sort(files.begin(), files.end());
    if (dockItemsOrder) {
        std::vector<std::string> ordered;
        // With a, b and c.dockitem on disk and a setting of c and x, the order becomes c, a, b:
        // names without a file are dropped, and unnamed files follow.
        for (const auto& name : quotedStrings(*dockItemsOrder)) {
            if (std::find(files.begin(), files.end(), name) != files.end())
                ordered.push_back(name);
        }
        for (const auto& name : files) {
            if (std::find(ordered.begin(), ordered.end(), name) == ordered.end())
                ordered.push_back(name);
        }
        files = std::move(ordered);
    }
    std::vector<std::string> launchers;
    for (const auto& name : files) {
        auto text = FileSystem::readFile(folder + "/" + name, 64 * 1024);
        if (!text)
            continue;
        const auto at = text->find("Launcher=");
        if (at == std::string::npos)
            continue;
        // The value runs to the end of its line, or of the text when no line break follows.
        const auto end = text->find('\n', at);
        launchers.push_back(text->substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9));
    }
    return launchers;
}

std::vector<std::string> entries(const DesktopApps& catalogue) {
    if (auto gnome = settingOutput({"get", "org.gnome.shell", "favorite-apps"})) {
        // The test is made on the resolved paths, not on the names, so favourites that are all
        // uninstalled do not hide the next source.
        if (auto found = paths(catalogue, gnomeFavourites(*gnome)); !found.empty())
            return found;
    }
    if (auto kde = FileSystem::readFile(configHome() + "/plasma-org.kde.plasma.desktop-appletsrc", 4 << 20)) {
        if (auto found = paths(catalogue, kdeLaunchers(*kde)); !found.empty())
            return found;
    }
    const auto order = settingOutput({"get", "net.launchpad.plank.docks.dock1", "dock-items"});
    if (auto found = paths(catalogue, plankLaunchers(configHome(), order)); !found.empty())
        return found;

    // The three every desktop has a default for.
    std::vector<std::string> defaults;
    // A type without a handler is passed over, so the list can be shorter than three.
    for (const char* type : {"inode/directory", "x-scheme-handler/https"}) {
        if (auto path = firstFor(catalogue, type))
            defaults.push_back(*path);
    }
    // Terminals are found by category, as they have no type to look up; the first one listed is
    // taken.
    for (const DesktopApp* app : catalogue.listed()) {
        const auto& categories = app->entry.categories;
        if (std::find(categories.begin(), categories.end(), "TerminalEmulator") != categories.end()) {
            defaults.push_back(FileSystem::standardizedPath(app->entry.path));
            break;
        }
    }
    return defaults;
}

// The shared catalogue lives until the call has returned, and the result holds strings of its own.
std::vector<std::string> entries() { return entries(*DesktopApps::shared()); }

} // namespace harbex::DesktopFavourites
