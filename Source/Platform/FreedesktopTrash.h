#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

// The desktop's trash, as every Linux file manager keeps it: a trash folder
// holds "files" (the items) and "info" (one "<name>.trashinfo" per item with
// its original place and deletion date), so that the file manager can put
// items back. The user's own trash is "$XDG_DATA_HOME/Trash"; an item on
// another volume goes to that volume's trash (".Trash/<uid>" when the volume
// has a shared, sticky ".Trash" folder, else ".Trash-<uid>"), never across
// volumes. Safe on any thread.
namespace FreedesktopTrash {

// "$XDG_DATA_HOME/Trash", else "~/.local/share/Trash".
std::string homeTrash();
// Makes the home trash when it is missing (so that it can be watched from the start).
bool makeHomeTrash();
// The trash folder that takes an item: the home trash when the item is on the
// home trash's volume, else its own volume's. Made when missing.
Expected<std::string> trashFor(const std::string& path);
// Whether a path lies inside a trash folder's items.
bool isInTrash(const std::string& path);

// Moves an item into its trash under a name no other item there has (`rename`
// proposes the names, attempt 1, 2, …) and writes its .trashinfo first, so an
// item is never in the trash without its record. Answers where it went.
Expected<std::string> moveToTrash(const std::string& path, Date deletedAt,
                                  const std::function<std::string(int attempt)>& rename);

// The .trashinfo text of an item: its original path (relative to the volume
// for a volume's trash) percent-encoded, and the deletion date in local time.
std::string infoText(const std::string& originalPath, Date deletedAt);

// The trash folders of the mounted volumes that exist for this user (the home
// trash not among them).
std::vector<std::string> volumeTrashes();
// Erases every item of a trash folder and its records.
Status empty(const std::string& trashFolder);
// Empties the home trash and the volumes' trash folders that items were moved
// into from here (what the dock's Trash counts); other programs' trash on
// other volumes stays theirs.
Status emptyAll();

} // namespace FreedesktopTrash
} // namespace harbex
