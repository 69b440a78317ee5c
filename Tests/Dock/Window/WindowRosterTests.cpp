/*
 * Covers the order in which windows are listed and the rules for reordering them by drag, on plain
 * values without a window server or clock. A roster takes two lists on update: the numbers of the
 * windows that exist, and details of those that pass the filters. The first decides who stays, the
 * second refreshes values and adds newcomers. The last tests cover moving the focused item to the
 * front and finding the window under a dragged one.
 */
#include "Dock/Window/WindowRoster.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

WindowRoster::Window window(std::uint32_t id, std::string title = "w") {
    return {id, std::move(title), true, false, Rect(0, 0, 200, 100)};
}

// Lists the same ids as existing and as passing, so they start in ascending order whatever order
// is given.
WindowRoster roster(std::vector<std::uint32_t> ids) {
    WindowRoster r;
    std::vector<WindowRoster::Window> real;
    for (auto id : ids)
        real.push_back(window(id));
    r.update({ids.begin(), ids.end()}, real);
    return r;
}

TEST(WindowRosterTests, FirstUpdateAppendsEverythingByAscendingNumber) {
    WindowRoster r;
    EXPECT_TRUE(r.update({9, 3, 5}, {window(9), window(3), window(5)}));
    EXPECT_EQ(r.ids(), (std::vector<std::uint32_t>{3, 5, 9}));
    // The same input again changes nothing, which the return value reports as false.
    EXPECT_FALSE(r.update({9, 3, 5}, {window(9), window(3), window(5)}));
}

TEST(WindowRosterTests, WindowThatStopsPassingTheFiltersKeepsPlaceAndValues) {
    auto r = roster({3, 5, 7});
    // Window 5 still exists but gives no details, so it keeps its place and its title. The new
    // title of 3 is stored, yet the result is false because the order is unchanged.
    EXPECT_FALSE(r.update({3, 5, 7}, {window(3, "new"), window(7)}));
    EXPECT_EQ(r.ids(), (std::vector<std::uint32_t>{3, 5, 7}));
    EXPECT_EQ(r.windows[0].title, "new");
    EXPECT_EQ(r.windows[1].title, "w");
    // A closed window leaves.
    EXPECT_TRUE(r.update({3, 7}, {window(3), window(7)}));
    EXPECT_EQ(r.ids(), (std::vector<std::uint32_t>{3, 7}));
}

TEST(WindowRosterTests, SetOrderIgnoresUnknownNumbersAndPutsTheUnnamedLast) {
    auto r = roster({3, 5, 7});
    // 99 is dropped, and 5, which is not named, follows the named ones.
    r.setOrder({7, 99, 3});
    EXPECT_EQ(r.ids(), (std::vector<std::uint32_t>{7, 3, 5}));
    EXPECT_TRUE(r.isUserOrdered);
}

TEST(WindowRosterTests, NewWindowsAfterAUserOrderGoLastByNumber) {
    auto r = roster({3, 5, 7});
    r.setOrder({7, 3, 5});
    // 12 and 10 arrive in that order but join as 10, 12 behind the user's order, which an update
    // must not sort again.
    r.update({3, 5, 7, 12, 10}, {window(12), window(10), window(3), window(5), window(7)});
    EXPECT_EQ(r.ids(), (std::vector<std::uint32_t>{7, 3, 5, 10, 12}));
    EXPECT_TRUE(r.isUserOrdered);
}

TEST(WindowRosterTests, FocusedFirstMovesOnlyTheFirstFocusedItem) {
    struct Item {
        char name;
        bool focused;
    };
    auto names = [](const std::vector<Item>& items) {
        std::string s;
        for (auto& i : items)
            s += i.name;
        return s;
    };
    auto focused = [](const Item& i) { return i.focused; };
    // b moves to the front and a keeps its place before c; c is focused too but stays put.
    EXPECT_EQ(names(WindowOrdering::focusedFirst(std::vector<Item>{{'a', false}, {'b', true}, {'c', true}}, focused)),
              "bac");
    EXPECT_EQ(names(WindowOrdering::focusedFirst(std::vector<Item>{}, focused)), "");
    EXPECT_EQ(names(WindowOrdering::focusedFirst(std::vector<Item>{{'a', false}, {'b', false}}, focused)), "ab");
}

TEST(WindowRosterTests, DragTargetIncludesMinimumEdgesOnly) {
    std::map<std::uint32_t, Rect> frames{{1, Rect(0, 0, 100, 50)}, {2, Rect(100, 0, 100, 50)}};
    EXPECT_EQ(WindowDrag::target({0, 0}, frames), 1u);
    // x = 100 is the right edge of the first frame and the left edge of the second. Since only
    // minimum edges count, touching frames never both claim a point.
    EXPECT_EQ(WindowDrag::target({100, 10}, frames), 2u);
    EXPECT_EQ(WindowDrag::target({200, 10}, frames), std::nullopt);
    EXPECT_EQ(WindowDrag::target({50, 50}, frames), std::nullopt);
}

TEST(WindowRosterTests, ReorderOverItselfNeverMoves) {
    std::map<std::uint32_t, Rect> frames{{1, Rect(0, 0, 100, 50)}, {2, Rect(100, 0, 100, 50)}};
    WindowDrag drag;
    // The first call records window 1 as the dragged one. The point lies in its own frame, so
    // there is nothing to swap with.
    EXPECT_EQ(WindowReorder::changed(drag, 1, {10, 10}, frames), std::nullopt);
    EXPECT_EQ(drag.id, 1u);
    EXPECT_EQ(WindowReorder::changed(drag, 1, {150, 10}, frames), 2u);
    EXPECT_EQ(drag.location, (Point{150, 10}));
}

} // namespace
} // namespace harbex
