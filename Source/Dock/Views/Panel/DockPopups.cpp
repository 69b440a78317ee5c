#include "Dock/Views/Panel/DockPopups.h"

#include "Dock/Layout/DockInteractionState.h"
#include "UI/Animation.h"

#include <algorithm>

namespace harbex {

DockPopups::DockPopups(DockInteractionState& state, Link& dock) : state(state), dock(dock) {}

void DockPopups::add(DockPopup& popup) { popups.push_back(&popup); }

void DockPopups::remove(DockPopup& popup) { std::erase(popups, &popup); }

void DockPopups::closeAll() {
    const auto registered = popups; // closing one may register or remove another
    for (DockPopup* popup : registered)
        popup->close();
}

void DockPopups::report(const std::string& name, bool visible) {
    if (visible) {
        dock.hidePreview();
        open.insert(name);
    } else {
        open.erase(name);
        if (openTileFor == name) {
            openTileFor.reset();
            ui::withAnimation(ui::Animation::easeOut(0.12), [&] {
                if (state.openTileID.get())
                    state.openTileID = std::nullopt;
            });
        }
    }
    const bool any = !open.empty();
    // The settings window steps aside for the popups of the dock family only:
    // a context menu is small, closes on the next click elsewhere, and must
    // not move the window the user is working in.
    const bool family = std::any_of(open.begin(), open.end(), [](const std::string& name) { return name != "menu"; });
    if (family != reportedFamily) {
        reportedFamily = family;
        dock.popupFamilyChanged(family);
    }
    if (any != state.popupVisible.get()) {
        state.popupVisible = any;
        if (any)
            dock.settleForPopup();
    }
    dock.pointerDidMove();
}

void DockPopups::showOpenTile(const std::string& tileID, const std::string& popupName) {
    openTileFor = popupName;
    ui::withAnimation(ui::Animation::easeOut(0.15), [&] {
        if (state.openTileID.get() != tileID)
            state.openTileID = tileID;
    });
}

} // namespace harbex
