/*
 * Gives the Dock tests a small simulated Mac: a temporary home and system root, in-memory
 * settings, a macOS Dock that is already running, and time that moves only by hand. Much of the
 * state lives in shared objects that outlast a test, so it is reset both before and after each
 * one. A derived fixture that overrides SetUp or TearDown has to call these versions too, SetUp
 * first and TearDown last. The helpers reach the Dock's preferences in two ways, through the
 * preferences service and straight from the file.
 */
#pragma once

#include "Dock/System/BesideMacDock.h"
#include "Dock/System/MainAppLoginItem.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Launchd.h"
#include "Platform/PlatformTestSupport.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/ProcessTermination.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemTools.h"
#include "Platform/Workspace.h"

#include <memory>

namespace harbex::testing {

// A temporary HOME and system root, in-memory application settings, a fresh
// simulated world with a running macOS Dock in a workspace of the test's own,
// and virtual time.
class DockSystemFixture : public PlatformFixture {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    std::unique_ptr<Workspace> workspace;
    RunningApplicationRef dock;

    void SetUp() override {
        // Runs first because the base class supplies the root and home that the steps below write
        // to.
        PlatformFixture::SetUp();
        SimulatedWorld::shared().reset();
        SystemTools::shared().removeAllHandlers();
        ProcessTermination::shared().reset();
        MainAppLoginItem::setStatusProvider(nullptr);
        BesideMacDock::forgetMeasurement();
        BesideMacDock::setScreenProvider(nullptr);
        // Code that reads the standard settings now sees what a test writes to this object.
        UserDefaults::setStandard(defaults);
        // The bundle has to be on disk before the workspace is given an application at that path.
        makeBundle("/System/Library/CoreServices/Dock.app", "com.apple.dock");
        workspace = std::make_unique<Workspace>();
        dock = workspace->addSimulatedApplication(resolved("/System/Library/CoreServices/Dock.app"));
        // Runs what is already due, so each test starts after the Dock's launch has settled.
        clock.runDue();
    }
    void TearDown() override {
        // Goes before the queue is emptied, so that work it leaves behind is dropped too and can't
        // run in the next test.
        workspace.reset();
        MainQueue::shared().removeAllWork();
        SystemTools::shared().removeAllHandlers();
        MainAppLoginItem::setStatusProvider(nullptr);
        BesideMacDock::setScreenProvider(nullptr);
        UserDefaults::resetStandard();
        SimulatedWorld::shared().reset();
    }

    std::string resolved(const std::string& macPath) const { return root + macPath; }

    // A bundle folder with an Info.plist.
    std::string makeBundle(const std::string& macPath, const std::string& identifier) {
        const std::string path = resolved(macPath);
        // The identifier goes into the XML as it is, so it must not contain characters such as &
        // or <.
        write(path + "/Contents/Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                             "version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" +
                                                 identifier + "</string></dict></plist>\n");
        return path;
    }
    // For example, "Notes" becomes /Applications/Notes.app with the identifier test.Notes.
    std::string makeApp(const std::string& name) {
        return makeBundle("/Applications/" + name + ".app", "test." + name);
    }

    PreferencesDomains& domains() { return PreferencesDomains::shared(); }
    // Passing no value clears the key, which is how tests get a Dock without that preference.
    void setSystemDock(const std::string& key, std::optional<PlistValue> value) {
        domains().setValue("com.apple.dock", key, std::move(value));
    }
    std::optional<PlistValue> systemDock(const std::string& key) { return domains().copyValue("com.apple.dock", key); }
    // What a user's Mac would hold: the Dock's preferences file itself.
    PlistValue::Dictionary dockFile() {
        // Reads the file itself, so it shows what really reached the disk. A missing or unreadable
        // file gives an empty dictionary, the same as a file without keys.
        auto plist = readPropertyListFile(home + "/Library/Preferences/com.apple.dock.plist");
        return plist && plist->isDictionary() ? *plist->asDictionary() : PlistValue::Dictionary{};
    }
    int dockRestarts() const { return SimulatedWorld::shared().dockRestartCount(); }
};

} // namespace harbex::testing
