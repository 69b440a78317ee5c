#pragma once

#include "App/Core/AppShellServices.h"
#include "App/Core/ReleaseNotes.h"
#include "App/Core/Support/ScriptedShellServices.h"
#include "App/Core/Updater.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AfterQuitShell.h"
#include "Platform/MainBundle.h"
#include "Platform/SimulatedWorld.h"
#include "Support/TemporaryFolder.h"
#include "UI/Services.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace harbex::testing {

// A temporary home with a Harbex.app bundle of its own, the application's
// settings persisted in that home, virtual time, scripted alerts and panels,
// and the shell's services as this layer gives them. Shells left behind are
// recorded, not started, unless a test runs them itself.
class AppShellFixture : public ::testing::Test {
protected:
    TemporaryHome home;
    ManualClock clock;
    std::string bundle = home / "Applications/Harbex.app";
    std::shared_ptr<UserDefaults> defaults;
    std::vector<AfterQuitShell::Request> shells;
    ScriptedShellServices shellServices;

    void SetUp() override {
        writeBundle({});
        MainBundle::setPathForTesting(bundle);
        UserDefaults::resetStandard();
        defaults = UserDefaults::standard();
        ui::Services::shared().useTestDoubles();
        AppShellServices::install(shellServices);
        AfterQuitShell::setRunnerForTesting([this](const AfterQuitShell::Request& request) {
            shells.push_back(request);
            return Status();
        });
        ReleaseNotes::resetBundledForTesting();
        SimulatedWorld::shared().reset();
        Updater::resetSharedForTesting();
    }

    // Sets some of the services in use; the others stay this layer's own.
    void changeServices(const std::function<void(ScriptedShellServices::Hooks&)>& change) {
        change(shellServices.hooks);
        AppShellServices::install(shellServices);
    }

    void TearDown() override {
        Updater::resetSharedForTesting();
        AfterQuitShell::setRunnerForTesting({});
        AppShellServices::install(AppShellServices::defaults());
        MainBundle::resetPathForTesting();
        UserDefaults::resetStandard();
        ReleaseNotes::resetBundledForTesting();
        SimulatedWorld::shared().reset();
        MainQueue::shared().removeAllWork();
    }

    // The bundle's Info.plist: the shipped keys with `changes` over them (an
    // empty optional removes a key).
    void writeBundle(const std::vector<std::pair<std::string, std::optional<PlistValue>>>& changes,
                     const std::string& releaseNotes = "") {
        PlistValue::Dictionary info{
            {"CFBundleIdentifier", "QZ.Harbex"}, {"CFBundleName", "Harbex"},
            {"CFBundleExecutable", "harbex"},    {"CFBundleShortVersionString", "2.4.1"},
            {"CFBundleVersion", "312"},          {"HarbexUpdateFeedURL", "https://updates.harbex.example/feed.json"},
        };
        for (const auto& [key, value] : changes) {
            if (value)
                info[key] = *value;
            else
                info.erase(key);
        }
        ASSERT_TRUE(FileSystem::createDirectories(bundle + "/Contents/MacOS"));
        ASSERT_TRUE(FileSystem::createDirectories(bundle + "/Contents/Resources"));
        ASSERT_TRUE(writeXMLPropertyListFile(bundle + "/Contents/Info.plist", PlistValue(info)));
        ASSERT_TRUE(FileSystem::writeAtomically(bundle + "/Contents/MacOS/harbex", "#!/bin/sh\n", 0755));
        if (!releaseNotes.empty()) {
            ASSERT_TRUE(FileSystem::writeAtomically(bundle + "/Contents/Resources/ReleaseNotes.md", releaseNotes));
        }
        ReleaseNotes::resetBundledForTesting();
    }

    ui::ScriptedAlertPresenter& alerts() const { return ui::scriptedAlerts(); }
    void answer(int button, bool suppressed = false) { alerts().enqueue({button, suppressed}); }
};

} // namespace harbex::testing
