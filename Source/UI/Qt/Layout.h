#pragma once

#include "UI/View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace harbex::ui {

// What a parent offers a child: a length, or none for "your ideal size".
// `infinity` asks for the child's largest size.
struct Proposal {
    std::optional<double> width, height;
    static Proposal unspecified() { return {}; }
    bool operator==(const Proposal&) const = default;
};

// What a node inherits from its ancestors.
struct Environment {
    Font font = Font::body();
    Paint foreground = Style::primary;
    ColorScheme scheme = ColorScheme::light;
    bool disabled = false;
    // Animation: movement (frames, scale, rotation, slides) jumps; fades and colours still animate.
    bool reduceMotion = false;
};

// The scheme every window's content starts in, where its views name none: the
// desktop's appearance, which the application keeps (light until it does).
ColorScheme appearanceScheme();
void setAppearanceScheme(ColorScheme scheme);

// A node's identity in a layout: explicit ids and positions from the root, as a path.
// Laid-out trees are copied whole (a kept subtree moves with its parent, an animation
// presents a copy), and the paths are long: copies share the text instead of copying it.
class NodeKey {
public:
    NodeKey() = default;
    NodeKey(std::string text) : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
    NodeKey(const char* text) : NodeKey(std::string(text)) {}

    const std::string& str() const { return text_ ? *text_ : none(); }
    operator const std::string&() const { return str(); }
    operator std::string_view() const { return str(); }
    bool empty() const { return !text_; }
    std::size_t size() const { return str().size(); }
    char operator[](std::size_t i) const { return str()[i]; }
    const char* c_str() const { return str().c_str(); }
    int compare(std::size_t position, std::size_t count, const std::string& other) const {
        return str().compare(position, count, other);
    }
    std::size_t rfind(char c, std::size_t position = std::string::npos) const { return str().rfind(c, position); }
    std::size_t find(const std::string& other, std::size_t position = 0) const { return str().find(other, position); }
    std::string substr(std::size_t position, std::size_t count = std::string::npos) const {
        return str().substr(position, count);
    }

    friend bool operator==(const NodeKey& a, const NodeKey& b) { return a.text_ == b.text_ || a.str() == b.str(); }
    friend bool operator==(const NodeKey& a, const std::string& b) { return a.str() == b; }
    friend bool operator==(const NodeKey& a, const char* b) { return a.str() == b; }
    friend auto operator<=>(const NodeKey& a, const NodeKey& b) { return a.str() <=> b.str(); }
    friend std::string operator+(const NodeKey& a, const std::string& b) { return a.str() + b; }
    friend std::string operator+(const NodeKey& a, const char* b) { return a.str() + b; }
    friend std::string operator+(const std::string& a, const NodeKey& b) { return a + b.str(); }
    friend std::ostream& operator<<(std::ostream& out, const NodeKey& key) { return out << key.str(); }

private:
    static const std::string& none() {
        static const std::string empty;
        return empty;
    }
    std::shared_ptr<const std::string> text_;
};

// One placed node: its frame in the root's coordinates (points), before its own
// decoration (offset is already applied; scale and rotation are drawn).
struct LayoutNode {
    const Node* node = nullptr;
    NodeKey key; // identity: explicit ids and positions from the root
    // `std::hash` of the key, made with it by the layout (0: not made); frames look nodes up by it.
    std::uint64_t keyHash = 0;
    Rect frame;
    Environment environment;
    std::vector<LayoutNode> children;
    Point contentOffset;        // scroll views: how far the content is scrolled
    Size contentSize;           // scroll views: the size of the content
    double animatedOpacity = 1; // set by a host's animations on top of the node's own
    double animatedScale = 1;
    // The scale the layout draws the node at (the content of a `View::scaledFrom` frame),
    // about its frame's centre, on top of its own.
    double placedScale = 1;
    // What the renderer makes of the node's content and decoration, kept by it when first
    // made (0: not made). Whoever gives the node another node or environment clears them.
    mutable std::uint64_t contentLook = 0, decorationLook = 0;
    // The kinds of this node and of every node below it, a bit each (`kindBit`), as the layout
    // placed them: a walk for one kind (scroll views, fields, spinners) skips the subtrees
    // without it. Zero: not known (a node made by hand), so nothing may be skipped.
    std::uint32_t kindsWithin = 0;
    // Whether a child has a z-index of its own (`layersChildren`), kept once asked: 0 not
    // known yet, 1 the children draw in their order, 2 some child has one. Whoever changes
    // the children clears it.
    mutable std::uint8_t childLayers = 0;
    // Whether painting the node is only painting its children (`paintsOnlyChildren` of its view
    // node), kept by the renderer when it first collects the node: 0 not known, 1 it is, 2 it is
    // not. Most of a frame's nodes are such containers, and their view nodes lie scattered: a
    // collection and a painting told so read only the laid-out node. It follows from the view node
    // alone, and is cleared and carried as `contentLook` is.
    mutable std::uint8_t paintsThrough = 0;
    // The axis of the stack the node was placed in (spacers and dividers follow it).
    Axis stackAxis = Axis::vertical;
    // Whether the subtree follows from its nodes, its size and its environment alone: no
    // scroll offset went into it. A later layout that meets the same node at the same size
    // and environment copies it, moved, instead of laying it out.
    bool repeatable = false;
    // Not repeatable only for the placed views in it (`View::placedBy`): a later layout that
    // meets the same node at the same size and environment copies it, moved, once every
    // placer in it says what it said.
    bool repeatableWherePlaced = false;
    // Whether its placers say again what they said, as the layout pass `placersAskedIn` found
    // (each placer of a subtree is asked once a pass, however many ancestors ask).
    mutable std::uint64_t placersAskedIn = 0;
    mutable bool placersSaidAgain = false;
    // A later layout took this node's subtree over (`LayoutState::takesEarlier`): its children
    // are now the children of that layout's node with the same key, moved by the distance
    // between the two nodes' frames. The node itself kept everything else.
    bool childrenTaken = false;
    // Nonzero: the subtree is, node for node and frame for frame, the one an earlier layout
    // gave this stamp (`nextLayoutStamp`). A layout that keeps a subtree where it was keeps
    // its stamp, one that moves it gives it a new one; whoever changes anything in a subtree
    // clears the stamps of the nodes it changed and of every node above them. A renderer
    // that drew the stamped subtree in its last frame takes what it learnt of it from there.
    std::uint64_t stamp = 0;
    // The frames of the nodes in the subtree that may take a point themselves, within the clips on
    // the way and as drawn (through the node's own scale and rotation too), in one rectangle in the
    // coordinates the node's frame is given in, empty where nothing can: no point outside it hits
    // anything in the subtree.
    // Kept once asked (`hitBoundsKnown`). A layout that keeps a subtree keeps it, moved with the
    // subtree; whoever moves a node alone or changes one forgets it there and above.
    mutable Rect hitBounds;
    mutable bool hitBoundsKnown = false;
};

// Whether a later layout may copy `node` as it is, or once its placers say again what they said
// (`LayoutNode::repeatable`, `repeatableWherePlaced`), from its own node and its children's.
inline void noteRepeatable(LayoutNode& node) {
    // A scroll view's content is placed at the scroll offset, and a placed view where its
    // placer says: both change without their nodes.
    bool repeatable = node.node->kind != Kind::scroll && !node.node->placer;
    bool wherePlaced = node.node->kind != Kind::scroll;
    for (const LayoutNode& child : node.children) {
        repeatable = repeatable && child.repeatable;
        wherePlaced = wherePlaced && (child.repeatable || child.repeatableWherePlaced);
    }
    node.repeatable = repeatable;
    node.repeatableWherePlaced = !repeatable && wherePlaced;
}

// A stamp no subtree had before (for `LayoutNode::stamp`); layouts on any thread share them.
std::uint64_t nextLayoutStamp();
// Forgets what `node` and every node below it keep of themselves and of an earlier layout
// (stamps, hit bounds): for a tree changed after its layout.
void forgetKept(LayoutNode& node);

static_assert(unsigned(Kind::aspectRatio) < 32, "a kind is a bit of kindsWithin");
constexpr std::uint32_t kindBit(Kind kind) { return std::uint32_t(1) << unsigned(kind); }
// Whether `kind` may occur in `node` or below it.
inline bool mayHold(const LayoutNode& node, Kind kind) {
    return node.kindsWithin == 0 || (node.kindsWithin & kindBit(kind)) != 0;
}

// Whether a child of `node` has a z-index of its own: then the children are drawn and hit in
// the order of their z-indexes rather than in the order they were placed. Each frame draws
// and hit-tests every node, and a child's z-index lies deep in its view's node: it is read
// once for a laid-out node and kept with it.
inline bool layersChildren(const LayoutNode& node) {
    if (node.children.size() < 2)
        return false; // one child has no siblings to draw before or after
    if (node.childLayers == 0) {
        node.childLayers = 1;
        for (const LayoutNode& child : node.children)
            if (child.node->drawing.zIndex != 0) {
                node.childLayers = 2;
                break;
            }
    }
    return node.childLayers == 2;
}

// Asks the memory for the first lines of each child's view node. Every frame's drawing,
// change records and hit test read a few fields of each node's view node, and those lie
// scattered in memory: fetched together at the parent, they arrive while the first child
// is worked on instead of one at a time when each child is reached.
inline void prefetchChildNodes(const LayoutNode& node) {
    for (const LayoutNode& child : node.children) {
        __builtin_prefetch(child.node);
        __builtin_prefetch(reinterpret_cast<const char*>(child.node) + 64);
    }
}

// Scroll positions and other per-identity layout input kept by a host.
struct LayoutState {
    std::function<Point(const std::string& key)> scrollOffset;
    std::string pressedKey; // the button held down: a view's own button style shows its pressed look
    // The layout of an earlier tree whose nodes are all still alive: subtrees of the same node at
    // the same size are copied from it. A dock's tiles keep their views while the pointer moves.
    const LayoutNode* earlier = nullptr;
    std::string earlierPressedKey; // the button held down when `earlier` was laid out
    // Whether such a subtree may be taken out of `earlier` rather than copied (`childrenTaken`):
    // a scene lays out each frame from the last one and then only compares the two.
    bool takesEarlier = false;
};

// Lays out `view` in a container of `size`, proposing the whole size to the root.
LayoutNode layout(const View& view, Size size, const LayoutState& state = {});
// Lays `view` out again where `standing` lies (its frame, key and stack), in a parent whose
// environment is `parentEnvironment`: a subview that changes without changing its size
// (dots along a line), laid out without its ancestors. False, and `standing` untouched,
// where `view` would take another size there: its parent must lay it out.
bool layoutInPlace(const View& view, LayoutNode& standing, const Environment& parentEnvironment,
                   const LayoutState& state = {});
// The size `view` chooses for a proposal (what a window would fit to).
Size sizeThatFits(const View& view, Proposal proposal, const Environment& environment = {});

// Gives the subtrees a later layout took out of `earlier` back to it, as copies of the
// later layout's nodes moved back: `earlier` is whole again.
void giveBackTaken(LayoutNode& earlier, const LayoutNode& later);

// Moves a subtree's frames, as a moving parent carries its children.
void shiftFrames(LayoutNode& node, double dx, double dy);

// Visits nodes depth first, parents before children; returning false skips a subtree.
void visit(const LayoutNode& root, const std::function<bool(const LayoutNode&)>& visitor);
const LayoutNode* findByKey(const LayoutNode& root, const std::string& key);

} // namespace harbex::ui
