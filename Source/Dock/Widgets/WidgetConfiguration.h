#pragma once

#include "Dock/Widgets/DockWidgetKind.h"
#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/UUID.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// One widget in the dock. A list is stored under "dockWidgets" as one compact
// JSON array whose objects use the field names as keys, optionals left out.
struct WidgetConfiguration {
    // The layout rules that every configuration we create is normalised under.
    static constexpr std::int64_t currentLayoutVersion = 2;

    UUID id;
    DockWidgetKind kind = DockWidgetKind::clock;
    WidgetSize size = WidgetSize::medium;
    std::int64_t order = 0;
    bool isEnabled = true;
    // Opaque per-widget bytes: nothing reads them, but they travel along unchanged.
    std::optional<std::vector<std::uint8_t>> settings;
    std::optional<WidgetStyle> style;
    std::optional<std::int64_t> layoutVersion;
    // When the user last picked this widget's size (stored as 2001-based seconds).
    std::optional<Date> sizedAt;

    bool operator==(const WidgetConfiguration&) const = default;

    // `size` when the kind allows it, else the last size the kind allows.
    WidgetSize fittedSize() const;

    // The clock, weather and AI-usage widgets; the same three ids for the whole run.
    static const std::vector<WidgetConfiguration>& defaultList();

    // The stored list, migrated; the default list when the data is absent, empty
    // or unreadable (one bad entry costs the whole list). "[]" stays empty.
    static std::vector<WidgetConfiguration> list(const std::optional<std::vector<std::uint8_t>>& data);

    // The JSON array as stored (compact, field order, no sorting).
    static std::string encodeList(const std::vector<WidgetConfiguration>& configurations);
    // Strict reading of the whole array, without migration.
    static Expected<std::vector<WidgetConfiguration>> decodeList(std::string_view text);

    nlohmann::ordered_json toJson() const;
    static Expected<WidgetConfiguration> fromJson(const nlohmann::ordered_json& object);
};

} // namespace harbex
