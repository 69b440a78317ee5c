#pragma once

// Symbols drawn from the icon font's outlines, so that a weight can thicken or
// thin them (the font has one weight) and a glyph can be mirrored.

#include "UI/Font.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <string_view>

class QPainter;

namespace harbex::ui {

// The symbol's outline in a one-point em square, its advance box at (0, 0)–(1, height):
// the glyph of `name` (the fallback glyph for an unknown name) at `weight`. Empty
// when the icon font is missing.
const QPainterPath& symbolOutline(std::string_view name, Weight weight);

// Draws symbol `name` centred in `frame` with an em of 1.2 × `points`, in `color`.
// False (nothing drawn) when the icon font is missing.
bool drawSymbolGlyph(QPainter& painter, const QRectF& frame, std::string_view name, double points, Weight weight,
                     const QColor& color);

} // namespace harbex::ui
