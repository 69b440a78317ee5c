#include "App/Core/AppLaunch.h"
#include "App/Dock/AppMenuServices.h"
#include "App/Dock/AppSettingsWindow.h"
#include "App/Dock/AppThumbnails.h"
#include "App/Dock/AppWidgetGallery.h"
#include "App/Dock/AppWidgetKinds.h"
#include "App/Dock/DockLauncher.h"
#include "App/Dock/HarbexStatusMenu.h"
#include "App/Dock/Support/BareDockShell.h"
#include "DemoAppsWorld.h"
#include "Dock/Folders/Views/FolderPopupController.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Layout/DockTint.h"
#include "Dock/Menus/Slots/DockSlotMenus.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Views/Panel/DockPanelHost.h"
#include "Dock/Views/Panel/DockPointerPoll.h"
#include "Dock/Widgets/AIUsageWidgetNavigator.h"
#include "Dock/Widgets/WidgetSize.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Published.h"
#include "Onboarding/PendingSteps.h"
#include "Onboarding/Views/SetupAssistant.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemPaths.h"
#include "Platform/WindowServer.h"
#include "Settings/Pages/PermissionsCenter.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Shell/SettingsWindow.h"
#include "Support/WaitUntil.h"
#include "UI/Qt/DrawnGeometry.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "UI/State.h"
#include "UI/Timeline.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetPopupController.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WorldClockZones.h"
#include "Widgets/System/SystemMonitor.h"

#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace harbex::testing {

// The dock of the demo world's default profile, as the application starts it.
class AppDockTests : public DemoAppsWorld {
protected:
    void SetUp() override { DemoAppsWorld::SetUp(); }
    BareDockShell shell;
    std::unique_ptr<AppDock> host;
    DockModel* model() { return &host->model(); }
    void TearDown() override {
        host.reset();
        DockModelWorld::TearDown();
    }
    std::unique_ptr<AppDock> makeHost(bool hidden) {
        auto made = std::make_unique<AppDock>(*workspace, DockModelServices::standard(), shell, hidden);
        settle();
        return made;
    }
    // Starts "Editor" with one window; the window's id, to remove it afterwards.
    std::uint32_t startEditorWithAWindow(RunningApplicationRef& editor) {
        editor = workspace->addSimulatedApplication(makeApp("Editor"), true);
        if (!editor)
            return 0;
        SimulatedWindow window;
        window.pid = editor->processIdentifier();
        window.bounds = Rect(100, 100, 600, 400);
        const auto id = WindowServer::shared().add(window);
        settle();
        return id;
    }
    // The dock drawn once (which settles its cards' layout sizes), then the clock
    // just past the turn of a minute.
    ui::Scene& sceneJustPastAMinute() {
        ui::Scene& scene = host->panel().scene();
        scene.update();
        settle(1);
        settle(60 - std::fmod(MainQueue::shared().now().secondsSince1970, 60) + 0.25);
        return scene;
    }
};

TEST_F(AppDockTests, AReturningUserSeesTheDockAtTheBottomCentreOfTheFirstScreen) {
    host = makeHost(false);
    const Rect screen = screenGeometry();
    const Rect frame = host->panel().frame();
    EXPECT_TRUE(host->panel().isVisible());
    EXPECT_EQ(host->state().placement.get(), DockPlacement::bottom);
    EXPECT_DOUBLE_EQ(frame.maxY(), screen.maxY()) << "the panel stands on the screen's bottom edge";
    EXPECT_DOUBLE_EQ(frame.width(), screen.width());
    const DockLayout& layout = host->feed().bar().layout();
    ASSERT_GT(layout.barEnd, layout.barStart);
    EXPECT_NEAR((layout.barStart + layout.barEnd) / 2, screen.width() / 2, 1) << "the bar is centred";
    EXPECT_GE(host->feed().bar().slots().size(), 2u);

    // What the panel shows, drawn off screen.
    const DockRootInputs in = host->rootInputs();
    const std::string path = artifact("AppDockPanel.png");
    ASSERT_TRUE(ui::writePng(DockRootView(in), in.geo.size, 2, path));
    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    ui::Inspector inspector(DockRootView(in), in.geo.size);
    const Rect bar = inspector.frame(inspector.get(ui::TestId{"dock.bar"}));
    EXPECT_NEAR(bar.midX(), in.geo.size.width / 2, 1);
    for (const DockSlot& slot : in.slots) {
        if (slot.content.kind() != DockSlotContent::Kind::app)
            continue;
        // A tile's picture stays within its slot.
        const Rect icon = inspector.frame(inspector.get(ui::TestId{"tile:" + slot.id + ".icon"}));
        EXPECT_LE(icon.width(), in.metrics.iconSize + 0.5) << slot.id;
    }
}

// A returning user's first profile, in a fresh home, is what the demo Mac's own
// Dock keeps: its apps are found on disk and shown as tiles.
TEST_F(AppDockTests, TheDemoWorldsFirstProfileHoldsTheAppsOfItsMacDock) {
    ASSERT_TRUE(SimulatedWorld::shared().load(SystemPaths::demoWorldFolder() + "/world.json"));
    // A home the macOS Dock's preferences were never read in: they start from the world's.
    ScopedEnvironment freshHome{"HOME", home + "/returning"};
    EXPECT_TRUE(FileSystem::createDirectories(home + "/returning"));
    const std::vector<std::string> pinned = DockProfileStore::shared().active().pinnedPaths;
    std::vector<std::string> expected;
    for (const char* app : {"Web Browser", "Mail", "Chat", "Maps", "Photos", "Calendar", "Notes", "Music"})
        expected.push_back(resolved(std::string("/Applications/") + app + ".app"));
    expected.push_back(resolved("/System/Library/CoreServices/Finder.app"));
    EXPECT_EQ(pinned, expected);
    for (const std::string& path : pinned)
        EXPECT_TRUE(std::filesystem::is_directory(path)) << path;

    host = makeHost(false);
    std::size_t apps = 0;
    for (const DockSlot& slot : host->feed().bar().slots())
        apps += slot.content.kind() == DockSlotContent::Kind::app;
    EXPECT_GE(apps, pinned.size());
}

// A new user's first run: the dock stays hidden while the setup assistant is
// open; walking its pages picks the apps, and at the end the dock shows them.
TEST_F(AppDockTests, ANewUsersDockStaysHiddenUntilTheSetupIsCompleted) {
    host = makeHost(true);
    EXPECT_TRUE(host->isSuppressed());
    EXPECT_FALSE(host->panel().isVisible());
    EXPECT_GT(host->panel().frame().width(), 0) << "placed all the same";

    AppLibrary::Services libraryServices;
    libraryServices.defaults = defaults;
    libraryServices.scan.folders = {{root + "/Applications", "Applications"}};
    libraryServices.scan.metadata = [](const std::string&) { return AppMetadata{}; };
    libraryServices.runInBackground = [](std::function<void()> work) { work(); };
    AppLibrary library(std::move(libraryServices));
    PermissionsCenter::Services permissionServices;
    permissionServices.defaults = defaults;
    permissionServices.fullDiskAccess = [] { return true; };
    permissionServices.applicationInstalled = [](const std::string&) { return false; };
    permissionServices.applicationRunning = [](const std::string&) { return false; };
    permissionServices.finderExtensionEnabled = [] { return true; };
    permissionServices.keychain = [](const std::string&) { return PermissionsCenter::KeychainFacts{}; };
    permissionServices.helperHealth = [] { return PermissionsCenter::HelperHealth::running; };
    permissionServices.disabledLabels = [] { return std::set<std::string>{}; };
    permissionServices.safetyNetArmed = [] { return false; };
    PermissionsCenter permissions(permissionServices);
    settle();

    SetupAssistant::Services services;
    services.setDockSuppressed = [this](bool suppressed) { host->setSuppressed(suppressed, false); };
    services.library = &library;
    services.permissions = &permissions;
    services.accessibilityTrusted = [] { return true; };
    services.macDockEntries = [] { return std::vector<std::string>{}; };
    SetupAssistant::show(services);
    ASSERT_TRUE(SetupAssistant::isOpen());
    EXPECT_TRUE(host->isSuppressed());
    EXPECT_TRUE(SetupAssistant::window()->grab().save(QString::fromStdString(artifact("first-run-welcome.png"))));

    ui::Inspector live(SetupAssistant::window()->scene());
    auto next = [&](const std::string& button) {
        live.tap(live.get(button));
        live.advance(1); // the page slides away
        settle(PendingSteps::delay);
    };
    next("Get Started");
    // Two apps the dock does not hold yet.
    const auto& before = DockProfileStore::shared().active().pinnedPaths;
    std::vector<std::string> picked;
    for (const auto& app : library.apps.get()) {
        if (picked.size() < 2 && std::find(before.begin(), before.end(), app.id) == before.end() &&
            app.name != "Menu Helper") {
            live.tap(live.get(ui::TestId{"onboarding.app." + app.name}));
            picked.push_back(app.id);
        }
    }
    ASSERT_EQ(picked.size(), 2u);
    next("Continue");
    live.type(live.get(ui::TestId{"onboarding.profile.name"}), " Studio");
    next("Continue"); // profile
    next("Continue"); // customize
    next("Continue"); // permissions
    next("Set Up Later");
    ASSERT_TRUE(live.find("Start Using Harbex"));
    EXPECT_FALSE(defaults->boolValue(ShellSettings::onboardingCompleted.name));
    live.tap(live.get("Start Using Harbex"));
    settle(SetupAssistant::fadeDuration);
    settle();

    EXPECT_FALSE(SetupAssistant::isOpen());
    EXPECT_TRUE(defaults->boolValue(ShellSettings::onboardingCompleted.name));
    EXPECT_FALSE(host->isSuppressed());
    EXPECT_TRUE(host->panel().isVisible());
    EXPECT_NE(DockProfileStore::shared().active().name.find("Studio"), std::string::npos);
    for (const auto& path : picked) {
        const auto& items = model()->items.get();
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const DizeDoem& item) { return item.id == path; }))
            << path << " is in the dock";
    }
    AIUsageStore::resetShared();
}

// The pointer is read at frame rate only while it can matter.
TEST_F(AppDockTests, ThePointerIsFollowedCloselyOnlyNearTheDock) {
    host = makeHost(false);
    const Rect screen = screenGeometry();
    const DockLayout& layout = host->feed().bar().layout();
    const double middle = (layout.barStart + layout.barEnd) / 2;

    ui::simulatedPointer().move({middle, screen.midY()});
    host->pointerDidMove();
    EXPECT_FALSE(host->state().isHovering.get());
    EXPECT_EQ(host->pollInterval(), DockPanelHost::restingPoll);
    EXPECT_FALSE(host->controller().takesClicks());
    const auto entry = host->controller().entryRegion();
    ASSERT_EQ(entry.size(), 1u) << "the bar still takes the pointer's arrival";
    EXPECT_NEAR(entry[0].minX(), layout.barStart, 0.5);
    EXPECT_NEAR(entry[0].maxY(), host->panel().frame().height(), 0.5);

    ui::simulatedPointer().move({middle, screen.maxY() - 20});
    host->pointerDidMove();
    EXPECT_TRUE(host->state().isHovering.get());
    EXPECT_TRUE(host->controller().takesClicks());
    EXPECT_EQ(host->pollInterval(), DockPanelHost::followingPoll);
}

// Over the followed dock each move is looked at as it comes, not at the next poll, and
// moves a moment apart wait for one look.
TEST_F(AppDockTests, AMoveOverTheFollowedDockIsLookedAtAsItComes) {
    host = makeHost(false);
    const Rect screen = screenGeometry();
    const DockLayout& layout = host->feed().bar().layout();
    const auto slots = host->feed().bar().slots();
    const DockMetrics& m = host->state().metrics.get();
    std::vector<std::pair<std::string, Point>> apps; // slot id, and a screen point (y down) on its icon
    for (std::size_t i = 0; i < slots.size() && apps.size() < 2; ++i)
        if (slots[i].content.item()) {
            const Rect tile = host->popupAnchor(layout.frames[i].start, layout.frames[i].length);
            const double depth = m.edgeGap() + m.barPadding() + m.iconSize / 2;
            apps.emplace_back(slots[i].id, Point{tile.midX(), screen.height() - (tile.minY() + depth)});
        }
    ASSERT_EQ(apps.size(), 2u);
    const auto moveTo = [&](Point at) {
        const Rect frame = host->panel().frame();
        QMouseEvent event(QEvent::MouseMove, QPointF(at.x - frame.minX(), at.y - frame.minY()), QPointF(at.x, at.y),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&host->panel(), &event);
    };
    const auto hovered = [&] { return host->state().hoveredID.get(); };

    ui::simulatedPointer().move(apps[0].second);
    host->pointerDidMove();
    ASSERT_EQ(hovered(), std::optional(apps[0].first));
    ASSERT_EQ(host->pollInterval(), DockPanelHost::followingPoll);

    settle(DockPointerPoll::eventLookGap + 0.001); // short of the next poll
    moveTo(apps[1].second);
    settle();
    EXPECT_EQ(hovered(), std::optional(apps[1].first)) << "looked at before the poll came";

    moveTo(apps[0].second);
    settle();
    EXPECT_EQ(hovered(), std::optional(apps[1].first)) << "a move just after a look waits";
    settle(DockPointerPoll::pollAfterEvent);
    EXPECT_EQ(hovered(), std::optional(apps[0].first)) << "the poll takes where that move went";
}

// A pointer resting on the dock costs what one away from it does: once it stays put the
// looks slow to the resting pace, and the panel's events bring the next look at once.
TEST_F(AppDockTests, APointerRestingOnTheDockIsLookedAtSeldomUntilThePanelSeesItMove) {
    host = makeHost(false);
    const Rect screen = screenGeometry();
    const DockLayout& layout = host->feed().bar().layout();
    const double middle = (layout.barStart + layout.barEnd) / 2;
    const auto send = [&](QEvent::Type type, Point at) {
        ui::simulatedPointer().move(at);
        const Rect frame = host->panel().frame();
        if (type == QEvent::MouseMove) {
            QMouseEvent event(type, QPointF(at.x - frame.minX(), at.y - frame.minY()), QPointF(at.x, at.y),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&host->panel(), &event);
        } else {
            QEvent event(type);
            QCoreApplication::sendEvent(&host->panel(), &event);
        }
        settle();
    };

    const Point onBar{middle, screen.maxY() - 20};
    ui::simulatedPointer().move(onBar);
    host->pointerDidMove();
    ASSERT_TRUE(host->state().isHovering.get());
    EXPECT_EQ(host->pollInterval(), DockPanelHost::followingPoll) << "it has only just arrived";
    settle(DockPointerPoll::stillBeforeResting / 2);
    EXPECT_EQ(host->pollInterval(), DockPanelHost::followingPoll);
    settle(DockPointerPoll::stillBeforeResting);
    EXPECT_EQ(host->pollInterval(), DockPanelHost::restingPoll) << "still, and nothing eases";
    EXPECT_TRUE(host->state().isHovering.get());

    send(QEvent::Leave, {middle, screen.midY()});
    EXPECT_FALSE(host->state().isHovering.get()) << "leaving the panel is looked at now, not a second later";

    send(QEvent::MouseMove, onBar);
    settle(DockPointerPoll::pollAfterEvent); // a move just after a look waits for the next
    EXPECT_TRUE(host->state().isHovering.get());
    EXPECT_EQ(host->pollInterval(), DockPanelHost::followingPoll) << "a move over the panel is followed closely again";
    settle(DockPointerPoll::stillBeforeResting * 2);
    EXPECT_EQ(host->pollInterval(), DockPanelHost::restingPoll);

    // A pointer that goes without the panel's telling is found by the resting look.
    ui::simulatedPointer().move({middle, screen.midY()});
    settle(DockPanelHost::restingPoll + DockPointerPoll::restingTolerance);
    EXPECT_FALSE(host->state().isHovering.get());
}

// Away from the dock an idle dock does not ask the display where the pointer is: the
// panel's entry region tells when it arrives.
TEST_F(AppDockTests, APointerAwayFromTheDockIsLookedAtOnlyWhenThePanelSeesItArrive) {
    host = makeHost(false);
    const Rect screen = screenGeometry();
    const DockLayout& layout = host->feed().bar().layout();
    const double middle = (layout.barStart + layout.barEnd) / 2;
    ui::simulatedPointer().move({middle, screen.midY()});
    host->pointerDidMove();
    settle(DockPanelHost::restingPoll * 3);
    ASSERT_FALSE(host->state().isHovering.get());

    const Point onBar{middle, screen.maxY() - 20};
    ui::simulatedPointer().move(onBar);
    settle(DockPanelHost::restingPoll * 4);
    EXPECT_FALSE(host->state().isHovering.get()) << "no look while nothing tells of the pointer";

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&host->panel(), &enter);
    settle();
    EXPECT_TRUE(host->state().isHovering.get()) << "the arrival the panel saw is looked at at once";
    EXPECT_EQ(host->pollInterval(), DockPanelHost::followingPoll);
}

TEST_F(AppDockTests, ProfilesSwitchByNumberAndAnUnknownNumberDoesNothing) {
    host = makeHost(false);
    auto& store = DockProfileStore::shared();
    const auto second = store.duplicate(store.activeID.get());
    ASSERT_TRUE(second);
    EXPECT_TRUE(host->switchToProfile(2));
    settle();
    EXPECT_EQ(store.activeID.get(), second->id);
    EXPECT_EQ(host->state().profileToast.get()->id, second->id) << "the switch is announced";
    EXPECT_FALSE(host->switchToProfile(3));
    EXPECT_FALSE(host->switchToProfile(0));
    settle(1.4);
    EXPECT_FALSE(host->state().profileToast.get()) << "the toast goes after 1.3 s";
}

// An app that fills the screen tucks a bottom dock away as auto-hide would,
// and the dock comes back 0.3 s after it leaves full screen.
TEST_F(AppDockTests, AFullScreenAppHidesAnEdgeDockAndItComesBackAfterwards) {
    host = makeHost(false);
    const Rect screen = screenGeometry();
    workspace->addSimulatedApplication(makeApp("Editor"), true);
    const auto player = workspace->addSimulatedApplication(makeApp("Player"));
    ASSERT_TRUE(player);
    settle();
    SimulatedWindow video;
    video.pid = player->processIdentifier();
    video.bounds = screen;
    const auto id = WindowServer::shared().add(video);
    EXPECT_TRUE(workspace->activate(player));
    settle();
    EXPECT_TRUE(host->frontAppIsFullScreen());
    EXPECT_TRUE(host->inFullScreen());
    EXPECT_FALSE(host->state().isRevealed.get()) << "hidden at its edge";
    EXPECT_TRUE(host->panel().isVisible()) << "revealed like an auto-hidden dock";

    WindowServer::shared().update(
        id, [&](SimulatedWindow& w) { w.bounds = Rect(0, 0, screen.width() - 2, screen.height()); });
    host->checkFullScreen();
    EXPECT_FALSE(host->inFullScreen());
    settle(0.29);
    EXPECT_FALSE(host->state().isRevealed.get());
    settle(0.02);
    EXPECT_TRUE(host->state().isRevealed.get()) << "back 0.3 s after leaving full screen";
    WindowServer::shared().remove(id);
}

// A compositor's list tells of a window going full screen only by its new
// frame: the app in front does not change, yet the dock hides.
TEST_F(AppDockTests, OnWaylandTheFrontWindowGoingFullScreenHidesTheDockWithoutAnActivation) {
    ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-harbex-test");
    host = makeHost(false);
    const Rect screen = screenGeometry();
    const auto player = workspace->addSimulatedApplication(makeApp("Player"), true);
    ASSERT_TRUE(player);
    settle();
    SimulatedWindow video;
    video.id = 4242;
    video.pid = player->processIdentifier();
    WindowServer::shared().sync({video});
    settle();
    EXPECT_FALSE(host->inFullScreen());
    video.bounds = screen;
    WindowServer::shared().sync({video});
    settle();
    EXPECT_TRUE(host->inFullScreen());
    video.bounds = Rect();
    WindowServer::shared().sync({video});
    settle();
    EXPECT_FALSE(host->inFullScreen());
    WindowServer::shared().remove(video.id);
}

// A window above the dock's level takes the pointer where it lies over the bar.
TEST_F(AppDockTests, AWindowOverTheBarKeepsItFromHovering) {
    host = makeHost(false);
    const Rect screen = screenGeometry();
    const DockLayout& layout = host->feed().bar().layout();
    const double middle = (layout.barStart + layout.barEnd) / 2;
    SimulatedWindow floating;
    floating.pid = 4242;
    WindowServer::shared().attach(4242, root + "/Applications/Floater.app", "Floater");
    floating.layer = 25;
    floating.bounds = Rect(middle - 50, screen.maxY() - 100, 100, 100);
    const auto id = WindowServer::shared().add(floating);
    ui::simulatedPointer().move({middle, screen.maxY() - 20});
    host->pointerDidMove();
    EXPECT_FALSE(host->state().isHovering.get());
    EXPECT_TRUE(host->controller().takesClicks()) << "the click is the window's, not the desktop's";
    ui::simulatedPointer().move({layout.barStart + 10, screen.maxY() - 20});
    host->pointerDidMove();
    EXPECT_TRUE(host->state().isHovering.get());
    WindowServer::shared().removeWindows(4242);
    (void)id;
}

// A popup of the dock family plugs in by name: the dock settles while it is
// open, marks its tile, and closes it when the dock goes away.
TEST_F(AppDockTests, PopupsSettleTheDockMarkTheirTileAndCloseWithIt) {
    host = makeHost(false);
    struct Folder final : DockPopup {
        DockPanelHost* host = nullptr;
        int closes = 0;
        void close() override {
            ++closes;
            host->popup("folder", false);
        }
    } folder;
    folder.host = host.get();
    host->addPopup(folder);

    const Rect screen = screenGeometry();
    const DockLayout& layout = host->feed().bar().layout();
    ui::simulatedPointer().move({layout.barStart + 20, screen.maxY() - 20});
    host->pointerDidMove();
    ASSERT_TRUE(host->state().isHovering.get());

    host->popup("folder", true);
    host->showOpenTile("some-folder", "folder");
    EXPECT_TRUE(host->state().popupVisible.get());
    EXPECT_FALSE(host->state().isHovering.get()) << "no hover while a popup is open";
    EXPECT_EQ(host->state().magnifyAmount.get(), 0);
    EXPECT_TRUE(host->controller().takesClicks()) << "the bar still takes the clicks";
    EXPECT_EQ(host->state().openTileID.get(), "some-folder");

    host->setSuppressed(true, false);
    EXPECT_EQ(folder.closes, 1);
    EXPECT_FALSE(host->state().popupVisible.get());
    EXPECT_EQ(host->state().openTileID.get(), std::nullopt);
    host->removePopup(folder);
}

TEST_F(AppDockTests, ATilesAnchorAndTheLauncherAreaKeepClearOfTheBar) {
    defaults->set("iconSize", 64.0);
    host = makeHost(false);
    ASSERT_EQ(host->state().metrics.get().iconSize, 64);
    const Rect panel = host->controller().panelFrame();
    const Rect anchor = host->popupAnchor(100, 64);
    EXPECT_DOUBLE_EQ(anchor.minX(), panel.minX() + 100);
    EXPECT_DOUBLE_EQ(anchor.minY(), panel.minY());
    EXPECT_DOUBLE_EQ(anchor.width(), 64);
    EXPECT_NEAR(anchor.height(), 88.96, 1e-9);
    const Rect area = host->launcherArea();
    EXPECT_NEAR(area.minY(), panel.minY() + 98.96, 1e-9);
    const Rect flipped = host->flipped(anchor);
    EXPECT_EQ(host->flipped(flipped), anchor);
}

// A pinned tile dragged well above the dock and held there for 0.35 s is
// removed when let go; the launcher tile is never watched.
TEST_F(AppDockTests, ATileDraggedOffAndHeldThereIsRemovedWhenLetGo) {
    defaults->set("iconSize", 64.0);
    host = makeHost(false);
    model()->pin(app("Notes"));
    settle();
    const DizeDoem* pinned = nullptr;
    for (const auto& item : model()->items.get()) {
        if (item.isPinned && item.id.find("Notes.app") != std::string::npos) {
            pinned = &item;
            break;
        }
    }
    ASSERT_NE(pinned, nullptr);
    const std::string id = pinned->id;
    std::vector<bool> armed;
    const Subscription watching = host->dragOffArmings.connect([&](bool on) { armed.push_back(on); });
    const Rect screen = screenGeometry();
    const DockLayout& layout = host->feed().bar().layout();
    const double middle = (layout.barStart + layout.barEnd) / 2;

    ui::simulatedPointer().press(ui::leftButton);
    ui::simulatedPointer().move({middle, screen.maxY() - 350});
    model()->draggingID = id;
    host->stepDragOff();
    settle(0.3);
    host->stepDragOff();
    EXPECT_FALSE(host->dragOffArmed()) << "not yet 0.35 s out there";
    settle(0.06);
    host->stepDragOff();
    EXPECT_TRUE(host->dragOffArmed());
    ui::simulatedPointer().release(ui::leftButton);
    host->stepDragOff();
    settle();
    EXPECT_EQ(armed, (std::vector<bool>{true, false}));
    EXPECT_EQ(model()->draggingID.get(), std::nullopt);
    for (const auto& item : model()->items.get())
        EXPECT_FALSE(item.id == id && item.isPinned) << "removed from the dock";

    // Let go before the removal armed: nothing is removed.
    model()->draggingID = std::nullopt;
    host->watchDragOff("launcher");
    EXPECT_FALSE(host->dragOffArmed());
}

// Only a real change of a dock setting re-applies the dock: the settings
// window's page does not, a new edge does.
TEST_F(AppDockTests, ASettingsChangeReappliesTheDockOnlyWhenItMatters) {
    host = makeHost(true); // not on screen: a move needs no fade
    const Rect before = host->panel().frame();
    defaults->set("settingsTab", "profiles");
    settle();
    EXPECT_EQ(host->panel().frame(), before);
    defaults->set("dockPlacement", "left");
    settle();
    EXPECT_EQ(host->state().placement.get(), DockPlacement::left);
    EXPECT_EQ(host->panel().frame().minX(), screenGeometry().minX());
    EXPECT_LT(host->panel().frame().width(), before.width());
}

// With auto-hide on, the bar tucks away 0.35 s after the pointer leaves it and
// comes back when the pointer rests on the screen edge under it for 0.12 s.
TEST_F(AppDockTests, AnAutoHidingDockHidesAndComesBackAtTheEdge) {
    defaults->set("autoHide", true);
    const Rect screen = screenGeometry();
    ui::simulatedPointer().move({screen.midX(), screen.midY()});
    host = makeHost(false);
    EXPECT_FALSE(host->state().isRevealed.get()) << "an auto-hiding dock starts hidden";

    const DockLayout& layout = host->feed().bar().layout();
    const double middle = (layout.barStart + layout.barEnd) / 2;
    ui::simulatedPointer().move({middle, screen.maxY() - 1});
    host->pointerDidMove();
    EXPECT_EQ(host->pollInterval(), DockPanelHost::followingPoll) << "a reveal is pending";
    settle(0.1);
    host->pointerDidMove();
    EXPECT_FALSE(host->state().isRevealed.get());
    settle(0.03);
    host->pointerDidMove();
    EXPECT_TRUE(host->state().isRevealed.get());

    ui::simulatedPointer().move({middle, screen.midY()});
    host->pointerDidMove();
    settle(0.3);
    host->pointerDidMove();
    EXPECT_TRUE(host->state().isRevealed.get());
    settle(0.06);
    host->pointerDidMove();
    EXPECT_FALSE(host->state().isRevealed.get()) << "hidden 0.35 s after the pointer left";
    EXPECT_EQ(host->pollInterval(), DockPanelHost::restingPoll) << "nothing left to follow";
}

// The launcher tile opens the launcher over the part of the screen the dock
// leaves free; its tile shows open and the dock settles while it is up.
TEST_F(AppDockTests, TheLauncherTileOpensTheLauncher) {
    host = makeHost(false);
    DockLauncher launcher(*host, [] { return std::vector<ui::MenuItem>{}; });
    host->state().onLauncherClick = [&] { launcher.toggle(); };
    host->state().onLauncherClick();
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return launcher.isVisible();
    }));
    EXPECT_TRUE(host->state().popupVisible.get());
    EXPECT_EQ(host->state().openTileID.get(), std::string(DockLauncher::tileID));
    settle(1);
    launcher.close();
    settle(1);
    EXPECT_FALSE(host->state().popupVisible.get());
    EXPECT_EQ(host->state().openTileID.get(), std::nullopt);
}

// The kinds whose views are built draw their own cards in the dock, not the
// frame's stand-in with the widget's title.
TEST_F(AppDockTests, TheBuiltWidgetKindsDrawTheirOwnCardsInTheDock) {
    AppWidgetKinds::registerAll();
    for (DockWidgetKind kind :
         {DockWidgetKind::clock, DockWidgetKind::calendar, DockWidgetKind::battery, DockWidgetKind::aiUsage})
        EXPECT_TRUE(WidgetRegistry::shared().hasCard(kind)) << rawValue(kind);
    for (auto popup : {WidgetPopupContent::Popup::battery, WidgetPopupContent::Popup::aiUsage})
        EXPECT_TRUE(WidgetPopupContent::shared().hasContent(popup));

    host = makeHost(false);
    model()->addWidget(DockWidgetKind::clock);
    settle();
    ASSERT_FALSE(model()->widgets.get().empty());
    const DockRootInputs in = host->rootInputs();
    ui::Inspector inspector(DockRootView(in), in.geo.size);
    for (const WidgetConfiguration& widget : model()->widgets.get()) {
        const std::string id = "widget:" + widget.id.uuidString();
        EXPECT_TRUE(inspector.find(ui::TestId{id})) << id;
        EXPECT_FALSE(inspector.find(ui::TestId{id + ".content"})) << "no stand-in title card for " << id;
    }
}

// Each second the dock asks its widget cards what they draw: a second that
// changes nothing on the clock's face leaves the bar alone; the next minute
// draws it again.
TEST_F(AppDockTests, ANewSecondDrawsTheDockAgainOnlyWhenAWidgetCardChanged) {
    AppWidgetKinds::registerAll();
    // A card whose face moves with the minute and tells nobody: the second's
    // look is what finds the change.
    WidgetRegistry::shared().registerCard(DockWidgetKind::notes, [](const WidgetCardContext&) {
        return ui::Text("minute " + std::to_string(int(MainQueue::shared().now().secondsSince1970 / 60)));
    });
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::notes);
    settle();
    ui::Scene& scene = sceneJustPastAMinute();
    host->widgetSecond();
    scene.update();
    for (int second = 1; second <= 5; ++second) {
        clock.advance(1);
        scene.update(); // whatever else the second brought
        host->widgetSecond();
        EXPECT_FALSE(scene.needsUpdate()) << "second " << second;
    }
    clock.advance(60);
    host->widgetSecond();
    EXPECT_TRUE(scene.needsUpdate()) << "a new minute on the clock's face";
    scene.update();
    host->widgetSecond();
    EXPECT_FALSE(scene.needsUpdate());

    // A suppressed dock looks at nothing (the cards' own timelines draw as they come).
    host->setSuppressed(true, false);
    scene.update();
    clock.advance(60);
    scene.update();
    host->widgetSecond();
    EXPECT_FALSE(scene.needsUpdate());
    AppWidgetKinds::registerAll();
}

// The second's look wakes the dock only while a card on the bar needs it: the
// clock, weather and AI usage cards announce their own changes.
TEST_F(AppDockTests, TheSecondsLookRunsOnlyWhileACardOnTheBarNeedsIt) {
    AppWidgetKinds::registerAll();
    host = makeHost(false);
    for (DockWidgetKind kind : {DockWidgetKind::clock, DockWidgetKind::weather, DockWidgetKind::aiUsage})
        model()->addWidget(kind);
    settle();
    ASSERT_FALSE(model()->widgets.get().empty());
    EXPECT_FALSE(host->looksAtCardsEverySecond());
    model()->addWidget(DockWidgetKind::notes);
    settle();
    EXPECT_TRUE(host->looksAtCardsEverySecond()) << "the notes card announces nothing";
    for (const WidgetConfiguration& widget : std::vector(model()->widgets.get()))
        if (widget.kind == DockWidgetKind::notes)
            model()->removeWidget(widget.id);
    settle();
    EXPECT_FALSE(host->looksAtCardsEverySecond());
}

// The system monitor samples while a card that shows its figures is on the bar.
TEST_F(AppDockTests, TheSystemMonitorSamplesOnlyWhileACardShowsItsFigures) {
    AppWidgetKinds::registerAll();
    host = makeHost(false);
    SystemMonitor& monitor = SystemMonitor::shared();
    const int before = monitor.watchers();
    model()->addWidget(DockWidgetKind::cpu);
    settle();
    ui::Scene& scene = host->panel().scene();
    scene.update();
    EXPECT_EQ(monitor.watchers(), before + 1);
    EXPECT_TRUE(monitor.isSampling());
    for (const WidgetConfiguration& widget : std::vector(model()->widgets.get()))
        if (widget.kind == DockWidgetKind::cpu)
            model()->removeWidget(widget.id);
    // The card leaves with the list's animation.
    for (int frame = 0; frame < 40; ++frame) {
        settle(0.05);
        scene.update();
        scene.advance(0.05);
    }
    EXPECT_EQ(monitor.watchers(), before);
    if (before == 0) {
        EXPECT_FALSE(monitor.isSampling());
    }
}

// The clock card notes what it reads and when its face changes: the dock draws
// it at the minute, at a change of its events or of the world clocks, and the
// second's look need not build it at all.
TEST_F(AppDockTests, TheClockCardIsDrawnAtItsOwnChangesWithoutTheSecondsLook) {
    AppWidgetKinds::registerAll();
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::clock);
    settle();
    ui::Scene& scene = sceneJustPastAMinute();
    scene.update();
    auto shows = [&](Date at) {
        return ui::Inspector(scene).find(ClockTime::hourAndMinute(at, TimeZone::current())).has_value();
    };
    EXPECT_TRUE(shows(MainQueue::shared().now()));
    for (int second = 1; second <= 5; ++second) {
        settle(1);
        host->widgetSecond();
        EXPECT_FALSE(scene.needsUpdate()) << "second " << second;
    }
    // The minute's turn wakes the dock by itself.
    settle(60 - std::fmod(MainQueue::shared().now().secondsSince1970, 60) + 0.01);
    EXPECT_TRUE(scene.needsUpdate()) << "a new minute on the clock's face";
    scene.update();
    EXPECT_TRUE(shows(MainQueue::shared().now()));

    ClockEventsStore::shared().didChange.emit();
    EXPECT_TRUE(scene.needsUpdate()) << "the clock's events changed";
    scene.update();
    UserDefaults::standard()->set(WidgetSettings::worldClockZones.name, std::string("Asia/Tokyo"));
    EXPECT_TRUE(scene.needsUpdate()) << "the world clocks changed";
    scene.update();
    UserDefaults::standard()->remove(WidgetSettings::worldClockZones.name);
    AppWidgetKinds::registerAll();
}

// A card is shown again from the last rebuild until something it read changes,
// its timeline's date comes, or it keeps view state: a magnifying sweep rebuilds
// the bar every frame, and building the cards was a fifth of each rebuild.
TEST_F(AppDockTests, AWidgetCardIsBuiltAgainOnlyWhenWhatItShowsCanHaveChanged) {
    AppWidgetKinds::registerAll();
    Published<int> value{1};
    int builds = 0;
    enum class Card { reads, timeline, keepsState } card = Card::reads;
    WidgetRegistry::shared().registerCard(DockWidgetKind::notes, [&](const WidgetCardContext&) {
        ++builds;
        switch (card) {
        case Card::reads: return ui::Text("value " + std::to_string(value.get()));
        case Card::timeline:
            return ui::TimelineView(ui::TimelineSchedule::every(60), [](double) { return ui::Text("minute"); });
        case Card::keepsState: return ui::Text(ui::State<int>::at("card.count", 7).value() == 7 ? "seven" : "?");
        }
        return ui::Text("");
    });
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::notes);
    settle();
    ui::Scene& scene = host->panel().scene();
    scene.update();
    auto rebuild = [&] {
        scene.invalidate();
        scene.update();
    };
    auto shows = [&](const std::string& text) { return ui::Inspector(scene).find(text).has_value(); };

    int before = builds;
    rebuild();
    EXPECT_EQ(builds, before) << "nothing it read changed";
    EXPECT_TRUE(shows("value 1"));
    value.set(2);
    EXPECT_TRUE(scene.needsUpdate()) << "a kept card's reads still redraw the dock";
    scene.update();
    EXPECT_EQ(builds, before + 1);
    EXPECT_TRUE(shows("value 2"));
    rebuild();
    EXPECT_EQ(builds, before + 1);

    // The second's look builds the cards anew, and a change it finds (the time)
    // builds them again for the bar.
    card = Card::timeline;
    host->widgetSecond();
    ASSERT_TRUE(scene.needsUpdate());
    scene.update();
    EXPECT_TRUE(shows("minute"));
    before = builds;
    rebuild();
    EXPECT_EQ(builds, before);
    // Its next minute wakes the dock, which builds it again (the seconds' looks
    // on the way build it too, but they change nothing).
    settle(60 - std::fmod(MainQueue::shared().now().secondsSince1970, 60) + 0.1);
    EXPECT_TRUE(scene.needsUpdate());
    before = builds;
    scene.update();
    EXPECT_EQ(builds, before + 1);

    card = Card::keepsState;
    host->widgetSecond();
    scene.update();
    EXPECT_TRUE(shows("seven"));
    before = builds;
    rebuild();
    EXPECT_EQ(builds, before + 1) << "a card with view state is built each time";
    EXPECT_TRUE(shows("seven"));
    AppWidgetKinds::registerAll();
}

// A write reaches the bar only through the settings it read: a kept card is
// built again after a write of one its build read (noted or not) or of the
// bar's look, the tiles' settings are read again after a write of one of
// theirs, and a write of any other key does neither.
TEST_F(AppDockTests, AWriteRedrawsTheBarOnlyThroughTheSettingsItRead) {
    AppWidgetKinds::registerAll();
    int builds = 0;
    WidgetRegistry::shared().registerCard(DockWidgetKind::notes, [&](const WidgetCardContext&) {
        ++builds;
        return ui::Text(WidgetSettings::useMetricUnits.get(*defaults) ? "metric" : "imperial");
    });
    WidgetSettings::useMetricUnits.set(*defaults, true);
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::notes);
    settle();
    ui::Scene& scene = host->panel().scene();
    scene.update();
    struct Case {
        const char* name;
        std::function<void()> write;
        bool cardBuilt;
        bool tilesRead;
        const char* shows;
    };
    const Case cases[] = {
        {"another key", [&] { ShellSettings::settingsTab.set(*defaults, "widgets"); }, false, false, "metric"},
        {"the card's setting", [&] { WidgetSettings::useMetricUnits.set(*defaults, false); }, true, false, "imperial"},
        {"a tile setting", [&] { DockSettings::showRunningDots.set(*defaults, false); }, false, true, "imperial"},
        {"the bar's look, which cards are drawn in", [&] { DockSettings::dockMaterial.set(*defaults, "solid"); }, true,
         false, "imperial"},
    };
    for (const Case& c : cases) {
        const int builtBefore = builds;
        const int readBefore = host->rootInputsSource().tileSettingsReads();
        c.write();
        settle();
        scene.update();
        (void)host->rootInputs();
        EXPECT_EQ(builds > builtBefore, c.cardBuilt) << c.name;
        EXPECT_EQ(host->rootInputsSource().tileSettingsReads() > readBefore, c.tilesRead) << c.name;
        EXPECT_TRUE(ui::Inspector(scene).find(c.shows).has_value()) << c.name;
    }
    AppWidgetKinds::registerAll();
}

// The second's look finds the card whose face moved with the time; the others
// stay as they were kept (a running timer's card ticks beside a still clock).
TEST_F(AppDockTests, ASecondThatChangesOneCardBuildsThatCardAlone) {
    AppWidgetKinds::registerAll();
    int ticking = 0, still = 0;
    WidgetRegistry::shared().registerCard(DockWidgetKind::notes, [&](const WidgetCardContext&) {
        ++ticking;
        return ui::Text(std::to_string(int(MainQueue::shared().now().secondsSince1970)));
    });
    WidgetRegistry::shared().registerCard(DockWidgetKind::clipboard, [&](const WidgetCardContext&) {
        ++still;
        return ui::Text("still");
    });
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::notes);
    model()->addWidget(DockWidgetKind::clipboard);
    settle();
    ui::Scene& scene = host->panel().scene();
    scene.update();
    host->widgetSecond();
    scene.update();
    for (int second = 1; second <= 3; ++second) {
        clock.advance(1);
        host->widgetSecond();
        EXPECT_TRUE(scene.needsUpdate()) << "second " << second;
        const int ticked = ticking, stood = still;
        scene.update();
        EXPECT_EQ(ticking, ticked + 1) << "second " << second;
        EXPECT_EQ(still, stood) << "second " << second;
    }
    AppWidgetKinds::registerAll();
}

// A card on a schedule of its own (a running timer's second) is drawn at its
// dates; the dock's look of the second, on a phase of its own, does not draw it
// once more.
TEST_F(AppDockTests, ACardOnItsOwnScheduleIsDrawnAtItsDatesAlone) {
    AppWidgetKinds::registerAll();
    const double phase = MainQueue::shared().now().secondsSince1970 + 0.5;
    WidgetRegistry::shared().registerCard(DockWidgetKind::notes, [phase](const WidgetCardContext&) {
        return ui::TimelineView(ui::TimelineSchedule::every(1, phase), [phase](double now) {
            return ui::Text("second " + std::to_string(static_cast<long long>(std::floor(now - phase))));
        });
    });
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::notes);
    settle();
    ui::Scene& scene = host->panel().scene();
    clock.advance(2); // past the new card's fade
    scene.update();
    // The card's dates fall half a second after the dock's own seconds, which
    // began with the host.
    for (int second = 0; second < 3; ++second) {
        const double since = std::fmod(MainQueue::shared().now().secondsSince1970 - phase + 10, 1.0);
        clock.advance(1.05 - since);
        scene.update(); // the card's date came and drew it
        clock.advance(0.6);
        EXPECT_FALSE(scene.needsUpdate()) << "the dock's look finds what the card's date drew, second " << second;
    }
    AppWidgetKinds::registerAll();
}

// "Add Widgets…" in the dock's menus opens the gallery over the screen's middle;
// a widget added there lands in the dock, and a second request closes it.
TEST_F(AppDockTests, TheDocksMenuOpensTheWidgetGallery) {
    AppWidgetKinds::registerAll();
    host = makeHost(false);
    AppWidgetGallery gallery(host->model(), [] { return Rect(0, 25, 1440, 875); });
    NotificationCenter::shared().post(DockSlotMenus::openWidgetGalleryNotification);
    ASSERT_TRUE(gallery.controller().isOpen());
    ASSERT_NE(gallery.window().panel(), nullptr);
    const Rect frame = gallery.window().panel()->frame();
    EXPECT_NEAR(frame.midX(), 720, 1);
    ASSERT_NE(gallery.window().state(), nullptr);
    ui::Inspector inspector(gallery.window().panel()->scene());
    EXPECT_TRUE(inspector.find("Widgets"));
    ASSERT_TRUE(ui::writePng(WidgetGalleryView(gallery.inputs(*gallery.window().state())), frame.size, 1,
                             artifact("DockWidgetGallery.png")));

    const std::size_t before = model()->widgets.get().size();
    gallery.window().state()->add(DockWidgetKind::clock, std::nullopt, WidgetSize::small);
    settle();
    EXPECT_EQ(model()->widgets.get().size(), before + 1);

    settle(WidgetGalleryController::reopenGuard + 0.1);
    NotificationCenter::shared().post(DockSlotMenus::openWidgetGalleryNotification);
    EXPECT_FALSE(gallery.controller().isOpen());

    // A press inside the gallery keeps it; one in another window closes it.
    settle(WidgetGalleryController::reopenGuard + 0.1);
    NotificationCenter::shared().post(DockSlotMenus::openWidgetGalleryNotification);
    ASSERT_TRUE(gallery.controller().isOpen());
    auto press = [](QWidget* target) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    press(gallery.window().panel());
    EXPECT_TRUE(gallery.controller().isOpen());
    press(&host->panel());
    EXPECT_FALSE(gallery.controller().isOpen());
}

// "Show All Windows" of an app's menu opens the window overview of that app.
TEST_F(AppDockTests, ShowAllWindowsOpensTheWindowOverviewOfTheApp) {
    SimulatedWorld::shared().setDisplays({Display{1, "Built-in Display", Rect(0, 0, 1440, 900), 2, true, true}});
    host = makeHost(false);
    RunningApplicationRef editor;
    const auto id = startEditorWithAWindow(editor);
    ASSERT_TRUE(editor);

    HarbexStatusMenu menu(DockProfileStore::shared(), {});
    AppMenuServices services(menu, host->overview());
    services.showAllWindows(editor);
    auto& overview = host->overview();
    EXPECT_EQ(overview.shownPID(), editor->processIdentifier());
    overview.close();
    settle(WindowOverviewController::fadeOut + 0.1);
    WindowServer::shared().remove(id);
}

// The overview lies on the screen that holds the dock (Qt's), above the dock,
// even where the simulated world's first display is another size.
TEST_F(AppDockTests, TheWindowOverviewOpensOnTheDocksScreen) {
    const Rect screen = screenGeometry();
    SimulatedWorld::shared().setDisplays(
        {Display{1, "Built-in Display", Rect(0, 0, screen.width() + 1000, screen.height()), 2, true, true}});
    host = makeHost(false);
    RunningApplicationRef editor;
    const auto id = startEditorWithAWindow(editor);
    ASSERT_TRUE(editor);

    auto& overview = host->overview();
    overview.show(editor);
    ASSERT_TRUE(overview.isVisible());
    const Rect frame = overview.panel().frame();
    EXPECT_DOUBLE_EQ(frame.minX(), screen.minX());
    EXPECT_DOUBLE_EQ(frame.width(), screen.width()) << "the dock's screen, not the world's wider display";
    EXPECT_LE(frame.maxY(), host->panel().frame().maxY() - host->state().metrics.get().iconSize) << "clear of the dock";
    overview.close();
    settle(WindowOverviewController::fadeOut + 0.1);
    WindowServer::shared().remove(id);
}

// A separator is the dock's size handle: dragging it away from the edge grows
// the icons by 0.75 point per point, towards the edge shrinks them down to the
// smallest size; a scroll over it resizes in one step. Elsewhere nothing resizes.
TEST_F(AppDockTests, DraggingOrScrollingOnASeparatorResizesTheDock) {
    host = makeHost(false);
    defaults->set("iconSize", 48.0);
    settle();
    auto separatorCentre = [&]() -> std::optional<Point> {
        const DockLayout& layout = host->feed().bar().layout();
        const auto slots = host->feed().bar().slots();
        for (std::size_t i = 0; i < slots.size() && i < layout.frames.size(); ++i) {
            if (slots[i].content.kind() != DockSlotContent::Kind::separator)
                continue;
            const Rect cell = host->flipped(host->popupAnchor(layout.frames[i].start, layout.frames[i].length));
            return Point{cell.midX(), cell.midY()};
        }
        return std::nullopt;
    };
    const auto handle = separatorCentre();
    ASSERT_TRUE(handle) << "the default dock has a separator";

    ui::simulatedPointer().press(ui::leftButton); // a resize drag holds the button
    ASSERT_TRUE(host->beginResize(*handle));
    EXPECT_TRUE(host->isResizing());
    host->resizeTo({handle->x, handle->y - 40});
    EXPECT_DOUBLE_EQ(defaults->doubleValue("iconSize"), 78);
    host->resizeTo({handle->x, handle->y + 100});
    EXPECT_DOUBLE_EQ(defaults->doubleValue("iconSize"), 24) << "never below the smallest size";
    host->endResize();
    ui::simulatedPointer().release(ui::leftButton);
    EXPECT_FALSE(host->isResizing());
    host->resizeTo({handle->x, handle->y - 40});
    EXPECT_DOUBLE_EQ(defaults->doubleValue("iconSize"), 24) << "a move after the release does nothing";

    defaults->set("iconSize", 48.0);
    settle();
    const auto again = separatorCentre();
    ASSERT_TRUE(again);
    EXPECT_TRUE(host->scrollResize(*again, 0, 1, false));
    EXPECT_NE(defaults->doubleValue("iconSize"), 48);

    // Three wheel notches down in quick succession over the separator: 2 points each.
    defaults->set("iconSize", 91.0);
    settle(1);
    const auto start = separatorCentre();
    ASSERT_TRUE(start);
    ui::simulatedPointer().move(*start);
    host->pointerDidMove();
    const Rect frame = host->panel().frame();
    for (int notch = 0; notch < 3; ++notch) {
        QWheelEvent event(QPointF(start->x - frame.minX(), start->y - frame.minY()), QPointF(start->x, start->y),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&host->panel(), &event);
        settle(0.08);
    }
    EXPECT_DOUBLE_EQ(defaults->doubleValue("iconSize"), 85) << "each notch counts";
    settle(1); // the burst is over

    const DockLayout& layout = host->feed().bar().layout();
    const Rect beyond = host->flipped(host->popupAnchor(layout.barEnd + 4, 2));
    EXPECT_FALSE(host->beginResize({beyond.midX(), beyond.midY()}));
    EXPECT_FALSE(host->scrollResize({beyond.midX(), beyond.midY()}, 0, 1, false));
}

// A card's fade lives as long as the card: removing widgets lets theirs go.
TEST_F(AppDockTests, RemovedWidgetsTakeTheirCardFadesWithThem) {
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::clock);
    model()->addWidget(DockWidgetKind::battery);
    settle();
    const DockRootInputs in = host->rootInputs();
    ui::Inspector drawn(DockRootView(in), in.geo.size);
    ASSERT_GE(model()->widgets.get().size(), 2u);
    EXPECT_EQ(host->tileFades().count(), model()->widgets.get().size()) << "one fade per card drawn";

    while (!model()->widgets.get().empty()) {
        model()->removeWidget(model()->widgets.get().front().id);
        settle();
        EXPECT_EQ(host->tileFades().count(), model()->widgets.get().size());
    }
}

// A click on a widget's card opens its popup beside the tile and settles the
// dock; a second click closes it.
TEST_F(AppDockTests, AClickOnAWidgetCardOpensItsPopup) {
    AppWidgetKinds::registerAll();
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::clock);
    settle();
    ASSERT_FALSE(model()->widgets.get().empty());
    const WidgetConfiguration widget = model()->widgets.get().back();
    const DockRootInputs in = host->rootInputs();
    ui::Inspector inspector(DockRootView(in), in.geo.size);
    inspector.tap(inspector.get(ui::TestId{"widget:" + widget.id.uuidString()}));
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return host->widgetPopups() && host->widgetPopups()->shownID() == widget.id;
    }));
    EXPECT_TRUE(host->state().popupVisible.get());

    host->toggleWidgetPopup(widget);
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return !host->widgetPopups()->shownID();
    }));
    settle(1);
    EXPECT_FALSE(host->state().popupVisible.get());
}

// A right click on a tile opens that tile's menu beside it, and on the bar
// outside the tiles the bar's menu; while one is open the dock stays settled.
TEST_F(AppDockTests, ARightClickOpensTheTilesMenuOrTheBarsMenu) {
    host = makeHost(false);
    DockMenuPresenter& presenter = DockMenuPresenter::shared();
    const std::optional<DockSlot> app = firstAppSlot(*host);
    ASSERT_TRUE(app);
    const Rect tile = host->flipped(*host->popupAnchor(app->id));
    const Point onTile{tile.midX(), tile.midY()};
    ASSERT_TRUE(host->slotAt(onTile));
    EXPECT_EQ(host->slotAt(onTile)->id, app->id);

    ASSERT_TRUE(host->showMenu(onTile));
    EXPECT_TRUE(presenter.isOpen.get());
    EXPECT_TRUE(host->state().popupVisible.get()) << "the dock settles while the menu is open";
    ASSERT_NE(presenter.window(0), nullptr);
    const Rect menu = presenter.window(0)->frame();
    EXPECT_LE(menu.maxY(), tile.minY()) << "the menu of a bottom dock opens above the tile";

    presenter.close();
    settle(0.5);
    EXPECT_FALSE(presenter.isOpen.get());
    EXPECT_FALSE(host->state().popupVisible.get());

    // Beyond the last tile, still over the panel: the bar's own menu.
    const DockLayout& layout = host->feed().bar().layout();
    const Rect bar = host->flipped(host->popupAnchor(layout.barEnd + 4, 2));
    const Point offTiles{bar.midX(), bar.midY()};
    EXPECT_FALSE(host->slotAt(offTiles));
    ASSERT_TRUE(host->showMenu(offTiles));
    EXPECT_TRUE(presenter.isOpen.get());
    host->setSuppressed(true, false);
    settle(0.5);
    EXPECT_FALSE(presenter.isOpen.get()) << "the menu goes with the dock";
}

// The folder popups' file pictures come from the widgets' thumbnail cache:
// a picture answers once when it arrives; a file without one never answers.
TEST_F(AppDockTests, FolderPicturesComeFromTheSharedThumbnails) {
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(QColor(30, 120, 220));
    const std::string photoPath = root + "/photo.png";
    ASSERT_TRUE(photo.save(QString::fromStdString(photoPath)));
    FileThumbnails thumbnails(std::make_shared<FileThumbnailMaker>());
    SharedFileThumbnailSource source(thumbnails);

    int answers = 0;
    std::shared_ptr<const ui::EncodedImage> picture;
    source.thumbnail(photoPath, 40, [&](std::shared_ptr<const ui::EncodedImage> image) {
        ++answers;
        picture = std::move(image);
    });
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return answers > 0;
    }));
    EXPECT_NE(picture, nullptr);
    settle(0.1);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(source.pendingCount(), 0u) << "the wait ends with its answer";

    // Known now: answered at once.
    source.thumbnail(photoPath, 40, [&](std::shared_ptr<const ui::EncodedImage> image) {
        ++answers;
        EXPECT_NE(image, nullptr);
    });
    EXPECT_EQ(answers, 2);
}

// A click on a folder tile opens its popup beside the tile and marks the tile;
// a second click closes it.
TEST_F(AppDockTests, AClickOnAFolderTileOpensItsPopup) {
    host = makeHost(false);
    const std::string folder = root + "/Stuff";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/note.txt") << "hello";
    model()->addFinderFolder(folder, std::nullopt);
    settle();
    std::optional<DizeDoem> tile;
    for (const DizeDoem& item : model()->items.get())
        if (item.kind == DizeDoem::Kind::folder)
            tile = item;
    ASSERT_TRUE(tile);
    host->applySettings();
    model()->open(*tile);
    ASSERT_NE(host->folderPopups(), nullptr);
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return host->folderPopups()->isOpen();
    }));
    EXPECT_EQ(host->state().openTileID.get(), tile->id);
    EXPECT_TRUE(host->state().popupVisible.get());

    settle(1);
    model()->open(*tile);
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return !host->folderPopups()->isOpen();
    }));
    settle(1);
    EXPECT_FALSE(host->state().popupVisible.get());
    EXPECT_EQ(host->state().openTileID.get(), std::nullopt);
}

// Files dropped on the Trash play the shredder over its tile; when it ends the
// Trash counts again.
TEST_F(AppDockTests, TheShredderPlaysOverTheTrashAndEndsTheShredding) {
    host = makeHost(false);
    TrashShred shred;
    shred.icons.push_back(model()->trash.icon(false));
    shred.count = 1;
    model()->shredding = true;
    model()->trashShreds.emit(shred);
    ASSERT_TRUE(host->shredder().current());
    const Rect trash = host->flipped(*host->popupAnchor(std::string("trash")));
    const Rect overlay = host->shredder().current()->frame;
    EXPECT_LE(overlay.minX(), trash.minX());
    EXPECT_GE(overlay.maxX(), trash.maxX());
    EXPECT_TRUE(model()->shredding.get());
    settle(TrashShredder::length + 0.2);
    EXPECT_FALSE(model()->shredding.get());
}

// The menu is made each time it opens, from the profiles of that moment.
TEST_F(AppDockTests, TheStatusMenuIsRebuiltOnEachOpening) {
    ui::RecordingStatusItem* item = nullptr;
    ui::Services::shared().setStatusItemFactory([&] {
        auto made = std::make_unique<ui::RecordingStatusItem>();
        item = made.get();
        return made;
    });
    auto& store = DockProfileStore::shared();
    std::vector<UUID> switched;
    HarbexStatusMenu menu(store, {});
    menu.actions.switchProfile = [&](const UUID& id) { switched.push_back(id); };
    menu.start();
    menu.start();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->symbol(), HarbexStatusMenu::symbol);

    auto titles = [] {
        std::vector<std::string> list;
        for (const auto& row : ui::recordedMenus().lastMenu())
            list.push_back(row.isSeparator ? "—" : row.title);
        return list;
    };
    item->click();
    const std::string first = store.active().name;
    EXPECT_EQ(titles(), (std::vector<std::string>{"Profiles", first, "New Profile", "Edit “" + first + "”…",
                                                  "Profile Settings…", "—", "Settings…", "—", "About", "Quit"}));
    EXPECT_EQ(ui::recordedMenus().lastMenu()[1].state, ui::MenuItemState::on);
    EXPECT_EQ(ui::recordedMenus().lastMenu()[1].keyEquivalent, "1");

    // A new profile, renamed and made active, shows the next time it opens.
    auto copy = store.duplicate(store.activeID.get());
    ASSERT_TRUE(copy);
    copy->name = "Writing";
    store.update(*copy);
    store.activate(copy->id);
    item->click();
    const auto rows = ui::recordedMenus().lastMenu();
    EXPECT_EQ(menu.buildCount(), 2);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[2].title, "Writing");
    EXPECT_EQ(rows[2].state, ui::MenuItemState::on);
    EXPECT_EQ(rows[1].state, ui::MenuItemState::off);
    EXPECT_EQ(rows[2].keyEquivalent, "2");
    EXPECT_EQ(titles()[4], "Edit “Writing”…");
    // Each profile's dot is drawn in its colour, in the bar's "Harbex" submenu too.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[1 + i].imageColor, DockTint::profileColor(store.profiles.get()[i].color)) << i;
        EXPECT_EQ(DockSlotMenus::fromMenuItems(rows)[1 + i].imageColor, rows[1 + i].imageColor) << i;
    }
    EXPECT_TRUE(ui::recordedMenus().choose(store.profiles.get()[0].name));
    EXPECT_EQ(switched, std::vector<UUID>{store.profiles.get()[0].id});
}

// "Settings…" opens the settings window on its General page, whatever page
// it showed last; the other rows open theirs.
TEST_F(AppDockTests, TheMenusSettingsRowsOpenTheSettingsWindowOnTheirPage) {
    ui::RecordingStatusItem* item = nullptr;
    ui::Services::shared().setStatusItemFactory([&] {
        auto made = std::make_unique<ui::RecordingStatusItem>();
        item = made.get();
        return made;
    });
    AppSettingsWindow::install([]() -> DockModel* { return nullptr; });
    HarbexStatusMenu menu(DockProfileStore::shared(), {});
    menu.actions.showSettings = AppSettingsWindow::open;
    menu.start();
    ASSERT_NE(item, nullptr);
    defaults->set("settingsTab", "ai");

    struct Case {
        const char* row;
        const char* page;
    };
    for (const Case& c :
         {Case{"Settings…", "general"}, Case{"Profile Settings…", "profiles"}, Case{"About", "about"}}) {
        SCOPED_TRACE(c.row);
        EXPECT_FALSE(SettingsWindowController::isOpen());
        item->click();
        ASSERT_TRUE(ui::recordedMenus().choose(c.row));
        EXPECT_TRUE(SettingsWindowController::isOpen());
        EXPECT_EQ(defaults->string("settingsTab"), c.page);
        SettingsWindowController::close();
    }

    // The dock's own menus set their page and go through the same window.
    defaults->set("settingsTab", "dock");
    SettingsWindow::show();
    EXPECT_TRUE(SettingsWindowController::isOpen());
    ASSERT_TRUE(ui::writePng(SettingsWindowController::body(), {760, 560}, 1, artifact("SettingsFromTheMenu.png")));
    SettingsWindowController::close();

    // Every page of the list is the page itself, none a stand-in.
    for (const char* page : {"general", "dock", "tilegrove", "items", "profiles", "widgets", "functions", "menuBar",
                             "permissions", "about"}) {
        SCOPED_TRACE(page);
        AppSettingsWindow::open(page);
        ui::Inspector inspector(SettingsWindowController::body(), {760, 560});
        EXPECT_FALSE(inspector.find(ui::TestId{std::string("settings.placeholder.") + page}));
        SettingsWindowController::close();
    }
    SettingsWindow::setPresenter({});
}

// The AI-usage card draws in the content size the dock gives it, whatever the
// icon-size setting says: it was drawn wider than its slot and cut at both edges.
TEST_F(AppDockTests, TheAIUsageCardFitsTheSizeItIsGiven) {
    AppWidgetKinds::registerAll();
    defaults->set("iconSize", 96.0);
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::aiUsage;
    configuration.size = WidgetSize::medium;
    const Size given{118, 44};
    const WidgetCardContext context{configuration, std::nullopt, given};
    ui::Inspector inspector(WidgetRegistry::shared().content(context), given);
    const auto card = inspector.find(ui::TestId{"aiUsage.widget"});
    ASSERT_TRUE(card);
    EXPECT_NEAR(inspector.frame(*card).size.width, given.width, 0.5);
    EXPECT_NEAR(inspector.frame(*card).size.height, given.height, 0.5);
}

// Scrolling over the AI-usage card in the dock pages through its providers
// through the card's event catcher: a burst of wheel notches turns one page
// (up is the next one), a pause lets the next burst turn another, a swipe
// turns one page however long it goes on, and every event shows the page dots.
TEST_F(AppDockTests, ScrollingOverTheAIUsageCardTurnsOnePagePerBurstAndShowsTheDots) {
    AppWidgetKinds::registerAll();
    AIUsageStore& store = AIUsageStore::shared();
    store.claude = ClaudeUsage{};
    store.codex = CodexUsage{};
    store.antigravity = AgentActivity{};
    AIUsageWidgetNavigator& navigator = AIUsageWidgetNavigator::shared();
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::aiUsage);
    settle();
    ui::Scene& scene = host->panel().scene();
    scene.update();
    scene.advance(1); // the new card's arrival
    settle(1);
    ASSERT_EQ(navigator.pageCount(), 3) << "Claude, Codex and Antigravity";
    std::optional<DockSlot> card;
    for (const DockSlot& slot : host->feed().bar().slots())
        if (const WidgetConfiguration* widget = slot.content.widget();
            widget && widget->kind == DockWidgetKind::aiUsage)
            card = slot;
    ASSERT_TRUE(card);
    const Rect tile = host->flipped(*host->popupAnchor(card->id));
    const Point at{tile.midX(), tile.midY()};
    ui::simulatedPointer().move(at);
    host->pointerDidMove();
    settle();
    scene.update();

    const Rect frame = host->panel().frame();
    auto wheel = [&](QPoint angle, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent event(QPointF(at.x - frame.minX(), at.y - frame.minY()), QPointF(at.x, at.y), pixels, angle,
                          Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(&host->panel(), &event);
    };
    const int first = navigator.selection.get();
    auto page = [&](int turned) { return ((first + turned) % 3 + 3) % 3; };
    EXPECT_FALSE(navigator.showsDots.get());

    wheel({0, 120}); // a notch up
    EXPECT_EQ(navigator.selection.get(), page(1));
    EXPECT_TRUE(navigator.showsDots.get());
    for (int notch = 0; notch < 4; ++notch) {
        settle(0.1);
        wheel({0, 120});
    }
    EXPECT_EQ(navigator.selection.get(), page(1)) << "one burst, one page";
    settle(0.3);
    wheel({0, -120}); // after a pause, a notch down
    EXPECT_EQ(navigator.selection.get(), page(0));

    settle(0.5);
    wheel({}, {}, Qt::ScrollBegin);
    for (int move = 0; move < 20; ++move) {
        settle(1.0 / 60);
        wheel({}, {0, 30}, Qt::ScrollUpdate);
    }
    wheel({}, {}, Qt::ScrollEnd);
    for (int glide = 0; glide < 10; ++glide) {
        settle(1.0 / 60);
        wheel({}, {0, 40}, Qt::ScrollMomentum);
    }
    EXPECT_EQ(navigator.selection.get(), page(1)) << "a swipe and its glide turn one page";
    EXPECT_TRUE(navigator.showsDots.get());
    const DockRootInputs in = host->rootInputs();
    ASSERT_TRUE(ui::writePng(DockRootView(in), in.geo.size, 2, artifact("DockAIUsageCardPaged.png")));
    settle(AIUsageWidgetNavigator::dotsVisibleFor + 0.1);
    EXPECT_FALSE(navigator.showsDots.get()) << "the dots go after the last scroll";
    AIUsageStore::resetShared();
}

} // namespace harbex::testing

namespace harbex::testing {

// Widgets drawn a size smaller so that the bar fits the screen are recorded as the dock shows
// them, and the widget's "Size" menu says so under its own, still ticked, size.
TEST_F(AppDockTests, AWidgetDrawnSmallerToMakeRoomSaysSoInItsMenu) {
    host = makeHost(false);
    for (int i = 0; i < 4; ++i)
        model()->addWidget(DockWidgetKind::clock, WidgetSize::large);
    settle(1);
    host->applySettings();
    settle(1);
    const auto& widgets = model()->widgets.get();
    ASSERT_GE(widgets.size(), 4u);
    const auto& shown = WidgetSizes::shown();
    std::optional<WidgetConfiguration> shrunk;
    for (const WidgetConfiguration& widget : widgets) {
        ASSERT_TRUE(shown.contains(widget.id)) << "every widget's shown size is recorded";
        if (shown.at(widget.id) != widget.size && !shrunk)
            shrunk = widget;
    }
    ASSERT_TRUE(shrunk) << "four large cards don't fit the screen: one is drawn smaller";
    EXPECT_EQ(host->state().metrics.get().widgetSizes.at(shrunk->id), shown.at(shrunk->id));

    BareSlotMenuLink link;
    DockSlotMenus menus(*model(), *workspace, link);
    const DockMenu menu = menus.widgetMenu(*shrunk);
    const auto size =
        std::find_if(menu.begin(), menu.end(), [](const DockMenuItem& item) { return item.title == "Size"; });
    ASSERT_NE(size, menu.end());
    const std::string note = "Shown " + std::string(rawValue(shown.at(shrunk->id))) + " to make room";
    EXPECT_TRUE(std::any_of(size->submenu.begin(), size->submenu.end(), [&](const DockMenuItem& item) {
        return item.title == note && !item.enabled;
    })) << note;
    std::string own(rawValue(shrunk->size));
    own[0] = char(std::toupper(own[0]));
    EXPECT_TRUE(std::any_of(size->submenu.begin(), size->submenu.end(), [&](const DockMenuItem& item) {
        return item.title == own && item.state == DockMenuItemState::on;
    })) << "the configured size stays ticked";
}

} // namespace harbex::testing

namespace harbex::testing {

namespace {

// One frame of a resizing widget, as the dock presents it.
struct ResizeFrame {
    double bar = 0;            // the glass's length along the bar
    double card = 0;           // the card's length as drawn
    double cardOpacity = 0;    // the card with its background (0: not drawn)
    double contentOpacity = 0; // what the card shows on it
};

double opacityOf(const ui::LayoutNode& root, const std::string& key) {
    double opacity = 1;
    for (const ui::LayoutNode* on : ui::pathTo(root, key))
        opacity *= on->node->decoration.opacity * on->animatedOpacity;
    return opacity;
}

// The seconds from the change to the first frame that meets `when` (none: no frame did).
std::optional<double> firstAt(const std::vector<ResizeFrame>& frames,
                              const std::function<bool(const ResizeFrame&)>& when) {
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (when(frames[i]))
            return double(i + 1) / 60;
    return std::nullopt;
}

} // namespace

// A widget made larger from its menu: the frames and the glass move to their new places
// over 0.45 s with an ease in and out, the card stays on the bar throughout, and its
// content fades out (0.12 s), waits unseen for the new layout (0.45 s from the change)
// and fades in (0.2 s).
TEST_F(AppDockTests, AResizedWidgetGlidesToItsNewSizeAndItsContentFadesThroughTheSwitch) {
    AppWidgetKinds::registerAll();
    WidgetRegistry::shared().registerCard(DockWidgetKind::notes,
                                          [](const WidgetCardContext&) { return ui::Text("Notes card"); });
    defaults->set("iconSize", 32.0); // room on the screen for the larger card
    host = makeHost(false);
    model()->addWidget(DockWidgetKind::notes, WidgetSize::small);
    ui::Scene& scene = host->panel().scene();
    // The queue's clock and the frame clock run together, a frame at a time, as on screen.
    auto frameGoesBy = [&] {
        settle(1.0 / 60);
        scene.advance(1.0 / 60);
    };
    for (int i = 0; i < 120; ++i)
        frameGoesBy();
    ASSERT_FALSE(model()->widgets.get().empty());
    const WidgetConfiguration widget = model()->widgets.get().back();
    ASSERT_EQ(widget.kind, DockWidgetKind::notes);
    auto look = [&] {
        ui::Inspector inspector(scene);
        const ui::LayoutNode& root = scene.presentation();
        ResizeFrame seen;
        if (const auto bar = inspector.find(ui::TestId{"dock.bar"}))
            seen.bar = inspector.frame(*bar).width();
        if (const auto cell = inspector.find(ui::TestId{"slot:" + widget.id.uuidString()}))
            seen.card = ui::drawnFrame(ui::pathTo(root, cell->key)).width();
        if (const auto card = inspector.find(ui::TestId{"widget.card." + widget.id.uuidString()}))
            seen.cardOpacity = opacityOf(root, card->key);
        if (const auto content = inspector.find(std::string("Notes card")))
            seen.contentOpacity = opacityOf(root, content->key);
        return seen;
    };
    const ResizeFrame before = look();
    ASSERT_GT(before.card, 0);
    ASSERT_DOUBLE_EQ(before.cardOpacity, 1);
    ASSERT_DOUBLE_EQ(before.contentOpacity, 1);

    WidgetConfiguration larger = widget;
    larger.size = WidgetSize::medium;
    larger.sizedAt = MainQueue::shared().now();
    model()->updateWidget(larger);
    std::vector<ResizeFrame> frames;
    for (int i = 0; i < 60; ++i) {
        frameGoesBy();
        frames.push_back(look());
    }
    const ResizeFrame last = frames.back();
    const double grown = last.bar - before.bar;
    ASSERT_GT(grown, 20) << "the bar is longer by the card's growth";
    EXPECT_NEAR(last.card - before.card, grown, 2);

    // The frames: an ease in and out over 0.45 s, the glass and the card together.
    auto progress = [&](double seconds, double ResizeFrame::*length) {
        const ResizeFrame& at = frames[std::size_t(std::lround(seconds * 60)) - 1];
        return (at.*length - before.*length) / (last.*length - before.*length);
    };
    for (double ResizeFrame::*length : {&ResizeFrame::bar, &ResizeFrame::card}) {
        const char* what = length == &ResizeFrame::bar ? "the glass" : "the card";
        EXPECT_LT(progress(1.0 / 60, length), 0.05) << what << " does not jump";
        EXPECT_LT(progress(0.1, length), 0.2) << what << " starts slowly";
        EXPECT_NEAR(progress(0.225, length), 0.5, 0.1) << what << " is half way half way through";
        EXPECT_GT(progress(0.35, length), 0.8) << what;
        EXPECT_LT(progress(0.4, length), 0.995) << what << " still moving at 0.4 s";
        EXPECT_NEAR(progress(0.5, length), 1, 0.001) << what << " there by 0.45 s";
    }

    // The card is never blank: its background stays whole while the content fades.
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_DOUBLE_EQ(frames[i].cardOpacity, 1) << "frame " << i + 1;
    EXPECT_GT(frames[0].contentOpacity, 0.5) << "the content fades rather than vanishing";
    const auto out = firstAt(frames, [](const ResizeFrame& f) { return f.contentOpacity < 0.01; });
    ASSERT_TRUE(out) << "the content fades out";
    EXPECT_NEAR(*out, 0.12, 1.5 / 60);
    // The seconds to the first frame after `from` seconds that meets `when`.
    auto after = [&](double from, const std::function<bool(const ResizeFrame&)>& when) -> std::optional<double> {
        const std::vector<ResizeFrame> later(frames.begin() + std::lround(from * 60), frames.end());
        const auto at = firstAt(later, when);
        return at ? std::optional<double>(*at + from) : std::nullopt;
    };
    const auto back = after(*out, [](const ResizeFrame& f) { return f.contentOpacity > 0.02; });
    ASSERT_TRUE(back) << "the content comes back";
    for (long i = std::lround(*out * 60); i < std::lround(*back * 60) - 1; ++i)
        EXPECT_LT(frames[std::size_t(i)].contentOpacity, 0.01) << "held unseen, frame " << i + 1;
    EXPECT_GE(*back, 0.45) << "the new layout comes in once the hold is over";
    EXPECT_LE(*back, 0.45 + 3.0 / 60);
    const auto whole = after(*back - 1.0 / 60, [](const ResizeFrame& f) { return f.contentOpacity > 0.999; });
    ASSERT_TRUE(whole);
    EXPECT_NEAR(*whole, 0.45 + 0.2, 1.5 / 60) << "and fades in over 0.2 s";
    EXPECT_DOUBLE_EQ(last.contentOpacity, 1);
}

} // namespace harbex::testing
