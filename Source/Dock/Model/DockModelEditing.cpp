/*
 * Carries out the edits a user makes to the dock: entries and separators, widgets, the active
 * profile, and the order of tiles during a drag. An edit copies the current list, changes the copy
 * and hands it back whole. Entry lists go back through writeActiveEntries, while widget lists go
 * through saveWidgets, which publishes and then stores them. Edits such as pinning and adding ask
 * refuseWhenLocked before they change anything. A drag joins both kinds, since movePinned works on
 * one order that holds the entries together with the widget ids.
 */
#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockOrder.h"
#include "Dock/Model/AppDisplayCache.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/DockSprings.h"
#include "Dock/Widgets/DockWidgetKind.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppBundle.h"

#include <algorithm>
#include <mutex>

namespace harbex {

namespace {

std::mutex encoderMutex;
// Hold encoderMutex while using the returned reference. An empty function means the built-in
// encoding is used.
std::function<Expected<std::string>(const std::vector<WidgetConfiguration>&)>& widgetEncoder() {
    static std::function<Expected<std::string>(const std::vector<WidgetConfiguration>&)> encoder;
    return encoder;
}

bool contains(const std::vector<std::string>& list, const std::string& entry) {
    return std::find(list.begin(), list.end(), entry) != list.end();
}

} // namespace

// The bulk change begins before the refresh, so isBulkChange is already true while the tiles are
// being replaced. With `announce` set, the profile is announced even if it was active already and
// nothing changed.
void DockModel::switchProfile(const UUID& id, bool announce) {
    if (id != profiles.activeID.get()) {
        beginBulkChange();
        ui::withAnimation(DockSprings::entryEdit(), [&] {
            profiles.activate(id);
            refresh();
        });
    }
    if (announce)
        profileAnnouncements.emit(profiles.active());
}

// Cancelling the earlier timer makes overlapping changes extend the window: with calls at 0 s and
// 0.5 s the flag drops at 1.3 s, not at 0.8 s.
void DockModel::beginBulkChange() {
    isBulkChange = true;
    bulkChangeEnd.cancel();
    bulkChangeEnd = later(bulkChangeWindow, [](DockModel& model) { model.isBulkChange = false; });
}

void DockModel::pin(const std::string& url) {
    const std::string appPath = FileSystem::standardizedPath(url);
    if (!isApplicationPath(appPath))
        return;
    // The notice for an app already present comes ahead of the lock check, so it appears in a
    // locked dock too.
    auto entries = activeEntries();
    if (contains(entries, appPath)) {
        DockNotices::post(DockNotice{UUID::random(), "“" + AppDisplayCache::name(appPath) + "” is already in the Dock",
                                     std::nullopt});
        return;
    }
    if (refuseWhenLocked())
        return;
    // An app held in one of the dock's folders is taken out of that folder instead of getting an
    // entry inserted beside it.
    for (const auto& entry : entries) {
        auto folder = folders.folder(entry);
        if (folder && folder->apps() && contains(*folder->apps(), appPath)) {
            takeOut(appPath, entry);
            return;
        }
    }
    writeActiveEntries(DockOrder::inserting(appPath, entries));
}

void DockModel::setPinned(bool pinned, const DizeDoem& item) {
    // This check must stay ahead of toggle, which is told no direction: without it, a request to
    // pin a pinned item could unpin it.
    if (contains(activeEntries(), item.id) == pinned)
        return;
    if (item.id == DockProfile::finderPath())
        return;
    if (refuseWhenLocked())
        return;
    profiles.toggle(item.id, profiles.activeID.get());
    refresh();
}

void DockModel::removeFromDock(const std::string& id) {
    if (id.starts_with(DockEntry::folderPrefix)) {
        removeFolder(id);
        return;
    }
    if (auto widget = DockEntry::widgetID(id)) {
        removeWidget(*widget);
        return;
    }
    // Return right after setPinned: its refresh may replace the list this loop is walking. An id
    // that matches no item does nothing.
    for (const auto& item : items.get()) {
        if (item.id == id) {
            setPinned(false, item);
            return;
        }
    }
}

void DockModel::addSeparator(const std::optional<std::string>& after) {
    if (refuseWhenLocked())
        return;
    const std::string token = DockEntry::newSeparator();
    auto entries = activeEntries();
    // With entries A, B and `after` A the result is A, separator, B. No `after`, or one that is
    // not an entry, leaves the place to DockOrder.
    auto at = after ? std::find(entries.begin(), entries.end(), *after) : entries.end();
    if (at != entries.end())
        entries.insert(at + 1, token);
    else
        entries = DockOrder::inserting(token, entries);
    ui::withAnimation(DockSprings::entryEdit(), [&] { writeActiveEntries(entries); });
}

void DockModel::removeSeparator(const std::string& id) {
    if (refuseWhenLocked())
        return;
    auto entries = activeEntries();
    std::erase(entries, id);
    ui::withAnimation(DockSprings::entryEdit(), [&] { writeActiveEntries(entries); });
}

void DockModel::addWidget(DockWidgetKind kind, std::optional<WidgetSize> size, std::optional<WidgetStyle> style) {
    if (refuseWhenLocked())
        return;
    WidgetConfiguration configuration;
    configuration.id = UUID::random();
    configuration.kind = kind;
    configuration.size = size ? *size : defaultSize(kind);
    configuration.order = 0;
    configuration.isEnabled = true;
    configuration.style = style;
    configuration.layoutVersion = 2;
    auto list = widgets.get();
    list.push_back(configuration);
    saveWidgets(list);
}

void DockModel::removeWidget(const UUID& id) {
    if (refuseWhenLocked())
        return;
    auto list = widgets.get();
    std::erase_if(list, [&](const WidgetConfiguration& c) { return c.id == id; });
    saveWidgets(list);
}

void DockModel::replaceWidget(const UUID& id, DockWidgetKind kind) {
    auto list = widgets.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const WidgetConfiguration& c) { return c.id == id; });
    // Checked before the lock, so a replacement that would change nothing is never refused.
    if (it == list.end() || it->kind == kind)
        return;
    if (refuseWhenLocked())
        return;
    // Id, size, order and enabled state carry over, so the new kind takes the old one's slot; the
    // style does not carry over.
    WidgetConfiguration replacement;
    replacement.id = it->id;
    replacement.kind = kind;
    replacement.size = it->size;
    replacement.order = it->order;
    replacement.isEnabled = it->isEnabled;
    replacement.sizedAt = it->sizedAt;
    replacement.layoutVersion = 2;
    *it = replacement;
    saveWidgets(list);
}

// An id that is not in the list changes no widget, yet the list is still published and stored.
void DockModel::updateWidget(const WidgetConfiguration& configuration) {
    auto list = widgets.get();
    for (auto& existing : list) {
        if (existing.id == configuration.id)
            existing = configuration;
    }
    saveWidgets(list);
}

Expected<std::string> DockModel::encodeWidgets(const std::vector<WidgetConfiguration>& list) {
    std::function<Expected<std::string>(const std::vector<WidgetConfiguration>&)> encoder;
    {
        // The encoder is copied under the lock and called outside it, so it may itself call
        // setWidgetEncoderForTesting without deadlocking.
        std::lock_guard lock(encoderMutex);
        encoder = widgetEncoder();
    }
    if (encoder)
        return encoder(list);
    try {
        return WidgetConfiguration::encodeList(list);
    } catch (const std::exception& error) {
        return makeError(std::string("The dock widgets could not be encoded: ") + error.what());
    }
}

void DockModel::setWidgetEncoderForTesting(
    std::function<Expected<std::string>(const std::vector<WidgetConfiguration>&)> encoder) {
    std::lock_guard lock(encoderMutex);
    widgetEncoder() = std::move(encoder);
}

void DockModel::saveWidgets(const std::vector<WidgetConfiguration>& list) {
    ui::withAnimation(DockSprings::widgetList(), [&] { widgets = list; });
    auto encoded = encodeWidgets(list);
    // Storing nothing would bring back the default widgets at the next read:
    // the stored list stays as it was instead.
    if (!encoded)
        return;
    WidgetSettings::dockWidgets.set(*UserDefaults::standard(), PlistValue::Data(encoded->begin(), encoded->end()));
}

void DockModel::setEmerging(const std::string& anchor, const std::set<std::string>& apps) {
    emerging = EmergingApps{anchor, apps};
    // The timer clears only its own setting. If the same apps are set at 0 s and 0.5 s, the first
    // timer finds a newer stamp at 0.8 s and leaves them; the second clears them at 1.3 s.
    const std::uint64_t stamp = emergingStamp = ++lastStamp;
    later(0.8, [stamp](DockModel& model) {
        if (model.emergingStamp == stamp && model.emerging.get())
            model.emerging = std::nullopt;
    });
}

// Repeated reports over one target must move the tile only once, because a second move undoes the
// first: A over B turns A, B, C into B, A, C, and again into A, B, C.
void DockModel::reorderOnce(const std::string& id, const std::string& target) {
    if (reorderedOver == target)
        return;
    reorderedOver = target;
    ui::withAnimation(DockSprings::dragReorder(), [&] { movePinned(id, target); });
}

void DockModel::movePinned(const std::string& id, const std::string& target) {
    if (id == target || id == DockProfile::finderPath())
        return;
    if (!id.starts_with("/") && !id.starts_with(DockEntry::folderPrefix) && !id.starts_with(DockEntry::widgetPrefix))
        return;
    if (DockNotices::isLayoutLocked())
        return;
    std::vector<UUID> widgetIDs;
    for (const auto& widget : widgets.get())
        widgetIDs.push_back(widget.id);
    const auto full = DockOrder::full(activeEntries(), widgetIDs);
    auto list = full;
    // A target outside the order, such as a running app without an entry, moves nothing. A missing
    // `id`, by contrast, is inserted, which is how a drag can add an entry.
    const auto targetAt = std::find(list.begin(), list.end(), target);
    if (targetAt == list.end())
        return;
    const auto targetIndex = targetAt - list.begin();
    bool removedBefore = false;
    if (auto at = std::find(list.begin(), list.end(), id); at != list.end()) {
        // A tile moving right lands after the target, one moving left lands before it. In A, B, C,
        // D, A over C gives B, C, A, D, and D over B gives A, D, B, C.
        removedBefore = at - list.begin() < targetIndex;
        list.erase(at);
    }
    // Erasing shifts the entries and invalidates the earlier iterator, so the target is looked up
    // again.
    auto again = std::find(list.begin(), list.end(), target);
    if (again == list.end())
        return;
    auto index = static_cast<std::size_t>(again - list.begin()) + (removedBefore ? 1 : 0);
    index = std::min(index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), id);
    if (list == full)
        return;
    writeActiveEntries(list);
    refresh();
}

} // namespace harbex
