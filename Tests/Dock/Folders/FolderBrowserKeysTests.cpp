/*
 * Checks the keyboard and mouse rules of the folder browser as plain functions, without a window.
 * A key press is first routed to a browser key, or to nothing when it belongs to the search field,
 * a shortcut or another window. The outcome function then turns that key, the entry count, the
 * selection and the layout into an index to select or open. The space bar has its own function for
 * the preview. The drag tracker is the one part with state: it combines hover, press and movement,
 * so its calls are order dependent.
 */
#include "Dock/Folders/FolderBrowserKeys.h"

#include <gtest/gtest.h>

using namespace harbex;

TEST(FolderGridColumns, WidthToColumnsAtLeastOne) {
    // The second column appears at exactly 198, as 197 still gives one. Width 0 also gives one
    // column, so code that divides by or steps over the column count has a usable value.
    const std::vector<std::pair<double, int>> cases = {{420, 4}, {0, 1}, {95, 1}, {198, 2}, {197, 1}, {1000, 9}};
    for (auto [width, columns] : cases)
        EXPECT_EQ(folderGridColumns(width), columns) << width;
}

TEST(FolderKeys, AnyArrowWithoutSelectionSelectsTheFirstEntry) {
    for (FolderKey key : {FolderKey::left, FolderKey::right, FolderKey::up, FolderKey::down}) {
        const auto outcome = folderKeyOutcome(key, 10, std::nullopt, true, 420);
        EXPECT_TRUE(outcome.consumed);
        EXPECT_EQ(outcome.select, 0u);
    }
    // A selection that the search filtered out counts as none.
    EXPECT_EQ(folderKeyOutcome(FolderKey::down, 3, 7, true, 420).select, 0u);
}

TEST(FolderKeys, MovesClampWithoutWrapping) {
    struct Case {
        FolderKey key;
        std::size_t from;
        bool grid;
        double width;
        std::size_t to;
    };
    // There are ten entries, and width 420 means four columns. Down from 5 gives 5 + 4 = 9, the
    // last entry; Up from 2 would give -2 and is clamped to 0. At width 0 the grid has one column,
    // so Down from 1 gives 2, and a list moves by one whatever its width. A move that is clamped
    // in place still counts as consumed.
    const std::vector<Case> cases = {
        {FolderKey::right, 9, true, 420, 9}, {FolderKey::left, 0, true, 420, 0},  {FolderKey::down, 5, true, 420, 9},
        {FolderKey::up, 2, true, 420, 0},    {FolderKey::down, 1, true, 420, 5},  {FolderKey::up, 6, true, 420, 2},
        {FolderKey::down, 1, true, 0, 2},    {FolderKey::down, 1, false, 420, 2}, {FolderKey::up, 0, false, 420, 0},
        {FolderKey::right, 3, true, 420, 4},
    };
    for (const auto& c : cases) {
        const auto outcome = folderKeyOutcome(c.key, 10, c.from, c.grid, c.width);
        EXPECT_TRUE(outcome.consumed);
        EXPECT_EQ(outcome.select, c.to) << static_cast<int>(c.key) << " from " << c.from;
    }
}

TEST(FolderKeys, ListPassesLeftAndRightAndEmptyPassesEverything) {
    // Left and Right have no meaning in a list, so they are reported as not consumed, with or
    // without a selection.
    EXPECT_FALSE(folderKeyOutcome(FolderKey::left, 5, 2, false, 420).consumed);
    EXPECT_FALSE(folderKeyOutcome(FolderKey::right, 5, std::nullopt, false, 420).consumed);
    for (FolderKey key : {FolderKey::left, FolderKey::right, FolderKey::up, FolderKey::down, FolderKey::open})
        EXPECT_FALSE(folderKeyOutcome(key, 0, std::nullopt, true, 420).consumed);
}

TEST(FolderKeys, ReturnOpensTheSelectedOrFirstEntry) {
    // The result holds consumed, select and open in that order. Return fills in the index to open
    // and leaves the selection empty; with nothing selected it opens entry 0.
    EXPECT_EQ(folderKeyOutcome(FolderKey::open, 4, std::nullopt, true, 420), (FolderKeyOutcome{true, std::nullopt, 0}));
    EXPECT_EQ(folderKeyOutcome(FolderKey::open, 4, 2, false, 0), (FolderKeyOutcome{true, std::nullopt, 2}));
}

TEST(FolderKeyRouting, SearchFieldEditingAndModifiers) {
    struct Case {
        FolderKeyPress press;
        FolderKeyRouting expected;
    };
    // The flags after the key code are Control, Option, Command, whether the press is in the
    // browser's own window, and whether the search field is being edited.
    auto editing = [](int code) { return FolderKeyPress{code, false, false, false, true, true}; };
    auto plain = [](int code) { return FolderKeyPress{code, false, false, false, true, false}; };
    // An empty routing means the browser leaves the key alone. The flag beside the key is true
    // when the search field must give up the focus first, which happens for Up and Down while
    // editing but not for Return.
    const std::vector<Case> cases = {
        {editing(123), {}},                      // Left moves the caret
        {editing(124), {}},                      // Right too
        {editing(125), {FolderKey::down, true}}, // Down leaves the field, then moves
        {editing(126), {FolderKey::up, true}},   // Up too
        {editing(36), {FolderKey::open, false}}, // Return opens
        {editing(49), {}},                       // Space is not a browser key
        {plain(123), {FolderKey::left, false}},
        {plain(76), {FolderKey::open, false}}, // keypad Enter
        {plain(0), {}},
        {{125, false, false, true, true, false}, {}},   // Command-Down
        {{123, false, true, false, true, false}, {}},   // Option-Left
        {{36, true, false, false, true, false}, {}},    // Control-Return
        {{125, false, false, false, false, false}, {}}, // another window
    };
    for (const auto& c : cases)
        EXPECT_EQ(routeFolderKey(c.press), c.expected) << c.press.keyCode;
}

TEST(FolderQuickLookKey, SpaceTypesWhileEditingAndTogglesThePreview) {
    const FolderKeyPress space{49, false, false, false, true, false};
    // The last argument tells whether the preview is already open, so the same key shows it or
    // closes it.
    EXPECT_EQ(quickLookSpace(space, true, false), QuickLookSpace::show);
    EXPECT_EQ(quickLookSpace(space, true, true), QuickLookSpace::close);
    EXPECT_EQ(quickLookSpace(space, false, false), QuickLookSpace::pass);
    // While the field is being edited, space is text and must reach it.
    EXPECT_EQ(quickLookSpace({49, false, false, false, true, true}, true, false), QuickLookSpace::pass);
    // Command doesn't stop this key, unlike the arrow keys in routeFolderKey.
    EXPECT_EQ(quickLookSpace({49, false, false, true, true, false}, true, false), QuickLookSpace::show);
    EXPECT_EQ(quickLookSpace({36, false, false, false, true, false}, true, false), QuickLookSpace::pass);
}

TEST(FolderDragOut, FourPointsIsAClickMoreStartsOneDragPerPress) {
    FolderDragOutTracker tracker;
    // The entry under the pointer has to be known before the press, because the drag hands out
    // that path.
    tracker.hover("/f/a", true);
    tracker.mouseDown({100, 100});
    // Exactly 4 points still counts as a click; the distance must be greater.
    EXPECT_EQ(tracker.mouseDragged({104, 100}), std::nullopt);
    EXPECT_EQ(tracker.mouseDragged({102.8, 102.8}), std::nullopt); // 3.96 pt
    // 4.1 points is past the limit, so the path comes out once. Later moves of the same press
    // return nothing, which prevents a second drag.
    EXPECT_EQ(tracker.mouseDragged({104.1, 100}), "/f/a");
    EXPECT_EQ(tracker.mouseDragged({140, 100}), std::nullopt);
    tracker.mouseUp();
    tracker.mouseDown({0, 0});
    tracker.mouseUp();
    // The button is up again, so even 40 points of movement start nothing, although the entry is
    // still hovered.
    EXPECT_EQ(tracker.mouseDragged({40, 0}), std::nullopt);
}

TEST(FolderDragOut, LeavingAnEntryAfterEnteringTheNextKeepsTheNext) {
    FolderDragOutTracker tracker;
    tracker.hover("/f/a", true);
    tracker.hover("/f/b", true);
    // Enter and leave events can overlap. A leave for an entry that is no longer the current one
    // must be ignored, or it would clear /f/b.
    tracker.hover("/f/a", false);
    EXPECT_EQ(tracker.hovered(), "/f/b");
    tracker.hover("/f/b", false);
    EXPECT_EQ(tracker.hovered(), std::nullopt);
    tracker.mouseDown({0, 0});
    // The press happened with nothing under the pointer, so there is no path to drag.
    EXPECT_EQ(tracker.mouseDragged({50, 50}), std::nullopt);
}
