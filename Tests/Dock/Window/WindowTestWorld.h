/*
 * Gives window tests a known starting point by resetting process-wide objects before each test and
 * again after it. SetUp builds the simulated world first, then installs the settings, then drops
 * the shared stores. A test calls launch to get an application and passes its process id to
 * addWindow.
 */
#pragma once

#include "Dock/System/BackgroundAppMonitor.h"
#include "Dock/Window/AppWindowStore.h"
#include "Dock/Window/WindowSnapshots.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppAccessibility.h"
#include "Platform/PlatformTestSupport.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"

namespace harbex::testing {

// A temporary HOME, in-memory settings, virtual time, and a simulated world of
// other apps with windows: Accessibility and screen recording granted.
class WindowWorldFixture : public PlatformFixture {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    // Refers to an object that outlives the test, so windows put into it would carry over without
    // the resets.
    WindowServer& server = WindowServer::shared();
    AppAccessibility& accessibility = AppAccessibility::shared();

    void SetUp() override {
        PlatformFixture::SetUp();
        SimulatedWorld::shared().reset();
        SimulatedWorld::shared().setDisplays({{1, "Display", Rect(0, 0, 1440, 900), 2, true}});
        SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::allowed);
        SimulatedWorld::shared().setPermission(Permission::screenRecording, PermissionStatus::allowed);
        // Installed before the stores are reset, so settings they read from here on are this
        // test's own.
        UserDefaults::setStandard(defaults);
        server.reset();
        accessibility.reset();
        ScreenCapture::shared().setRenderer({});
        WindowSnapshots::resetShared();
        AppWindowStore::resetShared();
        BackgroundAppMonitor::resetShared();
    }
    void TearDown() override {
        AppWindowStore::resetShared();
        WindowSnapshots::resetShared();
        BackgroundAppMonitor::resetShared();
        // Comes after the stores are dropped, so work they queue while going away is removed too.
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
        server.reset();
    }

    RunningApplicationRef launch(const std::string& name) {
        auto app = Workspace::shared().addSimulatedApplication("/Applications/" + name + ".app");
        clock.runDue();
        return app;
    }

    // The default bounds lie wholly inside the display: 100 + 800 = 900 across and 100 + 500 = 600
    // down.
    std::uint32_t addWindow(pid_t pid, std::string title, Rect bounds = Rect(100, 100, 800, 500),
                            bool onScreen = true) {
        SimulatedWindow window;
        window.pid = pid;
        window.title = std::move(title);
        window.bounds = bounds;
        window.isOnScreen = onScreen;
        return server.add(window);
    }
};

} // namespace harbex::testing
