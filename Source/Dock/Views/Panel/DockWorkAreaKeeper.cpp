/*
 * Works out which strip the dock claims at each update and hands it to the desktop, the app's
 * window area and the window overview.
 */
#include "Dock/Views/Panel/DockWorkAreaKeeper.h"

#include "Dock/Views/Panel/DockDesktop.h"
#include "Dock/Window/DockWorkArea.h"

namespace harbex {

DockWorkAreaKeeper::DockWorkAreaKeeper(DockDesktop& desktop, DockWorkArea& workArea)
    : desktop(desktop), workArea(workArea) {}

void DockWorkAreaKeeper::update(const Dock& dock) {
    const Rect strip = DockAnchors::workStrip(dock.edge);
    // The band depends on less than the kept area: a revealed dock that auto-hides has a band but
    // keeps nothing clear.
    band = (!dock.suppressed && dock.revealed) ? std::optional<Rect>{strip} : std::nullopt;

    const auto source = dock.source;
    const bool hidden = dock.suppressed || dock.autoHides || !dock.revealed;
    std::optional<DockWorkArea::Area> kept;
    if (source != DockPositioning::Source::center && source != DockPositioning::Source::free && !hidden &&
        dock.keepWindowsClear)
        kept = DockWorkArea::Area{dock.screen, DockAnchors::keptClear(dock.edge, dock.visible)};
    // Both are told even when nothing is kept, so an earlier area is replaced.
    desktop.reserve(dock.edge.placement, kept ? std::optional<Rect>(strip) : std::nullopt, dock.screenTop);
    workArea.setArea(kept);
}

} // namespace harbex
