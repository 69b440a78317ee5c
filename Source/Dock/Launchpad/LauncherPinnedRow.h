#pragma once

#include <string>
#include <vector>

namespace harbex {

// How the launcher's pinned row changes. Pure; the library stores the results.
namespace LauncherPinnedRow {

// `moved` takes `over`'s place: after it when it came from before, before it
// when it came from after. Unchanged when they are equal or either is missing.
std::vector<std::string> moving(std::vector<std::string> row, const std::string& moved, const std::string& over);

// `id` gives way to `replacements` at its place, leaving out any already in the
// row or repeated among the replacements. Unchanged when `id` is not pinned.
std::vector<std::string> replacing(std::vector<std::string> row, const std::string& id,
                                   const std::vector<std::string>& replacements);

} // namespace LauncherPinnedRow

} // namespace harbex
