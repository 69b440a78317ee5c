/*
 * Compares two dock layouts and names the step from the first to the second in a short title such
 * as "Move Dock". sameLayout and describe rest on the same four comparisons: pinned lists, widget
 * shapes, settings and folders. describe finds which of them differ and hands the work to
 * describeFolders, describeWidgets, describeSettings or describeList, where `a` is the state
 * before and `b` the state after. Those helpers try the specific titles first and end in a general
 * one, so the order of their tests decides the wording.
 */
#include "Dock/Profiles/DockLayoutState.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Model/AppDisplayCache.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace harbex {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// What counts as a change to a folder: its name, then its apps in order or its Finder path.
// Anything else, such as `origin`, can change without the folders being seen as different.
std::vector<std::string> signature(const DockFolder& folder) {
    std::vector<std::string> result{folder.name};
    if (const auto* apps = folder.apps())
        result.insert(result.end(), apps->begin(), apps->end());
    else if (const auto* finder = folder.finder())
        result.push_back(finder->path);
    else
        result.emplace_back();
    return result;
}

// An empty list stands for a folder without apps, so describeFolders can compare two folders
// without asking their kind first.
std::vector<std::string> appsOf(const DockFolder& folder) {
    if (const auto* apps = folder.apps())
        return *apps;
    return {};
}

std::string widgetTitle(DockWidgetKind kind) { return std::string(title(kind)); }

} // namespace

// The settings that belong to a layout. describeSettings looks at these keys alone, and
// isPositionKey takes each of them for a position except the last two. A new setting that does not
// place the dock must be excluded there as well, or changing it would read "Move Dock".
const SettingKeys& DockLayoutState::settingDeclarations() {
    static const SettingKeys declarations{&DockSettings::dockMode,          &DockSettings::dockPlacement,
                                          &DockSettings::freePosition,      &DockSettings::freePlacement,
                                          &DockSettings::freeAnchorX,       &DockSettings::freeAnchorY,
                                          &DockSettings::moveBesideMacDock, &DockSettings::positionOffsets,
                                          &DockSettings::showLauncher,      &DockSettings::showProfileSwitcher};
    return declarations;
}

const std::vector<std::string>& DockLayoutState::settingsKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> names;
        for (const SettingKey* setting : settingDeclarations())
            names.push_back(setting->key());
        return names;
    }();
    return keys;
}

bool DockLayoutState::isPositionKey(const std::string& key) {
    const auto& keys = settingsKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end() && key != DockSettings::showLauncher.name &&
           key != DockSettings::showProfileSwitcher.name;
}

// Looks only at profiles that both states hold, so adding or deleting a profile is not a change
// here. A different order within a list is one.
std::vector<UUID> DockLayoutState::changedProfiles(const DockLayoutState& other) const {
    std::vector<UUID> result;
    for (const auto& [id, list] : pinned) {
        auto found = other.pinned.find(id);
        if (found != other.pinned.end() && found->second != list)
            result.push_back(id);
    }
    // Sorting by text gives callers a fixed order, whatever order `pinned` is walked in.
    std::sort(result.begin(), result.end(),
              [](const UUID& a, const UUID& b) { return a.uuidString() < b.uuidString(); });
    return result;
}

// Keeps only the widget fields that shape the layout, in dock order. Reordering widgets therefore
// makes the shapes differ, while a change to any other field of a widget does not.
std::vector<DockLayoutState::WidgetShape> DockLayoutState::widgetShapes() const {
    std::vector<WidgetShape> shapes;
    for (const auto& widget : widgets)
        shapes.push_back({widget.id, widget.kind, widget.size, widget.isEnabled});
    return shapes;
}

bool DockLayoutState::foldersDiffer(const DockLayoutState& other) const {
    // The signatures are keyed by id, so a folder present in only one state also counts as a
    // difference.
    auto signatures = [](const std::map<UUID, DockFolder>& folders) {
        std::map<UUID, std::vector<std::string>> result;
        for (const auto& [id, folder] : folders)
            result[id] = signature(folder);
        return result;
    };
    return signatures(folders) != signatures(other.folders);
}

bool DockLayoutState::sameLayout(const DockLayoutState& other) const {
    return changedProfiles(other).empty() && widgetShapes() == other.widgetShapes() && settings == other.settings &&
           !foldersDiffer(other);
}

std::string DockLayoutState::describe(const DockLayoutState& a, const DockLayoutState& b,
                                      const std::optional<std::string>& dragged) {
    const auto profiles = a.changedProfiles(b);
    const bool shapesDiffer = a.widgetShapes() != b.widgetShapes();
    const bool settingsDiffer = a.settings != b.settings;
    // Folders are tested first because grouping tiles can change a pinned list too; the later
    // tests would then title it as a plain list change. `profiles` goes along so that
    // describeFolders can look into those lists.
    if (a.foldersDiffer(b))
        return describeFolders(a, b, profiles);
    if (shapesDiffer && profiles.empty() && !settingsDiffer) {
        std::optional<UUID> widget;
        // "widget:" is 7 characters long and the rest is the id. Any other dragged entry leaves
        // `widget` empty.
        if (dragged && startsWith(*dragged, "widget:"))
            widget = UUID::parse(dragged->substr(7));
        return describeWidgets(a.widgetShapes(), b.widgetShapes(), widget);
    }
    if (shapesDiffer)
        return "Change Dock Layout";
    if (settingsDiffer && profiles.empty())
        return describeSettings(a.settings, b.settings);
    if (settingsDiffer)
        return "Change Dock Layout";
    // Here only pinned lists can differ. Several changed profiles, or none, get the general title
    // below.
    if (profiles.size() == 1) {
        auto listIn = [&](const DockLayoutState& state) {
            auto found = state.pinned.find(profiles[0]);
            return found == state.pinned.end() ? std::vector<std::string>{} : found->second;
        };
        return describeList(listIn(a), listIn(b), dragged, b.widgets);
    }
    return "Change Dock Layout";
}

// Compares by membership first: [x, y] to [x, y, z] adds only z and reads "Keep z in Dock", while
// swapping y for z has one added and one removed and reads "Change Dock". When nothing was added
// or removed, the order is what is left to describe, and `dragged` helps to tell which entry
// moved.
std::string DockLayoutState::describeList(const std::vector<std::string>& a, const std::vector<std::string>& b,
                                          const std::optional<std::string>& dragged,
                                          const std::vector<WidgetConfiguration>& widgets) {
    std::vector<std::string> added, removed;
    for (const auto& entry : b)
        if (!contains(a, entry))
            added.push_back(entry);
    for (const auto& entry : a)
        if (!contains(b, entry))
            removed.push_back(entry);
    if (added.size() == 1 && removed.empty())
        return startsWith(added[0], "separator:") ? "Add Separator" : "Keep " + name(added[0], widgets) + " in Dock";
    if (added.empty() && removed.size() == 1)
        return startsWith(removed[0], "separator:") ? "Remove Separator" : "Remove " + name(removed[0], widgets);
    if (added.empty() && removed.empty()) {
        if (auto entry = moved(a, b, dragged))
            return "Move " + name(*entry, widgets);
        return "Rearrange Dock";
    }
    return "Change Dock";
}

std::string DockLayoutState::describeSettings(const std::map<std::string, PlistValue>& a,
                                              const std::map<std::string, PlistValue>& b) {
    std::vector<std::string> changed;
    for (const auto& key : settingsKeys()) {
        auto inA = a.find(key), inB = b.find(key);
        // A key stored in only one state counts as changed, even if the stored value equals the
        // setting's default.
        const bool differ =
            (inA == a.end()) != (inB == b.end()) || (inA != a.end() && inB != b.end() && !(inA->second == inB->second));
        if (differ)
            changed.push_back(key);
    }
    // Dragging the bar can change several keys at once, such as both anchors, and still reads as
    // one move. A single other key among them leads to the general title.
    if (std::all_of(changed.begin(), changed.end(), isPositionKey))
        return "Move Dock";
    auto isFalse = [&](const std::string& key) {
        auto found = b.find(key);
        // Only a stored false reads as removal; a key missing from `b` counts as shown.
        return found != b.end() && found->second.asBool() == std::optional<bool>(false);
    };
    // The list must hold exactly this key, so changing the launcher and the profile switcher
    // together gets the general title.
    if (changed == std::vector<std::string>{DockSettings::showLauncher.name})
        return isFalse(DockSettings::showLauncher.name) ? "Remove Tilegrove" : "Show Tilegrove";
    if (changed == std::vector<std::string>{DockSettings::showProfileSwitcher.name})
        return isFalse(DockSettings::showProfileSwitcher.name) ? "Remove Profile" : "Show Profile";
    return "Change Dock Layout";
}

// Widgets are matched by id, so one whose kind changed in place is a replacement, not a removal
// and an addition.
std::string DockLayoutState::describeWidgets(const std::vector<WidgetShape>& a, const std::vector<WidgetShape>& b,
                                             const std::optional<UUID>& dragged) {
    auto holds = [](const std::vector<WidgetShape>& list, const UUID& id) {
        return std::any_of(list.begin(), list.end(), [&](const WidgetShape& shape) { return shape.id == id; });
    };
    std::vector<WidgetShape> added, removed;
    for (const auto& shape : b)
        if (!holds(a, shape.id))
            added.push_back(shape);
    for (const auto& shape : a)
        if (!holds(b, shape.id))
            removed.push_back(shape);
    if (added.size() == 1 && removed.empty())
        return "Add " + widgetTitle(added[0].kind) + " Widget";
    if (added.empty() && removed.size() == 1)
        return "Remove " + widgetTitle(removed[0].kind) + " Widget";
    if (!added.empty() || !removed.empty())
        return "Change Widgets";
    for (const auto& now : b) {
        // Both lists hold the same ids by now, since any added or removed one has returned above,
        // so the search finds a match.
        const auto& before = *std::find_if(a.begin(), a.end(), [&](const WidgetShape& s) { return s.id == now.id; });
        // The first widget in the new order that differs gives the title, and kind goes before
        // size and size before visibility. A widget that changed both kind and size reads
        // "Replace", with the name of its old kind.
        if (before.kind != now.kind)
            return "Replace " + widgetTitle(before.kind) + " Widget";
        if (before.size != now.size)
            return "Resize " + widgetTitle(now.kind) + " Widget";
        if (before.isEnabled != now.isEnabled)
            return (now.isEnabled ? "Show " : "Hide ") + widgetTitle(now.kind) + " Widget";
    }
    // No widget changed by itself, so only the order can differ, and the ids alone are enough to
    // find the one that moved.
    std::vector<UUID> idsA, idsB;
    for (const auto& shape : a)
        idsA.push_back(shape.id);
    for (const auto& shape : b)
        idsB.push_back(shape.id);
    if (auto id = moved(idsA, idsB, dragged)) {
        auto shape = std::find_if(b.begin(), b.end(), [&](const WidgetShape& s) { return s.id == *id; });
        if (shape != b.end())
            return "Move " + widgetTitle(shape->kind) + " Widget";
    }
    return "Rearrange Widgets";
}

// Looks for a new folder, then a missing one, then a changed one, and the first found gives the
// title even if others changed too.
std::string DockLayoutState::describeFolders(const DockLayoutState& a, const DockLayoutState& b,
                                             const std::vector<UUID>& profiles) {
    for (const auto& [id, folder] : b.folders) {
        if (a.folders.count(id))
            continue;
        // Tested before the Finder check, so a folder with an `origin` reads "Keep" whichever kind
        // it is.
        if (folder.origin)
            return "Keep " + folder.name + " in Dock";
        if (folder.finder())
            return "Add " + folder.name + " Folder";
        return "Make Folder";
    }
    for (const auto& [id, folder] : a.folders) {
        if (b.folders.count(id))
            continue;
        if (folder.finder())
            return "Remove " + folder.name + " Folder";
        // Tells ungrouping from removal by where the apps went. If a folder of x and y goes and a
        // list turns from [folder, z] into [x, y, z], x is newly pinned and the title is
        // "Ungroup"; if only [z] is left, it is "Remove".
        for (const auto& profile : profiles) {
            auto before = a.pinned.find(profile), after = b.pinned.find(profile);
            if (before == a.pinned.end() || after == b.pinned.end())
                continue;
            for (const auto& app : *folder.apps())
                if (!contains(before->second, app) && contains(after->second, app))
                    return "Ungroup " + folder.name;
        }
        return "Remove " + folder.name + " Folder";
    }
    for (const auto& [id, now] : b.folders) {
        // at() finds the id because the loops above return as soon as a folder exists in only one
        // state.
        const DockFolder& old = a.folders.at(id);
        const auto *oldFinder = old.finder(), *newFinder = now.finder();
        // Covers a folder that became a Finder folder or stopped being one, as well as a new path.
        // It goes before the name test, so a folder with both a new path and a new name reads
        // "Locate".
        if ((oldFinder != nullptr) != (newFinder != nullptr) ||
            (oldFinder && newFinder && oldFinder->path != newFinder->path))
            return "Locate " + now.name + " Folder";
        if (old.name != now.name)
            return "Rename " + now.name + " Folder";
        if (appsOf(old) != appsOf(now))
            return "Change " + now.name + " Folder";
    }
    return "Change Folders";
}

// Turns a dock entry into the words a title uses. Prefixed entries are handled first, since the
// end of this method treats what is left as a path.
std::string DockLayoutState::name(const std::string& entry, const std::vector<WidgetConfiguration>& widgets) {
    static const std::map<std::string, std::string> items{{"item:profile", "Profile"},
                                                          {"item:launcher", "Tilegrove"},
                                                          {"item:recents", "Open Apps"},
                                                          {"item:trash", "Trash"},
                                                          {"item:widgets", "Widgets"}};
    if (auto found = items.find(entry); found != items.end())
        return found->second;
    if (startsWith(entry, "widget:")) {
        if (auto id = UUID::parse(entry.substr(7))) {
            for (const auto& widget : widgets)
                if (widget.id == *id)
                    return widgetTitle(widget.kind) + " Widget";
        }
    }
    if (startsWith(entry, "separator:"))
        return "Separator";
    if (startsWith(entry, "folder:"))
        return "Folder";
    // A desktop entry by its own name ("Mousepad"), never its file's.
    if (entry.ends_with(".desktop"))
        return AppDisplayCache::displayName(entry);
    std::string display = std::filesystem::path(entry).filename().string();
    // A path ending in a slash has an empty filename: "/Apps/Foo.app/" gives "Foo.app" through its
    // parent path, and then "Foo".
    if (display.empty())
        display = std::filesystem::path(entry).parent_path().filename().string();
    // The length test keeps an entry named just ".app" from becoming an empty name.
    if (display.size() > 4 && display.ends_with(".app"))
        display.resize(display.size() - 4);
    return display;
}

} // namespace harbex
