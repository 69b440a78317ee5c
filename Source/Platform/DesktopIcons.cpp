#include "Platform/DesktopIcons.h"

#include "Foundation/FileSystem.h"
#include "Platform/DesktopApps.h"
#include "Platform/IconTheme.h"

namespace harbex::DesktopIcons {

namespace {

std::optional<std::string> iconName(const std::string& desktopPath) {
    if (const DesktopApp* app = DesktopApps::shared()->appAtPath(desktopPath))
        return app->entry.icon;
    auto entry =
        DesktopEntry::read(desktopPath, DesktopEntry::idForRelativePath(FileSystem::lastPathComponent(desktopPath)));
    return entry ? entry->icon : std::nullopt;
}

} // namespace

std::optional<std::string> iconFile(const std::string& desktopPath, int size) {
    auto name = iconName(desktopPath);
    if (!name)
        return std::nullopt;
    return IconTheme::shared().lookup(*name, size);
}

std::optional<BundleIcon> icon(const std::string& desktopPath, int size) {
    auto file = iconFile(desktopPath, size);
    if (!file)
        return std::nullopt;
    // An icon is small; a file far larger is not one worth reading.
    auto bytes = FileSystem::readFile(*file, 8 << 20);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return BundleIcon{*file, std::vector<std::uint8_t>(bytes->begin(), bytes->end()), FileSystem::pathExtension(*file)};
}

} // namespace harbex::DesktopIcons
