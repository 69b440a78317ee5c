/*
 * Checks how a dock widget's stored choices turn into a style, a card and a popup. A small helper
 * builds a configuration from a kind and an optional style, and tables of such inputs go through
 * the style rule, the card geometry and the popup choice. One test draws through the registry
 * shared by the whole process and swaps a card in it, so it has to clear its own entry before it
 * ends.
 */
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <gtest/gtest.h>

namespace harbex {
namespace widgetregistrytests {

WidgetConfiguration configured(DockWidgetKind kind, std::optional<WidgetStyle> style = std::nullopt) {
    WidgetConfiguration c;
    c.kind = kind;
    c.style = style;
    return c;
}

// A kind with several styles falls back to its first when none is stored and keeps a stored one,
// as clock does with pomodoro. A kind with a single face ignores what is stored: cpu with overview
// comes out as cpu. For notes the result stays empty.
TEST(WidgetRegistryTests, StylesResolveToTheKindsFirstAndAreForcedForSingleFaceSystemKinds) {
    struct Case {
        DockWidgetKind kind;
        std::optional<WidgetStyle> stored;
        std::optional<WidgetStyle> shown;
    };
    const std::vector<Case> cases{
        {DockWidgetKind::clock, std::nullopt, WidgetStyle::digital},
        {DockWidgetKind::clock, WidgetStyle::pomodoro, WidgetStyle::pomodoro},
        {DockWidgetKind::system, std::nullopt, WidgetStyle::overview},
        {DockWidgetKind::cpu, WidgetStyle::overview, WidgetStyle::cpu},
        {DockWidgetKind::memory, std::nullopt, WidgetStyle::memory},
        {DockWidgetKind::network, WidgetStyle::cpu, WidgetStyle::network},
        {DockWidgetKind::calendar, std::nullopt, WidgetStyle::day},
        {DockWidgetKind::weather, std::nullopt, WidgetStyle::current},
        {DockWidgetKind::notes, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WidgetRegistry::resolvedStyle(configured(c.kind, c.stored)), c.shown) << rawValue(c.kind);
}

TEST(WidgetRegistryTests, OnlyWideCardsAreInset) {
    struct Case {
        Size layout;
        double vertical, horizontal, width, height;
    };
    // At a height of 100 the insets are the same for widths 150 and 200, so they don't grow with
    // the width. They set in between 149 and 150, here 1.5 times the height. Each inset is taken
    // off twice: 200 − 2 × 19.23 = 161.54 and 100 − 2 × 7.69 = 84.62.
    const std::vector<Case> cases{
        {{200, 100}, 400.0 / 52, 1000.0 / 52, 200 - 2000.0 / 52, 100 - 800.0 / 52},
        {{100, 100}, 0, 0, 100, 100},
        {{100, 160}, 0, 0, 100, 160},
        {{149, 100}, 0, 0, 149, 100},
        {{150, 100}, 400.0 / 52, 1000.0 / 52, 150 - 2000.0 / 52, 100 - 800.0 / 52},
    };
    for (const auto& c : cases) {
        const auto g = WidgetCardGeometry::of(c.layout);
        EXPECT_NEAR(g.verticalInset, c.vertical, 1e-9) << c.layout.width;
        EXPECT_NEAR(g.horizontalInset, c.horizontal, 1e-9);
        EXPECT_NEAR(g.contentSize.width, c.width, 1e-9);
        EXPECT_NEAR(g.contentSize.height, c.height, 1e-9);
    }
    const auto wide = WidgetCardGeometry::of({200, 100});
    EXPECT_NEAR(wide.verticalInset, 7.69, 0.005);
    EXPECT_NEAR(wide.horizontalInset, 19.23, 0.005);
    EXPECT_NEAR(wide.contentSize.width, 161.54, 0.005);
    EXPECT_NEAR(wide.contentSize.height, 84.62, 0.005);
}

TEST(WidgetRegistryTests, EveryKindHasACardAndAPopupAndRegisteredOnesReplaceTheStandIn) {
    auto& registry = WidgetRegistry::shared();
    for (auto kind : DockWidgetKinds::allCases) {
        const auto c = configured(kind);
        EXPECT_NE(registry.view(c, {114, 52}, std::nullopt, 1, 9.4).node().kind, ui::Kind::empty) << rawValue(kind);
        EXPECT_NE(WidgetPopupContent::shared().content({c, nullptr, std::nullopt}).node().kind, ui::Kind::empty);
    }
    std::optional<Size> seen;
    bool preview = false;
    registry.registerCard(DockWidgetKind::disk, [&](const WidgetCardContext& card) {
        seen = card.size;
        preview = card.isPreview;
        return ui::Text("disk");
    });
    registry.view(configured(DockWidgetKind::disk), {400, 52}, Size{200, 100}, 1, 9.4, {.isPreview = true});
    // The callback refers to locals of this test while the registry outlives it. It is cleared
    // ahead of the ASSERT, because a failed ASSERT returns at once and would leave dangling
    // references behind.
    registry.registerCard(DockWidgetKind::disk, nullptr);
    ASSERT_TRUE(seen);
    EXPECT_NEAR(seen->width, 161.54, 0.005) << "the content follows the layout size, not the frame";
    EXPECT_TRUE(preview);
}

TEST(WidgetRegistryTests, PreviewCornersFollowTheReferenceLength) {
    // 13.0078125 is 1665/128 and so exact in binary, which lets the test do without a tolerance of
    // its own.
    EXPECT_DOUBLE_EQ(WidgetRegistry::previewCornerRadius(72), 13.0078125);
}

TEST(WidgetPopupContentTests, EachKindOpensItsPopup) {
    using P = WidgetPopupContent::Popup;
    struct Case {
        DockWidgetKind kind;
        std::optional<WidgetStyle> style;
        P popup;
    };
    // The style matters for clock: timer and pomodoro open popups of their own, while no style,
    // analog and timeOnly share the clock's. System with the network style still opens the system
    // popup, not the network one.
    const std::vector<Case> cases{
        {DockWidgetKind::clock, WidgetStyle::timer, P::timer},
        {DockWidgetKind::clock, WidgetStyle::pomodoro, P::pomodoro},
        {DockWidgetKind::clock, std::nullopt, P::clock},
        {DockWidgetKind::clock, WidgetStyle::analog, P::clock},
        {DockWidgetKind::clock, WidgetStyle::timeOnly, P::clock},
        {DockWidgetKind::cpu, std::nullopt, P::system},
        {DockWidgetKind::memory, std::nullopt, P::system},
        {DockWidgetKind::disk, std::nullopt, P::system},
        {DockWidgetKind::activity, std::nullopt, P::system},
        {DockWidgetKind::system, WidgetStyle::network, P::system},
        {DockWidgetKind::cpuTemperature, std::nullopt, P::temperature},
        {DockWidgetKind::network, std::nullopt, P::network},
        {DockWidgetKind::currency, std::nullopt, P::markets},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WidgetPopupContent::popupFor(configured(c.kind, c.style)), c.popup) << rawValue(c.kind);
}

} // namespace widgetregistrytests
} // namespace harbex
