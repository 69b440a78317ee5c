/*
 * Ties the file index to application events by forwarding each one to the index passed in. The
 * delayed start and the setting observer keep that index by reference, so it must outlive both.
 */
#include "Search/FileIndexSchedule.h"

#include "Search/FileIndex.h"
#include "Search/FileIndexSettings.h"

#include <memory>

namespace harbex::FileIndexSchedule {

TaskHandle startAfterLaunch(FileIndex& index, std::function<bool()> isEnabled) {
    return MainQueue::shared().postAfter(startDelay, [&index, isEnabled = std::move(isEnabled)] {
        if (isEnabled())
            index.start();
    });
}

void saveAtQuit(FileIndex& index) { index.save(); }

void applicationDidBecomeActive(FileIndex& index) { index.accessMayHaveChanged(); }

Subscription followSpotlightSetting(FileIndex& index, UserDefaults& defaults, std::function<bool()> isEnabled) {
    // Ends up owned by the returned subscription alone; the observer holds it weakly, so
    // cancelling lets it expire.
    auto alive = std::make_shared<bool>(true);
    Subscription changes =
        FileIndexSettings::launcherSpotlight.observe(defaults, [&index, isEnabled, weak = std::weak_ptr<bool>(alive)] {
            MainQueue::shared().post([&index, isEnabled, weak] {
                // The flag is tested first: a task still queued when the subscription is cancelled
                // stops here without touching the index.
                if (!weak.expired() && isEnabled() && index.status().phase.get() == FileIndex::Phase::off)
                    index.start();
            });
        });
    return Subscription(
        [alive = std::move(alive), changes = std::make_shared<Subscription>(std::move(changes))]() mutable {
            changes->cancel();
            alive.reset();
        });
}

} // namespace harbex::FileIndexSchedule
