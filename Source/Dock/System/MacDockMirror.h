#pragma once

#include <string>
#include <vector>

namespace harbex {

namespace MacDockMirror {

// The macOS Dock's pinned tiles as dock entries, in its order: a fresh
// "separator:" token for each spacer, the (resolved, standardized) path of every
// other tile that has one, and always the Finder last, so an unreadable or
// empty list gives the Finder alone. Never fails.
std::vector<std::string> pinnedEntries();

// The bundle paths of the macOS Dock's recent apps, in its order: empty when it
// shows no recents or has no list; paths that do not exist are left out. Never fails.
std::vector<std::string> recentApps();

} // namespace MacDockMirror

} // namespace harbex
