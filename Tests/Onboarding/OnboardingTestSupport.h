/*
 * Gives onboarding tests a flow to drive without touching real settings or waiting for real time.
 * SetUp installs the in-memory defaults as the standard ones and then resets the shared profile
 * store; a test takes services(), changes what it needs and hands the result to makeFlow.
 */
#pragma once

#include "Dock/Core/DockDefaults.h"
#include "Dock/Model/DockProfileStore.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Onboarding/OnboardingFlow.h"
#include "Platform/PlatformTestSupport.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/SimulatedWorld.h"

#include <memory>

namespace harbex::testing {

// A temporary HOME, in-memory settings with the dock's registered defaults, a
// fresh profile store and simulated world, and virtual time.
class OnboardingFixture : public PlatformFixture {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    // Counts how often the flow has asked to finish, through the callback in services().
    int finished = 0;

    void SetUp() override {
        PlatformFixture::SetUp();
        SimulatedWorld::shared().reset();
        UserDefaults::setStandard(defaults);
        DockDefaults::registerDefaults();
        DockProfileStore::resetShared();
    }
    // Queued work is dropped first, so that nothing left over from a test runs against the shared
    // objects while they are put back.
    void TearDown() override {
        MainQueue::shared().removeAllWork();
        DockProfileStore::resetShared();
        UserDefaults::resetStandard();
        SimulatedWorld::shared().reset();
    }

    DockProfileStore& store() { return DockProfileStore::shared(); }

    OnboardingFlow::Services services() {
        OnboardingFlow::Services s;
        s.finish = [this] { ++finished; };
        return s;
    }
    std::unique_ptr<OnboardingFlow> makeFlow(OnboardingFlow::Services s) {
        return std::make_unique<OnboardingFlow>(std::move(s));
    }
    std::unique_ptr<OnboardingFlow> makeFlow() { return makeFlow(services()); }

    void setSystemDock(const std::string& key, std::optional<PlistValue> value) {
        PreferencesDomains::shared().setValue("com.apple.dock", key, std::move(value));
    }
};

} // namespace harbex::testing
