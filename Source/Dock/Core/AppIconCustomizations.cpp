/*
 * Keeps a map from an app's canonical path to its icon settings, read from the user defaults when
 * the store is built and written back whole after a change. A change is made under the store's own
 * lock; the save and the notification follow once it is released, working from a copy. A separate
 * lock guards the creation and reset of the shared store. Imported pictures are files beside these
 * records, tied to them by file name alone, and the cleanup compares the two.
 */
#include "Dock/Core/AppIconCustomizations.h"

#include "Foundation/FileSystem.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UUID.h"
#include "Foundation/UserDefaults.h"
#include "Platform/SystemPaths.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace harbex {

namespace {

std::unique_ptr<AppIconCustomizations>& sharedStore() {
    static std::unique_ptr<AppIconCustomizations> store;
    return store;
}

// Background work (file icons, the launcher's pictures) asks for the shared store
// as early as the main thread: two threads making it at once left one of them with
// a store the other had just replaced and freed.
std::recursive_mutex& sharedStoreLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Different spellings of one location share a record. weakly_canonical resolves links in the part
// of the path that exists, so an app that is gone still gets a key; if it fails, the path as given
// is standardized instead.
std::string keyFor(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return FileSystem::standardizedPath(error ? path : canonical.string());
}

} // namespace

AppIconCustomizations& AppIconCustomizations::shared() {
    // Held while the store is built, so a second thread waits and then finds it finished.
    const std::lock_guard guard(sharedStoreLock());
    auto& store = sharedStore();
    if (!store)
        store = std::make_unique<AppIconCustomizations>();
    // The reference outlives the guard but not resetShared(), which frees the store: don't keep it
    // across a reset.
    return *store;
}

void AppIconCustomizations::resetShared() {
    const std::lock_guard guard(sharedStoreLock());
    sharedStore().reset();
}

namespace {
// Empty until setRenderer() runs. Calling an empty std::function throws, so callers test it first.
AppIconCustomizations::Renderer& installedRenderer() {
    static AppIconCustomizations::Renderer renderer;
    return renderer;
}
} // namespace

void AppIconCustomizations::setRenderer(Renderer renderer) { installedRenderer() = std::move(renderer); }

const AppIconCustomizations::Renderer& AppIconCustomizations::renderer() { return installedRenderer(); }

AppIconCustomizations::AppIconCustomizations() {
    const auto data = DockSettings::appIconCustomizations.data(*UserDefaults::standard());
    if (!data)
        return;
    const std::string text(data->begin(), data->end());
    auto parsed = parseJson(text);
    // Set when the whole text fails to parse or when a single entry fails to decode. Either way
    // the full original text is kept aside, and a copy already kept is not overwritten.
    bool unreadable = !parsed || !parsed->is_object();
    if (!unreadable) {
        // Entry by entry: one bad record must not cost every other app its icon.
        for (const auto& [path, value] : parsed->items()) {
            // A record equal to the default is readable but not kept, as looking up a missing path
            // gives the same value.
            if (auto record = decode(value); record && !(*record == AppIconCustomization{}))
                stored[path] = *record;
            else if (!record)
                unreadable = true;
        }
    }
    // Keep the stored text aside before the next save replaces it.
    if (unreadable && !DockSettings::appIconCustomizationsUnreadable.isStored(*UserDefaults::standard()))
        DockSettings::appIconCustomizationsUnreadable.set(*UserDefaults::standard(), *data);
}

AppIconCustomization AppIconCustomizations::customization(const std::string& path) const {
    const std::string key = keyFor(path);
    std::lock_guard guard(lock);
    auto it = stored.find(key);
    return it == stored.end() ? AppIconCustomization{} : it->second;
}

void AppIconCustomizations::set(const std::string& path, const AppIconCustomization& customization) {
    const std::string key = keyFor(path);
    std::map<std::string, AppIconCustomization> copy;
    {
        std::lock_guard guard(lock);
        auto found = stored.find(key);
        const AppIconCustomization current = found == stored.end() ? AppIconCustomization{} : found->second;
        // No write and no notification when nothing changes, for example when the default is set
        // for an app without a record.
        if (current == customization)
            return;
        if (customization == AppIconCustomization{})
            stored.erase(key);
        else
            stored[key] = customization;
        // Copied so that saving and posting run unlocked: the mutex is not recursive, and an
        // observer calling customization() during the post would deadlock.
        copy = stored;
    }
    save(copy);
    // Carries the resolved key, which may differ from the path the caller passed.
    NotificationCenter::shared().post(didChange, {{"path", key}});
}

void AppIconCustomizations::save(const std::map<std::string, AppIconCustomization>& all) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [path, record] : all)
        object[path] = encode(record);
    const std::string text = compactText(object);
    DockSettings::appIconCustomizations.set(*UserDefaults::standard(),
                                            std::vector<std::uint8_t>(text.begin(), text.end()));
}

// An unset picture or tint is left out; the other fields are written even at their defaults,
// because decode() refuses a record without them.
nlohmann::ordered_json AppIconCustomizations::encode(const AppIconCustomization& c) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    if (c.picture)
        json["picture"] = *c.picture;
    json["shapesPicture"] = c.shapesPicture;
    json["hue"] = c.hue;
    json["saturation"] = c.saturation;
    json["brightness"] = c.brightness;
    if (c.tint)
        json["tint"] = *c.tint;
    json["tintAmount"] = c.tintAmount;
    return json;
}

Expected<AppIconCustomization> AppIconCustomizations::decode(const nlohmann::ordered_json& json) {
    if (!json.is_object())
        return makeError("An icon customization is not an object.");
    AppIconCustomization c;
    // Checked before the reads below, since operator[] on a const object must not be given a
    // missing key. Whole numbers pass too: 1 is read as 1.0.
    for (const char* key : {"hue", "saturation", "brightness", "tintAmount"}) {
        auto found = json.find(key);
        if (found == json.end() || !found->is_number())
            return makeError(std::string("An icon customization lacks the number \"") + key + "\".");
    }
    auto shapes = json.find("shapesPicture");
    if (shapes == json.end() || !shapes->is_boolean())
        return makeError("An icon customization lacks \"shapesPicture\".");
    c.shapesPicture = shapes->get<bool>();
    c.hue = json["hue"].get<double>();
    c.saturation = json["saturation"].get<double>();
    c.brightness = json["brightness"].get<double>();
    c.tintAmount = json["tintAmount"].get<double>();
    for (const char* key : {"picture", "tint"}) {
        auto found = json.find(key);
        // Missing and null both mean unset; another type fails the whole record.
        if (found == json.end() || found->is_null())
            continue;
        if (!found->is_string())
            return makeError(std::string("An icon customization's \"") + key + "\" is not text.");
        (std::string(key) == "picture" ? c.picture : c.tint) = found->get<std::string>();
    }
    return c;
}

std::string AppIconCustomizations::picturesFolder() {
    return FileSystem::appendingPathComponent(SystemPaths::dataFolder(), "Icons");
}

bool AppIconCustomizations::isPictureName(const std::string& name) {
    constexpr std::string_view suffix = ".png";
    // 36 characters of UUID plus 4 of suffix make 40, so "../x.png" with its 8 is refused before
    // any parsing.
    if (name.size() != 36 + suffix.size() || !name.ends_with(suffix))
        return false;
    return UUID::parse(std::string_view(name).substr(0, 36)).has_value();
}

std::optional<std::string> AppIconCustomizations::picturePath(const std::string& name) {
    if (!isPictureName(name))
        return std::nullopt;
    return FileSystem::appendingPathComponent(picturesFolder(), name);
}

// A picture counts as unused until a record names it, so this must not run between importing a
// file and the set() that stores its name.
void AppIconCustomizations::removeUnusedPictures() const {
    std::set<std::string> used;
    {
        std::lock_guard guard(lock);
        for (const auto& [path, record] : stored)
            if (record.picture)
                used.insert(*record.picture);
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(picturesFolder(), error);
    if (error)
        return;
    // Gathered first and deleted afterwards: whether a directory iterator notices removals made
    // during the walk is unspecified.
    std::vector<std::filesystem::path> unused;
    for (const auto& entry : entries) {
        // If the status can't be read, is_regular_file gives false and the file stays.
        std::error_code statusError;
        // Only plain files of our own: never a link (which could point anywhere) or a folder.
        if (!entry.is_symlink(statusError) && entry.is_regular_file(statusError) &&
            !used.count(entry.path().filename().string()))
            unused.push_back(entry.path());
    }
    for (const auto& path : unused) {
        // A file that can't be removed doesn't stop the others.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

} // namespace harbex
