#include "App/Dock/AppSettingsWindow.h"
#include "AssembledApp.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsIndex.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "UI/Paint.h"
#include "UI/Qt/Layout.h"

#include <QApplication>
#include <QImage>

#include <filesystem>

namespace harbex::testing {

// ---- Deep links --------------------------------------------------------------------------

struct DeepLinkRow {
    const char* query;
    const char* id;
};
[[maybe_unused]] void PrintTo(const DeepLinkRow& row, std::ostream* out) { *out << row.id; }

class DeepLinkFlash : public AssembledApp, public ::testing::WithParamInterface<DeepLinkRow> {};

// Typed into the search field and submitted, each query lands on its page and
// its row flashes, on whichever page the row lives.
TEST_P(DeepLinkFlash, TheFirstResultsRowFlashes) {
    const DeepLinkRow row = GetParam();
    ASSERT_EQ(SettingsIndex::matches(row.query).front().id, row.id);
    AppSettingsWindow::open("general");
    settle(0.5);
    ui::LeveledWindow* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    clickOn(ui::TestId{"settings.search"});
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, row.query);
    settle(0.2);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(settleUntil(
        [&] { return SettingsDeepLink::shared().highlighted.get() == std::optional<std::string>(row.id); }, 5))
        << "the row never flashed";
    const auto shown = pointOf(ui::TestId{row.id});
    ASSERT_TRUE(shown) << "no row carries the anchor";
    EXPECT_TRUE(window->geometry().contains(*shown)) << "the row is out of sight at " << shown->y();
}

INSTANTIATE_TEST_SUITE_P(Pages, DeepLinkFlash,
                         ::testing::Values(DeepLinkRow{"auto hide", "dock.autoHide"}, DeepLinkRow{"size", "dock.size"},
                                           DeepLinkRow{"card look", "widgets.cardLook"},
                                           DeepLinkRow{"updates", "about.updates"},
                                           DeepLinkRow{"automatic switching", "profiles.auto"},
                                           DeepLinkRow{"search this", "general.spotlight"}),
                         [](const ::testing::TestParamInfo<DeepLinkRow>& info) {
                             std::string name = info.param.id;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Every entry of the index in turn, most of them on a page already shown or
// with their row already in view: each one's row flashes.
TEST_F(AssembledApp, EveryIndexEntryFlashesItsRowOneAfterAnother) {
    AppSettingsWindow::open("general");
    settle(0.5);
    for (const auto& entry : SettingsIndex::entries()) {
        SettingsDeepLink::shared().go(entry);
        EXPECT_TRUE(settleUntil(
            [&] { return SettingsDeepLink::shared().highlighted.get() == std::optional<std::string>(entry.id); }, 3))
            << entry.id << " never flashed";
    }
}

// ---- The keyboard alone ------------------------------------------------------------------

namespace {

bool within(const std::string& key, const std::string& ancestor) {
    return key == ancestor || key.starts_with(ancestor + "/") || ancestor.starts_with(key + "/");
}

// Tab until the keyboard is on `id` (at most 80 presses).
bool tabTo(AssembledApp& t, ui::LeveledWindow& window, const ui::TestId& id) {
    for (int presses = 0; presses < 80; ++presses) {
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        t.settle(0.05);
        const auto target = ui::Inspector(window.scene()).find(id);
        if (target && within(window.scene().keyboardFocus(), target->key))
            return true;
    }
    return false;
}

// The keyboard is on `id`, and the ring shows it.
::testing::AssertionResult ringOn(ui::LeveledWindow& window, const ui::TestId& id) {
    const auto target = ui::Inspector(window.scene()).find(id);
    if (!target)
        return ::testing::AssertionFailure() << "nothing carries " << id.value;
    if (!within(window.scene().keyboardFocus(), target->key))
        return ::testing::AssertionFailure() << "the keyboard is on " << window.scene().keyboardFocus();
    if (!within(window.scene().focusRingKey(), target->key))
        return ::testing::AssertionFailure() << "the ring is on \"" << window.scene().focusRingKey() << "\"";
    return ::testing::AssertionSuccess();
}

} // namespace

// Tab reaches the page list and shows where it is with a ring; Up and Down
// there choose the page above and below; the space bar flips the switch the
// keyboard is on; Escape in the search field clears it.
TEST_F(AssembledApp, TheSettingsWindowWorksFromTheKeyboardAlone) {
    AppSettingsWindow::open("dock");
    settle(0.5);
    ui::LeveledWindow* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    settle(0.2);
    ASSERT_TRUE(tabTo(*this, *window, ui::TestId{"settings.tab.dock"})) << "Tab never reaches the page list";
    EXPECT_FALSE(window->scene().focusRingKey().empty()) << "no ring after Tab";
    {
        // The ring is drawn: beside the row, the accent colour where the sidebar's own grey was.
        const Rect row =
            ui::Inspector(window->scene()).frame(ui::Inspector(window->scene()).get(ui::TestId{"settings.tab.dock"}));
        const QImage shown = window->grab().toImage();
        const QColor ring = shown.pixelColor(int(row.minX() - 2), int(row.midY()));
        const Color accent = ui::Paint(ui::Style::accent).resolved(ui::ColorScheme::light);
        EXPECT_GT(ring.blueF() - ring.redF(), accent.blueComponent - accent.redComponent - 0.5)
            << "no ring at the row's edge: " << ring.name().toStdString();
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    settle(0.3);
    EXPECT_EQ(settings()->string("settingsTab"), "tilegrove");
    EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.tab.tilegrove"})) << "the ring stayed behind on Dock";
    QTest::keyClick(window->windowHandle(), Qt::Key_Up);
    settle(0.3);
    QTest::keyClick(window->windowHandle(), Qt::Key_Up);
    settle(0.3);
    EXPECT_EQ(settings()->string("settingsTab"), "general");
    EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.tab.general"}));
    {
        // And it is drawn there, on the chosen row.
        const Rect row = ui::Inspector(window->scene())
                             .frame(ui::Inspector(window->scene()).get(ui::TestId{"settings.tab.general"}));
        const QImage shown = window->grab().toImage();
        const QColor ring = shown.pixelColor(int(row.minX() - 2), int(row.midY()));
        const Color accent = ui::Paint(ui::Style::accent).resolved(ui::ColorScheme::light);
        EXPECT_GT(ring.blueF() - ring.redF(), accent.blueComponent - accent.redComponent - 0.5)
            << "no ring at the chosen row's edge: " << ring.name().toStdString();
    }
    QTest::keyClick(window->windowHandle(), Qt::Key_Up);
    settle(0.3);
    EXPECT_EQ(settings()->string("settingsTab"), "general") << "Up on the first page stays there";

    // With the ring on another row than the shown page's, Down chooses the page after the
    // shown one and the ring goes there; two presses with no time between them take it
    // two rows on.
    ASSERT_TRUE(tabTo(*this, *window, ui::TestId{"settings.tab.tilegrove"}));
    EXPECT_EQ(settings()->string("settingsTab"), "general");
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    settle(0.3);
    EXPECT_EQ(settings()->string("settingsTab"), "dock");
    EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.tab.dock"})) << "the ring lags behind the page";
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    settle(0); // heard, but no time passes
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    settle(0.3);
    EXPECT_EQ(settings()->string("settingsTab"), "items");
    EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.tab.items"})) << "the ring lags behind the page";
    for (int presses = 0; presses < 3; ++presses) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Up);
        settle(0.3);
    }
    EXPECT_EQ(settings()->string("settingsTab"), "general");
    EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.tab.general"}));

    // A switch from the keyboard.
    ASSERT_TRUE(tabTo(*this, *window, ui::TestId{"general.alwaysOnTop"}));
    const bool before = settings()->boolValue("settingsOnTop");
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    settle(0.3);
    EXPECT_NE(settings()->boolValue("settingsOnTop"), before) << "Space left the switch as it was";
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    settle(0.3);

    // The search: typed, then cleared with Escape.
    ASSERT_TRUE(tabTo(*this, *window, ui::TestId{"settings.search"}));
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "dock");
    settle(0.3);
    EXPECT_FALSE(pointOf(ui::TestId{"settings.tab.general"})) << "the results replace the page list";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle(0.3);
    EXPECT_TRUE(pointOf(ui::TestId{"settings.tab.general"})) << "Escape left the search as it was";
}

// ---- The page column ---------------------------------------------------------------------

namespace {

// The texts a page lays out, with the frames they are drawn in (in window points).
std::vector<std::pair<std::string, Rect>> pageTexts(ui::LeveledWindow& window) {
    std::vector<std::pair<std::string, Rect>> texts;
    ui::visit(window.scene().layout(), [&](const ui::LayoutNode& node) {
        if (node.node->kind == ui::Kind::text)
            texts.push_back({node.node->text.string, node.frame});
        return true;
    });
    return texts;
}

} // namespace

// At the default width every page keeps to its column: the sidebar keeps its
// 200 points, and no text of the page runs into it or past the window's edge.
TEST_F(AssembledApp, EveryPageKeepsToItsColumnAtTheDefaultWidth) {
    AppSettingsWindow::open("general");
    settle(0.5);
    ui::LeveledWindow* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    window->resize(720, window->height());
    settle(0.3);
    for (const char* tab :
         {"general", "dock", "tilegrove", "items", "profiles", "widgets", "functions", "menuBar", "permissions"}) {
        SCOPED_TRACE(tab);
        settings()->set("settingsTab", std::string(tab));
        settle(0.5);
        ui::Inspector inspector(window->scene());
        const Rect general = inspector.frame(inspector.get(ui::TestId{"settings.tab.general"}));
        EXPECT_GE(general.width(), 200 - 2 * 10 - 0.5) << "the sidebar's rows are squeezed";
        const Rect detail = inspector.frame(inspector.get(ui::TestId{"settings.detail"}));
        EXPECT_GE(detail.minX(), 200 - 0.5) << "the page pushes into the sidebar";
        for (const auto& [text, frame] : pageTexts(*window)) {
            if (frame.midX() < 200 || frame.width() <= 0)
                continue; // the sidebar's own
            EXPECT_GE(frame.minX(), 200 - 0.5) << "\"" << text << "\" runs into the sidebar";
            EXPECT_LE(frame.maxX(), window->width() + 0.5) << "\"" << text << "\" runs past the window";
        }
    }
}

// Permissions' status column is 180 points wide at 720: its texts are cut
// inside it, never narrower; the wider window holds the page to 720 points.
TEST_F(AssembledApp, PermissionsStatusColumnAndTheWidePageColumn) {
    AppSettingsWindow::open("permissions");
    settle(0.5);
    ui::LeveledWindow* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    window->resize(720, window->height());
    settle(1);
    ui::Inspector inspector(window->scene());
    int statuses = 0;
    ui::visit(window->scene().layout(), [&](const ui::LayoutNode& node) {
        if (node.node->testIdentity.starts_with("permission.status.")) {
            ++statuses;
            EXPECT_NEAR(node.frame.width(), 180, 0.5) << node.node->testIdentity;
        }
        return true;
    });
    EXPECT_GT(statuses, 3);
    window->resize(1255, window->height());
    settle(0.5);
    double left = 1e9, right = -1e9;
    for (const auto& [text, frame] : pageTexts(*window))
        if (frame.minX() >= 200 && frame.width() > 0)
            left = std::min(left, frame.minX()), right = std::max(right, frame.maxX());
    EXPECT_LE(right - left, 720) << "the page's column is " << right - left << " wide";
    const double middle = 200 + (1255 - 200) / 2.0;
    EXPECT_NEAR((left + right) / 2, middle, 40) << "the column is not centred";
}

// ---- The feedback form ------------------------------------------------------------------

// Turning the diagnostics on grows the last section under the switch: its
// footer shows whole above the buttons, without a scroll by hand.
TEST_F(AssembledApp, TurningDiagnosticsOnShowsTheWholeFooter) {
    FeedbackWindow::show();
    settle(0.5);
    ui::LeveledWindow* window = nullptr;
    for (QWidget* shown : QApplication::topLevelWidgets())
        if (shown->objectName() == QLatin1String("feedback") && shown->isVisible())
            window = dynamic_cast<ui::LeveledWindow*>(shown);
    ASSERT_NE(window, nullptr);
    clickOn("Include app diagnostics");
    settle(0.8);
    ui::Inspector inspector(window->scene());
    // The section with its footer.
    const Rect shown = inspector.frame(inspector.get(ui::TestId{"feedback.privacy"}));
    const Rect bar = inspector.frame(inspector.get("Cancel"));
    EXPECT_LE(shown.maxY(), bar.minY()) << "the footer is cut at " << bar.minY() << ", it ends at " << shown.maxY();
    EXPECT_GE(shown.minY(), 0);
    std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR);
    window->grab().save(QString::fromStdString(std::string(HARBEX_TEST_ARTIFACT_DIR) + "/feedback-diagnostics-on.png"));
}

} // namespace harbex::testing

namespace harbex::testing {

struct BackKey {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// Shift-Tab goes back the way Tab came, however it arrives: as Back-tab with
// Shift held (as X sends it), as Back-tab alone, or as Tab with Shift. Each
// press shows where the keyboard is; from the search field it goes on to the
// page's last control, and Tab from there comes back to the field.
TEST_F(AssembledApp, ShiftTabGoesBackThroughThePageListWithTheRing) {
    const BackKey ways[] = {{"Back-tab with Shift", Qt::Key_Backtab, Qt::ShiftModifier},
                            {"Back-tab", Qt::Key_Backtab, Qt::NoModifier},
                            {"Tab with Shift", Qt::Key_Tab, Qt::ShiftModifier}};
    AppSettingsWindow::open("dock");
    settle(0.5);
    ui::LeveledWindow* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    settle(0.2);
    for (const BackKey& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(tabTo(*this, *window, ui::TestId{"settings.tab.tilegrove"}));
        const auto back = [&] {
            QTest::keyClick(window->windowHandle(), way.key, way.modifiers);
            settle(0.1);
        };
        back();
        EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.tab.dock"}));
        back();
        EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.tab.general"}));
        back();
        EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.search"}));
        back();
        const std::string last = window->scene().keyboardFocus();
        EXPECT_EQ(window->scene().focusRingKey(), last);
        const ui::LayoutNode* reached = ui::findByKey(window->scene().layout(), last);
        ASSERT_NE(reached, nullptr) << "the keyboard is on nothing: \"" << last << "\"";
        EXPECT_TRUE(window->scene().layout().frame.contains({reached->frame.midX(), reached->frame.midY()}))
            << "the keyboard went out of sight";
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        settle(0.1);
        EXPECT_TRUE(ringOn(*window, ui::TestId{"settings.search"})) << "Tab from the last control";
    }
}

} // namespace harbex::testing
