/*
 * Drives a running dock through pins, a removal and a tile drag, and checks which undo steps its
 * layout history holds and how they are titled. The tests change the stored entries through the
 * dock's model or directly, call settle() so the history can catch up, then undo through the
 * settings window's manager or the history itself and read the entries again. The settings
 * window's hooks are static and outlast a test, so the fixture replaces them before it destroys
 * the dock they reach into.
 */
#include "App/Dock/AppSettingsWindow.h"
#include "App/Dock/Support/BareDockShell.h"
#include "DemoAppsWorld.h"
#include "Dock/Profiles/LayoutHistory.h"
#include "Dock/Views/Panel/DockPanelHost.h"
#include "Platform/SystemPaths.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Shell/SettingsWindow.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex::testing {

// The running dock's layout history over the live stores: what the dock's
// model changes in the profile store is undone through the settings window.
class AppLayoutHistoryTests : public DemoAppsWorld {
protected:
    void SetUp() override {
        DemoAppsWorld::SetUp();
        host = std::make_unique<AppDock>(*workspace, DockModelServices::standard(), shell, false);
        settle();
    }
    void TearDown() override {
        // The window outlives the dock: leave it with nothing to undo.
        AppSettingsWindow::install([]() -> DockModel* { return nullptr; });
        SettingsWindow::setPresenter({});
        host.reset();
        DockModelWorld::TearDown();
    }
    bool pinned(const std::string& path) {
        const auto list = entries();
        return std::find(list.begin(), list.end(), path) != list.end();
    }
    // Declared before the dock, which was built with it, so that it is destroyed after the dock.
    BareDockShell shell;
    std::unique_ptr<AppDock> host;
};

TEST_F(AppLayoutHistoryTests, ARemovedTileComesBackThroughTheSettingsWindowsUndo) {
    const std::string notes = app("Notes");
    // The pin is a step of its own: once the removal is undone, its title is the one on offer.
    host->model().pin(notes);
    settle();
    ASSERT_TRUE(pinned(notes));
    host->model().removeFromDock(notes);
    settle();
    ASSERT_FALSE(pinned(notes));

    AppSettingsWindow::install([this] { return &host->model(); }, [this] { return &host->layoutHistory(); });
    SettingsUndoManager& undo = SettingsWindowController::undoManager(false);
    ASSERT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Remove Notes");
    undo.undo();
    settle();
    EXPECT_TRUE(pinned(notes));
    // pinned() reads the stored entries; this reads the items the model shows, which have to
    // follow the store.
    const auto& items = host->model().items.get();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const auto& item) {
        return item.id == notes && item.isPinned;
    })) << "the dock shows the tile again";
    EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Remove Notes");
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Keep Notes in Dock") << "the pin before it is the next step";
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().text, "Undid \u201CRemove Notes\u201D");

    undo.redo();
    settle();
    EXPECT_FALSE(pinned(notes));
    // Undoing and redoing record nothing of their own.
    settle(1);
    EXPECT_EQ(host->layoutHistory().undoSteps().size(), 2u);
    EXPECT_TRUE(host->layoutHistory().redoSteps().empty());
}

TEST_F(AppLayoutHistoryTests, ATileDragIsOneStepNamedAfterTheDraggedTile) {
    const std::string notes = app("Notes"), maps = app("Maps"), mail = app("Mail");
    for (const auto& path : {notes, maps, mail})
        host->model().pin(path);
    settle();
    LayoutHistory& history = host->layoutHistory();
    // A baseline, as the three pins have left steps of their own.
    const std::size_t before = history.undoSteps().size();
    // Both paths must be in the list, since erasing end() is undefined. The target is searched for
    // after the erase, which invalidates earlier iterators.
    auto moveBefore = [&](const std::string& moved, const std::string& target) {
        auto list = entries();
        list.erase(std::find(list.begin(), list.end(), moved));
        list.insert(std::find(list.begin(), list.end(), target), moved);
        setEntries(list);
        settle();
    };

    host->model().draggingID = mail;
    moveBefore(mail, maps);
    moveBefore(mail, notes);
    EXPECT_EQ(history.undoSteps().size(), before) << "nothing while the tile is held";
    host->model().draggingID = std::nullopt;
    settle();
    ASSERT_EQ(history.undoSteps().size(), before + 1);
    EXPECT_EQ(history.undoTitle(), "Undo Move Mail");
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().text, "Moved Mail") << "a step right after a drop is always announced";

    history.undo();
    settle();
    // With the pins in the order notes, maps, mail, the drag passes through notes, mail, maps to
    // mail, notes, maps. Undoing the last move alone would still leave mail ahead of maps, so maps
    // coming first shows that both moves were taken back.
    const auto list = entries();
    EXPECT_LT(std::find(list.begin(), list.end(), maps), std::find(list.begin(), list.end(), mail))
        << "the whole drag is undone at once";
}

} // namespace harbex::testing
