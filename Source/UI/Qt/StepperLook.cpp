/*
 * Paints a stepper as an optional label and one bordered box, split by a divider into a minus and
 * a plus, and pairs that drawing with the hashes from the control code.
 */
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/ControlLook.h"
#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/TextEngine.h"

#include <QPainter>

#include <algorithm>

namespace harbex::ui::raster {

namespace {

void drawStepper(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const ControlProps& c = *ln.node->control;
    const Environment& env = ln.environment;
    const QColor text = colorOf(env.foreground, env);
    const QColor border = controlBorder(env);
    // The label gives up the buttons' space, down to zero width in a narrow frame; at font size 20
    // its box starts 13 above the middle and is 28 high.
    if (!c.text.empty())
        drawText(p, TextProps{c.text, 1}, env.font,
                 {ln.frame.minX(), ln.frame.midY() - env.font.size * 0.65,
                  std::max(0.0, ln.frame.width() - StepperGeometry::buttonsSpace), env.font.size * 1.4},
                 text);
    const QRectF box = qrect(StepperGeometry::buttons(ln.frame));
    // The box has a single face, so a press changes the look of both halves.
    drawRoundedBox(p, box, 6, controlFace(env, heldDown(ln, state)), border);
    p.setPen(border);
    p.drawLine(QPointF(box.center().x(), box.top() + 4), QPointF(box.center().x(), box.bottom() - 4));
    p.setPen(QPen(text, 1.4));
    // Equal insets from the two ends keep the signs symmetrical about the divider.
    const QPointF minus(box.left() + StepperGeometry::glyphInset, box.center().y()),
        plus(box.right() - StepperGeometry::glyphInset, box.center().y());
    const double half = StepperGeometry::glyphHalfLength;
    p.drawLine(minus - QPointF(half, 0), minus + QPointF(half, 0));
    p.drawLine(plus - QPointF(half, 0), plus + QPointF(half, 0));
    p.drawLine(plus - QPointF(0, half), plus + QPointF(0, half));
}

} // namespace

const ElementLook stepperLook{drawStepper, hashControl, hashControlFrameState};

} // namespace harbex::ui::raster
