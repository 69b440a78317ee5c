/*
 * Turns a laid-out view tree into a tree of accessible elements with names, values, scene frames
 * and actions. The walk goes down from the root, skips invisible subtrees and hands on the
 * transform and the nearest context menu. A container role becomes an element with children of its
 * own; a control, a text, a tappable or a labelled node becomes one leaf and ends the descent;
 * other nodes only pass their children through. A leaf takes what its content gives first, then
 * what the view says of itself. Actions capture the state at building, so a changed view needs a
 * new tree.
 */
#include "UI/Qt/AccessibilityTree.h"

#include "UI/PickerMenu.h"
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/DrawnGeometry.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui {

namespace {

// Relies on the order of `Kind`: the wrappers stand last, from `padding` on, so a kind added after
// them counts as a wrapper too.
bool isLayoutWrapper(Kind kind) { return kind >= Kind::padding; }

bool isControl(Kind kind) {
    switch (kind) {
    case Kind::button:
    case Kind::toggle:
    case Kind::slider:
    case Kind::picker:
    case Kind::stepper:
    case Kind::textField:
    case Kind::textEditor:
    case Kind::progress: return true;
    default: return false;
    }
}

// The node's own opacity and the animated one multiply: 0.05 and 0.01 give 0.0005, which counts as
// invisible. Both the walk and the text collection drop the whole subtree of such a node.
bool invisible(const LayoutNode& ln) {
    const Node& n = *ln.node;
    return n.isHidden || n.kind == Kind::empty || n.decoration.opacity * ln.animatedOpacity <= 0.001 ||
           (n.accessibility && n.accessibility->hidden);
}

AccessibleKind kindOf(AccessibilityRole role) {
    switch (role) {
    case AccessibilityRole::button: return AccessibleKind::button;
    case AccessibilityRole::toggle: return AccessibleKind::toggle;
    case AccessibilityRole::slider: return AccessibleKind::slider;
    case AccessibilityRole::text: return AccessibleKind::text;
    case AccessibilityRole::textField: return AccessibleKind::textField;
    case AccessibilityRole::image: return AccessibleKind::image;
    case AccessibilityRole::list: return AccessibleKind::list;
    case AccessibilityRole::listItem: return AccessibleKind::listItem;
    case AccessibilityRole::menu: return AccessibleKind::menu;
    case AccessibilityRole::menuItem: return AccessibleKind::menuItem;
    case AccessibilityRole::group: return AccessibleKind::group;
    }
    return AccessibleKind::group;
}

// A `menuItem` is not among them, so it becomes a single leaf that reads the texts inside it.
bool isContainer(AccessibilityRole role) {
    return role == AccessibilityRole::list || role == AccessibilityRole::listItem || role == AccessibilityRole::menu ||
           role == AccessibilityRole::group;
}

// The text a subtree reads as one element: its texts in order, or the labels its parts give themselves.
void collectText(const LayoutNode& ln, std::vector<std::string>& out) {
    if (invisible(ln))
        return;
    const Node& n = *ln.node;
    // A label stands for the whole subtree. Going on to the children would read their texts a
    // second time.
    if (n.accessibility && !n.accessibility->label.empty()) {
        out.push_back(n.accessibility->label);
        return;
    }
    if (n.kind == Kind::text && !n.text.string.empty())
        out.push_back(n.text.string);
    else if (n.control && (n.kind == Kind::toggle || n.kind == Kind::stepper) && !n.control->text.empty())
        out.push_back(n.control->text);
    for (const LayoutNode& child : ln.children)
        collectText(child, out);
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : " ") + part;
    return text;
}

// Reads the node's own string first, then its children's: a button holding the texts "Save" and
// "All" reads "Save All". The node's own label is not looked at here; `leaf` applies it later.
std::string textOf(const LayoutNode& ln) {
    std::vector<std::string> parts;
    for (const LayoutNode& child : ln.children)
        collectText(child, parts);
    const Node& n = *ln.node;
    if (n.kind == Kind::text)
        parts.insert(parts.begin(), n.text.string);
    return joined(parts);
}

// The node an element is made of: through the wrappers around it (padding, frames,
// backgrounds, overlays) to the content they wrap.
const LayoutNode& contentOf(const LayoutNode& ln) {
    // Follows first children only. A wrapper with a tap ends the descent, so that the element
    // becomes that wrapper's button and not the control inside it.
    const LayoutNode* content = &ln;
    while (isLayoutWrapper(content->node->kind) && !content->children.empty() && !content->node->handlers->tap)
        content = &content->children.front();
    return *content;
}

// The first tap on the way from the node to its content.
const LayoutNode* tappable(const LayoutNode& ln) {
    // The handlers are checked before the kind, so a tap on the content itself still counts; the
    // search ends there, or at a wrapper without children.
    for (const LayoutNode* n = &ln;; n = &n->children.front()) {
        if (n->node->handlers->tap || n->node->handlers->doubleTap)
            return n;
        if (!isLayoutWrapper(n->node->kind) || n->children.empty())
            return nullptr;
    }
}

// Keeps the context by reference, so the context must outlive the builder. The closures it makes
// copy the callbacks they need, because the elements live on after the builder is gone.
class Builder {
public:
    explicit Builder(const AccessibilityContext& context) : context(context) {}

    // Appends the elements of one subtree to `out`. `toScene` maps the parent's coordinates to the
    // scene's, and `menu` is the context menu inherited from the ancestors, empty when there is
    // none.
    void walk(const LayoutNode& ln, const QTransform& toScene, const std::function<std::vector<MenuItem>()>& menu,
              std::vector<AccessibleElement>& out) {
        if (invisible(ln))
            return;
        const Node& n = *ln.node;
        // Qt applies the left factor first: the node's own transform, then those of its ancestors.
        // Swapped, a scaled or turned parent would misplace its children.
        const QTransform drawn = ownTransform(ln) * toScene;
        // A nearer menu replaces the inherited one. A disabled node's own menu is passed over, and
        // `leaf` gives a disabled element no menu at all.
        const auto contextMenu = n.handlers->contextMenu && !ln.environment.disabled ? n.handlers->contextMenu : menu;
        const AccessibilityProps* a = n.accessibility.get();

        // A container is named by its label alone, because the texts inside it become elements of
        // their own. This test must come before the one for leaves, which a role would also
        // satisfy.
        if (a && a->role && isContainer(*a->role)) {
            AccessibleElement container = element(ln, drawn, kindOf(*a->role));
            container.name = a->label;
            if (a->value)
                container.value = *a->value;
            for (const LayoutNode& child : ln.children)
                walk(child, drawn, contextMenu, container.children);
            out.push_back(std::move(container));
            return;
        }
        // A tooltip is not enough to make an element, and neither is being an image: an image
        // without a label, role, value or action is left out.
        const bool labelled = a && (!a->label.empty() || a->value || a->role || a->increment || a->decrement);
        if (labelled || isControl(n.kind) || n.handlers->tap || n.handlers->doubleTap || n.kind == Kind::text) {
            out.push_back(leaf(ln, drawn, contextMenu));
            return;
        }
        // Stacks and plain wrappers add no level: their children land in the list of the nearest
        // container above.
        for (const LayoutNode& child : ln.children)
            walk(child, drawn, contextMenu, out);
    }

private:
    AccessibleElement element(const LayoutNode& ln, const QTransform& drawn, AccessibleKind kind) const {
        AccessibleElement e;
        e.key = ln.key;
        e.kind = kind;
        // The result is the upright rectangle around the mapped frame: a node of 100 by 100 turned
        // by 45 degrees gets about 141 by 141.
        const QRectF r = drawn.mapRect(QRectF(ln.frame.minX(), ln.frame.minY(), ln.frame.width(), ln.frame.height()));
        e.frame = {r.x(), r.y(), r.width(), r.height()};
        e.enabled = !ln.environment.disabled;
        e.description = ln.node->tooltip;
        return e;
    }

    // One element for the node and everything inside it.
    AccessibleElement leaf(const LayoutNode& ln, const QTransform& drawn,
                           const std::function<std::vector<MenuItem>()>& menu) {
        const LayoutNode& content = contentOf(ln);
        const Node& c = *content.node;
        AccessibleElement e = element(ln, drawn, AccessibleKind::text);
        // A control keeps its own actions even when its node also has a tap. With a tap on a
        // wrapper around it, `contentOf` has stopped at the wrapper, and the next branch makes a
        // button.
        if (isControl(c.kind) && c.control)
            control(content, e);
        else if (const LayoutNode* tap = tappable(ln)) {
            e.kind = AccessibleKind::button;
            e.name = textOf(ln);
            if (e.enabled) {
                const Handlers& h = *tap->node->handlers;
                // A double tap serves as the press only when there is no single tap.
                e.press = h.tap ? h.tap : h.doubleTap;
            }
        } else {
            e.kind = c.kind == Kind::image ? AccessibleKind::image : AccessibleKind::text;
            e.name = textOf(ln);
        }
        // What the view says of itself comes last: it overrides what the content gives.
        for (const LayoutNode* n = &ln;; n = &n->children.front()) {
            // Goes from the outermost node in to the content, so the innermost setting wins: a
            // frame labelled "A" around a text labelled "B" is named "B".
            if (const AccessibilityProps* a = n->node->accessibility.get()) {
                if (!a->label.empty())
                    e.name = a->label;
                if (a->value)
                    e.value = *a->value;
                // Only the kind changes; the value and the actions taken from the content stay.
                if (a->role)
                    e.kind = kindOf(*a->role);
                // Replaced as a pair: a view that sets only one of them also clears the other one
                // of its content.
                if ((a->increment || a->decrement) && e.enabled) {
                    e.increment = a->increment;
                    e.decrement = a->decrement;
                }
            }
            if (n == &content || n->children.empty())
                break;
        }
        // The tooltip is the last resort, which names a button that shows only an icon.
        if (e.name.empty())
            e.name = e.description;
        // The menu is built when it is opened, so its items are current then, while its place, the
        // centre of the frame, is fixed now.
        if (menu && e.enabled && context.showMenu) {
            auto show = context.showMenu;
            const Point at = e.frame.center();
            e.showMenu = [show, menu, at] { show(menu(), at); };
        }
        return e;
    }

    // Fills in the element by the kind of control. Names and values are set for a disabled control
    // as well, actions only for an enabled one.
    void control(const LayoutNode& ln, AccessibleElement& e) {
        const Node& n = *ln.node;
        const ControlProps& c = *n.control;
        const bool enabled = e.enabled;
        switch (n.kind) {
        case Kind::button:
            e.kind = AccessibleKind::button;
            e.name = textOf(ln);
            if (enabled)
                e.press = c.action;
            return;
        case Kind::toggle: {
            e.kind = AccessibleKind::toggle;
            e.name = c.text;
            e.checkable = true;
            e.checked = c.isOn;
            e.value = c.isOn ? "On" : "Off";
            if (enabled && c.onToggle) {
                auto toggle = c.onToggle;
                // The press sets the opposite of the state at building: pressing the same element
                // twice asks for the same state both times.
                const bool on = c.isOn;
                e.press = [toggle, on] { toggle(!on); };
            }
            return;
        }
        case Kind::slider: {
            e.kind = AccessibleKind::slider;
            // A slider without a value reads as standing at its minimum.
            const double v = c.value.value_or(c.minimum);
            e.current = v;
            e.minimum = c.minimum;
            e.maximum = c.maximum;
            // Without steps of its own a slider moves a twentieth of its range at a time.
            const double step = c.step > 0 ? c.step : (c.maximum - c.minimum) / 20;
            // A range of 0 to 50 without a step gives 2.5.
            e.step = step;
            e.value = percentText(v, c.minimum, c.maximum);
            if (enabled && c.onValue) {
                auto set = c.onValue;
                // `std::clamp` needs its bounds in order, so a range given as 10 to 0 is clamped
                // between 0 and 10. At 9.5 with a step of 1, an increment there sets 10, not 10.5.
                const double lo = std::min(c.minimum, c.maximum), hi = std::max(c.minimum, c.maximum);
                e.increment = [set, v, step, lo, hi] { set(std::clamp(v + step, lo, hi)); };
                e.decrement = [set, v, step, lo, hi] { set(std::clamp(v - step, lo, hi)); };
                e.setValue = [set, lo, hi](double to) { set(std::clamp(to, lo, hi)); };
            }
            return;
        }
        case Kind::stepper:
            e.kind = AccessibleKind::spinBox;
            e.name = c.text;
            if (enabled) {
                e.increment = c.onIncrement;
                e.decrement = c.onDecrement;
            }
            return;
        case Kind::progress:
            e.kind = AccessibleKind::progress;
            // Progress without a value reports its kind and no percentage. Otherwise the value is
            // a fraction of one: 0.42 reads "42 percent".
            if (c.value) {
                e.current = *c.value;
                e.minimum = 0;
                e.maximum = 1;
                e.value = percentText(*c.value, 0, 1);
            }
            return;
        case Kind::textField:
        case Kind::textEditor: {
            e.kind = n.kind == Kind::textField ? AccessibleKind::textField : AccessibleKind::textEditor;
            e.name = c.placeholder;
            // The text of a secure field is kept out of the tree; the placeholder still names the
            // field.
            e.value = c.secure ? std::string() : c.text;
            e.focusable = true;
            e.focused = context.focusedField == ln.key;
            if (enabled && context.focusField) {
                auto focus = context.focusField;
                // Copied, so that the closure does not depend on the layout node.
                const std::string key = ln.key;
                e.focus = [focus, key] { focus(key); };
            }
            return;
        }
        case Kind::picker: picker(ln, e); return;
        default: return;
        }
    }

    // A segmented picker is a group of radio buttons, one a segment; a menu picker a combo box.
    void picker(const LayoutNode& ln, AccessibleElement& e) {
        const ControlProps& c = *ln.node->control;
        const bool enabled = e.enabled;
        const int selection = c.selection;
        if (c.pickerStyle == PickerStyle::menu) {
            e.kind = AccessibleKind::comboBox;
            // The selection may lie outside the options, such as -1 for no choice; no value is set
            // then.
            if (selection >= 0 && std::size_t(selection) < c.options.size())
                e.value = c.options[std::size_t(selection)];
            if (enabled && context.showMenu) {
                // These items are fixed at building, unlike those of a context menu, and open at
                // the lower left corner of the element.
                const std::vector<MenuItem> items = pickerMenu(c);
                auto show = context.showMenu;
                const Point below{e.frame.minX(), e.frame.maxY()};
                e.press = [show, items, below] { show(items, below); };
            }
            return;
        }
        e.kind = AccessibleKind::group;
        for (std::size_t i = 0; i < c.options.size(); ++i) {
            AccessibleElement segment;
            // A segment has no layout node to take a key from, so its index extends the picker's:
            // "size" gives "size/segment0", "size/segment1" and so on. `find` can then tell the
            // segments apart.
            segment.key = ln.key + "/segment" + std::to_string(i);
            segment.kind = AccessibleKind::radioButton;
            segment.name = c.options[i];
            segment.frame = PickerGeometry::segment(e.frame, c.options.size(), i);
            segment.enabled = enabled;
            segment.checkable = true;
            segment.checked = segment.selected = int(i) == selection;
            if (enabled && c.onSelect) {
                auto onSelect = c.onSelect;
                segment.press = [onSelect, i] { onSelect(int(i)); };
            }
            e.children.push_back(std::move(segment));
        }
    }

    const AccessibilityContext& context;
};

// Searches depth first, the element itself before its children, so the first of several equal keys
// wins. The pointer leads into the tree and holds only while the tree is unchanged.
const AccessibleElement* findIn(const AccessibleElement& e, const std::string& key) {
    if (e.key == key)
        return &e;
    for (const AccessibleElement& child : e.children)
        if (const AccessibleElement* found = findIn(child, key))
            return found;
    return nullptr;
}

} // namespace

const AccessibleElement* AccessibleElement::find(const std::string& elementKey) const {
    return findIn(*this, elementKey);
}

// Tells how far the value lies along its range, rounded to a whole percent: 30 in 20 to 60 is 10 /
// 40, "25 percent". Values outside are clamped and an empty range gives 0. A reversed range works
// as well, since both differences change sign: 8 in 10 to 0 gives "20 percent".
std::string percentText(double value, double minimum, double maximum) {
    const double span = maximum - minimum;
    const double fraction = span == 0 ? 0 : std::clamp((value - minimum) / span, 0.0, 1.0);
    return std::to_string(std::lround(fraction * 100)) + " percent";
}

AccessibleElement accessibilityTree(const LayoutNode& root, const AccessibilityContext& context) {
    AccessibleElement top;
    top.key = root.key;
    top.kind = AccessibleKind::group;
    top.frame = root.frame;
    // A layout without a node yields the bare group; the walk below would dereference the node.
    if (!root.node)
        return top;
    // Starts from the identity, because the walk applies the root's own transform itself, and with
    // no inherited menu.
    Builder(context).walk(root, QTransform(), {}, top.children);
    // A root that is itself one element (a whole window that is a button) is the tree's only child,
    // under a key of its own: the empty key is the tree's.
    for (AccessibleElement& child : top.children)
        if (child.key.empty())
            child.key = "/";
    return top;
}

} // namespace harbex::ui
