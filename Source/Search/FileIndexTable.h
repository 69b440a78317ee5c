#pragma once

#include "Search/FileIndexColumn.h"
#include "Search/FileIndexFolders.h"
#include "Search/FileIndexRules.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace harbex {

// The file index's record table: parallel fixed-width columns and two byte
// pools for the names, so that a million names cost a few tens of megabytes and
// a search scans plain bytes. Not thread-safe: FileIndex keeps it on its queue.
//
// Invariants the rest relies on: a record's parent index is −1 (a root) or
// smaller than its own index; a root's name is its full path.
class FileIndexTable {
public:
    static constexpr std::size_t maxNameBytes = 65535;

    // A table loaded from the cache file reads its columns in place from the
    // mapped file; a column is copied out the first time it changes.
    FileIndexColumn<char> names;
    FileIndexColumn<char> folded;
    FileIndexColumn<std::uint32_t> nameStart;
    FileIndexColumn<std::uint16_t> nameLength;
    FileIndexColumn<std::uint32_t> foldStart;
    FileIndexColumn<std::uint16_t> foldLength;
    FileIndexColumn<std::int32_t> parent;
    FileIndexColumn<std::uint8_t> kind;
    FileIndexColumn<std::uint32_t> modified;
    // Which byte classes each folded name holds (bagOf), kept beside the pool
    // so that a search can pass over most names without reading them. Derived
    // from the folded names, and saved with them.
    FileIndexColumn<std::uint32_t> foldBag;
    // The same for adjacent byte pairs (pairsOf), which tell far more names
    // apart from a word than single bytes do.
    FileIndexColumn<std::uint64_t> foldPairs;

    FileIndexFolders folderIndex;
    std::size_t removedCount = 0;

    // Told about folders that enter folderIndex through a walk and that leave it
    // through removal; the live event stream watches exactly these.
    std::function<void(const std::string&)> folderAdded;
    std::function<void(const std::string&)> folderRemoved;

    std::size_t count() const { return kind.size(); }
    std::size_t liveCount() const { return count() - removedCount; }
    bool isRemoved(std::size_t i) const { return (kind[i] & FileKind::removedBit) != 0; }

    // Returns the new record's index, or −1 when the table is full (2^31 records
    // or 2^32 pool bytes), at which point walks stop.
    std::int32_t append(std::string_view name, std::int32_t parentIndex, std::uint8_t kindValue,
                        std::uint32_t modifiedSeconds);
    // Appends a root record and enters it in folderIndex.
    std::int32_t appendRoot(const std::string& path);

    std::string_view name(std::size_t i) const { return {names.data() + nameStart[i], nameLength[i]}; }
    std::string_view foldedName(std::size_t i) const { return {folded.data() + foldStart[i], foldLength[i]}; }
    std::string path(std::int32_t i) const;

    // One bit per byte class: each letter, the digits, ".", " ", "_" and "-",
    // bytes of non-ASCII letters, everything else. A name can only hold a word
    // whose classes it has.
    static std::uint32_t bagOf(std::string_view foldedText);
    // One of 64 bits per pair of adjacent bytes.
    static std::uint64_t pairsOf(std::string_view foldedText);
    // Over several threads for a large table: it runs at every cache load.
    void rebuildBags();
    // The cores this process may run on (a container or taskset may allow
    // fewer than the machine has), at most eight: the split for scans.
    static std::size_t workerCount();

    void rebuildFolderIndex();
    void reset();

    struct Walk {
        const FileIndexRules& rules;
        bool fullAccess = false;
        const std::atomic<bool>* cancelled = nullptr;
        // When given, no folder outside these is ever listed, whatever a
        // record's path says (FileIndexRules::isWithin).
        const std::vector<std::string>* roots = nullptr;
        // Threads that list folders; with more than one, crawl() lists on
        // workers − 1 threads of its own and, between appends, on this one,
        // giving the same records in the same order and the same folderAdded
        // calls as one thread.
        std::size_t workers = 1;
        // Entries the listing threads may hold listed ahead of the appending
        // one before they wait (they always list the folder it waits for).
        std::size_t listedAhead = std::size_t(1) << 16;
        // Called on a listing thread just before it lists a folder (with more
        // than one worker, a folder may be listed before folderAdded tells
        // about it): the event stream watches it there, so that nothing made
        // after the listing goes unseen. Must be safe from any thread.
        std::function<void(const std::string&)> beforeListing;

        bool mayList(const std::string& folderPath) const;
    };
    // Walks `folderPath` (record `index`) and appends everything below it.
    // Returns false when cancelled or when the table filled up.
    bool crawl(const std::string& folderPath, std::int32_t index, const Walk& walk);
    // Brings the direct children of one folder record up to date with the disk.
    void relist(const std::string& folderPath, std::int32_t index, const Walk& walk);
    // What relist does for the children of those names alone, and the folder's
    // own date: when the live events name each entry that was made, removed,
    // renamed, written or touched, the rest of a large folder needs no stat.
    void refresh(const std::string& folderPath, std::int32_t index, const std::vector<std::string>& names,
                 const Walk& walk);

    // Goes up at every change of a record (appended, removed, a new date), so
    // that a batch of events that changed nothing is seen as such.
    std::uint64_t revision() const { return revision_; }

    // Re-listing every folder (the catch-up after a cache load) would scan the
    // rest of the table for each folder's children. indexChildren() lists the
    // children of every record once, in O(records); while it is kept, relist,
    // remove and removeChildren find children through it. Appends keep it
    // current; reset() and compact() drop it, and dropChildIndex() frees it.
    void indexChildren();
    void dropChildIndex() { childIndex.reset(); }
    bool hasChildIndex() const { return childIndex.has_value(); }

    void remove(std::int32_t i);
    void removeChildren(std::int32_t p);
    void markRemoved(std::int32_t i);
    void compact();
    // Removed records are only marked; the columns are rewritten once they are
    // more than 50,000 of a small table or more than a quarter of a large one.
    static bool shouldCompact(std::size_t total, std::size_t removed) {
        return total < 200000 ? removed > 50000 : removed > total / 4;
    }

private:
    std::uint64_t revision_ = 0;
    void setModified(std::size_t record, std::uint32_t seconds);

    struct ChildIndex {
        // Children of record p below `built`: flat[start[p] .. start[p + 1]),
        // in index order.
        std::size_t built = 0;
        std::vector<std::uint32_t> start;
        std::vector<std::int32_t> flat;
        // Children appended since, in index order (so after those above).
        std::unordered_map<std::int32_t, std::vector<std::int32_t>> later;
    };
    std::optional<ChildIndex> childIndex;

    // Calls `visit` with each child of p (removed ones included) in index
    // order. `visit` must not append records.
    template <class Visit>
    void forEachChild(std::int32_t p, Visit&& visit) const;

    std::int32_t appendFolded(std::string_view stored, std::string_view storedFold, std::uint32_t bag,
                              std::uint64_t pairs, std::int32_t parentIndex, std::uint8_t kindValue,
                              std::uint32_t modifiedSeconds);
    // A walk appends up to millions of records, and growing the columns one
    // doubling at a time copies each of them again and again. The used inodes
    // of the folder's device bound what a walk below it can find, so the
    // columns take room for that many records (up to a limit) at once: room
    // never written to costs address space, not memory.
    void reserveForWalk(const std::string& folderPath);
    bool crawlInParallel(const std::string& folderPath, std::int32_t index, const Walk& walk);
    std::int32_t appendListed(const Listed& entry, const std::string& path, std::int32_t parentIndex,
                              std::uint8_t kindValue);
    // One listed entry of the folder at `index` against its record `known`
    // (-1 when it has none): kept with its new date, replaced, or added (a new
    // folder walked). False once the table takes no more records.
    bool takeListed(const Listed& entry, const std::string& entryPath, std::int32_t index, std::int32_t known,
                    const Walk& walk);
};

} // namespace harbex
