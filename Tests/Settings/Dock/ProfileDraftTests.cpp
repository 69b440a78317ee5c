/*
 * Checks the draft behind the profile editor: changes are made to a state in memory, with undo and
 * redo, and reach the profile store only on apply. Applying also makes the profile active, and
 * revert puts back both the profile and the one that was active before. The tests compare the
 * draft's state with the shared DockProfileStore and the stored widget data after each step.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Settings/Dock/ProfileDraft.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

class ProfileDraftTest : public DockModelWorld {
protected:
    void SetUp() override {
        DockModelWorld::SetUp();
        start();
    }
    DockProfileStore& store() { return DockProfileStore::shared(); }
    // Returns a copy, so a result does not change with later writes. It is empty once the profile
    // has been deleted.
    std::optional<DockProfile> stored(const UUID& id) {
        for (const auto& p : store().profiles.get())
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    // Tells a key that was never written from one that was, which the widget tests depend on. The
    // bytes are compared as text, so even a rewrite with other formatting would show.
    std::optional<std::string> storedWidgetsText() {
        const auto data = defaults->data(WidgetSettings::dockWidgets.name);
        if (!data)
            return std::nullopt;
        return std::string(data->begin(), data->end());
    }
    // Passes the fixed key "name", so quick renames in a row can merge into one undo step.
    void rename(ProfileDraft& draft, const std::string& name) {
        draft.change("name", [&](ProfileDraft::State& s) { s.name = name; });
    }
};

// The four renames span 3.8 s in total, longer than the 1.5 s window, and still form one step. The
// window is therefore counted from the previous edit and not from the first.
TEST_F(ProfileDraftTest, KeyedEditsWithinTheWindowMakeOneUndoStep) {
    auto draft = ProfileDraft::editing(store().active());
    const std::string original = draft->state.get().name;
    rename(*draft, "W");
    settle(1.0);
    rename(*draft, "Wo");
    settle(1.4);
    rename(*draft, "Wor");
    settle(1.4);
    rename(*draft, "Work");
    draft->undo();
    EXPECT_EQ(draft->state.get().name, original);
    EXPECT_FALSE(draft->canUndo.get());

    // A pause of 1.5 s starts a new step; a change without a key breaks the run too.
    draft->redo();
    settle(1.5);
    rename(*draft, "Works");
    draft->change(std::nullopt, [](ProfileDraft::State& s) { s.color = ProfileColor::teal; });
    rename(*draft, "Worksh");
    // The steps are now "Works", teal and "Worksh". The last is separate although it follows at
    // once with the same key, because the colour change came between. Three undos lead back to
    // "Work".
    draft->undo();
    EXPECT_EQ(draft->state.get().name, "Works");
    draft->undo();
    EXPECT_EQ(draft->state.get().color, store().active().color);
    draft->undo();
    EXPECT_EQ(draft->state.get().name, "Work");
}

// A change that leaves the state equal must not count as an edit, or clicking the colour already
// chosen would wipe the redo list. The real change to "globe" does clear it.
TEST_F(ProfileDraftTest, AnUnchangedStateRecordsNoStepAndKeepsRedo) {
    auto draft = ProfileDraft::editing(store().active());
    draft->change(std::nullopt, [](ProfileDraft::State& s) { s.symbol = "book.fill"; });
    draft->undo();
    ASSERT_TRUE(draft->canRedo.get());
    const auto color = draft->state.get().color;
    draft->change(std::nullopt, [&](ProfileDraft::State& s) { s.color = color; });
    EXPECT_TRUE(draft->canRedo.get());
    EXPECT_FALSE(draft->canUndo.get());
    draft->change(std::nullopt, [](ProfileDraft::State& s) { s.symbol = "globe"; });
    EXPECT_FALSE(draft->canRedo.get());
}

TEST_F(ProfileDraftTest, ANewDraftStartsDirtyWithTheFinderAndAFreeColour) {
    const auto before = store().active();
    auto draft = ProfileDraft::makeNew();
    EXPECT_TRUE(draft->isNew());
    // Nothing of a new draft is stored yet, so it counts as changed before any edit and can be
    // applied right away.
    EXPECT_TRUE(draft->isDirty());
    EXPECT_EQ(draft->state.get().name, "New Profile");
    EXPECT_EQ(draft->state.get().symbol, "star.fill");
    // Graphite is the first pick. If the active profile already has it, the draft takes blue, so
    // the two can be told apart.
    if (before.color == ProfileColor::graphite)
        EXPECT_EQ(draft->state.get().color, ProfileColor::blue);
    else
        EXPECT_EQ(draft->state.get().color, ProfileColor::graphite);
    const auto& entries = draft->state.get().entries;
    EXPECT_NE(std::find(entries.begin(), entries.end(), DockProfile::finderPath()), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "item:trash"), entries.end());
}

// The first apply creates the profile and turns the draft into an edit of it, so the second apply
// renames that one and the count grows by just 1. Revert then deletes it, activates the earlier
// profile and makes the draft new again.
TEST_F(ProfileDraftTest, ANewProfileAppliedTwiceIsOneProfileAndRevertDeletesIt) {
    const UUID active = store().activeID.get();
    const auto count = store().profiles.get().size();
    auto draft = ProfileDraft::makeNew(ProfilePreset{"Travel", "airplane", ProfileColor::orange});
    ASSERT_TRUE(draft->apply(*model));
    EXPECT_FALSE(draft->isNew());
    EXPECT_FALSE(draft->isDirty());
    // Taken as a copy, because the draft gives up its profile on revert while the test still needs
    // the id to look for it.
    const UUID created = *draft->profileID();
    EXPECT_EQ(store().activeID.get(), created);
    rename(*draft, "Trips");
    ASSERT_TRUE(draft->apply(*model));
    EXPECT_EQ(store().profiles.get().size(), count + 1);
    EXPECT_EQ(stored(created)->name, "Trips");

    draft->revert(*model);
    EXPECT_EQ(store().profiles.get().size(), count);
    EXPECT_FALSE(stored(created));
    EXPECT_EQ(store().activeID.get(), active);
    EXPECT_TRUE(draft->isNew());
}

TEST_F(ProfileDraftTest, RevertRestoresTheEditedProfileAndTheActiveOne) {
    const UUID active = store().activeID.get();
    // Adding a profile does not activate it. The switch comes with apply, which is why revert has
    // an active profile to restore.
    const auto other = store().add("Play", "gamecontroller.fill", ProfileColor::pink, {});
    auto draft = ProfileDraft::editing(other);
    rename(*draft, "Games");
    ASSERT_TRUE(draft->apply(*model));
    EXPECT_EQ(store().activeID.get(), other.id);
    EXPECT_EQ(stored(other.id)->name, "Games");
    draft->revert(*model);
    EXPECT_EQ(stored(other.id)->name, "Play");
    EXPECT_EQ(store().activeID.get(), active);
}

TEST_F(ProfileDraftTest, RevertAfterTheEditedProfileWasDeletedPutsTheOriginalBack) {
    const UUID active = store().activeID.get();
    const auto other = store().add("Play", "gamecontroller.fill", ProfileColor::pink, {});
    auto draft = ProfileDraft::editing(other);
    // Deleted while the draft is open, so apply finds no profile to update and has to create one
    // under a new id.
    store().remove(other.id);
    rename(*draft, "Games");
    ASSERT_TRUE(draft->apply(*model));
    const UUID created = *draft->profileID();
    EXPECT_NE(created, other.id);
    ASSERT_TRUE(draft->apply(*model)); // a second apply writes the same stand-in
    EXPECT_EQ(*draft->profileID(), created);

    // Two things must happen here: the profile made by apply goes away, and the deleted one
    // returns under its old id with its old name.
    draft->revert(*model);
    EXPECT_FALSE(stored(created));
    ASSERT_TRUE(stored(other.id));
    EXPECT_EQ(stored(other.id)->name, "Play");
    EXPECT_EQ(store().activeID.get(), active);
}

TEST_F(ProfileDraftTest, ALockedApplyWritesNothing) {
    auto draft = ProfileDraft::makeNew();
    const auto before = store().profiles.get();
    const UUID active = store().activeID.get();
    // Gives the draft different widgets, so an apply that ignored the lock would have widget data
    // to write as well as a profile.
    draft->change(std::nullopt, [](ProfileDraft::State& s) { s.widgets.clear(); });
    const auto widgetsBefore = storedWidgetsText();
    // Locked only after the values to compare were read, so they describe the store just before
    // the refused apply.
    lock(true);
    EXPECT_FALSE(draft->apply(*model));
    EXPECT_EQ(store().profiles.get(), before);
    EXPECT_EQ(store().activeID.get(), active);
    EXPECT_EQ(storedWidgetsText(), widgetsBefore);
    // The refused draft stays new, so it can still be applied once the layout is unlocked.
    EXPECT_TRUE(draft->isNew());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Layout is locked");
}

TEST_F(ProfileDraftTest, WidgetsAreWrittenOnlyWhenTheyDiffer) {
    auto draft = ProfileDraft::editing(store().active());
    // Changes the order of the entries but not the widgets, so the profile is written while the
    // widget key stays absent.
    draft->change(std::nullopt, [](ProfileDraft::State& s) { std::reverse(s.entries.begin(), s.entries.end()); });
    ASSERT_TRUE(draft->apply(*model));
    EXPECT_FALSE(storedWidgetsText()) << "reordering entries leaves \"dockWidgets\" alone";

    draft->change(std::nullopt, [](ProfileDraft::State& s) { s.widgets.pop_back(); });
    ASSERT_TRUE(draft->apply(*model));
    ASSERT_TRUE(storedWidgetsText());
    // The draft began with the default widgets, as nothing was stored, so dropping one leaves the
    // default count minus 1.
    EXPECT_EQ(WidgetConfiguration::list(defaults->data(WidgetSettings::dockWidgets.name)).size(),
              WidgetConfiguration::defaultList().size() - 1);
}

// Only the stored name is replaced. The draft keeps the blanks as typed, so the text field does
// not change under the user's hands.
TEST_F(ProfileDraftTest, ABlankNameIsStoredAsUntitled) {
    auto draft = ProfileDraft::editing(store().active());
    rename(*draft, " \t ");
    ASSERT_TRUE(draft->apply(*model));
    EXPECT_EQ(store().active().name, "Untitled");
    EXPECT_EQ(draft->state.get().name, " \t ");
}

} // namespace
} // namespace harbex::testing
