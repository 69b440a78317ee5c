#include "UI/Qt/Layout.h"

#include "UI/Qt/LayoutEngine.h"
#include "UI/Qt/TextEngine.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace harbex::ui::layoutengine {

bool isEmpty(const View& view) { return view.node().kind == Kind::empty; }

bool changesEnvironment(const Node& node) {
    return node.font || node.foreground || node.scheme || node.disabled || node.reduceMotion;
}

Environment inherit(const Environment& parent, const Node& node) {
    Environment env = parent;
    if (node.font)
        env.font = *node.font;
    if (node.foreground)
        env.foreground = *node.foreground;
    if (node.scheme)
        env.scheme = *node.scheme;
    env.disabled = env.disabled || node.disabled;
    if (node.reduceMotion)
        env.reduceMotion = *node.reduceMotion;
    return env;
}

Size Engine::measure(const Node& node, Proposal p, const Environment& parentEnv, Axis stackAxis) {
    // A node's own font is part of the node, so the parent's font is enough to tell environments apart.
    const Font& font = parentEnv.font;
    MeasureCache::Key key{&node,
                          p.width.value_or(-1),
                          p.height.value_or(-1),
                          font.size,
                          font.trackingPoints,
                          int(font.weight) | int(font.design) << 4 | int(font.monospacedDigitsOn) << 8,
                          int(stackAxis)};
    if (node.kind == Kind::text) {
        // Text answers to its width alone (an infinite one meaning none), so the other
        // proposals it gets share one entry.
        if (std::isinf(key.width))
            key.width = -1;
        key.height = -1;
        key.axis = 0;
    }
    if (const Size* found = cache.find(key))
        return *found;
    const Size size = changesEnvironment(node) ? compute(node, p, inherit(parentEnv, node), stackAxis)
                                               : compute(node, p, parentEnv, stackAxis);
    cache.insert(key, size);
    return size;
}

Size Engine::compute(const Node& node, Proposal p, const Environment& env, Axis stackAxis) {
    switch (node.kind) {
    case Kind::empty: return {};
    case Kind::spacer: return spacerSize(node, p, stackAxis);
    case Kind::divider: return dividerSize(p, stackAxis);
    case Kind::text: return textSize(node, p, env);
    case Kind::image: return imageSize(node, p, env);
    case Kind::shape:
    case Kind::canvas: return shapeSize(p);
    case Kind::chart: return chartSize(p);
    case Kind::progress: return progressSize(node, p);
    case Kind::button: return buttonSize(node, p, env);
    case Kind::toggle: return toggleSize(node, p, env);
    case Kind::slider: return sliderSize(p);
    case Kind::picker: return pickerSize(node, env);
    case Kind::stepper: return stepperSize(node, env);
    case Kind::textField: return textFieldSize(p);
    case Kind::textEditor: return textEditorSize(p);
    case Kind::scroll: return scrollSize(node, p, env);
    case Kind::grid: return gridSize(node, p, env, nullptr);
    case Kind::vstack:
    case Kind::hstack: return stackSize(node, p, env);
    case Kind::zstack: return zstackSize(node, p, env);
    case Kind::padding: return paddingSize(node, p, env, stackAxis);
    case Kind::frame: return framedSize(node, p, env, stackAxis);
    case Kind::fixedSize: return fixedSizeSize(node, p, env, stackAxis);
    case Kind::offset:
    case Kind::background:
    case Kind::overlay: return modifiedSize(node, p, env, stackAxis);
    case Kind::position: return positionSize(p);
    case Kind::aspectRatio: return aspectRatioSize(node, p, env, stackAxis);
    }
    return {};
}

double Engine::baseline(const Node& node, Size size, const Environment& parentEnv) {
    const Environment env = inherit(parentEnv, node);
    switch (node.kind) {
    case Kind::text: return measureText(node.text, env.font, size.width).baseline;
    case Kind::padding: return node.insets.top + baseline(node.children.front().node(), size, env);
    case Kind::hstack:
    case Kind::vstack:
        for (const View& child : node.children)
            if (!isEmpty(child))
                return baseline(child.node(), measure(child.node(), {size.width, size.height}, env, Axis::vertical),
                                env);
        return size.height;
    case Kind::frame:
    case Kind::fixedSize:
    case Kind::background:
    case Kind::overlay:
    case Kind::offset:
    case Kind::button: {
        if (node.children.empty())
            return size.height;
        const Size child = measure(node.children.front().node(), {size.width, size.height}, env, Axis::vertical);
        const double top = node.kind == Kind::frame
                               ? (node.frame.alignment.vertical == VAlign::top      ? 0
                                  : node.frame.alignment.vertical == VAlign::bottom ? size.height - child.height
                                                                                    : (size.height - child.height) / 2)
                               : 0;
        return top + baseline(node.children.front().node(), child, env);
    }
    default: return size.height;
    }
}

double alignedX(HAlign align, double containerX, double containerWidth, double width) {
    switch (align) {
    case HAlign::leading: return containerX;
    case HAlign::trailing: return containerX + containerWidth - width;
    case HAlign::center: break;
    }
    return containerX + (containerWidth - width) / 2;
}

double alignedY(VAlign align, double containerY, double containerHeight, double height) {
    switch (align) {
    case VAlign::top: return containerY;
    case VAlign::bottom: return containerY + containerHeight - height;
    default: break;
    }
    return containerY + (containerHeight - height) / 2;
}

Rect aligned(Alignment alignment, const Rect& container, Size size) {
    return {alignedX(alignment.horizontal, container.minX(), container.width(), size.width),
            alignedY(alignment.vertical, container.minY(), container.height(), size.height), size.width, size.height};
}

namespace {

// What a child adds to its parent's key: "/#" and its identity, or "/" and its place.
void appendChildPart(std::string& key, const Node& child, std::size_t index) {
    if (!child.identity.empty()) {
        key.append("/#");
        // "/" separates a key's parts, so an identity that holds one (a path)
        // is escaped; otherwise the node would seem to belong to another parent.
        if (child.identity.find_first_of("/%") == std::string::npos) {
            key.append(child.identity);
            return;
        }
        for (const char c : child.identity) {
            if (c == '/')
                key.append("%2F");
            else if (c == '%')
                key.append("%25");
            else
                key.push_back(c);
        }
        return;
    }
    char digits[24];
    const std::size_t length = std::size_t(std::to_chars(digits, digits + sizeof digits, index).ptr - digits);
    key.append(1, '/').append(digits, length);
}

bool samePaint(const Paint& a, const Paint& b) {
    if (a.isIdentical(b))
        return true;
    // Gradients are rare in an inherited colour: they count as changed.
    if (a.stops() || b.stops())
        return false;
    return a.opacityFactor() == b.opacityFactor() && a.resolved(ColorScheme::light) == b.resolved(ColorScheme::light) &&
           a.resolved(ColorScheme::dark) == b.resolved(ColorScheme::dark);
}

bool sameEnvironment(const Environment& a, const Environment& b) {
    return a.font == b.font && a.scheme == b.scheme && a.disabled == b.disabled && a.reduceMotion == b.reduceMotion &&
           samePaint(a.foreground, b.foreground);
}

// The earlier layout's child whose key is its parent's and `part`. Children are placed in
// the order they were placed before, so it is looked for a few places on from the last one
// found: an insertion or a removal costs a few comparisons, and a parent with thousands of
// new children no more. `earlier` has the key of the parent being placed, so each of its
// children's keys begins with that one: only the parts are compared.
const LayoutNode* earlierChild(const LayoutNode* earlier, std::string_view part, std::size_t& next) {
    if (!earlier)
        return nullptr;
    constexpr std::size_t lookahead = 8;
    const std::size_t parentLength = earlier->key.size();
    const std::vector<LayoutNode>& kids = earlier->children;
    for (std::size_t i = next; i < kids.size() && i < next + lookahead; ++i)
        if (const std::string& key = kids[i].key;
            key.size() == parentLength + part.size() && std::string_view(key).substr(parentLength) == part) {
            next = i + 1;
            return &kids[i];
        }
    return nullptr;
}

// Whether every placed view in `earlier` (one repeatable where placed) would be placed where it
// was, relative to its parent: then the subtree follows from its nodes again. Each placer is
// asked once a pass; a subtree's answer is noted on it for its ancestors' asking.
bool placersSayAgain(const LayoutNode& earlier, std::uint64_t pass) {
    if (earlier.placersAskedIn == pass)
        return earlier.placersSaidAgain;
    auto said = [&] {
        if (earlier.childrenTaken)
            return false;
        if (const auto& placer = earlier.node->placer) {
            if (earlier.children.size() != 1)
                return false;
            const Rect at = (*placer)();
            if (earlier.children.front().frame !=
                Rect{earlier.frame.minX() + at.minX(), earlier.frame.minY() + at.minY(), at.width(), at.height()})
                return false;
        }
        for (const LayoutNode& child : earlier.children)
            if (!child.repeatable && !placersSayAgain(child, pass))
                return false;
        return true;
    };
    earlier.placersSaidAgain = said();
    earlier.placersAskedIn = pass;
    return earlier.placersSaidAgain;
}

} // namespace

void Placing::addChild(const Node& child, const Rect& frame, std::size_t index, Axis axis) {
    std::string part;
    appendChildPart(part, child, index);
    const LayoutNode* before = earlierChild(earlier, part, nextEarlier);
    out.children.emplace_back();
    // A child met in the earlier layout takes that one's key: its text is not made again.
    engine.place(child, frame, env, axis, before ? std::string() : out.key + part, out.children.back(), before);
}

// Layout is a function of the node, its size, its environment and the stack it is in (and
// of the held button): a subtree that was laid out from the same ones is the earlier one
// moved. The nodes of the earlier layout are alive, so the same address is the same node.
bool Engine::copied(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis,
                    const LayoutNode& earlier, LayoutNode& out) const {
    // A subtree already taken (by a sibling of the same key) is not there to copy.
    if (earlier.node != &node || !(earlier.repeatable || earlier.repeatableWherePlaced) || earlier.childrenTaken ||
        earlier.stackAxis != stackAxis || earlier.frame.size != rect.size)
        return false;
    if (state.pressedKey != state.earlierPressedKey && mayHold(earlier, Kind::button))
        return false;
    if (!sameEnvironment(changesEnvironment(node) ? inherit(parentEnv, node) : parentEnv, earlier.environment))
        return false;
    if (!earlier.repeatable && !placersSayAgain(earlier, pass))
        return false;
    if (state.takesEarlier) {
        // Copying a subtree and freeing the earlier one was most of what a kept subtree cost.
        auto& giving = const_cast<LayoutNode&>(earlier);
        std::vector<LayoutNode> children = std::move(giving.children);
        giving.children.clear();
        giving.childrenTaken = true;
        out = earlier;
        out.children = std::move(children);
        out.childrenTaken = false;
    } else {
        out = earlier;
    }
    const double dx = rect.minX() - earlier.frame.minX(), dy = rect.minY() - earlier.frame.minY();
    if (dx != 0 || dy != 0)
        for (LayoutNode& child : out.children)
            shiftFrames(child, dx, dy);
    // Where it was, it is the very subtree the earlier layout had; moved, it is one of its own.
    if (dx != 0 || dy != 0 || earlier.stamp == 0)
        out.stamp = nextLayoutStamp();
    // Moved whole, what takes hits in it moved with it.
    if ((dx != 0 || dy != 0) && out.hitBoundsKnown)
        out.hitBounds = out.hitBounds.offsetBy(dx, dy);
    out.frame = rect;
    return true;
}

// A node laid out again (a placed view's parents are, at every layout) that is the same node in the
// same environment as the earlier one keeps what the renderer made of its content and decoration,
// which follow from those alone; where its frame and every child are also what they were, it is the
// earlier subtree and keeps its stamp.
void Engine::keepWhatStayed(const LayoutNode& earlier, LayoutNode& out) const {
    if (earlier.node != out.node || !sameEnvironment(out.environment, earlier.environment))
        return;
    out.contentLook = earlier.contentLook;
    out.decorationLook = earlier.decorationLook;
    out.paintsThrough = earlier.paintsThrough;
    if (out.frame != earlier.frame || out.children.size() != earlier.children.size() ||
        out.contentOffset != earlier.contentOffset || out.contentSize != earlier.contentSize ||
        (state.pressedKey != state.earlierPressedKey && mayHold(out, Kind::button)))
        return;
    for (std::size_t i = 0; i < out.children.size(); ++i) {
        const LayoutNode &child = out.children[i], &was = earlier.children[i];
        if (child.stamp == 0 || child.stamp != was.stamp)
            return;
    }
    out.stamp = earlier.stamp != 0 ? earlier.stamp : nextLayoutStamp();
}

void Engine::placeNode(const Node& node, const Rect& rect, const Environment& parentEnv, Axis stackAxis,
                       std::string key, LayoutNode& out, const LayoutNode* earlier) {
    out.node = &node;
    out.paintsThrough = 0;
    if (earlier) {
        // The same place as in the earlier layout (`earlier` was found by this key): its text
        // is shared rather than made again, and lookups of one tree's keys in the other's
        // then meet the very same text.
        out.key = earlier->key;
        out.keyHash = earlier->keyHash ? earlier->keyHash : std::hash<std::string>{}(out.key);
    } else {
        out.key = std::move(key);
        out.keyHash = std::hash<std::string>{}(out.key);
    }
    out.frame = rect;
    out.environment = changesEnvironment(node) ? inherit(parentEnv, node) : parentEnv;
    out.children.reserve(node.children.size());
    Placing at{*this, node, rect, out.environment, stackAxis, out, earlier, {rect.width(), rect.height()}};
    switch (node.kind) {
    case Kind::vstack:
    case Kind::hstack: return placeStack(at);
    case Kind::zstack: return placeZStack(at);
    case Kind::grid: return placeGrid(at);
    case Kind::scroll: return placeScroll(at);
    case Kind::button: return placeButton(at);
    case Kind::padding: return placePadding(at);
    case Kind::frame: return placeFrame(at);
    case Kind::fixedSize: return placeFixedSize(at);
    case Kind::offset: return placeOffset(at);
    case Kind::position: return placePosition(at);
    case Kind::aspectRatio: return placeAspectRatio(at);
    case Kind::background:
    case Kind::overlay: return placeBackgroundOrOverlay(at);
    default: return;
    }
}

} // namespace harbex::ui::layoutengine

namespace harbex::ui {

namespace {
std::atomic<ColorScheme>& currentAppearance() {
    static std::atomic<ColorScheme> scheme{ColorScheme::light};
    return scheme;
}
} // namespace

ColorScheme appearanceScheme() { return currentAppearance().load(); }
void setAppearanceScheme(ColorScheme scheme) { currentAppearance() = scheme; }

LayoutNode layout(const View& view, Size size, const LayoutState& state) {
    layoutengine::Engine engine(state);
    LayoutNode root;
    Environment env;
    env.scheme = appearanceScheme();
    const Node& node = view.node();
    // The root takes the space it chooses inside the container, centred, as a window's content does.
    const Size chosen = engine.measure(node, {size.width, size.height}, env, Axis::vertical);
    const Rect frame{(size.width - chosen.width) / 2, (size.height - chosen.height) / 2, chosen.width, chosen.height};
    engine.place(node, frame, env, Axis::vertical, "", root, state.earlier);
    return root;
}

bool layoutInPlace(const View& view, LayoutNode& standing, const Environment& parentEnvironment,
                   const LayoutState& state) {
    layoutengine::Engine engine(state);
    const Node& node = view.node();
    const Rect frame = standing.frame;
    if (engine.measure(node, {frame.width(), frame.height()}, parentEnvironment, standing.stackAxis) != frame.size)
        return false;
    LayoutNode placed;
    engine.place(node, frame, parentEnvironment, standing.stackAxis, standing.key.str(), placed, nullptr);
    standing = std::move(placed);
    return true;
}

Size sizeThatFits(const View& view, Proposal proposal, const Environment& environment) {
    LayoutState state;
    layoutengine::Engine engine(state);
    return engine.measure(view.node(), proposal, environment, Axis::vertical);
}

void giveBackTaken(LayoutNode& earlier, const LayoutNode& later) {
    if (!earlier.childrenTaken) {
        for (LayoutNode& child : earlier.children)
            giveBackTaken(child, later);
        return;
    }
    earlier.childrenTaken = false;
    const LayoutNode* taker = findByKey(later, earlier.key);
    if (!taker)
        return;
    earlier.children = taker->children;
    earlier.childLayers = 0;
    earlier.hitBoundsKnown = false;
    const double dx = earlier.frame.minX() - taker->frame.minX(), dy = earlier.frame.minY() - taker->frame.minY();
    if (dx != 0 || dy != 0)
        for (LayoutNode& child : earlier.children)
            shiftFrames(child, dx, dy);
}

std::uint64_t nextLayoutStamp() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void forgetKept(LayoutNode& node) {
    node.stamp = 0;
    node.hitBoundsKnown = false;
    for (LayoutNode& child : node.children)
        forgetKept(child);
}

void shiftFrames(LayoutNode& node, double dx, double dy) {
    node.frame = node.frame.offsetBy(dx, dy);
    node.stamp = 0;
    if (node.hitBoundsKnown)
        node.hitBounds = node.hitBounds.offsetBy(dx, dy);
    for (LayoutNode& child : node.children)
        shiftFrames(child, dx, dy);
}

void visit(const LayoutNode& root, const std::function<bool(const LayoutNode&)>& visitor) {
    if (!visitor(root))
        return;
    for (const LayoutNode& child : root.children)
        visit(child, visitor);
}

const LayoutNode* findByKey(const LayoutNode& root, const std::string& key) {
    if (root.key == key)
        return &root;
    for (const LayoutNode& child : root.children) {
        if (key.compare(0, child.key.size(), child.key) != 0)
            continue;
        if (const LayoutNode* found = findByKey(child, key))
            return found;
    }
    return nullptr;
}

} // namespace harbex::ui
