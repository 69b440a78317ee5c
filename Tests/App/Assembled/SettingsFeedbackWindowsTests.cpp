#include "App/Dock/AppSettingsWindow.h"
#include "AssembledApp.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Model/DockProfileStore.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Foundation/FileSystem.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "UI/Paint.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupWindow.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/Share/Views/SharePreviewWindow.h"

#include <QImage>
#include <QPixmap>

#include <cmath>
#include <filesystem>

namespace harbex::testing {

namespace {

// The window's own pixels at the middle of its left edge, inside the content's
// margin where no control lies: what it paints behind its content.
QColor cornerPixel(QWidget& window) {
    const QImage image = window.grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

bool isWindowBackground(const QColor& pixel) {
    const auto matches = [&](bool dark) {
        const Color expected =
            ui::Paint(ui::Style::windowBackground).resolved(dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
        const auto near = [](int channel, double component) {
            return std::abs(channel - int(std::lround(component * 255))) <= 1;
        };
        return pixel.alpha() == 255 && near(pixel.red(), expected.redComponent) &&
               near(pixel.green(), expected.greenComponent) && near(pixel.blue(), expected.blueComponent);
    };
    return matches(false) || matches(true);
}

} // namespace

// The feedback form lies on the window's background, in the middle of the screen.
TEST_F(AssembledApp, TheFeedbackWindowIsPaintedAndCentred) {
    FeedbackWindow::show();
    settle(0.5);
    QWidget* window = windowNamed("feedback");
    ASSERT_NE(window, nullptr);
    const QColor corner = cornerPixel(*window);
    EXPECT_TRUE(isWindowBackground(corner)) << "painted " << corner.name(QColor::HexArgb).toStdString();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), 4)
        << "at " << window->x() << "," << window->y();
}

// The set-up window of AI usage lies on the window's background; with no
// login on this computer yet, "Enable" still grants the consent, so that a
// login made later is read.
TEST_F(AssembledApp, TheAIUsageSetupWindowIsPaintedAndOffersEnableWithoutALogin) {
    AIUsageSetupWindow::show(AIUsageStore::shared());
    ASSERT_TRUE(settleUntil([&] { return pointOf("no login found on this computer").has_value(); }, 30))
        << "the providers were never asked";
    QWidget* window = windowNamed("aiUsageSetup");
    ASSERT_NE(window, nullptr);
    const QColor corner = cornerPixel(*window);
    EXPECT_TRUE(isWindowBackground(corner)) << "painted " << corner.name(QColor::HexArgb).toStdString();

    ui::Inspector inspector(static_cast<ui::LeveledWindow*>(window)->scene());
    for (const std::string provider : {"claude", "codex"}) {
        const auto enable = inspector.find(ui::TestId{"account." + provider + ".Enable"});
        ASSERT_TRUE(enable) << provider;
        EXPECT_TRUE(inspector.isEnabled(*enable)) << provider;
        clickOn(ui::TestId{"account." + provider + ".Enable"});
        EXPECT_TRUE(settings()->boolValue("aiUsageKeychainAccess." + provider)) << provider;
    }
}

// "Share as Image…" on the AI-usage widget shows the picture in its preview,
// on the window's background; asked again, the one preview shows the new picture.
TEST_F(AssembledApp, ShareAsImageShowsThePreviewWindow) {
    std::optional<DockSlot> widget;
    for (const DockSlot& slot : dock().feed().bar().slots())
        if (slot.content.kind() == DockSlotContent::Kind::widget &&
            slot.content.widget()->kind == DockWidgetKind::aiUsage)
            widget = slot;
    if (!widget) {
        dock().model().addWidget(DockWidgetKind::aiUsage, std::nullopt, std::nullopt);
        settle(1);
        for (const DockSlot& slot : dock().feed().bar().slots())
            if (slot.content.kind() == DockSlotContent::Kind::widget &&
                slot.content.widget()->kind == DockWidgetKind::aiUsage)
                widget = slot;
    }
    ASSERT_TRUE(widget) << "no AI-usage widget in the dock";
    for (int attempt = 0; attempt < 2; ++attempt) {
        rightClick(slotPoint(widget->id));
        clickOn("Share as Image…");
        settle(0.5);
        SharePreviewWindow* preview = SharePreviewWindow::current();
        ASSERT_NE(preview, nullptr) << "attempt " << attempt;
        ASSERT_TRUE(preview->window().isVisible()) << "attempt " << attempt << ": the preview never shows";
        const QColor corner = cornerPixel(preview->window());
        EXPECT_TRUE(isWindowBackground(corner)) << "painted " << corner.name(QColor::HexArgb).toStdString();
    }
    int visible = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        visible += window->isVisible() && window->windowTitle() == QLatin1String("AI Usage");
    EXPECT_EQ(visible, 1) << "one preview at a time";
}

// A settings file whose values are of the wrong kind: the categories holding
// them stay as they were and are named; the dock keeps its tiles.
TEST_F(AssembledApp, ImportingValuesOfTheWrongKindKeepsTheDockAndSaysWhatWasLeft) {
    const std::size_t tiles = dock().feed().bar().slots().size();
    const auto entries = DockProfileStore::shared().active().pinnedPaths;
    const double iconSize = dock().state().metrics.get().iconSize;
    ASSERT_GT(tiles, 3u);
    const PlistValue::Dictionary categories{
        {"pinnedApps", PlistValue::Dictionary{{"pinned", "Safari"}}},
        {"appearance", PlistValue::Dictionary{{"iconSize", "huge"}}},
        {"widgets", PlistValue::Dictionary{{"dockWidgets", 42}}},
        {"other", PlistValue::Dictionary{{"betaUpdates", true}}},
    };
    const std::string file = folder.file(
        "Harbex Settings.plist",
        writeXMLPropertyList(PlistValue(PlistValue::Dictionary{
            {"format", "Harbex Settings"}, {"formatVersion", 1}, {"appVersion", "1.0"}, {"categories", categories}})));
    auto& panels = static_cast<ui::ScriptedFilePanelPresenter&>(ui::Services::shared().filePanels());
    panels.enqueueOpen({file});

    AppSettingsWindow::open("general");
    settle(0.5);
    clickOn("Import…");
    settle(0.3);
    ASSERT_TRUE(pointOf("Import Settings")) << "the import sheet";
    clickOn("Import");
    settle(0.5);
    ASSERT_TRUE(pointOf("Settings Partly Imported")) << "an import that left parts out is no success";
    EXPECT_TRUE(pointOf("Brought back: Other Settings. Left as they were, because the file holds values of the wrong "
                        "kind for them: Pinned Apps, Widgets, Appearance."));
    settle(1);
    EXPECT_EQ(DockProfileStore::shared().active().pinnedPaths, entries);
    EXPECT_EQ(dock().feed().bar().slots().size(), tiles) << "the dock keeps its tiles";
    EXPECT_EQ(dock().state().metrics.get().iconSize, iconSize);
    EXPECT_TRUE(settings()->boolValue("betaUpdates"));
}

// A search result on the Dock page scrolls to its row and flashes it, as on
// the General page.
TEST_F(AssembledApp, ASearchResultOnTheDockPageScrollsToItsRowAndFlashesIt) {
    AppSettingsWindow::open("general");
    settle(0.5);
    QWidget* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    clickOn(ui::TestId{"settings.search"});
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : window, "separator thickness");
    settle(0.3);
    clickOn(ui::TestId{"settings.result.dock.separatorThickness"});
    settle(0.6);
    EXPECT_EQ(settings()->string("settingsTab"), "dock");
    EXPECT_EQ(SettingsDeepLink::shared().highlighted.get(), std::optional<std::string>("dock.separatorThickness"))
        << "the row never flashed";
    const auto row = pointOf(ui::TestId{"dock.separatorThickness"});
    ASSERT_TRUE(row);
    EXPECT_TRUE(window->geometry().contains(*row)) << "the row is out of sight at " << row->y();
    EXPECT_EQ(windowAt(*row), window);

    // At the default width every row of the page keeps its label on one line
    // and its controls inside the row.
    ui::Inspector inspector(SettingsWindowController::window()->scene());
    for (const std::string label : {"Position on screen", "Fine-tune"}) {
        const auto text = inspector.find(label);
        ASSERT_TRUE(text) << label;
        EXPECT_LT(inspector.frame(*text).height(), 1.6 * 13) << label << " wraps";
    }
    const auto reset = inspector.findAll("Reset");
    ASSERT_FALSE(reset.empty());
    const Rect fineTune = inspector.frame(inspector.get(ui::TestId{"dock.fineTune"}));
    EXPECT_LE(inspector.frame(reset.back()).maxX(), fineTune.maxX() + 0.5) << "Reset is clipped";
    std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR);
    window->grab().save(QString::fromStdString(std::string(HARBEX_TEST_ARTIFACT_DIR) + "/settings-dock-page.png"));
}

// The file's date is the moment of the export, not the application's launch.
TEST_F(AssembledApp, AnExportIsDatedWhenItIsMade) {
    settle(30);
    const Date before = MainQueue::shared().now();
    const std::string path = folder.folder("exports") + "/Harbex Settings.plist";
    auto& panels = static_cast<ui::ScriptedFilePanelPresenter&>(ui::Services::shared().filePanels());
    panels.enqueueSave(path);
    AppSettingsWindow::open("general");
    settle(0.5);
    clickOn("Export…");
    settle(0.3);
    ASSERT_TRUE(pointOf("Export Settings")) << "the export sheet";
    // The sheet's own "Export…", drawn above the page's.
    auto* window = SettingsWindowController::window();
    ui::Inspector inspector(window->scene());
    const auto buttons = inspector.findAll("Export…");
    ASSERT_EQ(buttons.size(), 2u);
    const Rect action = inspector.frame(buttons.back());
    click(window->mapToGlobal(QPoint(int(action.midX()), int(action.midY()))));
    ASSERT_TRUE(settleUntil([&] { return std::filesystem::exists(path); })) << "nothing was saved";
    const auto bytes = FileSystem::readFile(path);
    ASSERT_TRUE(bytes);
    const auto root = readPropertyList(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
    ASSERT_TRUE(root);
    const auto* dictionary = root->getIf<PlistValue::Dictionary>();
    ASSERT_TRUE(dictionary && dictionary->contains("exportedAt"));
    const auto exported = dictionary->at("exportedAt").asDate();
    ASSERT_TRUE(exported);
    EXPECT_GE(exported->secondsSince1970, before.secondsSince1970 - 1) << "dated at launch";
}

// With "Remembered", the settings window opens where the user left it; its
// size is kept as soon as it is changed, so a quit with Settings open keeps it.
TEST_F(AssembledApp, TheSettingsWindowRemembersWhereAndHowLargeTheUserMadeIt) {
    settings()->set("settingsWindowPlace", "remembered");
    AppSettingsWindow::open("general");
    settle(0.5);
    QWidget* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    const QRect placed = window->geometry();
    EXPECT_FALSE(settings()->object("settingsWindowOrigin")) << "placing the window is not a move by hand";

    // The window system resizes and moves the window as the user drags it.
    window->resize(700, 480);
    settle(0.2);
    window->move(placed.topLeft() + QPoint(10, 12));
    settle(0.2);
    const QRect moved = window->geometry();
    ASSERT_TRUE(settings()->object("settingsWindowOrigin")) << "the move by hand is remembered";
    EXPECT_EQ(settings()->string("settingsWindowSize"), "{700, 480}") << "the size is kept before any close";

    SettingsWindowController::close();
    settle(0.5);
    AppSettingsWindow::open("general");
    settle(0.5);
    QWidget* reopened = SettingsWindowController::window();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->geometry(), moved) << "opened where the user left it";
}

namespace {

// The darkest grey inside a node's frame as the window keeps it: how strongly a button's title is inked.
int darkestInkOf(ui::LeveledWindow& window, const ui::TestId& id) {
    ui::Inspector inspector(window.scene());
    const auto element = inspector.find(id);
    if (!element)
        return 255;
    const Rect frame = inspector.frame(*element);
    const QImage& drawn = window.keptPicture();
    const double scale = window.devicePixelRatioF();
    int darkest = 255;
    for (int y = int((frame.minY() + 3) * scale); y < int((frame.maxY() - 3) * scale); ++y)
        for (int x = int((frame.minX() + 4) * scale); x < int((frame.maxX() - 4) * scale); ++x)
            darkest = std::min(darkest, qGray(drawn.pixel(x, y)));
    return darkest;
}

} // namespace

// General › Fine-tune: "Reset" is drawn disabled while both offsets are zero and
// enabled as soon as a step of "+" moves one, on the same page.
TEST_F(AssembledApp, FineTuneResetLooksEnabledAfterAStepOnTheSamePage) {
    AppSettingsWindow::open("general");
    settle(0.5);
    auto* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    ui::Inspector inspector(window->scene());
    const auto field = inspector.find(ui::TestId{"general.offset.X"});
    ASSERT_TRUE(field);
    const Rect fieldFrame = inspector.frame(*field);
    std::optional<Rect> stepper;
    ui::visit(window->scene().layout(), [&](const ui::LayoutNode& node) {
        if (!stepper && node.node->kind == ui::Kind::stepper && node.frame.minX() >= fieldFrame.maxX() &&
            std::abs(node.frame.midY() - fieldFrame.midY()) < 4)
            stepper = node.frame;
        return true;
    });
    ASSERT_TRUE(stepper) << "the stepper beside X";
    const int disabledInk = darkestInkOf(*window, ui::TestId{"general.offset.reset"});
    EXPECT_FALSE(inspector.isEnabled(inspector.get(ui::TestId{"general.offset.reset"})));

    click(window->mapToGlobal(QPoint(int(stepper->maxX() - 3), int(stepper->midY()))));
    settle(0.5);
    EXPECT_NE(settings()->doubleValue("settingsWindowOffsetX"), 0.0) << "the step was taken";
    ASSERT_TRUE(inspector.isEnabled(inspector.get(ui::TestId{"general.offset.reset"})));
    const int enabledInk = darkestInkOf(*window, ui::TestId{"general.offset.reset"});
    EXPECT_LT(enabledInk, disabledInk - 40) << "still drawn faint: " << enabledInk << " against " << disabledInk;
}

} // namespace harbex::testing
