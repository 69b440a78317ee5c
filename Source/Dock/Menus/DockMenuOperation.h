#pragma once

#include <string_view>

namespace harbex {

// What a chosen row of a dock menu asks for. The menus build requests of these
// and DockSlotMenus carries them out; the name of each ("setPinned") is what a
// log or a failing test shows.
enum class DockMenuOperation {
    // An app tile.
    activateWindow,
    setPinned,
    toggleProfile,
    revealInFinder,
    customizeIcon,
    newFolder,
    combine,
    addSeparatorAfter,
    showAllWindows,
    hide,
    unhide,
    hideOthers,
    quit,
    forceQuit,
    openDesktopAction,
    // Any tile: the lock, and opening what the tile stands for.
    lockedNotice,
    setLayoutLocked,
    open,
    // The Trash and folders.
    openTrash,
    emptyTrash,
    locateFinderFolder,
    openInFinder,
    setFolderSort,
    setFolderView,
    ungroupFolder,
    removeFolder,
    // Widgets.
    openWidgetGallery,
    addWidget,
    shareAIUsage,
    setWidgetStyle,
    setWidgetSize,
    replaceWidget,
    removeWidget,
    customizeWidget,
    // Separators, the launcher tile and the profiles.
    removeSeparator,
    showSettings,
    openLauncher,
    setShowLauncher,
    switchProfile,
    editProfile,
    newProfile,
    // The bar.
    setAutoHide,
    setHoverEffect,
    confirmDockMode,
    confirmPosition,
    toggleMoveBesideMacDock,
    toggleFreePosition,
    chooseFinderFolder,
    undoLayout,
    redoLayout,
    toggleLayoutLocked,
    quitHarbex,
};

std::string_view rawValue(DockMenuOperation command);

} // namespace harbex
