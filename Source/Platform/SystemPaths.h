#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// Where the places the product names ("/Applications", "/Volumes/…",
// "/System/Library/CoreServices/Finder.app", "/opt/homebrew", "/usr/local") are
// on this machine. On macOS they are where they say; on Linux the system places
// live under a system root folder (HARBEX_SYSTEM_ROOT, else the demo world of
// this checkout), while the user's places are the real $HOME, as on macOS.
namespace SystemPaths {

// The folder that stands for "/" of a Mac. Read afresh on each call so that a
// test can point HARBEX_SYSTEM_ROOT at its own folder.
std::string systemRoot();

// The demo world's folder (its system root is "SystemRoot" inside, its world
// file "world.json").
std::string demoWorldFolder();

// The world file that seeds the simulated services: HARBEX_WORLD_FILE, else
// "world.json" next to the system root; nullopt when there is none.
std::optional<std::string> worldFile();

// A system place as a real path. Absolute paths under the system places map
// under the system root; anything else (home-relative, /tmp, /proc, already
// resolved paths) comes back unchanged. Idempotent.
std::string resolve(std::string_view macPath);

// The inverse for display and matching: a resolved path under the system root as
// the Mac path it stands for; other paths unchanged.
std::string unresolve(std::string_view path);

// The user's home folder ($HOME) and places in it.
std::string home();
std::string trash();              // the items of the desktop's trash: ~/.local/share/Trash/files
std::string launchAgents();       // ~/Library/LaunchAgents
std::string preferences();        // ~/Library/Preferences
std::string applicationSupport(); // ~/Library/Application Support
// Our own data folder: "Harbex" in Application Support, or on the user's
// desktop $XDG_DATA_HOME/harbex (AppPlaces).
std::string dataFolder();

// One of the user's XDG folders ("PICTURES", "DESKTOP", …) in `home`, as
// $XDG_CONFIG_HOME/user-dirs.dirs names it ("$HOME/…" or an absolute path),
// else `fallback` in the home.
std::string userFolder(const std::string& name, const std::string& fallback, const std::string& home);

// What the simulated system writes while it runs (its tools' stand-ins, the
// macOS Dock's restart journal), laid out as under "/": in the user's data
// folder, "~/Library/Application Support/Harbex/System", never in the system
// root, which an installed copy keeps read-only. "System" in dataFolder().
std::string worldData();

} // namespace SystemPaths

} // namespace harbex
