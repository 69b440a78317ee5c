#include "Dock/Core/DockDefaults.h"

#include "Dock/Core/DockMode.h"
#include "Dock/Core/MacDockDomain.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Permissions.h"
#include "Platform/PreferencesDomains.h"

#include <algorithm>

namespace harbex {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// Stored by the user: in the persistent domain, registered values aside.
bool stored(const char* key) { return defaults()->contains(key); }
bool hasValue(const char* key) { return defaults()->object(key).has_value(); }
// The value when it is text; numbers do not count.
std::optional<std::string> text(const char* key) {
    auto value = defaults()->object(key);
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
    if (auto integer = value->asInteger())
        return *integer != 0;
    if (auto real = value->asReal())
        return *real != 0;
    return false;
}

bool systemDockShowsRunningDots() {
    auto value = PreferencesDomains::shared().copyValue(MacDockDomain::name, "show-process-indicators");
    if (!value || !value->isBool())
        return true;
    return *value->asBool();
}

PlistValue::Dictionary registeredValues() {
    const bool magnifies = systemDockMagnifies();
    return {
        {"dockPlacement", "bottom"},
        {"dockMode", "replace"},
        {"iconSize", 76.0},
        {"separatorThickness", 1.5},
        {"hoverEffect", magnifies ? "magnify" : "highlight"},
        {"highlightScalePercent", 2.0},
        {"magnifiedSize", 128.0},
        {"magnificationSource", "system"},
        {"showRunningDots", systemDockShowsRunningDots()},
        {"showBadges", true},
        {"autoHide", false},
        {"freePosition", false},
        {"moveBesideMacDock", false},
        {"animateLaunch", true},
        {"keepOnTop", true},
        {"showProfileSwitcher", true},
        {"windowPreviews", false},
        {"trashShredding", true},
        {"appCommands", true},
        {"keepWindowsClear", true},
        {"showLauncher", true},
        {"dockMaterial", "frosted"},
        {"glassMode", "system"},
        {"glassTint", 0.0},
        {"frostTint", "auto"},
        {"frostCustomColor", "#5E5CE6"},
        {"frostOpacity", 0.4},
        {"solidColor", "auto"},
        {"solidCustomColor", "#1C1C1E"},
        {"solidOpacity", 0.5},
        {"liquidSpecular", false},
        {"frostSpecular", true},
        {"solidSpecular", false},
        {"liquidSpecularAmount", 0.6},
        {"frostSpecularAmount", 0.25},
        {"solidSpecularAmount", 0.6},
        {"profileHotKeys", true},
    };
}

// Runs a one-time step unless its mark is set, then sets the mark.
template <class Step>
void once(const char* mark, Step step) {
    if (defaults()->boolValue(mark))
        return;
    step();
    defaults()->set(mark, true);
}

} // namespace

void DockModes::migrateLegacyFlags() {
    if (stored(key))
        return;
    if (!hasValue("widgetsOnly") && !hasValue("replaceSystemDock"))
        return;
    DockMode mode = DockMode::alongside;
    if (defaults()->boolValue("widgetsOnly"))
        mode = DockMode::widgetsOnly;
    else if (defaults()->boolValue("replaceSystemDock"))
        mode = DockMode::replace;
    defaults()->remove("widgetsOnly");
    defaults()->remove("replaceSystemDock");
    setCurrent(mode);
}

void DockDefaults::migrateMaterial() {
    if (stored("dockMaterial") || !stored("dockAppearance"))
        return;
    const bool custom = defaults()->object("dockAppearance") == PlistValue("custom");
    const std::string glassColor = text("glassColor").value_or("");
    const auto tintUsesGlass = defaults()->object("tintUsesGlass");
    const bool glassTint = tintUsesGlass && tintUsesGlass->isBool() ? *tintUsesGlass->asBool() : true;

    if (!custom) {
        defaults()->set("dockMaterial", "liquid");
        defaults()->set("glassMode", "system");
        return;
    }
    if (glassTint || glassColor.empty()) {
        defaults()->set("dockMaterial", "liquid");
        return;
    }
    defaults()->set("dockMaterial", "solid");
    defaults()->set("solidColor", glassColor);
    if (auto customColor = text("glassCustomColor"))
        defaults()->set("solidCustomColor", *customColor);
    if (auto opacity = defaults()->object("dockBackgroundOpacity")) {
        std::optional<double> value = opacity->asReal();
        if (auto integer = opacity->asInteger())
            value = static_cast<double>(*integer);
        if (value)
            defaults()->set("solidOpacity", std::max(*value, 0.2));
    }
}

void DockDefaults::migrateTintsFollowAppearance() {
    once("tintFollowsAppearance", [] {
        for (const char* key : {"frostTint", "solidColor"}) {
            if (defaults()->object(key) == PlistValue("black"))
                defaults()->set(key, "auto");
        }
    });
}

void DockDefaults::migrateBesideMacDock() {
    if (!stored("moveBesideMacDock") && defaults()->boolValue("mirrorMacDock"))
        defaults()->set("moveBesideMacDock", true);
}

void DockDefaults::migrateWindowPreviews() {
    if (stored("windowPreviews") || !hasValue("lastRunBuild"))
        return;
    if (Permissions::shared().status(Permission::screenRecording) == PermissionStatus::allowed)
        defaults()->set("windowPreviews", true);
}

void DockDefaults::registerDefaults() {
    PreferencesDomains::shared().synchronize(MacDockDomain::name);
    defaults()->registerDefaults(registeredValues());
    // The ranges the settings' own controls keep to; an imported or damaged
    // file gets no further.
    defaults()->declareRange("iconSize", 24, 128);
    defaults()->declareRange("separatorThickness", 0.5, 4);
    defaults()->declareRange("highlightScalePercent", 0, 50);
    defaults()->declareRange("magnifiedSize", 32, 160);

    DockModes::migrateLegacyFlags();
    migrateMaterial();
    migrateTintsFollowAppearance();
    migrateBesideMacDock();
    migrateWindowPreviews();
}

} // namespace harbex
