#pragma once

#include "Widgets/Gallery/Views/WidgetGalleryView.h"
#include "Widgets/Gallery/WidgetGalleryController.h"

#include <functional>
#include <memory>

namespace harbex {

namespace ui {
class Panel;
}

// A plain borderless panel for the gallery until the popup panel with its
// animated presence takes over: a fresh gallery (first kind, empty search, no
// check) at every opening; it can become key so the search field takes typing.
class GalleryPanelWindow final : public GalleryPanel {
public:
    // `inputs` fills in the widget list, lock, card and surface for a state.
    GalleryPanelWindow(WidgetGalleryState::Services services,
                       std::function<WidgetGalleryInputs(WidgetGalleryState&)> inputs);
    ~GalleryPanelWindow() override;

    bool isVisible() const override { return visible; }
    void present(Rect frame, Point origin) override;
    void dismiss() override;

    WidgetGalleryState* state() { return state_.get(); }
    ui::Panel* panel() { return panel_.get(); }

private:
    WidgetGalleryState::Services services;
    std::function<WidgetGalleryInputs(WidgetGalleryState&)> inputs;
    std::unique_ptr<WidgetGalleryState> state_;
    std::unique_ptr<ui::Panel> panel_;
    std::vector<Subscription> observations;
    bool visible = false;
};

} // namespace harbex
