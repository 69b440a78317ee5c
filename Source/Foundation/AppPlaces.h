#pragma once

#include "Foundation/Expected.h"

#include <string>

namespace harbex {

// Where the application keeps its own settings, data and caches. Beside the
// simulated Mac (the demo world, the tests) they are where a Mac keeps them,
// under ~/Library; on the user's own desktop they follow the XDG base
// directories: $XDG_CONFIG_HOME/harbex, $XDG_DATA_HOME/harbex and
// $XDG_CACHE_HOME/harbex. Other programs' files (the simulated macOS Dock's
// preferences among them) stay where they are.
namespace AppPlaces {

enum class Layout { library, xdg };

// The layout set for this process, else the XDG one when HARBEX_WORLD names
// the desktop (the application sets it for the programs it starts), else ~/Library.
Layout layout();
void setLayout(Layout layout);
// Back to what the environment says (tests).
void resetLayout();

// In `home` (the real HOME when empty); the XDG variables count only when
// absolute, as their specification asks.
std::string configFolder(const std::string& home = {});   // settings: ~/Library/Preferences, or …/harbex
std::string dataFolder(const std::string& home = {});     // ~/Library/Application Support/Harbex, or …/harbex
std::string cacheFolder(const std::string& home = {});    // ~/Library/Caches/QZ.Harbex, or …/harbex
std::string keychainFolder(const std::string& home = {}); // ~/Library/Keychains, or the data folder's "Keychains"

// A preferences domain's file: our own domains in the config folder, any
// other under ~/Library/Preferences in both layouts.
std::string preferencesFile(const std::string& domain, const std::string& home = {});

// In the XDG layout, brings what an earlier run kept under ~/Library over to
// its new place, once: an item moves only while its new place is free, by a
// rename, or across file systems by a copy beside the new place renamed into
// it, so an interrupted move leaves the old copy whole and runs again at the
// next start. Nothing in the ~/Library layout. The first failure comes back.
Status adoptLibraryCopy(const std::string& home = {});

} // namespace AppPlaces

} // namespace harbex
