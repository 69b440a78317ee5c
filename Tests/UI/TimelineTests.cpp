#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "UI/Timeline.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

// A speck that moves with the date inside a body that does not: at each of the
// timeline's dates only the speck is built and laid out again.
TEST(Timeline, ALoneTimelineIsBuiltAgainWithoutTheBodyAroundIt) {
    ManualClock clock;
    int bodyBuilds = 0, speckBuilds = 0;
    const double start = clock.now().secondsSince1970;
    Scene scene(
        [&] {
            ++bodyBuilds;
            return ZStack(Alignment::topLeading,
                          {Text("Power"), TimelineView(TimelineSchedule::every(0.1), "speck",
                                                       [&, start](double now) {
                                                           ++speckBuilds;
                                                           return Rectangle().frame(10, 10).testId("speck").offset(
                                                               (now - start) * 100, 20);
                                                       })})
                .frame(300, 100, Alignment::topLeading);
        },
        {300, 100});
    Inspector inspector(scene);
    scene.update();
    const double x0 = inspector.frame(inspector.get(TestId{"speck"})).minX();
    EXPECT_EQ(bodyBuilds, 1);
    for (int step = 0; step < 10; ++step) {
        clock.advance(0.1);
        scene.update();
    }
    // Ten tenths add up to a hair less than a second.
    clock.advance(0.01);
    scene.update();
    EXPECT_EQ(bodyBuilds, 1) << "the body around the speck is never built again";
    EXPECT_EQ(speckBuilds, 11) << "the speck is built at each of its dates";
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"speck"})).minX() - x0, 100, 1e-6);
    EXPECT_FALSE(scene.isAnimating()) << "it asks for no frames in between";

    // A whole build (the body's inputs changed) plans the speck afresh, once.
    scene.invalidate();
    scene.update();
    clock.advance(0.1);
    scene.update();
    EXPECT_EQ(bodyBuilds, 2);
    EXPECT_EQ(speckBuilds, 13);
}

// Nobody lays the scene out (a hidden window updates nothing): the speck waits
// with it instead of being built at every date for nothing.
TEST(Timeline, ALoneTimelineWaitsWhileItsSceneIsNotUpdated) {
    ManualClock clock;
    int speckBuilds = 0;
    Scene scene(
        [&] {
            return TimelineView(TimelineSchedule::every(0.1), "speck", [&](double) {
                ++speckBuilds;
                return Rectangle().frame(10, 10);
            });
        },
        {100, 100});
    scene.update();
    clock.advance(2);
    EXPECT_EQ(speckBuilds, 2) << "one build after the last update, then it waits";
    scene.update();
    clock.advance(0.1);
    EXPECT_EQ(speckBuilds, 3) << "it goes on once the scene is shown again";
}

// A speck that keeps its size moves in a strip of a column of rows: each step lays out the
// strip alone, never the column, and the picture changes in the strip only. Every frame's
// picture is still the one a whole drawing makes.
TEST(Timeline, ALoneTimelineOfOneSizeIsLaidOutAndDrawnWhereItLies) {
    ManualClock clock;
    const double start = clock.now().secondsSince1970;
    Scene scene(
        [&] {
            std::vector<View> rows;
            for (int i = 0; i < 6; ++i)
                rows.push_back(Text("Row " + std::to_string(i)));
            rows.push_back(TimelineView(TimelineSchedule::every(0.1), "strip", [start](double now) {
                const double x = std::fmod((now - start) * 100, 80);
                return ZStack(Alignment::topLeading,
                              {Circle().fill(Color::green).frame(6, 6).opacity(0.5 + x / 200).position(x + 3, 10)})
                    .frame(100, 20, Alignment::topLeading)
                    .testId("strip");
            }));
            rows.push_back(Text("Last row"));
            return VStack(Alignment::leading, 4, std::move(rows)).frame(300, 240, Alignment::topLeading);
        },
        {300, 240});
    Inspector inspector(scene);
    Renderer renderer;
    renderer.render(scene.presentation(), scene.size(), 1);
    const Rect strip = inspector.frame(inspector.get(TestId{"strip"}));
    const std::uint64_t layouts = scene.layouts(), rebuilds = scene.rebuilds();
    for (int step = 1; step <= 5; ++step) {
        clock.advance(0.101); // a step's date lies a hair past the tenth
        const QRegion changed = renderer.render(scene.presentation(), scene.size(), 1);
        EXPECT_FALSE(changed.isEmpty()) << "step " << step << " moves the speck";
        // An antialiased edge reaches a pixel past the strip.
        const QRect reach =
            QRectF(strip.minX() - 1, strip.minY() - 1, strip.width() + 2, strip.height() + 2).toAlignedRect();
        EXPECT_TRUE(QRegion(reach).contains(changed.boundingRect()))
            << "step " << step << " repaints " << changed.boundingRect().x() << "," << changed.boundingRect().y() << " "
            << changed.boundingRect().width() << "x" << changed.boundingRect().height();
    }
    EXPECT_EQ(scene.layouts(), layouts) << "the column is never laid out again";
    EXPECT_EQ(scene.rebuilds(), rebuilds);
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"strip"})), strip);

    QImage whole(renderer.image().size(), renderer.image().format());
    whole.fill(Qt::transparent);
    {
        QPainter painter(&whole);
        paint(painter, scene.presentation());
    }
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            worst = std::max(worst, std::abs(qAlpha(whole.pixel(x, y)) - qAlpha(renderer.image().pixel(x, y))));
    EXPECT_LE(worst, 2) << "the frames drawn step by step add up to the whole picture";

    // A whole layout (the pointer, a scroll, another size) takes the speck where it is now.
    scene.setSize({300, 241});
    scene.update();
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"strip"})).size, strip.size);
}

// A step that would take another size moves what lies beside it: the tree is laid out again.
TEST(Timeline, ALoneTimelineThatGrowsIsLaidOutWithItsParent) {
    ManualClock clock;
    int steps = 0;
    Scene scene(
        [&] {
            return VStack(Alignment::leading, 0,
                          {TimelineView(TimelineSchedule::every(0.1), "bar",
                                        [&](double) { return Rectangle().frame(10.0 + 10 * steps++, 10); }),
                           Text("After").testId("after")})
                .frame(300, 100, Alignment::topLeading);
        },
        {300, 100});
    Inspector inspector(scene);
    scene.update();
    const std::uint64_t layouts = scene.layouts();
    const double below = inspector.frame(inspector.get(TestId{"after"})).minY();
    clock.advance(0.101);
    scene.update();
    EXPECT_EQ(scene.layouts(), layouts + 1);
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"after"})).minY(), below);
    EXPECT_EQ(steps, 2);
}
