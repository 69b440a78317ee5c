#pragma once

#include "Dock/Launchpad/LauncherLayout.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"

#include <optional>

namespace harbex {

class AppLibrary;
class LauncherSettingsStore;
class LaunchpadView;

// The card the launcher shows in the middle of its area, fitted from the grid
// settings into the area less 16 points on every side.
namespace LaunchpadCard {

struct Fitted {
    LauncherLayout::Fit fit;
    LauncherCardMetrics metrics;
};

// Two fits of the inner limit (area less 32 each way): with the sidebar as set,
// and without it for the title bar's width.
Fitted fitted(Size limit, const LauncherSettingsStore& settings, bool hasTopRow);

// The card's frame inside the area, top-left origin, once laid out.
Rect frameIn(Size limit, Size card);

// The whole window content: the card centred in the area, fitted from the
// view's settings. `shown` drives the grow-in from 0.9 of its size.
ui::View body(Size limit, LaunchpadView& view, bool shown);

} // namespace LaunchpadCard

// The card's last frame in its window (top-left origin), for the dock's pointer tracking.
namespace LauncherCardFrame {
std::optional<Rect>& current();
} // namespace LauncherCardFrame

} // namespace harbex
