/*
 * Builds the two diagnostics reports, each holding its findings as values beside a plain text made
 * from them. One joins the helper's health and status with an optional integrity check of the
 * history; the other sets Claude Desktop's plan-usage file against what the database has stored
 * from it. A failed integrity check or an unusable plan-usage file becomes wording in the report,
 * so the caller gets a report in those cases too.
 */
#include "Usage/Engine/AIUsageInspector.h"

#include "Foundation/FileSystem.h"
#include "Usage/Engine/AIUsageEngine.h"
#include "Usage/Engine/AIUsageSource.h"
#include "Usage/History/ClaudeDesktopUsage.h"

namespace harbex::AIUsageInspector {

namespace {

std::string ago(Date then, Date now) {
    // The cast drops the fraction: 90.7 seconds reads as "90 s ago".
    const long long seconds = static_cast<long long>(now - then);
    return formatISO8601(then) + " (" + std::to_string(seconds) + " s ago)";
}

} // namespace

Overview overview(const AIUsagePaths& paths, ClaudeUsageDatabase& database, const AIUsageHelperControl& helper,
                  bool checkIntegrity, Date now) {
    Overview result;
    // The same `now` serves the health and the ages printed below, so they are measured from one
    // moment.
    result.helper.health = helper.health(now);
    result.helper.status = helper.readStatus();

    std::string text = "Helper: " + result.helper.health.summary() + "\n";
    const auto& status = result.helper.status;
    text += "Last heartbeat: " + (status ? ago(status->heartbeatAt, now) : std::string("none")) + "\n";
    if (status && status->lastScanAt)
        text +=
            "Last scan: " + ago(*status->lastScanAt, now) + (status->lastScan ? ", " + *status->lastScan : "") + "\n";
    text += "Watching:";
    // No status and an empty list read the same here; the heartbeat line above tells them apart.
    if (!status || status->watching.empty())
        text += " nothing\n";
    else {
        text += "\n";
        for (const auto& entry : status->watching)
            text += "  " + entry + "\n";
    }
    text += "History: " + paths.database() + "\n";
    if (checkIntegrity) {
        const auto integrity = database.integrityCheck();
        // Either the check's answer or its failure message is stored, so the dereference below has
        // a value. When no check was asked for, `integrity` stays empty and the text has no such
        // line.
        result.integrity = integrity ? *integrity : integrity.error().message;
        text += "Integrity: " + *result.integrity + "\n";
    }
    result.text = std::move(text);
    return result;
}

ClaudeDesktopReport claudeDesktop(const AIUsagePaths& paths, ClaudeUsageDatabase& database,
                                  const std::map<std::string, ClaudeUsageDatabase::SourceStatus>& statuses, Date now) {
    ClaudeDesktopReport report;
    report.folderExists = FileSystem::isDirectory(paths.claudeDesktopSupport());
    // Each path sets either `samplesInFile` or `fileProblem`, never both; the "Plan-usage file"
    // line below relies on that to choose what it prints.
    if (const auto bytes = FileSystem::readFile(paths.claudeDesktopPlanHistory())) {
        if (auto samples = ClaudeDesktopUsage::parse(*bytes))
            report.samplesInFile = samples->size();
        else
            report.fileProblem = AIUsageEngine::describe(ClaudeDesktopUsage::Failure::unrecognized());
    } else {
        // Existence is looked up only after the read has failed, to tell an absent file from one
        // that is there but can't be read.
        report.fileProblem =
            AIUsageEngine::describe(FileSystem::exists(paths.claudeDesktopPlanHistory())
                                        ? ClaudeDesktopUsage::Failure::unreadable(bytes.error().message)
                                        : ClaudeDesktopUsage::Failure::notFound());
    }
    if (auto latest = database.latestPlanSample(AIUsageSource::claudeDesktop))
        report.latestStored = *latest;
    if (auto it = statuses.find(AIUsageSource::claudeDesktop); it != statuses.end())
        report.status = it->second;

    std::string text =
        "Claude Desktop: " + std::string(report.folderExists ? "installed data at " : "no data folder at ") +
        paths.claudeDesktopSupport() + "\n";
    // The count takes the singular for one only: "1 sample", but "0 samples" and "2 samples".
    text += "Plan-usage file: " +
            (report.samplesInFile
                 ? std::to_string(*report.samplesInFile) + (*report.samplesInFile == 1 ? " sample" : " samples")
                 : report.fileProblem.value_or("")) +
            "\n";
    text += "Newest stored sample: " +
            (report.latestStored ? ago(report.latestStored->timestamp, now) : std::string("none")) + "\n";
    // With no entry for this source both lines are left out; an entry without an attempt prints
    // "never".
    if (report.status) {
        const auto& status = *report.status;
        text += "Last read: " + (status.lastAttempt ? ago(*status.lastAttempt, now) : std::string("never")) + "\n";
        if (status.lastError)
            text += "Last error: " + *status.lastError + "\n";
    }
    report.text = std::move(text);
    return report;
}

} // namespace harbex::AIUsageInspector
