#pragma once

#include "Foundation/Expected.h"
#include "Search/FileIndexTable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The file index's cache file "FileIndex.bin": a little-endian dump of the
// columns with element-count prefixes, version 4.
namespace FileIndexCache {

constexpr std::uint32_t version = 4;

struct Loaded {
    FileIndexTable table; // columns installed, removedCount and folderIndex rebuilt
    std::uint64_t lastEventID = 0;
};

std::string encode(const FileIndexTable& table, const std::vector<std::string>& roots, std::uint64_t lastEventID);

// Fails on anything that does not fit: another version, other roots, a short
// file, a count larger than the bytes left, a name or fold range outside its
// pool, a parent that is not −1 and not smaller than its record, a kind that is
// not 0, 1 or 2 (with or without the removed bit).
Expected<Loaded> decode(std::string_view bytes, const std::vector<std::string>& roots);

// "<home>/Library/Caches/QZ.Harbex/FileIndex.bin"; creates the folder (owner only).
std::string defaultLocation(const std::string& homeFolder);

// Written aside and renamed into place, readable by the owner only.
Status writeFile(const std::string& path, std::string_view bytes);
Expected<std::string> readFile(const std::string& path);

} // namespace FileIndexCache

} // namespace harbex
