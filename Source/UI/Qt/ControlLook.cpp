#include "UI/Qt/ControlLook.h"

#include "UI/Qt/DrawPrimitives.h"

#include <QPainter>

#include <algorithm>
#include <string>
#include <string_view>

namespace harbex::ui::raster {

void fillCapsule(QPainter& p, const QRectF& r, const QColor& color) {
    const double radius = std::min(r.width(), r.height()) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(r, radius, radius);
}

void drawKnob(QPainter& p, const QPointF& center, double radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(center + QPointF(0, 0.8), radius + 0.5, radius + 0.5);
    p.setBrush(Qt::white);
    p.drawEllipse(center, radius, radius);
}

void drawRoundedBox(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border) {
    p.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The face of a bordered control (button, menu picker, stepper, text field, the
// selected segment): white on light, a raised grey on dark, so that controls
// sit on the window's own background in either scheme instead of glowing.
QColor controlFace(const Environment& env, bool pressed) {
    if (env.scheme == ColorScheme::dark)
        return pressed ? QColor(110, 110, 114) : QColor(84, 84, 88);
    return pressed ? QColor(225, 225, 228) : QColor(Qt::white);
}

// The well a text field's text sits in: darker than the window on dark.
QColor fieldFace(const Environment& env) {
    return env.scheme == ColorScheme::dark ? QColor(30, 30, 32) : QColor(Qt::white);
}

QColor controlBorder(const Environment& env) { return colorOf(Paint(Style::primary).opacity(0.15), env); }

void hashControl(Hasher& h, const LayoutNode& ln, const PaintState&, double unit) {
    const Node& n = *ln.node;
    if (const ControlProps* c = n.control.get()) {
        h.add(int(c->progressStyle)), h.add(int(c->pickerStyle)), h.add(int(c->buttonStyle));
        h.add(c->value.value_or(-1.0)), h.add(c->minimum), h.add(c->maximum), h.add(c->isOn), h.add(c->selection);
        for (const std::string& option : c->options)
            h.add(std::string_view(option));
        h.add(std::string_view(c->text)), h.add(std::string_view(c->placeholder)), h.add(c->secure);
        h.add(int(n.text.alignment));
    }
    hashDrawnEnvironment(h, ln, unit);
}

void hashControlFrameState(Hasher& h, const LayoutNode& ln, const PaintState& state) {
    h.add(!state.pressedKey.empty() && state.pressedKey == ln.key);
    h.add(!state.focusedKey.empty() && state.focusedKey == ln.key);
    h.add(state.nativeEditors);
}

} // namespace harbex::ui::raster
