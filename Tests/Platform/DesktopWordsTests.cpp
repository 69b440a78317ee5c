/*
 * Checks the wording DesktopWords gives for keys, places and programs under the demo and desktop
 * kinds of PlatformWorld. The tests switch the current world through a static setter and compare
 * the returned strings. The file manager test also builds a small set of applications on disk and
 * reloads DesktopApps so that the lookup sees them. The world and the shared app list are static
 * state, so TearDown puts the demo world back and drops the list.
 */
#include "Platform/DesktopApps.h"
#include "Platform/DesktopWords.h"
#include "Platform/PlatformTestSupport.h"
#include "Platform/PlatformWorld.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Beside the simulated Mac the words stay the Mac's; on the user's desktop
// they are its own: its keys, and its file manager by the name of the default
// app for folders.
class DesktopWordsTests : public PlatformFixture {
protected:
    // Must stay above dataHome: members initialise in declaration order, and dataHome is built
    // from this path.
    std::string data = folder / "data";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
    ScopedEnvironment dataDirs{"XDG_DATA_DIRS", folder / "no-system-data"};
    ScopedEnvironment config{"XDG_CONFIG_HOME", folder / "config"};
    ScopedEnvironment path{"PATH", folder / "bin"};

    void TearDown() override {
        PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
        DesktopApps::forgetShared();
    }
    // Writes an executable stub into the one folder on PATH and a desktop entry that claims
    // inode/directory. With id "thunar" that gives bin/thunar and
    // data/applications/thunar.desktop.
    void fileManagerEntry(const std::string& id, const std::string& name) {
        write(folder / ("bin/" + id), "#!/bin/sh\n", 0755);
        write(data + "/applications/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + id + " %U\nMimeType=inode/directory;\n");
    }
};

TEST_F(DesktopWordsTests, EachWorldHasItsOwnWords) {
    struct Case {
        PlatformWorld::Kind world;
        std::string keys, command;
    };
    for (const Case& c : {Case{PlatformWorld::Kind::demo, "\u2303\u23251\u20139", "\u2318Return"},
                          Case{PlatformWorld::Kind::desktop, "Ctrl+Alt+1\u20139", "Ctrl+Return"}}) {
        PlatformWorld::setCurrentForTesting(c.world);
        EXPECT_EQ(DesktopWords::profileKeys("1\u20139"), c.keys);
        EXPECT_EQ(DesktopWords::commandKey("Return"), c.command);
    }
    // Where Harbex's menu sits, and the program that shows the processes.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    EXPECT_EQ(DesktopWords::statusArea(), "the menu bar");
    EXPECT_EQ(DesktopWords::systemMonitor(), "Activity Monitor");
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    EXPECT_EQ(DesktopWords::statusArea(), "the panel's status area");
    EXPECT_EQ(DesktopWords::systemMonitor(), "System Monitor");
}

TEST_F(DesktopWordsTests, TheFileManagerIsTheDesktopsDefaultForFolders) {
    EXPECT_EQ(DesktopWords::fileManager(), "Finder") << "the demo world's simulated Mac";
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    DesktopApps::reload();
    EXPECT_EQ(DesktopWords::fileManager(), "the file manager") << "no app opens folders";

    // Both entries claim folders, so mimeapps.list has to settle the choice. It names
    // nautilus.desktop, and the expected word is that entry's Name, "Files", not its id.
    fileManagerEntry("thunar", "Thunar");
    fileManagerEntry("nautilus", "Files");
    write(folder / "config/mimeapps.list", "[Default Applications]\ninode/directory=nautilus.desktop\n");
    DesktopApps::reload();
    EXPECT_EQ(DesktopWords::fileManager(), "Files");
}

} // namespace
