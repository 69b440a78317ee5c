/*
 * Answers the commands typed in a terminal and turns each result into text and an exit status.
 * run() picks the command from the words. status() reads the helper's health first and the history
 * second, while test() and repair() each open a log, build a maintenance object over it and report
 * its checks or steps. Ordinary output goes to `out`; usage after a wrong or empty command line
 * goes to `err`.
 */
#include "AIUsageCommands.h"

#include "Foundation/FileSystem.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/Engine/AIUsageHelperProgram.h"
#include "Usage/Engine/AIUsageInspector.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageMaintenance.h"
#include "Usage/Engine/AIUsageRedaction.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <algorithm>
#include <cctype>

namespace harbex::AIUsageCommands {

namespace {

// The parameter is unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Lines for the terminal: nothing secret, and a last line that ends.
void printed(std::ostream& out, const std::string& text) {
    // The newline test looks at the redacted text, since that is what reaches the terminal. Empty
    // text prints nothing, not even a blank line.
    const std::string shown = AIUsageRedaction::redact(text);
    out << shown;
    if (!shown.empty() && shown.back() != '\n')
        out << "\n";
}

// "helper: running" first, a line a script can test, then the overview the
// diagnostics show, with anything secret taken out.
int status(const AIUsagePaths& paths, const std::string& label, Date now, std::ostream& out) {
    const AIUsageHelperControl control(paths, label);
    const auto health = control.health(now);
    out << "helper: " << lowercased(health.summary()) << "\n";
    // A missing history isn't a failure in itself: with a healthy helper this still returns 0. The
    // check comes before the open, so a history not made yet reads differently from one that can't
    // be opened.
    if (!FileSystem::exists(paths.database())) {
        out << "history: none yet (" << paths.database() << ")\n";
        return health.isHealthy() ? success : failure;
    }
    auto database = ClaudeUsageDatabase::open(paths.database());
    // A history that exists but can't be opened fails the command even when the helper is healthy.
    if (!database) {
        out << "history: can't be opened: " << database.error().message << "\n";
        return failure;
    }
    out << "history: " << paths.database() << "\n\n";
    printed(out, AIUsageInspector::overview(paths, **database, control, false, now).text);
    // The health read at the top decides the exit status; what the overview says doesn't change
    // it.
    return health.isHealthy() ? success : failure;
}

// Shared by test() and repair(), so both work with the same shipped programs. The log belongs to
// the caller, which declares it first and so still has it while the returned object runs.
AIUsageMaintenance maintenance(const AIUsagePaths& paths, AIUsageLog& log, const std::string& label) {
    AIUsageMaintenance made(paths, log, label);
    made.helperProgram = AIUsageHelperProgram::shipped();
    made.bridgeProgram = AIUsageHelperProgram::shippedBridge();
    return made;
}

int test(const AIUsagePaths& paths, const std::string& label, Date now, std::ostream& out) {
    AIUsageLog log(paths.log(), "cli");
    const auto checks = maintenance(paths, log, label).test(now);
    printed(out, AIUsageMaintenance::summary(checks));
    // Only a `fail` result counts: a run of passes and warnings returns 0, and so does an empty
    // list.
    const bool failed = std::any_of(checks.begin(), checks.end(), [](const AIUsageMaintenance::Check& check) {
        return check.result == AIUsageMaintenance::Check::Result::fail;
    });
    return failed ? failure : success;
}

int repair(const AIUsagePaths& paths, const std::string& label, std::ostream& out) {
    AIUsageLog log(paths.log(), "cli");
    const auto steps = maintenance(paths, log, label).repair();
    bool failed = false;
    for (const auto& step : steps) {
        // Once set, `failed` stays set, so a later good step can't hide an earlier bad one, and
        // the loop still prints every step. Both prefixes are six characters wide, which lines the
        // titles up.
        failed = failed || !step.ok;
        out << (step.ok ? "OK    " : "FAIL  ") << step.title;
        if (step.detail)
            out << ": " << AIUsageRedaction::redact(*step.detail);
        out << "\n";
    }
    return failed ? failure : success;
}

} // namespace

std::string usage() {
    return "usage: harbex ai <command>\n"
           "\n"
           "  status   the helper's state and the history's, then the diagnostics overview\n"
           "  test     the self-test: one line per check, PASS, WARN or FAIL\n"
           "  repair   folders, helper, history and a scan, made right: one line per step, OK or FAIL\n"
           "  helper   the background helper itself (its launch agent starts it)\n"
           "\n"
           "Exit status: 0 when all is well, 1 when the helper isn't running, a check or a step failed,\n"
           "64 for a command this program doesn't know.\n";
}

int run(const std::vector<std::string>& words, const AIUsagePaths& paths, const std::string& label, Date now,
        std::ostream& out, std::ostream& err) {
    const auto isHelp = [](const std::string& word) { return word == "--help" || word == "-h" || word == "help"; };
    // Asking for help is a success on `out`; typing nothing is a usage error on `err`. So "ai -h"
    // returns 0 and no words at all returns 64.
    if (words.empty() || (words.size() == 1 && isHelp(words[0])) ||
        (words.size() == 2 && words[0] == "ai" && isHelp(words[1]))) {
        (words.empty() ? err : out) << usage();
        return words.empty() ? usageError : success;
    }
    // The count must be exactly two: "status" alone or "ai status now" falls through to the
    // unknown-command message.
    if (words.size() == 2 && words[0] == "ai") {
        if (words[1] == "status")
            return status(paths, label, now, out);
        if (words[1] == "test")
            return test(paths, label, now, out);
        if (words[1] == "repair")
            return repair(paths, label, out);
    }
    // Joins the words with single spaces for the message, so {"ai", "stat"} is quoted as "ai
    // stat".
    std::string typed;
    for (const auto& word : words)
        typed += (typed.empty() ? "" : " ") + word;
    err << "harbex: unknown command \"" << typed << "\"\n\n" << usage();
    return usageError;
}

} // namespace harbex::AIUsageCommands
