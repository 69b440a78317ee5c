#pragma once

#include "Dock/Core/DizeDoem.h"
#include "Dock/Core/DockFolder.h"
#include "Dock/Core/DockMode.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Menus/DockMenus.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Dock/Window/AppWindowTarget.h"
#include "Platform/RunningApplication.h"
#include "UI/Menu.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DockModel;
class LayoutHistory;
class Workspace;

// What the slot menus reach beyond the dock model. The parts above the model
// (settings window, profile editor, icon editor, gallery, share sheet, window
// overview) come in as callbacks; an empty one makes its row do nothing.
struct DockSlotMenuServices {
    // The app's windows and tabs in display order. Empty: the shared window store.
    std::function<std::vector<AppWindowTarget>(pid_t)> windows;
    // Raises one window. Empty: AppWindowActivator.
    std::function<void(const AppWindowTarget&)> activateWindow;
    // The "Indicator" row of a pinned app, or none. Empty: AppIndicatorMenu over the shared library.
    std::function<std::optional<DockMenuItem>(const std::string& path)> indicatorItem;
    // The app's commands as they stand now (the rows with their separator).
    // Empty: the shared reader's, when it has them at once.
    std::function<std::vector<DockMenuItem>(const RunningApplicationRef&)> appCommands;
    // The undo history of the layout; none: no undo rows.
    LayoutHistory* history = nullptr;
    // Asks before a mode or position that would cover the macOS Dock. Empty:
    // the overlap guard with its default asker.
    std::function<void(DockMode, std::function<void(std::optional<DockPosition>)>)> confirmMode;
    std::function<void(DockPosition, DockMode, std::function<void(std::optional<DockMode>)>)> confirmPosition;

    std::function<void(const std::string& path)> revealInFinder;
    std::function<void(const std::string& path, const std::string& name)> customizeIcon;
    std::function<void(const RunningApplicationRef&)> showAllWindows;
    // After "settingsTab" holds the page to open.
    std::function<void()> showSettings;
    std::function<void(const UUID& profile)> editProfile;
    // A new profile from the named preset, or blank.
    std::function<void(const std::optional<std::string>& preset)> newProfile;
    std::function<void()> shareAIUsage;
    std::function<void()> quitApplication;
    // The application's own menu (profiles, settings, feedback, about) where
    // the desktop has no status area to hold it: the bar's menu carries it
    // then. Empty, or no rows: the bar's menu goes without.
    std::function<DockMenu()> applicationMenu;
};

// The context menus of the dock's slots, built from the dock model on every
// opening: each menu's rows come from DockMenus, and choosing a row carries
// its request out on the model, the stores, the settings and the workspace.
// A menu outlives nothing: its rows do nothing once this object is gone.
// Main thread only.
class DockSlotMenus {
public:
    static constexpr const char* openWidgetGalleryNotification = "Harbex.openWidgetGallery";

    DockSlotMenus(DockModel& model, Workspace& workspace, DockSlotMenuServices services = {});
    ~DockSlotMenus();
    DockSlotMenus(const DockSlotMenus&) = delete;
    DockSlotMenus& operator=(const DockSlotMenus&) = delete;

    // The menu of a cell of the bar: an app, folder or Trash tile, a widget, a
    // separator (its id is its entry token) or the launcher tile, which
    // `openLauncher` opens.
    DockMenu menu(const DockSlot& slot, std::function<void()> openLauncher = {});
    // An app tile, the Trash, or a folder tile (its folder menu).
    DockMenu menu(const DizeDoem& item);
    DockMenu folderMenu(const DizeDoem& item);
    DockMenu widgetMenu(const WidgetConfiguration& configuration);
    DockMenu separatorMenu(const std::string& token);
    DockMenu launcherMenu(std::function<void()> open);
    DockMenu dockMenu();
    // A menu of the UI layer's items as dock menu rows.
    static DockMenu fromMenuItems(const std::vector<ui::MenuItem>& items);
    // The profile rows, for the launcher's title bar too.
    void addProfileItems(DockMenu& menu);

    // What the menus are built from (tests read them).
    AppMenuFacts appFacts(const DizeDoem& item);
    FolderMenuFacts folderFacts(const DizeDoem& item) const;
    WidgetMenuFacts widgetFacts(const WidgetConfiguration& configuration) const;
    BarMenuFacts barFacts() const;
    std::vector<DockMenuProfile> profiles(const std::string& itemID) const;

private:
    // What a request acts on, fixed when the menu was built.
    struct Subject {
        std::optional<DizeDoem> item;
        std::vector<AppWindowTarget> windows;
        std::optional<WidgetConfiguration> widget;
        std::function<void()> openLauncher;
    };
    DockMenuContext context(Subject subject);
    std::vector<AppWindowTarget> windowsOf(const DizeDoem& item);
    AppMenuFacts appFacts(const DizeDoem& item, const std::vector<AppWindowTarget>& targets);
    void perform(const DockMenuRequest& request, const Subject& subject);
    void performApp(const DockMenuRequest& request, const Subject& subject);
    void hideOthers(const RunningApplicationRef& app);
    void changeFolder(const std::string& token, const std::function<void(FinderFolder&)>& change);

    DockModel& model;
    Workspace& workspace;
    DockSlotMenuServices services;
    std::shared_ptr<DockSlotMenus*> self;
};

} // namespace harbex
