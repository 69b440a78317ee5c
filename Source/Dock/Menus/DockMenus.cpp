/*
 * Builds the dock's menus as plain data from facts gathered beforehand, one function per kind of
 * tile and one for the bar. Small helpers make the rows: each row's action hands a
 * DockMenuRequest, an operation with string arguments, to the context's send function, so building
 * a menu changes nothing by itself. The lock is read through the context while rows are built, and
 * guarded rows read it again when chosen. The receiver reads arguments by position, so their order
 * must match on both sides. The functions titles and find read a finished menu back by its titles.
 */
#include "Dock/Menus/DockMenus.h"

#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/Core/DockSettings.h"
#include "Platform/DesktopWords.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <array>
#include <sstream>

namespace harbex::DockMenus {

namespace {

using Arguments = std::vector<std::string>;

// The base of the other request rows. The action keeps its own copy of the send function and the
// finished request, so it does not depend on the context object once the menu is built. The
// enabled flag is left at its default, which suits rows that must work under the lock.
DockMenuItem row(std::string title, const DockMenuContext& context, DockMenuOperation command,
                 Arguments arguments = {}) {
    DockMenuItem item;
    item.title = std::move(title);
    item.action = [send = context.send, request = DockMenuRequest{command, std::move(arguments)}] { send(request); };
    return item;
}

// A row that changes the layout: disabled while the layout is locked.
DockMenuItem layoutRow(std::string title, const DockMenuContext& context, DockMenuOperation command,
                       Arguments arguments = {}) {
    DockMenuItem item = row(std::move(title), context, command, std::move(arguments));
    // Read once, while the menu is built; the row does not follow a lock that changes later.
    item.enabled = !context.layoutLocked();
    return item;
}

// A layout row that checks the lock again when chosen: the lock may have come
// on since the menu opened, and then the locked notice shows instead.
DockMenuItem guardedRow(std::string title, const DockMenuContext& context, DockMenuOperation command,
                        Arguments arguments = {}) {
    // The arguments are not passed on here, since the action made by layoutRow is replaced just
    // below and they belong in the new one.
    DockMenuItem item = layoutRow(std::move(title), context, command);
    // Captures the whole context, not just send, because layoutLocked has to be asked again at the
    // moment of choice.
    item.action = [context, request = DockMenuRequest{command, std::move(arguments)}] {
        context.send(context.layoutLocked() ? DockMenuRequest{DockMenuOperation::lockedNotice, {}} : request);
    };
    return item;
}

// A parent row without an action of its own; it exists to hold the submenu.
DockMenuItem plain(std::string title, DockMenu submenu) {
    DockMenuItem item;
    item.title = std::move(title);
    item.submenu = std::move(submenu);
    return item;
}

DockMenuItem checked(DockMenuItem item, bool on) {
    item.state = on ? DockMenuItemState::on : DockMenuItemState::off;
    return item;
}

// Callers push an alternate straight after the row it varies, as Hide Others after Hide or Show,
// and Force Quit after Quit.
DockMenuItem alternate(DockMenuItem item) {
    item.isAlternate = true;
    return item;
}

// Made with row and not layoutRow, which would disable it exactly when it is needed. The menus add
// it just when the layout is locked.
DockMenuItem unlockRow(const DockMenuContext& context) {
    return row("Unlock Layout", context, DockMenuOperation::setLayoutLocked, {"false"});
}

// One widget kind with its styles. Each pair holds the value sent in the request, then the title
// shown.
struct Style {
    const char* kind;
    std::vector<std::pair<const char*, const char*>> styles;
};

// Built on first use and then shared by reference. The order matters: it is the order of the rows,
// and the first style of a kind counts as the current one when a widget has none set.
const std::vector<Style>& styleTable() {
    static const std::vector<Style> table{
        {"clock",
         {{"digital", "Digital"},
          {"analog", "Analog"},
          {"timeOnly", "Time Only"},
          {"timer", "Timer"},
          {"pomodoro", "Pomodoro"}}},
        {"calendar", {{"day", "Day"}, {"week", "Week"}, {"month", "Month"}}},
        {"weather", {{"current", "Now"}, {"daily", "Today"}, {"weekly", "This Week"}}},
        {"system", {{"overview", "Overview"}, {"cpu", "CPU"}, {"memory", "Memory"}, {"network", "Network"}}},
    };
    return table;
}

// Changes a first letter from a to z and nothing else, so "small" becomes "Small" while an empty
// or already capitalised text comes back as it was.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// The running app's windows and its own commands.
void addWindowRows(DockMenu& menu, const AppMenuFacts& facts, const DockMenuContext& context) {
    // Windows past the maximum get no row. The focus check below still looks at the full number of
    // windows, not at this count.
    std::size_t count = std::min<std::size_t>(facts.windows.size(), maximumWindowRows);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& window = facts.windows[i];
        // An untitled window shows the app's localized name, or "Window" when that is missing too.
        std::string title = !window.title.empty() ? window.title : facts.localizedName.value_or("Window");
        // The window is named by its position in facts.windows, counted from 0, so the third row
        // sends "2". The app's id is not sent, and the receiver must read the number against the
        // same list in the same order.
        DockMenuItem item = row(title, context, DockMenuOperation::activateWindow, {std::to_string(i)});
        item.image = window.isMinimized ? "diamond.fill" : "diamond";
        // A check mark tells windows apart; with one window it says nothing.
        item = checked(std::move(item), window.isFocused && facts.windows.size() > 1);
        menu.push_back(std::move(item));
    }
    // With no windows the separator is left out, so the menu does not start with one.
    if (count > 0)
        menu.push_back(DockMenuItem::separator());
    for (const auto& command : facts.appCommands)
        menu.push_back(command);
}

// One row for each profile, checked where that profile already keeps the app. The request names
// the app first and the profile second, and carries no wanted state, so choosing a checked row is
// the same request as choosing an unchecked one.
DockMenu keepInProfileRows(const AppMenuFacts& facts, const DockMenuContext& context) {
    DockMenu profiles;
    for (const auto& profile : facts.profiles) {
        DockMenuItem item = guardedRow(profile.name, context, DockMenuOperation::toggleProfile, {facts.id, profile.id});
        item.image = profile.dotImage;
        item.imageColor = profile.dotColor;
        profiles.push_back(checked(std::move(item), profile.keepsItem));
    }
    return profiles;
}

// Lists the app folders the app could go into. The result is empty when there are none or the app
// is already in each of them, and appOptions then leaves the whole submenu out.
DockMenu moveToFolderRows(const AppMenuFacts& facts, const DockMenuContext& context) {
    DockMenu folders;
    for (const auto& folder : facts.appFolders) {
        if (folder.holdsItem)
            continue;
        // The second argument carries the prefix "folder:", so a folder with uuid A1 is sent as
        // "folder:A1" after the app's id.
        DockMenuItem item =
            layoutRow(folder.name, context, DockMenuOperation::combine, {facts.id, "folder:" + folder.uuid});
        item.image = folder.icon;
        folders.push_back(std::move(item));
    }
    return folders;
}

DockMenu appOptions(const AppMenuFacts& facts, const DockMenuContext& context, bool isFinder, bool locked) {
    DockMenu options;
    if (!isFinder) {
        // The check shows the present state while the argument is the wanted one: a pinned app has
        // its row checked and sends "false".
        options.push_back(checked(layoutRow("Keep in Dock", context, DockMenuOperation::setPinned,
                                            {facts.id, facts.isPinned ? "false" : "true"}),
                                  facts.isPinned));
        // With a single profile there is nothing to choose between, and Keep in Dock already
        // covers it.
        if (facts.profiles.size() >= 2)
            options.push_back(plain("Keep in Profile", keepInProfileRows(facts, context)));
    }
    options.push_back(
        row("Show in " + DesktopWords::fileManager(), context, DockMenuOperation::revealInFinder, {facts.id}));
    options.push_back(row("Customize Icon…", context, DockMenuOperation::customizeIcon, {facts.id, facts.name}));
    if (!isFinder) {
        options.push_back(DockMenuItem::separator());
        // A new folder is offered for pinned apps alone, whereas the move to an existing folder
        // below does not ask whether the app is pinned.
        if (facts.isPinned)
            options.push_back(
                layoutRow("New Folder with “" + facts.name + "”", context, DockMenuOperation::newFolder, {facts.id}));
        DockMenu folders = moveToFolderRows(facts, context);
        if (!folders.empty())
            options.push_back(plain("Move to Folder", std::move(folders)));
    }
    // The file manager gets this row even when it is not marked as pinned.
    if (facts.isPinned || isFinder) {
        options.push_back(DockMenuItem::separator());
        options.push_back(layoutRow("Add Separator After", context, DockMenuOperation::addSeparatorAfter, {facts.id}));
    }
    if (locked) {
        options.push_back(DockMenuItem::separator());
        options.push_back(unlockRow(context));
    }
    return options;
}

// Showing, hiding and quitting a running app; opening one that is not.
void addAppControls(DockMenu& menu, const AppMenuFacts& facts, const DockMenuContext& context, bool isFinder) {
    // An app that is not running has nothing to show, hide or quit, so Open is its one control.
    if (!facts.isRunning) {
        menu.push_back(row("Open", context, DockMenuOperation::open, {facts.id}));
        return;
    }
    menu.push_back(row("Show All Windows", context, DockMenuOperation::showAllWindows, {facts.id}));
    menu.push_back(facts.isHidden ? row("Show", context, DockMenuOperation::unhide, {facts.id})
                                  : row("Hide", context, DockMenuOperation::hide, {facts.id}));
    menu.push_back(alternate(row("Hide Others", context, DockMenuOperation::hideOthers, {facts.id})));
    // The file manager can be shown and hidden but gets no row to quit it.
    if (isFinder)
        return;
    // For an app that no longer responds Force Quit becomes an ordinary row, visible without
    // Option; otherwise it hides behind Quit as its alternate.
    if (facts.isStuck) {
        menu.push_back(row("Force Quit", context, DockMenuOperation::forceQuit, {facts.id}));
    } else {
        menu.push_back(row("Quit", context, DockMenuOperation::quit, {facts.id}));
        menu.push_back(alternate(row("Force Quit", context, DockMenuOperation::forceQuit, {facts.id})));
    }
}

} // namespace

// Puts the parts in order: windows and the app's commands when it is running, then the entry's own
// actions, the Options submenu, the indicator row if one was supplied, and the running controls at
// the end.
DockMenu appMenu(const AppMenuFacts& facts, const DockMenuContext& context) {
    DockMenu menu;
    // Entries hold resolved paths; the Mac path is what a test or the Mac itself passes.
    const bool isFinder = DockProfile::isFinder(facts.id);
    const bool locked = context.layoutLocked();

    if (facts.isRunning)
        addWindowRows(menu, facts, context);
    // The entry's own commands, beside the app's: they start it, so they are there when it is not running too.
    for (const auto& action : facts.desktopActions)
        menu.push_back(row(action.name, context, DockMenuOperation::openDesktopAction, {facts.id, action.id}));
    if (!facts.desktopActions.empty())
        menu.push_back(DockMenuItem::separator());

    menu.push_back(plain("Options", appOptions(facts, context, isFinder, locked)));

    if ((facts.isPinned || facts.isRunning || isFinder) && facts.indicatorItem)
        menu.push_back(*facts.indicatorItem);
    menu.push_back(DockMenuItem::separator());
    addAppControls(menu, facts, context, isFinder);
    return menu;
}

// Neither row touches the layout, so both stay enabled under the lock.
DockMenu trashMenu(const DockMenuContext& context) {
    return {row("Open", context, DockMenuOperation::openTrash), DockMenuItem::separator(),
            row("Empty Trash", context, DockMenuOperation::emptyTrash)};
}

DockMenu folderMenu(const FolderMenuFacts& facts, const DockMenuContext& context) {
    DockMenu menu;
    // An unknown folder gives an empty menu, which callers can tell from a real one because the
    // latter has at least an Open row.
    if (!facts.exists)
        return menu;
    menu.push_back(row("Open", context, DockMenuOperation::open, {facts.id}));
    // A folder from the file system takes one of three shapes: missing, a single file, or a real
    // folder. A folder of apps has no path to show, so it gets Ungroup instead.
    if (!facts.holdsApps) {
        if (facts.unavailable) {
            // The reason depends on the location. With the disk missing and a volume named Backup
            // it reads “Backup” isn't connected; without a name it speaks of "Its disk"; otherwise
            // the folder counts as moved or deleted.
            std::string why = "This folder was moved or deleted";
            if (facts.location == FolderLocation::diskMissing)
                why = facts.volumeName ? "“" + *facts.volumeName + "” isn't connected" : "Its disk isn't connected";
            DockMenuItem reason;
            reason.title = why;
            reason.enabled = false;
            menu.push_back(std::move(reason));
            // Finding a missing folder changes the stored layout, so this row respects the lock.
            menu.push_back(layoutRow("Locate…", context, DockMenuOperation::locateFinderFolder, {facts.id}));
        } else if (facts.isFile) {
            menu.push_back(row("Show in " + DesktopWords::fileManager(), context, DockMenuOperation::revealInFinder,
                               {facts.path}));
        } else {
            // Sends the path, whereas the Open row above sends the id.
            menu.push_back(row("Open in Finder", context, DockMenuOperation::openInFinder, {facts.path}));
            menu.push_back(DockMenuItem::separator());
            static const std::array<std::pair<const char*, const char*>, 6> sorts{{{"name", "Name"},
                                                                                   {"kind", "Kind"},
                                                                                   {"dateAdded", "Date Added"},
                                                                                   {"dateModified", "Date Modified"},
                                                                                   {"dateCreated", "Date Created"},
                                                                                   {"size", "Size"}}};
            DockMenu sortRows;
            // The stored sort is compared with the value, not the title, so "dateAdded" checks
            // Date Added and an unlisted value checks no row. Sorting and viewing are plain rows
            // and stay available under the lock.
            for (const auto& [sort, title] : sorts)
                sortRows.push_back(checked(row(title, context, DockMenuOperation::setFolderSort, {facts.id, sort}),
                                           facts.sort == sort));
            menu.push_back(plain("Sort By", std::move(sortRows)));
            menu.push_back(
                plain("View As", {checked(row("Grid", context, DockMenuOperation::setFolderView, {facts.id, "grid"}),
                                          facts.view == "grid"),
                                  checked(row("List", context, DockMenuOperation::setFolderView, {facts.id, "list"}),
                                          facts.view == "list")}));
        }
    } else {
        menu.push_back(DockMenuItem::separator());
        menu.push_back(layoutRow("Ungroup", context, DockMenuOperation::ungroupFolder, {facts.id}));
    }
    menu.push_back(DockMenuItem::separator());
    menu.push_back(layoutRow("Remove from Dock", context, DockMenuOperation::removeFolder, {facts.id}));
    if (context.layoutLocked())
        menu.push_back(unlockRow(context));
    return menu;
}

// Shared by the widget and bar menus. In gallery mode it is a single row that opens the gallery;
// otherwise it is a submenu with a row per kind, and the gallery comes after a separator. Under
// the lock it is these inner rows that are disabled, while the Add Widget parent is left as plain
// makes it.
DockMenuItem addWidgetItem(bool galleryMode, const std::vector<WidgetKindChoice>& addable,
                           const DockMenuContext& context) {
    if (galleryMode)
        return layoutRow("Add Widget…", context, DockMenuOperation::openWidgetGallery);
    DockMenu kinds;
    for (const auto& choice : addable) {
        DockMenuItem item = layoutRow(choice.title, context, DockMenuOperation::addWidget, {choice.kind});
        item.image = choice.symbol;
        kinds.push_back(std::move(item));
    }
    kinds.push_back(DockMenuItem::separator());
    kinds.push_back(layoutRow("Widget Gallery…", context, DockMenuOperation::openWidgetGallery));
    return plain("Add Widget", std::move(kinds));
}

DockMenu widgetMenu(const WidgetMenuFacts& facts, const DockMenuContext& context) {
    DockMenu menu;
    const bool locked = context.layoutLocked();
    if (facts.kind == "aiUsage") {
        menu.push_back(row("Share as Image…", context, DockMenuOperation::shareAIUsage));
        menu.push_back(DockMenuItem::separator());
    }
    // The kinds in the table differ, so at most one entry matches; a kind that is not listed gets
    // no Style submenu.
    for (const auto& entry : styleTable()) {
        if (facts.kind != entry.kind)
            continue;
        DockMenu styles;
        // A clock without a stored style is treated as "digital", the first in its list, so one
        // row is still checked.
        std::string current = facts.style.value_or(entry.styles.front().first);
        for (const auto& [style, title] : entry.styles)
            styles.push_back(
                checked(row(title, context, DockMenuOperation::setWidgetStyle, {facts.id, style}), current == style));
        menu.push_back(plain("Style", std::move(styles)));
    }
    // The search widget has no choice of size, so the submenu is left out for it.
    if (facts.kind != "search") {
        DockMenu sizes;
        for (const char* size : {"small", "medium", "large"})
            sizes.push_back(
                checked(guardedRow(capitalised(size), context, DockMenuOperation::setWidgetSize, {facts.id, size}),
                        facts.size == size));
        // The check stays on the size that was chosen, and this note tells of the one in use. With
        // "large" chosen and "medium" shown it reads "Shown medium to make room".
        if (facts.shownSize && *facts.shownSize != facts.size) {
            sizes.push_back(DockMenuItem::separator());
            DockMenuItem note;
            note.title = "Shown " + *facts.shownSize + " to make room";
            // The note is information, with no action behind it, so it must not look selectable.
            note.enabled = false;
            sizes.push_back(std::move(note));
        }
        menu.push_back(plain("Size", std::move(sizes)));
    }
    menu.push_back(DockMenuItem::separator());
    menu.push_back(addWidgetItem(facts.galleryMode, facts.addable, context));
    DockMenu replacements;
    for (const auto& choice : facts.replacements) {
        DockMenuItem item = layoutRow(choice.title, context, DockMenuOperation::replaceWidget, {facts.id, choice.kind});
        item.image = choice.symbol;
        replacements.push_back(std::move(item));
    }
    menu.push_back(plain("Replace With", std::move(replacements)));
    menu.push_back(layoutRow("Remove Widget", context, DockMenuOperation::removeWidget, {facts.id}));
    menu.push_back(DockMenuItem::separator());
    // Opening the options does not alter the layout by itself, so this row works under the lock.
    menu.push_back(row("More Options…", context, DockMenuOperation::customizeWidget, {facts.id}));
    if (locked)
        menu.push_back(unlockRow(context));
    return menu;
}

// The token tells the receiver which separator to remove, as a dock may hold several. Arrange Dock
// is a plain row and stays enabled under the lock.
DockMenu separatorMenu(const std::string& token, const DockMenuContext& context) {
    return {layoutRow("Remove Separator", context, DockMenuOperation::removeSeparator, {token}),
            DockMenuItem::separator(), row("Arrange Dock…", context, DockMenuOperation::showSettings, {"dock"})};
}

void addProfileItems(DockMenu& menu, const std::vector<DockMenuProfile>& profiles, const DockMenuContext& context) {
    std::string activeName;
    std::string activeID;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const auto& profile = profiles[i];
        DockMenuItem item = row(profile.name, context, DockMenuOperation::switchProfile, {profile.id});
        item.image = profile.dotImage;
        item.imageColor = profile.dotColor;
        // The number keys reach the first nine profiles, "1" to "9"; the tenth and later ones have
        // no key.
        if (i < 9)
            item.keyEquivalent = std::to_string(i + 1);
        menu.push_back(checked(std::move(item), profile.isActive));
        // The Edit row below takes its name and id from here, so the list needs an active profile
        // for that row to point at one.
        if (profile.isActive) {
            activeName = profile.name;
            activeID = profile.id;
        }
    }
    menu.push_back(row("Edit “" + activeName + "”…", context, DockMenuOperation::editProfile, {activeID}));
    DockMenu presets;
    for (const char* preset : {"Work", "Fun", "Productivity", "Creative", "Study", "Social", "Travel"})
        presets.push_back(row(std::string(preset) + "…", context, DockMenuOperation::newProfile, {preset}));
    // Sends no argument, which is how a blank profile differs from a preset.
    presets.push_back(row("Blank…", context, DockMenuOperation::newProfile, {}));
    menu.push_back(plain("New Profile", std::move(presets)));
}

// The profile part is optional; without it the menu starts at the launcher row and the profile
// list is not read.
DockMenu launcherMenu(bool withProfiles, const std::vector<DockMenuProfile>& profiles, const DockMenuContext& context) {
    DockMenu menu;
    if (withProfiles) {
        addProfileItems(menu, profiles, context);
        menu.push_back(DockMenuItem::separator());
    }
    menu.push_back(row("Open Tilegrove", context, DockMenuOperation::openLauncher));
    menu.push_back(row("Show Applications Folder", context, DockMenuOperation::openInFinder, {"/Applications"}));
    menu.push_back(DockMenuItem::separator());
    // Sends the wanted state, "false", and asks the lock again on choice, since hiding the
    // launcher changes the layout.
    menu.push_back(guardedRow("Remove from Dock", context, DockMenuOperation::setShowLauncher, {"false"}));
    return menu;
}

namespace {

// The plain positions, beside the macOS Dock and free; `mode` is the dock mode the menu shows.
DockMenu positionRows(const BarMenuFacts& facts, const DockMenuContext& context, bool locked, const std::string& mode) {
    // Beside the macOS Dock in a mode that keeps it, the dock follows it: no plain position applies.
    const bool followsMacDock =
        facts.moveBesideMacDock && facts.dockMode &&
        (*facts.dockMode == "widgetsOnly" || *facts.dockMode == "alongside"); // a value, not a settings key
    DockMenu positions;
    for (const auto& [value, title] : std::vector<std::pair<std::string, std::string>>{{"left", "On Left"},
                                                                                       {"bottom", "On Bottom"},
                                                                                       {"right", "On Right"},
                                                                                       {"top", "On Top"},
                                                                                       {"center", "In Center"}}) {
        DockMenuItem item =
            checked(row(title, context, DockMenuOperation::confirmPosition, {value}), facts.plainPosition == value);
        // Set after the row is built because two conditions count here, and layoutRow knows just
        // the lock. The check still shows the stored position on a disabled row.
        item.enabled = !followsMacDock && !locked;
        positions.push_back(std::move(item));
    }
    positions.push_back(DockMenuItem::separator());
    DockMenuItem beside =
        checked(row("Beside macOS Dock", context, DockMenuOperation::toggleMoveBesideMacDock), facts.moveBesideMacDock);
    // Uses the adjusted mode passed in, not the stored one, so a stored mode that falls back to
    // "replace" disables this row too.
    beside.enabled = !locked && mode != "replace";
    positions.push_back(std::move(beside));
    positions.push_back(
        checked(layoutRow("Free Position", context, DockMenuOperation::toggleFreePosition), facts.freePosition));
    return positions;
}

} // namespace

DockMenu barMenu(const BarMenuFacts& facts, const DockMenuContext& context) {
    DockMenu menu;
    const bool locked = context.layoutLocked();
    // The title names what a click will do and the argument is the state wanted: with hiding on,
    // the row reads Turn Hiding Off and sends "false".
    menu.push_back(row(facts.autoHide ? "Turn Hiding Off" : "Turn Hiding On", context, DockMenuOperation::setAutoHide,
                       {facts.autoHide ? "false" : "true"}));
    // Off is not a plain "false" here; turning magnification off selects the "highlight" effect.
    menu.push_back(row(facts.magnify ? "Turn Magnification Off" : "Turn Magnification On", context,
                       DockMenuOperation::setHoverEffect, {facts.magnify ? "highlight" : "magnify"}));
    menu.push_back(DockMenuItem::separator());

    // Settles on the mode to check. "widgetsOnly" is kept, "alongside" is kept only where the
    // platform reports a dock beside the macOS one, and anything else, a missing value included,
    // becomes "replace".
    std::string mode = facts.dockMode.value_or("replace");
    if (mode != "widgetsOnly" && (mode != "alongside" || !DockModes::besideMacDock())) // a value, not a settings key
        mode = "replace";
    DockMenu modes;
    // Just the offered modes get rows, so the list can be shorter than the set of modes.
    for (const DockMode offered : DockModes::offered()) {
        const std::string value(rawValue(offered));
        modes.push_back(checked(
            layoutRow(DockModes::title(offered), context, DockMenuOperation::confirmDockMode, {value}), mode == value));
    }
    menu.push_back(plain("Dock Mode", std::move(modes)));

    menu.push_back(plain("Position on Screen", positionRows(facts, context, locked, mode)));
    menu.push_back(DockMenuItem::separator());

    menu.push_back(addWidgetItem(facts.galleryMode, facts.addable, context));
    menu.push_back(layoutRow("Add Folder…", context, DockMenuOperation::chooseFinderFolder));
    menu.push_back(DockMenuItem::separator());
    // With nothing to undo or redo both rows are left out. When only a redo is possible, Undo
    // still appears, disabled, so Redo keeps its place as the second row.
    if (facts.canUndo || facts.canRedo) {
        DockMenuItem undo = row(facts.undoTitle.value_or("Undo"), context, DockMenuOperation::undoLayout);
        undo.enabled = facts.canUndo;
        menu.push_back(std::move(undo));
        if (facts.canRedo)
            menu.push_back(row(facts.redoTitle.value_or("Redo"), context, DockMenuOperation::redoLayout));
    }
    // A plain row, as it must stay enabled under the lock in order to lift it.
    menu.push_back(checked(row("Lock Layout", context, DockMenuOperation::toggleLayoutLocked), locked));
    menu.push_back(DockMenuItem::separator());
    menu.push_back(row("Dock Settings…", context, DockMenuOperation::showSettings, {"dock"}));
    menu.push_back(row("Quit", context, DockMenuOperation::quitHarbex));
    return menu;
}

// Turns one level into short strings: a separator becomes "-", a disabled row gets "!" in front
// and an alternate "~". The "~" is added last, so a disabled alternate Quit reads "~!Quit". An
// empty path means the top level.
std::vector<std::string> titles(const DockMenu& menu, const std::string& submenuPath) {
    const DockMenu* level = &menu;
    if (!submenuPath.empty()) {
        const DockMenuItem* parent = find(menu, submenuPath);
        // An unknown path gives the same empty list as a row without a submenu, so an empty result
        // does not tell the two apart.
        if (!parent)
            return {};
        level = &parent->submenu;
    }
    std::vector<std::string> result;
    for (const auto& item : *level) {
        if (item.isSeparator) {
            result.emplace_back("-");
            continue;
        }
        std::string title = item.title;
        if (!item.enabled)
            title = "!" + title;
        if (item.isAlternate)
            title = "~" + title;
        result.push_back(title);
    }
    return result;
}

// Walks the path one title at a time, as in "Options/Move to Folder". The slash always divides, so
// a title that contains one cannot be reached. The result points into the menu passed in and is
// valid only while that menu lives unchanged.
const DockMenuItem* find(const DockMenu& menu, const std::string& path) {
    const DockMenu* level = &menu;
    const DockMenuItem* found = nullptr;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        // Goes down a level only when another part follows, so the last match is returned as the
        // row itself and not as its submenu. An empty path has no parts and gives null.
        if (found)
            level = &found->submenu;
        // Among equal titles the first wins. Disabled rows and alternates are matched by their
        // bare title, without the marks that titles adds.
        auto match = std::find_if(level->begin(), level->end(),
                                  [&](const DockMenuItem& item) { return !item.isSeparator && item.title == part; });
        if (match == level->end())
            return nullptr;
        found = &*match;
    }
    return found;
}

} // namespace harbex::DockMenus
