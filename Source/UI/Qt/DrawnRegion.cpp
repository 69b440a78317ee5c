/*
 * Scans an image's alpha row by row and gathers the sufficiently opaque pixels into one-pixel-high
 * rectangles that form a region.
 */
#include "UI/Qt/DrawnRegion.h"

#include <vector>

namespace harbex::ui {

QRegion drawnRegion(const QImage& image, const QRect& area, int threshold) {
    const QRect within = area.intersected(image.rect());
    if (within.isEmpty())
        return {};
    // Both ARGB32 formats hold alpha in the same bits, so either is read unconverted.
    const QImage pixels =
        image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
            ? image
            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Runs of one row each, top to bottom and left to right: the banded order QRegion takes as it is.
    std::vector<QRect> runs;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        int start = -1;
        // One step past the right edge, where row[x] is not read, closes a run reaching it:
        // columns 0 to 3 drawn give (0, y, 4, 1) at x = 4.
        for (int x = within.left(); x <= within.right() + 1; ++x) {
            const bool drawn = x <= within.right() && qAlpha(row[x]) >= threshold;
            if (drawn && start < 0)
                start = x;
            if (!drawn && start >= 0) {
                runs.emplace_back(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    QRegion region;
    region.setRects(runs.data(), int(runs.size()));
    return region;
}

} // namespace harbex::ui
