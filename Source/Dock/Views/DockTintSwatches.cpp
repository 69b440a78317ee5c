/*
 * Paints round colour samples into off-screen images and returns them as PNG bytes. drawnSwatch
 * sets up a transparent canvas, lets a callback draw in points and encodes the result; ringed
 * builds on it, handing its callback the inset square and stroking the outline afterwards. The
 * ring's ink is chosen while drawing, so a finished swatch keeps its ring when the appearance
 * changes and has to be made again.
 */
#include "Dock/Views/DockTintSwatches.h"

#include "Dock/Layout/DockTint.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <functional>

namespace harbex {

namespace {

QColor qtColor(const Color& color) {
    return QColor::fromRgbF(static_cast<float>(color.redComponent), static_cast<float>(color.greenComponent),
                            static_cast<float>(color.blueComponent), static_cast<float>(color.alpha));
}

std::shared_ptr<const ui::EncodedImage> encoded(const QImage& image) {
    // The buffer writes into this array through a pointer, so the array is declared first and
    // outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto result = std::make_shared<ui::EncodedImage>();
    result->bytes.assign(bytes.begin(), bytes.end());
    return result;
}

// Draws `fill` (in points, given the square inset by 2 points) and then the ring.
// A round swatch `diameter` points across at `scale`, drawn in points by `draw`.
std::shared_ptr<const ui::EncodedImage> drawnSwatch(double diameter, double scale,
                                                    const std::function<void(QPainter&, const QRectF&)>& draw) {
    // A diameter of 18 at scale 1.25 is 22.5 and rounds to 23 pixels. The minimum of 1 matters
    // because a QImage without pixels is null and cannot be painted on.
    const int pixels = std::max(1, static_cast<int>(std::lround(diameter * scale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; clearing it also leaves the corners outside the disc
    // see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    draw(painter, QRectF(0, 0, diameter, diameter));
    painter.end();
    return encoded(image);
}

std::shared_ptr<const ui::EncodedImage> ringed(double diameter, double scale,
                                               const std::function<void(QPainter&, const QRectF&)>& fill) {
    return drawnSwatch(diameter, scale, [&fill](QPainter& painter, const QRectF& square) {
        // Some fills set a clip to the inset disc. Without the save and restore that clip would
        // still hold below and cut the ring away, since the ring lies outside that disc.
        painter.save();
        fill(painter, square.adjusted(2, 2, -2, -2));
        painter.restore();
        // The label colour: dark ink in light mode, light ink in dark mode.
        const Color ink = DockTint::isDark() ? Color::white : Color::black;
        QPen ring(qtColor(ink.opacity(0.85 * 0.35)), 2);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The 2-point stroke is centred on this oval, so it reaches from the edge to 2 points in
        // and meets the fill: on a 20-point swatch the fill has radius 8 and the ring covers 8 to
        // 10.
        painter.drawEllipse(square.adjusted(1, 1, -1, -1));
    });
}

QPainterPath disc(const QRectF& rect) {
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

} // namespace

std::shared_ptr<const ui::EncodedImage> DockTint::plainSwatch(const Color& color, double diameter, double scale) {
    return drawnSwatch(diameter, scale, [&color](QPainter& painter, const QRectF& square) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(qtColor(color));
        painter.drawEllipse(square);
    });
}

std::shared_ptr<const ui::EncodedImage> DockTint::swatch(const Color& color, double diameter, double scale) {
    return ringed(diameter, scale, [&](QPainter& painter, const QRectF& rect) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(qtColor(color));
        painter.drawEllipse(rect);
    });
}

std::shared_ptr<const ui::EncodedImage> DockTint::automaticSwatch(double diameter, double scale) {
    return ringed(diameter, scale, [&](QPainter& painter, const QRectF& rect) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(rect);
        // Clipping to the disc lets a plain rectangle blacken the left half without spilling past
        // the round edge.
        painter.setClipPath(disc(rect));
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width() / 2, rect.height()), Qt::black);
    });
}

std::shared_ptr<const ui::EncodedImage> DockTint::noneSwatch(double diameter, double scale) {
    return ringed(diameter, scale, [&](QPainter& painter, const QRectF& rect) {
        painter.setClipPath(disc(rect));
        // The line runs between the corners of the square, so the clip is what ends it at the
        // disc's edge.
        painter.setPen(QPen(qtColor(Color::red), 1.5));
        painter.drawLine(rect.bottomLeft(), rect.topRight());
    });
}

std::shared_ptr<const ui::EncodedImage> DockTint::rainbowSwatch(double diameter, double scale) {
    return ringed(diameter, scale, [&](QPainter& painter, const QRectF& rect) {
        painter.setClipPath(disc(rect));
        painter.setPen(Qt::NoPen);
        const QPointF centre = rect.center();
        const double radius = rect.width() / 2;
        constexpr int wedges = 48;
        for (int i = 0; i < wedges; ++i) {
            // Hue 0 starts at the top and the hues go round anticlockwise, as
            // Qt's arc angles do on screen; each wedge overlaps the next by
            // half a degree so no seam shows.
            const double start = i * 7.5 + 90;
            // Wedge 12 starts at 12 * 7.5 + 90 = 180 degrees, the left side, with hue 12 / 48 =
            // 0.25. The last one, 47, ends at 450.5 degrees, half a degree past the start of wedge
            // 0, which closes the circle.
            QPainterPath wedge(centre);
            wedge.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start, 8);
            wedge.closeSubpath();
            painter.setBrush(QColor::fromHsvF(static_cast<float>(i) / wedges, 1, 1));
            painter.drawPath(wedge);
        }
        // Painted last, over the wedges: the white fades from 20 % at the centre to nothing at the
        // rim, where the hues stay pure.
        QRadialGradient glow(centre, radius);
        glow.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.2f));
        glow.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        painter.setBrush(glow);
        painter.drawEllipse(rect);
    });
}

ui::View matchingSolidColor(const ui::View& content, const DockGlassStyle& glass) {
    return content.colorScheme(glass.contentScheme() == DockColorScheme::dark ? ui::ColorScheme::dark
                                                                              : ui::ColorScheme::light);
}

} // namespace harbex
