#pragma once

#include <memory>
#include <string>

namespace harbex {

class UserDefaults;

// What the launcher's settings rows do to the stored sizes. Every value a
// slider sets is stored as whole points.
namespace LauncherSizeSettings {

inline constexpr double top = 152;          // points, the upper end of both size sliders
inline constexpr double defaultSpacing = 6; // points

// A value the user set (registered defaults do not count).
bool isCustom(const UserDefaults& defaults, const std::string& key);

// A new icon size; the hovered size keeps its lead over it, up to `top`.
void setIconSize(UserDefaults& defaults, double value);
// A new hovered size; an icon size above it comes down with it.
void setHoverSize(UserDefaults& defaults, double value);
void setSpacing(UserDefaults& defaults, double value);
// Forgets the user's size and registers the dock-derived default again.
void resetIconSize(UserDefaults& defaults);
void resetHoverSize(UserDefaults& defaults);

// "3 marked as new or updated." or "No apps are marked."
std::string marksCaption(std::size_t marked);

} // namespace LauncherSizeSettings

} // namespace harbex
