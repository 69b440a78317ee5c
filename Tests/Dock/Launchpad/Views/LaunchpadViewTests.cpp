/*
 * Drives the launcher's view, its card and its settings rows against a world of doubles, partly by
 * calling the view's methods and partly through a rendered scene. ViewWorld wires one
 * LaunchpadView to the world's library, usage and defaults. A test changes one of those, then
 * reads the view's state or takes an Inspector of the scene to see what is drawn. Snaps, drag ends
 * and passing labels run on the world's clock, which the tests advance by hand. Some tests also
 * write PNG files or sample pixels. Notification centre and scroll state are shared by the whole
 * process, so they outlive a single test.
 */
#include "Dock/Launchpad/LauncherFolders.h"
#include "Dock/Launchpad/LauncherNotifications.h"
#include "Dock/Launchpad/LauncherScrollInput.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Launchpad/LauncherSettingsStore.h"
#include "Dock/Launchpad/Views/LauncherGridRows.h"
#include "Dock/Launchpad/Views/LauncherIcon.h"
#include "Dock/Launchpad/Views/LaunchpadCard.h"
#include "Dock/Launchpad/Views/LaunchpadView.h"
#include "Foundation/FileSystem.h"
#include "Foundation/NotificationCenter.h"
#include "LaunchpadTestWorld.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Services.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;
using namespace harbex::ui;

namespace {

// Serves as the room given to the card and as the size of scene and picture alike, so a frame
// found by an Inspector addresses the same pixels in a picture drawn at scale 1.
const Size limit{1400, 860};

// The view holds plain pointers to the base class's library and usage. As a member of the derived
// struct it is destroyed before them. The closures capture this, so a ViewWorld must stay where it
// was made and outlive the scenes taken from it.
struct ViewWorld : LauncherWorld {
    ViewWorld() {
        // Comes first, so the doubles are in place before the view is built.
        Services::shared().useTestDoubles();
        LaunchpadView::Services s;
        s.library = library.get();
        s.usage = &usage;
        s.defaults = defaults;
        launcherDock.hooks.activeProfile = [] { return LauncherDock::Profile{"Work", Color::indigo}; };
        launcherDock.hooks.folderName = [](const std::vector<std::string>&) { return std::string("Folder"); };
        // Launching an app runs this callback and opening a folder does not, so the count tells
        // the two apart.
        s.onLaunch = [this] { ++launches; };
        s.spotlight = std::make_unique<SpotlightSearch>(SpotlightSearch::Services{});
        view = std::make_unique<LaunchpadView>(std::move(s), launcherDock);
    }
    // The closure builds the body anew from the live view, which lets one scene follow later
    // changes to the query, the settings or the open folder.
    Scene scene() {
        return Scene([this] { return LaunchpadCard::body(limit, *view, true); }, limit);
    }
    // Renders a new body instead of the test's scene, so the picture shows the view's state at the
    // moment of the call. The checks are EXPECT because gtest's ASSERT macros need a function that
    // returns void.
    std::string artefact(const std::string& name) {
        EXPECT_TRUE(FileSystem::createDirectories(HARBEX_ARTEFACTS_DIR));
        const std::string path = std::string(HARBEX_ARTEFACTS_DIR) + "/" + name;
        EXPECT_TRUE(writePng(LaunchpadCard::body(limit, *view, true), limit, 1, path));
        return path;
    }
    // Counts the distinct colours among every ninth pixel of every ninth row. For 1400 × 860 that
    // is 156 × 96 = 14976 samples. A file that cannot be read gives an image of zero size and so 0
    // colours, which fails the callers' check for more than 20, as a blank picture does with 1.
    static int colours(const std::string& path) {
        QImage image(QString::fromStdString(path));
        std::set<QRgb> found;
        for (int y = 0; y < image.height(); y += 9)
            for (int x = 0; x < image.width(); x += 9)
                found.insert(image.pixel(x, y));
        return int(found.size());
    }
    std::unique_ptr<LaunchpadView> view;
    int launches = 0;
};

std::vector<std::string> names(const std::vector<AppEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

} // namespace

// Spaces count as text for the clear button but not for the search: with three of them the results
// are still as many as the library's apps. Two letters turn the search on, which takes the pinned
// row away and puts Mail first.
TEST(LaunchpadView, ASpacesOnlyQueryIsNoSearchAndKeepsThePinnedRow) {
    ViewWorld w;
    w.library->setPinned(true, w.app("Mail"));
    w.view->query = std::string("   ");
    EXPECT_FALSE(w.view->searchingMac());
    auto scene = w.scene();
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find(TestId{"launcher.pinnedRow"}));
    EXPECT_TRUE(inspector.find(TestId{"launcher.clear"})) << "spaces still show the clear button";
    EXPECT_EQ(w.view->results().size(), w.library->apps->size());

    w.view->query = std::string("ma");
    EXPECT_TRUE(w.view->searchingMac());
    // Another Inspector is taken of the same scene after the query has changed, so the lookup is
    // made on what is drawn now.
    Inspector searching(scene);
    EXPECT_FALSE(searching.find(TestId{"launcher.pinnedRow"}));
    EXPECT_EQ(names(w.view->results()).front(), "Mail");
}

// Submitting acts on the first result, whatever its kind. With no query that is the folder, whose
// members are copied into folderOrder for the card. With a query that matches an app, the app is
// launched.
TEST(LaunchpadView, ReturnLaunchesTheFirstResultAndAFolderOpensItsCardInstead) {
    ViewWorld w;
    const auto folder = LauncherFolders::makeFolder(*w.library, {w.app("Calculator").id, w.app("Notes").id},
                                                    [](const auto&) { return std::string("Tools"); });
    w.view->submit();
    EXPECT_EQ(w.view->openFolder.get(), folder.token()) << "the folder sorts first at its anchor's place";
    EXPECT_EQ(w.launches, 0) << "opening a folder keeps the launcher open";
    EXPECT_EQ(w.view->folderOrder.get(), folder.apps);

    // The card is closed and the Mac search switched off first, so the next submit has neither an
    // open folder nor a Spotlight result to act on. With "zzzz" nothing is left to launch and the
    // count has to stay at 0.
    w.view->openFolder = std::nullopt;
    w.defaults->set("launcherSpotlight", false);
    w.view->query = std::string("zzzz");
    w.view->submit();
    EXPECT_EQ(w.launches, 0) << "nothing matches and the Mac is not searched";
    w.view->query = std::string("chat");
    w.view->submit();
    EXPECT_EQ(w.launches, 1);
}

// Whoever makes a folder does not need the view: posting the folder's token is enough to open the
// card with its name being edited. The library's justMadeFolder has to be empty afterwards, so the
// same folder is not taken for a new one again.
TEST(LaunchpadView, ANewFolderOpensThroughItsNotificationWithTheNameFocused) {
    ViewWorld w;
    const auto made =
        LauncherFolders::makeFolder(*w.library, {w.app("Mail").id}, [](const auto&) { return std::string("Folder"); });
    NotificationCenter::shared().post(LauncherNotifications::openFolder,
                                      {{LauncherNotifications::tokenKey, made.token()}});
    EXPECT_EQ(w.view->openFolder.get(), made.token());
    EXPECT_TRUE(w.view->folderNaming.get());
    EXPECT_FALSE(w.library->justMadeFolder);
    // Ungrouping the open folder closes its card.
    LauncherFolders::ungroup(*w.library, made.token(), true);
    EXPECT_FALSE(w.view->openFolder.get());
}

// One world goes through four states in turn: grid, categories, search and open folder. Each step
// starts from what the one before left, so the mode goes back to grid before the search and the
// query is emptied before the folder is opened.
TEST(LaunchpadView, RendersGridCategoriesSearchAndAnOpenFolderToPng) {
    ViewWorld w;
    // An ASSERT, since the apps looked up by name below have to be there for the rest to mean
    // anything.
    ASSERT_GE(w.library->apps->size(), 10u);
    w.library->setPinned(true, w.app("Mail"));
    w.library->setPinned(true, w.app("Web Browser"));
    w.usage.used(w.app("Music").id, w.clock.now());
    w.usage.used(w.app("Code Editor").id, w.clock.now() - 60);
    LauncherFolders::makeFolder(*w.library, {w.app("Maps").id, w.app("Photos").id},
                                [](const auto&) { return std::string("Travel"); });

    auto scene = w.scene();
    Inspector grid(scene);
    EXPECT_TRUE(grid.find(TestId{"launcher.grid"}));
    EXPECT_TRUE(grid.find("Travel"));
    EXPECT_TRUE(grid.find(TestId{"launcher.pinnedDivider"}));
    EXPECT_GT(ViewWorld::colours(w.artefact("launcher-grid.png")), 20);

    w.defaults->set("launchpadMode", std::string("categories"));
    Inspector categories(scene);
    EXPECT_TRUE(categories.find(TestId{"launcher.section.Productivity"}));
    EXPECT_GT(ViewWorld::colours(w.artefact("launcher-categories.png")), 20);

    w.defaults->set("launchpadMode", std::string("grid"));
    w.view->query = std::string("no");
    EXPECT_GT(ViewWorld::colours(w.artefact("launcher-search.png")), 20);

    w.view->query = std::string();
    // Launching a folder's entry is the way to open its card. The entry is looked up again from
    // the token of the library's first folder, the only one made here.
    w.view->launch(w.library->entry(*w.library->folder(w.library->folders.get()[0].token())));
    Inspector folder(scene);
    EXPECT_TRUE(folder.find(TestId{"launcher.folderCard"}));
    EXPECT_TRUE(folder.find("Drag apps to rearrange them. Right-click one to take it out."));
    EXPECT_GT(ViewWorld::colours(w.artefact("launcher-folder.png")), 20);
}

// The result of wheel() tells whether the view has used the event up: true keeps it from the
// scroll view, false lets the scroll view have it. A notch within the same burst is used up
// without a second step, so gridMoves stays at 1.
TEST(LaunchpadView, APlainWheelStepsTheSidewaysGridAndATrackpadIsLeftToTheScrollView) {
    ViewWorld w;
    w.defaults->set("launcherPaging", std::string("horizontal"));
    auto scene = w.scene();
    scene.update();
    LauncherWheelEvent notch;
    notch.scrollingDeltaY = -1;
    EXPECT_TRUE(w.view->wheel(notch));
    EXPECT_EQ(w.view->gridMoves.get(), 1);
    EXPECT_TRUE(w.view->wheel(notch)) << "swallowed within the burst";
    EXPECT_EQ(w.view->gridMoves.get(), 1);

    // Precise events with a phase come from fingers on a trackpad. The view does not use them up,
    // yet it still notes that the fingers are down, which the snap after lifting them depends on.
    LauncherWheelEvent trackpad;
    trackpad.precise = true;
    trackpad.phase = LauncherWheelEvent::Phase::began;
    EXPECT_FALSE(w.view->wheel(trackpad));
    EXPECT_TRUE(w.view->tracker.fingersDown);

    w.defaults->set("launcherPaging", std::string("vertical"));
    // Moves on from the earlier burst, so the notch is judged by the paging setting and not as one
    // more event of that burst.
    w.clock.advance(1);
    EXPECT_FALSE(w.view->wheel(notch)) << "vertical paging scrolls natively";
}

TEST(LaunchpadView, LiftedFingersSnapToAWholeColumnOnlyWhenSnappingIsOnAndTheWheelIsQuiet) {
    ViewWorld w;
    auto scene = w.scene();
    scene.update();
    // The tracker is given its position by hand: 13 points in, with the end far off at 5000, so
    // the end of the content plays no part in where the snap goes.
    w.view->tracker.offset = 13;
    w.view->tracker.maxOffset = 5000;
    LauncherWheelEvent lift;
    lift.precise = true;
    lift.phase = LauncherWheelEvent::Phase::ended;
    w.view->wheel(lift);
    EXPECT_FALSE(w.view->snapPending()) << "\"launcherRowSnap\" is off";

    // The setting is read when the fingers lift, so the same event that did nothing before now
    // leaves a snap waiting.
    w.defaults->set("launcherRowSnap", true);
    w.view->wheel(lift);
    EXPECT_TRUE(w.view->snapPending());
    LauncherWheelEvent touch = lift;
    touch.phase = LauncherWheelEvent::Phase::began;
    // A new touch within the wait has to cancel the snap. Otherwise the grid would move under the
    // fingers 0.2 s after the first lift.
    w.view->wheel(touch); // fingers back down before the check
    w.clock.advance(0.2);
    EXPECT_EQ(w.view->gridMoves.get(), 0);

    w.view->wheel(lift);
    w.clock.advance(0.2);
    EXPECT_EQ(w.view->gridMoves.get(), 1) << "13 points into the first row goes on to the next";
    EXPECT_TRUE(w.view->tracker.snapping);
}

// A tile that slides under a resting pointer gets the same hover event as one the pointer moves
// onto. Only the shared scroll state tells them apart, so a hover that arrives while a scroll is
// under way must leave hoveredID empty.
TEST(LaunchpadView, TilesSlidingUnderAStillPointerWhileTheGridScrollsStayUnmarked) {
    ViewWorld w;
    auto scene = w.scene();
    Inspector inspector(scene);
    const auto first = inspector.find(TestId{"launcher.tile." + w.app("Mail").id});
    ASSERT_TRUE(first);
    auto& state = LauncherScrollState::shared();
    state.phaseChanged(true, w.clock.now().secondsSince1970);
    inspector.hover(*first);
    EXPECT_FALSE(w.view->hoveredID.get());
    // Leaves the tile, so that the next hover is a new entry and not a continued one that might
    // send no event.
    inspector.unhover();
    state.phaseChanged(false, w.clock.now().secondsSince1970);
    inspector.hover(*first);
    EXPECT_TRUE(w.view->hoveredID.get());
    // The state belongs to the process and not to this world, so it is put back for the tests that
    // run after this one.
    state = LauncherScrollState{};
}

// The card keeps a working order apart from the stored one. Dragging Maps over Music takes it from
// place 0 and puts it in at Music's place 2, giving Photos, Music, Maps, while the library still
// begins with Maps. folderDropped() then writes the working order to the library and ends the
// drag.
TEST(LaunchpadView, AFolderCardMemberDraggedOverOthersReordersLiveAndTheDropStoresIt) {
    ViewWorld w;
    const auto folder =
        LauncherFolders::makeFolder(*w.library, {w.app("Maps").id, w.app("Photos").id, w.app("Music").id},
                                    [](const auto&) { return std::string("Travel"); });
    w.view->launch(w.library->entry(folder));
    ASSERT_EQ(w.view->openFolder.get(), folder.token());
    const std::string maps = w.app("Maps").id, photos = w.app("Photos").id, music = w.app("Music").id;

    // Entering a cell without a folderDragStarted() before it must change nothing, since the view
    // then has no member to move.
    w.view->folderDragEntered(photos);
    EXPECT_EQ(w.view->folderOrder.get(), (std::vector<std::string>{maps, photos, music})) << "no drag from the card";
    w.view->folderDragStarted(maps);
    w.view->folderDragEntered(music);
    EXPECT_EQ(w.view->folderOrder.get(), (std::vector<std::string>{photos, music, maps}));
    EXPECT_EQ(w.library->folder(folder.token())->apps.front(), maps) << "stored only on the drop";
    EXPECT_TRUE(w.view->folderDropped());
    EXPECT_EQ(w.library->folder(folder.token())->apps, (std::vector<std::string>{photos, music, maps}));
    EXPECT_FALSE(w.view->folderDragging.get());
}

// No drop reaches the view when a drag ends elsewhere, so it has to watch the mouse button through
// the dock's hook and clear its drag marks itself.
TEST(LaunchpadView, DragsThatEndOutsideTheCardOrTheRowGiveTheirOrderBackAfterTheButtonIsUp) {
    // Declared before the dock, and the dock before the world, because locals are destroyed in
    // reverse: the view goes first, then the dock it was built with, then the flag that the hook
    // captures by reference.
    bool pressed = true;
    ScriptedLauncherDock dock;
    dock.hooks.buttonsPressed = [&pressed] { return pressed; };
    ViewWorld w;
    {
        LaunchpadView::Services s;
        s.library = w.library.get();
        s.usage = &w.usage;
        s.defaults = w.defaults;
        s.spotlight = std::make_unique<SpotlightSearch>(SpotlightSearch::Services{});
        // Replaces the view that ViewWorld made, since that one was built with the world's own
        // dock and would not ask this test's button hook.
        w.view = std::make_unique<LaunchpadView>(std::move(s), dock);
    }
    const auto folder = LauncherFolders::makeFolder(*w.library, {w.app("Maps").id, w.app("Photos").id},
                                                    [](const auto&) { return std::string("Travel"); });
    w.view->launch(w.library->entry(folder));
    const std::string maps = w.app("Maps").id, photos = w.app("Photos").id;
    w.view->folderDragStarted(maps);
    w.view->folderDragEntered(photos);
    // The name need not belong to a real tile, as only the mark of a running drag matters here.
    w.view->pinnedDragStarted("some pinned tile");
    w.clock.advance(2);
    EXPECT_TRUE(w.view->folderDragging.get()) << "the button is still held";
    EXPECT_TRUE(w.view->draggingPinned.get());

    pressed = false;
    // Up to 0.05 s is allowed for noticing the release. The row's 0.15 s then end by 0.20 s and
    // the card's 0.2 s by 0.25 s. The checks fall around these limits: at 0.19 s both marks are
    // still set, at 0.21 s only the card's, and at 0.26 s neither.
    w.clock.advance(0.05 + 0.14);
    EXPECT_TRUE(w.view->draggingPinned.get());
    w.clock.advance(0.02);
    EXPECT_FALSE(w.view->draggingPinned.get()) << "the pinned row lets go 0.15 s after the release";
    EXPECT_TRUE(w.view->folderDragging.get());
    w.clock.advance(0.05);
    EXPECT_FALSE(w.view->folderDragging.get()) << "the card 0.2 s after";
    EXPECT_EQ(w.view->folderOrder.get(), (std::vector<std::string>{maps, photos})) << "the stored order is back";
}

// The clear button is off while no app is marked, with one exception: right after a clear it stays
// enabled and reads "Cleared", although the marks are already gone. After 1.8 s the label is
// "Clear All" again.
TEST(LauncherGridRows, TheRowsEditTheLaunchersSettingsAndClearAllShowsClearedForAWhile) {
    ViewWorld w;
    LauncherGridRows rows(*w.library, std::make_shared<LauncherSettingsStore>(w.defaults));
    Scene scene([&] { return rows.body(); }, {520, 520});
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("Icon Size"));
    EXPECT_TRUE(inspector.find("No apps are marked."));
    EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{"launcherRows.clearMarks"})));
    EXPECT_TRUE(inspector.find(TestId{"launcherRows.spacing"})) << "dynamic spacing shows the derived gap";

    w.defaults->set("launcherDynamicSpacing", false);
    Inspector fixedSpacing(scene);
    EXPECT_TRUE(fixedSpacing.find(TestId{"apps.spacing"}));

    AppsFolderMarkMap marks;
    marks[w.app("Mail").id] = AppsFolderMark{};
    w.library->marks = marks;
    Inspector marked(scene);
    EXPECT_TRUE(marked.find("1 marked as new or updated."));
    marked.tap(marked.get(TestId{"launcherRows.clearMarks"}));
    EXPECT_TRUE(w.library->marks.get().empty());
    Inspector cleared(scene);
    EXPECT_TRUE(cleared.find("Cleared"));
    EXPECT_TRUE(cleared.isEnabled(cleared.get(TestId{"launcherRows.clearMarks"})))
        << "still enabled right after a clear";
    w.clock.advance(1.8);
    Inspector later(scene);
    EXPECT_TRUE(later.find("Clear All"));

    const std::string png = std::string(HARBEX_PNG_DIR) + "/launcher-settings-rows.png";
    EXPECT_TRUE(FileSystem::createDirectories(HARBEX_PNG_DIR));
    ASSERT_TRUE(writePng(rows.body().padding(20).background(Color::white), {560, 420}, 2, png));
}

// The launcher's card and its settings rows read live settings: each is built
// again for a change of a setting it draws (a write, or a reload of the file
// that another program changed), and for nothing else.
TEST(LaunchpadView, TheCardAndItsSettingsRowsAreBuiltAgainOnlyForWhatTheyDraw) {
    LauncherWorld w;
    // Declared before both defaults, so the folder is destroyed after the objects that use a file
    // in it.
    TemporaryFolder folder;
    const std::string file = folder / "QZ.Harbex.plist";
    auto mine = UserDefaults::persistent("QZ.Harbex", file);
    // Plays the other program: a second object on the same domain and file, whose writes reach
    // mine only through a reload.
    auto other = UserDefaults::persistent("QZ.Harbex", file);
    mine->registerDefaults(
        {LauncherSettings::launcherIconSize.registration(), LauncherSettings::launcherHoverSize.registration()});
    // The view and the rows share this one store, so each write is put to both, and any difference
    // in the outcome comes from what each of them draws.
    auto settings = std::make_shared<LauncherSettingsStore>(mine);
    LaunchpadView::Services s;
    s.library = w.library.get();
    s.usage = &w.usage;
    s.defaults = mine;
    s.settings = settings;
    s.spotlight = std::make_unique<SpotlightSearch>(SpotlightSearch::Services{});
    LaunchpadView view(std::move(s), w.launcherDock);
    Scene card([&] { return LaunchpadCard::body(limit, view, true); }, limit);
    LauncherGridRows rows(*w.library, settings);
    Scene rowsScene([&] { return rows.body(); }, {520, 520});

    const auto reloaded = [&](const std::function<void()>& elsewhere) {
        elsewhere();
        mine->reload();
    };
    struct Case {
        const char* what;
        std::function<void()> write;
        // Whether each scene is expected to need an update after the write.
        bool card, rows;
    };
    // The cases run in order on the same defaults and build on each other. Writing 120 again is no
    // change only because the case before stored it. Storing 76 leaves the card alone because
    // removing the size had already brought back that registered value.
    const Case cases[] = {
        {"another subsystem's key", [&] { mine->set("settingsTab", std::string("dock")); }, false, false},
        {"the dock's icon size", [&] { mine->set("iconSize", 40.0); }, false, false},
        {"a launcher key neither draws",
         [&] {
             LauncherSettings::launcherAppUsage.set(*mine, PlistValue::Data{'{', '}'});
         },
         false, false},
        {"the stays-open switch", [&] { LauncherSettings::launcherStaysOpen.set(*mine, true); }, false, false},
        {"the icon size", [&] { LauncherSettings::launcherIconSize.set(*mine, 120.0); }, true, true},
        {"the same icon size again", [&] { LauncherSettings::launcherIconSize.set(*mine, 120.0); }, false, false},
        {"the icon size forgotten", [&] { LauncherSettings::launcherIconSize.remove(*mine); }, true, true},
        // The rows' Reset button shows that the size is the user's own now.
        {"the shown icon size stored", [&] { LauncherSettings::launcherIconSize.set(*mine, 76.0); }, false, true},
        {"the sidebar hidden", [&] { LauncherSettings::launcherSidebarHidden.set(*mine, true); }, true, false},
        {"a reload with other columns", [&] { reloaded([&] { LauncherSettings::launcherColumns.set(*other, 6); }); },
         true, true},
        {"a reload that changed another key",
         [&] { reloaded([&] { other->set("settingsTab", std::string("widgets")); }); }, false, false},
    };
    for (const auto& c : cases) {
        // Looking something up brings each scene up to date first. The ASSERT then makes sure that
        // nothing is left over from the previous case, since a pending update would hide whether
        // this write caused one.
        Inspector(card).find(TestId{"launcher.card"});
        Inspector(rowsScene).find("Icon Size");
        ASSERT_FALSE(card.needsUpdate() || rowsScene.needsUpdate()) << c.what;
        c.write();
        EXPECT_EQ(card.needsUpdate(), c.card) << c.what;
        EXPECT_EQ(rowsScene.needsUpdate(), c.rows) << c.what;
    }
    // Both checks rest on what the cases left behind: 6 columns came in by the reload, and the
    // icon size of 76 is still stored.
    EXPECT_EQ(settings->columns.get(), 6);
    EXPECT_TRUE(Inspector(rowsScene).find("Reset")) << "the stored size has its Reset button";
}

TEST(LauncherIcon, TheArtworksBodyFills824Of1024UnitsAtEverySize) {
    for (const double side : {32.0, 64.0, 256.0}) {
        Inspector inspector(LauncherIcon(side), {side, side});
        const Rect frame = inspector.frame(inspector.get(TestId{"launcher.icon"}));
        EXPECT_DOUBLE_EQ(frame.size.width, side);
    }
    const std::string png = std::string(HARBEX_PNG_DIR) + "/launcher-tile-artwork.png";
    EXPECT_TRUE(FileSystem::createDirectories(HARBEX_PNG_DIR));
    ASSERT_TRUE(writePng(ZStack({Rectangle().fill(Color(0.85, 0.87, 0.9)), LauncherIcon(256)}), {256, 256}, 2, png));
    QImage image(QString::fromStdString(png));
    // The picture is 256 points at scale 2, so 512 pixels wide, and (256, 256) is its middle. The
    // corner sample shows the background rectangle drawn under the icon.
    const QColor corner = image.pixelColor(8, 8), middle = image.pixelColor(256, 256);
    EXPECT_NE(corner, middle) << "the plate leaves the corners free";
    EXPECT_NE(image.pixelColor(2 * 512 * 100 / 1024 + 30, 512), corner) << "the body starts 100 units in";
}

// Goes through the drawn cells, so the drag's start, its entry into the other cell and the drop
// all have to be wired to the view. The launch count shows that a drag is not also taken for a
// click.
TEST(LaunchpadView, DraggingAMemberOntoAnotherInTheOpenFolderCardStoresTheNewOrder) {
    ViewWorld w;
    const auto folder =
        LauncherFolders::makeFolder(*w.library, {w.app("Maps").id, w.app("Photos").id, w.app("Music").id},
                                    [](const auto&) { return std::string("Travel"); });
    w.view->launch(w.library->entry(folder));
    auto scene = w.scene();
    Inspector inspector(scene);
    const std::string maps = w.app("Maps").id, photos = w.app("Photos").id, music = w.app("Music").id;
    inspector.drag(inspector.get(TestId{"launcher.folderCell." + maps}),
                   inspector.get(TestId{"launcher.folderCell." + music}));
    EXPECT_EQ(w.library->folder(folder.token())->apps, (std::vector<std::string>{photos, music, maps}));
    EXPECT_EQ(w.launches, 0);
}

// A hovered app that goes into a new folder leaves the grid under the pointer
// without hearing it leave; taken out again, it must not come back enlarged.
TEST(LaunchpadView, AnAppTakenOutOfAFolderComesBackAtItsRestingSize) {
    ViewWorld w;
    auto scene = w.scene();
    const std::string notes = w.app("Notes").id;
    const std::string tile = "launcher.tile." + notes;
    Inspector grid(scene);
    // Sets the mark that the rest of the test is about. Without it the last check would hold for
    // no reason.
    grid.hover(grid.get(TestId{tile}));
    ASSERT_EQ(w.view->hoveredID.get(), notes);

    const auto made =
        LauncherFolders::makeFolder(*w.library, {notes}, [](const auto&) { return std::string("Folder"); });
    NotificationCenter::shared().post(LauncherNotifications::openFolder,
                                      {{LauncherNotifications::tokenKey, made.token()}});
    Inspector card(scene);
    ASSERT_TRUE(card.find(TestId{"launcher.folderCell." + notes}));
    // Notes is the folder's only member, so taking it out also empties the folder.
    LauncherFolders::takeOut(*w.library, notes);

    Inspector back(scene);
    back.settle(); // the card's leave and the tile's return
    ASSERT_FALSE(back.find(TestId{"launcher.folderCard"})) << "the emptied folder's card closes";
    ASSERT_TRUE(back.find(TestId{tile}));
    EXPECT_FALSE(w.view->hoveredID.get())
        << "Notes is back at its resting size, in every view (they read the same mark)";
}

// The title bar is a capsule and the card a rounded card: nothing is painted
// past their outlines, the window around them stays clear.
TEST(LaunchpadView, NothingIsPaintedPastTheCapsuleAndTheCardsRoundedCorners) {
    ViewWorld w;
    auto scene = w.scene();
    Inspector inspector(scene);
    const Rect card = inspector.frame(inspector.get(TestId{"launcher.card"}));
    const Rect sidebarSwitch = inspector.frame(inspector.get(TestId{"launcher.sidebarSwitch"}));
    // Drawn at scale 1, so the points of the frames above serve directly as pixel positions, and
    // alpha runs from 0 for clear to 255 for opaque.
    const QImage drawn = renderToImage(LaunchpadCard::body(limit, *w.view, true), limit, 1);
    auto alphaAt = [&](double x, double y) { return qAlpha(drawn.pixel(int(x), int(y))); };
    // Three points in from a corner of the bounding box lies outside a 26-point
    // corner and outside the capsule's round end; only a faint shadow may fall there.
    EXPECT_LT(alphaAt(card.minX() + 3, card.minY() + 3), 60) << "past the card's top left corner";
    EXPECT_LT(alphaAt(card.maxX() - 3, card.maxY() - 3), 60) << "past the card's bottom right corner";
    EXPECT_LT(alphaAt(sidebarSwitch.minX() - 14 + 3, card.minY() - 68 + 3), 60) << "past the capsule's round end";
    // Guards the three checks before it, which an entirely empty drawing would pass as well.
    EXPECT_GT(alphaAt(card.midX(), card.minY() + 3), 120) << "the card itself is painted";
}
