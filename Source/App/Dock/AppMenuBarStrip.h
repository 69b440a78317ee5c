#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"
#include "Widgets/MenuBar/MenuBarStripController.h"
#include "Widgets/MenuBar/Views/MenuBarStripPanel.h"

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace harbex {

class DockSettingsWatch;
class WidgetPopupController;

// The menu-bar strip as the application runs it: a panel along the top of the
// first screen whose segments show what the widget families' shared stores
// hold now, and open their popups through the dock's one widget popup.
// Started once at launch; lives for the whole run. Main thread only.
class AppMenuBarStrip {
public:
    static constexpr double refreshInterval = 1; // seconds: the clock's seconds are the fastest text

    // `popups` gives the dock's widget popup controller; none before the dock exists.
    explicit AppMenuBarStrip(std::function<WidgetPopupController*()> popups);
    ~AppMenuBarStrip();

    // Follows the menu-bar settings from now on; a second call does nothing.
    void start();

    MenuBarStripController& controller() { return *controller_; }
    MenuBarStripPanel& panel() { return *panel_; }

    // One segment's parts and value from the shared stores at `now`.
    static std::pair<MenuBarSegmentParts, MenuBarValueContent> content(const MenuBarItemKind& kind, Date now);

    // Reads the values again and lays the strip out anew when a text changed.
    void refresh();

private:
    class Opener;
    void followWatchers(const std::vector<MenuBarItemKind>& kinds);

    std::unique_ptr<Opener> opener;
    std::unique_ptr<MenuBarStripPanel> panel_;
    std::unique_ptr<MenuBarStripController> controller_;
    std::vector<Subscription> subscriptions;
    // The settings the segments read as they were last shown (their options, what they show).
    std::unique_ptr<DockSettingsWatch> settingsRead;
    std::set<DockWidgetKind> watching;
    std::vector<std::string> lastTexts;
    Timer tick; // runs only while the strip shows
    bool started = false;
};

} // namespace harbex
