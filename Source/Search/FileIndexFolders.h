#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbex {

// The file index's folders by full path: path → record. A hundred thousand
// folders of deep trees hold tens of megabytes of full paths, which a load of
// the cache would have to write out; here each folder keeps only its own name
// and the entry of the folder holding it, and a path is checked against that
// chain. The table is open addressing over a 64-bit hash of the full path
// (FNV-1a, which a child continues from its parent's).
//
// It reads like a map of std::string to record: iterating gives
// (path, record) pairs whose path is a std::string held by the iterator, in no
// particular order. Erased entries stay as links for the entries below them
// until clear().
class FileIndexFolders {
public:
    class iterator {
    public:
        using value_type = std::pair<std::string, std::int32_t>;
        using reference = const value_type&;
        using pointer = const value_type*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        iterator() = default;
        reference operator*() const { return current; }
        pointer operator->() const { return &current; }
        iterator& operator++() {
            at = owner->nextLive(at + 1);
            load();
            return *this;
        }
        bool operator==(const iterator& other) const { return at == other.at; }

    private:
        friend class FileIndexFolders;
        iterator(const FileIndexFolders* owner, std::size_t at) : owner(owner), at(at) { load(); }
        void load();

        const FileIndexFolders* owner = nullptr;
        std::size_t at = 0;
        value_type current;
    };
    using const_iterator = iterator;

    std::size_t size() const { return live; }
    bool empty() const { return live == 0; }
    iterator begin() const { return iterator(this, nextLive(0)); }
    iterator end() const { return iterator(this, slots.size()); }

    iterator find(std::string_view path) const;
    bool contains(std::string_view path) const { return slotOf(path, hashOf(path)) != noSlot; }
    // Throws std::out_of_range when the path is not a folder of the index.
    std::int32_t at(std::string_view path) const;
    // The path's record, entered as −1 when it is new. The reference holds
    // until the next entry.
    std::int32_t& operator[](std::string_view path);
    void erase(const iterator& position);
    void clear();
    void reserve(std::size_t folders);

    // Building from a table, parents before children. A link is a folder's
    // place here; `record` −1 links a folder that is not entered (a removed
    // one) but may have folders below it.
    using Link = std::uint32_t;
    static constexpr Link noLink = 0xFFFFFFFFu;
    Link enterRoot(std::string_view path, std::int32_t record);
    Link enterChild(Link parent, std::string_view name, std::int32_t record);

    friend bool operator==(const FileIndexFolders& a, const FileIndexFolders& b);

private:
    static constexpr std::size_t noSlot = ~std::size_t(0);
    static constexpr std::uint32_t emptySlot = 0xFFFFFFFFu;
    static constexpr std::uint32_t erasedSlot = 0xFFFFFFFEu;

    struct Entry {
        std::uint64_t hash;   // of the full path
        std::uint64_t nameAt; // in `names`
        std::uint32_t nameLength;
        std::uint32_t parent; // an entry, or noLink for one named by its full path
        std::int32_t record;
    };

    static std::uint64_t hashOf(std::string_view path);
    static std::uint64_t continueHash(std::uint64_t hash, std::string_view bytes);
    std::string_view nameOf(const Entry& entry) const { return {names.data() + entry.nameAt, entry.nameLength}; }
    std::string pathOf(std::uint32_t entry) const;
    bool holds(std::uint32_t entry, std::string_view path) const;
    std::size_t slotOf(std::string_view path, std::uint64_t hash) const;
    std::size_t nextLive(std::size_t from) const;
    bool isLive(std::size_t slot) const { return slots[slot] < erasedSlot; }
    // Appends an entry, and enters it in the slots when `entered`.
    Link add(std::uint64_t hash, std::string_view name, std::uint32_t parent, std::int32_t record, bool entered);
    void grow(std::size_t folders);

    std::vector<std::uint32_t> slots; // entries; a power of two in size, or empty
    std::vector<Entry> entries;
    std::string names;
    std::size_t live = 0;
    std::size_t used = 0; // live and erased slots
};

} // namespace harbex
