#pragma once

#include "Dock/Launchpad/AppLibrary.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace harbex::testing {

// A temporary HOME and system root with application folders, bundles made on
// request, in-memory defaults and scans that run when the test says so.
class LaunchpadWorld {
public:
    LaunchpadWorld() : root("SystemRoot"), rootEnvironment("HARBEX_SYSTEM_ROOT", home / "SystemRoot") {
        home.folder("SystemRoot/Applications");
        home.folder("SystemRoot/System/Applications");
        home.folder("Applications");
    }

    std::string applications() const { return home / "SystemRoot/Applications"; }
    std::string systemApplications() const { return home / "SystemRoot/System/Applications"; }
    std::string homeApplications() const { return home / "Applications"; }

    // Makes "<folder>/<name>.app" with an Info.plist holding `info` (plus an identifier when given).
    std::string bundle(const std::string& folder, const std::string& name, PlistValue::Dictionary info = {}) const {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(FileSystem::createDirectories(path + "/Contents/MacOS"));
        EXPECT_TRUE(writeXMLPropertyListFile(path + "/Contents/Info.plist", PlistValue(info)));
        return path;
    }

    AppLibrary::ScanSetup setup() const {
        return {{{applications(), "Applications"}, {systemApplications(), "System"}, {homeApplications(), "Home"}},
                [](const std::string&) { return AppMetadata{}; },
                [](const std::string&) {
                    return FileIcon{std::nullopt, "app"};
                }};
    }

    AppLibrary::Services services() {
        AppLibrary::Services services;
        services.defaults = defaults;
        services.scan = setup();
        services.watchedFolders = {};
        services.runInBackground = [this](std::function<void()> work) { scans.push_back(std::move(work)); };
        return services;
    }

    // Runs the oldest (or newest) waiting scan on this thread and delivers its result.
    void runScan(bool newest = false) {
        auto work = newest ? std::move(scans.back()) : std::move(scans.front());
        newest ? scans.pop_back() : scans.pop_front();
        work();
        clock.runDue();
    }

    TemporaryHome home;
    std::string root;
    ScopedEnvironment rootEnvironment;
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex");
    std::deque<std::function<void()>> scans;
};

} // namespace harbex::testing
