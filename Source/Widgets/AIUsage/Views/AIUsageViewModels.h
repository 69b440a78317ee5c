#pragma once

#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/AIUsage/Views/AIUsagePopupView.h"
#include "Widgets/AIUsage/Views/AIUsageWidgetView.h"

namespace harbex {

// Reads the store, the hub and the settings into what the views draw: the
// hosts (the widget framework's card and popup) call these at each redraw.
namespace AIUsageViewModels {

// The popup's settings and values; the measured heights and the open rows
// stay the host's.
AIUsagePopupModel popup(AIUsageStore& store, Date now);
// The widget card of a size, paged by the navigator's selection.
AIUsageWidgetModel widget(AIUsageStore& store, WidgetSize size, Size cardSize, int selection, bool showsDots, Date now);

} // namespace AIUsageViewModels

} // namespace harbex
