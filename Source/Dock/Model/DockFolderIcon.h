#pragma once

#include "Dock/Core/DockFolder.h"
#include "Dock/Core/DockImage.h"

#include <string>
#include <vector>

namespace harbex {

// The square pictures of dock folders: a plate with up to four app icons for an
// app folder, the item's own icon for a Finder folder (the generic folder icon
// while it cannot be reached). Cached per folder state. Main thread only.
namespace DockFolderIcon {

// Nominal size side × side; a cached picture keeps the size it was first made at.
DockImageRef image(const DockFolder& folder, double side);
// The plate of an app folder for these apps, drawn at side × side.
ui::View appGrid(const std::vector<std::string>& apps, double side);
// The workspace icon of a file as a view.
ui::View fileIcon(const std::string& path);

void emptyCache();
std::size_t cacheCountForTesting();

} // namespace DockFolderIcon

} // namespace harbex
