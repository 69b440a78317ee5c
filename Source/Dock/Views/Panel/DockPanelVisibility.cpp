/*
 * Drives the panel's opacity and visibility when the dock is suppressed and when its place key
 * changes while it shows. mayPlace() compares a key with the last one given to placed(). The
 * callbacks that end a fade out check `suppressed` again, since it may change while the fade runs.
 */
#include "Dock/Views/Panel/DockPanelVisibility.h"

#include "Dock/Views/Panel/DockFade.h"
#include "UI/Qt/Windows.h"

namespace harbex {

namespace {

constexpr double relocateOut = 0.16; // seconds
constexpr double relocateIn = 0.28;
constexpr double showDuration = 0.55;
constexpr double suppressDuration = 0.2;

} // namespace

DockPanelVisibility::DockPanelVisibility(ui::Panel& panel, Link& dock, bool suppressed)
    : panel(panel), dock(dock), suppressed(suppressed) {}

void DockPanelVisibility::setSuppressed(bool value, bool animated) {
    if (value == suppressed)
        return;
    suppressed = value;
    if (value) {
        dock.dismiss();
        dock.updateWorkArea();
        if (animated && panel.isVisible())
            fadeWindow(panel, 0, suppressDuration, QEasingCurve::Linear, [this] {
                // A show during the fade clears the flag, and the panel then has to stay up.
                if (suppressed)
                    panel.hide();
            });
        else
            panel.hide();
        return;
    }
    // Forgotten before applySettings(), so a place changed meanwhile is not taken for a move and
    // faded out.
    shownPlaceKey.reset();
    dock.applySettings();
    panel.setWindowOpacity(animated ? 0 : 1);
    panel.show();
    panel.orderFront();
    dock.pointerDidMove();
    if (animated)
        fadeWindow(panel, 1, showDuration, QEasingCurve::OutCubic);
}

bool DockPanelVisibility::mayPlace(const std::string& placeKey, bool following) {
    if (shownPlaceKey && *shownPlaceKey != placeKey && !following && !suppressed && panel.isVisible()) {
        if (!relocating)
            relocate();
        return false;
    }
    return !relocating;
}

void DockPanelVisibility::relocate() {
    relocating = true;
    fadeWindow(panel, 0, relocateOut, QEasingCurve::InQuad, [this] {
        // Both are cleared before applySettings(); otherwise mayPlace() would refuse the new
        // placement.
        relocating = false;
        shownPlaceKey.reset();
        dock.applySettings();
        if (!suppressed)
            fadeWindow(panel, 1, relocateIn, QEasingCurve::OutQuad);
    });
}

} // namespace harbex
