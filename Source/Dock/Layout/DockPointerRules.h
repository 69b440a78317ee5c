#pragma once

#include "Dock/Layout/DockMetrics.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <span>

namespace harbex {

// Where the pointer stands with respect to the dock, decided from its screen
// position alone so that it can be asked on every pointer event.
namespace DockPointerRules {

struct Input {
    Point pointer;
    // The panel's frame in screen coordinates (y up).
    Rect panelFrame;
    // The strip of a vertical panel under the menu bar.
    double topInset = 0;
    DockPlacement placement = DockPlacement::bottom;
    DockMetrics metrics;
    // The bar's ends along the edge in the live layout.
    double barStart = 0;
    double barEnd = 0;
    bool isRevealed = true;
    bool isHovering = false;
    // A window preview is up or asked for: the dock keeps its hover.
    bool previewActive = false;
    // Rectangles that belong to open popups, not to the dock.
    std::span<const Rect> popupAreas;
};

enum class Region {
    // Revealed, not hovered and well away from the panel: nothing more to ask.
    away,
    // Near or over the panel but outside the hover zone.
    outsideZone,
    // Over the bar (or, once hovered, over the grown icons).
    inZone,
    // Hidden, and the pointer rests on the screen edge under the bar.
    revealTrigger,
    // Hidden, pointer elsewhere.
    hiddenAway,
};

// The panel's frame without the top inset.
Rect dockRect(const Rect& panelFrame, double topInset);
DockCoordinates coordinates(const Input& input);
bool isBesideBar(double along, double barStart, double barEnd);
// How far from the edge the pointer still hovers: the bar itself at first,
// then room for the grown icons.
double hoverDepth(const DockMetrics& metrics, bool hovering);
// The quick test made for every pointer event: outside the panel grown by 4 points.
bool isAwayFromPanel(Point pointer, const Rect& panelFrame);
bool isRevealTrigger(DockPlacement placement, DockCoordinates coordinates, double barStart, double barEnd);

Region region(const Input& input);

} // namespace DockPointerRules

} // namespace harbex
