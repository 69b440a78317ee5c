#pragma once

#include "UI/Qt/Layout.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// The placed views of one laid-out tree and the nodes above them, found once and asked again at
// every placing: a sweep along a dock places its tiles sixty times a second, and going down the
// whole tree to find them each time cost more than asking them. Its placings are what
// `placeAgain` makes of the same tree, placer by placer in the same order.
class PlacedViews {
public:
    // `placeAgain(root, state)`. `version` names the tree as it is now, for its owner counts every
    // change of it: the views are found again in a tree of another version (or another tree).
    bool placeAgain(LayoutNode& root, const LayoutState& state, std::uint64_t version);
    // The tree was changed by the last placing alone, and is now of `version`.
    void placedTo(std::uint64_t version);

private:
    struct Above {
        LayoutNode* node;
        std::size_t parent; // in `above`; none for the root
    };
    struct Placed {
        std::size_t at;  // the placing node, in `above`
        std::size_t end; // in `placed`: past the placed views within it
        // The placing node's placer, origin and child, which only a new layout changes: each
        // placing asks every placer, and reading them here spares it going through the nodes.
        const std::function<Rect()>* placer;
        Point origin;
        LayoutNode* view; // the node's one child, the view it places
    };
    void find(LayoutNode& node, std::size_t parent);
    void movedWithin(std::size_t at, std::uint32_t kinds);

    std::vector<Above> above;
    std::vector<Placed> placed;
    const LayoutNode* root_ = nullptr;
    std::optional<std::uint64_t> foundIn;
    bool stillFound = false; // the last placing left every node found where it was
};

} // namespace harbex::ui
