/*
 * Checks how AIApps finds the Claude and ChatGPT desktop apps and the two command-line programs,
 * using a temporary home and a made-up system root named by HARBEX_SYSTEM_ROOT. Each test lays out
 * bundles, desktop entries or scripts in those trees, then asks AIApps what it finds, passing the
 * home path by hand. An optional callback stands for the system's own list of bundle paths.
 * Together the cases pin which place wins over which, and which places do not count.
 */
#include "Foundation/FileSystem.h"
#include "Platform/DesktopApps.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/AIApps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace harbex;

namespace {

// A home and a system root with app bundles and command-line programs.
class AIAppsTest : public ::testing::Test {
protected:
    // Only the system root is made here; the helpers make the deeper folders as they need them.
    void SetUp() override { EXPECT_TRUE(FileSystem::createDirectories(root)); }

    // Writes just enough of a bundle: Contents/Info.plist with an identifier. `extraKeys` goes
    // into the dict as raw XML, so callers pass whole key and string pairs. The path comes back
    // unchanged, ready to compare with what is found.
    std::string bundle(const std::string& path, const std::string& identifier, const std::string& extraKeys = {}) {
        EXPECT_TRUE(FileSystem::createDirectories(path + "/Contents"));
        const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>)" +
                                  identifier + "</string>" + extraKeys + "</dict></plist>\n";
        EXPECT_TRUE(FileSystem::writeAtomically(path + "/Contents/Info.plist", plist));
        return path;
    }

    // `path` needs a slash, since everything before the last one is made as the folder. The mode
    // is set explicitly because the execute bit is what the lookup is tested on.
    void program(const std::string& path, bool executable = true) {
        EXPECT_TRUE(FileSystem::createDirectories(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(FileSystem::writeAtomically(path, "#!/bin/sh\n"));
        ::chmod(path.c_str(), executable ? 0755 : 0644);
    }

    // Declaration order matters: `root` is built from `home`, and the environment variable from
    // `root`.
    harbex::testing::TemporaryHome home;
    std::string root = home.path + "/SystemRoot";
    harbex::testing::ScopedEnvironment systemRoot{"HARBEX_SYSTEM_ROOT", root};
};

TEST_F(AIAppsTest, SystemApplicationsWinWhateverTheSystemListsFirst) {
    const auto user = bundle(home.path + "/Applications/Claude.app", "com.anthropic.claudefordesktop",
                             "<key>CFBundleName</key><string>Claude User</string>");
    const auto system = bundle(root + "/Applications/Claude.app", "com.anthropic.claudefordesktop",
                               "<key>CFBundleDisplayName</key><string>Claude</string>"
                               "<key>CFBundleName</key><string>Ignored</string>"
                               "<key>CFBundleShortVersionString</key><string>0.14.2</string>");
    // The callback names the user's copy first, yet the one under the system root must win.
    const auto found = AIApps::find(AIApps::claudeDesktop(), home.path, [&](const std::string&) {
        return std::vector<std::string>{user, system};
    });
    ASSERT_TRUE(found);
    // CFBundleDisplayName beats CFBundleName when a bundle has both.
    EXPECT_EQ(*found, (AIAppInstall{"Claude", "com.anthropic.claudefordesktop", system, "0.14.2"}));

    std::error_code ignored;
    std::filesystem::remove_all(system, ignored);
    // With the system copy gone and no callback given, the home's Applications folder is searched
    // and its copy found.
    EXPECT_EQ(AIApps::find(AIApps::claudeDesktop(), home.path)->path, user);
}

TEST_F(AIAppsTest, VolumesTrashNestedAndForeignIdentifiersDoNotCount) {
    // All four carry the right identifier, so only where they lie rules them out: a mounted
    // volume, two trash folders, and the inside of another bundle.
    const auto volume = bundle(root + "/Volumes/Claude/Claude.app", "com.anthropic.claudefordesktop");
    const auto trashed = bundle(home.path + "/.Trash/Claude.app", "com.anthropic.claudefordesktop");
    const auto desktopTrashed =
        bundle(home.path + "/.local/share/Trash/files/Claude.app", "com.anthropic.claudefordesktop");
    const auto nested = bundle(root + "/Applications/Tools.app/Contents/Claude.app", "com.anthropic.claudefordesktop");
    EXPECT_FALSE(AIApps::find(AIApps::claudeDesktop(), home.path, [&](const std::string&) {
        return std::vector<std::string>{volume, trashed, desktopTrashed, nested};
    }));

    // Here the place and the folder name are right, and the identifier alone is foreign.
    bundle(root + "/Applications/ChatGPT.app", "com.example.notchatgpt");
    EXPECT_FALSE(AIApps::find(AIApps::chatGPT(), home.path));
    // The foreign bundle is still there, so the search must go past it to the home.
    bundle(home.path + "/Applications/ChatGPT.app", "com.openai.codex");
    EXPECT_EQ(AIApps::find(AIApps::chatGPT(), home.path)->bundleID, "com.openai.codex");
}

TEST_F(AIAppsTest, NameFallsBackToTheFolderAndVersionMayBeAbsent) {
    bundle(root + "/Applications/Claude.app", "com.anthropic.claudefordesktop");
    const auto found = AIApps::find(AIApps::claudeDesktop(), home.path);
    ASSERT_TRUE(found);
    // The plist has no name key, so the name is that of Claude.app without its extension.
    EXPECT_EQ(found->name, "Claude");
    EXPECT_FALSE(found->version);
}

// A desktop app without a bundle is found by its desktop entry: by its id or
// its name; another vendor's entry is not.
TEST_F(AIAppsTest, ADesktopEntryStandsForTheApp) {
    const std::string data = home.path + "/.local/share";
    harbex::testing::ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
    // This folder is never made, which keeps entries installed on the test machine out of the
    // result.
    harbex::testing::ScopedEnvironment dataDirs{"XDG_DATA_DIRS", home.path + "/none"};
    ASSERT_TRUE(FileSystem::createDirectories(data + "/applications"));
    const auto entry = [&](const std::string& file, const std::string& name) {
        ASSERT_TRUE(FileSystem::writeAtomically(data + "/applications/" + file,
                                                "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/opt/" +
                                                    name + "/run\n"));
    };
    entry("org.example.Notes.desktop", "Notes");
    // Drops what DesktopApps shares, so that the next search sees the entries just written.
    DesktopApps::forgetShared();
    EXPECT_FALSE(AIApps::find(AIApps::chatGPT(), home.path));
    entry("chatgpt.desktop", "ChatGPT");
    entry("claude-desktop.desktop", "Claude");
    DesktopApps::forgetShared();
    const auto chatGPT = AIApps::find(AIApps::chatGPT(), home.path);
    ASSERT_TRUE(chatGPT);
    EXPECT_EQ(chatGPT->name, "ChatGPT");
    // Without a bundle, the path is that of the desktop entry itself.
    EXPECT_EQ(chatGPT->path, data + "/applications/chatgpt.desktop");
    const auto claude = AIApps::find(AIApps::claudeDesktop(), home.path);
    ASSERT_TRUE(claude);
    // The entry's id is claude-desktop, but the install still reports the app's bundle identifier.
    EXPECT_EQ(claude->bundleID, "com.anthropic.claudefordesktop");
    DesktopApps::forgetShared();
}

TEST_F(AIAppsTest, CommandLinePrograms) {
    EXPECT_FALSE(AIApps::claudeCodeCLI(home.path));
    // A file without the execute bit is passed over, though its folder ranks above Homebrew's, as
    // the second half shows.
    program(home.path + "/.local/bin/claude", false);
    program(root + "/opt/homebrew/bin/claude");
    EXPECT_EQ(AIApps::claudeCodeCLI(home.path), root + "/opt/homebrew/bin/claude");
    program(home.path + "/.local/bin/claude");
    EXPECT_EQ(AIApps::claudeCodeCLI(home.path), home.path + "/.local/bin/claude");

    program(home.path + "/.npm-global/bin/codex");
    EXPECT_EQ(AIApps::codexCLI(home.path), home.path + "/.npm-global/bin/codex");
    // For codex, /usr/local/bin under the system root outranks the home's npm folder.
    program(root + "/usr/local/bin/codex");
    EXPECT_EQ(AIApps::codexCLI(home.path), root + "/usr/local/bin/codex");
}

} // namespace
