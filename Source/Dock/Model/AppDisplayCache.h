#pragma once

#include "Dock/Core/DockImage.h"

#include <string>

namespace harbex {

// Process-wide display names and icons of apps by path. Main thread only.
namespace AppDisplayCache {

// The file's display name without a final ".app"; cached for good.
std::string name(const std::string& path);
// The workspace icon with the icon customizations applied; cached until forgetIcons().
DockImageRef icon(const std::string& path);
void forgetIcons();

// The display name at a path, uncached (the last component, ".app" dropped).
std::string displayName(const std::string& path);

} // namespace AppDisplayCache

} // namespace harbex
