/*
 * Draws a picker in one of two forms: a bordered box with the chosen title and a chevron, or a row
 * of segments with the chosen one raised. `drawPicker` chooses the form from the control's
 * `pickerStyle`, and `pickerLook` offers it together with the hash functions for controls.
 * Positions come from `PickerGeometry`, which also turns a press into a segment in the pointer
 * code, so drawing and pressing have to keep using the same geometry.
 */
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/ControlLook.h"
#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/TextEngine.h"
#include "UI/Symbols.h"

#include <QFont>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <string>

namespace harbex::ui::raster {

namespace {

// The chosen option's title and a chevron, in a bordered box.
void drawMenuPicker(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const ControlProps& c = *ln.node->control;
    const Environment& env = ln.environment;
    const QColor text = colorOf(env.foreground, env);
    drawRoundedBox(p, qrect(ln.frame), 6, controlFace(env, heldDown(ln, state)), controlBorder(env));
    // A selection outside the options, such as -1, gives an empty title; the box and chevron are
    // still drawn.
    const std::string title = c.selection >= 0 && c.selection < int(c.options.size()) ? c.options[c.selection] : "";
    // The title's line is centred by the font's size: at size 10 and a middle of 20 it runs from
    // 13.5 to 27.5. The width stops at zero in a very narrow box.
    drawText(p, TextProps{title, 1}, env.font,
             {ln.frame.minX() + PickerGeometry::menuTitleInset, ln.frame.midY() - env.font.size * 0.65,
              std::max(0.0, ln.frame.width() - PickerGeometry::menuTitleClearance), env.font.size * 1.4},
             text);
    const char32_t chevron = symbols::codepoint("chevron.down");
    QFont font(symbolFamily());
    font.setPointSizeF(14 * 0.75);
    p.setFont(font);
    p.setPen(text);
    p.drawText(qrect(PickerGeometry::menuChevron(ln.frame)), Qt::AlignCenter, QString::fromUcs4(&chevron, 1));
}

// A row of equal segments, the chosen one raised.
void drawSegmentedPicker(QPainter& p, const LayoutNode& ln) {
    const ControlProps& c = *ln.node->control;
    const Environment& env = ln.environment;
    const QColor text = colorOf(env.foreground, env);
    drawRoundedBox(p, qrect(ln.frame), 7, colorOf(Paint(Style::primary).opacity(0.07), env), Qt::transparent);
    for (std::size_t i = 0; i < c.options.size(); ++i) {
        const QRectF cell = qrect(PickerGeometry::segment(ln.frame, c.options.size(), i));
        if (int(i) == c.selection) {
            p.setPen(Qt::NoPen);
            // The same shape as the raised face, half a point lower, so that only a thin shadow
            // shows beneath it.
            p.setBrush(QColor(0, 0, 0, 25));
            p.drawRoundedRect(cell.adjusted(2, 2.5, -2, -1.5), 5, 5);
            p.setBrush(controlFace(env, false));
            p.drawRoundedRect(cell.adjusted(2, 2, -2, -2), 5, 5);
        }
        // Measured in the unchosen weight for every segment, so a title keeps its starting point
        // when it is chosen.
        const TextBox box = measureText(TextProps{c.options[i]}, env.font, std::nullopt);
        drawText(p, TextProps{c.options[i], 1},
                 env.font.weighted(int(i) == c.selection ? Weight::medium : env.font.weight),
                 {cell.center().x() - box.size.width / 2, cell.center().y() - box.size.height / 2, box.size.width + 1,
                  box.size.height},
                 text);
    }
}

void drawPicker(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    if (ln.node->control->pickerStyle == PickerStyle::menu)
        drawMenuPicker(p, ln, state);
    else
        drawSegmentedPicker(p, ln);
}

} // namespace

const ElementLook pickerLook{drawPicker, hashControl, hashControlFrameState};

} // namespace harbex::ui::raster
