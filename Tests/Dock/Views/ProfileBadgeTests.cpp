/*
 * Examines the profile badge in two ways: sizes, symbol and opacity are read from the laid-out
 * node tree, colours from a rendered image. A fixed sample profile feeds both, with the colour as
 * its one variable part.
 */
#include "Dock/Layout/DockTint.h"
#include "Dock/Views/ProfileBadge.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"

#include <QColor>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

DockProfile work(ProfileColor color = ProfileColor::blue) {
    DockProfile profile;
    profile.name = "Work";
    profile.symbol = "briefcase.fill";
    profile.color = color;
    return profile;
}

// The border's width; -1 when the badge has no border drawn inside its edge.
double strokeWidthIn(const LayoutNode& root) {
    // No border can be -1 wide, so a missing border or one not drawn inside fails the comparison.
    // The walk covers the whole tree, and a later match would replace an earlier one.
    double width = -1;
    visit(root, [&](const LayoutNode& node) {
        if (node.node->kind == Kind::shape && node.node->shape->stroke && node.node->shape->strokeInside)
            width = node.node->shape->lineWidth;
        return true;
    });
    return width;
}

} // namespace

TEST(ProfileBadge, BorderIsThreePercentButNeverUnderHalfAPointAndDrawnInside) {
    struct Case {
        // Three percent of 10 is 0.3 and of 16 is 0.48, so both are raised to 0.5; 20 and 128 keep
        // their 0.6 and 3.84.
        double size, border;
    } cases[] = {{20, 0.6}, {10, 0.5}, {128, 3.84}, {16, 0.5}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(profileBadgeBorderWidth(c.size), c.border) << c.size;
        EXPECT_DOUBLE_EQ(strokeWidthIn(layout(ProfileBadge(work(), c.size, true), {c.size, c.size})), c.border)
            << c.size;
    }
}

TEST(ProfileBadge, SymbolSitsCentredInFiftySixPercentAndInactiveBadgesAreDimmed) {
    Inspector inspector(ProfileBadge(work(), 50, false), {50, 50});
    EXPECT_TRUE(inspector.find(SymbolName{"briefcase.fill"}));
    // 56 percent of 50 is 28, and the centre is at half the badge, 25.
    const Rect symbol = inspector.frame(inspector.get(TestId{"profileBadge.symbol"}));
    EXPECT_DOUBLE_EQ(symbol.size.width, 28);
    EXPECT_DOUBLE_EQ(symbol.size.height, 28);
    EXPECT_DOUBLE_EQ(symbol.center().x, 25);
    EXPECT_DOUBLE_EQ(symbol.center().y, 25);

    EXPECT_DOUBLE_EQ(layout(ProfileBadge(work(), 50, false), {50, 50}).node->decoration.opacity, 0.55);
    EXPECT_DOUBLE_EQ(layout(ProfileBadge(work(), 50, true), {50, 50}).node->decoration.opacity, 1.0);
}

TEST(ProfileBadge, GradientRunsFromALighterTopToTheProfileColour) {
    const QImage image = renderToImage(ProfileBadge(work(ProfileColor::red), 128, true), {128, 128}, 1);
    // Both samples lie on the vertical middle line, 10 pixels in from the edge and so clear of the
    // 3.84-point border.
    const QColor top = image.pixelColor(64, 10);
    const QColor bottom = image.pixelColor(64, 118);
    const Color red = DockTint::profileColor(ProfileColor::red);
    // White raises the green part of a red, so more green at the top shows the lighter mix.
    EXPECT_GT(top.greenF(), bottom.greenF() + 0.05) << "the top is mixed toward white";
    EXPECT_NEAR(bottom.redF(), red.redComponent, 0.05);
    EXPECT_NEAR(bottom.greenF(), red.greenComponent, 0.08);
    // The pixel is about 87 from the centre, beyond the radius of 64.
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0) << "outside the circle stays clear";
}
