#pragma once

#include "Platform/DesktopEntry.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One application of the desktop: its entry and whether menus list it.
struct DesktopApp {
    DesktopEntry entry;
    // Menus and the launcher show it: not NoDisplay, shown in this desktop
    // (OnlyShowIn / NotShowIn), and its TryExec program is installed.
    bool listed = false;
    // It comes from the user's own data folder.
    bool isUserEntry = false;
};

// The applications of the desktop as the XDG data folders describe them: the
// desktop entries of every "applications" folder, a user's entry before the
// system's of the same id, hidden ones left out. A catalogue is a snapshot;
// `shared()` holds the latest, which `reload()` replaces. Safe from any thread.
class DesktopApps {
public:
    // $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else
    // /usr/local/share:/usr/share), without repeats.
    static std::vector<std::string> dataFolders();
    // Each data folder's "applications" folder, in the same order.
    static std::vector<std::string> applicationFolders();
    // $XDG_CURRENT_DESKTOP's names ("GNOME", "KDE", …).
    static std::vector<std::string> currentDesktops();
    // The program's full path when it is installed: an absolute path that is
    // an executable file, else the first executable of that name on $PATH.
    static std::optional<std::string> findProgram(const std::string& program);

    // Reads every entry now, for the user's locale.
    static DesktopApps scan();
    static DesktopApps scan(const std::vector<std::string>& applicationFolders, const std::string& locale,
                            const std::vector<std::string>& desktops);

    static std::shared_ptr<const DesktopApps> shared();
    // Scans again and makes the result the shared catalogue.
    static std::shared_ptr<const DesktopApps> reload();
    // Makes a catalogue scanned elsewhere the shared one.
    static void replaceShared(std::shared_ptr<const DesktopApps> catalogue);
    // For tests: the shared catalogue is scanned afresh on its next use.
    static void forgetShared();

    // Every application, listed or not, sorted by id.
    const std::vector<DesktopApp>& apps() const { return all; }
    // The applications menus show.
    std::vector<const DesktopApp*> listed() const;
    const DesktopApp* app(const std::string& id) const;
    const DesktopApp* appAtPath(const std::string& path) const;
    // The app of a window: the entry the window names itself
    // (_GTK_APPLICATION_ID or _KDE_NET_WM_DESKTOP_FILE, with or without
    // ".desktop"), else the one whose StartupWMClass is its WM_CLASS (class or
    // instance), else the one whose id is (or, reverse-DNS, ends in) the
    // class, else one whose Exec starts its program (a path or a name). Where
    // several fit, the app itself wins over its settings or helper entries:
    // one whose Exec adds no arguments of its own, not a settings dialog,
    // listed before unlisted.
    const DesktopApp* appForWindow(const std::string& applicationID, const std::string& wmClass,
                                   const std::string& wmInstance, const std::string& executable) const;
    const DesktopApp* appForWindow(const std::string& wmClass, const std::string& wmInstance,
                                   const std::string& executable) const {
        return appForWindow({}, wmClass, wmInstance, executable);
    }
    // Apps whose MimeType names the type, listed ones first, in id order.
    std::vector<const DesktopApp*> appsForType(const std::string& mimeType) const;

private:
    std::vector<DesktopApp> all;
    std::map<std::string, std::size_t> byID;
    std::map<std::string, std::size_t> byPath;
};

} // namespace harbex
