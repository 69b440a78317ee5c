/*
 * Backs the settings list in which the Dock's entries are added, removed and reordered. Entries
 * are strings: an application is its path, other things are tokens that kind() tells apart. Reads
 * go to the stores and user defaults afresh, so nothing is cached between calls, and edits take a
 * copy of a list, change it and write it back whole through setOrder() or saveWidgets(). Those two
 * do not look at the layout lock, so an edit must test it before calling them.
 */
#include "Settings/Dock/DockOrderSection.h"

#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockOrder.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Model/AppDisplayCache.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockProfileStore.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppBundle.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "UI/View.h"

#include <algorithm>
#include <set>

namespace harbex {

namespace {

ui::Animation listSpring() { return ui::Animation::spring(0.5, 0.85); }

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

std::string capitalized(std::string_view text) {
    std::string result(text);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes of non-ASCII text can be.
    if (!result.empty())
        result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result;
}

} // namespace

// Falls back to the active profile when none is chosen or the chosen one is no longer in the
// store.
DockProfile DockOrderSection::profile() const {
    const auto& store = DockProfileStore::shared();
    if (chosen) {
        for (const auto& p : store.profiles.get()) {
            if (p.id == *chosen)
                return p;
        }
    }
    return store.active();
}

// Decoded from user defaults on each call. The result is a copy, so changes to it count only after
// saveWidgets().
std::vector<WidgetConfiguration> DockOrderSection::widgets() const {
    return WidgetConfiguration::list(WidgetSettings::dockWidgets.data(*UserDefaults::standard()));
}

// Widgets are stored apart from the profile's pinned paths, so their ids are handed over to be
// merged into the order.
std::vector<std::string> DockOrderSection::order() const {
    std::vector<UUID> ids;
    for (const auto& w : widgets())
        ids.push_back(w.id);
    return DockOrder::full(profile().pinnedPaths, ids);
}

// The profile entry is not shown as a row. Indices into this list therefore differ from indices
// into order(), and move() has to put the entry back.
std::vector<std::string> DockOrderSection::rows() const {
    auto list = order();
    std::erase(list, std::string(DockEntry::profile));
    return list;
}

// Empty both for an entry that is not a widget token and for a token whose widget has been
// deleted.
std::optional<WidgetConfiguration> DockOrderSection::widget(const std::string& entry) const {
    const auto id = DockEntry::widgetID(entry);
    if (!id)
        return std::nullopt;
    for (const auto& w : widgets()) {
        if (w.id == *id)
            return w;
    }
    return std::nullopt;
}

// Widgets and folders count as such only while their record exists; a token whose record is gone
// falls through to Kind::path.
DockOrderSection::Kind DockOrderSection::kind(const std::string& entry) const {
    if (entry == DockEntry::launcher)
        return Kind::launcher;
    if (entry == DockEntry::recents)
        return Kind::recents;
    if (entry == DockEntry::trash)
        return Kind::trash;
    if (widget(entry))
        return Kind::widget;
    if (entry.starts_with(DockEntry::separatorPrefix))
        return Kind::separator;
    if (DockFolderStore::shared().folder(entry))
        return Kind::folder;
    if (entry == DockProfile::finderPath())
        return Kind::finder;
    return Kind::path;
}

bool DockOrderSection::showsLauncher() { return SettingValue::flag(DockSettings::showLauncher); }

bool DockOrderSection::canRemove(const std::string& entry) const {
    switch (kind(entry)) {
    // Removing the launcher means hiding it, so it can be removed only while it is shown.
    case Kind::launcher: return showsLauncher();
    case Kind::recents:
    case Kind::trash:
    case Kind::finder: return false;
    default: return true;
    }
}

std::string DockOrderSection::removeHelp() const {
    if (!selected)
        return "Select a row to remove it (or press Delete)";
    if (*selected == DockEntry::launcher)
        return "Hide the Tilegrove tile";
    if (canRemove(*selected))
        return "Remove the selected item from the Dock";
    // A selected row that cannot be removed, such as the Trash, gets the same hint as no
    // selection.
    return "Select a row to remove it (or press Delete)";
}

// The widget and folder lookups are dereferenced without a test because kind() returns those two
// kinds only after the same lookup succeeded. The member function hides the free title(), hence
// the harbex:: prefix.
std::string DockOrderSection::title(const std::string& entry) const {
    switch (kind(entry)) {
    case Kind::launcher: return "Tilegrove";
    case Kind::recents: return "Open Apps";
    case Kind::trash: return "Trash";
    case Kind::widget: return std::string(harbex::title(widget(entry)->kind));
    case Kind::separator: return "Separator";
    case Kind::folder: return DockFolderStore::shared().folder(entry)->name;
    case Kind::finder:
    case Kind::path: return AppDisplayCache::name(entry);
    }
    return entry;
}

// A Finder folder shows the name of its parent, which tells two folders of the same name apart:
// "/a/Work/Plans" gives "Work". Other folders show their number of apps, and entries that are
// neither widget nor folder have no detail.
std::optional<std::string> DockOrderSection::detail(const std::string& entry) const {
    if (const auto w = widget(entry)) {
        if (w->kind == DockWidgetKind::search)
            return std::nullopt;
        return capitalized(rawValue(w->size));
    }
    const auto folder = DockFolderStore::shared().folder(entry);
    if (!folder)
        return std::nullopt;
    if (const auto* finder = folder->finder())
        return FileSystem::lastPathComponent(FileSystem::deletingLastPathComponent(finder->path));
    // Relies on a folder's content being an app list whenever it is not a Finder folder.
    const auto count = folder->apps()->size();
    return count == 1 ? std::string("1 app") : std::to_string(count) + " apps";
}

std::vector<DockWidgetKind> DockOrderSection::offeredWidgetKinds() const { return DockWidgetKinds::addable(widgets()); }

// Also reports the attempt, so call it only when the user has really tried to change something. It
// comes first in the add methods, before anything is stored.
bool DockOrderSection::refusedWhileLocked() {
    if (!DockNotices::isLayoutLocked())
        return false;
    DockNotices::lockedAttempt();
    return true;
}

// Writes to the profile being shown, which need not be the active one.
void DockOrderSection::setOrder(const std::vector<std::string>& list) {
    ui::withAnimation(listSpring(), [&] { DockProfileStore::shared().setPinnedPaths(list, profile().id); });
}

void DockOrderSection::saveWidgets(const std::vector<WidgetConfiguration>& list) {
    ui::withAnimation(listSpring(), [&] {
        const std::string text = WidgetConfiguration::encodeList(list);
        WidgetSettings::dockWidgets.set(*UserDefaults::standard(),
                                        PlistValue(PlistValue::Data(text.begin(), text.end())));
    });
}

void DockOrderSection::addApplications(const std::vector<std::string>& paths) {
    if (refusedWhileLocked())
        return;
    const auto before = order();
    auto list = before;
    // Apps already inside a Dock folder count as present, so adding one again does not give it a
    // second tile.
    std::set<std::string> inFolders;
    for (const auto& entry : list) {
        if (!entry.starts_with(DockEntry::folderPrefix))
            continue;
        if (const auto folder = DockFolderStore::shared().folder(entry); folder && folder->apps())
            inFolders.insert(folder->apps()->begin(), folder->apps()->end());
    }
    for (const auto& chosenPath : paths) {
        if (!isApplicationPath(chosenPath))
            continue;
        // Paths are standardized before they are compared, otherwise two spellings of one path
        // would pass as two apps. The list grows inside the loop, so a path chosen twice is added
        // once.
        const std::string path = FileSystem::standardizedPath(chosenPath);
        if (contains(list, path) || inFolders.contains(path) || path == DockProfile::finderPath())
            continue;
        list = DockOrder::inserting(path, list);
    }
    // When everything chosen was already there, nothing is written and the selection stays.
    if (list == before)
        return;
    setOrder(list);
    // Selects the first new entry in Dock order, which need not be the first one chosen.
    for (const auto& entry : list) {
        if (!contains(before, entry)) {
            selected = entry;
            break;
        }
    }
}

void DockOrderSection::addFolder(const std::string& chosenPath) {
    if (refusedWhileLocked())
        return;
    const std::string path = FileSystem::standardizedPath(chosenPath);
    const auto list = order();
    for (const auto& entry : list) {
        if (!entry.starts_with(DockEntry::folderPrefix))
            continue;
        const auto folder = DockFolderStore::shared().folder(entry);
        // A folder already in the Dock is selected instead of being added twice.
        if (folder && folder->finder() && folder->finder()->path == path) {
            selected = entry;
            return;
        }
    }
    DockFolder folder;
    folder.id = UUID::random();
    folder.name = FileSystem::lastPathComponent(path);
    folder.content = FinderFolder::make(path);
    // The record is saved before its token enters the order; the other way round, kind() would
    // find no folder for the token and treat it as a path.
    DockFolderStore::shared().save(folder);
    const std::string token = DockEntry::folder(folder.id);
    setOrder(DockOrder::inserting(token, list));
    selected = token;
}

void DockOrderSection::addSeparator() {
    if (refusedWhileLocked())
        return;
    const std::string token = DockEntry::newSeparator();
    setOrder(DockOrder::inserting(token, order()));
    selected = token;
}

// Only the widget list is written, not the order: order() picks the new widget up through the ids
// it passes to DockOrder::full().
void DockOrderSection::addWidget(DockWidgetKind widgetKind) {
    if (refusedWhileLocked())
        return;
    WidgetConfiguration configuration;
    configuration.id = UUID::random();
    configuration.kind = widgetKind;
    configuration.size = defaultSize(widgetKind);
    configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
    auto list = widgets();
    list.push_back(configuration);
    saveWidgets(list);
    selected = DockEntry::widget(configuration.id);
}

// The setting written is showLauncher whatever the entry; the entry serves only to select the row
// once it is shown.
void DockOrderSection::setShown(const std::string& entry, bool shown) {
    if (refusedWhileLocked())
        return;
    ui::withAnimation(listSpring(), [&] { DockSettings::showLauncher.set(*UserDefaults::standard(), shown); });
    if (shown)
        selected = entry;
}

void DockOrderSection::remove(const std::optional<std::string>& entry) {
    // Tested before the lock, so trying to remove a fixed entry does not raise the notice about a
    // locked layout.
    if (!entry || !canRemove(*entry))
        return;
    if (refusedWhileLocked())
        return;
    // Each kind leaves by its own route: the launcher is hidden by its setting and keeps its place
    // in the order, a widget leaves the widget list, and everything else is erased from the order.
    if (*entry == DockEntry::launcher) {
        ui::withAnimation(listSpring(), [&] { DockSettings::showLauncher.set(*UserDefaults::standard(), false); });
    } else if (const auto w = widget(*entry)) {
        auto list = widgets();
        std::erase_if(list, [&](const WidgetConfiguration& c) { return c.id == w->id; });
        saveWidgets(list);
    } else {
        auto list = order();
        std::erase(list, *entry);
        setOrder(list);
    }
    if (selected == entry)
        selected.reset();
}

// Offsets index rows(), and destination is a gap counted before anything is taken out. For rows A
// B C D with offset 0 and destination 3, B and C are the staying rows before the gap, so insertAt
// is 2 and the result is B C A D. Several moved rows keep their relative order, and a destination
// past the end puts them last. A locked layout is refused without a notice here.
void DockOrderSection::move(const std::vector<std::size_t>& offsets, std::size_t destination) {
    if (DockNotices::isLayoutLocked())
        return;
    const auto current = rows();
    std::vector<std::string> moving, staying;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (std::find(offsets.begin(), offsets.end(), i) != offsets.end()) {
            moving.push_back(current[i]);
        } else {
            if (i < destination)
                ++insertAt;
            staying.push_back(current[i]);
        }
    }
    staying.insert(staying.begin() + static_cast<std::ptrdiff_t>(insertAt), moving.begin(), moving.end());
    // rows() left the profile entry out, and writing the list without it would drop it from the
    // stored order, so it returns to the front.
    if (contains(order(), std::string(DockEntry::profile)))
        staying.insert(staying.begin(), std::string(DockEntry::profile));
    setOrder(staying);
}

// The selection belonged to the rows of the previous profile, so it does not carry over.
void DockOrderSection::choose(const UUID& id) {
    chosen = id;
    selected.reset();
}

// For when rows change by another route than remove(), which clears the selection itself.
void DockOrderSection::forgetStaleSelection() {
    if (selected && !contains(rows(), *selected))
        selected.reset();
}

} // namespace harbex
