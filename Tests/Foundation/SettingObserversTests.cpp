#include "Foundation/MainQueue.h"
#include "Foundation/SettingObservers.h"
#include "Support/TemporaryFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace harbex::settingobserverstests {
namespace {

constexpr Setting<double> iconSize{"iconSize", 76.0};
constexpr Setting<bool> autoHide{"autoHide", false};
constexpr Setting<std::string> settingsTab{"settingsTab", ""};

// A reader of two settings hears their writes and a reload of the file, each
// once, never a write of another key; on the main queue it hears them once the queue runs, the
// writes of one turn as one call, and nothing once its observation has ended.
TEST(SettingObservers, AReaderHearsOnlyTheSettingsItListed) {
    testing::TemporaryFolder folder;
    const std::string file = folder.path + "/test.observers.plist";
    struct Case {
        const char* name;
        std::function<void(UserDefaults& defaults, Subscription& onMain)> writes;
        int immediate;
        int onMainQueue;
    };
    const Case cases[] = {
        {"another key", [](UserDefaults& d, Subscription&) { settingsTab.set(d, "dock"); }, 0, 0},
        {"a listed key", [](UserDefaults& d, Subscription&) { iconSize.set(d, 64.0); }, 1, 1},
        {"a removed one", [](UserDefaults& d, Subscription&) { autoHide.remove(d); }, 1, 1},
        {"both in one turn",
         [](UserDefaults& d, Subscription&) {
             iconSize.set(d, 64.0);
             autoHide.set(d, true);
         },
         2, 1},
        {"a reload of the file",
         [&file](UserDefaults& d, Subscription&) {
             settingsTab.set(*UserDefaults::persistent("test.observers", file), "general");
             d.reload();
         },
         2, 1},
        {"a write once the observation ended",
         [](UserDefaults& d, Subscription& onMain) {
             iconSize.set(d, 64.0);
             onMain.cancel();
         },
         1, 0},
    };
    for (const Case& c : cases) {
        ManualClock clock;
        auto defaults = UserDefaults::persistent("test.observers", file);
        int immediate = 0;
        int onMainQueue = 0;
        // Two readers' lists joined: a key in both is heard once.
        const Subscription heard = observeSettings(*defaults, {&iconSize, &autoHide, &iconSize}, [&] { ++immediate; });
        Subscription onMain = observeSettingsOnMainQueue(*defaults, {&iconSize, &autoHide}, [&] { ++onMainQueue; });
        c.writes(*defaults, onMain);
        EXPECT_EQ(immediate, c.immediate) << c.name;
        EXPECT_EQ(onMainQueue, 0) << c.name << ": the writer does not wait for it";
        clock.runDue();
        EXPECT_EQ(onMainQueue, c.onMainQueue) << c.name;
    }
}

} // namespace
} // namespace harbex::settingobserverstests
