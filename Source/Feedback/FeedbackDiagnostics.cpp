#include "Feedback/FeedbackDiagnostics.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Platform/AppAccessibility.h"
#include "Platform/SimulatedWorld.h"
#include "Shell/ShellSettings.h"

#include <sstream>

namespace harbex::FeedbackDiagnostics {

std::string threePartVersion(const std::string& version) {
    std::vector<long> parts;
    std::stringstream stream(version);
    std::string piece;
    while (std::getline(stream, piece, '.') && parts.size() < 3) {
        try {
            parts.push_back(std::stol(piece));
        } catch (...) {
            parts.push_back(0);
        }
    }
    while (parts.size() < 3)
        parts.push_back(0);
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

Json collect(const Sources& sources) {
    const auto& defaults = *sources.defaults;
    Json widgets = Json::array();
    for (const auto& configuration : WidgetConfiguration::list(defaults.data(WidgetConfiguration::settingsKey)))
        widgets.push_back(std::string(rawValue(configuration.kind)));
    Json menuBar = Json::array();
    if (sources.menuBarWidgets)
        for (const auto& name : sources.menuBarWidgets())
            menuBar.push_back(name);
    Json result = Json::object();
    result["accessibilityAllowed"] = sources.accessibilityTrusted ? sources.accessibilityTrusted() : false;
    result["alwaysOnTop"] = ShellSettings::settingsOnTop.get(defaults);
    result[DockSettings::autoHide.name] = DockSettings::autoHide.get(defaults);
    result[DockSettings::dockMode.name] = DockSettings::dockMode.string(defaults).value_or("");
    result["mac"] = "Apple silicon";
    result["macOS"] = threePartVersion(sources.systemVersion ? sources.systemVersion() : std::string());
    result["menuBarWidgets"] = std::move(menuBar);
    result["position"] = DockSettings::dockPlacement.string(defaults).value_or("");
    result["profiles"] = sources.profileCount ? sources.profileCount() : 0;
    result["widgets"] = std::move(widgets);
    return result;
}

Sources standardSources() {
    return Sources{
        UserDefaults::standard(),
        [] { return SimulatedWorld::shared().systemVersion(); },
        {},
        {},
        [] { return AppAccessibility::shared().isTrusted(); },
    };
}

} // namespace harbex::FeedbackDiagnostics
