#include "App/Dock/AppSettingsWindow.h"
#include "AssembledApp.h"
#include "Settings/Window/Views/SettingsWindowController.h"

#include <QWheelEvent>

#include <filesystem>

namespace tilegrovepagetests {

using namespace harbex;
using namespace harbex::testing;

// The Tilegrove page of the settings window with sizes of the user's own, so
// that their "Reset" buttons show.
class TilegrovePage : public AssembledApp {
public:
    void SetUp() override {
        AssembledApp::SetUp();
        settings()->set("launcherIconSize", 89.0);
        settings()->set("launcherHoverSize", 123.0);
        settle(0.2);
    }
};

// Each size row's "Reset" sits beside its value, not over it, and "Rebuild
// Index" is drawn whole inside the window.
TEST_F(TilegrovePage, TheRowsButtonsAreDrawnWholeAndBesideTheirValues) {
    AppSettingsWindow::open("tilegrove");
    settle(1);
    ui::LeveledWindow* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    // The wheel turned over the page until its size rows show.
    const QPoint page = window->mapToGlobal(QPoint(window->width() * 2 / 3, window->height() / 2));
    movePointer(page);
    ui::Inspector inspector(window->scene());
    for (int notch = 0; notch < 6; ++notch) {
        const QPoint local = window->mapFromGlobal(page);
        QWheelEvent wheel(local, page, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QCoreApplication::sendEvent(window, &wheel);
        settle(0.1);
    }
    settle(0.5);
    std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR);
    window->grab().save(QString::fromStdString(std::string(HARBEX_TEST_ARTIFACT_DIR) + "/settings-tilegrove-page.png"));

    // A title on one line, not squeezed into two, and drawn where its node lies.
    auto oneLine = [&](const ui::Element& text) { return inspector.frame(text).height() < 1.6 * 13; };
    const auto resets = inspector.findAll("Reset");
    ASSERT_EQ(resets.size(), 2u) << "both sizes are the user's own";
    for (const auto& reset : resets)
        EXPECT_TRUE(oneLine(reset)) << "a Reset wraps";
    for (const char* value : {"89 pt", "123 pt"}) {
        const auto shown = inspector.find(value);
        ASSERT_TRUE(shown) << value;
        EXPECT_TRUE(oneLine(*shown)) << value << " wraps";
        const Rect valueFrame = inspector.frame(*shown);
        for (const auto& reset : resets)
            EXPECT_FALSE(inspector.frame(reset).intersects(valueFrame)) << "a Reset lies over " << value;
    }
    const auto rebuild = inspector.find("Rebuild Index");
    const auto clearHistory = inspector.find("Clear History");
    ASSERT_TRUE(rebuild && clearHistory);
    EXPECT_TRUE(oneLine(*rebuild)) << "Rebuild Index is squeezed into two lines";
    // Both cards end at the same edge: the title ends inside its card as Clear History's does.
    EXPECT_LE(inspector.frame(*rebuild).maxX(), inspector.frame(*clearHistory).maxX() + 0.5)
        << "Rebuild Index runs past its card";
}

} // namespace tilegrovepagetests
