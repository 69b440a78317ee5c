/*
 * Tests named notifications sent through a folder of sockets, between processes and within one,
 * and the variant that stays in process. A probe program plays the other process, posting in one
 * test and observing in another. Observers are called from the main queue, so tests that expect a
 * callback have to run the clock before looking at their counters.
 */
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Platform/DarwinNotifications.h"
#include "PlatformTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace harbex;
using namespace harbex::testing;

class DarwinNotificationsTests : public ::testing::Test {
protected:
    ManualClock clock;
    TemporaryFolder temporary;
    // Only the path is made here, not the folder, so a test can let the bus create it or make it
    // first with other permissions. It is built from the temporary folder and must stay declared
    // after it.
    std::string folder = temporary / "bus";
};

TEST_F(DarwinNotificationsTests, APostFromAnotherProcessReachesTheObserverOnTheMainQueue) {
    SocketDarwinNotifications bus(folder);
    int refreshes = 0;
    int changes = 0;
    auto refresh = bus.observe("QZ.Harbex.ai-usage.refresh", [&] {
        EXPECT_TRUE(MainQueue::shared().isMainThread());
        ++refreshes;
    });
    auto changed = bus.observe("QZ.Harbex.ai-usage.changed", [&] { ++changes; });

    auto result = Process::run(HARBEX_NOTIFY_PROBE,
                               {.arguments = {"post", folder, "QZ.Harbex.ai-usage.refresh"}, .timeoutSeconds = 10});
    ASSERT_TRUE(result && result->succeeded());
    // The probe has already exited, but its post is seen only once the main queue runs.
    ASSERT_TRUE(clock.runUntil([&] { return refreshes == 1; }, 5));
    EXPECT_EQ(changes, 0) << "only observers of that name hear it";

    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the bus folder is private to the user";

    refresh.cancel();
    bus.post("QZ.Harbex.ai-usage.refresh");
    // This later post is the marker to wait for. A missing refresh can only be judged after
    // something posted behind it has arrived.
    bus.post("QZ.Harbex.ai-usage.changed");
    ASSERT_TRUE(clock.runUntil([&] { return changes == 1; }, 5));
    EXPECT_EQ(refreshes, 1) << "a cancelled observation hears nothing more";
}

TEST_F(DarwinNotificationsTests, AnotherProcessSeesWhatThisOnePosts) {
    // This returns while the probe is still starting, so a post made right away could find nobody
    // listening.
    auto observer = Process::spawnDetached(HARBEX_NOTIFY_PROBE, {"observe", folder, "QZ.Harbex.ai-usage.changed"});
    ASSERT_TRUE(observer);
    // The probe is listening once its socket is in the folder; nothing posts to
    // our main queue meanwhile, so this waits on the folder itself.
    auto listening = [&] {
        for (const auto& name : FileSystem::contentsOfDirectory(folder)) {
            if (name.ends_with(".sock"))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(listening));
    SocketDarwinNotifications bus(folder);
    bus.post("QZ.Harbex.ai-usage.changed");
    // The probe's hearing cannot be seen from here; its exit status is the evidence.
    auto exit = observer->waitFor(10);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->exitStatus, 0);

    // Its socket is left behind; the next post clears it away.
    bus.post("QZ.Harbex.ai-usage.changed");
    for (const auto& name : FileSystem::contentsOfDirectory(folder))
        EXPECT_FALSE(name.ends_with(".sock")) << name;
}

TEST_F(DarwinNotificationsTests, AFolderOpenToOthersIsNotUsed) {
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    // The umask trims the mode given to mkdir, for example from 0777 to 0755 under 022. The chmod
    // sets the full mode whatever the umask is.
    chmod(folder.c_str(), 0777);
    // Capturing starts before the bus exists, so the message is caught whichever step logs it.
    auto capture = Log::captureForTesting();
    SocketDarwinNotifications bus(folder);
    int seen = 0;
    auto observation = bus.observe("name", [&] { ++seen; });
    bus.post("name");
    clock.runDue();
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(FileSystem::contentsOfDirectory(folder).empty()) << "no socket is made in a folder others can enter";
    EXPECT_TRUE(capture.contains("is not private to this user"));
}

TEST(InProcessDarwinNotifications, DeliversToItsOwnObserversThroughTheMainQueue) {
    ManualClock clock;
    InProcessDarwinNotifications bus;
    int seen = 0;
    auto observation = bus.observe("QZ.Harbex.ai-usage.refresh", [&] { ++seen; });
    bus.post("QZ.Harbex.ai-usage.refresh");
    // Posting only queues the call; the observer must not run inside post itself.
    EXPECT_EQ(seen, 0);
    clock.runDue();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(bus.posted, std::vector<std::string>{"QZ.Harbex.ai-usage.refresh"});
}
