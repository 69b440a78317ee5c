/*
 * Checks how the pager of the battery widget keeps its page: by ID, with the last index as a
 * fallback when that ID is not in a list. step changes the direction at once but leaves the page
 * to the main queue, so the queue must run before a new page, last index or stored value can be
 * seen. Pages are saved in the defaults, here in memory, and several tiles may use one pager with
 * lists of their own.
 */
#include "Dock/Widgets/BatteryWidgetPager.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

class BatteryWidgetPagerTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("pager-test");
    // The main queue is shared by the tests, so work left over from one could run in the next,
    // after its pager is gone.
    ~BatteryWidgetPagerTest() override { MainQueue::shared().removeAllWork(); }
};

} // namespace

TEST_F(BatteryWidgetPagerTest, ResolvedIndexFallsBackToTheLastIndexClamped) {
    BatteryWidgetPager pager(defaults);
    struct Case {
        std::optional<std::string> selected;
        std::vector<std::string> list;
        int lastIndex;
        int expected;
    };
    // With a last index of 2 and a list of two, the result is held to 1. A repeated ID resolves to
    // its first place.
    const std::vector<Case> cases{
        {"b", {}, 0, 0},
        {"b", {"a", "b", "c"}, 0, 1},
        {"b", {"a", "b", "b"}, 0, 1},
        {"gone", {"a", "b", "c"}, 0, 0},
        {"gone", {"group:0", "group:1"}, 2, 1},
        {std::nullopt, {"a", "b", "c"}, 2, 2},
    };
    for (const auto& c : cases) {
        pager.selectedID = c.selected;
        pager.ids = {"x", "y", "z"};
        // Reach the wanted last index by stepping from the first page.
        pager.selectedID = std::optional<std::string>("x");
        for (int i = 0; i < c.lastIndex; ++i) {
            pager.step(1);
            clock.runDue();
        }
        pager.selectedID = c.selected;
        EXPECT_EQ(pager.lastIndex(), c.lastIndex);
        EXPECT_EQ(pager.resolvedIndex(c.list), c.expected) << c.selected.value_or("none") << " in " << c.list.size();
        // One pager serves all cases, and a case that wants last index 0 takes no steps of its
        // own. Stepping on from x until the index wraps, 1, 2, 0, clears what this case left
        // behind.
        pager.selectedID = std::optional<std::string>("x");
        while (pager.lastIndex() != 0) {
            pager.step(1);
            clock.runDue();
        }
    }
}

TEST_F(BatteryWidgetPagerTest, StepWrapsBothWaysAndRemembersThePage) {
    BatteryWidgetPager pager(defaults);
    pager.ids = {"mac", "A1", "B2"};
    pager.selectedID = std::optional<std::string>("B2");
    pager.step(1);
    EXPECT_EQ(pager.direction.get(), 1) << "the direction is set at once";
    EXPECT_EQ(pager.selectedID.get(), "B2") << "the page itself changes on the main queue";
    clock.runDue();
    EXPECT_EQ(pager.selectedID.get(), "mac");
    EXPECT_EQ(defaults->string(WidgetSettings::batteryWidgetPage.name), "mac");

    pager.step(-1);
    clock.runDue();
    EXPECT_EQ(pager.selectedID.get(), "B2");
    EXPECT_EQ(pager.direction.get(), -1);
    EXPECT_EQ(pager.lastIndex(), 2);

    BatteryWidgetPager restarted(defaults);
    EXPECT_EQ(restarted.selectedID.get(), "B2");
}

TEST_F(BatteryWidgetPagerTest, FewerThanTwoPagesDoNothingNotEvenTheDots) {
    BatteryWidgetPager pager(defaults);
    for (auto ids : {std::vector<std::string>{}, std::vector<std::string>{"mac"}}) {
        pager.ids = ids;
        pager.step(1);
        // The queue is run so that a page change put off by step would be seen; without it the
        // checks would pass too early.
        clock.runDue();
        EXPECT_FALSE(pager.dotsVisible.get());
        EXPECT_EQ(pager.selectedID.get(), std::nullopt);
        EXPECT_FALSE(defaults->string(WidgetSettings::batteryWidgetPage.name));
    }
}

TEST_F(BatteryWidgetPagerTest, DotsStayWhileScrollingAndHide1Point4SecondsAfterTheLastEvent) {
    BatteryWidgetPager pager(defaults);
    int shows = 0;
    auto observer = pager.dotsVisible.observeDidChange([&](bool visible) { shows += visible ? 1 : 0; });
    // Scrolling for 5 s, an event every 0.1 s.
    for (int i = 0; i <= 50; ++i) {
        pager.noteInteraction();
        clock.advance(0.1);
    }
    // The last event came at 5.0 s and the loop ended at 5.1, so the dots are due to hide at 6.4
    // s: still there at 6.3, gone at 6.5.
    EXPECT_EQ(shows, 1) << "written once while already visible";
    clock.advance(1.2); // 6.3 s since the start
    EXPECT_TRUE(pager.dotsVisible.get());
    clock.advance(0.2);
    EXPECT_FALSE(pager.dotsVisible.get());
}

TEST_F(BatteryWidgetPagerTest, ThePageSetAtLaunchShowsWhenItsDeviceIsThere) {
    defaults->set(WidgetSettings::batteryWidgetPage.name, "A1");
    BatteryWidgetPager pager(defaults);
    EXPECT_EQ(pager.resolvedIndex({"mac", "A1"}), 1);
    EXPECT_EQ(pager.resolvedIndex({"mac", "B2"}), 0);
}

// A long tile (groups) and a small one (devices) share the pager: each pages
// through its own list, whichever reported last.
TEST_F(BatteryWidgetPagerTest, TwoTilesPageThroughTheirOwnPages) {
    BatteryWidgetPager pager(defaults);
    pager.report("long", {"group:0", "group:1"});
    pager.report("small", {"mac", "A1", "B2"});
    pager.step(1, "long");
    clock.runDue();
    EXPECT_EQ(pager.selectedID.get(), "group:1") << "the long tile turns to its second group";
    pager.report("small", {"mac", "A1", "B2"});
    pager.step(1, "long");
    clock.runDue();
    EXPECT_EQ(pager.selectedID.get(), "group:0") << "and wraps round to the first";
    // The selected group:0 is not in the small tile's list, so the step starts from the last
    // index, 0; one back wraps to 2, which is B2.
    pager.step(-1, "small");
    clock.runDue();
    EXPECT_EQ(pager.selectedID.get(), "B2") << "the small tile pages through the devices";
    EXPECT_EQ(defaults->string(WidgetSettings::batteryWidgetPage.name), "B2");
}
