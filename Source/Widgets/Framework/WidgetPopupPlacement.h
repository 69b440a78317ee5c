#pragma once

#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <optional>
#include <string>

namespace harbex {

// Where the widget popup's panel goes. Screen coordinates with y upwards, as
// the window server's: an anchor's maxY is its top.
namespace WidgetPopupPlacement {

inline constexpr double dockGap = 10;          // points between a dock tile and the card
inline constexpr double menuBarGap = 5;        // points between a menu-bar segment and the card
inline constexpr double cardMargin = 48;       // transparent points around the card (shadow, growth)
                                               // except on the anchor's side, where the gap is the margin:
                                               // the panel ends at the anchor and never lies over the dock's tiles
inline constexpr double clampOutset = 40;      // how far the margin may hang outside the visible frame
inline constexpr double resizeTolerance = 0.5; // points a size may change without moving the panel

// The tallest the popup's content may grow: the room beside the anchor less the
// card's header, spacing and insets, but never below 360.
double maxContentHeight(Rect visibleFrame, Rect anchor, DockPlacement edge, double gap);

// The transparent margin of the popup view on each side of its card: the gap on
// the side that faces the anchor, `cardMargin` elsewhere.
EdgeInsets viewMargins(DockPlacement edge, double gap);

// The panel frame for a popup view of `size` (margins included).
Rect panelFrame(Rect anchor, DockPlacement edge, double gap, Size size, Rect visibleFrame);

// Whether a new size moves the panel: both sides above 0, and one differs by more than 0.5.
bool resizeMoves(Size current, Size proposed);

} // namespace WidgetPopupPlacement

// What a click's window is, as far as the popup cares.
struct PopupWindowFacts {
    bool isPanel = false;            // the popup panel itself
    bool parentIsPanel = false;      // a child window of the panel
    bool sheetParentIsPanel = false; // a sheet on the panel
    bool isColorPanel = false;
    bool hasController = false; // a window or content-view controller
    bool isModalPanel = false;
    bool keepsPopupsOpen = false; // the settings window says clicks in it keep popups open
    std::string className;
};

// Whether a click in that window (none: no window) counts as a click in the popup.
// (The settings window's own exemption is asked apart: keepsPopupsOpen.)
bool belongsToPopup(const std::optional<PopupWindowFacts>& window);

} // namespace harbex
