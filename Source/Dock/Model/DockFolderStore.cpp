/*
 * Holds the dock folders in memory, writes them to the user defaults and finds out in the
 * background which Finder folders can be reached. An edit changes the published map first and then
 * writes the whole map back. A check copies the Finder records, locates them on the store's own
 * queue and returns to the main thread, where the result updates the watchers and the unavailable
 * set. Volume notifications, activation, a timer and events on watched folders all lead to that
 * same check.
 */
#include "Dock/Model/DockFolderStore.h"

#include "Dock/Core/DockOrder.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/UnreadableSetting.h"
#include "Foundation/Json.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"

#include <algorithm>

namespace harbex {

namespace {

std::unique_ptr<DockFolderStore>& sharedStore() {
    static std::unique_ptr<DockFolderStore> store;
    return store;
}

// What a check brings back from the locating queue; its number tells the main thread whether a
// newer check has started since.
struct CheckResult {
    std::uint64_t check = 0;
    std::map<UUID, std::string> found;
    std::set<UUID> missing;
};

} // namespace

DockFolderStore& DockFolderStore::shared() {
    auto& store = sharedStore();
    // Made on first use. After resetShared() the next call builds a new store that loads the
    // defaults again, so a reference taken before the reset must not be used any more.
    if (!store)
        store.reset(new DockFolderStore());
    return *store;
}

void DockFolderStore::resetShared() { sharedStore().reset(); }

DockFolderStore::DockFolderStore() : self(std::make_shared<DockFolderStore*>(this)) {
    assertMainThread();
    load();
    // Callbacks hold this weak handle instead of the store itself. It expires when the destructor
    // resets self, so a late callback does nothing.
    std::weak_ptr<DockFolderStore*> weak = self;
    auto check = [weak](const Notification&) {
        if (auto store = weak.lock())
            (*store)->checkAvailability();
    };
    auto& workspace = Workspace::shared().notificationCenter;
    for (const char* name : {didMountNotification, didUnmountNotification, didRenameVolumeNotification})
        observers.push_back(workspace.observe(name, check, NotificationCenter::Delivery::mainQueue));
    observers.push_back(NotificationCenter::shared().observe(applicationDidBecomeActiveNotification, check,
                                                             NotificationCenter::Delivery::mainQueue));
    checkTimer = MainQueue::shared().scheduleRepeating(checkInterval, checkTolerance, [weak] {
        if (auto store = weak.lock())
            (*store)->checkAvailability();
    });
    // The first check goes through the main queue instead of running inside the constructor; until
    // its result arrives, no folder counts as unavailable.
    MainQueue::shared().post([weak] {
        if (auto store = weak.lock())
            (*store)->checkAvailability();
    });
}

DockFolderStore::~DockFolderStore() {
    self.reset(); // results still on their way find no store
    watchers.clear();
}

std::string DockFolderStore::encode(const std::map<UUID, DockFolder>& folders) {
    std::vector<const DockFolder*> sorted;
    for (const auto& [id, folder] : folders)
        sorted.push_back(&folder);
    // By the id's text, which is not the order of the bytes the map keeps.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const DockFolder* a, const DockFolder* b) { return a->id.uuidString() < b->id.uuidString(); });
    Json array = Json::array();
    for (const auto* folder : sorted)
        array.push_back(folder->toJson());
    return compactText(array);
}

Expected<std::map<UUID, DockFolder>> DockFolderStore::decode(std::string_view text) {
    auto document = parseJson(text);
    if (!document)
        return document.error();
    if (!document->is_array())
        return makeError("The dock folders could not be read: the value is not an array.");
    std::map<UUID, DockFolder> result;
    for (const auto& element : *document) {
        auto folder = DockFolder::fromJson(element);
        if (!folder)
            return folder.error();
        result.try_emplace(folder->id, std::move(*folder));
    }
    return result;
}

void DockFolderStore::load() {
    auto data = DockSettings::dockFolders.data(*UserDefaults::standard());
    // Nothing stored is a normal state: it gives an empty map, and no copy is kept aside.
    if (!data) {
        folders = std::map<UUID, DockFolder>{};
        return;
    }
    auto decoded = decode(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    // An unreadable value is ignored and the next write replaces it, so it is
    // copied aside first.
    if (!decoded)
        UnreadableSetting::keepCopy(DockSettings::dockFolders.key(), *data, decoded.error().message);
    folders = decoded ? std::move(*decoded) : std::map<UUID, DockFolder>{};
}

void DockFolderStore::persist() {
    const std::string text = encode(folders.get());
    DockSettings::dockFolders.set(*UserDefaults::standard(), PlistValue::Data(text.begin(), text.end()));
}

std::optional<DockFolder> DockFolderStore::folder(std::string_view token) const {
    auto id = DockEntry::folderID(token);
    if (!id)
        return std::nullopt;
    auto it = folders->find(*id);
    if (it == folders->end())
        return std::nullopt;
    return it->second;
}

void DockFolderStore::save(const DockFolder& folder) {
    assertMainThread();
    folders.modify([&](auto& map) { map.insert_or_assign(folder.id, folder); });
    persist();
    // Only a Finder folder can be out of reach, so saving an app folder needs no check.
    if (folder.finder())
        checkAvailability();
}

// The id may stay in the unavailable set, and its watcher alive, until a later check drops both.
void DockFolderStore::remove(const UUID& id) {
    assertMainThread();
    folders.modify([&](auto& map) { map.erase(id); });
    persist();
}

void DockFolderStore::replaceAll(const std::map<UUID, DockFolder>& newFolders) {
    assertMainThread();
    // An equal map is neither published nor written, so observers are not woken for nothing.
    if (newFolders == folders.get())
        return;
    folders = newFolders;
    persist();
}

void DockFolderStore::forgetUnused() {
    assertMainThread();
    std::set<UUID> used;
    // Looks at every profile, not just the active one, because a folder pinned only in an inactive
    // profile is still in use.
    for (const auto& profile : DockProfileStore::shared().profiles.get()) {
        for (const auto& entry : profile.pinnedPaths) {
            if (auto id = DockEntry::folderID(entry))
                used.insert(*id);
        }
    }
    std::vector<UUID> unused;
    for (const auto& [id, folder] : folders.get()) {
        if (!used.contains(id))
            unused.push_back(id);
    }
    if (unused.empty())
        return;
    // The ids were collected beforehand so that observers see one change for all deletions, and
    // none when nothing is unused.
    folders.modify([&](auto& map) {
        for (const auto& id : unused)
            map.erase(id);
    });
    persist();
}

void DockFolderStore::reload() {
    assertMainThread();
    load();
    checkAvailability();
}

void DockFolderStore::checkAvailability() {
    assertMainThread();
    std::vector<std::pair<UUID, FinderFolder>> records;
    for (const auto& [id, folder] : folders.get()) {
        if (const FinderFolder* record = folder.finder())
            records.emplace_back(id, *record);
    }
    // Leftover watchers or unavailable ids still need a check even without Finder folders: its
    // empty result is what clears them.
    if (records.empty() && unavailable->empty() && watchers.empty())
        return;

    // If check 5 starts before check 4 has reported, latestCheck is 5 and the result numbered 4 is
    // dropped when it arrives.
    const std::uint64_t check = ++latestCheck;
    std::weak_ptr<DockFolderStore*> weak = self;
    // The records are moved into the job, so the locating queue works on its own copy and touches
    // no member of the store.
    locating.asyncThenMain(
        [records = std::move(records), check] {
            CheckResult result;
            result.check = check;
            for (const auto& [id, record] : records) {
                // Any answer other than found puts the folder among the missing.
                auto location = record.locate();
                if (location.kind == FinderFolder::Location::Kind::found)
                    result.found[id] = location.path;
                else
                    result.missing.insert(id);
            }
            return result;
        },
        [weak](CheckResult result) {
            auto store = weak.lock();
            if (!store)
                return;
            DockFolderStore& self = **store;
            // A newer check started after this one: its answer is the one to publish.
            if (result.check != self.latestCheck)
                return;
            self.watch(result.found);
            // Publishes only a real difference; otherwise each timer check would wake the
            // observers of the set.
            if (result.missing != self.unavailable.get())
                self.unavailable = std::move(result.missing);
        });
}

// Brings the watchers in line with the located paths: the first loop drops those whose folder is
// gone or has moved, the second adds what is lacking. A folder that moved from /A to /B loses its
// watcher in the first loop and gets one for /B in the second; an unchanged one keeps its watcher.
void DockFolderStore::watch(const std::map<UUID, std::string>& found) {
    for (auto it = watchers.begin(); it != watchers.end();) {
        auto match = found.find(it->first);
        if (match != found.end() && match->second == it->second.path)
            ++it;
        else
            it = watchers.erase(it);
    }
    std::weak_ptr<DockFolderStore*> weak = self;
    for (const auto& [id, path] : found) {
        if (watchers.contains(id))
            continue;
        auto source = FolderEventSource::watch(path, [weak] {
            // Each event posts a check of its own; when several overlap, the check number lets
            // only the newest publish.
            MainQueue::shared().postAfter(eventCheckDelay, [weak] {
                if (auto store = weak.lock())
                    (*store)->checkAvailability();
            });
        });
        // A path that cannot be watched gets no entry, so the next check that finds the folder
        // tries again.
        if (!source)
            continue;
        watchers.emplace(id, Watcher{path, std::move(source)});
    }
}

std::map<UUID, std::string> DockFolderStore::watchedPaths() const {
    std::map<UUID, std::string> paths;
    for (const auto& [id, watcher] : watchers)
        paths[id] = watcher.path;
    return paths;
}

} // namespace harbex
