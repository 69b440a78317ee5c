/*
 * Checks the two loggers against the text they really wrote: Log through a capture held in memory
 * or a file, RotatingLog through the files it leaves in a temporary folder. Log keeps its minimum
 * level and destination for the whole process, so the tests that use it run on a fixture that puts
 * both back. A RotatingLog object carries its own path, limit and process name and is handed the
 * time, so its tests share nothing through it. The time zone comes from the environment, though,
 * so tests that compare exact lines set TZ first.
 */
#include "Foundation/Log.h"
#include "Foundation/RotatingLog.h"
#include "Support/TemporaryFolder.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace harbex;

namespace {

namespace fs = std::filesystem;

using harbex::testing::ScopedEnvironment;
using harbex::testing::TemporaryFolder;

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so a test that stops early does not leave its level or file
    // to the next one.
    void TearDown() override {
        Log::setMinimumLevel(savedLevel);
        Log::setDestination({});
    }
    LogLevel savedLevel = Log::minimumLevel();
};

TEST_F(LogTest, CaptureKeepsFormattedLines) {
    auto capture = Log::captureForTesting();
    Log::make("Dock").notice("Pinned 3 apps");
    Log("QZ.Harbex.StatusLine", "Bridge").error("The bridge folder is missing.");

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(
        lines[0],
        std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[QZ\.Harbex:Dock\] notice: Pinned 3 apps)")))
        << lines[0];
    EXPECT_TRUE(lines[1].ends_with(" [QZ.Harbex.StatusLine:Bridge] error: The bridge folder is missing.")) << lines[1];
    EXPECT_TRUE(capture.contains("Pinned 3"));

    const auto entries = capture.entries();
    EXPECT_EQ(entries[1].level, LogLevel::error);
    EXPECT_EQ(entries[1].subsystem, "QZ.Harbex.StatusLine");
    EXPECT_EQ(entries[1].category, "Bridge");
    EXPECT_EQ(entries[1].message, "The bridge folder is missing.");
}

TEST_F(LogTest, MinimumLevelHidesLowerLevels) {
    struct Case {
        LogLevel minimum;
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {LogLevel::debug, {"debug", "info", "notice", "error", "fault"}},
        {LogLevel::info, {"info", "notice", "error", "fault"}},
        {LogLevel::error, {"error", "fault"}},
        {LogLevel::fault, {"fault"}},
    };
    const Log log = Log::make("Levels");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(logLevelName(c.minimum)));
        Log::setMinimumLevel(c.minimum);
        auto capture = Log::captureForTesting();
        log.debug("m");
        log.info("m");
        log.notice("m");
        log.error("m");
        log.fault("m");
        std::vector<std::string> written;
        for (const auto& entry : capture.entries())
            written.emplace_back(logLevelName(entry.level));
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(Log::isEnabled(LogLevel::debug), c.minimum == LogLevel::debug);
    }
}

TEST_F(LogTest, DebugIsShownOnlyWhenTheEnvironmentAsks) {
    struct Case {
        std::optional<std::string> value;
        LogLevel expected;
    };
    // The level must follow the variable at each call: a value worked out once and kept would
    // still be info when the third case expects debug.
    for (const Case& c :
         std::vector<Case>{{std::nullopt, LogLevel::info}, {"0", LogLevel::info}, {"1", LogLevel::debug}}) {
        ScopedEnvironment debug("HARBEX_LOG_DEBUG", c.value);
        EXPECT_EQ(Log::defaultMinimumLevel(), c.expected) << c.value.value_or("(unset)");
    }
}

TEST_F(LogTest, FileDestinationGetsWholeLinesFromManyThreads) {
    TemporaryFolder folder;
    const fs::path file = folder / "Logs/Harbex/harbex.log";
    Log::setMinimumLevel(LogLevel::info);
    Log::setDestination({.standardError = false, .filePath = file.string()});

    constexpr int threadCount = 4, linesPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            const Log log = Log::make("Thread" + std::to_string(t));
            for (int i = 0; i < linesPerThread; ++i) {
                log.info("line " + std::to_string(i));
                log.debug("hidden");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // The writers are joined, so nothing logs any more. Letting go of the file here matters
    // because the folder is destroyed at the end of the body, before TearDown resets the
    // destination.
    Log::setDestination({.standardError = false});

    const auto lines = splitLines(readFile(file));
    // 4 threads with 50 info lines each give 200; a debug line let through, a lost line or one
    // broken in two would change the count.
    ASSERT_EQ(lines.size(), std::size_t(threadCount * linesPerThread));
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[QZ\.Harbex:Thread\d\] info: line \d+)");
    std::set<std::string> distinct;
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        distinct.insert(line.substr(24)); // after the timestamp
    }
    EXPECT_EQ(distinct.size(), lines.size());
}

// 3661.75 seconds are 1 h, 1 min and 1.75 s; the expected texts end in :01, so the fraction is cut
// off and not rounded up.
constexpr Date fixedDate = Date(1797811200.0 + 3661.75); // 2026-12-21 01:01:01.75 UTC

TEST(RotatingLog, WritesOneLocalTimeLinePerAppendCreatingFolders) {
    struct Case {
        std::string timeZone;
        std::string expectedTime;
    };
    // In a POSIX TZ value the sign counts westward, so EET-2 is two hours ahead of UTC and
    // 01:01:01 becomes 03:01:01.
    for (const Case& c : std::vector<Case>{{"UTC", "2026-12-21 01:01:01"}, {"EET-2", "2026-12-21 03:01:01"}}) {
        SCOPED_TRACE(c.timeZone);
        ScopedEnvironment zone("TZ", c.timeZone);
        TemporaryFolder folder;
        const fs::path path = folder / "Application Support/Harbex/AI Usage.log";
        RotatingLog log(path.string(), RotatingLog::defaultLimitBytes, "harbex");

        ASSERT_TRUE(log.append("Refreshed usage", fixedDate));
        ASSERT_TRUE(log.append("Second", fixedDate + 60));
        EXPECT_EQ(readFile(path), c.expectedTime + " [harbex] Refreshed usage\n" + c.expectedTime.substr(0, 14) +
                                      "02:01 [harbex] Second\n");
    }
    EXPECT_EQ(RotatingLog("/unused").processName(), "FoundationTests") << "the running program by default";
}

TEST(RotatingLog, RotatesPastTheLimitKeepingOneOlderFile) {
    ScopedEnvironment zone("TZ", std::string("UTC"));
    TemporaryFolder folder;
    const fs::path path = folder / "AI Usage.log";
    // Every line is 33 bytes: four lines pass the 100-byte limit.
    RotatingLog log(path.string(), 100, "p");
    // Date and time take 19 bytes, " [p] " 5, "entry 10" 8 and the newline 1, which makes 33. The
    // numbers stay between 10 and 18 because a one-digit number would shorten the line.
    const auto line = [](int n) { return "2026-12-21 01:01:01 [p] entry " + std::to_string(n); };
    const auto joined = [&](int first, int last) {
        std::string text;
        for (int n = first; n <= last; ++n)
            text += line(n) + "\n";
        return text;
    };

    for (int n = 10; n <= 13; ++n)
        ASSERT_TRUE(log.append("entry " + std::to_string(n), fixedDate));
    // Size is judged before a line goes in: the fourth append finds 99 bytes, not past 100, and
    // brings the file to 132 without rotating.
    EXPECT_EQ(readFile(path), joined(10, 13));
    EXPECT_FALSE(fs::exists(log.rotatedPath()));

    // Now 132 bytes are found, so the four lines move to the older file and entry 14 starts a new
    // one.
    ASSERT_TRUE(log.append("entry 14", fixedDate));
    EXPECT_EQ(readFile(folder / "AI Usage.1.log"), joined(10, 13));
    EXPECT_EQ(readFile(path), joined(14, 14));

    for (int n = 15; n <= 18; ++n)
        ASSERT_TRUE(log.append("entry " + std::to_string(n), fixedDate));
    EXPECT_EQ(readFile(log.rotatedPath()), joined(14, 17));
    EXPECT_EQ(readFile(path), joined(18, 18));

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"AI Usage.log", "AI Usage.1.log"}));

    EXPECT_EQ(log.tail(3), (std::vector<std::string>{line(16), line(17), line(18)})) << "reaches into the rotated file";
    EXPECT_EQ(log.tail(1), (std::vector<std::string>{line(18)}));
    EXPECT_EQ(log.tail(100).size(), 5u);
    EXPECT_TRUE(log.tail(0).empty());
    EXPECT_TRUE(RotatingLog(folder / "missing.log").tail(10).empty());
}

TEST(RotatingLog, ConcurrentAppendsKeepEveryLineWhole) {
    TemporaryFolder folder;
    const fs::path path = folder / "shared.log";
    constexpr int writerCount = 4, linesPerWriter = 100;
    std::vector<std::thread> writers;
    for (int w = 0; w < writerCount; ++w) {
        writers.emplace_back([&, w] {
            // Each writer has its own object, as separate processes would.
            RotatingLog log(path.string(), RotatingLog::defaultLimitBytes, "writer" + std::to_string(w));
            // A failed ASSERT here ends only this writer's function, and the count below then
            // falls short. The 400 lines of 80 or 81 bytes come to 32,360; since one file is read
            // back, the default limit must lie high enough that no rotation moves lines out of it.
            for (int i = 0; i < linesPerWriter; ++i)
                ASSERT_TRUE(log.append("message " + std::to_string(i) + std::string(40, 'x'), fixedDate));
        });
    }
    for (auto& writer : writers)
        writer.join();

    const auto lines = splitLines(readFile(path));
    ASSERT_EQ(lines.size(), std::size_t(writerCount * linesPerWriter));
    const std::regex shape(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} \[writer\d\] message \d+x{40})");
    for (const auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
}

} // namespace
