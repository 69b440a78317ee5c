#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

namespace harbex {

// One column of the file index's table. It either owns its elements or reads
// them in place from memory someone else keeps (the mapped cache file, held
// through `keeper`), so that a loaded table costs no copy and no fresh pages
// until it changes. Reads never copy; the first change (an edit, an append, a
// resize) copies the elements into memory of its own and lets the keeper go.
//
// Elements are read through `first`, which always points at the current
// elements, so a read is one load whichever way they are held.
template <class T>
class FileIndexColumn {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;
    using size_type = std::size_t;
    using const_iterator = const T*;
    using iterator = const T*;

    FileIndexColumn() = default;
    FileIndexColumn(std::initializer_list<T> values) : owned(values) { sync(); }
    FileIndexColumn(const FileIndexColumn& other) : owned(other.owned), keeper(other.keeper) { adopt(other); }
    FileIndexColumn(FileIndexColumn&& other) noexcept : owned(std::move(other.owned)), keeper(std::move(other.keeper)) {
        adopt(other);
        other.release();
    }
    FileIndexColumn& operator=(const FileIndexColumn& other) {
        if (this != &other) {
            owned = other.owned;
            keeper = other.keeper;
            adopt(other);
        }
        return *this;
    }
    FileIndexColumn& operator=(FileIndexColumn&& other) noexcept {
        if (this != &other) {
            owned = std::move(other.owned);
            keeper = std::move(other.keeper);
            adopt(other);
            other.release();
        }
        return *this;
    }

    // Reads `count` elements at `data` in place for as long as nothing changes
    // the column; `keeper` keeps them readable until then.
    void readInPlace(const T* data, std::size_t count, std::shared_ptr<const void> keeperOfData) {
        owned = std::vector<T>();
        keeper = std::move(keeperOfData);
        first = data;
        count_ = count;
    }
    bool isInPlace() const { return keeper != nullptr; }

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const T* data() const { return first; }
    const T& operator[](std::size_t i) const { return first[i]; }
    const T* begin() const { return first; }
    const T* end() const { return first + count_; }
    const T& back() const { return first[count_ - 1]; }

    // Changes: each copies elements read in place first.
    T& edit(std::size_t i) {
        own();
        return owned[i];
    }
    T* editData() {
        own();
        return owned.data();
    }
    void push_back(const T& value) {
        own();
        owned.push_back(value);
        sync();
    }
    void append(const T* values, std::size_t count) {
        own();
        owned.insert(owned.end(), values, values + count);
        sync();
    }
    void append(std::basic_string_view<T> values) { append(values.data(), values.size()); }
    void resize(std::size_t count) {
        own();
        owned.resize(count);
        sync();
    }
    void assign(std::size_t count, const T& value) {
        keeper.reset();
        owned.assign(count, value);
        sync();
    }
    void assign(const T* from, const T* to) {
        keeper.reset();
        owned.assign(from, to);
        sync();
    }
    void reserve(std::size_t count) {
        own();
        owned.reserve(count);
        sync();
    }
    void clear() {
        keeper.reset();
        owned.clear();
        sync();
    }

    friend bool operator==(const FileIndexColumn& a, const FileIndexColumn& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void own() {
        if (!keeper)
            return;
        owned.assign(first, first + count_);
        keeper.reset();
        sync();
    }
    void sync() {
        first = owned.data();
        count_ = owned.size();
    }
    // After owned and keeper were taken from `other`: read where it read when
    // it read in place, else from what is now owned here.
    void adopt(const FileIndexColumn& other) {
        if (keeper) {
            first = other.first;
            count_ = other.count_;
        } else {
            sync();
        }
    }
    void release() {
        owned = std::vector<T>();
        keeper.reset();
        sync();
    }

    std::vector<T> owned;
    std::shared_ptr<const void> keeper;
    const T* first = nullptr;
    std::size_t count_ = 0;
};

} // namespace harbex
