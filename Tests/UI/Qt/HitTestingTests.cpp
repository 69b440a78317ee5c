#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"

#include <functional>
#include <gtest/gtest.h>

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

} // namespace
} // namespace harbex::ui
