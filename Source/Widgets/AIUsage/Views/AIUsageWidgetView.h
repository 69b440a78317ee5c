#pragma once

#include "Dock/Widgets/WidgetSize.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/AIUsage/Store/AIUsageShare.h"
#include "Widgets/AIUsage/Store/AIUsageWidgetPages.h"

#include <string>
#include <vector>

namespace harbex {

// Everything the AI-usage card in the dock draws.
struct AIUsageWidgetModel {
    std::vector<AIUsageWidgetPages::Page> pages;
    WidgetSize size = WidgetSize::large;
    Size cardSize{243, 64};                          // the dock's widget length for the size by its icon size
    bool overview = false;                           // "aiUsageWidgetView" is "overview"
    AIVisualization style = AIVisualization::gauges; // "aiUsageWidgetStyle"
    bool showsRemaining = false;                     // "aiUsageShowsRemaining"
    int selection = 0;                               // AIUsageWidgetNavigator's
    bool showsDots = false;
};

// The AI-usage widget's card content: one provider's limits at a time
// (scrolling pages through them), or every provider at once in the overview.
namespace AIUsageWidgetView {

ui::View body(const AIUsageWidgetModel& model);

} // namespace AIUsageWidgetView

} // namespace harbex
