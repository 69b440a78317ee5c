#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/ImageCache.h"
#include "UI/Qt/SymbolGlyphs.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace harbex::ui::raster {

namespace {

void drawSymbol(QPainter& p, const LayoutNode& ln) {
    const ImageProps& image = ln.node->image;
    const double points = image.symbolPoints > 0 ? image.symbolPoints : ln.environment.font.size;
    const QColor color = colorOf(ln.environment.foreground, ln.environment);
    // A symbol takes its own weight, or the weight of the text around it.
    const Weight weight = image.symbolWeight.value_or(ln.environment.font.weight);
    if (!drawSymbolGlyph(p, qrect(ln.frame), image.name, points, weight, color)) {
        // Without the icon font, a framed question mark keeps the gap visible.
        p.setPen(QPen(color, 1));
        p.drawRoundedRect(qrect(ln.frame).adjusted(1, 1, -1, -1), 3, 3);
    }
}

// Draws a picture (`source`, the image `props` names) into `target` (points) from the
// size-bucketed cache: at rest a kept copy of the exact pixel size goes down unscaled on
// whole pixels; a size seen once (a tile mid-magnification) is scaled from the nearest
// reduction. The painter is left as it was found.
void drawPicture(QPainter& p, const ImageProps& props, const QImage& source, const QRectF& target) {
    const QTransform& t = p.worldTransform();
    const bool axisAligned = t.type() <= QTransform::TxScale;
    const QRectF device = t.mapRect(target);
    const QSize pixels(std::max(1, int(std::lround(device.width()))), std::max(1, int(std::lround(device.height()))));
    const ScaledImage picture = scaledImageFor(props, source, pixels, activeFrame == nullptr);
    if (picture.image.isNull())
        return;
    if (axisAligned && picture.exact) {
        const DeviceTransform onPixels(p);
        p.drawImage(QPoint(int(std::lround(device.x())), int(std::lround(device.y()))), picture.image);
        return;
    }
    if (axisAligned) {
        drawOnWholePixels(p, device, picture.image);
        return;
    }
    const SmoothScaling smooth(p);
    p.drawImage(target, picture.image);
}

void drawImage(QPainter& p, const LayoutNode& ln) {
    const QImage image = imageFor(ln.node->image);
    const QRectF frame = qrect(ln.frame);
    if (image.isNull()) {
        if (ln.node->image.source == ImageProps::Source::appIcon) {
            // A generic app tile for a bundle without a picture.
            const double r = frame.width() * 0.22;
            p.save();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(210, 212, 218));
            p.drawRoundedRect(frame.adjusted(frame.width() * 0.08, frame.height() * 0.08, -frame.width() * 0.08,
                                             -frame.height() * 0.08),
                              r, r);
            p.restore();
        }
        return;
    }
    const bool fills = ln.node->image.contentMode == ContentMode::fill;
    QSizeF size = image.size();
    size.scale(frame.size(), fills ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                        size.height());
    if (fills && !frame.contains(target)) {
        // Filling crops to the frame.
        p.save();
        p.setClipRect(frame, Qt::IntersectClip);
        drawPicture(p, ln.node->image, image, target);
        p.restore();
        return;
    }
    drawPicture(p, ln.node->image, image, target);
}

void drawImageElement(QPainter& p, const LayoutNode& ln, const PaintState&) {
    if (ln.node->image.source == ImageProps::Source::symbol)
        drawSymbol(p, ln);
    else
        drawImage(p, ln);
}

void hashImageElement(Hasher& h, const LayoutNode& ln, const PaintState&, double unit) {
    const Node& n = *ln.node;
    h.add(int(n.image.source)), h.add(std::string_view(n.image.name)), h.add(n.image.data.get()),
        h.add(n.image.resizable);
    h.addLength(n.image.symbolPoints, unit), h.add(int(n.image.symbolWeight.value_or(Weight::regular))),
        h.add(int(n.image.contentMode));
    hashDrawnEnvironment(h, ln, unit);
}

} // namespace

const ElementLook imageLook{drawImageElement, hashImageElement};

} // namespace harbex::ui::raster
