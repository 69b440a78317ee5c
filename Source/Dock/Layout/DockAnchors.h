#pragma once

#include "Dock/Layout/DockLayout.h"
#include "Dock/Layout/DockMetrics.h"
#include "Dock/Layout/DockSlot.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace harbex {

// The dock as it stands at its edge: what the rectangles beside the bar are
// measured from. Screen points, y up from the first screen's bottom.
struct DockEdge {
    DockPlacement placement = DockPlacement::bottom;
    // The panel's frame, the notice's room above the bar included.
    Rect panelFrame;
    // The part of the panel beyond the bar kept for the notice and the toasts.
    double topInset = 0;
    DockMetrics metrics;
};

// Where things stand beside the bar: the tiles' anchors for the popups, the
// preview card's anchor, the Trash's icon for the shredder, the launcher's
// area and the strip of the screen the dock keeps from other windows.
namespace DockAnchors {

// How far the unmagnified bar reaches from the screen edge.
double depth(const DockMetrics& metrics);

// A slot's rectangle from the screen edge across the bar, for its start and
// length along the bar.
Rect tile(const DockEdge& edge, double start, double length);

// The tile of the slot with this id among `slots`, laid out as `layout`; none
// without such a slot.
std::optional<Rect> slotTile(const DockEdge& edge, std::span<const DockSlot> slots, const DockLayout& layout,
                             std::string_view id);
// The id of the app-or-folder slot whose item has this id; a folder made on an
// app's tile is shown by a slot named after that app.
std::optional<std::string> itemSlotID(std::span<const DockSlot> slots, std::string_view itemID);

// Which of `slots`, laid out as `layout`, has its tile under a screen point
// (y up); none between and beyond the tiles. A tile holds its lower edges, not
// its upper ones, so that neighbours never both claim a point.
std::optional<std::size_t> slotIndexAt(const DockEdge& edge, std::span<const DockSlot> slots, const DockLayout& layout,
                                       Point up);

// A slot's rectangle from the screen edge across its icon as drawn (`frame` of
// the live layout), so that the preview card stands just beyond it.
Rect preview(const DockEdge& edge, const DockSlotFrame& frame);

// The icon square inside a tile's rectangle (`tile` as `tile()` gives it).
Rect icon(const DockEdge& edge, const Rect& tile);

// The screen's `visible` frame less the dock's edge and a margin: where the
// launcher and the gallery lie.
Rect launcherArea(const DockEdge& edge, const Rect& visible);

// The strip along the edge the dock keeps for itself.
Rect workStrip(const DockEdge& edge);

// `usable` (the screen's visible frame) less the dock's strip: where other
// windows may go while the dock keeps them clear.
Rect keptClear(const DockEdge& edge, const Rect& usable);

} // namespace DockAnchors

} // namespace harbex
