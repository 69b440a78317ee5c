#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// A typed search line: words (all must occur) and the filters "ext:", "kind:"
// and "in:".
struct FileIndexQuery {
    std::vector<std::string> words;                // folded UTF-8
    std::set<std::string, std::less<>> extensions; // lower case, without dots
    std::set<std::string, std::less<>> kinds;      // lower case
    std::vector<std::string> inside;               // folded folder-name fragments

    FileIndexQuery() = default;
    explicit FileIndexQuery(std::string_view text);

    // No words, no extensions and no kinds: nothing to look for.
    bool isEmpty() const { return words.empty() && extensions.empty() && kinds.empty(); }
};

} // namespace harbex
