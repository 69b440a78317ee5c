#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "Dock/Launchpad/LauncherFolder.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class AppLibrary;

// The launcher's folder operations on the library: grid entries with folders
// in their anchors' places, and making, filling, emptying, renaming,
// reordering and ungrouping folders. Every change is saved through
// AppLibrary::saveFolders. Main thread only.
namespace LauncherFolders {

// A folder's name for its first apps: their shared category title, or "Folder".
using Namer = std::function<std::string(const std::vector<std::string>& apps)>;

// Without a search the apps inside folders stay hidden; with one they show too.
// Folders sit where their anchor app's name sorts (their own name without one);
// an app comes before a folder with the same key.
std::vector<AppEntry> gridEntries(const AppLibrary& library, bool searching);
std::optional<LauncherFolder> folderContaining(const AppLibrary& library, const std::string& app);

// Takes the apps out of other folders; the first app is the anchor.
LauncherFolder makeFolder(AppLibrary& library, const std::vector<std::string>& apps, const Namer& namer);
void add(AppLibrary& library, const std::string& app, const std::string& token);
void takeOut(AppLibrary& library, const std::string& app);
void renameFolder(AppLibrary& library, const std::string& token, const std::string& name);
void reorder(AppLibrary& library, const std::vector<std::string>& apps, const std::string& token);
// `keepsItems` puts the members in the folder's place in the pinned row.
void ungroup(AppLibrary& library, const std::string& token, bool keepsItems);

// The first four members joined with "|": folders that share them share an icon.
std::string iconKey(const LauncherFolder& folder);

} // namespace LauncherFolders

} // namespace harbex
