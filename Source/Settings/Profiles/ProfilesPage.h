#pragma once

#include "Dock/Core/DockProfile.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The Profiles page's list: the presets it offers, its row texts and moves.
namespace ProfilesPage {

// The seven presets of "Add Profile", in menu order.
const std::vector<ProfilePreset>& presets();
// The name, or "Untitled" for an empty one.
std::string title(const DockProfile& profile);
// "In the Dock · 7 apps · ⌃⌥1": the active mark, the path entries, the hot key of rows one to nine.
std::string subtitle(const DockProfile& profile, std::size_t index, bool isActive, bool hotKeys);
// Moves the profiles at `offsets` in front of the one at `destination` (counted before the move).
void move(const std::set<std::size_t>& offsets, std::size_t destination);

// The standard list move, shared by the pages' drag models.
template <class T>
std::vector<T> moved(const std::vector<T>& list, const std::set<std::size_t>& offsets, std::size_t destination) {
    std::vector<T> taken, kept;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (offsets.contains(i)) {
            taken.push_back(list[i]);
            continue;
        }
        if (i < destination)
            ++insertAt;
        kept.push_back(list[i]);
    }
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(insertAt), taken.begin(), taken.end());
    return kept;
}

} // namespace ProfilesPage

} // namespace harbex
