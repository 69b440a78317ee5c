/*
 * Checks the ProfilePreview helpers that decide which entries a preview shows, where group lines
 * fall, how a drag reorders entries and what a removal takes away. The fixture opens a
 * ProfileDraft on the store's active profile once the base world is set up. Tests that edit go
 * through that draft and read its state back, so undo is checked together with the change.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Settings/Dock/ProfilePreview.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

class ProfilePreviewTest : public DockModelWorld {
protected:
    std::shared_ptr<ProfileDraft> draft;
    void SetUp() override {
        DockModelWorld::SetUp();
        draft = ProfileDraft::editing(DockProfileStore::shared().active());
    }
    void setDraftEntries(std::vector<std::string> list) {
        // The lambda borrows list, so change has to run it before returning.
        draft->change(std::nullopt, [&](ProfileDraft::State& s) { s.entries = list; });
    }
    std::vector<bool> lines(const std::vector<std::string>& shown) {
        std::vector<bool> result;
        for (std::size_t i = 0; i < shown.size(); ++i)
            result.push_back(ProfilePreview::lineBefore(shown, i));
        return result;
    }
};

TEST_F(ProfilePreviewTest, LinesSeparateTheGroups) {
    const std::string widget = DockEntry::widget(UUID::random());
    const std::string separator = DockEntry::newSeparator();
    // The first entry has no line before it. Trash after an app and a widget after Trash start new
    // groups, but an app after a widget does not, and an explicit separator takes the place of the
    // line on both of its sides.
    EXPECT_EQ(lines({"/Applications/Mail.app", "item:trash", widget}), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(lines({widget, "/Applications/Mail.app", "item:trash"}), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(lines({"/Applications/Mail.app", separator, "item:trash"}), (std::vector<bool>{false, false, false}));
}

TEST_F(ProfilePreviewTest, ShownEntriesLeaveOutTheSwitcherOpenAppsAndAHiddenLauncher) {
    ProfileDraft::State state;
    state.entries = {"item:profile", "item:launcher", "/a.app", "item:recents", "item:trash"};
    EXPECT_EQ(ProfilePreview::shownEntries(state, true),
              (std::vector<std::string>{"item:launcher", "/a.app", "item:trash"}));
    EXPECT_EQ(ProfilePreview::shownEntries(state, false), (std::vector<std::string>{"/a.app", "item:trash"}));
}

TEST_F(ProfilePreviewTest, DraggingTheFirstOverTheThirdLandsAfterIt) {
    setDraftEntries({"item:profile", "/a.app", "/b.app", "/c.app", "item:trash"});
    ProfilePreview::dragEntered(*draft, std::string("/a.app"), "/c.app");
    EXPECT_EQ(draft->state.get().entries,
              (std::vector<std::string>{"item:profile", "/b.app", "/c.app", "/a.app", "item:trash"}));
    // Direction decides the side: going forward, a landed after c; going back over b it lands
    // before b. Undo must then skip the middle order b, c, a, which would appear if the two moves
    // were separate steps.
    ProfilePreview::dragEntered(*draft, std::string("/a.app"), "/b.app");
    EXPECT_EQ(draft->state.get().entries,
              (std::vector<std::string>{"item:profile", "/a.app", "/b.app", "/c.app", "item:trash"}));
    draft->undo();
    EXPECT_EQ(draft->state.get().entries,
              (std::vector<std::string>{"item:profile", "/a.app", "/b.app", "/c.app", "item:trash"}))
        << "the two moves of one drag are one step, undone back to before the drag";

    // Over itself, or without a drag under way: no change and no step.
    const bool couldUndo = draft->canUndo.get();
    // The undo above left a step to redo. It must still be there afterwards, so these calls may
    // not record anything.
    ProfilePreview::dragEntered(*draft, std::string("/c.app"), "/c.app");
    ProfilePreview::dragEntered(*draft, std::nullopt, "/c.app");
    EXPECT_TRUE(draft->canRedo.get());
    EXPECT_EQ(draft->canUndo.get(), couldUndo);
}

TEST_F(ProfilePreviewTest, RemovingAWidgetTileRemovesItsConfigurationAndUndoRestoresBoth) {
    // A copy, not a reference, so that the state after undo can be compared with it.
    const auto before = draft->state.get();
    ASSERT_FALSE(before.widgets.empty());
    const std::string token = DockEntry::widget(before.widgets.front().id);
    ProfilePreview::remove(*draft, token);
    const auto& after = draft->state.get();
    EXPECT_EQ(std::find(after.entries.begin(), after.entries.end(), token), after.entries.end());
    EXPECT_EQ(after.widgets.size(), before.widgets.size() - 1);
    draft->undo();
    EXPECT_EQ(draft->state.get(), before);
}

TEST_F(ProfilePreviewTest, TitlesAndRemovability) {
    ProfileDraft::State state = draft->state.get();
    EXPECT_EQ(ProfilePreview::title("item:launcher", state), "Tilegrove");
    EXPECT_EQ(ProfilePreview::title(DockEntry::widget(UUID::random()), state), "Widget");
    EXPECT_EQ(ProfilePreview::title(DockEntry::widget(state.widgets.front().id), state),
              std::string(title(state.widgets.front().kind)));
    EXPECT_FALSE(ProfilePreview::isRemovable("item:trash"));
    EXPECT_FALSE(ProfilePreview::isRemovable(DockProfile::finderPath()));
    EXPECT_TRUE(ProfilePreview::isRemovable(DockEntry::newSeparator()));
    // Taking 2 * 5.46875 = 10.9375 off must leave 201.86, so the whole slot is about 212.80 wide.
    EXPECT_NEAR(ProfilePreview::widgetSlotWidth(WidgetSize::large) - 2 * 5.46875, 201.86, 0.01);
}

} // namespace
} // namespace harbex::testing
