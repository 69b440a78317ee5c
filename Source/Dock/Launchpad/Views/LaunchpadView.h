#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "Dock/Launchpad/LauncherDock.h"
#include "Dock/Launchpad/LauncherGrid.h"
#include "Dock/Launchpad/LauncherLayout.h"
#include "Dock/Launchpad/LauncherResults.h"
#include "Dock/Launchpad/LauncherScrollInput.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "Search/SpotlightSearch.h"
#include "UI/View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class AppLibrary;
class AppUsage;
class LauncherSettingsStore;

// The launcher's content: the title bar over the card with the category
// sidebar, the pinned row and the apps area, and an open launcher folder laid
// over both. It keeps the launcher's view state; everything else it reads from
// the library, the settings and the dock. Main thread only.
class LaunchpadView {
public:
    struct Services {
        AppLibrary* library = nullptr;
        AppUsage* usage = nullptr; // observed so that suggestions redraw
        std::shared_ptr<UserDefaults> defaults;
        // The settings it draws, each followed on its own; none: the view keeps its own over `defaults`.
        std::shared_ptr<LauncherSettingsStore> settings;
        std::function<void()> onLaunch; // after anything opened; the controller closes there
        std::unique_ptr<SpotlightSearch> spotlight;
        // Where a node of the view is drawn on the screen, by its test id (the window's).
        std::function<std::optional<Rect>(const std::string& testId)> screenFrame;
    };

    // `dock` outlives the view and the menus it opens.
    LaunchpadView(Services services, LauncherDock& dock);
    ~LaunchpadView();
    LaunchpadView(const LaunchpadView&) = delete;
    LaunchpadView& operator=(const LaunchpadView&) = delete;

    // View state.
    Published<std::string> query;
    Published<std::optional<std::string>> category;
    Published<std::optional<std::string>> openFolder; // a folder's token
    Published<std::optional<std::string>> hoveredID;
    Published<bool> searchFocused{false};
    Published<int> iconRevision{0}; // the library drew an icon again
    // The open folder card's draft name and order.
    Published<std::string> folderName;
    Published<std::vector<std::string>> folderOrder;
    Published<bool> folderNaming{false}; // the name field has focus (a folder just made by a drop)
    Published<std::optional<std::string>> draggingPinned;
    Published<std::optional<std::string>> folderDragging; // a member dragged inside the open folder card

    // The paged grid's scroll state; a new grid (mode, text or category changed,
    // or the launcher shown again) starts at its first row.
    ScrollTracker tracker;
    Published<int> gridMoves{0};
    Published<int> shows{0};

    ui::View body(const LauncherCardMetrics& metrics);

    std::vector<AppEntry> results() const;
    bool searchingMac() const;
    bool hasTopRow() const;
    void launch(const AppEntry& entry);
    void submit();
    // Arrow keys and the sideways wheel: one row or column.
    void move(int by);
    // A wheel event of the launcher's window before anything in it sees it;
    // true when it was consumed (a plain wheel stepping the sideways grid).
    bool wheel(const LauncherWheelEvent& event);
    // A snap to whole rows or columns 0.15 s from now, when "launcherRowSnap" is on.
    void scheduleSnap();
    void snap();
    // The grid's scroll view reported its geometry.
    void gridScrolled(const ui::ScrollGeometry& geometry, bool horizontal);
    bool snapPending() const { return pendingSnap.isPending(); }

    // Drags that may end outside every drop target: once the buttons are up, a
    // short grace later, the row or the card takes its stored order back.
    static constexpr double pinnedReleaseGrace = 0.15; // seconds
    static constexpr double folderReleaseGrace = 0.2;  // seconds
    void pinnedDragStarted(const std::string& id);
    void folderDragStarted(const std::string& id);
    // The open folder card's cells: the dragged member takes the target's place live.
    void folderDragEntered(const std::string& target);
    bool folderDropped();
    bool gridScrolling() const { return scrollActivity != ui::ScrollActivity::idle; }

    // Opens a menu hanging from the lower edge of the node with this test id.
    void popUpMenu(const std::vector<ui::MenuItem>& items, const std::string& underTestId);

    SpotlightSearch& spotlight() { return *services.spotlight; }
    LauncherDock& dock() const { return dock_; }

    // Settings as the view reads them (registered defaults apply first).
    const LauncherSettingsStore& settings() const { return *services.settings; }
    LaunchpadMode mode() const;
    LaunchpadSort sort() const;
    bool spotlightOn() const;

private:
    friend struct LaunchpadViewParts;
    void setQuery(std::string text);
    void loadFolder();
    // Polls the buttons every 0.05 s; once none is held, runs `end` after `grace`.
    void watchRelease(TaskHandle& watch, double grace, std::function<void()> end);
    std::shared_ptr<const ui::EncodedImage> iconData(const AppEntry& entry);
    ui::View icon(const AppEntry& entry, double side);

    Services services;
    LauncherDock& dock_;
    std::vector<Subscription> observers;
    std::map<std::string, std::shared_ptr<const ui::EncodedImage>> icons;
    LauncherGrid::Shape gridShape;
    PageScrollStepper stepper;
    TaskHandle pendingSnap;
    TaskHandle pinnedRelease, folderRelease;
    ui::ScrollActivity scrollActivity = ui::ScrollActivity::idle;
    std::optional<double> lastGridOffset;
    double gridOffset = 0;
    std::string gridIdentity;
    // Counts the grids made: a grid for a mode, text and category met earlier is a
    // new one too, and does not take up the scroll position that one had.
    int grids = 0;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
