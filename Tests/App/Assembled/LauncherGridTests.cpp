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
    // Notches of a classic wheel over the grid's middle (negative: towards the end),
    // the pointer brought there first unless `where` says where it rests.
    void wheel(int notches, std::optional<QPoint> where = std::nullopt) {
        ui::Inspector inspector(panel().scene());
        const auto shown = inspector.find(ui::TestId{"launcher.grid"});
        ASSERT_TRUE(shown);
        const Rect frame = inspector.frame(*shown);
        const QPoint global = where.value_or(panel().mapToGlobal(QPoint(int(frame.midX()), int(frame.midY()))));
        const QPoint local = panel().mapFromGlobal(global);
        if (!where)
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

// ---- Dragging a tile ----------------------------------------------------------------

class LauncherDrags : public LauncherGrid {
public:
    // Presses on the node with this test id and moves 60 points right; hands the
    // drag in progress to `during`, then goes back and lets go where it started.
    void dragFrom(const std::string& testId, const std::function<void(QPoint)>& during) {
        const auto from = pointOf(ui::TestId{testId});
        ASSERT_TRUE(from) << testId;
        QWindow* native = panel().windowHandle();
        movePointer(*from);
        QTest::mousePress(native, Qt::LeftButton, {}, panel().mapFromGlobal(*from));
        settle(0.05);
        QPoint at = *from;
        for (int i = 1; i <= 6; ++i) {
            at = *from + QPoint(10 * i, 0);
            ui::simulatedPointer().move({double(at.x()), double(at.y())});
            QTest::mouseMove(native, panel().mapFromGlobal(at));
            settle(0.03);
        }
        during(panel().mapFromGlobal(at));
        QTest::mouseMove(native, panel().mapFromGlobal(*from));
        QTest::mouseRelease(native, Qt::LeftButton, {}, panel().mapFromGlobal(*from));
        settle(0.5);
    }
    // The dragged app's picture goes with the pointer, centred on it.
    void expectPictureUnderPointer(QPoint local) {
        const auto& drag = panel().scene().activeDrag();
        ASSERT_TRUE(drag) << "a drag is under way";
        ASSERT_TRUE(drag->preview) << "with a picture of the app";
        EXPECT_GE(drag->previewSize.width, 24);
        EXPECT_NEAR(drag->location.x, local.x(), 1);
        EXPECT_NEAR(drag->location.y, local.y(), 1);
    }
};

TEST_F(LauncherDrags, AGridTileAndAPinnedTileAreDraggedWithTheirPicture) {
    openLauncher();
    AppLibrary::shared().setPinned(true, AppLibrary::shared().apps.get().front());
    settle(0.5);
    // The first shown node whose test id begins so.
    auto firstShown = [&](const std::string& prefix) {
        std::string found;
        ui::visit(panel().scene().layout(), [&](const ui::LayoutNode& node) {
            if (found.empty() && node.node->testIdentity.starts_with(prefix))
                found = node.node->testIdentity;
            return found.empty();
        });
        return found;
    };
    for (const std::string prefix : {"launcher.tile.", "launcher.pinned."}) {
        SCOPED_TRACE(prefix);
        const std::string tile = firstShown(prefix);
        ASSERT_FALSE(tile.empty());
        dragFrom(tile, [&](QPoint at) { expectPictureUnderPointer(at); });
    }
}

// ---- A tile's hover ----------------------------------------------------------------

class LauncherHover : public LauncherGrid {
public:
    std::optional<std::string> hovered() { return launcher().controller().view()->hoveredID.get(); }
    // The first grid tile shown and its middle on screen.
    std::pair<std::string, QPoint> firstTile() {
        std::string id;
        Rect frame;
        ui::visit(panel().scene().layout(), [&](const ui::LayoutNode& node) {
            if (id.empty() && node.node->testIdentity.starts_with("launcher.tile.")) {
                id = node.node->testIdentity.substr(std::string("launcher.tile.").size());
                frame = node.frame;
            }
            return id.empty();
        });
        return {id, panel().mapToGlobal(QPoint(int(frame.midX()), int(frame.midY())))};
    }
};

// The grid slides the hovered tile away from under a still pointer: it loses its hover.
TEST_F(LauncherHover, ATileTheGridSlidesAwayLosesItsHover) {
    openLauncher();
    const auto [id, middle] = firstTile();
    ASSERT_FALSE(id.empty());
    movePointer(middle);
    settle(0.3);
    ASSERT_EQ(hovered(), std::optional<std::string>(id));
    wheel(-2, middle);
    settle(1.5);
    EXPECT_NE(hovered(), std::optional<std::string>(id)) << "the tile slid away but stands enlarged";
}

} // namespace launchergridtests
