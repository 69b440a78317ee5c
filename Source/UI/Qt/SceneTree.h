#pragma once

#include "UI/Qt/DrawnGeometry.h"
#include "UI/Qt/Layout.h"

#include <string>

// Small helpers on a laid-out tree's keys and nodes that the scene and its
// routers share. A key is the path of identities from the root, joined by '/'.
namespace harbex::ui {

inline std::string parentKey(const std::string& key) {
    const auto slash = key.rfind('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

// Modifiers that wrap one child and keep its hooks (focus, key commands) on the way up.
inline bool isWrapper(Kind kind) {
    switch (kind) {
    case Kind::padding:
    case Kind::frame:
    case Kind::fixedSize:
    case Kind::offset:
    case Kind::position:
    case Kind::background:
    case Kind::overlay:
    case Kind::aspectRatio: return true;
    default: return false;
    }
}

// A scene point in a node's own coordinates (its frame's origin at zero), back through the scales and
// rotations that draw it where it is seen. `root` is the tree the node belongs to.
inline Point localPoint(const LayoutNode& root, const LayoutNode& node, Point location) {
    const Point at = undrawnPoint(pathTo(root, node.key), location).value_or(location);
    return {at.x - node.frame.minX(), at.y - node.frame.minY()};
}

} // namespace harbex::ui
