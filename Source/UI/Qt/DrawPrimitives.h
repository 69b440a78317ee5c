#pragma once

// The drawing primitives the renderer's parts share: colours and brushes of paints, the
// outlines of shapes, soft blurs and shadows of layers, pictures put down on whole pixels.
// Only the renderer's own sources (UI/Qt) include this header.

#include "UI/Qt/Layout.h"
#include "UI/Qt/TextEngine.h"

#include <QBrush>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QTransform>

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

// While it lives, the painter draws in device pixels: its transform is set aside and put
// back, a fraction of what saving and restoring its whole state costs (each icon drawn in a
// frame did that twice). Nothing here sets a painter's window or viewport.
class DeviceTransform {
public:
    explicit DeviceTransform(QPainter& painter) : painter(painter), kept(painter.worldTransform()) {
        painter.resetTransform();
    }
    ~DeviceTransform() { painter.setWorldTransform(kept); }
    DeviceTransform(const DeviceTransform&) = delete;
    DeviceTransform& operator=(const DeviceTransform&) = delete;

private:
    QPainter& painter;
    QTransform kept;
};

// While it lives, pictures are scaled smoothly; the painter's hint is as it was after.
class SmoothScaling {
public:
    explicit SmoothScaling(QPainter& painter)
        : painter(painter), was(painter.testRenderHint(QPainter::SmoothPixmapTransform)) {
        if (!was)
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    ~SmoothScaling() {
        if (!was)
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    SmoothScaling(const SmoothScaling&) = delete;
    SmoothScaling& operator=(const SmoothScaling&) = delete;

private:
    QPainter& painter;
    bool was;
};

} // namespace harbex::ui::raster
