#pragma once

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Dock/Widgets/WidgetSize.h"
#include "Foundation/UUID.h"

#include <functional>
#include <optional>
#include <span>
#include <unordered_map>

namespace harbex {

// How the dock fits on its screen edge: which widgets show smaller, how large
// the icons are drawn and how much a hovered tile grows.
namespace DockFitting {

using WidgetSizeMap = std::unordered_map<UUID, WidgetSize>;
// The bar's unmagnified length with these widget sizes at the configured icon size.
using LengthOf = std::function<double(const WidgetSizeMap&)>;

// The widget the user sized last: it keeps its size while others shrink. The
// first of equal dates wins; none when no widget has a date.
std::optional<UUID> protectedWidget(std::span<const WidgetConfiguration> widgets);

// Shrinks widgets one size step at a time, always the one sized longest ago
// (never sized counts as the distant past), until the bar fits within `limit`
// or nothing but the protected widget could shrink.
WidgetSizeMap fitWidgets(std::span<const WidgetConfiguration> widgets, double limit, const LengthOf& lengthOf);

// The icon size that makes a bar of `length` at `iconSize` fit within `limit`,
// never below 16; `iconSize` itself when it fits.
double fittedIconSize(double iconSize, double length, double limit);

// The screen's length along the edge less a margin at both ends.
constexpr double screenMargin = 24;

// A hovered tile's growth with the highlight effect: the stored percentage,
// capped at 50, as a scale; a negative one means no growth.
double highlightScale(double percent);

} // namespace DockFitting

} // namespace harbex
