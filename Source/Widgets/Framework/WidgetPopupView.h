#pragma once

#include "Look/DockGlassStyle.h"
#include "UI/View.h"
#include "Widgets/Framework/PopupPresence.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"

#include <functional>
#include <memory>

namespace harbex {

// The root view of the widget popup: a card with a header (symbol, title, an
// Activity Monitor button for system monitors, the settings switch) above the
// kind's content or its settings, on the popup surface, with a transparent
// margin for the shadow and the grow animation.
struct WidgetPopupView {
    static constexpr double contentWidth = 520;  // points
    static constexpr double contentHeight = 360; // points, unless the kind grows to fit
    static constexpr double inset = 14;
    static constexpr double headerHeight = 24;
    static constexpr double spacing = 8;
    static constexpr double cornerRadius = 22;
    static constexpr double margin = 48;

    std::shared_ptr<WidgetEditor> editor;
    DockGlassStyle glass;
    WidgetSettingsPanel settings;              // its editor is set from `editor`
    std::function<void()> openActivityMonitor; // opens it and posts the close request

    // The kind grows to fit and the settings do not show.
    bool growsToFit() const;
    // The card without its margin, for a fixed-height card: 548 × 420.
    static Size fixedCardSize() {
        return {contentWidth + 2 * inset, headerHeight + spacing + contentHeight + 2 * inset};
    }

    ui::View card() const;
    // The card with its margin, under `presence`.
    ui::View body(const PopupPresence* presence = nullptr) const;
};

} // namespace harbex
