#include "App/Dock/DockLauncher.h"
#include "AssembledApp.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Dock/Launchpad/Views/LaunchpadView.h"
#include "Dock/Launchpad/Views/QtLauncherWindow.h"
#include "UI/Qt/Layout.h"

#include <QWheelEvent>

#include <cmath>

namespace launchergridtests {

using namespace harbex;
using namespace harbex::testing;

// The launcher's paged grid, small enough that the demo's apps take several
// rows of pages, turned with the mouse wheel and changed from the sidebar.
class LauncherGrid : public AssembledApp {
public:
    PlistValue::Dictionary initialSettings() override {
        return {{"onboardingCompleted", true}, {"launcherColumns", 3}, {"launcherRows", 2}};
    }
    DockLauncher& launcher() { return *app->launcher(); }
    ui::Panel& panel() { return static_cast<QtLauncherWindow&>(launcher().controller().window()).panel(); }

    void openLauncher() {
        click(slotPoint(DockLauncher::tileID));
        settle(0.6);
        ASSERT_TRUE(launcher().isVisible());
        ASSERT_TRUE(settleUntil([] { return !AppLibrary::shared().apps.get().empty(); }));
        settle(1.2);
    }
    std::optional<ui::Element> grid() { return ui::Inspector(panel().scene()).find(ui::TestId{"launcher.grid"}); }
    // How far the grid is scrolled along its paging axis.
    double offset() {
        ui::Inspector inspector(panel().scene());
        const auto shown = inspector.find(ui::TestId{"launcher.grid"});
        if (!shown)
            return -1;
        const Point at = inspector.scrollOffset(*shown);
        return std::max(at.x, at.y);
    }
    // One notch of a classic wheel over the grid's middle (negative: towards the end).
    void wheel(int notches) {
        ui::Inspector inspector(panel().scene());
        const auto shown = inspector.find(ui::TestId{"launcher.grid"});
        ASSERT_TRUE(shown);
        const Rect frame = inspector.frame(*shown);
        const QPoint local(int(frame.midX()), int(frame.midY()));
        const QPoint global = panel().mapToGlobal(local);
        movePointer(global);
        QWheelEvent event(local, global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&panel(), &event);
        settle(0.8);
    }
};

// Wheel notches scroll the grid on; a new category or view starts the new grid
// at its first page, also one shown before.
TEST_F(LauncherGrid, ANewCategoryOrViewStartsAtTheFirstPage) {
    openLauncher();
    ASSERT_TRUE(grid());
    wheel(-1);
    wheel(-1);
    ASSERT_GT(offset(), 1) << "the wheel scrolls the grid";

    const auto all = pointOf(ui::TestId{"launcher.sidebar.All Apps"});
    ASSERT_TRUE(all);
    std::optional<Rect> row;
    ui::visit(panel().scene().layout(), [&](const ui::LayoutNode& node) {
        const std::string& id = node.node->testIdentity;
        if (!row && id.starts_with("launcher.sidebar.") && id != "launcher.sidebar.All Apps")
            row = node.frame;
        return !row;
    });
    ASSERT_TRUE(row) << "the sidebar lists a category";
    click(panel().mapToGlobal(QPoint(int(row->midX()), int(row->midY()))));
    ASSERT_TRUE(launcher().controller().view()->category.get()) << "the row selects its category";
    EXPECT_NEAR(offset(), 0, 0.5) << "a new category starts at its first page";
    wheel(-2);
    settle(0.8);
    click(*all);
    settle(0.8);
    EXPECT_NEAR(offset(), 0, 0.5) << "a new category starts at its first page";

    wheel(-2);
    ASSERT_GT(offset(), 1);
    settings()->set("launchpadMode", std::string("compact"));
    settle(0.8);
    EXPECT_NEAR(offset(), 0, 0.5) << "a new view starts at its first page";
}

} // namespace launchergridtests
