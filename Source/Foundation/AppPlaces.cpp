/*
 * Works out where settings, data, caches and keychains live, and moves an earlier ~/Library copy
 * to the XDG places. Each folder function asks layout() anew, so setLayout() takes effect on the
 * next call and paths already handed out do not change. adoptLibraryCopy() pairs the old folders
 * with the results of those same functions and passes each pair to moveWhole() when the old one
 * exists and the new place is free.
 */
#include "Foundation/AppPlaces.h"

#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace harbex::AppPlaces {

namespace {

// 0 while unset, else the layout + 1.
std::atomic<int>& chosen() {
    // Starting at 0 lets one atomic hold both "not set" and the choice: library (0) is stored as 1
    // and xdg (1) as 2.
    static std::atomic<int> value{0};
    return value;
}

std::string trimmed(std::string path) {
    // Strips every trailing slash but keeps a lone one: "/home/a//" becomes "/home/a", while "/"
    // stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string homeOr(const std::string& home) { return trimmed(home.empty() ? FileSystem::homeDirectory() : home); }

// An XDG base directory: the variable when it holds an absolute path, else its default in `home`.
std::string baseDirectory(const char* variable, const std::string& home, std::string_view fallback) {
    // An empty or relative value falls through to the default. An absolute one wins even when
    // `home` is given: "/srv/d/" yields "/srv/d", whereas home "/home/a/" with ".config" yields
    // "/home/a/.config".
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return trimmed(value);
    return homeOr(home) + "/" + std::string(fallback);
}

bool isOwnDomain(const std::string& domain) {
    const std::string own = UserDefaults::applicationDomain;
    // The dot keeps out domains that merely begin with the same letters: own + ".x" belongs to us,
    // own + "x" does not.
    return domain == own || domain.starts_with(own + ".");
}

std::string libraryPreferences(const std::string& home) { return homeOr(home) + "/Library/Preferences"; }
std::string libraryData(const std::string& home) { return homeOr(home) + "/Library/Application Support/Harbex"; }
std::string libraryCache(const std::string& home) {
    return homeOr(home) + "/Library/Caches/" + UserDefaults::applicationDomain;
}
std::string libraryKeychains(const std::string& home) { return homeOr(home) + "/Library/Keychains"; }

bool present(const std::string& path) {
    std::error_code error;
    // Looks at the entry itself without following links, so a dangling symbolic link still counts
    // as present and its place is not taken as free.
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Moves `from` to the free place `to` as one step for anyone looking at `to`.
Status moveWhole(const std::string& from, const std::string& to) {
    if (auto made = FileSystem::createDirectories(FileSystem::deletingLastPathComponent(to), 0700); !made)
        return made;
    // A copy an interrupted move left beside the new place is never the one to keep.
    const std::string staging =
        FileSystem::deletingLastPathComponent(to) + "/.harbex-moving-" + FileSystem::lastPathComponent(to);
    std::error_code error;
    std::filesystem::remove_all(staging, error);
    if (::rename(from.c_str(), to.c_str()) == 0)
        return {};
    // EXDEV means the two places lie on different file systems, the one failure that copying can
    // get round; any other is reported at once.
    if (errno != EXDEV)
        return makeError("Could not move \"" + from + "\" to \"" + to + "\": " + std::strerror(errno) + ".");
    // Another file system: a copy beside the new place first, then renamed
    // into it; the old copy goes last.
    std::filesystem::copy(
        from, staging, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
    if (error) {
        std::filesystem::remove_all(staging, error);
        return makeError("Could not copy \"" + from + "\" to \"" + to + "\": " + error.message() + ".");
    }
    ::sync();
    if (::rename(staging.c_str(), to.c_str()) != 0)
        return makeError("Could not move \"" + staging + "\" to \"" + to + "\": " + std::strerror(errno) + ".");
    // The new place is complete by now, so a failure to delete the old copy is not reported.
    std::filesystem::remove_all(from, error);
    return {};
}

} // namespace

Layout layout() {
    // A layout set by setLayout() comes before the environment, which is read again on each call
    // while none is set.
    if (const int value = chosen().load(); value != 0)
        return static_cast<Layout>(value - 1);
    const char* world = std::getenv("HARBEX_WORLD");
    return world && std::string_view(world) == "desktop" ? Layout::xdg : Layout::library;
}

void setLayout(Layout newLayout) { chosen() = static_cast<int>(newLayout) + 1; }

void resetLayout() { chosen() = 0; }

std::string configFolder(const std::string& home) {
    if (layout() == Layout::library)
        return libraryPreferences(home);
    return baseDirectory("XDG_CONFIG_HOME", home, ".config") + "/harbex";
}

std::string dataFolder(const std::string& home) {
    if (layout() == Layout::library)
        return libraryData(home);
    return baseDirectory("XDG_DATA_HOME", home, ".local/share") + "/harbex";
}

std::string cacheFolder(const std::string& home) {
    if (layout() == Layout::library)
        return libraryCache(home);
    return baseDirectory("XDG_CACHE_HOME", home, ".cache") + "/harbex";
}

std::string keychainFolder(const std::string& home) {
    if (layout() == Layout::library)
        return libraryKeychains(home);
    return dataFolder(home) + "/Keychains";
}

std::string preferencesFile(const std::string& domain, const std::string& home) {
    // In the library layout both branches give the same folder; only in the XDG layout do our own
    // domains part from the others.
    const std::string folder = isOwnDomain(domain) ? configFolder(home) : libraryPreferences(home);
    return folder + "/" + domain + ".plist";
}

Status adoptLibraryCopy(const std::string& home) {
    if (layout() == Layout::library)
        return {};
    // The data folder first: the settings say the user has been here before,
    // and a start that finds them should find the data they go with.
    std::vector<std::pair<std::string, std::string>> moves{
        {libraryData(home), dataFolder(home)},
        {libraryKeychains(home), keychainFolder(home)},
        {libraryCache(home), cacheFolder(home)},
    };
    std::error_code error;
    // Files are only collected here and moved after the listing ends, so the folder does not
    // change while it is being read. A folder that cannot be opened yields no entries.
    for (const auto& entry : std::filesystem::directory_iterator(libraryPreferences(home), error)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".plist") || name.starts_with("."))
            continue;
        // Drops the six characters of ".plist", leaving the domain that preferencesFile() turns
        // into the new path.
        const std::string domain = name.substr(0, name.size() - 6);
        if (isOwnDomain(domain))
            moves.emplace_back(entry.path().string(), preferencesFile(domain, home));
    }
    Status first;
    // The order matters: the new keychain folder lies inside the new data folder, so moving
    // keychains first would create the data folder, and the data would then be skipped as already
    // present.
    for (const auto& [from, to] : moves) {
        if (!present(from) || present(to))
            continue;
        // A failure does not stop the remaining moves; `first` is overwritten only while it still
        // holds success.
        if (auto moved = moveWhole(from, to); !moved && first)
            first = moved;
    }
    return first;
}

} // namespace harbex::AppPlaces
