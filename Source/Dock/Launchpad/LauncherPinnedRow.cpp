/*
 * Computes a new pinned row from a copy of the old one, so the caller's row stays untouched. Both
 * edits find their place first, then erase, then insert.
 */
#include "Dock/Launchpad/LauncherPinnedRow.h"

#include <algorithm>

namespace harbex::LauncherPinnedRow {

std::vector<std::string> moving(std::vector<std::string> row, const std::string& moved, const std::string& over) {
    if (moved == over)
        return row;
    auto source = std::find(row.begin(), row.end(), moved);
    auto destination = std::find(row.begin(), row.end(), over);
    if (source == row.end() || destination == row.end())
        return row;
    // Positions are kept as indexes because the erase invalidates the iterators.
    const auto from = std::size_t(source - row.begin());
    const auto to = std::size_t(destination - row.begin());
    row.erase(row.begin() + std::ptrdiff_t(from));
    // The index from before the erase gives the direction: in a, b, c, moving a over c gives b, c,
    // a, and moving c over a gives c, a, b.
    row.insert(row.begin() + std::ptrdiff_t(std::min(to, row.size())), moved);
    return row;
}

std::vector<std::string> replacing(std::vector<std::string> row, const std::string& id,
                                   const std::vector<std::string>& replacements) {
    auto found = std::find(row.begin(), row.end(), id);
    if (found == row.end())
        return row;
    const auto at = std::size_t(found - row.begin());
    // Erased before the duplicate check, so the replacements may contain the id itself.
    row.erase(found);
    std::vector<std::string> added;
    for (const auto& replacement : replacements) {
        // A repeated id would pin the same app twice.
        if (std::find(row.begin(), row.end(), replacement) != row.end() ||
            std::find(added.begin(), added.end(), replacement) != added.end())
            continue;
        added.push_back(replacement);
    }
    row.insert(row.begin() + std::ptrdiff_t(std::min(at, row.size())), added.begin(), added.end());
    return row;
}

} // namespace harbex::LauncherPinnedRow
