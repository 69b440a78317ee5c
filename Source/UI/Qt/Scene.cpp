#include "UI/Qt/Scene.h"

#include "Foundation/MainQueue.h"
#include "Foundation/ObservationTracking.h"
#include "UI/Qt/DrawnGeometry.h"
#include "UI/Qt/Render.h"
#include "UI/PickerMenu.h"
#include "UI/Services.h"
#include "UI/State.h"
#include "UI/Timeline.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <cmath>

namespace harbex::ui {

namespace {

constexpr double doubleTapInterval = 0.3; // seconds
constexpr double dragThreshold = 4;       // points the pointer moves before a press becomes a drag
// What a press on the root itself records: the root's key is empty, and an empty key means no press.
// No node has this key, and the root is its only ancestor.
const std::string rootPress = "/";

double mix(double a, double b, double t) { return a + (b - a) * t; }

Rect mix(const Rect& a, const Rect& b, double t) {
    return {mix(a.minX(), b.minX(), t), mix(a.minY(), b.minY(), t), mix(a.width(), b.width(), t), mix(a.height(), b.height(), t)};
}

// Every node of a tree by key. The keys are views into the tree's own keys: the
// index lives no longer than the tree. Hashed, not sorted: keys share long
// prefixes, and a dock's tree of a thousand nodes is indexed on every frame.
using NodeIndex = std::unordered_map<std::string_view, const LayoutNode*>;

void addToIndex(const LayoutNode& node, NodeIndex& out) {
    out.insert_or_assign(std::string_view(node.key), &node); // a later node of the same key replaces an earlier one
    for (const LayoutNode& child : node.children)
        addToIndex(child, out);
}

std::size_t nodeCount(const LayoutNode& node) {
    std::size_t count = 1;
    for (const LayoutNode& child : node.children)
        count += nodeCount(child);
    return count;
}

void index(const LayoutNode& node, NodeIndex& out) {
    out.reserve(out.size() + nodeCount(node));
    addToIndex(node, out);
}

std::string parentKey(const std::string& key) {
    const auto slash = key.rfind('/');
    return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

LayoutNode* findMutable(LayoutNode& root, const std::string& key) {
    if (root.key == key)
        return &root;
    for (LayoutNode& child : root.children)
        if (key.compare(0, child.key.size(), child.key) == 0)
            if (LayoutNode* found = findMutable(child, key))
                return found;
    return nullptr;
}

// Shifts a subtree's frames, so that a moving parent carries its children.
void shift(LayoutNode& node, double dx, double dy) {
    node.frame = node.frame.offsetBy(dx, dy);
    for (LayoutNode& child : node.children)
        shift(child, dx, dy);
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

// A shape drawn as a line only (a stroke without a fill, an arc) shows what is
// under it everywhere but on its line, so a press elsewhere in its frame goes
// through to what the eye sees there. The line is the one the renderer strokes.
bool lineMisses(const LayoutNode& node, Point location) {
    const ShapeProps& shape = node.node->shape;
    const bool arc = shape.shape == ShapeKind::arc;
    if (!arc && (!shape.stroke || shape.fill))
        return false;
    QPainterPath line = shapeOutline(shape, node.frame);
    if (shape.strokeInside && !arc) {
        ShapeProps inset = shape;
        inset.cornerRadius = std::max(0.0, shape.cornerRadius - shape.lineWidth / 2);
        line = shapeOutline(inset, node.frame.insetBy(shape.lineWidth / 2, shape.lineWidth / 2));
    }
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(shape.lineWidth, 1.0));
    stroker.setCapStyle(arc ? Qt::RoundCap : Qt::FlatCap);
    return !stroker.createStroke(line).contains(QPointF(location.x, location.y));
}

} // namespace

// ---- Looks ---------------------------------------------------------------------

namespace {

using Look = Scene::Look;

Look lookOf(const LayoutNode& ln) {
    const Node& n = *ln.node;
    const Decoration& d = n.decoration;
    Look look;
    look.frame = ln.frame;
    look.opacity = d.opacity * ln.animatedOpacity;
    look.scale = d.scale * ln.animatedScale;
    look.scaleX = d.scaleX;
    look.scaleY = d.scaleY;
    look.rotation = d.rotationDegrees;
    look.blur = d.blurRadius;
    look.shadow = d.shadow;
    look.foreground = plainColor(ln.environment.foreground, ln.environment.scheme);
    if (n.kind == Kind::shape) {
        look.fill = plainColor(n.shape.fill, ln.environment.scheme);
        look.stroke = plainColor(n.shape.stroke, ln.environment.scheme);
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
           a.scaleY == b.scaleY && a.rotation == b.rotation &&
           a.blur == b.blur && sameShadow(a.shadow, b.shadow) && a.foreground == b.foreground && a.fill == b.fill &&
           a.stroke == b.stroke;
}

// With reduce motion, what moves gets there at once; fades and colours still animate.
void holdStill(Look& from, const Look& to) {
    from.frame = to.frame;
    from.scale = to.scale;
    from.scaleX = to.scaleX;
    from.scaleY = to.scaleY;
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

} // namespace

Scene::Scene(Body body, Size size) : body(std::move(body)), size_(size) {
    std::weak_ptr<bool> weakAlive = alive;
    states = std::make_shared<StateStore>([this, weakAlive] {
        if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
            invalidate();
    });
}

std::size_t Scene::stateCount() const { return states->count(); }

Scene::~Scene() { *alive = false; }

void Scene::setBody(Body newBody) {
    body = std::move(newBody);
    invalidate();
}

void Scene::setSize(Size size) {
    if (size == size_)
        return;
    size_ = size;
    layoutDirty = true;
    needsDisplay();
}

void Scene::invalidate() {
    if (auto animation = currentTransactionAnimation())
        pendingAnimation = animation;
    if (dirty)
        return;
    dirty = true;
    needsDisplay();
}

void Scene::needsDisplay() {
    if (onNeedsDisplay)
        onNeedsDisplay();
}

void Scene::setDate(double secondsSince1970) {
    dateOrigin = secondsSince1970 - clock;
    dateFollowsQueue = false;
    invalidate();
}

void Scene::setReduceMotion(bool reduces) {
    if (reduces == reduceMotion_)
        return;
    reduceMotion_ = reduces;
    invalidate();
}

void Scene::rebuild() {
    dirty = false;
    subscriptions.clear();
    // Between animations the frame clock stands still: catch the date up with the queue's clock.
    if (dateFollowsQueue)
        dateOrigin = std::max(dateOrigin, MainQueue::shared().now().secondsSince1970 - clock);
    BuildingFrame frame({date(), reduceMotion_});
    TimelineWakes wakes;
    std::weak_ptr<bool> weakAlive = alive;
    subscriptions = ObservationTracking::track([&] {
                                                   StateStore::Building building(states.get());
                                                   root = body ? body() : EmptyView();
                                               },
                                               [this, weakAlive] {
                                                   if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
                                                       invalidate();
                                               });
    timelinesRunning = frame.runningTimelines() > 0;
    // A timeline on a schedule is built again at its next date, on the main
    // queue's clock; the next rebuild (for whatever reason) plans afresh.
    if (const auto at = wakes.earliest()) {
        TaskHandle wake = MainQueue::shared().postAfter(std::max(0.0, *at - date()), [this, weakAlive] {
            if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
                invalidate();
        });
        subscriptions.push_back(Subscription([wake]() mutable { wake.cancel(); }));
    }
    layoutDirty = true;
}

void Scene::relayout() {
    layoutDirty = false;
    LayoutState state;
    state.scrollOffset = [this](const std::string& key) { return scrollOffset(key); };
    state.pressedKey = pressed;
    target = ui::layout(root, size_, state);
}

void Scene::update() {
    if (!dirty && !layoutDirty)
        return;
    const bool rebuilt = dirty;
    // The laid-out trees point into the views: keep the old ones until the new layout has replaced them.
    const View previousRoot = root;
    // Moved, not copied: a dock's tree holds a thousand nodes, and this runs every frame.
    // When nothing moved, what was on screen was the last layout itself.
    const bool showedTarget = presentsTarget;
    const LayoutNode previous = !showedTarget && presented.node ? std::exchange(presented, LayoutNode{}) : LayoutNode{};
    const LayoutNode previousTarget = std::move(target);
    presentsTarget = false;
    if (dirty)
        rebuild();
    relayout();
    std::optional<Animation> transaction = std::exchange(pendingAnimation, std::nullopt);
    applyScrollPositions(transaction);
    if (rebuilt || transaction)
        startAnimations(showedTarget ? previousTarget : previous, previousTarget, previousRoot, transaction);
    rebuildPresentation();
    syncFocus();
    reportScrollGeometry();
}

const LayoutNode& Scene::layout() {
    update();
    return target;
}

const LayoutNode& Scene::presentation() {
    update();
    return shown();
}

void Scene::startAnimations(const LayoutNode& previous, const LayoutNode& previousTarget, const View& previousRoot,
                            std::optional<Animation> transaction) {
    // `before` is what was on screen (leaving nodes included), `wanted` what the last layout asked for.
    NodeIndex before, wantedNodes, after;
    if (previous.node)
        index(previous, before);
    // Nothing was moving: what was on screen is what the last layout asked for.
    const bool sameTree = &previous == &previousTarget;
    if (previousTarget.node && !sameTree)
        index(previousTarget, wantedNodes);
    const NodeIndex& wanted = sameTree ? before : wantedNodes;
    index(target, after);
    std::vector<std::function<void()>> appeared, disappeared;
    auto reduces = [&](const LayoutNode& node) { return reduceMotion_ || node.environment.reduceMotion; };
    // Whether the node with `key` or any node inside it has a motion running.
    auto animates = [&](const std::string& key) {
        const auto within = [&](const std::string& other) {
            return other.compare(0, key.size(), key) == 0 && (other.size() == key.size() || other[key.size()] == '/');
        };
        for (auto it = animations.lower_bound(key); it != animations.end() && it->first.compare(0, key.size(), key) == 0; ++it)
            if (within(it->first))
                return true;
        for (auto it = keyframeRuns.lower_bound({key, 0}); it != keyframeRuns.end() && it->first.first.compare(0, key.size(), key) == 0; ++it)
            if (within(it->first.first))
                return true;
        return false;
    };

    // Per subtree: the transaction's animation, or the innermost `.animation(…, value)` whose value changed.
    std::function<void(const LayoutNode&, std::optional<Animation>)> walk = [&](const LayoutNode& node,
                                                                                 std::optional<Animation> active) {
        const Node& n = *node.node;
        const auto old = before.find(node.key);
        if (old == before.end()) {
            visit(node, [&](const LayoutNode& inner) {
                if (inner.node->handlers.appear)
                    appeared.push_back(inner.node->handlers.appear);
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
                const Rect container = parent != after.end() ? parent->second->frame : Rect{{0, 0}, size_};
                const Look to = lookOf(node);
                animations[node.key] = {hidden(to, transition, container), to, *active, clock};
            }
            return; // a new subtree appears as one piece
        }
        const Node& was = *old->second->node;
        // The very same view as before (a tile kept from the last rebuild), with nothing
        // running inside it and no animation handed down: none of its nodes is new or
        // changed an animated value, so there is nothing to start or stop in it.
        if (&was == &n && !active && !animates(node.key))
            return;
        for (std::size_t i = 0; i < n.keyframes.size(); ++i) {
            const auto key = std::make_pair(node.key, i);
            if (i < was.keyframes.size() && was.keyframes[i]->trigger != n.keyframes[i]->trigger)
                keyframeRuns[key] = {n.keyframes[i], clock, reduces(node)};
            else if (const auto run = keyframeRuns.find(key); run != keyframeRuns.end())
                run->second.animation = n.keyframes[i];
        }
        if (auto changed = changedAnimation(was, n))
            active = changed;
        const Look to = lookOf(node);
        if (active) {
            // Start from what is on screen now, so that an interrupted animation continues smoothly.
            Look from = lookOf(*old->second);
            if (reduces(node))
                holdStill(from, to);
            if (same(from, to))
                animations.erase(node.key);
            else
                animations[node.key] = {from, to, *active, clock};
        } else if (const auto asked = wanted.find(node.key); asked == wanted.end() || !same(lookOf(*asked->second), to)) {
            animations.erase(node.key); // changed without an animation: it is there at once
        }
        for (const LayoutNode& child : node.children)
            walk(child, active);
    };
    walk(target, transaction);

    for (auto it = keyframeRuns.begin(); it != keyframeRuns.end();)
        it = after.count(it->first.first) ? std::next(it) : keyframeRuns.erase(it);

    // What left, in key order (parents before their children, siblings in turn).
    std::vector<std::pair<std::string_view, const LayoutNode*>> left;
    for (const auto& entry : before)
        if (!after.count(entry.first))
            left.push_back(entry);
    std::sort(left.begin(), left.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [keyView, node] : left) {
        const std::string key(keyView);
        const bool alreadyLeaving = std::any_of(ghosts.begin(), ghosts.end(), [&](const Ghost& g) {
            return key.compare(0, g.subtree.key.size(), g.subtree.key) == 0;
        });
        if (alreadyLeaving)
            continue;
        const std::string parent = parentKey(key);
        const bool topmost = after.count(parent) > 0 || key.empty();
        if (node->node->handlers.disappear)
            disappeared.push_back(node->node->handlers.disappear);
        if (!topmost)
            continue;
        animations.erase(key);
        // Its own `.animation` first, then the nearest ancestor whose value changed, then the transaction.
        std::optional<Animation> active = ownAnimation(*node->node);
        for (std::string k = parent; !active; k = parentKey(k)) {
            if (const auto a = after.find(k), b = before.find(k); a != after.end() && b != before.end())
                active = changedAnimation(*b->second->node, *a->second->node);
            if (k.empty())
                break;
        }
        if (!active)
            active = transaction;
        if (!active)
            continue;
        Transition transition = transitionOf(*node->node);
        if (transition.moveTo)
            transition.moveFrom = transition.moveTo;
        if (reduces(*node))
            transition = calmed(transition);
        const auto p = after.find(parent);
        const Rect container = p != after.end() ? p->second->frame : Rect{{0, 0}, size_};
        std::size_t position = 0;
        if (const auto b = before.find(parent); b != before.end())
            for (std::size_t i = 0; i < b->second->children.size(); ++i)
                if (b->second->children[i].key == key)
                    position = i;
        // It leaves toward its transition's hidden end, measured from its own look rather than a half-done fade.
        const auto asked = wanted.find(key);
        const Look shown = lookOf(*node);
        Look to = hidden(asked != wanted.end() ? lookOf(*asked->second) : shown, transition, container);
        if (reduces(*node))
            holdStill(to, shown);
        Ghost ghost{*node, parent, position, {shown, to, *active, clock}, previousRoot, {}};
        visit(*node, [&](const LayoutNode& inner) {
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
    // A node that comes back while it was leaving takes over from its ghost (which `before` no longer needs).
    ghosts.erase(std::remove_if(ghosts.begin(), ghosts.end(), [&](const Ghost& g) { return after.count(g.subtree.key) > 0; }),
                 ghosts.end());
    // Handlers run after the tree is settled: they may change state and invalidate us again.
    for (auto& action : appeared)
        action();
    for (auto& action : disappeared)
        action();
}

void Scene::present(LayoutNode& node, const Look& look, bool carriesAllChildren) {
    // Children lay out relative to their parent: carry them along; those with motions of their own have their frames.
    const double dx = look.frame.minX() - node.frame.minX(), dy = look.frame.minY() - node.frame.minY();
    if (dx != 0 || dy != 0)
        for (LayoutNode& child : node.children)
            if (carriesAllChildren || !animations.count(child.key))
                shift(child, dx, dy);
    node.frame = look.frame;
    if (look.foreground && look.foreground != plainColor(node.environment.foreground, node.environment.scheme))
        node.environment.foreground = Paint(*look.foreground);
    const Node& n = *node.node;
    const Decoration& d = n.decoration;
    const bool recolours = n.kind == Kind::shape && ((look.fill && look.fill != plainColor(n.shape.fill, node.environment.scheme)) ||
                                                     (look.stroke && look.stroke != plainColor(n.shape.stroke, node.environment.scheme)));
    const double opacity = d.opacity * node.animatedOpacity, scale = d.scale * node.animatedScale;
    if (!recolours && look.opacity == opacity && look.scale == scale && look.scaleX == d.scaleX && look.scaleY == d.scaleY &&
        look.rotation == d.rotationDegrees &&
        look.blur == d.blurRadius && sameShadow(look.shadow, d.shadow))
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
    if (look.fill && copy->shape.fill)
        copy->shape.fill = Paint(*look.fill);
    if (look.stroke && copy->shape.stroke)
        copy->shape.stroke = Paint(*look.stroke);
    node.animatedOpacity = 1;
    node.animatedScale = 1;
    node.node = copy.get();
    presentedCopies[copy.get()] = std::move(copy);
}

namespace {

// Whether an indeterminate progress view or a spinner shows anywhere in `node` (not hidden,
// not transparent, not clipped away): it is drawn from the frame clock and needs frames.
bool showsTurningProgress(const LayoutNode& node, const Rect& visible) {
    const Node& n = *node.node;
    if (n.isHidden || n.decoration.opacity * node.animatedOpacity <= 0.001 || n.kind == Kind::empty)
        return false;
    if (n.kind == Kind::progress && n.control && (!n.control->value || n.control->progressStyle == ProgressStyle::spinner))
        return node.frame.width() > 0 && node.frame.height() > 0 && node.frame.intersects(visible);
    Rect inside = visible;
    if (n.decoration.clips || n.decoration.clipShape || n.kind == Kind::scroll) {
        if (!node.frame.intersects(visible))
            return false;
        inside = node.frame.intersection(visible);
    }
    return std::any_of(node.children.begin(), node.children.end(),
                       [&](const LayoutNode& child) { return showsTurningProgress(child, inside); });
}

} // namespace

void Scene::rebuildPresentation() {
    presentedCopies.clear();
    std::erase_if(animations, [&](const auto& entry) { return clock - entry.second.start >= entry.second.animation.settleTime(); });
    std::erase_if(ghosts, [&](const Ghost& g) { return clock - g.motion.start >= g.motion.animation.settleTime(); });
    std::erase_if(keyframeRuns, [&](const auto& entry) { return clock - entry.second.start >= entry.second.animation->duration(); });
    if (animations.empty() && ghosts.empty() && keyframeRuns.empty()) {
        // Nothing moves: the layout is what is drawn, without a copy of it.
        presentsTarget = true;
        presented = LayoutNode{};
        progressShown = target.node && showsTurningProgress(target, Rect{{0, 0}, size_});
        return;
    }
    presentsTarget = false;
    presented = target;
    for (auto it = animations.begin(); it != animations.end();) {
        const Motion& m = it->second;
        const double elapsed = clock - m.start;
        if (elapsed >= m.animation.settleTime()) {
            it = animations.erase(it);
            continue;
        }
        if (LayoutNode* node = findMutable(presented, it->first))
            present(*node, mix(m.from, m.to, m.animation.progress(elapsed)), false);
        ++it;
    }
    for (auto it = ghosts.begin(); it != ghosts.end();) {
        const Motion& m = it->motion;
        const double elapsed = clock - m.start;
        if (elapsed >= m.animation.settleTime()) {
            it = ghosts.erase(it);
            continue;
        }
        LayoutNode ghost = it->subtree;
        present(ghost, mix(m.from, m.to, m.animation.progress(elapsed)), true);
        if (LayoutNode* parent = findMutable(presented, it->parentKey)) {
            const std::size_t at = std::min(it->index, parent->children.size());
            parent->children.insert(parent->children.begin() + std::ptrdiff_t(at), std::move(ghost));
        }
        ++it;
    }
    // Keyframes play on top of whatever else the node does.
    for (auto it = keyframeRuns.begin(); it != keyframeRuns.end();) {
        const KeyframeRun& run = it->second;
        const double elapsed = clock - run.start;
        if (elapsed >= run.animation->duration()) {
            it = keyframeRuns.erase(it);
            continue;
        }
        if (LayoutNode* node = findMutable(presented, it->first.first)) {
            Look look = lookOf(*node);
            for (const PropertyTrack& track : run.animation->tracks) {
                const double value = track.track.valueAt(elapsed);
                switch (track.property) {
                case KeyframeProperty::opacity: look.opacity = std::clamp(look.opacity * value, 0.0, 1.0); break;
                case KeyframeProperty::blur: look.blur = std::max(0.0, look.blur + value); break;
                case KeyframeProperty::scale:
                    if (!run.reduceMotion)
                        look.scale = std::max(0.0, look.scale * value);
                    break;
                case KeyframeProperty::scaleX:
                    if (!run.reduceMotion)
                        look.scaleX = std::max(0.0, look.scaleX * value);
                    break;
                case KeyframeProperty::scaleY:
                    if (!run.reduceMotion)
                        look.scaleY = std::max(0.0, look.scaleY * value);
                    break;
                case KeyframeProperty::rotation:
                    if (!run.reduceMotion)
                        look.rotation += value;
                    break;
                case KeyframeProperty::offsetX:
                    if (!run.reduceMotion)
                        look.frame = look.frame.offsetBy(value, 0);
                    break;
                case KeyframeProperty::offsetY:
                    if (!run.reduceMotion)
                        look.frame = look.frame.offsetBy(0, value);
                    break;
                }
            }
            present(*node, look, true);
        }
        ++it;
    }
    progressShown = presented.node && showsTurningProgress(presented, Rect{{0, 0}, size_});
}

void Scene::advance(double seconds) {
    // Changes made since the last frame start their animations now, before time moves on.
    update();
    clock += seconds;
    advanceScrolls();
    const bool moving = isMoving();
    // Time moved: running timelines are built again with the new date.
    if (timelinesRunning && seconds > 0)
        dirty = true;
    if (!pressed.empty() && !longPressFired && !dragging) {
        const auto path = hitPath(pressLocation);
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const Handlers& h = (*it)->node->handlers;
            if (h.longPress && (*it)->key == pressed.substr(0, (*it)->key.size()) && clock - pressTime >= h.longPressSeconds &&
                !(*it)->environment.disabled) {
                longPressFired = true;
                h.longPress();
                break;
            }
        }
    }
    if (dirty)
        update();
    else if (moving || isMoving())
        rebuildPresentation();
    // A turning progress view alone changes nothing laid out: it is only drawn again, at the new time.
    if (moving || isAnimating())
        needsDisplay();
}

std::vector<const LayoutNode*> Scene::hitPath(Point location) {
    update();
    std::vector<const LayoutNode*> best;
    std::vector<const LayoutNode*> path;
    // `at` is the location in the coordinates the node's frame is given in: each scale and
    // rotation on the way down moves what is drawn, so the point moves back through it.
    std::function<bool(const LayoutNode&, Point)> search = [&](const LayoutNode& node, Point at) {
        const Node& n = *node.node;
        if (n.isHidden || !n.hitTesting || n.decoration.opacity * node.animatedOpacity <= 0.001 || n.kind == Kind::empty)
            return false;
        const QTransform own = ownTransform(node);
        if (!own.isIdentity()) {
            bool invertible = true;
            const QPointF back = own.inverted(&invertible).map(QPointF(at.x, at.y));
            if (!invertible)
                return false; // scaled to nothing: nothing drawn to press
            at = {back.x(), back.y()};
        }
        const Point location = at;
        const bool inside = node.frame.contains(location);
        if (!inside && (n.decoration.clips || n.decoration.clipShape))
            return false;
        path.push_back(&node);
        // Front to back, in the order the renderer draws them reversed: a higher z-index
        // is on top, and among equal ones later children are drawn above earlier ones.
        const bool layered = std::any_of(node.children.begin(), node.children.end(),
                                         [](const LayoutNode& c) { return c.node->drawing.zIndex != 0; });
        if (!layered) {
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
                if (search(*it, location))
                    return true;
        } else {
            std::vector<const LayoutNode*> order;
            for (const LayoutNode& child : node.children)
                order.push_back(&child);
            std::stable_sort(order.begin(), order.end(), [](const LayoutNode* a, const LayoutNode* b) {
                return a->node->drawing.zIndex < b->node->drawing.zIndex;
            });
            for (auto it = order.rbegin(); it != order.rend(); ++it)
                if (search(**it, location))
                    return true;
        }
        const bool takesHits = inside && n.kind != Kind::spacer && n.kind != Kind::zstack && n.kind != Kind::vstack &&
                               n.kind != Kind::hstack && n.kind != Kind::padding && n.kind != Kind::frame &&
                               n.kind != Kind::grid && n.kind != Kind::offset && n.kind != Kind::position &&
                               n.kind != Kind::background && n.kind != Kind::overlay && n.kind != Kind::fixedSize &&
                               !(n.kind == Kind::shape && lineMisses(node, location));
        // Containers take hits only where they handle them themselves (a tappable stack's gaps).
        if (takesHits || (inside && (n.handlers.any() || !n.tooltip.empty()))) {
            best = path;
            return true;
        }
        path.pop_back();
        return false;
    };
    search(presentation(), location);
    return best;
}

Point Scene::scrollOffset(const std::string& key) const {
    const auto found = scrollOffsets.find(key);
    return found == scrollOffsets.end() ? Point{} : found->second;
}

void Scene::updateHover(const std::vector<const LayoutNode*>& path) {
    std::vector<std::string> now;
    std::map<std::string, std::function<void(bool)>> handlers;
    tooltip_.clear();
    cursor_ = Cursor::arrow;
    for (const LayoutNode* node : path) {
        if (node->node->handlers.hover) {
            now.push_back(node->key);
            handlers[node->key] = node->node->handlers.hover;
        }
        if (!node->node->tooltip.empty())
            tooltip_ = node->node->tooltip;
        if (node->node->cursorShape)
            cursor_ = *node->node->cursorShape;
        if (node->node->kind == Kind::textField || node->node->kind == Kind::textEditor)
            cursor_ = Cursor::iBeam;
    }
    // Find the old handlers before calling any: a handler may change state and rebuild the tree.
    std::vector<std::function<void(bool)>> exits, enters;
    for (const std::string& key : hoveredKeys)
        if (std::find(now.begin(), now.end(), key) == now.end())
            if (const LayoutNode* found = findByKey(shown(), key); found && found->node->handlers.hover)
                exits.push_back(found->node->handlers.hover);
    for (const std::string& key : now)
        if (std::find(hoveredKeys.begin(), hoveredKeys.end(), key) == hoveredKeys.end())
            enters.push_back(handlers[key]);
    hoveredKeys = now;
    for (auto& exit : exits)
        exit(false);
    for (auto& enter : enters)
        enter(true);
}

namespace {

constexpr double wheelSettleDelay = 0.15;   // seconds without wheel events before a wheel scroll rests (and snaps)
constexpr double momentumTimeConstant = 0.325; // seconds: a flick glides velocity × this far
constexpr double minimumFlickSpeed = 50;    // points per second below which a release does not glide
const Animation snapAnimation = Animation::spring(0.3, 1);

// A scene point in a node's own coordinates (its frame's origin at zero), back through the scales and
// rotations that draw it where it is seen. `root` is the tree the node belongs to.
Point localPoint(const LayoutNode& root, const LayoutNode& node, Point location) {
    const Point at = undrawnPoint(pathTo(root, node.key), location).value_or(location);
    return {at.x - node.frame.minX(), at.y - node.frame.minY()};
}

bool accepts(const DropTarget& drop, const DragPayload& payload) {
    return std::find(drop.types.begin(), drop.types.end(), payload.type) != drop.types.end();
}

bool isWrapper(Kind kind) {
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

// The node that lists a scroll view's items: its content, through wrappers (a padded stack).
const LayoutNode* itemContainer(const LayoutNode& scroll) {
    if (scroll.children.empty())
        return nullptr;
    const LayoutNode* content = &scroll.children.front();
    while (isWrapper(content->node->kind) && !content->children.empty())
        content = &content->children.front();
    return content;
}

// A scroll view's geometry as laid out, with the children that lie in its viewport.
ScrollGeometry geometryOf(const LayoutNode& view, ScrollActivity activity) {
    ScrollGeometry geometry;
    geometry.offset = view.contentOffset;
    geometry.contentSize = view.contentSize;
    geometry.containerSize = view.frame.size;
    geometry.activity = activity;
    if (const LayoutNode* items = itemContainer(view))
        for (const LayoutNode& child : items->children)
            if (child.frame.intersects(view.frame))
                geometry.visibleIds.push_back(child.node->identity.empty() ? child.key : child.node->identity);
    return geometry;
}

// The offset a scroll view rests at for one that stopped at `offset` (or is heading there): whole
// steps, the last one shortened to the end of the content.
double snapped(double offset, double step, double maximum, double direction) {
    if (step <= 0)
        return std::clamp(offset, 0.0, maximum);
    const double q = offset / step;
    const double below = std::floor(q), fraction = q - below;
    double index = below;
    if (fraction > 0.94 || (fraction >= 0.06 && direction > 0))
        index = below + 1;
    return std::clamp(index * step, 0.0, maximum);
}

} // namespace

void Scene::pointerMoved(Point location) {
    if (!pressed.empty() && !dragging && gestureKey.empty()) {
        const double distance = std::hypot(location.x - pressLocation.x, location.y - pressLocation.y);
        const auto path = hitPath(pressLocation);
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const LayoutNode& ln = **it;
            const Handlers& h = ln.node->handlers;
            if (ln.environment.disabled || (!h.drag && !h.dragGesture))
                continue;
            if (h.drag && distance >= dragThreshold) {
                dragging = true;
                dragPayload = h.drag();
                Size previewSize = ln.frame.size;
                if (h.dragPreview)
                    previewSize = sizeThatFits(View(h.dragPreview), {ln.frame.width(), ln.frame.height()}, ln.environment);
                activeDrag_ = ActiveDrag{*dragPayload, h.dragPreview, previewSize, location};
            } else if (h.dragGesture && distance >= h.dragGestureDistance) {
                gestureKey = ln.key;
                gestureStart = pressLocation;
                const auto action = h.dragGesture;
                action(DragGestureValue{DragGestureValue::Phase::began, localPoint(shown(), ln, pressLocation), localPoint(shown(), ln, location),
                                        pressLocation, location, modifiers_});
            }
            break;
        }
        if (!dragging && gestureKey.empty() && distance >= dragThreshold && !path.empty() &&
            path.back()->node->kind == Kind::slider)
            runTap(path, location);
        if (!gestureKey.empty())
            return;
    } else if (!gestureKey.empty()) {
        update();
        if (const LayoutNode* node = findByKey(target, gestureKey); node && node->node->handlers.dragGesture) {
            const auto action = node->node->handlers.dragGesture;
            action(DragGestureValue{DragGestureValue::Phase::changed, localPoint(target, *node, gestureStart), localPoint(target, *node, location),
                                    gestureStart, location, modifiers_});
        }
        return;
    }
    if (dragging && dragPayload) {
        activeDrag_->location = location;
        needsDisplay();
        if (!Rect({0, 0}, size_).contains(location) && onExternalDrag) {
            // Leaving the window: the system carries the drag on; our own targets hear of it as it comes back.
            updateDrop(location, DragPayload{}, true);
            const DragPayload payload = *dragPayload;
            dragging = false;
            dragPayload.reset();
            pressed.clear();
            externalDragFromScene = true;
            onExternalDrag(payload); // the host takes the preview from activeDrag()
            externalDragFromScene = false;
            activeDrag_.reset();
            return;
        }
        updateDrop(location, *dragPayload, true);
        return;
    }
    updateHover(hitPath(location));
}

void Scene::pointerExited() {
    updateHover({});
    if (!dragging)
        dragExited();
}

void Scene::pointerDown(Point location, PointerButton button) {
    const auto path = hitPath(location);
    if (button == PointerButton::secondary) {
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if ((*it)->node->handlers.contextMenu && !(*it)->environment.disabled) {
                showMenu((*it)->node->handlers.contextMenu(), location);
                return;
            }
        return;
    }
    if (path.empty())
        return;
    pressed = path.back()->key.empty() ? rootPress : path.back()->key;
    pressRestyles = false;
    // A press on a button's label presses the button: it shows its pressed look, and a release anywhere on it taps.
    // (A button that is a whole window has the root's empty key: the press stays where it landed, unstyled.)
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if ((*it)->node->kind == Kind::button) {
            if (!(*it)->environment.disabled && !(*it)->key.empty()) {
                pressed = (*it)->key;
                pressRestyles = (*it)->node->control && (*it)->node->control->pressedLook;
            }
            break;
        }
    if (pressRestyles)
        invalidate(); // built again, so that an `.animation` on the pressed state animates the change
    pressLocation = location;
    pressTime = clock;
    longPressFired = false;
    dragging = false;
    gestureKey.clear();
    keyFocus = pressed;
    const bool inField = path.back()->node->kind == Kind::textField || path.back()->node->kind == Kind::textEditor;
    if (inField)
        fieldFocusChanged(path.back()->key, true);
    else if (!focusedField_.empty())
        fieldFocusChanged(focusedField_, false);
    needsDisplay();
}

void Scene::pointerUp(Point location) {
    if (pressed.empty())
        return;
    const std::string wasPressed = std::exchange(pressed, std::string());
    if (std::exchange(pressRestyles, false))
        invalidate();
    needsDisplay();
    if (!gestureKey.empty()) {
        update();
        const std::string key = std::exchange(gestureKey, std::string());
        if (const LayoutNode* node = findByKey(target, key); node && node->node->handlers.dragGesture) {
            const auto action = node->node->handlers.dragGesture;
            action(DragGestureValue{DragGestureValue::Phase::ended, localPoint(target, *node, gestureStart), localPoint(target, *node, location),
                                    gestureStart, location, modifiers_});
        }
        return;
    }
    if (dragging) {
        const std::optional<DragPayload> payload = dragPayload;
        endDrag();
        if (payload)
            drop(location, *payload, true);
        return;
    }
    if (longPressFired)
        return;
    const auto path = hitPath(location);
    if (std::none_of(path.begin(), path.end(),
                     [&](const LayoutNode* node) { return node->key == wasPressed || (wasPressed == rootPress && node->key.empty()); }))
        return; // released outside what was pressed: no tap
    runTap(path, location);
}

void Scene::endDrag() {
    dragging = false;
    dragPayload.reset();
    activeDrag_.reset();
}

void Scene::runTap(const std::vector<const LayoutNode*>& path, Point sceneLocation) {
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const LayoutNode& ln = **it;
        const Node& n = *ln.node;
        if (ln.environment.disabled)
            return;
        if (n.control) {
            const ControlProps& c = *n.control;
            const Rect& f = ln.frame;
            // Where on the control, in its own coordinates (a scaled control is pressed where it is drawn).
            const Point location = undrawnPoint({path.begin(), it.base()}, sceneLocation).value_or(sceneLocation);
            switch (n.kind) {
            case Kind::button:
                if (c.action)
                    c.action();
                return;
            case Kind::toggle:
                if (c.onToggle)
                    c.onToggle(!c.isOn);
                return;
            case Kind::slider: {
                double fraction = std::clamp((location.x - f.minX() - 9) / std::max(1.0, f.width() - 18), 0.0, 1.0);
                double value = c.minimum + fraction * (c.maximum - c.minimum);
                if (c.step > 0)
                    value = c.minimum + std::round((value - c.minimum) / c.step) * c.step;
                if (c.onValue)
                    c.onValue(std::clamp(value, c.minimum, c.maximum));
                return;
            }
            case Kind::picker: {
                if (c.pickerStyle == PickerStyle::menu) {
                    showMenu(pickerMenu(c), {f.minX(), f.maxY()});
                    return;
                }
                if (c.options.empty() || !c.onSelect)
                    return;
                const int segment = std::clamp(int((location.x - f.minX()) / (f.width() / double(c.options.size()))), 0,
                                               int(c.options.size()) - 1);
                c.onSelect(segment);
                return;
            }
            case Kind::stepper: {
                const bool plus = location.x >= f.maxX() - 22;
                if (plus && c.onIncrement)
                    c.onIncrement();
                else if (!plus && location.x >= f.maxX() - 44 && c.onDecrement)
                    c.onDecrement();
                return;
            }
            default: break;
            }
        }
        if (n.handlers.doubleTap && lastTapKey == ln.key && clock - lastTapTime <= doubleTapInterval) {
            lastTapKey.clear();
            n.handlers.doubleTap();
            return;
        }
        if (n.handlers.tap || n.handlers.doubleTap) {
            lastTapKey = ln.key;
            lastTapTime = clock;
            if (n.handlers.tap)
                n.handlers.tap();
            return;
        }
    }
}

void Scene::showMenu(const std::vector<MenuItem>& items, Point location) {
    const Point screen = toScreen ? toScreen(location) : location;
    Services::shared().menus().popUp(items, screen);
}

// ---- Scrolling ------------------------------------------------------------------------

void Scene::scroll(Point location, double dx, double dy) { scroll(location, ScrollEvent{dx, dy}); }

void Scene::scroll(Point location, const ScrollEvent& event) {
    const auto path = hitPath(location);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const LayoutNode& ln = **it;
        const Handlers& h = ln.node->handlers;
        if (h.scrollEvent) {
            const auto action = h.scrollEvent;
            action(event);
            return;
        }
        if (h.scroll) {
            // Plain scroll handlers hear what the user moves; the system's glide after a flick is not theirs.
            if (event.phase != ScrollPhase::momentum) {
                const auto action = h.scroll;
                action(event.dx, event.dy);
            }
            return;
        }
        if (ln.node->kind == Kind::scroll) {
            scrollView(ln, event);
            // Report now: a phase may change what the view is doing without moving anything.
            update();
            reportScrollGeometry();
            return;
        }
    }
}

void Scene::setScrollOffset(const std::string& key, Point offset) {
    const auto found = scrollOffsets.find(key);
    if (found != scrollOffsets.end() && found->second == offset)
        return;
    scrollOffsets[key] = offset;
    layoutDirty = true;
    needsDisplay();
}

void Scene::stopScroll(ScrollTrack& track) { track.moving = false; }

bool Scene::scrollsMoving() const {
    return std::any_of(scrollTracks.begin(), scrollTracks.end(),
                       [](const auto& entry) { return entry.second.moving || entry.second.settleAt.has_value(); });
}

void Scene::moveScroll(const std::string& key, ScrollTrack& track, Point to, Animation animation, ScrollActivity activity) {
    const Point from = scrollOffset(key);
    stopScroll(track);
    track.settleAt.reset();
    if (std::abs(to.x - from.x) <= 0.5 && std::abs(to.y - from.y) <= 0.5) {
        setScrollOffset(key, to);
        track.activity = ScrollActivity::idle;
        return;
    }
    track.moving = true;
    track.from = from;
    track.to = to;
    track.animation = animation;
    track.start = clock;
    track.activity = activity;
    needsDisplay();
}

void Scene::scrollView(const LayoutNode& view, const ScrollEvent& event) {
    const std::string key = view.key;
    ScrollTrack& track = scrollTracks[key];
    const bool vertical = view.node->axis == Axis::vertical;
    const double maxX = std::max(0.0, view.contentSize.width - view.frame.width());
    const double maxY = std::max(0.0, view.contentSize.height - view.frame.height());
    const std::optional<double> snapStep = view.node->scrolling.snapStep;
    const double step = snapStep ? (*snapStep > 0 ? *snapStep : (vertical ? view.frame.height() : view.frame.width())) : 0;
    const Point offset = view.contentOffset;

    switch (event.phase) {
    case ScrollPhase::momentum:
        // We glide and snap ourselves from the release; the system's own glide would fight it.
        return;
    case ScrollPhase::began:
        stopScroll(track);
        track.activity = ScrollActivity::tracking;
        track.gestureStart = offset;
        track.velocity = {};
        track.lastEvent = clock;
        track.settleAt.reset();
        break;
    case ScrollPhase::ended: {
        const Point v = clock - track.lastEvent > 0.1 ? Point{} : track.velocity; // a pause before lifting stops the glide
        const double along = vertical ? v.y : v.x;
        const double here = vertical ? offset.y : offset.x, maximum = vertical ? maxY : maxX;
        double rest = here;
        Animation glide = snapAnimation;
        if (step > 0) {
            // One page at most per swipe, in the direction of the flick; a slow release goes to the nearest.
            const double startPage = std::round((vertical ? track.gestureStart.y : track.gestureStart.x) / step);
            double page = std::abs(along) >= minimumFlickSpeed ? (along > 0 ? std::floor(here / step) + 1 : std::ceil(here / step) - 1)
                                                              : std::round(here / step);
            page = std::clamp(page, startPage - 1, startPage + 1);
            rest = std::clamp(page * step, 0.0, maximum);
        } else if (std::abs(along) >= minimumFlickSpeed) {
            rest = std::clamp(here + along * momentumTimeConstant, 0.0, maximum);
            glide = Animation::easeOut(std::clamp(momentumTimeConstant * std::log(std::abs(along) / 10), 0.2, 2.0));
        }
        track.velocity = {};
        moveScroll(key, track, vertical ? Point{0, rest} : Point{rest, 0}, glide, ScrollActivity::decelerating);
        return;
    }
    case ScrollPhase::none:
    case ScrollPhase::changed: {
        if (track.moving)
            stopScroll(track); // the user takes over a glide or a snap
        const Point next{vertical ? 0 : std::clamp(offset.x + event.dx, 0.0, maxX), vertical ? std::clamp(offset.y + event.dy, 0.0, maxY) : 0};
        const double dt = clock - track.lastEvent;
        if (track.lastEvent >= 0 && dt > 0 && dt < 0.1)
            track.velocity = {(next.x - offset.x) / dt, (next.y - offset.y) / dt};
        else if (track.lastEvent < 0 || dt >= 0.1)
            track.velocity = {};
        if (event.phase == ScrollPhase::none) {
            if (track.activity == ScrollActivity::idle)
                track.gestureStart = offset;
            track.settleAt = clock + wheelSettleDelay;
        }
        track.lastEvent = clock;
        track.activity = ScrollActivity::interacting;
        setScrollOffset(key, next);
        break;
    }
    }
    if (track.activity != ScrollActivity::idle)
        needsDisplay(); // the host runs its clock while a wheel may still settle
}

void Scene::advanceScrolls() {
    bool changed = false;
    for (auto& [key, track] : scrollTracks) {
        if (track.settleAt && clock >= *track.settleAt) {
            track.settleAt.reset();
            const LayoutNode* view = findByKey(target, key);
            if (!view || !view->node->scrolling.snapStep) {
                track.activity = ScrollActivity::idle;
                changed = true;
                continue;
            }
            const bool vertical = view->node->axis == Axis::vertical;
            const double step = *view->node->scrolling.snapStep > 0 ? *view->node->scrolling.snapStep
                                                                    : (vertical ? view->frame.height() : view->frame.width());
            const double here = vertical ? view->contentOffset.y : view->contentOffset.x;
            const double start = vertical ? track.gestureStart.y : track.gestureStart.x;
            const double maximum = std::max(0.0, vertical ? view->contentSize.height - view->frame.height()
                                                          : view->contentSize.width - view->frame.width());
            const double rest = snapped(here, step, maximum, here - start);
            moveScroll(key, track, vertical ? Point{0, rest} : Point{rest, 0}, snapAnimation, ScrollActivity::animating);
            changed = true;
            continue;
        }
        if (!track.moving)
            continue;
        const double elapsed = clock - track.start;
        if (elapsed >= track.animation.settleTime()) {
            setScrollOffset(key, track.to);
            stopScroll(track);
            track.activity = ScrollActivity::idle;
        } else {
            const double t = track.animation.progress(elapsed);
            setScrollOffset(key, {mix(track.from.x, track.to.x, t), mix(track.from.y, track.to.y, t)});
        }
        changed = true;
    }
    if (changed) {
        update();
        reportScrollGeometry(); // an activity change alone moves no layout
    }
}

void Scene::applyScrollPositions(const std::optional<Animation>& transaction) {
    std::vector<std::pair<std::string, Point>> moves;
    visit(target, [&](const LayoutNode& node) {
        const auto& position = node.node->scrolling.position;
        if (node.node->kind != Kind::scroll || !position)
            return true;
        const auto applied = appliedPositions.find(node.key);
        if (applied != appliedPositions.end() && applied->second == *position)
            return true;
        appliedPositions[node.key] = *position;
        const bool vertical = node.node->axis == Axis::vertical;
        const double viewport = vertical ? node.frame.height() : node.frame.width();
        const double maximum = std::max(0.0, vertical ? node.contentSize.height - viewport : node.contentSize.width - viewport);
        double along = 0;
        if (position->offset) {
            along = *position->offset;
        } else {
            const LayoutNode* item = nullptr;
            visit(node, [&](const LayoutNode& inner) {
                if (!item && &inner != &node && inner.node->identity == position->id)
                    item = &inner;
                return !item;
            });
            if (!item || node.children.empty())
                return true;
            const Rect content = node.children.front().frame;
            const double start = vertical ? item->frame.minY() - content.minY() : item->frame.minX() - content.minX();
            const double length = vertical ? item->frame.height() : item->frame.width();
            const bool toStart = vertical ? position->anchor.vertical == VAlign::top : position->anchor.horizontal == HAlign::leading;
            const bool toEnd = vertical ? position->anchor.vertical == VAlign::bottom : position->anchor.horizontal == HAlign::trailing;
            along = toStart ? start : toEnd ? start + length - viewport : start - (viewport - length) / 2;
        }
        along = std::clamp(along, 0.0, maximum);
        moves.push_back({node.key, vertical ? Point{0, along} : Point{along, 0}});
        return true;
    });
    for (const auto& [key, to] : moves) {
        ScrollTrack& track = scrollTracks[key];
        if (transaction) {
            moveScroll(key, track, to, *transaction, ScrollActivity::animating);
        } else {
            stopScroll(track);
            track.activity = ScrollActivity::idle;
            setScrollOffset(key, to);
        }
    }
    if (layoutDirty)
        relayout();
}

std::vector<const LayoutNode*> Scene::visibleChildren(const std::string& scrollKey) {
    update();
    std::vector<const LayoutNode*> visible;
    const LayoutNode* view = findByKey(shown(), scrollKey);
    const LayoutNode* items = view ? itemContainer(*view) : nullptr;
    if (!items)
        return visible;
    for (const LayoutNode& child : items->children)
        if (child.frame.intersects(view->frame))
            visible.push_back(&child);
    return visible;
}

ScrollGeometry Scene::scrollGeometry(const std::string& scrollKey) {
    update();
    const LayoutNode* view = findByKey(target, scrollKey);
    if (!view)
        return {};
    const auto track = scrollTracks.find(scrollKey);
    return geometryOf(*view, track != scrollTracks.end() ? track->second.activity : ScrollActivity::idle);
}

void Scene::reportScrollGeometry() {
    std::vector<std::string> keys;
    visit(target, [&](const LayoutNode& node) {
        if (node.node->kind == Kind::scroll && node.node->handlers.scrollGeometry)
            keys.push_back(node.key);
        return true;
    });
    std::vector<std::pair<std::function<void(const ScrollGeometry&)>, ScrollGeometry>> reports;
    for (const std::string& key : keys) {
        const LayoutNode* node = findByKey(target, key);
        const auto track = scrollTracks.find(key);
        ScrollGeometry geometry = geometryOf(*node, track != scrollTracks.end() ? track->second.activity : ScrollActivity::idle);
        auto& last = reportedGeometry[key];
        if (last == geometry)
            continue;
        last = geometry;
        reports.push_back({node->node->handlers.scrollGeometry, std::move(geometry)});
    }
    // The views hear of it after the scene is settled: a report may change state and rebuild.
    for (const auto& [action, geometry] : reports)
        action(geometry);
}

// ---- Keys and focus ----------------------------------------------------------------------

bool Scene::keyPressed(const KeyboardShortcut& shortcut) { return keyPressed(KeyPress{shortcut.key, shortcut.modifiers, {}}); }

bool Scene::keyPressed(const KeyPress& press) {
    update();
    // A focused field's own hooks: up and down move a selection, escape cancels, command-A selects all.
    if (!focusedField_.empty())
        for (std::string k = focusedField_;; k = parentKey(k)) {
            const LayoutNode* node = findByKey(target, k);
            if (node) {
                const Handlers& h = node->node->handlers;
                if ((press.key == "upArrow" || press.key == "downArrow") && h.moveCommand) {
                    const auto action = h.moveCommand;
                    if (action(press.key == "upArrow" ? -1 : 1))
                        return true;
                    break;
                }
                if (press.key == "escape" && h.exitCommand) {
                    const auto action = h.exitCommand;
                    action();
                    return true;
                }
                if (k != focusedField_ && !isWrapper(node->node->kind))
                    break; // hooks belong to the field and its modifiers only
            }
            if (k.empty())
                break;
        }
    if (!focusedField_.empty() && press.key == "a" && press.modifiers == KeyModifier::command) {
        allSelected.insert(focusedField_);
        focusRequest = {focusedField_, true};
        needsDisplay();
        return true;
    }

    // A pop-up menu that has the keyboard takes the arrows (the previous or
    // next choice) and the space bar (its menu), as a combo box does; Return
    // stays the default button's.
    if (focusedField_.empty() && press.modifiers == KeyModifier::none &&
        (press.key == "upArrow" || press.key == "downArrow" || press.key == "space"))
        if (const LayoutNode* picker = focusedMenuPicker()) {
            const ControlProps& c = *picker->node->control;
            if (press.key == "space") {
                showMenu(pickerMenu(c), {picker->frame.minX(), picker->frame.maxY()});
                return true;
            }
            const int next = c.selection + (press.key == "downArrow" ? 1 : -1);
            if (next >= 0 && next < int(c.options.size()) && c.onSelect) {
                const auto select = c.onSelect;
                select(next);
            }
            return true;
        }

    // Focused key handlers: on the path from what has focus (a field, or what was pressed last) to the root.
    const std::string focus = !focusedField_.empty() ? focusedField_ : keyFocus;
    std::vector<std::function<bool(const KeyPress&)>> handlers;
    if (!focus.empty())
        for (std::string k = focus;; k = parentKey(k)) {
            if (const LayoutNode* node = findByKey(target, k); node && node->node->handlers.keyPress &&
                                                               node->node->handlers.keyScope == KeyScope::focused &&
                                                               !node->environment.disabled)
                handlers.push_back(node->node->handlers.keyPress);
            if (k.empty())
                break;
        }
    // Then the window's handlers, front to back.
    std::vector<std::function<bool(const KeyPress&)>> windowWide;
    visit(target, [&](const LayoutNode& node) {
        if (node.environment.disabled)
            return false;
        if (node.node->handlers.keyPress && node.node->handlers.keyScope == KeyScope::window)
            windowWide.push_back(node.node->handlers.keyPress);
        return true;
    });
    handlers.insert(handlers.end(), windowWide.rbegin(), windowWide.rend());
    for (const auto& handler : handlers)
        if (handler(press))
            return true;

    // The keyboard alone: Tab goes from control to control.
    if (press.key == "tab" &&
        (press.modifiers == KeyModifier::none || press.modifiers == KeyModifier::shift) &&
        moveKeyFocus(press.modifiers == KeyModifier::shift ? -1 : 1))
        return true;

    std::function<void()> action;
    const KeyboardShortcut shortcut{press.key, press.modifiers};
    visit(target, [&](const LayoutNode& node) {
        if (action || node.environment.disabled)
            return false;
        const Node& n = *node.node;
        if (n.handlers.shortcut && *n.handlers.shortcut == shortcut) {
            if (n.kind == Kind::button && n.control && n.control->action)
                action = n.control->action;
            else if (n.handlers.tap)
                action = n.handlers.tap;
        }
        return true;
    });
    if (!action)
        return false;
    action();
    return true;
}

namespace {

bool takesKeyFocus(const LayoutNode& node) {
    if (node.environment.disabled || !node.node->control)
        return false;
    switch (node.node->kind) {
    case Kind::button:
    case Kind::toggle:
    case Kind::picker:
    case Kind::stepper:
    case Kind::slider:
    case Kind::textField:
    case Kind::textEditor: return true;
    default: return false;
    }
}

bool isWithin(const std::string& key, const std::string& ancestor) {
    for (std::string k = key;; k = parentKey(k)) {
        if (k == ancestor)
            return true;
        if (k.empty())
            return false;
    }
}

} // namespace

// The controls that a click could reach, in the order they are laid out: what
// lies under a sheet's dimming is passed over.
bool Scene::moveKeyFocus(int step) {
    update();
    std::vector<std::pair<std::string, Point>> candidates;
    visit(target, [&](const LayoutNode& node) {
        if (node.node->isHidden || node.environment.disabled)
            return false;
        if (takesKeyFocus(node))
            candidates.push_back({node.key, {node.frame.midX(), node.frame.midY()}});
        return true;
    });
    std::vector<std::string> reachable;
    for (const auto& candidate : candidates) {
        const auto path = hitPath(candidate.second);
        if (std::any_of(path.begin(), path.end(), [&](const LayoutNode* n) { return n->key == candidate.first; }))
            reachable.push_back(candidate.first);
    }
    if (reachable.empty())
        return false;
    const auto current = std::find_if(reachable.begin(), reachable.end(),
                                      [&](const std::string& key) { return !keyFocus.empty() && isWithin(keyFocus, key); });
    const int count = int(reachable.size());
    int next = step > 0 ? 0 : count - 1;
    if (current != reachable.end())
        next = ((int(current - reachable.begin()) + step) % count + count) % count;
    const std::string& chosen = reachable[std::size_t(next)];
    const LayoutNode* node = findByKey(target, chosen);
    if (node && (node->node->kind == Kind::textField || node->node->kind == Kind::textEditor)) {
        focusedField_ = chosen;
        focusRequest = {chosen, false};
    } else if (!focusedField_.empty()) {
        focusedField_.clear();
        focusRequest = {std::string(), false}; // the field's editor lets the keyboard go
    }
    keyFocus = chosen;
    needsDisplay();
    return true;
}

const LayoutNode* Scene::focusedMenuPicker() {
    if (keyFocus.empty())
        return nullptr;
    for (std::string k = keyFocus;; k = parentKey(k)) {
        const LayoutNode* node = findByKey(target, k);
        if (node && node->node->kind == Kind::picker && node->node->control &&
            node->node->control->pickerStyle == PickerStyle::menu)
            return node->environment.disabled ? nullptr : node;
        if (k.empty())
            return nullptr;
    }
}

namespace {

// A field's focus props: on the field, or on the modifiers wrapped around it.
const FocusProps* focusPropsOf(const LayoutNode& root, const std::string& fieldKey) {
    for (std::string k = fieldKey;; k = parentKey(k)) {
        const LayoutNode* node = findByKey(root, k);
        if (!node)
            return nullptr;
        if (node->node->focus.isFocused || node->node->focus.selectsAllOnFocus)
            return &node->node->focus;
        if (k != fieldKey && !isWrapper(node->node->kind))
            return nullptr;
        if (k.empty())
            return nullptr;
    }
}

} // namespace

void Scene::fieldFocusChanged(const std::string& key, bool focused) {
    update();
    if (focused == (focusedField_ == key))
        return;
    std::function<void(bool)> report;
    bool selectAll = false;
    if (const FocusProps* props = focusPropsOf(target, key)) {
        selectAll = props->selectsAllOnFocus;
        if (props->onFocusChange && props->isFocused != focused)
            report = props->onFocusChange;
    }
    std::function<void(bool)> blurred;
    if (focused && !focusedField_.empty())
        if (const FocusProps* old = focusPropsOf(target, focusedField_); old && old->onFocusChange && old->isFocused.value_or(false))
            blurred = old->onFocusChange;
    if (focused) {
        focusedField_ = key;
        keyFocus = key;
        if (selectAll)
            allSelected.insert(key);
    } else {
        focusedField_.clear();
        allSelected.erase(key);
        focusRequest.reset();
    }
    if (blurred)
        blurred(false);
    if (report)
        report(focused);
}

void Scene::syncFocus() {
    // A binding that turns true focuses its field; one that turns false while the field has focus lets go.
    std::string wanted;
    bool selectAll = false, release = false;
    visit(target, [&](const LayoutNode& node) {
        if (node.node->kind != Kind::textField && node.node->kind != Kind::textEditor)
            return true;
        const FocusProps* props = focusPropsOf(target, node.key);
        if (!props || !props->isFocused)
            return true;
        if (*props->isFocused && focusedField_ != node.key && wanted.empty()) {
            wanted = node.key;
            selectAll = props->selectsAllOnFocus;
        } else if (!*props->isFocused && focusedField_ == node.key) {
            release = true;
        }
        return true;
    });
    if (!wanted.empty()) {
        focusedField_ = wanted;
        keyFocus = wanted;
        if (selectAll)
            allSelected.insert(wanted);
        focusRequest = {wanted, selectAll};
        needsDisplay();
    } else if (release) {
        allSelected.erase(focusedField_);
        focusRequest = {std::string(), false};
        focusedField_.clear();
        needsDisplay();
    }
}

void Scene::textChanged(const std::string& key, const std::string& text) {
    update();
    allSelected.erase(key);
    if (const LayoutNode* node = findByKey(target, key); node && node->node->control && node->node->control->onText)
        node->node->control->onText(text);
}

void Scene::textSubmitted(const std::string& key) {
    update();
    if (const LayoutNode* node = findByKey(target, key); node && node->node->control && node->node->control->onSubmit)
        node->node->control->onSubmit();
}

// ---- Drops ----------------------------------------------------------------------------------

DropInfo Scene::dropInfo(const LayoutNode& node, Point location, const DragPayload& payload, bool fromScene) const {
    return DropInfo{payload, localPoint(shown(), node, location), modifiers_, fromScene};
}

const LayoutNode* Scene::dropTargetAt(Point location, const DragPayload& payload, bool fromScene) {
    const auto path = hitPath(location);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const auto& drop = (*it)->node->handlers.drop;
        if (!drop || !accepts(*drop, payload) || (*it)->environment.disabled)
            continue;
        if (drop->validate && !drop->validate(dropInfo(**it, location, payload, fromScene)))
            continue;
        return *it;
    }
    return nullptr;
}

void Scene::updateDrop(Point location, const DragPayload& payload, bool fromScene) {
    const LayoutNode* target = payload.type.empty() ? nullptr : dropTargetAt(location, payload, fromScene);
    const std::optional<std::string> key = target ? std::optional(target->key) : std::nullopt;
    // Take every handler before calling any: a handler may change state and rebuild the tree.
    std::function<void(bool)> leave, enter;
    std::function<void(const DropInfo&)> exited, entered;
    std::function<DropOperation(const DropInfo&)> updated;
    std::optional<DropInfo> oldInfo, info;
    if (key != dropTargetKey && dropTargetKey)
        if (const LayoutNode* old = findByKey(shown(), *dropTargetKey); old && old->node->handlers.drop) {
            leave = old->node->handlers.drop->targeted;
            exited = old->node->handlers.drop->exited;
            oldInfo = dropInfo(*old, location, payload, fromScene);
        }
    if (target) {
        info = dropInfo(*target, location, payload, fromScene);
        if (key != dropTargetKey) {
            enter = target->node->handlers.drop->targeted;
            entered = target->node->handlers.drop->entered;
        }
        updated = target->node->handlers.drop->updated;
    }
    dropTargetKey = key;
    if (leave)
        leave(false);
    if (exited)
        exited(*oldInfo);
    if (enter)
        enter(true);
    if (entered)
        entered(*info);
    dropOperation_.reset();
    if (info)
        dropOperation_ = updated ? updated(*info) : DropOperation::copy;
}

bool Scene::dragMoved(Point location, const DragPayload& payload) {
    updateDrop(location, payload, externalDragFromScene);
    return dropOperation_.has_value();
}

bool Scene::drop(Point location, const DragPayload& payload) { return drop(location, payload, externalDragFromScene); }

bool Scene::drop(Point location, const DragPayload& payload, bool fromScene) {
    updateDrop(location, payload, fromScene);
    const std::optional<DropOperation> operation = dropOperation_; // kept: the host tells the source what happened
    const LayoutNode* target = dropTargetKey ? findByKey(shown(), *dropTargetKey) : nullptr;
    std::function<void(bool)> leave;
    std::function<bool(const DropInfo&)> perform;
    std::optional<DropInfo> info;
    if (target && target->node->handlers.drop) {
        leave = target->node->handlers.drop->targeted;
        perform = target->node->handlers.drop->perform;
        info = dropInfo(*target, location, payload, fromScene);
    }
    dropTargetKey.reset();
    if (leave)
        leave(false);
    if (!info || operation == DropOperation::forbidden || !perform)
        return false;
    return perform(*info);
}

void Scene::dragExited() {
    std::function<void(bool)> leave;
    std::function<void(const DropInfo&)> exited;
    std::optional<DropInfo> info;
    if (dropTargetKey)
        if (const LayoutNode* old = findByKey(shown(), *dropTargetKey); old && old->node->handlers.drop) {
            leave = old->node->handlers.drop->targeted;
            exited = old->node->handlers.drop->exited;
            info = DropInfo{dragPayload.value_or(DragPayload{}), {}, modifiers_, externalDragFromScene || dragging};
        }
    dropTargetKey.reset();
    dropOperation_.reset();
    if (leave)
        leave(false);
    if (exited)
        exited(*info);
}

} // namespace harbex::ui
