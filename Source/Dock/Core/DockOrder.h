#pragma once

#include "Foundation/UUID.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The dock entry vocabulary. An entry list holds absolute paths of pinned apps
// and files, and these tokens for what is not a file.
namespace DockEntry {
inline constexpr std::string_view profile = "item:profile";
inline constexpr std::string_view launcher = "item:launcher";
inline constexpr std::string_view recents = "item:recents";
inline constexpr std::string_view trash = "item:trash";
inline constexpr std::string_view widgets = "item:widgets";
inline constexpr std::string_view widgetPrefix = "widget:";
inline constexpr std::string_view separatorPrefix = "separator:";
inline constexpr std::string_view folderPrefix = "folder:";

std::string widget(const UUID& id);
std::string folder(const UUID& id);
// A new separator with a fresh identifier.
std::string newSeparator();
// The UUID after "widget:" / "folder:"; none when the entry has another prefix or no UUID.
std::optional<UUID> widgetID(std::string_view entry);
std::optional<UUID> folderID(std::string_view entry);
// Paths, separators and folders: the entries the user placed.
bool isPlaced(std::string_view entry);
} // namespace DockEntry

// Pure functions over entry lists.
namespace DockOrder {

// The complete order the dock shows: widgets expanded, missing built-in items
// placed. Without `widgetIDs` the widgets are read from "dockWidgets".
std::vector<std::string> full(const std::vector<std::string>& entries,
                              const std::optional<std::vector<UUID>>& widgetIDs = std::nullopt);

// The list with `entry` at its default place (no duplicate check).
std::vector<std::string> inserting(const std::string& entry, std::vector<std::string> entries);

} // namespace DockOrder

} // namespace harbex
