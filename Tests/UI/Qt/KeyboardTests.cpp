/*
 * Sends keys through scenes and checks who hears them, from plain handlers to text fields and the
 * date picker. Most tests wrap a view in an Inspector, tap or focus something, press keys, and
 * compare what the callbacks recorded with the expected events or value. Where a result has to
 * show up in the view again, the test uses a Scene with a builder lambda that reads the test's own
 * variables, so a rebuild picks up what the callbacks changed. One test goes through a real Host
 * widget, with Qt key events sent to its line editor.
 */
#include "UI/DatePicker.h"
#include "UI/Qt/AccessibilityTree.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/State.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

TEST(Keys, HandlersSeeKeysByFocusThenWindowThenShortcuts) {
    std::vector<std::string> heard;
    bool boxHandles = true;
    int saved = 0;
    // The handlers capture by reference, so the box reads boxHandles when the key arrives, and
    // heard lists the handlers in the order they were asked.
    auto body = [&] {
        return VStack({
                          Rectangle()
                              .frame(50, 50)
                              .onKeyPress([&](const KeyPress& k) {
                                  heard.push_back("box " + k.key);
                                  // The key is recorded before the answer is given, so a declined
                                  // key still shows in heard; returning false is what lets it go
                                  // on to the window's handler.
                                  return boxHandles;
                              })
                              .testId("box"),
                          Text("Elsewhere"),
                          Button("Save", [&] { ++saved; }).keyboardShortcut({"s"}),
                      })
            .onKeyPress(
                [&](const KeyPress& k) {
                    heard.push_back("window " + k.key);
                    // Only the two arrows are taken here. That is why "s" with command can go on
                    // to the Save shortcut, and why "x" ends up unhandled although the window
                    // heard it.
                    return k.key == "leftArrow" || k.key == "rightArrow";
                },
                KeyScope::window);
    };
    struct Case {
        const char* name;
        const char* tapFirst; // what was clicked before the key
        bool boxHandles;
        KeyPress press;
        bool handled;
        std::vector<std::string> heard;
        int saved;
    };
    const std::vector<Case> cases = {
        {"nothing focused: the window's handler", nullptr, true, {"leftArrow"}, true, {"window leftArrow"}, 0},
        {"the focused box first", "box", true, {"leftArrow"}, true, {"box leftArrow"}, 0},
        {"the box lets it pass", "box", false, {"rightArrow"}, true, {"box rightArrow", "window rightArrow"}, 0},
        {"focus moves away with a click", "Elsewhere", true, {"leftArrow"}, true, {"window leftArrow"}, 0},
        {"unhandled keys reach shortcuts", "box", false, {"s", KeyModifier::command}, true, {"box s", "window s"}, 1},
        {"and may go unhandled", nullptr, true, {"x"}, false, {"window x"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        saved = 0;
        boxHandles = c.boxHandles;
        Inspector inspector(body(), {300, 200});
        // A null tapFirst leaves nothing focused. The box shows no text, so it is found by its
        // test id; any other target is found by the text it shows.
        if (c.tapFirst)
            inspector.tap(std::string(c.tapFirst) == "box" ? inspector.get(TestId{"box"}) : inspector.get(c.tapFirst));
        EXPECT_EQ(inspector.pressKey(c.press), c.handled);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(saved, c.saved);
    }
}

namespace keyboardtests {

// Holds the model and the event log behind one text field. The callbacks made in body() capture
// this, so a bench must outlive every scene or inspector built from it and must not be moved
// meanwhile.
struct FieldBench {
    std::string text = "Draft name";
    std::vector<std::string> events;
    bool moveHandled = true;

    View body() {
        // The focus flag is shared both ways: the button sets it to move focus into the field, the
        // field sets it as focus comes and goes, and the last Text shows its current value so
        // tests can read it.
        return Stateful("form", false, [this](State<bool> focused) {
            return VStack({
                TextField("Name", text, [this](const std::string& t) { text = t; })
                    .focused(focused)
                    .selectsAllOnFocus()
                    .onMoveCommand([this](int direction) {
                        // Up arrives as -1 and down as 1. The move is logged even when moveHandled
                        // is false and the field gets the key back.
                        events.push_back("move " + std::to_string(direction));
                        return moveHandled;
                    })
                    .onExitCommand([this] { events.push_back("exit"); })
                    .testId("field"),
                Button("Rename", [focused] { focused.set(true); }),
                Text(*focused ? "focused" : "not focused"),
            });
        });
    }
};

TEST(Keys, FocusBindingFocusesTheFieldSelectsItsTextAndHearsItLetGo) {
    FieldBench bench;
    Scene scene([&] { return bench.body(); }, {300, 200}); // state needs a scene that rebuilds
    Inspector inspector(scene);
    // This element is used again after later rebuilds, which relies on the field keeping the same
    // key from one build to the next.
    const Element field = inspector.get(TestId{"field"});
    EXPECT_FALSE(inspector.isFocused(field));

    inspector.tap(inspector.get("Rename")); // the binding turns true
    EXPECT_TRUE(inspector.isFocused(inspector.get(TestId{"field"})));
    EXPECT_TRUE(inspector.scene().isAllSelected(field.key));
    EXPECT_EQ(inspector.scene().takeFocusRequest(), (std::optional<std::pair<std::string, bool>>{{field.key, true}}));
    inspector.type(field, "Work");
    EXPECT_EQ(bench.text, "Work"); // typing over a selected text replaces it

    inspector.unfocus(field); // editing ends (tab, a click elsewhere)
    EXPECT_TRUE(inspector.find("not focused"));
    inspector.tap(field); // clicking into the field sets the binding
    EXPECT_TRUE(inspector.find("focused"));
    inspector.tap(inspector.get("focused")); // a click outside the field ends editing
    EXPECT_FALSE(inspector.isFocused(field));
    EXPECT_TRUE(inspector.find("not focused"));
}

TEST(Keys, TextFieldHooksForArrowsEscapeAndSelectAll) {
    struct Case {
        const char* name;
        bool moveHandled;
        KeyPress press;
        bool handled;
        std::vector<std::string> events;
    };
    const std::vector<Case> cases = {
        {"up moves back", true, {"upArrow"}, true, {"move -1"}},
        {"down moves on", true, {"downArrow"}, true, {"move 1"}},
        {"a move the view declines goes on to the field", false, {"downArrow"}, false, {"move 1"}},
        {"escape", true, {"escape"}, true, {"exit"}},
        {"other keys are the field's", true, {"q"}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldBench bench;
        // The hook reads moveHandled when the key comes, so setting it on the bench before the
        // press is enough.
        bench.moveHandled = c.moveHandled;
        Inspector inspector(bench.body(), {300, 200});
        const Element field = inspector.get(TestId{"field"});
        inspector.focus(field);
        EXPECT_EQ(inspector.pressKey(c.press), c.handled);
        EXPECT_EQ(bench.events, c.events);
    }
    // Without focus the hooks hear nothing.
    FieldBench bench;
    Inspector inspector(bench.body(), {300, 200});
    EXPECT_FALSE(inspector.pressKey({"escape"}));
    EXPECT_TRUE(bench.events.empty());
    // Command-A in a focused field selects its whole text.
    const Element field = inspector.get(TestId{"field"});
    inspector.focus(field);
    inspector.scene().fieldFocusChanged(field.key, true);
    EXPECT_TRUE(inspector.pressKey({"a", KeyModifier::command}));
    // The text starts as "Draft name"; ending with just "X" shows that the whole of it was
    // selected, since a partial selection would leave some of it behind.
    inspector.type(field, "X");
    EXPECT_EQ(bench.text, "X");
}

TEST(Keys, HostFocusesTheEditorAndPassesItsArrowsToTheHooks) {
    FieldBench bench;
    Host host([&] { return bench.body(); });
    host.resize(300, 200);
    host.scene().setSize({300, 200}); // a widget never shown gets no resize event
    host.show();
    QApplication::processEvents();
    // The editor is a real child widget of the host, so it is looked up only after the host is
    // shown and pending events have run.
    auto* line = host.findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // The inspector works on the host's own scene, so its tap changes the same focus state the
    // widget follows.
    Inspector inspector(host.scene());
    inspector.tap(inspector.get("Rename"));
    // Events have to run between the tap and the checks for the focus change to reach the line
    // editor.
    QApplication::processEvents();
    EXPECT_EQ(host.focusWidget(), line);
    EXPECT_EQ(line->selectedText(), QStringLiteral("Draft name"));

    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(line, &down); // the editor does not use it: it reaches the host
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(line, &escape);
    EXPECT_EQ(bench.events, (std::vector<std::string>{"move 1", "exit"}));
}

// The optional is dereferenced unchecked, so the parts must name a real date. Hour and minute
// default to midnight.
Date at(const Calendar& calendar, int year, int month, int day, int hour = 0, int minute = 0) {
    return *calendar.date(DateComponents{year, month, day, hour, minute});
}

TEST(DatePicker, FieldsStepTypeAndNeverGoBeforeTheMinimum) {
    const Calendar calendar(TimeZone::utc());
    struct Case {
        const char* name;
        DatePickerElements elements;
        std::vector<std::string> taps; // field test ids after the picker's own ("1", "up", …)
        std::vector<KeyPress> keys;
        Date expected;
    };
    // The 31st makes a step to a shorter month visible, and 9:30 shows that date steps keep the
    // time of day.
    const Date start = at(calendar, 2025, 1, 31, 9, 30);
    // Field ids count from 0 in the order shown: year, month, day, hour, minute, so "4" is the
    // minute. With time only, the count starts at the hour and "1" is the minute. Stepping the
    // year down from 31 January 2025 would give 2024, before the minimum, so the result is the
    // minimum itself, at midnight.
    const std::vector<Case> cases = {
        {"the stepper raises the first field", DatePickerElements::date, {"up"}, {}, at(calendar, 2026, 1, 31, 9, 30)},
        {"a month on from 31 January keeps to February",
         DatePickerElements::date,
         {"1", "up"},
         {},
         at(calendar, 2025, 2, 28, 9, 30)},
        {"arrow keys step the selected field",
         DatePickerElements::date,
         {"2"},
         {{"downArrow"}},
         at(calendar, 2025, 1, 30, 9, 30)},
        {"right arrow moves to the next field",
         DatePickerElements::dateAndTime,
         {"2"},
         {{"rightArrow"}, {"upArrow"}},
         at(calendar, 2025, 1, 31, 10, 30)},
        {"typed digits fill the field",
         DatePickerElements::dateAndTime,
         {"4"},
         {{"4", KeyModifier::none, "4"}, {"5", KeyModifier::none, "5"}},
         at(calendar, 2025, 1, 31, 9, 45)},
        {"nothing before the minimum", DatePickerElements::date, {"0", "down"}, {}, at(calendar, 2025, 1, 1)},
        {"time only", DatePickerElements::hourAndMinute, {"1", "down"}, {}, at(calendar, 2025, 1, 31, 9, 29)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Date value = start;
        // A locale that writes year, month and day in that order, on a 24-hour clock.
        Scene scene(
            [&] {
                return DatePicker(
                    "due", value, [&](Date d) { value = d; }, c.elements, at(calendar, 2025, 1, 1), calendar, "sv_SE");
            },
            {300, 60});
        Inspector inspector(scene);
        for (const std::string& tap : c.taps) {
            inspector.tap(inspector.get(TestId{"due." + tap}));
            // Without a rebuild the picker would still hold the old value, and the next step would
            // start from it.
            scene.invalidate();
        }
        for (const KeyPress& key : c.keys) {
            EXPECT_TRUE(inspector.pressKey(key));
            scene.invalidate();
        }
        EXPECT_EQ(value, c.expected) << calendar.format(value, "yyyy-MM-dd HH:mm");
    }
}

// The fields follow the locale: its order and punctuation, and a 12-hour clock's hour and AM/PM field.
TEST(DatePicker, FollowsTheLocalesOrderAndClock) {
    const Calendar calendar(TimeZone::utc());
    struct Case {
        const char* locale;
        std::vector<std::string> shown; // the pieces left to right, fields and text
        std::vector<KeyPress> keys;     // typed into the hour field
        Date expected;
    };
    const Date start = at(calendar, 2025, 3, 7, 14, 5);
    const KeyPress nine{"9", KeyModifier::none, "9"}, a{"a", KeyModifier::none, "a"}, right{"rightArrow"};
    // In the second case the two right arrows go from hour to minute to AM/PM, where "a" turns
    // 21:05 into 9:05. An empty shown list skips the check of the pieces.
    const std::vector<Case> cases = {
        // The hour typed in the afternoon stays in the afternoon; "a" then chooses the morning.
        {"en_US",
         {"03", "/", "07", "/", "2025", ", ", "2", ":", "05", "\u202f", "PM"},
         {nine},
         at(calendar, 2025, 3, 7, 21, 5)},
        {"en_US", {}, {nine, right, right, a}, at(calendar, 2025, 3, 7, 9, 5)},
        {"de_DE", {"07", ".", "03", ".", "2025", ", ", "14", ":", "05"}, {nine}, at(calendar, 2025, 3, 7, 9, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        Date value = start;
        Scene scene(
            [&] {
                return DatePicker(
                    "due", value, [&](Date d) { value = d; }, DatePickerElements::dateAndTime, std::nullopt, calendar,
                    c.locale);
            },
            {300, 40});
        Inspector inspector(scene);
        if (!c.shown.empty()) {
            std::vector<std::string> texts;
            // Collects text nodes in the order the tree is walked, so separators such as "/" are
            // compared along with the fields.
            visit(scene.layout(), [&](const LayoutNode& node) {
                if (node.node->kind == Kind::text)
                    texts.push_back(node.node->text.string);
                return true;
            });
            EXPECT_EQ(texts, c.shown);
        }
        // Screen readers meet the fields in the same order, each stepped on its own.
        const AccessibleElement tree = accessibilityTree(scene.layout());
        std::vector<std::string> names;
        for (const AccessibleElement& field : tree.children)
            names.push_back(field.name);
        const std::vector<std::string> order =
            std::string(c.locale) == "en_US"
                ? std::vector<std::string>{"Month", "Day", "Year", "Hour", "Minute", "AM/PM"}
                : std::vector<std::string>{"Day", "Month", "Year", "Hour", "Minute"};
        EXPECT_EQ(names, order);
        // Child 4 is the minute in both locales, so one increment adds 60 seconds: 14:05 becomes
        // 14:06. The start value is then put back and rebuilt, so that the typing below begins
        // from 14:05.
        if (c.keys.size() == 1) {
            tree.children[4].increment();
            EXPECT_EQ(value, start + 60);
            value = start;
            scene.invalidate();
        }
        // Ids count only the fields, not the separators between them, so the hour is 3 although it
        // is the seventh piece shown.
        inspector.tap(inspector.get(TestId{"due.3"})); // the hour, in both locales
        for (const KeyPress& key : c.keys) {
            EXPECT_TRUE(inspector.pressKey(key));
            scene.invalidate();
        }
        EXPECT_EQ(value, c.expected) << calendar.format(value, "yyyy-MM-dd HH:mm");
    }
}

TEST(DatePicker, ShowsTheDateAndTheSelectedField) {
    const Calendar calendar(TimeZone::utc());
    // Each part of this date reads differently, so finding "07" can only mean the day.
    Date value = at(calendar, 2025, 3, 7, 14, 5);
    Scene scene(
        [&] {
            return DatePicker(
                       "due", value, [&](Date d) { value = d; }, DatePickerElements::dateAndTime, std::nullopt,
                       calendar, "sv_SE")
                .padding(8);
        },
        {220, 40});
    Inspector inspector(scene);
    for (const char* shown : {"2025", "03", "07", "14", "05"})
        EXPECT_TRUE(inspector.find(shown)) << shown;
    inspector.tap(inspector.get("07"));
    // Drawn with the day selected, to look at: HARBEX_KEEP_PNG=folder keeps the picture.
    QImage image(440, 80, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is filled before painting.
    image.fill(Qt::white);
    QPainter painter(&image);
    // The 220 by 40 point scene is drawn at two pixels a point, which fills the 440 by 80 image.
    painter.scale(2, 2);
    paint(painter, scene.presentation());
    painter.end();
    // Pixel (0, 0) lies in the 8-point padding and shows plain background. The other is one point
    // left of the day's text, doubled into pixels, at half the image's height; without a selection
    // drawn there the two would match.
    EXPECT_NE(image.pixelColor(0, 0), image.pixelColor(int((inspector.frame(inspector.get("07")).minX() - 1) * 2),
                                                       40)); // the selection behind the day
    if (const char* keep = std::getenv("HARBEX_KEEP_PNG"))
        image.save(QString::fromUtf8(keep) + QStringLiteral("/date-picker.png"));
}

} // namespace keyboardtests
