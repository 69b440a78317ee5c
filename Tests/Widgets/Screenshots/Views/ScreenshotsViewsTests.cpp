/*
 * Checks the screenshot tile, popup and options form by building them from plain state values and
 * reading the result through an Inspector, which finds nodes by test id, text or symbol and can
 * tap them. Pictures of the main layouts are also written as PNG files. The files shown are real
 * images in a temporary home, whose thumbnails have to be ready before a view is drawn. The last
 * fixture goes the whole way instead: it installs a shared store, registers the widget and works
 * through the registry, the popup content and the stored settings. As those are shared by the
 * process, each fixture clears its own in TearDown.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PlatformWorld.h"
#include "Platform/PreferencesDomains.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Services.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Screenshots/ScreenshotScan.h"
#include "Widgets/Screenshots/ScreenshotStore.h"
#include "Widgets/Screenshots/Views/ScreenshotsViews.h"
#include "Widgets/Thumbnails/FileThumbnails.h"
#include "Widgets/Thumbnails/Views/FileThumbnailMaker.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;
using Paths = std::vector<std::string>;

// HARBEX_PNG_DIR is a macro that the build has to define. Creating the folder again when it exists
// does nothing, so any test may be the first to ask.
std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// The padding lies outside the frame, so a 52 by 52 tile takes up 64 by 64 on the sheet while its
// content is still laid out at 52.
View card(View content, Size size) {
    return content.frame(size.width, size.height)
        .padding(6)
        .background(RoundedRectangle(14, CornerStyle::continuous).fill(Color(0.1, 0.1, 0.12)));
}

// Creation dates come from the real file system, so ages are measured from the wall clock and not
// from the fixture's manual one. The fraction of the second is cut off.
Date realNow() { return Date(double(std::time(nullptr))); }

class ScreenshotsViewsTest : public ::testing::Test {
protected:
    ManualClock clock;
    testing::TemporaryFolder home;
    // Declared after `home`, whose path it needs, and so undone before the folder object goes.
    testing::ScopedEnvironment homeVariable{"HOME", home.path};

    void SetUp() override {
        Services::shared().useTestDoubles();
        FileThumbnails::setShared(std::make_unique<FileThumbnails>(std::make_shared<FileThumbnailMaker>()));
    }
    // Both objects outlive a test unless dropped here, and the next test would meet thumbnails or
    // a store tied to this one's home.
    void TearDown() override {
        FileThumbnails::setShared(nullptr);
        ScreenshotStore::resetSharedForTesting();
    }

    // A capture-like picture: a window with a title bar on a coloured desktop.
    std::string capture(const std::string& name, QColor desktop) {
        QImage image(1440, 900, QImage::Format_RGB32);
        image.fill(desktop);
        QPainter painter(&image);
        painter.fillRect(220, 160, 1000, 600, QColor(245, 245, 247));
        painter.fillRect(220, 160, 1000, 48, QColor(220, 220, 224));
        painter.fillRect(260, 260, 520, 28, QColor(120, 120, 130));
        painter.fillRect(260, 310, 800, 20, QColor(180, 180, 188));
        // The painter has to let go of the image before it is saved.
        painter.end();
        const std::string path = home / ("Desktop/" + name);
        std::filesystem::create_directories(home / "Desktop");
        // An ASSERT would not compile here, as it returns without a value from a function that
        // must return a path.
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    Paths captures(int count) {
        static const QColor colors[] = {QColor(40, 90, 160), QColor(120, 60, 150), QColor(30, 130, 120),
                                        QColor(180, 100, 40), QColor(160, 50, 90)};
        Paths paths;
        // The minute in the name makes each file distinct: 10.10.00, 10.11.00 and so on. From the
        // sixth picture the colours start again.
        for (int i = 0; i < count; ++i)
            paths.push_back(
                capture("Screenshot 2026-12-17 at 10." + std::to_string(10 + i) + ".00.png", colors[i % 5]));
        return paths;
    }
    // The first request for a path starts its thumbnail and may come back without an image. All
    // are asked for before the wait begins, then asked again until each has one. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void makeThumbnails(const Paths& paths) {
        for (const auto& path : paths)
            FileThumbnails::shared().image(path, 84);
        ASSERT_TRUE(clock.runUntil([&] {
            for (const auto& path : paths)
                if (!FileThumbnails::shared().image(path, 84).image)
                    return false;
            return true;
        }));
    }
};

TEST(ScreenshotsWidgetLayout, ProportionsPickTheClass) {
    using L = ScreenshotsWidget::LayoutClass;
    struct Case {
        Size size;
        L layout;
        bool tall;
    };
    // Width over height is 1 and about 1.5 for the small ones, 2.3 for the medium one and 3.8 for
    // the wide large one. 52 by 156 is large by its height, three times its width, and is the one
    // tall case. 60 by 1 guards the extreme of a nearly flat tile.
    const std::vector<Case> cases = {
        {{52, 52}, L::small, false}, {{120, 52}, L::medium, false}, {{200, 52}, L::large, false},
        {{52, 156}, L::large, true}, {{77, 52}, L::small, false},   {{60, 1}, L::large, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        EXPECT_EQ(ScreenshotsWidget::layoutClass(c.size), c.layout);
        EXPECT_EQ(ScreenshotsWidget::isTall(c.size), c.tall);
    }
}

TEST(ScreenshotsAge, JustNowUnderAMinuteThenTheShortRelativeForm) {
    const Date now(1'800'000'000);
    EXPECT_EQ(ScreenshotsWidget::age(now - 30, now), "Just now");
    EXPECT_EQ(ScreenshotsWidget::age(now + 300, now), "Just now"); // a date ahead
    // Exactly 60 seconds is already a minute, while 30 is still "Just now"; 7200 seconds are two
    // full hours.
    EXPECT_EQ(ScreenshotsWidget::age(now - 60, now), "1 min. ago");
    EXPECT_EQ(ScreenshotsWidget::age(now - 7200, now), "2 hr. ago");
    EXPECT_EQ(ScreenshotsWidget::ago("/no/such/file.png", now), "Just now"); // no creation date
}

TEST_F(ScreenshotsViewsTest, TilesShowTheNewestAStripTheEmptyStateOrWhyTheFolderIsShut) {
    const Paths five = captures(5);
    makeThumbnails(five);
    // The spare 30 seconds make up for the fraction that `realNow` cuts off. A file made at 100.9
    // with the clock read as 100 would be 7199.1 seconds old with 7200 added, short of two hours;
    // with 7230 it is 7229.1.
    const Date now = realNow() + 7230; // two hours after the files were made, whatever the seconds
    // The values are, in order, the paths, whether a scan has finished, whether the folder was
    // refused, and the folder. `none` and `denied` both have an empty list, so only the third
    // value tells the tile which message to show.
    ScreenshotsState none{{}, true, false, home / "Desktop"};
    ScreenshotsState two{{five[0], five[1]}, true, false, home / "Desktop"};
    ScreenshotsState all{five, true, false, home / "Desktop"};
    ScreenshotsState denied{{}, true, true, home / "Documents/Captures"};
    auto tile = [&](Size size, const ScreenshotsState& state, bool preview = false) {
        return card(ScreenshotsWidget{size, state, preview, now}.body(), size);
    };
    View sheet = VStack(Alignment::leading, 14,
                        {
                            HStack(Alignment::center, 14,
                                   {tile({52, 52}, none), tile({52, 52}, all), tile({52, 52}, denied),
                                    tile({52, 52}, none, true), tile({52, 120}, all)}),
                            HStack(Alignment::center, 14,
                                   {tile({120, 52}, none), tile({120, 52}, two), tile({120, 52}, none, true)}),
                            tile({120, 52}, denied),
                            tile({240, 52}, none),
                            tile({240, 52}, all),
                            tile({240, 52}, denied),
                            tile({240, 52}, none, true),
                        })
                     .padding(20)
                     .background(Rectangle().fill(Color(0.16, 0.2, 0.32)))
                     .colorScheme(ColorScheme::dark);
    // The sheet is for looking at; this line only checks that it could be written. The Inspectors
    // below do the checking, each on a bare tile without the card around it.
    ASSERT_TRUE(writePng(sheet, sizeThatFits(sheet, Proposal{}), 3, pngPath("ScreenshotsTiles")));

    Inspector small(ScreenshotsWidget{{52, 52}, all, false, now}.body(), {52, 52});
    const Rect newest = small.frame(small.get(TestId{"screenshots.newest"}));
    // The newest picture fills the full height of the small tile, with no margin.
    EXPECT_NEAR(newest.height(), 52, 0.01);
    Inspector emptySmall(ScreenshotsWidget{{52, 52}, none, false, now}.body(), {52, 52});
    EXPECT_TRUE(emptySmall.find(SymbolName{"camera.viewfinder"}));
    EXPECT_TRUE(emptySmall.find("Screenshots"));
    Inspector medium(ScreenshotsWidget{{120, 52}, two, false, now}.body(), {120, 52});
    // A cell's id is made from the file's name, not its place in the list, so the order has to be
    // checked by position, as is done next.
    EXPECT_TRUE(medium.find(TestId{"screenshots.cell." + std::filesystem::path(five[0]).filename().string()}));
    EXPECT_TRUE(medium.find(TestId{"screenshots.cell." + std::filesystem::path(five[1]).filename().string()}));
    // The list runs from newest to oldest, and its first entry has to stand to the left of the
    // second.
    EXPECT_LT(medium.frame(medium.get(TestId{"screenshots.cell." + std::filesystem::path(five[0]).filename().string()}))
                  .minX(),
              medium.frame(medium.get(TestId{"screenshots.cell." + std::filesystem::path(five[1]).filename().string()}))
                  .minX());
    Inspector large(ScreenshotsWidget{{200, 52}, all, false, now}.body(), {200, 52});
    // The five files were made moments apart, so their captions all read the same, and five
    // matches mean that each cell has one.
    EXPECT_EQ(large.findAll("2 hr. ago").size(), 5u);
    Inspector tall(ScreenshotsWidget{{52, 156}, all, false, now}.body(), {52, 156});
    EXPECT_TRUE(tall.find(TestId{"screenshots.newest"}));
    Inspector refused(ScreenshotsWidget{{120, 52}, denied, false, now}.body(), {120, 52});
    // The message names only the last part of the folder's path: Documents/Captures appears as
    // Captures.
    EXPECT_EQ(refused.node(refused.get(TestId{"screenshots.message"})).node->text.string,
              "Allow Harbex to read Captures in System Settings \u203a Privacy & Security \u203a Files and Folders.");
    Inspector refusedSmall(ScreenshotsWidget{{52, 52}, denied, false, now}.body(), {52, 52});
    // The small tile shows the same symbol when refused as when empty.
    EXPECT_TRUE(refusedSmall.find(SymbolName{"camera.viewfinder"}));
    Inspector emptyLarge(ScreenshotsWidget{{240, 52}, none, false, now}.body(), {240, 52});
    EXPECT_TRUE(emptyLarge.find(
        "Take one with \u21e7\u23183, \u21e7\u23184 or \u21e7\u23185 and it shows here, ready to drag into any app."));
    // The state holds five real pictures, yet a preview shows samples in their place, so the
    // user's own files don't appear in it.
    Inspector preview(ScreenshotsWidget{{240, 52}, all, true, now}.body(), {240, 52});
    EXPECT_TRUE(preview.find(TestId{"screenshots.samples"}));
    EXPECT_FALSE(preview.find(TestId{"screenshots.cell." + std::filesystem::path(five[0]).filename().string()}));
}

TEST_F(ScreenshotsViewsTest, PopupShowsLookingTheGridTheEmptyTextOrThePermissionHelp) {
    const Paths shots = captures(7);
    makeThumbnails(shots);
    const Date now = realNow() + 300;
    Paths opened, copied, trashed;
    bool privacy = false;
    // The popup does nothing to files itself: it calls these actions with a path, and the test
    // records what it was given.
    ScreenshotsActions actions;
    actions.open = [&opened](const std::string& path) { opened.push_back(path); };
    actions.copy = [&copied](const std::string& path) { copied.push_back(path); };
    actions.trash = [&trashed](const std::string& path) { trashed.push_back(path); };
    actions.openPrivacySettings = [&privacy] { privacy = true; };
    // The content is 520 by 360, and 16 of padding on each side makes the 552 by 392 at which it
    // is drawn and inspected below.
    auto popup = [&](const ScreenshotsState& state) {
        return ScreenshotsPopup{state, actions, now}
            .body()
            .frame(Frame{.width = 520, .height = 360, .alignment = Alignment::topLeading})
            .padding(16)
            .background(RoundedRectangle(16, CornerStyle::continuous).fill(Color(0.13, 0.13, 0.15)))
            .colorScheme(ColorScheme::dark);
    };
    const ScreenshotsState grid{shots, true, false, home / "Desktop"};
    const ScreenshotsState denied{{}, true, true, home / "Documents"};
    ASSERT_TRUE(writePng(popup(grid), {552, 392}, 2, pngPath("ScreenshotsPopup")));
    ASSERT_TRUE(writePng(popup(denied), {552, 392}, 2, pngPath("ScreenshotsPopupDenied")));

    // No scan has finished in this state, so the popup must not claim yet that the folder holds no
    // screenshots.
    Inspector looking(popup({{}, false, false, home / "Desktop"}), {552, 392});
    EXPECT_TRUE(looking.find("Looking\u2026"));
    Inspector nothing(popup({{}, true, false, home / "Desktop"}), {552, 392});
    EXPECT_TRUE(nothing.find("No screenshots here yet. Take one with \u21e7\u23183, \u21e7\u23184 or \u21e7\u23185."));
    EXPECT_TRUE(nothing.find("Desktop"));
    // The kind is set before the popup is built and put back by hand straight after the check, as
    // TearDown does not restore it and the later checks are written for the demo kind.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    Inspector nothingOnTheDesktop(popup({{}, true, false, home / "Pictures/Screenshots"}), {552, 392});
    EXPECT_TRUE(nothingOnTheDesktop.find("No screenshots here yet. Take one with Print Screen."))
        << "the desktop's key, not the Mac's";
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);

    Inspector refused(popup(denied), {552, 392});
    EXPECT_TRUE(refused.find(TestId{"screenshots.denied"}));
    refused.tap(refused.get(TestId{"screenshots.privacy"}));
    EXPECT_TRUE(privacy);
    // On the desktop the folder's own permissions keep it closed: no privacy page to send anyone to.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    Inspector refusedOnTheDesktop(popup(denied), {552, 392});
    EXPECT_TRUE(refusedOnTheDesktop.find("Harbex may not read Documents: its permissions keep Harbex out. Choose "
                                         "another folder in this widget's settings, or let your user read this one."));
    // The same refused state gave a button for the privacy settings above; here the advice in the
    // text is all there is.
    EXPECT_FALSE(refusedOnTheDesktop.find(TestId{"screenshots.privacy"}));
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);

    Inspector inspector(popup(grid), {552, 392});
    const std::string name = std::filesystem::path(shots[2]).filename().string();
    inspector.doubleTap(inspector.get(TestId{"screenshots.item." + name}));
    EXPECT_EQ(opened, Paths{shots[2]});
    // The menu is a function held by the node's handlers. Calling it builds the items, so no right
    // click has to be simulated.
    auto menu = inspector.node(inspector.get(TestId{"screenshots.item." + name})).node->handlers->contextMenu;
    ASSERT_TRUE(menu);
    auto items = menu();
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.isSeparator ? "-" : item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open", "Copy", "Show in Finder", "-", "Move to Trash"}));
    // The separator takes up an index as well: Copy is 1 and Move to Trash is 4, after the
    // separator at 3.
    items[1].action();
    items[4].action();
    EXPECT_EQ(copied, Paths{shots[2]});
    EXPECT_EQ(trashed, Paths{shots[2]});
    // Three to a row.
    const Rect first = inspector.frame(
        inspector.get(TestId{"screenshots.item." + std::filesystem::path(shots[0]).filename().string()}));
    const Rect fourth = inspector.frame(
        inspector.get(TestId{"screenshots.item." + std::filesystem::path(shots[3]).filename().string()}));
    // With three columns the picture at index 3 begins the second row, right under index 0. With
    // two it would stand in the second column, with four still in the first row.
    EXPECT_NEAR(first.minX(), fourth.minX(), 0.5);
    EXPECT_GT(fourth.minY(), first.maxY());
}

TEST_F(ScreenshotsViewsTest, CopyPutsThePictureBesideItsFileButARecordingGoesAsItsFileAlone) {
    MemoryPasteboard board;
    const std::string shot = captures(1).front();
    copyScreenshot(shot, board);
    EXPECT_EQ(board.fileUrls(), Paths{shot});
    ASSERT_TRUE(board.image());
    // The pasteboard gets as many bytes as the file has, which points to the PNG data itself and
    // not to raw pixels.
    EXPECT_EQ(board.image()->size(), std::filesystem::file_size(shot));

    const std::string movie = home / "Desktop/Screen Recording 2026-12-17 at 10.00.00.mov";
    // The content is no playable movie, and none is needed: the file only has to exist under a
    // movie's name.
    std::ofstream(movie) << "moov";
    // The board still holds the picture from the first copy, so this also checks that a new copy
    // replaces the old contents as a whole and leaves no stale image beside the recording.
    copyScreenshot(movie, board);
    EXPECT_EQ(board.fileUrls(), Paths{movie});
    EXPECT_FALSE(board.image());
}

TEST_F(ScreenshotsViewsTest, OptionsShowTheFolderAndOfferTheSystemFolderOnlyWhenAnotherIsChosen) {
    int chosen = 0, reset = 0;
    std::vector<bool> only;
    auto form = [&](const std::string& folder) {
        // The second value switches the "only" toggle on, which is why the single tap on it below
        // reports false. The form keeps no state of its own here; it reports through the three
        // callbacks.
        ScreenshotsOptions options{folder, true, [&chosen] { ++chosen; }, [&reset] { ++reset; },
                                   [&only](bool on) { only.push_back(on); }};
        return groupedForm({options.body()})
            .frameWidth(440)
            .padding(16)
            .background(Rectangle().fill(Color(0.13, 0.13, 0.15)))
            .colorScheme(ColorScheme::dark);
    };
    View chosenForm = form(home / "Pictures/Captures");
    const Size size = sizeThatFits(chosenForm, Proposal{});
    ASSERT_TRUE(writePng(chosenForm, size, 2, pngPath("ScreenshotsOptions")));
    Inspector withFolder(chosenForm, size);
    EXPECT_TRUE(withFolder.find("Captures"));
    // The button for the system's folder is there because a folder is chosen. Each of the three
    // taps has to reach its own callback exactly once.
    withFolder.tap(withFolder.get(TestId{"options.screenshots.useSystem"}));
    withFolder.tap(withFolder.get(TestId{"options.screenshots.choose"}));
    withFolder.tap(withFolder.get(TestId{"options.screenshots.only"}));
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(only, std::vector<bool>{false});
    View systemForm = form("");
    Inspector system(systemForm, sizeThatFits(systemForm, Proposal{}));
    EXPECT_TRUE(system.find("Where macOS Saves Them"));
    EXPECT_FALSE(system.find(TestId{"options.screenshots.useSystem"}));
}

class RegisteredScreenshotsTest : public ScreenshotsViewsTest {
protected:
    // The base fixture's members are built first, so HOME already points at the temporary folder
    // when these defaults are opened.
    std::shared_ptr<UserDefaults> defaults = UserDefaults::persistent(UserDefaults::applicationDomain);
    // The shared store gets a raw pointer to this object. TearDown drops the store before the
    // members are destroyed, so the pointer does not outlast what it points to.
    std::unique_ptr<PreferencesDomains> preferences;

    void SetUp() override {
        ScreenshotsViewsTest::SetUp();
        preferences = std::make_unique<PreferencesDomains>(home / "Library/Preferences");
        ScreenshotStore::Environment environment;
        environment.defaults = defaults;
        environment.preferences = preferences.get();
        environment.home = home.path;
        // Scans run inline, so one that is started has also finished its work on the folder when
        // the call returns.
        environment.runInBackground = [](std::function<void()> work) { work(); };
        environment.scan = ScreenshotScan::scan;
        // Refuses every request, so nothing is moved in these tests.
        environment.trash = [](const std::string&) { return false; };
        ScreenshotStore::resetSharedForTesting(std::make_unique<ScreenshotStore>(environment));
        // The test's store has to be installed before this line, as the widget is registered with
        // whatever `shared()` returns at that moment.
        registerScreenshotsWidget(ScreenshotStore::shared());
    }
    void TearDown() override {
        // The card goes first, while the store it was registered with still exists; the base class
        // then drops the store.
        WidgetRegistry::shared().registerCard(DockWidgetKind::screenshots, nullptr);
        ScreenshotsViewsTest::TearDown();
    }
};

TEST_F(RegisteredScreenshotsTest, TheTileAndPopupCountThemselvesInButTheGalleryPreviewDoesNot) {
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::screenshots;
    WidgetCardEnvironment preview;
    preview.isPreview = true;
    Inspector gallery(WidgetRegistry::shared().view(configuration, {60, 60}, std::nullopt, 1, 12, preview), {60, 60});
    // A short step of time lets the view appear, as it is the shown view that counts itself in and
    // not the building of it. The zero below would prove little without this.
    gallery.advance(0.1);
    EXPECT_EQ(ScreenshotStore::shared().watcherCount(), 0);
    Inspector tile(WidgetRegistry::shared().view(configuration, {60, 60}, std::nullopt, 1, 12), {60, 60});
    tile.advance(0.1);
    EXPECT_EQ(ScreenshotStore::shared().watcherCount(), 1);
    WidgetPopupContext context{configuration, nullptr, std::nullopt};
    Inspector popup(WidgetPopupContent::shared().content(context), {520, 360});
    popup.advance(0.1);
    // The tile's Inspector is still alive, so its watcher remains counted and the popup adds the
    // second.
    EXPECT_EQ(ScreenshotStore::shared().watcherCount(), 2);
}

TEST_F(RegisteredScreenshotsTest, ChoosingAFolderStoresItAndRescansWhileCancellingChangesNothing) {
    const std::string chosen = home / "Pictures/Captures";
    std::filesystem::create_directories(chosen);
    auto panels = std::make_unique<ScriptedFilePanelPresenter>();
    // Ownership passes to the services below; the raw pointer is kept to queue answers and to read
    // back the requests.
    ScriptedFilePanelPresenter* scripted = panels.get();
    Services::shared().setFilePanels(std::move(panels));
    // The form is built anew on each call, so every Inspector shows the settings as they are
    // stored at that moment.
    auto options = [this] {
        KindOptions::Context context{DockWidgetKind::screenshots};
        context.defaults = defaults;
        return groupedForm(KindOptions::shared().sections(context)).frameWidth(440);
    };
    // Registering or building the form may already have started scans, so the checks compare with
    // this number and not with zero.
    const auto scansBefore = ScreenshotStore::shared().scansStarted();
    {
        Inspector inspector(options(), {440, 200});
        // The answer is queued before the tap, since the tap is what opens the panel and takes it.
        // An empty list stands for a cancelled panel.
        scripted->enqueueOpen({}); // cancelled
        inspector.tap(inspector.get(TestId{"options.screenshots.choose"}));
    }
    // Cancelling must leave the key absent, not write a value to it.
    EXPECT_FALSE(defaults->object(WidgetSettings::screenshotsFolder.name));
    EXPECT_EQ(ScreenshotStore::shared().scansStarted(), scansBefore);
    {
        Inspector inspector(options(), {440, 200});
        scripted->enqueueOpen({chosen});
        inspector.tap(inspector.get(TestId{"options.screenshots.choose"}));
    }
    // Both taps opened a panel, the cancelled one included, so `back()` is the request that was
    // answered with a folder.
    ASSERT_EQ(scripted->openRequests().size(), 2u);
    EXPECT_EQ(scripted->openRequests().back().prompt, "Use Folder");
    EXPECT_FALSE(scripted->openRequests().back().canChooseFiles);
    EXPECT_EQ(defaults->string(WidgetSettings::screenshotsFolder.name), chosen);
    EXPECT_EQ(ScreenshotStore::shared().folder(), chosen);
    // The choice alone has to cause a new scan: the test calls neither `reload` nor
    // `folderChanged`.
    EXPECT_GT(ScreenshotStore::shared().scansStarted(), scansBefore);
    Inspector after(options(), {440, 200});
    EXPECT_TRUE(after.find("Captures"));
    after.tap(after.get(TestId{"options.screenshots.useSystem"}));
    EXPECT_EQ(defaults->string(WidgetSettings::screenshotsFolder.name), std::optional<std::string>(""));
    // No capture location is set in this fixture's preferences, so going back to the system's
    // folder ends at the desktop.
    EXPECT_EQ(ScreenshotStore::shared().folder(), home / "Desktop");
}

} // namespace
} // namespace harbex
