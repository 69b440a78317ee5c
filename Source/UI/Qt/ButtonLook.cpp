/*
 * Paints a button's bordered or accent-filled face, or only fades the painter for some other
 * styles while held down.
 */
#include "UI/Qt/ControlLook.h"
#include "UI/Qt/DrawPrimitives.h"

#include <QPainter>

namespace harbex::ui::raster {

namespace {

void drawButton(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const ControlProps& c = *ln.node->control;
    const Environment& env = ln.environment;
    const QRectF r = qrect(ln.frame);
    const bool pressed = heldDown(ln, state);
    if (c.buttonStyle == ButtonStyle::bordered) {
        drawRoundedBox(p, r, 6, controlFace(env, pressed), controlBorder(env));
    } else if (c.buttonStyle == ButtonStyle::borderedProminent) {
        const QColor accent = qtColor(Paint(Style::accent).resolved(env.scheme));
        drawRoundedBox(p, r, 6, pressed ? accent.darker(115) : accent, Qt::transparent);
    } else if (pressed && c.buttonStyle != ButtonStyle::custom) { // a view's own style draws its pressed look
        // Still set on the painter when this returns, so later drawing fades too; multiplying
        // keeps an opacity already in force: 0.5 becomes 0.3.
        p.setOpacity(p.opacity() * 0.6);
    }
}

} // namespace

// The two hashes take in the button style and the held-down state that drawButton branches on.
const ElementLook buttonLook{drawButton, hashControl, hashControlFrameState};

} // namespace harbex::ui::raster
