/*
 * Turns an icon name into a file path by searching theme folders, then loose picture folders.
 * lookup() cleans the name, puts the themes in order, and asks theme() for each parsed description
 * and lookupIn() for the best file in it. Both go through caches: parsed themes and folder
 * listings are filled on first use and kept for the object's life, so icons installed later in a
 * listed folder are not seen. The helpers that touch these caches take no lock of their own and
 * rely on lookup() holding the mutex. The free functions at the top read the ini-style files that
 * describe themes and desktop settings.
 */
#include "Platform/IconTheme.h"

#include "Foundation/FileSystem.h"
#include "Platform/DesktopApps.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace harbex {

namespace {

// The order matters: where the size gives no reason to choose, as in the pixmap folders, the first
// extension found wins. The leading dot is part of each entry.
constexpr std::array<const char*, 3> extensions{".svg", ".png", ".xpm"};

// Blank text gives an empty view. Otherwise the length is last - first + 1: " a b " has first 1
// and last 3, so 3 characters remain. The result points into the caller's text and must not
// outlive it.
std::string_view trimmedView(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The groups of an ini-style file: group name → key → value.
std::map<std::string, std::map<std::string, std::string>> iniGroups(const std::string& text) {
    std::map<std::string, std::map<std::string, std::string>> groups;
    // Keys that come before any header are filed under the empty group name. A key repeated in one
    // group keeps its last value.
    std::string group;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = trimmedView(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // Only the first equals sign splits the line, so a value may contain more of them. A line
        // without one is ignored.
        const auto equals = line.find('=');
        if (equals != std::string_view::npos)
            groups[group][std::string(trimmedView(line.substr(0, equals)))] =
                std::string(trimmedView(line.substr(equals + 1)));
    }
    return groups;
}

std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound is inclusive so that the last part, which has no comma after it, is still handled.
    // For "a," the second pass starts at 2, the size, finds an empty part and drops it; start then
    // becomes 3 and the loop ends.
    while (start <= value.size()) {
        auto end = value.find(',', start);
        if (end == std::string::npos)
            end = value.size();
        auto part = trimmedView(std::string_view(value).substr(start, end - start));
        if (!part.empty())
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

// A missing key, text that is no number and a number too large for an int all give the fallback.
// std::stoi stops at the first character that is not a digit, so "48px" reads as 48.
int number(const std::map<std::string, std::string>& group, const char* key, int fallback) {
    auto it = group.find(key);
    if (it == group.end())
        return fallback;
    try {
        return std::stoi(it->second);
    } catch (...) {
        return fallback;
    }
}

std::string themeConfigHome() {
    const char* value = std::getenv("XDG_CONFIG_HOME");
    // A value that is empty or not an absolute path is ignored in favour of ~/.config.
    return value && *value == '/' ? std::string(value) : SystemPaths::home() + "/.config";
}

} // namespace

IconTheme::IconTheme(std::string name, std::vector<std::string> bases, std::vector<std::string> pixmaps)
    : themeName(std::move(name)), baseFolders(std::move(bases)), pixmapFolders(std::move(pixmaps)) {}

IconTheme& IconTheme::shared() {
    // Built once, on the first call, and never deleted, so the returned reference stays valid. The
    // theme name is read at that moment; a later change of the desktop's setting does not reach
    // this object.
    static IconTheme* theme = [] {
        // The home folder goes first because theme() takes a theme's description from the first
        // base folder that has one.
        std::vector<std::string> bases{SystemPaths::home() + "/.icons"};
        std::vector<std::string> pixmaps;
        for (const auto& folder : DesktopApps::dataFolders()) {
            bases.push_back(folder + "/icons");
            pixmaps.push_back(folder + "/pixmaps");
        }
        return new IconTheme(configuredThemeName(), std::move(bases), std::move(pixmaps));
    }();
    return *theme;
}

std::string IconTheme::configuredThemeName() {
    if (auto text = FileSystem::readFile(themeConfigHome() + "/gtk-3.0/settings.ini")) {
        auto groups = iniGroups(*text);
        // Indexing the local map yields an empty string for a missing group or key, so a settings
        // file without the entry falls through to the next source just as a missing file does.
        if (auto name = groups["Settings"]["gtk-icon-theme-name"]; !name.empty())
            return name;
    }
    if (auto text = FileSystem::readFile(themeConfigHome() + "/kdeglobals")) {
        auto groups = iniGroups(*text);
        if (auto name = groups["Icons"]["Theme"]; !name.empty())
            return name;
    }
    return {};
}

// Parses a theme on first use and returns the cached one afterwards. The pointer stays valid
// because the cache owns each theme through a unique_ptr and does not replace an entry once
// stored. The caller must hold the mutex.
const IconTheme::Theme* IconTheme::theme(const std::string& name) const {
    if (auto it = themes.find(name); it != themes.end())
        return it->second.get();
    auto theme = std::make_unique<Theme>();
    theme->name = name;
    bool described = false;
    for (const auto& base : baseFolders) {
        const std::string folder = base + "/" + name;
        if (!FileSystem::isDirectory(folder))
            continue;
        // A theme may be spread over several base folders. Each one is searched for pictures, but
        // only the first readable index.theme describes the layout, so a folder in ~/.icons can
        // add pictures to a system theme without an index of its own.
        theme->folders.push_back(folder);
        if (described)
            continue;
        auto text = FileSystem::readFile(folder + "/index.theme");
        if (!text)
            continue;
        described = true;
        auto groups = iniGroups(*text);
        const auto& header = groups["Icon Theme"];
        if (auto it = header.find("Inherits"); it != header.end())
            theme->inherits = commaList(it->second);
        std::vector<std::string> names;
        for (const char* key : {"Directories", "ScaledDirectories"}) {
            if (auto it = header.find(key); it != header.end()) {
                for (auto& entry : commaList(it->second)) {
                    // A directory named in both lists is kept once, at its first position;
                    // lookupIn() walks the directories in this order.
                    if (std::find(names.begin(), names.end(), entry) == names.end())
                        names.push_back(std::move(entry));
                }
            }
        }
        for (const auto& directoryName : names) {
            auto found = groups.find(directoryName);
            if (found == groups.end())
                continue;
            const auto& group = found->second;
            Directory directory;
            directory.path = directoryName;
            // A listed directory needs its own group with a positive Size; without one there is
            // nothing to measure a distance from, so it is left out.
            directory.size = number(group, "Size", 0);
            if (directory.size <= 0)
                continue;
            // The scale multiplies every size in lookupIn(), so zero or negative values are raised
            // to 1.
            directory.scale = std::max(1, number(group, "Scale", 1));
            directory.minSize = number(group, "MinSize", directory.size);
            directory.maxSize = number(group, "MaxSize", directory.size);
            directory.threshold = number(group, "Threshold", 2);
            // A missing or unknown Type counts as Threshold.
            const auto type = group.count("Type") ? group.at("Type") : std::string("Threshold");
            directory.type = type == "Fixed"      ? Directory::Type::fixed
                             : type == "Scalable" ? Directory::Type::scalable
                                                  : Directory::Type::threshold;
            theme->directories.push_back(directory);
        }
    }
    // An unknown theme is not cached, so the base folders are checked for it again on the next
    // lookup.
    if (theme->folders.empty())
        return nullptr;
    return (themes[name] = std::move(theme)).get();
}

// The first question about a folder stores its whole listing, and later ones are answered from
// memory, which saves a file check for each combination of theme folder, size directory and
// extension. The caller must hold the mutex.
bool IconTheme::holds(const std::string& folder, const std::string& fileName) const {
    auto it = listings.find(folder);
    if (it == listings.end()) {
        auto names = FileSystem::contentsOfDirectory(folder);
        it = listings.emplace(folder, std::set<std::string>(names.begin(), names.end())).first;
    }
    return it->second.contains(fileName);
}

// Tries every directory in every folder of the theme and keeps the file whose directory is nearest
// to the size. At size 256, a fixed 48-pixel directory is 208 away, while a scalable one from 16
// to 512 is 0 away and wins.
std::optional<std::string> IconTheme::lookupIn(const Theme& theme, const std::string& iconName, int size) const {
    // Sizes compare in pixels: a 64-point folder at scale 2 holds 128-pixel pictures.
    auto distance = [size](const Directory& d) {
        const int scale = d.scale;
        switch (d.type) {
        case Directory::Type::fixed: return std::abs(d.size * scale - size);
        case Directory::Type::scalable:
            if (size < d.minSize * scale)
                return d.minSize * scale - size;
            if (size > d.maxSize * scale)
                return size - d.maxSize * scale;
            return 0;
        // With Size 48, Threshold 2 and scale 1, sizes 46 to 50 have distance 0. Size 45 falls
        // outside, and its distance is taken from MinSize, which defaults to 48: 48 - 45 = 3.
        case Directory::Type::threshold:
            if (size < (d.size - d.threshold) * scale)
                return d.minSize * scale - size;
            if (size > (d.size + d.threshold) * scale)
                return size - d.maxSize * scale;
            return 0;
        }
        return INT_MAX;
    };
    std::optional<std::string> closest;
    int closestDistance = INT_MAX;
    bool closestScalable = false;
    for (const auto& directory : theme.directories) {
        for (const auto& folder : theme.folders) {
            const std::string path = folder + "/" + directory.path;
            for (const char* extension : extensions) {
                if (!holds(path, iconName + extension))
                    continue;
                // A threshold directory with its own MinSize or MaxSize can give a negative
                // difference, such as 16 - 40 for MinSize 16 and size 40. It counts as 0, so that
                // it can't beat an exact match.
                const int d = std::max(0, distance(directory));
                const bool scalable = std::string_view(extension) == ".svg";
                // Equal distance: a picture that scales stays sharp at every size.
                if (d < closestDistance || (d == closestDistance && scalable && !closestScalable)) {
                    closest = path + "/" + iconName + extension;
                    closestDistance = d;
                    closestScalable = scalable;
                }
            }
        }
        // Nothing can beat a scalable picture at distance 0. An exact bitmap does not end the
        // search, since a later directory may hold a scalable one that fits equally well.
        if (closestDistance == 0 && closestScalable)
            break;
    }
    return closest;
}

std::optional<std::string> IconTheme::lookup(const std::string& requested, int size) const {
    if (requested.empty())
        return std::nullopt;
    // An absolute path is checked on disk directly, without the caches, the lock or the size.
    if (requested.front() == '/')
        return FileSystem::isRegularFile(requested) ? std::optional(requested) : std::nullopt;
    std::string iconName = requested;
    // Some callers give a file name where an icon name is meant: "firefox.png" is searched as
    // "firefox" and may be answered with an SVG. Other dots in the name stay.
    for (const char* extension : extensions) {
        if (iconName.ends_with(extension))
            iconName.resize(iconName.size() - std::string_view(extension).size());
    }
    if (iconName.find('/') != std::string::npos)
        return std::nullopt;

    // Held until the return, because theme(), lookupIn() and holds() read and fill the shared
    // caches. They must not lock this mutex themselves, as a std::mutex can't be taken twice by
    // one thread.
    std::lock_guard lock(mutex);
    std::vector<std::string> order;
    std::vector<std::string> pending;
    if (!themeName.empty())
        pending.push_back(themeName);
    // Depth first through the inherited themes, each once; hicolor comes last.
    while (!pending.empty()) {
        std::string name = pending.front();
        pending.erase(pending.begin());
        // Skipping names already in the order also ends circular inheritance. If A inherits B and
        // C, and B inherits D, the order becomes A, B, D, C and then hicolor.
        if (name == "hicolor" || std::find(order.begin(), order.end(), name) != order.end())
            continue;
        order.push_back(name);
        if (const Theme* found = theme(name))
            pending.insert(pending.begin(), found->inherits.begin(), found->inherits.end());
    }
    order.push_back("hicolor");
    // The first theme that has the icon at all wins, even when a later theme holds a size closer
    // to the request.
    for (const auto& name : order) {
        if (const Theme* found = theme(name)) {
            if (auto path = lookupIn(*found, iconName, size))
                return path;
        }
    }
    for (const auto& folder : pixmapFolders) {
        for (const char* extension : extensions) {
            if (holds(folder, iconName + extension))
                return folder + "/" + iconName + extension;
        }
    }
    // Older programs keep sized pictures outside any theme ("mini.xterm_48x48.xpm"):
    // the one nearest the size, larger ones first.
    std::optional<std::string> sized;
    int sizedDistance = INT_MAX;
    for (const auto& folder : pixmapFolders) {
        holds(folder, ""); // lists the folder once
        for (const auto& file : listings[folder]) {
            if (!file.starts_with(iconName + "_"))
                continue;
            int width = 0, height = 0;
            char extension[8] = {};
            // For "mini.xterm" the text after the underscore is "48x48.xpm", which gives 48, 48
            // and "xpm". All three parts must be read, so "foo_bar_48x48.png" is not taken for
            // "foo". The limit of 7 characters leaves room for the ending zero in the buffer.
            if (std::sscanf(file.c_str() + iconName.size() + 1, "%dx%d.%7s", &width, &height, extension) != 3 ||
                width <= 0 || std::find_if(extensions.begin(), extensions.end(), [&](const char* known) {
                                  return std::string_view(known + 1) == extension;
                              }) == extensions.end())
                continue;
            // Being too small counts double, as enlarging blurs. For size 48, a width of 64 is 16
            // away and a width of 32 is 32 away. On a tie the file found first stays.
            const int distance = width >= size ? width - size : (size - width) * 2;
            if (distance < sizedDistance) {
                sizedDistance = distance;
                sized = folder + "/" + file;
            }
        }
    }
    return sized;
}

} // namespace harbex
