#pragma once

#include "Foundation/Subscription.h"

#include <functional>
#include <vector>

namespace harbex {

// Every widget kind whose views are built registers its card and popup content
// with the widget frame here, once, before the dock draws: the clock and the
// calendar, the batteries and the AI usage. A kind left out draws the frame's
// plain stand-in. Main thread only.
namespace AppWidgetKinds {
void registerAll();
// Calls `redraw` whenever a card's own state changes between the dock's
// redraws (the AI-usage page and its dots, new usage readings).
std::vector<Subscription> observeChanges(std::function<void()> redraw);
} // namespace AppWidgetKinds

} // namespace harbex
