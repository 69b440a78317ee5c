#pragma once

#include "Dock/Core/DockNotice.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/Layout/DockMetrics.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Geometry.h"
#include "Foundation/Published.h"
#include "Look/DockGlassStyle.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// What the panel controller tells the dock's views about the interface: where
// the dock is and how large, where the pointer is, how far the bar is
// magnified, what is hovered, how the glass looks and which toast, notice,
// popup or preview is showing. The panel controller is almost its only writer;
// the views write only the notice fields. Main thread only.
class DockInteractionState {
public:
    DockInteractionState() = default;
    DockInteractionState(const DockInteractionState&) = delete;
    DockInteractionState& operator=(const DockInteractionState&) = delete;

    Published<DockPlacement> placement{DockPlacement::bottom};
    Published<DockMetrics> metrics{DockMetrics{}};
    // The dock view's width and height.
    Published<Size> windowSize{Size{}};
    // Extra panel height above the dock view, for the left and right placements.
    Published<double> topInset{0.0};
    // The pointer along the bar, none when it is not over the dock.
    Published<std::optional<double>> cursor;
    // The bump's current strength 0…1, eased by the panel controller.
    Published<double> magnifyAmount{0.0};
    // Where the bar is centred when the dock floats or is offset.
    Published<std::optional<double>> alongCenter;
    Published<bool> isHovering{false};
    // The slot id under the pointer.
    Published<std::optional<std::string>> hoveredID;
    Published<bool> isRevealed{true};
    Published<bool> labelsAllowed{true};
    Published<DockGlassStyle> glass{DockGlassStyle{}};
    // The profile whose activation a toast announces.
    Published<std::optional<DockProfile>> profileToast;
    // The user separator under the pointer that resizes the dock when dragged.
    Published<std::optional<std::string>> resizeHandle;
    Published<bool> isResizing{false};
    Published<std::optional<DockNotice>> notice;
    // The tile whose window preview is shown or pending.
    Published<std::optional<std::string>> previewedID;
    Published<bool> previewIsShowing{false};
    // A folder, widget, launcher or gallery popup is open.
    Published<bool> popupVisible{false};
    // The tile whose popup is open, for its open indicator.
    Published<std::optional<std::string>> openTileID;

    // Where the notice toast was last drawn, so the panel can tell whether the pointer rests on it.
    Rect noticeFrame;
    // A click on a widget card shows that widget's popup.
    std::function<void(const WidgetConfiguration&)> onWidgetClick;
    // A click on the launcher tile opens or closes the launcher.
    std::function<void()> onLauncherClick;
};

} // namespace harbex
