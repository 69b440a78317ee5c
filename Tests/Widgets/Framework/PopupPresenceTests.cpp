/*
 * Drives a popup's show and hide timing on a manual clock, and checks the point its animation
 * grows from. A presence works with or without a window; the fake one counts its animations and
 * reports their end through the main queue. Each timing test creates the clock first, since the
 * delays run on it.
 */
#include "Foundation/MainQueue.h"
#include "Widgets/Framework/PopupPresence.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

struct FakeWindow : PresenceWindow {
    bool hasContent() const override { return true; }
    // The completion comes after the full duration, as with a real animation, which leaves time to
    // reopen in between.
    void animateContent(bool opening, Point, double, double duration, std::function<void()> completion) override {
        (opening ? opens : closes)++;
        if (completion)
            MainQueue::shared().postAfter(duration, completion);
    }
    int opens = 0, closes = 0;
};

TEST(PopupPresenceTests, ADismissWithinTheFirstFrameNeverAnimatesIn) {
    ManualClock clock;
    PopupPresence presence;
    auto window = std::make_shared<FakeWindow>();
    presence.window = window;
    presence.present();
    clock.advance(0.02);
    bool done = false;
    presence.dismiss([&] { done = true; });
    clock.advance(1);
    EXPECT_EQ(window->opens, 0);
    EXPECT_FALSE(presence.shown.get());
    EXPECT_TRUE(done);
}

TEST(PopupPresenceTests, PresentShowsAfterTheFirstFrame) {
    ManualClock clock;
    PopupPresence presence;
    presence.present();
    // Brackets the delay: still hidden at 0.03 s, shown by 0.04 s.
    clock.advance(0.03);
    EXPECT_FALSE(presence.shown.get());
    clock.advance(0.01);
    EXPECT_TRUE(presence.shown.get());
}

TEST(PopupPresenceTests, AReopenBeforeTheCloseCompletesDropsTheStaleCompletion) {
    for (const bool withWindow : {false, true}) {
        ManualClock clock;
        PopupPresence presence;
        auto window = std::make_shared<FakeWindow>();
        if (withWindow)
            presence.window = window;
        presence.present();
        clock.advance(0.5);
        int orderedOut = 0;
        presence.dismiss([&] { ++orderedOut; });
        clock.advance(0.1); // within 0.12 s (window) or 0.15 s (declarative)
        presence.present();
        clock.advance(1);
        EXPECT_EQ(orderedOut, 0) << withWindow;
        EXPECT_TRUE(presence.shown.get()) << withWindow;
    }
}

TEST(PopupPresenceTests, TheOriginFollowsTheAnchorWithinAFifthOutsideTheWindow) {
    PopupPresence presence;
    // The tile's centre is (20, 20). Across, (20 - 200) / 600 is -0.3, held at -0.2; down from the
    // window's top edge at 500, (500 - 20) / 400 is 1.2.
    presence.aim(Rect{0, 0, 40, 40}, Rect{200, 100, 600, 400});
    EXPECT_DOUBLE_EQ(presence.origin.x, -0.2) << "a tile far left of the window grows from at most 20 % outside";
    EXPECT_DOUBLE_EQ(presence.origin.y, 1.2);
    presence.aim(Rect{480, 0, 40, 40}, Rect{200, 10, 600, 400});
    EXPECT_DOUBLE_EQ(presence.origin.x, 0.5);
    EXPECT_DOUBLE_EQ(presence.origin.y, (410 - 20) / 400.0);
    // A window without width gives the fixed point (0.5, 1); the height alone would have given
    // 0.975 for y.
    presence.aim(Rect{480, 0, 40, 40}, Rect{200, 10, 0, 400});
    EXPECT_DOUBLE_EQ(presence.origin.x, 0.5);
    EXPECT_DOUBLE_EQ(presence.origin.y, 1);
}

} // namespace
} // namespace harbex
