/*
 * Points the views' icon lookup at DesktopIcons, which turns an app's path into an icon file.
 */
#include "App/Dock/DesktopAppIcons.h"

#include "Platform/DesktopIcons.h"
#include "UI/Qt/ImageCache.h"

namespace harbex::DesktopAppIcons {

void install() {
    ui::appIconLocator() = [](const std::string& appPath) { return DesktopIcons::iconFile(appPath); };
}

} // namespace harbex::DesktopAppIcons
