/*
 * Converts a widget size to its raw name and back, steps it down, and holds the one shared table
 * of sizes on show.
 */
#include "Dock/Widgets/WidgetSize.h"

namespace harbex {

std::unordered_map<UUID, WidgetSize>& WidgetSizes::shown() {
    static std::unordered_map<UUID, WidgetSize> table;
    return table;
}

std::string_view rawValue(WidgetSize size) {
    switch (size) {
    case WidgetSize::small: return "small";
    case WidgetSize::medium: return "medium";
    case WidgetSize::large: return "large";
    }
    return "medium";
}

std::optional<WidgetSize> widgetSizeNamed(std::string_view raw) {
    // Each size is compared through rawValue, so both directions share one spelling; the match is
    // exact, and "Small" finds nothing.
    for (WidgetSize size : WidgetSizes::allCases) {
        if (rawValue(size) == raw)
            return size;
    }
    return std::nullopt;
}

std::optional<WidgetSize> smaller(WidgetSize size) {
    switch (size) {
    case WidgetSize::large: return WidgetSize::medium;
    case WidgetSize::medium: return WidgetSize::small;
    case WidgetSize::small: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace harbex
