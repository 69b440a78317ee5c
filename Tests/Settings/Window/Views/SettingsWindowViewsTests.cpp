#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Settings/SettingsWindow.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsScrollMemory.h"
#include "Settings/Window/SettingsSections.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Settings/Window/Views/SettingsWindowView.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Windows.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

const std::string pngDir = HARBEX_PNG_DIR;

struct SettingsViewsFixture : ::testing::Test {
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    SettingsTransferFlow flow{SettingsTransfer::Context{}};
    std::string query;

    void SetUp() override {
        UserDefaults::setStandard(defaults);
        FileSystem::createDirectories(pngDir);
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
    SettingsSections::shared().set("slider.dock.size", true);
    const auto list = [&] {
        return SettingsRows::reorderableList<std::string>(
            reorder, 33, 4, [](const std::string& id) { return id; },
            [](const std::string& id, View handle) {
                return SettingsRows::orderedRow(handle, SettingsRows::rowLabel(SettingsRows::Icon::symbol("app"), id, "An app"),
                                                SettingsRows::removeButton("Remove " + id, [] {}));
            });
    };
    list(); // records the frames
    reorder.drag("Mail", 33 + 4 + 30);
    const View view = VStack(Alignment::leading, 16,
                             {SettingsRows::section("Items", {list()}),
                              SettingsRows::section("Dock", {SettingsRows::sliderReveal("Size", "64 pt", "dock.size", false, [] {},
                                                                                        Slider(0.4, 0, 1, [](double) {})),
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

TEST_F(SettingsViewsFixture, APageOpensWhereItWasLeftAndASavedOffsetBeyondTheEndShowsTheBottom) {
    SettingsScrollMemory::forget();
    SettingsDeepLink::shared().target = std::nullopt; // no row to head for
    const std::string key = SettingsScrollMemory::key("dock", 0);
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

    follower.reset();
    SettingsWindowController::applyLevel(); // a follower gone drops out
    SettingsWindowController::close();
    SettingsWindow::setPresenter({});
}

} // namespace
