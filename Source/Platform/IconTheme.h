#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// Finds an icon by name the way the desktop's icon theme lays icons out: the
// user's theme, the themes it inherits, then "hicolor", then the plain
// "pixmaps" folders. Each theme's folders are read once and remembered. Safe
// from any thread.
class IconTheme {
public:
    // `baseFolders` hold the themes ("~/.icons", "<data folder>/icons");
    // `pixmapFolders` the icons outside any theme.
    IconTheme(std::string themeName, std::vector<std::string> baseFolders, std::vector<std::string> pixmapFolders);

    // The user's theme in the user's folders.
    static IconTheme& shared();
    // The theme the desktop is set to use: the GTK settings file, else KDE's,
    // else none ("hicolor" alone).
    static std::string configuredThemeName();

    // The file for an icon name (or an absolute path, given back when it exists),
    // nearest to `size` pixels; a scalable picture is preferred when it can be
    // drawn at that size. None when no theme has the icon.
    std::optional<std::string> lookup(const std::string& iconName, int size = 256) const;

private:
    struct Directory {
        std::string path; // relative to the theme's folder
        int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;
        enum class Type { fixed, scalable, threshold } type = Type::threshold;
    };
    struct Theme {
        std::string name;
        std::vector<std::string> folders; // where the theme lies in the base folders
        std::vector<Directory> directories;
        std::vector<std::string> inherits;
    };

    const Theme* theme(const std::string& name) const;
    std::optional<std::string> lookupIn(const Theme& theme, const std::string& iconName, int size) const;
    // Whether the folder holds the file name; each folder is listed once.
    bool holds(const std::string& folder, const std::string& fileName) const;

    std::string themeName;
    std::vector<std::string> baseFolders;
    std::vector<std::string> pixmapFolders;
    mutable std::mutex mutex;
    mutable std::map<std::string, std::unique_ptr<Theme>> themes;
    mutable std::map<std::string, std::set<std::string>> listings;
};

} // namespace harbex
