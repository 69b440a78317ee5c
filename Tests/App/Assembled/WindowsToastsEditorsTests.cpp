#include "AssembledApp.h"
#include "Dock/Core/DockNotices.h"
#include "Dock/Folders/Views/FinderFolderView.h"
#include "Dock/Folders/Views/FolderPopupController.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/System/BackgroundAppMonitor.h"
#include "Dock/Views/DockRootView.h"
#include "Dock/Window/AppWindowStore.h"
#include "Dock/Window/PreviewPermission.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Dock/Window/Views/WindowPreviewController.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "Settings/Dock/Views/ProfileEditorController.h"

#include <algorithm>

namespace harbex::testing {

namespace {

RunningApplicationRef running(const std::string& name) {
    for (const auto& app : Workspace::shared().runningApplications())
        if (app->localizedName() == name)
            return app;
    return nullptr;
}

bool pinned(const std::string& bundleName) {
    const auto entries = DockProfileStore::shared().active().pinnedPaths;
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return e.ends_with("/" + bundleName); });
}

// Where a node with this test id is drawn on screen, and the window that draws it.
struct Drawn {
    QRect frame;
    QRect window;
};
std::optional<Drawn> drawn(const ui::TestId& id) {
    const auto order = ui::stackingOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto* window = const_cast<ui::LeveledWindow*>(*it);
        if (!window->isVisible())
            continue;
        ui::Inspector inspector(window->scene());
        if (const auto element = inspector.find(id)) {
            const Rect f = inspector.frame(*element);
            const QPoint origin = window->mapToGlobal(QPoint(int(f.minX()), int(f.minY())));
            return Drawn{QRect(origin, QSize(int(f.width()), int(f.height()))), window->geometry()};
        }
    }
    return std::nullopt;
}

} // namespace

// ---- Window previews ---------------------------------------------------------------------

struct PreviewCase {
    const char* name;
    bool settingOn;
    PermissionStatus permission;
    bool cardShows;
};
[[maybe_unused]] void PrintTo(const PreviewCase& row, std::ostream* out) { *out << row.name; }

class WindowPreviews : public AssembledApp, public ::testing::WithParamInterface<PreviewCase> {};

// The card over a running app's tile comes only with the switch on and the
// pictures permitted; it then shows each of the app's windows, and the tile's
// label steps aside for it.
TEST_P(WindowPreviews, HoveringNotesShowsItsWindowsOnlyWhenAllowed) {
    const PreviewCase& row = GetParam();
    allowWindowPreviews(row.settingOn, row.permission);
    movePointer(notesTile());
    settle(1.2);
    EXPECT_EQ(dock().previews().isVisible(), row.cardShows);
    if (!row.cardShows) {
        EXPECT_TRUE(dockHoverLabel(dock().rootInputs())) << "the tile's label shows instead";
        return;
    }
    EXPECT_EQ(dock().previews().card().previews->size(), 3u);
    for (const char* title : {"Shopping List", "Meeting Notes", "Recipes"})
        EXPECT_TRUE(pointOf(title)) << title << " is on the card";
    EXPECT_FALSE(dockHoverLabel(dock().rootInputs())) << "no label under the card";
}

INSTANTIATE_TEST_SUITE_P(Choices, WindowPreviews,
                         ::testing::Values(PreviewCase{"OnAndAllowed", true, PermissionStatus::allowed, true},
                                           PreviewCase{"Off", false, PermissionStatus::allowed, false},
                                           PreviewCase{"OnButDenied", true, PermissionStatus::denied, false}),
                         [](const ::testing::TestParamInfo<PreviewCase>& info) {
                             return std::string(info.param.name);
                         });

class PreviewCard : public WindowPreviews {};

// The pointer goes from the tile onto the card, which stays; a click on a
// window's picture raises that window and the card goes.
TEST_F(PreviewCard, AClickOnAPictureRaisesThatWindow) {
    allowWindowPreviews(true, PermissionStatus::allowed);
    movePointer(notesTile());
    settle(1.2);
    ASSERT_TRUE(dock().previews().isVisible());
    const auto recipes = pointOf("Recipes");
    ASSERT_TRUE(recipes);
    movePointer(*recipes);
    settle(0.6);
    EXPECT_TRUE(dock().previews().isVisible()) << "the card stays while the pointer is on it";
    click(*recipes);
    settle(0.6);
    EXPECT_FALSE(dock().previews().isVisible());
    const auto notes = running("Notes");
    ASSERT_TRUE(notes);
    const auto targets = AppWindowStore::shared().targets(notes->processIdentifier());
    const auto focused =
        std::find_if(targets.begin(), targets.end(), [](const AppWindowTarget& t) { return t.isFocused; });
    ASSERT_NE(focused, targets.end());
    EXPECT_EQ(focused->title, "Recipes");
}

TEST_F(PreviewCard, LeavingTheTileLetsTheCardGo) {
    allowWindowPreviews(true, PermissionStatus::allowed);
    const QPoint tile = notesTile();
    movePointer(tile);
    settle(1.2);
    ASSERT_TRUE(dock().previews().isVisible());
    // Away from our windows the dock reads the pointer on its own, on the screen's clock.
    movePointer(QPoint(tile.x(), 40));
    EXPECT_TRUE(settleUntil([&] { return !dock().previews().isVisible(); }, 5));
}

// ---- Show All Windows ----------------------------------------------------------------

// "Show All Windows" on Notes, chosen with the mouse: the overview covers the
// screen above the dock, on the screen the dock is on, whatever its size; the
// same row again closes it.
TEST_F(AssembledApp, ShowAllWindowsOpensTheOverviewOnTheScreenAboveTheDock) {
    const auto notes = appSlot("Notes");
    ASSERT_TRUE(notes);
    auto choose = [&] {
        rightClick(slotPoint(notes->id));
        ASSERT_TRUE(DockMenuPresenter::shared().isOpen.get());
        const auto row = pointOf("Show All Windows");
        ASSERT_TRUE(row);
        movePointer(*row);
        click(*row);
        settle(0.5);
    };
    choose();
    auto& overview = dock().overview();
    ASSERT_TRUE(overview.isVisible());
    const QRect shown = overview.panel().geometry();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(shown)) << "the overview lies on the screen";
    const Rect dockPanel = dock().panel().frame();
    const DockMetrics& metrics = dock().state().metrics.get();
    const double barTop = dockPanel.maxY() - metrics.edgeGap() - metrics.iconSize - 2 * metrics.barPadding();
    EXPECT_LE(shown.bottom(), barTop + 1) << "and leaves the dock free";
    EXPECT_GE(shown.height(), screen.height() / 2);
    EXPECT_TRUE(pointOf("Esc to close")) << "its header shows";
    choose();
    settle(0.5);
    EXPECT_FALSE(overview.isVisible()) << "the same row again closes it";
}

// ---- Apps without windows ----------------------------------------------------------------

// Maps opens without a window: the dock learns it, and its dot is the faint one.
TEST_F(AssembledApp, AnAppWithoutWindowsIsKnownAndItsDotIsFaint) {
    const auto maps = appSlot("Maps");
    ASSERT_TRUE(maps);
    click(slotPoint(maps->id));
    ASSERT_TRUE(settleUntil([] { return running("Maps") != nullptr; }));
    settle(1);
    const auto& monitor = BackgroundAppMonitor::shared();
    ASSERT_TRUE(monitor.regular.get()) << "the running apps have been read";
    const pid_t mapsPID = running("Maps")->processIdentifier();
    EXPECT_TRUE(monitor.regular.get()->contains(mapsPID));
    EXPECT_TRUE(monitor.backgroundOnly->contains(mapsPID)) << "Maps has no window";
    EXPECT_FALSE(monitor.backgroundOnly->contains(running("Notes")->processIdentifier())) << "Notes has three";

    const auto inputs = dock().rootInputs();
    const auto tile = appSlot("Maps");
    ASSERT_TRUE(tile);
    EXPECT_TRUE(inputs.tileState(*tile->content.item()).backgroundOnly) << "the dot under Maps is the faint one";
}

// "Hide Background Apps", switched on: an app that is not kept in the dock
// and has run a while without a window leaves the dock.
TEST_F(AssembledApp, HideBackgroundAppsTakesAWindowlessAppOutOfTheDock) {
    settings()->set("hideBackgroundApps", false);
    Workspace::shared().openApplication(SystemPaths::resolve("/System/Applications/Preview.app"), OpenConfiguration{},
                                        nullptr);
    ASSERT_TRUE(settleUntil([] { return running("Preview") != nullptr; }));
    settle(11);
    EXPECT_TRUE(appSlot("Preview")) << "with the switch off it stays";
    settings()->set("hideBackgroundApps", true);
    settle(0.5);
    EXPECT_FALSE(appSlot("Preview"));
}

// ---- The dock's notices ----------------------------------------------------------------

// A locked layout refuses a change with its notice; its "Unlock" button, clicked, unlocks.
TEST_F(AssembledApp, UnlockOnTheLockedNoticeUnlocksTheLayout) {
    settings()->set("layoutLocked", true);
    settle(0.2);
    const auto maps = appSlot("Maps");
    ASSERT_TRUE(maps);
    dock().model().removeFromDock(maps->content.item()->id);
    settle(0.6);
    ASSERT_TRUE(pointOf("Layout is locked"));
    EXPECT_TRUE(pinned("Maps.app")) << "nothing was removed";
    clickOn("Unlock");
    EXPECT_FALSE(settings()->boolValue("layoutLocked"));
}

// A tile taken out of the dock with its menu announces it with "Undo"; the
// click brings the tile back.
TEST_F(AssembledApp, UndoOnARemovalNoticeBringsTheTileBack) {
    const auto music = appSlot("Music");
    ASSERT_TRUE(music);
    rightClick(slotPoint(music->id));
    for (const std::string title : {"Options", "Keep in Dock"}) {
        const auto row = pointOf(title);
        ASSERT_TRUE(row) << title;
        movePointer(*row);
        click(*row);
    }
    settle(0.6);
    ASSERT_TRUE(pointOf("Removed Music")) << "the removal is announced";
    ASSERT_FALSE(pinned("Music.app"));
    clickOn("Undo");
    settle(0.5);
    EXPECT_TRUE(pinned("Music.app"));
    EXPECT_TRUE(appSlot("Music")) << "the tile is back";
}

// A notice stands above the middle of the bar, where the cards over the tiles open: the
// pointer on its way from a tile to the notice's "Undo", or resting there, opens no card
// over it, and the notice stays while the pointer is on it.
TEST_F(AssembledApp, NoCardOpensOverANoticeThePointerIsOn) {
    allowWindowPreviews(true, PermissionStatus::allowed);
    const auto music = appSlot("Music");
    ASSERT_TRUE(music);
    rightClick(slotPoint(music->id));
    for (const std::string title : {"Options", "Keep in Dock"}) {
        const auto row = pointOf(title);
        ASSERT_TRUE(row) << title;
        movePointer(*row);
        click(*row);
    }
    settle(0.6);
    const auto undo = pointOf("Undo");
    ASSERT_TRUE(undo) << "the removal is announced";
    // Resting on the tile for less than the card takes to open, then on to the notice.
    movePointer(notesTile());
    settle(0.3);
    movePointer(*undo);
    settle(1.5);
    EXPECT_FALSE(dock().previews().isVisible()) << "a card opened with the pointer on the notice";
    // The card is up when the pointer leaves the tile for the notice: it goes.
    movePointer(notesTile());
    settle(1.2);
    ASSERT_TRUE(dock().previews().isVisible());
    movePointer(*undo);
    settle(1.0);
    EXPECT_FALSE(dock().previews().isVisible()) << "the card stays over the notice";
    settle(6);
    EXPECT_TRUE(pointOf("Undo")) << "the notice under the pointer went";
}

// ---- The profile editor's app picker ----------------------------------------------------------------

TEST_F(AssembledApp, TheAppPickerShowsWholeAndAddsWithoutClosingTheEditor) {
    ProfileEditor::edit(DockProfileStore::shared().activeID.get());
    settle(1);
    ProfileEditorController* editor = ProfileEditor::controller();
    ASSERT_TRUE(editor && editor->isVisible());
    // The editor grows in: the buttons stand still after it.
    settle(1);
    clickOn(ui::TestId{"profileEditor.addApp"});
    settle(0.3);
    const auto picker = drawn(ui::TestId{"profileEditor.appPicker"});
    ASSERT_TRUE(picker) << "the picker opens";
    EXPECT_TRUE(picker->window.contains(picker->frame)) << "the whole picker is drawn, none of it clipped";

    // A search narrows the list, and the list still shows.
    clickOn(ui::TestId{"profileEditor.appSearch"});
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr) << "the search field takes the keys";
    QTest::keyClicks(field, "Prev");
    settle(0.3);
    ASSERT_TRUE(pointOf("Preview")) << "the matching app is listed";
    EXPECT_FALSE(pointOf("Terminal")) << "and only what matches";

    // Preview is not in the profile: its row adds it, and the editor stays.
    clickOn("Preview");
    settle(0.6); // the row leaves the list with an animation
    ASSERT_TRUE(ProfileEditor::controller() && ProfileEditor::controller()->isVisible()) << "the editor stays open";
    const auto& entries = editor->draft()->state.get().entries;
    EXPECT_TRUE(
        std::any_of(entries.begin(), entries.end(), [](const std::string& e) { return e.ends_with("/Preview.app"); }));
    EXPECT_FALSE(pinned("Preview.app")) << "nothing is saved before Apply";
    EXPECT_TRUE(drawn(ui::TestId{"profileEditor.appPicker"})) << "the picker stays open for more";
    EXPECT_FALSE(pointOf("Preview")) << "what the profile holds leaves the list";
}

// ---- The folder popup ----------------------------------------------------------------

// A double-click on a subfolder goes into it; the second click does not open
// what the new listing shows under the pointer.
TEST_F(AssembledApp, ADoubleClickOnASubfolderOnlyGoesIntoIt) {
    folder.file("home/Documents/Reports/Quarterly.txt", "figures");
    const std::string documents = folder.folder("home/Documents");
    dock().model().addFinderFolder(documents, std::nullopt);
    settle(0.5);
    std::optional<DockSlot> tile;
    for (const DockSlot& slot : dock().feed().bar().slots())
        if (slot.content.kind() == DockSlotContent::Kind::app && slot.content.item()->kind == DizeDoem::Kind::folder)
            tile = slot;
    ASSERT_TRUE(tile);
    click(slotPoint(tile->id));
    ASSERT_TRUE(settleUntil([&] { return pointOf("Reports").has_value(); })) << "the popup lists the folder";
    const QPoint reports = *pointOf("Reports");
    QWidget* target = windowAt(reports);
    ASSERT_NE(target, nullptr);
    const QPoint local = target->mapFromGlobal(reports);
    movePointer(reports);
    // The subfolder is read off the main thread; a quick disk answers within
    // the double-click, so the wait for it lets no time pass.
    auto meanwhile = [&](const std::function<bool()>& done) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < 10000) {
            settle(0);
            QThread::msleep(5);
        }
        return done();
    };
    for (int i = 0; i < 2; ++i) {
        QTest::mousePress(target->windowHandle(), Qt::LeftButton, {}, local);
        settle(0.05);
        QTest::mouseRelease(target->windowHandle(), Qt::LeftButton, {}, local);
        settle(0.05);
        if (i == 0) {
            ASSERT_TRUE(meanwhile([&] { return pointOf("Quarterly.txt").has_value(); })) << "the first click goes in";
        }
    }
    settle(0.5);
    FolderPopupController* popups = dock().folderPopups();
    ASSERT_TRUE(popups && popups->isOpen()) << "the popup stays";
    ASSERT_NE(popups->finderView(), nullptr);
    EXPECT_EQ(popups->finderView()->path->size(), 1u);
    const auto& opened = Workspace::shared().openedItems();
    EXPECT_TRUE(std::none_of(opened.begin(), opened.end(), [](const OpenedItem& item) {
        return item.item.ends_with("Quarterly.txt");
    })) << "nothing was opened";
}

} // namespace harbex::testing
