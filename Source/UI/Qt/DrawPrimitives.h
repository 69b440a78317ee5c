#pragma once

// The drawing primitives the renderer's parts share: colours and brushes of paints, the
// outlines of shapes, soft blurs and shadows of layers, pictures put down on whole pixels.
// Only the renderer's own sources (UI/Qt) include this header.

#include "UI/Qt/Layout.h"
#include "UI/Qt/TextEngine.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace harbex::ui::raster {

inline QRectF qrect(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

inline QColor colorOf(const Paint& paint, const Environment& env) { return qtColor(paint.resolved(env.scheme)); }

// A paint as a brush over `frame` (points): its colour, or its gradient laid across the frame.
QBrush brushOf(const Paint& paint, const Environment& env, const Rect& frame);

QPainterPath shapePath(const ShapeProps& shape, const Rect& frame);

// A cheap soft blur of `source`.
QImage blurred(const QImage& source, double radiusPixels);

// The shadow of a layer's coverage in `color`, blurred by about `radiusPixels`.
QImage shadowOf(const QImage& layer, const QColor& color, double radiusPixels);

// The family of the icon font; empty without it.
const QString& symbolFamily();

// Draws `image` into `device` pixels, its edges on whole pixels.
void drawOnWholePixels(QPainter& p, const QRectF& device, const QImage& image);

} // namespace harbex::ui::raster
