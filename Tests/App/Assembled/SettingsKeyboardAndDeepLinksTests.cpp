#include "App/Dock/AppSettingsWindow.h"
#include "AssembledApp.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsIndex.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "UI/Qt/Layout.h"

#include <QApplication>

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
