#pragma once

#include "UI/Qt/Layout.h"

namespace harbex::ui {

// Lays `node` out in `rect`, in a parent whose environment is `parentEnvironment`, as its parent's
// layout would place it there; `earlier` is the node's last layout in that place, whose subtrees
// are taken over (`LayoutState::takesEarlier`) or copied where they follow again.
LayoutNode layoutAt(const Node& node, const Rect& rect, const Environment& parentEnvironment, Axis stackAxis,
                    const LayoutNode& earlier, const LayoutState& state);

// Asks every placer in a laid-out tree (`View::placedBy`) where its view goes now, and lays out
// again only the placed views that go elsewhere or at another size: the nodes around them are
// not laid out. For a tree whose views, size, scroll offsets and held button are the ones it was
// laid out with, the result is what a layout from the root makes: a dock's tiles moved and scaled
// under a sweeping pointer. True where anything moved (its stamps and hit bounds are made again).
bool placeAgain(LayoutNode& root, const LayoutState& state);

} // namespace harbex::ui
