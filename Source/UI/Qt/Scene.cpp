#include "UI/Qt/Scene.h"

#include "Foundation/MainQueue.h"
#include "Foundation/ObservationTracking.h"
#include "UI/Qt/DrawnGeometry.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/SceneTree.h"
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

void Scene::scrollOffsetsChanged() {
    layoutDirty = true;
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
    state.scrollOffset = [this](const std::string& key) { return scrolls.offset(key); };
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
    const bool showedTarget = animator.showsTarget();
    const LayoutNode previous = animator.takePresented();
    const LayoutNode previousTarget = std::move(target);
    if (dirty)
        rebuild();
    relayout();
    std::optional<Animation> transaction = std::exchange(pendingAnimation, std::nullopt);
    scrolls.applyPositions(transaction);
    if (layoutDirty)
        relayout();
    if (rebuilt || transaction)
        animator.start(showedTarget ? previousTarget : previous, previousTarget, previousRoot, transaction, target, size_, clock,
                       reduceMotion_);
    rebuildPresentation();
    syncFocus();
    scrolls.reportGeometry();
}

const LayoutNode& Scene::layout() {
    update();
    return target;
}

const LayoutNode& Scene::presentation() {
    update();
    return shown();
}

void Scene::advance(double seconds) {
    // Changes made since the last frame start their animations now, before time moves on.
    update();
    clock += seconds;
    scrolls.advance();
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

Point Scene::scrollOffset(const std::string& key) const { return scrolls.offset(key); }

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


bool accepts(const DropTarget& drop, const DragPayload& payload) {
    return std::find(drop.types.begin(), drop.types.end(), payload.type) != drop.types.end();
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

void Scene::scroll(Point location, const ScrollEvent& event) { scrolls.scroll(location, event); }

std::vector<const LayoutNode*> Scene::visibleChildren(const std::string& scrollKey) { return scrolls.visibleChildren(scrollKey); }

ScrollGeometry Scene::scrollGeometry(const std::string& scrollKey) { return scrolls.geometry(scrollKey); }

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
