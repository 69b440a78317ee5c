/*
 * Chooses between two sets of words by asking PlatformWorld::isDesktop() anew on each call, so no
 * answer is stored here. Only fileManager looks further, to the default app for folders, and it
 * falls back to a general phrase when there is none or its name is empty.
 */
#include "Platform/DesktopWords.h"

#include "Platform/FileManager.h"
#include "Platform/PlatformWorld.h"

namespace harbex::DesktopWords {

std::string fileManager() {
    if (!PlatformWorld::isDesktop())
        return "Finder";
    // The one the dock's first slot stands for.
    if (auto manager = FileManager::defaultApp(); manager && !manager->name.empty())
        return manager->name;
    return "the file manager";
}

std::string profileKeys(const std::string& keys) {
    return (PlatformWorld::isDesktop() ? "Ctrl+Alt+" : "\u2303\u2325") + keys;
}

std::string commandKey(const std::string& key) { return (PlatformWorld::isDesktop() ? "Ctrl+" : "\u2318") + key; }

std::string statusArea() { return PlatformWorld::isDesktop() ? "the panel's status area" : "the menu bar"; }

std::string systemMonitor() { return PlatformWorld::isDesktop() ? "System Monitor" : "Activity Monitor"; }

} // namespace harbex::DesktopWords
