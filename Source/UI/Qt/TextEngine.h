#pragma once

// Text measuring and drawing on Qt, shared by layout and the renderer.
// Private to the UI layer's implementation files.

#include "UI/View.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>

#include <cstdint>

class QPainter;

namespace harbex::ui {

struct TextBox {
    Size size;
    double baseline = 0;  // distance from the top to the first line's baseline
    double fontScale = 1; // < 1 when the minimum scale factor shrank the text
};

QFont qtFont(const Font& font, double extraScale = 1);
QColor qtColor(Color color);
// Measures text for a proposed width (none: one unwrapped line).
TextBox measureText(const TextProps& text, const Font& font, std::optional<double> width);
// How many texts were broken into lines so far (a text measured or drawn again is not).
std::uint64_t textLayoutsMade();
void drawText(QPainter& painter, const TextProps& text, const Font& font, const Rect& frame, const QColor& color);
// One line in the painter's font and pen with its baseline's start at `baseline`, as
// QPainter::drawText draws it; a line drawn before is not shaped again.
void drawTextLine(QPainter& painter, const QPointF& baseline, const QString& text);

} // namespace harbex::ui
