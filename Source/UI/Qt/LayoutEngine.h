#pragma once

// One layout pass (UI/Qt/Layout.h lays views out with it). Internal to the layout: the
// engine measures and places each kind of view in a file of that kind's own
// (UI/Qt/LayoutStacks.cpp, LayoutZStack.cpp, LayoutGrid.cpp, LayoutScroll.cpp,
// LayoutFrame.cpp, LayoutModifiers.cpp, LayoutLeaves.cpp); UI/Qt/Layout.cpp holds the
// pass itself, what it keeps of an earlier layout, and the dispatch to the kinds.

#include "UI/Qt/Layout.h"
#include "UI/Qt/LayoutMeasureCache.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui::layoutengine {

bool isEmpty(const View& view);
bool changesEnvironment(const Node& node);
Environment inherit(const Environment& parent, const Node& node);

double alignedX(HAlign align, double containerX, double containerWidth, double width);
double alignedY(VAlign align, double containerY, double containerHeight, double height);
Rect aligned(Alignment alignment, const Rect& container, Size size);

// A proposed length, or `fallback` where none (or an infinite one) was proposed.
inline double proposedOr(std::optional<double> length, double fallback) {
    return length && !std::isinf(*length) ? *length : fallback;
}

class Engine;

// One node being placed (`Engine::placeNode`): its rectangle, its environment, and the
// children it is given, each matched with its namesake in the earlier layout.
struct Placing {
    Engine& engine;
    const Node& node;
    const Rect& rect;
    const Environment& env;
    Axis stackAxis;
    LayoutNode& out;
    const LayoutNode* earlier;
    Proposal here;
    std::size_t nextEarlier = 0;

    void addChild(const Node& child, const Rect& frame, std::size_t index, Axis axis = Axis::vertical);
};

// One layout pass. Measurements are cached per node and proposal, so that
// stacks may ask a child several times without the cost multiplying with depth.
class Engine {
public:
    explicit Engine(const LayoutState& state) : state(state), pass(nextLayoutStamp()) {}

    Size measure(const Node& node, Proposal p, const Environment& parentEnv, Axis stackAxis);
    // `earlier`: the node with the same key in the earlier layout, if any.
    void place(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis, std::string key,
               LayoutNode& out, const LayoutNode* earlier) {
        if (earlier && copied(node, rect, parentEnv, stackAxis, *earlier, out))
            return;
        placeNode(node, rect, parentEnv, stackAxis, std::move(key), out, earlier);
        std::uint32_t kinds = kindBit(node.kind);
        for (const LayoutNode& child : out.children)
            kinds |= child.kindsWithin;
        out.kindsWithin = kinds;
        out.stackAxis = stackAxis;
        noteRepeatable(out);
        if (earlier)
            keepWhatStayed(*earlier, out);
    }
    double baseline(const Node& node, Size size, const Environment& env);

private:
    void placeNode(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis, std::string key,
                   LayoutNode& out, const LayoutNode* earlier);
    bool copied(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis,
                const LayoutNode& earlier, LayoutNode& out) const;
    void keepWhatStayed(const LayoutNode& earlier, LayoutNode& out) const;
    Size compute(const Node& node, Proposal p, const Environment& env, Axis stackAxis);

    // Each kind's size for a proposal and the places of its children, a pair per kind.
    // Stacks (UI/Qt/LayoutStacks.cpp).
    std::vector<Size> stackSizes(const Node& node, Proposal p, const Environment& env, std::vector<const Node*>& kids);
    Size stackSize(const Node& node, Proposal p, const Environment& env);
    void placeStack(Placing& at);
    // Z-stacks (UI/Qt/LayoutZStack.cpp).
    // Of a z-stack that shows one alternative, the one shown for the proposal `p`.
    const Node* fittingAlternative(const Node& node, Proposal p, const Environment& env);
    Size zstackSize(const Node& node, Proposal p, const Environment& env);
    void placeZStack(Placing& at);
    // Grids (UI/Qt/LayoutGrid.cpp).
    std::vector<double> gridColumns(const Node& node, double width) const;
    Size gridSize(const Node& node, Proposal p, const Environment& env, std::vector<double>* rowHeights);
    void placeGrid(Placing& at);
    // Scroll views (UI/Qt/LayoutScroll.cpp).
    Size scrollSize(const Node& node, Proposal p, const Environment& env);
    void placeScroll(Placing& at);
    // Frames (UI/Qt/LayoutFrame.cpp).
    Proposal frameProposal(const Node& node, Proposal p) const;
    Size frameSize(const Node& node, Proposal p, Size child) const;
    Size framedSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis);
    void placeFrame(Placing& at);
    // The modifiers of one view (UI/Qt/LayoutModifiers.cpp): padding, a fixed size, an
    // offset, a position, an aspect ratio, a background and an overlay.
    Size paddingSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis);
    void placePadding(Placing& at);
    Size fixedSizeSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis);
    void placeFixedSize(Placing& at);
    // Offsets, backgrounds and overlays: the size of the view they modify.
    Size modifiedSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis);
    void placeOffset(Placing& at);
    Size positionSize(Proposal p) const;
    void placePosition(Placing& at);
    Size aspectRatioSize(const Node& node, Proposal p, const Environment& env, Axis stackAxis);
    void placeAspectRatio(Placing& at);
    void placeBackgroundOrOverlay(Placing& at);
    // Content and controls (UI/Qt/LayoutLeaves.cpp): they have no children to place but
    // a button's label.
    Size spacerSize(const Node& node, Proposal p, Axis stackAxis) const;
    Size dividerSize(Proposal p, Axis stackAxis) const;
    Size textSize(const Node& node, Proposal p, const Environment& env) const;
    Size imageSize(const Node& node, Proposal p, const Environment& env) const;
    Size shapeSize(Proposal p) const;
    Size chartSize(Proposal p) const;
    Size progressSize(const Node& node, Proposal p) const;
    Size buttonSize(const Node& node, Proposal p, const Environment& env);
    void placeButton(Placing& at);
    Size toggleSize(const Node& node, Proposal p, const Environment& env) const;
    Size sliderSize(Proposal p) const;
    Size pickerSize(const Node& node, const Environment& env) const;
    Size stepperSize(const Node& node, const Environment& env) const;
    Size textFieldSize(Proposal p) const;
    Size textEditorSize(Proposal p) const;

    const LayoutState& state;
    // This pass, for what earlier nodes note of it (`LayoutNode::placersAskedIn`).
    const std::uint64_t pass;
    MeasureCache cache;
};

} // namespace harbex::ui::layoutengine
