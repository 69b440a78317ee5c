#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Date.h"

#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The world clock's city list, the setting "worldClockZones": time-zone
// identifiers joined with commas. Zones come from the ICU time-zone database.
namespace WorldClockZones {

inline constexpr const char* defaultValue = "Europe/London,America/New_York,Asia/Tokyo,Asia/Dubai";

// The clock's 31 suggested zones, in menu order.
const std::vector<std::string>& suggestions();

bool isKnownZone(const std::string& identifier);
// The stored pieces the database knows, in order; empty pieces and unknown or
// untrimmed identifiers are dropped, duplicates stay.
std::vector<std::string> zones(std::string_view stored);
std::string joined(const std::vector<std::string>& zones);
// "America/New_York" → "New York".
std::string cityName(std::string_view identifier);
// The zone's short name at `when` ("EST", "GMT+1"); empty when it has none.
std::string abbreviation(const std::string& identifier, Date when);

// The "Add City" menu: suggestions not yet listed, in suggestion order.
std::vector<std::string> addableSuggestions(const std::vector<std::string>& zones);

// The edits; each returns the whole new setting, built from `zones` alone.
std::string adding(const std::vector<std::string>& zones, const std::string& identifier);
std::string removing(const std::vector<std::string>& zones, const std::string& identifier);
// Standard move semantics: `destination` is an index in the list before the move.
std::string moving(const std::vector<std::string>& zones, const std::vector<std::size_t>& offsets,
                   std::size_t destination);

} // namespace WorldClockZones

} // namespace harbex
