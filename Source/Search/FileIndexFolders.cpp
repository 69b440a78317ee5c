/*
 * Stores folders as entries linked to their parents and finds them by full path through a hash
 * table of entry numbers. A lookup hashes the whole path, probes from that slot and, where the
 * hash agrees, compares the path with the entry's chain of names from the end backwards. Entries
 * and names are only dropped by clear(), so entry numbers stay valid as links while slots are
 * erased or rebuilt. An entry added by enterRoot or enterChild with record −1 gets no slot: it
 * serves as a link, but no lookup finds it.
 */
#include "Search/FileIndexFolders.h"

#include <algorithm>
#include <stdexcept>

namespace harbex {

namespace {

constexpr std::uint64_t fnvOffset = 14695981039346656037ull;
constexpr std::uint64_t fnvPrime = 1099511628211ull;

} // namespace

void FileIndexFolders::iterator::load() {
    if (owner && at < owner->slots.size()) {
        const auto entry = owner->slots[at];
        current.first = owner->pathOf(entry);
        current.second = owner->entries[entry].record;
    }
}

// The hash takes one byte at a time, so going on from the hash of "/a" with "/b" gives the hash of
// "/a/b". An unsigned byte keeps a sign from spreading into the upper bits.
std::uint64_t FileIndexFolders::continueHash(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes)
        hash = (hash ^ c) * fnvPrime;
    return hash;
}

std::uint64_t FileIndexFolders::hashOf(std::string_view path) { return continueHash(fnvOffset, path); }

std::string FileIndexFolders::pathOf(std::uint32_t entry) const {
    std::vector<std::uint32_t> chain;
    for (auto at = entry; at != noLink; at = entries[at].parent)
        chain.push_back(at);
    std::string path(nameOf(entries[chain.back()]));
    // The chain runs from the folder up to the top, so it is joined in reverse: "/", "a", "b"
    // gives "/a/b", with no second slash after the root.
    for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
        if (path != "/")
            path += '/';
        path += nameOf(entries[*it]);
    }
    return path;
}

// Whether `path` is the entry's path: its name at the end, then a "/" (none
// after the root "/"), then the parent's path, up to an entry named by its
// full path. Links always point at earlier entries, so this ends.
bool FileIndexFolders::holds(std::uint32_t entry, std::string_view path) const {
    std::size_t end = path.size();
    for (auto at = entry;;) {
        const Entry& e = entries[at];
        const std::string_view name = nameOf(e);
        if (e.parent == noLink)
            return end == name.size() && path.substr(0, end) == name;
        if (end < name.size() || path.substr(end - name.size(), name.size()) != name)
            return false;
        end -= name.size();
        const Entry& above = entries[e.parent];
        // `end` counts the bytes still to be matched. For "/a" below "/", the name leaves 1, and
        // that slash stays for the root's own name; below any other parent the slash is a
        // separator and is taken off here.
        if (!(above.parent == noLink && nameOf(above) == "/")) {
            if (end == 0 || path[end - 1] != '/')
                return false;
            --end;
        }
        at = e.parent;
    }
}

std::size_t FileIndexFolders::slotOf(std::string_view path, std::uint64_t hash) const {
    if (slots.empty())
        return noSlot;
    const std::size_t mask = slots.size() - 1;
    // Erased slots are passed over, as an entry placed before the erasure may lie behind them;
    // only an empty slot ends a vain probe.
    for (std::size_t at = std::size_t(hash) & mask;; at = (at + 1) & mask) {
        const auto entry = slots[at];
        if (entry == emptySlot)
            return noSlot;
        if (entry != erasedSlot && entries[entry].hash == hash && holds(entry, path))
            return at;
    }
}

std::size_t FileIndexFolders::nextLive(std::size_t from) const {
    while (from < slots.size() && !isLive(from))
        ++from;
    return from;
}

FileIndexFolders::iterator FileIndexFolders::find(std::string_view path) const {
    auto at = slotOf(path, hashOf(path));
    return at == noSlot ? end() : iterator(this, at);
}

std::int32_t FileIndexFolders::at(std::string_view path) const {
    auto at = slotOf(path, hashOf(path));
    if (at == noSlot)
        throw std::out_of_range("no folder " + std::string(path) + " in the file index");
    return entries[slots[at]].record;
}

std::int32_t& FileIndexFolders::operator[](std::string_view path) {
    const std::uint64_t hash = hashOf(path);
    if (auto at = slotOf(path, hash); at != noSlot)
        return entries[slots[at]].record;
    // Linked to the folder holding it when that one is here and joining its
    // path with the name gives this path back; else named by the full path.
    std::uint32_t parent = noLink;
    std::string_view name = path;
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos && slash + 1 < path.size()) {
        const std::string_view above = slash == 0 ? std::string_view("/") : path.substr(0, slash);
        // "//x" stays named in full: its parent would be "/", and joining that with "x" gives
        // "/x", a different path.
        if (slash == 0 || above != "/") {
            if (auto at = slotOf(above, hashOf(above)); at != noSlot) {
                parent = slots[at];
                name = path.substr(slash + 1);
            }
        }
    }
    return entries[add(hash, name, parent, -1, true)].record;
}

FileIndexFolders::Link FileIndexFolders::add(std::uint64_t hash, std::string_view name, std::uint32_t parent,
                                             std::int32_t record, bool entered) {
    const auto entry = std::uint32_t(entries.size());
    // nameAt is the pool's length before the append below, so the two lines must keep this order.
    entries.push_back({hash, names.size(), std::uint32_t(name.size()), parent, record});
    names.append(name);
    if (!entered)
        return entry;
    // At most three quarters of the slots in use, erased ones counted, so
    // that every probe meets an empty slot soon.
    if ((used + 1) * 4 > slots.size() * 3)
        grow(2 * (live + 1));
    const std::size_t mask = slots.size() - 1;
    std::size_t at = std::size_t(hash) & mask;
    while (isLive(at))
        at = (at + 1) & mask;
    // An erased slot met on the way is reused; it is already counted in `used`.
    if (slots[at] == emptySlot)
        ++used;
    slots[at] = entry;
    ++live;
    return entry;
}

FileIndexFolders::Link FileIndexFolders::enterRoot(std::string_view path, std::int32_t record) {
    const std::uint64_t hash = hashOf(path);
    if (record >= 0) {
        if (auto at = slotOf(path, hash); at != noSlot) {
            entries[slots[at]].record = record; // the later of two records wins
            return slots[at];
        }
    }
    return add(hash, path, noLink, record, record >= 0);
}

FileIndexFolders::Link FileIndexFolders::enterChild(Link parent, std::string_view name, std::int32_t record) {
    const Entry& above = entries[parent];
    std::uint64_t hash = above.hash;
    if (!(above.parent == noLink && nameOf(above) == "/"))
        hash = continueHash(hash, "/");
    hash = continueHash(hash, name);
    // A twin is recognised here by parent link and name, with no walk up the chain.
    if (record >= 0 && !slots.empty()) {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = std::size_t(hash) & mask; slots[at] != emptySlot; at = (at + 1) & mask) {
            if (!isLive(at))
                continue;
            Entry& twin = entries[slots[at]];
            if (twin.hash == hash && twin.parent == parent && nameOf(twin) == name) {
                twin.record = record;
                return slots[at];
            }
        }
    }
    return add(hash, name, parent, record, record >= 0);
}

// The entry keeps its name and parent, so paths of folders below it can still be built. The slot
// is marked erased, not empty, since an empty one would cut off entries placed after it in the
// same probe run.
void FileIndexFolders::erase(const iterator& position) {
    if (position.at >= slots.size() || !isLive(position.at))
        return;
    entries[slots[position.at]].record = -1;
    slots[position.at] = erasedSlot;
    --live;
}

void FileIndexFolders::clear() {
    slots.clear();
    entries.clear();
    names.clear();
    live = 0;
    used = 0;
}

void FileIndexFolders::reserve(std::size_t folders) {
    if ((folders + 1) * 4 > slots.size() * 3)
        grow(folders + 1);
    entries.reserve(folders);
}

// Rebuilds the slots at the smallest power of two, from 16 up, whose three quarters hold
// `folders`: for 26, 32 slots give 96 < 104, so 64 are taken. Erased slots are dropped, which is
// why `used` falls back to `live`.
void FileIndexFolders::grow(std::size_t folders) {
    std::size_t size = 16;
    while (size * 3 < std::max(folders, live + 1) * 4)
        size *= 2;
    std::vector<std::uint32_t> old(size, emptySlot);
    old.swap(slots);
    used = live;
    const std::size_t mask = size - 1;
    for (auto entry : old) {
        if (entry >= erasedSlot)
            continue;
        std::size_t at = std::size_t(entries[entry].hash) & mask;
        while (slots[at] != emptySlot)
            at = (at + 1) & mask;
        slots[at] = entry;
    }
}

// Compares path by path, so entry numbers and the order of adding do not matter. Equal paths have
// equal hashes, so the one stored in `a` serves the lookup in `b`.
bool operator==(const FileIndexFolders& a, const FileIndexFolders& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t at = 0; at < a.slots.size(); ++at) {
        if (!a.isLive(at))
            continue;
        const auto& entry = a.entries[a.slots[at]];
        auto there = b.slotOf(a.pathOf(a.slots[at]), entry.hash);
        if (there == FileIndexFolders::noSlot || b.entries[b.slots[there]].record != entry.record)
            return false;
    }
    return true;
}

} // namespace harbex
