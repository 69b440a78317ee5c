/*
 * Computes frames for window previews from aspect ratios, and places areas and cards relative to
 * the dock, as plain functions that keep no state. gridFrames() sets the header's height aside and
 * calls arrange(), which tries each column count through grid(), keeps the one whose smallest
 * window is tallest and centres it vertically. clearArea() and previewCardOrigin() stand apart
 * from the grid: one cuts the dock's band out of the visible frame, the other puts a card beside
 * an anchor rectangle.
 */
#include "Dock/Window/OverviewLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace harbex {

namespace OverviewLayout {

namespace {

// A window's size in a cell of the grid: as large as fits at its aspect, then scaled down by `maxScale`.
Size fittedSize(double aspect, double cellWidth, double cellHeight, double maxScale) {
    double a = aspect;
    // Keeps zero and negative aspects out of the divisions below.
    if (a <= 0.05)
        a = 0.05;
    double width, height;
    // In a cell of 300 by 200, aspect 1 is limited by the height and gives 200 by 200, while
    // aspect 3 is limited by the width and gives 300 by 100.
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
    return {width, height};
}

// The frames of a grid of `columns`, each row centred, and its score: the height of its smallest window.
// None when the cells have no room.
std::optional<std::pair<std::vector<Rect>, double>> grid(const std::vector<double>& aspects, std::size_t columns,
                                                         Size inner, double gap, double margin, double maxScale) {
    const std::size_t n = aspects.size();
    const double innerWidth = inner.width, innerHeight = inner.height;
    // Rounds up: 5 windows in 2 columns take (5 + 1) / 2 = 3 rows. `columns` must be at least 1.
    const std::size_t rows = (n + columns - 1) / columns;
    const double cellWidth = (innerWidth - gap * double(columns - 1)) / double(columns);
    const double cellHeight = (innerHeight - gap * double(rows - 1)) / double(rows);
    // Gaps can use up all the room when there are many columns or rows. Written as a negation, the
    // test also turns away NaN.
    if (!(cellWidth > 0) || !(cellHeight > 0))
        return std::nullopt;
    std::vector<Rect> frames;
    frames.reserve(n);
    double score = std::numeric_limits<double>::infinity();
    for (std::size_t row = 0; row < rows; ++row) {
        // The last row takes what is left, at least one window because of how `rows` is rounded,
        // so `k - 1` below cannot wrap around.
        const std::size_t k = std::min(columns, n - row * columns);
        const double top = margin + double(row) * (cellHeight + gap);
        // With an inner width of 620, a gap of 20 and 2 columns, cells are 300 wide; a lone window
        // in the last row starts (620 - 300) / 2 = 160 past the margin.
        double cellX = margin + (innerWidth - (double(k) * cellWidth + double(k - 1) * gap)) / 2;
        for (std::size_t i = 0; i < k; ++i) {
            const Size size = fittedSize(aspects[row * columns + i], cellWidth, cellHeight, maxScale);
            const double width = size.width, height = size.height;
            frames.push_back(Rect(cellX + (cellWidth - width) / 2, top + (cellHeight - height) / 2, width, height));
            score = std::min(score, height);
            cellX += cellWidth + gap;
        }
    }
    return std::pair{std::move(frames), score};
}

// Moves the frames together so that they sit in the middle of a container `height` tall.
void centreVertically(std::vector<Rect>& frames, double height) {
    double top = std::numeric_limits<double>::infinity(), bottom = -std::numeric_limits<double>::infinity();
    for (const auto& frame : frames) {
        top = std::min(top, frame.minY());
        bottom = std::max(bottom, frame.maxY());
    }
    // Frames from 40 to 340 in a height of 500 move by (500 - 300) / 2 - 40 = 60, to 100 and 400.
    // The list must not be empty, or the infinities would remain; arrange() sees to that.
    const double shift = (height - (bottom - top)) / 2 - top;
    for (auto& frame : frames)
        frame = frame.offsetBy(0, shift);
}

} // namespace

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
        auto candidate = grid(aspects, columns, {innerWidth, innerHeight}, gap, margin, maxScale);
        if (!candidate)
            continue;
        // A tie keeps the fewer columns: two squares in 400 by 400 without a gap are 200 high
        // either way and end up in one column.
        if (candidate->second > bestScore) {
            bestScore = candidate->second;
            best = std::move(candidate->first);
        }
    }
    if (best.empty())
        return {};
    centreVertically(best, H);
    return best;
}

std::vector<Rect> gridFrames(const std::vector<double>& aspects, Size size) {
    double height = size.height - headerHeight;
    if (height <= 1)
        height = 1;
    auto frames = arrange(aspects, {size.width, height}, gap, margin, 1);
    // The grid was laid out from 0 in the reduced height, so it moves down past the header.
    for (auto& frame : frames)
        frame = frame.offsetBy(0, headerHeight);
    return frames;
}

double aspect(std::optional<Size> imagePixels, const Rect& bounds) {
    double value = 1.5;
    // The image's own pixels win over the window's bounds, and 1.5 serves when neither gives a
    // ratio. An image of 2000 by 400 has the ratio 5, which is clamped to 3.2.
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
    // A band wider than tall is taken as a dock along the top or bottom, otherwise along a side.
    // For a visible frame of 1440 by 875 at the origin and a band from y -10 to 80, the area runs
    // from 80 to 875 over the full width, beside the dock too.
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
    // A band that covers everything leaves no area, so the whole visible frame is used.
    return area.isEmpty() ? visible : area;
}

Point previewCardOrigin(const Rect& a, Size size, DockPlacement placement, const std::optional<Rect>& visibleFrame) {
    constexpr double overlap = 34, screenMargin = 4;
    const double w = size.width, h = size.height;
    Point origin;
    // The card is centred along the dock's edge and reaches 34 points back over the anchor: on the
    // left, an anchor ending at x 80 puts the card at x 46.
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
    // With the limit ending at y 871, a card 300 high starts at 571 at the highest.
    origin.y = std::min(std::max(origin.y, limit.minY()), limit.maxY() - h);
    return origin;
}

} // namespace harbex
