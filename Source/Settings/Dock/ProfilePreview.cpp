/*
 * Derives the small dock's tiles from a draft and turns tile gestures back into edits of it.
 * lineBefore takes indices into the filtered list from shownEntries, while remove and dragEntered
 * find entries by their text in the draft's full list, hidden ones included. Both edits go through
 * draft.change and never touch the state directly.
 */
#include "Settings/Dock/ProfilePreview.h"

#include "Dock/Core/DockOrder.h"
#include "Dock/Model/AppDisplayCache.h"
#include "Dock/Model/DockFolderStore.h"

#include <algorithm>

namespace harbex {

namespace {

enum class Group { main, trash, trailingWidgets };

// A widget before the Trash belongs to main. Without a Trash, trashIndex equals shown.size(), so
// no index lies beyond it and widgets stay in main.
Group groupOf(const std::vector<std::string>& shown, std::size_t index, std::size_t trashIndex) {
    const std::string& entry = shown[index];
    if (entry == DockEntry::trash)
        return Group::trash;
    if (entry.starts_with(DockEntry::widgetPrefix) && index > trashIndex)
        return Group::trailingWidgets;
    return Group::main;
}

} // namespace

std::vector<std::string> ProfilePreview::shownEntries(const ProfileDraft::State& state, bool showLauncher) {
    std::vector<std::string> shown;
    for (const auto& entry : state.entries) {
        if (entry == DockEntry::profile || entry == DockEntry::recents)
            continue;
        if (entry == DockEntry::launcher && !showLauncher)
            continue;
        shown.push_back(entry);
    }
    return shown;
}

bool ProfilePreview::lineBefore(const std::vector<std::string>& shown, std::size_t index) {
    // The first entry has no left neighbour, and index - 1 would wrap around at 0.
    if (index == 0 || index >= shown.size())
        return false;
    if (shown[index].starts_with(DockEntry::separatorPrefix) ||
        shown[index - 1].starts_with(DockEntry::separatorPrefix))
        return false;
    const auto trash = std::find(shown.begin(), shown.end(), std::string(DockEntry::trash));
    const auto trashIndex = static_cast<std::size_t>(trash - shown.begin());
    // For Finder, an app, the Trash and a widget, lines fall before index 2 and index 3.
    return groupOf(shown, index, trashIndex) != groupOf(shown, index - 1, trashIndex);
}

bool ProfilePreview::isRemovable(const std::string& entry) {
    return entry != DockEntry::trash && entry != DockEntry::launcher && entry != DockProfile::finderPath();
}

std::string ProfilePreview::title(const std::string& entry, const ProfileDraft::State& state) {
    if (entry == DockEntry::launcher)
        return "Tilegrove";
    if (entry == DockEntry::trash)
        return "Trash";
    if (entry.starts_with(DockEntry::separatorPrefix))
        return "Separator";
    if (const auto id = DockEntry::widgetID(entry)) {
        for (const auto& widget : state.widgets) {
            if (widget.id == *id)
                return std::string(harbex::title(widget.kind));
        }
        // The entry names a widget whose configuration the draft does not hold.
        return "Widget";
    }
    if (const auto folder = DockFolderStore::shared().folder(entry))
        return folder->name;
    return AppDisplayCache::name(entry);
}

void ProfilePreview::remove(ProfileDraft& draft, const std::string& entry) {
    draft.change(std::nullopt, [&](ProfileDraft::State& state) {
        std::erase(state.entries, entry);
        // Erasing the entry alone would leave a configuration that no tile shows.
        if (const auto id = DockEntry::widgetID(entry))
            std::erase_if(state.widgets, [&](const WidgetConfiguration& c) { return c.id == *id; });
    });
}

void ProfilePreview::dragEntered(ProfileDraft& draft, const std::optional<std::string>& dragging,
                                 const std::string& target) {
    if (!dragging || *dragging == target)
        return;
    const auto& entries = draft.state.get().entries;
    const auto from = std::find(entries.begin(), entries.end(), *dragging);
    const auto to = std::find(entries.begin(), entries.end(), target);
    if (from == entries.end() || to == entries.end())
        return;
    // Both positions are taken before the erase, which decides the side: in a, b, c, d, dragging a
    // onto c gives b, c, a, d, and dragging d onto b gives a, d, b, c. The last position stays
    // valid, as it is then the end of the shortened list.
    const auto fromIndex = from - entries.begin();
    const auto toIndex = to - entries.begin();
    // The key is the same for every target that one entry passes over.
    draft.change("drag:" + *dragging, [&](ProfileDraft::State& state) {
        const std::string moved = state.entries[static_cast<std::size_t>(fromIndex)];
        state.entries.erase(state.entries.begin() + fromIndex);
        state.entries.insert(state.entries.begin() + toIndex, moved);
    });
}

double ProfilePreview::widgetSlotWidth(WidgetSize size) {
    switch (size) {
    case WidgetSize::small: return iconSize;
    case WidgetSize::medium: return iconSize * 2.2;
    case WidgetSize::large: return iconSize * 3.8;
    }
    return iconSize;
}

} // namespace harbex
