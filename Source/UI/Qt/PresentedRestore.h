#pragma once

#include "UI/Qt/Layout.h"

#include <string>

namespace harbex::ui {

// `shown` is a copy of the layout `laidOut` in which a frame changed the node of `key` (its
// subtree, and the stamps, hit bounds and kinds kept by the nodes above it) and maybe others:
// the node of `key` and the way to it are made what the layout has again. A frame of a motion
// over a dock of a thousand nodes copies the few that moved, not the whole layout.
void restoreLaidOut(LayoutNode& shown, const LayoutNode& laidOut, const std::string& key);

} // namespace harbex::ui
