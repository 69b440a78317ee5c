#pragma once

#include "Dock/Core/DockFolder.h"
#include "Dock/Folders/FolderEntry.h"
#include "Dock/Folders/FolderListing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// Names in the order a file viewer shows them: runs of digits by their value,
// letters without regard to case. Negative, zero or positive like strcmp.
int compareNamesNaturally(std::string_view a, std::string_view b);

// The entries the browser shows: those whose name holds the trimmed search text
// (case-insensitively), sorted stably by the folder's sort settings.
std::vector<FolderEntry> shownEntries(const std::vector<FolderEntry>& entries, const std::string& query,
                                      const FinderFolder& settings);

// The browser's location line: a path on another disk as "Disk ▸ Folder",
// a path in the home folder as "~/…", any other path as it is.
std::string locationLine(const std::string& path, const std::string& home);

// The line under an empty content area.
std::string emptyContentText(const std::string& query);

// What the browser's content area shows.
enum class BrowserContent { progress, emptyText, entries, unavailable };

// A folder record that is gone (or no longer names a Finder folder) cannot be
// listed ever again, so it shows as missing rather than leaving the progress
// indicator on screen.
struct BrowserFolderResolution {
    enum class Kind { recordGone, notFinder, located };
    Kind kind = Kind::recordGone;
    FinderFolder::Location location;
};
// What the browser does with the listing for a resolution: fail it with a
// state, or show a path.
struct BrowserLocateAction {
    std::optional<FolderListing::State> failure;
    std::optional<std::string> show;
};
BrowserLocateAction locateAction(const BrowserFolderResolution& resolution);

BrowserContent browserContent(const FolderListing::State& state, std::size_t shownCount);

} // namespace harbex
