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
class UserDefaults;
class Workspace;

// The context menus of the dock's slots, built from the dock model on every
// opening: each menu's rows come from DockMenus, and choosing a row carries
// its request out on the model, the stores, the settings and the workspace.
// A menu outlives nothing: its rows do nothing once this object is gone.
// Main thread only.
class DockSlotMenus {
public:
    static constexpr const char* openWidgetGalleryNotification = "Harbex.openWidgetGallery";

    // What the menus reach beyond the dock model: the parts above it (the
    // settings window, the profile editor, the icon editor, the share sheet,
    // the window overview) and the desktop's own answers.
    class Link {
    public:
        // The desktop's answers, read by the menus as they are built. By default
        // the shared window store, AppWindowActivator, AppIndicatorMenu over the
        // shared library and the shared commands reader (when it has them at
        // once); a link replaces them where it knows better.
        virtual std::vector<AppWindowTarget> windows(pid_t pid);
        virtual void activateWindow(const AppWindowTarget& target);
        // The "Indicator" row of a pinned app, or none.
        virtual std::optional<DockMenuItem> indicatorItem(const std::string& path);
        // The app's commands as they stand now (the rows with their separator).
        virtual std::vector<DockMenuItem> appCommands(const RunningApplicationRef& app);

        // Asks before a mode or position that would cover the macOS Dock, and
        // answers where the dock then stands (none: it stays).
        virtual void confirmMode(DockMode mode, std::function<void(std::optional<DockPosition>)> done) = 0;
        virtual void confirmPosition(DockPosition position, DockMode mode,
                                     std::function<void(std::optional<DockMode>)> done) = 0;
        virtual void revealInFinder(const std::string& path) = 0;
        virtual void customizeIcon(const std::string& path, const std::string& name) = 0;
        virtual void showAllWindows(const RunningApplicationRef& app) = 0;
        // After "settingsTab" holds the page to open.
        virtual void showSettings() = 0;
        virtual void editProfile(const UUID& profile) = 0;
        // A new profile from the named preset, or blank.
        virtual void newProfile(const std::optional<std::string>& preset) = 0;
        virtual void shareAIUsage() = 0;
        virtual void quitApplication() = 0;
        // The application's own menu (profiles, settings, feedback, about)
        // where the desktop has no status area to hold it: the bar's menu
        // carries it then. No rows: the bar's menu goes without.
        virtual DockMenu applicationMenu() = 0;

    protected:
        ~Link() = default;
    };

    // `history` is the undo history of the layout; none: no undo rows.
    DockSlotMenus(DockModel& model, Workspace& workspace, Link& link, LayoutHistory* history = nullptr);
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
    void performOnTile(const DockMenuRequest& request, const Subject& subject, UserDefaults& settings);
    void performOnWidget(const DockMenuRequest& request, const Subject& subject);
    void performOnLauncherOrProfile(const DockMenuRequest& request, const Subject& subject, UserDefaults& settings);
    void performOnBar(const DockMenuRequest& request, UserDefaults& settings);
    void performApp(const DockMenuRequest& request, const Subject& subject);
    void performOnAppTile(const DockMenuRequest& request, const Subject& subject);
    void performOnProcess(DockMenuOperation command, const RunningApplicationRef& app);
    void hideOthers(const RunningApplicationRef& app);
    void changeFolder(const std::string& token, const std::function<void(FinderFolder&)>& change);

    DockModel& model;
    Workspace& workspace;
    Link& link;
    LayoutHistory* history;
    std::shared_ptr<DockSlotMenus*> self;
};

} // namespace harbex
