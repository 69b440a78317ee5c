// The walk over several threads: listing a folder (a getdents and a stat per
// entry) is nearly all of a walk's time, and folders can be listed in any
// order. Appending cannot: records must land in the order the one-thread walk
// gives, with its folderAdded calls, so one thread appends while the others
// list ahead of it; when it catches up with them, it lists too rather than
// wait.
//
// A system call is dear (on a virtual machine most of all), so a listing
// makes as few as it can: a subfolder is opened relative to its parent in
// place of a stat of its name and kept open for its own listing, which then
// needs neither a lookup of its full path nor a stat of its own.

#include "Search/FileIndexTable.h"
#include "Search/NameFolding.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace harbex {

namespace {

// Folders held open between their parent's listing and their own, across all
// listing threads; past it a folder is opened again by its path. Well under
// the usual limit of 1,024 descriptors, with room for the rest of the process.
constexpr int heldFolderLimit = 256;

// Folders handed back from the appending thread to the listing ones at a time.
constexpr std::size_t recycleBatch = 64;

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
    OpenFolder open;  // when its parent's listing opened it
    std::string pool; // names and folded names, side by side
    std::vector<Item> items;
    // Set under the walk's lock; read without it by the appending thread.
    std::atomic<bool> listed = false;

    // Made ready to stand for another folder, keeping what its buffers hold.
    void reuse(const std::string& folderPath) {
        path.assign(folderPath);
        open.close();
        pool.clear();
        items.clear();
        listed.store(false, std::memory_order_relaxed);
    }

    std::string_view name(const Item& item) const { return {pool.data() + item.nameAt, item.nameLength}; }
    std::string_view foldedName(const Item& item) const { return {pool.data() + item.foldAt, item.foldLength}; }
};

std::string_view cut(std::string_view bytes) {
    return bytes.substr(0, std::min(bytes.size(), FileIndexTable::maxNameBytes));
}

bool descends(const Folder::Item& item) { return item.kind == FileKind::folder && !item.otherDevice; }

// FileIndexRules::join, in a string kept from entry to entry that holds the
// folder's part already: each entry writes only its own name, not again the
// whole path above it (a deep tree's paths are hundreds of bytes).
class EntryPaths {
public:
    EntryPaths(std::string& path, const std::string& folder) : path(path) {
        path.assign(folder);
        if (folder != "/")
            path += '/';
        prefix = path.size();
    }
    const std::string& of(std::string_view name) {
        path.resize(prefix);
        path += name;
        return path;
    }

private:
    std::string& path;
    std::size_t prefix = 0;
};

// Past Walk::listedAhead entries listed and not yet appended, the listing
// threads wait (but for the folder the appending thread waits for). Left to
// run ahead, on few cores they list the tree far faster than it is appended
// and hold much of it in memory, and every fresh page costs a fault; within
// the limit the same recycled folders are filled again and again.
class Listers {
public:
    explicit Listers(const FileIndexTable::Walk& walk)
        : walk(walk), aheadLimit(std::max<std::size_t>(walk.listedAhead, 1)) {}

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

    // The appending thread lists too (waitUntilListed), so one thread fewer
    // than `workers` is started: on two cores one listing thread and the
    // appending one, not three threads taking turns.
    void start(Folder* root) {
        pending.push_back(root);
        for (std::size_t i = 1; i < std::max<std::size_t>(walk.workers, 2); ++i)
            threads.emplace_back([this] { run(); });
    }

    // Called on the appending thread. While the folder is not listed, the
    // thread lists it itself when no listing thread has taken it yet, or else
    // lists another pending folder in place of waiting: it sleeps only when
    // there is nothing it may list.
    void waitUntilListed(Folder& folder) {
        while (!folder.listed.load(std::memory_order_acquire)) {
            std::unique_lock lock(mutex);
            Folder* mine = takeFor(folder);
            if (mine == nullptr) {
                awaited = &folder;
                // A listing thread held back by the limit may list this one.
                if (aheadEntries >= aheadLimit)
                    work.notify_all();
                done.wait(lock, [&] { return folder.listed.load(std::memory_order_relaxed); });
                awaited = nullptr;
                return;
            }
            refill(helping);
            lock.unlock();
            list(*mine, helping);
            lock.lock();
            finish(*mine, false);
        }
    }

    // The appending thread is done with `folder`. Folders go back to the
    // listing threads to be filled again, so that a walk does not allocate
    // (and the heap grow and shrink) for every folder.
    void recycle(std::unique_ptr<Folder> folder) {
        returned.push_back(std::move(folder));
        if (returned.size() < recycleBatch)
            return;
        std::size_t entries = 0;
        for (const auto& one : returned)
            entries += one->items.size();
        std::lock_guard lock(mutex);
        const bool heldBack = aheadEntries >= aheadLimit;
        aheadEntries -= entries;
        for (auto& one : returned)
            spare.push_back(std::move(one));
        returned.clear();
        if (heldBack && aheadEntries < aheadLimit)
            work.notify_all();
    }

private:
    // What one listing thread keeps from folder to folder.
    struct Scratch {
        std::vector<std::unique_ptr<Folder>> spares; // taken from the recycled ones
        std::string entryPath;
        std::string folded;
    };

    // The folder to list next, taken from `pending` (under the lock); none
    // when there is none or the listing is far enough ahead.
    Folder* next() {
        if (pending.empty())
            return nullptr;
        // The newest first: the appending thread goes depth first from the
        // last subfolder, so that is what it wants next.
        if (aheadEntries < aheadLimit) {
            Folder* folder = pending.back();
            pending.pop_back();
            return folder;
        }
        const auto found = std::find(pending.rbegin(), pending.rend(), awaited);
        if (awaited == nullptr || found == pending.rend())
            return nullptr;
        Folder* folder = *found;
        pending.erase(std::next(found).base());
        return folder;
    }

    // For the appending thread, which waits for `wanted` (under the lock):
    // that folder when no listing thread has taken it, else the newest
    // pending one while the listing is not far enough ahead, else none.
    Folder* takeFor(const Folder& wanted) {
        const auto found = std::find(pending.rbegin(), pending.rend(), &wanted);
        if (found != pending.rend()) {
            Folder* folder = *found;
            pending.erase(std::next(found).base());
            return folder;
        }
        if (pending.empty() || aheadEntries >= aheadLimit)
            return nullptr;
        Folder* folder = pending.back();
        pending.pop_back();
        return folder;
    }

    // Under the lock: spare folders for the next listing.
    void refill(Scratch& scratch) {
        while (scratch.spares.size() < recycleBatch && !spare.empty()) {
            scratch.spares.push_back(std::move(spare.back()));
            spare.pop_back();
        }
    }

    // Under the lock, once `folder` is listed. A listing thread takes the
    // next folder itself; for the rest, idle threads are woken.
    void finish(Folder& folder, bool listerGoesOn) {
        aheadEntries += folder.items.size();
        for (auto& item : folder.items)
            if (descends(item))
                pending.push_back(item.folder.get());
        // The last touch of the folder: from here the appending thread
        // may take its items without the lock.
        folder.listed.store(true, std::memory_order_release);
        if (awaited == &folder)
            done.notify_one();
        const std::size_t takenHere = listerGoesOn ? 1 : 0;
        for (std::size_t wake = std::min(idle, pending.size() > takenHere ? pending.size() - takenHere : 0); wake > 0;
             --wake)
            work.notify_one();
    }

    void run() {
        Scratch scratch;
        std::unique_lock lock(mutex);
        for (;;) {
            Folder* folder = nullptr;
            ++idle;
            work.wait(lock, [&] { return stopping || (folder = next()) != nullptr; });
            --idle;
            if (stopping)
                return;
            refill(scratch);
            lock.unlock();
            list(*folder, scratch);
            lock.lock();
            finish(*folder, true);
        }
    }

    void list(Folder& folder, Scratch& scratch) {
        // A cancelled walk still marks its folders listed (as empty), so that
        // the appending thread never waits for one.
        if (walk.cancelled && walk.cancelled->load(std::memory_order_relaxed))
            return;
        if (walk.beforeListing)
            walk.beforeListing(folder.path);
        OpenFolder open = std::move(folder.open);
        if (open.isOpen())
            held.fetch_sub(1, std::memory_order_relaxed);
        else
            open = OpenFolder::open(folder.path);
        EntryPaths paths(scratch.entryPath, folder.path);
        auto& folded = scratch.folded;
        auto& mine = scratch.spares;
        const auto opens = [&](const Listed& entry) {
            if (held.load(std::memory_order_relaxed) >= heldFolderLimit)
                return false;
            return !walk.rules.skips(entry, paths.of(entry.name), walk.fullAccess);
        };
        listOpenFolder(open, opens, [&](const Listed& entry, OpenFolder& opened) {
            const std::string& entryPath = paths.of(entry.name);
            if (walk.rules.skips(entry, entryPath, walk.fullAccess))
                return;
            Folder::Item item;
            item.kind = FileIndexRules::classify(entry);
            item.otherDevice = entry.otherDevice;
            item.modified = entry.modified;
            auto stored = cut(entry.name);
            foldNameInto(stored, folded);
            auto storedFold = cut(folded);
            item.bag = FileIndexTable::bagOf(storedFold);
            item.pairs = FileIndexTable::pairsOf(storedFold);
            item.nameAt = folder.pool.size();
            item.nameLength = std::uint16_t(stored.size());
            folder.pool.append(stored);
            item.foldAt = folder.pool.size();
            item.foldLength = std::uint16_t(storedFold.size());
            folder.pool.append(storedFold);
            if (item.kind == FileKind::folder) {
                if (mine.empty()) {
                    item.folder = std::make_unique<Folder>(entryPath);
                } else {
                    item.folder = std::move(mine.back());
                    mine.pop_back();
                    item.folder->reuse(entryPath);
                }
                if (descends(item) && opened.isOpen()) {
                    item.folder->open = std::move(opened);
                    held.fetch_add(1, std::memory_order_relaxed);
                }
            }
            folder.items.push_back(std::move(item));
        });
    }

    const FileIndexTable::Walk& walk;
    const std::size_t aheadLimit;
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable done;
    std::vector<Folder*> pending;
    std::vector<std::unique_ptr<Folder>> spare;    // guarded by the lock
    std::vector<std::unique_ptr<Folder>> returned; // the appending thread's own
    Scratch helping;                               // the appending thread's own, for what it lists
    const Folder* awaited = nullptr;               // the folder the appending thread waits for
    std::size_t idle = 0;                          // listing threads waiting for work
    std::size_t aheadEntries = 0;                  // listed, not yet handed back by the appending thread
    std::atomic<int> held = 0;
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
        listers.recycle(std::move(folder));
    }
    return true;
}

} // namespace harbex
