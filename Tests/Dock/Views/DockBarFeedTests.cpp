/*
 * Checks when the bar feed rebuilds its slots and when it merely lays them out again. A feed reads
 * the model, the shared interaction state and a set of slot settings; place() brings the bar up to
 * date, and rebuildCount() tells whether the slots were made anew. Tests change one input at a
 * time, call place() and compare the count.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Views/DockBarFeed.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

namespace harbex::testing {

class DockBarFeedTests : public DockModelWorld {
protected:
    DockInteractionState state;

    void SetUp() override {
        DockModelWorld::SetUp();
        state.windowSize = Size{1200, 120};
        DockMetrics metrics;
        metrics.iconSize = 48;
        metrics.maxScale = 2;
        state.metrics = metrics;
        // Magnification starts fully on, so the pointer sweep runs over a bar whose tiles change
        // size as the cursor moves.
        state.magnifyAmount = 1.0;
    }
    std::vector<std::string> slotIDs(const DockBarFeed& feed) {
        std::vector<std::string> ids;
        for (const auto& slot : feed.bar().slots())
            ids.push_back(slot.id);
        return ids;
    }
};

TEST_F(DockBarFeedTests, PointerMovesDoNotRebuildTheSlotsAndPublishingDoes) {
    const std::string mail = makeApp("Mail");
    setEntries({"item:launcher", mail, "item:trash"});
    start();
    DockBarFeed feed(*model, state, DockSlotSettings::current());
    feed.place();
    ASSERT_EQ(feed.bar().rebuildCount(), 1);
    // The resting bar is centred in the 1200 wide window: a base length of 200, for example, would
    // start at 500.
    const double start = (1200 - feed.bar().baseLength()) / 2;

    // A pointer sweeping the bar: the layout and the hit test follow it.
    std::set<std::size_t> hovered;
    for (double along = start; along < start + feed.bar().baseLength(); along += 5) {
        state.cursor = along;
        feed.place();
        if (auto slot = feed.hoveredSlot())
            hovered.insert(*slot);
    }
    // A set drops the repeated hits on one slot, so equal sizes mean the sweep reached every slot.
    EXPECT_EQ(hovered.size(), feed.bar().slots().size());
    state.magnifyAmount = 0.5; // an animation frame
    feed.place();
    EXPECT_EQ(feed.bar().rebuildCount(), 1);

    // A setting the slots do not read leaves them be; the model publishing does not.
    defaults->set("showBadges", false);
    feed.setSettings(DockSlotSettings::current());
    feed.place();
    EXPECT_EQ(feed.bar().rebuildCount(), 1);
    const std::string maps = makeApp("Maps");
    model->pin(maps);
    settle();
    EXPECT_TRUE(feed.isStale());
    // The first call takes in the published change and the second finds nothing new, so the count
    // rises from 1 to 2 and stays there.
    feed.place();
    feed.place();
    EXPECT_EQ(feed.bar().rebuildCount(), 2); // once, however often it published
    const auto ids = slotIDs(feed);
    EXPECT_NE(std::find(ids.begin(), ids.end(), maps), ids.end());
}

TEST_F(DockBarFeedTests, SlotSettingsAndThePanelsMetricsRebuild) {
    setEntries({"item:launcher", makeApp("Mail"), "item:trash"});
    start();
    DockBarFeed feed(*model, state, DockSlotSettings::current());
    feed.place();
    EXPECT_EQ(slotIDs(feed).front(), "launcher");

    defaults->set("showLauncher", false);
    feed.setSettings(DockSlotSettings::current());
    feed.place();
    EXPECT_EQ(feed.bar().rebuildCount(), 2);
    EXPECT_NE(slotIDs(feed).front(), "launcher");

    // The metrics are copied, changed and assigned back as a whole, so the state receives a new
    // value to compare or announce.
    DockMetrics larger = state.metrics.get();
    larger.iconSize = 64;
    state.metrics = larger;
    feed.place();
    EXPECT_EQ(feed.bar().rebuildCount(), 3);
    // The launcher is hidden by now, so the first slot is an ordinary tile, whose resting length
    // equals the new icon size.
    EXPECT_DOUBLE_EQ(feed.bar().slots().front().baseLength, 64);
}

} // namespace harbex::testing
