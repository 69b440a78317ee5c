/*
 * Builds the settings window's views and its real controller in Qt and checks them through an
 * Inspector, which finds, taps and types into elements; some tests also write PNGs. Page tests
 * hand SettingsWindowInputs straight to SettingsWindowView, while controller tests go through
 * install, open, close and a cleared presenter. Sections, scroll memory, the deep link,
 * FloatingWindows and the controller are shared by the whole process, so several tests clear them
 * before or after use. Work sent to the main queue waits for clock.runDue().
 */
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Setting.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsScrollMemory.h"
#include "Settings/Window/SettingsSections.h"
#include "Settings/Window/Views/FloatingWindows.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Settings/Window/Views/SettingsWindowView.h"
#include "Shell/SettingsWindow.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Windows.h"

#include <QApplication>
#include <QDialog>
#include <QShortcut>

#include <gtest/gtest.h>

using namespace harbex;

namespace {

const std::string pngDir = HARBEX_PNG_DIR;

// The fixture owns the transfer flow that the views point to, so the flow outlives the views a
// test builds. A call to inputs() copies the query as it is then, so a test sets query first.
struct SettingsViewsFixture : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    SettingsTransferFlow flow{SettingsTransfer::Context{}};
    std::string query;

    void SetUp() override {
        UserDefaults::setStandard(defaults);
        EXPECT_TRUE(FileSystem::createDirectories(pngDir));
    }
    void TearDown() override {
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
    }
    SettingsWindowInputs inputs(SettingsTab tab) {
        SettingsWindowInputs in;
        in.tab = tab;
        in.query = query;
        in.transfer = &flow;
        return in;
    }
    // The assert leaves only this helper: a PNG that can't be written fails the test, but the
    // calls after render still run.
    void render(const ui::View& view, Size size, const std::string& name) {
        ASSERT_TRUE(ui::writePng(view, size, 2, pngDir + "/" + name));
    }
};

const Size windowSize{720, 560};

TEST_F(SettingsViewsFixture, RendersTheWindowWithAnEmptyPage) {
    const ui::View view = SettingsWindowView(inputs(SettingsTab::dock));
    ui::Inspector inspector(view, windowSize);
    EXPECT_TRUE(inspector.find("Nothing to set here yet."));
    EXPECT_TRUE(inspector.find(ui::TestId{"settings.tab.menuBar"}));
    render(view, windowSize, "settings-window-empty-page.png");
}

TEST_F(SettingsViewsFixture, SearchListsTheResultsAndChoosingOneGoesThere) {
    query = "size";
    const ui::View view = SettingsWindowView(inputs(SettingsTab::general));
    ui::Inspector inspector(view, windowSize);
    EXPECT_TRUE(inspector.find("Settings Window Size & Place"));
    EXPECT_TRUE(inspector.find("Dock \u203A Dock"));
    // The tap writes the page to the defaults and the row to the shared deep link. The view keeps
    // the general tab and the query it was built with, so the PNG still shows the search.
    inspector.tap(*inspector.find(ui::TestId{"settings.result.dock.size"}));
    EXPECT_EQ(defaults->string("settingsTab"), "dock");
    EXPECT_EQ(SettingsDeepLink::shared().target.get(), "dock.size");
    render(view, windowSize, "settings-window-search.png");

    query = "zebra";
    ui::Inspector none(SettingsWindowView(inputs(SettingsTab::general)), windowSize);
    EXPECT_TRUE(none.find("No Results for \u201Czebra\u201D"));
}

TEST_F(SettingsViewsFixture, TheGeneralPageHoldsTheExportSectionAndItsSheet) {
    const ui::View view = SettingsWindowView(inputs(SettingsTab::general));
    ui::Inspector inspector(view, windowSize);
    EXPECT_TRUE(inspector.find("Import & Export"));
    inspector.tap(*inspector.find(ui::TestId{"settings.export"}));
    // The same flow carries the tap over to the sheet: the button sets flow.sheet, and the sheet
    // below is built from that flow.
    ASSERT_TRUE(flow.sheet.get());
    render(view, windowSize, "settings-window-export-section.png");

    const ui::View sheet = SettingsTransferSheet(flow, {});
    ui::Inspector sheetInspector(sheet, Size{500, 900});
    EXPECT_TRUE(sheetInspector.find("Export Settings"));
    EXPECT_FALSE(sheetInspector.find("Deselect All"));
    EXPECT_TRUE(sheetInspector.find("Select All"));
    render(sheet, Size{500, 900}, "settings-export-sheet.png");
}

TEST_F(SettingsViewsFixture, RowsShowTheDropLineAndFoldingSections) {
    using namespace ui;
    SettingsReorder<std::string> reorder;
    reorder.order = {"Mail", "Notes", "Music"};
    // Opened in the shared store before the view is built, while demo.closed stays unset, so the
    // PNG has one open section and one closed.
    SettingsSections::shared().set("slider.dock.size", true);
    const auto list = [&] {
        return SettingsRows::reorderableList<std::string>(
            reorder, 33, 4, [](const std::string& id) { return id; },
            [](const std::string& id, View handle) {
                return SettingsRows::orderedRow(handle,
                                                SettingsRows::rowLabel(SettingsRows::Icon::symbol("app"), id, "An app"),
                                                SettingsRows::removeButton("Remove " + id, [] {}));
            });
    };
    list(); // records the frames
    // With rows 33 high and 4 apart, the second row spans 37 to 70 and the third starts at 74. y
    // 67 is past the middle of the second, 53.5, and short of the third's, 90.5, so the line
    // belongs between them. The drag needs the frames recorded by the list() call above, and is
    // left unfinished until the PNG is written.
    reorder.drag("Mail", 33 + 4 + 30);
    const View view =
        VStack(Alignment::leading, 16,
               {SettingsRows::section("Items", {list()}),
                SettingsRows::section(
                    "Dock", {SettingsRows::sliderReveal(
                                 "Size", "64 pt", "dock.size", false, [] {}, Slider(0.4, 0, 1, [](double) {})),
                             SettingsRows::disclosure("demo.closed", Text("Closed section"), Text("hidden"))})})
            .padding(20)
            .background(Paint(Style::windowBackground));
    Inspector inspector(view, Size{480, 360});
    EXPECT_TRUE(inspector.find("64 pt"));
    EXPECT_FALSE(inspector.find("hidden"));
    render(view, Size{480, 360}, "settings-rows.png");
    reorder.drop();
    SettingsSections::shared().forget();
}

TEST_F(SettingsViewsFixture, TheEntryPointOpensTheWindowOnAPage) {
    SettingsWindowController::install({});
    SettingsWindowController::open(SettingsTab::about);
    EXPECT_TRUE(SettingsWindowController::isOpen());
    EXPECT_EQ(defaults->string("settingsTab"), "about");
    ui::Inspector inspector(SettingsWindowController::body(), windowSize);
    EXPECT_TRUE(inspector.find("About settings appear here."));
    SettingsWindowController::close();
    EXPECT_FALSE(SettingsWindowController::isOpen());
    SettingsWindow::setPresenter({});
}

// The window is drawn again once the main queue runs after a write of a setting
// its page read, and not after a write of any other key.
TEST_F(SettingsViewsFixture, TheWindowIsDrawnAgainOnlyForTheSettingsItsPageRead) {
    // Static, so the page's lambda can read pageSwitch without capturing it, and so the references
    // in Case stay valid.
    static constexpr Setting<bool> pageSwitch{"testPageSwitch", false};
    static constexpr Setting<bool> otherSwitch{"testOtherSwitch", false};
    SettingsWindowController::Setup setup{.visibleFrame = [] { return Rect(0, 0, 1440, 875); }};
    setup.pages[SettingsTab::dock] = [] { return ui::Text(pageSwitch.get(*UserDefaults::standard()) ? "on" : "off"); };
    SettingsWindowController::install(setup);
    SettingsWindowController::open(SettingsTab::dock);
    ui::LeveledWindow* settings = SettingsWindowController::window();
    ASSERT_NE(settings, nullptr);
    // The first update draws the page, which is when its settings are read, and leaves the scene
    // with nothing to redraw. Without it the needsUpdate() checks below would start from a pending
    // draw.
    settings->scene().update();
    struct Case {
        const char* name;
        const Setting<bool>& setting;
        bool drawn;
        const char* shows;
    };
    // The unrelated key comes first, so "off" proves the page kept its old text; both cases write
    // true and share the same window.
    for (const Case& c :
         {Case{"another key", otherSwitch, false, "off"}, Case{"the page's setting", pageSwitch, true, "on"}}) {
        c.setting.set(*defaults, true);
        // A write only queues the redraw. Asking before runDue() and again after it tells a queued
        // redraw from one made inside the write.
        EXPECT_FALSE(settings->scene().needsUpdate()) << c.name << ": drawn from the main queue";
        clock.runDue();
        EXPECT_EQ(settings->scene().needsUpdate(), c.drawn) << c.name;
        settings->scene().update();
        EXPECT_TRUE(ui::Inspector(settings->scene()).find(c.shows)) << c.name;
    }
    SettingsWindowController::close();
    SettingsWindow::setPresenter({});
}

TEST_F(SettingsViewsFixture, APageOpensWhereItWasLeftAndASavedOffsetBeyondTheEndShowsTheBottom) {
    SettingsScrollMemory::forget();
    SettingsDeepLink::shared().target = std::nullopt; // no row to head for
    const std::string key = SettingsScrollMemory::key("dock", 0);
    // Saved before the Inspector exists, because the page takes its offset when it is first laid
    // out. 40 rows of 30 make 1200 points, and a view no taller than the window's 560 leaves at
    // least 640 to scroll, hence the check for more than 600.
    SettingsScrollMemory::saved()[key] = 100000;
    std::vector<ui::View> rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back(ui::Text("Row " + std::to_string(i)).frameHeight(30));
    SettingsWindowInputs in = inputs(SettingsTab::dock);
    in.pages[SettingsTab::dock] = [rows] { return ui::VStack(ui::Alignment::leading, 0, rows); };
    ui::Inspector inspector(SettingsWindowView(in), windowSize);
    const auto page = inspector.get(ui::TestId{"settings.detail"});
    EXPECT_GT(inspector.scrollOffset(page).y, 600);
    EXPECT_TRUE(inspector.find("Row 39"));
    // What the page shows now is what is remembered.
    EXPECT_LT(SettingsScrollMemory::saved()[key], 100000);
    EXPECT_NEAR(SettingsScrollMemory::saved()[key], inspector.scrollOffset(page).y, 0.5);
    SettingsScrollMemory::forget();
}

TEST_F(SettingsViewsFixture, FollowersTakeTheSettingsLevelAndPopupsMoveTheWindowAside) {
    SettingsWindowController::install({.visibleFrame = [] { return Rect(0, 0, 1440, 875); }});
    SettingsWindowController::open(SettingsTab::general);
    ui::LeveledWindow* settings = SettingsWindowController::window();
    ASSERT_NE(settings, nullptr);

    // A follower floats with "settingsOnTop" and goes back to normal without it.
    auto follower = std::make_unique<ui::Window>("What's New", [] { return ui::EmptyView(); });
    defaults->set("settingsOnTop", true);
    SettingsWindowController::follow(follower.get());
    EXPECT_EQ(follower->level(), ui::WindowLevel::dock + 2);
    defaults->set("settingsOnTop", false);
    SettingsWindowController::applyLevel();
    EXPECT_EQ(follower->level(), ui::WindowLevel::normal);

    // Clicks in the settings window or a child of it keep dock popups open; others don't.
    QWidget child(settings);
    EXPECT_TRUE(SettingsWindowController::keepsPopupsOpen(settings));
    EXPECT_TRUE(SettingsWindowController::keepsPopupsOpen(&child));
    EXPECT_FALSE(SettingsWindowController::keepsPopupsOpen(follower.get()));
    EXPECT_FALSE(SettingsWindowController::keepsPopupsOpen(nullptr));

    const QRect before = settings->geometry();
    // An open popup lifts the window one level above the dock + 2 of Always on Top, even with that
    // setting off, and moves it to a corner 12 points in. Closing the popup brings back the
    // earlier corner and the normal level.
    SettingsWindowController::popupsChanged(true, true);
    EXPECT_EQ(settings->level(), ui::WindowLevel::dock + 3);
    EXPECT_EQ(settings->geometry().topLeft(), QPoint(12, 12));
    SettingsWindowController::popupsChanged(false, false);
    EXPECT_EQ(settings->level(), ui::WindowLevel::normal);
    EXPECT_EQ(settings->geometry().topLeft(), before.topLeft());

    // Moved by hand while the popup was open: it stays where the user put it.
    SettingsWindowController::popupsChanged(true, true);
    settings->setGeometry(QRect(QPoint(300, 40), settings->geometry().size()));
    SettingsWindowController::popupsChanged(false, false);
    EXPECT_EQ(settings->geometry().topLeft(), QPoint(300, 40));

    // The window is deleted without being unfollowed, so applyLevel() has to cope with a follower
    // that no longer exists.
    follower.reset();
    SettingsWindowController::applyLevel(); // a follower gone drops out
    SettingsWindowController::close();
    SettingsWindow::setPresenter({});
}

TEST_F(SettingsViewsFixture, ASectionGrowsFromNothingOnItsFirstOpeningAndKeepsItsContentWhenClosed) {
    using namespace ui;
    // An open state left by another test would build the section at once and hide the first
    // opening.
    SettingsSections::shared().forget();
    int presses = 0;
    Scene scene(
        [&presses] {
            View content =
                VStack(Alignment::leading, 0, {Button("Inside", [&presses] { ++presses; }).frameHeight(100)});
            return VStack(
                       Alignment::leading, 0,
                       {SettingsRows::disclosure("demo.grow", Text("Header"), content), Text("Below").frameHeight(20)})
                .frame(Frame{.width = 400, .height = 400, .alignment = Alignment::topLeading});
        },
        Size{400, 400});
    Inspector inspector(scene);
    EXPECT_FALSE(inspector.find("Inside")); // never opened: not built
    const double belowClosed = inspector.frame(inspector.get("Below")).minY();

    // The first opening builds the content closed, at no height, and opens it one turn later.
    inspector.tap(inspector.get("Header"));
    // The order matters: update() builds the content at height 0, runDue() runs the queued
    // opening, and the next update() gives the animation its target. Opened in the same turn, the
    // section would have no closed height to grow from.
    scene.update();
    const Element reveal = inspector.get(TestId{"reveal.demo.grow"});
    EXPECT_EQ(inspector.frame(reveal).height(), 0);
    EXPECT_EQ(inspector.frame(inspector.get("Below")).minY(), belowClosed);
    clock.runDue();
    scene.update();
    inspector.advance(0.16); // halfway through the 0.32 s opening
    const double halfway = inspector.frame(reveal).height();
    // The bounds keep clear of both ends, 0 and 108, so a section that jumped open or hasn't moved
    // fails.
    EXPECT_GT(halfway, 10);
    EXPECT_LT(halfway, 98);
    inspector.settle();
    EXPECT_NEAR(inspector.frame(reveal).height(), 108, 0.5); // the content and the 8-point gap
    EXPECT_NEAR(inspector.frame(inspector.get("Below")).minY(), belowClosed + 108, 0.5);
    // Shows that the button works while the section is open; otherwise the same count after
    // closing would prove nothing.
    inspector.tap(inspector.get("Inside"));
    EXPECT_EQ(presses, 1);

    // Closed again, the content stays in the tree but takes no clicks.
    inspector.tap(inspector.get("Header"));
    scene.update();
    inspector.settle();
    EXPECT_EQ(inspector.frame(reveal).height(), 0);
    EXPECT_TRUE(inspector.find("Inside"));
    inspector.tap(inspector.get("Inside"));
    EXPECT_EQ(presses, 1);
    SettingsSections::shared().forget();
}

TEST_F(SettingsViewsFixture, FollowingAResultEndsTypingInTheSearchFieldAndKeepsTheQuery) {
    SettingsWindowController::install({.visibleFrame = [] { return Rect(0, 0, 1440, 875); }});
    SettingsWindowController::open(SettingsTab::general);
    ui::LeveledWindow* settings = SettingsWindowController::window();
    ASSERT_NE(settings, nullptr);
    ui::Inspector inspector(settings->scene());
    const auto field = inspector.get(ui::TestId{"settings.search"});

    // Command-F puts the keyboard in the search field.
    QShortcut* find = nullptr;
    for (QShortcut* shortcut : settings->findChildren<QShortcut*>())
        if (shortcut->key() == QKeySequence(QKeySequence::Find))
            find = shortcut;
    ASSERT_NE(find, nullptr);
    // Emitting the signal skips the key event, so the test doesn't depend on which window the
    // platform made active.
    Q_EMIT find->activated();
    settings->scene().update();
    EXPECT_TRUE(inspector.isFocused(field));

    // The update between typing and submitting lets the view take in the query before a result is
    // followed. "hide apps" finds Hide Background Apps, so the words are matched apart, not as one
    // phrase.
    inspector.type(field, "hide apps");
    settings->scene().update();
    inspector.submit(field);
    settings->scene().update();
    EXPECT_FALSE(inspector.isFocused(field));
    EXPECT_EQ(defaults->string("settingsTab"), "dock");
    EXPECT_TRUE(inspector.find("Hide Background Apps")); // the query and its results stay
    render(SettingsWindowController::body(), windowSize, "settings-window-followed-result.png");

    // A query of blanks is no search: the page list shows.
    settings->scene().textChanged(field.key, " \t ");
    settings->scene().update();
    EXPECT_TRUE(inspector.find(ui::TestId{"settings.tab.general"}));

    SettingsWindowController::close();
    SettingsWindow::setPresenter({});
    // The followed result may still be the shared target, which would draw a later page towards
    // its row.
    SettingsDeepLink::shared().target = std::nullopt;
}

TEST_F(SettingsViewsFixture, AnAlertThatBecomesKeyRisesAboveSettingsOnTopAndAFollowerClosesDockPopups) {
    int closes = 0;
    SettingsWindowController::install(
        {.visibleFrame = [] { return Rect(0, 0, 1440, 875); }, .closeDockPopups = [&closes] { ++closes; }});
    defaults->set("settingsOnTop", true);
    SettingsWindowController::open(SettingsTab::general);
    ui::LeveledWindow* settings = SettingsWindowController::window();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->level(), ui::WindowLevel::dock + 2);

    FloatingWindows::start();
    FloatingWindows::start(); // once per run
    EXPECT_TRUE(FloatingWindows::isStarted());
    QDialog alert;
    // Lifting happens when the alert becomes active, and activation arrives as an event, so the
    // loop has to run before the level is read.
    alert.show();
    alert.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(FloatingWindows::levelOf(&alert), ui::WindowLevel::dock + 3);
    EXPECT_TRUE(alert.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a visible widget when its window flags change, so this checks that the alert was
    // shown again after gaining the hint.
    EXPECT_TRUE(alert.isVisible());

    // Without Always on Top nothing floats, and a new alert keeps the normal level.
    defaults->set("settingsOnTop", false);
    SettingsWindowController::applyLevel();
    QDialog plain;
    plain.show();
    FloatingWindows::lift(&plain);
    EXPECT_EQ(FloatingWindows::levelOf(&plain), ui::WindowLevel::normal);
    EXPECT_FALSE(plain.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // A follower becoming key closes the dock's popups; the settings window does not.
    auto follower = std::make_unique<ui::Window>("What's New", [] { return ui::EmptyView(); });
    SettingsWindowController::follow(follower.get());
    SettingsWindowController::follow(follower.get()); // following twice watches once
    EXPECT_TRUE(SettingsWindowController::isFollower(follower.get()));
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers at once and needs no real activation. One close after two follow() calls
    // proves a single watcher, and the count staying at 1 below shows that the settings window
    // itself closes nothing.
    QApplication::sendEvent(follower.get(), &activate);
    EXPECT_EQ(closes, 1);
    QApplication::sendEvent(settings, &activate);
    EXPECT_EQ(closes, 1);

    follower.reset();

    // Stopped, it forgets the roles (their owner is going away) and watches no
    // more; started again, it asks the new roles.
    int asked = 0;
    FloatingWindows::stop();
    EXPECT_FALSE(FloatingWindows::isStarted());
    // The comma counts the question and then answers false, so the dialog is not taken for a dock
    // panel.
    FloatingWindows::start({.isDockPanel = [&asked](const QWidget*) { return ++asked, false; }});
    QDialog second;
    second.show();
    second.activateWindow();
    QApplication::processEvents();
    EXPECT_GT(asked, 0);
    FloatingWindows::stop();
    // Reset after stop(), so a later question could only come from a watcher left behind.
    asked = 0;
    QDialog third;
    third.show();
    third.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(asked, 0);

    SettingsWindowController::close();
    SettingsWindow::setPresenter({});
}

TEST_F(SettingsViewsFixture, ResizingTheWindowKeepsTheContentUnderTheMiddleOfThePageInPlace) {
    SettingsScrollMemory::forget();
    SettingsDeepLink::shared().target = std::nullopt;
    const std::string key = SettingsScrollMemory::key("dock", 0);
    SettingsScrollMemory::saved()[key] = 500;
    std::vector<ui::View> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back(
            ui::Text("Row " + std::to_string(i) +
                     ": a sentence long enough to wrap onto more lines when the page grows narrower than it was."));
    SettingsWindowInputs in = inputs(SettingsTab::dock);
    in.pages[SettingsTab::dock] = [rows] { return ui::VStack(ui::Alignment::leading, 6, rows); };
    ui::Scene scene([in] { return SettingsWindowView(in); }, Size{1100, 560});
    ui::Inspector inspector(scene);
    const auto page = inspector.get(ui::TestId{"settings.detail"});
    // The part of the page, from 0 to 1, that lies at the middle of the view: offset 500 with 400
    // points showing of 2000 gives 700 / 2000 = 0.35.
    const auto middle = [](const ui::ScrollGeometry& g) {
        return (g.offset.y + g.containerSize.height / 2) / g.contentSize.height;
    };
    const ui::ScrollGeometry wide = inspector.scrollGeometry(page);
    // An assert, because the comparison means nothing unless the page really opened at the saved
    // 500.
    ASSERT_NEAR(wide.offset.y, 500, 0.5);

    scene.setSize(Size{720, 500});
    // The layout at the new size comes first, then the work it left on the main queue, then a
    // second layout, so the offset is at rest before it is measured.
    scene.update();
    clock.runDue();
    scene.update();
    inspector.settle();
    const ui::ScrollGeometry narrow = inspector.scrollGeometry(page);
    EXPECT_GT(narrow.contentSize.height, wide.contentSize.height + 100); // the rows wrapped
    // Both fractions are multiplied by the same new height, so 0.5 means half a point of content.
    // Between bare fractions, a tolerance of 0.5 would accept an error of half the page.
    EXPECT_NEAR(middle(narrow) * narrow.contentSize.height, middle(wide) * narrow.contentSize.height, 0.5);
    EXPECT_NEAR(SettingsScrollMemory::saved()[key], narrow.offset.y, 0.5);
    SettingsScrollMemory::forget();
}

} // namespace
