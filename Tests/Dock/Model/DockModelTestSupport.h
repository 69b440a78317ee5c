#pragma once

#include "Dock/Core/DockDefaults.h"
#include "Dock/Launchpad/LauncherDefaults.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/Magnification.h"
#include "Dock/System/BesideMacDock.h"
#include "Dock/Widgets/WidgetDefaults.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PlatformTestSupport.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/SimulatedWorld.h"
#include "Settings/SettingsDefaults.h"

#include <gtest/gtest.h>

namespace harbex::testing {

// Every subsystem's defaults and migrations, in the order the application's
// entry (Source/App/main.cpp) runs them.
inline void registerApplicationDefaults() {
    DockDefaults::registerDefaults();
    LauncherDefaults::registerDefaults();
    SettingsDefaults::registerDefaults();
    WidgetDefaults::registerDefaults();
}

// A temporary HOME and system root, in-memory application settings, a fresh
// simulated world and virtual time.
class DockModelFixture : public PlatformFixture {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);

    void SetUp() override {
        PlatformFixture::SetUp();
        SimulatedWorld::shared().reset();
        UserDefaults::setStandard(defaults);
        Magnification::forgetCachedReading();
        BesideMacDock::forgetMeasurement();
        DockProfileStore::resetShared();
    }
    void TearDown() override {
        DockProfileStore::resetShared();
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
    }

    void setSystemDock(const std::string& key, PlistValue value) {
        PreferencesDomains::shared().setValue("com.apple.dock", key, std::move(value));
    }
    std::string resolved(const std::string& macPath) { return root + macPath; }
    void makeApp(const std::string& macPath) {
        EXPECT_TRUE(FileSystem::createDirectories(resolved(macPath) + "/Contents"));
    }
    // Whether an unreadable value of `key` was copied aside with these bytes.
    bool keptAside(const std::string& key, const std::string& bytes) {
        for (const auto& stored : defaults->storedKeys()) {
            if (!stored.starts_with(key + ".unreadable-"))
                continue;
            if (auto data = defaults->data(stored); data && std::string(data->begin(), data->end()) == bytes)
                return true;
        }
        return false;
    }
};

} // namespace harbex::testing
