/*
 * Drives LayoutHistory against a layout held in the fixture and checks the undo steps, titles and
 * notices that result. A test edits the layout field directly, calls scheduleCheck() and then lets
 * the manual clock run the queued work, where the history reads the layout back through the
 * store's callbacks. Undo and redo write through the same callbacks, so their effect shows in the
 * same field. The last tests need no history: they check the waiting time of the lock notice and
 * the wording of past-tense labels.
 */
#include "Dock/Core/DockNotices.h"
#include "Dock/Profiles/LayoutHistory.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace harbex {
namespace layouthistorytests {

// The labels use the file name without its extension, so moving B gives "Move Beta".
const std::string A = "/Applications/Alpha.app", B = "/Applications/Beta.app", C = "/Applications/Gamma.app";

// An in-memory dock: the layout the history reads and writes, with a count of snapshots.
class LayoutHistoryTests : public ::testing::Test {
protected:
    ManualClock clock;
    UUID work = UUID::random(), home = UUID::random();
    DockLayoutState layout;
    // Built from work and home, so it must stay declared after them; members are initialised in
    // order of declaration.
    std::map<UUID, std::string> names{{work, "Work"}, {home, "Home"}};
    UUID active = work;
    bool applicationActive = false;
    // Rises with every call of the store's current. Tests compare differences, since building a
    // history may read the layout too.
    int snapshots = 0;
    std::vector<DockNotice> notices;
    // The callback writes to notices, so the vector is declared first and outlives this
    // subscription.
    Subscription noticeSubscription;

    LayoutHistoryTests() {
        UserDefaults::setStandard(UserDefaults::inMemory("LayoutHistoryTests"));
        DockNotices::resetForTesting();
        // Work starts with three paths and home with one; the step-limit test counts from these
        // three.
        layout.pinned = {{work, {A, B, C}}, {home, {A}}};
        noticeSubscription =
            DockNotices::posted().connect([this](const DockNotice& notice) { notices.push_back(notice); });
    }
    ~LayoutHistoryTests() override {
        // Queued work may refer to the fixture, so it is dropped here, while the members still
        // exist.
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
    }

    // The callbacks capture this and work on the fixture's fields. A history made from them must
    // not outlive the fixture, which holds as long as it is a local of the test body.
    LayoutStore store() {
        LayoutStore s;
        s.current = [this] {
            ++snapshots;
            return layout;
        };
        s.profileIDs = [this] {
            std::vector<UUID> ids;
            // The map is ordered by random UUIDs, so it varies from run to run whether work or
            // home comes first.
            for (const auto& [id, list] : layout.pinned)
                ids.push_back(id);
            return ids;
        };
        s.profileName = [this](const UUID& id) -> std::optional<std::string> {
            if (auto found = names.find(id); found != names.end())
                return found->second;
            return std::nullopt;
        };
        s.activeID = [this] { return active; };
        s.setPinnedPaths = [this](const std::vector<std::string>& list, const UUID& id) { layout.pinned[id] = list; };
        s.widgets = [this] { return layout.widgets; };
        s.setWidgets = [this](const std::vector<WidgetConfiguration>& list) { layout.widgets = list; };
        s.folders = [this] { return layout.folders; };
        s.replaceFolders = [this](const std::map<UUID, DockFolder>& folders) { layout.folders = folders; };
        // An empty value erases the key. Undo needs this to return to a state in which the setting
        // did not exist, such as freeAnchorX before the first move.
        s.setSetting = [this](const std::string& key, const std::optional<PlistValue>& value) {
            if (value)
                layout.settings[key] = *value;
            else
                layout.settings.erase(key);
        };
        s.isApplicationActive = [this] { return applicationActive; };
        return s;
    }

    // Runs one change through a whole check without letting time pass, so the gap between two
    // moves is exactly what the test adds with clock.advance().
    void moveDock(LayoutHistory& history, double x) {
        layout.settings["freeAnchorX"] = PlistValue(x);
        history.scheduleCheck();
        clock.runDue();
    }
};

TEST_F(LayoutHistoryTests, ThreeWritesInOneTurnGiveOneCheckAndOneStep) {
    LayoutHistory history(store());
    // Taken after construction, so that only reads made by the checks are counted.
    const int before = snapshots;
    layout.settings["dockPlacement"] = PlistValue("left");
    history.scheduleCheck();
    layout.settings["freeAnchorX"] = PlistValue(0.2);
    history.scheduleCheck();
    layout.settings["freeAnchorY"] = PlistValue(0.3);
    history.scheduleCheck();
    clock.runDue();
    EXPECT_EQ(snapshots - before, 1);
    ASSERT_EQ(history.undoSteps().size(), 1u);
    EXPECT_EQ(history.undoTitle(), "Undo Move Dock");
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Moved Dock");
    EXPECT_EQ(notices[0].action->title, "Undo");
}

TEST_F(LayoutHistoryTests, ADraggedTileNamesItsStepAfterTheDrop) {
    LayoutHistory history(store());
    // From here until the drag ends, a check that comes due records no step.
    history.draggingChanged(B);
    layout.pinned[work] = {B, A, C};
    history.scheduleCheck();
    clock.runDue();
    EXPECT_TRUE(history.undoSteps().empty()); // nothing while the drag runs
    applicationActive = true;                 // right after a gesture the notice shows all the same
    // The end of the drag brings the check by itself: no scheduleCheck() follows, yet the next
    // turn has the step.
    history.draggingChanged(std::nullopt);
    clock.runDue();
    ASSERT_EQ(history.undoSteps().size(), 1u);
    EXPECT_EQ(history.undoSteps()[0].label, "Move Beta");
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().text, "Moved Beta");
}

TEST_F(LayoutHistoryTests, DockMovesMergeWithinTheWindowThatSlides) {
    LayoutHistory history(store());
    moveDock(history, 0.1);
    clock.advance(1.0);
    moveDock(history, 0.2);
    // This move comes 2.4 s after the first but 1.4 s after the second, and still merges. The
    // window is therefore measured from the latest merged move.
    clock.advance(1.4);
    moveDock(history, 0.3);
    ASSERT_EQ(history.undoSteps().size(), 1u);
    // A merged step keeps the state before its first move and the state after its last one: no
    // anchor at all, then 0.3.
    EXPECT_EQ(history.undoSteps()[0].before.settings.count("freeAnchorX"), 0u);
    EXPECT_EQ(history.undoSteps()[0].after.settings.at("freeAnchorX"), PlistValue(0.3));
    // A gap of 1.5 s is already too long, so the next move starts a second step.
    clock.advance(1.5);
    moveDock(history, 0.4);
    EXPECT_EQ(history.undoSteps().size(), 2u);
}

TEST_F(LayoutHistoryTests, UndoRestoresOnlyWhatTheStepChangedAndRecordsNothing) {
    LayoutHistory history(store());
    layout.settings["dockPlacement"] = PlistValue("left");
    history.scheduleCheck();
    clock.runDue();
    layout.pinned[work] = {A, B};
    history.scheduleCheck();
    clock.runDue();
    ASSERT_EQ(history.undoSteps().size(), 2u);
    // An unchecked change becomes its own step before undo runs.
    layout.pinned[home] = {A, C};
    history.undo();
    // Two steps, plus one for the pending change to home, minus the one just undone.
    EXPECT_EQ(history.undoSteps().size(), 2u);
    EXPECT_EQ(layout.pinned[home], std::vector<std::string>{A});
    history.undo();
    // The step changed only the work profile: the earlier move of the dock stays.
    EXPECT_EQ(layout.pinned[work], (std::vector<std::string>{A, B, C}));
    EXPECT_EQ(layout.settings.at("dockPlacement"), PlistValue("left"));
    EXPECT_EQ(notices.back().text, "Undid \u201CRemove Gamma\u201D");
    EXPECT_EQ(notices.back().action->title, "Redo");
    // The undo wrote to the layout itself. A check afterwards must not take that for a new change,
    // or it would add a step and lose the redo list.
    history.scheduleCheck();
    clock.runDue();
    EXPECT_EQ(history.undoSteps().size(), 1u);
    EXPECT_EQ(history.redoSteps().size(), 2u);
    // The notice's action redoes the latest undone step, so one of the two redo steps is left.
    notices.back().action->run();
    EXPECT_EQ(layout.pinned[work], (std::vector<std::string>{A, B}));
    EXPECT_EQ(history.redoSteps().size(), 1u);
    // A new change after an undo empties the redo list, because the undone steps no longer follow
    // from the current layout.
    layout.pinned[work] = {A};
    history.scheduleCheck();
    clock.runDue();
    EXPECT_TRUE(history.redoSteps().empty());
}

TEST_F(LayoutHistoryTests, UndoInAnotherProfileNamesIt) {
    LayoutHistory history(store());
    layout.pinned[home] = {A, B};
    history.scheduleCheck();
    clock.runDue();
    history.undo();
    // Work is the active profile, so the text adds the name of the profile that changed.
    EXPECT_EQ(notices.back().text, "Undid \u201CKeep Beta in Dock\u201D in Home");
}

TEST_F(LayoutHistoryTests, TheFiftyFirstStepDropsTheOldest) {
    LayoutHistory history(store());
    for (int i = 0; i < 51; ++i) {
        // Each entry is a new string, and these steps stay separate although no time passes,
        // unlike moves of the dock.
        layout.pinned[work].push_back("separator:" + std::to_string(i));
        history.scheduleCheck();
        clock.runDue();
    }
    ASSERT_EQ(history.undoSteps().size(), 50u);
    // The first step, whose earlier state had 3 paths, is gone. The oldest one left began with 3 +
    // 1 = 4.
    EXPECT_EQ(history.undoSteps().front().before.pinned.at(work).size(), 4u);
}

TEST_F(LayoutHistoryTests, ChangesInTheOwnSettingsWindowPassWithoutANotice) {
    applicationActive = true;
    LayoutHistory history(store());
    layout.settings["showLauncher"] = PlistValue(false);
    history.scheduleCheck();
    clock.runDue();
    // The step is recorded as usual; only the notice is left out while the application is active.
    EXPECT_EQ(history.undoTitle(), "Undo Remove Tilegrove");
    EXPECT_TRUE(notices.empty());
}

TEST_F(LayoutHistoryTests, UndoWhileLockedShowsTheLockNoticeAndChangesNothing) {
    LayoutHistory history(store());
    layout.pinned[work] = {A};
    history.scheduleCheck();
    clock.runDue();
    // Recording the step posted a notice of its own, which would spoil the count below.
    notices.clear();
    UserDefaults::standard()->set("layoutLocked", true);
    history.undo();
    // No time has passed since the first attempt, so this one adds no second lock notice.
    history.undo();
    EXPECT_EQ(layout.pinned[work], std::vector<std::string>{A});
    EXPECT_EQ(history.undoSteps().size(), 1u);
    EXPECT_TRUE(history.redoSteps().empty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Layout is locked");
}

TEST(DockNoticesTests, TheLockNoticeRepeatsOnlyAfterOneAndAHalfSeconds) {
    ManualClock clock;
    UserDefaults::setStandard(UserDefaults::inMemory("DockNoticesTests"));
    DockNotices::resetForTesting();
    UserDefaults::standard()->set("layoutLocked", true);
    std::vector<DockNotice> notices;
    auto subscription = DockNotices::posted().connect([&](const DockNotice& notice) { notices.push_back(notice); });
    DockNotices::lockedAttempt();
    clock.advance(1.0);
    DockNotices::lockedAttempt();
    EXPECT_EQ(notices.size(), 1u);
    // The attempt at 1.0 s showed nothing and did not restart the wait; otherwise only 0.6 s would
    // have passed here.
    clock.advance(0.6); // 1.6 s after the first
    DockNotices::lockedAttempt();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[0].id, notices[1].id);
    EXPECT_EQ(notices[1].action->title, "Unlock");
    notices[1].action->run();
    EXPECT_FALSE(DockNotices::isLayoutLocked());
    UserDefaults::resetStandard();
}

TEST(LayoutHistoryPastTenseTests, KnownVerbsOnly) {
    EXPECT_EQ(LayoutHistory::pastTense("Hide Clock Widget"), "Hid Clock Widget");
    EXPECT_EQ(LayoutHistory::pastTense("Keep Safari in Dock"), "Kept Safari in Dock");
    // A label whose verb has no known past form comes back unchanged.
    EXPECT_EQ(LayoutHistory::pastTense("Rename Kit Folder"), "Rename Kit Folder");
    EXPECT_EQ(LayoutHistory::pastTense("Make Folder"), "Make Folder");
}

} // namespace layouthistorytests
} // namespace harbex
