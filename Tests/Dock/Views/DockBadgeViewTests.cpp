/*
 * Checks the badge's size and its pulse. The size test lays the view out once per case with an
 * inspector; the pulse test keeps one scene alive, changes the captured label, and reads the scale
 * from the presented tree while the clock is stepped by hand.
 */
#include "Dock/Views/DockBadgeView.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"

#include <gtest/gtest.h>

namespace harbex::testing {

namespace {
double presentedScale(ui::Scene& scene, ui::Inspector& inspector) {
    // The static decoration scale and the running animation multiply. A missing badge gives 0,
    // which fails the checks for 1 instead of passing by accident.
    const auto* node = ui::findByKey(scene.presentation(), inspector.get(ui::TestId{"badge"}).key);
    return node ? node->node->decoration.scale * node->animatedScale : 0;
}
} // namespace

TEST(DockBadgeViewTests, IsAtLeastAsWideAsHighAndGrowsWithItsText) {
    struct Case {
        const char* text;
        double icon;
        double height;
        bool wider;
    };
    // The height is 0.3 of the icon, 64 giving 19.2. For 20 that would be 6, but 12 is expected,
    // so small icons meet a minimum.
    const Case cases[] = {{"3", 64, 19.2, false}, {"3", 20, 12, false}, {"1,204", 64, 19.2, true}};
    for (const Case& c : cases) {
        ui::Inspector inspector(DockBadgeView(std::string(c.text), c.icon).frame(200, 100), {200, 100});
        const Rect badge = inspector.frame(inspector.get(ui::TestId{"badge"}));
        EXPECT_NEAR(badge.height(), c.height, 1e-9) << c.text;
        EXPECT_EQ(badge.width() > c.height + 0.5, c.wider) << c.text;
        EXPECT_GE(badge.width(), c.height - 1e-9) << c.text;
    }
    ui::Inspector none(DockBadgeView(std::nullopt, 64).frame(200, 100), {200, 100});
    EXPECT_FALSE(none.find(ui::TestId{"badge"}));
}

TEST(DockBadgeViewTests, ANewTextPulsesOnceAndTheSameTextDoesNot) {
    std::optional<std::string> label = "3";
    ui::Scene scene([&] { return DockBadgeView(label, 64).frame(200, 100); }, {200, 100});
    ui::Inspector inspector(scene);
    scene.update();
    inspector.settle();
    // Rebuilds the view with an unchanged label, so that a pulse could come from the rebuild
    // alone.
    scene.invalidate();
    scene.update();
    inspector.advance(0.1);
    EXPECT_NEAR(presentedScale(scene, inspector), 1, 1e-9) << "the same text";
    label = "4";
    scene.invalidate();
    scene.update();
    inspector.advance(0.1);
    EXPECT_GT(presentedScale(scene, inspector), 1.03) << "a pulse";
    inspector.settle();
    EXPECT_NEAR(presentedScale(scene, inspector), 1, 1e-9);
}

} // namespace harbex::testing
