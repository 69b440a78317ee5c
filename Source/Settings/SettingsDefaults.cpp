#include "Settings/SettingsDefaults.h"

#include "Foundation/LenientNumber.h"
#include "Foundation/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// The value when it is text; numbers do not count.
std::optional<std::string> text(const char* key) {
    auto value = defaults()->object(key);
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
void once(const char* mark, Step step) {
    if (defaults()->boolValue(mark))
        return;
    step();
    defaults()->set(mark, true);
}

} // namespace

void SettingsDefaults::migrateSettingsTab() {
    if (defaults()->object("settingsTab") == PlistValue("tilecast"))
        defaults()->set("settingsTab", "tilegrove");
}

void SettingsDefaults::migrateTallerSettingsWindow() {
    once("settingsWindowTaller", [] { defaults()->remove("settingsWindowSize"); });
}

void SettingsDefaults::migrateNarrowerSettingsWindow() {
    once("settingsWindowNarrower", [] {
        const auto size = text("settingsWindowSize");
        if (size && sizeTextWidth(*size) == 820.0)
            defaults()->remove("settingsWindowSize");
    });
}

void SettingsDefaults::registerDefaults() {
    defaults()->registerDefaults({
        {"betaUpdates", false},
        {"settingsOnTop", false},
    });

    migrateSettingsTab();
    migrateTallerSettingsWindow();
    migrateNarrowerSettingsWindow();
}

} // namespace harbex
