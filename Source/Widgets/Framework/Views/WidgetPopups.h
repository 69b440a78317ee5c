#pragma once

#include "Foundation/Geometry.h"
#include "Look/DockGlassStyle.h"
#include "Look/DockPlacement.h"
#include "Widgets/Framework/WidgetPopupController.h"

#include <functional>
#include <memory>

namespace harbex {

class DockModel;

// What the dock panel needs to host the one widget popup of the run:
//
//   popups = WidgetPopups::make(model, [&] { return iconSize; }, [&] { return interaction.glass.get(); }, disable);
//   popups->onVisibilityChange = [&](bool shown) { interaction.popupVisible = shown; };
//   interaction.onWidgetClick = [&](const WidgetConfiguration& w) {
//       WidgetPopups::toggleFromTile(*popups, w, tileFrameOnScreen(w), placement, false);
//   };
struct WidgetPopups {
    // `disableMenuBarSegment` takes a menu-bar segment out of the strip (its popup's remove button).
    static std::unique_ptr<WidgetPopupController> make(DockModel& model, std::function<double()> iconSize,
                                                       std::function<DockGlassStyle()> glass,
                                                       std::function<void(DockWidgetKind)> disableMenuBarSegment);

    // A tile's frame as the window system gives it (y downwards, on the primary
    // screen) opens or closes its widget's popup beside it.
    static void toggleFromTile(WidgetPopupController& popups, const WidgetConfiguration& widget, Rect tileOnScreen,
                               DockPlacement placement, bool showingSettings);
};

// Opens Activity Monitor when it is installed, then closes the widget popup.
namespace ActivityMonitor {
inline constexpr const char* bundlePath = "/System/Applications/Utilities/Activity Monitor.app";
void open();
} // namespace ActivityMonitor

} // namespace harbex
