#pragma once

#include "Foundation/Geometry.h"
#include "Foundation/Setting.h"

#include <optional>
#include <string>

namespace harbex {

// A page's reading of one user default with the default it declares, used
// while neither a stored nor a registered value exists.
namespace SettingValue {
bool flag(const std::string& key, bool fallback);
double number(const std::string& key, double fallback);
std::string text(const std::string& key, const std::string& fallback);
// The same through a declaration, whose default is the one the key registers.
inline bool flag(const Setting<bool>& setting) { return flag(setting.name, setting.fallback); }
inline double number(const Setting<double>& setting) { return number(setting.name, setting.fallback); }
inline std::string text(const Setting<std::string>& setting) {
    return text(setting.name, std::string(setting.fallback));
}
// Through a declaration, with a default decided by the page (one that follows another setting).
inline bool flag(const SettingKey& setting, bool fallback) { return flag(std::string(setting.name), fallback); }
inline std::string text(const SettingKey& setting, const std::string& fallback) {
    return text(std::string(setting.name), fallback);
}
} // namespace SettingValue

// The number field of a slider row: a stored value shown times a multiplier
// with a number of decimals, and a typed number stored back within a range.
namespace PercentValue {

// round(s × value × multiplier) / s with s = 10^decimals, half away from zero.
double shown(double value, double multiplier, int decimals);
// The shown value as text: no grouping, at most `decimals` fraction digits.
std::string text(double value, double multiplier, int decimals);
// A typed number n stored as n / multiplier, clamped into lower…upper.
double stored(double typed, double lower, double upper, double multiplier);
// The field's hidden label.
std::string fieldLabel(const std::string& unit);

} // namespace PercentValue

// The rows under the Dock page's "Hover Effect" picker.
namespace HoverOptions {

inline constexpr double animationSeconds = 0.22;

// The macOS Dock's magnification as a factor: "2×", "1.5×"; never below 1.
std::string scaleText(double largeSize, double tileSize);
// With the macOS Dock's own "largesize" and "tilesize".
std::string scaleText();
std::string highlightValueText(double percent); // "+2%"
std::string magnifiedValueText(double size);    // "128 pt"

} // namespace HoverOptions

// The value texts and writes of the Dock page's own rows.
namespace DockPageValues {

std::string sizeText(double iconSize);       // "50%"
std::string separatorText(double thickness); // "1.5 pt"
double separatorWritten(double slider);      // the nearest half point
std::string effectsFooter(bool systemMagnifies, const std::string& factor);
std::string modeDescription(const std::string& storedMode);
std::string mirrorText(bool mirroring);
// The system's own Liquid Glass tint ("NSGlassTintAmount" of every application's
// preferences), read afresh: 0 when absent or not a number, clamped to 0…1.
double systemGlassTint();

} // namespace DockPageValues

// The Position group's fine-tune row and footer.
namespace PositionRows {

// Writes one component of the current placement source's offset, keeping the other.
void setOffsetX(double x);
void setOffsetY(double y);
void resetOffset();
Size currentOffset();
// The group's footer from the stored position settings.
std::string footer();
// The picker's selection: none while the dock was placed by hand.
std::optional<std::string> positionChoice();

} // namespace PositionRows

} // namespace harbex
