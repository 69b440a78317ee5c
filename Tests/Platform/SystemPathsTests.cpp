/*
 * Checks how Mac-style absolute paths are moved under a system root folder and back, and where the
 * user's trash and launch agents are looked for. The first test sets the root and the home folder
 * through environment variables and compares the results as text. The second takes the root
 * variable away and expects the demo world instead, so HARBEX_TEST_DEMO_WORLD must name a real
 * folder with the Finder bundle in it.
 */
#include "Platform/SystemPaths.h"
#include "PlatformTestSupport.h"

using namespace harbex;
using namespace harbex::testing;

TEST(SystemPaths, MapsSystemPlacesUnderTheRootAndLeavesOtherPathsAlone) {
    // The value ends in a slash, yet the expected results hold a single one: /srv/world/ and
    // /Applications join as /srv/world/Applications.
    ScopedEnvironment root("HARBEX_SYSTEM_ROOT", "/srv/world/");
    ScopedEnvironment home("HOME", "/home/ada");
    struct Case {
        const char* macPath;
        const char* expected;
    };
    const Case cases[] = {
        {"/Applications", "/srv/world/Applications"},
        {"/Applications/Notes.app", "/srv/world/Applications/Notes.app"},
        {"/System/Applications/Utilities/Terminal.app", "/srv/world/System/Applications/Utilities/Terminal.app"},
        {"/System/Library/CoreServices/Finder.app", "/srv/world/System/Library/CoreServices/Finder.app"},
        {"/Volumes/Backup", "/srv/world/Volumes/Backup"},
        {"/Library/Application Support", "/srv/world/Library/Application Support"},
        {"/opt/homebrew/bin/claude", "/srv/world/opt/homebrew/bin/claude"},
        {"/usr/local/bin/codex", "/srv/world/usr/local/bin/codex"},
        {"/usr/local", "/srv/world/usr/local"},
        // Look-alikes and the user's places stay as they are.
        {"/ApplicationsOld/x.app", "/ApplicationsOld/x.app"},
        {"/usr/localized/x", "/usr/localized/x"},
        {"/usr/bin/env", "/usr/bin/env"},
        {"/opt/homebrewer", "/opt/homebrewer"},
        {"/home/ada/.Trash", "/home/ada/.Trash"},
        {"/tmp/file.txt", "/tmp/file.txt"},
        {"relative/Applications", "relative/Applications"},
        // Already resolved paths come back unchanged.
        {"/srv/world/Applications/Notes.app", "/srv/world/Applications/Notes.app"},
    };
    // A place matches only where a path component ends: /usr/local and /usr/local/bin/codex move
    // under the root, /usr/localized/x does not.
    for (const auto& item : cases)
        EXPECT_EQ(SystemPaths::resolve(item.macPath), item.expected) << item.macPath;

    EXPECT_EQ(SystemPaths::unresolve("/srv/world/Applications/Notes.app"), "/Applications/Notes.app");
    EXPECT_EQ(SystemPaths::unresolve("/srv/world/opt/homebrew/bin/claude"), "/opt/homebrew/bin/claude");
    EXPECT_EQ(SystemPaths::unresolve("/home/ada/Documents"), "/home/ada/Documents");
    {
        // With the variable taken away, the trash falls back to .local/share under HOME.
        ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
        EXPECT_EQ(SystemPaths::trash(), "/home/ada/.local/share/Trash/files");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", "/data/ada/");
        EXPECT_EQ(SystemPaths::trash(), "/data/ada/Trash/files");
    }
    EXPECT_EQ(SystemPaths::launchAgents(), "/home/ada/Library/LaunchAgents");
}

TEST(SystemPaths, WithoutARootVariableUsesTheDemoWorldAndItsWorldFile) {
    ScopedEnvironment noRoot("HARBEX_SYSTEM_ROOT", std::nullopt);

    EXPECT_EQ(SystemPaths::systemRoot(), std::string(HARBEX_TEST_DEMO_WORLD) + "/SystemRoot");
    EXPECT_TRUE(FileSystem::isDirectory(SystemPaths::resolve("/System/Library/CoreServices/Finder.app")));
    EXPECT_EQ(SystemPaths::worldFile(), std::string(HARBEX_TEST_DEMO_WORLD) + "/world.json");
}
