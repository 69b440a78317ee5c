#include "UI/Qt/Scene.h"

#include "Foundation/MainQueue.h"
#include "Foundation/ObservationTracking.h"
#include "UI/Services.h"
#include "UI/State.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui {

namespace {

constexpr double doubleTapInterval = 0.3; // seconds
constexpr double dragThreshold = 4;       // points the pointer moves before a press becomes a drag

double mix(double a, double b, double t) { return a + (b - a) * t; }

Rect mix(const Rect& a, const Rect& b, double t) {
    return {mix(a.minX(), b.minX(), t), mix(a.minY(), b.minY(), t), mix(a.width(), b.width(), t), mix(a.height(), b.height(), t)};
}

void index(const LayoutNode& node, std::map<std::string, const LayoutNode*>& out) {
    out[node.key] = &node;
    for (const LayoutNode& child : node.children)
        index(child, out);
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
    if (!transition.moveFrom)
        return frame;
    switch (*transition.moveFrom) {
    case Edge::leading: return frame.offsetBy(container.minX() - frame.maxX(), 0);
    case Edge::trailing: return frame.offsetBy(container.maxX() - frame.minX(), 0);
    case Edge::top: return frame.offsetBy(0, container.minY() - frame.maxY());
    case Edge::bottom: return frame.offsetBy(0, container.maxY() - frame.minY());
    }
    return frame;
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

using Look = Scene::Look;

Look lookOf(const LayoutNode& ln) {
    const Node& n = *ln.node;
    const Decoration& d = n.decoration;
    Look look;
    look.frame = ln.frame;
    look.opacity = d.opacity * ln.animatedOpacity;
    look.scale = d.scale * ln.animatedScale;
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
    look.rotation = mix(a.rotation, b.rotation, t);
    look.blur = std::max(0.0, mix(a.blur, b.blur, t));
    look.shadow = mix(a.shadow, b.shadow, t);
    look.foreground = mix(a.foreground, b.foreground, t);
    look.fill = mix(a.fill, b.fill, t);
    look.stroke = mix(a.stroke, b.stroke, t);
    return look;
}

bool same(const Look& a, const Look& b) {
    return a.frame == b.frame && a.opacity == b.opacity && a.scale == b.scale && a.rotation == b.rotation &&
           a.blur == b.blur && sameShadow(a.shadow, b.shadow) && a.foreground == b.foreground && a.fill == b.fill &&
           a.stroke == b.stroke;
}

// With reduce motion, what moves gets there at once; fades and colours still animate.
void holdStill(Look& from, const Look& to) {
    from.frame = to.frame;
    from.scale = to.scale;
    from.rotation = to.rotation;
}

Transition calmed(const Transition& transition) {
    if (transition.scale == 1 && !transition.moveFrom)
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
    layoutDirty = true;
}

void Scene::relayout() {
    layoutDirty = false;
    LayoutState state;
    state.scrollOffset = [this](const std::string& key) { return scrollOffset(key); };
    target = ui::layout(root, size_, state);
}

void Scene::update() {
    if (!dirty && !layoutDirty)
        return;
    const bool rebuilt = dirty;
    // The laid-out trees point into the views: keep the old ones until the new layout has replaced them.
    const View previousRoot = root;
    const LayoutNode previous = presented.node ? presented : LayoutNode{};
    const LayoutNode previousTarget = std::move(target);
    if (dirty)
        rebuild();
    relayout();
    std::optional<Animation> transaction = std::exchange(pendingAnimation, std::nullopt);
    if (rebuilt || transaction)
        startAnimations(previous, previousTarget, previousRoot, transaction);
    rebuildPresentation();
}

const LayoutNode& Scene::layout() {
    update();
    return target;
}

const LayoutNode& Scene::presentation() {
    update();
    return presented;
}

void Scene::startAnimations(const LayoutNode& previous, const LayoutNode& previousTarget, const View& previousRoot,
                            std::optional<Animation> transaction) {
    // `before` is what was on screen (leaving nodes included), `wanted` what the last layout asked for.
    std::map<std::string, const LayoutNode*> before, wanted, after;
    if (previous.node)
        index(previous, before);
    if (previousTarget.node)
        index(previousTarget, wanted);
    index(target, after);
    std::vector<std::function<void()>> appeared, disappeared;
    auto reduces = [&](const LayoutNode& node) { return reduceMotion_ || node.environment.reduceMotion; };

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

    for (const auto& [key, node] : before) {
        if (after.count(key))
            continue;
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
    if (!recolours && look.opacity == opacity && look.scale == scale && look.rotation == d.rotationDegrees &&
        look.blur == d.blurRadius && sameShadow(look.shadow, d.shadow))
        return;
    // The renderer draws what the node says: give it a copy that says the animated values.
    auto copy = std::make_shared<Node>(n);
    copy->decoration.opacity = look.opacity;
    copy->decoration.scale = look.scale;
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

void Scene::rebuildPresentation() {
    presented = target;
    presentedCopies.clear();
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
}

void Scene::advance(double seconds) {
    // Changes made since the last frame start their animations now, before time moves on.
    update();
    clock += seconds;
    const bool animating = isAnimating();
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
    else if (animating || isAnimating())
        rebuildPresentation();
    if (animating || isAnimating())
        needsDisplay();
}

std::vector<const LayoutNode*> Scene::hitPath(Point location) {
    update();
    std::vector<const LayoutNode*> best;
    std::vector<const LayoutNode*> path;
    std::function<bool(const LayoutNode&)> search = [&](const LayoutNode& node) {
        const Node& n = *node.node;
        if (n.isHidden || !n.hitTesting || n.decoration.opacity * node.animatedOpacity <= 0.001 || n.kind == Kind::empty)
            return false;
        const bool inside = node.frame.contains(location);
        if (!inside && (n.decoration.clips || n.decoration.clipShape))
            return false;
        path.push_back(&node);
        // Front to back: later children are drawn above earlier ones.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            if (search(*it))
                return true;
        const bool takesHits = inside && n.kind != Kind::spacer && n.kind != Kind::zstack && n.kind != Kind::vstack &&
                               n.kind != Kind::hstack && n.kind != Kind::padding && n.kind != Kind::frame &&
                               n.kind != Kind::grid && n.kind != Kind::offset && n.kind != Kind::position &&
                               n.kind != Kind::background && n.kind != Kind::overlay && n.kind != Kind::fixedSize;
        // Containers take hits only where they handle them themselves (a tappable stack's gaps).
        if (takesHits || (inside && (n.handlers.any() || !n.tooltip.empty()))) {
            best = path;
            return true;
        }
        path.pop_back();
        return false;
    };
    search(presentation());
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
    std::map<std::string, const LayoutNode*> shown;
    index(presented, shown);
    for (const std::string& key : hoveredKeys)
        if (std::find(now.begin(), now.end(), key) == now.end())
            if (const auto found = shown.find(key); found != shown.end() && found->second->node->handlers.hover)
                exits.push_back(found->second->node->handlers.hover);
    for (const std::string& key : now)
        if (std::find(hoveredKeys.begin(), hoveredKeys.end(), key) == hoveredKeys.end())
            enters.push_back(handlers[key]);
    hoveredKeys = now;
    for (auto& exit : exits)
        exit(false);
    for (auto& enter : enters)
        enter(true);
}

void Scene::pointerMoved(Point location) {
    if (!pressed.empty() && !dragging) {
        const double distance = std::hypot(location.x - pressLocation.x, location.y - pressLocation.y);
        if (distance >= dragThreshold) {
            const auto path = hitPath(pressLocation);
            for (auto it = path.rbegin(); it != path.rend(); ++it)
                if ((*it)->node->handlers.drag && !(*it)->environment.disabled) {
                    dragging = true;
                    dragPayload = (*it)->node->handlers.drag();
                    break;
                }
            if (!dragging && !path.empty() && path.back()->node->kind == Kind::slider)
                runTap(path, location);
        }
    }
    if (dragging && dragPayload) {
        setDropTarget(dropTargetAt(location, dragPayload->type));
        if (!Rect({0, 0}, size_).contains(location) && onExternalDrag) {
            const DragPayload payload = *dragPayload;
            dragging = false;
            dragPayload.reset();
            pressed.clear();
            setDropTarget(nullptr);
            onExternalDrag(payload);
        }
        return;
    }
    updateHover(hitPath(location));
}

void Scene::pointerExited() {
    updateHover({});
    setDropTarget(nullptr);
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
    pressed = path.back()->key;
    pressLocation = location;
    pressTime = clock;
    longPressFired = false;
    dragging = false;
    needsDisplay();
}

void Scene::pointerUp(Point location) {
    if (pressed.empty())
        return;
    const std::string wasPressed = std::exchange(pressed, std::string());
    needsDisplay();
    if (dragging) {
        dragging = false;
        const std::optional<DragPayload> payload = std::exchange(dragPayload, std::nullopt);
        const LayoutNode* target = payload ? dropTargetAt(location, payload->type) : nullptr;
        setDropTarget(nullptr);
        if (target && payload)
            target->node->handlers.drop->perform(DropInfo{*payload, {location.x - target->frame.minX(), location.y - target->frame.minY()}});
        return;
    }
    if (longPressFired)
        return;
    const auto path = hitPath(location);
    if (path.empty() || path.back()->key != wasPressed)
        return; // released outside what was pressed: no tap
    runTap(path, location);
}

void Scene::runTap(const std::vector<const LayoutNode*>& path, Point location) {
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const LayoutNode& ln = **it;
        const Node& n = *ln.node;
        if (ln.environment.disabled)
            return;
        if (n.control) {
            const ControlProps& c = *n.control;
            const Rect& f = ln.frame;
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
                    std::vector<MenuItem> items;
                    for (std::size_t i = 0; i < c.options.size(); ++i) {
                        auto onSelect = c.onSelect;
                        items.push_back(MenuItem{c.options[i], [onSelect, i] {
                                                     if (onSelect)
                                                         onSelect(int(i));
                                                 }}.checked(int(i) == c.selection));
                    }
                    showMenu(items, {f.minX(), f.maxY()});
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

void Scene::scroll(Point location, double dx, double dy) {
    const auto path = hitPath(location);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const LayoutNode& ln = **it;
        if (ln.node->handlers.scroll) {
            ln.node->handlers.scroll(dx, dy);
            return;
        }
        if (ln.node->kind == Kind::scroll) {
            const Point offset = ln.contentOffset;
            const double maxX = std::max(0.0, ln.contentSize.width - ln.frame.width());
            const double maxY = std::max(0.0, ln.contentSize.height - ln.frame.height());
            scrollOffsets[ln.key] = {std::clamp(offset.x + dx, 0.0, maxX), std::clamp(offset.y + dy, 0.0, maxY)};
            layoutDirty = true;
            needsDisplay();
            return;
        }
    }
}

bool Scene::keyPressed(const KeyboardShortcut& shortcut) {
    update();
    std::function<void()> action;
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

void Scene::textChanged(const std::string& key, const std::string& text) {
    update();
    if (const LayoutNode* node = findByKey(target, key); node && node->node->control && node->node->control->onText)
        node->node->control->onText(text);
}

void Scene::textSubmitted(const std::string& key) {
    update();
    if (const LayoutNode* node = findByKey(target, key); node && node->node->control && node->node->control->onSubmit)
        node->node->control->onSubmit();
}

const LayoutNode* Scene::dropTargetAt(Point location, const std::string& type) {
    const auto path = hitPath(location);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const auto& drop = (*it)->node->handlers.drop;
        if (drop && std::find(drop->types.begin(), drop->types.end(), type) != drop->types.end() && !(*it)->environment.disabled)
            return *it;
    }
    return nullptr;
}

void Scene::setDropTarget(const LayoutNode* target) {
    const std::string key = target ? target->key : std::string();
    if (key == dropTargetKey)
        return;
    std::function<void(bool)> leave, enter;
    if (!dropTargetKey.empty())
        if (const LayoutNode* old = findByKey(presented, dropTargetKey); old && old->node->handlers.drop)
            leave = old->node->handlers.drop->targeted;
    if (target)
        enter = target->node->handlers.drop->targeted;
    dropTargetKey = key;
    if (leave)
        leave(false);
    if (enter)
        enter(true);
}

bool Scene::dragMoved(Point location, const DragPayload& payload) {
    const LayoutNode* target = dropTargetAt(location, payload.type);
    setDropTarget(target);
    return target != nullptr;
}

bool Scene::drop(Point location, const DragPayload& payload) {
    const LayoutNode* target = dropTargetAt(location, payload.type);
    setDropTarget(nullptr);
    if (!target)
        return false;
    return target->node->handlers.drop->perform(DropInfo{payload, {location.x - target->frame.minX(), location.y - target->frame.minY()}});
}

void Scene::dragExited() { setDropTarget(nullptr); }

} // namespace harbex::ui
