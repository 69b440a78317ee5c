#pragma once

#include "Foundation/Expected.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What the Mac learns from an installed application's Info.plist, told to the
// Linux desktop in its own files for the current user: the "harbex" URL
// scheme's handler (an XDG desktop entry, the scheme's default in
// mimeapps.list) and "Add to Harbex" as a command of the file managers'
// context menus: a desktop-entry action for the file managers that read those
// (the file-manager actions folder), a Nautilus script, a Dolphin service
// menu and a Thunar custom action. The command is never an "Open With"
// handler, so it can never become what opening a folder does.
namespace DesktopIntegration {

struct Locations {
    std::string dataHome;                // $XDG_DATA_HOME, else ~/.local/share
    std::string configHome;              // $XDG_CONFIG_HOME, else ~/.config
    std::vector<std::string> configDirs; // $XDG_CONFIG_DIRS, else /etc/xdg
};
Locations standardLocations();

// The file-manager command inside the running bundle ("Contents/PlugIns/HarbexFinder");
// none outside a bundle or when it is missing.
std::optional<std::string> finderExecutable();

// One file that installing writes.
struct File {
    std::string path;
    std::string text;
    bool executable = false;
};

// The files for `finder` (the file-manager command's executable): the texts of
// our own files, and Thunar's actions and mimeapps.list edited from what they
// hold now (`readExisting` gives a file's text, none when it is missing).
std::vector<File> files(const std::string& finder, const Locations& where,
                        const std::function<std::optional<std::string>(const std::string& path)>& readExisting);

// Writes what differs from what is there, every line of another program's
// file but ours kept as it was (no backup beside it: nobody asked for one),
// and removes the "Open With" entry older versions wrote. Nothing is written for a finder path that is not absolute.
Status install(const std::string& finder, const Locations& where = standardLocations());

// Takes back what installing registered: our own files go, our action leaves Thunar's
// actions and our handler leaves mimeapps.list; every other action and line stays.
Status uninstall(const Locations& where = standardLocations());
// Thunar's actions file without ours; mimeapps.list without our handler for the scheme.
std::string thunarActionsWithoutOurs(const std::string& existing);
std::string mimeAppsWithoutOurs(const std::string& existing);

// A desktop entry's Exec word for `argument`: quoted by the entry rules when it
// needs to be, "%" doubled, and written with the escapes of the entry's strings.
std::string execArgument(const std::string& argument);

// The pieces, for the tests.
std::string urlHandlerEntry(const std::string& finder);
std::string fileManagerAction(const std::string& finder);
std::string nautilusScript(const std::string& finder);
std::string dolphinServiceMenu(const std::string& finder);
// Thunar's actions file with ours in it (replacing an earlier one of ours);
// `existing` is the user's file, else the system's default one, else none.
std::string thunarActions(const std::optional<std::string>& existing, const std::string& finder);
// mimeapps.list with Harbex's handler as the scheme's default; every other line kept.
std::string mimeApps(const std::optional<std::string>& existing);

inline constexpr const char* urlHandlerName = "harbex-url-handler.desktop";
// The "Open With" entry of older versions, removed when installing.
inline constexpr const char* oldOpenWithName = "harbex-add-to-dock.desktop";
inline constexpr const char* thunarActionID = "harbex-add-to-dock";

} // namespace DesktopIntegration

} // namespace harbex
