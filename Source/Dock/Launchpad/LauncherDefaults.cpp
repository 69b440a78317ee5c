#include "Dock/Launchpad/LauncherDefaults.h"

#include "Dock/Launchpad/LauncherSizes.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

PlistValue::Dictionary registeredValues() {
    return {
        {"launcherColumns", 10},
        {"launcherRows", 4},
        {"launcherIconSize", 76.0},
        {"launcherSpacing", 6.0},
        {"launcherPaging", "vertical"},
        {"launcherHoverSize", 110.0},
        {"launcherProfileDot", true},
        {"launcherProfileName", true},
        {"launcherTileProfileMenu", true},
        {"launcherDynamicSpacing", true},
        {"launcherPopupProfileMenu", true},
        {"launcherSuggestions", "recent"},
    };
}

} // namespace

void LauncherDefaults::migrateLauncherSizesFollowDock() {
    if (defaults()->boolValue("launcherSizesFollowDock"))
        return;
    defaults()->remove("launcherIconSize");
    defaults()->remove("launcherHoverSize");
    defaults()->set("launcherSizesFollowDock", true);
}

void LauncherDefaults::limitLauncherSizes() {
    for (const char* key : {"launcherIconSize", "launcherHoverSize"}) {
        if (defaults()->contains(key) && defaults()->doubleValue(key) > 152)
            defaults()->set(key, 152.0);
    }
}

void LauncherDefaults::registerDefaults() {
    defaults()->registerDefaults(registeredValues());

    migrateLauncherSizesFollowDock();
    limitLauncherSizes();
    LauncherSizes::registerDefaults();
}

} // namespace harbex
