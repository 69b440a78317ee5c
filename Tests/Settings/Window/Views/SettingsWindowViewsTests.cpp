#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Settings/SettingsWindow.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsSections.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Settings/Window/Views/SettingsWindowView.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"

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

} // namespace
