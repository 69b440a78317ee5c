#pragma once

#include "Dock/Core/DockProfile.h"
#include "Dock/Launchpad/AppEntry.h"
#include "Settings/Pages/PermissionRow.h"

#include <string>
#include <vector>

namespace harbex {

// The apps page: which installed apps show, how many entries count as
// chosen apps, and what a click on a tile does to the entry list.
namespace AppsPageRules {
// Folded-case containment, so that a search in capitals finds a mixed-case name;
// the Finder (the file manager), always in the dock, has no tile.
std::vector<AppEntry> matching(const std::vector<AppEntry>& apps, const std::string& query);
// The entries that are neither the Finder nor a separator.
int count(const std::vector<std::string>& pinned);
// A copied dock as the assistant takes it: the Finder (the file manager) first,
// once, then the other entries in their order.
std::vector<std::string> finderFirst(std::vector<std::string> entries);
// "1 app selected", "0 apps selected", "3 apps selected".
std::string countText(int count);
bool isSelected(const std::vector<std::string>& pinned, const std::string& id);
// A selected app leaves every place it holds; another one joins at the end.
void toggle(std::vector<std::string>& pinned, const std::string& id, bool wasSelected);
} // namespace AppsPageRules

// The profile page: its eight one-click suggestions and the grid rows.
namespace ProfilePageRules {
// "Personal" first, then the Profiles page's seven presets.
std::vector<ProfilePreset> suggestions();
// The 24 symbols offered, in order.
std::vector<std::string> symbols();
template <class T>
std::vector<std::vector<T>> rows(const std::vector<T>& items, std::size_t n) {
    std::vector<std::vector<T>> result;
    for (std::size_t i = 0; i < items.size(); i += n)
        result.emplace_back(items.begin() + i, items.begin() + std::min(items.size(), i + n));
    return result;
}
void apply(DockProfile& profile, const ProfilePreset& preset);
bool isLit(const DockProfile& profile, const ProfilePreset& preset);
// "Blue", "Graphite".
std::string colorTooltip(ProfileColor color);
} // namespace ProfilePageRules

// The permissions page: the eight permissions it explains, in its order.
namespace PermissionsPageRules {
struct Line {
    PermissionRow row;
    std::string why;
};
// The rows the center has for the page's table; an Automation row that macOS
// reports as not applicable is left out.
std::vector<Line> lines(const std::vector<PermissionSection>& sections);
} // namespace PermissionsPageRules

} // namespace harbex
