#include "Dock/Launchpad/LauncherFolderIcons.h"

#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Launchpad/LauncherFolders.h"
#include "Foundation/NotificationCenter.h"

namespace harbex {

LauncherFolderIcons& LauncherFolderIcons::shared() {
    static LauncherFolderIcons icons;
    return icons;
}

LauncherFolderIcons::LauncherFolderIcons() {
    customizationsChanged = NotificationCenter::shared().observe(AppIconCustomizations::didChange,
                                                                 [this](const Notification&) { empty(); });
}

void LauncherFolderIcons::setDraw(Draw d) {
    draw = std::move(d);
    empty();
}

ui::View LauncherFolderIcons::icon(const LauncherFolder& folder) {
    const std::string key = LauncherFolders::iconKey(folder);
    if (auto found = cache.find(key); found != cache.end())
        return found->second;
    ui::View made = draw ? draw(folder.apps, side) : ui::Symbol("folder");
    if (cache.size() > limit)
        cache.clear();
    cache.emplace(key, made);
    return made;
}

} // namespace harbex
