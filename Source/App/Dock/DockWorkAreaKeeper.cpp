/*
 * Turns the dock's current state into the band it occupies and the area kept free for it, and
 * hands the latter to the shared work area and the desktop at each update.
 */
#include "App/Dock/DockWorkAreaKeeper.h"

#include "App/Dock/DockDesktop.h"
#include "Dock/Window/DockWorkArea.h"

namespace harbex {

DockWorkAreaKeeper::DockWorkAreaKeeper(DockDesktop& desktop) : desktop(desktop) {}

void DockWorkAreaKeeper::update(const Dock& dock) {
    const Rect strip = DockAnchors::workStrip(dock.edge);
    band = (!dock.suppressed && dock.revealed) ? std::optional<Rect>{strip} : std::nullopt;

    const auto source = dock.source;
    // Auto-hiding counts as hidden here but not for `band`: a revealed auto-hiding dock has a band
    // yet reserves nothing.
    const bool hidden = dock.suppressed || dock.autoHides || !dock.revealed;
    DockWorkArea& area = DockWorkArea::shared();
    if (source != DockPositioning::Source::center && source != DockPositioning::Source::free && !hidden &&
        dock.keepWindowsClear)
        area.area = DockWorkArea::Area{dock.screen, DockAnchors::keptClear(dock.edge, dock.visible)};
    else
        area.area = std::nullopt;
    desktop.reserve(dock.edge.placement, area.area ? std::optional<Rect>(strip) : std::nullopt, dock.screenTop);
    area.syncWatching();
}

} // namespace harbex
