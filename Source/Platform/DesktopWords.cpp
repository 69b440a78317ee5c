#include "Platform/DesktopWords.h"

#include "Platform/DesktopFiles.h"
#include "Platform/PlatformWorld.h"

namespace harbex::DesktopWords {

std::string fileManager() {
    if (!PlatformWorld::isDesktop())
        return "Finder";
    const auto apps = DesktopApps::shared();
    const auto openers = DesktopFiles::appsForType(*apps, "inode/directory");
    if (!openers.empty() && !openers.front()->entry.name.empty())
        return openers.front()->entry.name;
    return "the file manager";
}

std::string profileKeys(const std::string& keys) {
    return (PlatformWorld::isDesktop() ? "Ctrl+Alt+" : "\u2303\u2325") + keys;
}

std::string commandKey(const std::string& key) { return (PlatformWorld::isDesktop() ? "Ctrl+" : "\u2318") + key; }

} // namespace harbex::DesktopWords
