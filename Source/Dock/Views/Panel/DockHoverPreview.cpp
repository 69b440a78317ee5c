#include "Dock/Views/Panel/DockHoverPreview.h"

#include "Dock/Layout/DockAnchors.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "Dock/Window/PreviewPermission.h"
#include "Dock/Window/Views/WindowPreviewController.h"
#include "Foundation/MainQueue.h"
#include "UI/Services.h"

namespace harbex {

DockHoverPreview::DockHoverPreview(const DockModel& model, DockInteractionState& state, DockBarFeed& feed,
                                   DockPanelController& controller, Link& dock)
    : model(model), state(state), feed(feed), controller(controller), dock(dock),
      previews_(std::make_unique<WindowPreviewController>()) {
    previews_->onVisibilityChange = [this](bool shown) {
        if (this->state.previewIsShowing.get() != shown)
            this->state.previewIsShowing = shown;
        // The card went: the hover is read again from where the pointer is now.
        if (!shown)
            MainQueue::shared().post([this] { this->dock.pointerDidMove(); });
    };
}

DockHoverPreview::~DockHoverPreview() { previews_->onVisibilityChange = nullptr; }

bool DockHoverPreview::isShown() { return previews_->isVisible() && previews_->presence().shown.get(); }

bool DockHoverPreview::isShownAt(Point up) { return isShown() && previews_->frame().contains(up); }

void DockHoverPreview::pressAt(Point up) {
    if (isShown() && !previews_->frame().contains(up) && ui::Services::shared().pointer().pressedButtons())
        previews_->hide();
}

void DockHoverPreview::update(const DockLayout& layout, std::optional<std::size_t> index) {
    auto mark = [&](std::optional<std::string> id) {
        if (state.previewedID.get() != id)
            state.previewedID = std::move(id);
    };
    const auto slots = feed.bar().slots();
    const DizeDoem* item = nullptr;
    if (index && *index < slots.size() && *index < layout.frames.size() &&
        slots[*index].content.kind() == DockSlotContent::Kind::app) {
        item = slots[*index].content.item();
        if (item && (item->kind != DizeDoem::Kind::app || !item->runningApp))
            item = nullptr;
    }
    // The buttons are asked last, and only over a running app: each asking is a round
    // trip to the display, and this runs at every move of the pointer along the bar.
    if (item && (DockMenuPresenter::shared().isOpen.get() || model.draggingID.get() ||
                 ui::Services::shared().pointer().pressedButtons()))
        item = nullptr;
    if (!item) {
        // The pointer went for a notice, which stands above the bar where the card does:
        // the card goes at once rather than after the grace kept for reaching the card.
        const auto& at = controller.trackedPointer();
        if (at && dock.isOverNotice(*at)) {
            previews_->hide();
            mark(std::nullopt);
            return;
        }
        previews_->scheduleHide();
        if (isShown())
            return;
        mark(std::nullopt);
        return;
    }
    // The tile's rectangle on screen (y up), from the screen edge across the
    // icon as drawn, so that the card stands just beyond it.
    const Rect anchor = DockAnchors::preview(controller.edge(), layout.frames[*index]);
    previews_->hover(item->runningApp, item->id, item->name, anchor, state.placement.get());
    const bool wanted =
        dock.wantsPreviews() && PreviewPermission::shared().state.get() == PreviewPermission::State::enabled;
    mark(wanted ? std::optional<std::string>(item->id) : std::nullopt);
}

} // namespace harbex
