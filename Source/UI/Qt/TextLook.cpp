/*
 * Draws a text element into its whole frame and hashes the text properties behind that drawing.
 */
#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/TextEngine.h"

#include <string>
#include <string_view>

namespace harbex::ui::raster {

namespace {

void drawTextElement(QPainter& p, const LayoutNode& ln, const PaintState&) {
    drawText(p, ln.node->text, ln.environment.font, ln.frame, colorOf(ln.environment.foreground, ln.environment));
}

// Must keep up with what drawTextElement() draws: a text property left out here could change
// without changing the hash.
void hashTextElement(Hasher& h, const LayoutNode& ln, const PaintState&, double unit) {
    const Node& n = *ln.node;
    h.add(std::string_view(n.text.string));
    for (const std::string& candidate : n.text.shorter)
        h.add(std::string_view(candidate));
    // A text without a line limit goes in as 0.
    h.add(n.text.lineLimit.value_or(0)), h.add(int(n.text.truncation)), h.add(n.text.minimumScale),
        h.add(int(n.text.alignment));
    hashDrawnEnvironment(h, ln, unit);
}

} // namespace

const ElementLook textLook{drawTextElement, hashTextElement};

} // namespace harbex::ui::raster
