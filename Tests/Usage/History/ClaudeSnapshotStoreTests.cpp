/*
 * Runs the snapshot store and its file helpers against real files in a temporary home folder.
 * Recording takes the lock, merges the reading into the snapshot file and, when the reading is new
 * or old enough, appends a line to the pending samples. Draining hands those lines to a callback
 * and empties the file only if the callback reports success. Other tests stage damaged files, a
 * lock held by a second process and a write cut off by a size limit, and check what is left on
 * disk. The last one covers the separate record of bridge runs.
 */
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/History/BridgeFile.h"
#include "Usage/History/ClaudeBridgeStatus.h"
#include "Usage/History/ClaudeSnapshotStore.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace harbex;

namespace claudesnapshotstoretests {

const Date now(1765800000);

// The weekly percentage and both reset times are fixed, so two readings differ only by what the
// test passes in.
ClaudeStatusPayload reading(double fiveHour, std::optional<std::string> model = std::nullopt) {
    ClaudeStatusPayload payload;
    payload.fiveHour = ClaudeStatusPayload::Window{fiveHour, now + 3600};
    payload.weekly = ClaudeStatusPayload::Window{50, now + 86400};
    payload.model = std::move(model);
    return payload;
}

// A missing file gives a marker text rather than an empty string, so a test can tell a file that
// was emptied from one that was removed.
std::string contents(const std::string& path) {
    auto text = FileSystem::readFile(path);
    return text ? *text : std::string("<missing>");
}

// Counts line feeds, so a last line that was cut short is not included, and a missing file counts
// as 0.
std::size_t lineCount(const std::string& path) {
    const auto text = contents(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Holds the bridge lock in a child process until the returned pipe is closed.
struct LockHolder {
    // Both members stay at -1 if a pipe can't be made, and the destructor then has nothing to
    // close or wait for.
    pid_t pid = -1;
    int release = -1;

    // Uses two pipes: the child reports on the first whether it got the lock, then blocks on the
    // second. The constructor returns only after that report, so when locked is true the lock is
    // already held and the test needs no sleep.
    explicit LockHolder(const std::string& lockPath) {
        int ready[2], hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ready[0]);
            ::close(hold[1]); // or the child would keep its own pipe open forever
            // The file is opened after the fork because flock belongs to the open file
            // description. A descriptor inherited from the parent would share the lock instead of
            // competing for it.
            const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
            const bool locked = fd >= 0 && ::flock(fd, LOCK_EX) == 0;
            const char answer = locked ? 'y' : 'n';
            (void)!::write(ready[1], &answer, 1);
            char ignored;
            (void)!::read(hold[0], &ignored, 1); // until the parent closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        // The preset 'n' covers a child that dies or was never created: the read then ends without
        // data and locked stays false.
        char answer = 'n';
        (void)!::read(ready[0], &answer, 1);
        ::close(ready[0]);
        release = hold[1];
        locked = answer == 'y';
    }
    ~LockHolder() {
        // The pipe must be closed before waiting. The child exits only when its read ends, so
        // waiting first would block forever.
        if (release >= 0)
            ::close(release);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    bool locked = false;
};

class ClaudeSnapshotStoreTest : public ::testing::Test {
protected:
    // The order of these members matters: they are built from top to bottom, and paths needs home
    // while store needs paths.
    harbex::testing::TemporaryHome home;
    ClaudePaths paths{home.path};
    // The short lock timeout, in seconds, keeps the test with a busy lock quick.
    ClaudeSnapshotStore store{paths, 0.08};
};

TEST_F(ClaudeSnapshotStoreTest, FirstRecordCreatesTheFolderAndItsFiles) {
    const auto snapshot = store.record(reading(42), now);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->fiveHour->usedPercentage, 42);

    struct stat info {};
    // The readings may be seen by the owner only: 0700 for the folder and 0600 for the files. The
    // mask removes the file type bits that stat puts in the same field.
    ASSERT_EQ(::stat(paths.bridgeFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(paths.lock().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(paths.pendingSamples().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const auto file = store.read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->snapshot, *snapshot);
    EXPECT_EQ(file->lastSample, ClaudeLimitSample(reading(42), now));
    // One sorted, single-line object per sample.
    EXPECT_EQ(contents(paths.pendingSamples()), ClaudeLimitSample(reading(42), now).json().dump() + "\n");
}

TEST_F(ClaudeSnapshotStoreTest, ReplacingLeavesTheOldFileForTheCallerOrRemovesIt) {
    const std::string path = paths.bridgeFolder() + "/file.json";
    ASSERT_TRUE(bridgefile::createPrivateFolder(paths.bridgeFolder()));
    // Starts with a non-empty value to prove that replace clears it when there was no earlier
    // file. Otherwise a caller could go on to delete a path that replace had not set.
    std::string leftover = "stale";
    ASSERT_TRUE(bridgefile::replace(path, "one", leftover));
    EXPECT_EQ(leftover, "") << "nothing was there to replace";
    ASSERT_TRUE(bridgefile::replace(path, "two", leftover));
    EXPECT_EQ(contents(path), "two");
    EXPECT_EQ(contents(leftover), "one");
    // With the three-argument form, leftover names a file holding the old contents, and removing
    // it is up to the caller. The two-argument form below does that itself.
    ASSERT_EQ(::unlink(leftover.c_str()), 0);
    ASSERT_TRUE(bridgefile::replace(path, "three"));
    EXPECT_EQ(contents(path), "three");

    // Records remove what their replaces leave, after the lock.
    for (const double percentage : {1.0, 2.0, 3.0})
        ASSERT_TRUE(store.record(reading(percentage), now));
    // Comparing the full set of names reveals any leftover file, whatever it is called.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(paths.bridgeFolder()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{".lock", "file.json", "limit-samples.jsonl", "usage-snapshot.json"}));
}

TEST_F(ClaudeSnapshotStoreTest, SamplesAppendWhenChangedOrAMinuteOld) {
    struct Step {
        double percentage;
        double secondsLater;
        std::size_t linesAfter;
    };
    // The steps run in order on the same store, and the minute counts from the last appended
    // sample, not from the last record. Samples are therefore written at 0, 60 and 61 seconds, and
    // the step at 62 is just one second after the latest.
    const Step steps[] = {
        {42, 0, 1},  // first reading
        {42, 30, 1}, // unchanged 30 s later
        {42, 59, 1}, // still under a minute since the last sample
        {42, 60, 2}, // unchanged, a minute after the last sample
        {43, 61, 3}, // changed: at once
        {43, 62, 3},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(store.record(reading(step.percentage), now + step.secondsLater));
        EXPECT_EQ(lineCount(paths.pendingSamples()), step.linesAfter) << step.secondsLater;
    }
    // The record at 62 seconds succeeded without adding a sample, so the stored last sample must
    // still carry the time of the one before.
    EXPECT_EQ(store.read()->lastSample->timestamp, now + 61);
}

TEST_F(ClaudeSnapshotStoreTest, AModelChangeIsANewReading) {
    store.record(reading(42, "a"), now);
    store.record(reading(42, "b"), now + 1);
    EXPECT_EQ(lineCount(paths.pendingSamples()), 2u);
}

// The second record is 600 seconds earlier than the last sample, as after a clock that was set
// back. The age is negative and so below a minute, and the unchanged reading adds no line.
TEST_F(ClaudeSnapshotStoreTest, ALastSampleInTheFutureIsNotRepeated) {
    store.record(reading(42), now + 600);
    store.record(reading(42), now);
    EXPECT_EQ(lineCount(paths.pendingSamples()), 1u);
}

TEST_F(ClaudeSnapshotStoreTest, PayloadWithoutLimitsTouchesNothing) {
    EXPECT_FALSE(store.record(ClaudeStatusPayload(), now));
    EXPECT_FALSE(FileSystem::exists(paths.bridgeFolder()));
}

// A snapshot that can't be parsed doesn't block recording. Its text is kept in a separate file,
// and the reading is merged into an empty snapshot, which also means there is no last sample and a
// line is appended.
TEST_F(ClaudeSnapshotStoreTest, UnreadableSnapshotIsKeptOnceAndReplaced) {
    ASSERT_TRUE(bridgefile::createPrivateFolder(paths.bridgeFolder()));
    ASSERT_TRUE(FileSystem::writeAtomically(paths.snapshot(), "{not json"));
    const auto snapshot = store.record(reading(42), now);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(contents(store.corruptSnapshot()), "{not json");
    const auto file = store.read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->snapshot, ClaudeLimitSnapshot().merging(reading(42), now));
    EXPECT_EQ(lineCount(paths.pendingSamples()), 1u);
}

TEST_F(ClaudeSnapshotStoreTest, GivesUpWithoutWritingWhileAnotherProcessHoldsTheLock) {
    store.record(reading(42), now);
    const auto snapshotBefore = contents(paths.snapshot());
    const auto samplesBefore = contents(paths.pendingSamples());

    // Must come after the first record, which creates the folder: the child's open can create the
    // lock file but not the folder around it.
    LockHolder holder(paths.lock());
    ASSERT_TRUE(holder.locked);
    const auto start = std::chrono::steady_clock::now();
    // This reading has a new percentage and comes two minutes later, so with a free lock it would
    // change both files.
    EXPECT_FALSE(store.record(reading(90), now + 120));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Slightly below the store's 0.08 seconds to allow for timing differences, but enough to show
    // that it did wait before giving up.
    EXPECT_GE(waited, 0.07);
    EXPECT_LT(waited, 5.0); // gave up rather than waiting for the holder

    EXPECT_EQ(contents(paths.snapshot()), snapshotBefore);
    EXPECT_EQ(contents(paths.pendingSamples()), samplesBefore);
}

TEST_F(ClaudeSnapshotStoreTest, DrainEmptiesTheFileOnlyWhenStored) {
    store.record(reading(42), now);
    store.record(reading(43), now + 1);
    const auto before = contents(paths.pendingSamples());

    std::vector<ClaudeLimitSample> seen;
    // Returning false means the samples were not stored elsewhere, so the file must keep them for
    // the next drain.
    store.drainSamples([&](const auto& samples) {
        seen = samples;
        return false;
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], ClaudeLimitSample(reading(43), now + 1));
    EXPECT_EQ(contents(paths.pendingSamples()), before); // byte for byte

    store.drainSamples([](const auto&) { return true; });
    EXPECT_EQ(contents(paths.pendingSamples()), "");
    EXPECT_TRUE(FileSystem::exists(paths.pendingSamples()));

    int calls = 0;
    // The comma expression counts the call and still returns true.
    store.drainSamples([&](const auto&) { return ++calls, true; });
    EXPECT_EQ(calls, 0); // an empty file calls nothing
}

TEST_F(ClaudeSnapshotStoreTest, DrainSkipsMalformedLines) {
    ASSERT_TRUE(bridgefile::createPrivateFolder(paths.bridgeFolder()));
    // The one valid line sits between text that isn't JSON, an empty line, an object with a wrong
    // timestamp and a line cut short, so skipping has to work both before and after it.
    const std::string good = ClaudeLimitSample(reading(42), now).json().dump();
    ASSERT_TRUE(FileSystem::writeAtomically(paths.pendingSamples(),
                                            "garbage\n\n" + good + "\n{\"timestamp\": \"x\"}\n{\"trunc"));
    std::vector<ClaudeLimitSample> seen;
    store.drainSamples([&](const auto& samples) {
        seen = samples;
        return true;
    });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].fiveHourPercentage, 42);

    // Unlike an empty file, a file with only bad lines still calls back, with an empty list.
    // Returning true then clears the lines, which would otherwise be read again at the next drain.
    ASSERT_TRUE(FileSystem::writeAtomically(paths.pendingSamples(), "bad\nworse\n"));
    bool called = false;
    store.drainSamples([&](const auto& samples) {
        called = true;
        EXPECT_TRUE(samples.empty());
        return true;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(contents(paths.pendingSamples()), "");
}

// A crash mid-write can leave the last line cut short; the next sample must
// not be glued to it and lost with it.
TEST_F(ClaudeSnapshotStoreTest, ASampleAfterALineCutShortIsKept) {
    ASSERT_TRUE(bridgefile::createPrivateFolder(paths.bridgeFolder()));
    const std::string earlier = ClaudeLimitSample(reading(10), now - 100).json().dump();
    // The file now ends in 20 characters without a line feed. The append has to end that fragment
    // first, which turns it into a malformed line of its own that the drain skips.
    ASSERT_TRUE(FileSystem::writeAtomically(paths.pendingSamples(), earlier + "\n" + earlier.substr(0, 20)));
    ASSERT_TRUE(store.record(reading(42), now));

    std::vector<ClaudeLimitSample> seen;
    store.drainSamples([&](const auto& samples) {
        seen = samples;
        return true;
    });
    EXPECT_EQ(seen, (std::vector<ClaudeLimitSample>{ClaudeLimitSample(reading(10), now - 100),
                                                    ClaudeLimitSample(reading(42), now)}));

    // An emptied file, and one that ends with its line feed, get none added.
    store.record(reading(43), now + 1);
    store.record(reading(44), now + 2);
    EXPECT_EQ(contents(paths.pendingSamples()), ClaudeLimitSample(reading(43), now + 1).json().dump() + "\n" +
                                                    ClaudeLimitSample(reading(44), now + 2).json().dump() + "\n");
}

TEST_F(ClaudeSnapshotStoreTest, MissingSamplesFileDrainsNothing) {
    bool called = false;
    // The assignment is also the return value, so a call would both be noticed and report success.
    store.drainSamples([&](const auto&) { return called = true; });
    EXPECT_FALSE(called);
}

// A line that only partly fits (here: the file-size limit) must not stay
// half-written, or the next line would be glued to it.
TEST_F(ClaudeSnapshotStoreTest, AFailedAppendLeavesNoPartialLine) {
    ASSERT_TRUE(bridgefile::createPrivateFolder(paths.bridgeFolder()));
    // These are 16 bytes. With the limit at 26, only 10 of the 101 bytes appended next would fit.
    const std::string first = "{\"timestamp\":1}\n";
    ASSERT_TRUE(bridgefile::appendWhole(paths.pendingSamples(), first));

    // The size limit applies to a whole process, so it is set in a child to keep it away from the
    // test run itself.
    const pid_t child = ::fork();
    if (child == 0) {
        // By default this signal ends the process when the limit is exceeded. Ignored, it lets the
        // write report an error that appendWhole can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(first.size() + 10), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool appended = bridgefile::appendWhole(paths.pendingSamples(), std::string(100, 'x') + "\n");
        ::_exit(appended ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 0 means the append reported failure, as expected. The first check rules out a
    // child that was ended by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(contents(paths.pendingSamples()), first);
}

// The flag tells whether the run carried limits. Such a run sets both times, while one without
// moves only the time of the last run: after now + 1 with limits and now + 2 without, the earlier
// limits time is still there.
TEST_F(ClaudeSnapshotStoreTest, BridgeStatusKeepsLastLimitsOnRunsWithout) {
    ClaudeBridgeStatus::recordRun(paths, true, now); // no folder yet: nothing written, nothing created
    EXPECT_FALSE(ClaudeBridgeStatus::read(paths));
    EXPECT_FALSE(FileSystem::exists(paths.bridgeFolder()));

    ASSERT_TRUE(bridgefile::createPrivateFolder(paths.bridgeFolder()));
    ClaudeBridgeStatus::recordRun(paths, false, now);
    EXPECT_EQ(ClaudeBridgeStatus::read(paths), (ClaudeBridgeStatus{now, std::nullopt}));
    ClaudeBridgeStatus::recordRun(paths, true, now + 1);
    ClaudeBridgeStatus::recordRun(paths, false, now + 2);
    EXPECT_EQ(ClaudeBridgeStatus::read(paths), (ClaudeBridgeStatus{now + 2, now + 1}));
}

} // namespace claudesnapshotstoretests
