#pragma once

#include "Foundation/Expected.h"
#include "Search/FileIndexTable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The file index's cache file "FileIndex.bin": a little-endian dump of the
// columns with element-count prefixes, each padded to a multiple of 8 bytes so
// that a mapped file holds every column aligned, version 6. The search keys
// (foldBag, foldPairs) are stored beside the columns, and so is the order in
// which the load checks siblings (live records by parent and name hash), so
// that a load reads the file in place and sorts nothing.
namespace FileIndexCache {

constexpr std::uint32_t version = 6;

struct Loaded {
    FileIndexTable table; // columns installed, removedCount and folderIndex rebuilt
    std::uint64_t lastEventID = 0;
};

std::string encode(const FileIndexTable& table, const std::vector<std::string>& roots, std::uint64_t lastEventID);

// Fails on anything that does not fit: another version, other roots, a short
// file, a count larger than the bytes left, a name or fold range outside its
// pool (or sharing bytes with another), a parent that is not −1 and not smaller
// than its record, a kind that is not 0, 1 or 2 (with or without the removed
// bit), records without a parent that are not the roots in order, a name that
// is empty, "." or "..", or holds a zero byte or "/", a sibling order that
// does not hold each live record with a parent once in key order, and two live
// records of one name in one folder. The columns are copied out of `bytes`.
Expected<Loaded> decode(std::string_view bytes, const std::vector<std::string>& roots);

// "FileIndex.bin" in our cache folder of that home (AppPlaces::cacheFolder:
// "<home>/Library/Caches/QZ.Harbex" beside the simulated Mac); creates the folder (owner only).
std::string defaultLocation(const std::string& homeFolder);

// A whole file mapped read-only, unmapped when this goes. The cache file is
// only ever replaced by a rename, never cut short in place, so the mapped
// bytes stay readable for as long as a loaded table reads them.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(void* address, std::size_t size) : address_(address), size_(size) {}
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(address_), size_}; }
    operator std::string_view() const { return bytes(); }

private:
    void* address_ = nullptr;
    std::size_t size_ = 0;
};

// The same checks, with the table's columns read in place from the mapped
// file, which the table keeps mapped until every column has changed.
Expected<Loaded> decode(std::shared_ptr<const MappedFile> file, const std::vector<std::string>& roots);

// Written aside and renamed into place, readable by the owner only.
Status writeFile(const std::string& path, std::string_view bytes);
// Maps the file instead of reading it into a fresh buffer: at a million
// records the page faults of that buffer cost more than the decoding.
Expected<MappedFile> readFile(const std::string& path);

} // namespace FileIndexCache

} // namespace harbex
