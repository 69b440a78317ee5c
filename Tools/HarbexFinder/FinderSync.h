#pragma once

#include "Foundation/Expected.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The file manager's side of "Add to Harbex": it offers the command in the
// context menus of selected items, of a window's background and of the
// sidebar, and hands the chosen paths to the running Harbex as one
// "harbex://add?path=…" URL. It links nothing of the application: the URL is
// the whole interface.
namespace FinderSync {

// Context menus the file manager asks about.
enum MenuKind {
    contextualMenuForItems = 0,
    contextualMenuForContainer = 1,
    contextualMenuForSidebar = 2,
    toolbarItemMenu = 3
};

struct MenuItem {
    std::string title;
    std::string action;
    std::string keyEquivalent;
};
struct Menu {
    std::string title;
    std::vector<MenuItem> items;
};

inline constexpr const char* commandTitle = "Add to Harbex";

// One "Add to Harbex" item for kinds 0–2; nothing for the toolbar menu or an unknown kind.
std::optional<Menu> menu(int kind);

// What the file manager reports as chosen.
struct Controller {
    std::function<std::optional<std::vector<std::string>>()> selectedItems; // paths or file URLs
    std::function<std::optional<std::string>()> targetedItem;               // the folder the menu opened on
};

// The selected items, else the targeted one; absolute, without a trailing
// slash (the root stays "/"). Relative paths are taken from `workingFolder`.
std::vector<std::string> itemList(const Controller& controller, const std::string& workingFolder);
// "harbex://add?path=…&path=…"; none for an empty list.
std::optional<std::string> addURL(const std::vector<std::string>& paths);

// Hands the URL to the running application; when none listens, starts it
// (without bringing it forward) and tries again for a few seconds. A copy
// that listens and answers a failure is neither started again nor asked again.
struct Opener {
    std::function<Status(const std::string& url)> send;
    std::function<bool()> launchApplication;
    std::function<void(double seconds)> wait;
    // Whether a copy listens; without it only a successful send tells.
    std::function<bool()> isListening;
};
Status open(const std::string& url, const Opener& opener);

// The action of the menu item: nothing happens without items.
Status addToHarbex(const Controller& controller, const std::string& workingFolder, const Opener& opener);

// A desktop entry's Exec argument, quoted by the desktop entry rules.
std::string desktopExecArgument(const std::string& argument);

} // namespace FinderSync

} // namespace harbex
