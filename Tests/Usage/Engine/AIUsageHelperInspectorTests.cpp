/*
 * Checks the reports that the inspector builds from the helper's health, the usage database and
 * the plan-usage file. Each test opens a database in the fixture's temporary home, asks for a
 * report with nothing set up, then adds the data and asks again. Both the report's fields and
 * parts of its text are compared, so a change in wording can fail a test even when the values are
 * right.
 */
#include "AIUsageHelperFixture.h"
#include "Usage/Engine/AIUsageInspector.h"
#include "Usage/Engine/AIUsageSource.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace aiusagehelperinspectortests {

const Date now(1'772'528'707); // 2026-03-03 09:05:07 UTC

class InspectorTest : public ::testing::Test, protected HelperFixture {
protected:
    // A failed fatal assertion here keeps the test body from running, so the tests can use the
    // database pointer without checking it.
    void SetUp() override {
        auto opened = ClaudeUsageDatabase::open(paths.database());
        ASSERT_TRUE(opened);
        database = std::move(*opened);
    }
    // Destroyed before the fixture base, so the database is released while its home still exists.
    std::unique_ptr<ClaudeUsageDatabase> database;
};

TEST_F(InspectorTest, OverviewShowsTheHelpersHealthHeartbeatAndWatches) {
    // The false leaves the integrity check out, so that field stays empty; the later call with
    // true yields "ok".
    auto overview = AIUsageInspector::overview(paths, *database, control, false, now);
    EXPECT_EQ(overview.helper.health, AIUsageHelperControl::Health::notInstalled());
    EXPECT_FALSE(overview.helper.status);
    EXPECT_FALSE(overview.integrity);
    EXPECT_NE(overview.text.find("Helper: Not installed\nLast heartbeat: none\nWatching: nothing\n"), std::string::npos)
        << overview.text;

    ASSERT_TRUE(control.install(program));
    // The status must carry the pid launchd reports, or it would be taken for another process's
    // and the heartbeat would be missing.
    const auto pid = launchctl.launchd.pid(AIUsagePaths::helperLabel);
    // Heartbeat and scan lie 60 s before 09:05:07, which gives the 09:04:07 and "60 s ago" in the
    // text below.
    control.writeStatus({static_cast<std::int32_t>(*pid), now - 600, now - 60, now - 60, "nothing new", {"/a", "/b"}});
    overview = AIUsageInspector::overview(paths, *database, control, true, now);
    EXPECT_EQ(overview.helper.health, AIUsageHelperControl::Health::running(now - 60));
    EXPECT_EQ(overview.integrity, "ok");
    EXPECT_NE(overview.text.find("Helper: Running\nLast heartbeat: 2026-03-03T09:04:07Z (60 s ago)\n"
                                 "Last scan: 2026-03-03T09:04:07Z (60 s ago), nothing new\nWatching:\n  /a\n  /b\n"),
              std::string::npos)
        << overview.text;
    EXPECT_NE(overview.text.find("Integrity: ok\n"), std::string::npos);
}

TEST_F(InspectorTest, ClaudeDesktopReport) {
    auto report = AIUsageInspector::claudeDesktop(paths, *database, {}, now);
    EXPECT_FALSE(report.folderExists);
    EXPECT_EQ(report.fileProblem, "no usage history yet");

    EXPECT_TRUE(FileSystem::createDirectories(paths.claudeDesktopSupport()));
    ASSERT_TRUE(FileSystem::writeAtomically(paths.claudeDesktopPlanHistory(),
                                            R"({"samples":[{"t":1772520000,"u":{"fh":10,"sd":20}}]})"));
    // The report counts samples in the file but takes the latest stored one from the database, so
    // the same sample is put in both.
    ASSERT_TRUE(
        database->insert(std::vector<ClaudePlanSample>{{Date(1772520000), 10, 20}}, AIUsageSource::claudeDesktop));
    ClaudeUsageDatabase::SourceStatus status{AIUsageSource::claudeDesktop, now - 5, now - 5, Date(1772520000),
                                             std::nullopt};
    // Source statuses come from the caller, keyed by source; the first call passed none.
    report = AIUsageInspector::claudeDesktop(paths, *database, {{AIUsageSource::claudeDesktop, status}}, now);
    EXPECT_TRUE(report.folderExists);
    EXPECT_EQ(report.samplesInFile, 1u);
    EXPECT_FALSE(report.fileProblem);
    EXPECT_EQ(report.latestStored, (ClaudePlanSample{Date(1772520000), 10, 20}));
    EXPECT_EQ(report.status, status);
    // A single sample must be worded in the singular.
    EXPECT_NE(report.text.find("Plan-usage file: 1 sample\n"), std::string::npos) << report.text;
}

} // namespace aiusagehelperinspectortests
