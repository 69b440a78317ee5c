#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Search/FileEventStream.h"
#include "Search/FileIndexQuery.h"
#include "Search/FileIndexRules.h"
#include "Search/FileIndexSearch.h"
#include "Search/FileIndexTable.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// What the file index needs of the machine. `standard()` is the real one;
// tests hand in their own roots, home and cache file.
struct FileIndexEnvironment {
    std::string homeFolder;
    std::string cacheFile;
    std::function<bool()> fullDiskAccess;
    std::function<std::string(std::string_view)> resolveSystemPath;
    std::function<std::vector<std::string>(bool fullAccess)> roots;
    std::vector<std::string> skippedFolders; // left out of every walk besides the standard ones
    double eventLatency = 1.0;               // seconds the event stream gathers a batch
    double saveInterval = 600;               // seconds between periodic saves
    double saveLeeway = 60;                  // seconds

    static FileIndexEnvironment standard();
};

// The application's own index of file and folder names: walked once, followed
// by file-system events, cached in "FileIndex.bin", searched by name. All of its
// table lives on the serial queue "Harbex.FileIndex"; its Status lives on the
// main thread.
class FileIndex {
public:
    using Hit = FileIndexHit;
    using Query = FileIndexQuery;
    enum class Phase { off, crawling, ready };

    class Status {
    public:
        explicit Status(bool fullDiskAccess) : hasFullDiskAccess(fullDiskAccess) {}
        Published<Phase> phase{Phase::off};
        Published<std::int64_t> count{0};
        Published<std::optional<Date>> updatedAt;
        Published<bool> hasFullDiskAccess;
    };

    static FileIndex& shared();
    // The setting "launcherSpotlight"; true when missing or not a Boolean.
    static bool isEnabled();

    explicit FileIndex(FileIndexEnvironment environment);
    ~FileIndex();
    FileIndex(const FileIndex&) = delete;
    FileIndex& operator=(const FileIndex&) = delete;

    Status& status() { return status_; }

    // Loads the cache or walks the roots, then follows events. Safe to call again.
    void start();
    // Throws the table away and walks again.
    void rebuild();
    // Main thread: rebuilds when Full Disk Access changed since it was published.
    void accessMayHaveChanged();
    // Writes the cache file when something changed, and waits for it. At quit a
    // walk that runs or is queued is not waited for: it writes its own file
    // when it finishes.
    void save();

    // The completion runs on the main thread with at most `limit` hits, best
    // first. A newer search supersedes this one: then it stops early and its
    // completion is never called.
    void search(std::string_view text, std::size_t limit, std::function<void(std::vector<Hit>)> completion);

    // Runs `work` on the index queue after what is already queued (tests use it
    // to hold the queue, and to read the table).
    void performOnQueue(std::function<void(const FileIndexTable&)> work);

private:
    void startOnQueue(bool fullAccess);
    void rebuildOnQueue(bool fullAccess);
    void crawlAll(bool fullAccess);
    // The walk of a root: over every core, each folder watched before it is listed.
    FileIndexTable::Walk wholeWalk(bool fullAccess);
    void startStream();
    void stopStream();
    void apply(const std::vector<FileEvent>& events, std::uint64_t lastID);
    void write();
    void publish();
    void catchUp(std::vector<std::string> folders, std::size_t from);
    std::uint32_t nowSeconds() const;
    void onMain(std::function<void()> work);

    FileIndexEnvironment environment;
    FileIndexRules rules;
    Status status_;

    // Index-queue state.
    FileIndexTable table;
    std::vector<std::string> roots;
    std::uint64_t lastEventID = ~std::uint64_t(0);
    std::unique_ptr<FileEventStream> stream;
    bool dirty = false;

    std::atomic<std::uint64_t> generation{0};
    // Full walks queued or running (a start, a rebuild, a rescan after lost
    // events); the save at quit does not wait behind them.
    std::atomic<int> walks{0};
    std::atomic<bool> cancelWalks{false};
    Timer saveTimer;                                          // main-queue timer that queues the periodic save
    std::shared_ptr<int> lifetime = std::make_shared<int>(0); // main-thread work checks it is still alive

    // Declared last so that it is destroyed first: queued work still finds the
    // table alive.
    SerialQueue queue{"Harbex.FileIndex"};
};

} // namespace harbex
