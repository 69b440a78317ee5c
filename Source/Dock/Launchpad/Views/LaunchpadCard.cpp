/*
 * Fits the launcher's card into the dock's area and wraps the view's content in its size, position
 * and entrance effect. A body call reads the settings afresh, fits the grid and records the card's
 * resting frame in one shared slot before the content is built. That slot starts empty.
 */
#include "Dock/Launchpad/Views/LaunchpadCard.h"

#include "Dock/Launchpad/LauncherSettingsStore.h"
#include "Dock/Launchpad/LauncherSpacing.h"
#include "Dock/Launchpad/Views/LaunchpadView.h"

#include <algorithm>

namespace harbex {

using namespace ui;

std::optional<Rect>& LauncherCardFrame::current() {
    static std::optional<Rect> frame;
    return frame;
}

LaunchpadCard::Fitted LaunchpadCard::fitted(Size limit, const LauncherSettingsStore& s, bool hasTopRow) {
    const Size inner{limit.width - 32, limit.height - 32};
    LauncherLayout::Settings settings;
    settings.columns = s.columns.get();
    settings.rows = s.rows.get();
    settings.icon = s.iconSize.get();
    settings.hover = LauncherLayout::fittedHover(settings.icon, s.hoverSize.get());
    // Spacing takes the stored hover size, not the fitted one above, as
    // LaunchpadViewSettings::sizes does, so the card is fitted with the spacing the view reads.
    settings.spacing =
        LauncherSpacing::value(s.spacing.get(), s.dynamicSpacing.get(), settings.icon, s.hoverSize.get());
    const bool sidebar = !s.sidebarHidden.get();
    const auto first = LauncherLayout::fit(settings, inner, hasTopRow, sidebar);
    const auto second = LauncherLayout::fit(settings, inner, hasTopRow, false);
    Fitted result{first, {}};
    result.metrics.card = {first.size.width, first.size.height - 68};
    result.metrics.cell = first.cell;
    result.metrics.rows = first.rows;
    result.metrics.capsule = std::min(second.size.width, 560.0);
    result.metrics.sidebar = sidebar;
    result.metrics.hoverRoom = first.room;
    return result;
}

Rect LaunchpadCard::frameIn(Size limit, Size card) {
    // Equal margins: a 600 by 500 card in a 1000 by 800 area lands at (200, 150).
    return {(limit.width - card.width) / 2, (limit.height - card.height) / 2, card.width, card.height};
}

View LaunchpadCard::body(Size limit, LaunchpadView& view, bool shown) {
    const auto f = fitted(limit, view.settings(), view.hasTopRow());
    // The frame kept is the full-size one, even while the card is still drawn at 0.9 of its size.
    LauncherCardFrame::current() = frameIn(limit, f.fit.size);
    return view.body(f.metrics)
        .frame(f.fit.size.width, f.fit.size.height)
        .animation(Animation::spring(0.35, 0.9),
                   std::to_string(f.fit.size.width) + "x" + std::to_string(f.fit.size.height))
        .scaleEffect(shown ? 1 : 0.9)
        .opacity(shown ? 1 : 0)
        .frame(limit.width - 32, limit.height - 32)
        .padding(16)
        .testId("launcher.window");
}

} // namespace harbex
