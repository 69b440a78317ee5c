#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace harbex {

// The face of a kind that has several. `dateOnly` and `battery` are faces of
// earlier versions: they still read and have titles, but no kind offers them.
enum class WidgetStyle {
    digital,
    analog,
    timeOnly,
    dateOnly,
    timer,
    pomodoro,
    day,
    week,
    month,
    current,
    daily,
    weekly,
    overview,
    cpu,
    memory,
    network,
    battery,
};

namespace WidgetStyles {
inline constexpr std::array<WidgetStyle, 17> allCases{
    WidgetStyle::digital,  WidgetStyle::analog,  WidgetStyle::timeOnly, WidgetStyle::dateOnly, WidgetStyle::timer,
    WidgetStyle::pomodoro, WidgetStyle::day,     WidgetStyle::week,     WidgetStyle::month,    WidgetStyle::current,
    WidgetStyle::daily,    WidgetStyle::weekly,  WidgetStyle::overview, WidgetStyle::cpu,      WidgetStyle::memory,
    WidgetStyle::network,  WidgetStyle::battery,
};
} // namespace WidgetStyles

std::string_view rawValue(WidgetStyle style);
std::optional<WidgetStyle> widgetStyleNamed(std::string_view raw);
std::string_view title(WidgetStyle style);

} // namespace harbex
