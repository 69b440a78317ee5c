/*
 * Checks that opening the system monitor asks the popup to close only when there was something to
 * open. Both tests count close requests posted to the shared notification center, first with no
 * monitor present and then with one put in place. Temporary folders and scoped environment
 * variables decide what can be found.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/DesktopWords.h"
#include "Platform/PlatformWorld.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"
#include "Widgets/Framework/Views/WidgetPopups.h"

#include <chrono>
#include <filesystem>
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
    // The bundle's folder alone makes the app count as installed; no executable is needed.
    root.folder("System/Applications/Utilities/Activity Monitor.app/Contents");
    ActivityMonitor::open();
    EXPECT_EQ(closeRequests, 1);
}

// On the desktop its own system monitor stands for Activity Monitor: started
// (a stand-in on PATH), the popup closes; without one it stays open.
TEST(ActivityMonitorTests, OnTheDesktopItsOwnSystemMonitorOpens) {
    ManualClock clock;
    testing::TemporaryFolder folder;
    // The search path holds just this folder, so a monitor installed on the machine running the
    // test cannot be found.
    testing::ScopedEnvironment path("PATH", folder / "bin");
    testing::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", std::string("XFCE"));
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    int closeRequests = 0;
    auto subscription = NotificationCenter::shared().observe(WidgetPopupController::closeRequest,
                                                             [&](const Notification&) { ++closeRequests; });
    ActivityMonitor::open();
    EXPECT_EQ(closeRequests, 0) << "no system monitor: the popup stays open";
    const std::string ran = folder / "ran";
    // The script creates its marker by shell redirection alone, so it needs no other program from
    // the narrowed path.
    folder.file("bin/xfce4-taskmanager", "#!/bin/sh\n: > \"" + ran + "\"\n");
    std::filesystem::permissions(folder / "bin/xfce4-taskmanager", std::filesystem::perms::owner_all);
    ActivityMonitor::open();
    // The world is process-wide, so it is set back before the checks; the last one reads the name
    // used in the demo world.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    EXPECT_EQ(closeRequests, 1);
    // The script runs in a process of its own, so its marker is awaited in real time, not on the
    // manual clock.
    EXPECT_TRUE(testing::waitUntil([&] { return std::filesystem::exists(ran); }, std::chrono::seconds(10)));
    EXPECT_EQ(DesktopWords::systemMonitor(), "Activity Monitor");
}

} // namespace
} // namespace harbex
