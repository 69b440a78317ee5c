/*
 * Turns pointer events in scene coordinates into hovers, taps, long presses, gestures, drags and
 * drops on the laid-out nodes. `pointerDown` records a press by key, `pointerMoved` may turn it
 * into a drag or a gesture, and `pointerUp` ends whichever it became, or taps. Nodes are
 * remembered by key and looked up again, because a handler may rebuild the tree and free them. For
 * the same reason handlers are mostly copied, and state updated, before a call. Drags from this
 * scene and from outside share `updateDrop`, which keeps the current target and its operation.
 */
#include "UI/Qt/PointerRouter.h"

#include "UI/PickerMenu.h"
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/SceneTree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <utility>

namespace harbex::ui {

namespace {

constexpr double doubleTapInterval = 0.3; // seconds
constexpr double dragThreshold = 4;       // points the pointer moves before a press becomes a drag
// What a press on the root itself records: the root's key is empty, and an empty key means no press.
// No node has this key, and the root is its only ancestor.
const std::string rootPress = "/";

bool isControl(Kind kind) {
    switch (kind) {
    case Kind::button:
    case Kind::toggle:
    case Kind::slider:
    case Kind::picker:
    case Kind::stepper:
    case Kind::textField:
    case Kind::textEditor: return true;
    default: return false;
    }
}

// Types match by plain equality; a target that lists no types accepts nothing.
bool accepts(const DropTarget& drop, const DragPayload& payload) {
    return std::find(drop.types.begin(), drop.types.end(), payload.type) != drop.types.end();
}

} // namespace

// Takes a path that runs from the root to the deepest node, so a deeper node's tooltip and cursor
// replace those of its ancestors. An empty path clears the tooltip, resets the cursor and leaves
// every hovered node.
void PointerRouter::updateHover(const std::vector<const LayoutNode*>& path) {
    tooltip_.clear();
    tooltipFrame_ = {};
    cursor_ = Cursor::arrow;
    // The nodes that hear the hover, in a list kept from move to move: a pointer moving within
    // what it hovers (along one tile of a bar) changes nothing and makes nothing.
    hovering.clear();
    for (const LayoutNode* node : path) {
        if (node->node->handlers->hover)
            hovering.push_back(node);
        if (!node->node->tooltip.empty()) {
            tooltip_ = node->node->tooltip;
            tooltipFrame_ = node->frame;
            tooltipScheme_ = node->environment.scheme;
        }
        if (node->node->cursorShape)
            cursor_ = *node->node->cursorShape;
        // Comes after `cursorShape`, so a text field shows the text cursor even where it names
        // another shape itself.
        if (node->node->kind == Kind::textField || node->node->kind == Kind::textEditor)
            cursor_ = Cursor::iBeam;
    }
    // Tooltip and cursor are already up to date here; only the hover handlers are spared when the
    // same keys are hovered in the same order.
    if (std::equal(hovering.begin(), hovering.end(), hoveredKeys.begin(), hoveredKeys.end(),
                   [](const LayoutNode* node, const std::string& key) { return node->key == key; }))
        return;
    std::vector<std::string> now;
    std::map<std::string, std::function<void(bool)>> handlers;
    for (const LayoutNode* node : hovering) {
        now.push_back(node->key);
        handlers[node->key] = node->node->handlers->hover;
    }
    // Find the old handlers before calling any: a handler may change state and rebuild the tree.
    std::vector<std::function<void(bool)>> exits, enters;
    // Going from hovered keys a, b to a, c calls b with false and c with true, while a hears
    // nothing. A node that has left the tree can't be found and gets no exit call.
    for (const std::string& key : hoveredKeys)
        if (std::find(now.begin(), now.end(), key) == now.end())
            if (const LayoutNode* found = findByKey(scene.shown(), key); found && found->node->handlers->hover)
                exits.push_back(found->node->handlers->hover);
    for (const std::string& key : now)
        if (std::find(hoveredKeys.begin(), hoveredKeys.end(), key) == hoveredKeys.end())
            enters.push_back(handlers[key]);
    // Stored before the handlers run, so that a hover update made from inside one compares with
    // the new list and doesn't repeat these calls.
    hoveredKeys = now;
    for (auto& exit : exits)
        exit(false);
    for (auto& enter : enters)
        enter(true);
}

// A press that has not yet become anything is tested for a drag or a gesture first; a running
// gesture takes the move for itself, then a running drag does, and what remains updates the hover.
void PointerRouter::pointerMoved(Point location) {
    lastLocation = location;
    if (!pressed.empty() && !dragging && gestureKey.empty()) {
        const double distance = std::hypot(location.x - pressLocation.x, location.y - pressLocation.y);
        // The path under the press, not under the pointer now: what was pressed decides what is
        // dragged, even if the pointer has already left it.
        const auto path = scene.hitPath(pressLocation);
        // A press on a control is the control's: its own drag (a modifier on it) may take the press,
        // a container's gesture around it (a window moved by its background) never does.
        bool onControl = false, pastControl = false;
        for (auto it = path.rbegin(); it != path.rend(); ++it) {
            const LayoutNode& ln = **it;
            const Handlers& h = *ln.node->handlers;
            // Wrappers around a control still count as part of it. With a button in a wrapper in a
            // container, the walk outwards sets `onControl` at the button, leaves `pastControl`
            // unset at the wrapper and sets it at the container, whose gesture then ends the
            // search.
            if (onControl && !isWrapper(ln.node->kind))
                pastControl = true;
            if (isControl(ln.node->kind))
                onControl = true;
            if (pastControl && h.dragGesture && !h.drag)
                break;
            // A disabled node, or one with neither handler, leaves the press to the nodes around
            // it.
            if (ln.environment.disabled || (!h.drag && !h.dragGesture))
                continue;
            // Where a node has both, the drag wins once the pointer is four points away; the
            // gesture starts at its own `dragGestureDistance`.
            if (h.drag && distance >= dragThreshold) {
                dragging = true;
                dragPayload = h.drag();
                Size previewSize = ln.frame.size;
                // The preview is laid out with the dragged node's size as its proposal; without a
                // preview of its own the drag keeps the node's size.
                if (h.dragPreview)
                    previewSize =
                        sizeThatFits(View(h.dragPreview), {ln.frame.width(), ln.frame.height()}, ln.environment);
                activeDrag_ = ActiveDrag{*dragPayload, h.dragPreview, previewSize, location};
            } else if (h.dragGesture && distance >= h.dragGestureDistance) {
                gestureKey = ln.key;
                gestureStart = pressLocation;
                const auto action = h.dragGesture;
                action(DragGestureValue{DragGestureValue::Phase::began, localPoint(scene.shown(), ln, pressLocation),
                                        localPoint(scene.shown(), ln, location), pressLocation, location, modifiers_});
            }
            // The innermost node that can drag decides alone: while the pointer has not moved far
            // enough for it, the nodes around it don't get a turn.
            break;
        }
        // A slider follows the pointer by being tapped again on each move. The path is the
        // press's, so it goes on following outside its frame, and neither `dragging` nor
        // `gestureKey` is set, so the next move comes here again.
        if (!dragging && gestureKey.empty() && distance >= dragThreshold && !path.empty() &&
            path.back()->node->kind == Kind::slider)
            runTap(path, location);
        if (!gestureKey.empty())
            return;
    } else if (!gestureKey.empty()) {
        // Brings the layout up to date first, so the local points are worked out from where the
        // node lies now. If the node is gone, the gesture goes on silently until the release.
        scene.update();
        if (const LayoutNode* node = findByKey(scene.laidOut(), gestureKey);
            node && node->node->handlers->dragGesture) {
            const auto action = node->node->handlers->dragGesture;
            action(DragGestureValue{DragGestureValue::Phase::changed, localPoint(scene.laidOut(), *node, gestureStart),
                                    localPoint(scene.laidOut(), *node, location), gestureStart, location, modifiers_});
        }
        return;
    }
    if (dragging && dragPayload) {
        activeDrag_->location = location;
        scene.needsDisplay();
        if (!Rect({0, 0}, scene.size()).contains(location) && scene.handsDragsOut()) {
            // Leaving the window: the system carries the drag on; our own targets hear of it as it comes back.
            updateDrop(location, DragPayload{}, true);
            const DragPayload payload = *dragPayload;
            // The press ends here, before the host takes over: with `pressed` empty, a later
            // `pointerUp` returns at once and can't drop the payload a second time.
            dragging = false;
            dragPayload.reset();
            pressed.clear();
            // While the host carries the drag, `dragMoved` and `drop` may be called from within
            // `handDragOut`; the flag lets targets learn that the payload came from this scene.
            externalDragFromScene = true;
            scene.handDragOut(payload); // the host takes the preview from activeDrag()
            externalDragFromScene = false;
            activeDrag_.reset();
            return;
        }
        updateDrop(location, *dragPayload, true);
        return;
    }
    updateHover(scene.hitPath(location));
}

// Finds the hover again for a pointer that stayed still while the nodes under it moved. During a
// press, drag or gesture it is left alone.
void PointerRouter::nodesMoved() {
    if (lastLocation && pressed.empty() && !dragging && gestureKey.empty())
        updateHover(scene.hitPath(*lastLocation));
}

void PointerRouter::pointerExited() {
    lastLocation.reset();
    updateHover({});
    // The scene's own drag keeps its target when the pointer leaves, since it is still running; a
    // drag from outside is over for this scene.
    if (!dragging)
        dragExited();
}

// The secondary button opens the innermost enabled context menu and records no press. Other
// buttons record what was pressed and when; nothing is tapped before the release.
void PointerRouter::pointerDown(Point location, PointerButton button) {
    const auto path = scene.hitPath(location);
    if (button == PointerButton::secondary) {
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            if ((*it)->node->handlers->contextMenu && !(*it)->environment.disabled) {
                scene.showMenu((*it)->node->handlers->contextMenu(), location);
                return;
            }
        return;
    }
    if (path.empty())
        return;
    // An empty `pressed` means no press in every other method, so the root's empty key is replaced
    // by `rootPress`.
    pressed = path.back()->key.empty() ? rootPress : path.back()->key.str();
    pressRestyles = false;
    // A press on a button's label presses the button: it shows its pressed look, and a release anywhere on it taps.
    // (A button that is a whole window has the root's empty key: the press stays where it landed, unstyled.)
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if ((*it)->node->kind == Kind::button) {
            // Only the nearest button counts. If it is disabled, the press stays on the deepest
            // node and no button further out takes it.
            if (!(*it)->environment.disabled && !(*it)->key.empty()) {
                pressed = (*it)->key;
                pressRestyles = (*it)->node->control && (*it)->node->control->pressedLook;
            }
            break;
        }
    if (pressRestyles)
        scene.invalidate(); // built again, so that an `.animation` on the pressed state animates the change
    pressLocation = location;
    pressTime = scene.time();
    longPressFired = false;
    dragging = false;
    gestureKey.clear();
    scene.focusPressed(pressed, *path.back());
    scene.needsDisplay();
}

void PointerRouter::pointerUp(Point location) {
    if (pressed.empty())
        return;
    // Cleared before any handler runs, so that code called from one sees no press; the copy is
    // kept for the tap test below.
    const std::string wasPressed = std::exchange(pressed, std::string());
    if (std::exchange(pressRestyles, false))
        scene.invalidate();
    scene.needsDisplay();
    if (!gestureKey.empty()) {
        // The key is taken out before the handler is called, so the gesture has ended by the time
        // it hears so. A release after a gesture never taps.
        scene.update();
        const std::string key = std::exchange(gestureKey, std::string());
        if (const LayoutNode* node = findByKey(scene.laidOut(), key); node && node->node->handlers->dragGesture) {
            const auto action = node->node->handlers->dragGesture;
            action(DragGestureValue{DragGestureValue::Phase::ended, localPoint(scene.laidOut(), *node, gestureStart),
                                    localPoint(scene.laidOut(), *node, location), gestureStart, location, modifiers_});
        }
        return;
    }
    if (dragging) {
        // Copied first, because `endDrag` clears the payload. The drop then runs with the drag
        // already over.
        const std::optional<DragPayload> payload = dragPayload;
        endDrag();
        if (payload)
            drop(location, *payload, true);
        return;
    }
    // `advance` has already answered this press with its long press, so the release does nothing
    // more.
    if (longPressFired)
        return;
    const auto path = scene.hitPath(location);
    // The pressed node must be somewhere on the path under the release, not necessarily deepest:
    // pressing a button's label and releasing on its edge still taps it. A press on the root
    // matches by its empty key.
    if (std::none_of(path.begin(), path.end(), [&](const LayoutNode* node) {
            return node->key == wasPressed || (wasPressed == rootPress && node->key.empty());
        }))
        return; // released outside what was pressed: no tap
    runTap(path, location);
}

// Leaves the drop target alone: `drop`, which follows in `pointerUp`, still has to tell it.
void PointerRouter::endDrag() {
    dragging = false;
    dragPayload.reset();
    activeDrag_.reset();
}

// Each handler runs from a copy of its own: an action that opens a modal panel lets the application's
// events run meanwhile, which may build the tree again and free the node, and with it the closure and
// what it captured, while the action still runs.
void PointerRouter::runTap(const std::vector<const LayoutNode*>& path, Point sceneLocation) {
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const LayoutNode& ln = **it;
        const Node& n = *ln.node;
        // A disabled node swallows the tap; nothing around it gets it either.
        if (ln.environment.disabled)
            return;
        if (n.control) {
            const ControlProps& c = *n.control;
            // `it.base()` points just past this node, so the range given to `undrawnPoint` runs
            // from the root up to and including it.
            const Rect& f = ln.frame;
            // Where on the control, in its own coordinates (a scaled control is pressed where it is drawn).
            const Point location = undrawnPoint({path.begin(), it.base()}, sceneLocation).value_or(sceneLocation);
            switch (n.kind) {
            case Kind::button:
                if (const auto action = c.action)
                    action();
                else if (n.handlers->contextMenu) // a menu button: its menu opens below it
                    scene.showMenu(n.handlers->contextMenu(), {f.minX(), f.maxY()});
                return;
            case Kind::toggle:
                if (const auto toggle = c.onToggle)
                    toggle(!c.isOn);
                return;
            case Kind::slider: {
                const double fraction = SliderGeometry::fraction(f, location.x);
                double value = c.minimum + fraction * (c.maximum - c.minimum);
                // Steps count from the minimum, and the clamp below is needed because rounding can
                // pass the maximum: from 0 to 10 in steps of 4, a press at the far end gives 2.5
                // steps, rounded to 3, so 12, which is clamped to 10.
                if (c.step > 0)
                    value = c.minimum + std::round((value - c.minimum) / c.step) * c.step;
                if (const auto set = c.onValue)
                    set(std::clamp(value, c.minimum, c.maximum));
                return;
            }
            case Kind::picker: {
                if (c.pickerStyle == PickerStyle::menu) {
                    // Opens at the picker's lower left corner; the choice is made in the menu, so
                    // `onSelect` is not called here.
                    scene.showMenu(pickerMenu(c), {f.minX(), f.maxY()});
                    return;
                }
                if (c.options.empty() || !c.onSelect)
                    return;
                const auto select = c.onSelect;
                select(PickerGeometry::segmentAt(f, c.options.size(), location.x));
                return;
            }
            case Kind::stepper: {
                const StepperGeometry::Part part = StepperGeometry::partAt(f, location.x);
                // A press on neither part yields an empty function and does nothing, but still
                // ends the tap.
                const auto step = part == StepperGeometry::Part::plus    ? c.onIncrement
                                  : part == StepperGeometry::Part::minus ? c.onDecrement
                                                                         : std::function<void()>();
                if (step)
                    step();
                return;
            }
            default: break;
            }
        }
        // The first tap runs `tap` at once, without waiting for a second. A second on the same
        // node within 0.3 seconds runs `doubleTap` in its place.
        if (n.handlers->doubleTap && lastTapKey == ln.key && scene.time() - lastTapTime <= doubleTapInterval) {
            lastTapKey.clear();
            const auto doubleTap = n.handlers->doubleTap;
            doubleTap();
            return;
        }
        if (n.handlers->tap || n.handlers->doubleTap) {
            // Recorded even for a node with only `doubleTap`, whose first tap does nothing else
            // but still keeps outer nodes from getting it.
            lastTapKey = ln.key;
            lastTapTime = scene.time();
            if (const auto tap = n.handlers->tap)
                tap();
            return;
        }
    }
}

// ---- Drops ----------------------------------------------------------------------------------

DropInfo PointerRouter::dropInfo(const LayoutNode& node, Point location, const DragPayload& payload,
                                 bool fromScene) const {
    return DropInfo{payload, localPoint(scene.shown(), node, location), modifiers_, fromScene};
}

// The innermost target that is enabled, lists the payload's type and passes its own `validate`.
// One that refuses is passed over, so a target around it may still take the drop.
const LayoutNode* PointerRouter::dropTargetAt(Point location, const DragPayload& payload, bool fromScene) {
    const auto path = scene.hitPath(location);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const auto& drop = (*it)->node->handlers->drop;
        if (!drop || !accepts(*drop, payload) || (*it)->environment.disabled)
            continue;
        if (drop->validate && !drop->validate(dropInfo(**it, location, payload, fromScene)))
            continue;
        return *it;
    }
    return nullptr;
}

void PointerRouter::updateDrop(Point location, const DragPayload& payload, bool fromScene) {
    // A payload with an empty type has no target, which is how a drag is made to leave its current
    // one.
    const LayoutNode* target = payload.type.empty() ? nullptr : dropTargetAt(location, payload, fromScene);
    const std::optional<std::string> key = target ? std::optional(target->key) : std::nullopt;
    // Take every handler before calling any: a handler may change state and rebuild the tree.
    std::function<void(bool)> leave, enter;
    std::function<void(const DropInfo&)> exited, entered;
    std::function<DropOperation(const DropInfo&)> updated;
    std::optional<DropInfo> oldInfo, info;
    // Leaving and entering happen only when the key changes; `updated` is asked on every call. A
    // target that has left the tree is dropped without being told.
    if (key != dropTargetKey && dropTargetKey)
        if (const LayoutNode* old = findByKey(scene.shown(), *dropTargetKey); old && old->node->handlers->drop) {
            leave = old->node->handlers->drop->targeted;
            exited = old->node->handlers->drop->exited;
            oldInfo = dropInfo(*old, location, payload, fromScene);
        }
    if (target) {
        info = dropInfo(*target, location, payload, fromScene);
        if (key != dropTargetKey) {
            enter = target->node->handlers->drop->targeted;
            entered = target->node->handlers->drop->entered;
        }
        updated = target->node->handlers->drop->updated;
    }
    // From here only copies are used: `target` may be freed by the first handler. The old target
    // hears `targeted` and `exited` before the new one hears `targeted` and `entered`.
    dropTargetKey = key;
    if (leave)
        leave(false);
    if (exited)
        exited(*oldInfo);
    if (enter)
        enter(true);
    if (entered)
        entered(*info);
    // A target without `updated` means a copy; no value at all means there is no target here.
    dropOperation_.reset();
    if (info)
        dropOperation_ = updated ? updated(*info) : DropOperation::copy;
}

bool PointerRouter::dragMoved(Point location, const DragPayload& payload) {
    updateDrop(location, payload, externalDragFromScene);
    return dropOperation_.has_value();
}

bool PointerRouter::drop(Point location, const DragPayload& payload) {
    return drop(location, payload, externalDragFromScene);
}

bool PointerRouter::drop(Point location, const DragPayload& payload, bool fromScene) {
    // Runs the usual entering and updating first, so a drop with no move before it still finds its
    // target and operation.
    updateDrop(location, payload, fromScene);
    const std::optional<DropOperation> operation = dropOperation_; // kept: the host tells the source what happened
    // Looked up again by key, since the handlers called by `updateDrop` may have rebuilt the tree.
    const LayoutNode* target = dropTargetKey ? findByKey(scene.shown(), *dropTargetKey) : nullptr;
    std::function<void(bool)> leave;
    std::function<bool(const DropInfo&)> perform;
    std::optional<DropInfo> info;
    if (target && target->node->handlers->drop) {
        leave = target->node->handlers->drop->targeted;
        perform = target->node->handlers->drop->perform;
        info = dropInfo(*target, location, payload, fromScene);
    }
    dropTargetKey.reset();
    if (leave)
        leave(false);
    // Refused without a target, with a forbidden operation or with nothing to perform; otherwise
    // the target's own answer is returned. `targeted` has been switched off in either case.
    if (!info || operation == DropOperation::forbidden || !perform)
        return false;
    return perform(*info);
}

void PointerRouter::dragExited() {
    std::function<void(bool)> leave;
    std::function<void(const DropInfo&)> exited;
    std::optional<DropInfo> info;
    if (dropTargetKey)
        if (const LayoutNode* old = findByKey(scene.shown(), *dropTargetKey); old && old->node->handlers->drop) {
            leave = old->node->handlers->drop->targeted;
            exited = old->node->handlers->drop->exited;
            // There is no pointer position to give once the drag is outside, so it stays at its
            // default, and the payload is empty unless this scene's own drag is running.
            info = DropInfo{dragPayload.value_or(DragPayload{}), {}, modifiers_, externalDragFromScene || dragging};
        }
    dropTargetKey.reset();
    dropOperation_.reset();
    if (leave)
        leave(false);
    if (exited)
        exited(*info);
}

// Fires a long press once its time has passed. It sets no timer of its own, so it has to be called
// repeatedly while a press is held.
void PointerRouter::advance() {
    if (pressed.empty() || longPressFired || dragging)
        return;
    const auto path = scene.hitPath(pressLocation);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Handlers& h = *(*it)->node->handlers;
        // Matches nodes whose key begins the pressed key: with "a/b" pressed, a node "a" matches
        // and so does the root, whose key is empty. The innermost one whose time has come wins.
        if (h.longPress && (*it)->key == pressed.substr(0, (*it)->key.size()) &&
            scene.time() - pressTime >= h.longPressSeconds && !(*it)->environment.disabled) {
            // Set before the handler runs, so it fires once for each press and the release no
            // longer taps.
            longPressFired = true;
            h.longPress();
            break;
        }
    }
}

} // namespace harbex::ui
