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

} // namespace MacDockMirror

} // namespace harbex
