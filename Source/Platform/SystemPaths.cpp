/*
 * Translates Mac paths into a simulated system root and back, and works out the user's own
 * folders. resolve() and unresolve() share one list of system places, so a path in one of them
 * survives the round trip, while other paths pass through unchanged. The environment is read
 * afresh on each call and takes precedence over the built-in defaults.
 */
#include "Platform/SystemPaths.h"

#include "Foundation/AppPlaces.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace harbex::SystemPaths {

namespace {

// The top-level places of a Mac that belong to the system, not the user.
constexpr std::array systemPlaces{
    std::string_view("/Applications"),
    std::string_view("/System"),
    std::string_view("/Library"),
    std::string_view("/Volumes"),
    std::string_view("/Users/Shared"),
    // Where command-line programs are installed on a Mac (Homebrew's two prefixes).
    std::string_view("/opt/homebrew"),
    std::string_view("/usr/local"),
};

// Matches whole components: "/Library/Fonts" is under "/Library", "/LibraryOld" is not. The folder
// must have no trailing slash.
bool isPathUnder(std::string_view path, std::string_view folder) {
    if (!path.starts_with(folder))
        return false;
    return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string trimmedTrailingSlashes(std::string path) {
    // A lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty variables look the same to callers, so both lead to their defaults.
    return value ? std::string(value) : std::string();
}

} // namespace

std::string demoWorldFolder() {
#ifdef HARBEX_DEMO_WORLD_DIR
    return HARBEX_DEMO_WORLD_DIR;
#else
    return {};
#endif
}

std::string systemRoot() {
    if (auto root = environment("HARBEX_SYSTEM_ROOT"); !root.empty())
        return trimmedTrailingSlashes(std::move(root));
    return demoWorldFolder() + "/SystemRoot";
}

std::optional<std::string> worldFile() {
    // A file named by the environment is returned without checking that it exists; the default is
    // returned only if it does.
    if (auto file = environment("HARBEX_WORLD_FILE"); !file.empty())
        return file;
    auto besideRoot = std::filesystem::path(systemRoot()).parent_path() / "world.json";
    std::error_code error;
    if (std::filesystem::is_regular_file(besideRoot, error))
        return besideRoot.string();
    return std::nullopt;
}

std::string resolve(std::string_view macPath) {
    if (macPath.empty() || macPath.front() != '/')
        return std::string(macPath);
    const std::string root = systemRoot();
    // Keeps a second resolve() from adding the root again: with root "/r", "/Library/Fonts"
    // becomes "/r/Library/Fonts" and then stays so.
    if (isPathUnder(macPath, root))
        return std::string(macPath);
    for (auto place : systemPlaces) {
        if (isPathUnder(macPath, place))
            return root + std::string(macPath);
    }
    return std::string(macPath);
}

std::string unresolve(std::string_view path) {
    const std::string root = systemRoot();
    // The root itself has no Mac path and is returned as it is, like anything below it outside the
    // system places.
    if (!isPathUnder(path, root) || path.size() == root.size())
        return std::string(path);
    std::string_view rest = path.substr(root.size());
    for (auto place : systemPlaces) {
        if (isPathUnder(rest, place))
            return std::string(rest);
    }
    return std::string(path);
}

std::string home() {
    if (auto value = environment("HOME"); !value.empty())
        return trimmedTrailingSlashes(std::move(value));
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// The desktop's trash, whose items a file manager can put back.
std::string trash() {
    // A relative value is ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return trimmedTrailingSlashes(data) + "/Trash/files";
    return home() + "/.local/share/Trash/files";
}
std::string launchAgents() { return home() + "/Library/LaunchAgents"; }
std::string preferences() { return home() + "/Library/Preferences"; }
std::string applicationSupport() { return home() + "/Library/Application Support"; }

std::string userFolder(const std::string& name, const std::string& fallback, const std::string& home) {
    const std::string folder = trimmedTrailingSlashes(home);
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/')
        config = folder + "/.config";
    std::ifstream file(trimmedTrailingSlashes(config) + "/user-dirs.dirs");
    const std::string key = "XDG_" + name + "_DIR=";
    std::string line;
    // The first usable line wins; malformed ones are passed over. A missing file yields no lines,
    // which leaves the fallback.
    while (std::getline(file, line)) {
        if (!line.starts_with(key))
            continue;
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        // substr(5) drops "$HOME" but keeps the slash: "$HOME/Files" with home "/home/me" gives
        // "/home/me/Files".
        if (value.starts_with("$HOME/"))
            return trimmedTrailingSlashes(folder + value.substr(5));
        // A bare "/" is refused, so the whole disk does not become a user folder.
        if (value.starts_with("/") && value != "/")
            return trimmedTrailingSlashes(value);
    }
    return folder + "/" + fallback;
}

std::string dataFolder() { return AppPlaces::dataFolder(home()); }

std::string worldData() { return dataFolder() + "/System"; }

} // namespace harbex::SystemPaths
