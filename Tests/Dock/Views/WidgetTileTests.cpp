/*
 * Checks how a widget tile picks a layout from its shape and how its content fades when that
 * layout changes. follow takes each new size; work left for the main queue then settles the size,
 * or hides the content, switches the layout after 0.45 s and shows it again. An advance of 0
 * matters too, as it runs the work already due. One test takes the same switch through a drawn
 * card and writes a before and after picture.
 */
#include "Dock/Views/WidgetTile.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex::testing {

namespace {
bool same(const ui::Animation& a, const ui::Animation& b) { return a.curve == b.curve && a.duration == b.duration; }
} // namespace

TEST(WidgetTileTests, LayoutKeysFollowTheShape) {
    struct Case {
        Size size;
        const char* key;
    };
    // The class follows the ratio of the longer side to the shorter: 70 to 52 is 1.35 and small,
    // 78 to 52 is 1.5 and medium, 160 to 52 is 3.08 and large. Tall needs a height of more than
    // 1.5 times the width, so 78 misses it and 79 makes it. A size of 0.5 by 2 gives medium
    // although its ratio is 4, which fits a side below 1 being counted as 1.
    const Case cases[] = {
        {{60, 52}, "small-false"},  {{70, 52}, "small-false"}, {{100, 52}, "medium-false"}, {{52, 100}, "medium-true"},
        {{52, 78}, "medium-false"}, {{52, 79}, "medium-true"}, {{160, 52}, "large-false"},  {{52, 160}, "large-true"},
        {{0.5, 2}, "medium-true"},  {{1, 1.2}, "small-false"}, {{1, 3}, "large-true"},      {{1, 0}, "small-false"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WidgetTile::layout(c.size), c.key) << c.size.width << " x " << c.size.height;
}

class WidgetTileFadeTests : public ::testing::Test {
protected:
    ManualClock clock;
    WidgetTileFade fade;
    std::vector<double> opacities;
    // Declared last, the subscription is set up after the fade and the list it uses and is
    // destroyed before them, so it never writes to a list that is gone. The starting opacity is
    // not recorded, only changes.
    Subscription watching =
        fade.contentOpacity.observeDidChange([this](const double& value) { opacities.push_back(value); });
};

TEST_F(WidgetTileFadeTests, TheFirstSizeSettlesWithoutAFade) {
    fade.follow({60, 52});
    EXPECT_FALSE(fade.settled.get()) << "settles after the build that saw it";
    clock.advance(0);
    EXPECT_EQ(fade.settled.get(), (Size{60, 52}));
    EXPECT_TRUE(opacities.empty());
}

TEST_F(WidgetTileFadeTests, GrowingWithinALayoutReachesTheContentAtOnce) {
    fade.follow({60, 52});
    clock.advance(0);
    fade.follow({70, 52});
    clock.advance(1);
    EXPECT_EQ(fade.layoutSize({70, 52}), (Size{70, 52}));
    EXPECT_TRUE(opacities.empty());
}

TEST_F(WidgetTileFadeTests, ANewLayoutFadesOutSwitchesUnseenAndFadesIn) {
    fade.follow({60, 52});
    clock.advance(0);
    fade.follow({100, 52});
    EXPECT_EQ(fade.layoutSize({100, 52}), (Size{60, 52})) << "the old layout inside the new frame";
    clock.advance(0);
    // contentOpacity holds the target, so it is 0 as soon as the fade starts; opacityAnimation
    // says how to get there.
    EXPECT_EQ(fade.contentOpacity.get(), 0);
    EXPECT_TRUE(same(fade.opacityAnimation(), ui::Animation::easeOut(0.12)));
    clock.advance(0.44);
    EXPECT_EQ(fade.layoutSize({100, 52}), (Size{60, 52}));
    clock.advance(0.02);
    EXPECT_EQ(fade.layoutSize({100, 52}), (Size{100, 52}));
    EXPECT_EQ(fade.contentOpacity.get(), 1);
    EXPECT_TRUE(same(fade.opacityAnimation(), ui::Animation::easeIn(0.2)));
    EXPECT_EQ(opacities, (std::vector<double>{0, 1}));
}

TEST_F(WidgetTileFadeTests, GrowingAndShrinkingBackWithinTheHoldEndsWhereItBegan) {
    fade.follow({60, 52});
    clock.advance(0);
    fade.follow({100, 52});
    clock.advance(0.2);
    // Only 0.2 of the 0.45 s have passed, so returning to the settled size still calls off the
    // switch and leaves just the fade back in.
    fade.follow({60, 52});
    clock.advance(1);
    EXPECT_EQ(fade.settled.get(), (Size{60, 52})) << "no switch";
    EXPECT_EQ(fade.contentOpacity.get(), 1);
    EXPECT_EQ(opacities, (std::vector<double>{0, 1}));
    EXPECT_TRUE(same(fade.opacityAnimation(), ui::Animation::easeIn(0.2)));
}

// What is drawn at each moment of a switch: out over 0.12 s, nothing until 0.45 s, in over 0.2 s;
// the card is drawn again each frame only while the opacity moves.
TEST_F(WidgetTileFadeTests, TheDrawnOpacityFadesOutHoldsAndFadesIn) {
    fade.follow({60, 52});
    clock.advance(0);
    fade.follow({100, 52});
    clock.advance(0);
    const double start = MainQueue::shared().now().secondsSince1970;
    struct Case {
        double at;
        double low, high;
        bool fades;
    };
    const Case cases[] = {
        {0, 1, 1, true},       {0.06, 0.05, 0.6, true}, {0.13, 0, 0, false}, {0.3, 0, 0, false},
        {0.46, 0, 0.05, true}, {0.55, 0.1, 0.6, true},  {0.66, 1, 1, false},
    };
    for (const Case& c : cases) {
        // advance takes a step, not a date, so the step is the difference between the wanted
        // moment and the present one. The cases must therefore stay in order of time.
        clock.advance(start + c.at - MainQueue::shared().now().secondsSince1970);
        const double date = MainQueue::shared().now().secondsSince1970;
        EXPECT_GE(fade.drawnOpacity(date), c.low) << c.at << " s";
        EXPECT_LE(fade.drawnOpacity(date), c.high) << c.at << " s";
        EXPECT_EQ(fade.fadesAt(date), c.fades) << c.at << " s";
    }
}

// Shrinking back half way through the fade-out fades in from where the content stood, without a jump.
TEST_F(WidgetTileFadeTests, AFadeCutShortTurnsBackFromWhereItStood) {
    fade.follow({60, 52});
    clock.advance(0);
    fade.follow({100, 52});
    clock.advance(0);
    clock.advance(0.06);
    const double halfWay = fade.drawnOpacity(MainQueue::shared().now().secondsSince1970);
    // These two make sure the fade really is part way; at 0 or 1 the comparison below would prove
    // nothing about a jump.
    ASSERT_GT(halfWay, 0.05);
    ASSERT_LT(halfWay, 0.95);
    fade.follow({60, 52});
    clock.advance(0);
    EXPECT_NEAR(fade.drawnOpacity(MainQueue::shared().now().secondsSince1970), halfWay, 1e-9);
    clock.advance(0.2);
    EXPECT_EQ(fade.drawnOpacity(MainQueue::shared().now().secondsSince1970), 1);
    EXPECT_EQ(fade.settled.get(), (Size{60, 52}));
}

// Both sizes have the ratio 1.92 and are medium, so only the tall part of the key differs, and
// that alone is enough for a fade.
TEST_F(WidgetTileFadeTests, TallAndWideOfOneClassCrossFade) {
    fade.follow({100, 52});
    clock.advance(0);
    fade.follow({52, 100});
    clock.advance(0.5);
    EXPECT_EQ(fade.settled.get(), (Size{52, 100}));
    EXPECT_EQ(opacities, (std::vector<double>{0, 1}));
}

TEST(WidgetTileViewTests, ACardKeepsItsOldLayoutWhileTheSwitchIsPending) {
    ManualClock clock;
    WidgetTileFade fade;
    WidgetConfiguration widget;
    fade.follow({60, 52});
    clock.advance(0);
    fade.follow({100, 52});
    clock.advance(0.2); // faded out (0.12 s), the switch still pending
    ui::Inspector pending(WidgetTileView(widget, "Clock", {100, 52}, 12, &fade, "card"), {100, 52});
    EXPECT_EQ(pending.frame(pending.get(ui::TestId{"card"})).size, (Size{100, 52}));
    EXPECT_EQ(pending.opacity(pending.get(ui::TestId{"card.content"})), 0);
    std::vector<ui::View> sheet{WidgetTileView(widget, "Clock", {100, 52}, 12, &fade, "before").frame(110, 60)};
    clock.advance(0.5); // switched at 0.45 s and faded in (0.2 s)
    ui::Inspector settled(WidgetTileView(widget, "Clock", {100, 52}, 12, &fade, "card"), {100, 52});
    EXPECT_EQ(settled.opacity(settled.get(ui::TestId{"card.content"})), 1);
    sheet.push_back(WidgetTileView(widget, "Clock", {100, 52}, 12, &fade, "after").frame(110, 60));
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    EXPECT_TRUE(ui::writePng(
        ui::HStack(ui::Alignment::center, 0, std::move(sheet)).background(ui::Rectangle().fill(Color::gray)), {220, 60},
        2, std::string(HARBEX_PNG_DIR) + "/WidgetTileCrossFade.png"));
}

} // namespace harbex::testing
