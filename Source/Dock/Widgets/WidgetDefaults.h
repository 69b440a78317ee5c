#pragma once

namespace harbex {

// The widgets' registered defaults: how widgets are added, what the AI-usage
// widget shows and the units of the system and weather widgets. The
// application calls registerDefaults() once at start.
namespace WidgetDefaults {

// The number of keys registerDefaults() registers.
inline constexpr int registeredKeyCount = 11;

void registerDefaults();

} // namespace WidgetDefaults

} // namespace harbex
