#pragma once

#include "Platform/AppBundle.h"
#include "Platform/X11Desktop.h"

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

// A running app that no desktop entry describes is drawn with its window's
// own icon, kept here as a PNG under the app's path (its program) while the
// application runs. Safe from any thread.
void setWindowIcon(const std::string& appPath, const X11Icon& icon);
std::optional<BundleIcon> windowIcon(const std::string& appPath);
// The icon as a PNG file's bytes.
std::vector<std::uint8_t> encodedPNG(const X11Icon& icon);

} // namespace DesktopIcons

} // namespace harbex
