#pragma once

#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DesktopApps;

// The apps the user keeps at hand in the desktop's own panel or dock, as
// desktop entry paths in the desktop's order: GNOME's favourite apps, the
// launchers of KDE's task manager, Plank's launchers, else the default file
// manager, web browser and terminal. Ids the catalogue does not know are left out.
namespace DesktopFavourites {

std::vector<std::string> entries();
std::vector<std::string> entries(const DesktopApps& catalogue);

// The ids (or entry paths) each source names, none when it has nothing.
// `gsettingsOutput` is what "gsettings get org.gnome.shell favorite-apps" printed.
std::vector<std::string> gnomeFavourites(const std::string& gsettingsOutput);
// The "launchers=" lines of plasma-org.kde.plasma.desktop-appletsrc.
std::vector<std::string> kdeLaunchers(const std::string& appletsrc);
// The Launcher= of each ".dockitem" file in Plank's first dock, in the order
// its "dock-items" setting gives (else by file name).
std::vector<std::string> plankLaunchers(const std::string& configHome,
                                        const std::optional<std::string>& dockItemsOrder);

} // namespace DesktopFavourites

} // namespace harbex
