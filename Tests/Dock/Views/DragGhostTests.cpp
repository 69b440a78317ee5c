/*
 * Checks the picture that follows the pointer during a drag: its panel's place, its removal badge
 * and when it disappears. A simulated pointer and a manual clock drive it, so the ghost notices a
 * move or release only once the clock has advanced. A ghost goes from begin through following to
 * its end, either by letting go, by end(), or by vanish() with its short shrinking. Its drawing is
 * checked apart from the panel, through DragGhost::body.
 */
#include "Dock/Views/DragGhost.h"
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <QImage>

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex::testing {

namespace {

std::string pngPath(const std::string& name) {
    // Creating a directory that already exists is no error, so each caller can do this without
    // asking first.
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name;
}

DockImageRef appIcon() {
    return std::make_shared<const DockImage>(
        DockImage{DockImage::Kind::tile, {DockPicture::Symbol("folder.fill")}, Size{128, 128}});
}

class DragGhostTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The test doubles are installed before the pointer is used. The button is then pressed
        // because an unarmed ghost ends at its next tick when the button is up.
        ui::Services::shared().useTestDoubles();
        pointer().move({500, 400});
        pointer().press(ui::leftButton);
    }
    void TearDown() override { pointer().release(ui::leftButton); }
    static ui::SimulatedPointer& pointer() { return ui::simulatedPointer(); }
    // Declared before the ghost, so the clock is built first and destroyed last.
    ManualClock clock;
    DragGhost ghost;
};

} // namespace

TEST_F(DragGhostTests, FollowsThePointerWithTheIconCentredAndTheBadgeAbove) {
    ghost.begin(appIcon(), {64, 64});
    ASSERT_TRUE(ghost.isShowing());
    EXPECT_EQ(ghost.panel()->level(), ui::WindowLevel::popUpMenu);
    EXPECT_TRUE(ghost.panel()->ignoresMouseEvents());
    const double width = std::max(64.0, DragGhost::badgeWidth());
    // The height of 112 is the 26 point badge, a 22 point gap and the 64 point icon. With the
    // pointer at y = 400 the panel spans 320 to 432 and the icon 368 to 432, centred on 400.
    EXPECT_EQ(ghost.panel()->frame(), Rect(std::round(500 - width / 2), 400 + 32 - 112, width, 112));

    pointer().move({620.4, 300});
    // One follow interval has to pass before the panel takes up the new position. Its x is rounded
    // to a whole point, while the pointer's 620.4 is not.
    clock.advance(DragGhost::followInterval);
    const Rect frame = ghost.panel()->frame();
    EXPECT_DOUBLE_EQ(frame.minX(), std::round(620.4 - width / 2));
    EXPECT_DOUBLE_EQ(frame.maxY(), 332) << "the icon's middle is on the pointer";

    // What it draws: the icon at the bottom, the badge centred above it.
    ui::Inspector drawn(DragGhost::body(appIcon(), {64, 64}, true, false), frame.size);
    const Rect icon = drawn.frame(drawn.get(ui::TestId{"ghost.icon"}));
    const Rect badge = drawn.frame(drawn.get(ui::TestId{"ghost.badge"}));
    EXPECT_DOUBLE_EQ(icon.maxY(), 112);
    EXPECT_DOUBLE_EQ(icon.midX(), width / 2);
    EXPECT_DOUBLE_EQ(badge.minY(), 0);
    EXPECT_DOUBLE_EQ(badge.height(), 26);
    EXPECT_DOUBLE_EQ(badge.width(), DragGhost::badgeWidth());
    EXPECT_DOUBLE_EQ(icon.minY() - badge.maxY(), 22);
}

TEST_F(DragGhostTests, LettingGoEndsItUnlessTheBadgeShows) {
    ghost.begin(appIcon(), {64, 64});
    pointer().release(ui::leftButton);
    clock.advance(DragGhost::followInterval);
    EXPECT_FALSE(ghost.isShowing()) << "released without the badge";

    // The button must be down again, or the second ghost would start out released.
    pointer().press(ui::leftButton);
    ghost.begin(appIcon(), {64, 64});
    ghost.setRemoving(true);
    EXPECT_TRUE(ghost.isRemoving());
    pointer().release(ui::leftButton);
    // Well beyond the 0.22 s of a vanish, so a ghost that was merely slow to leave would be gone
    // by now.
    clock.advance(0.5);
    EXPECT_TRUE(ghost.isShowing()) << "an armed ghost waits for the removal";

    ghost.vanish();
    EXPECT_TRUE(ghost.isVanishing());
    EXPECT_FALSE(ghost.isRemoving());
    clock.advance(0.2);
    EXPECT_TRUE(ghost.isShowing()) << "still shrinking";
    clock.advance(0.03);
    EXPECT_FALSE(ghost.isShowing()) << "gone after 0.22 s";
    EXPECT_FALSE(ghost.isVanishing());
}

TEST_F(DragGhostTests, ANewDragDuringTheVanishKeepsThePanel) {
    ghost.begin(appIcon(), {64, 64});
    ghost.setRemoving(true);
    ghost.vanish();
    clock.advance(0.1);
    ghost.begin(appIcon(), {48, 48});
    EXPECT_FALSE(ghost.isVanishing());
    // This passes the moment at which the interrupted vanish would have finished, 0.12 s from
    // here, so a leftover ending would hide the new ghost.
    clock.advance(0.3);
    EXPECT_TRUE(ghost.isShowing());
    ghost.end();
    EXPECT_FALSE(ghost.isShowing());
    ghost.end();
    ghost.vanish();
    EXPECT_FALSE(ghost.isShowing()) << "ending twice or vanishing a hidden ghost does nothing";
}

TEST_F(DragGhostTests, DrawsTheIconWithAndWithoutTheBadge) {
    const Size size{std::max(64.0, DragGhost::badgeWidth()), 112};
    for (bool removing : {false, true}) {
        const std::string path = pngPath(removing ? "DragGhostRemoving.png" : "DragGhost.png");
        // At scale 2 the pixel at x = size.width is the middle of the picture in points, and y = 8
        // is 4 points down, inside the 26 point badge.
        ASSERT_TRUE(ui::writePng(DragGhost::body(appIcon(), {64, 64}, removing, false), size, 2, path));
        const QImage image(QString::fromStdString(path));
        ASSERT_FALSE(image.isNull());
        // The badge's middle is drawn only while removal is armed.
        const QColor badge = image.pixelColor(int(size.width), 8);
        EXPECT_EQ(badge.alpha() > 100, removing) << path;
    }
}

} // namespace harbex::testing
