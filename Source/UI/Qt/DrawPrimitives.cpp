#include "UI/Qt/DrawPrimitives.h"

#include "UI/Symbols.h"

#include <QConicalGradient>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace harbex::ui::raster {

QBrush brushOf(const Paint& paint, const Environment& env, const Rect& frame) {
    const std::vector<GradientStop>* stops = paint.stops();
    if (!stops)
        return colorOf(paint, env);
    auto unit = [&](Point p) {
        return QPointF(frame.minX() + p.x * frame.width(), frame.minY() + p.y * frame.height());
    };
    auto withStops = [&](QGradient gradient) {
        for (const GradientStop& stop : *stops)
            gradient.setColorAt(std::clamp(stop.location, 0.0, 1.0),
                                qtColor(stop.color.opacity(paint.opacityFactor())));
        return QBrush(gradient);
    };
    if (const auto& g = paint.gradient())
        return withStops(QLinearGradient(unit(g->start), unit(g->end)));
    const double side = std::min(frame.width(), frame.height());
    if (const auto& g = paint.radial()) {
        QRadialGradient radial(unit(g->center), std::max(1e-3, g->endRadius * side), unit(g->center),
                               std::max(0.0, g->startRadius * side));
        return withStops(radial);
    }
    const AngularGradient& g = *paint.angular();
    // Qt's conical gradients run counter-clockwise; ours run clockwise, as the eye reads a dial.
    QConicalGradient conical(unit(g.center), -g.startDegrees);
    QGradientStops reversed;
    for (const GradientStop& stop : *stops)
        reversed.push_back(
            {1 - std::clamp(stop.location, 0.0, 1.0), qtColor(stop.color.opacity(paint.opacityFactor()))});
    std::sort(reversed.begin(), reversed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    conical.setStops(reversed);
    return conical;
}

namespace {

// A rounded rectangle whose corners leave the edges without a jump in curvature. Each corner is
// two mirrored cubics: the first three points of each lie on the edge, so the curvature starts at
// zero where the curve leaves the edge and grows to its most on the diagonal, where the mirrored
// halves meet with the same curvature. The curve reaches 1.528 radii along each edge and crosses
// the diagonal a little inside the circular corner's point, so it lies within the circular shape.
void addContinuousRoundedRect(QPainterPath& path, const QRectF& r, double radius) {
    constexpr double extent = 1.528, diagonal = 0.3, lead = 0.4; // in radii
    // A corner may take at most half of the shorter side: a smaller rectangle gets smaller corners.
    radius = std::min(radius, std::min(r.width(), r.height()) / 2 / extent);
    if (radius <= 0) {
        path.addRect(r);
        return;
    }
    const double reach = extent * radius, d = diagonal * radius, a = lead * radius;
    struct Corner {
        QPointF at;
        QPointF back; // along the edge the outline arrives on, away from the corner
        QPointF on;   // along the edge it leaves on
    };
    const Corner corners[] = {
        {r.topRight(), {-1, 0}, {0, 1}},
        {r.bottomRight(), {0, -1}, {-1, 0}},
        {r.bottomLeft(), {1, 0}, {0, -1}},
        {r.topLeft(), {0, 1}, {1, 0}},
    };
    path.moveTo(r.left() + reach, r.top());
    for (const Corner& c : corners) {
        auto at = [&](double u, double v) { return c.at + c.back * u + c.on * v; };
        path.lineTo(at(reach, 0));
        path.cubicTo(at(reach - a, 0), at(2 * d, 0), at(d, d));
        path.cubicTo(at(0, 2 * d), at(0, reach - a), at(0, reach));
    }
    path.closeSubpath();
}

// One pass of a running-sum box blur along rows (`stride` 1) or columns.
void boxBlurPass(std::vector<std::uint16_t>& plane, std::vector<std::uint16_t>& scratch, int count, int length,
                 int stride, int step, int radius) {
    const int window = 2 * radius + 1;
    for (int line = 0; line < count; ++line) {
        const int base = line * step;
        auto at = [&](int i) { return i < 0 || i >= length ? 0u : unsigned(plane[std::size_t(base + i * stride)]); };
        unsigned sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += at(i);
        for (int i = 0; i < length; ++i) {
            scratch[std::size_t(i)] = std::uint16_t((sum + unsigned(window / 2)) / unsigned(window));
            sum += at(i + radius + 1);
            sum -= at(i - radius);
        }
        for (int i = 0; i < length; ++i)
            plane[std::size_t(base + i * stride)] = scratch[std::size_t(i)];
    }
}

} // namespace

QPainterPath shapePath(const ShapeProps& shape, const Rect& frame) {
    QPainterPath path;
    const QRectF r = qrect(frame);
    switch (shape.shape) {
    case ShapeKind::rectangle: path.addRect(r); break;
    case ShapeKind::roundedRectangle: {
        if (shape.cornerStyle == CornerStyle::continuous) {
            addContinuousRoundedRect(path, r, std::max(0.0, shape.cornerRadius));
            break;
        }
        const double radius = std::min({shape.cornerRadius, r.width() / 2, r.height() / 2});
        path.addRoundedRect(r, radius, radius);
        break;
    }
    case ShapeKind::capsule: {
        const double radius = std::min(r.width(), r.height()) / 2;
        path.addRoundedRect(r, radius, radius);
        break;
    }
    case ShapeKind::circle: {
        const double side = std::min(r.width(), r.height());
        path.addEllipse(QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side));
        break;
    }
    case ShapeKind::ellipse: path.addEllipse(r); break;
    case ShapeKind::arc: {
        const double inset = shape.stroke ? shape.lineWidth / 2 : 0;
        const double side = std::min(r.width(), r.height()) - 2 * inset;
        const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        // Ours run clockwise from 12 o'clock; Qt's run counter-clockwise from 3 o'clock.
        const double start = 90 - shape.startDegrees;
        const double sweep = -(shape.endDegrees - shape.startDegrees);
        path.arcMoveTo(box, start);
        path.arcTo(box, start, sweep);
        break;
    }
    case ShapeKind::path:
        for (const PathElement& e : shape.path) {
            auto at = [&](int i) {
                return QPointF(r.x() + e.points[i].x * r.width(), r.y() + e.points[i].y * r.height());
            };
            switch (e.op) {
            case PathElement::Op::move: path.moveTo(at(0)); break;
            case PathElement::Op::line: path.lineTo(at(0)); break;
            case PathElement::Op::quad: path.quadTo(at(0), at(1)); break;
            case PathElement::Op::cubic: path.cubicTo(at(0), at(1), at(2)); break;
            case PathElement::Op::close: path.closeSubpath(); break;
            }
        }
        break;
    }
    return path;
}

// A cheap soft blur: shrink, then smooth-scale back up twice.
QImage blurred(const QImage& source, double radiusPixels) {
    if (radiusPixels < 0.5 || source.isNull())
        return source;
    const double factor = std::clamp(radiusPixels / 2, 1.0, 32.0);
    const QSize small(std::max(1, int(source.width() / factor)), std::max(1, int(source.height() / factor)));
    QImage reduced = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    reduced = reduced
                  .scaled(QSize(std::max(1, small.width() / 2), std::max(1, small.height() / 2)), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation)
                  .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return reduced.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A shadow from a layer's coverage: three box blurs each way (close to a Gaussian),
// then the shadow colour at that coverage. Alpha only, on this thread.
QImage shadowOf(const QImage& layer, const QColor& color, double radiusPixels) {
    const int w = layer.width(), h = layer.height();
    std::vector<std::uint16_t> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y * w + x)] = std::uint16_t(qAlpha(line[x]));
    }
    const int radius = std::max(1, int(std::lround(radiusPixels / 2)));
    std::vector<std::uint16_t> scratch(std::size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, scratch, h, w, 1, w, radius);
        boxBlurPass(alpha, scratch, w, h, w, 1, radius);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const int r = color.red(), g = color.green(), b = color.blue(), a = color.alpha();
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int coverage = alpha[std::size_t(y * w + x)] * a / 255;
            line[x] = qRgba(r * coverage / 255, g * coverage / 255, b * coverage / 255, coverage);
        }
    }
    return out;
}

const QString& symbolFamily() {
    static const QString family = [] {
        const std::string path = symbols::fontPath();
        if (path.empty())
            return QString();
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.front();
    }();
    return family;
}

// Draws `image` scaled into `device` (device pixels, the painter's transform a plain
// scale) with its edges rounded to whole pixels. A picture that moves or grows (a tile
// under the magnifying pointer) stays sharp, and the scaling reads no fraction of a
// pixel for its position.
void drawOnWholePixels(QPainter& p, const QRectF& device, const QImage& image) {
    const int left = int(std::lround(device.left())), top = int(std::lround(device.top()));
    const QRect snapped(left, top, std::max(1, int(std::lround(device.right())) - left),
                        std::max(1, int(std::lround(device.bottom())) - top));
    const DeviceTransform onPixels(p);
    if (snapped.size() == image.size()) {
        p.drawImage(snapped.topLeft(), image);
    } else {
        const SmoothScaling smooth(p);
        p.drawImage(snapped, image);
    }
}

} // namespace harbex::ui::raster
