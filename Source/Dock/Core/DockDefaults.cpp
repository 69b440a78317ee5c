/*
 * Registers the dock's fallback values, then converts settings stored under older keys to the
 * current ones. The macOS Dock's own preferences feed into the table of fallbacks, so that domain
 * is synchronized before the table is built. Each migration first checks whether its work is still
 * to be done, by looking for a stored value or for a mark, so a later start leaves the user's
 * newer choices alone. All of them read and write the one standard defaults store.
 */
#include "Dock/Core/DockDefaults.h"

#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Core/MacDockDomain.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Permissions.h"
#include "Platform/PreferencesDomains.h"
#include "Shell/ShellSettings.h"

#include <algorithm>

namespace harbex {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// Stored by the user: in the persistent domain, registered values aside.
bool stored(const SettingKey& key) { return key.isStored(*defaults()); }
bool hasValue(const SettingKey& key) { return key.object(*defaults()).has_value(); }
// The value when it is text; numbers do not count.
std::optional<std::string> text(const SettingKey& key) {
    auto value = key.object(*defaults());
    return value ? value->asString() : std::nullopt;
}

// The macOS Dock's own values, read once at registration.
bool systemDockMagnifies() {
    auto value = PreferencesDomains::shared().copyValue(MacDockDomain::name, "magnification");
    if (!value)
        return false;
    // The preferences API answers Booleans and numbers alike as numbers.
    if (auto flag = value->asBool())
        return *flag;
    // Any number but zero counts as on, so 1 and 0.5 both do.
    if (auto integer = value->asInteger())
        return *integer != 0;
    if (auto real = value->asReal())
        return *real != 0;
    // A value that has none of the three readings counts as off, as a missing one does.
    return false;
}

bool systemDockShowsRunningDots() {
    auto value = PreferencesDomains::shared().copyValue(MacDockDomain::name, "show-process-indicators");
    if (!value || !value->isBool())
        return true;
    return *value->asBool();
}

// The hover effect's fallback follows the macOS Dock: "magnify" where that Dock magnifies,
// otherwise "highlight".
PlistValue::Dictionary registeredValues() {
    using namespace DockSettings;
    const bool magnifies = systemDockMagnifies();
    return {
        dockPlacement.registration(),
        dockMode.registration(),
        iconSize.registration(),
        separatorThickness.registration(),
        hoverEffect.registration(magnifies ? "magnify" : "highlight"),
        highlightScalePercent.registration(),
        magnifiedSize.registration(),
        magnificationSource.registration(),
        showRunningDots.registration(systemDockShowsRunningDots()),
        showBadges.registration(),
        autoHide.registration(),
        freePosition.registration(),
        moveBesideMacDock.registration(),
        animateLaunch.registration(),
        keepOnTop.registration(),
        showProfileSwitcher.registration(),
        windowPreviews.registration(),
        trashShredding.registration(),
        appCommands.registration(),
        keepWindowsClear.registration(),
        showLauncher.registration(),
        dockMaterial.registration(),
        glassMode.registration(),
        glassTint.registration(),
        frostTint.registration(),
        frostCustomColor.registration(),
        frostOpacity.registration(),
        solidColor.registration(),
        solidCustomColor.registration(),
        solidOpacity.registration(),
        liquidSpecular.registration(),
        frostSpecular.registration(),
        solidSpecular.registration(),
        liquidSpecularAmount.registration(),
        frostSpecularAmount.registration(),
        solidSpecularAmount.registration(),
        profileHotKeys.registration(),
    };
}

// Runs a one-time step unless its mark is set, then sets the mark.
template <class Step>
void once(const Setting<bool>& mark, Step step) {
    if (mark.get(*defaults()))
        return;
    // The mark is set after the step, so a step that was cut short runs again at the next start. A
    // step must therefore bear being repeated.
    step();
    mark.set(*defaults(), true);
}

} // namespace

using namespace DockSettings;

void DockModes::migrateLegacyFlags() {
    // A stored mode wins over the old flags, which then stay as they are.
    if (stored(dockMode))
        return;
    if (!hasValue(Legacy::widgetsOnly) && !hasValue(Legacy::replaceSystemDock))
        return;
    // With both flags on, widgetsOnly wins. With flags present but both off, the mode is
    // alongside, which differs from the replace that DockModes::current() reads from a missing
    // key.
    DockMode mode = DockMode::alongside;
    if (Legacy::widgetsOnly.boolValue(*defaults()))
        mode = DockMode::widgetsOnly;
    else if (Legacy::replaceSystemDock.boolValue(*defaults()))
        mode = DockMode::replace;
    Legacy::widgetsOnly.remove(*defaults());
    Legacy::replaceSystemDock.remove(*defaults());
    setCurrent(mode);
}

// Every path that gets past the first test stores dockMaterial, and that stored value is what ends
// later calls at once.
void DockDefaults::migrateMaterial() {
    if (stored(dockMaterial) || !stored(Legacy::dockAppearance))
        return;
    const bool custom = Legacy::dockAppearance.object(*defaults()) == PlistValue("custom");
    const std::string glassColor = text(Legacy::glassColor).value_or("");
    const auto tintUsesGlass = Legacy::tintUsesGlass.object(*defaults());
    // A missing flag, or one that is not a Boolean, counts as true and so keeps the material
    // liquid.
    const bool glassTint = tintUsesGlass && tintUsesGlass->isBool() ? *tintUsesGlass->asBool() : true;

    if (!custom) {
        dockMaterial.set(*defaults(), "liquid");
        glassMode.set(*defaults(), "system");
        return;
    }
    // A custom look turns solid only when the tint is kept off the glass and a colour is known.
    // For example, a false flag with the colour "red" gives solid in "red", while the same flag
    // without a colour stays liquid.
    if (glassTint || glassColor.empty()) {
        dockMaterial.set(*defaults(), "liquid");
        return;
    }
    dockMaterial.set(*defaults(), "solid");
    solidColor.set(*defaults(), glassColor);
    if (auto customColor = text(Legacy::glassCustomColor))
        solidCustomColor.set(*defaults(), *customColor);
    if (auto opacity = Legacy::dockBackgroundOpacity.object(*defaults())) {
        // The opacity may be stored as a real or as a whole number, and the integer reading wins
        // when there is one. The result is at least 0.2: 0.05 becomes 0.2, 0.6 stays, and the
        // integer 1 becomes 1.0. With neither reading, solidOpacity is not written.
        std::optional<double> value = opacity->asReal();
        if (auto integer = opacity->asInteger())
            value = static_cast<double>(*integer);
        if (value)
            solidOpacity.set(*defaults(), std::max(*value, 0.2));
    }
}

void DockDefaults::migrateTintsFollowAppearance() {
    // The mark makes this happen one time only, so a user who picks black afterwards keeps it.
    once(Legacy::tintFollowsAppearance, [] {
        for (const Setting<std::string>* key : {&frostTint, &solidColor}) {
            if (key->object(*defaults()) == PlistValue("black"))
                key->set(*defaults(), "auto");
        }
    });
}

void DockDefaults::migrateBesideMacDock() {
    // A stored false counts as a choice and stays. While mirrorMacDock is off nothing is written,
    // so the question comes up again at the next start.
    if (!stored(moveBesideMacDock) && mirrorMacDock.boolValue(*defaults()))
        moveBesideMacDock.set(*defaults(), true);
}

void DockDefaults::migrateWindowPreviews() {
    if (stored(windowPreviews) || !hasValue(ShellSettings::lastRunBuild))
        return;
    // Without the permission nothing is stored, so a later start checks again and turns previews
    // on once it is allowed.
    if (Permissions::shared().status(Permission::screenRecording) == PermissionStatus::allowed)
        windowPreviews.set(*defaults(), true);
}

void DockDefaults::registerDefaults() {
    // This has to come before registeredValues(), which reads the same domain.
    PreferencesDomains::shared().synchronize(MacDockDomain::name);
    defaults()->registerDefaults(registeredValues());
    // The ranges the settings' own controls keep to; an imported or damaged
    // file gets no further.
    for (const Setting<double>* ranged : {&iconSize, &separatorThickness, &highlightScalePercent, &magnifiedSize})
        ranged->declareRange(*defaults());

    DockModes::migrateLegacyFlags();
    migrateMaterial();
    migrateTintsFollowAppearance();
    migrateBesideMacDock();
    migrateWindowPreviews();
}

} // namespace harbex
