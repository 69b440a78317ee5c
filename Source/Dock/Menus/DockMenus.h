#pragma once

#include "Dock/Menus/DockMenuItem.h"
#include "Dock/Menus/DockMenuOperation.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What a chosen row asks of the dock, as data: the dock model (or a test)
// carries it out.
struct DockMenuRequest {
    DockMenuOperation command;
    std::vector<std::string> arguments;
    bool operator==(const DockMenuRequest&) const = default;
};

// Where the menus send their requests, and the lock, read again when a row
// that checks it is chosen.
struct DockMenuContext {
    std::function<void(const DockMenuRequest&)> send = [](const DockMenuRequest&) {};
    std::function<bool()> layoutLocked = [] { return false; };
};

struct DockMenuWindow {
    std::string title;
    bool isFocused = false;
    bool isMinimized = false;
};

struct DockMenuProfile {
    std::string id;
    std::string name;
    std::string dotImage; // the profile's coloured dot
    bool keepsItem = false;
    bool isActive = false;
    std::optional<Color> dotColor;
};

struct DockMenuFolder {
    std::string uuid; // upper-case text form
    std::string name;
    std::string icon;
    bool holdsItem = false;
};

// An app tile as the click found it.
struct AppMenuFacts {
    std::string id; // the bundle path
    std::string name;
    std::optional<std::string> localizedName; // of the running app
    bool isPinned = false;
    bool isRunning = false;
    bool isHidden = false;
    // Asked to quit more than 3 s ago and still running.
    bool isStuck = false;
    std::vector<DockMenuWindow> windows;
    std::vector<DockMenuProfile> profiles;
    std::vector<DockMenuFolder> appFolders;
    // The running-indicator row of a pinned app, when the launcher offers one.
    std::optional<DockMenuItem> indicatorItem;
    // Late app commands go in here at `appCommandsIndex` (the renderer adds its own separator).
    std::vector<DockMenuItem> appCommands;
    // The commands a Linux app's desktop entry offers beside its main one, running or not.
    struct Action {
        std::string id;
        std::string name;
    };
    std::vector<Action> desktopActions;
};

enum class FolderLocation { diskMissing, movedOrDeleted };

struct FolderMenuFacts {
    std::string id; // "folder:" and the folder's UUID
    bool exists = true;
    bool holdsApps = false; // otherwise a Finder folder
    bool unavailable = false;
    FolderLocation location = FolderLocation::movedOrDeleted;
    std::optional<std::string> volumeName;
    bool isFile = false;
    std::string path;
    std::string sort = "name"; // name, kind, dateAdded, dateModified, dateCreated, size
    std::string view = "grid"; // grid, list
};

struct WidgetKindChoice {
    std::string kind;
    std::string title;
    std::string symbol;
};

struct WidgetMenuFacts {
    std::string id;
    std::string kind; // clock, calendar, weather, system, aiUsage, search, notes, ...
    std::optional<std::string> style;
    std::string size = "medium"; // small, medium, large
    std::optional<std::string> shownSize;
    bool galleryMode = true;
    // Kinds the "Add Widget" submenu offers (already filtered) and the ones
    // "Replace With" offers.
    std::vector<WidgetKindChoice> addable;
    std::vector<WidgetKindChoice> replacements;
};

struct BarMenuFacts {
    bool autoHide = false;
    bool magnify = false;
    std::optional<std::string> dockMode; // the stored string
    std::optional<std::string>
        plainPosition; // left, bottom, right, top, center; none beside the macOS Dock or floating
    bool moveBesideMacDock = false;
    bool freePosition = false;
    std::optional<std::string> undoTitle;
    std::optional<std::string> redoTitle;
    bool canUndo = false;
    bool canRedo = false;
    bool galleryMode = true;
    std::vector<WidgetKindChoice> addable;
};

// The menus of the dock's slots, built on every opening from what is true at
// that moment. Rows that change the layout are disabled while it is locked.
namespace DockMenus {

inline constexpr int maximumWindowRows = 12;
inline constexpr const char* finderPath = "/System/Library/CoreServices/Finder.app";

DockMenu appMenu(const AppMenuFacts& facts, const DockMenuContext& context);
DockMenu trashMenu(const DockMenuContext& context);
DockMenu folderMenu(const FolderMenuFacts& facts, const DockMenuContext& context);
DockMenu widgetMenu(const WidgetMenuFacts& facts, const DockMenuContext& context);
DockMenu separatorMenu(const std::string& token, const DockMenuContext& context);
DockMenu launcherMenu(bool withProfiles, const std::vector<DockMenuProfile>& profiles, const DockMenuContext& context);
DockMenu barMenu(const BarMenuFacts& facts, const DockMenuContext& context);
DockMenuItem addWidgetItem(bool galleryMode, const std::vector<WidgetKindChoice>& addable,
                           const DockMenuContext& context);
void addProfileItems(DockMenu& menu, const std::vector<DockMenuProfile>& profiles, const DockMenuContext& context);

// The titles of one level ("Options/Keep in Profile"), separators as "-",
// alternates with a leading "~", disabled rows with a leading "!".
std::vector<std::string> titles(const DockMenu& menu, const std::string& submenuPath = {});
const DockMenuItem* find(const DockMenu& menu, const std::string& path);

} // namespace DockMenus

} // namespace harbex
