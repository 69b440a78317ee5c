/*
 * Takes the popup controller and its Qt panel through one opening and closing, with the world's
 * clock moved by hand.
 */
#include "Dock/Folders/Views/AppFolderView.h"
#include "Dock/Folders/Views/FolderPopups.h"
#include "FolderViewsWorld.h"

#include <gtest/gtest.h>

namespace harbex::testing {

class FolderPopupsTests : public FolderViewsWorld {};

TEST_F(FolderPopupsTests, TheStandardControllerShowsItsCardOnAQtPanelAndHidesItAfterTheExit) {
    auto popups = FolderPopups::make(
        *model, [] {}, nullptr, 0.5);
    const std::string token = appFolder("Travel", {"Maps", "Photos", "Music"});
    ASSERT_TRUE(popups->toggle(token, bottomTile(), DockPlacement::bottom, visible));
    EXPECT_TRUE(popups->host().isVisible());
    ASSERT_NE(popups->appView(), nullptr);
    EXPECT_EQ(popups->appView()->order.get().size(), 3u);
    clock.advance(1);
    popups->close();
    // Closing plays an exit before the panel goes, so the panel is checked after another 0.3
    // seconds of clock time.
    clock.advance(0.3);
    EXPECT_FALSE(popups->host().isVisible());
}

} // namespace harbex::testing
