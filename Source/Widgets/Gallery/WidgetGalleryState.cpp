/*
 * Holds the selection, query and added mark of an open gallery. A changed query can move the
 * selection through select, and an add passes the lock check, calls the service, then marks its
 * preview until a timer on the main queue clears the mark.
 */
#include "Widgets/Gallery/WidgetGalleryState.h"

#include "Widgets/Gallery/GalleryRules.h"

#include <algorithm>

namespace harbex {

WidgetGalleryState::WidgetGalleryState(Services services) : services(std::move(services)) {
    const auto& addable = DockWidgetKinds::addable();
    selected = addable.empty() ? DockWidgetKind::clock : addable.front();
}

WidgetGalleryState::~WidgetGalleryState() {
    // The pending resets capture this, so they are cancelled before the members go.
    for (auto& reset : confirmationResets)
        reset.cancel();
}

void WidgetGalleryState::select(DockWidgetKind kind) {
    ++detailGeneration_;
    selected = kind;
}

std::vector<DockWidgetKind> WidgetGalleryState::kinds() const { return GalleryRules::kinds(query.get()); }

void WidgetGalleryState::setQuery(std::string text) {
    query = std::move(text);
    // kinds() reads the query, so the new text has to be in place first.
    const auto listed = kinds();
    if (!listed.empty() && std::find(listed.begin(), listed.end(), selected.get()) == listed.end())
        select(listed.front());
}

void WidgetGalleryState::add(DockWidgetKind kind, std::optional<WidgetStyle> style, WidgetSize size) {
    if (services.isLocked && services.isLocked()) {
        if (services.lockedAttempt)
            services.lockedAttempt();
        return;
    }
    if (services.addWidget)
        services.addWidget(kind, size, style);
    const std::string key = GalleryRules::previewKey(kind, style, size);
    added = key;
    // Each add schedules its own reset; a later add's key makes an earlier reset do nothing.
    confirmationResets.push_back(MainQueue::shared().postAfter(confirmationTime, [this, key] {
        if (added.get() == key)
            added = std::nullopt;
    }));
}

} // namespace harbex
