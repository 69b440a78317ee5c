#include "UI/Qt/Scene.h"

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

void Scene::rebuild() {
    dirty = false;
    subscriptions.clear();
    std::weak_ptr<bool> weakAlive = alive;
    subscriptions = ObservationTracking::track([&] {
                                                   StateStore::Building building(states.get());
                                                   root = body ? body() : EmptyView();
                                               },
                                               [this, weakAlive] {
                                                   if (auto isAlive = weakAlive.lock(); isAlive && *isAlive)
                                                       invalidate();
                                               });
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
    if (dirty)
        rebuild();
    relayout();
    std::optional<Animation> transaction = std::exchange(pendingAnimation, std::nullopt);
    if (rebuilt || transaction)
        startAnimations(previous, previousRoot, transaction);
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

void Scene::startAnimations(const LayoutNode& previous, const View& previousRoot, std::optional<Animation> transaction) {
    std::map<std::string, const LayoutNode*> before, after;
    if (previous.node)
        index(previous, before);
    index(target, after);
    std::vector<std::function<void()>> appeared, disappeared;

    // Per subtree: the transaction's animation, or one of an `.animation(…, value)` whose value changed.
    std::function<void(const LayoutNode&, std::optional<Animation>)> walk = [&](const LayoutNode& node,
                                                                                 std::optional<Animation> active) {
        const Node& n = *node.node;
        const auto old = before.find(node.key);
        if (n.animation && old != before.end() && old->second->node->animationValue != n.animationValue)
            active = n.animation;
        if (old == before.end()) {
            visit(node, [&](const LayoutNode& inner) {
                if (inner.node->handlers.appear)
                    appeared.push_back(inner.node->handlers.appear);
                return true;
            });
            const bool parentExisted = before.count(parentKey(node.key)) > 0;
            if (active && parentExisted && previous.node) {
                const Transition transition = n.transition.value_or(Transition::fade());
                const auto parent = after.find(parentKey(node.key));
                const Rect container = parent != after.end() ? parent->second->frame : Rect{{0, 0}, size_};
                animations[node.key] = {hiddenFrame(transition, node.frame, container), transition.opacity, transition.scale,
                                        node.frame, 1, 1, *active, clock};
            }
            return; // a new subtree appears as one piece
        }
        if (active) {
            // Start from what is on screen now, so that an interrupted animation continues smoothly.
            const LayoutNode* shown = old->second;
            if (shown->frame != node.frame || shown->animatedOpacity != 1 || shown->animatedScale != 1)
                animations[node.key] = {shown->frame, shown->animatedOpacity, shown->animatedScale, node.frame, 1, 1,
                                        *active, clock};
        } else {
            animations.erase(node.key);
        }
        for (const LayoutNode& child : node.children)
            walk(child, active);
    };
    walk(target, transaction);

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
        std::optional<Animation> active = transaction;
        if (!active) {
            // A removal animates when an ancestor's `.animation(…, value)` changed.
            for (std::string k = parent; !active; k = parentKey(k)) {
                if (const auto a = after.find(k); a != after.end() && a->second->node->animation) {
                    const auto b = before.find(k);
                    if (b != before.end() && b->second->node->animationValue != a->second->node->animationValue)
                        active = a->second->node->animation;
                }
                if (k.empty())
                    break;
            }
        }
        if (!active)
            continue;
        const Transition transition = node->node->transition.value_or(Transition::fade());
        const auto p = after.find(parent);
        const Rect container = p != after.end() ? p->second->frame : Rect{{0, 0}, size_};
        std::size_t position = 0;
        if (const auto b = before.find(parent); b != before.end())
            for (std::size_t i = 0; i < b->second->children.size(); ++i)
                if (b->second->children[i].key == key)
                    position = i;
        Ghost ghost{*node, parent, position,
                    {node->frame, node->animatedOpacity, node->animatedScale, hiddenFrame(transition, node->frame, container),
                     transition.opacity, transition.scale, *active, clock},
                    previousRoot};
        ghosts.erase(std::remove_if(ghosts.begin(), ghosts.end(), [&](const Ghost& g) { return g.subtree.key == key; }),
                     ghosts.end());
        ghosts.push_back(std::move(ghost));
    }
    // Handlers run after the tree is settled: they may change state and invalidate us again.
    for (auto& action : appeared)
        action();
    for (auto& action : disappeared)
        action();
}

void Scene::rebuildPresentation() {
    presented = target;
    for (auto it = animations.begin(); it != animations.end();) {
        const Motion& m = it->second;
        const double elapsed = clock - m.start;
        if (elapsed >= m.animation.settleTime()) {
            it = animations.erase(it);
            continue;
        }
        const double t = m.animation.progress(elapsed);
        if (LayoutNode* node = findMutable(presented, it->first)) {
            const Rect frame = mix(m.fromFrame, m.toFrame, t);
            // Children lay out relative to their parent: carry them along, their own motions add on top.
            const double dx = frame.minX() - node->frame.minX(), dy = frame.minY() - node->frame.minY();
            for (LayoutNode& child : node->children)
                if (!animations.count(child.key))
                    shift(child, dx, dy);
            node->frame = frame;
            node->animatedOpacity = std::clamp(mix(m.fromOpacity, m.toOpacity, t), 0.0, 1.0);
            node->animatedScale = std::max(0.0, mix(m.fromScale, m.toScale, t));
        }
        ++it;
    }
    for (auto it = ghosts.begin(); it != ghosts.end();) {
        const Motion& m = it->motion;
        const double elapsed = clock - m.start;
        if (elapsed >= m.animation.settleTime()) {
            it = ghosts.erase(it);
            continue;
        }
        const double t = m.animation.progress(elapsed);
        LayoutNode ghost = it->subtree;
        const Rect frame = mix(m.fromFrame, m.toFrame, t);
        shift(ghost, frame.minX() - ghost.frame.minX(), frame.minY() - ghost.frame.minY());
        ghost.animatedOpacity = std::clamp(mix(m.fromOpacity, m.toOpacity, t), 0.0, 1.0);
        ghost.animatedScale = std::max(0.0, mix(m.fromScale, m.toScale, t));
        if (LayoutNode* parent = findMutable(presented, it->parentKey)) {
            const std::size_t at = std::min(it->index, parent->children.size());
            parent->children.insert(parent->children.begin() + std::ptrdiff_t(at), std::move(ghost));
        }
        ++it;
    }
}

void Scene::advance(double seconds) {
    // Changes made since the last frame start their animations now, before time moves on.
    update();
    clock += seconds;
    const bool animating = isAnimating();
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
    if (animating || isAnimating()) {
        rebuildPresentation();
        needsDisplay();
    }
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
