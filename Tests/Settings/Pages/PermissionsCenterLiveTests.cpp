/*
 * Runs the live permission services against real files in a temporary folder, with the home and
 * XDG variables pointing into it. The desktop entries are installed first, then the services
 * switch the file-manager command on and off. The checks after that read the disk as well as the
 * reported state, since the switch must undo its own entries and keep those of others.
 */
#include "Dock/Core/DockSettings.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopIntegration.h"
#include "Settings/Pages/PermissionsCenterLive.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

// "Turn Off" on the file-manager row takes back what turning it on wrote to
// the desktop's files: the file managers' entries and the link handler go,
// another program's action and line stay.
TEST(PermissionsCenterLive, TurningTheFileManagerCommandOffRemovesItsEntries) {
    ManualClock clock;
    testing::TemporaryFolder folder;
    // Set before anything asks for the standard locations, so the install and the later removal
    // both stay inside the folder.
    testing::ScopedEnvironment home("HOME", folder / "home");
    testing::ScopedEnvironment data("XDG_DATA_HOME", folder / "data");
    testing::ScopedEnvironment config("XDG_CONFIG_HOME", folder / "config");
    testing::ScopedEnvironment configDirs("XDG_CONFIG_DIRS", folder / "etc");
    auto defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    // The live services take no defaults as an argument, so the test replaces the standard ones
    // for the whole process.
    UserDefaults::setStandard(defaults);
    const std::string finder = folder.file("bin/HarbexFinder", "#!/bin/sh\n");
    // An action of another program, in place before the install, so that the install has to merge
    // with it and the removal has to leave it.
    folder.file("config/Thunar/uca.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n"
                                         "<icon></icon><name>Other</name><unique-id>other-1</unique-id>"
                                         "<command>other %f</command></action>\n</actions>\n");
    ASSERT_TRUE(DesktopIntegration::install(finder, DesktopIntegration::standardLocations()));
    const std::string handler = folder / ("data/applications/" + std::string(DesktopIntegration::urlHandlerName));
    ASSERT_TRUE(FileSystem::exists(handler));
    // Proves the action was really added; without this, its absence at the end would show nothing.
    ASSERT_NE(FileSystem::readFile(folder / "config/Thunar/uca.xml").valueOr("").find("harbex-add-to-dock"),
              std::string::npos);

    auto services = livePermissionsServices();
    services.setFinderExtension(true);
    EXPECT_TRUE(services.finderExtensionEnabled());
    services.setFinderExtension(false);
    EXPECT_FALSE(services.finderExtensionEnabled());
    EXPECT_FALSE(FileSystem::exists(handler));
    const std::string actions = FileSystem::readFile(folder / "config/Thunar/uca.xml").valueOr("");
    // The file stays and loses one action: the command's own id is gone while other-1 is still
    // there.
    EXPECT_EQ(actions.find("harbex-add-to-dock"), std::string::npos) << actions;
    EXPECT_NE(actions.find("other-1"), std::string::npos) << actions;
    // Leaves fresh, empty defaults behind, so the switch written here doesn't reach a later test.
    UserDefaults::setStandard(UserDefaults::inMemory(UserDefaults::applicationDomain));
}

} // namespace
} // namespace harbex
