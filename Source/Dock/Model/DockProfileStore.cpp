/*
 * Holds the list of dock profiles and the id of the active one, and writes both to the user
 * defaults after a change. The constructor loads and repairs the stored list; after that each edit
 * works on a copy, passes it to setProfiles and calls save. The list is never empty, and in each
 * profile the pinned paths are free of duplicates and include the Finder. Colours are kept
 * distinct as long as the contrasting ones last. The editing methods belong on the main thread.
 */
#include "Dock/Model/DockProfileStore.h"

#include "Dock/Core/DockOrder.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Model/UnreadableSetting.h"
#include "Dock/System/MacDockMirror.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <set>

namespace harbex {

namespace {

// A unique_ptr rather than a plain static object, so that resetShared can destroy the store.
std::unique_ptr<DockProfileStore>& sharedProfileStore() {
    static std::unique_ptr<DockProfileStore> store;
    return store;
}

bool nameTaken(const std::vector<DockProfile>& profiles, const std::string& name) {
    return std::any_of(profiles.begin(), profiles.end(), [&](const DockProfile& p) { return p.name == name; });
}

bool colorTaken(const std::vector<DockProfile>& profiles, ProfileColor color) {
    return std::any_of(profiles.begin(), profiles.end(), [&](const DockProfile& p) { return p.color == color; });
}

} // namespace

DockProfileStore& DockProfileStore::shared() {
    auto& store = sharedProfileStore();
    if (!store)
        store.reset(new DockProfileStore());
    return *store;
}

// References obtained from shared() are dangling after this; the next shared() call loads a new
// store from the defaults.
void DockProfileStore::resetShared() { sharedProfileStore().reset(); }

// Loads, repairs and saves in one go, so a freshly built store and the defaults agree.
DockProfileStore::DockProfileStore() {
    assertMainThread();
    std::vector<DockProfile> list;
    if (auto data = DockSettings::dockProfiles.data(*UserDefaults::standard())) {
        // A list that can't be decoded is copied aside first, because the save at the end
        // overwrites the stored data.
        auto decoded =
            DockProfile::decodeList(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (decoded)
            list = std::move(*decoded);
        else // the seeded profile below replaces it
            UnreadableSetting::keepCopy(DockSettings::dockProfiles.key(), *data, decoded.error().message);
    }
    // Covers three cases alike: nothing stored, unreadable data and a stored empty list. From here
    // on list.front() is valid.
    if (list.empty())
        list = {DockProfile{UUID::random(), "Personal", "house.fill", ProfileColor::blue, initialPinnedPaths()}};

    for (auto& profile : list)
        profile.pinnedPaths = normalized(profile.pinnedPaths);
    list = distinctColors(std::move(list));

    // The first profile is active unless the stored id parses and belongs to a profile in the
    // list.
    UUID active = list.front().id;
    if (auto text = DockSettings::activeProfileID.string(*UserDefaults::standard())) {
        auto id = UUID::parse(*text);
        if (id && std::any_of(list.begin(), list.end(), [&](const DockProfile& p) { return p.id == *id; }))
            active = *id;
    }
    // Seeded, normalised or recoloured lists are written back at once.
    setProfiles(std::move(list));
    setActiveID(active);
    save();
}

// Falls back to the first profile when the id matches none. That happens briefly inside remove and
// replaceAll, where the new list is set before the new id. The reference points into the list, so
// it must not be kept across a change.
const DockProfile& DockProfileStore::activeProfile() const {
    const auto& list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const DockProfile& p) { return p.id == activeID.get(); });
    return it != list.end() ? *it : list.front();
}

DockProfile DockProfileStore::active() const { return activeProfile(); }

std::optional<std::string> DockProfileStore::launcherProfileName() const {
    auto dot = LauncherSettings::launcherProfileDot.object(*UserDefaults::standard());
    // Only a stored false hides the name; a missing setting shows it.
    if (dot && dot->asBool() == false)
        return std::nullopt;
    // Read each time the dock is built: the name alone, not a copy of the profile's apps.
    return activeProfile().name;
}

// Keeps the first occurrence of each entry in its order and makes sure the Finder is present. {A,
// B, A} becomes {A, B, Finder}, while a Finder already in the list keeps its place.
std::vector<std::string> DockProfileStore::normalized(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    std::set<std::string> seen;
    const std::string finder = DockProfile::finderPath();
    const std::string macFinder = DockProfile::macFinderPath();
    for (const auto& saved : entries) {
        // A profile saved with the Finder keeps that slot for the desktop's file manager.
        const std::string& entry = saved == macFinder ? finder : saved;
        // insert reports false for an entry seen before. A list holding both Finder paths
        // therefore ends up with one, in the earlier slot.
        if (seen.insert(entry).second)
            result.push_back(entry);
    }
    if (!seen.contains(finder))
        result.push_back(finder);
    return result;
}

// Earlier profiles keep their colour and later ones give way: of two blue profiles, the second
// gets the first contrasting colour not used so far. Once all of those are used, it keeps its own
// and the colours repeat.
std::vector<DockProfile> DockProfileStore::distinctColors(std::vector<DockProfile> list) {
    std::set<ProfileColor> used;
    for (auto& profile : list) {
        if (used.contains(profile.color)) {
            for (ProfileColor candidate : ProfileColors::contrasting) {
                if (!used.contains(candidate)) {
                    profile.color = candidate;
                    break;
                }
            }
        }
        used.insert(profile.color);
    }
    return list;
}

// Takes the first source that has something: the older pinned apps setting, then the macOS Dock,
// then those apps of a fixed list that exist on this system. The result may be empty; normalized
// adds the Finder afterwards.
std::vector<std::string> DockProfileStore::initialPinnedPaths() {
    if (auto legacy = DockSettings::Legacy::pinnedApps.stringArray(*UserDefaults::standard());
        legacy && !legacy->empty())
        return *legacy;
    // The macOS Dock's list always ends with the Finder, so two entries means one of the user's.
    if (auto pinned = MacDockMirror::pinnedEntries(); pinned.size() >= 2)
        return pinned;
    std::vector<std::string> apps;
    for (const char* app :
         {"/Applications/Safari.app", "/System/Applications/Mail.app", "/System/Applications/Messages.app",
          "/System/Applications/Maps.app", "/System/Applications/Photos.app", "/System/Applications/Calendar.app",
          "/System/Applications/Notes.app", "/System/Applications/Music.app", "/System/Applications/App Store.app",
          "/System/Applications/System Settings.app"}) {
        const std::string path = SystemPaths::resolve(app);
        if (FileSystem::exists(path))
            apps.push_back(path);
    }
    return apps;
}

// willChange goes out while the old list is still in place, so listeners can read the state before
// the change. Saving is left to the caller, which may have an id to set as well.
void DockProfileStore::setProfiles(std::vector<DockProfile> list) {
    willChange.emit();
    profiles.set(std::move(list));
}

void DockProfileStore::setActiveID(const UUID& id) {
    willChange.emit();
    activeID.set(id);
}

// Writes the list and the active id together, so it belongs after both have been set.
void DockProfileStore::save() {
    auto defaults = UserDefaults::standard();
    const std::string text = DockProfile::encodeList(profiles.get());
    DockSettings::dockProfiles.set(*defaults, PlistValue::Data(text.begin(), text.end()));
    DockSettings::activeProfileID.set(*defaults, activeID.get().uuidString());
}

// Adds the profile at the end without activating it. The returned profile is the one stored, and
// its name, colour and paths may differ from those passed in.
DockProfile DockProfileStore::add(const std::string& name, const std::string& symbol, ProfileColor color,
                                  const std::vector<std::string>& pinnedPaths) {
    assertMainThread();
    const auto& list = profiles.get();
    std::string uniqueName = name;
    // Numbers are tried from 2 upwards: with "Work" and "Work 2" taken, a new "Work" becomes "Work
    // 3".
    for (int n = 2; nameTaken(list, uniqueName); ++n)
        uniqueName = name + " " + std::to_string(n);

    // Stays at the requested colour, even a taken one, when no contrasting colour is free.
    ProfileColor chosen = color;
    if (colorTaken(list, color)) {
        for (ProfileColor candidate : ProfileColors::contrasting) {
            if (!colorTaken(list, candidate)) {
                chosen = candidate;
                break;
            }
        }
    }
    DockProfile profile{UUID::random(), uniqueName, symbol, chosen, normalized(pinnedPaths)};
    auto updated = list;
    updated.push_back(profile);
    setProfiles(std::move(updated));
    save();
    return profile;
}

// The original holds its colour, so add gives the copy another one while any is free. Duplicating
// "Work" twice gives "Work Copy" and "Work Copy 2".
std::optional<DockProfile> DockProfileStore::duplicate(const UUID& id) {
    const auto& list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const DockProfile& p) { return p.id == id; });
    if (it == list.end())
        return std::nullopt;
    // A copy, because add replaces the list that the iterator points into.
    const DockProfile original = *it;
    return add(original.name + " Copy", original.symbol, original.color, original.pinnedPaths);
}

void DockProfileStore::remove(const UUID& id) {
    assertMainThread();
    // The last profile can't be removed, which keeps front() valid here and in activeProfile.
    if (profiles.get().size() <= 1)
        return;
    auto updated = profiles.get();
    std::erase_if(updated, [&](const DockProfile& p) { return p.id == id; });
    // When the active profile goes, the first remaining one takes over; otherwise the active id
    // stays.
    const bool wasActive = activeID.get() == id;
    setProfiles(std::move(updated));
    if (wasActive)
        setActiveID(profiles.get().front().id);
    save();
}

// Replaces the profile with the same id; an unknown id changes nothing.
void DockProfileStore::update(const DockProfile& profile) {
    assertMainThread();
    auto list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const DockProfile& p) { return p.id == profile.id; });
    if (it == list.end())
        return;
    DockProfile changed = profile;
    changed.pinnedPaths = normalized(changed.pinnedPaths);
    // Compared after normalizing, so an edit that differs only in duplicates or a missing Finder
    // at the end causes no signal and no save.
    if (changed == *it)
        return;
    const ProfileColor oldColor = it->color;
    if (changed.color != oldColor) {
        // The profile that held the new colour takes the old one: colours stay distinct.
        auto holder = std::find_if(list.begin(), list.end(), [&](const DockProfile& p) {
            return p.id != changed.id && p.color == changed.color;
        });
        // With A blue and B red, turning A red makes B blue in the same change.
        if (holder != list.end())
            holder->color = oldColor;
    }
    *it = std::move(changed);
    setProfiles(std::move(list));
    save();
}

void DockProfileStore::setPinnedPaths(const std::vector<std::string>& paths, const UUID& id) {
    const auto& list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const DockProfile& p) { return p.id == id; });
    if (it == list.end())
        return;
    DockProfile profile = *it;
    profile.pinnedPaths = paths;
    // Going through update gives the paths the same clean-up and the same check for no change.
    update(profile);
}

void DockProfileStore::toggle(const std::string& entry, const UUID& id) {
    // The Finder can't be unpinned; without this check normalized would put it back, at the end of
    // the list.
    if (entry == DockProfile::finderPath())
        return;
    const auto& list = profiles.get();
    auto it = std::find_if(list.begin(), list.end(), [&](const DockProfile& p) { return p.id == id; });
    if (it == list.end())
        return;
    std::vector<std::string> paths = it->pinnedPaths;
    // A pinned entry is taken out; for a new one DockOrder chooses the place.
    if (std::find(paths.begin(), paths.end(), entry) != paths.end())
        std::erase(paths, entry);
    else
        paths = DockOrder::inserting(entry, std::move(paths));
    setPinnedPaths(paths, id);
}

void DockProfileStore::activate(const UUID& id) {
    assertMainThread();
    if (activeID.get() == id)
        return;
    const auto& list = profiles.get();
    // An unknown id is ignored, so the active id goes on naming a profile in the list.
    if (std::none_of(list.begin(), list.end(), [&](const DockProfile& p) { return p.id == id; }))
        return;
    setActiveID(id);
    save();
}

// Swaps in a whole new list after the same repairs as at loading. An empty list is refused, since
// the store must hold at least one profile.
void DockProfileStore::replaceAll(const std::vector<DockProfile>& newProfiles,
                                  const std::optional<UUID>& activeProfile) {
    assertMainThread();
    if (newProfiles.empty())
        return;
    auto list = newProfiles;
    for (auto& profile : list)
        profile.pinnedPaths = normalized(profile.pinnedPaths);
    list = distinctColors(std::move(list));
    auto has = [&](const UUID& id) {
        return std::any_of(list.begin(), list.end(), [&](const DockProfile& p) { return p.id == id; });
    };
    // The requested profile wins if the new list has it, then the one active until now, then the
    // first.
    UUID active = list.front().id;
    if (activeProfile && has(*activeProfile))
        active = *activeProfile;
    else if (has(activeID.get()))
        active = activeID.get();
    setProfiles(std::move(list));
    setActiveID(active);
    save();
}

} // namespace harbex
