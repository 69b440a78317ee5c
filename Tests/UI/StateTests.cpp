/*
 * View state lives in the scene's store, keyed by identity and type, and not in the views, which
 * are rebuilt from scratch. An event found through the inspector calls a state's setter, a changed
 * value marks the scene stale, and the next update or inspector lookup rebuilds the body and reads
 * the value back. State whose identity is absent from a rebuild is dropped. Plain data captured by
 * the body is not watched, so the tests invalidate the scene themselves after changing it.
 */
#include "UI/Qt/Inspector.h"
#include "UI/Sample/SampleCard.h"
#include "UI/State.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

// A list whose rows keep a hover flag and a draft of their own.
struct Rows {
    // A row's name is also its identity, so removing a name drops that row's states, while
    // reordering the names should not mix them up.
    std::vector<std::string> names{"Mail", "Notes"};
    int builds = 0;

    View body() {
        ++builds;
        return VStack(ForEach(
            names, [](const std::string& n) { return n; },
            [](const std::string& name) {
                // The flag and the draft use the same key on purpose; only their types, bool and
                // string, keep them apart in the store.
                return Stateful<bool>("row." + name, false, [&](State<bool> hovered) {
                    const State<std::string> draft = State<std::string>::at("row." + name, std::string());
                    return HStack({
                                      Text(name + (*hovered ? " (hovered)" : "")),
                                      TextField("Note", *draft, draft.setter()).testId("draft." + name),
                                  })
                        .onHover(hovered.setter());
                });
            }));
    }
};

} // namespace

TEST(State, SurvivesRebuildsAndChangingItRebuilds) {
    Rows rows;
    Scene scene([&] { return rows.body(); }, {300, 200});
    Inspector inspector(scene);
    inspector.hover(inspector.get("Mail"));
    EXPECT_TRUE(scene.needsUpdate()); // the hover handler's change invalidated the scene
    // The count is taken before the lookup, because the lookup itself brings the stale scene up to
    // date and must do so with exactly one build.
    const int before = rows.builds;
    ASSERT_TRUE(inspector.find("Mail (hovered)"));
    EXPECT_EQ(rows.builds, before + 1);

    // Unrelated rebuilds keep the value.
    scene.invalidate();
    scene.update();
    scene.invalidate();
    EXPECT_TRUE(inspector.find("Mail (hovered)"));
    EXPECT_TRUE(inspector.find("Notes"));

    // Setting an equal value changes nothing.
    inspector.hover(inspector.get("Mail (hovered)"));
    // The flag is already true, so hovering again sets true over true and must not cost a rebuild.
    EXPECT_FALSE(scene.needsUpdate());

    inspector.unhover();
    EXPECT_TRUE(inspector.find("Mail"));
}

TEST(State, TwoTypesUnderOneIdentityStaySeparate) {
    Rows rows;
    Scene scene([&] { return rows.body(); }, {300, 200});
    Inspector inspector(scene);
    // The draft is written first and the flag second, so a store that ignored the type would lose
    // the text here.
    inspector.type(inspector.get(TestId{"draft.Notes"}), "buy milk");
    inspector.hover(inspector.get("Notes"));
    EXPECT_TRUE(inspector.find("Notes (hovered)"));
    EXPECT_EQ(inspector.node(inspector.get(TestId{"draft.Notes"})).node->control->text, "buy milk");
    EXPECT_EQ(scene.stateCount(), 4u); // Mail and Notes, each a flag and a draft
}

TEST(State, IsDroppedWhenItsIdentityLeavesTheTree) {
    Rows rows;
    Scene scene([&] { return rows.body(); }, {300, 200});
    Inspector inspector(scene);
    inspector.type(inspector.get(TestId{"draft.Mail"}), "draft");
    inspector.hover(inspector.get("Mail"));
    ASSERT_TRUE(inspector.find("Mail (hovered)"));
    inspector.unhover();

    rows.names = {"Notes"};
    scene.invalidate();
    // This lookup also performs the rebuild without Mail, and that is what drops its states. Were
    // the name put back before any rebuild, the old draft would still be there.
    EXPECT_FALSE(inspector.find("Mail"));
    EXPECT_EQ(scene.stateCount(), 2u);

    // Back again, it starts from scratch.
    rows.names = {"Notes", "Mail"};
    scene.invalidate();
    scene.update();
    EXPECT_EQ(inspector.node(inspector.get(TestId{"draft.Mail"})).node->control->text, "");
}

TEST(State, OutsideASceneTheHandleKeepsTheValue) {
    // The handle is const yet can be set: it refers to a value and does not change itself. With no
    // scene building there is no current store, so the value stays with the handle.
    const State<int> count = State<int>::at("counter", 1);
    count.set(5);
    EXPECT_EQ(*count, 5);
    EXPECT_EQ(StateStore::current(), nullptr);
}

TEST(State, SampleCardRowLightsUpUnderThePointer) {
    sample::SampleCardState card;
    Scene scene([&] { return sample::sampleCard(card, [&](sample::SampleCardState next) { card = next; }); },
                {420, 400});
    Inspector inspector(scene);
    inspector.hover(inspector.get("5-Hour Limit"));
    EXPECT_TRUE(scene.needsUpdate());
    scene.update();
    EXPECT_EQ(scene.stateCount(), 2u);
    // The card's style is plain data outside the store, so the scene has to be invalidated by
    // hand. The count falls from 2 to 0 only after the update has rebuilt the tree.
    card.style = 1; // gauges: the rows, and their states, are gone
    scene.invalidate();
    scene.update();
    EXPECT_EQ(scene.stateCount(), 0u);
}
