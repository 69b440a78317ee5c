#include "UI/View.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

TEST(Views, AModifierNeverChangesAViewAnotherHandleHolds) {
    // A view held by a name, or by another handle, keeps what it was; only a view no one
    // else holds (a temporary in a chain) may be changed where it lies.
    const View named = Text("Mail").opacity(0.5);
    const View tagged = named.testId("tile").id("mail");
    EXPECT_EQ(named.node().testIdentity, "");
    EXPECT_EQ(named.node().identity, "");
    EXPECT_EQ(tagged.node().testIdentity, "tile");
    EXPECT_EQ(tagged.node().identity, "mail");
    EXPECT_NE(&tagged.node(), &named.node());

    View kept = Text("Notes");
    View second = kept;
    const View moved = std::move(second).testId("notes").opacity(0.25);
    EXPECT_EQ(kept.node().testIdentity, "") << "a handle moved from still shared its node with `kept`";
    EXPECT_EQ(kept.node().decoration.opacity, 1);
    EXPECT_EQ(moved.node().testIdentity, "notes");
    EXPECT_EQ(moved.node().decoration.opacity, 0.25);

    // Handlers too: a copy shares them until it is given one of its own.
    int taps = 0, hovers = 0;
    const View tappable = Text("Music").opacity(0.5).onTap([&] { ++taps; });
    const View hoverable = tappable.testId("music").onHover([&](bool) { ++hovers; });
    EXPECT_FALSE(tappable.node().handlers->hover) << "the copy's new handler reached the view it was copied from";
    ASSERT_TRUE(hoverable.node().handlers->tap) << "the copy lost the handler it was copied with";
    hoverable.node().handlers->tap();
    hoverable.node().handlers->hover(true);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(hovers, 1);
    EXPECT_FALSE(Text("Plain").node().handlers->any());
}

TEST(Views, AChainOfModifiersOnATemporaryMakesOneNode) {
    View made = Text("Clock").opacity(0.5);
    const Node* first = &made.node();
    const View chained = std::move(made).testId("clock").brightness(0.07).transition(Transition::fade());
    EXPECT_EQ(&chained.node(), first) << "each modifier changed the one node instead of copying it";
    EXPECT_EQ(chained.node().testIdentity, "clock");
    EXPECT_EQ(chained.node().decoration.opacity, 0.5);
    EXPECT_TRUE(chained.node().transition.has_value());
}

} // namespace
