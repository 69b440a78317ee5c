/*
 * Drives scroll views through simulated input and time and checks where they come to rest and what
 * they report. Most tests build the same ten-row list with a shared helper, put it in an
 * Inspector, send wheel turns or phased scroll events, and then advance the clock, since snapping,
 * gliding and going idle happen as time passes. Offsets are read back from the scene, while
 * geometry callbacks append to a local vector that the test inspects afterwards. The last two
 * tests leave the list aside and check how scroll phases reach view handlers, first from the scene
 * directly and then from Qt wheel events.
 */
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/State.h"

#include <QApplication>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

// Ten rows of 50 points in a viewport of 100: pages at 0, 100, … 400.
View rows(std::optional<double> snap, std::optional<ScrollPosition> position = std::nullopt,
          std::function<void(const ScrollGeometry&)> report = {}) {
    std::vector<View> children;
    for (int i = 0; i < 10; ++i)
        children.push_back(Text("Row " + std::to_string(i)).frame(100, 50).id("row" + std::to_string(i)));
    View scroll = ScrollView(Axis::vertical, VStack(0, children));
    // This tests whether a value is present, not whether it is nonzero: the paging test passes 0,
    // which must still turn snapping on, while std::nullopt leaves the list scrolling freely.
    if (snap)
        scroll = scroll.scrollSnap(*snap);
    if (position)
        scroll = scroll.scrollPosition(*position);
    if (report)
        scroll = scroll.onScrollGeometry(report);
    // The frame makes the viewport 100 high against 500 of content, so offsets run from 0 to 400.
    // The test id goes on last, and the tests find the scroll view by it.
    return scroll.frame(100, 100).testId("scroll");
}

} // namespace

TEST(Scrolling, PagingSnapsToAPageAndMomentumEndsOnOne) {
    struct Case {
        const char* name;
        double start;
        double dy;    // per change, 1/60 s apart (trackpad) or one wheel turn
        int changes;  // 0: a wheel turn without phases
        double pause; // seconds between the last change and lifting the fingers
        double rest;
    };
    // With pages 100 apart, the two slow drags differ only in distance: 5 changes of 6 reach 30
    // and fall back to 0, while 5 of 14 reach 70 and go on to 100. A flick ignores the half-way
    // rule, so 30 is enough to turn the page. The long flick has travelled 200 by the release yet
    // must end at 100, one page from where it began.
    const std::vector<Case> cases = {
        {"a flick forward goes to the next page", 0, 6, 5, 0, 100},
        {"a slow drag let go short of half way returns", 0, 6, 5, 0.2, 0},
        {"a slow drag let go past half way goes on", 0, 14, 5, 0.2, 100},
        {"a flick backward goes to the previous page", 200, -6, 5, 0, 100},
        {"a long flick moves one page only", 0, 40, 5, 0, 100},
        {"a flick at the end stays on the last page", 400, 6, 5, 0, 400},
        {"a wheel turn forward settles on the next page", 0, 30, 0, 0, 100},
        {"a small wheel turn settles back", 100, 3, 0, 0, 100},
        {"a wheel turn backward settles on the page before", 200, -30, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the inspector because the callback holds a reference to it: locals are
        // destroyed in reverse order, so the vector outlives the view that writes to it.
        std::vector<ScrollGeometry> reports;
        Inspector inspector(
            rows(0, ScrollPosition::at(c.start), [&](const ScrollGeometry& g) { reports.push_back(g); }), {100, 100});
        const Element scroll = inspector.get(TestId{"scroll"});
        ASSERT_EQ(inspector.scrollOffset(scroll).y, c.start);
        if (c.changes == 0) {
            inspector.wheel(scroll, 0, c.dy);
            EXPECT_EQ(inspector.scrollOffset(scroll).y, c.start + c.dy); // the wheel moves at once…
            inspector.advance(0.1);
            EXPECT_EQ(inspector.scrollOffset(scroll).y, c.start + c.dy); // …and rests only after a pause
        } else {
            Scene& scene = inspector.scene();
            const Point at = inspector.frame(scroll).center();
            scene.scroll(at, ScrollEvent{0, 0, ScrollPhase::began, true});
            for (int i = 0; i < c.changes; ++i) {
                // Time has to pass between changes for the drag to have a speed: 6 points in 1/60
                // s is 360 points a second.
                inspector.advance(1.0 / 60);
                scene.scroll(at, ScrollEvent{0, c.dy, ScrollPhase::changed, true});
            }
            // A pause of 0.2 s lets the speed die away, so distance decides the page. Without one,
            // a single frame passes and the release still counts as a flick.
            inspector.advance(c.pause > 0 ? c.pause : 1.0 / 60);
            scene.scroll(at, ScrollEvent{0, 0, ScrollPhase::ended, true});
            // The system's own glide after the release is ignored: the page decides where it ends.
            scene.scroll(at, ScrollEvent{0, 80, ScrollPhase::momentum, true});
        }
        inspector.settle();
        EXPECT_DOUBLE_EQ(inspector.scrollOffset(scroll).y, c.rest);
        EXPECT_FALSE(inspector.scene().isAnimating());
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().activity, ScrollActivity::idle);
        EXPECT_DOUBLE_EQ(reports.back().offset.y, c.rest);
    }
}

// Without snapping, the release speed sets the glide length: 4 changes of 5 points lift at 20, and
// 300 × 0.325 adds 97.5, so the list stops near 117.5, well short of the end at 400, where
// clamping would hide the result.
TEST(Scrolling, MomentumGlidesPastTheReleaseAndSlowsDown) {
    std::vector<ScrollGeometry> reports;
    Inspector inspector(rows(std::nullopt, std::nullopt, [&](const ScrollGeometry& g) { reports.push_back(g); }),
                        {100, 100});
    const Element scroll = inspector.get(TestId{"scroll"});
    inspector.swipe(scroll, 0, 5, 4); // 300 points a second when the fingers lift, at 20
    const double released = inspector.scrollOffset(scroll).y;
    EXPECT_DOUBLE_EQ(released, 20);
    EXPECT_EQ(reports.back().activity, ScrollActivity::decelerating);
    std::vector<double> offsets;
    while (inspector.scene().isAnimating()) {
        inspector.advance(1.0 / 60);
        offsets.push_back(inspector.scrollOffset(scroll).y);
    }
    EXPECT_NEAR(offsets.back(), 20 + 300 * 0.325, 0.5);
    // Starts at 2 because comparing two successive steps takes three offsets. The 1e-9 allows for
    // rounding.
    for (std::size_t i = 2; i < offsets.size(); ++i)
        EXPECT_LE(offsets[i] - offsets[i - 1], offsets[i - 1] - offsets[i - 2] + 1e-9); // never speeds up
    EXPECT_EQ(reports.back().activity, ScrollActivity::idle);
}

TEST(Scrolling, ScrollPositionScrollsToAChildOrAnOffset) {
    struct Case {
        ScrollPosition position;
        double offset;
    };
    // Row 4 spans 200 to 250. Aligned to the top it gives 200, centred 225 - 50 = 175, and at the
    // bottom 250 - 100 = 150. Row 0 at the bottom would need 50 - 100 = -50 and is clamped to 0.
    const std::vector<Case> cases = {
        {ScrollPosition::to("row4"), 200},
        {ScrollPosition::to("row4", Alignment::center), 175},
        {ScrollPosition::to("row4", Alignment::bottom), 150},
        {ScrollPosition::to("row9"), 400}, // clamped to the end
        {ScrollPosition::to("row0", Alignment::bottom), 0},
        {ScrollPosition::to("missing"), 0}, // stays where it is
        {ScrollPosition::at(130), 130},
        {ScrollPosition::at(9999), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Inspector inspector(rows(std::nullopt, c.position), {100, 100});
        EXPECT_DOUBLE_EQ(inspector.scrollOffset(inspector.get(TestId{"scroll"})).y, c.offset);
    }
}

TEST(Scrolling, ScrollPositionChangedInsideWithAnimationMovesOverTime) {
    ScrollPosition position = ScrollPosition::at(0);
    // The builder captures the position by reference, so a new value takes effect once the scene
    // is invalidated and builds the rows again.
    Scene scene([&] { return rows(std::nullopt, position); }, {100, 100});
    Inspector inspector(scene);
    const Element scroll = inspector.get(TestId{"scroll"});
    withAnimation(Animation::linear(1), [&] {
        position = ScrollPosition::to("row6");
        scene.invalidate();
    });
    // Row 6 starts at 300, so half way through a linear one-second animation the offset is near
    // 150.
    inspector.advance(0.5);
    EXPECT_NEAR(inspector.scrollOffset(scroll).y, 150, 1);
    inspector.settle();
    EXPECT_DOUBLE_EQ(inspector.scrollOffset(scroll).y, 300);
    // The same position again does not scroll back after the user moved.
    inspector.wheel(scroll, 0, -40);
    scene.invalidate();
    EXPECT_DOUBLE_EQ(inspector.scrollOffset(scroll).y, 260);
    // A new one without animation jumps.
    position = ScrollPosition::to("row1");
    scene.invalidate();
    EXPECT_DOUBLE_EQ(inspector.scrollOffset(scroll).y, 50);
}

TEST(Scrolling, GeometryReportsTheOffsetAndTheChildrenInView) {
    std::vector<ScrollGeometry> reports;
    Inspector inspector(rows(std::nullopt, std::nullopt, [&](const ScrollGeometry& g) { reports.push_back(g); }),
                        {100, 100});
    const Element scroll = inspector.get(TestId{"scroll"});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].contentSize, (Size{100, 500}));
    EXPECT_EQ(reports[0].containerSize, (Size{100, 100}));
    EXPECT_EQ(reports[0].maxOffset(), (Point{0, 400}));
    EXPECT_EQ(reports[0].visibleIds, (std::vector<std::string>{"row0", "row1"}));
    // The viewport now covers 225 to 325, so rows 4 and 6 count as visible though each is partly
    // cut off. At offset 0, row 2 merely touches the edge at 100 and is not listed.
    inspector.wheel(scroll, 0, 225);
    inspector.scene().update();
    EXPECT_EQ(reports.back().offset, (Point{0, 225}));
    EXPECT_EQ(reports.back().activity, ScrollActivity::interacting);
    EXPECT_EQ(reports.back().visibleIds, (std::vector<std::string>{"row4", "row5", "row6"}));
    const auto visible = inspector.scene().visibleChildren(inspector.scrollKey(scroll));
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_EQ(visible.front()->node->identity, "row4");
    const std::size_t count = reports.size();
    inspector.scene().update();
    EXPECT_EQ(reports.size(), count); // nothing changed, nothing reported
    inspector.advance(0.2);
    EXPECT_EQ(reports.back().activity, ScrollActivity::idle); // a wheel rests after a pause
}

TEST(Scrolling, WheelPhasesReachScrollEventHandlersAndPlainHandlersSkipMomentum) {
    std::vector<ScrollPhase> phases;
    double plain = 0;
    Inspector inspector(
        HStack(0, {Rectangle().frame(50, 50).onScrollEvent([&](const ScrollEvent& e) { phases.push_back(e.phase); }),
                   Rectangle().frame(50, 50).onScroll([&](double, double dy) { plain += dy; })}),
        {100, 50});
    Scene& scene = inspector.scene();
    // Both rectangles get the same five events of 2 points. The plain handler misses the momentum
    // one, so it adds up 4 × 2 = 8.
    for (ScrollPhase phase :
         {ScrollPhase::began, ScrollPhase::changed, ScrollPhase::ended, ScrollPhase::momentum, ScrollPhase::none}) {
        scene.scroll({25, 25}, ScrollEvent{0, 2, phase, phase != ScrollPhase::none});
        scene.scroll({75, 25}, ScrollEvent{0, 2, phase, phase != ScrollPhase::none});
    }
    EXPECT_EQ(phases, (std::vector<ScrollPhase>{ScrollPhase::began, ScrollPhase::changed, ScrollPhase::ended,
                                                ScrollPhase::momentum, ScrollPhase::none}));
    EXPECT_DOUBLE_EQ(plain, 8);
}

TEST(Scrolling, HostPassesQtWheelPhasesOn) {
    std::vector<ScrollEvent> events;
    Host host(
        [&] { return Rectangle().frame(100, 100).onScrollEvent([&](const ScrollEvent& e) { events.push_back(e); }); });
    host.resize(100, 100);
    host.scene().setSize({100, 100}); // a widget never shown gets no resize event
    host.scene().update();
    struct Step {
        Qt::ScrollPhase qt;
        QPoint pixels, angle;
        ScrollEvent expected;
    };
    // Qt's deltas have the opposite sign to the scene's, so -12 pixels become 12. With no pixel
    // delta the angle is used at a third of its value: -120 gives 40. In the steps that carry
    // both, the angle would yield the same distance, so it is the precise flag that shows the
    // pixels were taken.
    const std::vector<Step> steps = {
        {Qt::ScrollBegin, {0, 0}, {0, 0}, {0, 0, ScrollPhase::began, false}},
        {Qt::ScrollUpdate, {0, -12}, {0, -36}, {0, 12, ScrollPhase::changed, true}},
        {Qt::ScrollEnd, {0, 0}, {0, 0}, {0, 0, ScrollPhase::ended, false}},
        {Qt::ScrollMomentum, {3, 0}, {9, 0}, {-3, 0, ScrollPhase::momentum, true}},
        {Qt::NoScrollPhase, {0, 0}, {0, -120}, {0, 40, ScrollPhase::none, false}},
    };
    for (const Step& step : steps) {
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), step.pixels, step.angle, Qt::NoButton, Qt::NoModifier,
                          step.qt, false);
        // sendEvent delivers before it returns, so the event can live on the stack and the handler
        // has already run when the loop goes on.
        QApplication::sendEvent(&host, &wheel);
    }
    // Stops the test on a lost or doubled event, as the loop below indexes both lists in step.
    ASSERT_EQ(events.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].phase, steps[i].expected.phase);
        EXPECT_DOUBLE_EQ(events[i].dx, steps[i].expected.dx);
        EXPECT_DOUBLE_EQ(events[i].dy, steps[i].expected.dy);
        EXPECT_EQ(events[i].precise, steps[i].expected.precise);
    }
}
