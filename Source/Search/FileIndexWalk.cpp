// The walk over several threads: listing a folder (a getdents and a stat per
// entry) is nearly all of a walk's time, and folders can be listed in any
// order. Appending cannot: records must land in the order the one-thread walk
// gives, with its folderAdded calls, so one thread appends while the others
// list ahead of it.

#include "Search/FileIndexTable.h"

#include "Search/NameFolding.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace harbex {

namespace {

// One folder's listing, made ready for the table on a listing thread: what the
// rules keep, its names cut and folded, their bags worked out, and a Folder
// for each subfolder.
struct Folder {
    explicit Folder(std::string folderPath) : path(std::move(folderPath)) {}

    struct Item {
        std::size_t nameAt = 0;
        std::size_t foldAt = 0;
        std::uint16_t nameLength = 0;
        std::uint16_t foldLength = 0;
        std::uint8_t kind = 0;
        bool otherDevice = false;
        std::uint32_t modified = 0;
        std::uint32_t bag = 0;
        std::uint64_t pairs = 0;
        std::unique_ptr<Folder> folder; // for a folder record (not a package)
    };

    std::string path;
    std::string pool; // names and folded names, side by side
    std::vector<Item> items;
    bool listed = false; // guarded by the walk's lock

    std::string_view name(const Item& item) const { return {pool.data() + item.nameAt, item.nameLength}; }
    std::string_view foldedName(const Item& item) const { return {pool.data() + item.foldAt, item.foldLength}; }
};

std::string_view cut(std::string_view bytes) {
    return bytes.substr(0, std::min(bytes.size(), FileIndexTable::maxNameBytes));
}

bool descends(const Folder::Item& item) {
    return item.kind == FileKind::folder && !item.otherDevice;
}

class Listers {
public:
    explicit Listers(const FileIndexTable::Walk& walk) : walk(walk) {}

    ~Listers() { stop(); }

    // Returns once no thread holds a folder any more.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        work.notify_all();
        for (auto& thread : threads)
            thread.join();
        threads.clear();
    }

    void start(Folder* root) {
        pending.push_back(root);
        for (std::size_t i = 0; i < walk.workers; ++i)
            threads.emplace_back([this] { run(); });
    }

    void waitUntilListed(const Folder& folder) {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return folder.listed; });
    }

private:
    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stopping || !pending.empty(); });
            if (stopping)
                return;
            // The newest first: the appending thread goes depth first from
            // the last subfolder, so that is what it wants next.
            Folder* folder = pending.back();
            pending.pop_back();
            lock.unlock();
            list(*folder);
            lock.lock();
            folder->listed = true;
            bool more = false;
            for (auto& item : folder->items)
                if (descends(item)) {
                    pending.push_back(item.folder.get());
                    more = true;
                }
            done.notify_all();
            if (more)
                work.notify_all();
        }
    }

    void list(Folder& folder) const {
        // A cancelled walk still marks its folders listed (as empty), so that
        // the appending thread never waits for one.
        if (walk.cancelled && walk.cancelled->load(std::memory_order_relaxed))
            return;
        if (walk.beforeListing)
            walk.beforeListing(folder.path);
        for (const auto& entry : listFolder(folder.path)) {
            std::string entryPath = FileIndexRules::join(folder.path, entry.name);
            if (walk.rules.skips(entry, entryPath, walk.fullAccess))
                continue;
            Folder::Item item;
            item.kind = FileIndexRules::classify(entry);
            item.otherDevice = entry.otherDevice;
            item.modified = entry.modified;
            auto stored = cut(entry.name);
            std::string folded = foldName(stored);
            auto storedFold = cut(folded);
            item.bag = FileIndexTable::bagOf(storedFold);
            item.pairs = FileIndexTable::pairsOf(storedFold);
            item.nameAt = folder.pool.size();
            item.nameLength = std::uint16_t(stored.size());
            folder.pool.append(stored);
            item.foldAt = folder.pool.size();
            item.foldLength = std::uint16_t(storedFold.size());
            folder.pool.append(storedFold);
            if (item.kind == FileKind::folder)
                item.folder = std::make_unique<Folder>(std::move(entryPath));
            folder.items.push_back(std::move(item));
        }
    }

    const FileIndexTable::Walk& walk;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::vector<Folder*> pending;
    bool stopping = false;
    std::vector<std::thread> threads;
};

} // namespace

bool FileIndexTable::crawlInParallel(const std::string& folderPath, std::int32_t index, const Walk& walk) {
    // Declared before the listers, so that the folders outlive the threads
    // that may still hold one when the walk stops early.
    std::vector<std::pair<std::unique_ptr<Folder>, std::int32_t>> stack;
    stack.emplace_back(std::make_unique<Folder>(folderPath), index);
    Listers listers(walk);
    listers.start(stack.back().first.get());
    while (!stack.empty()) {
        if (walk.cancelled && walk.cancelled->load(std::memory_order_relaxed))
            return false;
        auto [folder, folderRecord] = std::move(stack.back());
        stack.pop_back();
        listers.waitUntilListed(*folder);
        for (auto& item : folder->items) {
            auto added = appendFolded(folder->name(item), folder->foldedName(item), item.bag, item.pairs, folderRecord,
                item.kind, item.modified);
            if (added < 0) {
                // This folder's subfolders may be in the listers' hands.
                listers.stop();
                return false;
            }
            if (item.kind != FileKind::folder)
                continue;
            folderIndex[item.folder->path] = added;
            if (item.otherDevice)
                continue;
            if (folderAdded)
                folderAdded(item.folder->path);
            stack.emplace_back(std::move(item.folder), added);
        }
    }
    return true;
}

} // namespace harbex
