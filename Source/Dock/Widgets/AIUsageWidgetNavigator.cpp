/*
 * Keeps a page selection within the reported page count and shows the dots until a restartable
 * timer hides them.
 */
#include "Dock/Widgets/AIUsageWidgetNavigator.h"

#include <algorithm>

namespace harbex {

AIUsageWidgetNavigator& AIUsageWidgetNavigator::shared() {
    static AIUsageWidgetNavigator navigator;
    return navigator;
}

void AIUsageWidgetNavigator::setPageCount(int count) {
    pages = std::max(count, 0);
    if (selection() >= pages)
        selection = std::max(pages - 1, 0);
}

void AIUsageWidgetNavigator::step(int by) {
    if (pages < 2 || by == 0)
        return;
    // The remainder can be negative, hence the added count: from page 0 of 3, a step of -1 gives
    // -1, then 2.
    selection = ((selection() + by) % pages + pages) % pages;
    noteInteraction();
}

void AIUsageWidgetNavigator::noteInteraction() {
    assertMainThread();
    if (!showsDots())
        showsDots = true;
    hideDots.cancel();
    hideDots = MainQueue::shared().postAfter(dotsVisibleFor, [this] { showsDots = false; });
}

} // namespace harbex
