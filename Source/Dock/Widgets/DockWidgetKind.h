#pragma once

#include "Dock/Widgets/WidgetSize.h"
#include "Dock/Widgets/WidgetStyle.h"
#include "Foundation/Expected.h"

#include <array>
#include <cstddef>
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
// Names every case and has no default, so the compiler refuses a kind added to
// the enumeration until it is named here too; `count` and `allCases` follow,
// and the descriptors (WidgetKindDescriptor.h) are checked against them.
constexpr bool isCase(DockWidgetKind kind) {
    switch (kind) {
    case DockWidgetKind::clock:
    case DockWidgetKind::calendar:
    case DockWidgetKind::weather:
    case DockWidgetKind::aiUsage:
    case DockWidgetKind::system:
    case DockWidgetKind::cpu:
    case DockWidgetKind::cpuTemperature:
    case DockWidgetKind::memory:
    case DockWidgetKind::network:
    case DockWidgetKind::disk:
    case DockWidgetKind::activity:
    case DockWidgetKind::battery:
    case DockWidgetKind::media:
    case DockWidgetKind::notes:
    case DockWidgetKind::clipboard:
    case DockWidgetKind::search:
    case DockWidgetKind::currency:
    case DockWidgetKind::quickToggles:
    case DockWidgetKind::shelf:
    case DockWidgetKind::reminders:
    case DockWidgetKind::screenshots: return true;
    }
    return false;
}

// The cases run from 0 without gaps.
inline constexpr std::size_t count = [] {
    std::size_t cases = 0;
    while (isCase(static_cast<DockWidgetKind>(cases)))
        ++cases;
    return cases;
}();

inline constexpr std::array<DockWidgetKind, count> allCases = [] {
    std::array<DockWidgetKind, count> cases{};
    for (std::size_t i = 0; i < count; ++i)
        cases[i] = static_cast<DockWidgetKind>(i);
    return cases;
}();

// The kinds a user may add, in menu order (by title; search is never offered).
const std::vector<DockWidgetKind>& addable();
// The kinds still worth offering next to `configurations`: kinds with several
// faces always, others only when absent; `except` is always offered.
std::vector<DockWidgetKind> addable(const std::vector<WidgetConfiguration>& besides,
                                    std::optional<DockWidgetKind> except = std::nullopt);
} // namespace DockWidgetKinds

// Each reads the kind's descriptor (WidgetKindDescriptor.h).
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
