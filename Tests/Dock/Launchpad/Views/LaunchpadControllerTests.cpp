/*
 * Drives the launcher's controller through opening, closing and rebuilding against a fake window
 * and a clock moved by hand. Tile clicks go in through toggle, other clicks through dockClicked or
 * the window's callbacks, and results are read from the fake window, the trace lines and the
 * recorded visibility changes. Most expectations hang on elapsed time, so the clock advances
 * between calls are part of what is tested. The last test also lays the content out in a scene to
 * find where its menus open.
 */
#include "Dock/Launchpad/LauncherNotifications.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Dock/Launchpad/Views/LaunchpadView.h"
#include "Foundation/NotificationCenter.h"
#include "LaunchpadTestWorld.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "UI/Services.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Starts at y 25, so a position that forgets to add the window's origin comes out wrong.
const Rect area{0, 25, 1000, 700};
// Lies below the area, which ends at y 725.
const Rect tile{480, 740, 60, 60};

struct ControllerWorld : LauncherWorld {
    ControllerWorld() : controller(controllerServices(window), launcherDock) {
        controller.onVisibilityChange = [this](bool v) { visibility.push_back(v); };
    }
    // Must be declared before the controller. Its own initialiser runs first, and
    // controllerServices then fills it in while the controller is being built; the other way
    // round, the pointer would be reset to null.
    FakeLauncherWindow* window = nullptr;
    LaunchpadController controller;
    std::vector<bool> visibility;
};

} // namespace

TEST(LaunchpadController, ADoubleClickOnTheTileLeavesTheLauncherOpen) {
    ControllerWorld w;
    w.controller.toggle(area, tile);
    // 0.3 s is within the 0.5 s double-click interval the services are given.
    w.clock.advance(0.3);
    w.controller.toggle(area, tile);
    EXPECT_TRUE(w.controller.isVisible());
    EXPECT_EQ(w.traces.back(), "apps folder: second click of a double click, ignored");
    EXPECT_EQ(w.visibility, std::vector<bool>{true});
}

TEST(LaunchpadController, ATileClickAfterTheIntervalClosesOnceAndCannotReopenAtOnce) {
    ControllerWorld w;
    w.controller.toggle(area, tile);
    w.clock.advance(0.6);
    // The dock's panel sees the same press near the tile and leaves it to the tile.
    w.controller.dockClicked({tile.minX() - 5, tile.midY()});
    EXPECT_TRUE(w.controller.isVisible());
    w.controller.toggle(area, tile);
    EXPECT_FALSE(w.controller.isVisible());
    EXPECT_EQ(w.visibility, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.traces.back(), "apps folder: closed by its tile");
    // Exactly 0.35 s after the close is still too early; the extra 0.01 s further down gets past
    // the limit.
    w.clock.advance(0.35);
    w.controller.toggle(area, tile);
    EXPECT_FALSE(w.controller.isVisible()) << "no reopen within 0.35 s of a close";
    EXPECT_EQ(w.window->orderedOut, 1) << "the window leaves once the card has animated away";
    w.clock.advance(0.01);
    w.controller.toggle(area, tile);
    EXPECT_TRUE(w.controller.isVisible());
}

TEST(LaunchpadController, OutsideClicksAndLaunchesCloseUnlessItStaysOpen) {
    ControllerWorld w;
    w.controller.toggle(area, tile);
    w.window->onOutsideClick();
    EXPECT_FALSE(w.controller.isVisible());

    w.defaults->set("launcherStaysOpen", true);
    // Moves well past the 0.35 s after a close in which the tile cannot reopen the launcher.
    w.clock.advance(1);
    w.controller.toggle(area, tile);
    w.window->onOutsideClick();
    w.controller.dockClicked({10, 10});
    NotificationCenter::shared().post(LauncherNotifications::openedItem);
    // Lets anything the notification put off to a later turn take place, so that staying open is
    // really tested.
    w.clock.runDue();
    EXPECT_TRUE(w.controller.isVisible());
    w.window->onCancel(); // Escape still closes
    EXPECT_FALSE(w.controller.isVisible());

    w.defaults->set("launcherStaysOpen", std::string("yes")); // not a Boolean: false
    w.clock.advance(1);
    w.controller.toggle(area, tile);
    NotificationCenter::shared().post(LauncherNotifications::openedItem);
    w.clock.runDue();
    EXPECT_FALSE(w.controller.isVisible());
}

TEST(LaunchpadController, BuildsOncePerAreaSizeAndCentresTheWindow) {
    ControllerWorld w;
    // Builds and draws the content while the window stays hidden, so the first toggle can use it
    // without building again.
    w.controller.prepare(area);
    EXPECT_EQ(w.window->displayed, 1);
    EXPECT_FALSE(w.window->visible);
    w.controller.toggle(area, tile);
    w.controller.close();
    w.clock.advance(1);
    w.controller.toggle(area, tile);
    EXPECT_EQ(w.controller.builds(), 1);
    EXPECT_EQ(w.window->frame, (Rect{0, 25, 1000, 700}));
    w.controller.close();
    w.clock.advance(1);
    // The new width forces a second build, and the height of 700.4 loses its fraction before it
    // becomes the content size.
    w.controller.toggle({0, 25, 1200, 700.4}, tile);
    EXPECT_EQ(w.controller.builds(), 2);
    EXPECT_EQ(w.window->contentSize.height, 700);
}

TEST(LaunchpadController, OpeningResetsTheSearchAndClosingAcknowledgesMarks) {
    ControllerWorld w;
    w.controller.toggle(area, tile);
    EXPECT_EQ(w.library->viewOpenedAt, w.clock.now());
    // The pointer stays good across the close because the area does not change, so the same view
    // is opened again.
    auto* view = w.controller.view();
    view->query = std::string("mail");
    w.controller.close();
    EXPECT_FALSE(w.library->viewOpenedAt);
    w.clock.advance(1);
    w.controller.toggle(area, tile);
    EXPECT_EQ(view->query.get(), "");
    EXPECT_FALSE(view->searchFocused.get());
    w.clock.runDue();
    EXPECT_TRUE(view->searchFocused.get()) << "focus comes back one turn later";
}

// The title bar's "…" and profile pill open their menus hanging from their
// own lower edge, where the window shows them, not at the screen's corner.
TEST(LaunchpadController, TheTitleBarsMenusHangFromTheirButtons) {
    // Swaps in the recording menus that the checks below read through recordedMenus.
    ui::Services::shared().useTestDoubles();
    ControllerWorld w;
    w.controller.toggle(area, tile);
    w.clock.advance(0.1); // the card is presented
    ui::Scene scene(w.window->body, w.window->contentSize);
    // Acts as the window's lookup of a node: it finds the node in the laid-out scene and adds the
    // window's origin. A button whose lower edge is at 40 in the scene would be at 65 on the
    // screen.
    w.window->frames = [&](const std::string& testId) -> std::optional<Rect> {
        ui::Inspector inspector(scene);
        const auto element = inspector.find(ui::TestId{testId});
        if (!element)
            return std::nullopt;
        const Rect frame = inspector.frame(*element);
        return Rect{w.window->frame.minX() + frame.minX(), w.window->frame.minY() + frame.minY(), frame.width(),
                    frame.height()};
    };
    ui::Inspector inspector(scene);
    for (const auto& [id, firstRow] : std::vector<std::pair<std::string, std::string>>{{"launcher.viewMenu", "Sort By"},
                                                                                       {"launcher.profile", "Work"}}) {
        const auto button = inspector.find(ui::TestId{id});
        ASSERT_TRUE(button) << id;
        // The recorder is shared and keeps counting, so only the increase says that this tap
        // opened a menu.
        const int before = ui::recordedMenus().presentationCount();
        inspector.tap(*button);
        ASSERT_EQ(ui::recordedMenus().presentationCount(), before + 1) << id << " opens a menu";
        const Rect frame = inspector.frame(*button);
        const auto at = ui::recordedMenus().lastLocation();
        ASSERT_TRUE(at);
        EXPECT_DOUBLE_EQ(at->x, w.window->frame.minX() + frame.minX()) << id;
        // The menu hangs from the button's left edge and its lower edge, hence minX above and maxY
        // here.
        EXPECT_DOUBLE_EQ(at->y, w.window->frame.minY() + frame.maxY()) << id;
        EXPECT_EQ(ui::recordedMenus().titles().front(), firstRow) << id;
    }
}
