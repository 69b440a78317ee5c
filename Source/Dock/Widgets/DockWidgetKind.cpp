#include "Dock/Widgets/DockWidgetKind.h"

#include "Dock/Widgets/WidgetConfiguration.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

namespace harbex {

namespace {

using enum WidgetStyle;

const std::vector<WidgetSize> allSizes{WidgetSize::small, WidgetSize::medium, WidgetSize::large};
const std::vector<WidgetSize> smallOnly{WidgetSize::small};

struct KindInfo {
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    const std::vector<WidgetSize>* sizes;
    WidgetSize defaultSize;
    std::vector<WidgetStyle> styles;
    bool growsToFit;
    bool systemMonitor;
};

// In the order of the enumeration, a row for each case.
const auto& kindTable() {
    static const auto table = std::to_array<KindInfo>({
        {"clock",
         "Clock",
         "clock",
         &allSizes,
         WidgetSize::medium,
         {digital, analog, timeOnly, timer, pomodoro},
         false,
         false},
        {"calendar", "Calendar", "calendar", &allSizes, WidgetSize::medium, {day, week, month}, false, false},
        {"weather", "Weather", "cloud.sun", &allSizes, WidgetSize::medium, {current, daily, weekly}, false, false},
        {"aiUsage", "AI Usage", "gauge.with.dots.needle.33percent", &allSizes, WidgetSize::large, {}, true, false},
        {"system", "System", "cpu", &allSizes, WidgetSize::medium, {overview, cpu, memory, network}, false, true},
        {"cpu", "CPU Usage", "cpu.fill", &allSizes, WidgetSize::medium, {}, false, true},
        {"cpuTemperature", "CPU Temperature", "thermometer.medium", &allSizes, WidgetSize::medium, {}, true, true},
        {"memory", "Memory Usage", "memorychip", &allSizes, WidgetSize::medium, {}, false, true},
        {"network", "Network", "network", &allSizes, WidgetSize::medium, {}, true, true},
        {"disk", "Disk Usage", "internaldrive", &allSizes, WidgetSize::medium, {}, false, true},
        {"activity", "Activity", "waveform.path.ecg", &allSizes, WidgetSize::medium, {}, false, true},
        {"battery", "Devices", "battery.75percent", &allSizes, WidgetSize::medium, {}, true, false},
        {"media", "Now Playing", "play.circle", &allSizes, WidgetSize::medium, {}, true, false},
        {"notes", "Notes", "note.text", &allSizes, WidgetSize::medium, {}, false, false},
        {"clipboard", "Clipboard", "list.clipboard", &allSizes, WidgetSize::medium, {}, true, false},
        {"search", "Search", "magnifyingglass", &smallOnly, WidgetSize::small, {}, false, false},
        {"currency", "Currency & Markets", "chart.line.uptrend.xyaxis", &allSizes, WidgetSize::medium, {}, true, false},
        {"quickToggles", "Quick Toggles", "switch.2", &allSizes, WidgetSize::medium, {}, true, false},
        {"shelf", "Shelf", "tray.full", &allSizes, WidgetSize::medium, {}, false, false},
        {"reminders", "Reminders", "checklist", &allSizes, WidgetSize::medium, {}, true, false},
        {"screenshots", "Screenshots", "camera.viewfinder", &allSizes, WidgetSize::medium, {}, false, false},
    });
    static_assert(std::tuple_size_v<decltype(table)> == DockWidgetKinds::count, "a row for each kind, no more");
    return table;
}

const KindInfo& info(DockWidgetKind kind) { return kindTable()[static_cast<std::size_t>(kind)]; }

std::string folded(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

} // namespace

std::string_view rawValue(DockWidgetKind kind) { return info(kind).raw; }
std::string_view title(DockWidgetKind kind) { return info(kind).title; }
std::string_view symbol(DockWidgetKind kind) { return info(kind).symbol; }
const std::vector<WidgetSize>& sizes(DockWidgetKind kind) { return *info(kind).sizes; }
WidgetSize defaultSize(DockWidgetKind kind) { return info(kind).defaultSize; }
const std::vector<WidgetStyle>& styles(DockWidgetKind kind) { return info(kind).styles; }
bool popupGrowsToFit(DockWidgetKind kind) { return info(kind).growsToFit; }
bool isSystemMonitor(DockWidgetKind kind) { return info(kind).systemMonitor; }

std::optional<DockWidgetKind> dockWidgetKindNamed(std::string_view raw) {
    for (DockWidgetKind kind : DockWidgetKinds::allCases) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

Expected<DockWidgetKind> decodeDockWidgetKind(std::string_view text) {
    if (text == "batteryLevel" || text == "batteries")
        return DockWidgetKind::battery;
    if (auto kind = dockWidgetKindNamed(text))
        return *kind;
    return makeError("Unknown widget kind " + std::string(text));
}

const std::vector<DockWidgetKind>& DockWidgetKinds::addable() {
    static const std::vector<DockWidgetKind> kinds = [] {
        std::vector<DockWidgetKind> result;
        for (DockWidgetKind kind : allCases) {
            if (kind != DockWidgetKind::search)
                result.push_back(kind);
        }
        // The titles hold no digits, so a case-insensitive order is the locale-aware one.
        std::stable_sort(result.begin(), result.end(),
                         [](DockWidgetKind a, DockWidgetKind b) { return folded(title(a)) < folded(title(b)); });
        return result;
    }();
    return kinds;
}

std::vector<DockWidgetKind> DockWidgetKinds::addable(const std::vector<WidgetConfiguration>& besides,
                                                     std::optional<DockWidgetKind> except) {
    std::set<DockWidgetKind> present;
    for (const auto& configuration : besides)
        present.insert(configuration.kind);
    std::vector<DockWidgetKind> result;
    for (DockWidgetKind kind : addable()) {
        if (kind == except || styles(kind).size() >= 2 || !present.contains(kind))
            result.push_back(kind);
    }
    return result;
}

} // namespace harbex
