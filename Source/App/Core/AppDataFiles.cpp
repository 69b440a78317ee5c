/*
 * Builds the lists of paths that belong to the application without touching the disk, and removes
 * a single path or all stored settings of a domain for callers that walk those lists.
 */
#include "App/Core/AppDataFiles.h"

#include "Foundation/AppPlaces.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"

namespace harbex::AppDataFiles {

std::vector<std::string> cachesAndStates(const std::string& home, const std::string& identifier) {
    const std::string library = home + "/Library/";
    return {
        identifier == UserDefaults::applicationDomain ? AppPlaces::cacheFolder(home) : library + "Caches/" + identifier,
        library + "HTTPStorages/" + identifier,
        library + "HTTPStorages/" + identifier + ".binarycookies",
        library + "Saved Application State/" + identifier + ".savedState",
        library + "WebKit/" + identifier,
    };
}

std::vector<std::string> aiUsageHistory(const std::string& home) {
    const std::string data = AppPlaces::dataFolder(home) + "/";
    // SQLite can hold committed rows in the -wal file until a checkpoint, so deleting the database
    // alone would leave history behind.
    return {data + "AI Usage", data + "AI Usage.sqlite", data + "AI Usage.sqlite-shm", data + "AI Usage.sqlite-wal"};
}

Status removeIfPresent(const std::string& path) {
    // A path without file info counts as success, so callers can pass whole lists where some
    // entries never existed.
    if (!FileSystem::fileInfo(path, false))
        return {};
    return FileSystem::removeItem(path);
}

void removePersistentDomain(const std::string& identifier) {
    auto standard = UserDefaults::standard();
    auto domain = standard->domainName() == identifier ? standard : PreferencesDomains::shared().domain(identifier);
    for (const std::string& key : domain->storedKeys())
        domain->remove(key);
}

} // namespace harbex::AppDataFiles
