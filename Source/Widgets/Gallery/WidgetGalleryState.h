#pragma once

#include "Dock/Widgets/DockWidgetKind.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What a gallery remembers while it is open: the kind in the detail pane, the
// search text and the preview whose "added" check shows. Built afresh at every
// opening.
class WidgetGalleryState {
public:
    static constexpr double confirmationTime = 1.2; // seconds the green check stays

    struct Services {
        // The dock model's addWidget; the model refuses a locked add as well.
        std::function<void(DockWidgetKind, WidgetSize, std::optional<WidgetStyle>)> addWidget;
        std::function<bool()> isLocked;
        std::function<void()> lockedAttempt;
    };

    explicit WidgetGalleryState(Services services);
    ~WidgetGalleryState();

    Published<DockWidgetKind> selected;
    Published<std::string> query;
    Published<std::optional<std::string>> added;

    // Shows a kind in the detail pane, built anew from its top.
    void select(DockWidgetKind kind);
    // Counts the detail panes shown: each is a new one, whatever kind it shows.
    int detailGeneration() const { return detailGeneration_; }

    // The kinds the sidebar lists for the current query.
    std::vector<DockWidgetKind> kinds() const;
    // A new query keeps the selection while the list holds it; an empty list
    // leaves it alone, so the detail pane keeps the last kind.
    void setQuery(std::string text);
    void add(DockWidgetKind kind, std::optional<WidgetStyle> style, WidgetSize size);

private:
    Services services;
    std::vector<TaskHandle> confirmationResets;
    int detailGeneration_ = 0;
};

} // namespace harbex
