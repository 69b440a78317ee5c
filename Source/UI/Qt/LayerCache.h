#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace harbex::ui {

// Layers and pictures the renderer keeps for the frames that ask for them again, bounded by
// count and by the bytes of their pixels (`Bytes` tells a value's). A panel's backing blur is
// megabytes, and a window that fades in meets new pixels beneath it at every frame of the
// fade: bounded by count alone, a few openings of the launcher held hundreds of megabytes.
// Past either bound the least recently used go first, down to half the count or three
// quarters of the bytes, so that a run of inserts does not sort at each. A value larger than
// the whole budget is still kept, alone, until the next insert. Each entry has an owner, the
// last to ask for it (a window's renderer): a window that closes lets its own go at once.
template <class Value, class Bytes>
class LayerCache {
public:
    explicit LayerCache(std::size_t byteBudget, std::size_t capacity = 384)
        : byteBudget(byteBudget), capacity(std::max<std::size_t>(capacity, 2)) {}

    Value* find(std::uint64_t key, const void* owner = nullptr) {
        auto found = entries.find(key);
        if (found == entries.end())
            return nullptr;
        found->second.lastUse = ++clock;
        found->second.owner = owner;
        return &found->second.value;
    }

    // The returned value stays valid until the next insert.
    Value& insert(std::uint64_t key, Value value, const void* owner = nullptr) {
        if (auto found = entries.find(key); found != entries.end()) {
            bytes -= found->second.bytes;
            entries.erase(found);
        }
        const std::size_t adding = Bytes{}(value);
        if (entries.size() >= capacity || bytes + adding > byteBudget)
            evictFor(adding);
        Entry& entry = entries[key];
        entry = {std::move(value), ++clock, adding, owner};
        bytes += adding;
        return entry.value;
    }

    // Lets go of what `owner` was the last to ask for.
    void dropOwnedBy(const void* owner) {
        std::erase_if(entries, [&](const auto& entry) {
            if (entry.second.owner != owner)
                return false;
            bytes -= entry.second.bytes;
            return true;
        });
    }

    std::size_t size() const { return entries.size(); }
    std::size_t byteSize() const { return bytes; }

private:
    void evictFor(std::size_t adding) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> byUse; // last use, key
        byUse.reserve(entries.size());
        for (const auto& [key, entry] : entries)
            byUse.emplace_back(entry.lastUse, key);
        std::sort(byUse.begin(), byUse.end());
        // Only a bound that was passed is brought down.
        constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
        const std::size_t countGoal = entries.size() >= capacity ? capacity / 2 : none;
        const bool overBytes = bytes + adding > byteBudget;
        const std::size_t byteGoal = byteBudget / 4 * 3;
        for (const auto& [use, key] : byUse) {
            if (entries.size() <= countGoal && (!overBytes || bytes + adding <= byteGoal))
                break;
            auto found = entries.find(key);
            bytes -= found->second.bytes;
            entries.erase(found);
        }
    }

    struct Entry {
        Value value;
        std::uint64_t lastUse = 0;
        std::size_t bytes = 0;
        const void* owner = nullptr;
    };
    std::unordered_map<std::uint64_t, Entry> entries;
    std::uint64_t clock = 0;
    std::size_t bytes = 0;
    std::size_t byteBudget;
    std::size_t capacity;
};

} // namespace harbex::ui
