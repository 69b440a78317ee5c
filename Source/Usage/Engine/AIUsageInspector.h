#pragma once

#include "Foundation/Date.h"
#include "Usage/Engine/AIUsageHelperControl.h"
#include "Usage/Engine/AIUsagePaths.h"
#include "Usage/History/ClaudePlanSample.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <map>
#include <optional>
#include <string>

namespace harbex {

// The diagnostics' reports: what the feature sees of the helper, the history
// and Claude Desktop, as values and as plain text for the diagnostics view.
namespace AIUsageInspector {

struct HelperReport {
    AIUsageHelperControl::Health health = AIUsageHelperControl::Health::notInstalled();
    std::optional<AIUsageHelperStatus> status; // missing or undecodable: none
};

struct Overview {
    HelperReport helper;
    std::optional<std::string> integrity; // when asked for: the check's answer or its failure
    std::string text;
};

struct ClaudeDesktopReport {
    bool folderExists = false;
    std::optional<std::size_t> samplesInFile; // none when the file couldn't be read
    std::optional<std::string> fileProblem;
    std::optional<ClaudePlanSample> latestStored;
    std::optional<ClaudeUsageDatabase::SourceStatus> status;
    std::string text;
};

Overview overview(const AIUsagePaths& paths, ClaudeUsageDatabase& database, const AIUsageHelperControl& helper,
                  bool checkIntegrity, Date now);

ClaudeDesktopReport claudeDesktop(const AIUsagePaths& paths, ClaudeUsageDatabase& database,
                                  const std::map<std::string, ClaudeUsageDatabase::SourceStatus>& statuses, Date now);

} // namespace AIUsageInspector

} // namespace harbex
