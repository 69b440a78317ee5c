/*
 * Hosts the gallery in one panel that is built at the first opening and reused, while the gallery
 * state is made anew by present() and destroyed by dismiss(). Changes to the selection, query or
 * added mark invalidate the scene, which then draws from the current state.
 */
#include "Widgets/Gallery/Views/GalleryPanelWindow.h"

#include "UI/Qt/Windows.h"

namespace harbex {

GalleryPanelWindow::GalleryPanelWindow(WidgetGalleryState::Services services,
                                       std::function<WidgetGalleryInputs(WidgetGalleryState&)> inputs)
    : services(std::move(services)), inputs(std::move(inputs)) {}

GalleryPanelWindow::~GalleryPanelWindow() = default;

void GalleryPanelWindow::present(Rect frame, Point) {
    // The subscriptions belong to the previous state, so they go before it is replaced.
    observations.clear();
    state_ = std::make_unique<WidgetGalleryState>(services);
    if (!panel_) {
        // The closure looks up state_ at drawing time, so the reused panel follows each new state
        // and draws nothing after dismiss().
        panel_ = std::make_unique<ui::Panel>(
            [this] { return state_ ? WidgetGalleryView(inputs(*state_)) : ui::EmptyView(); });
        panel_->setCanBecomeKey(true);
        panel_->setLevel(ui::WindowLevel::dock + 1);
        // Escape closes the gallery as Done does, whatever has the keyboard in it.
        panel_->onCancel = [this] {
            if (!state_)
                return;
            // Kept in a local so the callback stays alive even if closing destroys the state.
            if (const auto close = inputs(*state_).close)
                close();
        };
    }
    auto redraw = [this](const auto&) {
        if (panel_)
            panel_->scene().invalidate();
    };
    observations.push_back(state_->selected.observeDidChange(redraw));
    observations.push_back(state_->query.observeDidChange(redraw));
    observations.push_back(state_->added.observeDidChange(redraw));
    panel_->scene().invalidate();
    panel_->setFrame(frame);
    panel_->show();
    panel_->orderFront();
    panel_->activateWindow(); // the search field takes typing at once
    visible = true;
}

void GalleryPanelWindow::dismiss() {
    visible = false;
    observations.clear();
    if (panel_)
        panel_->hide();
    state_.reset(); // the gallery and all its state go with it
}

} // namespace harbex
