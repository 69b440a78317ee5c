/*
 * Holds the logic behind the apps, profile and permissions pages, apart from their views. The
 * functions keep no changing state: they take lists or a profile and return new values, except
 * toggle and apply, which edit the argument they are given. The apps rules treat the entry list as
 * ordered, with the Finder and separators as entries that are not chosen apps. The permissions
 * rules join a fixed table of explanations with the rows reported for the system.
 */
#include "Onboarding/OnboardingPages.h"

#include "Dock/Core/DockProfile.h"
#include "Dock/System/MacDockMirror.h"
#include "Foundation/UnicodeText.h"
#include "Settings/Dock/ProfileEditing.h"
#include "Settings/Profiles/ProfilesPage.h"

#include <algorithm>
#include <utility>

namespace harbex {

namespace AppsPageRules {

std::vector<AppEntry> matching(const std::vector<AppEntry>& apps, const std::string& query) {
    // The query is folded once, outside the loop, and each name the same way: "MAIL" finds "Mail".
    // An empty query lets each app but the Finder through.
    const auto needle = UnicodeText::foldedCase(query);
    std::vector<AppEntry> result;
    for (const auto& app : apps)
        // The file manager is always in the dock and never counted: no tile offers it.
        if (!DockProfile::isFinder(app.id) &&
            (query.empty() || UnicodeText::foldedCase(app.name).find(needle) != std::string::npos))
            result.push_back(app);
    return result;
}

int count(const std::vector<std::string>& pinned) {
    // A list of the Finder, one "separator:" entry and two apps counts 2.
    return static_cast<int>(std::count_if(pinned.begin(), pinned.end(), [](const std::string& entry) {
        return !DockProfile::isFinder(entry) && !entry.starts_with("separator:");
    }));
}

std::vector<std::string> finderFirst(std::vector<std::string> entries) {
    std::string finder = DockProfile::finderPath();
    // An existing Finder entry keeps its own spelling; the default path serves when there is none.
    // It is copied before the erase, which would invalidate the iterator.
    if (const auto found = std::find_if(entries.begin(), entries.end(), DockProfile::isFinder); found != entries.end())
        finder = *found;
    // Erasing all Finder entries before inserting one leaves exactly one: app A, Finder, app B,
    // Finder becomes Finder, app A, app B.
    std::erase_if(entries, DockProfile::isFinder);
    entries.insert(entries.begin(), finder);
    return entries;
}

std::string countText(int count) { return count == 1 ? "1 app selected" : std::to_string(count) + " apps selected"; }

bool isSelected(const std::vector<std::string>& pinned, const std::string& id) {
    return std::find(pinned.begin(), pinned.end(), id) != pinned.end();
}

// The caller's wasSelected decides, not the list, so it must match what isSelected gives for the
// same entry.
void toggle(std::vector<std::string>& pinned, const std::string& id, bool wasSelected) {
    if (wasSelected)
        std::erase(pinned, id);
    else
        pinned.push_back(id);
}

} // namespace AppsPageRules

namespace ProfilePageRules {

std::vector<ProfilePreset> suggestions() {
    std::vector<ProfilePreset> list{{"Personal", "house.fill", ProfileColor::blue}};
    for (const auto& preset : ProfilesPage::presets())
        list.push_back(preset);
    return list;
}

std::vector<std::string> symbols() {
    const auto& choices = ProfileEditing::symbolChoices();
    return {choices.begin(), choices.end()};
}

// Touches just these three fields; the profile's pinned entries stay as they were.
void apply(DockProfile& profile, const ProfilePreset& preset) {
    profile.name = preset.name;
    profile.symbol = preset.symbol;
    profile.color = preset.color;
}

// The name alone decides: a new colour or symbol keeps the suggestion lit, while renaming the
// profile puts it out.
bool isLit(const DockProfile& profile, const ProfilePreset& preset) { return profile.name == preset.name; }

std::string colorTooltip(ProfileColor color) {
    std::string text(rawValue(color));
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

} // namespace ProfilePageRules

namespace PermissionsPageRules {

namespace {
// The order here is the order of the page's lines, and the ids must equal the rows' ids exactly to
// be found.
const std::vector<std::pair<std::string, std::string>>& table() {
    static const std::vector<std::pair<std::string, std::string>> entries{
        {"accessibility",
         "Keeps windows clear of the Dock, brings a clicked app forward, shows apps’ menus and badges."},
        {"screen", "Window previews when you hover an app, and Show All Windows. Nothing is recorded."},
        {"location", "The Weather widget’s local forecast when no city is set."},
        {"bluetooth", "Battery levels of headsets and other Bluetooth devices, in the Devices widget."},
        {"notifications", "The Clock widget’s alarms, timers and reminders."},
        {"automation.com.apple.finder", "Empty Trash from the Trash’s menu."},
        {"automation.com.apple.Music", "The Media widget’s play, pause and skip for Music."},
        {"automation.com.spotify.client", "The Media widget’s controls for Spotify."},
    };
    return entries;
}
} // namespace

std::vector<Line> lines(const std::vector<PermissionSection>& sections) {
    // Sections are flattened first, so a permission is found whichever section holds it.
    std::vector<PermissionRow> collected;
    for (const auto& section : sections)
        collected.insert(collected.end(), section.rows.begin(), section.rows.end());
    std::vector<Line> result;
    for (const auto& [id, why] : table()) {
        const auto found = std::find_if(collected.begin(), collected.end(),
                                        [&id = id](const PermissionRow& row) { return row.id == id; });
        // A permission without a row is left out rather than shown empty.
        if (found == collected.end())
            continue;
        // Other permissions keep their line even when not applicable; the "automation." prefix
        // limits the omission to controlling other apps.
        if (found->status.kind == PermissionRow::Status::Kind::notApplicable && id.starts_with("automation."))
            continue;
        result.push_back({*found, why});
    }
    return result;
}

} // namespace PermissionsPageRules

} // namespace harbex
