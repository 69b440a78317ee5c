/*
 * Gives each menu operation its name as text, through a single switch with one case per
 * enumerator. The text matches the enumerator's own spelling, so a name seen in a log leads
 * straight back to the enum. Nothing is stored or allocated.
 */
#include "Dock/Menus/DockMenuOperation.h"

namespace harbex {

// The view points at a string literal, which lives as long as the program, so a caller may keep it
// without copying. With no default label, a compiler that warns about unhandled enumerators can
// point out an operation added to the enum but not here.
std::string_view rawValue(DockMenuOperation command) {
    switch (command) {
    case DockMenuOperation::activateWindow: return "activateWindow";
    case DockMenuOperation::setPinned: return "setPinned";
    case DockMenuOperation::toggleProfile: return "toggleProfile";
    case DockMenuOperation::revealInFinder: return "revealInFinder";
    case DockMenuOperation::openDesktopAction: return "openDesktopAction";
    case DockMenuOperation::customizeIcon: return "customizeIcon";
    case DockMenuOperation::newFolder: return "newFolder";
    case DockMenuOperation::combine: return "combine";
    case DockMenuOperation::addSeparatorAfter: return "addSeparatorAfter";
    case DockMenuOperation::showAllWindows: return "showAllWindows";
    case DockMenuOperation::hide: return "hide";
    case DockMenuOperation::unhide: return "unhide";
    case DockMenuOperation::hideOthers: return "hideOthers";
    case DockMenuOperation::quit: return "quit";
    case DockMenuOperation::forceQuit: return "forceQuit";
    // No row is built with this operation in DockMenus: a guarded layout row sends it in place of
    // its own request when the lock has come on since the menu opened.
    case DockMenuOperation::lockedNotice: return "lockedNotice";
    // Takes the wanted state as an argument, as in the unlock row's "false", whereas
    // toggleLayoutLocked is sent without one and flips whatever is set.
    case DockMenuOperation::setLayoutLocked: return "setLayoutLocked";
    case DockMenuOperation::open: return "open";
    case DockMenuOperation::openTrash: return "openTrash";
    case DockMenuOperation::emptyTrash: return "emptyTrash";
    case DockMenuOperation::locateFinderFolder: return "locateFinderFolder";
    case DockMenuOperation::openInFinder: return "openInFinder";
    case DockMenuOperation::setFolderSort: return "setFolderSort";
    case DockMenuOperation::setFolderView: return "setFolderView";
    case DockMenuOperation::ungroupFolder: return "ungroupFolder";
    case DockMenuOperation::removeFolder: return "removeFolder";
    case DockMenuOperation::openWidgetGallery: return "openWidgetGallery";
    case DockMenuOperation::addWidget: return "addWidget";
    case DockMenuOperation::shareAIUsage: return "shareAIUsage";
    case DockMenuOperation::setWidgetStyle: return "setWidgetStyle";
    case DockMenuOperation::setWidgetSize: return "setWidgetSize";
    case DockMenuOperation::replaceWidget: return "replaceWidget";
    case DockMenuOperation::removeWidget: return "removeWidget";
    case DockMenuOperation::customizeWidget: return "customizeWidget";
    case DockMenuOperation::removeSeparator: return "removeSeparator";
    case DockMenuOperation::showSettings: return "showSettings";
    case DockMenuOperation::openLauncher: return "openLauncher";
    case DockMenuOperation::setShowLauncher: return "setShowLauncher";
    case DockMenuOperation::switchProfile: return "switchProfile";
    case DockMenuOperation::editProfile: return "editProfile";
    case DockMenuOperation::newProfile: return "newProfile";
    case DockMenuOperation::setAutoHide: return "setAutoHide";
    case DockMenuOperation::setHoverEffect: return "setHoverEffect";
    case DockMenuOperation::confirmDockMode: return "confirmDockMode";
    case DockMenuOperation::confirmPosition: return "confirmPosition";
    case DockMenuOperation::toggleMoveBesideMacDock: return "toggleMoveBesideMacDock";
    case DockMenuOperation::toggleFreePosition: return "toggleFreePosition";
    case DockMenuOperation::chooseFinderFolder: return "chooseFinderFolder";
    case DockMenuOperation::undoLayout: return "undoLayout";
    case DockMenuOperation::redoLayout: return "redoLayout";
    case DockMenuOperation::toggleLayoutLocked: return "toggleLayoutLocked";
    // Kept apart from quit, which carries the id of the app to end; this one has no arguments.
    case DockMenuOperation::quitHarbex: return "quitHarbex";
    }
    // Reached just by a value cast from outside the enumerators; the result is then an empty view.
    return {};
}

} // namespace harbex
