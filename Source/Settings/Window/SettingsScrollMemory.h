#pragma once

#include "Foundation/Published.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// How far each scroll area of each settings page was scrolled, kept while the
// window is open so that a page rebuilt on return opens where it was left.
// Offsets are distances from the very top of the document, top inset
// included. Main thread.
namespace SettingsScrollMemory {

// One scroll area of a page as the window sees it.
struct Area {
    double width = 0;
    double windowMaxX = 0; // its right edge in window coordinates
    bool hidden = false;   // itself or through an ancestor
    bool nested = false;   // inside another scroll area
    double topInset = 0;
    std::optional<double> documentHeight; // none without a document
    double clipHeight = 0;
    double originY = 0;  // the clip's bounds origin
    bool flipped = true; // documents grow downwards
};

inline constexpr double sidebarEdge = 202;
inline constexpr double tolerance = 0.5;

// Whether the area is remembered: wider than 100 points, right of the
// sidebar, visible and not nested.
bool counts(const Area& area);
// The indexes of the counted areas among `areas` (in view-tree order).
std::vector<std::size_t> counted(const std::vector<Area>& areas);
std::string key(std::string_view tab, std::size_t index);

double maxOffset(const Area& area);
// The origin that shows `saved` (limited to what the document allows now);
// none when the area is already within half a point of it.
std::optional<double> restoredOrigin(const Area& area, std::optional<double> saved);
// The offset the area shows now, never negative.
double offset(const Area& area);

// Live resize: the fraction of the document under the middle of the visible
// area, and the origin that puts it back there afterwards.
std::optional<double> anchor(const Area& area);
std::optional<double> followedOrigin(const Area& area, double anchorFraction);

// Keeping the content under the middle in place while the window changes size:
// `sized` is told every geometry the area reports, with the size of its visible
// area. While that size stays, it notes the fraction under the middle; when the
// size changes, it answers the offset that puts that fraction back under the
// middle (none when it already is there). The size counts as a live resize of
// its own: the platform tells no beginning or end of one.
std::optional<double> sized(const std::string& key, const Area& area, double width);

// The process-wide memory, emptied when the settings window closes.
std::map<std::string, double>& saved();
// Counts the offsets changed by `sized`, so that the page scrolls to them.
Published<std::uint64_t>& followed();
void forget();

} // namespace SettingsScrollMemory

} // namespace harbex
