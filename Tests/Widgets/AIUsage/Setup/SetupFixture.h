#pragma once

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DarwinNotifications.h"
#include "Usage/Engine/AIUsageHelperFixture.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Providers/ProvidersFixtures.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// A store over a real temporary home with a simulated launchd: set-up, repair
// and the self-test run for real on its queue, and the test runs the main
// queue while it waits for them.
class SetupHome {
public:
    SetupHome() {
        harbex::MainQueue::shared().bindToCurrentThread();
        harbex::MainQueue::shared().removeAllWork();
        EXPECT_TRUE(harbex::FileSystem::createDirectories(home.path + "/App/Helpers"));
        (void)harbex::FileSystem::writeAtomically(helper, "#!/bin/sh\nexit 0\n", 0755);
        (void)harbex::FileSystem::writeAtomically(bridge, "#!/bin/sh\necho limits\n", 0755);
        harbex::AIProviderHub::Services hubServices;
        hubServices.home = home.path;
        hubServices.temporaryFolder = home.path + "/tmp";
        EXPECT_TRUE(harbex::FileSystem::createDirectories(hubServices.temporaryFolder));
        hub = std::make_unique<harbex::AIProviderHub>(hubServices);
        harbex::AIUsageStore::Services services{paths};
        services.log = &log;
        services.defaults = defaults;
        services.hub = hub.get();
        services.bus = &bus;
        services.checkHelper = [this](harbex::Date now) { return harbex::AIUsageHelperControl(paths).health(now); };
        services.maintenance = [this] {
            harbex::AIUsageMaintenance maintenance(paths, log);
            maintenance.helperProgram = shipsHelper ? std::optional<std::string>(helper) : std::nullopt;
            maintenance.bridgeProgram = bridge;
            maintenance.notifications = &bus;
            maintenance.pause = [](double) {};
            return maintenance;
        };
        services.bridge = [this] { return std::optional<std::string>(bridge); };
        services.providers.keychain = [](const std::string&, bool) {
            return harbex::ProviderCredentials::KeychainRead{};
        };
        store = std::make_unique<harbex::AIUsageStore>(std::move(services));
    }
    ~SetupHome() {
        store.reset();
        harbex::MainQueue::shared().removeAllWork();
    }

    bool pump(const std::function<bool()>& condition, double seconds = 20) {
        return harbex::testing::waitUntil(
            [&] {
                harbex::MainQueue::shared().runDueTasks();
                return condition();
            },
            std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
    }

    std::string read(const std::string& path) const { return harbex::FileSystem::readFile(path).valueOr(""); }

    ProvidersHome home;
    RecordedLaunchctl launchctl;
    harbex::AIUsagePaths paths{home.path};
    harbex::AIUsageLog log{paths.log(), "app"};
    std::shared_ptr<harbex::UserDefaults> defaults = harbex::UserDefaults::inMemory("setup");
    harbex::InProcessDarwinNotifications bus;
    std::string helper = home.path + "/App/Helpers/harbex";
    std::string bridge = home.path + "/App/Helpers/harbex-statusline";
    bool shipsHelper = true;
    std::unique_ptr<harbex::AIProviderHub> hub;
    std::unique_ptr<harbex::AIUsageStore> store;
};
