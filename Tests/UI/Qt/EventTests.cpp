/*
 * Builds small view trees, feeds them simulated input and checks which callbacks ran and in what
 * order. Most tests wrap a tree in an Inspector, look a node up by its text or TestId, act on it,
 * and read locals that the view's lambdas captured by reference; those locals therefore have to
 * outlive the scene. Where the exact point matters, a test goes to the inspector's scene and sends
 * pointerDown followed by pointerUp, since a tap needs both. The later tests also compare hits
 * with rendered pixels, with a scene that changes between clicks, and with Qt mouse events sent to
 * a Host widget.
 */
#include "Support/SceneSteps.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Services.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

TEST(Events, TapGoesToTheFrontmostHandlerAndNotToDisabledOnes) {
    std::vector<std::string> taps;
    Inspector inspector(ZStack({
                            Rectangle().frame(100, 100).onTap([&] { taps.push_back("back"); }).testId("back"),
                            Text("Front").onTap([&] { taps.push_back("front"); }),
                        }),
                        {200, 200});
    inspector.tap(inspector.get("Front"));
    inspector.tap(inspector.get(TestId{"back"}));
    EXPECT_EQ(taps, (std::vector<std::string>{"front", "front"})); // the centre of both is the text

    // This point has to lie inside the rectangle but off the text. The 100-point square centred in
    // a 200-point scene spans 50 to 150, so (55, 55) is in its corner, well away from the text in
    // the middle.
    inspector.scene().pointerDown({55, 55});
    inspector.scene().pointerUp({55, 55});
    EXPECT_EQ(taps.back(), "back");

    int pressed = 0;
    Inspector disabled(Button("Go", [&] { ++pressed; }).disabled(), {200, 100});
    inspector.tap(disabled.get("Go"));
    disabled.tap(disabled.get("Go"));
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(disabled.isEnabled(disabled.get("Go")));
}

TEST(Events, ReleasingOutsideCancelsTheTap) {
    int taps = 0;
    Inspector inspector(
        HStack({Rectangle().frame(50, 50).onTap([&] { ++taps; }).testId("a"), Rectangle().frame(50, 50)}), {200, 100});
    // The release point is taken from the laid-out frame rather than written as numbers, so the
    // test holds whatever spacing the stack uses. It keeps the same height and goes 20 past the
    // right edge, so leaving sideways is all that cancels the tap.
    const Rect a = inspector.frame(inspector.get(TestId{"a"}));
    inspector.scene().pointerDown(a.center());
    inspector.scene().pointerUp({a.maxX() + 20, a.midY()});
    EXPECT_EQ(taps, 0);
}

TEST(Events, DoubleTapAndLongPress) {
    // Both texts add to the same single counter, so the expected values further down are running
    // totals across the two.
    int single = 0, twice = 0, longs = 0;
    Inspector inspector(VStack({
                            Text("Item").onTap([&] { ++single; }).onDoubleTap([&] { ++twice; }),
                            Text("Hold").onLongPress([&] { ++longs; }, 0.5).onTap([&] { ++single; }),
                        }),
                        {200, 100});
    // The two clicks of a double tap run the single-tap handler once, not twice, and the
    // double-tap handler once.
    inspector.doubleTap(inspector.get("Item"));
    EXPECT_EQ(single, 1);
    EXPECT_EQ(twice, 1);
    inspector.longPress(inspector.get("Hold"), 0.6);
    EXPECT_EQ(longs, 1);
    EXPECT_EQ(single, 1); // a long press is not also a tap
    // The hold threshold is 0.5, so 0.6 counts as a long press while 0.2 falls short and ends as
    // an ordinary tap, taking single from 1 to 2.
    inspector.longPress(inspector.get("Hold"), 0.2);
    EXPECT_EQ(longs, 1);
    EXPECT_EQ(single, 2);
}

TEST(Events, HoverEntersAndExitsInOrder) {
    std::vector<std::string> events;
    Inspector inspector(
        HStack(0,
               {
                   Rectangle().frame(50, 50).onHover([&](bool in) { events.push_back(in ? "a+" : "a-"); }).testId("a"),
                   Rectangle().frame(50, 50).onHover([&](bool in) { events.push_back(in ? "b+" : "b-"); }).testId("b"),
               })
            .onHover([&](bool in) { events.push_back(in ? "row+" : "row-"); }),
        {100, 50});
    inspector.hover(inspector.get(TestId{"a"}));
    // Hovering the same node again must add no events, because the handlers report changes and not
    // positions.
    inspector.hover(inspector.get(TestId{"a"}));
    inspector.hover(inspector.get(TestId{"b"}));
    inspector.unhover();
    // Moving from a to b leaves the row hovered, so only a- and b+ appear, with the exit before
    // the entry. The outer view comes first both on the way in (row+, a+) and on the way out
    // (row-, b-).
    EXPECT_EQ(events, (std::vector<std::string>{"row+", "a+", "a-", "b+", "row-", "b-"}));
}

TEST(Events, ScrollMovesAScrollViewWithinItsContent) {
    std::vector<View> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back(Text("Row " + std::to_string(i)).frameHeight(20).testId("row" + std::to_string(i)));
    // Twenty rows of 20 make 400 points of content in a 100-point viewport, so the offset can run
    // from 0 to 300.
    Inspector inspector(ScrollView(Axis::vertical, VStack(0, rows)).frame(100, 100).testId("scroll"), {100, 100});
    const double before = inspector.frame(inspector.get("Row 0")).minY();
    inspector.scroll(inspector.get(TestId{"scroll"}), 0, 50);
    EXPECT_DOUBLE_EQ(inspector.frame(inspector.get("Row 0")).minY(), before - 50);
    // The request far exceeds the 300-point limit and is clamped. The last row covers 380 to 400
    // in the content, so at offset 300 its bottom edge sits at 100, the bottom of the viewport.
    inspector.scroll(inspector.get(TestId{"scroll"}), 0, 10000);
    EXPECT_DOUBLE_EQ(inspector.frame(inspector.get(TestId{"row19"})).maxY(), 100); // stops at the end
    // Hits outside the clipped scroll view do not reach hidden rows.
    EXPECT_TRUE(inspector.scene().hitPath({50, 150}).empty());

    // A plain view with a scroll handler receives the delta as it was sent, sign included, with no
    // clamping to a content size.
    double total = 0;
    Inspector handler(Rectangle().frame(50, 50).onScroll([&](double, double dy) { total += dy; }).testId("r"),
                      {50, 50});
    handler.scroll(handler.get(TestId{"r"}), 0, -3);
    EXPECT_DOUBLE_EQ(total, -3);
}

TEST(Events, DragCarriesItsPayloadToAMatchingDropTarget) {
    std::vector<std::string> dropped;
    std::vector<bool> targeted;
    // The target lists the payload types it takes, then the drop action, whose result says whether
    // the drop was accepted, then a callback told when a matching drag starts and stops being over
    // it.
    DropTarget target{{"public.file-url"},
                      [&](const DropInfo& info) {
                          dropped = info.payload.items;
                          return true;
                      },
                      [&](bool on) { targeted.push_back(on); }};
    Inspector inspector(
        HStack(20,
               {
                   Text("Source").onDrag([] {
                       return DragPayload{"public.file-url", {"/tmp/a.txt"}};
                   }),
                   Text("Wrong").onDrop(DropTarget{{"public.plain-text"}, [](const DropInfo&) { return true; }}),
                   Text("Target").onDrop(target),
               }),
        {300, 50});
    // The payload type differs from the one this text accepts, so nothing is delivered. The
    // targeted list belongs to the other text and stays empty too, which the exact comparison
    // after the second drag relies on.
    inspector.drag(inspector.get("Source"), inspector.get("Wrong"));
    EXPECT_TRUE(dropped.empty());
    inspector.drag(inspector.get("Source"), inspector.get("Target"));
    EXPECT_EQ(dropped, std::vector<std::string>{"/tmp/a.txt"});
    EXPECT_EQ(targeted, (std::vector<bool>{true, false}));
    // Here the payload is passed in directly instead of coming from an onDrag view. The result
    // tells whether a target took it: the matching text does, while the source text has no drop
    // target and refuses.
    EXPECT_TRUE(inspector.dropFromOutside(inspector.get("Target"), DragPayload{"public.file-url", {"/b"}}));
    EXPECT_FALSE(inspector.dropFromOutside(inspector.get("Source"), DragPayload{"public.file-url", {"/b"}}));
}

TEST(Events, ControlsAnswerThroughTheirCallbacks) {
    bool on = false;
    int segment = 0, steps = 0;
    double value = 0;
    std::string text;
    bool submitted = false;
    Inspector inspector(VStack({
                            Toggle("Wi-Fi", on, [&](bool v) { on = v; }),
                            Picker({"Bars", "Gauges"}, segment, [&](int i) { segment = i; }).testId("picker"),
                            Slider(
                                0, 0, 10, [&](double v) { value = v; }, 1)
                                .frameWidth(118)
                                .testId("slider"),
                            Stepper(
                                "Count", [&] { ++steps; }, [&] { --steps; }),
                            TextField(
                                "Search", text, [&](const std::string& t) { text = t; }, [&] { submitted = true; }),
                        }),
                        {300, 300});
    inspector.tap(inspector.get("Wi-Fi"));
    EXPECT_TRUE(on);
    // A tap at the centre would fall on the boundary between the two segments, so the click is
    // placed 5 points in from the right edge, inside the last segment, index 1.
    const Rect picker = inspector.frame(inspector.get(TestId{"picker"}));
    inspector.scene().pointerDown({picker.maxX() - 5, picker.midY()});
    inspector.scene().pointerUp({picker.maxX() - 5, picker.midY()});
    EXPECT_EQ(segment, 1);
    const Rect slider = inspector.frame(inspector.get(TestId{"slider"}));
    // The slider is 118 wide with 9 points of inset at each end, leaving 100 points of travel for
    // the range 0 to 10. Clicking 50 points along the travel gives 50 / 100 * 10 = 5, which is
    // already a multiple of the step 1.
    inspector.scene().pointerDown({slider.minX() + 9 + 50, slider.midY()});
    inspector.scene().pointerUp({slider.minX() + 9 + 50, slider.midY()});
    EXPECT_DOUBLE_EQ(value, 5);
    const Rect stepper = inspector.frame(inspector.get("Count"));
    // The right end of the stepper is its increment side, so this runs the first callback and
    // steps becomes 1; the other side would make it -1.
    inspector.scene().pointerDown({stepper.maxX() - 5, stepper.midY()});
    inspector.scene().pointerUp({stepper.maxX() - 5, stepper.midY()});
    EXPECT_EQ(steps, 1);
    inspector.type(inspector.get("Search"), "abc");
    inspector.submit(inspector.get("Search"));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(submitted);
}

TEST(Events, KeyboardShortcutsPressButtons) {
    int saved = 0;
    Inspector inspector(Button("Save", [&] { ++saved; }).keyboardShortcut({"s"}), {200, 100});
    // An extra modifier makes the key combination a different one: press reports false and the
    // button does not run, which the final count of 1 confirms.
    EXPECT_FALSE(inspector.press({"s", KeyModifier::control}));
    EXPECT_TRUE(inspector.press({"s"}));
    EXPECT_EQ(saved, 1);
}

TEST(Events, ContextMenusAndMenuPickersGoThroughTheMenuPresenter) {
    // This has to come before the right click, so that the menus go to the recording presenter the
    // test reads back and not to a real popup.
    Services::shared().useTestDoubles();
    std::string chosen;
    int selected = 0;
    Inspector inspector(VStack({
                            Text("Tile").contextMenu([&] {
                                return std::vector<MenuItem>{
                                    {"Open", [&] { chosen = "open"; }},
                                    MenuItem::separator(),
                                    {"Options",
                                     {},
                                     "gearshape",
                                     MenuItemState::off,
                                     true,
                                     {MenuItem{"Keep in Dock", [&] { chosen = "keep"; }}.checked(true),
                                      MenuItem{"Remove", [&] { chosen = "remove"; }}.disabled()}},
                                };
                            }),
                            Picker(
                                {"Small", "Large"}, 0, [&](int i) { selected = i; }, PickerStyle::menu)
                                .testId("size"),
                        }),
                        {300, 200});
    inspector.rightClick(inspector.get("Tile"));
    RecordingMenuPresenter& menus = recordedMenus();
    // Only the top level is listed here, with a separator shown as "-". Nested items are reached
    // by a path of titles joined with "/", as in the lookups that follow.
    EXPECT_EQ(menus.titles(), (std::vector<std::string>{"Open", "-", "Options"}));
    EXPECT_EQ(menus.find("Options/Keep in Dock")->state, MenuItemState::on);
    // Choosing a disabled item reports false and leaves its action unrun, so chosen is set only by
    // the enabled sibling afterwards.
    EXPECT_FALSE(menus.choose("Options/Remove"));
    EXPECT_TRUE(menus.choose("Options/Keep in Dock"));
    EXPECT_EQ(chosen, "keep");

    // Tapping the menu-style picker opens a second menu through the same presenter, so the
    // reference taken earlier now answers for the picker's options. "Large" is the second option,
    // hence index 1.
    inspector.tap(inspector.get(TestId{"size"}));
    EXPECT_TRUE(menus.choose("Large"));
    EXPECT_EQ(selected, 1);
}

TEST(Events, TooltipAndCursorFollowThePointer) {
    Inspector inspector(HStack({Text("Help me").help("More about this").cursor(Cursor::pointingHand), Text("Plain")}),
                        {300, 50});
    inspector.hover(inspector.get("Help me"));
    EXPECT_EQ(inspector.scene().tooltip(), "More about this");
    EXPECT_EQ(inspector.scene().cursor(), Cursor::pointingHand);
    inspector.hover(inspector.get("Plain"));
    EXPECT_EQ(inspector.scene().tooltip(), "");
}

TEST(Events, HitTestingTakesTheSiblingDrawnOnTopByZIndex) {
    struct Case {
        const char* name;
        double redZ, blueZ; // red is the first sibling, blue the second
        const char* expected;
    };
    // With equal z values the later sibling wins; otherwise the higher value does, whatever the
    // order. In the last case blue at -1 goes below red at 0, although blue comes later.
    for (const Case& c :
         {Case{"later sibling on top", 0, 0, "blue"}, Case{"raised first sibling", 1, 0, "red"},
          Case{"both raised, blue higher", 1, 2, "blue"}, Case{"second sibling lowered", 0, -1, "red"}}) {
        SCOPED_TRACE(c.name);
        std::string tapped;
        // One view value serves both the inspector and the renderer, so the hit test and the
        // picture are compared for the same tree. At scale 1, pixel (20, 20) is the very point
        // that was tapped.
        const View view = ZStack({
            Rectangle().fill(Color(1, 0, 0)).frame(40, 40).onTap([&] { tapped = "red"; }).zIndex(c.redZ),
            Rectangle().fill(Color(0, 0, 1)).frame(40, 40).onTap([&] { tapped = "blue"; }).zIndex(c.blueZ),
        });
        Inspector inspector(view, {40, 40});
        inspector.scene().pointerDown({20, 20});
        inspector.scene().pointerUp({20, 20});
        EXPECT_EQ(tapped, c.expected);
        // The tap goes to what the eye sees there.
        const QColor drawn = renderToImage(view, {40, 40}, 1).pixelColor(20, 20);
        // The expected name is wrapped in std::string so that the comparison is by text; two const
        // char pointers would be compared by address.
        EXPECT_EQ(drawn == QColor(255, 0, 0)   ? "red"
                  : drawn == QColor(0, 0, 255) ? "blue"
                                               : "neither",
                  std::string(c.expected));
    }
}

// A hit test passes over the subtrees a point lies outside of, by bounds kept with the
// laid-out tree: a tile the layout keeps takes the clicks where it is now, after it moved,
// under a new scale and while it slides.
TEST(Events, ATileKeptByTheLayoutTakesClicksWhereItIsNow) {
    int taps = 0;
    // Drawn a hundred points on from its place, outside its own frame; the same nodes every time.
    const View kept = Rectangle().fill(Color::blue).frame(40, 40).onTap([&] { ++taps; }).offset(100, 0);
    double firstWidth = 40, scale = 1;
    // The builder reads firstWidth and scale by reference each time it runs but reuses the one
    // kept view made outside it. Building that view inside the lambda would hand the layout new
    // nodes and lose what this test is about.
    Scene scene(
        [&] {
            return HStack(0, {Rectangle().frame(firstWidth, 40), kept})
                .scaleEffect(scale, {0, 0})
                .frame(500, 100, Alignment::topLeading);
        },
        {500, 100});
    struct Step {
        const char* name;
        double firstWidth, scale;
        bool animated;
        Point on, off; // where the tile is now, and a place it is not
    };
    // The tile covers x from (firstWidth + 100) * scale to (firstWidth + 140) * scale. That gives
    // 140 to 180, then 160 to 200, then 320 to 400. The last step heads for 240 to 320, so halfway
    // it covers 280 to 360: 350 hits, while 390 belongs only to the start. The off points of the
    // second and third steps were likewise hits one step earlier. Each step starts from the state
    // the previous one left, so their order matters.
    const Step steps[] = {
        {"where it was laid out", 40, 1, false, {160, 20}, {100, 20}},
        {"moved by a wider sibling", 60, 1, false, {190, 20}, {150, 20}},
        {"scaled up with the row", 60, 2, false, {390, 40}, {190, 20}},
        {"halfway through a slide back", 20, 2, true, {350, 40}, {390, 40}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The values are changed and the scene invalidated inside the callback, so that the
        // rebuild happens as part of the change, animated or not.
        harbex::testing::changeScene(
            scene,
            [&] {
                firstWidth = step.firstWidth;
                scale = step.scale;
                scene.invalidate();
            },
            step.animated);
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, step.on), 1);
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, step.off), 0);
    }
}

// A frame drawn on top of a list (a menu's border, a ring round a picture) is only
// its line: a click inside it reaches the row the eye sees, with the inspector's
// tap and with a real mouse click on the window alike; the line itself and a
// filled cover still take the click.
TEST(Events, AShapeDrawnAsALineTakesClicksOnlyOnItsLine) {
    struct Case {
        const char* name;
        View cover;
        Point at; // in the 100 × 60 list
        const char* expected;
    };
    const View border = RoundedRectangle(7).strokeBorder(Paint(Color::gray), 2);
    // The rows cover y 0 to 30 and 30 to 60. The border is drawn inwards and 2 wide, so x = 1 is
    // on it. The circle has its centre at (50, 30) and radius 30, which puts (50, 15) well inside
    // the ring. An empty expected string means the cover took the click although it has no
    // handler; a clear fill still counts as filled.
    for (const Case& c :
         {Case{"inside a border", border, {50, 45}, "second"}, Case{"on the border's line", border, {1, 45}, ""},
          Case{"inside a ring", Circle().stroke(Paint(Color::gray), 2), {50, 15}, "first"},
          Case{"inside an arc", Arc(0, 270).stroke(Paint(Color::gray), 4), {50, 20}, "first"},
          Case{"under a filled cover", Rectangle().fill(Color::clear), {50, 45}, ""}}) {
        SCOPED_TRACE(c.name);
        std::string tapped;
        // The body is a lambda because it is used twice: once as a finished view for the inspector
        // and once as the builder the Host calls itself.
        const auto body = [&] {
            return VStack(Alignment::leading, 0,
                          {Button(Text("First").frame(100, 30), [&] { tapped = "first"; }).testId("first"),
                           Button(Text("Second").frame(100, 30), [&] { tapped = "second"; }).testId("second")})
                .overlay(c.cover)
                .frame(100, 60, Alignment::topLeading);
        };
        Inspector inspector(body(), {100, 60});
        inspector.scene().pointerDown(c.at);
        inspector.scene().pointerUp(c.at);
        EXPECT_EQ(tapped, c.expected) << "through the scene";

        // Without this reset, the result of the scene click could make the window check pass with
        // no mouse event handled.
        tapped.clear();
        Host host(body);
        host.resize(100, 60);
        host.scene().setSize({100, 60});
        host.show();
        // Lets Qt deliver the events that showing the widget has queued before the mouse events
        // are sent.
        QApplication::processEvents();
        const QPointF local(c.at.x, c.at.y);
        const QPointF global = host.mapToGlobal(local);
        // Qt's buttons argument is the state after the event, so the press carries the left button
        // and the release carries none. sendEvent delivers synchronously, so the events can live
        // on the stack and tapped can be read straight afterwards.
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&host, &release);
        EXPECT_EQ(tapped, c.expected) << "through a mouse click on the window";
    }

    // A button that is the whole scene, pressed where its ring draws nothing, presses the root itself.
    int completed = 0;
    // The button fills the 18 × 18 scene and (9, 9) is the middle of the ring, 7 points from the
    // inner edge of its line. The press still counts, and the later release at (40, 40) lies
    // outside the scene, so completed stays at 1.
    Inspector check(Button(Circle().strokeBorder(Paint(Color::gray), 2).frame(18, 18), [&] { ++completed; }), {18, 18});
    check.scene().pointerDown({9, 9});
    check.scene().pointerUp({9, 9});
    EXPECT_EQ(completed, 1);
    check.scene().pointerDown({9, 9});
    check.scene().pointerUp({40, 40});
    EXPECT_EQ(completed, 1) << "released outside: no tap";
}
