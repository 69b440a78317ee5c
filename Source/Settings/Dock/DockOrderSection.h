#pragma once

#include "Dock/Core/DockProfile.h"
#include "Dock/Widgets/WidgetConfiguration.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The "Pinned Apps & Widgets" list of the Items page: one profile's entries as
// the dock shows them, edited in place. Every change is written at once (the
// entries to the profile store, widgets to "dockWidgets", the launcher tile to
// "showLauncher"); the section keeps only which profile it edits and which row
// is selected. Every change is refused while the layout is locked.
class DockOrderSection {
public:
    enum class Kind { launcher, recents, trash, widget, separator, folder, finder, path };

    // The profile picked in the header; none follows the active profile.
    std::optional<UUID> chosen;
    // The entry of the selected row.
    std::optional<std::string> selected;

    DockProfile profile() const;
    std::vector<WidgetConfiguration> widgets() const;
    // The full order the dock shows for the profile.
    std::vector<std::string> order() const;
    // `order` without the profile switcher, which is never listed.
    std::vector<std::string> rows() const;

    Kind kind(const std::string& entry) const;
    std::optional<WidgetConfiguration> widget(const std::string& entry) const;
    bool canRemove(const std::string& entry) const;
    std::string removeHelp() const;
    std::string title(const std::string& entry) const;
    // The secondary text of a widget or folder row, else none.
    std::optional<std::string> detail(const std::string& entry) const;
    // The widget kinds the plus menu offers.
    std::vector<DockWidgetKind> offeredWidgetKinds() const;
    static bool showsLauncher();

    // The paths an open panel returned, in its order: apps only, no duplicates,
    // none inside the list's app folders, never the Finder. Selects the first added.
    void addApplications(const std::vector<std::string>& paths);
    // A folder or file chosen in the open panel; an existing Finder folder of the list is selected instead.
    void addFolder(const std::string& path);
    void addSeparator();
    void addWidget(DockWidgetKind kind);
    void setShown(const std::string& entry, bool shown);
    void remove(const std::optional<std::string>& entry);
    // The drag model's move: rows moved from `offsets` to before `destination`.
    void move(const std::vector<std::size_t>& offsets, std::size_t destination);
    // Picking a profile in the header.
    void choose(const UUID& id);
    // Drops a selection the rows no longer hold.
    void forgetStaleSelection();

private:
    static bool refusedWhileLocked();
    void setOrder(const std::vector<std::string>& list);
    static void saveWidgets(const std::vector<WidgetConfiguration>& list);
};

} // namespace harbex
