/*
 * Paints a chart from its spec. The extent of the data is measured first, since the value ticks
 * come from it; the widths of the tick labels then decide how much room the plot has, and only
 * after that can points be mapped to pixels. ChartPlot carries these results to the drawing steps,
 * which paint the grid, then the labels, then the marks on top. The hash tells when the chart has
 * to be painted again.
 */
#include "UI/ChartTicks.h"
#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/TextEngine.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace harbex::ui::raster {

namespace {

// Where a chart's points go: the extent of its data and the rectangle they span.
struct ChartPlot {
    double xMin = infinity, xMax = -infinity, yMin = 0, yMax = -infinity;
    QRectF r;    // where the points lie: the plot less half a bar at each end
    QRectF plot; // the plot, inside the axes' labels
    double barWidth = 0;

    // Maps linearly, with y turned over because pixels grow downward. With y from 0 to 80 on a
    // plot 160 high whose bottom is at 200, the value 20 lands at 160. Both extents must be wider
    // than zero, as they are divisors.
    QPointF at(const ChartPoint& point) const {
        return QPointF(r.left() + (point.x - xMin) / (xMax - xMin) * r.width(),
                       r.bottom() - (point.y - yMin) / (yMax - yMin) * r.height());
    }
};

// The extent of the chart's points, or the spec's own bounds; never empty.
void measureChartData(const ChartSpec& spec, ChartPlot& c) {
    // yMin starts at 0 and not at infinity, so positive data is measured from zero: values from 20
    // to 80 give an axis from 0 to 80. Negative values still lower it.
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
    // Keeps at() from dividing by zero. A single point at x = 5 gets the extent 5 to 6 and sits at
    // the left edge; values that are all 0 get 0 to 1.
    if (!(xMax > xMin))
        xMax = xMin + 1;
    if (!(yMax > yMin))
        yMax = yMin + 1;
    c.xMin = xMin, c.xMax = xMax, c.yMin = yMin, c.yMax = yMax;
}

// The plot inside `frame` less the axes' labels, and the bars' width; false when no room is left.
bool placeChartPlot(const ChartSpec& spec, const QRectF& frame, const QFontMetricsF& labelMetrics,
                    const std::vector<ChartTick>& valueTicks, ChartPlot& c) {
    QRectF r = frame;
    if (spec.showsValueAxis) {
        double widest = 0;
        for (const ChartTick& tick : valueTicks)
            widest = std::max(widest, labelMetrics.horizontalAdvance(QString::fromStdString(tick.label)));
        // The gap of 6, and the 4 below for the time axis, are used again in drawChartLabels() to
        // place the text, so they must be changed in both places.
        r.setRight(r.right() - widest - 6);
    }
    if (spec.showsTimeAxis)
        r.setBottom(r.bottom() - std::ceil(labelMetrics.height()) - 4);
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    // Bars are centred on their x: the plot keeps half a bar free at each end so that none overflows it.
    std::size_t mostBars = 0;
    for (const ChartMark& mark : spec.marks)
        if (mark.kind == MarkKind::bar)
            mostBars = std::max(mostBars, mark.points.size());
    // The mark with the most bars sets the width for all: 10 bars on 300 points get 30 each and
    // fill 70 percent of it, 21. The inset below then takes 10.5 off each side. Very crowded bars
    // stay at least 1 wide.
    c.barWidth = mostBars ? std::max(1.0, r.width() / double(mostBars) * 0.7) : 0;
    c.plot = r;
    if (mostBars)
        r.adjust(c.barWidth / 2, 0, -c.barWidth / 2, 0);
    c.r = r;
    return true;
}

void drawChartGrid(QPainter& p, const ChartSpec& spec, const ChartPlot& c, const std::vector<ChartTick>& valueTicks,
                   const Environment& env) {
    const QRectF& r = c.r;
    const QRectF& plot = c.plot;
    p.setPen(QPen(colorOf(Style::separator, env), 1, Qt::DashLine));
    if (spec.showsValueAxis) {
        for (const ChartTick& tick : valueTicks)
            p.drawLine(QPointF(plot.left(), c.at({c.xMin, tick.value}).y()),
                       QPointF(plot.right(), c.at({c.xMin, tick.value}).y()));
    } else {
        // Without a value axis there are no ticks to follow, so five lines divide the height into
        // quarters.
        for (int i = 0; i <= 4; ++i)
            p.drawLine(QPointF(plot.left(), r.top() + r.height() * i / 4),
                       QPointF(plot.right(), r.top() + r.height() * i / 4));
    }
}

// The value axis's labels at the plot's trailing side, the time axis's under it.
void drawChartLabels(QPainter& p, const ChartSpec& spec, const ChartPlot& c, const std::vector<ChartTick>& valueTicks,
                     const QFontMetricsF& labelMetrics, const QRectF& frame) {
    const QRectF& r = c.r;
    const QRectF& plot = c.plot;
    // The ticks are empty when the value axis is hidden, so this draws nothing then.
    for (const ChartTick& tick : valueTicks) {
        const double y = c.at({c.xMin, tick.value}).y();
        p.drawText(QRectF(plot.right() + 6, y - labelMetrics.height() / 2, frame.right() - plot.right() - 6,
                          labelMetrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(tick.label));
    }
    if (spec.showsTimeAxis) {
        // About one label per 80 points, the outer ones flush with the plot's edges.
        const int count = std::clamp(int(r.width() / 80) + 1, 2, 5);
        const std::vector<ChartTick> timeTicks = timeAxisTicks(c.xMin, c.xMax, count, Calendar::current());
        for (std::size_t i = 0; i < timeTicks.size(); ++i) {
            const QString label = QString::fromStdString(timeTicks[i].label);
            const double width = labelMetrics.horizontalAdvance(label);
            const double x = c.at({timeTicks[i].value, c.yMin}).x();
            // The first label starts at its tick, the last one ends there, and those between are
            // centred.
            const double left = i == 0 ? x : i + 1 == timeTicks.size() ? x - width : x - width / 2;
            p.drawText(QPointF(left, r.bottom() + 4 + labelMetrics.ascent()), label);
        }
    }
}

void drawChartMark(QPainter& p, const ChartMark& mark, const ChartPlot& c, const Environment& env) {
    const QRectF& r = c.r;
    const QRectF& plot = c.plot;
    const double yMin = c.yMin;
    auto at = [&](const ChartPoint& point) { return c.at(point); };
    const QColor color = colorOf(mark.paint, env);
    // The cases below take front() and back(), which need at least one point.
    if (mark.points.empty())
        return;
    switch (mark.kind) {
    case MarkKind::rule: {
        // A rule is placed by its first point's y alone and runs across the whole plot.
        const double y = at(mark.points.front()).y();
        p.setPen(QPen(color, mark.lineWidth, Qt::DashLine));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        break;
    }
    case MarkKind::bar: {
        const double width = c.barWidth;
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
            // A copy is closed down to the baseline for the fill, while `line` stays open so that
            // the stroke does not outline the sides and the bottom.
            QPainterPath area = line;
            area.lineTo(at({mark.points.back().x, yMin}));
            area.lineTo(at({mark.points.front().x, yMin}));
            area.closeSubpath();
            // The gradient spans the plot's full height, not the mark's: an opaque colour has
            // alpha 0.35 at the top and 0.175 halfway down, however high the data reaches.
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

void drawChart(QPainter& p, const LayoutNode& ln, const PaintState&) {
    const ChartSpec& spec = *ln.node->chart;
    const Environment& env = ln.environment;
    ChartPlot c;
    measureChartData(spec, c);
    const QFont labelFont = qtFont(Font::caption());
    const QFontMetricsF labelMetrics(labelFont, p.device());
    const QColor labelColor = colorOf(Style::secondary, env);
    const std::vector<ChartTick> valueTicks =
        spec.showsValueAxis ? valueAxisTicks(c.yMin, c.yMax) : std::vector<ChartTick>{};
    if (!placeChartPlot(spec, qrect(ln.frame), labelMetrics, valueTicks, c))
        return;
    if (spec.showsGrid)
        drawChartGrid(p, spec, c, valueTicks, env);
    // Set after the grid, which leaves its own dashed pen on the painter.
    p.setFont(labelFont);
    p.setPen(labelColor);
    drawChartLabels(p, spec, c, valueTicks, labelMetrics, qrect(ln.frame));
    for (const ChartMark& mark : spec.marks)
        drawChartMark(p, mark, c, env);
}

void hashChart(Hasher& h, const LayoutNode& ln, const PaintState&, double unit) {
    // The spec is added by its pointer, so its marks are not read here.
    h.add(ln.node->chart.get());
    hashDrawnEnvironment(h, ln, unit);
}

} // namespace

const ElementLook chartLook{drawChart, hashChart};

} // namespace harbex::ui::raster
