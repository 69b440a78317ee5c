#pragma once

#include "Dock/Core/DockFolder.h"
#include "Dock/Folders/FolderEntry.h"
#include "Dock/Folders/Views/ThumbnailCache.h"
#include "Foundation/Date.h"
#include "UI/Menu.h"
#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

// What an entry view does when it is clicked, pointed at, right-clicked or dragged.
struct FolderEntryActions {
    std::function<void()> open;
    std::function<void()> select; // the pointer entered it
    std::function<std::vector<ui::MenuItem>()> menu;
    std::function<void(bool inside)> hover; // the drag-out source's hover
};

// "—" for a folder or an entry without a size, else the size as a file viewer
// writes it ("Zero bytes", "1 byte", "940 bytes", "12 KB", "1.2 MB").
std::string fileSizeText(const FolderEntry& entry);
// The list's date: the date added when sorting by it, the creation date when
// sorting by that, the modification date otherwise; relative to now.
std::string entryDateText(const FolderEntry& entry, FinderFolder::Sort sort, Date now);

// A grid cell: a 56 pt picture over the name, highlighted when selected or pointed at.
ui::View FolderEntryCell(const FolderEntry& entry, bool selected, const FolderEntryActions& actions,
                         ThumbnailCache& cache = ThumbnailCache::shared());
// A list row: a 20 pt picture, the name, kind, size and date.
ui::View FolderEntryRow(const FolderEntry& entry, FinderFolder::Sort sort, bool selected, Date now,
                        const FolderEntryActions& actions, ThumbnailCache& cache = ThumbnailCache::shared());

} // namespace harbex
