/*
 * Paints simulated windows into bitmaps with QPainter and turns captured pixels into PNG data. The
 * draw function returns raw pixels and PNG together, while encode only adds the PNG to pixels
 * obtained elsewhere. A ScreenCapture receives both through install, as its renderer and its
 * encoder. Both work on 32-bit premultiplied ARGB in rows of exactly width * 4 bytes.
 */
#include "Dock/Window/Views/WindowPicture.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstring>

namespace harbex::WindowPicture {

namespace {
QColor qcolor(const Color& c) {
    return QColor::fromRgbF(float(c.redComponent), float(c.greenComponent), float(c.blueComponent), float(c.alpha));
}
} // namespace

CapturedImage draw(const SimulatedWindow& window, int width, int height) {
    // A zero or negative size becomes 1, because QImage makes a null image of an empty size and
    // nothing could be painted on it.
    width = std::max(1, width);
    height = std::max(1, height);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has its own block so that it is finished with the image before the pixels
        // are copied and encoded below.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The window is drawn at its size in points, scaled into the picture.
        const double sx = width / std::max(1.0, window.bounds.width());
        const double sy = height / std::max(1.0, window.bounds.height());
        // From here on coordinates are points: an 800 by 600 window drawn at 400 by 300 is scaled
        // by 0.5, so its 28 point bar covers 14 pixels.
        painter.scale(sx, sy);
        const QRectF bounds(0, 0, window.bounds.width(), window.bounds.height());
        QPainterPath outline;
        outline.addRoundedRect(bounds, 10, 10);
        // The clip applies to everything painted after it, so the corners outside the outline stay
        // transparent.
        painter.setClipPath(outline);
        painter.fillRect(bounds, qcolor(window.color));
        const double bar = 28;
        painter.fillRect(QRectF(0, 0, bounds.width(), bar), QColor(236, 236, 238));
        painter.setPen(QColor(210, 210, 214));
        painter.drawLine(QPointF(0, bar), QPointF(bounds.width(), bar));
        const QColor lights[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
        for (int i = 0; i < 3; ++i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(lights[i]);
            painter.drawEllipse(QPointF(16 + i * 20, bar / 2), 6, 6);
        }
        QFont font;
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(QColor(60, 60, 67));
        // Leaving 80 points free on both sides clears the circles, the last of which ends at 62,
        // and keeps the title centred in the window.
        painter.drawText(QRectF(80, 0, bounds.width() - 160, bar), Qt::AlignCenter,
                         QString::fromStdString(window.title));
        const QRectF content(0, bar, bounds.width(), bounds.height() - bar);
        for (const auto& shape : window.shapes) {
            // Shape frames are fractions of the area below the bar: a minX of 0.5 in an 800 point
            // wide window starts at 400.
            const QRectF r(content.x() + shape.frame.minX() * content.width(),
                           content.y() + shape.frame.minY() * content.height(), shape.frame.width() * content.width(),
                           shape.frame.height() * content.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(qcolor(shape.color));
            if (shape.kind == WindowShape::Kind::circle)
                painter.drawEllipse(r);
            else
                painter.drawRoundedRect(r, 6, 6);
        }
    }
    CapturedImage captured;
    captured.width = width;
    captured.height = height;
    captured.bitsPerPixel = 32;
    captured.pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    // Copying line by line packs the result at width * 4 bytes a row, whatever stride the image
    // has.
    for (int y = 0; y < height; ++y)
        std::memcpy(captured.pixels.data() + std::size_t(y) * std::size_t(width) * 4, image.constScanLine(y),
                    std::size_t(width) * 4);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    captured.png.assign(png.begin(), png.end());
    return captured;
}

void encode(CapturedImage& captured) {
    // Another depth or too short a buffer leaves the PNG as it was, since the image below would
    // read past the end of the pixels.
    if (captured.bitsPerPixel != 32 ||
        captured.pixels.size() < std::size_t(captured.width) * std::size_t(captured.height) * 4)
        return;
    // This QImage borrows the pixel buffer without copying it, so the vector must not be resized
    // before the save is done.
    const QImage image(captured.pixels.data(), captured.width, captured.height, captured.width * 4,
                       QImage::Format_ARGB32_Premultiplied);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    captured.png.assign(png.begin(), png.end());
}

void install(ScreenCapture& capture) {
    capture.setRenderer(&draw);
    capture.setEncoder(&encode);
}

} // namespace harbex::WindowPicture
