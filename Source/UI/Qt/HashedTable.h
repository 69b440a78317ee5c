#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace harbex::ui {

// An open-addressed table of entries found by a hash their keys already carry
// (the hash a layout made of a node's key). A frame fills one anew for every node
// of a tree; a standard map allocates a node per entry, and that allocation was a
// tenth of a dock's frame. `Entry` is default-constructible and copyable.
//
// The entries lie together in the order they were added, and the slots hold only a
// hash and where its entry lies: a frame empties, fills and walks the table, and with
// the entries in the slots each of those went over memory a few times the entries'
// own, most of it empty. A slot is full when it was filled since the last `clear`, so
// emptying the table touches none of them.
template <class Entry>
class HashedTable {
public:
    void reserve(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > slots.size())
            rehash(capacity);
    }
    std::size_t size() const { return entries.size(); }
    // Empties the table and keeps its memory, so that the next frame fills it without allocating.
    void clear() {
        if (entries.empty())
            return;
        entries.clear();
        if (++generation == 0) {
            // After four billion clears a slot's mark comes round again: forget every mark.
            for (Slot& slot : slots)
                slot.generation = 0;
            generation = 1;
        }
    }

    // The entry with this hash for which `same` holds; none without one.
    template <class Same>
    const Entry* find(std::uint64_t hash, Same&& same) const {
        if (slots.empty())
            return nullptr;
        for (std::size_t i = slotOf(hash);; i = next(i)) {
            const Slot& slot = slots[i];
            if (slot.generation != generation)
                return nullptr;
            if (slot.hash == hash && same(entries[slot.index]))
                return &entries[slot.index];
        }
    }
    // The entry with this hash for which `same` holds, made from `make()` when there is none.
    // An add that grows the table moves its entries: a pointer to one lasts until then.
    template <class Same, class Make>
    Entry& findOrAdd(std::uint64_t hash, Same&& same, Make&& make) {
        if ((entries.size() + 1) * 2 > slots.size())
            rehash(std::max<std::size_t>(16, slots.size() * 2));
        std::size_t i = slotOf(hash);
        for (; slots[i].generation == generation; i = next(i))
            if (slots[i].hash == hash && same(entries[slots[i].index]))
                return entries[slots[i].index];
        slots[i] = {hash, std::uint32_t(entries.size()), generation};
        entries.push_back(make());
        return entries.back();
    }
    // Adds copies of `first`..`last` (another table's entries, whose hashes `hashOf` gives) in
    // their order, as `findOrAdd` would one by one: a copy whose entry is here already replaces
    // it. `placed` changes each copy where it landed. Returns how many were added.
    //
    // A frame takes whole runs of its records from the last frame's table: one by one, each
    // waited for its slot to come from memory. Here the slots of the copies further on are
    // asked for while the ones before them are filled, and the table grows once at most.
    template <class HashOf, class Same, class Placed>
    std::size_t addCopies(const Entry* first, const Entry* last, HashOf&& hashOf, Same&& same, Placed&& placed) {
        const std::size_t count = std::size_t(last - first);
        if (count == 0)
            return 0;
        if ((entries.size() + count) * 2 > slots.size()) {
            std::size_t capacity = std::max<std::size_t>(16, slots.size() * 2);
            while ((entries.size() + count) * 2 > capacity)
                capacity *= 2;
            rehash(capacity);
        }
        constexpr std::size_t ahead = 8; // slots asked for before they are needed
        for (std::size_t k = 0; k < std::min(ahead, count); ++k)
            __builtin_prefetch(&slots[slotOf(hashOf(first[k]))]);
        const std::size_t before = entries.size();
        for (const Entry* copy = first; copy != last; ++copy) {
            if (std::size_t(last - copy) > ahead)
                __builtin_prefetch(&slots[slotOf(hashOf(copy[ahead]))]);
            const std::uint64_t hash = hashOf(*copy);
            std::size_t i = slotOf(hash);
            for (; slots[i].generation == generation; i = next(i))
                if (slots[i].hash == hash && same(entries[slots[i].index], *copy))
                    break;
            if (slots[i].generation == generation) {
                Entry& kept = entries[slots[i].index];
                kept = *copy;
                placed(kept);
                continue;
            }
            slots[i] = {hash, std::uint32_t(entries.size()), generation};
            entries.push_back(*copy);
            placed(entries.back());
        }
        return entries.size() - before;
    }
    // Asks for the slot where an entry of this hash would be looked for first, ahead of a
    // `find` or `findOrAdd` that would otherwise wait for it.
    void prefetch(std::uint64_t hash) const {
        if (!slots.empty())
            __builtin_prefetch(&slots[slotOf(hash)]);
    }
    // Where an entry of this table lies: it was added `indexOf`th.
    std::size_t indexOf(const Entry& entry) const { return std::size_t(&entry - entries.data()); }
    // The entry added `index`th since the last `clear`.
    const Entry& at(std::size_t index) const { return entries[index]; }
    // Every entry, in the order they were added.
    template <class F>
    void forEach(F&& each) const {
        for (const Entry& entry : entries)
            each(entry);
    }

private:
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t index = 0;      // of its entry in `entries`
        std::uint32_t generation = 0; // full when it is the table's
    };
    std::size_t slotOf(std::uint64_t hash) const {
        // The hashes are a string hash's; mixing spreads their low bits.
        return std::size_t((hash * 0x9E3779B97F4A7C15ull) >> 17) & (slots.size() - 1);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (slots.size() - 1); }
    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(slots);
        slots.assign(capacity, Slot{});
        for (const Slot& slot : old)
            if (slot.generation == generation) {
                std::size_t i = slotOf(slot.hash);
                while (slots[i].generation == generation)
                    i = next(i);
                slots[i] = slot;
            }
        // The entries grow with the slots and never between: only a growing table moves them.
        entries.reserve(capacity / 2);
    }
    std::vector<Slot> slots;
    std::vector<Entry> entries;
    std::uint32_t generation = 1; // a new slot's 0 is never the table's
};

} // namespace harbex::ui
