/*
 * Sets up the launcher's stored settings at start: fallback values first, then declared ranges,
 * then two repairs of what is already stored, and last the tile sizes that follow the dock. All
 * steps work on the same standard defaults store. Running it again is harmless, since one repair
 * is guarded by a stored flag and the other changes only sizes above 152.
 */
#include "Dock/Launchpad/LauncherDefaults.h"

#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Launchpad/LauncherSizes.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

PlistValue::Dictionary registeredValues() {
    using namespace LauncherSettings;
    return {
        launcherColumns.registration(),          launcherRows.registration(),
        launcherIconSize.registration(),         launcherSpacing.registration(),
        launcherPaging.registration(),           launcherHoverSize.registration(),
        launcherProfileDot.registration(),       launcherProfileName.registration(),
        launcherTileProfileMenu.registration(),  launcherDynamicSpacing.registration(),
        launcherPopupProfileMenu.registration(), launcherSuggestions.registration(),
    };
}

} // namespace

using namespace LauncherSettings;

// The flag is written last, once both sizes are gone, so later starts return early and keep any
// size stored since.
void LauncherDefaults::migrateLauncherSizesFollowDock() {
    if (launcherSizesFollowDock.get(*defaults()))
        return;
    launcherIconSize.remove(*defaults());
    launcherHoverSize.remove(*defaults());
    launcherSizesFollowDock.set(*defaults(), true);
}

void LauncherDefaults::limitLauncherSizes() {
    for (const Setting<double>* key : {&launcherIconSize, &launcherHoverSize}) {
        // The stored number itself: reading through the declared range would already say 152.
        const auto value = key->isStored(*defaults()) ? key->object(*defaults()) : std::nullopt;
        // The number may be stored as a real or as an integer; an integer reading wins when there
        // is one. A stored 200 becomes 152.0, while 152 itself is not rewritten.
        std::optional<double> stored = value ? value->asReal() : std::nullopt;
        if (auto whole = value ? value->asInteger() : std::nullopt)
            stored = static_cast<double>(*whole);
        if (stored && *stored > 152)
            key->set(*defaults(), 152.0);
    }
}

void LauncherDefaults::registerDefaults() {
    defaults()->registerDefaults(registeredValues());
    // The grid's own controls: columns 3 to 12, rows 2 to 8, both sizes 40 to 152 points.
    launcherColumns.declareRange(*defaults());
    launcherRows.declareRange(*defaults());
    launcherIconSize.declareRange(*defaults());
    launcherHoverSize.declareRange(*defaults());

    // Clearing comes before limiting, so on the first run the limit finds no stored sizes to look
    // at.
    migrateLauncherSizesFollowDock();
    limitLauncherSizes();
    LauncherSizes::registerDefaults();
}

} // namespace harbex
