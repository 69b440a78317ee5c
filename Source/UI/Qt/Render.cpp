#include "UI/Qt/Render.h"

#include "UI/ChartTicks.h"
#include "UI/Qt/ImageCache.h"
#include "UI/Qt/Canvas.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Symbols.h"
#include "UI/Qt/SymbolGlyphs.h"
#include "UI/Qt/TextEngine.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace harbex::ui {

namespace {

QRectF qrect(const Rect& r) { return {r.minX(), r.minY(), r.width(), r.height()}; }

QColor colorOf(const Paint& paint, const Environment& env) { return qtColor(paint.resolved(env.scheme)); }

QBrush brushOf(const Paint& paint, const Environment& env, const Rect& frame) {
    if (!paint.gradient())
        return colorOf(paint, env);
    const LinearGradient& g = *paint.gradient();
    QLinearGradient gradient(QPointF(frame.minX() + g.start.x * frame.width(), frame.minY() + g.start.y * frame.height()),
                             QPointF(frame.minX() + g.end.x * frame.width(), frame.minY() + g.end.y * frame.height()));
    for (const GradientStop& stop : g.stops)
        gradient.setColorAt(std::clamp(stop.location, 0.0, 1.0), qtColor(stop.color.opacity(paint.opacityFactor())));
    return gradient;
}

QPainterPath shapePath(const ShapeProps& shape, const Rect& frame) {
    QPainterPath path;
    const QRectF r = qrect(frame);
    switch (shape.shape) {
    case ShapeKind::rectangle: path.addRect(r); break;
    case ShapeKind::roundedRectangle: {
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
            auto at = [&](int i) { return QPointF(r.x() + e.points[i].x * r.width(), r.y() + e.points[i].y * r.height()); };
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
    reduced = reduced.scaled(QSize(std::max(1, small.width() / 2), std::max(1, small.height() / 2)), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation)
                  .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return reduced.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

void drawImage(QPainter& p, const LayoutNode& ln) {
    const QImage image = imageFor(ln.node->image);
    const QRectF frame = qrect(ln.frame);
    if (image.isNull()) {
        if (ln.node->image.source == ImageProps::Source::appIcon) {
            // A generic app tile for a bundle without a picture.
            const double r = frame.width() * 0.22;
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(210, 212, 218));
            p.drawRoundedRect(frame.adjusted(frame.width() * 0.08, frame.height() * 0.08, -frame.width() * 0.08,
                                             -frame.height() * 0.08),
                              r, r);
        }
        return;
    }
    QSizeF size = image.size();
    size.scale(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                        size.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
}

void drawShape(QPainter& p, const LayoutNode& ln) {
    const ShapeProps& shape = ln.node->shape;
    const QPainterPath path = shapePath(shape, ln.frame);
    const bool arc = shape.shape == ShapeKind::arc;
    if (!shape.stroke && !arc) {
        const Paint fill = shape.fill.value_or(ln.environment.foreground);
        p.fillPath(path, brushOf(fill, ln.environment, ln.frame));
        return;
    }
    if (shape.fill && !arc)
        p.fillPath(path, brushOf(*shape.fill, ln.environment, ln.frame));
    const Paint stroke = shape.stroke.value_or(shape.fill.value_or(ln.environment.foreground));
    QPen pen(brushOf(stroke, ln.environment, ln.frame), shape.lineWidth);
    pen.setCapStyle(arc ? Qt::RoundCap : Qt::FlatCap);
    p.strokePath(path, pen);
}

void fillCapsule(QPainter& p, const QRectF& r, const QColor& color) {
    const double radius = std::min(r.width(), r.height()) / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(r, radius, radius);
}

void drawKnob(QPainter& p, const QPointF& center, double radius) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawEllipse(center + QPointF(0, 0.8), radius + 0.5, radius + 0.5);
    p.setBrush(Qt::white);
    p.drawEllipse(center, radius, radius);
}

void drawProgress(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const ControlProps& c = *ln.node->control;
    const Environment& env = ln.environment;
    const QColor track = colorOf(Paint(Style::primary).opacity(0.1), env);
    const QColor accent = colorOf(ln.node->foreground.value_or(Style::accent), env);
    const QRectF r = qrect(ln.frame);
    if (c.progressStyle == ProgressStyle::bar) {
        fillCapsule(p, r, track);
        if (c.value) {
            const double fraction = std::clamp(*c.value, 0.0, 1.0);
            if (fraction > 0)
                fillCapsule(p, QRectF(r.x(), r.y(), std::max(r.height(), r.width() * fraction), r.height()), accent);
        } else {
            const double phase = std::fmod(state.time / 1.2, 1.0);
            const double w = r.width() * 0.3;
            fillCapsule(p, QRectF(r.x() + (r.width() - w) * phase, r.y(), w, r.height()), accent);
        }
        return;
    }
    if (c.progressStyle == ProgressStyle::spinner) {
        const QPointF center = r.center();
        const double outer = std::min(r.width(), r.height()) / 2, inner = outer * 0.45;
        const int step = int(state.time * 12) % 8;
        for (int i = 0; i < 8; ++i) {
            const double angle = i * M_PI / 4;
            QColor spoke = colorOf(Style::secondary, env);
            spoke.setAlphaF(float(0.25 + 0.75 * ((i - step + 8) % 8) / 7.0));
            p.setPen(QPen(spoke, std::max(1.5, outer * 0.22), Qt::SolidLine, Qt::RoundCap));
            p.drawLine(center + QPointF(std::sin(angle) * inner, -std::cos(angle) * inner),
                       center + QPointF(std::sin(angle) * outer, -std::cos(angle) * outer));
        }
        return;
    }
    const double width = std::max(2.0, std::min(r.width(), r.height()) * 0.12);
    const QRectF box = r.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(track, width));
    p.drawEllipse(box);
    const double fraction = c.value ? std::clamp(*c.value, 0.0, 1.0) : 0.25;
    const int start = c.value ? 90 * 16 : int(90 - std::fmod(state.time, 1.0) * 360) * 16;
    p.setPen(QPen(accent, width, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(box, start, -int(fraction * 360 * 16));
}

void drawRoundedBox(QPainter& p, const QRectF& r, double radius, const QColor& fill, const QColor& border) {
    p.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void drawControl(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    const ControlProps& c = *node.control;
    const Environment& env = ln.environment;
    const QRectF r = qrect(ln.frame);
    const QColor text = colorOf(env.foreground, env);
    const QColor accent = qtColor(Paint(Style::accent).resolved(env.scheme));
    const QColor border = colorOf(Paint(Style::primary).opacity(0.15), env);
    const bool pressed = state.pressedKey == ln.key;
    switch (node.kind) {
    case Kind::button:
        if (c.buttonStyle == ButtonStyle::bordered)
            drawRoundedBox(p, r, 6, pressed ? QColor(225, 225, 228) : QColor(Qt::white), border);
        else if (c.buttonStyle == ButtonStyle::borderedProminent)
            drawRoundedBox(p, r, 6, pressed ? accent.darker(115) : accent, Qt::transparent);
        else if (pressed)
            p.setOpacity(p.opacity() * 0.6);
        return;
    case Kind::toggle: {
        if (!c.text.empty())
            drawText(p, TextProps{c.text}, env.font, {ln.frame.minX(), ln.frame.midY() - env.font.size * 0.65,
                                                      std::max(0.0, ln.frame.width() - 40), env.font.size * 1.4},
                     text);
        const QRectF track(r.right() - 36, r.center().y() - 11, 36, 22);
        fillCapsule(p, track, c.isOn ? qtColor(Color::green) : colorOf(Paint(Style::primary).opacity(0.12), env));
        drawKnob(p, QPointF(c.isOn ? track.right() - 11 : track.left() + 11, track.center().y()), 9);
        return;
    }
    case Kind::slider: {
        const double span = c.maximum - c.minimum;
        const double fraction = span > 0 ? std::clamp((c.value.value_or(c.minimum) - c.minimum) / span, 0.0, 1.0) : 0;
        const QRectF track(r.left() + 9, r.center().y() - 2, r.width() - 18, 4);
        fillCapsule(p, track, colorOf(Paint(Style::primary).opacity(0.12), env));
        fillCapsule(p, QRectF(track.left(), track.top(), track.width() * fraction, 4), accent);
        drawKnob(p, QPointF(track.left() + track.width() * fraction, track.center().y()), 9);
        return;
    }
    case Kind::picker: {
        if (c.pickerStyle == PickerStyle::menu) {
            drawRoundedBox(p, r, 6, Qt::white, border);
            const std::string title = c.selection >= 0 && c.selection < int(c.options.size()) ? c.options[c.selection] : "";
            drawText(p, TextProps{title, 1}, env.font, {ln.frame.minX() + 10, ln.frame.midY() - env.font.size * 0.65,
                                                         std::max(0.0, ln.frame.width() - 34), env.font.size * 1.4},
                     text);
            const char32_t chevron = symbols::codepoint("chevron.down");
            QFont font(symbolFamily());
            font.setPointSizeF(14 * 0.75);
            p.setFont(font);
            p.setPen(text);
            p.drawText(QRectF(r.right() - 24, r.top(), 20, r.height()), Qt::AlignCenter, QString::fromUcs4(&chevron, 1));
            return;
        }
        drawRoundedBox(p, r, 7, colorOf(Paint(Style::primary).opacity(0.07), env), Qt::transparent);
        const double segment = c.options.empty() ? 0 : r.width() / double(c.options.size());
        for (std::size_t i = 0; i < c.options.size(); ++i) {
            const QRectF cell(r.left() + segment * double(i), r.top(), segment, r.height());
            if (int(i) == c.selection) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 25));
                p.drawRoundedRect(cell.adjusted(2, 2.5, -2, -1.5), 5, 5);
                p.setBrush(Qt::white);
                p.drawRoundedRect(cell.adjusted(2, 2, -2, -2), 5, 5);
            }
            const TextBox box = measureText(TextProps{c.options[i]}, env.font, std::nullopt);
            drawText(p, TextProps{c.options[i], 1}, env.font.weighted(int(i) == c.selection ? Weight::medium : env.font.weight),
                     {cell.center().x() - box.size.width / 2, cell.center().y() - box.size.height / 2,
                      box.size.width + 1, box.size.height},
                     text);
        }
        return;
    }
    case Kind::stepper: {
        if (!c.text.empty())
            drawText(p, TextProps{c.text, 1}, env.font, {ln.frame.minX(), ln.frame.midY() - env.font.size * 0.65,
                                                          std::max(0.0, ln.frame.width() - 46), env.font.size * 1.4},
                     text);
        const QRectF box(r.right() - 44, r.top() + 1, 44, r.height() - 2);
        drawRoundedBox(p, box, 6, Qt::white, border);
        p.setPen(border);
        p.drawLine(QPointF(box.center().x(), box.top() + 4), QPointF(box.center().x(), box.bottom() - 4));
        p.setPen(QPen(text, 1.4));
        const QPointF minus(box.left() + 11, box.center().y()), plus(box.right() - 11, box.center().y());
        p.drawLine(minus - QPointF(4, 0), minus + QPointF(4, 0));
        p.drawLine(plus - QPointF(4, 0), plus + QPointF(4, 0));
        p.drawLine(plus - QPointF(0, 4), plus + QPointF(0, 4));
        return;
    }
    case Kind::textField:
    case Kind::textEditor: {
        drawRoundedBox(p, r, 6, Qt::white, border);
        if (state.nativeEditors)
            return;
        const bool empty = c.text.empty();
        std::string shown = c.secure ? std::string(c.text.size(), '*') : c.text;
        TextProps props{empty ? c.placeholder : shown};
        if (node.kind == Kind::textField)
            props.lineLimit = 1;
        const QColor color = empty ? colorOf(Style::tertiary, env) : text;
        const Rect inner = node.kind == Kind::textField
                               ? Rect{ln.frame.minX() + 7, ln.frame.midY() - env.font.size * 0.65, std::max(0.0, ln.frame.width() - 14), env.font.size * 1.4}
                               : ln.frame.insetBy(6, 5);
        drawText(p, props, env.font, inner, color);
        return;
    }
    default: return;
    }
}

void drawChart(QPainter& p, const LayoutNode& ln) {
    const ChartSpec& spec = *ln.node->chart;
    const Environment& env = ln.environment;
    double xMin = infinity, xMax = -infinity, yMin = 0, yMax = -infinity;
    for (const ChartMark& mark : spec.marks)
        for (const ChartPoint& point : mark.points) {
            xMin = std::min(xMin, point.x);
            xMax = std::max(xMax, point.x);
            yMin = std::min(yMin, point.y);
            yMax = std::max(yMax, point.y);
        }
    xMin = spec.xMin.value_or(xMin);
    xMax = spec.xMax.value_or(xMax);
    yMin = spec.yMin.value_or(yMin);
    yMax = spec.yMax.value_or(yMax);
    if (!(xMax > xMin))
        xMax = xMin + 1;
    if (!(yMax > yMin))
        yMax = yMin + 1;
    QRectF r = qrect(ln.frame);
    const QFont labelFont = qtFont(Font::caption());
    const QFontMetricsF labelMetrics(labelFont, p.device());
    const QColor labelColor = colorOf(Style::secondary, env);
    const std::vector<ChartTick> valueTicks = spec.showsValueAxis ? valueAxisTicks(yMin, yMax) : std::vector<ChartTick>{};
    if (spec.showsValueAxis) {
        double widest = 0;
        for (const ChartTick& tick : valueTicks)
            widest = std::max(widest, labelMetrics.horizontalAdvance(QString::fromStdString(tick.label)));
        r.setRight(r.right() - widest - 6);
    }
    if (spec.showsTimeAxis)
        r.setBottom(r.bottom() - std::ceil(labelMetrics.height()) - 4);
    if (r.width() <= 0 || r.height() <= 0)
        return;
    auto at = [&](const ChartPoint& point) {
        return QPointF(r.left() + (point.x - xMin) / (xMax - xMin) * r.width(),
                       r.bottom() - (point.y - yMin) / (yMax - yMin) * r.height());
    };
    if (spec.showsGrid) {
        p.setPen(QPen(colorOf(Style::separator, env), 1, Qt::DashLine));
        if (spec.showsValueAxis) {
            for (const ChartTick& tick : valueTicks)
                p.drawLine(QPointF(r.left(), at({xMin, tick.value}).y()), QPointF(r.right(), at({xMin, tick.value}).y()));
        } else {
            for (int i = 0; i <= 4; ++i)
                p.drawLine(QPointF(r.left(), r.top() + r.height() * i / 4), QPointF(r.right(), r.top() + r.height() * i / 4));
        }
    }
    p.setFont(labelFont);
    p.setPen(labelColor);
    for (const ChartTick& tick : valueTicks) {
        const double y = at({xMin, tick.value}).y();
        p.drawText(QRectF(r.right() + 6, y - labelMetrics.height() / 2, qrect(ln.frame).right() - r.right() - 6, labelMetrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
    if (spec.showsTimeAxis) {
        // About one label per 80 points, the outer ones flush with the plot's edges.
        const int count = std::clamp(int(r.width() / 80) + 1, 2, 5);
        const std::vector<ChartTick> timeTicks = timeAxisTicks(xMin, xMax, count, Calendar::current());
        for (std::size_t i = 0; i < timeTicks.size(); ++i) {
            const QString label = QString::fromStdString(timeTicks[i].label);
            const double width = labelMetrics.horizontalAdvance(label);
            const double x = at({timeTicks[i].value, yMin}).x();
            const double left = i == 0 ? x : i + 1 == timeTicks.size() ? x - width : x - width / 2;
            p.drawText(QPointF(left, r.bottom() + 4 + labelMetrics.ascent()), label);
        }
    }
    for (const ChartMark& mark : spec.marks) {
        const QColor color = colorOf(mark.paint, env);
        if (mark.points.empty())
            continue;
        switch (mark.kind) {
        case MarkKind::rule: {
            const double y = at(mark.points.front()).y();
            p.setPen(QPen(color, mark.lineWidth, Qt::DashLine));
            p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            break;
        }
        case MarkKind::bar: {
            const double width = std::max(1.0, r.width() / double(mark.points.size()) * 0.7);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            for (const ChartPoint& point : mark.points) {
                const QPointF top = at(point);
                p.drawRoundedRect(QRectF(top.x() - width / 2, top.y(), width, at({point.x, yMin}).y() - top.y()), 1.5, 1.5);
            }
            break;
        }
        case MarkKind::line:
        case MarkKind::area: {
            QPainterPath line;
            line.moveTo(at(mark.points.front()));
            for (std::size_t i = 1; i < mark.points.size(); ++i)
                line.lineTo(at(mark.points[i]));
            if (mark.kind == MarkKind::area) {
                QPainterPath area = line;
                area.lineTo(at({mark.points.back().x, yMin}));
                area.lineTo(at({mark.points.front().x, yMin}));
                area.closeSubpath();
                QLinearGradient gradient(r.topLeft(), r.bottomLeft());
                QColor top = color, bottom = color;
                top.setAlphaF(color.alphaF() * 0.35f);
                bottom.setAlphaF(0);
                gradient.setColorAt(0, top);
                gradient.setColorAt(1, bottom);
                p.fillPath(area, gradient);
            }
            p.strokePath(line, QPen(color, mark.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            break;
        }
        }
    }
}

void drawOwnContent(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    switch (node.kind) {
    case Kind::text: drawText(p, node.text, ln.environment.font, ln.frame, colorOf(ln.environment.foreground, ln.environment)); return;
    case Kind::image:
        if (node.image.source == ImageProps::Source::symbol)
            drawSymbol(p, ln);
        else
            drawImage(p, ln);
        return;
    case Kind::shape: drawShape(p, ln); return;
    case Kind::divider: p.fillRect(qrect(ln.frame), colorOf(Style::separator, ln.environment)); return;
    case Kind::progress: drawProgress(p, ln, state); return;
    case Kind::chart: drawChart(p, ln); return;
    case Kind::canvas:
        if (auto* drawer = dynamic_cast<const QtCanvasDrawer*>(node.canvas.get())) {
            p.save();
            p.translate(ln.frame.minX(), ln.frame.minY());
            p.setClipRect(QRectF(0, 0, ln.frame.width(), ln.frame.height()));
            drawer->draw(p, ln.frame.size);
            p.restore();
        }
        return;
    case Kind::button:
    case Kind::toggle:
    case Kind::slider:
    case Kind::picker:
    case Kind::stepper:
    case Kind::textField:
    case Kind::textEditor: drawControl(p, ln, state); return;
    default: return;
    }
}

void paintNode(QPainter& p, const LayoutNode& ln, const PaintState& state);

void paintContent(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (d.material) {
        // Frosted backing: blur what is already painted beneath us in this window, then tint it.
        const QPainterPath region = d.clipShape ? shapePath(d.clipShape->shape, ln.frame) : shapePath(ShapeProps{}, ln.frame);
        if (auto* image = dynamic_cast<QImage*>(p.device())) {
            const QRect pixels = p.transform().mapRect(qrect(ln.frame)).toAlignedRect().intersected(image->rect());
            if (!pixels.isEmpty()) {
                const QImage behind = blurred(image->copy(pixels), 24 * image->devicePixelRatio());
                p.save();
                p.setClipPath(region, Qt::IntersectClip);
                p.drawImage(qrect(ln.frame), behind);
                p.restore();
            }
        }
        p.fillPath(region, colorOf(*d.material, ln.environment));
    }
    const bool clips = d.clips || d.clipShape;
    if (clips) {
        p.save();
        if (d.clipShape)
            p.setClipPath(shapePath(d.clipShape->shape, ln.frame), Qt::IntersectClip);
        else
            p.setClipRect(qrect(ln.frame), Qt::IntersectClip);
    }
    drawOwnContent(p, ln, state);
    for (const LayoutNode& child : ln.children)
        paintNode(p, child, state);
    if (clips)
        p.restore();
}

// Paints a subtree into a layer so that it can be blurred or cast a shadow.
QImage layerOf(QPainter& p, const LayoutNode& ln, const PaintState& state, double margin, QRectF& layerRect) {
    const double dpr = std::max(1.0, p.transform().m11());
    layerRect = qrect(ln.frame).adjusted(-margin, -margin, margin, margin);
    QImage layer(QSize(int(std::ceil(layerRect.width() * dpr)), int(std::ceil(layerRect.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDotsPerMeterX(3780);
    layer.setDotsPerMeterY(3780);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    lp.scale(dpr, dpr);
    lp.translate(-layerRect.topLeft());
    paintContent(lp, ln, state);
    lp.end();
    return layer;
}

void paintNode(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (node.isHidden || node.kind == Kind::empty)
        return;
    const double opacity = d.opacity * ln.animatedOpacity;
    if (opacity <= 0.001)
        return;
    p.save();
    p.setOpacity(p.opacity() * opacity);
    const double scale = d.scale * ln.animatedScale;
    if (scale != 1 || d.rotationDegrees != 0) {
        const QPointF anchor(ln.frame.minX() + d.scaleAnchor.x * ln.frame.width(),
                             ln.frame.minY() + d.scaleAnchor.y * ln.frame.height());
        p.translate(anchor);
        p.rotate(d.rotationDegrees);
        p.scale(scale, scale);
        p.translate(-anchor);
    }
    if (d.shadow || d.blurRadius > 0) {
        const double margin = std::max(d.shadow ? d.shadow->radius * 2 + std::abs(d.shadow->x) + std::abs(d.shadow->y) : 0.0,
                                       d.blurRadius * 2);
        QRectF layerRect;
        QImage layer = layerOf(p, ln, state, margin, layerRect);
        const double dpr = layer.width() / std::max(1.0, layerRect.width());
        if (d.shadow) {
            QImage shadow = layer;
            QPainter sp(&shadow);
            sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            sp.fillRect(shadow.rect(), qtColor(d.shadow->color));
            sp.end();
            p.drawImage(layerRect.translated(d.shadow->x, d.shadow->y), blurred(shadow, d.shadow->radius * dpr));
        }
        p.drawImage(layerRect, d.blurRadius > 0 ? blurred(layer, d.blurRadius * dpr) : layer);
    } else {
        paintContent(p, ln, state);
    }
    p.restore();
}

} // namespace

void paint(QPainter& painter, const LayoutNode& root, const PaintState& state) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (root.node)
        paintNode(painter, root, state);
}

QImage renderToImage(const View& view, Size size, double scale) {
    QImage image(QSize(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    const LayoutNode root = layout(view, size);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paint(painter, root);
    painter.end();
    return image;
}

Expected<std::vector<unsigned char>> renderToPng(const View& view, Size size, double scale) {
    if (size.width <= 0 || size.height <= 0 || scale <= 0)
        return makeError("The picture of a view needs a size and a scale above zero.");
    const QImage image = renderToImage(view, size, scale);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return makeError("The picture of a view could not be encoded as PNG.");
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

Status writePng(const View& view, Size size, double scale, const std::string& path) {
    auto data = renderToPng(view, size, scale);
    if (!data)
        return data.error();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(data->data()), qint64(data->size())) != qint64(data->size()))
        return makeError("The picture could not be written to " + path + ".");
    return {};
}

} // namespace harbex::ui
