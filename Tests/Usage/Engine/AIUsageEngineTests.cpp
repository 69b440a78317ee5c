/*
 * Runs whole usage scans over a temporary home and checks the three places a result shows up: the
 * returned report, the database with its status per source, and the log. Helpers write what each
 * source would leave on disk: status-line samples, a transcript, Claude Desktop's history and a
 * Codex session. A test adds the sources it wants, calls `scan` with a fixed time, and often scans
 * again to see what is kept, retried or left alone. The last tests check the wording of reports
 * and failures without an engine.
 */
#include "CodexFixtures.h"
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/AIUsageEngine.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageSource.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Usage/History/ClaudeSnapshotStore.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// Fixed time for scans and log stamps. The transcript's 09:00:00Z is 307 seconds earlier, which
// gives the 1772528400 expected below.
const Date now(1'772'528'707); // 2026-03-03 09:05:07 UTC

// One transcript record, ended by its newline. `id` goes into both the request id and the message
// id, so lines with different ids are different responses.
std::string assistantLine(const std::string& id, int output) {
    return R"({"type":"assistant","sessionId":"s","requestId":"r-)" + id +
           R"(","timestamp":"2026-03-03T09:00:00Z","message":{"id":")" + id +
           R"(","model":"claude-opus-4-1","content":[],"usage":{"input_tokens":10,"output_tokens":)" +
           std::to_string(output) + "}}}\n";
}

// The dates hang on `now`, not on when the reading is recorded. Readings 42 and 43 therefore carry
// the same dates, and the database is expected to hold one window of each kind for them.
ClaudeStatusPayload reading(double fiveHour) {
    ClaudeStatusPayload payload;
    payload.fiveHour = ClaudeStatusPayload::Window{fiveHour, now + 3600};
    payload.weekly = ClaudeStatusPayload::Window{50, now + 86400};
    return payload;
}

// A home with every source: status-line samples and snapshot, one transcript,
// Claude Desktop's history and one Codex session.
class AIUsageEngineTest : public ::testing::Test {
protected:
    // The log gets its clock before the engine is opened with it, so expected lines can be built
    // with `stamp(now)`.
    void SetUp() override {
        log.setClock([] { return now; });
        auto opened = AIUsageEngine::open(paths, log);
        ASSERT_TRUE(opened) << opened.error().message;
        engine = std::move(*opened);
    }

    // Two readings a minute apart. They wait in the pending samples file until a scan moves them
    // into the database.
    void addStatusLine() {
        const ClaudeSnapshotStore store(paths.claude, 0.08);
        ASSERT_TRUE(store.record(reading(42), now - 120));
        ASSERT_TRUE(store.record(reading(43), now - 60));
    }
    void addTranscript() {
        EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects() + "/-Users-u-src"));
        ASSERT_TRUE(
            FileSystem::writeAtomically(paths.claude.projects() + "/-Users-u-src/a.jsonl", assistantLine("m1", 5)));
    }
    // The text is written as it is, so a test can also pass a history that does not parse.
    void addDesktop(const std::string& history) {
        EXPECT_TRUE(FileSystem::createDirectories(paths.claudeDesktopSupport()));
        ASSERT_TRUE(FileSystem::writeAtomically(paths.claudeDesktopPlanHistory(), history));
    }
    // The session and turn records come first, then two token counts, which a scan reports as two
    // responses.
    void addCodex() {
        using namespace codexfixture;
        const std::string folder = paths.codexSessions() + "/2026/03/03";
        EXPECT_TRUE(FileSystem::createDirectories(folder));
        ASSERT_TRUE(FileSystem::writeAtomically(folder + "/rollout-2026-03-03T09-00-00-" + sessionID + ".jsonl",
                                                sessionMeta() + turnContext("gpt-5-codex") +
                                                    tokenCount("2026-03-03T09:00:03Z", 100, 0, 10, 0, 110) +
                                                    tokenCount("2026-03-03T09:00:05Z", 200, 100, 20, 5, 330)));
    }

    // A failed query reads as an empty map, in which case `at` throws and the test fails.
    std::map<std::string, ClaudeUsageDatabase::SourceStatus> statuses() {
        return engine->database().sourceStatuses().valueOr({});
    }

    // Each member is built from the ones above it. The engine comes last, so it is destroyed
    // first, while the log and the home still exist.
    harbex::testing::TemporaryHome home;
    AIUsagePaths paths{home.path};
    AIUsageLog log{paths.log(), "app"};
    std::unique_ptr<AIUsageEngine> engine;
};

TEST_F(AIUsageEngineTest, AMacWithoutAIToolsRecordsAndLogsNothing) {
    const auto report = engine->scan(now);
    // Sources that are not there are neither problems nor successes: they get no status row, and
    // an empty scan writes no log line.
    EXPECT_EQ(report, AIUsageEngine::ScanReport{});
    EXPECT_EQ(report.summary(), "nothing new");
    EXPECT_TRUE(statuses().empty());
    EXPECT_TRUE(log.recent(40).empty());
}

TEST_F(AIUsageEngineTest, ScanTakesEverySourceIntoTheDatabase) {
    addStatusLine();
    addTranscript();
    addDesktop(R"({"samples":[{"t":1772520000,"u":{"fh":10,"sd":20}},{"t":1772524000,"u":{"fh":12,"sd":21}}]})");
    addCodex();

    const auto report = engine->scan(now);
    // One transcript line, two status-line readings, two desktop samples and two token counts give
    // these numbers, and the log line below repeats them.
    EXPECT_EQ(report.responses, 1);
    EXPECT_EQ(report.transcriptsRead, 1);
    EXPECT_EQ(report.statusLineSamples, 2);
    EXPECT_EQ(report.desktopSamples, 2);
    EXPECT_EQ(report.codexResponses, 2);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(log.recent(40),
              std::vector<std::string>{AIUsageLog::stamp(now) +
                                       " [app] scan: 1 response from 1 transcript, 2 status-line samples, "
                                       "2 Claude Desktop samples, 2 Codex responses"});

    auto& database = engine->database();
    EXPECT_EQ(database.requestCount().valueOr(0), 1);
    EXPECT_EQ(database.sampleCount().valueOr(0), 2);
    EXPECT_EQ(database.planSampleCount().valueOr(0), 2);
    EXPECT_EQ(database.codexRequestCount().valueOr(0), 2);
    EXPECT_EQ(database.windows(ClaudeUsageDatabase::fiveHourWindow).valueOr({}).size(), 1u);
    EXPECT_EQ(database.windows(ClaudeUsageDatabase::weeklyWindow).valueOr({}).size(), 1u);
    // The file must exist and be empty after its samples are stored. The fallback "x" makes a file
    // that cannot be read fail here.
    EXPECT_EQ(FileSystem::readFile(paths.claude.pendingSamples()).valueOr("x"), "");

    const auto status = statuses();
    ASSERT_EQ(status.size(), 4u);
    // The last data is the newest sample's own time: `now - 60` of the two readings, and
    // 1772524000 of the two desktop samples.
    EXPECT_EQ(status.at(AIUsageSource::claudeStatusLine).lastData, now - 60);
    EXPECT_EQ(status.at(AIUsageSource::claudeTranscripts).lastData, Date(1772528400));
    EXPECT_EQ(status.at(AIUsageSource::claudeDesktop).lastData, Date(1772524000));
    // Codex differs: its last data is the time of the scan, not the 09:00:05 of its last token
    // count.
    EXPECT_EQ(status.at(AIUsageSource::codex).lastData, now);
    for (const auto& [source, entry] : status) {
        EXPECT_EQ(entry.lastSuccess, now) << source;
        EXPECT_FALSE(entry.lastError) << source;
    }

    // Nothing new the second time: no log line, and the time of last new data stays.
    const auto again = engine->scan(now + 60);
    EXPECT_FALSE(again.foundNewData());
    EXPECT_EQ(log.recent(40).size(), 1u);
    EXPECT_EQ(statuses().at(AIUsageSource::claudeDesktop).lastData, Date(1772524000));
    // The success time moves on even when a pass finds nothing, so a quiet source can be told from
    // a failing one.
    EXPECT_EQ(statuses().at(AIUsageSource::claudeDesktop).lastSuccess, now + 60);
}

TEST_F(AIUsageEngineTest, SamplesTheDatabaseRefusesStayPendingForTheNextPass) {
    addStatusLine();
    // Makes each insert into limit_samples fail. A temporary trigger belongs to one SQLite
    // connection, so it has to be made through the engine's own database.
    ASSERT_TRUE(engine->database().execute(
        "CREATE TEMP TRIGGER refuse BEFORE INSERT ON limit_samples BEGIN SELECT RAISE(ABORT, 'disk says no'); END"));
    const std::string pending = FileSystem::readFile(paths.claude.pendingSamples()).valueOr("");
    ASSERT_FALSE(pending.empty());

    const auto report = engine->scan(now);
    ASSERT_EQ(report.problems.size(), 1u);
    // Only the start is compared, as the rest in brackets carries the cause.
    EXPECT_TRUE(report.problems[0].starts_with("couldn't store status-line samples (")) << report.problems[0];
    EXPECT_EQ(report.statusLineSamples, 0);
    // Samples leave the pending file only once they are stored; emptying it earlier would lose
    // both readings here.
    EXPECT_EQ(FileSystem::readFile(paths.claude.pendingSamples()).valueOr(""), pending);
    const auto status = statuses().at(AIUsageSource::claudeStatusLine);
    EXPECT_EQ(status.lastError, report.problems[0]);
    // No pass has succeeded yet, so there is an error and no success time.
    EXPECT_FALSE(status.lastSuccess);
    EXPECT_EQ(log.recent(1).at(0),
              AIUsageLog::stamp(now) + " [app] scan: nothing new; problems: " + report.problems[0]);

    ASSERT_TRUE(engine->database().execute("DROP TRIGGER refuse"));
    const auto retried = engine->scan(now + 60);
    // Both held-back samples arrive on the next pass, and that success clears the stored error.
    EXPECT_EQ(retried.statusLineSamples, 2);
    EXPECT_TRUE(retried.problems.empty());
    EXPECT_FALSE(statuses().at(AIUsageSource::claudeStatusLine).lastError);
}

TEST_F(AIUsageEngineTest, StatusLineInstalledButNeverRunIsASuccessWithoutData) {
    // Only the settings are written, with no samples, so the status line counts as installed but
    // has nothing to read.
    EXPECT_TRUE(FileSystem::createDirectories(paths.claude.claudeHome()));
    ASSERT_TRUE(FileSystem::writeAtomically(
        paths.claude.settings(),
        R"({"statusLine":{"type":"command","command":"~/.claude/harbex/bin/harbex-statusline"}})"));
    ASSERT_TRUE(ClaudeIntegration(paths.claude).isInstalled());
    const auto report = engine->scan(now);
    EXPECT_TRUE(report.problems.empty());
    const auto status = statuses().at(AIUsageSource::claudeStatusLine);
    EXPECT_EQ(status.lastSuccess, now);
    EXPECT_FALSE(status.lastData);
}

TEST_F(AIUsageEngineTest, ClaudeDesktopProblems) {
    EXPECT_TRUE(FileSystem::createDirectories(paths.claudeDesktopSupport()));
    // Claude Desktop's folder without a history file is a success, not a problem.
    EXPECT_TRUE(engine->scan(now).problems.empty());
    EXPECT_EQ(statuses().at(AIUsageSource::claudeDesktop).lastSuccess, now);

    addDesktop("not json");
    const auto report = engine->scan(now + 1);
    // The report puts the source's name before the message; the status row leaves it out, since
    // the row already belongs to the source.
    EXPECT_EQ(report.problems,
              std::vector<std::string>{"Claude Desktop: its usage history is in a format Harbex doesn't know"});
    EXPECT_EQ(statuses().at(AIUsageSource::claudeDesktop).lastError,
              "its usage history is in a format Harbex doesn't know");
}

TEST_F(AIUsageEngineTest, FailedFilesArePluralisedInProblems) {
    addTranscript();
    // Folders named like transcripts are found by the scan but cannot be read as files. Two here
    // and one for Codex cover the plural and the singular wording.
    for (const char* name : {"/x/bad1.jsonl", "/x/bad2.jsonl"}) {
        EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects() + name));
        ASSERT_TRUE(FileSystem::writeAtomically(paths.claude.projects() + name + "/f", "x"));
    }
    EXPECT_TRUE(FileSystem::createDirectories(paths.codexSessions() + "/bad.jsonl"));
    ASSERT_TRUE(FileSystem::writeAtomically(paths.codexSessions() + "/bad.jsonl/f", "x"));

    const auto report = engine->scan(now);
    EXPECT_EQ(report.problems,
              (std::vector<std::string>{"2 transcripts couldn't be read", "1 Codex session couldn't be read"}));
    // The readable transcript is still counted, and the problems follow it, joined by semicolons.
    EXPECT_EQ(log.recent(1).at(0), AIUsageLog::stamp(now) +
                                       " [app] scan: 1 response from 1 transcript; problems: 2 transcripts couldn't be "
                                       "read; 1 Codex session couldn't be read");
}

// What the helper does when it is told to end mid-scan: the transcript being
// read ends after its committed chunk, and no further file or source is read.
TEST_F(AIUsageEngineTest, AStopRequestEndsTheScanAndKeepsWhatWasCommitted) {
    addStatusLine();
    addTranscript();
    EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects() + "/-Users-u-other"));
    ASSERT_TRUE(
        FileSystem::writeAtomically(paths.claude.projects() + "/-Users-u-other/b.jsonl", assistantLine("m2", 5)));
    addDesktop(R"({"samples":[{"t":1772520000,"u":{"fh":10,"sd":20}}]})");
    addCodex();
    // Turns true as soon as one response is in the database, which is after the first transcript.
    // Both transcripts hold one response, so the counts are the same whichever is read first.
    engine->stopRequested = [&] { return engine->database().requestCount().valueOr(0) > 0; };

    const auto report = engine->scan(now);
    // Status-line samples are taken before the transcripts, so the stop does not touch them.
    EXPECT_EQ(report.statusLineSamples, 2);
    EXPECT_EQ(report.responses, 1);
    EXPECT_EQ(report.transcriptsRead, 1);
    EXPECT_EQ(report.desktopSamples, 0);
    EXPECT_EQ(report.codexResponses, 0);
    // A source the scan never reached gets no status row, so it does not look like a success.
    EXPECT_FALSE(statuses().contains(AIUsageSource::codex));

    engine->stopRequested = nullptr;
    const auto rest = engine->scan(now);
    // The scan resumes with the transcript it had not read. One new response and two in all show
    // that the first is not counted twice.
    EXPECT_EQ(rest.responses, 1);
    EXPECT_EQ(rest.codexResponses, 2);
    EXPECT_EQ(engine->database().requestCount().valueOr(0), 2);
}

TEST(AIUsageEngineSummary, Texts) {
    AIUsageEngine::ScanReport report;
    report.codexResponses = 3;
    EXPECT_EQ(report.summary(), "3 Codex responses");
    report = {};
    report.responses = 1;
    report.transcriptsRead = 1;
    report.statusLineSamples = 2;
    EXPECT_EQ(report.summary(), "1 response from 1 transcript, 2 status-line samples");
    report = {};
    report.transcriptFailures = 3;
    report.malformedLines = 2;
    // Failures and malformed lines alone are not new data.
    EXPECT_FALSE(report.foundNewData());
}

TEST(AIUsageEngineDescribe, ClaudeDesktopFailures) {
    using Failure = ClaudeDesktopUsage::Failure;
    // A missing history has a text of its own, while an unreadable one passes the system's reason
    // on in brackets.
    EXPECT_EQ(AIUsageEngine::describe(Failure::notFound()), "no usage history yet");
    EXPECT_EQ(AIUsageEngine::describe(Failure::unreadable("Permission denied")),
              "its usage history couldn't be read (Permission denied)");
}

} // namespace
