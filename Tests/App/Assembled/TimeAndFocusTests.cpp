#include "App/Dock/DockLauncher.h"
#include "AssembledApp.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Dock/Launchpad/Views/QtLauncherWindow.h"

#include <QMenu>

namespace harbex::testing {

namespace {

// Opens the launcher from its dock tile and waits until it has grown in.
void openLauncher(AssembledApp& t) {
    t.click(t.slotPoint(DockLauncher::tileID));
    t.settle(1);
}

} // namespace

// The window system may tell of a menu's activation only after the menu has
// closed again (a quick choice on a busy machine): the launcher that opened it
// keeps the keyboard's owner to itself and stays open.
TEST_F(AssembledApp, AMenuActivatedAfterItClosedLeavesTheLauncherOpen) {
    openLauncher(*this);
    ASSERT_TRUE(app->launcher()->isVisible());
    QMenu menu;
    menu.addAction(QStringLiteral("Row"));
    menu.popup(QPoint(200, 200));
    settle(0.1);
    menu.close();
    settle(0.1);
    ASSERT_TRUE(app->launcher()->isVisible());
    ASSERT_NE(menu.windowHandle(), nullptr);
    QApplication::setActiveWindow(&menu);
    settle(0.5);
    EXPECT_TRUE(app->launcher()->isVisible()) << "a late word about our own menu is no click elsewhere";

    // Another application taking the keyboard still closes it.
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.windowHandle()->requestActivate();
    settle(0.5);
    EXPECT_FALSE(app->launcher()->isVisible()) << "focus that leaves for another window closes the launcher";
}

} // namespace harbex::testing
