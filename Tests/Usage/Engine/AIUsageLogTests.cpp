/*
 * Exercises the usage log on real files in a temporary home: line format, file mode, rotation and
 * reading back. The fixture's clock returns a fixed moment and TZ is set to UTC, so whole lines
 * can be compared as text. The write and rotation tests read the files directly instead of going
 * through recent(), which has a test of its own.
 */
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsagePaths.h"

#include <ctime>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>

using namespace harbex;

namespace {

class AIUsageLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.setClock([this] { return now; });
    }

    // The placeholder keeps a file that can't be read apart from an empty one in a failed
    // comparison.
    std::string contents(const std::string& path) const { return FileSystem::readFile(path).valueOr("<missing>"); }

    harbex::testing::TemporaryHome home;
    harbex::testing::ScopedEnvironment zone{"TZ", "UTC"};
    AIUsagePaths paths{home.path};
    AIUsageLog log{paths.log(), "app"};
    // The fraction .9 has to be cut off, not rounded: the expected stamps end in :07, not :08.
    Date now = Date(1772528707.9); // 2026-03-03 09:05:07 UTC
};

TEST_F(AIUsageLogTest, FirstWriteCreatesTheFolderAndOneLine) {
    ASSERT_FALSE(FileSystem::exists(paths.folder()));
    log.write("scan: 12 responses from 3 transcripts");
    EXPECT_EQ(contents(paths.log()), "2026-03-03 09:05:07 [app] scan: 12 responses from 3 transcripts\n");
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(FileSystem::fileInfo(paths.log())->mode & 0777, 0600u);
    EXPECT_EQ(log.rotatedURL(), paths.folder() + "/AI Usage.1.log");
}

TEST_F(AIUsageLogTest, LineFeedsBecomeSpacesAndProcessNameFollowsChanges) {
    // The inner line feed turns into a space, the carriage return stays, and the log then adds its
    // own line feed, hence "lines\r\n".
    log.write("two\nlines\r");
    log.setProcess("helper");
    log.write("later");
    EXPECT_EQ(contents(paths.log()), "2026-03-03 09:05:07 [app] two lines\r\n2026-03-03 09:05:07 [helper] later\n");
}

TEST_F(AIUsageLogTest, RotatesOnlyAbove512KiB) {
    EXPECT_TRUE(FileSystem::createDirectories(paths.folder()));
    ASSERT_TRUE(FileSystem::writeAtomically(log.rotatedURL(), "older generation\n"));
    // Exactly 512 KiB, which is still within the limit.
    ASSERT_TRUE(FileSystem::writeAtomically(paths.log(), std::string(524288, 'x')));

    log.write("kept");
    // The added line has 31 bytes: 19 for the stamp, a space, 5 for "[app]", a space, 4 for "kept"
    // and the line feed.
    EXPECT_EQ(FileSystem::fileInfo(paths.log())->size, 524288 + 31);
    EXPECT_EQ(contents(log.rotatedURL()), "older generation\n");

    // The file now has 524319 bytes, so this write moves it over the older generation first and
    // starts a new file.
    log.write("fresh");
    EXPECT_EQ(contents(paths.log()), "2026-03-03 09:05:07 [app] fresh\n");
    EXPECT_EQ(FileSystem::fileInfo(log.rotatedURL())->size, 524288 + 31);
}

TEST_F(AIUsageLogTest, RecentGivesTheLastNonEmptyLinesOfTheCurrentFile) {
    EXPECT_TRUE(log.recent(40).empty());
    for (int i = 0; i < 10; ++i)
        log.write("line " + std::to_string(i));
    // Blank lines at the end must not use up places in the count asked for.
    EXPECT_TRUE(FileSystem::appendToFile(paths.log(), "\n\n"));
    const auto lines = log.recent(40);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "2026-03-03 09:05:07 [app] line 0");
    EXPECT_EQ(log.recent(3),
              (std::vector<std::string>{"2026-03-03 09:05:07 [app] line 7", "2026-03-03 09:05:07 [app] line 8",
                                        "2026-03-03 09:05:07 [app] line 9"}));
    EXPECT_TRUE(log.recent(-1).empty());

    // These bytes are not valid UTF-8, and they make the whole result empty, not just their own
    // line.
    EXPECT_TRUE(FileSystem::appendToFile(paths.log(), "\xff\xfe\n"));
    EXPECT_TRUE(log.recent(40).empty());
}

TEST(AIUsageLogStamp, LocalTime) {
    // The zone isn't fixed here, so the shape of the stamp is checked and not its value.
    EXPECT_TRUE(std::regex_match(AIUsageLog::stamp(Date(0)), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")));
}

} // namespace
