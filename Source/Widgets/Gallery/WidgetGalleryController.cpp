/*
 * Opens and closes the gallery, asking the panel itself whether it is shown and keeping the time
 * of the last close, which toggle checks first.
 */
#include "Widgets/Gallery/WidgetGalleryController.h"

#include "Foundation/MainQueue.h"
#include "Widgets/Gallery/GalleryRules.h"

namespace harbex {

WidgetGalleryController::WidgetGalleryController(GalleryPanel& panel) : panel(panel) {}

void WidgetGalleryController::toggle(Rect area) {
    if (MainQueue::shared().now().secondsSince(lastClose_) <= reopenGuard)
        return;
    if (panel.isVisible()) {
        close();
        return;
    }
    panel.present(GalleryRules::panelFrame(area), area.center());
    if (onVisibilityChange)
        onVisibilityChange(true);
}

void WidgetGalleryController::close() {
    if (!panel.isVisible())
        return;
    lastClose_ = MainQueue::shared().now();
    // Runs before the dismissal, so isOpen() still gives true inside this callback.
    if (onVisibilityChange)
        onVisibilityChange(false);
    panel.dismiss();
}

void WidgetGalleryController::mouseDownOutside(bool inGalleryWindow) {
    if (!inGalleryWindow)
        close();
}

} // namespace harbex
