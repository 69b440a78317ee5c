/*
 * Checks the standard popup services on a workspace double and real files: opening hands the path
 * over, the apps offered depend on the file's type, and trashing takes the file out of its folder.
 */
#include "FolderViewsWorld.h"

#include <gtest/gtest.h>

namespace harbex::testing {

class FolderPopupServicesTests : public FolderViewsWorld {};

TEST_F(FolderPopupServicesTests, FilesAreHandedToTheWorkspaceAndOnlyAppsThatTakeThemAreOffered) {
    auto s = FolderPopupServices::standard(*workspace, nullptr);
    const std::string folder = filledFolder();
    const std::string script = folder + "/run me.sh";
    // If the script ran it would leave a file called ran beside itself. Mode 0755 rules out a
    // missing execute permission as the reason that file is absent.
    write(script, "#!/bin/sh\ntouch \"" + folder + "/ran\"\n", 0755);

    s.open(script);
    ASSERT_FALSE(workspace->openedItems().empty());
    EXPECT_EQ(workspace->openedItems().back().item, script);
    settle(0.5);
    EXPECT_FALSE(FileSystem::fileInfo(folder + "/ran", false)) << "opening a file never runs it";

    // The two test apps declare "txt"; the demo apps declare nothing for it.
    const auto openers = s.applicationsOpening(folder + "/Quarterly report 2.txt");
    EXPECT_EQ(openers, (std::vector<std::string>{app("Reminders"), app("Weather")}));
    EXPECT_TRUE(s.applicationsOpening(folder + "/Budget.csv").empty());

    s.moveToTrash(folder + "/Archive.zip");
    EXPECT_FALSE(FileSystem::fileInfo(folder + "/Archive.zip", false));
    EXPECT_FALSE(s.isRunning(app("Reminders")));
}

} // namespace harbex::testing
