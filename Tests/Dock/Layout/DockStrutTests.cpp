#include "Dock/Layout/DockStrut.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using Strut = std::array<std::uint32_t, 12>;

TEST(DockStrut, EachEdgeKeepsItsStripAlongItsRange) {
    const Size desktop{1440, 900};
    struct Case {
        DockPlacement edge;
        Rect strip; // desktop points, y down
        double scale;
        Strut expected;
    };
    const Case cases[] = {
        // A bottom dock 89.7 points deep across the screen: 90 pixels, x 0 … 1439.
        {DockPlacement::bottom, {0, 810.3, 1440, 89.7}, 1, {0, 0, 0, 90, 0, 0, 0, 0, 0, 0, 0, 1439}},
        {DockPlacement::left, {0, 0, 80, 900}, 1, {80, 0, 0, 0, 0, 899, 0, 0, 0, 0, 0, 0}},
        // A vertical dock below a 30-point bar: its strip starts there.
        {DockPlacement::right, {1360, 30, 80, 870}, 1, {0, 80, 0, 0, 0, 0, 30, 899, 0, 0, 0, 0}},
        {DockPlacement::top, {0, 30, 1440, 70}, 1, {0, 0, 100, 0, 0, 0, 0, 0, 0, 1439, 0, 0}},
        // At twice the pixels, everything doubles; a part pixel counts whole.
        {DockPlacement::bottom, {0, 810.3, 1440, 89.7}, 2, {0, 0, 0, 180, 0, 0, 0, 0, 0, 0, 0, 2879}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DockStrut::partial(c.edge, c.strip, desktop, c.scale), c.expected)
            << int(c.edge) << " at " << c.scale;
}

TEST(DockStrut, OurOwnTopStripIsNotAMenuBar) {
    struct Case {
        const char* name;
        double visibleInset, ownTop, seenWithout, expected;
    };
    const Case cases[] = {
        {"no strip of ours: the visible frame says", 28, 0, 0, 28},
        {"ours ends the visible frame: the inset seen before", 100, 100, 28, 28},
        {"another's bar reaches further than ours", 120, 100, 28, 120},
        {"within half a point is ours", 100.4, 100, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(DockStrut::othersTopInset(c.visibleInset, c.ownTop, c.seenWithout), c.expected) << c.name;
}

} // namespace
} // namespace harbex
