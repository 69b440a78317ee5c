#pragma once

// Painting a laid-out tree node by node, back to front: each node's opacity, transform,
// blend and effects, then its own content and its children. Only the renderer's own
// sources (UI/Qt) include this header.

#include "UI/Qt/Layout.h"
#include "UI/Qt/PaintRecords.h"
#include "UI/Qt/Render.h"

#include <QRect>

class QPainter;

namespace harbex::ui::raster {

// The renderer's view of the frame being painted: records for culling; none off screen.
extern const PaintRecords* activeRecords;
extern QRect activeCull;

void paintNode(QPainter& p, const LayoutNode& ln, const PaintState& state);

// A node's material, its clip, its own content and its children, under the painter's state as it is.
void paintContent(QPainter& p, const LayoutNode& ln, const PaintState& state);

} // namespace harbex::ui::raster
