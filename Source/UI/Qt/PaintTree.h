#pragma once

// Painting a laid-out tree node by node, back to front: each node's opacity, transform,
// blend and effects, then its own content and its children. Only the renderer's own
// sources (UI/Qt) include this header.

#include "UI/Qt/Layout.h"
#include "UI/Qt/PaintRecords.h"
#include "UI/Qt/Render.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <optional>
#include <vector>

namespace harbex::ui::raster {

// The renderer's view of the frame being painted: records for culling; none off screen.
extern const PaintRecords* activeRecords;
extern QRect activeCull;

// A strip drawn into the waiting area's line: its rectangle in the painter's coordinates, and
// the painter's state it is drawn with (the transform moved to the line).
struct LineFill {
    QRectF rect;
    QBrush brush;
    QTransform transform;
    double opacity = 1;
};

// An area of a frame's image whose clearing waits for the first drawing that needs its
// pixels. Until then the straight strips of long bars drawn over it (a fill or an edge that
// is the same all along the bar, as the dock's glass is) are drawn into one line of pixels
// across the bar instead, and the area is then filled from that line: each of its pixels
// is written once, where clearing it and blending each of the bar's layers over it read and
// wrote it once a layer.
struct WaitingArea {
    QImage* image = nullptr;    // the frame's image, premultiplied ARGB
    QRect area;                 // in its pixels
    std::optional<bool> alongX; // whether the strips run along x (a horizontal bar), once one is drawn
    QPainter::RenderHints hints;
    std::vector<LineFill> fills; // the strips, drawn into a line of pixels when the area settles
};
extern WaitingArea* waitingArea;

// Clears the waiting area, its strips drawn from the line, and stops waiting.
void settleWaitingArea();

// Fills `rect` (the painter's coordinates) with `brush` into the waiting area's line, where
// `p` paints the waiting area and what it draws is the same all along the strip (`alongX`).
// False, the area settled, where it is not.
bool fillIntoWaitingLine(QPainter& p, const QRectF& rect, const QBrush& brush, bool alongX);

void paintNode(QPainter& p, const LayoutNode& ln, const PaintState& state);

// A node's material, its clip, its own content and its children, under the painter's state as it is.
void paintContent(QPainter& p, const LayoutNode& ln, const PaintState& state);

} // namespace harbex::ui::raster
