/*
 * Draws text fields and text editors with one function, the box first and the text over it. An
 * empty control shows its placeholder in the tertiary colour, a secure one shows asterisks for its
 * text, and both kinds end in drawText() with the environment's font.
 */
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/ControlLook.h"
#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/TextEngine.h"

#include <QPainter>

#include <algorithm>
#include <string>

namespace harbex::ui::raster {

namespace {

// A text field (one line) or a text editor: the box, and the text or the placeholder
// unless the host's own editors draw it.
void drawTextInput(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    const ControlProps& c = *node.control;
    const Environment& env = ln.environment;
    const QColor text = colorOf(env.foreground, env);
    if (c.bordered)
        drawRoundedBox(p, qrect(ln.frame), 6, fieldFace(env), controlBorder(env));
    // The box is already painted by now, so a bordered control keeps it behind the host's editors.
    if (state.nativeEditors)
        return;
    const bool empty = c.text.empty();
    std::string shown = c.secure ? std::string(c.text.size(), '*') : c.text;
    TextProps props{empty ? c.placeholder : shown};
    if (node.kind == Kind::textField)
        props.lineLimit = 1;
    props.alignment = node.text.alignment;
    const QColor color = empty ? colorOf(Style::tertiary, env) : text;
    // A field's line is set around the middle by font size: at size 20 and midY 50 it runs from 37
    // to 65. A field narrower than its two insets gets width 0, not a negative one.
    const Rect inner =
        node.kind == Kind::textField
            ? Rect{ln.frame.minX() + TextFieldGeometry::fieldTextInset, ln.frame.midY() - env.font.size * 0.65,
                   std::max(0.0, ln.frame.width() - 2 * TextFieldGeometry::fieldTextInset), env.font.size * 1.4}
            : ln.frame.insetBy(TextFieldGeometry::editorTextInsetX, TextFieldGeometry::editorTextInsetY);
    drawText(p, props, env.font, inner, color);
}

} // namespace

const ElementLook textInputLook{drawTextInput, hashControl, hashControlFrameState};

} // namespace harbex::ui::raster
