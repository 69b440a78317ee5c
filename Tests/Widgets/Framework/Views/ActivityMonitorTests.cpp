#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Framework/Views/WidgetPopups.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

TEST(ActivityMonitorTests, OpensOnlyWhenInstalledAndThenAsksThePopupToClose) {
    ManualClock clock;
    testing::TemporaryFolder root;
    testing::ScopedEnvironment systemRoot("HARBEX_SYSTEM_ROOT", root.path);
    int closeRequests = 0;
    auto subscription = NotificationCenter::shared().observe(WidgetPopupController::closeRequest,
                                                             [&](const Notification&) { ++closeRequests; });
    ActivityMonitor::open();
    EXPECT_EQ(closeRequests, 0) << "not installed: the popup stays open";
    root.folder("System/Applications/Utilities/Activity Monitor.app/Contents");
    ActivityMonitor::open();
    EXPECT_EQ(closeRequests, 1);
}

} // namespace
} // namespace harbex
