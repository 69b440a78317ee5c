#pragma once

#include "Foundation/Subscription.h"
#include "Widgets/Gallery/Views/GalleryPanelWindow.h"
#include "Widgets/Gallery/WidgetGalleryController.h"

#include <functional>
#include <memory>
#include <vector>

namespace harbex {

class DockModel;

// The widget gallery as the dock opens it: "Add Widgets…" of the dock's menus
// posts the gallery's notification, and the gallery opens over the middle of
// the dock's screen (a second request, or a press in any other window of ours,
// closes it). Added widgets go to the dock model. Main thread only.
class AppWidgetGallery {
public:
    // `area`: the visible part of the dock's screen, Qt's coordinates.
    AppWidgetGallery(DockModel& model, std::function<Rect()> area);
    ~AppWidgetGallery();

    void toggle();
    WidgetGalleryController& controller() { return controller_; }
    GalleryPanelWindow& window() { return window_; }
    // What the gallery's view shows for its state.
    WidgetGalleryInputs inputs(WidgetGalleryState& state);

private:
    class OutsideClicks;

    DockModel& model;
    std::function<Rect()> area;
    GalleryPanelWindow window_;
    WidgetGalleryController controller_;
    std::unique_ptr<OutsideClicks> outsideClicks;
    std::vector<Subscription> observers;
};

} // namespace harbex
