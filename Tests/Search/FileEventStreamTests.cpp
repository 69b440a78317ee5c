#include "Search/FileEventStream.h"
#include "Support/TemporaryFolder.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <ostream>

using namespace harbex;
using harbex::testing::TemporaryFolder;

namespace harbex {
void PrintTo(const FileEvent& event, std::ostream* out) {
    *out << event.path << (event.recursive ? " (recursive)" : "") << " [";
    for (const auto& name : event.names)
        *out << ' ' << name;
    *out << " ]";
}
} // namespace harbex

namespace {

struct PaceCase {
    const char* what;
    double toDeadline;
    std::size_t eventsRead;
    double sinceLastRead;
    std::size_t capacity;
    double expected;
};

// A batch that gathers a trickle of changes reads the kernel's queue once more
// at its end; only a pace that would fill half the queue before then reads sooner.
TEST(FileEventStreamPace, ReadsAgainAtTheBatchsEndUnlessTheQueueCouldFillFirst) {
    const PaceCase cases[] = {
        {"the first event of a batch", 1.0, 1, 0.0, 16384, 1.0},
        {"a few files of a build in a tenth of a second", 0.9, 40, 0.1, 16384, 0.9},
        {"a thousand events in a tenth of a second", 0.9, 1000, 0.1, 16384, 0.8192},
        {"a flood that would fill the queue at once", 0.9, 100000, 0.1, 16384, 0.1},
        {"a slower pace into a small queue", 0.9, 100, 0.5, 1000, 0.9},
        {"a small queue and a fast pace", 0.9, 100, 0.1, 1000, 0.5},
        {"nothing new came", 0.4, 0, 0.3, 16384, 0.4},
        {"the batch's end has passed", -0.2, 5, 0.1, 16384, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FileEventStream::secondsUntilNextRead(c.toDeadline, c.eventsRead, c.sinceLastRead, c.capacity),
                    c.expected, 1e-9)
            << c.what;
}

struct HandOverCase {
    const char* what;
    double sinceLastHandOver;
    bool heldBack;
    double expected;
};

// A batch goes out a latency after its first event; events read at the end of
// the spell the queue was left alone after a batch (the disk still being
// written) have waited since that batch, and go out at the latency's end.
TEST(FileEventStreamPace, ABatchGoesOutALatencyAfterItsFirstEventAtMost) {
    const HandOverCase cases[] = {
        {"an event after a quiet spell", 30.0, false, 1.0},
        {"an event just after a batch, the queue looked at", 0.2, false, 1.0},
        {"what came while the queue was left alone, read at its end", 1.0, true, 0.0},
        {"read late, after the spell", 1.3, true, 0.0},
        {"read early within the spell (a pace that could fill the queue)", 0.3, true, 0.7},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(FileEventStream::secondsUntilHandOver(c.sinceLastHandOver, 1.0, c.heldBack), c.expected, 1e-9)
            << c.what;
}

// Files written one after another in a followed folder arrive as one batch
// that names the folder once, the last of them included.
TEST(FileEventStream, ABurstOfWritesArrivesAsOneBatch) {
    TemporaryFolder tree;
    const std::string folder = tree.folder("watched");
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<FileEvent>> batches;
    auto stream = FileEventStream::create({folder}, 0.2, [&](std::vector<FileEvent> events) {
        std::lock_guard lock(mutex);
        batches.push_back(std::move(events));
        arrived.notify_all();
    });
    ASSERT_NE(stream, nullptr);
    for (int i = 0; i < 50; ++i)
        tree.file("watched/file" + std::to_string(i) + ".txt");

    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] { return !batches.empty(); }));
    std::vector<std::string> names;
    for (int i = 0; i < 50; ++i)
        names.push_back("file" + std::to_string(i) + ".txt");
    EXPECT_EQ(batches.front(), (std::vector<FileEvent>{{folder, false, names}}));
}

// Names starting with "." are never indexed: a folder where only such entries
// changed is not handed over at all, and one where others changed too comes
// with those others' names alone.
TEST(FileEventStream, ChangesToDotNamesAloneSendNothing) {
    TemporaryFolder tree;
    const std::string quiet = tree.folder("quiet");
    const std::string busy = tree.folder("busy");
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<FileEvent> events;
    auto stream = FileEventStream::create({quiet, busy}, 0.05, [&](std::vector<FileEvent> batch) {
        std::lock_guard lock(mutex);
        events.insert(events.end(), batch.begin(), batch.end());
        arrived.notify_all();
    });
    ASSERT_NE(stream, nullptr);
    tree.file("quiet/.report.swp");
    tree.file("quiet/.ninja_log");
    tree.file("busy/.report.swp");
    tree.file("busy/report.txt");

    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(30), [&] {
        return std::any_of(events.begin(), events.end(), [&](const FileEvent& event) { return event.path == busy; });
    }));
    EXPECT_EQ(events, (std::vector<FileEvent>{{busy, false, {"report.txt"}}}));
}

} // namespace
