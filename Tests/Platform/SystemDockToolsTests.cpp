/*
 * Checks that the Dock's preferences and the command line tools around them behave as one system.
 * Preferences live in a property list under the temporary home, and the same domain is reached
 * through the preferences object, the defaults tool and a second object on the same folder. The
 * simulated world supplies a new domain's seeds, canned tool output and the count of Dock
 * restarts. World, tools and domains are shared by the whole process, so the fixture resets the
 * first two before each test, and seeds must be set before a domain is first touched.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemTools.h"
#include "PlatformTestSupport.h"

using namespace harbex;
using namespace harbex::testing;

class SystemDockToolsTests : public PlatformFixture {
protected:
    ManualClock clock;
    void SetUp() override {
        // The base creates the temporary home that the preferences file is written into.
        PlatformFixture::SetUp();
        SimulatedWorld::shared().reset();
        SystemTools::shared().removeAllHandlers();
    }
    void TearDown() override { SimulatedWorld::shared().reset(); }
};

TEST_F(SystemDockToolsTests, TheDockDomainRoundTripsThroughThePreferencesAndTheDefaultsTool) {
    SimulatedWorld::shared().setPreferenceSeeds("com.apple.dock", {{"orientation", "left"}, {"tilesize", 48.0}});
    auto& domains = PreferencesDomains::shared();
    // This first read is what brings the domain into being, and the seeds with it.
    EXPECT_EQ(domains.copyValue("com.apple.dock", "orientation"), PlistValue("left"))
        << "a new domain starts from the world's seeds";

    domains.setValue("com.apple.dock", "autohide", true);
    domains.setValue("com.apple.dock", "autohide-delay", 1000.0);
    // No value means remove the key. It was seeded, so its absence from the export below also
    // shows that seeds do not come back.
    domains.setValue("com.apple.dock", "orientation", std::nullopt);
    EXPECT_TRUE(FileSystem::isRegularFile(home + "/Library/Preferences/com.apple.dock.plist"));

    auto& tools = SystemTools::shared();
    const std::string exported = home + "/export.plist";
    auto exportRun = tools.run("/usr/bin/defaults", {.arguments = {"export", "com.apple.dock", exported}});
    ASSERT_EQ(exportRun.status, 0) << exportRun.errorOutput;
    auto readBack = readPropertyListFile(exported);
    ASSERT_TRUE(readBack);
    // The seeded tilesize is left, the two new keys are added and orientation is gone.
    EXPECT_EQ(*readBack,
              PlistValue(PlistValue::Dictionary{{"autohide", true}, {"autohide-delay", 1000.0}, {"tilesize", 48.0}}));

    // What the restore script writes comes back typed, and a delete removes the key.
    EXPECT_EQ(
        tools.run("/usr/bin/defaults", {.arguments = {"write", "com.apple.dock", "autohide", "-bool", "false"}}).status,
        0);
    EXPECT_EQ(
        tools.run("/usr/bin/defaults", {.arguments = {"write", "com.apple.dock", "tilesize", "-float", "64.0"}}).status,
        0);
    // The apostrophe would upset a quoted shell line; passed as an argument of its own it must
    // arrive unchanged.
    EXPECT_EQ(
        tools.run("/usr/bin/defaults", {.arguments = {"write", "com.apple.dock", "orientation", "-string", "it's"}})
            .status,
        0);
    EXPECT_EQ(tools.run("/usr/bin/defaults", {.arguments = {"delete", "com.apple.dock", "autohide-delay"}}).status, 0);
    EXPECT_EQ(domains.copyValue("com.apple.dock", "autohide"), PlistValue(false));
    EXPECT_EQ(domains.copyValue("com.apple.dock", "tilesize"), PlistValue(64.0));
    EXPECT_EQ(domains.copyValue("com.apple.dock", "orientation"), PlistValue("it's"));
    EXPECT_FALSE(domains.copyValue("com.apple.dock", "autohide-delay"));
    // Reading a missing key through the tool is a failure, not an empty output with status 0.
    EXPECT_NE(tools.run("/usr/bin/defaults", {.arguments = {"read", "com.apple.dock", "autohide-delay"}}).status, 0);
    // The real number 64.0 is printed without a fraction, and a line break follows.
    EXPECT_EQ(tools.run("/usr/bin/defaults", {.arguments = {"read", "com.apple.dock", "tilesize"}}).output, "64\n");

    // Another process's write is seen after a synchronize, as with the preferences functions.
    auto other = PreferencesDomains(home + "/Library/Preferences");
    // The second object plays the other process, so the shared one must return a value it did not
    // write itself.
    other.setValue("com.apple.dock", "no-bouncing", true);
    EXPECT_EQ(domains.copyValue("com.apple.dock", "no-bouncing"), PlistValue(true));
}

// A new domain's seeds land in its file together: nothing announces a change of
// settings for them, and the file holds every seed.
TEST_F(SystemDockToolsTests, ANewDomainIsSeededInOneWriteWithoutChangeNotices) {
    // The empty array is there to show that a seed without content also survives the trip through
    // the file.
    const PlistValue::Dictionary seeds{
        {"orientation", "left"}, {"tilesize", 48.0}, {"autohide", true}, {"persistent-apps", PlistValue::Array{}}};
    SimulatedWorld::shared().setPreferenceSeeds("com.apple.dock", seeds);
    int notices = 0;
    // Counting starts before the domain is first read; a later observer would miss a notice sent
    // while seeding.
    auto counting = NotificationCenter::shared().observe(UserDefaults::didChangeNotification,
                                                         [&notices](const Notification&) { ++notices; });
    auto& domains = PreferencesDomains::shared();
    EXPECT_EQ(domains.copyValue("com.apple.dock", "tilesize"), PlistValue(48.0));
    EXPECT_EQ(notices, 0);
    const auto stored = readPropertyListFile(home + "/Library/Preferences/com.apple.dock.plist");
    ASSERT_TRUE(stored);
    // Compares the whole file, so a missing seed fails as surely as a key too many.
    EXPECT_EQ(*stored, PlistValue(seeds));
    EXPECT_EQ(domains.exportDomain("com.apple.dock"), seeds);

    // Later writes still announce themselves and keep the seeds.
    domains.setValue("com.apple.dock", "magnification", true);
    // Exactly one: the write just made is announced at once, and the seeds still are not.
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(domains.copyValue("com.apple.dock", "orientation"), PlistValue("left"));
}

TEST_F(SystemDockToolsTests, KillallDockRecordsARestartAndOtherNamesFindNothing) {
    auto& tools = SystemTools::shared();
    int announced = 0;
    // The subscription is kept in a variable declared after the counter, so it goes first and
    // cannot outlive what it counts into.
    auto subscription = SimulatedWorld::shared().dockRestarted.connect([&] { ++announced; });
    EXPECT_EQ(tools.run("/usr/bin/killall", {.arguments = {"Dock"}}).status, 0);
    EXPECT_EQ(tools.run("/usr/bin/killall", {.arguments = {"Dock"}}).status, 0);
    EXPECT_EQ(tools.run("/usr/bin/killall", {.arguments = {"Finder"}}).status, 1);
    // Three runs, but Finder fails with status 1 and is not counted, which leaves the two for
    // Dock.
    EXPECT_EQ(SimulatedWorld::shared().dockRestartCount(), 2);
    EXPECT_EQ(announced, 2);
    clock.runDue();
}

TEST_F(SystemDockToolsTests, RealToolsRunAndTestsCanReplaceAnyTool) {
    auto& tools = SystemTools::shared();
    // A real shell runs here: it reads one line from the given input, and echo adds the line break
    // expected in the output.
    auto shell = tools.run("/bin/sh", {.arguments = {"-c", "read line; echo \"got $line\""}, .input = "hello\n"});
    EXPECT_EQ(shell.status, 0);
    EXPECT_EQ(shell.output, "got hello\n");

    // 127 is the shell's usual status for a command that was not found.
    EXPECT_EQ(tools.run("/usr/bin/osascript", {.arguments = {"-e", "beep"}}).status, 127) << "no AppleScript here";
    // The output is filed under the path and its arguments joined by spaces, so the run below must
    // give the same words in the same order.
    SimulatedWorld::shared().setToolOutput("/usr/sbin/system_profiler SPBluetoothDataType -json", "{}");
    EXPECT_EQ(tools.run("/usr/sbin/system_profiler", {.arguments = {"SPBluetoothDataType", "-json"}}).output, "{}");

    // The handler stands in for the tool at this path and sees the arguments: the last one is
    // "beep", hence "ran beep".
    tools.setHandler("/usr/bin/osascript", [](const ToolRun& run) {
        return ToolResult{0, "ran " + run.arguments.back(), "", false};
    });
    EXPECT_EQ(tools.run("/usr/bin/osascript", {.arguments = {"-e", "beep"}}).output, "ran beep");
    tools.removeHandler("/usr/bin/osascript");
    // With the handler removed the tool is missing again, as before it was set.
    EXPECT_EQ(tools.run("/usr/bin/osascript", {.arguments = {"-e", "beep"}}).status, 127);
}
