/*
 * Resolves the selected page against a list of identifiers and turns it with wrap-around. Tiles
 * report their lists first, since the public step() overloads page through what report() stored.
 * The new identifier is published and saved in a later main-queue block, and `alive` tells queued
 * blocks whether the pager still exists.
 */
#include "Dock/Widgets/BatteryWidgetPager.h"

#include <algorithm>

namespace harbex {

BatteryWidgetPager& BatteryWidgetPager::shared() {
    static BatteryWidgetPager* pager = new BatteryWidgetPager(UserDefaults::standard());
    return *pager;
}

// `defaults` in the initialisers is the parameter; it is read before being moved from because
// `selectedID` is declared ahead of the member `defaults`.
BatteryWidgetPager::BatteryWidgetPager(std::shared_ptr<UserDefaults> defaults)
    : selectedID(WidgetSettings::batteryWidgetPage.string(*defaults)), defaults(std::move(defaults)) {}

BatteryWidgetPager::~BatteryWidgetPager() {
    *alive = false;
    hideWork.cancel();
}

int BatteryWidgetPager::resolvedIndex(const std::vector<std::string>& list) const {
    if (list.empty())
        return 0;
    if (const auto& selected = selectedID.get()) {
        auto found = std::find(list.begin(), list.end(), *selected);
        if (found != list.end())
            return static_cast<int>(found - list.begin());
    }
    // With a last index of 4 and three pages left, this gives 2.
    return std::min(lastIndex_, static_cast<int>(list.size()) - 1);
}

void BatteryWidgetPager::report(const std::string& widget, std::vector<std::string> pages) {
    if (pages != ids)
        ids = pages;
    pagesOf[widget] = std::move(pages);
}

void BatteryWidgetPager::step(int delta) { step(delta, std::vector<std::string>(ids)); }

void BatteryWidgetPager::step(int delta, const std::string& widget) {
    const auto pages = pagesOf.find(widget);
    // A widget that has not reported yet falls back to the list reported last by any tile.
    step(delta, pages != pagesOf.end() ? std::vector<std::string>(pages->second) : std::vector<std::string>(ids));
}

void BatteryWidgetPager::step(int delta, const std::vector<std::string>& pages) {
    if (pages.size() < 2)
        return;
    int count = static_cast<int>(pages.size());
    int target = ((resolvedIndex(pages) + delta) % count + count) % count;
    noteInteraction();
    direction = delta;
    lastIndex_ = target;
    std::weak_ptr<bool> token = alive;
    MainQueue::shared().post([this, token, id = pages[target]] {
        if (!token.lock())
            return;
        selectedID = id;
        WidgetSettings::batteryWidgetPage.set(*defaults, id);
    });
}

void BatteryWidgetPager::noteInteraction() {
    if (!dotsVisible.get())
        dotsVisible = true;
    hideWork.cancel();
    std::weak_ptr<bool> token = alive;
    hideWork = MainQueue::shared().postAfter(dotsHideDelay, [this, token] {
        if (token.lock())
            dotsVisible = false;
    });
}

} // namespace harbex
