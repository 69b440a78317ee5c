#include "Dock/Window/OverviewLayout.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace OverviewLayout {

std::vector<Rect> arrange(const std::vector<double>& aspects, Size container, double gap, double margin,
                          double maxScale) {
    const std::size_t n = aspects.size();
    const double W = container.width, H = container.height;
    if (n == 0 || !(W > 0) || !(H > 0))
        return {};
    double innerWidth = W - 2 * margin;
    if (innerWidth <= 1)
        innerWidth = 1;
    double innerHeight = H - 2 * margin;
    if (innerHeight <= 1)
        innerHeight = 1;

    std::vector<Rect> best;
    double bestScore = -1;
    for (std::size_t columns = 1; columns <= n; ++columns) {
        const std::size_t rows = (n + columns - 1) / columns;
        const double cellWidth = (innerWidth - gap * double(columns - 1)) / double(columns);
        const double cellHeight = (innerHeight - gap * double(rows - 1)) / double(rows);
        if (!(cellWidth > 0) || !(cellHeight > 0))
            continue;
        std::vector<Rect> frames;
        frames.reserve(n);
        double score = std::numeric_limits<double>::infinity();
        for (std::size_t row = 0; row < rows; ++row) {
            const std::size_t k = std::min(columns, n - row * columns);
            const double top = margin + double(row) * (cellHeight + gap);
            double cellX = margin + (innerWidth - (double(k) * cellWidth + double(k - 1) * gap)) / 2;
            for (std::size_t i = 0; i < k; ++i) {
                double a = aspects[row * columns + i];
                if (a <= 0.05)
                    a = 0.05;
                double width, height;
                if (cellHeight < cellWidth / a) {
                    width = cellHeight * a;
                    height = cellHeight;
                } else {
                    width = cellWidth;
                    height = cellWidth / a;
                }
                if (maxScale < 1) {
                    width *= maxScale;
                    height *= maxScale;
                }
                frames.push_back(Rect(cellX + (cellWidth - width) / 2, top + (cellHeight - height) / 2, width, height));
                score = std::min(score, height);
                cellX += cellWidth + gap;
            }
        }
        if (score > bestScore) {
            bestScore = score;
            best = std::move(frames);
        }
    }
    if (best.empty())
        return {};
    double top = std::numeric_limits<double>::infinity(), bottom = -std::numeric_limits<double>::infinity();
    for (const auto& frame : best) {
        top = std::min(top, frame.minY());
        bottom = std::max(bottom, frame.maxY());
    }
    const double shift = (H - (bottom - top)) / 2 - top;
    for (auto& frame : best)
        frame = frame.offsetBy(0, shift);
    return best;
}

std::vector<Rect> gridFrames(const std::vector<double>& aspects, Size size) {
    double height = size.height - headerHeight;
    if (height <= 1)
        height = 1;
    auto frames = arrange(aspects, {size.width, height}, gap, margin, 1);
    for (auto& frame : frames)
        frame = frame.offsetBy(0, headerHeight);
    return frames;
}

double aspect(std::optional<Size> imagePixels, const Rect& bounds) {
    double value = 1.5;
    if (imagePixels)
        value = imagePixels->width / std::max(imagePixels->height, 1.0);
    else if (bounds.height() > 0)
        value = bounds.width() / bounds.height();
    return std::clamp(value, 0.4, 3.2);
}

} // namespace OverviewLayout

Rect clearArea(const Rect& visible, const std::optional<Rect>& dockFrame, double margin) {
    if (!dockFrame)
        return visible;
    const Rect band(dockFrame->minX() - margin, dockFrame->minY() - margin, dockFrame->width() + 2 * margin,
                    dockFrame->height() + 2 * margin);
    if (!band.intersects(visible))
        return visible;
    Rect area;
    if (band.width() > band.height()) {
        if (band.midY() < visible.midY())
            area = Rect(visible.minX(), band.maxY(), visible.width(), visible.maxY() - band.maxY());
        else
            area = Rect(visible.minX(), visible.minY(), visible.width(), band.minY() - visible.minY());
    } else if (band.midX() < visible.midX()) {
        area = Rect(band.maxX(), visible.minY(), visible.maxX() - band.maxX(), visible.height());
    } else {
        area = Rect(visible.minX(), visible.minY(), band.minX() - visible.minX(), visible.height());
    }
    return area.isEmpty() ? visible : area;
}

Point previewCardOrigin(const Rect& a, Size size, DockPlacement placement, const std::optional<Rect>& visibleFrame) {
    constexpr double overlap = 34, screenMargin = 4;
    const double w = size.width, h = size.height;
    Point origin;
    switch (placement) {
    case DockPlacement::left: origin = {a.maxX() - overlap, a.midY() - h / 2}; break;
    case DockPlacement::bottom: origin = {a.midX() - w / 2, a.maxY() - overlap}; break;
    case DockPlacement::right: origin = {a.minX() + overlap - w, a.midY() - h / 2}; break;
    case DockPlacement::top: origin = {a.midX() - w / 2, a.minY() + overlap - h}; break;
    }
    if (!visibleFrame)
        return origin;
    const Rect limit = visibleFrame->insetBy(screenMargin, screenMargin);
    // The upper bound last: a card larger than the limit lines up with its right or top edge.
    origin.x = std::min(std::max(origin.x, limit.minX()), limit.maxX() - w);
    origin.y = std::min(std::max(origin.y, limit.minY()), limit.maxY() - h);
    return origin;
}

} // namespace harbex
