#include "Support/SceneSteps.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"

#include <QPainterPathStroker>

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex::ui {
namespace {

// A press lands on what is drawn where it lands: a 40-point square at (30, 30) drawn
// magnified, shrunk or turned, over a background that takes every other press.
TEST(HitTesting, FollowsScaleAndRotationAsDrawn) {
    struct Case {
        const char* name;
        std::function<View(View)> look;
        Point press;
        bool hitsSquare;
    };
    const std::vector<Case> cases = {
        {"magnified: its grown rim", [](View v) { return v.scaleEffect(1.5); }, {24, 50}, true},
        {"magnified from a corner: beyond its own frame",
         [](View v) {
             return v.scaleEffect(2, {0, 0});
         },
         {100, 100},
         true},
        {"shrunk: where it no longer reaches", [](View v) { return v.scaleEffect(0.5); }, {34, 50}, false},
        {"stretched along one axis only", [](View v) { return v.scaleEffect(1, 2); }, {50, 15}, true},
        {"turned: its corner now points up", [](View v) { return v.rotationEffect(45); }, {50, 23}, true},
        {"turned: its old corner is empty", [](View v) { return v.rotationEffect(45); }, {33, 33}, false},
        {"scaled to nothing", [](View v) { return v.scaleEffect(0); }, {50, 50}, false},
        {"clipped to a circle: its middle", [](View v) { return v.clipShape(Circle()); }, {50, 50}, true},
        {"clipped to a circle: inside its rim", [](View v) { return v.clipShape(Circle()); }, {50, 32}, true},
        {"clipped to a circle: a corner it no longer draws",
         [](View v) { return v.clipShape(Circle()); },
         {33, 33},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hit;
        const View square = c.look(Rectangle().fill(Color::red).frame(40, 40).onTap([&] { hit = "square"; }));
        Inspector inspector(
            ZStack(Alignment::topLeading,
                   {Rectangle().fill(Color::gray).onTap([&] { hit = "background"; }), square.offset(30, 30)}),
            {200, 200});
        inspector.scene().pointerDown(c.press);
        inspector.scene().pointerUp(c.press);
        EXPECT_EQ(hit, c.hitsSquare ? "square" : "background");
    }
}

// Inside a scaled view, controls read the press in their own coordinates: a slider drawn twice
// its size is set by where on the drawn track the press lands.
TEST(HitTesting, AScaledSliderTakesTheValueUnderThePointer) {
    double value = 0;
    Inspector inspector(
        ZStack(Alignment::topLeading,
               {Rectangle().fill(Color::clear), // fills the scene, so the stack starts at its corner
                Slider(0, 0, 1, [&](double v) { value = v; }).frame(118, 20).scaleEffect(2, {0, 0}).offset(10, 10)}),
        {300, 100});
    // The track runs 9 points in from each end of its 118-point frame: 100 points, drawn as 200.
    inspector.scene().pointerDown({10 + 2 * (9 + 75), 20});
    inspector.scene().pointerUp({10 + 2 * (9 + 75), 20});
    EXPECT_NEAR(value, 0.75, 1e-9);
}

// The inspector taps where a view is drawn, so a tap on a view inside a magnified one still reaches it.
TEST(HitTesting, TheInspectorTapsTheDrawnCentre) {
    int taps = 0;
    Inspector inspector(
        HStack(0, {Rectangle().frame(60, 60), Rectangle().frame(20, 20).onTap([&] { ++taps; }).testId("dot")})
            .scaleEffect(3, {0, 0}),
        {400, 400});
    inspector.tap(inspector.get(TestId{"dot"}));
    EXPECT_EQ(taps, 1);
}

// Presses made one after another in one scene, each landing on what is drawn where it lands:
// what the search keeps of one press (where the subtrees it passed over take nothing) never
// turns a later one away from what is there, in front, inside a clip or past a frame.
TEST(HitTesting, EachPressFindsWhatIsDrawnWhereverTheOneBeforeLanded) {
    using Tap = std::function<std::function<void()>(const std::string&)>;
    struct Press {
        Point at;
        const char* hits; // "" where nothing takes it
    };
    struct Case {
        const char* name;
        std::function<View(const Tap&)> content; // over a ground that takes the rest
        std::vector<Press> presses;
    };
    const auto square = [](double side, const Tap& tap, const std::string& name) {
        return Rectangle().fill(Color::red).frame(side, side).onTap(tap(name));
    };
    const std::vector<Case> cases = {
        {"overlapping siblings: the later one is in front",
         [&](const Tap& tap) {
             return ZStack(Alignment::topLeading,
                           {square(80, tap, "back").offset(20, 20), square(40, tap, "front").offset(60, 60)});
         },
         {{{30, 30}, "back"},
          {{70, 70}, "front"},
          {{95, 95}, "front"},
          {{30, 90}, "back"},
          {{150, 150}, "ground"},
          {{70, 70}, "front"}}},
        {"a higher z-index puts an earlier sibling in front",
         [&](const Tap& tap) {
             return ZStack(Alignment::topLeading, {square(40, tap, "raised").offset(60, 60).zIndex(1),
                                                   square(80, tap, "flat").offset(20, 20)});
         },
         {{{70, 70}, "raised"}, {{30, 30}, "flat"}, {{150, 150}, "ground"}, {{70, 70}, "raised"}}},
        {"a clipped subtree takes nothing past its clip",
         [&](const Tap& tap) {
             return ZStack(Alignment::topLeading, {Rectangle().fill(Color::red).frame(120, 40).onTap(tap("inner"))})
                 .frame(60, 40, Alignment::topLeading)
                 .clipped()
                 .offset(20, 20);
         },
         {{{30, 30}, "inner"},
          {{100, 30}, "ground"},
          {{79, 30}, "inner"},
          {{81, 30}, "ground"},
          {{30, 70}, "ground"},
          {{30, 30}, "inner"}}},
        {"what takes no hits lets the press through to what is under it",
         [&](const Tap& tap) {
             return ZStack(
                 Alignment::topLeading,
                 {square(80, tap, "under").offset(20, 20),
                  square(80, tap, "not hit-tested").allowsHitTesting(false).offset(20, 20),
                  HStack({square(30, tap, "in a container not hit-tested")}).allowsHitTesting(false).offset(120, 120),
                  square(40, tap, "transparent").opacity(0).offset(140, 20),
                  square(40, tap, "hidden").hidden().offset(20, 140)});
         },
         {{{50, 50}, "under"},
          {{130, 130}, "ground"},
          {{150, 30}, "ground"},
          {{30, 150}, "ground"},
          {{50, 50}, "under"}}},
        {"a container takes the gaps it handles itself",
         [&](const Tap& tap) {
             return HStack(20, {square(30, tap, "left"), square(30, tap, "right")}).onTap(tap("row")).offset(20, 20);
         },
         {{{35, 35}, "left"}, {{60, 35}, "row"}, {{85, 35}, "right"}, {{60, 80}, "ground"}, {{60, 35}, "row"}}},
        {"a line drawn alone takes only its line (and handles nothing)",
         [&](const Tap&) { return Circle().stroke(Color::red, 6).frame(80, 80).offset(20, 20); },
         {{{60, 60}, "ground"}, {{60, 21}, ""}, {{60, 60}, "ground"}, {{21, 60}, ""}, {{10, 10}, "ground"}}},
        {"drawn magnified, a child takes presses past its container's frame",
         [&](const Tap& tap) {
             return HStack(0, {square(20, tap, "dot")}).scaleEffect(3, {0, 0}).offset(20, 20);
         },
         {{{70, 70}, "dot"}, {{90, 90}, "ground"}, {{25, 25}, "dot"}, {{79, 50}, "dot"}, {{50, 81}, "ground"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string hit;
        const Tap tap = [&hit](const std::string& name) { return std::function<void()>([&hit, name] { hit = name; }); };
        Inspector inspector(
            ZStack(Alignment::topLeading, {Rectangle().fill(Color::gray).onTap(tap("ground")), c.content(tap)}),
            {200, 200});
        for (const Press& press : c.presses) {
            SCOPED_TRACE(std::to_string(press.at.x) + ", " + std::to_string(press.at.y));
            hit.clear();
            inspector.scene().pointerDown(press.at);
            inspector.scene().pointerUp(press.at);
            EXPECT_EQ(hit, press.hits);
        }
    }
}

// An outline drawn alone takes a point exactly where its stroke covers it, the stroke the renderer
// draws (inner lines, wide lines, square, round and continuous corners), and lets every other point
// through to what is under it, deep inside the outline as near its corners.
TEST(HitTesting, AnOutlineTakesExactlyThePointsItsStrokeCovers) {
    struct Case {
        const char* name;
        View outline;
    };
    const Case cases[] = {
        {"a rectangle", Rectangle().stroke(Color::red, 1)},
        {"round corners, a wide line", RoundedRectangle(12).stroke(Color::red, 4)},
        {"continuous corners", RoundedRectangle(20, CornerStyle::continuous).stroke(Color::red, 2)},
        {"an inner line", RoundedRectangle(10, CornerStyle::continuous).strokeBorder(Color::red, 8)},
        {"a capsule", Capsule().stroke(Color::red, 3)},
    };
    const Rect frame{20, 20, 120, 50};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Inspector inspector(ZStack(Alignment::topLeading,
                                   {Rectangle().fill(Color::gray),
                                    c.outline.frame(frame.width(), frame.height()).offset(frame.minX(), frame.minY())}),
                            {160, 90});
        const LayoutNode* shape = &inspector.scene().layout().children.back();
        while (shape->node->kind != Kind::shape && !shape->children.empty())
            shape = &shape->children.front();
        ASSERT_EQ(shape->node->kind, Kind::shape);
        ASSERT_EQ(shape->frame, frame);
        const ShapeProps& props = *shape->node->shape;
        QPainterPath line = shapeOutline(props, frame);
        if (props.strokeInside) {
            ShapeProps inset = props;
            inset.cornerRadius = std::max(0.0, props.cornerRadius - props.lineWidth / 2);
            line = shapeOutline(inset, frame.insetBy(props.lineWidth / 2, props.lineWidth / 2));
        }
        QPainterPathStroker stroker;
        stroker.setWidth(std::max(props.lineWidth, 1.0));
        stroker.setCapStyle(Qt::FlatCap);
        const QPainterPath stroke = stroker.createStroke(line);
        int onTheLine = 0, through = 0;
        for (double y = frame.minY() + 0.25; y < frame.maxY(); y += 1.5)
            for (double x = frame.minX() + 0.25; x < frame.maxX(); x += 1.5) {
                const auto path = inspector.scene().hitPath({x, y});
                ASSERT_FALSE(path.empty());
                const bool taken = path.back()->frame == frame;
                const bool covered = stroke.contains(QPointF(x, y));
                ASSERT_EQ(taken, covered) << x << ", " << y;
                ++(taken ? onTheLine : through);
            }
        EXPECT_GT(onTheLine, 0);
        EXPECT_GT(through, 0);
    }
}

// What a press keeps of the tree holds until the tree changes: once a tile moves under a still
// pointer (placed elsewhere, laid out, built again, or a step of an animation), a press finds it
// where it is drawn now, and no longer where it was.
TEST(HitTesting, APressFindsATileThatMovedUnderAStillPointer) {
    Rect where{20, 20, 20, 20};
    double shift = 0;
    int taps = 0, grounds = 0;
    Scene scene(
        [&] {
            const View tile = Rectangle().fill(Color::blue).onTap([&] { ++taps; }).scaledFrom({20, 20});
            return ZStack(Alignment::topLeading, {Rectangle().fill(Color::gray).onTap([&] { ++grounds; }),
                                                  tile.placedBy([&] { return where; }).offset(shift, 0)})
                .frame(200, 100, Alignment::topLeading);
        },
        {200, 100});
    struct Step {
        const char* name;
        std::function<void()> change;
        bool animated;
        Point now, before; // on the tile after the change, and where it was
    };
    const Step steps[] = {
        {"placed elsewhere, grown",
         [&] {
             where = {100, 20, 40, 40};
             scene.setNeedsPlacing();
         },
         false,
         {135, 55},
         {25, 25}},
        {"shrunk where it stands",
         [&] {
             where = {100, 20, 20, 20};
             scene.setNeedsPlacing();
         },
         false,
         {105, 25},
         {135, 55}},
        {"laid out elsewhere",
         [&] {
             where = {20, 60, 20, 20};
             scene.setNeedsLayout();
         },
         false,
         {25, 75},
         {105, 25}},
        {"built elsewhere",
         [&] {
             shift = 100;
             scene.invalidate();
         },
         false,
         {125, 75},
         {25, 75}},
        {"halfway through a move",
         [&] {
             where = {20, 20, 20, 20};
             scene.setNeedsPlacing();
         },
         true,
         {125, 45}, // from (120, 60) halfway to (120, 20)
         {125, 75}},
    };
    Point standing{25, 25}; // the tile at first
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The pointer passes over where the tile goes and presses there (the search keeps what
        // it found), and stands on the tile where it is.
        scene.pointerMoved(step.now);
        harbex::testing::tapsAt(scene, grounds, step.now);
        scene.pointerMoved(standing);
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, standing), 1);
        harbex::testing::changeScene(scene, step.change, step.animated);
        EXPECT_EQ(harbex::testing::tapsAt(scene, taps, step.now), 1) << "where it is now";
        EXPECT_EQ(harbex::testing::tapsAt(scene, grounds, step.before), 1) << "gone from where it was";
        standing = step.now;
    }
}

// A view that hints but handles nothing takes the pointer in its gaps too, and a scroll that
// moves the rows under a still pointer moves the hover with them.
TEST(HitTesting, HoverFindsHintsInGapsAndFollowsWhatScrollsUnderIt) {
    Inspector hinted(HStack(20, {Rectangle().frame(30, 30), Rectangle().frame(30, 30)}).help("Both"), {80, 30});
    hinted.hoverAt({40, 15});
    EXPECT_EQ(hinted.scene().tooltip(), "Both") << "between the two";
    hinted.hoverAt({10, 15});
    EXPECT_EQ(hinted.scene().tooltip(), "Both");

    std::vector<std::string> hovered;
    std::vector<View> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back(Rectangle()
                           .fill(Color::gray)
                           .frameHeight(20)
                           .onHover([&hovered, i](bool in) {
                               if (in)
                                   hovered.push_back("row" + std::to_string(i));
                           })
                           .testId("row" + std::to_string(i)));
    Inspector list(ScrollView(Axis::vertical, VStack(0, rows)).frame(100, 60).testId("scroll"), {100, 60});
    list.hoverAt({50, 30});
    list.hoverAt({50, 31});
    list.scroll(list.get(TestId{"scroll"}), 0, 20);
    list.scene().update();
    list.scroll(list.get(TestId{"scroll"}), 0, 20);
    list.scene().update();
    EXPECT_EQ(hovered, (std::vector<std::string>{"row1", "row2", "row3"}));
}

} // namespace
} // namespace harbex::ui
