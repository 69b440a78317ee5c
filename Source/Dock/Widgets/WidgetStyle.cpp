/*
 * Keeps the raw name and title of each widget face in one table, indexed by the enumeration's
 * value, and searches the raw names to turn one back into a face.
 */
#include "Dock/Widgets/WidgetStyle.h"

namespace harbex {

namespace {

struct StyleInfo {
    std::string_view raw;
    std::string_view title;
};

// In the order of the enumeration, a row for each case.
constexpr auto styleTable = std::to_array<StyleInfo>({
    {"digital", "Digital"},
    {"analog", "Analog"},
    {"timeOnly", "Time Only"},
    {"dateOnly", "Date Only"},
    {"timer", "Timer"},
    {"pomodoro", "Pomodoro"},
    {"day", "Day"},
    {"week", "Week"},
    {"month", "Month"},
    {"current", "Now"},
    {"daily", "Today"},
    {"weekly", "This Week"},
    {"overview", "Overview"},
    {"cpu", "CPU"},
    {"memory", "Memory"},
    {"network", "Network"},
    {"battery", "Battery Health"},
});
// The count catches a missing or surplus row, but two swapped rows still compile and give each
// face the other's names.
static_assert(styleTable.size() == WidgetStyles::count, "a row for each face, no more");

// dateOnly has the value 3 and so picks the fourth row.
const StyleInfo& styleInfo(WidgetStyle style) { return styleTable[static_cast<std::size_t>(style)]; }

} // namespace

std::string_view rawValue(WidgetStyle style) { return styleInfo(style).raw; }
std::string_view title(WidgetStyle style) { return styleInfo(style).title; }

std::optional<WidgetStyle> widgetStyleNamed(std::string_view raw) {
    for (WidgetStyle style : WidgetStyles::allCases) {
        if (rawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

} // namespace harbex
