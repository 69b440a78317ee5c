/*
 * Finds an app's name and picture by its path and remembers both for the whole process. The maps
 * are keyed by the path exactly as given, so two spellings of one path are worked out and kept
 * separately. A desktop entry's name is preferred to the file name, and an icon set by the app's
 * own window to the one looked up by path.
 */
#include "Dock/Model/AppDisplayCache.h"

#include "Dock/Core/AppIconCustomizations.h"
#include "Foundation/FileSystem.h"
#include "Platform/DesktopApps.h"
#include "Platform/DesktopIcons.h"
#include "Platform/Workspace.h"

#include <filesystem>
#include <map>

namespace harbex::AppDisplayCache {

namespace {

std::map<std::string, std::string>& names() {
    static std::map<std::string, std::string> cache;
    return cache;
}

std::map<std::string, DockImageRef>& icons() {
    static std::map<std::string, DockImageRef> cache;
    return cache;
}

// "Mail.app" becomes "Mail"; the match is case-sensitive, so "Mail.APP" stays whole.
std::string withoutAppSuffix(std::string name) {
    if (name.ends_with(".app"))
        name.resize(name.size() - 4);
    return name;
}

} // namespace

std::string displayName(const std::string& path) {
    // A desktop entry is shown by its own (localised) name, as file managers show it.
    if (path.ends_with(".desktop")) {
        if (const DesktopApp* app = DesktopApps::shared()->appAtPath(path))
            return app->entry.name;
        // For an entry file the shared list does not hold. If it cannot be read either, the file
        // name below serves.
        if (auto entry = DesktopEntry::read(path, FileSystem::lastPathComponent(path), DesktopEntry::userLocale()))
            return entry->name;
    }
    return withoutAppSuffix(FileSystem::lastPathComponent(FileSystem::standardizedPath(path)));
}

std::string name(const std::string& path) {
    auto& cache = names();
    if (auto it = cache.find(path); it != cache.end())
        return it->second;
    return cache[path] = displayName(path);
}

DockImageRef icon(const std::string& path) {
    auto& cache = icons();
    if (auto it = cache.find(path); it != cache.end())
        return it->second;
    // An app without a desktop entry shows the icon its window gives itself.
    if (auto own = DesktopIcons::windowIcon(path)) {
        auto encoded = std::make_shared<const ui::EncodedImage>(ui::EncodedImage{own->bytes});
        return cache[path] = std::make_shared<const DockImage>(
                   DockImage{DockImage::Kind::picture, {DockPicture::Image(std::move(encoded))}, Size{256, 256}});
    }
    std::error_code error;
    // Follows links and accepts a path whose end does not exist. A failure is reported in `error`
    // instead of thrown, and the given path is then used; the customization is looked up by the
    // given path either way.
    auto resolved = std::filesystem::weakly_canonical(path, error);
    auto image = std::make_shared<const DockImage>(DockImage{
        DockImage::Kind::picture,
        {DockPicture::AppIcon(error ? path : resolved.string(), AppIconCustomizations::shared().customization(path))},
        Size{256, 256}});
    return cache[path] = image;
}

// Names stay cached. Images already handed out live on with their holders.
void forgetIcons() { icons().clear(); }

} // namespace harbex::AppDisplayCache
