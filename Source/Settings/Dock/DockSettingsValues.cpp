/*
 * Turns stored dock settings into the texts and numbers that settings rows show, and turns typed
 * or dragged values back into what is stored. The number helpers work on plain arguments and guard
 * most conversions against values that are not finite. The position functions read the user
 * defaults on each call and keep no copy. Offsets are stored as one JSON text, which is read and
 * rewritten for whichever placement source is current, so a write starts from the text stored at
 * that moment.
 */
#include "Settings/Dock/DockSettingsValues.h"

#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/Model/Magnification.h"
#include "Dock/Model/PositionOffsets.h"
#include "Dock/System/BesideMacDock.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace harbex {

namespace {

// A whole number of a value that may not be finite (a broken setting shows 0).
long long whole(double value, bool truncate) {
    if (!std::isfinite(value))
        return 0;
    return static_cast<long long>(truncate ? std::trunc(value) : std::round(value));
}

std::string fixed(double value, int decimals) {
    // snprintf cuts the text to the 63 characters that fit, so a huge value loses its tail instead
    // of running past the buffer.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace

// Presence is tested before the value is read, so a stored false is returned as false and the
// fallback serves only a key with no value. The number reading below treats a stored 0 the same
// way.
bool SettingValue::flag(const std::string& key, bool fallback) {
    const auto defaults = UserDefaults::standard();
    return defaults->object(key) ? defaults->boolValue(key) : fallback;
}

double SettingValue::number(const std::string& key, double fallback) {
    const auto defaults = UserDefaults::standard();
    return defaults->object(key) ? defaults->doubleValue(key) : fallback;
}

std::string SettingValue::text(const std::string& key, const std::string& fallback) {
    return UserDefaults::standard()->string(key).value_or(fallback);
}

// Rounds in scaled units: 0.1234 with multiplier 100 and 1 decimal becomes round(123.4) / 10 =
// 12.3. A negative decimal count is taken as 0.
double PercentValue::shown(double value, double multiplier, int decimals) {
    const double scale = std::pow(10.0, std::max(decimals, 0));
    return std::round(scale * value * multiplier) / scale;
}

std::string PercentValue::text(double value, double multiplier, int decimals) {
    const double v = shown(value, multiplier, decimals);
    if (!std::isfinite(v))
        return "0";
    std::string text = fixed(v, std::max(decimals, 0));
    if (text.find('.') != std::string::npos) {
        // Strips zeros after the point, then a bare point: "12.50" becomes "12.5" and "12.00"
        // becomes "12". Without the test for a point, "100" would shrink to "1".
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A small negative value can round to negative zero, which prints with its sign: -0.001 times
    // 100 at 0 decimals gives "-0".
    return text == "-0" ? "0" : text;
}

// With multiplier 100 and the range 0 to 1, a typed 50 is stored as 0.5 and 150 as 1. Input that
// is not finite, infinity included, gives the lower bound, as does a zero multiplier. The bounds
// must be in order, since std::clamp requires it.
double PercentValue::stored(double typed, double lower, double upper, double multiplier) {
    if (!std::isfinite(typed) || multiplier == 0)
        return lower;
    return std::clamp(typed / multiplier, lower, upper);
}

std::string PercentValue::fieldLabel(const std::string& unit) { return unit == "%" ? "Percent" : "Value"; }

std::string HoverOptions::scaleText(double largeSize, double tileSize) {
    // A tile size of 1 or less is not divided by; the large size then serves as the factor itself.
    // Otherwise 96 over 64 gives 1.5.
    double factor = tileSize <= 1 ? largeSize : largeSize / tileSize;
    // Must come before the std::max below, which would hand a NaN through and on to the integer
    // cast.
    if (!std::isfinite(factor))
        factor = 1;
    factor = std::max(factor, 1.0);
    const std::string number =
        factor == std::floor(factor) ? std::to_string(static_cast<long long>(factor)) : fixed(factor, 1);
    return number + "\u00D7";
}

std::string HoverOptions::scaleText() {
    return scaleText(Magnification::system().size, Magnification::systemIconSize());
}

// The fraction is cut off, not rounded: 2.9 reads "+2%".
std::string HoverOptions::highlightValueText(double percent) {
    return "+" + std::to_string(whole(percent, true)) + "%";
}

std::string HoverOptions::magnifiedValueText(double size) { return std::to_string(whole(size, true)) + " pt"; }

// Shows where the size lies within the setting's declared range: with a range of 20 to 100, a size
// of 60 gives 40 / 80, so "50%". The range is dereferenced unchecked, so the iconSize declaration
// must keep one.
std::string DockPageValues::sizeText(double iconSize) {
    const SettingRange range = *DockSettings::iconSize.range;
    return std::to_string(whole((iconSize - range.minimum) / (range.maximum - range.minimum) * 100, false)) + "%";
}

std::string DockPageValues::separatorText(double thickness) { return fixed(thickness, 1) + " pt"; }

// Doubling, rounding and halving snaps to half steps: 1.3 becomes 2.6, then 3, then 1.5.
double DockPageValues::separatorWritten(double slider) { return std::round(slider * 2) / 2; }

std::string DockPageValues::effectsFooter(bool systemMagnifies, const std::string& factor) {
    if (systemMagnifies)
        return "Magnification matches the macOS Dock: icons grow " + factor +
               " as they do there. Change it in System Settings \u203A Desktop & Dock.";
    return "Icons grow " + factor +
           ", as the macOS Dock\u2019s are set to in System Settings \u203A Desktop & Dock (where magnification is off "
           "for "
           "the macOS Dock itself).";
}

std::string DockPageValues::modeDescription(const std::string& storedMode) {
    const bool widgetsOnly = storedMode == "widgetsOnly"; // a value, not a settings key
    // A description from DockModes wins over the texts below. For this lookup every stored mode
    // other than "widgetsOnly" counts as replace, "alongside" included.
    if (auto desktop = DockModes::desktopDescription(widgetsOnly ? DockMode::widgetsOnly : DockMode::replace))
        return *desktop;
    if (storedMode == "widgetsOnly") // a value, not a settings key
        return "A companion strip of widgets next to the macOS Dock. Put it on an edge the system Dock doesn\u2019t "
               "use, like Top.";
    if (storedMode == "alongside")
        return "A full dock with apps, profiles, widgets and Trash, while the macOS Dock stays as it is.";
    return "Harbex takes over: the macOS Dock is hidden while Harbex runs. Your own Dock settings come back when you "
           "switch "
           "modes or quit Harbex.";
}

double DockPageValues::systemGlassTint() {
    // The preferences every application shares; the settings never write the key.
    constexpr const char* anyApplication = ".GlobalPreferences";
    auto& domains = PreferencesDomains::shared();
    // Synchronizing comes before the copy so that a change made by another process is picked up.
    domains.synchronize(anyApplication);
    const auto value = domains.copyValue(anyApplication, DockSettings::systemGlassTint.key());
    if (!value)
        return 0;
    // The value may be held as a real or as an integer; an integer reading, when there is one,
    // replaces the real one.
    std::optional<double> amount = value->asReal();
    if (const auto integer = value->asInteger())
        amount = static_cast<double>(*integer);
    if (!amount || !std::isfinite(*amount))
        return 0;
    return std::clamp(*amount, 0.0, 1.0);
}

std::string DockPageValues::mirrorText(bool mirroring) {
    if (mirroring)
        return "Mirror macOS Dock: changes to your apps, their order and separators are copied to the macOS Dock, so "
               "switching back to it finds the same layout. Separators become spaces there. Each change restarts the "
               "macOS "
               "Dock briefly.";
    return "Mirror macOS Dock keeps the macOS Dock\u2019s apps identical to Harbex\u2019s.";
}

namespace {

std::string storedOffsets() { return DockSettings::positionOffsets.string(*UserDefaults::standard()).value_or(""); }

std::string currentSource() { return std::string(DockPositioning::rawValue(DockPositioning::source())); }

void writeOffset(Size offset) {
    DockSettings::positionOffsets.setValue(*UserDefaults::standard(),
                                           PositionOffsets::json(offset, currentSource(), storedOffsets()));
}

// Needs all three: the dock is not currently beside the macOS Dock, free positioning is on, and an
// anchor exists. The footer and the picker both ask here, so they agree.
bool placedByHand() {
    return !BesideMacDock::isActive() && DockSettings::freePosition.get(*UserDefaults::standard()) &&
           FreePosition::anchor().has_value();
}

} // namespace

Size PositionRows::currentOffset() { return PositionOffsets::offset(currentSource(), storedOffsets()); }

// Reads the other component back before writing: with an offset of (4, 10), setting x to 6 stores
// (6, 10).
void PositionRows::setOffsetX(double x) { writeOffset(Size{x, currentOffset().height}); }

void PositionRows::setOffsetY(double y) { writeOffset(Size{currentOffset().width, y}); }

void PositionRows::resetOffset() { writeOffset(Size{0, 0}); }

std::string PositionRows::footer() {
    const auto defaults = UserDefaults::standard();
    const bool beside = DockSettings::moveBesideMacDock.get(*defaults);
    const bool replaces = DockModes::current() == DockMode::replace;
    std::vector<std::string> sentences;
    if (beside && !replaces)
        sentences.push_back("Harbex sits beside the macOS Dock and follows it when it moves or changes size.");
    else if (beside)
        sentences.push_back("Move Beside macOS Dock applies again once Harbex no longer replaces the macOS Dock.");
    if (placedByHand())
        sentences.push_back("Placed by hand. Choose a position to put it back.");
    // The dragging hint is left out while the beside setting is in effect, that is, on and not in
    // replace mode. With the setting on in replace mode, the hint can follow the sentence saying
    // it applies again later.
    if (DockSettings::freePosition.get(*defaults) && !(beside && !replaces))
        sentences.push_back(
            "Drag the Dock by its empty space, or hold \u2318 and drag anywhere on it. Hold \u2325 while "
            "dragging to snap to a grid; near the left or right edge it turns vertical.");
    std::string text;
    for (const auto& sentence : sentences)
        text += (text.empty() ? "" : " ") + sentence;
    return text;
}

std::optional<std::string> PositionRows::positionChoice() {
    if (placedByHand())
        return std::nullopt;
    // A stored name that dockPositionNamed does not know also yields no selection.
    const auto stored = DockSettings::dockPlacement.string(*UserDefaults::standard());
    if (stored && dockPositionNamed(*stored))
        return *stored;
    return std::nullopt;
}

} // namespace harbex
