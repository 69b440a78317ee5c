/*
 * Builds each maintenance action from step methods that turn an error into a Step with ok false,
 * so the steps after a failed one still run. setUp and repair make the data folder first, scan
 * last, and then write one journal line naming the outcome of the steps. The steps hand nothing to
 * each other in memory: each makes its own helper control or opens its own database, and what one
 * leaves on disk is what the next finds. The self-test works the same way with checks, which test
 * collects in order and summary turns into text with a verdict as its last line.
 */
#include "Usage/Engine/AIUsageMaintenance.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/PropertyList.h"
#include "Usage/Engine/AIApps.h"
#include "Usage/Engine/AIUsageEngine.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageSignal.h"
#include "Usage/History/ClaudeDesktopUsage.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Usage/History/ClaudeSnapshotStore.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <unistd.h>

namespace harbex {

namespace {

// A step returns its title from several exits and logSteps repeats it in the journal, so the
// wording is kept in one place.
constexpr const char* foldersTitle = "AI Usage folder";
constexpr const char* helperTitle = "Install the helper";
constexpr const char* statusLineTitle = "Set up Claude Code's status line";
constexpr const char* scanTitle = "Read the sources";
constexpr const char* databaseTitle = "Check the history";
constexpr const char* removeTitle = "Remove the helper";

// Data this far ahead of the clock is a clock problem, not a moment of skew.
constexpr double futureTolerance = 300; // seconds

using Check = AIUsageMaintenance::Check;
using Result = Check::Result;

// The settings-file failure reads as its short name, as the user's results list shows it.
std::string integrationErrorText(const Error& error) {
    // Recognised by its message text, so the match holds only while the integration returns that
    // constant unchanged.
    if (error.message == ClaudeIntegration::notAnObjectMessage)
        return "notAnObject";
    return error.message;
}

// The separator goes before each part but the first: "a" and "b" with ", " give "a, b", and an
// empty list gives an empty text.
std::string joinedParts(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index)
        text += (index == 0 ? "" : separator) + parts[index];
    return text;
}

// 1 gives "1 sample", 0 gives "0 samples". Only an "s" is added, so the word must have a regular
// plural.
std::string plural(long long count, const std::string& word) {
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

std::string_view AIUsageMaintenance::Check::text(Result result) {
    switch (result) {
    case Result::pass: return "PASS";
    case Result::warn: return "WARN";
    case Result::fail: return "FAIL";
    }
    // Reached only by a value outside the enum, which then reads as a failure.
    return "FAIL";
}

// Compares with what text() gives, so the two directions can't drift apart. The match is exact:
// "pass" in small letters gives no result. A new Result value has to be added to this list as
// well.
std::optional<AIUsageMaintenance::Check::Result> AIUsageMaintenance::Check::resultNamed(std::string_view text) {
    for (Result candidate : {Result::pass, Result::warn, Result::fail}) {
        if (Check::text(candidate) == text)
            return candidate;
    }
    return std::nullopt;
}

// The log is kept by address, not copied, so it must outlive this object.
AIUsageMaintenance::AIUsageMaintenance(AIUsagePaths paths, AIUsageLog& log, std::string label)
    : label(std::move(label)), paths_(std::move(paths)), log_(&log) {}

// Made anew on each call, so a label or pause changed since the last one is taken up. An unset
// pause isn't passed on, because that would replace the control's own way of waiting with an empty
// function.
AIUsageHelperControl AIUsageMaintenance::helperControl() const {
    AIUsageHelperControl control(paths_, label);
    if (pause)
        control.pause = pause;
    return control;
}

Date AIUsageMaintenance::now() const { return clock ? clock() : MainQueue::shared().now(); }

// Either sign is enough: the command-line program, or the Claude folder when the program isn't
// found.
bool AIUsageMaintenance::claudeCodePresent() const {
    return AIApps::claudeCodeCLI(paths_.home).has_value() || FileSystem::isDirectory(paths_.claude.claudeHome());
}

// Writes a line such as "repair: AI Usage folder ok, Check the history failed". The details of the
// steps are left out; a step that wants its reason in the journal writes it itself.
void AIUsageMaintenance::logSteps(const std::string& action, const std::vector<Step>& steps) const {
    std::vector<std::string> items;
    for (const auto& step : steps)
        items.push_back(step.title + (step.ok ? " ok" : " failed"));
    log_->write(action + ": " + joinedParts(items, ", "));
}

AIUsageMaintenance::Step AIUsageMaintenance::makeFolders() const {
    if (auto created = FileSystem::createDirectories(paths_.folder()); !created)
        return {foldersTitle, false, created.error().message};
    return {foldersTitle, true, paths_.folder()};
}

// Without a program to install, the step ends before a helper control is made and writes nothing
// to the journal. Otherwise both outcomes are written there, the failure with the same text the
// user gets.
AIUsageMaintenance::Step AIUsageMaintenance::installHelper() const {
    if (!helperProgram)
        return {helperTitle, false, AIUsageHelperControl::Failure::missingProgram().description()};
    const auto control = helperControl();
    if (auto installed = control.install(*helperProgram); !installed) {
        const std::string text = installed.error().description();
        log_->write("helper install failed: " + text);
        return {helperTitle, false, text};
    }
    log_->write("helper installed (" + label + ".plist)");
    return {helperTitle, true, "Runs in the background and starts at login"};
}

AIUsageMaintenance::Step AIUsageMaintenance::installStatusLine() const {
    // Checked before the integration is touched, so Claude Code's settings aren't pointed at a
    // program that can't be started.
    if (!bridgeProgram || !AIUsageHelperControl::isExecutableFile(*bridgeProgram))
        return {statusLineTitle, false, "This copy of Harbex doesn't include the bridge."};
    const ClaudeIntegration integration(paths_.claude);
    const auto installed = integration.install(*bridgeProgram, now());
    // Two layers come back: an error, or a success that may carry the path of a backup. No path is
    // still a success and gives a step without detail.
    if (!installed) {
        const std::string text = integrationErrorText(installed.error());
        log_->write("status-line integration failed: " + text);
        return {statusLineTitle, false, "settings.json wasn't changed (" + text + ")"};
    }
    log_->write("status-line integration installed");
    if (!*installed)
        return {statusLineTitle, true, std::nullopt};
    // The first star opens the result, the second the optional path. The user is shown the folder
    // that holds the backup, not the file itself.
    return {statusLineTitle, true, "settings.json backed up to " + FileSystem::deletingLastPathComponent(**installed)};
}

AIUsageMaintenance::Step AIUsageMaintenance::scanNow() const {
    // Taken once, so the helper's health and the scan are judged by the same moment.
    const Date at = now();
    // A running helper scans by itself; asking it keeps the database to one writer at a time.
    if (helperControl().health(at).kind() == AIUsageHelperControl::Health::Kind::running) {
        // The signal carries no answer, so this step reports only that the helper was asked; the
        // scan may still be going on when it returns.
        AIUsageSignal::post(AIUsageSignal::refresh, notifications);
        return {scanTitle, true, "Asked the helper"};
    }
    // No helper is running, so the scan is done here and the call blocks until it ends.
    auto engine = AIUsageEngine::open(paths_, *log_);
    if (!engine)
        return {scanTitle, false, AIUsageEngine::describe(engine.error())};
    const auto report = (*engine)->scan(at);
    // One problem is enough to fail the step, and the problems are then shown in place of the
    // summary.
    if (!report.problems.empty())
        return {scanTitle, false, joinedParts(report.problems, "; ")};
    return {scanTitle, true, report.summary()};
}

// A history that can't be used is moved aside and replaced by a new one; one that opens is checked
// and reindexed in place. Other failures to open, such as those not marked as unusable history,
// are reported and the file is left where it is.
AIUsageMaintenance::Step AIUsageMaintenance::repairDatabase() const {
    auto database = ClaudeUsageDatabase::open(paths_.database());
    if (!database && database.error().isUnusableHistory()) {
        // Kept, not deleted: the rows may still be read out of it by hand.
        const auto aside = ClaudeUsageDatabase::setAside(paths_.database(), now());
        // Both reasons are shown: why the history couldn't be used, and why it couldn't be moved.
        // No new database is opened in this case, as the old file may still hold its name.
        if (!aside)
            return {databaseTitle, false, database.error().message + " " + aside.error().message};
        log_->write("history set aside as " + *aside + ": " + database.error().message);
        // Opened only after the move, since the same path would otherwise lead back to the
        // unusable file.
        auto fresh = ClaudeUsageDatabase::open(paths_.database());
        if (!fresh)
            return {databaseTitle, false, fresh.error().message};
        return {databaseTitle, true,
                "The history couldn’t be used, so it was kept as “" + FileSystem::lastPathComponent(*aside) +
                    "” and a new one started"};
    }
    if (!database)
        return {databaseTitle, false, database.error().message};
    const auto integrity = (*database)->integrityCheck();
    if (!integrity)
        return {databaseTitle, false, integrity.error().message};
    // Rebuilt whatever the check said: a damaged index is the common, curable case.
    if (auto reindexed = (*database)->execute("REINDEX"); !reindexed)
        return {databaseTitle, false, reindexed.error().message};
    // This is the verdict from before the reindex, so damage found in this run is reported even
    // when rebuilding the indexes has cured it. A second run shows the state after it.
    if (*integrity != "ok")
        return {databaseTitle, false, *integrity};
    return {databaseTitle, true, "Healthy; indexes rebuilt"};
}

// Success is judged by the launch agent's file being gone afterwards, not by an answer from
// uninstall. A helper that was never installed therefore counts as removed.
AIUsageMaintenance::Step AIUsageMaintenance::uninstallHelper() const {
    const auto control = helperControl();
    control.uninstall();
    log_->write("helper removed");
    return {removeTitle, !FileSystem::exists(control.plistURL()), "Your usage history is kept"};
}

// The folder comes first because the helper's program and the journal live inside it. The scan
// comes after the helper's installation, so it can hand the work to a helper that is already
// running and does it itself otherwise. The status line needs both the caller's wish and a Claude
// Code to set up.
std::vector<AIUsageMaintenance::Step> AIUsageMaintenance::setUp(bool claudeStatusLine) const {
    std::vector<Step> steps;
    steps.push_back(makeFolders());
    steps.push_back(installHelper());
    if (claudeStatusLine && claudeCodePresent())
        steps.push_back(installStatusLine());
    steps.push_back(scanNow());
    logSteps("set up", steps);
    return steps;
}

std::vector<AIUsageMaintenance::Step> AIUsageMaintenance::repair() const {
    std::vector<Step> steps;
    steps.push_back(makeFolders());
    // Without a program the step is left out here, while setUp runs it and reports the failure.
    if (helperProgram)
        steps.push_back(installHelper());
    // The record outlives a status line the user took out by hand; repair puts it back.
    const ClaudeIntegration integration(paths_.claude);
    if (integration.isInstalled() || FileSystem::exists(integration.installRecord()))
        steps.push_back(installStatusLine());
    // Before the scan, so that a history moved aside has its replacement ready when the sources
    // are read.
    steps.push_back(repairDatabase());
    steps.push_back(scanNow());
    logSteps("repair", steps);
    return steps;
}

// MARK: - The self-test

Check AIUsageMaintenance::helperRunningCheck(const AIUsageHelperControl& control, Date at) const {
    // Three outcomes: not running fails, running without a heartbeat warns, and running with one
    // passes and shows its time.
    const auto health = control.health(at);
    if (health.kind() != AIUsageHelperControl::Health::Kind::running)
        return {"Helper running", Result::fail, health.summary()};
    if (!health.heartbeat())
        return {"Helper running", Result::warn, "Running, but no heartbeat from this process yet"};
    return {"Helper running", Result::pass, "Last heartbeat " + formatISO8601(*health.heartbeat())};
}

// Compares what launchd is told to start with the path the helper is installed at, then looks at
// the program itself.
Check AIUsageMaintenance::launchAgentCheck(const AIUsageHelperControl& control) const {
    const char* name = "Helper launch agent";
    const auto plist = readPropertyListFile(control.plistURL());
    if (!plist)
        return {name, Result::fail, "No launch agent at " + control.plistURL()};
    // Stays unset when ProgramArguments is missing, isn't an array or is empty. The first entry is
    // the program; the rest are its arguments.
    std::optional<std::string> program;
    if (const PlistValue* arguments = plist->find("ProgramArguments"); arguments && arguments->isArray()) {
        const auto& list = *arguments->getIf<PlistValue::Array>();
        if (!list.empty())
            program = list.front().asString();
    }
    // An unset program is unequal to any path, so it fails here too and is shown as "nothing".
    if (program != control.installedProgram())
        return {name, Result::fail,
                "It starts " + program.value_or("nothing") + " instead of " + control.installedProgram()};
    // A separate test, because an agent can name the right path while no executable file is there.
    if (!AIUsageHelperControl::isExecutableFile(control.installedProgram()))
        return {name, Result::fail, "The helper program is missing at " + control.installedProgram()};
    return {name, Result::pass, control.installedProgram()};
}

// Goes from the most basic need to the finest: the database opens, takes a write, then passes
// SQLite's integrity check. The first failure ends the check, and nothing is repaired here.
Check AIUsageMaintenance::historyCheck() const {
    const char* name = "History database";
    auto database = ClaudeUsageDatabase::open(paths_.database());
    if (!database)
        return {name, Result::fail, database.error().message};
    if (auto writable = (*database)->checkWritable(); !writable)
        return {name, Result::fail, "Not writable (" + writable.error().message + ")"};
    const auto integrity = (*database)->integrityCheck();
    if (!integrity)
        return {name, Result::fail, integrity.error().message};
    if (*integrity != "ok")
        return {name, Result::fail, *integrity};
    return {name, Result::pass, "Writable and healthy"};
}

Check AIUsageMaintenance::futureDataCheck(Date at) const {
    const char* name = "Dates";
    auto database = ClaudeUsageDatabase::open(paths_.database());
    // Only a warning, as historyCheck already reports a database that won't open as a failure in
    // the same self-test.
    if (!database)
        return {name, Result::warn, "Couldn't be checked (" + database.error().message + ")"};
    // With the clock at 12:00:00 the limit is 12:05:00: a Claude request dated 12:04:59 passes,
    // one dated 12:05:01 gives the warning.
    const Date limit = at + futureTolerance;
    const auto latest = (*database)->latestRequestDate();
    // Three layers: the query worked, there is a request at all, and its date lies past the limit.
    // An empty history has no date and raises no warning.
    if (latest && *latest && **latest > limit)
        return {name, Result::warn, "A Claude request is dated " + formatISO8601(**latest) + ", after now"};
    // Here the limit goes into the query, so a date that comes back is itself the reason to warn.
    const auto codex = (*database)->firstCodexActivity(limit);
    if (codex && *codex)
        return {name, Result::warn, "A Codex request is dated " + formatISO8601(**codex) + ", after now"};
    return {name, Result::pass, "Nothing is dated after now"};
}

Check AIUsageMaintenance::claudeFolderCheck() const {
    const std::string& folder = paths_.claude.claudeHome();
    if (!FileSystem::isDirectory(folder))
        return {"Claude folder", Result::warn, "No Claude folder at " + folder};
    return {"Claude folder", Result::pass, folder};
}

Check AIUsageMaintenance::transcriptsCheck() const {
    const std::string folder = paths_.claude.projects();
    if (!FileSystem::isDirectory(folder))
        return {"Transcripts", Result::warn, "No transcripts yet"};
    // A folder needs both rights: read to list its names, and execute to reach the files inside.
    if (::access(folder.c_str(), R_OK | X_OK) != 0)
        return {"Transcripts", Result::fail, "Harbex can't read " + folder};
    // Counts by name over what the walk reports. The ending is case-sensitive, and a folder that
    // happens to end in ".jsonl" isn't counted.
    long long count = 0;
    FileSystem::walkDirectory(folder, [&](const FileSystem::WalkEntry& entry) {
        if (!entry.isDirectory && entry.name.ends_with(".jsonl"))
            ++count;
        return FileSystem::WalkDecision::continueWalking;
    });
    return {"Transcripts", Result::pass, plural(count, "transcript") + " readable"};
}

// Not being set up is the user's choice and only warns. Being set up with no program at the
// expected path fails, since the status line then has nothing to run.
Check AIUsageMaintenance::bridgeCheck() const {
    const char* name = "Status-line bridge";
    const ClaudeIntegration integration(paths_.claude);
    if (!integration.isInstalled())
        return {name, Result::warn, "Not set up in Claude Code's settings"};
    if (!AIUsageHelperControl::isExecutableFile(paths_.claude.bridgeExecutable()))
        return {name, Result::fail, "The bridge is missing at " + paths_.claude.bridgeExecutable()};
    return {name, Result::pass, paths_.claude.bridgeExecutable()};
}

Check AIUsageMaintenance::snapshotCheck() const {
    const char* name = "Status-line snapshot";
    // Looked at first, so a snapshot that hasn't been written yet isn't mistaken for one that
    // can't be read.
    if (!FileSystem::exists(paths_.claude.snapshot()))
        return {name, Result::warn, "No snapshot yet"};
    if (!ClaudeSnapshotStore(paths_.claude, ClaudeSnapshotStore::drainLockTimeout).read())
        return {name, Result::fail, "usage-snapshot.json can't be read"};
    return {name, Result::pass, "Readable"};
}

Check AIUsageMaintenance::claudeDesktopCheck() const {
    const char* name = "Claude Desktop plan usage";
    const auto samples = ClaudeDesktopUsage::read(paths_.claudeDesktopPlanHistory());
    if (samples)
        return {name, Result::pass, plural(static_cast<long long>(samples->size()), "sample")};
    const auto& failure = samples.error();
    // A missing file only warns; other failures mean there is something to read that couldn't be
    // read. An empty list of samples passes as "0 samples".
    const auto result = failure.kind == ClaudeDesktopUsage::Failure::Kind::notFound ? Result::warn : Result::fail;
    return {name, result, AIUsageEngine::describe(failure)};
}

// Makes the folder when it is missing, so this check can change the disk.
Check AIUsageMaintenance::folderWritableCheck() const {
    const char* name = "AI Usage folder";
    if (auto created = FileSystem::createDirectories(paths_.folder()); !created)
        return {name, Result::fail, created.error().message};
    // A real write is tried instead of asking for permissions, because a full or read-only disk
    // shows only then. The result of removing the probe is ignored; a leftover is replaced by the
    // next run.
    const std::string probe = paths_.folder() + "/.write-test";
    if (auto written = FileSystem::writeAtomically(probe, "ok"); !written)
        return {name, Result::fail, written.error().message};
    (void)::unlink(probe.c_str());
    return {name, Result::pass, paths_.folder()};
}

// Gives nine checks, or ten when Claude Desktop's support folder exists; without that folder its
// check is left out instead of warning. The caller's time is used throughout, not the clock
// member.
std::vector<AIUsageMaintenance::Check> AIUsageMaintenance::test(Date at) const {
    const auto control = helperControl();
    std::vector<Check> checks;
    checks.push_back(helperRunningCheck(control, at));
    checks.push_back(launchAgentCheck(control));
    checks.push_back(historyCheck());
    checks.push_back(futureDataCheck(at));
    checks.push_back(claudeFolderCheck());
    checks.push_back(transcriptsCheck());
    checks.push_back(bridgeCheck());
    checks.push_back(snapshotCheck());
    if (FileSystem::isDirectory(paths_.claudeDesktopSupport()))
        checks.push_back(claudeDesktopCheck());
    checks.push_back(folderWritableCheck());
    return checks;
}

// One line per check, such as "PASS  Dates: Nothing is dated after now", then an empty line and
// the verdict. One failure and two warnings end in "FAIL (1 problem)": warnings are counted in the
// verdict only when nothing failed. An empty list gives "PASS".
std::string AIUsageMaintenance::summary(const std::vector<Check>& checks) {
    std::vector<std::string> lines;
    long long failures = 0;
    long long warnings = 0;
    for (const auto& check : checks) {
        lines.push_back(std::string(Check::text(check.result)) + "  " + check.name + ": " + check.detail);
        // The comparison adds 1 when it holds and 0 when it doesn't.
        failures += check.result == Result::fail;
        warnings += check.result == Result::warn;
    }
    lines.emplace_back();
    if (failures > 0)
        lines.push_back("FAIL (" + plural(failures, "problem") + ")");
    else if (warnings > 0)
        lines.push_back("PASS (" + plural(warnings, "warning") + ")");
    else
        lines.push_back("PASS");
    return joinedParts(lines, "\n");
}

} // namespace harbex
