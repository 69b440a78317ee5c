/*
 * Completes a stored dock order so that the fixed tiles and all current widgets have a place, and
 * chooses where a new entry goes. The full order is built in three passes: stored entries are
 * copied while widgets are expanded or dropped, missing fixed entries are added, and widgets still
 * without a place come last. A set of placed ids runs through the passes and keeps each widget to
 * one entry.
 */
#include "Dock/Core/DockOrder.h"

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>
#include <set>

namespace harbex {

namespace {

using Entries = std::vector<std::string>;

// Gives nothing both for another prefix and for a rest that is not a UUID, so callers that must
// tell the two apart test the prefix themselves.
std::optional<UUID> idAfter(std::string_view prefix, std::string_view entry) {
    if (!entry.starts_with(prefix))
        return std::nullopt;
    return UUID::parse(entry.substr(prefix.size()));
}

bool contains(const Entries& entries, std::string_view entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

std::vector<UUID> storedWidgetIDs() {
    std::vector<UUID> ids;
    for (const auto& configuration :
         WidgetConfiguration::list(WidgetSettings::dockWidgets.data(*UserDefaults::standard())))
        ids.push_back(configuration.id);
    return ids;
}

// The profile switcher, the launcher, the recent apps and the Trash each have
// a place in the order even when it was never stored.
void addMissingFixedEntries(Entries& result) {
    // The order of these steps matters. The launcher goes right after the profile switcher and the
    // Trash right after the recent apps, so each neighbour must be in the list before it is
    // searched for; stepping past end() would be invalid.
    if (!contains(result, DockEntry::profile))
        result.insert(result.begin(), std::string(DockEntry::profile));
    if (!contains(result, DockEntry::launcher)) {
        auto profile = std::find(result.begin(), result.end(), DockEntry::profile);
        result.insert(profile + 1, std::string(DockEntry::launcher));
    }
    if (!contains(result, DockEntry::recents)) {
        // The search runs backwards, and base() of the match is the position just after it. With
        // "/A", "/B" and the Trash stored, the recent apps land between "/B" and the Trash.
        auto last =
            std::find_if(result.rbegin(), result.rend(), [](const std::string& e) { return DockEntry::isPlaced(e); });
        result.insert(last == result.rend() ? result.end() : last.base(), std::string(DockEntry::recents));
    }
    if (!contains(result, DockEntry::trash)) {
        auto recents = std::find(result.begin(), result.end(), DockEntry::recents);
        result.insert(recents + 1, std::string(DockEntry::trash));
    }
}

} // namespace

std::string DockEntry::widget(const UUID& id) { return std::string(widgetPrefix) + id.uuidString(); }
std::string DockEntry::folder(const UUID& id) { return std::string(folderPrefix) + id.uuidString(); }
std::string DockEntry::newSeparator() { return std::string(separatorPrefix) + UUID::random().uuidString(); }
std::optional<UUID> DockEntry::widgetID(std::string_view entry) { return idAfter(widgetPrefix, entry); }
std::optional<UUID> DockEntry::folderID(std::string_view entry) { return idAfter(folderPrefix, entry); }

bool DockEntry::isPlaced(std::string_view entry) {
    return entry.starts_with("/") || entry.starts_with(separatorPrefix) || entry.starts_with(folderPrefix);
}

Entries DockOrder::full(const Entries& entries, const std::optional<std::vector<UUID>>& widgetIDs) {
    // Absent ids mean the stored widgets, whereas an empty list means there are none and drops
    // every entry with a readable widget id.
    const std::vector<UUID> widgets = widgetIDs ? *widgetIDs : storedWidgetIDs();
    const std::set<UUID> known(widgets.begin(), widgets.end());
    std::set<UUID> placed;
    Entries result;

    for (const auto& entry : entries) {
        if (entry == DockEntry::widgets) {
            for (const auto& id : widgets) {
                const std::string own = DockEntry::widget(id);
                // A widget with an entry of its own anywhere in the list keeps that place, even
                // when it comes after the placeholder. The placed test makes a second placeholder
                // add nothing.
                if (placed.contains(id) || contains(entries, own))
                    continue;
                result.push_back(own);
                placed.insert(id);
            }
            continue;
        }
        if (entry.starts_with(DockEntry::widgetPrefix)) {
            auto id = DockEntry::widgetID(entry);
            // An entry with the widget prefix but no readable id cannot be matched to a widget, so
            // it stays as it is.
            if (!id) {
                result.push_back(entry);
                continue;
            }
            // A widget that is gone, or a second entry for the same one, drops out.
            if (known.contains(*id) && !placed.contains(*id)) {
                result.push_back(entry);
                placed.insert(*id);
            }
            continue;
        }
        result.push_back(entry);
    }

    addMissingFixedEntries(result);

    Entries unplaced;
    for (const auto& id : widgets) {
        if (!placed.contains(id))
            unplaced.push_back(DockEntry::widget(id));
    }
    if (!unplaced.empty()) {
        // Leftover widgets follow the last widget entry in their own order, or go to the end when
        // there is none. If W1 is followed by "/A", a new W2 lands between them.
        auto lastWidget = std::find_if(result.rbegin(), result.rend(),
                                       [](const std::string& e) { return e.starts_with(DockEntry::widgetPrefix); });
        result.insert(lastWidget == result.rend() ? result.end() : lastWidget.base(), unplaced.begin(), unplaced.end());
    }
    return result;
}

Entries DockOrder::inserting(const std::string& entry, Entries entries) {
    // Anything but a separator goes right before the Trash. A separator skips this step and goes
    // after the last app, folder or separator, so it does not end up behind the recent apps when
    // those follow the placed entries.
    if (!entry.starts_with(DockEntry::separatorPrefix)) {
        auto trash = std::find(entries.begin(), entries.end(), DockEntry::trash);
        if (trash != entries.end()) {
            entries.insert(trash, entry);
            return entries;
        }
    }
    // Also reached by other entries when the list has no Trash.
    auto last =
        std::find_if(entries.rbegin(), entries.rend(), [](const std::string& e) { return DockEntry::isPlaced(e); });
    if (last != entries.rend()) {
        entries.insert(last.base(), entry);
        return entries;
    }
    auto recents = std::find(entries.begin(), entries.end(), DockEntry::recents);
    entries.insert(recents, entry); // at the end when there is no "item:recents"
    return entries;
}

} // namespace harbex
