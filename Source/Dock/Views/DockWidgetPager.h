#pragma once

#include "Dock/Widgets/DockWidgetKind.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// What scrolling over a widget's card in the dock pages: a page step of +1 or
// −1, and the note that the user is scrolling there (it shows the page dots).
struct DockWidgetPager {
    std::function<void(int)> step;
    std::function<void()> noteInteraction;

    // The AI-usage widget's navigator and the battery widget's pager; other
    // kinds do not page.
    // `widget`: the id of the widget whose card is scrolled (two battery tiles page apart).
    static std::optional<DockWidgetPager> pager(DockWidgetKind kind, const std::string& widget);
};

} // namespace harbex
