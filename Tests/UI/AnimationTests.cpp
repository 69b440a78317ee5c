#include "UI/Qt/Inspector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace harbex;
using namespace harbex::ui;

TEST(Animation, CurvesRunFromZeroToOne) {
    for (const Animation& a : {Animation::linear(1), Animation::easeIn(1), Animation::easeOut(1), Animation::easeInOut(1)}) {
        EXPECT_DOUBLE_EQ(a.progress(0), 0);
        EXPECT_DOUBLE_EQ(a.progress(1), 1);
        double last = 0;
        for (double t = 0.05; t < 1; t += 0.05) {
            EXPECT_GE(a.progress(t), last);
            last = a.progress(t);
        }
    }
    EXPECT_NEAR(Animation::easeInOut(1).progress(0.5), 0.5, 1e-6);
    EXPECT_LT(Animation::easeIn(1).progress(0.25), 0.25);
    EXPECT_GT(Animation::easeOut(1).progress(0.25), 0.25);
    EXPECT_DOUBLE_EQ(Animation::linear(1).delayed(0.5).progress(0.75), 0.25);
}

TEST(Animation, SpringsOvershootWhenUnderdampedAndSettle) {
    const Animation bouncy = Animation::spring(0.5, 0.5);
    double peak = 0;
    for (double t = 0; t < bouncy.settleTime(); t += 0.005)
        peak = std::max(peak, bouncy.progress(t));
    EXPECT_GT(peak, 1.05);
    EXPECT_DOUBLE_EQ(bouncy.progress(bouncy.settleTime()), 1);
    EXPECT_NEAR(bouncy.progress(bouncy.settleTime() - 0.01), 1, 0.01);

    const Animation critical = Animation::spring(0.45, 1);
    for (double t = 0; t < critical.settleTime(); t += 0.01)
        EXPECT_LE(critical.progress(t), 1 + 1e-9);
    EXPECT_LT(critical.settleTime(), 2);
}

TEST(Animation, FramesMoveBetweenLayoutsWithTheSameIdentity) {
    double width = 20;
    Scene scene([&] { return HStack(0, {Rectangle().frame(width, 10), Circle().frame(10, 10).id("dot")}); }, {200, 50});
    Inspector inspector(scene);
    const Rect start = inspector.frame({"/#dot"});

    withAnimation(Animation::spring(0.4, 0.8), [&] {
        width = 100;
        scene.invalidate();
    });
    scene.update();
    const Rect end = scene.layout().children[1].frame;
    EXPECT_EQ(inspector.frame({"/#dot"}), start); // nothing moved yet
    inspector.advance(0.1);
    const double midway = inspector.frame({"/#dot"}).minX();
    EXPECT_GT(midway, start.minX());
    EXPECT_TRUE(scene.isAnimating());
    inspector.advance(2);
    EXPECT_FALSE(scene.isAnimating());
    EXPECT_EQ(inspector.frame({"/#dot"}), end);

    // Without an animation the change is immediate.
    width = 20;
    scene.invalidate();
    EXPECT_EQ(inspector.frame({"/#dot"}), start);
}

TEST(Animation, InsertionsFadeInAndRemovalsEndWithTheNodeGone) {
    std::vector<std::string> items{"a", "b", "c"};
    Scene scene(
        [&] {
            return HStack(4, ForEach(items, [](const std::string& s) { return s; },
                                     [](const std::string& s) {
                                         return Text(s).transition(Transition::fade().combined(Transition::scaled(0.85)));
                                     }));
        },
        {200, 50});
    Inspector inspector(scene);
    ASSERT_TRUE(inspector.find("b"));

    withAnimation(Animation::easeInOut(0.3), [&] {
        items = {"a", "c", "d"};
        scene.invalidate();
    });
    inspector.advance(0.15);
    ASSERT_TRUE(inspector.find("b")) << "a removed node stays while it fades out";
    const double fading = inspector.opacity(*inspector.find("b"));
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    const double appearing = inspector.opacity(inspector.get("d"));
    EXPECT_GT(appearing, 0);
    EXPECT_LT(appearing, 1);
    inspector.advance(0.2);
    EXPECT_FALSE(inspector.find("b"));
    EXPECT_DOUBLE_EQ(inspector.opacity(inspector.get("d")), 1);
}

TEST(Animation, AnAnimationModifierAnimatesOnlyWhenItsValueChanges) {
    bool expanded = false;
    int other = 0;
    Scene scene(
        [&] {
            return VStack({Rectangle().frame(expanded ? 100 : 10, 10).testId("box"), Text(std::to_string(other))})
                .animation(Animation::easeInOut(0.5), expanded ? "open" : "closed");
        },
        {200, 100});
    Inspector inspector(scene);
    scene.update();
    expanded = true;
    scene.invalidate();
    inspector.advance(0.25);
    const double width = inspector.frame(inspector.get(TestId{"box"})).width();
    EXPECT_GT(width, 10);
    EXPECT_LT(width, 100);
    inspector.advance(1);
    other = 1;
    scene.invalidate();
    inspector.advance(0);
    EXPECT_DOUBLE_EQ(inspector.frame(inspector.get(TestId{"box"})).width(), 100);
}

TEST(Animation, AppearAndDisappearRunOnce) {
    bool shown = true;
    int appeared = 0, disappeared = 0;
    Scene scene([&] { return VStack({when(shown, [&] { return Text("Hi").onAppear([&] { ++appeared; }).onDisappear([&] { ++disappeared; }); })}); },
                {100, 100});
    scene.update();
    scene.invalidate();
    scene.update();
    EXPECT_EQ(appeared, 1);
    shown = false;
    scene.invalidate();
    scene.update();
    EXPECT_EQ(disappeared, 1);
}

TEST(Animation, TransactionsNestAndComeBackAfterAThrow) {
    EXPECT_FALSE(currentTransactionAnimation());
    withAnimation(Animation::easeIn(0.2), [] {
        EXPECT_THROW(withAnimation(Animation::spring(0.3, 0.9), [] { throw std::runtime_error("failed edit"); }),
                     std::runtime_error);
        ASSERT_TRUE(currentTransactionAnimation());
        EXPECT_EQ(currentTransactionAnimation()->curve, Curve::easeIn);
    });
    EXPECT_FALSE(currentTransactionAnimation());
}
