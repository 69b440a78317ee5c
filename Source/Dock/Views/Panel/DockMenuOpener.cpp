/*
 * Routes a menu click to one of two event catchers, the tile's or the bar's, and returns that
 * catcher's answer. The first click the dock does not suppress builds the menus, registers the
 * menu link with the popups and subscribes to the presenter's open state; later clicks reuse them.
 */
#include "Dock/Views/Panel/DockMenuOpener.h"

#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Views/Panel/DockPopups.h"

namespace harbex {

namespace {

// An open right-click menu settles the dock as a popup does, and goes with it.
struct MenuLink final : DockPopup {
    void close() override { DockMenuPresenter::shared().close(); }
};

} // namespace

DockMenuOpener::DockMenuOpener(DockModel& model, Workspace& workspace, DockPopups& popups,
                               const DockInteractionState& state, Link& dock)
    : model(model), workspace(workspace), popups(popups), state(state), dock(dock) {}

DockMenuOpener::~DockMenuOpener() {
    if (!menus)
        return;
    // The popups were given the link by reference, so it is taken out before the member is
    // destroyed.
    menuLink->close();
    popups.remove(*menuLink);
}

bool DockMenuOpener::showMenu(Point at, DockEventCatcher::Event event, bool controlHeld) {
    if (dock.isSuppressed())
        return false;
    DockMenuPresenter& presenter = DockMenuPresenter::shared();
    if (!menus) {
        menus = std::make_unique<DockSlotMenus>(model, workspace, dock.slotMenuServices(), &dock.layoutHistory());
        menuLink = std::make_unique<MenuLink>();
        popups.add(*menuLink);
        menuOpen = presenter.isOpen.observeDidChange([this](const bool& open) { popups.report("menu", open); });
    }
    const DockPlacement placement = state.placement.get();
    if (const auto slot = dock.menuSlotAt(at)) {
        // Beside the tile as it lies once the dock settles for the menu.
        const double top = dock.screenTop();
        const Rect up = dock.popupAnchor(slot->id).value_or(Rect(at.x, top - at.y, 0, 0));
        // Turns y up back to y down, where the top edge is maxY: with top 1000, a tile from y 10
        // to 58 starts at 942.
        const Rect tile(up.minX(), top - up.maxY(), up.width(), up.height());
        tileCatcher.placement = placement;
        // The slot is copied since the local one ends with this call, while the catcher keeps the
        // maker.
        tileCatcher.makeMenu = [this, slot = *slot] { return menus->menu(slot, [this] { dock.openLauncher(); }); };
        return tileCatcher.mouseDown(event, controlHeld, tile, presenter);
    }
    barCatcher.placement = placement;
    barCatcher.makeMenu = [this] { return menus->dockMenu(); };
    return barCatcher.mouseDown(event, controlHeld, Rect{at.x, at.y, 0, 0}, presenter);
}

} // namespace harbex
