#pragma once

namespace harbex {

// Every widget kind whose views are built registers its card and popup content
// with the widget frame here, once, before the dock draws: the clock and the
// calendar, the batteries and the AI usage. A kind left out draws the frame's
// plain stand-in. Main thread only.
namespace AppWidgetKinds {
void registerAll();
} // namespace AppWidgetKinds

} // namespace harbex
