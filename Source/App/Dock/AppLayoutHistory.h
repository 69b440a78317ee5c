#pragma once

#include "Dock/Profiles/LayoutHistory.h"
#include "Foundation/Subscription.h"

#include <memory>
#include <vector>

namespace harbex {

class DockModel;

// The running application's one layout history. It reads and writes the
// layout through the shared profile store, the shared folder store and the
// standard settings (the same objects the dock model uses), checks the layout
// after each change any of them announces, and follows the model's dragged
// tile so that a drag becomes one step when the tile is let go. Made by the
// dock when it is created; lives as long as the dock. Main thread only.
class AppLayoutHistory {
public:
    explicit AppLayoutHistory(DockModel& model);
    AppLayoutHistory(const AppLayoutHistory&) = delete;
    AppLayoutHistory& operator=(const AppLayoutHistory&) = delete;
    ~AppLayoutHistory();

    LayoutHistory& history() { return *history_; }

    // The layout as the live stores hold it, and the ways back into them.
    static LayoutStore liveStore();

private:
    std::unique_ptr<LayoutHistory> history_;
    std::vector<Subscription> subscriptions;
};

} // namespace harbex
