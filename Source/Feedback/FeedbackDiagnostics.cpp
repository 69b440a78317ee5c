/*
 * Gathers the facts that can accompany feedback into one JSON object, from the settings and a set
 * of callbacks. collect() asks the callbacks that are present and picks one of two shapes,
 * depending on whether the desktop callback returns facts. Those come from machineFacts(), which
 * reads system files, uname and the environment and passes the file text to parsers that work on
 * plain strings. standardSources() ties these together. Nothing is cached here, so a new call
 * reads its inputs again.
 */
#include "Feedback/FeedbackDiagnostics.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Platform/AppAccessibility.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SimulatedWorld.h"
#include "Shell/ShellSettings.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/utsname.h>

namespace harbex::FeedbackDiagnostics {

std::string threePartVersion(const std::string& version) {
    std::vector<long> parts;
    std::stringstream stream(version);
    std::string piece;
    while (std::getline(stream, piece, '.') && parts.size() < 3) {
        try {
            // stol reads leading digits and ignores what follows, so "5beta" gives 5; a piece
            // without leading digits, or one too large for a long, throws and counts as 0.
            parts.push_back(std::stol(piece));
        } catch (...) {
            parts.push_back(0);
        }
    }
    while (parts.size() < 3)
        parts.push_back(0);
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

// sources.defaults must not be null, since it is dereferenced at once; the callbacks may be empty
// and are tested before they are called.
Json collect(const Sources& sources) {
    const auto& defaults = *sources.defaults;
    Json widgets = Json::array();
    for (const auto& configuration : WidgetConfiguration::list(WidgetSettings::dockWidgets.data(defaults)))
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
    // Called once and kept, so the desktop keys below all describe the same reading. An empty
    // optional, or no callback, selects the shorter shape.
    const auto desktop = sources.desktop ? sources.desktop() : std::nullopt;
    if (desktop) {
        result["mac"] = desktop->processor;
        result["macOS"] = desktop->distribution;
        result["distribution"] = desktop->distribution;
        result["kernel"] = desktop->kernel;
        result["processor"] = desktop->processor;
        result["desktop"] = desktop->desktop;
        result["windowManager"] = desktop->windowManager;
        result["compositor"] = desktop->compositor;
        result["sessionType"] = desktop->sessionType;
        result["qtVersion"] = desktop->qtVersion;
        result["screenScale"] = desktop->screenScale;
    } else {
        result["mac"] = "Apple silicon";
        result["macOS"] = threePartVersion(sources.systemVersion ? sources.systemVersion() : std::string());
    }
    result["menuBarWidgets"] = std::move(menuBar);
    result["position"] = DockSettings::dockPlacement.string(defaults).value_or("");
    result["profiles"] = sources.profileCount ? sources.profileCount() : 0;
    result["widgets"] = std::move(widgets);
    return result;
}

namespace {

std::string unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string plain;
    // A backslash is dropped and the next character kept literally, so \$ becomes $; a backslash
    // at the very end has nothing to escape and stays.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        plain += value[i];
    }
    return plain;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A file that can't be opened gives the same empty string as an empty one; machineFacts() relies
// on that to try its second path.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string distributionFrom(const std::string& osRelease) {
    std::map<std::string, std::string> fields;
    std::stringstream lines(osRelease);
    std::string line;
    while (std::getline(lines, line)) {
        line = trimmed(line);
        // The split is at the first equals sign, so a value may contain more of them. A key that
        // occurs twice keeps its last value.
        const auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string::npos)
            continue;
        fields[line.substr(0, equals)] = unquoted(line.substr(equals + 1));
    }
    if (!fields["PRETTY_NAME"].empty())
        return fields["PRETTY_NAME"];
    if (!fields["NAME"].empty())
        return fields["NAME"] + (fields["VERSION"].empty() ? "" : " " + fields["VERSION"]);
    return "Linux";
}

std::string processorFrom(const std::string& cpuInfo, const std::string& machine) {
    std::string model;
    int processors = 0;
    std::stringstream lines(cpuInfo);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, colon));
        // These lines are counted, while just the first non-empty model is kept. Machine "x86_64",
        // model "M" and two such lines give "x86_64, M (2 threads)"; with none, the bracketed part
        // is left out.
        if (key == "processor")
            ++processors;
        else if (model.empty() && (key == "model name" || key == "Model" || key == "cpu model"))
            model = trimmed(line.substr(colon + 1));
    }
    std::string text = machine.empty() ? "unknown" : machine;
    if (!model.empty())
        text += ", " + model;
    if (processors > 0)
        text += " (" + std::to_string(processors) + (processors == 1 ? " thread)" : " threads)");
    return text;
}

DesktopFacts machineFacts(const std::string& osRelease, const std::string& cpuInfo) {
    DesktopFacts facts;
    std::string release = osRelease.empty() ? fileText("/etc/os-release") : fileText(osRelease);
    // The second path is tried only when the caller named no file, so a named file that is missing
    // or empty ends as plain "Linux".
    if (release.empty() && osRelease.empty())
        release = fileText("/usr/lib/os-release");
    facts.distribution = distributionFrom(release);
    struct utsname system {};
    if (::uname(&system) == 0) {
        facts.kernel = std::string(system.sysname) + " " + system.release;
        facts.processor = processorFrom(fileText(cpuInfo), system.machine);
    } else {
        facts.kernel = "Linux";
        facts.processor = processorFrom(fileText(cpuInfo), "");
    }
    facts.desktop = environment("XDG_CURRENT_DESKTOP");
    if (facts.desktop.empty())
        facts.desktop = environment("XDG_SESSION_DESKTOP");
    if (facts.desktop.empty())
        facts.desktop = "none";
    facts.sessionType = environment("XDG_SESSION_TYPE");
    // A "tty" session may still have a display server started from the console, so the display
    // variables decide. Wayland is tested first because DISPLAY is often set there too, for X11
    // programs.
    if (facts.sessionType.empty() || facts.sessionType == "tty")
        facts.sessionType = !environment("WAYLAND_DISPLAY").empty() ? "wayland"
                            : !environment("DISPLAY").empty()       ? "x11"
                                                                    : "none";
    facts.windowManager = "none";
    facts.compositor = "none";
    return facts;
}

Sources standardSources() {
    // The order follows the fields of Sources. The two empty entries are menuBarWidgets and
    // profileCount, which collect() turns into an empty list and 0 until the caller fills them.
    return Sources{
        UserDefaults::standard(),
        [] { return SimulatedWorld::shared().systemVersion(); },
        {},
        {},
        [] { return AppAccessibility::shared().isTrusted(); },
        [] { return PlatformWorld::isDesktop() ? std::optional(machineFacts()) : std::nullopt; },
    };
}

} // namespace harbex::FeedbackDiagnostics
