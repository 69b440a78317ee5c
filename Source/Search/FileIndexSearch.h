#pragma once

#include "Foundation/Date.h"
#include "Search/FileIndexQuery.h"
#include "Search/FileIndexTable.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One search result.
struct FileIndexHit {
    std::string path;
    std::string name;
    bool isFolder = false;
    bool isPackage = false;
    Date modified;

    bool operator==(const FileIndexHit&) const = default;
};

namespace FileIndexSearch {

// The scored scan over the table. `superseded` is asked at record 0 and every
// 65,536 records of each pass and once more at the end; when it answers true
// the scan stops and gives nothing.
std::optional<std::vector<FileIndexHit>> run(const FileIndexTable& table, const FileIndexQuery& query,
                                             std::size_t limit, std::uint32_t now,
                                             const std::function<bool()>& superseded = {});

// Points that depend on the record alone: short names, packages and folders,
// and recent changes.
std::int64_t basePoints(std::size_t foldedLength, std::uint8_t kind, std::uint32_t modified, std::uint32_t now);
// Exact points of one word against a folded name, or nullopt when it does not occur.
std::optional<std::int64_t> wordPoints(std::string_view word, std::string_view name);
// Loose points of one word (one edit, or an abbreviation), or nullopt.
std::optional<std::int64_t> loosePoints(std::string_view word, std::string_view name);

// Which byte classes occur in a text (FileIndexTable::bagOf): a name can only be one edit away
// from a word, or hold it as an abbreviation, when few of the word's classes
// are missing from the name's.
std::uint32_t byteBag(std::string_view text);
std::uint64_t bytePairs(std::string_view text);

// A word made ready for the loose pass once per search. Views `text`.
struct LooseWord {
    explicit LooseWord(std::string_view text);

    std::string_view word;
    std::uint32_t bag;
    std::uint64_t pairs;
    std::array<std::uint64_t, 256> positions{}; // per byte value, bit i: the word's byte i (first 64)
    // The pairs of the word's first and second halves. One edit leaves one
    // half whole, so a name within one edit holds all pairs of one half.
    // Words too short for a typo have halves no name is likely to hold.
    std::uint64_t firstHalfPairs = ~std::uint64_t(0);
    std::uint64_t secondHalfPairs = ~std::uint64_t(0);
};
// The same points as loosePoints(word, name), with the name's byteBag and
// bytePairs at hand.
std::optional<std::int64_t> loosePoints(const LooseWord& loose, std::string_view name, std::uint32_t nameBag,
                                        std::uint64_t namePairs);

} // namespace FileIndexSearch

} // namespace harbex
