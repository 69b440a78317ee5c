#pragma once

#include <array>
#include <cstddef>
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
// Names every case and has no default, so the compiler refuses a face added to
// the enumeration until it is named here too; `count` and `allCases` follow.
constexpr bool isCase(WidgetStyle style) {
    switch (style) {
    case WidgetStyle::digital:
    case WidgetStyle::analog:
    case WidgetStyle::timeOnly:
    case WidgetStyle::dateOnly:
    case WidgetStyle::timer:
    case WidgetStyle::pomodoro:
    case WidgetStyle::day:
    case WidgetStyle::week:
    case WidgetStyle::month:
    case WidgetStyle::current:
    case WidgetStyle::daily:
    case WidgetStyle::weekly:
    case WidgetStyle::overview:
    case WidgetStyle::cpu:
    case WidgetStyle::memory:
    case WidgetStyle::network:
    case WidgetStyle::battery: return true;
    }
    return false;
}

// The cases run from 0 without gaps.
inline constexpr std::size_t count = [] {
    std::size_t cases = 0;
    while (isCase(static_cast<WidgetStyle>(cases)))
        ++cases;
    return cases;
}();

inline constexpr std::array<WidgetStyle, count> allCases = [] {
    std::array<WidgetStyle, count> cases{};
    for (std::size_t i = 0; i < count; ++i)
        cases[i] = static_cast<WidgetStyle>(i);
    return cases;
}();
} // namespace WidgetStyles

std::string_view rawValue(WidgetStyle style);
std::optional<WidgetStyle> widgetStyleNamed(std::string_view raw);
std::string_view title(WidgetStyle style);

} // namespace harbex
