#pragma once

#include "Dock/Core/DizeDoem.h"
#include "Dock/Layout/DockMetrics.h"
#include "Dock/Layout/DockPanelFrame.h"
#include "Dock/Layout/DockSlotInput.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Views/Panel/DockBarMove.h"
#include "Dock/Views/Panel/DockPanelSettings.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Where the dock lies on its screen and how large it is drawn, from the
// screen, the settings and the bar's contents. Settings are read by the caller.
struct DockPlacementLayoutInput {
    DockPanelFrame::Screen screen;
    DockPositioning::Source source = DockPositioning::Source::bottom;
    DockPlacement edge = DockPlacement::bottom;
    double iconSize = 64;         // "iconSize"
    bool magnify = false;         // the hover effect is magnify
    double magnifiedScale = 1;    // the scale a magnified tile reaches at the fitted size
    double highlightPercent = 0;  // "highlightScalePercent"
    bool autoHideApplies = false; // "autoHide" on (or full screen) and the dock does not float
    bool floats = false;
    Size offset;                     // the position source's stored offset
    std::optional<Point> freeAnchor; // fractions of the screen frame
    // Beside the macOS Dock: where the bar's side facing it goes (its measured spot), screen points.
    std::optional<Point> besideAnchor;
    std::vector<WidgetConfiguration> widgets;
    // The bar's unmagnified length for the widget sizes at an icon size.
    std::function<double(const DockMetrics&)> lengthOf;
};

// What the bar holds, as the model had it when the dock was placed.
struct DockBarContents {
    std::vector<DizeDoem> items;
    std::vector<std::string> pinnedOrder;
    std::vector<WidgetConfiguration> widgets;
    std::string trashURL;
    std::vector<DockFolderAnchor> folderAnchors;
};

// Everything the dock's place and size follow.
struct DockPlacementLayoutState {
    DockPanelFrame::Screen screen;
    DockPanelSettings settings;
    std::shared_ptr<const DockBarContents> contents;
    // The bar being dragged: its edge and anchor stand in for the settings'.
    std::optional<DockBarMove::Drag> drag;
    // The front app fills the screen: a dock on its edge tucks away.
    bool fullScreen = false;
};

struct DockPlacementLayout {
    DockMetrics metrics;
    DockPanelFrame::Result frame;
    std::string key;
    static DockPlacementLayout place(const DockPlacementLayoutInput& input);

    // The scale a magnified tile reaches at an icon size.
    using MagnifiedScale = std::function<double(double iconSize)>;
    // The input for a state: the settings' place and size (64 points when
    // no size is stored), or the dragged bar's edge and anchor without a
    // stored offset; the bar's length from the contents' slots.
    static DockPlacementLayoutInput input(const DockPlacementLayoutState& state);
    // The placement at the size the bar fits, a magnified tile reaching the
    // scale of that size.
    static DockPlacementLayout fitted(const DockPlacementLayoutInput& input, const MagnifiedScale& magnifiedScale);
    // The same placement drawn at another icon size (a new size gliding in).
    static DockPlacementLayout drawnAt(DockPlacementLayoutInput input, double iconSize,
                                       const MagnifiedScale& magnifiedScale);
};

} // namespace harbex
