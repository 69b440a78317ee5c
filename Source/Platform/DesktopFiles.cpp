/*
 * Works out which installed apps open a file or URL, best choice first. The item is first turned
 * into a MIME type, from its URL scheme, its name or its first bytes. The user's, the system's and
 * the data folders' mimeapps.list files are then read in order of importance and combined with the
 * types that the apps declare themselves. The lists are read again on every lookup, so edits to
 * them show at the next call. App pointers in the results belong to the catalogue passed in, while
 * the functions that take a path or URL return plain entry paths.
 */
#include "Platform/DesktopFiles.h"

#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fnmatch.h>
#include <map>
#include <set>

namespace harbex::DesktopFiles {

namespace {

std::string lowercasedText(std::string text) {
    // The cast matters: std::tolower is undefined for negative values, which the bytes of UTF-8
    // text can be where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Empty parts are left out, so a trailing separator adds nothing: "a;;b;" gives "a" and "b".
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string trimmedText(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    // Blank text has to leave here, as substr would throw on a start of npos.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// "scheme:" of a URL; none for a path.
std::optional<std::string> scheme(const std::string& text) {
    const auto colon = text.find(':');
    // The colon tests come first, so front() is not reached for an empty text.
    if (colon == std::string::npos || colon == 0 || text.front() == '/')
        return std::nullopt;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    return lowercasedText(text.substr(0, colon));
}

std::string pathOf(const std::string& pathOrURL) {
    return pathOrURL.starts_with("file://") ? pathOrURL.substr(7) : pathOrURL;
}

// An empty file has no zero byte and counts as text; one that cannot be read does not.
bool looksLikeText(const std::string& path) {
    auto head = FileSystem::readFile(path, 512);
    if (!head)
        return false;
    return head->find('\0') == std::string::npos;
}

// The groups of a mimeapps.list: group → type → desktop ids.
using Groups = std::map<std::string, std::map<std::string, std::vector<std::string>>>;

// A missing or unreadable list gives no groups, which lets callers pass every possible place
// without checking it first.
Groups readList(const std::string& path) {
    Groups groups;
    auto text = FileSystem::readFile(path, 1 << 20);
    if (!text)
        return groups;
    std::string group;
    for (const auto& raw : split(*text, '\n')) {
        const std::string line = trimmedText(raw);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        // A type repeated within a group adds to the ids it already has.
        // "text/plain=a.desktop;b.desktop;" stores two ids, as the empty part after the last
        // semicolon is dropped.
        auto& ids = groups[group][trimmedText(line.substr(0, equals))];
        for (auto& id : split(trimmedText(line.substr(equals + 1)), ';'))
            ids.push_back(trimmedText(id));
    }
    return groups;
}

std::string configHome() {
    const char* value = std::getenv("XDG_CONFIG_HOME");
    return value && *value == '/' ? std::string(value) : SystemPaths::home() + "/.config";
}

std::vector<std::string> configDirs() {
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    // An unset or empty variable means /etc/xdg, the default the XDG rules name.
    auto dirs = split(value && *value ? value : "/etc/xdg", ':');
    return dirs;
}

} // namespace

// Matches a bare file name against the "weight:type:pattern:flags" lines of each folder's globs2
// file. The folders must come in order of importance, since a later one is read only if the
// earlier ones have no match.
std::optional<std::string> typeForName(const std::string& name, const std::vector<std::string>& dataFolders) {
    struct Best {
        int weight = -1;
        std::size_t length = 0;
        std::string type;
    } best;
    const std::string lowName = lowercasedText(name);
    for (const auto& folder : dataFolders) {
        auto text = FileSystem::readFile(folder + "/mime/globs2", 4 << 20);
        if (!text)
            continue;
        for (const auto& line : split(*text, '\n')) {
            if (line.empty() || line.front() == '#')
                continue;
            auto fields = split(line, ':');
            if (fields.size() < 3)
                continue;
            const int weight = std::atoi(fields[0].c_str());
            const std::string& type = fields[1];
            const std::string& pattern = fields[2];
            // Patterns ignore case unless the flags field holds "cs"; both sides are lowercased
            // for that, so "PHOTO.JPG" matches "*.jpg".
            const bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
            const std::string& subject = caseSensitive ? name : lowName;
            const std::string wanted = caseSensitive ? pattern : lowercasedText(pattern);
            if (::fnmatch(wanted.c_str(), subject.c_str(), 0) != 0)
                continue;
            // The higher weight wins, then the longer pattern: at equal weight "a.tar.gz" takes
            // the type of "*.tar.gz" (8 characters) over that of "*.gz" (4). On a full tie the
            // earlier line stays. The starting weight of -1 lets a pattern of weight 0 match.
            if (weight > best.weight || (weight == best.weight && pattern.size() > best.length))
                best = {weight, pattern.size(), type};
        }
        // The first folder that knows the name decides, as a user's database overrides the system's.
        if (best.weight >= 0)
            return best.type;
    }
    return std::nullopt;
}

// The tests run from the cheapest and surest to a guess. Folders come before names, so a folder
// called "photos.zip" is not taken for an archive, and the content is read only when no pattern
// fits.
std::string mimeType(const std::string& pathOrURL) {
    if (auto found = scheme(pathOrURL); found && *found != "file")
        return "x-scheme-handler/" + *found;
    const std::string path = pathOf(pathOrURL);
    if (FileSystem::isDirectory(path))
        return "inode/directory";
    if (auto type = typeForName(FileSystem::lastPathComponent(path), DesktopApps::dataFolders()))
        return *type;
    return looksLikeText(path) ? "text/plain" : "application/octet-stream";
}

// Lists the places to look, most important first, whether or not a file exists there. Within a
// folder the desktop's own list precedes the general one: for GNOME, "gnome-mimeapps.list" comes
// before "mimeapps.list".
std::vector<std::string> mimeappsLists() {
    std::vector<std::string> desktops;
    for (const auto& desktop : DesktopApps::currentDesktops())
        desktops.push_back(lowercasedText(desktop));
    std::vector<std::string> folders{configHome()};
    for (const auto& dir : configDirs())
        folders.push_back(dir);
    for (const auto& dir : DesktopApps::applicationFolders())
        folders.push_back(dir);
    std::vector<std::string> lists;
    for (const auto& folder : folders) {
        for (const auto& desktop : desktops)
            lists.push_back(folder + "/" + desktop + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
    }
    return lists;
}

namespace {

// Collects the default app, then the added associations, then, if `withDeclared` is set, the apps
// whose entries name the type. `lists` must be ordered by importance, as the first usable default
// is kept.
std::vector<const DesktopApp*> appsForType(const DesktopApps& apps, const std::string& type,
                                           const std::vector<std::string>& lists, bool withDeclared) {
    std::vector<const DesktopApp*> result;
    std::set<std::string> removed;
    // Everything enters the result through here, which drops null, removed and repeated apps. A
    // default that is also an added association thus stays in front and appears once.
    auto add = [&](const DesktopApp* app) {
        if (app && !removed.contains(app->entry.id) && std::find(result.begin(), result.end(), app) == result.end())
            result.push_back(app);
    };
    std::vector<Groups> read;
    for (const auto& list : lists)
        read.push_back(readList(list));
    // A more important file's removals hide what less important ones add.
    std::optional<const DesktopApp*> chosenDefault;
    std::vector<const DesktopApp*> added;
    for (const auto& groups : read) {
        if (!chosenDefault) {
            if (auto group = groups.find("Default Applications"); group != groups.end()) {
                if (auto ids = group->second.find(type); ids != group->second.end()) {
                    for (const auto& id : ids->second) {
                        // An id the catalogue does not know is passed over, so a default that was
                        // uninstalled gives way to the next id or the next list.
                        if (const DesktopApp* app = apps.app(id); app && !removed.contains(id)) {
                            chosenDefault = app;
                            break;
                        }
                    }
                }
            }
        }
        if (auto group = groups.find("Added Associations"); group != groups.end()) {
            if (auto ids = group->second.find(type); ids != group->second.end()) {
                for (const auto& id : ids->second) {
                    // The lookup may give null for an unknown app; `add` filters that out later.
                    if (!removed.contains(id))
                        added.push_back(apps.app(id));
                }
            }
        }
        if (auto group = groups.find("Removed Associations"); group != groups.end()) {
            if (auto ids = group->second.find(type); ids != group->second.end())
                removed.insert(ids->second.begin(), ids->second.end());
        }
    }
    if (chosenDefault)
        add(*chosenDefault);
    for (const DesktopApp* app : added)
        add(app);
    if (!withDeclared)
        return result;
    for (const DesktopApp* app : apps.appsForType(type))
        add(app);
    // Text types without an app of their own, such as "text/x-foo", fall back to the plain text
    // editors. The second call cannot recurse further, because its type is "text/plain" itself.
    if (result.empty() && type.starts_with("text/") && type != "text/plain")
        return appsForType(apps, "text/plain", lists, true);
    return result;
}

} // namespace

// Takes the lists from the caller, so the result does not depend on the environment's own
// mimeapps.list files.
std::vector<const DesktopApp*> appsForType(const DesktopApps& apps, const std::string& type,
                                           const std::vector<std::string>& lists) {
    return appsForType(apps, type, lists, true);
}

// Leaves out apps that merely declare the type, and with them the plain text fallback, so an empty
// result means the lists name no usable app.
std::vector<const DesktopApp*> chosenAppsForType(const DesktopApps& apps, const std::string& type) {
    return appsForType(apps, type, mimeappsLists(), false);
}

std::vector<const DesktopApp*> appsForType(const DesktopApps& apps, const std::string& type) {
    return appsForType(apps, type, mimeappsLists());
}

// None when no app is found for the item's type.
std::optional<std::string> defaultApp(const std::string& pathOrURL) {
    auto apps = appsOpening(pathOrURL);
    if (apps.empty())
        return std::nullopt;
    return apps.front();
}

std::vector<std::string> appsOpening(const std::string& pathOrURL) {
    // Held until the loop is done, because the app pointers refer into the catalogue; only copied
    // paths leave the function.
    const auto catalogue = DesktopApps::shared();
    std::vector<std::string> paths;
    for (const DesktopApp* app : appsForType(*catalogue, mimeType(pathOrURL)))
        paths.push_back(app->entry.path);
    return paths;
}

} // namespace harbex::DesktopFiles
