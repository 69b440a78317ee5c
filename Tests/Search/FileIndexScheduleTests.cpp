/*
 * Checks when the file index starts, using a clock moved by hand and folders made in a temporary
 * place. One test crosses the launch delay with the setting on for one index and off for another.
 * The other flips the setting later and expects an idle index to come up. Both judge by the phase
 * going from off to ready.
 */
#include "Search/FileIndex.h"
#include "Search/FileIndexSchedule.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// Home, cache file and root all lie inside the temporary folder, so an index built from this walks
// only what the test put there. The root path is captured by value.
FileIndexEnvironment environmentIn(const harbex::testing::TemporaryFolder& tree) {
    FileIndexEnvironment env;
    env.homeFolder = (tree / "home");
    env.cacheFile = (tree / "FileIndex.bin");
    env.fullDiskAccess = [] { return false; };
    env.resolveSystemPath = [](std::string_view path) { return std::string(path); };
    env.roots = [root = (tree / "root")](bool) { return std::vector<std::string>{root}; };
    return env;
}

} // namespace

TEST(FileIndexSchedule, StartsFourSecondsAfterLaunchOnlyWhenEnabled) {
    harbex::testing::TemporaryFolder tree;
    tree.folder("home");
    tree.file("root/a.txt");
    ManualClock clock;
    FileIndex index(environmentIn(tree));
    FileIndex disabled(environmentIn(tree));
    auto start = FileIndexSchedule::startAfterLaunch(index, [] { return true; });
    auto off = FileIndexSchedule::startAfterLaunch(disabled, [] { return false; });
    // 3.99 and 0.01 add up to the four seconds, which pins the delay from both sides: still off
    // just before, ready after.
    clock.advance(3.99);
    EXPECT_EQ(index.status().phase.get(), FileIndex::Phase::off);
    clock.advance(0.01);
    ASSERT_TRUE(clock.runUntil([&] { return index.status().phase.get() == FileIndex::Phase::ready; }));
    EXPECT_EQ(disabled.status().phase.get(), FileIndex::Phase::off);
    FileIndexSchedule::saveAtQuit(index);
    EXPECT_TRUE(std::filesystem::exists((tree / "FileIndex.bin")));
}

TEST(FileIndexSchedule, TurningTheSettingOnStartsAnIndexThatNeverStarted) {
    harbex::testing::TemporaryFolder tree;
    tree.folder("home");
    tree.folder("root");
    ManualClock clock;
    FileIndex index(environmentIn(tree));
    auto defaults = UserDefaults::inMemory("QZ.Harbex");
    auto following = FileIndexSchedule::followSpotlightSetting(
        index, *defaults, [&] { return defaults->boolValue("launcherSpotlight"); });
    defaults->set("launcherSpotlight", false);
    clock.runDue();
    EXPECT_EQ(index.status().phase.get(), FileIndex::Phase::off);
    defaults->set("launcherSpotlight", true);
    clock.runDue();
    ASSERT_TRUE(clock.runUntil([&] { return index.status().phase.get() == FileIndex::Phase::ready; }));
}
