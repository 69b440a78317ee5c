/*
 * Places hints and times their appearance. Entering a control queues a delayed task that shows the
 * hint through the presenter; leaving cancels that task and hides the hint.
 */
#include "Widgets/Controls/PopupTooltip.h"

#include <algorithm>

namespace harbex {

Point TooltipPlacement::origin(Rect anchor, Size tooltip, std::optional<Rect> visibleFrame) {
    Point origin{anchor.midX() - tooltip.width / 2, anchor.minY() - gap - tooltip.height};
    if (!visibleFrame)
        return origin;
    if (origin.y < visibleFrame->minY())
        origin.y = anchor.maxY() + gap;
    origin.x = std::max(origin.x, visibleFrame->minX() + sideMargin);
    // Applied after the left limit, so it has the last word: in a frame from 0 to 100, a hint 120
    // wide moves from 4 to -24.
    origin.x = std::min(origin.x, visibleFrame->maxX() - tooltip.width - sideMargin);
    return origin;
}

PopupTooltipState::PopupTooltipState(std::string text, TooltipPresenter& presenter,
                                     std::function<std::optional<Rect>()> anchor)
    : text(std::move(text)), presenter(presenter), anchor(std::move(anchor)) {}

// The queued task holds a bare this, so it must not outlive the state.
PopupTooltipState::~PopupTooltipState() { pending.cancel(); }

void PopupTooltipState::hover(bool inside) {
    hovering_ = inside;
    // Cancelling first means a repeated enter restarts the delay instead of queuing a second task.
    pending.cancel();
    if (!inside) {
        presenter.hide();
        return;
    }
    pending = MainQueue::shared().postAfter(delay, [this] {
        if (!hovering_)
            return;
        // The anchor is asked for only once the delay is over, so the hint follows a control that
        // has moved meanwhile.
        if (auto where = anchor())
            presenter.show(text, where);
    });
}

void PopupTooltipState::tapped() { presenter.hide(); }

void PopupTooltipState::disappeared() {
    pending.cancel();
    if (hovering_)
        presenter.hide();
}

ui::View popupTooltip(ui::View content, const std::shared_ptr<PopupTooltipState>& state) {
    // The handlers hold the state weakly, so the view does not keep it alive.
    std::weak_ptr<PopupTooltipState> weak = state;
    return content
        .onHover([weak](bool inside) {
            if (auto s = weak.lock())
                s->hover(inside);
        })
        .onDisappear([weak] {
            if (auto s = weak.lock())
                s->disappeared();
        });
}

} // namespace harbex
