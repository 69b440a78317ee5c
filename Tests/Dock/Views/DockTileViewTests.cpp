/*
 * Checks how a dock tile moves, fades and draws its extras over time. The timing rules are tested
 * directly through launchMotion, nodFactor and tileAnimates, and again through a scene whose clock
 * the tests advance by hand. tileAt builds the input, TileScene hosts the view and records its
 * resting place, and riseAt moves the clock and measures the height above that place. Times are
 * seconds after a fixed start date.
 */
#include "Dock/Views/DockTileView.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

constexpr double start = 1000;
constexpr double hop = 20; // bounce height

// Without endAfter the launch keeps running, as its end stays unset. A tile that should have no
// launch at all needs launch.reset() afterwards.
DockTileInput tileAt(std::optional<double> endAfter, LaunchAnimation style = LaunchAnimation::bounce) {
    DockTileInput input;
    auto image = std::make_shared<DockImage>();
    image->kind = DockImage::Kind::picture;
    image->pictures.push_back(DockPicture::Symbol("star"));
    input.icon = image;
    LaunchPhase launch{Date(start), std::nullopt, std::nullopt};
    if (endAfter)
        launch.end = Date(start + *endAfter);
    input.launch = launch;
    input.bounceHeight = hop;
    input.style = style;
    input.geo = {DockPlacement::bottom, {200, 100}};
    input.testId = "tile";
    return input;
}

// The tile's rise above its resting place, through the scene, `seconds` after the launch began.
struct TileScene {
    explicit TileScene(DockTileInput input, bool reduceMotion = false)
        : scene([input] { return DockTileView(input).frame(64, 64); }, {200, 100}), inspector(scene) {
        // The date is set before the first update, so the frame stored in rest is the one at
        // second 0, when a bounce has not yet left the ground.
        scene.setDate(start);
        scene.setReduceMotion(reduceMotion);
        scene.update();
        rest = inspector.frame(inspector.get(TestId{"tile"})).minY();
    }
    double riseAt(double seconds) {
        // The argument is an absolute time, turned here into the step still missing from the
        // scene's clock. Calls should therefore come in rising order; repeating a time advances by
        // zero.
        inspector.advance(seconds - (scene.date() - start));
        // y grows downwards in the scene, so a lifted tile has a smaller minY and the difference
        // is positive.
        return rest - inspector.frame(inspector.get(TestId{"tile"})).minY();
    }
    // The scene is declared before the inspector because members are built in this order and the
    // inspector is constructed from the scene.
    Scene scene;
    Inspector inspector;
    double rest = 0;
};

} // namespace

TEST(DockTileView, AShortLaunchStillShowsOneWholeHop) {
    TileScene tile(tileAt(0.1));
    EXPECT_NEAR(tile.riseAt(0.35), hop, 0.5) << "mid-hop at the bounce height";
    // A hop follows 4p(1 - p) times the bounce height, p being the part of the 0.7 s cycle that
    // has passed. At 0.6 s p is about 0.857, which gives roughly 9.8 of the 20 points.
    EXPECT_NEAR(tile.riseAt(0.6), 4 * (0.6 / 0.7) * (1 - 0.6 / 0.7) * hop, 0.5);
    EXPECT_NEAR(tile.riseAt(0.75), 0, 1e-9) << "over once the first 0.7 s cycle ends";
}

TEST(DockTileView, ALaunchEndingAfterOneCycleFinishesItsSecondHop) {
    // The end is rounded up to whole cycles: 0.8 s lies in the second one, so the motion lasts
    // until 2 × 0.7 = 1.4 s and peaks again at 0.7 + 0.35 = 1.05 s.
    TileScene tile(tileAt(0.8));
    EXPECT_GT(tile.riseAt(0.9), 0) << "the end at 0.8 s falls inside the second hop";
    EXPECT_NEAR(tile.riseAt(1.05), hop, 0.5);
    EXPECT_GT(tile.riseAt(1.35), 0);
    EXPECT_NEAR(tile.riseAt(1.45), 0, 1e-9) << "finished at 1.4 s";
}

TEST(DockTileView, LaunchMotionByStyle) {
    const LaunchPhase running{Date(start), std::nullopt, std::nullopt};
    struct Case {
        LaunchAnimation style;
        bool reduceMotion;
        double at; // seconds after the start
        LaunchMotion expected;
    };
    // Expected values are offset, scale and opacity. With reduced motion, bounce and pulse give
    // the same result: neither moves nor scales, and only the opacity drops, to 0.6 at half of the
    // 1.1 s.
    const Case cases[] = {
        {LaunchAnimation::off, false, 0.35, {0, 1, 1}},         {LaunchAnimation::bounce, false, 0.35, {hop, 1, 1}},
        {LaunchAnimation::bounce, true, 0.55, {0, 1, 0.6}}, // reduce motion: a 1.1 s opacity pulse
        {LaunchAnimation::pulse, false, 0.55, {0, 0.93, 0.68}}, {LaunchAnimation::pulse, true, 0.55, {0, 1, 0.6}},
        {LaunchAnimation::pulse, false, 0, {0, 1, 1}},
    };
    for (const auto& c : cases) {
        const LaunchMotion m = launchMotion(running, c.style, Date(start + c.at), hop, c.reduceMotion);
        EXPECT_NEAR(m.offset, c.expected.offset, 1e-9) << static_cast<int>(c.style) << " " << c.reduceMotion;
        EXPECT_NEAR(m.scale, c.expected.scale, 1e-9) << static_cast<int>(c.style) << " " << c.reduceMotion;
        EXPECT_NEAR(m.opacity, c.expected.opacity, 1e-9) << static_cast<int>(c.style) << " " << c.reduceMotion;
    }
    // With no launch the result equals a default LaunchMotion, whatever the style asks for.
    EXPECT_EQ(launchMotion(std::nullopt, LaunchAnimation::bounce, Date(start), hop, false), LaunchMotion{});
}

TEST(DockTileView, OffDrawsNoMotionAndItsTimelineStaysPaused) {
    // The launch is still set and has no end, so the stillness comes from the style alone.
    TileScene tile(tileAt(std::nullopt, LaunchAnimation::off));
    EXPECT_FALSE(tile.scene.isAnimating());
    EXPECT_EQ(tile.riseAt(0.35), 0);
}

TEST(DockTileView, ANodDipsOnlyWithinItsTimeAndNotWithReducedMotion) {
    const Date nod(start);
    // The dip is deepest, at 0.9, about halfway; the nod is over between 0.41 and 0.43 s, after
    // which the factor is exactly 1.
    EXPECT_NEAR(nodFactor(nod, Date(start + 0.21), false), 0.9, 1e-9);
    EXPECT_EQ(nodFactor(nod, Date(start + 0.43), false), 1);
    EXPECT_EQ(nodFactor(nod, Date(start + 0.21), true), 1);
    // No launch and the off style leave the nod as the only reason to animate.
    EXPECT_TRUE(tileAnimates(std::nullopt, LaunchAnimation::off, nod, Date(start + 0.41)));
    EXPECT_FALSE(tileAnimates(std::nullopt, LaunchAnimation::off, nod, Date(start + 0.43)));
}

TEST(DockTileView, ADimmedTileDrawsAtReducedOpacityTimesThePulse) {
    DockTileInput input = tileAt(std::nullopt, LaunchAnimation::pulse);
    input.dimmed = true;
    TileScene tile(input);
    // Called only to move the clock to the pulse's 0.68 opacity; the returned rise is not needed.
    // The product expected below is 0.45 × 0.68 = 0.306.
    tile.riseAt(0.55);
    EXPECT_NEAR(tile.inspector.opacity(tile.inspector.get(TestId{"tile.group"})), 0.45 * 0.68, 1e-6);

    DockTileInput idle = tileAt(std::nullopt, LaunchAnimation::off);
    idle.launch.reset();
    idle.dimmed = true;
    TileScene still(idle);
    EXPECT_NEAR(still.inspector.opacity(still.inspector.get(TestId{"tile.group"})), 0.45, 1e-6);
}

TEST(DockTileView, AnOpenTileHidesItsIconAndPointsAtTheEdge) {
    DockTileInput input = tileAt(std::nullopt, LaunchAnimation::off);
    input.openChevron = 64;
    TileScene tile(input);
    // The icon stays in the tree at opacity 0 and can still be found there. The chevron points
    // down because tileAt places the dock at the bottom.
    EXPECT_EQ(tile.inspector.opacity(tile.inspector.get(TestId{"tile.icon"})), 0);
    EXPECT_TRUE(tile.inspector.find(SymbolName{"chevron.down"}));
}

TEST(DockTileView, AnAppAskingForAttentionHopsUntilItStopsAsking) {
    DockTileInput input = tileAt(std::nullopt, LaunchAnimation::off);
    input.launch.reset();
    input.attention = true;
    TileScene tile(input);
    // The extremes start beyond reach, so the first sample replaces both. Taking their difference
    // cancels rest, which matters if the first frame already caught the tile in mid-hop.
    double highest = -1e9, lowest = 1e9;
    for (double at = 0.05; at < 2.2; at += 0.05) {
        highest = std::max(highest, tile.riseAt(at));
        lowest = std::min(lowest, tile.riseAt(at));
    }
    EXPECT_NEAR(highest - lowest, hop, 1) << "it hops as a bouncing launch does, with launch animations off";

    input.attention = false;
    TileScene calm(input);
    for (double at = 0.05; at < 1.5; at += 0.1)
        EXPECT_NEAR(calm.riseAt(at), 0, 1e-9);
}

TEST(DockTileView, ProgressIsABarAcrossTheIconsFootNotABadge) {
    struct Case {
        double progress;
        double filled; // of the track's width
    };
    // The bar's frame is its whole track, so the expected width of 0.72 × 64 = 46.08 is the same
    // for each progress, including 1.7, which lies beyond full.
    for (const Case& c : {Case{0.4, 0.4}, Case{1, 1}, Case{1.7, 1}}) {
        DockTileInput input = tileAt(std::nullopt);
        input.launch.reset();
        input.progress = c.progress;
        input.iconLength = 64;
        Inspector inspector(DockTileView(input).frame(64, 64), {200, 100});
        ASSERT_TRUE(inspector.find(TestId{"tile.progress"})) << c.progress;
        EXPECT_FALSE(inspector.find(TestId{"tile.badge"})) << "no percentage badge";
        const Rect bar = inspector.frame(inspector.get(TestId{"tile.progress"}));
        const Rect icon = inspector.frame(inspector.get(TestId{"tile"}));
        EXPECT_NEAR(bar.width(), 0.72 * 64, 0.5);
        EXPECT_GT(bar.midY(), icon.midY()) << "in the lower half of the icon";
        EXPECT_LE(bar.maxY(), icon.maxY());
    }
    // With progress left unset there is no bar.
    DockTileInput none = tileAt(std::nullopt);
    none.launch.reset();
    Inspector plain(DockTileView(none).frame(64, 64), {200, 100});
    EXPECT_FALSE(plain.find(TestId{"tile.progress"}));
}
