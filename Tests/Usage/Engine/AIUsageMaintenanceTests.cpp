/*
 * Drives the set-up, repair, removal and self-test of the usage helper against a temporary home,
 * with launchctl and the notification centre replaced by in-process objects. The fixture starts
 * without a helper program or bridge; a test that wants them sets helperProgram or bridgeProgram
 * first, and that choice decides which steps run and which fail. Results are checked three ways:
 * the returned steps or checks, the lines written to the log, and the files left on disk. Clock
 * and pause are replaced too, so stamps are fixed and waiting takes no time.
 */
#include "AIUsageHelperFixture.h"
#include "Platform/DarwinNotifications.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageMaintenance.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace harbex;
using Step = AIUsageMaintenance::Step;
using Check = AIUsageMaintenance::Check;

namespace aiusagemaintenancetests {

// Kept at namespace scope so that the clock lambdas can return it without capturing anything.
const Date now(1'772'528'707); // 2026-03-03 09:05:07 UTC

// One assistant response with 10 input and 5 output tokens, dated 5 minutes and 7 seconds before
// now. The scan tests count it as one response from one transcript.
std::string transcriptLine() {
    return R"({"type":"assistant","sessionId":"s","requestId":"r-1","timestamp":"2026-03-03T09:00:00Z","message":{"id":"m1","model":"claude-opus-4-1","content":[],"usage":{"input_tokens":10,"output_tokens":5}}})"
           "\n";
}

// HelperFixture is a base and not a member, so its home and paths are built before the members
// below, whose initializers use them.
class MaintenanceTest : public ::testing::Test, protected HelperFixture {
protected:
    void SetUp() override {
        log.setClock([] { return now; });
        maintenance.clock = [] { return now; };
        maintenance.notifications = &bus;
        // Replaces the wait, so a step that pauses returns at once.
        maintenance.pause = [](double) {};
        // The bridge exists and is executable from the start, but maintenance doesn't know of it
        // until a test sets bridgeProgram.
        EXPECT_TRUE(FileSystem::writeAtomically(bridge, "#!/bin/sh\necho limits\n", 0755));
    }

    // Cuts the stamp and the space after it, 20 characters, from each line, so that tests compare
    // the process name and the message.
    std::vector<std::string> logLines() const {
        std::vector<std::string> lines;
        for (const auto& line : log.recent(100))
            lines.push_back(line.substr(AIUsageLog::stamp(now).size() + 1));
        return lines;
    }
    // Stands for an installed Claude Code: without this folder, setUp leaves out the status-line
    // step even when asked for it.
    void makeClaudeFolder() const { EXPECT_TRUE(FileSystem::createDirectories(paths.claude.claudeHome())); }

    // Declared before maintenance, whose initializer takes it.
    AIUsageLog log{paths.log(), "app"};
    // Keeps the posted names in a list, which shows whether a scan was handed to the helper or
    // done here.
    InProcessDarwinNotifications bus;
    AIUsageMaintenance maintenance{paths, log};
    std::string bridge = home.path + "/App/Helpers/harbex-statusline";
};

TEST_F(MaintenanceTest, SetUpWithoutClaudeCodeOrHelperProgram) {
    // The status line is asked for, yet no step for it appears, because there is no Claude folder.
    // The missing helper program fails its own step and doesn't stop the scan after it.
    const auto steps = maintenance.setUp(true);
    EXPECT_EQ(steps, (std::vector<Step>{
                         {"AI Usage folder", true, paths.folder()},
                         {"Install the helper", false, "This copy of Harbex doesn't include the helper program."},
                         {"Read the sources", true, "nothing new"},
                     }));
    EXPECT_TRUE(FileSystem::isDirectory(paths.folder()));
    // The whole run leaves a single summary line, with ok or failed after each title.
    EXPECT_EQ(logLines(), std::vector<std::string>{
                              "[app] set up: AI Usage folder ok, Install the helper failed, Read the sources ok"});
    EXPECT_TRUE(launchctl.calls.empty()); // no launch agent: nothing to ask launchd
}

TEST_F(MaintenanceTest, SetUpInstallsEverythingAndAsksTheRunningHelperToScan) {
    makeClaudeFolder();
    maintenance.helperProgram = program;
    maintenance.bridgeProgram = bridge;
    // The order matters: the helper is installed before the sources are read, so the last step
    // finds it running and posts a refresh request instead of scanning here.
    const auto steps = maintenance.setUp(true);
    EXPECT_EQ(steps, (std::vector<Step>{
                         {"AI Usage folder", true, paths.folder()},
                         {"Install the helper", true, "Runs in the background and starts at login"},
                         {"Set up Claude Code's status line", true, std::nullopt}, // there was no settings file
                         {"Read the sources", true, "Asked the helper"},
                     }));
    EXPECT_EQ(bus.posted, std::vector<std::string>{"QZ.Harbex.ai-usage.refresh"});
    EXPECT_TRUE(ClaudeIntegration(paths.claude).isInstalled());
    EXPECT_TRUE(launchctl.launchd.isLoaded("QZ.Harbex.ai-usage-helper"));
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "[app] helper installed (QZ.Harbex.ai-usage-helper.plist)",
                  "[app] status-line integration installed",
                  "[app] set up: AI Usage folder ok, Install the helper ok, Set up Claude Code's status line ok, "
                  "Read the sources ok",
              }));
    // Without the wish for the status line, no such step.
    EXPECT_EQ(maintenance.setUp(false).size(), 3u);
}

TEST_F(MaintenanceTest, HelperInstallFailureIsLoggedAndTheRestStillRuns) {
    maintenance.helperProgram = program;
    // Makes launchctl refuse to start the agent and then deny knowing it, while its other commands
    // succeed. The helper's files can thus be put in place, but it never counts as running.
    launchctl.answer = [](const std::vector<std::string>& arguments) {
        // The line feed at the end of this output must not reach the step's detail, which is
        // compared without it below.
        if (arguments[0] == "bootstrap")
            return ToolResult{5, "Bootstrap failed: 5: Input/output error\n", "", false};
        if (arguments[0] == "print")
            return ToolResult{113, "Could not find service", "", false};
        return ToolResult{};
    };
    const auto steps = maintenance.setUp(true);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1], (Step{"Install the helper", false,
                              "launchd didn't start the helper: Bootstrap failed: 5: Input/output error"}));
    EXPECT_EQ(steps[2], (Step{"Read the sources", true, "nothing new"})); // not running: scanned here
    // The reason goes to the log before the summary line of the whole set-up, so it is the first
    // entry.
    EXPECT_EQ(logLines().front(),
              "[app] helper install failed: launchd didn't start the helper: Bootstrap failed: 5: Input/output error");
}

TEST_F(MaintenanceTest, StatusLineStepOutcomes) {
    makeClaudeFolder();
    // Shared by two cases, since a bridge that isn't set and one that can't be executed give the
    // same answer.
    const Step missingBridge{"Set up Claude Code's status line", false,
                             "This copy of Harbex doesn't include the bridge."};
    EXPECT_EQ(maintenance.installStatusLine(), missingBridge);
    ::chmod(bridge.c_str(), 0644);
    // The path is set now, but the file has just lost its execute permission.
    maintenance.bridgeProgram = bridge;
    EXPECT_EQ(maintenance.installStatusLine(), missingBridge);
    ::chmod(bridge.c_str(), 0755);

    // Valid JSON, but an array has no place for a status-line entry. The file must come through
    // byte for byte, and the reason goes into both the step and the log.
    ASSERT_TRUE(FileSystem::writeAtomically(paths.claude.settings(), "[1, 2]"));
    EXPECT_EQ(maintenance.installStatusLine(),
              (Step{"Set up Claude Code's status line", false, "settings.json wasn't changed (notAnObject)"}));
    EXPECT_EQ(FileSystem::readFile(paths.claude.settings()).valueOr(""), "[1, 2]");
    EXPECT_EQ(logLines().back(), "[app] status-line integration failed: notAnObject");

    // An object can be extended. As there is a file to change this time, the detail names the
    // backup folder, whereas a first install without settings has no detail.
    ASSERT_TRUE(FileSystem::writeAtomically(paths.claude.settings(), "{\"model\": \"opus\"}\n"));
    EXPECT_EQ(maintenance.installStatusLine(),
              (Step{"Set up Claude Code's status line", true,
                    "settings.json backed up to " + ClaudeIntegration(paths.claude).backupsFolder()}));
    EXPECT_EQ(logLines().back(), "[app] status-line integration installed");
}

TEST_F(MaintenanceTest, RepairReinstallsAStatusLineWhenOnlyTheRecordRemains) {
    makeClaudeFolder();
    maintenance.bridgeProgram = bridge;
    // Leaves two traces: the entry in settings.json and the install record. The next write removes
    // just the first.
    ASSERT_TRUE(maintenance.installStatusLine().ok);
    // The user took the status line out by hand; the install record stays.
    ASSERT_TRUE(FileSystem::writeAtomically(paths.claude.settings(), "{}"));
    // Confirms the starting point: the record alone doesn't count as installed, so repair has
    // something to do.
    ASSERT_FALSE(ClaudeIntegration(paths.claude).isInstalled());

    // No helper step is expected, since there is neither a helper program to install nor an
    // installed helper to mend.
    const auto steps = maintenance.repair();
    std::vector<std::string> titles;
    for (const auto& step : steps)
        titles.push_back(step.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"AI Usage folder", "Set up Claude Code's status line",
                                                "Check the history", "Read the sources"}));
    for (const auto& step : steps)
        EXPECT_TRUE(step.ok) << step.title << ": " << step.detail.value_or("");
    // The third step in the list above is the history check, which rebuilds the indexes even when
    // it finds no damage.
    EXPECT_EQ(steps[2].detail, "Healthy; indexes rebuilt");
    EXPECT_TRUE(ClaudeIntegration(paths.claude).isInstalled());
    EXPECT_EQ(logLines().back(), "[app] repair: AI Usage folder ok, Set up Claude Code's status line ok, "
                                 "Check the history ok, Read the sources ok");
}

TEST_F(MaintenanceTest, RepairWithTheHelperProgramInstallsItAndWithoutOnlyWhatIsThere) {
    // Reduces the steps to their titles, as this test is about which steps are chosen and not how
    // they end.
    auto titles = [](const std::vector<Step>& steps) {
        std::vector<std::string> list;
        for (const auto& step : steps)
            list.push_back(step.title);
        return list;
    };
    EXPECT_EQ(titles(maintenance.repair()),
              (std::vector<std::string>{"AI Usage folder", "Check the history", "Read the sources"}));
    // The same repair gains the helper step once a program is available, placed before the history
    // check and the scan.
    maintenance.helperProgram = program;
    EXPECT_EQ(titles(maintenance.repair()), (std::vector<std::string>{"AI Usage folder", "Install the helper",
                                                                      "Check the history", "Read the sources"}));
}

TEST_F(MaintenanceTest, HistoryThatCannotBeOpenedFailsItsStep) {
    // Unlike the unusable files in the next test, a folder here is not set aside: the step fails
    // and carries some explanation, whose wording is left open.
    EXPECT_TRUE(FileSystem::createDirectories(paths.database())); // a folder where the file should be
    const auto step = maintenance.repairDatabase();
    EXPECT_EQ(step.title, "Check the history");
    EXPECT_FALSE(step.ok);
    EXPECT_FALSE(step.detail.value_or("").empty());
}

// A history that can't be used for what it holds (a planted trigger, bytes
// that are no database) is kept aside and a new one started, so that the
// feature works again; the old file and its rows stay for the user.
TEST_F(MaintenanceTest, RepairSetsAnUnusableHistoryAsideAndStartsANewOne) {
    // Each case spoils the history in its own way; the expected outcome is the same for both.
    struct Case {
        const char* name;
        std::function<void()> spoil;
    } cases[] = {
        {"a planted trigger",
         [&] {
             // The handle lives in this lambda, so it is closed before the history is opened again
             // below. An ASSERT in here leaves just the lambda; the check after spoil() is what
             // ends the test if the damage didn't take.
             auto database = ClaudeUsageDatabase::open(paths.database());
             ASSERT_TRUE(database);
             ASSERT_TRUE((*database)->execute("CREATE TRIGGER wipe AFTER INSERT ON prices BEGIN DELETE FROM "
                                              "requests; END"));
         }},
        {"no database at all", [&] { ASSERT_TRUE(FileSystem::writeAtomically(paths.database(), "not SQLite")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the database, its side files and the file set aside by the round before. The
        // clock stands still, so both rounds produce the same set-aside name and would otherwise
        // meet.
        for (const auto& name : FileSystem::contentsOfDirectory(paths.claude.harbexData()))
            if (name.starts_with("AI Usage.sqlite")) {
                EXPECT_TRUE(FileSystem::removeItem(paths.claude.harbexData() + "/" + name));
            }
        c.spoil();
        // Without this check a case that spoiled nothing would go on to a healthy database.
        ASSERT_FALSE(ClaudeUsageDatabase::open(paths.database()));

        const auto step = maintenance.repairDatabase();
        // The suffix is the clock's time in whole seconds, here 1772528707; the cast drops the
        // decimals that to_string would print for a double.
        const std::string aside = "AI Usage.sqlite.set-aside-" + std::to_string(std::int64_t(now.secondsSince1970));
        EXPECT_EQ(step,
                  (Step{"Check the history", true,
                        "The history couldn’t be used, so it was kept as “" + aside + "” and a new one started"}));
        // The spoiled file must still be there under its new name, beside the new one.
        EXPECT_TRUE(FileSystem::exists(paths.claude.harbexData() + "/" + aside));
        // Opening it again proves that the new file passes the same test that the spoiled one
        // failed.
        auto fresh = ClaudeUsageDatabase::open(paths.database());
        ASSERT_TRUE(fresh) << "the history works again";
        EXPECT_TRUE(logLines().back().starts_with("[app] history set aside as ")) << logLines().back();
    }
}

TEST_F(MaintenanceTest, ScanProblemsAreTheStepsDetail) {
    EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects() + "/p"));
    ASSERT_TRUE(FileSystem::writeAtomically(paths.claude.projects() + "/p/a.jsonl", transcriptLine()));
    // No helper is installed, so the transcript is read in this process and the counts come back
    // in the detail.
    EXPECT_EQ(maintenance.scanNow(), (Step{"Read the sources", true, "1 response from 1 transcript"}));

    // Folders with the .jsonl ending are picked up like sessions but can't be read as files, one
    // for each source. The transcript read before adds nothing new, so the detail holds just the
    // two problems, joined by a semicolon.
    EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects() + "/p/bad.jsonl"));
    EXPECT_TRUE(FileSystem::createDirectories(paths.codexSessions() + "/bad.jsonl"));
    EXPECT_EQ(maintenance.scanNow(),
              (Step{"Read the sources", false, "1 transcript couldn't be read; 1 Codex session couldn't be read"}));
    // Both scans ran here; no request went out to a helper.
    EXPECT_TRUE(bus.posted.empty());
}

TEST_F(MaintenanceTest, RemovingTheHelper) {
    maintenance.helperProgram = program;
    // A real install comes first, so that the removal has a loaded agent to unload.
    ASSERT_TRUE(maintenance.installHelper().ok);
    EXPECT_EQ(maintenance.uninstallHelper(), (Step{"Remove the helper", true, "Your usage history is kept"}));
    EXPECT_FALSE(launchctl.launchd.isLoaded("QZ.Harbex.ai-usage-helper"));
    EXPECT_EQ(logLines().back(), "[app] helper removed");

    // A launch agent that won't go away (here a folder in its place) is reported.
    EXPECT_TRUE(FileSystem::createDirectories(paths.launchAgent(AIUsagePaths::helperLabel)));
    // The failed step keeps the same detail, as the history is left alone either way.
    EXPECT_EQ(maintenance.uninstallHelper(), (Step{"Remove the helper", false, "Your usage history is kept"}));
}

TEST_F(MaintenanceTest, SelfTestOnAFreshMac) {
    // Nothing has been set up, yet the list is complete: what must be there fails, and what
    // depends on the user's other programs is a warning. There is no Claude Desktop check, because
    // its folder doesn't exist.
    const auto checks = maintenance.test(now);
    std::vector<std::pair<std::string, Check::Result>> seen;
    for (const auto& check : checks)
        seen.emplace_back(check.name, check.result);
    using R = Check::Result;
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, R>>{
                        {"Helper running", R::fail},
                        {"Helper launch agent", R::fail},
                        {"History database", R::pass},
                        {"Dates", R::pass},
                        {"Claude folder", R::warn},
                        {"Transcripts", R::warn},
                        {"Status-line bridge", R::warn},
                        {"Status-line snapshot", R::warn},
                        {"AI Usage folder", R::pass},
                    }));
    EXPECT_EQ(checks[0].detail, "Not installed");
    // The verdict counts the two failures and doesn't mention the four warnings.
    EXPECT_TRUE(AIUsageMaintenance::summary(checks).ends_with("\n\nFAIL (2 problems)"));
}

TEST_F(MaintenanceTest, SelfTestWithEverythingInPlace) {
    makeClaudeFolder();
    EXPECT_TRUE(FileSystem::createDirectories(paths.claude.projects() + "/p"));
    ASSERT_TRUE(FileSystem::writeAtomically(paths.claude.projects() + "/p/a.jsonl", transcriptLine()));
    // This folder alone brings in the tenth check, at index 8, and moves the AI Usage folder check
    // to the end.
    EXPECT_TRUE(FileSystem::createDirectories(paths.claudeDesktopSupport()));
    maintenance.helperProgram = program;
    maintenance.bridgeProgram = bridge;
    ASSERT_TRUE(maintenance.installHelper().ok);
    ASSERT_TRUE(maintenance.installStatusLine().ok);
    // The status written below carries the process number that launchd reports for the agent, so
    // the two agree.
    const auto pid = launchctl.launchd.pid("QZ.Harbex.ai-usage-helper");
    ASSERT_TRUE(pid);
    // The later of the two times is the heartbeat: 30 seconds before 09:05:07 gives the 09:04:37
    // expected below.
    AIUsageHelperControl(paths).writeStatus(
        {static_cast<std::int32_t>(*pid), now - 100, now - 30, std::nullopt, std::nullopt, {}});

    const auto checks = maintenance.test(now);
    ASSERT_EQ(checks.size(), 10u);
    EXPECT_EQ(checks[0], (Check{"Helper running", Check::Result::pass, "Last heartbeat 2026-03-03T09:04:37Z"}));
    EXPECT_EQ(checks[1], (Check{"Helper launch agent", Check::Result::pass, paths.folder() + "/bin/harbex"}));
    EXPECT_EQ(checks[5], (Check{"Transcripts", Check::Result::pass, "1 transcript readable"}));
    EXPECT_EQ(checks[6].result, Check::Result::pass);
    // Installing the bridge doesn't produce a snapshot, so this stays a warning even with
    // everything in place.
    EXPECT_EQ(checks[7], (Check{"Status-line snapshot", Check::Result::warn, "No snapshot yet"}));
    EXPECT_EQ(checks[8], (Check{"Claude Desktop plan usage", Check::Result::warn, "no usage history yet"}));

    // A request from the future is a clock to look at.
    maintenance.clock = [] { return now - 3 * 86400; };
    // Three days back is 28 February. The transcript's request is already later than that, but no
    // scan has stored it yet, so the dates check passes.
    const auto earlier = maintenance.test(now - 3 * 86400);
    EXPECT_EQ(earlier[3], (Check{"Dates", Check::Result::pass, "Nothing is dated after now"}));
    // Puts the request of 3 March into the history, after which the same check at the same moment
    // warns.
    AIUsageMaintenance(paths, log).scanNow();
    EXPECT_EQ(maintenance.test(now - 3 * 86400)[3],
              (Check{"Dates", Check::Result::warn, "A Claude request is dated 2026-03-03T09:00:00Z, after now"}));
}

// Pins down the text exactly: one line for each check, a blank line, then the verdict. Warnings
// leave the verdict at PASS with a count, and a failure replaces that with its own count, singular
// for one.
TEST(AIUsageMaintenanceSummary, Texts) {
    using R = Check::Result;
    const Check pass{"A", R::pass, "fine"};
    const Check warn{"B", R::warn, "hm"};
    const Check fail{"C", R::fail, "broken"};
    EXPECT_EQ(AIUsageMaintenance::summary({pass}), "PASS  A: fine\n\nPASS");
    EXPECT_EQ(AIUsageMaintenance::summary({pass, warn}), "PASS  A: fine\nWARN  B: hm\n\nPASS (1 warning)");
    EXPECT_EQ(AIUsageMaintenance::summary({warn, warn}), "WARN  B: hm\nWARN  B: hm\n\nPASS (2 warnings)");
    EXPECT_EQ(AIUsageMaintenance::summary({warn, fail}), "WARN  B: hm\nFAIL  C: broken\n\nFAIL (1 problem)");
    // With no checks there are no lines, and just the line feed before the verdict remains.
    EXPECT_EQ(AIUsageMaintenance::summary({}), "\nPASS");

    // Names are matched with their case: "WARN" is known and "pass" is not.
    EXPECT_EQ(Check::resultNamed("WARN"), R::warn);
    EXPECT_EQ(Check::resultNamed("pass"), std::nullopt);
    EXPECT_EQ(Check::text(R::fail), "FAIL");
}

} // namespace aiusagemaintenancetests
