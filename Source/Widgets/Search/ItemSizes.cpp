/*
 * Works out how much disk space files and folders take and caches the answers by path. A request
 * for a known path only refreshes its place in the recency list; otherwise one computation is
 * queued, and its result comes back to the main thread and into the published map. The store step
 * changes the map, the recency list and the iterator index together, so that they cover the same
 * paths.
 */
#include "Widgets/Search/ItemSizes.h"

#include <filesystem>
#include <sys/stat.h>

namespace harbex {

namespace {

std::unique_ptr<ItemSizes>& sharedSlot() {
    static std::unique_ptr<ItemSizes> sizes;
    return sizes;
}

} // namespace

double ItemSizes::steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ItemSizes::ItemSizes(Clock clock) : clock(std::move(clock)), queue(std::make_unique<SerialQueue>("Harbex.ItemSizes")) {}

ItemSizes::~ItemSizes() {
    *alive = false;
    queue.reset(); // finishes what is queued; its results find the store gone
}

ItemSizes& ItemSizes::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<ItemSizes>();
    return *slot;
}

// A null argument empties the slot, and the next shared() builds a fresh cache. References handed
// out earlier die with the old object.
void ItemSizes::resetSharedForTesting(std::unique_ptr<ItemSizes> sizes) { sharedSlot() = std::move(sizes); }

std::optional<ItemSizes::Size> ItemSizes::size(const std::string& path) const {
    const auto& map = sizes.get();
    auto found = map.find(path);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

void ItemSizes::request(const std::string& path, bool isFolder) {
    assertMainThread();
    if (auto place = recencyPlace.find(path); place != recencyPlace.end()) {
        // Splicing relinks the node without copying it, so the iterator kept in recencyPlace stays
        // valid.
        recency.splice(recency.end(), recency, place->second);
        return;
    }
    if (pending.count(path))
        return;
    pending.insert(path);
    ++started;
    // The queued work uses only its own copies. The main-thread step can run after destruction, so
    // it touches members only if this weak pointer still locks.
    std::weak_ptr<bool> weak = alive;
    auto clockCopy = clock;
    queue->asyncThenMain(
        [path, isFolder, clockCopy] { return isFolder ? folderSize(path, clockCopy) : fileSize(path); },
        [this, weak, path](std::optional<Size> result) {
            if (!weak.lock())
                return;
            // Cleared on failure too; nothing is stored then, so a later request tries the path
            // again.
            pending.erase(path);
            if (result)
                store(path, *result);
        });
}

// Room is made before the new entry goes in, so the row that asked for it shows
// its size at once; the entry least recently asked for is the one that goes.
void ItemSizes::store(const std::string& path, Size size) {
    auto map = sizes.get();
    if (!map.count(path)) {
        while (map.size() >= capacity && !recency.empty()) {
            map.erase(recency.front());
            recencyPlace.erase(recency.front());
            recency.pop_front();
        }
        recency.push_back(path);
        recencyPlace[path] = std::prev(recency.end());
    }
    map[path] = size;
    sizes = std::move(map);
}

std::optional<ItemSizes::Size> ItemSizes::fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // st_blocks counts 512-byte units: a 1-byte file that occupies 8 blocks gives 4096.
    return Size{static_cast<std::int64_t>(info.st_blocks) * 512, false};
}

std::optional<ItemSizes::Size> ItemSizes::folderSize(const std::string& path, const Clock& clock) {
    namespace fs = std::filesystem;
    std::error_code error;
    // Hidden items and the insides of packages count; errors skip what they touch and counting goes on.
    fs::recursive_directory_iterator entries(path, fs::directory_options::skip_permission_denied, error);
    if (error)
        return std::nullopt;
    const double start = clock();
    std::int64_t total = 0;
    std::size_t items = 0;
    for (auto end = fs::recursive_directory_iterator(); entries != end; entries.increment(error)) {
        if (error) {
            error.clear();
            continue;
        }
        ++items;
        struct stat info {};
        // lstat does not follow links, so a symbolic link fails the regular-file test and its
        // target adds nothing.
        if (::lstat(entries->path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
            total += static_cast<std::int64_t>(info.st_blocks) * 512;
        // Folders and links count as items too. The first look comes at item 500, so a folder with
        // 499 entries is counted without a time check.
        if (items % clockEvery == 0 && clock() - start > folderTimeBudget)
            return Size{total, true};
    }
    return Size{total, false};
}

} // namespace harbex
