#pragma once

namespace harbex::LauncherNotifications {

// Posted on the shared notification centre by the launcher's controller, its
// item menu and its folder drops.
inline constexpr const char* willShow = "Harbex.launcherWillShow";
inline constexpr const char* didHide = "Harbex.launcherDidHide";
inline constexpr const char* openFolder = "Harbex.launcherOpenFolder"; // the folder's token under `tokenKey`
inline constexpr const char* openedItem = "Harbex.launcherOpenedItem";
inline constexpr const char* tokenKey = "object"; // a std::string

} // namespace harbex::LauncherNotifications
