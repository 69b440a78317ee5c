/*
 * Checks that a dock bar lays its slots out exactly as DockLayoutEngine does, while it keeps slots
 * and layouts between calls. The fixture holds the items, entries and metrics; input() gathers
 * them and rebuild() turns them into slots. After that, place() sets the current layout, which
 * layout() and slotAt() answer from, and layoutFor() answers for metrics and a pointer of the
 * caller's choice. A rebuild comes first in every test and again once the fixture's vectors have
 * changed. Expected layouts are computed afresh by the engine from the bar's own slots.
 */
#include "Dock/Layout/DockBar.h"
#include "Dock/Layout/DockLayoutEngine.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex {
namespace {

// The path doubles as the id, so different paths give items that the entries can tell apart.
DizeDoem pinned(const std::string& path) {
    return {.id = path, .kind = DizeDoem::Kind::app, .url = path, .name = "App", .isPinned = true};
}

// Five pinned apps, the launcher and the Trash, magnified up to twice.
class DockBarTests : public ::testing::Test {
protected:
    std::vector<DizeDoem> items;
    // The entries set the order of the bar: the launcher first, then the app ids and the Trash
    // that SetUp appends.
    std::vector<std::string> entries{"item:launcher"};
    std::vector<WidgetConfiguration> widgets;
    std::vector<DockFolderAnchor> anchors;
    DockMetrics metrics;
    DockBar bar;

    void SetUp() override {
        metrics.iconSize = 48;
        metrics.maxScale = 2;
        for (int i = 0; i < 5; ++i) {
            items.push_back(pinned("/Applications/App" + std::to_string(i) + ".app"));
            entries.push_back(items.back().id);
        }
        entries.emplace_back("item:trash");
    }
    // Takes the vectors as they stand at the call, so a test that changes them has to call this
    // again for its next rebuild.
    DockSlotInput input() const { return {items, entries, widgets, "/home/user/.Trash", anchors, {}}; }
};

TEST_F(DockBarTests, PointerMovesLayTheSameSlotsOutAgainWithoutRebuildingThem) {
    bar.rebuild(input(), metrics, DockPlacement::bottom);
    // Kept to show at the end that no pointer move has replaced the slot storage.
    const DockSlot* slots = bar.slots().data();
    ASSERT_EQ(bar.slots().size(), 8u); // launcher, five apps, separator, Trash
    const double axis = 1000;
    // Without a given centre the bar sits in the middle of the axis, so this is its start at rest.
    const double start = (axis - bar.baseLength()) / 2;

    bar.place(axis, start + 1, 1, std::nullopt);
    // Read only after a first place(), since that is what fills the frames whose storage must then
    // stay put.
    const DockSlotFrame* frames = bar.layout().frames.data();
    for (double along = start; along < start + bar.baseLength(); along += 7) {
        const DockLayout& placed = bar.place(axis, along, 1, std::nullopt);
        const auto expected = DockLayoutEngine::layout(bar.slots(), metrics, axis, along, 1, std::nullopt);
        ASSERT_EQ(placed, expected) << along;
        EXPECT_EQ(bar.slotAt(along), expected.index(along, metrics.spacing())) << along;
    }
    EXPECT_EQ(bar.rebuildCount(), 1);
    EXPECT_EQ(bar.slots().data(), slots);
    EXPECT_EQ(bar.layout().frames.data(), frames); // the layout's storage is kept
    // At full strength the first tile moves back by at most 4.25 × 48 ÷ 2 = 102 points. It rests
    // 6.24 inside the bar and its hit area begins half a gap (1.5) earlier, so nothing is hit
    // before start − 97.26.
    EXPECT_EQ(bar.slotAt(start - 100), std::nullopt);
}

TEST_F(DockBarTests, ARebuildTakesTheNewInput) {
    bar.rebuild(input(), metrics, DockPlacement::bottom);
    const double before = bar.baseLength();
    items.push_back(pinned("/Applications/New.app"));
    // Inserting before the last entry keeps the Trash at the end.
    entries.insert(entries.end() - 1, items.back().id);
    bar.place(1000, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(bar.slots().size(), 8u); // nothing changes until told

    bar.rebuild(input(), metrics, DockPlacement::bottom);
    EXPECT_EQ(bar.rebuildCount(), 2);
    ASSERT_EQ(bar.slots().size(), 9u);
    // The launcher is slot 0 and the first five apps are 1 to 5, so the new app comes next, ahead
    // of the separator and the Trash.
    EXPECT_EQ(bar.slots()[6].id, "/Applications/New.app");
    EXPECT_DOUBLE_EQ(bar.baseLength(), before + metrics.iconSize + metrics.spacing());
    EXPECT_EQ(bar.place(1000, std::nullopt, 0, std::nullopt).frames.size(), 9u);
}

TEST_F(DockBarTests, KeptLayoutsAreTheLayoutsOfTheirOwnInputsAndGoWithARebuild) {
    bar.rebuild(input(), metrics, DockPlacement::bottom);
    const double axis = 1000;
    const double start = (axis - bar.baseLength()) / 2;
    DockMetrics larger = metrics;
    larger.iconSize = 64;
    // One set of arguments for layoutFor(). Any two asks in the list differ in at least one field,
    // so a kept layout matched on too few fields would show up as a wrong answer.
    struct Ask {
        const DockMetrics* metrics;
        double axisLength;
        std::optional<double> cursor;
        double amount;
        std::optional<double> center;
    };
    // More different asks than are kept, each asked again and mixed with the others.
    const std::vector<Ask> asks{
        {&metrics, axis, start + 10, 1, std::nullopt},   {&metrics, axis, start + 10, 0, std::nullopt},
        {&metrics, axis, std::nullopt, 0, std::nullopt}, {&metrics, axis, start + 10, 0.5, std::nullopt},
        {&metrics, axis, start + 80, 1, std::nullopt},   {&metrics, 1200, start + 10, 1, std::nullopt},
        {&metrics, axis, start + 10, 1, 400.0},          {&larger, axis, start + 10, 1, std::nullopt},
    };
    // With eight asks, an even i gives j = i, so the same ask comes three times running; an odd i
    // pairs with another, as 1, 5, 1 or 3, 7, 3. Later rounds return to asks that others have
    // followed.
    for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < asks.size(); ++i)
            for (std::size_t j : {i, (i * 5) % asks.size(), i}) {
                const Ask& a = asks[j];
                EXPECT_EQ(bar.layoutFor(*a.metrics, a.axisLength, a.cursor, a.amount, a.center),
                          DockLayoutEngine::layout(bar.slots(), *a.metrics, a.axisLength, a.cursor, a.amount, a.center))
                    << round << " " << j;
            }

    // A copy, so the rebuild below cannot change what it is compared with.
    const DockLayout before = bar.layoutFor(metrics, axis, start + 10, 1, std::nullopt);
    items.push_back(pinned("/Applications/New.app"));
    entries.insert(entries.end() - 1, items.back().id);
    bar.rebuild(input(), metrics, DockPlacement::bottom);
    const DockLayout after = bar.layoutFor(metrics, axis, start + 10, 1, std::nullopt);
    EXPECT_EQ(after.frames.size(), before.frames.size() + 1);
    EXPECT_EQ(after, DockLayoutEngine::layout(bar.slots(), metrics, axis, start + 10, 1, std::nullopt));
}

TEST_F(DockBarTests, APlacementIsTheLayoutOfItsOwnInputsWhateverWasAskedBefore) {
    const double axis = 1000;
    DockMetrics flat = metrics;
    flat.maxScale = 1;
    // With a bump, without one (no pointer, no strength, no magnification): each placed
    // right after the same was asked for, after another, and again.
    for (const DockMetrics* m : {&metrics, &flat}) {
        // place() takes no metrics of its own but uses those of the last rebuild, so each set of
        // metrics needs one.
        bar.rebuild(input(), *m, DockPlacement::bottom);
        const double start = (axis - bar.baseLength()) / 2;
        const std::vector<std::pair<std::optional<double>, double>> pointers{
            {start + 10, 1}, {start + 10, 0.5}, {start + 90, 1}, {start + 10, 0}, {std::nullopt, 1}, {start + 200, 1},
        };
        for (std::size_t i = 0; i < pointers.size(); ++i) {
            const auto [cursor, amount] = pointers[i];
            // The next pointer in the list, wrapping from the last to the first.
            const auto [other, otherAmount] = pointers[(i + 1) % pointers.size()];
            const auto expected = DockLayoutEngine::layout(bar.slots(), *m, axis, cursor, amount, std::nullopt);
            EXPECT_EQ(bar.layoutFor(*m, axis, cursor, amount, std::nullopt), expected) << i;
            EXPECT_EQ(bar.place(axis, cursor, amount, std::nullopt), expected) << i;
            EXPECT_EQ(bar.layoutFor(*m, axis, cursor, amount, std::nullopt), expected) << i;
            (void)bar.layoutFor(*m, axis, other, otherAmount, 400.0);
            // The ask just before differs from this placement only in its centre of 400, so its
            // layout must not be taken for this one.
            EXPECT_EQ(bar.place(axis, other, otherAmount, std::nullopt),
                      DockLayoutEngine::layout(bar.slots(), *m, axis, other, otherAmount, std::nullopt))
                << i;
            // Back to the first pointer after another was placed: the current layout must not be
            // mistaken for it.
            EXPECT_EQ(bar.place(axis, cursor, amount, std::nullopt), expected) << i;
        }
    }
    // A bar rebuilt with other slots places them, not the layout kept of the ones before.
    bar.rebuild(input(), metrics, DockPlacement::bottom);
    const double start = (axis - bar.baseLength()) / 2;
    const auto before = bar.layoutFor(metrics, axis, start + 10, 1, std::nullopt);
    items.push_back(pinned("/Applications/New.app"));
    entries.insert(entries.end() - 1, items.back().id);
    bar.rebuild(input(), metrics, DockPlacement::bottom);
    // The arguments equal those asked before the rebuild; only the slots differ, by one.
    const DockLayout& after = bar.place(axis, start + 10, 1, std::nullopt);
    EXPECT_EQ(after.frames.size(), before.frames.size() + 1);
    EXPECT_EQ(after, DockLayoutEngine::layout(bar.slots(), metrics, axis, start + 10, 1, std::nullopt));
}

} // namespace
} // namespace harbex
