/*
 * Runs a file watcher against real files in a temporary folder, with a manual clock deciding when
 * changes are delivered. The usual sequence is to start a watcher, change files, wait until the
 * expected paths are pending, then advance the clock and inspect the batches that the handler
 * stored. That order matters: file events arrive in real time, so advancing the clock first could
 * deliver an incomplete batch. Whole batches are compared for equality, and the expected lists are
 * in sorted order.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/FileWatcher.h"
#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace harbex;

namespace {

using Paths = std::vector<std::string>;

class FileWatcherTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return folder + "/" + name; }

    // A failed start is recorded as a test failure and returned as null, since an ASSERT macro
    // cannot be used in a function that returns a value. The handler writes into this fixture, so
    // the watcher must not outlive it; as a local of the test body it is destroyed first.
    std::unique_ptr<FileWatcher> watch(Paths paths, bool recursive = false) {
        auto watcher = FileWatcher::watch(
            std::move(paths), coalesceSeconds, [this](Paths changed) { deliveries.push_back(std::move(changed)); },
            recursive);
        EXPECT_TRUE(watcher) << watcher.error().message;
        return watcher ? std::move(*watcher) : nullptr;
    }

    // Runs what the watcher thread posts until every path in `expected` waits
    // for delivery. Virtual time stands still meanwhile, so nothing is delivered.
    bool waitUntilPending(const FileWatcher& watcher, const Paths& expected) {
        // Extra pending paths do not matter here: the predicate asks only that the expected ones
        // are among them. The later comparison of the whole delivery is what catches a path too
        // many.
        return clock.runUntil([&] {
            const Paths pending = watcher.pendingChanges();
            return std::all_of(expected.begin(), expected.end(), [&](const std::string& path) {
                return std::find(pending.begin(), pending.end(), path) != pending.end();
            });
        });
    }

    // Used both for the watcher and for the clock steps, so the two agree on when a batch is due.
    static constexpr double coalesceSeconds = 0.5;
    ManualClock clock;
    harbex::testing::TemporaryFolder temporary{"harbex-watch"};
    // Must stay below `temporary`, because members are initialised in the order of their
    // declaration.
    std::string folder = temporary.path;
    // One entry for each handler call, so the size counts deliveries and an element is one batch.
    std::vector<Paths> deliveries;
};

TEST_F(FileWatcherTest, BurstOfChangesArrivesAsOneDeliveryAfterTheCoalescingDelay) {
    // Both files are made before the watcher starts, so the burst covers an append to and a
    // removal of files it did not see being created.
    ASSERT_TRUE(FileSystem::writeAtomically(at("existing"), "1"));
    ASSERT_TRUE(FileSystem::writeAtomically(at("doomed"), "1"));
    auto watcher = watch({folder});
    ASSERT_TRUE(watcher);

    ASSERT_TRUE(FileSystem::appendToFile(at("created"), "new"));
    ASSERT_TRUE(FileSystem::appendToFile(at("existing"), "2"));
    ASSERT_TRUE(FileSystem::removeItem(at("doomed")));
    // In sorted order, not in the order of the changes, because the delivery is compared element
    // by element.
    const Paths burst = {at("created"), at("doomed"), at("existing")};
    ASSERT_TRUE(waitUntilPending(*watcher, burst));

    // The first step reaches 0.49 s, just short of the delay, and must deliver nothing; the next
    // 0.01 s completes the 0.5 s.
    clock.advance(coalesceSeconds - 0.01);
    EXPECT_TRUE(deliveries.empty());
    clock.advance(0.01);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0], burst);

    // A change after a delivery has to open a new batch that holds this path alone, with nothing
    // left over from the burst.
    ASSERT_TRUE(FileSystem::appendToFile(at("existing"), "3"));
    ASSERT_TRUE(waitUntilPending(*watcher, {at("existing")}));
    clock.advance(coalesceSeconds);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1], Paths{at("existing")});
}

TEST_F(FileWatcherTest, NothingIsDeliveredOnceTheWatcherIsGone) {
    auto watcher = watch({folder});
    ASSERT_TRUE(FileSystem::appendToFile(at("file"), "x"));
    ASSERT_TRUE(waitUntilPending(*watcher, {at("file")}));
    // A change is already pending at this point, so ending the watcher must drop that batch as
    // well as ignore the write that follows. Advancing by 10 s goes far past the 0.5 s delay.
    watcher.reset();
    ASSERT_TRUE(FileSystem::appendToFile(at("file"), "y"));
    clock.advance(10);
    EXPECT_TRUE(deliveries.empty());

    // The handler may end its own watcher.
    std::unique_ptr<FileWatcher> selfEnding;
    int calls = 0;
    // Calls FileWatcher::watch directly because this handler has to reach the pointer that owns
    // its own watcher. That pointer is filled after the call returns and before the first change
    // is made, so the reset inside the handler finds the watcher.
    auto made = FileWatcher::watch({folder}, 0, [&](Paths) {
        ++calls;
        selfEnding.reset();
    });
    ASSERT_TRUE(made);
    selfEnding = std::move(*made);
    ASSERT_TRUE(FileSystem::appendToFile(at("file"), "z"));
    ASSERT_TRUE(clock.runUntil([&] { return calls > 0; }));
    // The first call destroyed the watcher, so one more change must leave the count at 1.
    ASSERT_TRUE(FileSystem::appendToFile(at("file"), "again"));
    clock.advance(10);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(selfEnding);
}

TEST_F(FileWatcherTest, PathThatDoesNotExistYetIsReportedWhenItAppearsAndWhenReplaced) {
    // Two missing folders above the file, as when a tool has never run.
    const std::string settings = at("tool/config/settings.json");
    auto watcher = watch({settings});
    ASSERT_TRUE(watcher);

    ASSERT_TRUE(FileSystem::createDirectories(at("tool/config")));
    // The write follows the creation of both folders at once, so the file may exist before the
    // watcher has reacted to its new parents. It must be reported all the same.
    ASSERT_TRUE(FileSystem::writeAtomically(settings, "{}"));
    ASSERT_TRUE(waitUntilPending(*watcher, {settings}));
    clock.advance(coalesceSeconds);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0], Paths{settings}) << "siblings and parent folders are not reported";

    // An atomic write puts a new file in its place; it is still watched.
    ASSERT_TRUE(FileSystem::writeAtomically(at("tool/config/other.json"), "{}"));
    // The sibling was written first, so a report of it would be pending by the time this path is;
    // the exact comparison below would then fail.
    ASSERT_TRUE(FileSystem::writeAtomically(settings, "{\"a\":1}"));
    ASSERT_TRUE(waitUntilPending(*watcher, {settings}));
    clock.advance(coalesceSeconds);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1], Paths{settings});
}

TEST_F(FileWatcherTest, FolderMadeLaterIsWatchedForItsContents) {
    const std::string projects = at("home/.claude/projects");
    auto watcher = watch({projects});
    ASSERT_TRUE(watcher);

    ASSERT_TRUE(FileSystem::createDirectories(projects));
    ASSERT_TRUE(waitUntilPending(*watcher, {projects}));
    ASSERT_TRUE(FileSystem::appendToFile(projects + "/session.jsonl", "{}\n"));
    ASSERT_TRUE(waitUntilPending(*watcher, {projects + "/session.jsonl"}));
    clock.advance(coalesceSeconds);
    ASSERT_EQ(deliveries.size(), 1u);
    // The clock stood still during both waits, so the folder and its file share one delivery. The
    // extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(deliveries[0], (Paths{projects, projects + "/session.jsonl"}));
}

TEST_F(FileWatcherTest, FolderMovedAwayIsForgottenAndWatchedAgainWhenMadeAnew) {
    const std::string root = at("projects");
    const std::string marker = at("marker");
    ASSERT_TRUE(FileSystem::createDirectories(root + "/sub"));
    // The marker is watched as a second path outside the folder, so it can show how far the events
    // have come once the folder is gone.
    auto watcher = watch({root, marker}, true);
    ASSERT_TRUE(watcher);

    ASSERT_TRUE(FileSystem::moveItem(root, at("elsewhere")));
    ASSERT_TRUE(waitUntilPending(*watcher, {root}));
    // A moved folder is still the same folder to the system, so a watch left on it would go on
    // reporting changes under the old path. This write comes before the marker's, so such a report
    // would be pending once the marker is.
    ASSERT_TRUE(FileSystem::appendToFile(at("elsewhere/sub/log.jsonl"), "moved\n"));
    ASSERT_TRUE(FileSystem::appendToFile(marker, ""));
    ASSERT_TRUE(waitUntilPending(*watcher, {marker}));

    ASSERT_TRUE(FileSystem::createDirectories(root));
    ASSERT_TRUE(waitUntilPending(*watcher, {root}));
    ASSERT_TRUE(FileSystem::appendToFile(root + "/new.jsonl", "new\n"));
    // This wait is the one that proves the new folder is watched, as the root itself has been
    // pending since the move.
    ASSERT_TRUE(waitUntilPending(*watcher, {root + "/new.jsonl"}));
    clock.advance(coalesceSeconds);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0], (Paths{marker, root, root + "/new.jsonl"})) << "nothing from the moved folder";
}

TEST_F(FileWatcherTest, RecursiveWatchFollowsFoldersMadeLaterAndPlainWatchStaysAtTheTop) {
    for (const bool recursive : {true, false}) {
        SCOPED_TRACE(recursive ? "recursive" : "top level only");
        // The fixture lives through both rounds, so the batch of the first is removed before the
        // second counts its own.
        deliveries.clear();
        const std::string root = at(recursive ? "deep" : "flat");
        ASSERT_TRUE(FileSystem::createDirectories(root));
        auto watcher = watch({root}, recursive);
        ASSERT_TRUE(watcher);

        // Both levels appear in one go, so the inner folder may exist before the outer one is
        // watched; the recursive watch must still report it.
        ASSERT_TRUE(FileSystem::createDirectories(root + "/a/b"));
        ASSERT_TRUE(waitUntilPending(*watcher, {root + "/a"}));
        ASSERT_TRUE(FileSystem::appendToFile(root + "/a/b/log.jsonl", "1\n"));
        // Inotify keeps the order of events: once the marker is in, a watched log would be too.
        ASSERT_TRUE(FileSystem::appendToFile(root + "/marker", ""));
        ASSERT_TRUE(waitUntilPending(*watcher, {root + "/marker"}));
        clock.advance(coalesceSeconds);
        ASSERT_EQ(deliveries.size(), 1u);
        // The plain watch reports the new folder, a direct child of the root, but neither the
        // folder inside it nor the log.
        const Paths expected = recursive ? Paths{root + "/a", root + "/a/b", root + "/a/b/log.jsonl", root + "/marker"}
                                         : Paths{root + "/a", root + "/marker"};
        EXPECT_EQ(deliveries[0], expected);
    }
}

} // namespace
