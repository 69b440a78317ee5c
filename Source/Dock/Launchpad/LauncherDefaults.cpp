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
        // The stored number itself: reading through the declared range would already say 152.
        const auto value = defaults()->contains(key) ? defaults()->object(key) : std::nullopt;
        std::optional<double> stored = value ? value->asReal() : std::nullopt;
        if (auto whole = value ? value->asInteger() : std::nullopt)
            stored = static_cast<double>(*whole);
        if (stored && *stored > 152)
            defaults()->set(key, 152.0);
    }
}

void LauncherDefaults::registerDefaults() {
    defaults()->registerDefaults(registeredValues());
    // The grid's own controls: columns 3 to 12, rows 2 to 8, both sizes 40 to 152 points.
    defaults()->declareRange("launcherColumns", 3, 12);
    defaults()->declareRange("launcherRows", 2, 8);
    defaults()->declareRange("launcherIconSize", 40, 152);
    defaults()->declareRange("launcherHoverSize", 40, 152);

    migrateLauncherSizesFollowDock();
    limitLauncherSizes();
    LauncherSizes::registerDefaults();
}

} // namespace harbex
