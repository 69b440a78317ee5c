#pragma once

// The layout pass's cache of measurements (UI/Qt/LayoutEngine.h). Internal to the layout.

#include "UI/Qt/Layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace harbex::ui::layoutengine {

// The measurements of one pass, keyed by node, proposal, the parent's font and the
// stack axis: open addressing with linear probing in one flat array. The array
// stays with the thread between passes, and a slot counts only when it carries the
// current pass's generation, so a pass neither allocates nor clears it (a fresh
// array each pass cost more in page faults than the lookups themselves).
class MeasureCache {
public:
    struct Key {
        const Node* node;
        double width, height;
        double fontSize, tracking;
        int fontStyle; // weight, design and monospaced digits
        int axis;
        bool operator==(const Key&) const = default;
    };

    MeasureCache() {
        Table& shared = threadTable();
        table = shared.inUse ? &own : &shared; // a pass inside a pass gets its own
        table->inUse = true;
        if (table->slots.empty())
            table->slots.resize(initialSlots);
        if (++table->generation == 0) {
            // Wrapped around: stamps of long-gone passes would look current.
            std::fill(table->slots.begin(), table->slots.end(), Slot{});
            table->generation = 1;
        }
    }
    ~MeasureCache() {
        // A pass over a huge tree should not pin its array for the thread's life.
        if (table->slots.size() > keptSlots) {
            table->slots = std::vector<Slot>(initialSlots);
            table->generation = 0;
        }
        table->inUse = false;
    }
    MeasureCache(const MeasureCache&) = delete;
    MeasureCache& operator=(const MeasureCache&) = delete;

    const Size* find(const Key& key) const {
        const std::vector<Slot>& slots = table->slots;
        for (std::size_t i = indexOf(key, slots.size());; i = (i + 1) & (slots.size() - 1)) {
            const Slot& slot = slots[i];
            if (slot.generation != table->generation)
                return nullptr;
            if (slot.key == key)
                return &slot.size;
        }
    }

    void insert(const Key& key, Size size) {
        // Kept at most three quarters full, so that probes stay short.
        if ((count + 1) * 4 > table->slots.size() * 3)
            grow();
        place(table->slots, key, size);
        ++count;
    }

private:
    struct Slot {
        Key key{nullptr, 0, 0, 0, 0};
        Size size;
        std::uint32_t generation = 0; // the pass that filled it; 0 for none
    };
    struct Table {
        std::vector<Slot> slots; // a power of two of them
        std::uint32_t generation = 0;
        bool inUse = false;
    };
    static constexpr std::size_t initialSlots = 256;
    static constexpr std::size_t keptSlots = 16384; // a megabyte

    static Table& threadTable() {
        thread_local Table table;
        return table;
    }
    static std::uint64_t mix(std::uint64_t h, std::uint64_t value) {
        h ^= value + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= h >> 31;
        return h * 0xbf58476d1ce4e5b9ULL;
    }
    static std::uint64_t bits(double d) {
        std::uint64_t b;
        std::memcpy(&b, &d, sizeof b);
        return b;
    }
    static std::size_t indexOf(const Key& k, std::size_t slotCount) {
        std::uint64_t h = mix(0, reinterpret_cast<std::uintptr_t>(k.node));
        h = mix(h, bits(k.width));
        h = mix(h, bits(k.height));
        h = mix(h, bits(k.fontSize) + std::uint64_t(k.axis));
        h = mix(h, bits(k.tracking) + std::uint64_t(k.fontStyle));
        return std::size_t(h ^ (h >> 29)) & (slotCount - 1);
    }
    void place(std::vector<Slot>& slots, const Key& key, Size size) const {
        std::size_t i = indexOf(key, slots.size());
        while (slots[i].generation == table->generation)
            i = (i + 1) & (slots.size() - 1);
        slots[i] = {key, size, table->generation};
    }
    void grow() {
        std::vector<Slot> larger(table->slots.size() * 2);
        for (const Slot& slot : table->slots)
            if (slot.generation == table->generation)
                place(larger, slot.key, slot.size);
        table->slots.swap(larger);
    }

    Table own;
    Table* table;
    std::size_t count = 0;
};

} // namespace harbex::ui::layoutengine
