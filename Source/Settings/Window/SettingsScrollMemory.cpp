/*
 * Turns the geometry of a scroll area into offsets to remember and origins to scroll to. Saved
 * offsets and resize anchors sit in two function-local maps that live as long as the process and
 * are emptied together by `forget`. `offset` and `restoredOrigin` are inverses, so a position read
 * from one layout can be put back into another. `sized` ties `anchor` and `followedOrigin`
 * together across successive geometry reports for the same key.
 */
#include "Settings/Window/SettingsScrollMemory.h"

#include <algorithm>
#include <cmath>

namespace harbex::SettingsScrollMemory {

bool counts(const Area& area) {
    return area.width > 100 && !area.hidden && !area.nested && area.windowMaxX > sidebarEdge;
}

std::vector<std::size_t> counted(const std::vector<Area>& areas) {
    std::vector<std::size_t> list;
    for (std::size_t i = 0; i < areas.size(); ++i)
        if (counts(areas[i]))
            list.push_back(i);
    return list;
}

std::string key(std::string_view tab, std::size_t index) { return std::string(tab) + "#" + std::to_string(index); }

double maxOffset(const Area& area) {
    return std::max(area.topInset + area.documentHeight.value_or(0) - area.clipHeight, 0.0);
}

// With inset 50, document 1000 and clip 400, the largest offset is 650. A saved 700 is cut to 650
// and gives the flipped origin 600.
std::optional<double> restoredOrigin(const Area& area, std::optional<double> savedOffset) {
    const double top = area.topInset;
    const double s = std::min(savedOffset.value_or(0), maxOffset(area));
    const double wanted = area.flipped && area.documentHeight ? s - top : maxOffset(area) - top - s;
    if (std::abs(area.originY - wanted) <= tolerance)
        return std::nullopt;
    return wanted;
}

double offset(const Area& area) {
    const double value = area.flipped && area.documentHeight ? area.topInset + area.originY
                                                             : maxOffset(area) - area.topInset - area.originY;
    return std::max(value, 0.0);
}

std::optional<double> anchor(const Area& area) {
    if (!area.documentHeight || *area.documentHeight <= 0)
        return std::nullopt;
    return (area.originY + area.clipHeight / 2) / *area.documentHeight;
}

std::optional<double> followedOrigin(const Area& area, double anchorFraction) {
    if (!area.documentHeight)
        return std::nullopt;
    const double wanted = anchorFraction * *area.documentHeight;
    const double current = area.originY + area.clipHeight / 2;
    if (std::abs(wanted - current) <= tolerance)
        return std::nullopt;
    const double top = area.topInset;
    // The outer `max` keeps the upper bound from falling below `-top` when the document is shorter
    // than the clip; `std::clamp` needs ordered bounds.
    return std::clamp(area.originY + (wanted - current), -top, std::max(-top, *area.documentHeight - area.clipHeight));
}

namespace {

struct ResizeAnchor {
    double width = 0;
    double clipHeight = 0;
    double fraction = 0;
};

std::map<std::string, ResizeAnchor>& anchors() {
    static std::map<std::string, ResizeAnchor> memory;
    return memory;
}

} // namespace

// The first report for a key just notes its fraction. A changed size keeps that old fraction, so
// repeated resize steps don't add up rounding or clamping drift.
std::optional<double> sized(const std::string& key, const Area& area, double width) {
    auto& all = anchors();
    const auto found = all.find(key);
    if (found != all.end() && (found->second.width != width || found->second.clipHeight != area.clipHeight)) {
        // Resized: the anchor stays what it was before the resize began.
        found->second.width = width;
        found->second.clipHeight = area.clipHeight;
        return followedOrigin(area, found->second.fraction);
    }
    if (const auto fraction = anchor(area))
        all[key] = ResizeAnchor{width, area.clipHeight, *fraction};
    return std::nullopt;
}

std::map<std::string, double>& saved() {
    static std::map<std::string, double> memory;
    return memory;
}

Published<std::uint64_t>& followed() {
    static Published<std::uint64_t> count{0};
    return count;
}

void forget() {
    saved().clear();
    anchors().clear();
}

} // namespace harbex::SettingsScrollMemory
