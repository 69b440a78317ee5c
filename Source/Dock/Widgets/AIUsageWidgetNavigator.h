#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"

namespace harbex {

// The AI-usage widget's page selection, stepped by the dock's scroll wheel:
// with two or more pages a step moves the selection with wrap-around and shows
// the page dots, which go again 1.4 s after the last interaction. Main thread.
class AIUsageWidgetNavigator {
public:
    static constexpr double dotsVisibleFor = 1.4; // seconds after the last interaction

    static AIUsageWidgetNavigator& shared();

    Published<int> selection{0};
    Published<bool> showsDots{false};

    // The widget says how many pages (or groups, in its overview) it has now;
    // a selection past the end comes back to the last page.
    void setPageCount(int count);
    int pageCount() const { return pages; }

    void step(int by);
    void noteInteraction();

private:
    int pages = 0;
    TaskHandle hideDots;
};

} // namespace harbex
