/*
 * Checks how a menu's items become the rows shown, and how the highlight moves over them by
 * keyboard, by pointer and when alternates are switched on or off. Menus are written as short
 * strings and turned into items, and the resulting rows are mostly read back as text to compare. A
 * row's id is its item's index in the full menu, so ids have gaps where items are left out, and
 * the pointer calls take these ids rather than positions on screen.
 */
#include "Dock/Menus/DockMenuModel.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace harbex;

namespace {

// A menu written as text: "-" a separator, "~X" an alternate, "(X)" hidden,
// "!X" disabled, "X>" with a submenu.
std::shared_ptr<const DockMenu> menuOf(const std::vector<std::string>& spec) {
    auto menu = std::make_shared<DockMenu>();
    // Taken by value, because the markers are stripped from the copy as they are recognised.
    for (std::string text : spec) {
        if (text == "-") {
            menu->push_back(DockMenuItem::separator());
            continue;
        }
        DockMenuItem item;
        // Markers are peeled off in a fixed order: "~", "!", parentheses, then ">". A combination
        // has to be written that way, such as "~!X" or "(X>)". Some text must remain after each
        // step, since front() and back() are undefined on an empty string.
        if (text.front() == '~') {
            item.isAlternate = true;
            text.erase(0, 1);
        }
        if (text.front() == '!') {
            item.enabled = false;
            text.erase(0, 1);
        }
        if (text.front() == '(') {
            item.hidden = true;
            text = text.substr(1, text.size() - 2);
        }
        if (text.back() == '>') {
            text.pop_back();
            // One child is enough to make the row count as having a submenu.
            item.submenu.push_back(DockMenuItem{.title = "Inside"});
        }
        item.title = text;
        menu->push_back(std::move(item));
    }
    return menu;
}

// Writes rows as "id:title" joined by spaces. A row without an item is a separator, so "1:A 2:-
// 4:B" also shows which indices were dropped.
std::string shown(const std::vector<DockMenuRow>& rows) {
    std::string text;
    for (const auto& row : rows) {
        if (!text.empty())
            text += " ";
        text += std::to_string(row.id) + ":" + (row.item ? row.item->title : "-");
    }
    return text;
}

std::string highlightTitle(const DockMenuModel& model) {
    const DockMenuRow* row = model.highlightedRow();
    return row && row->item ? row->item->title : "none";
}

} // namespace

// The name becomes part of the GoogleTest test name, so it must be unique and made of letters and
// digits. The expected rows use the format of shown().
struct RowsCase {
    const char* name;
    std::vector<std::string> menu;
    bool alternates;
    const char* rows;
};

class DockMenuRowsTests : public ::testing::TestWithParam<RowsCase> {};

TEST_P(DockMenuRowsTests, collectsRows) {
    const auto& c = GetParam();
    // The temporary menu lives until the end of the full expression, so it is still there while
    // shown() reads the rows.
    EXPECT_EQ(shown(DockMenuModel::rows(*menuOf(c.menu), c.alternates)), c.rows);
}

// In "separatorsTrimmedAndCollapsed", separators 0 and 5 are dropped at the ends, and of the
// neighbours 2 and 3 the first stays. Hidden items are skipped before that: in
// "hiddenItemKeepsItsIndex" separators 2 and 4 meet once C is gone, and 2 stays. An alternate
// replaces the item directly before it, so one at the start or after a separator never shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, DockMenuRowsTests,
    ::testing::Values(
        RowsCase{"onlySeparators", {"-", "-", "-"}, false, ""}, RowsCase{"onlyHidden", {"(A)", "(B)"}, true, ""},
        RowsCase{"separatorsTrimmedAndCollapsed", {"-", "A", "-", "-", "B", "-"}, false, "1:A 2:- 4:B"},
        RowsCase{"hiddenItemKeepsItsIndex", {"(A)", "B", "-", "(C)", "-", "D"}, false, "1:B 2:- 5:D"},
        RowsCase{"separatorAfterHiddenOnlyItemsIsDropped", {"(A)", "-", "B"}, false, "2:B"},
        RowsCase{"disabledItemsAreRows", {"!A", "B"}, false, "0:A 1:B"},
        RowsCase{
            "alternatesHiddenWithoutOption", {"Hide", "~Hide Others", "Quit", "~Force Quit"}, false, "0:Hide 2:Quit"},
        RowsCase{"alternatesReplaceWithOption",
                 {"Hide", "~Hide Others", "Quit", "~Force Quit"},
                 true,
                 "1:Hide Others 3:Force Quit"},
        RowsCase{"alternateFirstNeverShows", {"~Alone", "A"}, true, "1:A"},
        RowsCase{"alternateAfterSeparatorNeverShows", {"A", "-", "~Alone", "B"}, true, "0:A 1:- 3:B"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DockMenuModelTests, movesOverEnabledRowsAndWraps) {
    // The enabled rows are 0, 3 and 5. Moving down from D skips the disabled E and wraps to A, and
    // moving up from A wraps back to D.
    DockMenuModel model(menuOf({"A", "-", "!B", "C", "-", "D", "!E"}), false);
    model.move(1);
    EXPECT_EQ(highlightTitle(model), "A");
    model.move(1);
    EXPECT_EQ(highlightTitle(model), "C");
    model.move(1);
    EXPECT_EQ(highlightTitle(model), "D");
    model.move(1);
    EXPECT_EQ(highlightTitle(model), "A");
    model.move(-1);
    EXPECT_EQ(highlightTitle(model), "D");

    // With nothing highlighted, moving up starts from the end, where D is disabled, so C is
    // chosen.
    DockMenuModel fresh(menuOf({"A", "B", "C", "!D"}), false);
    fresh.move(-1);
    EXPECT_EQ(highlightTitle(fresh), "C");
}

TEST(DockMenuModelTests, moveWithNothingSelectableDoesNothing) {
    DockMenuModel model(menuOf({"!A", "-", "!B"}), false);
    // The search has to stop after finding no enabled row instead of circling for ever.
    model.move(1);
    EXPECT_FALSE(model.highlighted());
}

TEST(DockMenuModelTests, optionMovesTheHighlightToTheAlternateAndBack) {
    DockMenuModel model(menuOf({"Show All Windows", "Hide", "~Hide Others", "Quit", "~Force Quit"}), false);
    model.move(-1);
    ASSERT_EQ(highlightTitle(model), "Quit");
    // The result tells whether anything changed, so repeating the same call returns false.
    EXPECT_TRUE(model.showAlternates(true));
    EXPECT_EQ(highlightTitle(model), "Force Quit");
    EXPECT_FALSE(model.showAlternates(true));
    EXPECT_TRUE(model.showAlternates(false));
    EXPECT_EQ(highlightTitle(model), "Quit");
    // A row without alternate keeps its highlight.
    model.setHighlighted(0);
    EXPECT_TRUE(model.showAlternates(true));
    EXPECT_EQ(highlightTitle(model), "Show All Windows");
}

TEST(DockMenuModelTests, columnsAppearOnlyWhenSomeItemNeedsThem) {
    // A mixed state does not reserve the state column, whereas an item that is on does.
    auto menu = std::make_shared<DockMenu>(
        DockMenu{DockMenuItem{.title = "A", .state = DockMenuItemState::mixed}, DockMenuItem{.title = "B"}});
    DockMenuModel mixedOnly(menu, false);
    EXPECT_FALSE(mixedOnly.hasStateColumn());
    EXPECT_FALSE(mixedOnly.hasImageColumn());

    auto marked = std::make_shared<DockMenu>(DockMenu{
        DockMenuItem{.title = "A", .image = "diamond", .state = DockMenuItemState::on}, DockMenuItem{.title = "B"}});
    DockMenuModel model(marked, false);
    EXPECT_TRUE(model.hasStateColumn());
    EXPECT_TRUE(model.hasImageColumn());
}

TEST(DockMenuModelTests, pointerHighlightsEnabledRowsAndDisabledRowsClearIt) {
    DockMenuModel model(menuOf({"A", "!B", "Sub>"}), false);
    std::vector<int> hovered;
    std::vector<int> performed;
    // Hovering is reported for disabled rows too, although they clear the highlight; perform is
    // called for enabled rows only.
    model.onHover = [&](const DockMenuRow& row) { hovered.push_back(row.id); };
    model.perform = [&](const DockMenuRow& row) { performed.push_back(row.id); };

    model.pointerEntered(0);
    EXPECT_EQ(model.highlighted(), 0);
    model.pointerEntered(1);
    EXPECT_FALSE(model.highlighted());
    EXPECT_EQ(hovered, (std::vector<int>{0, 1}));

    model.tapped(1);
    EXPECT_TRUE(performed.empty());
    model.tapped(0);
    EXPECT_EQ(performed, std::vector<int>{0});

    model.pointerEntered(0);
    model.pointerLeft(0);
    EXPECT_FALSE(model.highlighted());
    model.pointerEntered(2);
    model.pointerLeft(2);
    EXPECT_EQ(model.highlighted(), 2) << "a row whose submenu may be open stays highlighted";
}

TEST(DockMenuModelTests, rowFramesAreKeptFromFirstAppearance) {
    DockMenuModel model(menuOf({"A"}), false);
    model.recordFrame(0, Rect{{5, 5}, {170, 26}});
    // The second frame for the same row is ignored, so the height stays 26.
    model.recordFrame(0, Rect{{0, 0}, {1, 1}});
    EXPECT_EQ(model.rowFrames.at(0).size.height, 26);
}
