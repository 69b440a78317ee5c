/*
 * Drives the strip controller with a fake window and a fake popup opener, checking when the window
 * shows, which segment a press opens, what is highlighted and when a popup is prewarmed. Changes
 * go in through the store, the reported segment frames, the pointer or a posted notification, and
 * come out as calls recorded by the fakes or as controller state. Segment frames are local to the
 * strip, while the pointer and popup anchors use screen coordinates, so 800, the window's left
 * edge, is added in between. Time moves only when a test advances the manual clock.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Widgets/MenuBar/MenuBarStripController.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// Counts shows apart from the visible flag, so a test can tell a second show() from a window that
// simply stayed up.
struct FakeWindow : MenuBarStripWindow {
    bool visible = false;
    int shows = 0;
    double width = 0;
    Rect where{{800, 0}, {200, 24}};
    void show() override {
        visible = true;
        ++shows;
    }
    void hide() override { visible = false; }
    // Gives no frame while hidden, so the controller gets a position only from a window that is on
    // screen.
    std::optional<Rect> frame() const override { return visible ? std::optional<Rect>(where) : std::nullopt; }
    void setWidth(double w) override { width = w; }
};

struct FakePopups : MenuBarPopupOpener {
    struct Toggle {
        std::string kind;
        Rect anchor;
    };
    std::vector<Toggle> toggles;
    std::vector<std::string> prewarms;
    void toggle(const WidgetConfiguration&, Rect anchor, const MenuBarScreen&, const MenuBarItemKind& kind) override {
        toggles.push_back({std::string(kind.rawValue()), anchor});
    }
    void prewarm(const WidgetConfiguration&, const MenuBarItemKind& kind) override {
        prewarms.emplace_back(kind.rawValue());
    }
};

// Members are built in the order they are declared and destroyed in reverse. The controller comes
// last because it refers to the store, the window and the popups, and its callbacks read screen
// and pointer, so these must outlive it.
struct StripFixture : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("test.strip");
    MenuBarWidgetStore store{defaults};
    FakeWindow window;
    FakePopups popups;
    Point pointer{0, 500};
    // The screen's top bar is 30 points: taller than the strip's 24.
    MenuBarScreen screen{{{0, 0}, {1920, 1080}}, {{0, 30}, {1920, 1050}}};
    // The callbacks read the fixture's members on each call, so a test moves the pointer by
    // assigning to it. The 24 is the strip's height.
    MenuBarStripController controller{
        store,
        window,
        &popups,
        {[this] { return std::vector<MenuBarScreen>{screen}; }, [this] { return pointer; }, 24}};

    void enable(std::initializer_list<DockWidgetKind> kinds) {
        for (auto k : kinds)
            store.setEnabled(MenuBarItemKind{k}, true);
    }
    // Plays the view's part by reporting each segment as 60 points wide, side by side from 0. It
    // walks the controller's kinds, so call it once the kinds are enabled and the controller has
    // started.
    void layOut() {
        double x = 0;
        for (const auto& k : controller.state.kinds.get()) {
            controller.reportFrame(k, Rect{{x, 1}, {60, 22}});
            x += 60;
        }
    }
};

} // namespace

TEST_F(StripFixture, TheWindowExistsExactlyWhileAKindIsEnabled) {
    controller.start();
    EXPECT_FALSE(window.visible);
    enable({DockWidgetKind::clock});
    EXPECT_TRUE(window.visible);
    enable({DockWidgetKind::battery});
    // A second kind joins the window that is already up, so show() is not called again.
    EXPECT_EQ(window.shows, 1);
    EXPECT_EQ(controller.state.kinds->size(), 2u);
    store.setEnabled(MenuBarItemKind{DockWidgetKind::clock}, false);
    store.setEnabled(MenuBarItemKind{DockWidgetKind::battery}, false);
    EXPECT_FALSE(window.visible);
    // Widths are rounded up to whole points, 119.2 to 120, and are passed on even while the window
    // is hidden.
    controller.reportWidth(119.2);
    EXPECT_EQ(window.width, 120);
}

TEST_F(StripFixture, APressOpensTheSegmentUnderThePointerAndAKeyboardPressTheFirst) {
    enable({DockWidgetKind::clock, DockWidgetKind::battery});
    controller.start();
    layOut(); // clock sorts before battery (Devices): clock 0–60, battery 60–120
    // The window starts at 800, so 861 is 61 inside the strip, just past the border between clock
    // and battery at 60.
    pointer = {800 + 61, 10};
    controller.pressed();
    // The 7-point inset is part of the segment's frame; the anchor spans the whole 30-point bar.
    pointer = {800 + 0, -3};
    controller.pressed();
    pointer = {300, 600}; // a keyboard press while the pointer is elsewhere
    controller.pressed();
    ASSERT_EQ(popups.toggles.size(), 3u);
    EXPECT_EQ(popups.toggles[0].kind, "battery");
    // Battery's local 60 plus the window's 800 gives 860. The height is the screen's 30-point bar,
    // not the reported 22.
    EXPECT_EQ(popups.toggles[0].anchor, (Rect{{860, 0}, {60, 30}}));
    EXPECT_EQ(popups.toggles[1].kind, "clock");
    EXPECT_EQ(popups.toggles[2].kind, "clock");
}

TEST_F(StripFixture, ANotificationMovesTheOpenHighlight) {
    enable({DockWidgetKind::clock});
    controller.start();
    NotificationCenter::shared().post(MenuBarStripController::widgetPopupShown,
                                      {{"id", MenuBarItemKind{DockWidgetKind::clock}.popupWidget().id}});
    EXPECT_EQ(controller.state.open.get(), MenuBarItemKind{DockWidgetKind::clock});
    // An id that no kind owns clears the highlight, so a popup opened from elsewhere doesn't leave
    // clock marked.
    NotificationCenter::shared().post(MenuBarStripController::widgetPopupShown, {{"id", UUID::random()}});
    EXPECT_EQ(controller.state.open.get(), std::nullopt);
}

TEST_F(StripFixture, OnlyARestOfATenthOfASecondPrewarmsAndOnlyOnce) {
    enable({DockWidgetKind::clock, DockWidgetKind::battery, DockWidgetKind::disk});
    controller.start();
    layOut();
    // Crosses clock, battery and disk, staying 0.05 seconds on each. No stay reaches 0.1, although
    // the whole move takes 0.15.
    for (double x : {10.0, 70.0, 130.0}) {
        pointer = {800 + x, 5};
        controller.pointerMoved();
        clock.advance(0.05);
    }
    EXPECT_TRUE(popups.prewarms.empty());
    // Brings the rest on disk to 0.11 seconds, which prewarms it. The move of 5 points stays
    // inside disk, so even another full second adds nothing.
    clock.advance(0.06);
    pointer.x += 5;
    controller.pointerMoved();
    clock.advance(1);
    ASSERT_EQ(popups.prewarms.size(), 1u);
    // Leaving the band forgets the segment, so coming back prewarms again.
    pointer = {900, 300};
    controller.pointerMoved();
    EXPECT_EQ(controller.lastPrewarmKind(), std::nullopt);
    pointer = {800 + 130, 5};
    controller.pointerMoved();
    // Exactly 0.1 seconds is enough, and the clock alone triggers it, with no further pointer
    // move.
    clock.advance(0.1);
    EXPECT_EQ(popups.prewarms.size(), 2u);
}
