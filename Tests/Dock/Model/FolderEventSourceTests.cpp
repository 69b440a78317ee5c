#include "Dock/Model/FolderEventSource.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace harbex;
using harbex::testing::TemporaryFolder;

namespace {

// The inotify instances this process holds, as the kernel counts them against
// the user's limit.
std::size_t inotifyInstances() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:inotify")
            ++count;
    }
    return count;
}

std::size_t threads() {
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

class FolderEventSourceTest : public ::testing::Test {
protected:
    ~FolderEventSourceTest() override { MainQueue::shared().removeAllWork(); }

    ManualClock clock;
    TemporaryFolder folder{"harbex-folder-events"};
};

} // namespace

// With a hundred and fifty folder tiles the dock holds one instance and one
// thread, not one of each per tile; both go with the last watch.
TEST_F(FolderEventSourceTest, ManyFoldersShareOneInstanceAndOneThread) {
    const std::size_t instancesBefore = inotifyInstances();
    const std::size_t threadsBefore = threads();
    std::vector<std::unique_ptr<FolderEventSource>> sources;
    for (int n = 0; n < 150; ++n) {
        auto source = FolderEventSource::watch(folder.folder("tile " + std::to_string(n)), [] {});
        ASSERT_TRUE(source) << n;
        sources.push_back(std::move(source));
    }
    EXPECT_EQ(inotifyInstances(), instancesBefore + 1);
    EXPECT_EQ(threads(), threadsBefore + 1);
    EXPECT_FALSE(FolderEventSource::watch(folder / "missing", [] {}));

    sources.clear();
    EXPECT_EQ(inotifyInstances(), instancesBefore);
    EXPECT_EQ(threads(), threadsBefore);
}

// Each folder's events reach its own handlers. Two tiles on one folder share the
// kernel's one watch: dropping one keeps the other's, and a dropped handler never runs.
TEST_F(FolderEventSourceTest, EachFolderTellsItsOwnWatchers) {
    std::map<std::string, int> heard;
    const auto counting = [&](std::string name) { return [&heard, name] { ++heard[name]; }; };
    const std::string a = folder.folder("a");
    const std::string b = folder.folder("b");
    auto watchA = FolderEventSource::watch(a, counting("a"));
    auto watchB = FolderEventSource::watch(b, counting("b"));
    auto secondB = FolderEventSource::watch(b, counting("second b"));
    ASSERT_TRUE(watchA && watchB && secondB);

    ASSERT_TRUE(FileSystem::moveItem(b, folder / "b moved"));
    ASSERT_TRUE(clock.runUntil([&] { return heard.count("b") && heard.count("second b"); }));
    EXPECT_FALSE(heard.count("a"));

    secondB.reset();
    heard.clear();
    const std::string moved = folder / "b moved";
    ASSERT_EQ(::chmod(moved.c_str(), 0700), 0);
    ASSERT_TRUE(clock.runUntil([&] { return heard.count("b") > 0; }));
    ASSERT_EQ(::chmod(a.c_str(), 0700), 0);
    ASSERT_TRUE(clock.runUntil([&] { return heard.count("a") > 0; }));
    EXPECT_FALSE(heard.count("second b"));

    // Work already on its way finds nothing to run once the source is gone.
    ASSERT_EQ(::chmod(a.c_str(), 0755), 0);
    watchA.reset();
    clock.runUntil([] { return false; }, 0.2);
    EXPECT_EQ(heard["a"], 1);
}
