#include "Settings/SettingsDefaults.h"

#include "Foundation/LenientNumber.h"
#include "Foundation/UserDefaults.h"
#include "Shell/ShellSettings.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// The value when it is text; numbers do not count.
std::optional<std::string> text(const SettingKey& key) {
    auto value = key.object(*defaults());
    return value ? value->asString() : std::nullopt;
}

// The platform's text form of a size, "{820, 700}"; nullopt when it is not one.
std::optional<double> sizeTextWidth(const std::string& text) {
    if (text.size() < 5 || text.front() != '{' || text.back() != '}')
        return std::nullopt;
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return std::nullopt;
    constexpr LenientNumber::Options number{.spaces = LenientNumber::Spaces::leading, .nonFinite = true};
    const auto width = LenientNumber::real(std::string_view(text).substr(1, comma - 1), number);
    // The height may be followed by a space and more.
    std::string_view height = std::string_view(text).substr(comma + 1, text.size() - comma - 2);
    if (const auto start = height.find_first_not_of(" \t\n\v\f\r"); start != std::string_view::npos)
        height = height.substr(0, height.find(' ', start));
    if (!width || !LenientNumber::real(height, number))
        return std::nullopt;
    return width;
}

// Runs a one-time step unless its mark is set, then sets the mark.
template <class Step>
void once(const Setting<bool>& mark, Step step) {
    if (mark.get(*defaults()))
        return;
    step();
    mark.set(*defaults(), true);
}

} // namespace

using namespace ShellSettings;

void SettingsDefaults::migrateSettingsTab() {
    if (settingsTab.object(*defaults()) == PlistValue("tilecast"))
        settingsTab.set(*defaults(), "tilegrove");
}

void SettingsDefaults::migrateTallerSettingsWindow() {
    once(settingsWindowTaller, [] { settingsWindowSize.remove(*defaults()); });
}

void SettingsDefaults::migrateNarrowerSettingsWindow() {
    once(settingsWindowNarrower, [] {
        const auto size = text(settingsWindowSize);
        if (size && sizeTextWidth(*size) == 820.0)
            settingsWindowSize.remove(*defaults());
    });
}

void SettingsDefaults::registerDefaults() {
    defaults()->registerDefaults({
        betaUpdates.registration(),
        settingsOnTop.registration(),
    });

    migrateSettingsTab();
    migrateTallerSettingsWindow();
    migrateNarrowerSettingsWindow();
}

} // namespace harbex
