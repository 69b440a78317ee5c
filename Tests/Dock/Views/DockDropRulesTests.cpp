/*
 * Pins down how a drag over a dock tile is judged: whether the pointer is far enough along the
 * tile to trade places, and which operation a file drag is offered. Both rules are called as
 * static functions on plain values, so neither test needs a model, a view or a running drag.
 */
#include "Dock/Views/DockDropRules.h"

#include <gtest/gtest.h>

using namespace harbex;
using ui::DropOperation;
using ui::KeyModifier;

TEST(DockDropRules, PastMiddleDependsOnWhereTheDragCameFrom) {
    const std::vector<std::string> entries{"/a", "/b", "/c"};
    struct Case {
        double location; // along a 100-point tile
        std::string dragged, tile;
        bool expected;
    };
    const Case cases[] = {
        {80, "/a", "/b", true}, {79, "/a", "/b", false}, {20, "/a", "/b", false}, // from before: the far 20 %
        {20, "/c", "/b", true}, {21, "/c", "/b", false}, {80, "/c", "/b", false}, // from after: the near 20 %
        {10, "/b", "/b", true}, {90, "/b", "/b", false},                          // the same entry counts as after
        {10, "/z", "/b", true}, {90, "/z", "/b", true},  {50, "/z", "/b", false}, // not an entry: either end
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockDropRules::pastMiddle(c.location, 100, c.dragged, c.tile, entries), c.expected)
            << c.location << " " << c.dragged << " over " << c.tile;
    // The whole tile is then one point long, so 0.9 lies beyond its 80 % mark.
    EXPECT_TRUE(DockDropRules::pastMiddle(0.9, 0, "/z", "/b", entries)) << "a zero-length tile counts as one point";
}

TEST(DockDropRules, FileProposal) {
    // A false answer gives way only to both keys held together: each alone stays forbidden, and
    // adding shift does not undo the pair.
    const auto both = KeyModifier::command | KeyModifier::option;
    EXPECT_EQ(DockDropRules::fileProposal(std::nullopt, KeyModifier::none), DropOperation::copy) << "undecided";
    EXPECT_EQ(DockDropRules::fileProposal(true, KeyModifier::none), DropOperation::copy);
    EXPECT_EQ(DockDropRules::fileProposal(false, KeyModifier::none), DropOperation::forbidden);
    EXPECT_EQ(DockDropRules::fileProposal(false, KeyModifier::command), DropOperation::forbidden);
    EXPECT_EQ(DockDropRules::fileProposal(false, KeyModifier::option), DropOperation::forbidden);
    EXPECT_EQ(DockDropRules::fileProposal(false, both), DropOperation::copy);
    EXPECT_EQ(DockDropRules::fileProposal(false, both | KeyModifier::shift), DropOperation::copy);
}
