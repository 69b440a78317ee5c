/*
 * Keeps the list of files last given for preview and passes it on to the current panel.
 */
#include "Dock/Folders/Views/QuickLookPresenter.h"

namespace harbex {

QuickLookPresenter& QuickLookPresenter::shared() {
    static QuickLookPresenter presenter;
    return presenter;
}

QuickLookPresenter::QuickLookPresenter() = default;

void QuickLookPresenter::show(const std::vector<std::string>& items, std::size_t index) {
    items_ = items;
    if (!panel_)
        return;
    // An index past the end starts at the first item: 5 in a list of 3 becomes 0.
    panel_->show(items_, index < items_.size() ? index : 0);
}

bool QuickLookPresenter::closeIfVisible() {
    if (!panel_ || !panel_->isVisible())
        return false;
    panel_->orderOut();
    return true;
}

} // namespace harbex
