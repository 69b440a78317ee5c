#pragma once

#include "Platform/AppBundle.h"

#include <optional>
#include <string>

namespace harbex {

// The pictures of Linux apps: a desktop entry's Icon through the icon theme.
namespace DesktopIcons {

// The picture file for the app whose desktop entry is at `desktopPath`,
// nearest to `size` pixels (a scalable drawing when there is one); none when
// the entry names no icon or the theme has none of that name.
std::optional<std::string> iconFile(const std::string& desktopPath, int size = 256);
// That file's bytes, with the format its name says ("svg", "png", "xpm").
std::optional<BundleIcon> icon(const std::string& desktopPath, int size = 256);

} // namespace DesktopIcons

} // namespace harbex
