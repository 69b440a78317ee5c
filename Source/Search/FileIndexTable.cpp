#include "Search/FileIndexTable.h"

#include "Search/NameFolding.h"

#include <algorithm>
#include <array>
#include <limits>
#include <sched.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace harbex {

namespace {

constexpr std::uint64_t poolLimit = std::uint64_t(1) << 32;
constexpr std::size_t recordLimit = std::size_t(std::numeric_limits<std::int32_t>::max());
// Room a walk takes ahead for the records it may find (reserveForWalk).
constexpr std::uint64_t reservedRecordLimit = std::uint64_t(1) << 22;
constexpr std::size_t reservedNameBytes = 20; // per record and pool: names run 15 to 20 bytes

std::string_view cutName(std::string_view bytes) {
    return bytes.substr(0, std::min(bytes.size(), FileIndexTable::maxNameBytes));
}

} // namespace

std::int32_t FileIndexTable::append(std::string_view name, std::int32_t parentIndex, std::uint8_t kindValue,
                                    std::uint32_t modifiedSeconds) {
    auto stored = cutName(name);
    std::string foldedName = foldName(stored);
    auto storedFold = cutName(foldedName);
    return appendFolded(stored, storedFold, bagOf(storedFold), pairsOf(storedFold), parentIndex, kindValue,
                        modifiedSeconds);
}

std::int32_t FileIndexTable::appendFolded(std::string_view stored, std::string_view storedFold, std::uint32_t bag,
                                          std::uint64_t pairs, std::int32_t parentIndex, std::uint8_t kindValue,
                                          std::uint32_t modifiedSeconds) {
    if (count() >= recordLimit || names.size() + stored.size() >= poolLimit ||
        folded.size() + storedFold.size() >= poolLimit)
        return -1;
    nameStart.push_back(std::uint32_t(names.size()));
    nameLength.push_back(std::uint16_t(stored.size()));
    names.append(stored);
    foldStart.push_back(std::uint32_t(folded.size()));
    foldLength.push_back(std::uint16_t(storedFold.size()));
    folded.append(storedFold);
    parent.push_back(parentIndex);
    kind.push_back(kindValue);
    modified.push_back(modifiedSeconds);
    foldBag.push_back(bag);
    foldPairs.push_back(pairs);
    auto index = std::int32_t(count() - 1);
    ++revision_;
    if (childIndex && parentIndex >= 0)
        childIndex->later[parentIndex].push_back(index);
    return index;
}

std::int32_t FileIndexTable::appendRoot(const std::string& path) {
    auto index = append(path, -1, FileKind::folder, 0);
    if (index >= 0)
        folderIndex[path] = index;
    return index;
}

namespace {

constexpr std::array<std::uint32_t, 256> bagBits = [] {
    std::array<std::uint32_t, 256> bits{};
    for (int c = 0; c < 256; ++c) {
        int bucket = 31;
        if (c >= 'a' && c <= 'z')
            bucket = c - 'a';
        else if (c >= '0' && c <= '9')
            bucket = 26;
        else if (c == '.')
            bucket = 27;
        else if (c == ' ')
            bucket = 28;
        else if (c == '_' || c == '-')
            bucket = 29;
        else if (c >= 0x80)
            bucket = 30;
        bits[std::size_t(c)] = std::uint32_t(1) << bucket;
    }
    return bits;
}();

} // namespace

std::uint32_t FileIndexTable::bagOf(std::string_view foldedText) {
    // Two chains of ORs instead of one: loads are cheap, the dependency is not.
    std::uint32_t even = 0, odd = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(foldedText.data());
    std::size_t i = 0;
    for (; i + 1 < foldedText.size(); i += 2) {
        even |= bagBits[bytes[i]];
        odd |= bagBits[bytes[i + 1]];
    }
    if (i < foldedText.size())
        even |= bagBits[bytes[i]];
    return even | odd;
}

namespace {

// A multiplicative hash of two bytes to 0…63.
inline std::uint64_t pairBit(const unsigned char* at) {
    std::uint32_t pair = std::uint32_t(at[0]) << 8 | at[1];
    return std::uint64_t(1) << ((pair * 0x9E3779B1u) >> 26);
}

} // namespace

std::uint64_t FileIndexTable::pairsOf(std::string_view foldedText) {
    // Runs over every name at each load of the cache file: two chains of ORs.
    std::uint64_t even = 0, odd = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(foldedText.data());
    std::size_t i = 0;
    for (; i + 2 < foldedText.size(); i += 2) {
        even |= pairBit(bytes + i);
        odd |= pairBit(bytes + i + 1);
    }
    if (i + 1 < foldedText.size())
        even |= pairBit(bytes + i);
    return even | odd;
}

std::size_t FileIndexTable::workerCount() {
    static const std::size_t workers = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        std::size_t cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                ? std::size_t(CPU_COUNT(&allowed))
                                : std::size_t(std::thread::hardware_concurrency());
        return std::clamp<std::size_t>(cores, 1, 8);
    }();
    return workers;
}

void FileIndexTable::rebuildBags() {
    foldBag.resize(count());
    foldPairs.resize(count());
    auto* bags = foldBag.editData();
    auto* pairs = foldPairs.editData();
    auto fill = [this, bags, pairs](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            bags[i] = bagOf(foldedName(i));
            pairs[i] = pairsOf(foldedName(i));
        }
    };
    const std::size_t workers = count() < 131072 ? 1 : workerCount();
    const std::size_t chunk = (count() + workers - 1) / workers;
    std::vector<std::thread> threads;
    for (std::size_t t = 1; t < workers; ++t)
        threads.emplace_back(fill, std::min(count(), t * chunk), std::min(count(), (t + 1) * chunk));
    fill(0, std::min(count(), chunk));
    for (auto& thread : threads)
        thread.join();
}

std::string FileIndexTable::path(std::int32_t i) const {
    std::vector<std::int32_t> chain;
    for (std::int32_t at = i; at >= 0 && std::size_t(at) < count(); at = parent[std::size_t(at)]) {
        chain.push_back(at);
        if (parent[std::size_t(at)] >= at)
            break; // never loops, even on a table that breaks the invariant
    }
    if (chain.empty())
        return {};
    std::string result(name(std::size_t(chain.back())));
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        if (result != "/")
            result += '/';
        result += name(std::size_t(*it));
    }
    return result;
}

void FileIndexTable::rebuildFolderIndex() {
    folderIndex.clear();
    // Each folder is entered as a link to the folder holding it, so no path
    // is written out; only folders can be parents. A removed folder is linked
    // too (not entered), for the records below it. A folder's link is kept by
    // its rank among the folders, counted through a bitmap rather than per
    // record.
    const std::size_t n = count();
    std::vector<std::uint64_t> isFolder((n + 63) / 64, 0);
    std::vector<std::uint32_t> folderRank(isFolder.size() + 1, 0);
    std::size_t folders = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if ((kind[i] & ~FileKind::removedBit) != FileKind::folder)
            continue;
        isFolder[i / 64] |= std::uint64_t(1) << (i % 64);
        ++folders;
    }
    for (std::size_t block = 0; block < isFolder.size(); ++block)
        folderRank[block + 1] = folderRank[block] + std::uint32_t(__builtin_popcountll(isFolder[block]));
    auto folderAt = [&](std::size_t i) { return (isFolder[i / 64] >> (i % 64) & 1) != 0; };
    auto rankOf = [&](std::size_t i) {
        const std::uint64_t below = isFolder[i / 64] & ((std::uint64_t(1) << (i % 64)) - 1);
        return folderRank[i / 64] + std::uint32_t(__builtin_popcountll(below));
    };
    std::vector<FileIndexFolders::Link> links(folders, FileIndexFolders::noLink);
    folderIndex.reserve(folders);
    for (std::size_t i = 0; i < n; ++i) {
        if (!folderAt(i))
            continue;
        const std::int32_t entered = kind[i] == FileKind::folder ? std::int32_t(i) : -1;
        if (parent[i] < 0) {
            links[rankOf(i)] = folderIndex.enterRoot(name(i), entered);
            continue;
        }
        const auto above = std::size_t(parent[i]);
        if (!folderAt(above) || links[rankOf(above)] == FileIndexFolders::noLink)
            continue;
        links[rankOf(i)] = folderIndex.enterChild(links[rankOf(above)], name(i), entered);
    }
}

void FileIndexTable::reset() {
    names.clear();
    folded.clear();
    nameStart.clear();
    nameLength.clear();
    foldStart.clear();
    foldLength.clear();
    parent.clear();
    kind.clear();
    modified.clear();
    foldBag.clear();
    foldPairs.clear();
    folderIndex.clear();
    removedCount = 0;
    childIndex.reset();
}

void FileIndexTable::indexChildren() {
    if (childIndex)
        return;
    // Counted per parent, then placed: two passes over the parent column.
    ChildIndex index;
    index.built = count();
    index.start.assign(count() + 1, 0);
    for (std::size_t i = 0; i < count(); ++i)
        if (parent[i] >= 0)
            ++index.start[std::size_t(parent[i]) + 1];
    for (std::size_t p = 0; p < count(); ++p)
        index.start[p + 1] += index.start[p];
    index.flat.resize(index.start[count()]);
    std::vector<std::uint32_t> next(index.start.begin(), index.start.end() - 1);
    for (std::size_t i = 0; i < count(); ++i)
        if (parent[i] >= 0)
            index.flat[next[std::size_t(parent[i])]++] = std::int32_t(i);
    childIndex = std::move(index);
}

template <class Visit>
void FileIndexTable::forEachChild(std::int32_t p, Visit&& visit) const {
    if (!childIndex) {
        // Children always come after their parent. Every live event looks up
        // a folder's children, so the rest of the parent column is read in
        // blocks whose test the compiler makes one vector compare per few
        // records; only a block that holds a child is looked at record by record.
        const std::int32_t* parents = parent.data();
        const std::size_t n = count();
        constexpr std::size_t block = 64;
        std::size_t i = std::size_t(p) + 1;
        for (; i + block <= n; i += block) {
            unsigned any = 0;
            for (std::size_t j = 0; j < block; ++j)
                any |= unsigned(parents[i + j] == p);
            if (any == 0)
                continue;
            for (std::size_t j = 0; j < block; ++j)
                if (parents[i + j] == p)
                    visit(std::int32_t(i + j));
        }
        for (; i < n; ++i)
            if (parents[i] == p)
                visit(std::int32_t(i));
        return;
    }
    const auto& index = *childIndex;
    if (std::size_t(p) < index.built)
        for (auto at = index.start[std::size_t(p)]; at < index.start[std::size_t(p) + 1]; ++at)
            visit(index.flat[at]);
    if (auto found = index.later.find(p); found != index.later.end())
        for (auto child : found->second)
            visit(child);
}

std::int32_t FileIndexTable::appendListed(const Listed& entry, const std::string& entryPath, std::int32_t parentIndex,
                                          std::uint8_t kindValue) {
    auto index = append(entry.name, parentIndex, kindValue, entry.modified);
    if (index >= 0 && kindValue == FileKind::folder) {
        folderIndex[entryPath] = index;
        if (folderAdded && !entry.otherDevice)
            folderAdded(entryPath);
    }
    return index;
}

bool FileIndexTable::Walk::mayList(const std::string& folderPath) const {
    if (roots)
        return FileIndexRules::isWithin(folderPath, *roots);
    return folderPath.find('\0') == std::string::npos;
}

void FileIndexTable::reserveForWalk(const std::string& folderPath) {
    struct statvfs device {};
    if (::statvfs(folderPath.c_str(), &device) != 0 || device.f_files <= device.f_ffree)
        return; // some file systems keep no count of their files
    const auto records = std::size_t(std::min<std::uint64_t>(device.f_files - device.f_ffree, reservedRecordLimit));
    if (records <= count())
        return;
    names.reserve(records * reservedNameBytes);
    folded.reserve(records * reservedNameBytes);
    nameStart.reserve(records);
    nameLength.reserve(records);
    foldStart.reserve(records);
    foldLength.reserve(records);
    parent.reserve(records);
    kind.reserve(records);
    modified.reserve(records);
    foldBag.reserve(records);
    foldPairs.reserve(records);
}

bool FileIndexTable::crawl(const std::string& folderPath, std::int32_t index, const Walk& walk) {
    // What a listing gives below an allowed folder is allowed too, so the
    // starting folder is the one to check.
    if (!walk.mayList(folderPath))
        return true;
    reserveForWalk(folderPath);
    if (walk.workers > 1)
        return crawlInParallel(folderPath, index, walk);
    std::vector<std::pair<std::string, std::int32_t>> stack;
    stack.emplace_back(folderPath, index);
    while (!stack.empty()) {
        if (walk.cancelled && walk.cancelled->load(std::memory_order_relaxed))
            return false;
        auto [folder, folderRecord] = std::move(stack.back());
        stack.pop_back();
        for (const auto& entry : listFolder(folder)) {
            std::string entryPath = FileIndexRules::join(folder, entry.name);
            if (walk.rules.skips(entry, entryPath, walk.fullAccess))
                continue;
            auto kindValue = FileIndexRules::classify(entry);
            auto added = appendListed(entry, entryPath, folderRecord, kindValue);
            if (added < 0)
                return false;
            // A mount point of another device is recorded but not entered:
            // only declared roots cross devices.
            if (kindValue == FileKind::folder && !entry.otherDevice)
                stack.emplace_back(std::move(entryPath), added);
        }
    }
    return true;
}

namespace {

// A folder that is the mount point of another device than the folder holding it.
bool isMountOfOtherDevice(const std::string& folderPath) {
    auto slash = folderPath.rfind('/');
    if (slash == std::string::npos)
        return false;
    std::string above = slash == 0 ? std::string("/") : folderPath.substr(0, slash);
    struct stat own {
    }, outer{};
    if (::lstat(folderPath.c_str(), &own) != 0 || ::stat(above.c_str(), &outer) != 0)
        return false;
    return S_ISDIR(own.st_mode) && own.st_dev != outer.st_dev;
}

} // namespace

void FileIndexTable::relist(const std::string& folderPath, std::int32_t index, const Walk& walk) {
    if (!walk.mayList(folderPath))
        return;
    // A walk records a mount point of another device but never enters it; a
    // re-list (after a cache load every folder is re-listed) keeps it so.
    if (parent[std::size_t(index)] >= 0 && isMountOfOtherDevice(folderPath)) {
        removeChildren(index);
        return;
    }
    std::unordered_map<std::string, std::int32_t> children;
    forEachChild(index, [&](std::int32_t child) {
        if (!isRemoved(std::size_t(child)))
            children[std::string(name(std::size_t(child)))] = child;
    });

    std::unordered_set<std::string> seen;
    for (const auto& entry : listFolder(folderPath)) {
        std::string entryPath = FileIndexRules::join(folderPath, entry.name);
        if (walk.rules.skips(entry, entryPath, walk.fullAccess))
            continue;
        seen.insert(entry.name);
        const auto known = children.find(entry.name);
        if (!takeListed(entry, entryPath, index, known == children.end() ? -1 : known->second, walk))
            return;
    }
    for (const auto& [childName, record] : children)
        if (!seen.contains(childName) && !isRemoved(std::size_t(record)))
            remove(record);
}

void FileIndexTable::setModified(std::size_t record, std::uint32_t seconds) {
    // Written only when it differs: a table read in place from the cache keeps
    // reading the mapped column through the catch-up.
    if (modified[record] == seconds)
        return;
    modified.edit(record) = seconds;
    ++revision_;
}

void FileIndexTable::refresh(const std::string& folderPath, std::int32_t index, const std::vector<std::string>& names,
                             const Walk& walk) {
    if (!walk.mayList(folderPath))
        return;
    OpenFolder folder = OpenFolder::open(folderPath);
    if (!folder.isOpen() || (parent[std::size_t(index)] >= 0 && isMountOfOtherDevice(folder))) {
        relist(folderPath, index, walk); // gone, or another device now: as a listing finds it
        return;
    }
    // A folder's date moves with the entries made and removed in it, which
    // its own events tell, not its parent's.
    if (parent[std::size_t(index)] >= 0)
        if (auto seconds = modifiedTime(folder))
            setModified(std::size_t(index), *seconds);

    std::unordered_map<std::string_view, std::int32_t> named;
    named.reserve(names.size());
    for (const auto& entryName : names)
        named.emplace(entryName, -1);
    forEachChild(index, [&](std::int32_t child) {
        if (isRemoved(std::size_t(child)))
            return;
        if (auto found = named.find(name(std::size_t(child))); found != named.end())
            found->second = child; // the later of two records of one name, as relist keeps
    });
    for (const auto& entryName : names) {
        auto known = named.find(entryName);
        if (known == named.end())
            continue;
        const std::int32_t record = std::exchange(known->second, -2); // each name once
        if (record == -2)
            continue;
        const auto entry = listEntry(folder, entryName);
        const std::string entryPath = FileIndexRules::join(folderPath, entryName);
        if (!entry || walk.rules.skips(*entry, entryPath, walk.fullAccess)) {
            if (record >= 0)
                remove(record);
            continue;
        }
        if (!takeListed(*entry, entryPath, index, record, walk))
            return;
    }
}

bool FileIndexTable::takeListed(const Listed& entry, const std::string& entryPath, std::int32_t index,
                                std::int32_t known, const Walk& walk) {
    const auto kindValue = FileIndexRules::classify(entry);
    if (known >= 0) {
        if ((kind[std::size_t(known)] & ~FileKind::removedBit) == kindValue) {
            setModified(std::size_t(known), entry.modified);
            return true;
        }
        // A file replaced by a folder of the same name (or the reverse) must
        // not keep its old record: the folder would never be walked.
        remove(known);
    }
    auto added = appendListed(entry, entryPath, index, kindValue);
    if (added < 0)
        return false;
    // A new folder found by a re-list is small: threads would cost more
    // than they save.
    if (kindValue == FileKind::folder && !entry.otherDevice)
        crawl(entryPath, added, Walk{walk.rules, walk.fullAccess, walk.cancelled, walk.roots});
    return true;
}

void FileIndexTable::remove(std::int32_t i) {
    if (i < 0 || std::size_t(i) >= count() || isRemoved(std::size_t(i)))
        return;
    // Only a folder record has records below it: a file goes alone, without a
    // scan of the rest of the table.
    if ((kind[std::size_t(i)] & ~FileKind::removedBit) != FileKind::folder) {
        markRemoved(i);
        return;
    }
    if (childIndex) {
        // The records the forward scan below finds (each live record whose
        // parent goes), found from the top down and marked in the same order.
        std::vector<std::int32_t> gone{i};
        for (std::size_t at = 0; at < gone.size(); ++at)
            forEachChild(gone[at], [&](std::int32_t child) {
                if (!isRemoved(std::size_t(child)))
                    gone.push_back(child);
            });
        std::sort(gone.begin(), gone.end());
        for (auto record : gone)
            markRemoved(record);
        return;
    }
    std::vector<bool> gone(count(), false);
    gone[std::size_t(i)] = true;
    markRemoved(i);
    for (std::size_t j = std::size_t(i) + 1; j < count(); ++j) {
        if (isRemoved(j) || parent[j] < 0 || !gone[std::size_t(parent[j])])
            continue;
        gone[j] = true;
        markRemoved(std::int32_t(j));
    }
}

void FileIndexTable::removeChildren(std::int32_t p) {
    forEachChild(p, [&](std::int32_t child) {
        if (!isRemoved(std::size_t(child)))
            remove(child);
    });
}

void FileIndexTable::markRemoved(std::int32_t i) {
    auto at = std::size_t(i);
    if (isRemoved(at))
        return;
    if (kind[at] & 0x01) {
        auto folderPath = path(i);
        if (auto found = folderIndex.find(folderPath); found != folderIndex.end() && found->second == i) {
            folderIndex.erase(found);
            if (folderRemoved)
                folderRemoved(folderPath);
        }
    }
    kind.edit(at) |= FileKind::removedBit;
    ++removedCount;
    ++revision_;
}

void FileIndexTable::compact() {
    FileIndexTable old;
    std::swap(old.names, names);
    std::swap(old.folded, folded);
    std::swap(old.nameStart, nameStart);
    std::swap(old.nameLength, nameLength);
    std::swap(old.foldStart, foldStart);
    std::swap(old.foldLength, foldLength);
    std::swap(old.parent, parent);
    std::swap(old.kind, kind);
    std::swap(old.modified, modified);
    reset();
    names.reserve(old.names.size());
    folded.reserve(old.folded.size());

    std::vector<std::int32_t> newIndex(old.count(), -1);
    for (std::size_t i = 0; i < old.count(); ++i) {
        if (old.isRemoved(i))
            continue;
        std::int32_t newParent = -1;
        if (old.parent[i] >= 0) {
            newParent = newIndex[std::size_t(old.parent[i])];
            if (newParent < 0)
                continue;
        }
        nameStart.push_back(std::uint32_t(names.size()));
        nameLength.push_back(old.nameLength[i]);
        names.append(old.name(i));
        foldStart.push_back(std::uint32_t(folded.size()));
        foldLength.push_back(old.foldLength[i]);
        folded.append(old.foldedName(i));
        parent.push_back(newParent);
        kind.push_back(old.kind[i]);
        modified.push_back(old.modified[i]);
        foldBag.push_back(bagOf(old.foldedName(i)));
        foldPairs.push_back(pairsOf(old.foldedName(i)));
        newIndex[i] = std::int32_t(count() - 1);
    }
    rebuildFolderIndex();
}

} // namespace harbex
