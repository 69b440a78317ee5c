/*
 * Carries a chosen search result to its row: go() stores the page and publishes the target,
 * arrived() swaps the target for a timed highlight, and revealOrigin() works out the scroll
 * position.
 */
#include "Settings/Window/SettingsDeepLink.h"

#include "Foundation/UserDefaults.h"
#include "Settings/Window/SettingsTab.h"

#include <algorithm>

namespace harbex {

SettingsDeepLink& SettingsDeepLink::shared() {
    static SettingsDeepLink* link = new SettingsDeepLink();
    return *link;
}

void SettingsDeepLink::go(const SettingsSearchEntry& entry) {
    ShellSettings::settingsTab.setValue(*UserDefaults::standard(), std::string(rawValue(entry.tab)));
    target = entry.id;
    MainQueue::shared().postAfter(giveUpDelay, [this, id = entry.id] {
        if (target.get() == id)
            target = std::nullopt;
    });
}

void SettingsDeepLink::goToFirstMatch(std::string_view query) {
    const auto results = SettingsIndex::matches(query);
    if (!results.empty())
        go(results.front());
}

void SettingsDeepLink::arrived(const std::string& id) {
    target = std::nullopt;
    highlighted = id;
    // The id check below would let an older timer for the same row end the new flash early.
    fade.cancel();
    fade = MainQueue::shared().postAfter(flashDuration, [this, id] {
        if (highlighted.get() == id)
            highlighted = std::nullopt;
    });
}

std::optional<double> revealOrigin(double rowTop, double rowHeight, double visibleTop, double visibleHeight,
                                   double topInset, double documentHeight) {
    const double innerTop = visibleTop + 80, innerBottom = visibleTop + visibleHeight - 80;
    if (rowTop >= innerTop && rowTop + rowHeight <= innerBottom)
        return std::nullopt;
    // Centres the row in the area below the inset. A row at 1000 of height 40, with 600 visible
    // from 0 and an inset of 50, gives 1020 - 275 - 50 = 695; the clamp then keeps the origin
    // within the document.
    const double y = rowTop + rowHeight / 2 - (visibleHeight - topInset) / 2 - topInset;
    return std::clamp(y, -topInset, std::max(-topInset, documentHeight - visibleHeight));
}

} // namespace harbex
