#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/UserDefaults.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Which page the battery widget shows, which way the last page turn went and
// whether the page dots are showing. The dock turns pages by scrolling over a
// battery tile. The page survives restarts through "batteryWidgetPage".
// Lives on the main thread.
class BatteryWidgetPager {
public:
    static constexpr double dotsHideDelay = 1.4;

    static BatteryWidgetPager& shared();
    explicit BatteryWidgetPager(std::shared_ptr<UserDefaults> defaults);
    ~BatteryWidgetPager();
    BatteryWidgetPager(const BatteryWidgetPager&) = delete;
    BatteryWidgetPager& operator=(const BatteryWidgetPager&) = delete;

    Published<std::optional<std::string>> selectedID; // a device id, or "group:" and a group's index
    Published<int> direction{1};
    Published<bool> dotsVisible{false};

    // The widget's page identifiers, in page order, as a tile last reported them.
    std::vector<std::string> ids;
    // A tile (its widget's id) reports its pages: a long tile pages through groups while
    // a small one beside it pages through devices, each through its own list.
    void report(const std::string& widget, std::vector<std::string> pages);
    int lastIndex() const { return lastIndex_; }

    // The page to show in `list`: the remembered one, else the last stepped-to
    // index clamped to the list.
    int resolvedIndex(const std::vector<std::string>& list) const;
    // Turns the page by `delta`, wrapping around; nothing with fewer than two pages.
    void step(int delta);
    // Turns the page of the tile of `widget`, through the pages it reported.
    void step(int delta, const std::string& widget);
    // Shows the dots and restarts their hide delay.
    void noteInteraction();

private:
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    int lastIndex_ = 0;
    std::map<std::string, std::vector<std::string>> pagesOf; // by widget id
    void step(int delta, const std::vector<std::string>& pages);
    TaskHandle hideWork;
};

} // namespace harbex
