/*
 * Prepares the preferences at start: it registers a fallback for each setting and then carries
 * older stored settings over to the present keys. registerDefaults() is the way in and fixes the
 * order. Fallbacks are in place before any migration runs, so a plain read cannot tell a user's
 * choice from a registered value; steps that depend on the difference ask stored(). The migrations
 * run at each start, and a mark or the stored values themselves keep finished work from being
 * repeated.
 */
#include "Dock/Model/DockDefaults.h"

#include "Dock/Launchpad/LauncherSizes.h"
#include "Dock/Model/DockMode.h"
#include "Dock/System/SystemDockController.h"
#include "Foundation/LenientNumber.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Permissions.h"
#include "Platform/PreferencesDomains.h"

#include <algorithm>
#include <cstdlib>

namespace harbex {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// Stored by the user: in the persistent domain, registered values aside.
bool stored(const char* key) { return defaults()->contains(key); }
// Counts registered values too, unlike stored().
bool hasValue(const char* key) { return defaults()->object(key).has_value(); }
// The value when it is text; numbers do not count.
std::optional<std::string> text(const char* key) {
    auto value = defaults()->object(key);
    return value ? value->asString() : std::nullopt;
}

// The macOS Dock's own values, read once at registration.
bool systemDockMagnifies() {
    auto value = PreferencesDomains::shared().copyValue(SystemDockController::domain, "magnification");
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
    auto value = PreferencesDomains::shared().copyValue(SystemDockController::domain, "show-process-indicators");
    // Only an explicit Boolean false hides the dots. A missing value or one of another type,
    // numbers included, leaves them on.
    if (!value || !value->isBool())
        return true;
    return *value->asBool();
}

PlistValue::Dictionary registeredValues() {
    // The system Dock's setting picks only the fallback for the hover effect; a stored choice
    // still wins over it.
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
        {"betaUpdates", false},
        {"animateLaunch", true},
        {"keepOnTop", true},
        {"showProfileSwitcher", true},
        {"windowPreviews", false},
        {"trashShredding", true},
        {"appCommands", true},
        {"keepWindowsClear", true},
        {"showLauncher", true},
        {"settingsOnTop", false},
        {"launcherColumns", 10},
        {"launcherRows", 4},
        {"launcherIconSize", 76.0},
        {"launcherSpacing", 6.0},
        {"launcherPaging", "vertical"},
        {"launcherHoverSize", 110.0},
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
        {"widgetAddMode", "gallery"},
        {"launcherProfileDot", true},
        {"launcherProfileName", true},
        {"launcherTileProfileMenu", true},
        {"launcherDynamicSpacing", true},
        {"launcherPopupProfileMenu", true},
        {"launcherSuggestions", "recent"},
        {"showCodexUsage", true},
        {"showClaudeUsage", true},
        {"showAntigravityUsage", true},
        {"showClaudeCodeDetails", true},
        {"showCodexDetails", true},
        {"claudeBlockBudget", 0},
        {"claudeWeeklyBudget", 0},
        {"aiUsageShowsRemaining", false},
        {"networkSpeedUnit", "mbps"},
        {"useMetricUnits", true},
    };
}

// The platform's text form of a size, "{820, 700}"; nullopt when it is not one.
std::optional<double> sizeTextWidth(const std::string& text) {
    // The shortest text that can pass is five characters long, such as "{1,2}".
    if (text.size() < 5 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    constexpr LenientNumber::Options number{.spaces = LenientNumber::Spaces::leading, .nonFinite = true};
    // In "{820, 700}" the comma is at index 4, so the three characters from index 1 are read,
    // "820". The height slice is then " 700", without the closing brace.
    const auto width = LenientNumber::real(std::string_view(text).substr(1, comma - 1), number);
    // The height may be followed by a space and more.
    std::string_view height = std::string_view(text).substr(comma + 1, text.size() - comma - 2);
    // Cuts at the first space after the number, so " 700 x" is checked as " 700". The height is
    // only tested for being a number.
    if (const auto start = height.find_first_not_of(" \t\n\v\f\r"); start != std::string_view::npos)
        height = height.substr(0, height.find(' ', start));
    if (!width || !LenientNumber::real(height, number))
        return std::nullopt;
    return width;
}

// Runs a one-time step unless its mark is set, then sets the mark.
template <class Step>
void once(const char* mark, Step step) {
    if (defaults()->boolValue(mark))
        return;
    step();
    // Marked after the step, so a step that is cut short runs again at the next start.
    defaults()->set(mark, true);
}

} // namespace

void DockModes::migrateLegacyFlags() {
    if (stored(key))
        return;
    // With neither flag present nothing is written, and the registered mode stays in force.
    if (!hasValue("widgetsOnly") && !hasValue("replaceSystemDock"))
        return;
    DockMode mode = DockMode::alongside;
    // widgetsOnly wins when both flags are true. Flags that are present but both false give
    // `alongside`, not the registered "replace".
    if (defaults()->boolValue("widgetsOnly"))
        mode = DockMode::widgetsOnly;
    else if (defaults()->boolValue("replaceSystemDock"))
        mode = DockMode::replace;
    defaults()->remove("widgetsOnly");
    defaults()->remove("replaceSystemDock");
    setCurrent(mode);
}

void DockDefaults::migrateMaterial() {
    // Asked with stored(), because registration has already given dockMaterial a value and a plain
    // read would always find one.
    if (stored("dockMaterial") || !stored("dockAppearance"))
        return;
    const bool custom = defaults()->object("dockAppearance") == PlistValue("custom");
    const std::string glassColor = text("glassColor").value_or("");
    const auto tintUsesGlass = defaults()->object("tintUsesGlass");
    // A missing or non-Boolean value counts as true, which leads to the liquid material below.
    const bool glassTint = tintUsesGlass && tintUsesGlass->isBool() ? *tintUsesGlass->asBool() : true;

    if (!custom) {
        defaults()->set("dockMaterial", "liquid");
        defaults()->set("glassMode", "system");
        return;
    }
    // A custom look becomes solid only when the glass was not tinted and a colour is known. Here
    // glassMode is left as it is, unlike in the case above.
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
        // Whole numbers are accepted, so a stored 1 becomes 1.0. The floor lifts 0.05 to 0.2 and
        // leaves 0.7 alone; a value that is no number writes nothing.
        if (value)
            defaults()->set("solidOpacity", std::max(*value, 0.2));
    }
}

void DockDefaults::migrateSettingsTab() {
    if (defaults()->object("settingsTab") == PlistValue("tilecast"))
        defaults()->set("settingsTab", "tilegrove");
}

void DockDefaults::migrateTintsFollowAppearance() {
    // The mark matters here: someone who picks black after this has run keeps it.
    once("tintFollowsAppearance", [] {
        for (const char* key : {"frostTint", "solidColor"}) {
            if (defaults()->object(key) == PlistValue("black"))
                defaults()->set(key, "auto");
        }
    });
}

void DockDefaults::migrateLauncherSizesFollowDock() {
    once("launcherSizesFollowDock", [] {
        // With the stored sizes gone, reads fall back to the registered ones. Sizes chosen later
        // are kept, as the step does not run twice.
        defaults()->remove("launcherIconSize");
        defaults()->remove("launcherHoverSize");
    });
}

void DockDefaults::migrateTallerSettingsWindow() {
    once("settingsWindowTaller", [] { defaults()->remove("settingsWindowSize"); });
}

void DockDefaults::migrateNarrowerSettingsWindow() {
    once("settingsWindowNarrower", [] {
        const auto size = text("settingsWindowSize");
        // Only a width of exactly 820 is dropped: "{820, 700}" goes, "{900, 700}" stays, and so
        // does text that does not parse as a size.
        if (size && sizeTextWidth(*size) == 820.0)
            defaults()->remove("settingsWindowSize");
    });
}

void DockDefaults::limitLauncherSizes() {
    for (const char* key : {"launcherIconSize", "launcherHoverSize"}) {
        // Has no mark and so holds at each start: 200 becomes 152, 140 stays. The stored() test
        // keeps registered values from being written out as if the user had chosen them.
        if (stored(key) && defaults()->doubleValue(key) > 152)
            defaults()->set(key, 152.0);
    }
}

void DockDefaults::migrateBesideMacDock() {
    // A stored choice, even false, is respected; only a missing one is taken over from
    // mirrorMacDock.
    if (!stored("moveBesideMacDock") && defaults()->boolValue("mirrorMacDock"))
        defaults()->set("moveBesideMacDock", true);
}

void DockDefaults::migrateWindowPreviews() {
    // Without a lastRunBuild value the registered false stays in force.
    if (stored("windowPreviews") || !hasValue("lastRunBuild"))
        return;
    // If the permission is not allowed, nothing is stored, so the question comes up again at the
    // next start.
    if (Permissions::shared().status(Permission::screenRecording) == PermissionStatus::allowed)
        defaults()->set("windowPreviews", true);
}

void DockDefaults::registerDefaults() {
    // Comes first, because building the registered values reads the system Dock's domain.
    PreferencesDomains::shared().synchronize(SystemDockController::domain);
    defaults()->registerDefaults(registeredValues());

    DockModes::migrateLegacyFlags();
    migrateMaterial();
    migrateSettingsTab();
    migrateTintsFollowAppearance();
    migrateLauncherSizesFollowDock();
    migrateTallerSettingsWindow();
    migrateNarrowerSettingsWindow();
    // Runs after the step that removes launcher sizes, so it limits only those still stored.
    limitLauncherSizes();
    LauncherSizes::registerDefaults();
    migrateBesideMacDock();
    migrateWindowPreviews();
}

} // namespace harbex
