#pragma once

#include "Dock/Layout/DockMetrics.h"
#include "Dock/Layout/DockPanelFrame.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Where the dock lies on its screen and how large it is drawn, from the
// screen, the settings and the bar's contents. Settings are read by the caller.
struct DockPlacingInput {
    DockPanelFrame::Screen screen;
    DockPositioning::Source source = DockPositioning::Source::bottom;
    DockPlacement edge = DockPlacement::bottom;
    double iconSize = 64;                // "iconSize"
    bool magnify = false;                // the hover effect is magnify
    double magnifiedScale = 1;           // the scale a magnified tile reaches at the fitted size
    double highlightPercent = 0;         // "highlightScalePercent"
    bool autoHideApplies = false;        // "autoHide" on (or full screen) and the dock does not float
    bool floats = false;
    Size offset;                         // the position source's stored offset
    std::optional<Point> freeAnchor;     // fractions of the screen frame
    std::vector<WidgetConfiguration> widgets;
    // The bar's unmagnified length for the widget sizes at an icon size.
    std::function<double(const DockMetrics&)> lengthOf;
};

struct DockPlacing {
    DockMetrics metrics;
    DockPanelFrame::Result frame;
    std::string key;
    static DockPlacing place(const DockPlacingInput& input);
};

} // namespace harbex
