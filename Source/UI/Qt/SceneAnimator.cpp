#include "UI/Qt/SceneAnimator.h"

#include "UI/Qt/HashedTable.h"
#include "UI/Qt/PresentedRestore.h"
#include "UI/Qt/SceneTree.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace harbex::ui {

namespace {

double mix(double a, double b, double t) { return a + (b - a) * t; }

Rect mix(const Rect& a, const Rect& b, double t) {
    return {mix(a.minX(), b.minX(), t), mix(a.minY(), b.minY(), t), mix(a.width(), b.width(), t),
            mix(a.height(), b.height(), t)};
}

// Every node of a tree by key. The entries point into the tree: the index lives no
// longer than the tree. Hashed, not sorted: keys share long prefixes, and a dock's tree
// of a thousand nodes is indexed on every frame, by the hashes its layout made of the
// keys (one open-addressed table, no node allocated per entry).
class NodeIndex {
public:
    struct Entry {
        const LayoutNode* second = nullptr;
        std::string_view key() const { return second->key; }
    };

    void reserve(std::size_t count) { table.reserve(count); }
    void clear() { table.clear(); }
    // A later node of the same key replaces an earlier one.
    void add(const LayoutNode& node) {
        table
            .findOrAdd(
                hashOf(node), [&](const Entry& entry) { return entry.second->key == node.key; },
                [&] { return Entry{}; })
            .second = &node;
    }
    const Entry* find(std::string_view key) const {
        return table.find(std::hash<std::string_view>{}(key),
                          [&](const Entry& entry) { return std::string_view(entry.second->key) == key; });
    }
    // Keys of a node kept from one layout to the next share their text: most nodes are
    // found without reading their keys' characters.
    const Entry* find(const LayoutNode& node) const {
        return table.find(hashOf(node), [&](const Entry& entry) { return entry.second->key == node.key; });
    }
    const Entry* end() const { return nullptr; }
    std::size_t count(std::string_view key) const { return find(key) ? 1 : 0; }
    template <class F>
    void forEach(F&& each) const {
        table.forEach(each);
    }

private:
    static std::uint64_t hashOf(const LayoutNode& node) {
        // Equal to the hash of the key as a view: the layout hashed the same characters.
        return node.keyHash ? node.keyHash : std::hash<std::string_view>{}(node.key);
    }
    HashedTable<Entry> table;
};

void addToIndex(const LayoutNode& node, NodeIndex& out) {
    out.add(node);
    for (const LayoutNode& child : node.children)
        addToIndex(child, out);
}

// The tables are kept between starts and grow as they fill: counting the nodes first to
// size them was one more walk of the whole tree each frame.
void index(const LayoutNode& node, NodeIndex& out) { addToIndex(node, out); }

// The three indexes of a start, kept for the next one on this thread: a dock starts
// sixty times a second, and three tables of a few thousand slots each time was an
// allocation and a clearing of their whole memory each.
struct StartIndexes {
    NodeIndex before, wanted, after;
    bool inUse = false;
};

class BorrowedIndexes {
public:
    BorrowedIndexes() {
        static thread_local StartIndexes kept;
        if (kept.inUse) {
            indexes = &own; // a start inside a start
        } else {
            indexes = &kept;
            borrowed = &kept;
            kept.inUse = true;
            kept.before.clear();
            kept.wanted.clear();
            kept.after.clear();
        }
    }
    ~BorrowedIndexes() {
        if (borrowed)
            borrowed->inUse = false;
    }
    BorrowedIndexes(const BorrowedIndexes&) = delete;
    BorrowedIndexes& operator=(const BorrowedIndexes&) = delete;
    StartIndexes* operator->() { return indexes; }

private:
    StartIndexes own;
    StartIndexes* indexes = nullptr;
    StartIndexes* borrowed = nullptr;
};

// A leaving subtree put back under `key`: the nodes on the way to it hold its kinds too.
void holdKinds(LayoutNode& root, const std::string& key, std::uint32_t kinds) {
    // What is not known stays so, and a subtree not known makes the way to it not known.
    if (root.kindsWithin != 0)
        root.kindsWithin = kinds == 0 ? 0 : root.kindsWithin | kinds;
    if (root.key == key)
        return;
    for (LayoutNode& child : root.children) {
        // On the way: the child's key, whole, then the end or a slash ("a/1" is not on the way to "a/10").
        const bool onTheWay = key.compare(0, child.key.size(), child.key) == 0 &&
                              (key.size() == child.key.size() || key[child.key.size()] == '/');
        if (onTheWay) {
            holdKinds(child, key, kinds);
            return;
        }
    }
}

// The node with `key`, about to be changed: it and every node above it forget what they kept
// of the layout (their stamps, their hit bounds), as they will no longer be what it laid out.
LayoutNode* findChanging(LayoutNode& root, const std::string& key) {
    LayoutNode* found = nullptr;
    if (root.key == key) {
        found = &root;
    } else {
        for (LayoutNode& child : root.children)
            if (key.compare(0, child.key.size(), child.key) == 0)
                if ((found = findChanging(child, key)))
                    break;
    }
    if (found) {
        root.stamp = 0;
        root.hitBoundsKnown = false;
    }
    return found;
}

Rect hiddenFrame(const Transition& transition, const Rect& frame, const Rect& container) {
    const Rect shifted = frame.offsetBy(transition.offset.x, transition.offset.y);
    if (!transition.moveFrom)
        return shifted;
    switch (*transition.moveFrom) {
    case Edge::leading: return shifted.offsetBy(container.minX() - frame.maxX(), 0);
    case Edge::trailing: return shifted.offsetBy(container.maxX() - frame.minX(), 0);
    case Edge::top: return shifted.offsetBy(0, container.minY() - frame.maxY());
    case Edge::bottom: return shifted.offsetBy(0, container.maxY() - frame.minY());
    }
    return shifted;
}

std::optional<Color> plainColor(const std::optional<Paint>& paint, ColorScheme scheme) {
    if (!paint || paint->gradient())
        return std::nullopt;
    return paint->resolved(scheme);
}

// Colours mix premultiplied, so that a fade to clear does not pass through black.
Color mix(const Color& a, const Color& b, double t) {
    const double alpha = std::clamp(mix(a.alpha, b.alpha, t), 0.0, 1.0);
    if (alpha <= 0)
        return Color(b.redComponent, b.greenComponent, b.blueComponent, 0);
    auto channel = [&](double x, double y) { return std::clamp(mix(x * a.alpha, y * b.alpha, t) / alpha, 0.0, 1.0); };
    return Color(channel(a.redComponent, b.redComponent), channel(a.greenComponent, b.greenComponent),
                 channel(a.blueComponent, b.blueComponent), alpha);
}

std::optional<Color> mix(const std::optional<Color>& a, const std::optional<Color>& b, double t) {
    if (a && b)
        return mix(*a, *b, t);
    return b;
}

bool sameShadow(const std::optional<Shadow>& a, const std::optional<Shadow>& b) {
    if (!a || !b)
        return !a && !b;
    return a->color == b->color && a->radius == b->radius && a->x == b->x && a->y == b->y;
}

// A shadow that comes or goes fades its colour where it will be (or was).
std::optional<Shadow> mix(const std::optional<Shadow>& a, const std::optional<Shadow>& b, double t) {
    if (!a && !b)
        return std::nullopt;
    const Shadow from = a ? *a : Shadow{b->color.opacity(0), b->radius, b->x, b->y};
    const Shadow to = b ? *b : Shadow{a->color.opacity(0), a->radius, a->x, a->y};
    return Shadow{mix(from.color, to.color, t), std::max(0.0, mix(from.radius, to.radius, t)), mix(from.x, to.x, t),
                  mix(from.y, to.y, t)};
}

// The node's first `.animation` that is not its last build's.
std::optional<Animation> changedAnimation(const Node& before, const Node& after) {
    for (std::size_t i = 0; i < after.animations.size() && i < before.animations.size(); ++i)
        if (after.animations[i].value != before.animations[i].value)
            return after.animations[i].animation;
    return std::nullopt;
}

// The animation a node brings along when it arrives or leaves: its own first
// `.animation`, also when modifiers such as padding or a frame wrap it.
std::optional<Animation> ownAnimation(const Node& node) {
    for (const Node* n = &node;; n = &n->children.front().node()) {
        if (!n->animations.empty())
            return n->animations.front().animation;
        if (n->kind < Kind::padding || n->children.empty())
            return std::nullopt;
    }
}

// How a node arrives and leaves: its own transition, also under wrapping modifiers.
Transition transitionOf(const Node& node) {
    for (const Node* n = &node;; n = &n->children.front().node()) {
        if (n->transition)
            return *n->transition;
        if (n->kind < Kind::padding || n->children.empty())
            return Transition::fade();
    }
}

} // namespace

// ---- Looks ---------------------------------------------------------------------

namespace {

using Look = SceneAnimator::Look;

Look lookOf(const LayoutNode& ln) {
    const Node& n = *ln.node;
    const Decoration& d = n.decoration;
    Look look;
    look.frame = ln.frame;
    look.opacity = d.opacity * ln.animatedOpacity;
    look.scale = d.scale * ln.animatedScale;
    look.scaleX = d.scaleX;
    look.scaleY = d.scaleY;
    look.placedScale = ln.placedScale;
    look.rotation = d.rotationDegrees;
    look.blur = d.blurRadius;
    look.shadow = d.shadow;
    look.foreground = plainColor(ln.environment.foreground, ln.environment.scheme);
    if (n.kind == Kind::shape) {
        look.fill = plainColor(n.shape->fill, ln.environment.scheme);
        look.stroke = plainColor(n.shape->stroke, ln.environment.scheme);
    }
    return look;
}

Look mix(const Look& a, const Look& b, double t) {
    Look look;
    look.frame = mix(a.frame, b.frame, t);
    look.opacity = std::clamp(mix(a.opacity, b.opacity, t), 0.0, 1.0);
    look.scale = std::max(0.0, mix(a.scale, b.scale, t));
    look.scaleX = std::max(0.0, mix(a.scaleX, b.scaleX, t));
    look.scaleY = std::max(0.0, mix(a.scaleY, b.scaleY, t));
    look.placedScale = std::max(0.0, mix(a.placedScale, b.placedScale, t));
    look.rotation = mix(a.rotation, b.rotation, t);
    look.blur = std::max(0.0, mix(a.blur, b.blur, t));
    look.shadow = mix(a.shadow, b.shadow, t);
    look.foreground = mix(a.foreground, b.foreground, t);
    look.fill = mix(a.fill, b.fill, t);
    look.stroke = mix(a.stroke, b.stroke, t);
    return look;
}

bool same(const Look& a, const Look& b) {
    return a.frame == b.frame && a.opacity == b.opacity && a.scale == b.scale && a.scaleX == b.scaleX &&
           a.scaleY == b.scaleY && a.placedScale == b.placedScale && a.rotation == b.rotation && a.blur == b.blur &&
           sameShadow(a.shadow, b.shadow) && a.foreground == b.foreground && a.fill == b.fill && a.stroke == b.stroke;
}

// With reduce motion, what moves gets there at once; fades and colours still animate.
void holdStill(Look& from, const Look& to) {
    from.frame = to.frame;
    from.scale = to.scale;
    from.scaleX = to.scaleX;
    from.scaleY = to.scaleY;
    from.placedScale = to.placedScale;
    from.rotation = to.rotation;
}

Transition calmed(const Transition& transition) {
    if (transition.scale == 1 && !transition.moveFrom && transition.offset.x == 0 && transition.offset.y == 0)
        return transition;
    return Transition::fade();
}

Look hidden(Look look, const Transition& transition, const Rect& container) {
    look.frame = hiddenFrame(transition, look.frame, container);
    look.opacity *= transition.opacity;
    look.scale *= transition.scale;
    return look;
}

// Whether an indeterminate progress view or a spinner shows anywhere in `node` (not hidden,
// not transparent, not clipped away): it is drawn from the frame clock and needs frames.
// A spinner steps 12 times a second; the others glide and want every frame.
ProgressTurn turningProgress(const LayoutNode& node, const Rect& visible) {
    if (!mayHold(node, Kind::progress))
        return ProgressTurn::none;
    const Node& n = *node.node;
    if (n.isHidden || n.decoration.opacity * node.animatedOpacity <= 0.001 || n.kind == Kind::empty)
        return ProgressTurn::none;
    if (n.kind == Kind::progress && n.control &&
        (!n.control->value || n.control->progressStyle == ProgressStyle::spinner)) {
        if (node.frame.width() <= 0 || node.frame.height() <= 0 || !node.frame.intersects(visible))
            return ProgressTurn::none;
        return n.control->progressStyle == ProgressStyle::spinner ? ProgressTurn::steps : ProgressTurn::glides;
    }
    Rect inside = visible;
    if (n.decoration.clips || n.decoration.clipShape || n.kind == Kind::scroll) {
        if (!node.frame.intersects(visible))
            return ProgressTurn::none;
        inside = node.frame.intersection(visible);
    }
    ProgressTurn turn = ProgressTurn::none;
    for (const LayoutNode& child : node.children) {
        turn = std::max(turn, turningProgress(child, inside));
        if (turn == ProgressTurn::glides)
            break;
    }
    return turn;
}

} // namespace

// ---- A start -------------------------------------------------------------------

// One start: what was on screen and what the layouts ask for, indexed by key; the walk over
// the new layout that starts and stops the motions of the nodes that stay and the
// transitions of those that arrive; the keyframe runs; the ghosts of the nodes that left;
// and the handlers that run once the tree is settled.
struct SceneAnimator::Start {
    Start(SceneAnimator& animator, const LayoutNode& previous, const LayoutNode& previousTarget,
          const View& previousRoot, std::optional<Animation> transaction, Size size, double clock, bool reduceMotion);

    // The new layout's nodes, as deep as the walk may go.
    void indexTarget(const LayoutNode& node);
    // A subtree the layout kept where it was (the same stamp) was taken out of the last tree, so
    // none of its old nodes is indexed: with no keyframes or leaving nodes to look for inside, its
    // new nodes need not be either, unless the walk goes in.
    bool keptInside(const LayoutNode& node, const LayoutNode* was) const {
        return skipsKept && node.stamp != 0 && was && was->stamp == node.stamp && was->childrenTaken;
    }
    // The layout took kept subtrees over from the last one (`childrenTaken`): where a walk goes
    // into one, its old nodes are made again from the new ones, moved back, and indexed.
    void giveBack(const LayoutNode& node, const LayoutNode* was, NodeIndex& into);
    bool reduces(const LayoutNode& node) const { return reduceMotion || node.environment.reduceMotion; }
    // Whether the node with `key` or any node inside it has a motion running.
    bool animates(const std::string& key) const;

    // Per subtree: the transaction's animation, or the innermost `.animation(…, value)` whose value changed.
    void walk(const LayoutNode& node, std::optional<Animation> active);
    // A node that was not on screen: its handlers, and its transition in with `active`.
    void arrive(const LayoutNode& node, std::optional<Animation> active);
    // A node that stays: its keyframes run again where their trigger changed.
    void runKeyframes(const LayoutNode& node, const Node& was);
    // A node that stays: it moves from what is shown of it to its new look with `active`, or
    // is there at once.
    void move(const LayoutNode& node, const LayoutNode& shownBefore, const std::optional<Animation>& active);
    // Keyframes of nodes that are gone stop.
    void endKeyframeRuns();
    // The nodes that left: their handlers, and ghosts of them that animate out.
    void leave();
    // Which animation takes a node that leaves, under `parent`: none, it goes at once.
    std::optional<Animation> leavingAnimation(const LayoutNode& node, const std::string& parent) const;
    // Keeps a node that leaves on screen while it animates out with `active`.
    void keepGhost(const LayoutNode& node, const std::string& key, const std::string& parent, const Animation& active);
    // Handlers run after the tree is settled: they may change state and invalidate us again.
    void runHandlers();

    std::map<std::string, Motion>& animations;
    std::vector<Ghost>& ghosts;
    std::map<std::pair<std::string, std::size_t>, KeyframeRun>& keyframeRuns;
    const std::map<const Node*, std::shared_ptr<const Node>>& presentedCopies;
    const LayoutNode& previous;
    const View& previousRoot;
    const std::optional<Animation> transaction;
    const Size size;
    const double clock;
    const bool reduceMotion;

    // `before` is what was on screen (leaving nodes included), `wanted` what the last layout asked for.
    BorrowedIndexes indexes;
    NodeIndex& before;
    NodeIndex& wantedNodes;
    NodeIndex& after;
    // Nothing was moving: what was on screen is what the last layout asked for.
    const bool sameTree;
    const NodeIndex& wanted;
    const bool skipsKept;
    std::vector<std::function<void()>> appeared, disappeared;
    std::deque<std::vector<LayoutNode>> madeAgain;
};

SceneAnimator::Start::Start(SceneAnimator& animator, const LayoutNode& previous, const LayoutNode& previousTarget,
                            const View& previousRoot, std::optional<Animation> transaction, Size size, double clock,
                            bool reduceMotion)
    : animations(animator.animations), ghosts(animator.ghosts), keyframeRuns(animator.keyframeRuns),
      presentedCopies(animator.presentedCopies), previous(previous), previousRoot(previousRoot),
      transaction(transaction), size(size), clock(clock), reduceMotion(reduceMotion), before(indexes->before),
      wantedNodes(indexes->wanted), after(indexes->after), sameTree(&previous == &previousTarget),
      wanted(sameTree ? before : wantedNodes), skipsKept(sameTree && keyframeRuns.empty() && ghosts.empty()) {
    if (previous.node)
        index(previous, before);
    if (previousTarget.node && !sameTree)
        index(previousTarget, wantedNodes);
}

void SceneAnimator::Start::indexTarget(const LayoutNode& node) {
    after.add(node);
    if (node.stamp != 0 && skipsKept) {
        const auto was = before.find(node);
        if (keptInside(node, was ? was->second : nullptr))
            return;
    }
    for (const LayoutNode& child : node.children)
        indexTarget(child);
}

void SceneAnimator::Start::giveBack(const LayoutNode& node, const LayoutNode* was, NodeIndex& into) {
    // Indexing may grow a table: an entry found before it is not read after it, the node it names is.
    if (!was || !was->childrenTaken)
        return;
    std::vector<LayoutNode>& children = madeAgain.emplace_back(node.children);
    const double dx = was->frame.minX() - node.frame.minX(), dy = was->frame.minY() - node.frame.minY();
    for (LayoutNode& child : children) {
        if (dx != 0 || dy != 0)
            shiftFrames(child, dx, dy);
        index(child, into);
    }
}

bool SceneAnimator::Start::animates(const std::string& key) const {
    const auto within = [&](const std::string& other) {
        return other.compare(0, key.size(), key) == 0 && (other.size() == key.size() || other[key.size()] == '/');
    };
    for (auto it = animations.lower_bound(key); it != animations.end() && it->first.compare(0, key.size(), key) == 0;
         ++it)
        if (within(it->first))
            return true;
    for (auto it = keyframeRuns.lower_bound({key, 0});
         it != keyframeRuns.end() && it->first.first.compare(0, key.size(), key) == 0; ++it)
        if (within(it->first.first))
            return true;
    return false;
}

void SceneAnimator::Start::walk(const LayoutNode& node, std::optional<Animation> active) {
    const Node& n = *node.node;
    const auto old = before.find(node);
    if (old == before.end()) {
        arrive(node, active);
        return; // a new subtree appears as one piece
    }
    const LayoutNode& shownBefore = *old->second;
    const Node& was = *shownBefore.node;
    // The very same view as before (a tile kept from the last rebuild), with nothing
    // running inside it and no animation handed down: none of its nodes is new or
    // changed an animated value, so there is nothing to start or stop in it.
    if (&was == &n && !active && !animates(node.key))
        return;
    if (!sameTree) {
        const auto asked = wanted.find(node);
        giveBack(node, asked ? asked->second : nullptr, wantedNodes);
    }
    if (keptInside(node, &shownBefore))
        for (const LayoutNode& child : node.children)
            index(child, after);
    giveBack(node, &shownBefore, before);
    runKeyframes(node, was);
    if (auto changed = changedAnimation(was, n))
        active = changed;
    move(node, shownBefore, active);
    prefetchChildNodes(node);
    for (const LayoutNode& child : node.children)
        walk(child, active);
}

void SceneAnimator::Start::arrive(const LayoutNode& node, std::optional<Animation> active) {
    const Node& n = *node.node;
    visit(node, [&](const LayoutNode& inner) {
        if (inner.node->handlers->appear)
            appeared.push_back(inner.node->handlers->appear);
        return true;
    });
    // A node that brings its own `.animation` arrives with it, in a transaction or not.
    if (auto own = ownAnimation(n))
        active = own;
    const bool parentExisted = before.count(parentKey(node.key)) > 0;
    if (active && parentExisted && previous.node) {
        Transition transition = transitionOf(n);
        if (reduces(node))
            transition = calmed(transition);
        const auto parent = after.find(parentKey(node.key));
        const Rect container = parent != after.end() ? parent->second->frame : Rect{{0, 0}, size};
        const Look to = lookOf(node);
        animations[node.key] = {hidden(to, transition, container), to, *active, clock};
    }
}

void SceneAnimator::Start::runKeyframes(const LayoutNode& node, const Node& was) {
    const Node& n = *node.node;
    for (std::size_t i = 0; i < n.keyframes.size(); ++i) {
        const auto key = std::make_pair(node.key, i);
        if (i < was.keyframes.size() && was.keyframes[i]->trigger != n.keyframes[i]->trigger)
            keyframeRuns[key] = {n.keyframes[i], clock, reduces(node)};
        else if (const auto run = keyframeRuns.find(key); run != keyframeRuns.end())
            run->second.animation = n.keyframes[i];
    }
}

void SceneAnimator::Start::move(const LayoutNode& node, const LayoutNode& shownBefore,
                                const std::optional<Animation>& active) {
    const Look to = lookOf(node);
    if (active) {
        // Start from what is on screen now, so that an interrupted animation continues smoothly.
        Look from = lookOf(shownBefore);
        if (reduces(node))
            holdStill(from, to);
        if (same(from, to))
            animations.erase(node.key);
        else
            animations[node.key] = {from, to, *active, clock};
    } else if (const auto asked = wanted.find(node); asked == wanted.end() || !same(lookOf(*asked->second), to)) {
        animations.erase(node.key); // changed without an animation: it is there at once
    }
}

void SceneAnimator::Start::endKeyframeRuns() {
    for (auto it = keyframeRuns.begin(); it != keyframeRuns.end();)
        it = after.count(it->first.first) ? std::next(it) : keyframeRuns.erase(it);
}

void SceneAnimator::Start::leave() {
    // What left, in key order (parents before their children, siblings in turn).
    std::vector<std::pair<std::string_view, const LayoutNode*>> left;
    before.forEach([&](const NodeIndex::Entry& entry) {
        // By the node, whose key the layout hashed already: every node of the last frame is asked.
        if (!after.find(*entry.second))
            left.emplace_back(entry.key(), entry.second);
    });
    std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // A node inside a subtree that was leaving already is shown by that subtree's
    // ghost, and said its farewell when the subtree left; one inside a subtree that
    // leaves now disappears with it, though only the subtree's ghost is kept.
    const std::size_t ghostsLeaving = ghosts.size();
    auto within = [](const std::string& key, const Ghost& g) {
        return key.compare(0, g.subtree.key.size(), g.subtree.key) == 0;
    };
    for (const auto& [keyView, node] : left) {
        const std::string key(keyView);
        if (std::any_of(ghosts.begin(), ghosts.begin() + std::ptrdiff_t(ghostsLeaving),
                        [&](const Ghost& g) { return within(key, g); }))
            continue;
        const bool leavesWithItsParent = std::any_of(ghosts.begin() + std::ptrdiff_t(ghostsLeaving), ghosts.end(),
                                                     [&](const Ghost& g) { return within(key, g); });
        const std::string parent = parentKey(key);
        const bool topmost = after.count(parent) > 0 || key.empty();
        if (node->node->handlers->disappear)
            disappeared.push_back(node->node->handlers->disappear);
        if (leavesWithItsParent || !topmost)
            continue;
        animations.erase(key);
        const std::optional<Animation> active = leavingAnimation(*node, parent);
        if (!active)
            continue;
        keepGhost(*node, key, parent, *active);
    }
    // A node that comes back while it was leaving takes over from its ghost (which `before` no longer needs).
    ghosts.erase(
        std::remove_if(ghosts.begin(), ghosts.end(), [&](const Ghost& g) { return after.find(g.subtree) != nullptr; }),
        ghosts.end());
}

std::optional<Animation> SceneAnimator::Start::leavingAnimation(const LayoutNode& node,
                                                                const std::string& parent) const {
    // Its own `.animation` first, then the nearest ancestor whose value changed, then the transaction.
    std::optional<Animation> active = ownAnimation(*node.node);
    for (std::string k = parent; !active; k = parentKey(k)) {
        if (const auto a = after.find(k), b = before.find(k); a != after.end() && b != before.end())
            active = changedAnimation(*b->second->node, *a->second->node);
        if (k.empty())
            break;
    }
    if (!active)
        active = transaction;
    return active;
}

void SceneAnimator::Start::keepGhost(const LayoutNode& node, const std::string& key, const std::string& parent,
                                     const Animation& active) {
    Transition transition = transitionOf(*node.node);
    if (transition.moveTo)
        transition.moveFrom = transition.moveTo;
    if (reduces(node))
        transition = calmed(transition);
    const auto p = after.find(parent);
    const Rect container = p != after.end() ? p->second->frame : Rect{{0, 0}, size};
    std::size_t position = 0;
    if (const auto b = before.find(parent); b != before.end())
        for (std::size_t i = 0; i < b->second->children.size(); ++i)
            if (b->second->children[i].key == key)
                position = i;
    // It leaves toward its transition's hidden end, measured from its own look rather than a half-done fade.
    const auto asked = wanted.find(key);
    const Look shown = lookOf(node);
    Look to = hidden(asked != wanted.end() ? lookOf(*asked->second) : shown, transition, container);
    if (reduces(node))
        holdStill(to, shown);
    Ghost ghost{node, parent, position, {shown, to, active, clock}, previousRoot, {}};
    visit(node, [&](const LayoutNode& inner) {
        if (const auto copy = presentedCopies.find(inner.node); copy != presentedCopies.end())
            ghost.copies.push_back(copy->second);
        return true;
    });
    // A part of it that was already leaving is shown inside it from an older tree,
    // which only that part's own ghost keeps: keep it as long as this ghost too.
    for (const Ghost& inner : ghosts)
        if (inner.subtree.key.size() > key.size() && inner.subtree.key.compare(0, key.size(), key) == 0 &&
            (key.empty() || inner.subtree.key[key.size()] == '/')) {
            ghost.copies.push_back(inner.owner.pointer());
            ghost.copies.insert(ghost.copies.end(), inner.copies.begin(), inner.copies.end());
        }
    ghosts.erase(std::remove_if(ghosts.begin(), ghosts.end(), [&](const Ghost& g) { return g.subtree.key == key; }),
                 ghosts.end());
    ghosts.push_back(std::move(ghost));
}

void SceneAnimator::Start::runHandlers() {
    for (auto& action : appeared)
        action();
    for (auto& action : disappeared)
        action();
}

void SceneAnimator::start(const LayoutNode& previous, const LayoutNode& previousTarget, const View& previousRoot,
                          std::optional<Animation> transaction, const LayoutNode& target, Size size, double clock,
                          bool reduceMotion) {
    Start run(*this, previous, previousTarget, previousRoot, transaction, size, clock, reduceMotion);
    run.indexTarget(target);
    run.walk(target, transaction);
    run.endKeyframeRuns();
    run.leave();
    run.runHandlers();
}

void SceneAnimator::present(LayoutNode& node, const Look& look, bool carriesAllChildren) {
    // Children lay out relative to their parent: carry them along; those with motions of their own have their frames.
    const double dx = look.frame.minX() - node.frame.minX(), dy = look.frame.minY() - node.frame.minY();
    if (dx != 0 || dy != 0)
        for (LayoutNode& child : node.children)
            if (carriesAllChildren || !animations.count(child.key))
                shiftFrames(child, dx, dy);
    node.frame = look.frame;
    node.placedScale = look.placedScale;
    if (look.foreground && look.foreground != plainColor(node.environment.foreground, node.environment.scheme)) {
        node.environment.foreground = Paint(*look.foreground);
        node.contentLook = 0;
    }
    const Node& n = *node.node;
    const Decoration& d = n.decoration;
    const bool recolours =
        n.kind == Kind::shape && ((look.fill && look.fill != plainColor(n.shape->fill, node.environment.scheme)) ||
                                  (look.stroke && look.stroke != plainColor(n.shape->stroke, node.environment.scheme)));
    const double opacity = d.opacity * node.animatedOpacity, scale = d.scale * node.animatedScale;
    if (!recolours && look.opacity == opacity && look.scale == scale && look.scaleX == d.scaleX &&
        look.scaleY == d.scaleY && look.rotation == d.rotationDegrees && look.blur == d.blurRadius &&
        sameShadow(look.shadow, d.shadow))
        return;
    // The renderer draws what the node says: give it a copy that says the animated values.
    auto copy = std::make_shared<Node>(n);
    copy->decoration.opacity = look.opacity;
    copy->decoration.scale = look.scale;
    copy->decoration.scaleX = look.scaleX;
    copy->decoration.scaleY = look.scaleY;
    copy->decoration.rotationDegrees = look.rotation;
    copy->decoration.blurRadius = look.blur;
    copy->decoration.shadow = look.shadow;
    if (look.fill && copy->shape->fill)
        copy->shape.edit().fill = Paint(*look.fill);
    if (look.stroke && copy->shape->stroke)
        copy->shape.edit().stroke = Paint(*look.stroke);
    node.animatedOpacity = 1;
    node.animatedScale = 1;
    node.node = copy.get();
    node.contentLook = node.decorationLook = 0;
    node.paintsThrough = 0;
    presentedCopies[copy.get()] = std::move(copy);
}

namespace {

// Plays the keyframe tracks at `elapsed` on top of the look the node has; with
// motion reduced only the fades and blurs play.
void playKeyframes(Look& look, const KeyframeAnimation& animation, double elapsed, bool reduceMotion) {
    for (const PropertyTrack& track : animation.tracks) {
        const double value = track.track.valueAt(elapsed);
        switch (track.property) {
        case KeyframeProperty::opacity: look.opacity = std::clamp(look.opacity * value, 0.0, 1.0); break;
        case KeyframeProperty::blur: look.blur = std::max(0.0, look.blur + value); break;
        case KeyframeProperty::scale:
            if (!reduceMotion)
                look.scale = std::max(0.0, look.scale * value);
            break;
        case KeyframeProperty::scaleX:
            if (!reduceMotion)
                look.scaleX = std::max(0.0, look.scaleX * value);
            break;
        case KeyframeProperty::scaleY:
            if (!reduceMotion)
                look.scaleY = std::max(0.0, look.scaleY * value);
            break;
        case KeyframeProperty::rotation:
            if (!reduceMotion)
                look.rotation += value;
            break;
        case KeyframeProperty::offsetX:
            if (!reduceMotion)
                look.frame = look.frame.offsetBy(value, 0);
            break;
        case KeyframeProperty::offsetY:
            if (!reduceMotion)
                look.frame = look.frame.offsetBy(0, value);
            break;
        }
    }
}

} // namespace

void SceneAnimator::present(const LayoutNode& target, Size size, double clock, std::uint64_t targetVersion) {
    const bool sameTarget =
        targetVersion != 0 && targetVersion == presentedVersion && !presentsTarget && presented.node;
    presentedVersion = targetVersion;
    if (sameTarget)
        for (const std::string& key : changedKeys)
            restoreLaidOut(presented, target, key);
    changedKeys.clear();
    presentedCopies.clear();
    std::erase_if(animations,
                  [&](const auto& entry) { return clock - entry.second.start >= entry.second.animation.settleTime(); });
    std::erase_if(ghosts, [&](const Ghost& g) { return clock - g.motion.start >= g.motion.animation.settleTime(); });
    std::erase_if(keyframeRuns,
                  [&](const auto& entry) { return clock - entry.second.start >= entry.second.animation->duration(); });
    if (animations.empty() && ghosts.empty() && keyframeRuns.empty()) {
        // Nothing moves: the layout is what is drawn, without a copy of it.
        presentsTarget = true;
        presented = LayoutNode{};
        progress = target.node ? turningProgress(target, Rect{{0, 0}, size}) : ProgressTurn::none;
        return;
    }
    presentsTarget = false;
    if (!sameTarget)
        presented = target;
    presentMotions(clock);
    presentGhosts(clock);
    // Keyframes play on top of whatever else the node does.
    presentKeyframeRuns(clock);
    progress = presented.node ? turningProgress(presented, Rect{{0, 0}, size}) : ProgressTurn::none;
}

void SceneAnimator::presentMotions(double clock) {
    for (auto it = animations.begin(); it != animations.end();) {
        const Motion& m = it->second;
        const double elapsed = clock - m.start;
        if (elapsed >= m.animation.settleTime()) {
            it = animations.erase(it);
            continue;
        }
        changedKeys.push_back(it->first);
        if (LayoutNode* node = findChanging(presented, it->first))
            present(*node, mix(m.from, m.to, m.animation.progress(elapsed)), false);
        ++it;
    }
}

// Each leaving node is shown again where it stood among its parent's children.
void SceneAnimator::presentGhosts(double clock) {
    for (auto it = ghosts.begin(); it != ghosts.end();) {
        const Motion& m = it->motion;
        const double elapsed = clock - m.start;
        if (elapsed >= m.animation.settleTime()) {
            it = ghosts.erase(it);
            continue;
        }
        LayoutNode ghost = it->subtree;
        present(ghost, mix(m.from, m.to, m.animation.progress(elapsed)), true);
        forgetKept(ghost); // it is no longer where its layout had it
        changedKeys.push_back(it->parentKey);
        if (LayoutNode* parent = findChanging(presented, it->parentKey)) {
            const std::size_t at = std::min(it->index, parent->children.size());
            holdKinds(presented, it->parentKey, ghost.kindsWithin);
            parent->children.insert(parent->children.begin() + std::ptrdiff_t(at), std::move(ghost));
            parent->childLayers = 0;
        }
        ++it;
    }
}

void SceneAnimator::presentKeyframeRuns(double clock) {
    for (auto it = keyframeRuns.begin(); it != keyframeRuns.end();) {
        const KeyframeRun& run = it->second;
        const double elapsed = clock - run.start;
        if (elapsed >= run.animation->duration()) {
            it = keyframeRuns.erase(it);
            continue;
        }
        changedKeys.push_back(it->first.first);
        if (LayoutNode* node = findChanging(presented, it->first.first)) {
            Look look = lookOf(*node);
            playKeyframes(look, *run.animation, elapsed, run.reduceMotion);
            present(*node, look, true);
        }
        ++it;
    }
}

} // namespace harbex::ui
