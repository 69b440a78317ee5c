/*
 * Supplies the preset profiles, the texts of a profile's row and the reordering of the stored
 * profiles. Only move touches the shared profile store.
 */
#include "Settings/Profiles/ProfilesPage.h"

#include "Dock/Model/DockProfileStore.h"
#include "Platform/DesktopWords.h"

#include <algorithm>

namespace harbex {

const std::vector<ProfilePreset>& ProfilesPage::presets() {
    static const std::vector<ProfilePreset> all{
        {"Work", "briefcase.fill", ProfileColor::blue},
        {"Fun", "gamecontroller.fill", ProfileColor::pink},
        {"Productivity", "checklist", ProfileColor::green},
        {"Creative", "paintpalette.fill", ProfileColor::orange},
        {"Study", "book.fill", ProfileColor::purple},
        {"Social", "bubble.left.and.bubble.right.fill", ProfileColor::teal},
        {"Travel", "airplane", ProfileColor::indigo},
    };
    return all;
}

std::string ProfilesPage::title(const DockProfile& profile) { return profile.name.empty() ? "Untitled" : profile.name; }

std::string ProfilesPage::subtitle(const DockProfile& profile, std::size_t index, bool isActive, bool hotKeys) {
    std::vector<std::string> parts;
    if (isActive)
        parts.push_back("In the Dock");
    // Pinned entries that don't begin with a slash are left out of the app count.
    const auto paths = std::count_if(profile.pinnedPaths.begin(), profile.pinnedPaths.end(),
                                     [](const std::string& entry) { return entry.starts_with("/"); });
    parts.push_back(paths == 1 ? std::string("1 app") : std::to_string(paths) + " apps");
    // Only the first nine rows have a key: index 0 shows 1 and index 8 shows 9.
    if (hotKeys && index <= 8)
        parts.push_back(DesktopWords::profileKeys(std::to_string(index + 1)));
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : " \u00B7 ") + part;
    return text;
}

void ProfilesPage::move(const std::set<std::size_t>& offsets, std::size_t destination) {
    auto& store = DockProfileStore::shared();
    const auto list = moved(store.profiles.get(), offsets, destination);
    // A drop that changes nothing skips the store: in A, B, C, moving row 0 to destination 1 gives
    // A, B, C again.
    if (list == store.profiles.get())
        return;
    store.replaceAll(list, store.activeID.get());
}

} // namespace harbex
