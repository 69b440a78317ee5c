#include "Platform/PreferencesDomains.h"

#include "Foundation/FileSystem.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemPaths.h"

namespace harbex {

PreferencesDomains& PreferencesDomains::shared() {
    static PreferencesDomains domains;
    return domains;
}

std::string PreferencesDomains::folder() const { return fixedFolder ? *fixedFolder : SystemPaths::preferences(); }

std::shared_ptr<UserDefaults> PreferencesDomains::domain(const std::string& name) {
    const std::string file = folder() + "/" + name + ".plist";
    std::lock_guard lock(mutex);
    if (auto it = domains.find(file); it != domains.end())
        return it->second;

    const bool isNew = !FileSystem::exists(file);
    FileSystem::createDirectories(folder());
    auto defaults = UserDefaults::persistent(name, file);
    if (isNew) {
        auto seeds = SimulatedWorld::shared().preferenceSeeds();
        if (auto it = seeds.find(name); it != seeds.end()) {
            for (const auto& [key, value] : it->second)
                defaults->set(key, value);
        }
    }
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
