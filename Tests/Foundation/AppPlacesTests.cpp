/*
 * Checks where settings, data and caches live in each of two layouts, ~/Library or the XDG
 * folders, and how files from the first are moved to the second. Each test gets a temporary home
 * with the relevant environment variables cleared, picks a layout, and compares paths or files on
 * disk. The moving tests first fill ~/Library, then call adoptLibraryCopy and look at both ends,
 * since a move must neither lose the source nor replace what is already there. The layout is
 * process-wide, so it is reset around each test.
 */
#include "Foundation/AppPlaces.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// A settings file as the application writes it, holding one `text`.
std::string plistHolding(const std::string& text) {
    // The text goes in without escaping, so it must not contain characters such as & or <.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>note</key><string>" + text +
           "</string></dict></plist>\n";
}
// The two files differ only in this word, so comparing contents tells which copy survived.
const std::string settings = plistHolding("settings");
const std::string later = plistHolding("later");

// A file that is absent reads as empty text, so a comparison with the expected contents fails
// instead of throwing.
std::string contentsOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Looks at the entry itself without following a link, so a dangling link left at an old place
// would still count as present.
bool present(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

class AppPlacesTests : public ::testing::Test {
protected:
    // Declared first, so the temporary home outlives the variables below. Without a value they
    // count as unset, which keeps the machine's own XDG folders out of the tests.
    TemporaryHome home;
    ScopedEnvironment config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnvironment data{"XDG_DATA_HOME", std::nullopt};
    ScopedEnvironment cache{"XDG_CACHE_HOME", std::nullopt};
    ScopedEnvironment world{"HARBEX_WORLD", std::nullopt};

    // Drops a layout set by another test; from here layout() goes by HARBEX_WORLD until a test
    // calls setLayout.
    void SetUp() override { AppPlaces::resetLayout(); }
    void TearDown() override { AppPlaces::resetLayout(); }

    // What an earlier run (or a tool that seeds the settings) left under ~/Library.
    void leaveLibraryCopy() {
        home.file("Library/Preferences/QZ.Harbex.plist", settings);
        home.file("Library/Preferences/QZ.Harbex.widgets.plist", "<plist>widgets</plist>");
        // Lies in the same folder as our own settings but belongs to another program, so the
        // folder cannot simply be moved as a whole.
        home.file("Library/Preferences/com.apple.dock.plist", "<plist>the simulated Dock's</plist>");
        home.file("Library/Application Support/Harbex/AI Usage.sqlite", "rows");
        home.file("Library/Application Support/Harbex/Icons/custom.png", "png");
        home.file("Library/Caches/QZ.Harbex/FileIndex.bin", "index");
        home.file("Library/Keychains/harbex.keychain", "secrets");
    }
};

TEST_F(AppPlacesTests, TheFoldersFollowTheLayoutAndTheAbsoluteXDGVariables) {
    struct Case {
        const char* name;
        AppPlaces::Layout layout;
        std::optional<std::string> configHome, dataHome, cacheHome;
        std::string configFolder, dataFolder, cacheFolder; // under the home unless absolute
    };
    const std::string elsewhere = home / "elsewhere";
    // The slash after "/c/" in the third row must not turn into a double one in the result. In the
    // fourth row "c" is not absolute, so the default under the home applies.
    const Case cases[] = {
        {"beside the simulated Mac", AppPlaces::Layout::library, std::nullopt, std::nullopt, std::nullopt,
         "Library/Preferences", "Library/Application Support/Harbex", "Library/Caches/QZ.Harbex"},
        {"the desktop without the variables", AppPlaces::Layout::xdg, std::nullopt, std::nullopt, std::nullopt,
         ".config/harbex", ".local/share/harbex", ".cache/harbex"},
        {"the desktop with them", AppPlaces::Layout::xdg, elsewhere + "/c/", elsewhere + "/d", elsewhere + "/k",
         elsewhere + "/c/harbex", elsewhere + "/d/harbex", elsewhere + "/k/harbex"},
        {"relative variables don't count", AppPlaces::Layout::xdg, "c", "d", "k", ".config/harbex",
         ".local/share/harbex", ".cache/harbex"},
        {"the variables don't move the Mac's places", AppPlaces::Layout::library, elsewhere, elsewhere, elsewhere,
         "Library/Preferences", "Library/Application Support/Harbex", "Library/Caches/QZ.Harbex"},
    };
    auto full = [&](const std::string& path) { return path.starts_with("/") ? path : home / path; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These live for one pass of the loop, so a row's variables are gone before the next row
        // sets its own.
        ScopedEnvironment configHome("XDG_CONFIG_HOME", c.configHome);
        ScopedEnvironment dataHome("XDG_DATA_HOME", c.dataHome);
        ScopedEnvironment cacheHome("XDG_CACHE_HOME", c.cacheHome);
        AppPlaces::setLayout(c.layout);
        EXPECT_EQ(AppPlaces::configFolder(), full(c.configFolder));
        EXPECT_EQ(AppPlaces::dataFolder(), full(c.dataFolder));
        EXPECT_EQ(AppPlaces::cacheFolder(), full(c.cacheFolder));
        EXPECT_EQ(AppPlaces::preferencesFile("QZ.Harbex"), full(c.configFolder) + "/QZ.Harbex.plist");
        EXPECT_EQ(AppPlaces::preferencesFile("com.apple.dock"), home / "Library/Preferences/com.apple.dock.plist")
            << "other programs' preferences stay where they are";
        // The settings object must open the very file that AppPlaces names, or settings would be
        // read from one place and moved to another.
        EXPECT_EQ(UserDefaults::persistent("QZ.Harbex")->filePath(), full(c.configFolder) + "/QZ.Harbex.plist");
    }
}

TEST_F(AppPlacesTests, ProgramsWeStartOnTheDesktopFollowTheWorldTheyAreTold) {
    EXPECT_EQ(AppPlaces::layout(), AppPlaces::Layout::library) << "the tests and the demo world keep ~/Library";
    // No setLayout here: the variable alone decides. It takes effect although layout() was already
    // asked above, so the first answer is not kept.
    ScopedEnvironment desktop("HARBEX_WORLD", "desktop");
    EXPECT_EQ(AppPlaces::layout(), AppPlaces::Layout::xdg);
    EXPECT_EQ(AppPlaces::dataFolder(), home / ".local/share/harbex");
}

// The settings, the data, the caches and the keychain of ~/Library move over
// whole, once; the simulated Dock's preferences stay.
TEST_F(AppPlacesTests, AnEarlierLibraryCopyMovesOverOnceWithoutLoss) {
    leaveLibraryCopy();
    AppPlaces::setLayout(AppPlaces::Layout::xdg);
    ASSERT_TRUE(AppPlaces::adoptLibraryCopy());

    EXPECT_EQ(contentsOf(home / ".config/harbex/QZ.Harbex.plist"), settings);
    EXPECT_EQ(contentsOf(home / ".config/harbex/QZ.Harbex.widgets.plist"), "<plist>widgets</plist>");
    EXPECT_EQ(contentsOf(home / ".local/share/harbex/AI Usage.sqlite"), "rows");
    EXPECT_EQ(contentsOf(home / ".local/share/harbex/Icons/custom.png"), "png");
    EXPECT_EQ(contentsOf(home / ".cache/harbex/FileIndex.bin"), "index");
    // Two sources end up in the data folder, Application Support/Harbex and the keychain folder,
    // and neither may displace the other.
    EXPECT_EQ(contentsOf(home / ".local/share/harbex/Keychains/harbex.keychain"), "secrets");
    EXPECT_FALSE(present(home / "Library/Preferences/QZ.Harbex.plist"));
    // The folder itself must be gone, not just its files.
    EXPECT_FALSE(present(home / "Library/Application Support/Harbex"));
    EXPECT_TRUE(present(home / "Library/Preferences/com.apple.dock.plist"));
    EXPECT_EQ(UserDefaults::persistent("QZ.Harbex")->filePath(), home / ".config/harbex/QZ.Harbex.plist");

    // A later copy under ~/Library (another tool seeded it) never replaces the settings.
    home.file("Library/Preferences/QZ.Harbex.plist", later);
    // Leaving the later file alone counts as success, so a start with both copies present does not
    // report a failure.
    ASSERT_TRUE(AppPlaces::adoptLibraryCopy());
    EXPECT_EQ(contentsOf(home / ".config/harbex/QZ.Harbex.plist"), settings);
    EXPECT_EQ(contentsOf(home / "Library/Preferences/QZ.Harbex.plist"), later) << "nor is lost";
}

TEST_F(AppPlacesTests, NothingMovesBesideTheSimulatedMac) {
    leaveLibraryCopy();
    // The layout is still ~/Library, so there is nothing to do and the call succeeds. The target
    // folders are not even created.
    ASSERT_TRUE(AppPlaces::adoptLibraryCopy());
    EXPECT_TRUE(present(home / "Library/Preferences/QZ.Harbex.plist"));
    EXPECT_FALSE(present(home / ".config"));
    EXPECT_FALSE(present(home / ".local"));
}

// Across file systems the folder is copied beside its new place and renamed
// into it; a copy an interrupted run left there is thrown away, the original
// having stayed whole.
TEST_F(AppPlacesTests, AMoveAcrossFileSystemsIsWholeOrNotAtAll) {
    struct stat tmp {
    }, shm{};
    // A rename works only within one file system, so the copying path is reached only when the two
    // device numbers differ. Where they do not, or /dev/shm is absent, the test is skipped.
    if (::stat(home.path.c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    TemporaryFolder other("/dev/shm/harbex-places");
    // Only the data folder moves to the other file system, as harbex inside this folder; settings
    // and caches stay under the home.
    ScopedEnvironment dataHome("XDG_DATA_HOME", other.path);
    leaveLibraryCopy();
    // The leftover has the name of a real file but other contents, and no Icons folder. Finding
    // "rows" and the icon afterwards shows that it was neither taken as finished nor kept in place
    // of the original.
    other.file(".harbex-moving-harbex/AI Usage.sqlite", "half a copy");

    AppPlaces::setLayout(AppPlaces::Layout::xdg);
    ASSERT_TRUE(AppPlaces::adoptLibraryCopy());
    EXPECT_EQ(contentsOf(other / "harbex/AI Usage.sqlite"), "rows");
    EXPECT_EQ(contentsOf(other / "harbex/Icons/custom.png"), "png");
    // The working folder sits beside the target, so the last step is a rename within one file
    // system, and after it nothing of that name remains.
    EXPECT_FALSE(present(other / ".harbex-moving-harbex"));
    EXPECT_FALSE(present(home / "Library/Application Support/Harbex"));
}

} // namespace
