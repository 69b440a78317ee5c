/*
 * Checks that the files and folders the program makes for itself end up open to their owner alone,
 * by running the real calls in a temporary folder and reading the modes back with stat. A table
 * pairs each path with the call that makes it, and the same calls run twice: on paths that don't
 * exist yet, then on those paths with their modes loosened. A second test shows that a device file
 * keeps its mode.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/RotatingLog.h"
#include "Support/TemporaryFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace harbex;

namespace {

// Gives 07777 when stat fails, so a missing path can't pass for 0700 or 0600.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777;
}

} // namespace

// On a system whose home others can read, what we keep there is closed to
// them: folders 0700, files 0600, whether we make them now or an earlier
// version left them open.
TEST(PrivateFiles, TheUsersDataIsClosedToOthersWhetherNewOrLeftOpenBefore) {
    harbex::testing::TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string path;
        std::function<void(const std::string&)> make; // what the product does with the path
        mode_t expected;
    };
    const std::vector<Case> cases{
        {"the data folder", folder / "Application Support/Harbex",
         [](const std::string& path) { ASSERT_TRUE(FileSystem::createPrivateDirectory(path)); }, 0700},
        {"a file kept private", folder / "dock-hidden",
         [](const std::string& path) { ASSERT_TRUE(FileSystem::makePrivateFile(path)); }, 0600},
        {"a text log", folder / "Logs/AI Usage.log",
         [](const std::string& path) { ASSERT_TRUE(RotatingLog(path).append("a line", Date(0))); }, 0600},
        {"the unified log's file", folder / "harbex.log",
         [](const std::string& path) {
             Log::setDestination({.standardError = false, .filePath = path});
             Log::make("Test").error("a line");
             Log::setDestination({});
         },
         0600},
    };
    // The order matters: the first pass creates the paths that the second one loosens with chmod.
    for (const bool leftOpen : {false, true}) {
        for (const Case& c : cases) {
            if (leftOpen) {
                ::chmod(c.path.c_str(), c.expected == 0700 ? 0755 : 0644);
                ASSERT_NE(modeOf(c.path), c.expected) << c.name;
            }
            c.make(c.path);
            EXPECT_EQ(modeOf(c.path), c.expected) << c.name << (leftOpen ? ", left open before" : ", new");
        }
    }
    EXPECT_EQ(modeOf(folder / "Logs"), 0700u) << "the log's own folder too";
}

TEST(PrivateFiles, NothingButOurOwnFilesAndFoldersIsNarrowed) {
    // The call succeeds on a device but must leave its 0666 alone, since other programs write
    // there too.
    EXPECT_TRUE(FileSystem::makePrivateFile("/dev/null"));
    EXPECT_EQ(modeOf("/dev/null"), 0666u);
}
