#pragma once

// Where nodes are drawn. A node's scale and rotation move it, and everything
// inside it, away from the frame the layout gave it; hit testing, the
// inspector and the accessibility tree follow the picture through these.

#include "UI/Qt/Layout.h"

#include <QTransform>

#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

// The node's own scale and rotation about its anchor, in the coordinates its
// frame is given in (the identity when it has neither).
QTransform ownTransform(const LayoutNode& node);

// The nodes from `root` down to the one with `key`, root first; empty when it is not in the tree.
std::vector<const LayoutNode*> pathTo(const LayoutNode& root, const std::string& key);

// From the coordinates of the path's last node to the root's, through every scale and rotation on the way.
QTransform drawnTransform(const std::vector<const LayoutNode*>& path);

// A point of the root's coordinates in those of the path's last node; none where a scale of zero
// leaves nothing to point at.
std::optional<Point> undrawnPoint(const std::vector<const LayoutNode*>& path, Point location);

// The path's last node as drawn, in the root's coordinates (a rotated frame gives its bounding box).
Rect drawnFrame(const std::vector<const LayoutNode*>& path);

} // namespace harbex::ui
