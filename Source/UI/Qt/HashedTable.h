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
    std::size_t size() const { return used; }
    // Empties the table and keeps its slots, so that the next frame fills it without allocating.
    void clear() {
        if (used == 0)
            return;
        for (Slot& slot : slots)
            if (slot.full)
                slot = Slot{};
        used = 0;
    }

    // The entry with this hash for which `same` holds; none without one.
    template <class Same>
    const Entry* find(std::uint64_t hash, Same&& same) const {
        if (slots.empty())
            return nullptr;
        for (std::size_t i = slotOf(hash);; i = next(i)) {
            if (!slots[i].full)
                return nullptr;
            if (slots[i].hash == hash && same(slots[i].entry))
                return &slots[i].entry;
        }
    }
    // The entry with this hash for which `same` holds, made from `make()` when there is none.
    template <class Same, class Make>
    Entry& findOrAdd(std::uint64_t hash, Same&& same, Make&& make) {
        if ((used + 1) * 2 > slots.size())
            rehash(std::max<std::size_t>(16, slots.size() * 2));
        std::size_t i = slotOf(hash);
        for (; slots[i].full; i = next(i))
            if (slots[i].hash == hash && same(slots[i].entry))
                return slots[i].entry;
        slots[i] = {make(), hash, true};
        ++used;
        return slots[i].entry;
    }
    // Every entry, in no particular order.
    template <class F>
    void forEach(F&& each) const {
        for (const Slot& slot : slots)
            if (slot.full)
                each(slot.entry);
    }

private:
    struct Slot {
        Entry entry;
        std::uint64_t hash = 0;
        bool full = false;
    };
    std::size_t slotOf(std::uint64_t hash) const {
        // The hashes are a string hash's; mixing spreads their low bits.
        return std::size_t((hash * 0x9E3779B97F4A7C15ull) >> 17) & (slots.size() - 1);
    }
    std::size_t next(std::size_t i) const { return (i + 1) & (slots.size() - 1); }
    void rehash(std::size_t capacity) {
        std::vector<Slot> old = std::move(slots);
        slots.assign(capacity, Slot{});
        used = 0;
        for (Slot& slot : old)
            if (slot.full) {
                std::size_t i = slotOf(slot.hash);
                while (slots[i].full)
                    i = next(i);
                slots[i] = std::move(slot);
                ++used;
            }
    }
    std::vector<Slot> slots;
    std::size_t used = 0;
};

} // namespace harbex::ui
