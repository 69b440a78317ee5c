/*
 * Checks how the services built for the dock model reach the rest of the app: opening the app's
 * own tile leads to the settings window, and a command from the model becomes a menu item that
 * acts on the model when chosen. The recorded menus let a test choose an item by its title.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Views/DockApplicationServices.h"
#include "Dock/Views/DockMenuItem.h"
#include "Shell/SettingsWindow.h"
#include "UI/Services.h"

#include <gtest/gtest.h>

namespace harbex::testing {

class DockApplicationServicesTests : public DockModelWorld {};

TEST_F(DockApplicationServicesTests, OurOwnTileOpensTheSettingsWindow) {
    const std::string own = makeBundle("/Applications/Harbex.app", "QZ.Harbex", false);
    setEntries({own});
    model = std::make_unique<DockModel>(*workspace, DockApplicationServices::make());
    settle();
    ASSERT_NE(item(own), nullptr);
    // The count is static and may already be above zero, so the test compares against its value
    // just before the open.
    const int before = SettingsWindow::showCount();
    model->open(*item(own));
    EXPECT_EQ(SettingsWindow::showCount(), before + 1);
}

TEST_F(DockApplicationServicesTests, TheKeepInDockCommandBecomesAMenuItem) {
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Projects"));
    start();
    model->addFinderFolder(home + "/Projects", std::nullopt);
    ui::Services::shared().menus().popUp({menuItemOf(model->keepInDizeDoem(home + "/Projects"))}, {});
    EXPECT_TRUE(ui::recordedMenus().choose("Remove from Dock"));
    EXPECT_FALSE(model->dockEntry(home + "/Projects"));

    // The item is built again after locking, because the test looks at the lock through a freshly
    // made menu.
    lock(true);
    ui::Services::shared().menus().popUp({menuItemOf(model->keepInDizeDoem(home + "/Projects"))}, {});
    EXPECT_FALSE(ui::recordedMenus().choose("Keep in Dock")); // disabled while the layout is locked
}

} // namespace harbex::testing
