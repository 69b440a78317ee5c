#pragma once

#include "Dock/Widgets/WidgetSize.h"
#include "Dock/Widgets/WidgetStyle.h"
#include "Foundation/Expected.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace harbex {

struct WidgetConfiguration;

// What a widget shows. Stored by the case name.
enum class DockWidgetKind {
    clock,
    calendar,
    weather,
    aiUsage,
    system,
    cpu,
    cpuTemperature,
    memory,
    network,
    disk,
    activity,
    battery,
    media,
    notes,
    clipboard,
    search,
    currency,
    quickToggles,
    shelf,
    reminders,
    screenshots,
};

namespace DockWidgetKinds {
inline constexpr std::array<DockWidgetKind, 21> allCases{
    DockWidgetKind::clock,          DockWidgetKind::calendar,  DockWidgetKind::weather,
    DockWidgetKind::aiUsage,        DockWidgetKind::system,    DockWidgetKind::cpu,
    DockWidgetKind::cpuTemperature, DockWidgetKind::memory,    DockWidgetKind::network,
    DockWidgetKind::disk,           DockWidgetKind::activity,  DockWidgetKind::battery,
    DockWidgetKind::media,          DockWidgetKind::notes,     DockWidgetKind::clipboard,
    DockWidgetKind::search,         DockWidgetKind::currency,  DockWidgetKind::quickToggles,
    DockWidgetKind::shelf,          DockWidgetKind::reminders, DockWidgetKind::screenshots,
};

// The kinds a user may add, in menu order (by title; search is never offered).
const std::vector<DockWidgetKind>& addable();
// The kinds still worth offering next to `configurations`: kinds with several
// faces always, others only when absent; `except` is always offered.
std::vector<DockWidgetKind> addable(const std::vector<WidgetConfiguration>& besides,
                                    std::optional<DockWidgetKind> except = std::nullopt);
} // namespace DockWidgetKinds

std::string_view rawValue(DockWidgetKind kind);
// Exact raw values only.
std::optional<DockWidgetKind> dockWidgetKindNamed(std::string_view raw);
// As stored: also the names of earlier versions ("batteryLevel", "batteries");
// anything else fails with "Unknown widget kind <text>".
Expected<DockWidgetKind> decodeDockWidgetKind(std::string_view text);

std::string_view title(DockWidgetKind kind);
std::string_view symbol(DockWidgetKind kind);
const std::vector<WidgetSize>& sizes(DockWidgetKind kind);
WidgetSize defaultSize(DockWidgetKind kind);
// The default face first; empty for kinds without faces.
const std::vector<WidgetStyle>& styles(DockWidgetKind kind);
bool popupGrowsToFit(DockWidgetKind kind);
bool isSystemMonitor(DockWidgetKind kind);

} // namespace harbex
