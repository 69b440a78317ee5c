#include "Dock/Core/AppIconCustomizations.h"

#include "Foundation/FileSystem.h"
#include "Foundation/NotificationCenter.h"

#include <filesystem>
#include <memory>

namespace harbex {

namespace {

std::unique_ptr<AppIconCustomizations>& sharedStore() {
    static std::unique_ptr<AppIconCustomizations> store;
    return store;
}

std::string keyFor(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return FileSystem::standardizedPath(error ? path : canonical.string());
}

} // namespace

AppIconCustomizations& AppIconCustomizations::shared() {
    auto& store = sharedStore();
    if (!store)
        store = std::make_unique<AppIconCustomizations>();
    return *store;
}

void AppIconCustomizations::resetShared() { sharedStore().reset(); }

AppIconCustomization AppIconCustomizations::customization(const std::string& path) const {
    auto it = stored.find(keyFor(path));
    return it == stored.end() ? AppIconCustomization{} : it->second;
}

void AppIconCustomizations::set(const std::string& path, const AppIconCustomization& customization) {
    if (customization == AppIconCustomization{})
        stored.erase(keyFor(path));
    else
        stored[keyFor(path)] = customization;
    NotificationCenter::shared().post(didChange);
}

} // namespace harbex
