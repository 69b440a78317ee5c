#include "Settings/SettingsDefaults.h"

#include "Foundation/UserDefaults.h"

#include <cstdlib>
#include <optional>
#include <string>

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
    const std::string width = text.substr(1, comma - 1);
    const std::string height = text.substr(comma + 1, text.size() - comma - 2);
    char* end = nullptr;
    const double w = std::strtod(width.c_str(), &end);
    if (end == width.c_str() || *end != '\0')
        return std::nullopt;
    const double h = std::strtod(height.c_str(), &end);
    if (end == height.c_str() || (*end != '\0' && *end != ' '))
        return std::nullopt;
    (void)h;
    return w;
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
