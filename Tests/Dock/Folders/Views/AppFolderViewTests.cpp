/*
 * Tests the card that shows a group of apps, from its grid arithmetic to dragging, naming, locking
 * and clicking. Most tests build the view directly over the fixture's model and call its drag and
 * menu methods, then compare the view's live order with the order stored in the model. Others go
 * through an inspector or a scene, so that taps and drags reach the view by way of its body.
 * Delays are stepped through with the fixture's clock, and the rendering test opens the card
 * through the popup controller.
 */
#include "Dock/Folders/Views/AppFolderView.h"
#include "Dock/Launchpad/OwnApp.h"
#include "FolderViewsWorld.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"

#include <gtest/gtest.h>

namespace harbex::testing {

class AppFolderViewTests : public FolderViewsWorld {
protected:
    // The close callback only counts, so a view stays usable after it has asked to be closed and a
    // test can check how often it asked.
    std::unique_ptr<AppFolderView> view(const std::string& token) {
        return std::make_unique<AppFolderView>(
            token, *model, Size{1152, 592}, [this] { ++closes; }, services());
    }
    // Reads the model and not the view, which is how the tests tell a stored order from a live
    // one. The token must name an existing app folder, because both lookups are dereferenced
    // unchecked.
    std::vector<std::string> stored(const std::string& token) { return *model->folders.folder(token)->apps(); }
    int closes = 0;
};

TEST(AppFolderLayout, ColumnsRowsAndHeightFollowTheNumberOfApps) {
    struct Case {
        std::size_t apps;
        int columns, rows;
    };
    // Columns follow the number of apps, held between 2 and 5, and rows are rounded up with at
    // least one: 11 apps in 5 columns need 3 rows. The list's type is deduced from the first
    // element, so that one has to spell out Case.
    for (const Case c : {Case{0, 2, 1}, {1, 2, 1}, {2, 2, 1}, {3, 3, 1}, {4, 4, 1}, {5, 5, 1}, {6, 5, 2}, {11, 5, 3}}) {
        const auto l = AppFolderView::layout(c.apps, {1000, 800});
        EXPECT_EQ(l.columns, c.columns) << c.apps;
        EXPECT_EQ(l.rows, c.rows) << c.apps;
    }
    const auto eleven = AppFolderView::layout(11, {1000, 800});
    EXPECT_DOUBLE_EQ(eleven.width(), 550);
    // Three rows of 114 make 342, which fits under 800. With a limit of 400 the grid is cut to 280
    // and has to scroll, so the indicators appear.
    EXPECT_DOUBLE_EQ(eleven.height, 342);
    EXPECT_FALSE(eleven.showsIndicators);
    const auto cut = AppFolderView::layout(11, {1000, 400});
    EXPECT_DOUBLE_EQ(cut.height, 280);
    EXPECT_TRUE(cut.showsIndicators);
}

TEST_F(AppFolderViewTests, DraggingOverACellReordersLiveAndTheDropStoresIt) {
    const std::string token = appFolder("Work", {"Mail", "Notes", "Maps", "Photos"});
    auto v = view(token);
    EXPECT_FALSE(v->validateDrop()) << "only drags from this card";
    v->dragStarted(app("Mail"));
    ASSERT_TRUE(v->validateDrop());
    v->dropEntered(app("Mail"));
    EXPECT_EQ(v->order.get(), stored(token)) << "an app dropped on itself changes nothing";
    v->dropEntered(app("Maps"));
    // Moving down lands behind the target: Mail passes Notes and Maps and ends right after Maps.
    // Moving up lands before the target, so entering Notes next puts Mail first again.
    EXPECT_EQ(v->order.get(), (std::vector<std::string>{app("Notes"), app("Maps"), app("Mail"), app("Photos")}));
    EXPECT_EQ(stored(token).front(), app("Mail")) << "nothing stored before the drop";
    v->dropEntered(app("Notes"));
    EXPECT_EQ(v->order.get().front(), app("Mail")) << "moving up lands before the target";
    v->dropEntered(app("Photos"));
    EXPECT_TRUE(v->performDrop());
    EXPECT_EQ(stored(token), (std::vector<std::string>{app("Notes"), app("Maps"), app("Photos"), app("Mail")}));
    EXPECT_FALSE(v->dragging.get());
}

TEST_F(AppFolderViewTests, ADragOutRestoresTheStoredOrderAFifthOfASecondAfterTheButtonIsReleased) {
    const std::string token = appFolder("Work", {"Mail", "Notes", "Maps"});
    auto v = view(token);
    ui::simulatedPointer().press(ui::leftButton);
    v->dragStarted(app("Maps"));
    v->dropEntered(app("Mail"));
    // A change made elsewhere meanwhile does not overwrite the live order.
    model->renameFolder(token, "Office");
    // The rename changes the model while the drag is on. If the view reloaded its order now, Maps
    // would jump back to the end under the pointer.
    EXPECT_EQ(v->order.get().front(), app("Maps"));
    clock.advance(1);
    EXPECT_EQ(v->dragging.get(), app("Maps")) << "still held";
    ui::simulatedPointer().release(ui::leftButton);
    clock.advance(0.05);
    clock.advance(0.15);
    // 0.05 + 0.15 = 0.20 s after the release the drag still stands; the next step, to 0.26 s, ends
    // it and brings back the stored order, as no drop was performed.
    EXPECT_TRUE(v->dragging.get());
    clock.advance(0.06);
    EXPECT_FALSE(v->dragging.get());
    EXPECT_EQ(v->order.get(), stored(token));
}

TEST_F(AppFolderViewTests, ANewFolderFocusesItsNameAndSelectsItOnce) {
    const std::string token = appFolder("Folder", {"Mail", "Notes"});
    model->folders.justMade = model->folders.folder(token)->id;
    auto v = view(token);
    // Building the view uses up the mark, which is why the second view at the end of this test
    // does not start naming.
    EXPECT_FALSE(model->folders.justMade);
    clock.advance(0.14);
    EXPECT_FALSE(v->naming.get());
    clock.advance(0.02);
    EXPECT_TRUE(v->naming.get());
    // Focus comes first, between 0.14 and 0.16 s, and the selection follows in a separate step by
    // 0.21 s.
    EXPECT_FALSE(v->selectingName.get());
    clock.advance(0.05);
    EXPECT_TRUE(v->selectingName.get());

    // While the name is typed, the stored name does not overwrite it; Return renames.
    v->name = std::string("Correspondence");
    model->renameFolder(token, "Elsewhere");
    EXPECT_EQ(v->name.get(), "Correspondence");
    v->rename();
    EXPECT_EQ(model->folders.folder(token)->name, "Correspondence");

    auto again = view(token);
    clock.advance(0.5);
    EXPECT_FALSE(again->naming.get()) << "a second opening does not select again";
}

TEST_F(AppFolderViewTests, ALockedLayoutRefusesDropsDisablesTakeOutAndSaysSo) {
    const std::string token = appFolder("Work", {"Mail", "Notes"});
    lock(true);
    auto v = view(token);
    v->dragStarted(app("Mail"));
    // The drag itself may start under a lock; it is the drop that is refused, so the order cannot
    // be changed this way.
    EXPECT_FALSE(v->validateDrop());
    const auto menu = v->menu(app("Mail"));
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[0].title, "Open");
    EXPECT_TRUE(menu[1].isSeparator);
    EXPECT_EQ(menu[2].title, "Take Out of Folder");
    EXPECT_FALSE(menu[2].enabled);
    EXPECT_EQ(menu[3].title, "Show in Finder");
    ui::Inspector inspector(v->body(), {700, 500});
    EXPECT_TRUE(inspector.find("The layout is locked"));

    lock(false);
    // The same view is asked again after unlocking: the lock is read when the menu and the body
    // are built, not kept from construction.
    EXPECT_TRUE(v->menu(app("Mail"))[2].enabled);
    ui::Inspector unlocked(v->body(), {700, 500});
    EXPECT_TRUE(unlocked.find("Drag apps to rearrange them, or out onto the Dock"));
}

TEST_F(AppFolderViewTests, ClicksOpenTheAppOrTheSettingsAndClose) {
    const std::string token = appFolder("Work", {"Mail", "Notes", "Maps"});
    setEntries({token});
    settle(0);
    // The path is set through a static function and outlives this test, so it has to be reset
    // below; otherwise Notes would still count as our own app in later tests.
    OwnApp::setBundlePathForTesting(app("Notes"));
    auto v = view(token);
    ui::Inspector inspector(v->body(), {700, 500});
    inspector.tap(inspector.get(ui::TestId{"app:Mail"}));
    EXPECT_EQ(launched, (std::vector<std::string>{app("Mail")}));
    inspector.tap(inspector.get(ui::TestId{"app:Notes"}));
    EXPECT_EQ(launched.size(), 1u) << "our own app is not started again";
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(closes, 2);
    OwnApp::setBundlePathForTesting(std::nullopt);

    // Take Out goes through the model and the card reloads; a removed folder closes it.
    v->menu(app("Mail"))[2].action();
    EXPECT_EQ(v->order.get(), (std::vector<std::string>{app("Notes"), app("Maps")}));
    model->folders.remove(model->folders.folder(token)->id);
    // The count goes from 2 to 3 only here, which also shows that taking an app out left the card
    // open.
    EXPECT_EQ(closes, 3);
}

TEST_F(AppFolderViewTests, RendersTheAppGroupCardToPng) {
    makeController();
    const std::string token = appFolder("Travel", {"Maps", "Photos", "Weather", "Calendar", "Mail", "Music", "Notes"});
    ASSERT_TRUE(controller->toggle(token, bottomTile(), DockPlacement::bottom, visible));
    const std::string path = renderCard("folder-app-group.png");
    // A card that failed to draw would come out nearly uniform, so a count of distinct colours
    // catches it without comparing against a reference picture.
    EXPECT_GT(colours(path), 20);
    ui::Inspector inspector(host->body(), host->fittingSize());
    EXPECT_TRUE(inspector.find(ui::TestId{"app:Weather"}));
    const Rect grid = inspector.frame(inspector.get(ui::TestId{"folder.grid"}));
    EXPECT_DOUBLE_EQ(grid.size.width, 550);
    // Seven apps fill 5 columns and 2 rows, and 2 times 114 is 228.
    EXPECT_DOUBLE_EQ(grid.size.height, 228);
}

} // namespace harbex::testing

namespace harbex::testing {

TEST_F(AppFolderViewTests, DraggingACellOntoAnotherInTheCardStoresTheNewOrder) {
    const std::string token = appFolder("Work", {"Mail", "Notes", "Maps"});
    auto v = view(token);
    // The scene gets a function and not a finished body, so it can build the body afresh when the
    // order changes during the drag.
    ui::Scene scene([&] { return v->body(); }, {700, 500});
    ui::Inspector inspector(scene);
    inspector.drag(inspector.get(ui::TestId{"app:Mail"}), inspector.get(ui::TestId{"app:Maps"}));
    EXPECT_EQ(stored(token), (std::vector<std::string>{app("Notes"), app("Maps"), app("Mail")}));
    EXPECT_FALSE(v->dragging.get());
    EXPECT_TRUE(launched.empty()) << "a drag is not a click";
}

} // namespace harbex::testing
