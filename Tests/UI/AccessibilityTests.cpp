/*
 * Reads and drives a declarative view through Qt's accessibility interfaces, as a screen reader
 * would. Each test builds a Host around a body closure, gives it a size, runs the event loop so
 * that the view is laid out, and walks the elements from the host's own interface. Actions go in
 * through the elements, and the tests then look at the state behind the view as well as at the
 * elements. After a state change the event loop runs again before the elements are read. State
 * captured by reference is declared before its Host, so it outlives the closures that use it.
 */
#include "Foundation/Published.h"
#include "UI/Qt/AccessibilityTree.h"
#include "UI/Qt/AccessibleScene.h"
#include "UI/Qt/Host.h"
#include "UI/Services.h"
#include "UI/State.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>
#include <vector>

namespace harbex::ui {
namespace {

// What a screen reader reads of one element: its role, name and value.
struct Read {
    QAccessible::Role role;
    std::string name, value;
    bool operator==(const Read&) const = default;
};

// Lets gtest print a readable list when two readings differ; the role comes out as its enum
// number.
std::ostream& operator<<(std::ostream& out, const Read& read) {
    return out << "{" << int(read.role) << ", \"" << read.name << "\", \"" << read.value << "\"}";
}

// Reads the direct children only, in tree order. Whatever sits deeper, such as the buttons of a
// picker, needs a second call on that child.
std::vector<Read> readOut(QAccessibleInterface* parent) {
    std::vector<Read> out;
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        out.push_back({child->role(), child->text(QAccessible::Name).toStdString(),
                       child->text(QAccessible::Value).toStdString()});
    }
    return out;
}

// Searches depth first and tests a child before what is inside it, so with duplicate names the
// first in tree order wins. Returns null when no descendant has the name; the parent itself is not
// tested.
QAccessibleInterface* childNamed(QAccessibleInterface* parent, const QString& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface* child = parent->child(i);
        if (child->text(QAccessible::Name) == name)
            return child;
        if (QAccessibleInterface* inner = childNamed(child, name))
            return inner;
    }
    return nullptr;
}

// Handling one round of events can queue more, such as a rebuild that asks for a repaint, so a
// single pass might leave work undone.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// The state behind settingsPage. The published values feed the controls, while `applied` is a
// plain counter that no view reads and only the Apply button raises.
struct Settings {
    Published<bool> magnify{true};
    Published<double> size{0.4};
    Published<int> edge{1};
    Published<std::string> name{"Work"};
    int applied = 0;
};

// The callbacks keep a reference to `s`, so it must outlive the page. The order of the children is
// part of the tests, which use fixed indexes: 0 is the Dock text, 3 the picker, 5 Apply and 9 the
// list. The two entries that are not read take no index, so the list comes straight after the
// gear.
View settingsPage(Settings& s) {
    return VStack(Alignment::leading, 8,
                  {
                      Text("Dock"),
                      Toggle("Magnification", s.magnify.get(), [&](bool on) { s.magnify.set(on); }),
                      Slider(s.size.get(), 0.2, 1, [&](double v) { s.size.set(v); }).accessibilityLabel("Size"),
                      Picker({"Left", "Bottom", "Right"}, s.edge.get(), [&](int i) { s.edge.set(i); }),
                      TextField("Profile name", s.name.get(), [&](const std::string& t) { s.name.set(t); }),
                      Button("Apply", [&] { ++s.applied; }),
                      HStack(4, {Symbol("trash"), Text("Empty"), Text("Trash")}).onTap([] {}),
                      ZStack({Capsule().fill(Color::red), Text("3")}).accessibilityLabel("3 notifications"),
                      Symbol("gear").accessibilityLabel("Settings"),
                      Symbol("sparkles"),                             // decorative: not read
                      Text("Only for the eye").accessibilityHidden(), // hidden: not read
                      VStack({Text("Mail"), Text("Notes")})
                          .accessibilityRole(AccessibilityRole::list)
                          .accessibilityLabel("Apps"),
                  })
        .padding(10);
}

TEST(Accessibility, AScenesElementsHaveRolesNamesAndValues) {
    Settings s;
    Host host([&] { return settingsPage(s); });
    host.resize(400, 500);
    settle();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&host);
    ASSERT_NE(window, nullptr);
    // The slider stands at 0.4 in a range from 0.2 to 1, so it reads (0.4 - 0.2) / 0.8 = 25
    // percent. The tappable row has no label and takes its name from its two texts joined, to
    // which the bare trash symbol adds nothing. The picker was given no label, so its group has an
    // empty name.
    const std::vector<Read> expected = {
        {QAccessible::StaticText, "Dock", ""},
        {QAccessible::CheckBox, "Magnification", "On"},
        {QAccessible::Slider, "Size", "25 percent"},
        {QAccessible::Grouping, "", ""},
        {QAccessible::EditableText, "Profile name", "Work"},
        {QAccessible::Button, "Apply", ""},
        {QAccessible::Button, "Empty Trash", ""},
        {QAccessible::StaticText, "3 notifications", ""},
        {QAccessible::Graphic, "Settings", ""},
        {QAccessible::List, "Apps", ""},
    };
    EXPECT_EQ(readOut(window), expected);

    // The picker's choices lie one level below the window, which is why the list above shows just
    // a group.
    QAccessibleInterface* edge = window->child(3);
    EXPECT_EQ(readOut(edge), (std::vector<Read>{{QAccessible::RadioButton, "Left", ""},
                                                {QAccessible::RadioButton, "Bottom", ""},
                                                {QAccessible::RadioButton, "Right", ""}}));
    // The model starts with edge 1, the second choice, so Bottom is checked and Left is not.
    EXPECT_TRUE(edge->child(1)->state().checked);
    EXPECT_FALSE(edge->child(0)->state().checked);
    // A label on a list names the list without swallowing its rows: Mail and Notes stay elements
    // of their own.
    EXPECT_EQ(readOut(window->child(9)).size(), 2u);
    // Each element knows its parent and its place, as a screen reader walks both ways.
    EXPECT_EQ(edge->child(2)->parent(), edge);
    // Index 3 has to lead back to the same element that child(3) gave, or a reader moving sideways
    // would lose its place.
    EXPECT_EQ(window->indexOfChild(edge), 3);
    EXPECT_EQ(edge->parent(), window);
    // Frames are on the screen, inside the window.
    const QRect apply = window->child(5)->rect();
    // Element rectangles are in screen coordinates while host.rect() starts at 0, 0, so the host's
    // rectangle is moved to its place on the screen before the two are compared.
    EXPECT_TRUE(host.rect().translated(host.mapToGlobal(QPoint(0, 0))).contains(apply));
    EXPECT_GT(apply.width(), 20);
    // The slider's number, for a value interface.
    QAccessibleValueInterface* size = window->child(2)->valueInterface();
    // Stops here if there is no value interface, because the next lines dereference it.
    ASSERT_NE(size, nullptr);
    EXPECT_DOUBLE_EQ(size->currentValue().toDouble(), 0.4);
    // One step is a twentieth of the range: 0.8 / 20 = 0.04.
    EXPECT_DOUBLE_EQ(size->minimumStepSize().toDouble(), 0.04);
}

// Actions reach the views, and the tree follows the scene: the same interfaces read the new state.
TEST(Accessibility, ActionsPressToggleAdjustAndSelect) {
    Settings s;
    Host host([&] { return settingsPage(s); });
    host.resize(400, 500);
    settle();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&host);
    // These two pointers are kept across the rebuild on purpose: further down they must still be
    // valid and read the new state.
    QAccessibleInterface* toggle = childNamed(window, "Magnification");
    QAccessibleInterface* slider = childNamed(window, "Size");
    ASSERT_TRUE(toggle && slider);

    // Four actions are sent before the event loop runs once, so they must not undo each other when
    // the page is rebuilt.
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    childNamed(window, "Right")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    childNamed(window, "Apply")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_FALSE(s.magnify.get());
    EXPECT_NEAR(s.size.get(), 0.44, 1e-9); // a twentieth of the range
    EXPECT_EQ(s.edge.get(), 2);
    EXPECT_EQ(s.applied, 1);
    // The element found before the rebuild is still the live one, not a leftover of the old scene.
    EXPECT_TRUE(toggle->isValid());
    EXPECT_FALSE(toggle->state().checked);
    EXPECT_EQ(toggle->text(QAccessible::Value), "Off");
    // 0.44 lies 0.24 above the lower end, and 0.24 / 0.8 is 30 percent.
    EXPECT_EQ(slider->text(QAccessible::Value), "30 percent");

    // At the ends the slider stays in its range.
    for (int i = 0; i < 30; ++i) {
        // From 0.44 it takes 14 steps of 0.04 to reach 1, so the other 16 push against the upper
        // end. Settling after each step lets the slider be rebuilt with the new value before the
        // next one.
        slider->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
        settle();
    }
    EXPECT_DOUBLE_EQ(s.size.get(), 1);
    // A disabled control offers nothing to do.
    Host disabled([] { return Button("Go", [] {}).disabled(); });
    disabled.resize(100, 40);
    settle();
    // The button is the whole view, so it is the window's first child.
    QAccessibleInterface* go = QAccessible::queryAccessibleInterface(&disabled)->child(0);
    EXPECT_TRUE(go->state().disabled);
    EXPECT_TRUE(go->actionInterface()->actionNames().isEmpty());
}

// A text field takes focus through its element, and the element reads as focused.
TEST(Accessibility, ATextFieldTakesFocusFromItsElement) {
    Settings s;
    Host host([&] { return settingsPage(s); });
    host.resize(400, 500);
    // Qt gives keyboard focus only within a visible window, so this host is shown where the tests
    // above merely size theirs.
    host.show();
    settle();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&host);
    QAccessibleInterface* field = childNamed(window, "Profile name");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->state().focusable);
    field->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
    settle();
    // Behind the element stands a real QLineEdit inside the host. Focusing the element has to move
    // Qt's own focus there, or typing would go nowhere.
    auto* editor = qobject_cast<QLineEdit*>(host.focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->accessibleName(), "Profile name");
    EXPECT_TRUE(field->state().focused);
    // Asking the window for its focused descendant must give the very element that took the focus.
    EXPECT_EQ(window->focusChild(), field);
}

// While a screen reader listens, changes go out as events: a value, a state, a new element and a gone one.
// (Qt's offscreen platform has no accessibility of its own, so the test listens in Qt's place.)
TEST(Accessibility, ChangesAreReportedWhileAScreenReaderListens) {
    // The listener captures nothing, so the list it fills has to be static. It is cleared because
    // a repeated run in the same process would find the old entries.
    static std::vector<std::pair<QAccessible::Event, std::string>> events;
    events.clear();
    AccessibleScene::setListener([](QAccessibleEvent* event) {
        QAccessibleInterface* iface = event->accessibleInterface();
        // The name is copied while the event is delivered, since an element reported as destroyed
        // may not be there to ask later. An event without an interface is stored with an empty
        // name.
        events.emplace_back(event->type(), iface ? iface->text(QAccessible::Name).toStdString() : std::string());
    });
    Published<double> volume{0.5};
    Published<bool> muted{false};
    Host host([&] {
        std::vector<View> rows{
            Slider(volume.get(), 0, 1, [&](double v) { volume.set(v); }).accessibilityLabel("Volume"),
            Toggle("Mute", muted.get(), [&](bool on) { muted.set(on); })};
        // Each text has an identity of its own: one goes, the other comes.
        if (muted.get())
            rows.push_back(Text("Muted").id("muted"));
        else
            rows.push_back(Text("Playing").id("playing"));
        return VStack(rows);
    });
    host.resize(300, 200);
    host.show();
    settle();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&host);
    QAccessibleInterface* playing = childNamed(window, "Playing");
    ASSERT_NE(playing, nullptr);
    // Walks the tree as a reader would before anything changes; the elements found are not used.
    childNamed(window, "Volume");
    childNamed(window, "Mute");
    // Drops what showing the window reported, so that the expectations see only the events of the
    // two changes below.
    events.clear();
    volume.set(0.75);
    muted.set(true);
    settle();
    // The listener is shared by the whole process, so it is taken out before other hosts can
    // report to it.
    AccessibleScene::setListener(nullptr);
    // Looks for the type and name together, at any position: the order of the events and extra
    // ones do not matter.
    auto saw = [](QAccessible::Event type, const std::string& name) {
        return std::find(events.begin(), events.end(), std::pair{type, name}) != events.end();
    };
    EXPECT_TRUE(saw(QAccessible::ValueChanged, "Volume"));
    EXPECT_TRUE(saw(QAccessible::StateChanged, "Mute"));
    EXPECT_TRUE(saw(QAccessible::ObjectCreated, "Muted"));
    EXPECT_TRUE(saw(QAccessible::ObjectDestroyed, "Playing"));
    EXPECT_EQ(childNamed(window, "Volume")->text(QAccessible::Value), "75 percent");
}

// Context menus and menu pickers open from their elements; the menus are Qt's own, which screen
// readers walk item by item.
TEST(Accessibility, MenusOpenFromElements) {
    // Has to come first: the cast to the recording presenter throws std::bad_cast if the real
    // menus are still in place.
    Services::shared().useTestDoubles();
    auto& menus = dynamic_cast<RecordingMenuPresenter&>(Services::shared().menus());
    // Minus one is no index of a choice, so the 1 expected below can come only from the picker's
    // callback.
    int chosen = -1;
    Host host([&] {
        return VStack({Picker(
                           {"Small", "Large"}, 0, [&](int i) { chosen = i; }, PickerStyle::menu),
                       Button("Safari", [] {}).contextMenu([] {
                           return std::vector<MenuItem>{{"Quit", [] {}}, {"Hide", [] {}}};
                       })});
    });
    host.resize(300, 200);
    settle();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&host);
    QAccessibleInterface* picker = window->child(0);
    // With the menu style the same kind of picker is a combo box with a value, not a group of
    // radio buttons as on the settings page.
    EXPECT_EQ(picker->role(), QAccessible::ComboBox);
    EXPECT_EQ(picker->text(QAccessible::Value), "Small");
    picker->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(menus.titles(), (std::vector<std::string>{"Small", "Large"}));
    // Choosing by title runs the item's handler, which reports the index: Large is the second
    // choice, so 1.
    EXPECT_TRUE(menus.choose("Large"));
    EXPECT_EQ(chosen, 1);
    QAccessibleInterface* safari = childNamed(window, "Safari");
    ASSERT_TRUE(safari->actionInterface()->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    safari->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    // The presenter now holds the context menu's titles in place of the picker's.
    EXPECT_EQ(menus.titles(), (std::vector<std::string>{"Quit", "Hide"}));
}

} // namespace
} // namespace harbex::ui
