#include "UI/Qt/FocusRouter.h"

#include "UI/PickerMenu.h"
#include "UI/Qt/SceneTree.h"

#include <algorithm>
#include <functional>

namespace harbex::ui {

namespace {

using KeyHandler = std::function<bool(const KeyPress&)>;

// The focused key handlers on the path from `focus` to the root, each with the key of the view it sits on.
void addFocusedKeyHandlers(const LayoutNode& root, const std::string& focus,
                           std::vector<std::pair<std::optional<std::string>, KeyHandler>>& handlers) {
    if (focus.empty())
        return;
    for (std::string k = focus;; k = parentKey(k)) {
        if (const LayoutNode* node = findByKey(root, k); node && node->node->handlers->keyPress &&
                                                         node->node->handlers->keyScope == KeyScope::focused &&
                                                         !node->environment.disabled)
            handlers.push_back({k, node->node->handlers->keyPress});
        if (k.empty())
            break;
    }
}

// The window's key handlers, front to back.
std::vector<KeyHandler> windowKeyHandlers(const LayoutNode& root) {
    std::vector<KeyHandler> windowWide;
    visit(root, [&](const LayoutNode& node) {
        if (node.environment.disabled)
            return false;
        if (node.node->handlers->keyPress && node.node->handlers->keyScope == KeyScope::window)
            windowWide.push_back(node.node->handlers->keyPress);
        return true;
    });
    std::reverse(windowWide.begin(), windowWide.end());
    return windowWide;
}

// What the first enabled view with this keyboard shortcut does: a button's action, else its tap.
std::function<void()> shortcutAction(const LayoutNode& root, const KeyboardShortcut& shortcut) {
    std::function<void()> action;
    visit(root, [&](const LayoutNode& node) {
        if (action || node.environment.disabled)
            return false;
        const Node& n = *node.node;
        if (n.handlers->shortcut && *n.handlers->shortcut == shortcut) {
            if (n.kind == Kind::button && n.control && n.control->action)
                action = n.control->action;
            else if (n.handlers->tap)
                action = n.handlers->tap;
        }
        return true;
    });
    return action;
}

} // namespace

bool FocusRouter::keyPressed(const KeyPress& press) {
    // A selection the last key moved may be built only now: the keyboard follows it
    // before this key is heard, which then stops watching for it.
    scene.update();
    following.reset();
    if (fieldHooksTake(press))
        return true;
    if (!focusedField_.empty() && press.key == "a" && press.modifiers == KeyModifier::command) {
        allSelected.insert(focusedField_);
        focusRequest = {focusedField_, true};
        scene.needsDisplay();
        return true;
    }
    if (menuPickerTakes(press) || keyHandlersTake(press) || spaceBarPressesControl(press))
        return true;

    // The keyboard alone: Tab goes from control to control.
    if (press.key == "tab" && (press.modifiers == KeyModifier::none || press.modifiers == KeyModifier::shift) &&
        moveKeyFocus(press.modifiers == KeyModifier::shift ? -1 : 1))
        return true;

    const auto action = shortcutAction(scene.laidOut(), KeyboardShortcut{press.key, press.modifiers});
    if (!action)
        return false;
    action();
    return true;
}

// A focused field's own hooks: up and down move a selection, escape cancels.
bool FocusRouter::fieldHooksTake(const KeyPress& press) {
    if (focusedField_.empty())
        return false;
    for (std::string k = focusedField_;; k = parentKey(k)) {
        const LayoutNode* node = findByKey(scene.laidOut(), k);
        if (node) {
            const Handlers& h = *node->node->handlers;
            if ((press.key == "upArrow" || press.key == "downArrow") && h.moveCommand) {
                const auto action = h.moveCommand;
                return action(press.key == "upArrow" ? -1 : 1);
            }
            if (press.key == "escape" && h.exitCommand) {
                const auto action = h.exitCommand;
                action();
                return true;
            }
            if (k != focusedField_ && !isWrapper(node->node->kind))
                return false; // hooks belong to the field and its modifiers only
        }
        if (k.empty())
            return false;
    }
}

// A pop-up menu that has the keyboard takes the arrows (the previous or next
// choice) and the space bar (its menu), as a combo box does; Return stays the
// default button's.
bool FocusRouter::menuPickerTakes(const KeyPress& press) {
    if (!focusedField_.empty() || press.modifiers != KeyModifier::none ||
        (press.key != "upArrow" && press.key != "downArrow" && press.key != "space"))
        return false;
    const LayoutNode* picker = focusedMenuPicker();
    if (!picker)
        return false;
    const ControlProps& c = *picker->node->control;
    if (press.key == "space") {
        scene.showMenu(pickerMenu(c), {picker->frame.minX(), picker->frame.maxY()});
        return true;
    }
    const int next = c.selection + (press.key == "downArrow" ? 1 : -1);
    if (next >= 0 && next < int(c.options.size()) && c.onSelect) {
        const auto select = c.onSelect;
        select(next);
    }
    return true;
}

// The focused key handlers, on the path from what has focus (a field, or what
// was pressed last) to the root, then the window's; the first that takes the key ends it.
bool FocusRouter::keyHandlersTake(const KeyPress& press) {
    const std::string focus = !focusedField_.empty() ? focusedField_ : keyFocus;
    // Each with the key of the view it sits on (none for the window's).
    std::vector<std::pair<std::optional<std::string>, KeyHandler>> handlers;
    addFocusedKeyHandlers(scene.laidOut(), focus, handlers);
    for (auto& handler : windowKeyHandlers(scene.laidOut()))
        handlers.push_back({std::nullopt, std::move(handler)});
    for (const auto& [on, handler] : handlers) {
        const std::string boundBefore = on ? boundControl(*on) : std::string();
        if (handler(press)) {
            if (on)
                followFocusBinding(*on, boundBefore);
            return true;
        }
    }
    return false;
}

// The space bar presses the button or flips the switch the keyboard is on.
bool FocusRouter::spaceBarPressesControl(const KeyPress& press) {
    if (press.key != "space" || press.modifiers != KeyModifier::none || !focusedField_.empty() || keyFocus.empty())
        return false;
    const LayoutNode* node = findByKey(scene.laidOut(), keyFocus);
    if (!node || node->environment.disabled || !node->node->control)
        return false;
    const ControlProps& c = *node->node->control;
    if (node->node->kind == Kind::button && c.action) {
        const auto action = c.action;
        action();
        return true;
    }
    if (node->node->kind == Kind::toggle && c.onToggle) {
        const auto toggle = c.onToggle;
        toggle(!c.isOn);
        return true;
    }
    return false;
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
bool FocusRouter::moveKeyFocus(int step) {
    scene.update();
    std::vector<std::pair<std::string, Point>> candidates;
    visit(scene.laidOut(), [&](const LayoutNode& node) {
        if (node.node->isHidden || node.environment.disabled)
            return false;
        if (takesKeyFocus(node))
            candidates.push_back({node.key, {node.frame.midX(), node.frame.midY()}});
        return true;
    });
    std::vector<std::string> reachable;
    for (const auto& candidate : candidates) {
        const auto path = scene.hitPath(candidate.second);
        if (std::any_of(path.begin(), path.end(), [&](const LayoutNode* n) { return n->key == candidate.first; }))
            reachable.push_back(candidate.first);
    }
    if (reachable.empty())
        return false;
    const auto current = std::find_if(reachable.begin(), reachable.end(), [&](const std::string& key) {
        return !keyFocus.empty() && isWithin(keyFocus, key);
    });
    const int count = int(reachable.size());
    int next = step > 0 ? 0 : count - 1;
    if (current != reachable.end())
        next = ((int(current - reachable.begin()) + step) % count + count) % count;
    const std::string& chosen = reachable[std::size_t(next)];
    const LayoutNode* node = findByKey(scene.laidOut(), chosen);
    const bool toField = node && (node->node->kind == Kind::textField || node->node->kind == Kind::textEditor);
    // The field left behind hears that it lost the keyboard, so that its focus
    // binding does not take it back at the next layout.
    if (const std::string left = focusedField_; !left.empty() && left != chosen)
        fieldFocusChanged(left, false);
    if (toField) {
        fieldFocusChanged(chosen, true); // and its binding hears it has the keyboard
        focusRequest = {chosen, false};
    } else {
        focusRequest = {std::string(), false}; // the field's editor lets the keyboard go
    }
    keyFocus = chosen;
    ringShown = true;
    scene.needsDisplay();
    return true;
}

const LayoutNode* FocusRouter::focusedMenuPicker() {
    if (keyFocus.empty())
        return nullptr;
    for (std::string k = keyFocus;; k = parentKey(k)) {
        const LayoutNode* node = findByKey(scene.laidOut(), k);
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
        if (node->node->focus->isFocused || node->node->focus->selectsAllOnFocus)
            return &*node->node->focus;
        if (k != fieldKey && !isWrapper(node->node->kind))
            return nullptr;
        if (k.empty())
            return nullptr;
    }
}

} // namespace

// The control in the view `viewKey` bound as focused (a text field aside), as last laid out.
std::string FocusRouter::boundControl(const std::string& viewKey) {
    const LayoutNode* view = findByKey(scene.laidOut(), viewKey);
    std::string bound;
    if (!view)
        return bound;
    visit(*view, [&](const LayoutNode& node) {
        if (!bound.empty() || node.node->isHidden || node.environment.disabled)
            return false;
        if (takesKeyFocus(node) && node.node->kind != Kind::textField && node.node->kind != Kind::textEditor)
            if (const FocusProps* props = focusPropsOf(scene.laidOut(), node.key);
                props && props->isFocused.value_or(false))
                bound = node.key;
        return true;
    });
    return bound;
}

// A key handler that moved a selection (Up and Down in a list of rows) takes
// the keyboard along: the control in its view bound as focused gets it, ring
// and all, so that the ring does not stay behind on the row left. The views
// may be built again only later, when the change has been heard: the next
// layouts are watched until the binding has moved off the control it was on
// before the key (which need not be the one the keyboard is on), or another
// key comes.
void FocusRouter::followFocusBinding(const std::string& handlerKey, const std::string& boundBefore) {
    following = handlerKey;
    followedFrom = boundBefore;
    followBinding();
}

void FocusRouter::followBinding() {
    if (!following)
        return;
    if (!focusedField_.empty() || keyFocus.empty() || !isWithin(keyFocus, *following) ||
        !findByKey(scene.laidOut(), *following)) {
        following.reset();
        return;
    }
    const std::string bound = boundControl(*following);
    if (bound.empty() || bound == followedFrom)
        return; // not built again yet
    keyFocus = bound;
    following.reset();
    scene.needsDisplay();
}

void FocusRouter::fieldFocusChanged(const std::string& key, bool focused) {
    scene.update();
    if (focused == (focusedField_ == key))
        return;
    std::function<void(bool)> report;
    bool selectAll = false;
    if (const FocusProps* props = focusPropsOf(scene.laidOut(), key)) {
        selectAll = props->selectsAllOnFocus;
        if (props->onFocusChange && props->isFocused != focused)
            report = props->onFocusChange;
    }
    std::function<void(bool)> blurred;
    if (focused && !focusedField_.empty())
        if (const FocusProps* old = focusPropsOf(scene.laidOut(), focusedField_);
            old && old->onFocusChange && old->isFocused.value_or(false))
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

void FocusRouter::sync() {
    followBinding();
    // A binding that turns true focuses its field; one that turns false while the field has focus lets go.
    std::string wanted;
    bool selectAll = false, release = false;
    const LayoutNode& tree = scene.laidOut();
    // Runs after every layout: a subtree without fields is passed over whole.
    visit(tree, [&](const LayoutNode& node) {
        if (!mayHold(node, Kind::textField) && !mayHold(node, Kind::textEditor))
            return false;
        if (node.node->kind != Kind::textField && node.node->kind != Kind::textEditor)
            return true;
        const FocusProps* props = focusPropsOf(tree, node.key);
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
        scene.needsDisplay();
    } else if (release) {
        allSelected.erase(focusedField_);
        focusRequest = {std::string(), false};
        focusedField_.clear();
        scene.needsDisplay();
    }
}

void FocusRouter::textChanged(const std::string& key, const std::string& text) {
    scene.update();
    allSelected.erase(key);
    if (const LayoutNode* node = findByKey(scene.laidOut(), key);
        node && node->node->control && node->node->control->onText) {
        const auto set = node->node->control->onText; // the tree may be built again while it runs
        set(text);
    }
}

void FocusRouter::textSubmitted(const std::string& key) {
    scene.update();
    if (const LayoutNode* node = findByKey(scene.laidOut(), key);
        node && node->node->control && node->node->control->onSubmit) {
        const auto submit = node->node->control->onSubmit; // the tree may be built again while it runs
        submit();
    }
}

void FocusRouter::pressed(const std::string& pressedKey, const LayoutNode& under) {
    following.reset();
    keyFocus = pressedKey;
    ringShown = false;
    const bool inField = under.node->kind == Kind::textField || under.node->kind == Kind::textEditor;
    if (inField)
        fieldFocusChanged(under.key, true);
    else if (!focusedField_.empty())
        fieldFocusChanged(focusedField_, false);
}

} // namespace harbex::ui
