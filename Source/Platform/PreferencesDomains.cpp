/*
 * Keeps one UserDefaults object for each property list file and sends the preference calls through
 * it. Copying, setting, synchronizing and exporting a value all begin with domain(), which makes
 * the object on first use under the mutex and stores it in a map, so later callers share one
 * in-memory state. The reading calls reload from disk first, while setValue() changes the shared
 * object directly.
 */
#include "Platform/PreferencesDomains.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/PropertyList.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemPaths.h"

namespace harbex {

PreferencesDomains& PreferencesDomains::shared() {
    static PreferencesDomains domains;
    return domains;
}

std::string PreferencesDomains::folder() const { return fixedFolder ? *fixedFolder : SystemPaths::preferences(); }

std::shared_ptr<UserDefaults> PreferencesDomains::domain(const std::string& name) {
    // The full path is the map's key, not the name alone: if the folder changes, the same name
    // gets a new object instead of the one bound to the old folder.
    const std::string file = folder() + "/" + name + ".plist";
    std::lock_guard lock(mutex);
    if (auto it = domains.find(file); it != domains.end())
        return it->second;

    // Must be asked before the seeds are written, since that creates the file. An existing file
    // gets no seeds, so a value the user removed does not come back.
    const bool isNew = !FileSystem::exists(file);
    // The domain still reads and writes in memory; its file's writes fail too.
    if (auto made = FileSystem::createDirectories(folder()); !made)
        Log::make("PreferencesDomains").error("Couldn't make the preferences folder: " + made.error().message);
    // A new domain starts from the world's seeds, written in one go: a write
    // per key would flush the whole file to disk once for each of them.
    bool seeded = false;
    PlistValue::Dictionary seeds;
    if (isNew) {
        auto all = SimulatedWorld::shared().preferenceSeeds();
        if (auto it = all.find(name); it != all.end() && !it->second.empty()) {
            seeds = it->second;
            seeded = writeXMLPropertyListFile(file, PlistValue(seeds)).hasValue();
        }
    }
    auto defaults = UserDefaults::persistent(name, file);
    // Reached with seeds only when writing them in one go failed; the values then at least exist
    // in memory. For an existing file the loop has nothing to do.
    if (!seeded)
        for (const auto& [key, value] : seeds)
            defaults->set(key, value);
    domains[file] = defaults;
    return defaults;
}

std::optional<PlistValue> PreferencesDomains::copyValue(const std::string& name, const std::string& key) {
    auto defaults = domain(name);
    defaults->reload();
    if (!defaults->contains(key))
        return std::nullopt;
    return defaults->object(key);
}

void PreferencesDomains::setValue(const std::string& name, const std::string& key, std::optional<PlistValue> value) {
    auto defaults = domain(name);
    if (value)
        defaults->set(key, std::move(*value));
    else
        defaults->remove(key);
}

void PreferencesDomains::synchronize(const std::string& name) { domain(name)->reload(); }

PlistValue::Dictionary PreferencesDomains::exportDomain(const std::string& name) {
    auto defaults = domain(name);
    defaults->reload();
    PlistValue::Dictionary values;
    for (const auto& key : defaults->storedKeys()) {
        if (auto value = defaults->object(key))
            values[key] = std::move(*value);
    }
    return values;
}

} // namespace harbex
