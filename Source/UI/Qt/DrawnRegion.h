#pragma once

#include <QImage>
#include <QRect>
#include <QRegion>

namespace harbex::ui {

// The pixels of `image` within `area` whose alpha is at least `threshold`
// (0…255): what a window shows of itself where nothing beneath can show
// through. Rows of runs, so a rounded outline keeps its corners.
QRegion drawnRegion(const QImage& image, const QRect& area, int threshold);

} // namespace harbex::ui
