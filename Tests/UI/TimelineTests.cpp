#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "UI/Timeline.h"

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
