#pragma once

#include "Dock/Core/DockFolder.h"
#include "Dock/Core/DockImage.h"

#include <string>

namespace harbex {

// The square pictures of dock folders: a plate with up to four app icons for an
// app folder, the item's own icon for a Finder folder (the generic folder icon
// while it cannot be reached). Cached per folder state. Main thread only.
namespace DockFolderIcon {

// Nominal size side × side; a cached picture keeps the size it was first made at.
DockImageRef image(const DockFolder& folder, double side);
// The workspace icon of a file: its encoded image (left for the renderer to
// decode) or the symbol that stands for it.
DockPicture fileIcon(const std::string& path);

void emptyCache();
std::size_t cacheCountForTesting();

} // namespace DockFolderIcon

} // namespace harbex
