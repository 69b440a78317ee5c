/*
 * Presents a host widget's laid-out scene to Qt's accessibility layer as virtual children. Qt
 * reaches the host through the installed factory, and from there the interfaces find their
 * elements by key in the scene's tree, which is built lazily when stale. A new frame arrives in
 * sceneChanged(), which only marks the tree stale while nobody listens; otherwise it rebuilds,
 * announcing removed elements on the way, and then compares the old and new trees to announce the
 * rest. The tree, the parent map and the interface map share the same keys and have to change
 * together.
 */
#include "UI/Qt/AccessibleScene.h"

#include "UI/Qt/Host.h"
#include "UI/Services.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QWindow>

#include <mutex>

namespace harbex::ui {

namespace {

// Never destroyed: hosts kept by shared objects may go away after the statics of this file.
std::map<const QObject*, AccessibleScene*>& scenes() {
    static auto* all = new std::map<const QObject*, AccessibleScene*>;
    return *all;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. The return after it covers values outside the enum.
QAccessible::Role qtRole(AccessibleKind kind) {
    switch (kind) {
    case AccessibleKind::button: return QAccessible::Button;
    case AccessibleKind::toggle: return QAccessible::CheckBox;
    case AccessibleKind::slider: return QAccessible::Slider;
    case AccessibleKind::text: return QAccessible::StaticText;
    case AccessibleKind::textField:
    case AccessibleKind::textEditor: return QAccessible::EditableText;
    case AccessibleKind::image: return QAccessible::Graphic;
    case AccessibleKind::list: return QAccessible::List;
    case AccessibleKind::listItem: return QAccessible::ListItem;
    case AccessibleKind::menu: return QAccessible::PopupMenu;
    case AccessibleKind::menuItem: return QAccessible::MenuItem;
    case AccessibleKind::group: return QAccessible::Grouping;
    case AccessibleKind::radioButton: return QAccessible::RadioButton;
    case AccessibleKind::comboBox: return QAccessible::ComboBox;
    case AccessibleKind::spinBox: return QAccessible::SpinBox;
    case AccessibleKind::progress: return QAccessible::ProgressBar;
    }
    return QAccessible::Grouping;
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// The screen rectangle of a frame in the host's points.
QRect onScreen(const Host& host, const Rect& frame) {
    // Frames are relative to the host's top-left corner, so adding that corner's global position
    // is enough. Rounding goes outward to whole pixels: with the origin at 100, a frame from 10.4
    // to 30.6 spans 110 to 131.
    const QPoint origin = host.mapToGlobal(QPoint(0, 0));
    return QRectF(origin.x() + frame.minX(), origin.y() + frame.minY(), frame.width(), frame.height()).toAlignedRect();
}

// Walks the children backwards so that the later one wins where frames overlap. Only direct
// children are tested; going deeper means asking the returned interface in turn. x and y are
// screen coordinates, hence the conversion of each frame.
QAccessibleInterface* childAtPoint(AccessibleScene& scene, const AccessibleElement& parent, int x, int y) {
    for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it)
        if (onScreen(scene.host(), it->frame).contains(x, y))
            return scene.interfaceOf(it->key);
    return nullptr;
}

int indexIn(const AccessibleElement& parent, const std::string& key) {
    for (std::size_t i = 0; i < parent.children.size(); ++i)
        if (parent.children[i].key == key)
            return int(i);
    return -1;
}

// One element of the scene. It holds only its key and asks the scene for the element each
// time, so it follows the element through rebuilds.
class ElementInterface final : public QAccessibleInterface,
                               public QAccessibleActionInterface,
                               public QAccessibleValueInterface {
public:
    ElementInterface(AccessibleScene& scene, std::string key) : scene(scene), key(std::move(key)) {}

    // Turns false once the key is missing from the tree, so a client still holding the interface
    // can notice that its element is gone.
    bool isValid() const override { return current() != nullptr; }
    // A virtual child has no QObject for Qt to find it by, which is why interfaceOf() registers it
    // under an id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return scene.host().window()->windowHandle(); }

    // Looks at direct children only, unlike the host's version, which searches the whole tree.
    QAccessibleInterface* focusChild() const override {
        const AccessibleElement* e = current();
        if (!e)
            return nullptr;
        for (const AccessibleElement& child : e->children)
            if (child.focused)
                return scene.interfaceOf(child.key);
        return nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const AccessibleElement* e = current();
        return e ? childAtPoint(scene, *e, x, y) : nullptr;
    }
    // A top element's parent key is the root's empty key, for which interfaceOf() returns the
    // host's interface, so the way up ends at the real widget.
    QAccessibleInterface* parent() const override { return scene.interfaceOf(scene.parentKey(key)); }
    QAccessibleInterface* child(int index) const override {
        const AccessibleElement* e = current();
        if (!e || index < 0 || std::size_t(index) >= e->children.size())
            return nullptr;
        return scene.interfaceOf(e->children[std::size_t(index)].key);
    }
    int childCount() const override {
        const AccessibleElement* e = current();
        return e ? int(e->children.size()) : 0;
    }
    // Compares keys, not pointers. The cast gives null for a null child or an interface of another
    // class, and the answer is then -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const AccessibleElement* e = current();
        const auto* other = dynamic_cast<const ElementInterface*>(child);
        return e && other ? indexIn(*e, other->key) : -1;
    }

    QString text(QAccessible::Text t) const override {
        const AccessibleElement* e = current();
        if (!e)
            return {};
        switch (t) {
        case QAccessible::Name: return qs(e->name);
        // A description that equals the name is left out, so the same words are not offered twice.
        case QAccessible::Description: return e->description == e->name ? QString() : qs(e->description);
        case QAccessible::Value: return qs(e->value);
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        const AccessibleElement* e = current();
        return e ? onScreen(scene.host(), e->frame) : QRect();
    }
    QAccessible::Role role() const override {
        const AccessibleElement* e = current();
        return e ? qtRole(e->kind) : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State s;
        const AccessibleElement* e = current();
        // With the element gone, only the invalid flag is set and the other states keep their
        // defaults.
        if (!e) {
            s.invalid = true;
            return s;
        }
        s.disabled = !e->enabled;
        s.focusable = e->focusable;
        s.focused = e->focused;
        s.checkable = e->checkable;
        s.checked = e->checked;
        s.selected = e->selected;
        s.editable = e->kind == AccessibleKind::textField || e->kind == AccessibleKind::textEditor;
        s.multiLine = e->kind == AccessibleKind::textEditor;
        s.hasPopup = bool(e->showMenu) || e->kind == AccessibleKind::comboBox;
        // An element counts as offscreen only when no part of it lies within the host. In a host
        // 300 high, a frame from 290 to 310 is still on screen, one from 320 to 340 is not. A
        // frame without width or height intersects nothing and so is offscreen too.
        s.offscreen = !QRectF(0, 0, scene.host().width(), scene.host().height())
                           .intersects(QRectF(e->frame.minX(), e->frame.minY(), e->frame.width(), e->frame.height()));
        return s;
    }

    // The caller casts the void pointer straight to the interface it asked for. Each base lies at
    // its own address within this object, so the static_cast has to come before the conversion to
    // void. The value interface is offered only to elements with a number; a text field's value is
    // read through text().
    void* interface_cast(QAccessible::InterfaceType type) override {
        const AccessibleElement* e = current();
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::ValueInterface && e && e->current)
            return static_cast<QAccessibleValueInterface*>(this);
        return nullptr;
    }

    // Actions.
    QStringList actionNames() const override {
        QStringList names;
        const AccessibleElement* e = current();
        if (!e)
            return names;
        // The same callback is offered under one of two names, depending on whether the element
        // can be checked.
        if (e->press)
            names << (e->checkable ? toggleAction() : pressAction());
        if (e->increment)
            names << increaseAction();
        if (e->decrement)
            names << decreaseAction();
        if (e->focus)
            names << setFocusAction();
        if (e->showMenu)
            names << showMenuAction();
        return names;
    }
    void doAction(const QString& name) override {
        const AccessibleElement* e = current();
        if (!e)
            return;
        // Copied first: the action may change the scene and so the tree the element lives in.
        std::function<void()> action;
        // Press and toggle both run `press`, so either name works whichever one actionNames()
        // listed. An unknown name leaves the action empty.
        if (name == pressAction() || name == toggleAction())
            action = e->press;
        else if (name == increaseAction())
            action = e->increment;
        else if (name == decreaseAction())
            action = e->decrement;
        else if (name == setFocusAction())
            action = e->focus;
        else if (name == showMenuAction())
            action = e->showMenu;
        // Calling an empty std::function throws, so an action the element lacks is passed over. No
        // member is touched after the call.
        if (action)
            action();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    // Values.
    QVariant currentValue() const override {
        const AccessibleElement* e = current();
        // An invalid QVariant stands for no number at all, which is different from a value of 0.
        return e && e->current ? QVariant(*e->current) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override {
        const AccessibleElement* e = current();
        if (!e || !e->setValue)
            return;
        // Copied for the same reason as in doAction(): the call may replace the tree that holds
        // the function.
        const auto set = e->setValue;
        set(value.toDouble());
    }
    QVariant maximumValue() const override {
        const AccessibleElement* e = current();
        return e && e->maximum ? QVariant(*e->maximum) : QVariant();
    }
    QVariant minimumValue() const override {
        const AccessibleElement* e = current();
        return e && e->minimum ? QVariant(*e->minimum) : QVariant();
    }
    QVariant minimumStepSize() const override {
        const AccessibleElement* e = current();
        return e && e->step ? QVariant(*e->step) : QVariant();
    }

private:
    // The pointer leads into the scene's tree and is good only until the next rebuild, so callers
    // fetch it afresh and do not store it. Asking may itself trigger that rebuild when the tree is
    // stale.
    const AccessibleElement* current() const { return scene.element(key); }

    AccessibleScene& scene;
    std::string key;
};

// The host widget itself: its children are the scene's top elements (the native editors
// over text fields are reached through the fields' own elements, not as widgets).
class HostInterface final : public QAccessibleWidget {
public:
    explicit HostInterface(Host* host)
        : QAccessibleWidget(host, host->isWindow() ? QAccessible::Window : QAccessible::Client) {
        // The result is not kept. Each method looks the scene up through of(), so once the scene
        // is gone the host answers with no children instead of following a dead pointer.
        host->accessibility();
    }

    int childCount() const override {
        AccessibleScene* scene = AccessibleScene::of(object());
        return scene ? int(scene->tree().children.size()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        AccessibleScene* scene = AccessibleScene::of(object());
        if (!scene || index < 0 || std::size_t(index) >= scene->tree().children.size())
            return nullptr;
        return scene->interfaceOf(scene->tree().children[std::size_t(index)].key);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        AccessibleScene* scene = AccessibleScene::of(object());
        if (!scene || !child)
            return -1;
        // Comparing pointers works here because interfaceOf() hands out the same registered
        // interface for a key each time. Children before the match get their interfaces made along
        // the way.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        AccessibleScene* scene = AccessibleScene::of(object());
        return scene ? childAtPoint(*scene, scene->tree(), x, y) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        AccessibleScene* scene = AccessibleScene::of(object());
        if (!scene)
            return nullptr;
        // The element whose field has keyboard focus, however deep it lies.
        std::function<const AccessibleElement*(const AccessibleElement&)> focused =
            [&](const AccessibleElement& e) -> const AccessibleElement* {
            // Depth first, testing a child before its descendants. The lambda calls itself through
            // the std::function, which is why that has a declared type and is captured by
            // reference.
            for (const AccessibleElement& child : e.children) {
                if (child.focused)
                    return &child;
                if (const AccessibleElement* inner = focused(child))
                    return inner;
            }
            return nullptr;
        };
        const AccessibleElement* e = focused(scene->tree());
        return e ? scene->interfaceOf(e->key) : nullptr;
    }
};

// Qt asks its factories about all kinds of objects; null for anything but a Host leaves the object
// to the others.
QAccessibleInterface* hostFactory(const QString&, QObject* object) {
    if (auto* host = dynamic_cast<Host*>(object))
        return new HostInterface(host);
    return nullptr;
}

// Flattens the tree below `e`, leaving out `e` itself. The pointers lead into that tree, so it
// must stay alive and unchanged while the map is used.
void collect(const AccessibleElement& e, std::map<std::string, const AccessibleElement*>& out) {
    for (const AccessibleElement& child : e.children) {
        out[child.key] = &child;
        collect(child, out);
    }
}

} // namespace

AccessibleScene::AccessibleScene(Host& host) : host_(host) { scenes()[&host] = this; }

AccessibleScene::~AccessibleScene() {
    // Taken out first, so that a host interface asked from here on finds no scene.
    scenes().erase(&host_);
    // After the application object, Qt's register of interfaces is gone with its own.
    if (!QCoreApplication::instance())
        return;
    // The register owns the interfaces and deletes them here. They hold a reference to this scene
    // and must not outlive it.
    for (const auto& [key, id] : interfaces)
        QAccessible::deleteAccessibleInterface(id);
}

void AccessibleScene::installFactory() {
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(hostFactory); });
}

AccessibleScene* AccessibleScene::of(const QObject* host) {
    const auto found = scenes().find(host);
    return found == scenes().end() ? nullptr : found->second;
}

const AccessibleElement& AccessibleScene::tree() {
    if (stale)
        rebuild();
    return tree_;
}

const AccessibleElement* AccessibleScene::element(const std::string& key) { return tree().find(key); }

std::string AccessibleScene::parentKey(const std::string& key) {
    // Called for its side effect: a stale tree is rebuilt, and the parent map with it, before the
    // lookup.
    tree();
    const auto found = parents.find(key);
    return found == parents.end() ? std::string() : found->second;
}

QAccessibleInterface* AccessibleScene::interfaceOf(const std::string& key) {
    if (key.empty())
        return QAccessible::queryAccessibleInterface(&host_);
    // A known interface is returned without consulting the tree. If Qt no longer has one under the
    // stored id, the code goes on to make a new one and overwrites the id.
    if (const auto found = interfaces.find(key); found != interfaces.end())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second))
            return known;
    if (!element(key))
        return nullptr;
    auto* made = new ElementInterface(*this, key);
    // Registering passes ownership to Qt; only the id is kept here, and it is looked up again at
    // each use.
    interfaces[key] = QAccessible::registerAccessibleInterface(made);
    return made;
}

void AccessibleScene::forget(const std::string& key) {
    const auto found = interfaces.find(key);
    if (found == interfaces.end())
        return;
    const QAccessible::Id id = found->second;
    interfaces.erase(found);
    QAccessible::deleteAccessibleInterface(id);
}

void AccessibleScene::rebuild() {
    // Cleared before anything else, so that a listener which reads the tree during the events
    // below gets the old tree instead of starting another rebuild.
    stale = false;
    Scene& scene = host_.scene();
    AccessibilityContext context;
    context.focusedField = scene.focusedField();
    // The callbacks capture this pointer by value because they may run long after this method and
    // its locals are gone.
    Host* host = &host_;
    context.showMenu = [host](const std::vector<MenuItem>& items, Point at) {
        const QPoint global = host->mapToGlobal(QPoint(int(at.x), int(at.y)));
        Services::shared().menus().popUp(items, {double(global.x()), double(global.y())});
    };
    context.focusField = [host](const std::string& key) { host->focusField(key); };
    AccessibleElement next = accessibilityTree(scene.layout(), context);
    std::map<std::string, std::string> nextParents;
    std::function<void(const AccessibleElement&)> index = [&](const AccessibleElement& e) {
        for (const AccessibleElement& child : e.children) {
            // Top elements get the root's key as their parent. The root has no entry of its own.
            nextParents[child.key] = e.key;
            index(child);
        }
    };
    index(next);
    // Interfaces of elements that are gone are told so while they still read as they were,
    // then answer no more.
    for (auto it = interfaces.begin(); it != interfaces.end();) {
        // Each element below the root has an entry, so the parent map also tells whether a key
        // still exists.
        if (nextParents.count(it->first)) {
            ++it;
            continue;
        }
        // The event goes out before the deletion, since it refers to the interface.
        if (QAccessibleInterface* gone = QAccessible::accessibleInterface(it->second); gone && listening()) {
            QAccessibleEvent event(gone, QAccessible::ObjectDestroyed);
            send(event);
        }
        QAccessible::deleteAccessibleInterface(it->second);
        it = interfaces.erase(it);
    }
    // Replaced only after the loop, because the interfaces told of their end above still look
    // their elements up in the old tree.
    tree_ = std::move(next);
    parents = std::move(nextParents);
}

std::function<void(QAccessibleEvent*)>& eventListener() {
    static auto* listener = new std::function<void(QAccessibleEvent*)>;
    return *listener;
}

void AccessibleScene::setListener(std::function<void(QAccessibleEvent*)> listener) {
    eventListener() = std::move(listener);
}

// A listener counts even when no assistive technology is active, so events can be observed without
// one.
bool AccessibleScene::listening() { return eventListener() || QAccessible::isActive(); }

void AccessibleScene::send(QAccessibleEvent& event) {
    // The event lives on the sender's stack, so a listener may use the pointer only during the
    // call.
    if (eventListener())
        eventListener()(&event);
    else
        QAccessible::updateAccessibility(&event);
}

void AccessibleScene::sceneChanged() {
    if (!listening()) {
        stale = true; // built again when someone asks
        return;
    }
    // A full copy, because rebuild() moves a new tree into tree_ and the comparison needs both.
    const AccessibleElement before = tree();
    rebuild();
    report(before, tree_);
}

void AccessibleScene::report(const AccessibleElement& before, const AccessibleElement& after) {
    std::map<std::string, const AccessibleElement*> old, now;
    collect(before, old);
    collect(after, now);
    // Events follow the order of the keys, not reading order. Removed elements are not looked for
    // here, as rebuild() has already announced them.
    for (const auto& [key, e] : now) {
        const auto was = old.find(key);
        if (was == old.end()) {
            if (QAccessibleInterface* made = interfaceOf(key)) {
                QAccessibleEvent event(made, QAccessible::ObjectCreated);
                send(event);
            }
            continue;
        }
        const AccessibleElement& a = *was->second;
        // Looked up in the map instead of through interfaceOf(), which would make an interface
        // just to report a change on it.
        const auto known = interfaces.find(key);
        QAccessibleInterface* iface =
            known == interfaces.end() ? nullptr : QAccessible::accessibleInterface(known->second);
        if (!iface)
            continue; // nobody asked about it yet: nothing to tell
        if (a.name != e->name) {
            QAccessibleEvent event(iface, QAccessible::NameChanged);
            send(event);
        }
        // The number is compared as well as the text, since the text may be coarser: a slider from
        // 0 to 1 that moves from 0.50 to 0.504 reads 50 percent both times. The event carries the
        // number where there is one and the text otherwise.
        if (a.value != e->value || a.current != e->current) {
            QAccessibleValueChangeEvent event(iface, e->current ? QVariant(*e->current) : QVariant(qs(e->value)));
            send(event);
        }
        // The bits say which states changed, not what they are now. When a toggle is switched off,
        // `changed.checked` is true while the interface's own state() reports it unchecked.
        QAccessible::State changed;
        changed.checked = a.checked != e->checked;
        changed.disabled = a.enabled != e->enabled;
        changed.focused = a.focused != e->focused;
        changed.selected = a.selected != e->selected;
        if (changed.checked || changed.disabled || changed.focused || changed.selected) {
            QAccessibleStateChangeEvent event(iface, changed);
            send(event);
        }
        // Sent only to the element that gains focus; the one that loses it gets just the state
        // change above.
        if (e->focused && !a.focused) {
            QAccessibleEvent event(iface, QAccessible::Focus);
            send(event);
        }
    }
}

} // namespace harbex::ui
