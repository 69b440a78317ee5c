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
    fade.follow({60, 52});
    clock.advance(1);
    EXPECT_EQ(fade.settled.get(), (Size{60, 52})) << "no switch";
    EXPECT_EQ(fade.contentOpacity.get(), 1);
    EXPECT_EQ(opacities, (std::vector<double>{0, 1}));
    EXPECT_TRUE(same(fade.opacityAnimation(), ui::Animation::easeIn(0.2)));
}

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
    clock.advance(0.1);
    ui::Inspector pending(WidgetTileView(widget, "Clock", {100, 52}, 12, &fade, "card"), {100, 52});
    EXPECT_EQ(pending.frame(pending.get(ui::TestId{"card"})).size, (Size{100, 52}));
    EXPECT_EQ(pending.opacity(pending.get(ui::TestId{"card.content"})), 0);
    std::vector<ui::View> sheet{WidgetTileView(widget, "Clock", {100, 52}, 12, &fade, "before").frame(110, 60)};
    clock.advance(0.4);
    ui::Inspector settled(WidgetTileView(widget, "Clock", {100, 52}, 12, &fade, "card"), {100, 52});
    EXPECT_EQ(settled.opacity(settled.get(ui::TestId{"card.content"})), 1);
    sheet.push_back(WidgetTileView(widget, "Clock", {100, 52}, 12, &fade, "after").frame(110, 60));
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    EXPECT_TRUE(ui::writePng(
        ui::HStack(ui::Alignment::center, 0, std::move(sheet)).background(ui::Rectangle().fill(Color::gray)), {220, 60},
        2, std::string(HARBEX_PNG_DIR) + "/WidgetTileCrossFade.png"));
}

} // namespace harbex::testing
